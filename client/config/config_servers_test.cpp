// The custom field and value-list dialogs against both real servers: what
// an administrator defines reaches a second client's lookup and record
// window, and the value lists are loaded, locked and saved by the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "client/config/config_windows.h"
#include "client/config/value_list_dialogs.h"
#include "client/records/defects/custom_field_tab.h"
#include "client/records/defects/defect_servers_test_fixture.h"
#include "client/records/defects/defect_tabs.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/window_installation.h"
#include "model/defect.h"
#include "model/defect_filter.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/lookup.h"

using namespace ax::client;

namespace ax::testing {
namespace {

// Drives the configuration dialogs by script. Dialogs are expected in the order they open, and
// since they run modally, a click that opens a nested dialog returns only after that one has
// closed. The expectations are therefore listed from the outermost dialog inwards, before the call
// that opens the first.
class ConfigServersTest : public DefectServersTest {
protected:
    void SetUp() override {
        DefectServersTest::SetUp();
        // The windows have to be installed after the base SetUp and before a test opens a
        // configuration dialog or looks up its command.
        InstallConfigWindows(windows_);
    }

    // A missing button fails the test but still returns null, so callers that use the result
    // directly rely on the name being right; Click tests it first.
    static QPushButton* ButtonIn(QDialog* dialog, const char* name) {
        auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
        EXPECT_NE(button, nullptr) << name;
        return button;
    }
    static void Click(QDialog* dialog, const char* name) {
        if (QPushButton* button = ButtonIn(dialog, name)) button->click();
    }
    static void SetText(QDialog* dialog, const char* name, const char* text) {
        auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_NE(edit, nullptr) << name;
        edit->setText(QString::fromLatin1(text));
    }
    // The name dialog answers with the text.
    void ExpectName(const char* text) {
        Expect("229", [text](QDialog* d) {
            FindControl<QLineEdit>(d, 1272)->setText(QString::fromLatin1(text));
            d->accept();
        });
    }
    // The client's custom defect field of that name; none when its lookup lacks it.
    static const CAXFieldDefinition* CustomField(Client* client, const char* name) {
        // The client's own lookup is read, not the server's data, so a change made elsewhere shows
        // only once this client has taken it in.
        const CAXFieldDefinitionList* list = client->document->GetLookup()->m_fieldDefinitions.list;
        for (int32_t i = 1; list != nullptr && i <= list->GetCount(); ++i) {
            const CAXFieldDefinition* definition = list->GetDefinition(i);
            // Names alone do not decide: built-in fields, fields with another m_EntityRID and
            // deleted definitions are passed over, even when the name matches.
            if (definition->IsCustomField() && definition->m_EntityRID == 0 &&
                definition->m_ShortName.CompareText(name, false) == 0 && !definition->IsDeleted())
                return definition;
        }
        return nullptr;
    }
    static std::vector<std::string> Values(const CAXFieldDefinition* definition) {
        std::vector<std::string> names;
        if (definition == nullptr || definition->m_valueList == nullptr) return names;
        std::vector<const CFieldItemName*> items;
        for (int32_t i = 1; i <= definition->m_valueList->GetCount(); ++i)
            items.push_back(definition->m_valueList->GetName(i));
        // Position in the list need not be the order shown to users; m_FieldOrder holds that.
        // Without the sort, the comparisons would depend on how the list happens to be stored.
        std::sort(items.begin(), items.end(),
                  [](const CFieldItemName* a, const CFieldItemName* b) { return a->m_FieldOrder < b->m_FieldOrder; });
        for (const CFieldItemName* item : items) names.emplace_back(item->m_Descriptor.GetCString());
        return names;
    }
    // The value list of the lookup under the code, by order.
    static std::vector<std::string> ListNames(Client* client, int32_t code) {
        std::vector<const CFieldItemName*> items;
        const CFieldItemNameList* list = client->document->GetLookup()->GetPickList(code);
        // Deleted names can still be in the list and are left out, so a test sees only the values
        // that can still be chosen.
        for (int32_t i = 1; list != nullptr && i <= list->GetCount(); ++i)
            if (!list->GetName(i)->IsDeleted()) items.push_back(list->GetName(i));
        std::sort(items.begin(), items.end(),
                  [](const CFieldItemName* a, const CFieldItemName* b) { return a->m_FieldOrder < b->m_FieldOrder; });
        std::vector<std::string> names;
        for (const CFieldItemName* item : items) names.emplace_back(item->m_Descriptor.GetCString());
        return names;
    }
};

// Follows one field from its definition to its use: defined by the administrator, extended while a
// second user is on, filled in by that second client, and matched by a filter. Each stage uses
// what the one before it stored.
TEST_F(ConfigServersTest, APopupFieldDefinedWithValuesIsFilledInASecondClientsRecordWindowAndMatchedByAFilterRow) {
    StartServers(2);
    AddSecondUser();
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);

    // Alone on the project the administrator adds a pop-up field with two values.
    Expect("295", [](QDialog* d) {
        Click(d, "add");
        Click(d, "ok");
    });
    Expect("296", [](QDialog* d) {
        SetText(d, "name", "Platform");
        SetText(d, "longLabel", "Target platform");
        SetText(d, "code", "PLAT");
        auto* type = d->findChild<QComboBox*>(QStringLiteral("type"));
        type->setCurrentIndex(type->findText(QStringLiteral("Pop-Up Menu")));
        // Opens the values dialog, which runs to its end, with both name dialogs, before the next
        // line presses OK on the field.
        Click(d, "setupItems");
        Click(d, "ok");
    });
    Expect("230", [](QDialog* d) {
        Click(d, "add");
        Click(d, "add");
        Click(d, "ok");
    });
    ExpectName("Windows");
    ExpectName("Linux");
    admin->document->ConfigureCustomFields();
    Settle();
    // An empty script proves that every expected dialog really opened; the test on the boxes
    // proves that no message came up on the way.
    EXPECT_TRUE(script_.empty());
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
    Hear(admin);
    const CAXFieldDefinition* platform = CustomField(admin, "Platform");
    ASSERT_NE(platform, nullptr);
    // The code typed was PLAT; the stored one carries the prefix Z_.
    EXPECT_STREQ(platform->m_FieldCode.GetCString(), "Z_PLAT");
    EXPECT_EQ(platform->m_FieldType, kFieldTypePopup);
    EXPECT_EQ(Values(platform), (std::vector<std::string>{"Windows", "Linux"}));

    // With a second user logged on only the pop-up values can change: the
    // administrator is told so, and adds a third value.
    Client* second = LogOn(true);
    ASSERT_NE(second, nullptr);
    // The second log-on made the other client current, so the administrator's has to be chosen
    // again before its dialogs are driven.
    Use(admin);
    Expect("295", [](QDialog* d) {
        EXPECT_FALSE(ButtonIn(d, "add")->isEnabled());
        EXPECT_FALSE(ButtonIn(d, "delete")->isEnabled());
        Click(d, "edit");
        Click(d, "ok");
    });
    Expect("296", [](QDialog* d) {
        EXPECT_FALSE(d->findChild<QLineEdit*>(QStringLiteral("name"))->isEnabled());
        Click(d, "setupItems");
        Click(d, "ok");
    });
    Expect("230", [](QDialog* d) {
        EXPECT_FALSE(ButtonIn(d, "delete")->isEnabled()) << "a stored value stays while others work";
        Click(d, "add");
        Click(d, "ok");
    });
    ExpectName("macOS");
    // Cleared so that the comparison below sees only the two messages of this run: one from the
    // field list, one from the values dialog.
    services_->boxes.clear();
    admin->document->ConfigureCustomFields();
    Settle();
    EXPECT_TRUE(script_.empty());
    EXPECT_EQ(services_->Texts(),
              (std::vector<std::string>{
                  "You cannot add, delete, or sort custom fields while other users are logged in.\nYou also cannot "
                  "change display location options.\nYou will only be able to edit pop-up menu items.",
                  "Someone else is currently using the database.\r\nYou will not be able to delete any existing "
                  "items."}));

    // The second client hears of it and fills the field on a defect.
    Hear(second);
    // The new value comes last, after the two stored ones, and reaches this client without a new
    // log-on.
    EXPECT_EQ(Values(CustomField(second, "Platform")),
              (std::vector<std::string>{"Windows", "Linux", "macOS"}));
    ASSERT_TRUE(second->Manager()->OpenListWindow(kRecordKindDefect));
    CDefectListWindow* list = second->List();
    ASSERT_NE(list, nullptr);
    const int32_t id = list->DefectList().RecordIdAt(0);
    CAdvDynamicArray selection;
    selection.AppendValue(id);
    auto openDefect = [&](int mode) {
        // OpenRecords works on the selection, so the defect is selected again on each call. Settle
        // lets the window open before it is fetched.
        list->DefectList().SelectRecords(selection, false);
        list->OpenRecords(mode);
        Settle();
        return second->LastRecordWindow();
    };
    auto platformCombo = [](CDefectViewWindow* window) -> QComboBox* {
        CCustomFieldEditViewTab* tab = window->View().CustomFieldsTab();
        // A missing tab gives no rows and a control of another kind gives null from the cast, so
        // both end in the null that the callers assert on.
        for (int row = 0; tab != nullptr && row < tab->RowCount(); ++row)
            if (tab->RowName(row) == "Platform") return dynamic_cast<QComboBox*>(tab->RowControl(row));
        return nullptr;
    };
    CDefectViewWindow* window = openDefect(1);
    ASSERT_NE(window, nullptr);
    QComboBox* combo = platformCombo(window);
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(combo->findText(QStringLiteral("macOS")));
    // The test project's defects have no finder yet, which the project requires.
    FindControl<QComboBox>(&window->View(), kCtlFoundBy)->setCurrentIndex(1);
    services_->boxes.clear();
    Press(&window->View(), kCtlOkAdd);
    Settle();
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
    // The defect is opened anew, so the value read below comes from the saved record and not from
    // the combo box that was just set.
    window = openDefect(2);
    ASSERT_NE(window, nullptr);
    combo = platformCombo(window);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText().toStdString(), "macOS");

    // A filter row on the field picks the saved defect by its value.
    const CAXFieldDefinition* field = CustomField(second, "Platform");
    // Both directions are tried on the same defect: the row must match the value it holds, macOS,
    // and must not match Linux, which is a valid value of the field but not the one chosen.
    for (const auto& [value, matches] : {std::pair<const char*, bool>{"macOS", true}, {"Linux", false}}) {
        CDefectItemsRestriction onPlatform;
        onPlatform.m_fieldId = field->m_FieldID;
        auto* ids = new CAdvDynamicArray();
        // The filter compares value ids, not texts, so the name is first turned into the id the
        // field's definition gives it.
        ids->AppendValue(field->FindValueIdByName(CAXString(value)));
        onPlatform.SetItemIds(ids);
        EXPECT_EQ(onPlatform.IsMatch(window->View().GetDefect(), 0, second->document->GetLookup()), matches) << value;
    }
}

// Covers two sides of one dialog: first a save that adds, moves and deletes with a replacement,
// then the lock that a second client meets while the list is open and its release after an OK
// without changes.
TEST_F(ConfigServersTest, AProjectListIsSavedWithItsReplacementsAndAnUnchangedOneIsOnlyUnlocked) {
    StartServers(1);
    AddSecondUser();
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    const int32_t types = AXFourCC("type");
    const std::vector<std::string> before = ListNames(admin, types);
    // Two stored types are needed: the first is deleted and the second takes over its defect.
    ASSERT_GE(before.size(), 2u);
    const GlobalCommandAction* action = FindGlobalCommandAction(kCmdTypeNames);
    ASSERT_NE(action, nullptr);

    // Alone on the project: a new last type moved to the top, and the first
    // stored type, which the defect uses, deleted with its defect moved to
    // the second.
    Expect("230", [&](QDialog* d) {
        Click(d, "add");
        auto* rows = d->findChild<QListWidget*>(QStringLiteral("items"));
        // The new row is appended and selected. With three stored types in rows 0 to 2 it is row
        // 3, and three clicks on Move Up bring it to row 0.
        ASSERT_EQ(rows->currentRow(), static_cast<int>(before.size()));
        for (size_t i = 0; i < before.size(); ++i) Click(d, "up");
        // With the new type on top, the first stored type has slid from row 0 to row 1.
        rows->setCurrentRow(1);
        Click(d, "delete");
        Click(d, "ok");
    });
    ExpectName("Regression");
    Expect("231", [&](QDialog* d) {
        auto* choices = d->findChild<QComboBox*>(QStringLiteral("choices"));
        ASSERT_NE(choices, nullptr);
        EXPECT_EQ(choices->itemText(0).toStdString(), "<not set>");
        EXPECT_EQ(choices->findText(QString::fromStdString(before[0])), -1) << "the deleted type is not offered";
        // The deleted type's defect is to take this one; the last check of the test looks for its
        // id on the defect.
        choices->setCurrentIndex(choices->findText(QString::fromStdString(before[1])));
        d->accept();
    });
    (*action)(admin->document.get());
    Settle();
    EXPECT_TRUE(script_.empty());

    // With a second administrator on: while the first has the list open
    // (closed with OK unchanged) the second is refused without a dialog;
    // afterwards it opens, so the list was unlocked.
    Client* other = LogOn(true);
    ASSERT_NE(other, nullptr);
    Use(admin);
    int lockedResult = 0;
    Expect("230", [&](QDialog* d) {
        // Runs inside the first client's open dialog, so the lock is held at this moment. No
        // dialog is expected for it, because the refusal comes before one is shown.
        CSetupItemListDialog locked;
        locked.SetList(other->document.get(), types);
        lockedResult = locked.DoModal();
        Click(d, "ok");
    });
    (*action)(admin->document.get());
    Settle();
    // 3 is the answer for a list locked by someone else, distinct from the kIdOk below.
    EXPECT_EQ(lockedResult, 3);
    Expect("230", [](QDialog* d) { Click(d, "ok"); });
    CSetupItemListDialog free;
    free.SetList(other->document.get(), types);
    EXPECT_EQ(free.DoModal(), kIdOk);
    EXPECT_TRUE(script_.empty());
    Hear(other);
    // Stored types A, B and C give Regression, B and C: the new one leads, the first is gone and
    // the rest keep their order.
    std::vector<std::string> after = {"Regression"};
    after.insert(after.end(), before.begin() + 1, before.end());
    EXPECT_EQ(ListNames(other, types), after);
    const CFieldItemNameList* stored = other->document->GetLookup()->GetPickList(types);
    int32_t secondId = 0;
    for (int32_t i = 1; i <= stored->GetCount(); ++i)
        if (before[1] == stored->GetName(i)->m_Descriptor.GetCString()) secondId = stored->GetName(i)->m_recordId;
    CAXRecordListData* defects = other->document->GetRecordList(kRecordKindDefect, nullptr, true, false);
    // The project was started with one defect, so a single row is expected; rows count from 1.
    ASSERT_TRUE(defects != nullptr && defects->m_list != nullptr && defects->m_list->GetRowCount() == 1);
    auto* defect = dynamic_cast<CDefect*>(other->document->GetCachedRecord(
        kRecordKindDefect, defects->m_list->GetRowRecordId(1), 2, nullptr));
    ASSERT_NE(defect, nullptr);
    // The defect names its type by record id, so this shows that the replacement was stored in the
    // defect itself and not just in the list of names.
    EXPECT_EQ(defect->m_type, secondId);
}

}  // namespace
}  // namespace ax::testing
