#include "model/record_form.h"

#include <gtest/gtest.h>

#include <string>

#include "model/defect.h"
#include "model/lookup_test_fixture.h"

namespace {

using ax::testing::Str;

// A form whose output is the text, as an expansion without tokens leaves it.
void FillForm(CRecordForm& form, const std::string& text) {
    ASSERT_EQ(form.ExpandTemplate(nullptr, text.data(), static_cast<int32_t>(text.size()), nullptr, false),
              kFormDone);
}

TEST(RecordFormTest, ReplaceAllFindsTokensIgnoringCaseAndNeverLooksIntoWhatItInserted) {
    struct Case {
        const char* output;
        const char* pattern;
        const char* replacement;
        int32_t result;
        const char* after;
    } cases[] = {
        {"Hello %NAME%!", "%name%", "Ann", kFormDone, "Hello Ann!"},
        {"a%X%b%X%c%X%", "%X%", "[%X%]", kFormDone, "a[%X%]b[%X%]c[%X%]"},
        {"no token here", "%X%", "y", kFormNotFound, "no token here"},
        {"%X%%X%", "%X%", nullptr, kFormDone, ""},
        {"50%% X%%", "%X%", "y", kFormNotFound, "50% X%"},
    };
    for (const Case& c : cases) {
        CRecordForm form;
        FillForm(form, c.output);
        EXPECT_EQ(form.ReplaceAll(c.pattern, c.replacement), c.result) << c.output;
        EXPECT_EQ(Str(form.GetText()), c.after) << c.output;
    }
    CRecordForm empty;
    EXPECT_EQ(empty.ReplaceAll("%X%", "y"), kFormNoOutput);
    EXPECT_EQ(empty.AppendChar('a'), kFormNoOutput);
}

TEST(RecordFormTest, TheOutputGrowsInSteps) {
    CRecordForm form;
    FillForm(form, std::string(490, 'a') + "%T%" + std::string(7, 'b'));
    ASSERT_EQ(form.GetOutputLength(), 500);
    EXPECT_EQ(form.GetCapacity(), 512u);
    EXPECT_EQ(form.ReplaceAll("%T%", std::string(23, 'c').c_str()), kFormDone);
    EXPECT_EQ(form.GetOutputLength(), 520);
    EXPECT_EQ(form.GetCapacity(), 1024u);
    EXPECT_EQ(Str(form.GetText()), std::string(490, 'a') + std::string(23, 'c') + std::string(7, 'b'));
}

TEST(RecordFormTest, ExpansionCopiesUnknownTokensAndStopsAtOverlongOnes) {
    CRecordForm form;
    const std::string text = "100%% of %Unknown% and %open";
    EXPECT_EQ(form.ExpandTemplate(nullptr, text.data(), static_cast<int32_t>(text.size()), nullptr, false),
              kFormDone);
    EXPECT_EQ(Str(form.GetText()), "100% of %Unknown% and ");
    const std::string longToken = "ok %" + std::string(64, 'A') + "% rest";
    EXPECT_EQ(form.ExpandTemplate(nullptr, longToken.data(), static_cast<int32_t>(longToken.size()), nullptr,
                                  false),
              kFormTokenTooLong);
    EXPECT_EQ(Str(form.GetText()), "ok ");
}

class RecordFormLookupTest : public ax::testing::LookupFixture {};

TEST_F(RecordFormLookupTest, RecordValuesAreEscapedInHtmlAndTheirLineBreaksMarked) {
    CDefect defect;
    defect.SetSummary(CAXString("a < b\r\nnext"));
    const std::string text = "[%SUMMARY%]";
    for (bool html : {false, true}) {
        CRecordForm form;
        ASSERT_EQ(
            form.ExpandTemplate(&defect, text.data(), static_cast<int32_t>(text.size()), &lookup_, html),
            kFormDone);
        EXPECT_EQ(Str(form.GetText()), html ? "[a &lt; b<br>\r\nnext]" : "[a < b\r\nnext]");
    }
}

TEST_F(RecordFormLookupTest, LabelTokensOfActiveCustomFieldsAndOfTheProjectAreReplaced) {
    CAXFieldDefinition* platform = lookup_.m_fieldDefinitions.list->FindByKeys(kDefect, 0, 301);
    platform->m_LongName = "Platform & OS";
    CAXFieldDefinition* urgent = lookup_.m_fieldDefinitions.list->FindByKeys(kDefect, 0, 302);
    urgent->m_FieldCode = "Z_URG";
    urgent->m_Active = 0;
    const std::string text = "%Z_PLAT_L%/%Z_PLAT_LL%/%Z_URG_L%/%DFUS_L%/%DFLS_L%/%PRIO_L%/%SEVR_L%.";
    for (bool html : {false, true}) {
        CRecordForm form;
        FillForm(form, text);
        lookup_.ReplaceFormLabelTokens(form, html);
        EXPECT_EQ(Str(form.GetText()), std::string("Platform/") +
                                           (html ? "Platform &amp; OS" : "Platform & OS") +
                                           "/%Z_URG_L%/Bug/bug/Urgency/.")
            << "an inactive field's tokens stay; a label the project lacks is empty";
    }
}

}  // namespace
