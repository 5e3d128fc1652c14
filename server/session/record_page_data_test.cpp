/*
 * Checks the history table and the dependent-field data against a test cache. The fixture holds a
 * read lock for the whole of each test, as the functions under test expect, and LookupOf binds the
 * session's lookup to the cache before each call. Row and Texts turn the filled lists into plain
 * strings, which are compared with expected texts put together from the ids in the cache.
 */
#include "server/session/record_page_data.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/defect.h"
#include "model/field_item_name.h"
#include "model/history.h"
#include "model/record_list.h"
#include "model/relational_field.h"
#include "server/session/record_edit_test_fixture.h"

namespace {

using ax::server::session::testing::RecordEditTestBase;

class RecordPageDataTest : public RecordEditTestBase {
protected:
    // The base class has to create the cache before it can be locked.
    void SetUp() override {
        RecordEditTestBase::SetUp();
        read_ = std::make_unique<CNVDbCacheLock>(cache_.get());
        ASSERT_TRUE(read_->ObtainReadLock());
    }
    // Gives up the lock before the base class takes down the cache that it refers to.
    void TearDown() override {
        read_.reset();
        RecordEditTestBase::TearDown();
    }
    // Refreshes on every call, so that pick lists and relationships a test has added to the cache
    // are in reach of the function under test.
    CAXLookup& LookupOf(CAXUserSession& session) {
        EXPECT_TRUE(session.RefreshLookup(cache_.get()));
        return session.GetLookup();
    }
    // Rows and columns count from 1, and row 1 is the header. A missing cell and a null string
    // both come back as an empty text.
    static std::vector<std::string> Row(const CAXRecordList& list, int32_t row) {
        std::vector<std::string> texts;
        for (int32_t column = 1; column <= 3; ++column) {
            AXRecordListCell cell = 0;
            int32_t kind = 0;
            list.GetCellAt(row, column, &cell, &kind);
            const auto* text = reinterpret_cast<const CAXString*>(cell);
            texts.push_back(text != nullptr && text->GetCString() != nullptr ? text->GetCString() : "");
        }
        return texts;
    }
    static std::vector<std::string> Texts(const CAXDropdownData& data) {
        std::vector<std::string> texts;
        for (int32_t i = 1; i <= data.GetCount(); ++i) {
            CAXString text;
            data.GetAt(i, nullptr, &text);
            texts.push_back(text.GetCString() != nullptr ? text.GetCString() : "");
        }
        return texts;
    }
    // The ids of a pick list, with the "not set" 0 in front.
    std::vector<int32_t> ValueIds(int32_t code) {
        // The dropdown lists begin with an entry of id 0, so the expected ids must as well. If the
        // cache has no such list, the result is the 0 alone.
        std::vector<int32_t> ids{0};
        CFieldItemNameList* list = nullptr;
        cache_->GetFieldItemList(list, code);
        for (int32_t i = 1; list != nullptr && i <= list->GetCount(); ++i)
            ids.push_back(list->GetItem(i)->GetRecordId());
        return ids;
    }

    std::unique_ptr<CNVDbCacheLock> read_;
};

TEST_F(RecordPageDataTest, TheHistoryTableMarksItsSortColumnAndDatesEntriesByTheUsersTimeZone) {
    CAXUserSession& session = NewSession(adminId_);
    CDefect defect;
    auto* entry = new CDefectHistoryEvent();
    entry->m_userId = adminId_;
    entry->m_date.SetDateTime(2024, 3, 5, 10, 0, 0);
    entry->m_text = "Summary changed";
    defect.AddHistoryEvent(entry);

    // A defect without history, under the session's initial settings, shows that the header row
    // does not depend on entries and that the date column is marked at the start.
    CAXRecordList empty;
    CDefect none;
    FillChangeHistoryTable(session, &empty, &none, &LookupOf(session), nullptr, 2);
    ASSERT_EQ(empty.GetRowCount(), 1) << "the header row alone";
    EXPECT_EQ(Row(empty, 1),
              (std::vector<std::string>{"Date'", "Who", "Information about the modification"}));

    // Changes the sort column and the time zone together: the mark must move to "Who", and the
    // offset of one hour must turn the stored 10:00 into 11:00.
    session.GetRecordEditState().m_historySortColumn = 2;
    session.GetDisplaySettings().m_timeZoneOption = 2;
    session.GetDisplaySettings().m_timeZoneOffset = 3600;
    CAXRecordList shifted;
    FillChangeHistoryTable(session, &shifted, &defect, &LookupOf(session), nullptr, 2);
    ASSERT_EQ(shifted.GetRowCount(), 2);
    EXPECT_EQ(Row(shifted, 1),
              (std::vector<std::string>{"Date", "Who'", "Information about the modification"}));
    const std::vector<std::string> row = Row(shifted, 2);
    EXPECT_NE(row[0].find("11:00"), std::string::npos) << row[0];
    EXPECT_EQ(row[1], cache_->GetUserNameById(adminId_));
    EXPECT_EQ(row[2], "Summary changed");

    // The offset is still 3600 here, so finding 10:00 shows that option 1 ignores it.
    session.GetDisplaySettings().m_timeZoneOption = 1;
    CAXRecordList gmt;
    FillChangeHistoryTable(session, &gmt, &defect, &LookupOf(session), nullptr, 2);
    EXPECT_NE(Row(gmt, 2)[0].find("10:00"), std::string::npos) << Row(gmt, 2)[0];
}

TEST_F(RecordPageDataTest, DependentFieldDataNamesEachParentValueAndOneAllValuesObjectPerChild) {
    // A new project has no components: two of them.
    CFieldItemNameList* componentList = nullptr;
    ASSERT_NE(cache_->GetFieldItemList(componentList, AXFourCC("comp")), nullptr);
    componentList->AddNewValue(CAXString("Core"), 1, 9001);
    componentList->AddNewValue(CAXString("UI"), 2, 9002);
    const std::vector<int32_t> types = ValueIds(AXFourCC("type"));
    const std::vector<int32_t> components = ValueIds(AXFourCC("comp"));
    // Guards the indexes used below: types[1] needs one real type behind the 0, and components
    // must hold the 0 and the two new values.
    ASSERT_GE(types.size(), 2u);
    ASSERT_GE(components.size(), 3u);
    // Type (4) narrows component (24): its second value forbids the last component.
    auto* relation = new CRelationalFieldRecord();
    relation->m_parentFieldId = 4;
    relation->m_childFieldId = 24;
    auto* rule = new CParentChildRule();
    rule->m_parentValueId = types[1];
    // The values of a rule are the forbidden ones, so the last component must be missing under
    // types[1] and present under every other type.
    rule->AppendValue(components.back());
    relation->AddRule(rule);
    cache_->GetFieldRelationships().AddRecord(relation);

    CAXUserSession& session = NewSession(adminId_);
    CAXDropdownData out;
    BuildDependentFieldData(out, LookupOf(session), false, 2, nullptr, nullptr);
    // One entry per type, the 0 included, and one all-values object for the only child. With three
    // real types that makes 4 + 1 = 5.
    ASSERT_EQ(out.GetCount(), static_cast<int32_t>(types.size()) + 1);
    // Joins ids with commas as the entries do, leaving out skip. The calls with -99 leave nothing
    // out, as no id has that value.
    auto idsOf = [](const std::vector<int32_t>& ids, int32_t skip) {
        std::string text;
        for (int32_t id : ids) {
            if (id == skip) continue;
            if (!text.empty()) text += ",";
            text += std::to_string(id);
        }
        return text;
    };
    const std::vector<std::string> texts = Texts(out);
    // No rule exists for parent value 0, so the full list of components is expected.
    EXPECT_EQ(texts[0],
              "{name:\"field_4\",value:0,child:\"field_24\",values:[" + idsOf(components, -99) + "]}");
    EXPECT_EQ(texts[1], "{name:\"field_4\",value:" + std::to_string(types[1]) +
                            ",child:\"field_24\",values:[" + idsOf(components, components.back()) + "]}");
    const std::string& all = texts.back();
    // Finding the text at position 0 means that the object starts with it. The comparison stops at
    // the first quote of the texts, so the component names are not checked.
    EXPECT_EQ(all.rfind("{name:\"field_24\",value:0,child:\"field_24\",values:[" + idsOf(components, -99) +
                            "],texts:[\"",
                        0),
              0u)
        << all;
    // The last entry carries the child's field number, not the parent's 4.
    int32_t id = 0;
    out.GetAt(out.GetCount(), &id, nullptr);
    EXPECT_EQ(id, 24);

    // A parent the user may only read gives no entries.
    CFieldSecurityList readOnly;
    // Set for context 2, the same context as the call below; a level set for another context would
    // not show what is tested here.
    readOnly.SetFieldSecurity(4, 2, kFieldReadOnly);
    CAXDropdownData none;
    BuildDependentFieldData(none, LookupOf(session), false, 2, &readOnly, nullptr);
    // The parent is skipped before its relationships are looked at, so the all-values object of
    // the child is not made either.
    EXPECT_EQ(none.GetCount(), 0);
}

TEST_F(RecordPageDataTest, TextModeEscapesBackslashesBeforeQuotes) {
    CFieldItemNameList* types = nullptr;
    cache_->GetFieldItemList(types, AXFourCC("type"));
    ASSERT_TRUE(types != nullptr && types->GetCount() > 0);
    // The stored name is Say "hi\" with a backslash right before the last quote, the case in which
    // the order of escaping matters.
    static_cast<CFieldItemName*>(types->GetItem(1))->m_Descriptor = "Say \"hi\\\"";
    auto* relation = new CRelationalFieldRecord();
    relation->m_parentFieldId = 4;
    relation->m_childFieldId = 24;
    // The relationship has no rules, which is enough here: each type still gets an entry with all
    // components.
    cache_->GetFieldRelationships().AddRecord(relation);

    CAXUserSession& session = NewSession(adminId_);
    CAXDropdownData out;
    BuildDependentFieldData(out, LookupOf(session), true, 1, nullptr, nullptr);
    const std::vector<std::string> texts = Texts(out);
    ASSERT_GE(texts.size(), 2u);
    // Entry 0 belongs to the value 0, so the renamed type is entry 1. Its last two characters must
    // become \\\" in the output; doubling backslashes after escaping the quotes would give \\\\"
    // and end the string literal too early.
    EXPECT_NE(texts[1].find("value:\"Say \\\"hi\\\\\\\"\""), std::string::npos) << texts[1];
    for (const std::string& text : texts)
        EXPECT_EQ(text.find("texts:"), std::string::npos) << "no all-values objects";
}

}  // namespace
