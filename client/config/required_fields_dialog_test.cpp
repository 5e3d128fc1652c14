// The rows of "Required Fields & Default Values" over a small project's
// lookup, without a server: which fields get a row, which may be required,
// what a row starts on, and that group changes keep what was changed.
#include "client/config/required_fields_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "client/shell/framework/commands.h"
#include "model/lookup_test_fixture.h"

namespace ax::client {
namespace {

class RequiredFieldsDialogTest : public ax::testing::LookupFixture {
protected:
    void SetUp() override {
        LookupFixture::SetUp();
        lookup_.m_displayNames.list->Add(new CFieldDisplayName(26008, "Kind"));
        list_.LoadFrom(lookup_.m_fieldDefinitions.list, kDefect, 0);
        // Every field but Summary may be configured here.
        for (int32_t i = 1; i <= list_.GetCount(); ++i) {
            CAXFieldDefinition* definition = list_.GetDefinition(i);
            definition->m_EdtReqDflt = definition->m_FieldID == 2 ? 0 : 1;
            definition->m_DefaultVal = -1;
        }
        dialog_.Open(&lookup_, nullptr, &list_);
    }
    // Label, required, required enabled, selected default's id.
    struct RowState {
        std::string label;
        bool required;
        bool canBeRequired;
        int32_t defaultId;
        bool operator==(const RowState&) const = default;
    };
    std::vector<RowState> Rows() const {
        std::vector<RowState> out;
        for (const CReqDefectFieldRow* row : dialog_.Rows()) {
            auto* box = FindControl<QCheckBox>(row, 1019);
            out.push_back({FindControl<QLabel>(row, 1632)->text().toStdString(), box->isChecked(), box->isEnabled(),
                           FindControl<QComboBox>(row, 1022)->currentData().toInt()});
        }
        return out;
    }

    CAXFieldDefinitionListEditObj list_;
    CRequiredDlg dialog_;
};

TEST_F(RequiredFieldsDialogTest, EligibleFieldsGetRowsAndACheckBoxFieldCannotBeRequired) {
    // General fields: Summary is not eligible; the labels carry the project's terms.
    EXPECT_EQ(Rows(), (std::vector<RowState>{{"Kind", false, true, 0}, {"Urgency", false, true, 0}}));
    dialog_.SelectGroup(2);
    // A pop-up field without a default starts on the not-set entry; the check box field may not be required.
    const std::vector<RowState> custom = Rows();
    ASSERT_EQ(custom.size(), 3u);
    EXPECT_EQ(custom[0], (RowState{"Platform", false, true, 0}));
    EXPECT_EQ(custom[1].label, "Urgent");
    EXPECT_FALSE(custom[1].canBeRequired);
    // The first group has no previous one, the last no next one.
    EXPECT_TRUE(FindControl<QPushButton>(&dialog_, 1631)->isEnabled());
    EXPECT_FALSE(FindControl<QPushButton>(&dialog_, 1435)->isEnabled());
}

TEST_F(RequiredFieldsDialogTest, AChangeSurvivesAGroupChangeAndReachesTheDefinition) {
    // Rows rebuilt while the dialog is shown are shown too.
    dialog_.show();
    dialog_.SelectGroup(2);
    dialog_.SelectGroup(0);
    ASSERT_EQ(dialog_.Rows().size(), 2u);
    EXPECT_TRUE(dialog_.Rows()[0]->isVisible());
    FindControl<QCheckBox>(dialog_.Rows()[0], 1019)->setChecked(true);
    FindControl<QPushButton>(&dialog_, 1435)->click();
    FindControl<QPushButton>(&dialog_, 1631)->click();
    EXPECT_TRUE(Rows()[0].required);
    dialog_.CommitRows();
    EXPECT_EQ(list_.FindPacked(kDefect, 4)->m_Required, 1);
    EXPECT_EQ(list_.FindPacked(kDefect, 5)->m_Required, 0);
}

TEST_F(RequiredFieldsDialogTest, AGroupOfMoreThanTwentyTwoEligibleFieldsShowsThemAll) {
    for (int16_t number = 310; number < 335; ++number) {
        const std::string name = "Extra " + std::to_string(number);
        CAXFieldDefinition* field = Field(*lookup_.m_fieldDefinitions.list, 0, number, kFieldTypeEditBox,
                                          name.c_str(), name.c_str());
        field->m_Position = number - 306;
        field->m_EdtReqDflt = 1;
        list_.AddItem(CAXFieldDefinitionEditObj::CAXFieldDefinitionEditObjFrom(*field));
    }
    dialog_.SelectGroup(2);
    EXPECT_EQ(dialog_.Rows().size(), 28u);
}

}  // namespace
}  // namespace ax::client
