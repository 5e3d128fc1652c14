/*
 * Checks the bulk change from two sides: whole requests sent to a session through Ask, and the
 * text rule called directly as a plain function. The save tests add defects first, open a session,
 * send one change and then compare the answer's status and text with what the defects and the
 * record locks look like afterwards. Anything that must already hold when the save runs, such as a
 * foreign lock or a remembered modification date, is set up before it.
 */
#include "server/session/bulk_change_handlers.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "messages/ax_config_messages.h"
#include "model/bulk_change.h"
#include "model/defect.h"
#include "model/field_definition.h"
#include "model/record_kinds.h"
#include "server/session/record_edit_test_fixture.h"
#include "testing/file_size_limit.h"

namespace {

using ax::server::session::testing::RecordEditTestBase;


// Save leaves the custom values and events of the change untouched, so a test that needs one
// builds its request by hand.
class BulkChangeTest : public RecordEditTestBase {
protected:
    // The desktop's save: the whole change with the request.
    std::unique_ptr<CAXRequestResponse> Save(CAXUserSession& session, std::initializer_list<int32_t> ids,
                                             const char* summaryText, bool append, const char* find = "",
                                             const char* with = "") {
        // The change stays in the unique_ptr while it is filled; release gives up the pointer
        // together with the owns flag, so it is not deleted here as well.
        auto change = std::make_unique<CBulkFieldChange>();
        for (int32_t id : ids) change->m_defectIds.AppendValue(id);
        change->m_general->m_text = summaryText;
        change->m_general->m_append = append ? 1 : 0;
        change->m_general->m_search = find;
        change->m_general->m_replacement = with;
        CAXRequestSaveEditBulkFieldChanges request;
        request.m_change.object = change.release();
        request.m_change.owns = 1;
        return Ask(session, request);
    }
    // Whether the session still holds any of the defects' locks.
    bool HoldsAny(CAXUserSession& session, std::initializer_list<int32_t> ids) {
        // Compares session ids, so a lock held by somebody else does not count. A test may
        // therefore pass a defect that another session keeps locked.
        for (int32_t id : ids)
            if (LockHolder(id, kRecordKindDefect) == session.GetSessionId()) return true;
        return false;
    }
};

// The locked defect stands between two free ones, so the test also shows that the save goes on
// after a skip.
TEST_F(BulkChangeTest, ALockedDefectIsSkippedWithOneLineAndEveryLockGoesBack) {
    const int32_t a = AddDefect("A");
    const int32_t b = AddDefect("B");
    const int32_t c = AddDefect("C");
    CAXUserSession& other = NewSession(AddPerson("Lea"));
    ASSERT_TRUE(Lock(other, b, kRecordKindDefect));
    CAXUserSession& session = NewSession(adminId_);

    auto answer = Save(session, {a, b, c}, " (checked)", true);
    ASSERT_NE(answer, nullptr);
    // The status is 107 although A and C were changed: one skipped defect is enough for it.
    EXPECT_EQ(answer->GetStatus(), 107);
    CAXString label;
    {
        // The lookup is refreshed and read under the cache's read lock, and the block gives the
        // lock back before the defects are checked. The label comes from the lookup because the
        // answer carries the replaced term.
        CNVDbCacheLock read(cache_.get());
        ASSERT_TRUE(read.ObtainReadLock());
        session.RefreshLookup(cache_.get());
        label.Assign("%DFUS_L%");
        session.GetLookup().ReplaceTerms(label);
    }
    // Comparing the whole text proves that A and C add no line of their own. The defect is named
    // by its number, not by its record id.
    EXPECT_EQ(std::string(answer->GetText().GetCString()),
              std::string(label.GetCString()) + " #" + std::to_string(Defect(b)->m_number) +
                  " was not changed because it is locked by another user.");
    EXPECT_STREQ(Defect(a)->m_summary.GetCString(), "A (checked)");
    EXPECT_STREQ(Defect(b)->m_summary.GetCString(), "B");
    EXPECT_STREQ(Defect(c)->m_summary.GetCString(), "C (checked)");
    EXPECT_FALSE(HoldsAny(session, {a, b, c})) << "the last defect's edit is released too";
    // Giving the locks back must not touch the one that the other session took.
    EXPECT_EQ(LockHolder(b, kRecordKindDefect), other.GetSessionId());
    EXPECT_EQ(session.GetEditCode(), 0);
}

TEST_F(BulkChangeTest, LocksGoBackWhenTheFilesRefuseTheSaves) {
    const int32_t a = AddDefect("Full disk A");
    const int32_t b = AddDefect("Full disk B");
    CAXUserSession& session = NewSession(adminId_);
    std::unique_ptr<CAXRequestResponse> answer;
    {
        // No file may grow: every save fails in the project database.
        ax::testing::FileSizeLimit full(1);
        answer = Save(session, {a, b}, "refused", false);
    }
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetStatus(), CAXUserSession::kStatusDatabaseError);
    EXPECT_STREQ(answer->GetText().GetCString(),
                 "The server could not store the change: its disk is full. The server's log names the cause.");
    // With append off, a change that got through would read "refusedFull disk A"; the old text
    // shows that the failed save left nothing behind in the defect.
    EXPECT_STREQ(Defect(a)->m_summary.GetCString(), "Full disk A");
    EXPECT_FALSE(HoldsAny(session, {a, b}));
}

TEST_F(BulkChangeTest, ACustomValueThatNamesNoCustomFieldIsRefusedBeforeAnyDefectChanges) {
    const int32_t a = AddDefect("Untouched");
    CAXUserSession& session = NewSession(adminId_);
    auto change = std::make_unique<CBulkFieldChange>();
    change->m_defectIds.AppendValue(a);
    // A valid text change travels with the bad custom value, so a handler that applied the fields
    // before checking the custom values would show up in the summary.
    change->m_general->m_text = "changed";
    auto* custom = new CCustomFieldBulkChange();
    custom->m_recordId = 302;  // a field number, not a definition's id
    custom->m_fieldType = kFieldTypeEditBox;
    custom->m_value = "x";
    change->AddCustomChange(custom);
    CAXRequestSaveEditBulkFieldChanges request;
    request.m_change.object = change.release();
    request.m_change.owns = 1;
    auto answer = Ask(session, request);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetStatus(), 11);
    EXPECT_STREQ(answer->GetText().GetCString(), "A custom value names no custom field of the project (field id 302).");
    EXPECT_STREQ(Defect(a)->m_summary.GetCString(), "Untouched");
    EXPECT_EQ(Defect(a)->m_customValues.GetCount(), 0);
}

TEST_F(BulkChangeTest, AChangeThatLeavesADefectAsItWasWritesNothing) {
    const int32_t a = AddDefect("Same");
    const CNVDateTime before = Defect(a)->m_dateModified;
    const int32_t history = Defect(a)->GetHistoryCount();
    CAXUserSession& session = NewSession(adminId_);
    // The empty new text leaves "Same", and replacing "Same" by itself gives "Same" again. The
    // request does carry a replacement that matches, so only comparing the result with the old
    // values can tell that nothing is to be written.
    auto answer = Save(session, {a}, "", false, "Same", "Same");
    EXPECT_EQ(answer->GetStatus(), 0);
    EXPECT_EQ(Defect(a)->GetHistoryCount(), history);
    EXPECT_EQ(Defect(a)->m_dateModified.Compare(before, true), 0);
    EXPECT_FALSE(HoldsAny(session, {a}));
}

TEST(ApplyBulkTextChangeTest, AppendsOrPrependsAndThenFindsAndReplacesInTheWhole) {
    struct Case {
        const char* old;
        const char* text;
        bool append;
        const char* find;
        const char* with;
        const char* expected;
    };
    // The fourth case joins "a" and "b" to "ab" and expects "abab": replaced text is not searched
    // again, or the result would keep growing. In the last one "g f" exists only across the seam
    // of "big " and "free".
    const Case cases[] = {
        {"Crash", " on start", true, "", "", "Crash on start"},
        {"DF big free", "PRE ", false, "", "", "PRE DF big free"},
        {"Crash in crash handler", "", false, "rash", "lash", "Clash in clash handler"},
        {"a", "b", true, "ab", "abab", "abab"},
        // The search runs over the joined text.
        {"free", "big ", false, "g f", "g, f", "big, free"},
    };
    for (const Case& c : cases) {
        CAXString text(c.old);
        ApplyBulkTextChange(text, CAXString(c.text), c.append, CAXString(c.find), CAXString(c.with));
        EXPECT_STREQ(text.GetCString(), c.expected) << c.old;
    }
}

TEST_F(BulkChangeTest, TheWebPageWithoutSelectedDefectsAsksForOne) {
    CAXUserSession& session = NewSession(adminId_);
    CAXRequestLoadEditBulkFieldChanges load;
    auto answer = Ask(session, load);
    EXPECT_EQ(answer->GetStatus(), 107);
    CAXString expected("You must select one or more %DFLP_L%.");
    {
        CNVDbCacheLock read(cache_.get());
        ASSERT_TRUE(read.ObtainReadLock());
        session.RefreshLookup(cache_.get());
        session.GetLookup().ReplaceTerms(expected);
    }
    EXPECT_STREQ(answer->GetText().GetCString(), expected.GetCString())
        << "the dispatcher puts the labels in";
    // The selection is still empty here, yet the answer is about rights and not 107, so the rights
    // are checked before the selection.
    EXPECT_EQ(Ask(NewSession(adminId_, {130}), load)->GetStatus(), CAXUserSession::kStatusInsufficientRights);
}

}  // namespace
