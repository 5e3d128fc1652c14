/*
 * Exercises the web bug-submission requests against a real project cache: the page data and the
 * report that becomes a defect. Each test sets the project's options, opens a user-less page
 * session and sends its requests through the session's dispatcher, so registration and flag checks
 * are covered as well. The tests then read the shared cache and the attachment folder to see what
 * the request left behind. Options must be set before the request whose behaviour they decide.
 */
#include "server/session/bug_submission.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "messages/ax_import_export_messages.h"
#include "messages/ax_message_fields.h"
#include "model/defect.h"
#include "model/reported_by.h"
#include "model/user.h"
#include "server/session/record_handlers_test_fixture.h"

namespace {

using namespace ax::server::session::testing;

constexpr uint32_t kBugPage = CAXSession::kFlagWeb | CAXSession::kFlagBugSubmission;

// Packs four characters into one tag, first character highest: "FNAM" becomes 0x464E414D. The
// casts through uint8_t keep a char above 0x7F from sign-extending into the other bytes. The text
// must hold at least four characters.
int32_t Code(const char* text) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) |
                                static_cast<uint32_t>(static_cast<uint8_t>(text[3])));
}

class BugSubmissionTest : public RecordHandlersTest {
protected:
    // This hides the base class's static setup and gtest calls only this one, so the base setup
    // has to be called explicitly.
    static void SetUpTestSuite() {
        RecordHandlersTest::SetUpTestSuite();
        RegisterBugSubmissionHandlers();
    }
    // A session of the bug-submission page: no user, its kind bits set.
    CAXUserSession& Page() {
        CAXUserSession& session = NewSession(0);
        session.SetFlags(kBugPage);
        return session;
    }
    // Sets every submission option on each call, so a flag left out goes back to false instead of
    // keeping the value of an earlier call in the same test.
    void Options(bool enabled, bool required = false, bool sequence = false) {
        CAXDbOptions& options = cache_->GetOptions();
        options.m_pardellEnabled = enabled ? 1 : 0;
        options.m_pardellRequiredFields = required ? 1 : 0;
        options.m_pardellSequence = sequence ? 1 : 0;
        options.m_pardellPageName = "Report a problem";
    }
    using Pairs = std::initializer_list<std::pair<int32_t, const char*>>;
    using Codes = std::initializer_list<std::pair<const char*, const char*>>;
    // Request 48 through the session's dispatcher, as the page sends it.
    std::unique_ptr<CAXRequestResponse> Report(CAXUserSession& session, Pairs fields, Codes details,
                                               const std::string& file = "", std::string* received = nullptr,
                                               int32_t database = kDatabaseId) {
        CAXRequestReportBug request;
        request.m_value = database;
        for (const auto& [field, text] : fields) AXAddTaggedValue(request.m_fieldValues, field, text);
        for (const auto& [code, text] : details) AXAddTaggedValue(request.m_details, Code(code), text);
        if (!file.empty()) Carry(request, "C:\\shots\\screen.png", file);
        // The path is noted before the request is handled, so a test can check afterwards that the
        // handler left no received file there.
        if (received != nullptr) *received = Text(request.GetLocalPath());
        return session.HandleRequest(request);
    }
    // Counts regular files directly in the Attach folder, not in subfolders. A folder that does
    // not exist yet counts as 0, so the count also works before a first attachment.
    int32_t ArchiveFiles() {
        int32_t count = 0;
        if (std::filesystem::exists(folder_ + "Attach"))
            for (const auto& entry : std::filesystem::directory_iterator(folder_ + "Attach"))
                count += entry.is_regular_file();
        return count;
    }
    // Finds the defect with the highest record id, whatever its place in the list, since a new
    // record need not be the last one. Null when the project has no defects.
    const CDefect* Newest() {
        CDefectList& defects = cache_->GetDefects();
        const CDefect* newest = nullptr;
        for (int32_t i = 1; i <= defects.GetCount(); ++i)
            if (newest == nullptr || defects.GetDefect(i)->m_recordId > newest->m_recordId)
                newest = defects.GetDefect(i);
        return newest;
    }
};

TEST_F(BugSubmissionTest, ThePageOfAProjectWithoutSubmissionsShowsNothing) {
    Options(false);
    CAXUserSession& session = Page();
    CAXRequestReportBugScreen request;
    request.m_value = kDatabaseId;
    // With submissions off, the answer must carry neither lists nor names, not just the status;
    // otherwise project data would reach an anonymous page.
    auto off = RoundTrip<CAXRequestReportBugScreenResp>(*session.HandleRequest(request));
    EXPECT_EQ(off->GetStatus(), 12);
    EXPECT_EQ(Text(off->GetText()), "Pardell not enabled.");
    EXPECT_TRUE(Text(off->m_pageName).empty());
    EXPECT_EQ(off->m_valueLists[0].object, nullptr);
    EXPECT_EQ(off->m_fieldDefinitions.object, nullptr);
    EXPECT_EQ(off->m_displayNames.GetCount(), 0);

    Options(true);
    auto on = RoundTrip<CAXRequestReportBugScreenResp>(*Page().HandleRequest(request));
    ASSERT_EQ(on->GetStatus(), 0);
    EXPECT_EQ(Text(on->m_pageName), "Report a problem");
    ASSERT_NE(on->m_valueLists[0].object, nullptr);
    EXPECT_GT(on->m_valueLists[0].object->GetCount(), 1) << "the types";
    ASSERT_NE(on->m_relations.object, nullptr);
    EXPECT_GE(on->m_relations.object->GetCount(), 1);
    EXPECT_GT(on->m_fieldDefinitions.object->GetCount(), 0);
    EXPECT_GT(on->m_displayNames.GetCount(), 0);

    // A project that is not open gets the same status 12 as one that takes no submissions.
    request.m_value = kDatabaseId + 1;
    EXPECT_EQ(Page().HandleRequest(request)->GetStatus(), 12) << "a project that is not open";
    EXPECT_TRUE(Page().HasFlag(CAXSession::kFlagBugSubmission));
}

TEST_F(BugSubmissionTest, AReportBecomesADefectOfANewCustomerWithItsFile) {
    Options(true, false, true);
    // Reading the number does not use it up: the refusal test reads it twice and expects the same
    // value. The defect made below must therefore carry exactly this number as its reference.
    const int32_t sequence = cache_->GetNextSequenceNumber();
    std::string received;
    auto answer = Report(Page(), {{54, "Crash on save\rIt loses the file."}},
                         {{"FNAM", "Pat"},
                          {"LNAM", "Poster"},
                          {"EMAL", "pat@example.org"},
                          {"MODL", "X1"},
                          {"MMON", "yes"},
                          {"ADHW", "a tablet"}},
                         "png bytes", &received);
    ASSERT_EQ(answer->GetStatus(), 0) << Text(answer->GetText());
    EXPECT_FALSE(std::filesystem::exists(received));
    const CDefect* defect = Newest();
    ASSERT_NE(defect, nullptr);
    // No summary was sent, so it comes from the description: the text up to the carriage return,
    // with "..." to show that more follows.
    EXPECT_EQ(Text(defect->m_summary), "Crash on save...");
    EXPECT_EQ(Text(defect->m_reference), std::to_string(sequence));
    EXPECT_EQ(defect->m_addLocation, 2);
    const CReportedByRecord* report = defect->GetReportedByAt(1);
    // Three details merge into one text, a line each: MODL gets a label, a "yes" for MMON becomes
    // a fixed phrase and ADHW is taken as typed.
    EXPECT_EQ(Text(report->m_otherHwSw), "Computer Model: X1\r\nHas Multiple Monitors\r\na tablet");
    EXPECT_EQ(Text(report->m_contact), "pat@example.org");
    ASSERT_EQ(report->GetAttachmentCount(), 1);
    EXPECT_EQ(Text(report->GetAttachmentAt(1)->m_fileName), "screen.png");
    EXPECT_EQ(Archived(*report->GetAttachmentAt(1)), "png bytes");
    const auto* customer = dynamic_cast<const CUser*>(cache_->GetUsers().FindById(report->m_foundBy));
    ASSERT_NE(customer, nullptr);
    EXPECT_EQ(customer->IsCustomer, 1);
    EXPECT_EQ(Text(customer->FirstName), "Pat");
    EXPECT_EQ(Text(customer->GetTestConfig()->m_model), "X1");

    // The same reporter again: found, no second customer.
    const int32_t people = cache_->GetUsers().GetCount();
    // Only the first and last name are sent this time, without the e-mail address, so the match
    // has to work on the name alone.
    ASSERT_EQ(Report(Page(), {{2, "Second report"}}, {{"FNAM", "Pat"}, {"LNAM", "Poster"}})->GetStatus(), 0);
    EXPECT_EQ(cache_->GetUsers().GetCount(), people);
    EXPECT_EQ(Newest()->GetReportedByAt(1)->m_foundBy, customer->GetRecordId());
    EXPECT_EQ(Text(Newest()->m_summary), "Second report");
}

TEST_F(BugSubmissionTest, RefusedReportsLeaveNoDefectFileOrNumberBehind) {
    // The counts are taken before any refusal and compared once at the end, so records already in
    // the project do not matter and a leftover from any of the refusals shows.
    const int32_t defects = cache_->GetDefects().GetCount();
    const int32_t files = ArchiveFiles();
    const int32_t sequence = cache_->GetNextSequenceNumber();
    std::string received;

    Options(false);
    // A report to a project without submissions gets status 5, while the page request gets 12 for
    // the same reason.
    EXPECT_EQ(Report(Page(), {{2, "x"}}, {}, "data", &received)->GetStatus(), 5);
    EXPECT_FALSE(std::filesystem::exists(received));

    Options(true);
    auto empty = Report(Page(), {}, {{"FNAM", "Pat"}}, "data", &received);
    EXPECT_EQ(empty->GetStatus(), 23);
    EXPECT_EQ(Text(empty->GetText()), "Description of problem is required.");
    EXPECT_FALSE(std::filesystem::exists(received));

    Options(true, true, true);
    auto required = Report(Page(), {}, {{"FNAM", "Pat"}}, "data", &received);
    EXPECT_EQ(required->GetStatus(), 23);
    // rfind with position 0 can match only at the start, so this is a prefix test: further
    // required fields may follow in the text.
    EXPECT_EQ(Text(required->GetText())
                  .rfind("The following field(s) are required: <BR> Description or Summary", 0),
              0u)
        << Text(required->GetText());
    EXPECT_FALSE(std::filesystem::exists(received));

    // A value the project cannot hold: a type its list lacks.
    Options(true, false, true);
    auto nobody =
        Report(Page(), {{54, "Crash on save"}, {4, "No such type"}}, {{"FNAM", "Pat"}}, "data", &received);
    EXPECT_EQ(nobody->GetStatus(), 11);
    EXPECT_NE(Text(nobody->GetText()).find("\"No such type\" names no item of its list."), std::string::npos)
        << Text(nobody->GetText());
    EXPECT_FALSE(std::filesystem::exists(received));

    EXPECT_EQ(Report(Page(), {{2, "x"}}, {}, "", nullptr, kDatabaseId + 5)->GetStatus(), 12);
    // These hold only if a refused report is turned down before it takes a sequence number or
    // stores its file.
    EXPECT_EQ(cache_->GetDefects().GetCount(), defects);
    EXPECT_EQ(ArchiveFiles(), files);
    EXPECT_EQ(cache_->GetNextSequenceNumber(), sequence);

    // A bug-submission page is served these two requests only.
    CAXRequestLogoff other;
    // The session is kept in a reference because its flag is read after the request has been
    // answered.
    CAXUserSession& page = Page();
    auto refused = page.HandleRequest(other);
    EXPECT_EQ(refused->GetStatus(), 16);
    EXPECT_TRUE(page.HasFlag(CAXUserSession::kFlagEndAfterResponse));
}

}  // namespace
