// Defect saves through the cache as the server opens it: history, numbering,
// statistics, change notifications, notification mail, auto-assignment and
// deletion, read back from the files after a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/attachment.h"
#include "model/column_attributes.h"
#include "model/email_template.h"
#include "model/field_display_name.h"
#include "server/cache/cache_fixture_test_helpers.h"
#include "server/cache/cache_save_fixture_test_helpers.h"
#include "server/runtime/error_log.h"
#include "testing/crash_child.h"
#include "testing/file_size_limit.h"
#include "testing/refused_sync.h"
#include "testing/threads_at_once.h"

namespace {

using namespace ax::server::cache::testing;
using Notes = std::vector<RecordedSessions::Note>;

// Formats the expected date with CNVDate's own short format, so the assertions on history and mail
// texts hold however that format orders day, month and year. The casts narrow to the int16_t parts
// the constructor gets; callers pass plain calendar values.
std::string Date(int y, int m, int d) {
    CAXString text;
    CNVDate(static_cast<int16_t>(y), static_cast<int16_t>(m), static_cast<int16_t>(d)).FormatShortDate(text);
    return Str(text);
}

// The helpers that use Prepare write through a CAmbrixDatabase, not through cache_. Tests
// therefore call them before OpenServer, whose cache then reads the result; called on an open
// server they would bypass the cache under test.
class DefectSaveTest : public CacheSaveTest {
protected:
    // A new defect with a second report (5 March 2025) and a comment event
    // (6 March 2025), both by the project's administrator.
    std::unique_ptr<CDefect> ReportedTwiceWithAComment(const char* summary) {
        // NewDefect already brings a first report, so the defect ends up with two reports and one
        // event. Once added, it has two history entries: one for the second report and one for the
        // comment.
        std::unique_ptr<CDefect> defect = NewDefect(summary);
        // The raw pointer is handed to the defect and not deleted here. The same goes for the
        // reports, events and attachments that the tests below build with new.
        auto* second = new CReportedByRecord();
        second->m_foundBy = kAdmin;
        second->m_dateFound = CNVDate(2025, 3, 5);
        defect->AddReportedBy(second, true);
        // The event is added against the workflow of the open cache, so OpenServer must have run
        // before this helper is called.
        defect->AddEvent(Event(11, kAdmin, CNVDate(2025, 3, 6)), true, &cache_->GetWorkflow());
        return defect;
    }
    // A notification rule of the project: trigger, template, users named.
    void AddProjectRule(int32_t trigger, int32_t templateId, std::vector<int32_t> users, bool ownChanges) {
        // Reads the project's rules, appends one and writes the whole manager back, so rules
        // already stored are part of what is saved. An ASSERT that fails in here leaves the lambda
        // alone: the failure is recorded, but the calling test runs on.
        Prepare([&](CAmbrixDatabase& db) {
            CNotifyRulesManager rules;
            ASSERT_TRUE(db.ReadNotifyRulesManagerFor(rules, 0));
            auto* rule = new CNotifyRule();
            rule->m_name = "Tell them";
            rule->m_filterId = 0;
            rule->m_triggerType = trigger;
            rule->m_emailTemplateId = templateId;
            // With 0 the user who made the change is left out of the rule's mail even when named
            // in the list; with 1 that user counts like the others named.
            rule->m_notifyOnOwnChanges = ownChanges ? 1 : 0;
            rule->m_order = 1;
            CAdvDynamicArray ids;
            for (int32_t u : users) ids.AppendValue(u);
            rule->AddAction(kActionSendEmail, kTargetListedUsers, 0, &ids);
            ASSERT_TRUE(rules.AddRule(rule));
            ASSERT_TRUE(db.SaveSystemNotifyRulesManager(rules));
        });
    }
    // Changes a stored user of the project in place.
    template <class Change>
    void ChangeUser(int32_t id, Change change) {
        // Loads all users, applies the change to the one with this id and saves that record. An
        // unknown id gives a null cast and a recorded failure before change runs, so the callback
        // can rely on a real user.
        Prepare([&](CAmbrixDatabase& db) {
            CUserList users;
            ASSERT_TRUE(db.ReadAllUsersIntoUserList(&users, nullptr));
            auto* user = dynamic_cast<CUser*>(users.FindById(id));
            ASSERT_NE(user, nullptr);
            change(*user);
            ASSERT_GT(db.SaveUserRecord(user, false), 0);
        });
    }
    // Changes the project's e-mail template in place.
    template <class Change>
    void ChangeTemplate(int32_t id, Change change) {
        Prepare([&](CAmbrixDatabase& db) {
            CEmailTemplateList templates;
            ASSERT_TRUE(db.ReadEmailTemplates(&templates));
            auto* found = dynamic_cast<CEmailTemplate*>(templates.FindById(id));
            ASSERT_NE(found, nullptr);
            change(*found);
            // The callbacks assign template fields directly, so the changed mark is set by hand
            // before the list is saved.
            found->SetChanged(true);
            // The save takes a second list beside the templates. It is passed empty, as this
            // helper edits a template and removes none.
            CAdvDynamicArray deleted;
            ASSERT_TRUE(db.SaveEmailTemplates(&templates, &deleted));
        });
    }
};

// Typed texts are kept as typed: white space at either end and line ends
// survive the save and a restart, on the defect, its report and its events.
TEST_F(DefectSaveTest, TypedTextsKeepTheirWhiteSpaceAndLineEndsThroughASaveAndARestart) {
    // The description, steps, other hardware text, workaround and event notes are compared byte
    // for byte. Short fields follow another rule: a later test shows blanks around a summary, a
    // reference and a version found being dropped by the save.
    OpenServer();
    const std::string description = "It crashes on load.\r\n";
    const std::string steps = "\r\n  1. Open it\r\n\t2. Wait\r\n\r\n";
    const std::string other = " 16 GB ";
    const std::string workaround = "\t  Restart it first.\r\n";
    const std::string notes = "  an indented note\t";
    std::unique_ptr<CDefect> defect = NewDefect("Typed texts");
    CReportedByRecord* report = defect->GetReportedByAt(1);
    report->m_description = description.c_str();
    report->m_steps = steps.c_str();
    report->m_otherHwSw = other.c_str();
    defect->SyncFirstReportedBy();
    defect->SetWorkaround(CAXString(workaround.c_str()));
    CDefectEvent* comment = Event(11, kAdmin, CNVDate(2025, 3, 6));
    comment->m_notes = notes.c_str();
    defect->AddEvent(comment, true, &cache_->GetWorkflow());
    const int32_t id = Add(*defect);
    ASSERT_GT(id, 0);
    // The first pass looks at the cache that took the save. OpenServer at the end of the body
    // makes the second pass read the same texts from the files; the reopening after the second
    // pass is not looked at.
    for (const char* when : {"as saved", "after a restart"}) {
        SCOPED_TRACE(when);
        // Fetched anew in each pass, because the pointer belongs to the open cache and must not be
        // used once OpenServer has replaced that cache.
        const CDefect* stored = Cached(id);
        ASSERT_NE(stored, nullptr);
        const CReportedByRecord* kept = stored->GetReportedByAt(1);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(Str(kept->m_description), description);
        EXPECT_EQ(Str(kept->m_steps), steps);
        EXPECT_EQ(Str(kept->m_otherHwSw), other);
        EXPECT_EQ(Str(stored->m_workaround), workaround);
        ASSERT_EQ(stored->GetEventCount(), 1);
        EXPECT_EQ(Str(stored->GetEventAt(1)->m_notes), notes);
        OpenServer();
    }
}

// Follows one new defect through everything an addition touches: number, creator, next number,
// history, notices and the finder's statistics. It then looks again after a restart, where the
// statistics come from the stored records.
TEST_F(DefectSaveTest, ANewDefectIsNumberedWithItsCreationHistoryAndReachesEverySession) {
    OpenServer();
    std::unique_ptr<CDefect> defect = ReportedTwiceWithAComment("Crash on save");
    const int32_t id = Add(*defect);
    ASSERT_GT(id, 0);

    const CDefect* stored = Cached(id);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->m_number, 1);
    EXPECT_EQ(stored->m_createdBy, kAdmin);
    // The first defect took number 1, so the option that holds the next free number has moved on
    // to 2.
    EXPECT_EQ(cache_->GetOptions().m_nextDefectNumber, 2);
    const std::vector<std::string> history = History(*stored);
    // One entry for the comment and one for the second report. The creation as such writes no
    // entry, so a third one here would mean that the first report was logged too.
    EXPECT_EQ(history.size(), 2u);
    EXPECT_TRUE(Has(history, "Added Comment action (Project Admin - " + Date(2025, 3, 6) + ")"));
    EXPECT_TRUE(Has(history, "Added reported by record (Project Admin - " + Date(2025, 3, 5) + ")"))
        << "the second record only: the first is the defect's own report";

    // Take hands out the notices gathered since the last call. Tests also call it and drop the
    // result just before the step they examine, so that notices of the set-up are not mistaken for
    // its effects.
    const Notes notes = sessions_.Take();
    EXPECT_TRUE(RecordedSessions::Holds(notes, id, kRecordKindDefect, kChangeAdded));
    EXPECT_TRUE(RecordedSessions::Holds(notes, kAdmin, kRecordKindUser, kChangeUserStatistics));
    // The count is 1 although both reports name the administrator: a defect counts once for a
    // finder, however many of its reports are by that user.
    EXPECT_EQ(User(kAdmin)->GetStats().m_reported, 1);
    EXPECT_EQ(User(kAdmin)->GetStats().m_total, 1);
    EXPECT_TRUE(Mails().empty()) << "no rule and no recipient";

    OpenServer();
    // The old pointer went with the cache that was closed, so the defect is looked up again before
    // anything is read from it.
    stored = Cached(id);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->m_number, 1);
    EXPECT_EQ(Str(stored->m_summary), "Crash on save");
    EXPECT_EQ(History(*stored).size(), 2u);
    EXPECT_EQ(User(kAdmin)->GetStats().m_reported, 1) << "computed again at load";
}

// A window that read a defect before a restart compares it with the one read
// after: a saved defect reads back from the files as the cache handed it out.
TEST_F(DefectSaveTest, ASavedDefectReadsBackAfterAReopenAsTheCacheHandedItOut) {
    OpenServer();
    std::unique_ptr<CDefect> defect = ReportedTwiceWithAComment("Crash at noon");
    const int32_t id = Add(*defect);
    ASSERT_GT(id, 0);
    // The edit comes before the comparison on purpose: the form taken below then belongs to a
    // defect that was added and changed, not to one merely added.
    std::unique_ptr<CDefect> edited = Edit(id);
    edited->SetSummary(CAXString("Crash at midnight"));
    ASSERT_EQ(Save(*edited), kCacheSaveDone);
    // Kept as a string, so that it outlives the cache it was made from and can be compared with
    // the form of the defect read back.
    const std::string before = WireForm(*Cached(id));

    OpenServer();
    ASSERT_NE(Cached(id), nullptr);
    EXPECT_EQ(WireForm(*Cached(id)), before);
}

// One save carries a changed summary and priority, a number the client may not set, a new name on
// the notification list and a new report. The assertions then check which of these reach the
// record, the history, the notices and the mail.
TEST_F(DefectSaveTest, AChangeKeepsTheNumberAddsHistoryAndMailsTheNotificationList) {
    const int32_t bea = AddUser("Bea", "Stone", "bea@example.org");
    OpenServer();
    std::unique_ptr<CDefect> defect = NewDefect("Crash on save");
    defect->m_priority = 1;
    const int32_t id = Add(*defect);
    std::unique_ptr<CDefect> edited = Edit(id);
    edited->SetSummary(CAXString("Crash on load"));
    edited->m_priority = 2;
    edited->m_number = 99;
    // Bea joins the list in the very save that is examined and still gets its mail, so the
    // recipients are taken from the defect as saved, not from the version before it.
    edited->m_notifyList.AppendValue(bea);
    auto* report = new CReportedByRecord();
    report->m_foundBy = bea;
    report->m_dateFound = CNVDate(2025, 3, 9);
    report->m_description = "Me too.";
    edited->AddReportedBy(report, true);
    // Drops the notices of the addition, so that the ones checked below come from the save alone.
    sessions_.Take();
    ASSERT_EQ(Save(*edited), kCacheSaveDone);

    const CDefect* stored = Cached(id);
    EXPECT_EQ(stored->m_number, 1) << "clients cannot change the number";
    EXPECT_EQ(Str(stored->m_summary), "Crash on load");
    const std::vector<std::string> history = History(*stored);
    // The number does not appear among the changed fields although the client sent 99: the stored
    // number is back in place by the time the differences are listed.
    EXPECT_TRUE(Has(history, "Changed the following fields: Summary, Priority, Notification List"));
    EXPECT_TRUE(Has(history, "Added reported by record (Bea Stone - " + Date(2025, 3, 9) + ")"));
    EXPECT_FALSE(cache_->IsRecordLockHeld(id, kRecordKindDefect, kSession)) << "a save ends the edit";
    const Notes notes = sessions_.Take();
    EXPECT_TRUE(RecordedSessions::Holds(notes, id, kRecordKindDefect, kChangeChanged));
    // Bea is named by the new report, so her statistics change and her user record is announced
    // beside the defect.
    EXPECT_TRUE(RecordedSessions::Holds(notes, bea, kRecordKindUser, kChangeUserStatistics));

    const std::vector<QueuedMail> mails = Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].subject, "Defect 1 has changed");
    EXPECT_EQ(mails[0].recipients, std::vector<std::string>{"Bea Stone <bea@example.org>"});
    EXPECT_EQ(mails[0].sender, "Ambrix");
    const std::string& body = mails[0].body;
    EXPECT_NE(body.find("Defect 1 changed on "), std::string::npos) << body;
    EXPECT_NE(body.find("Summary: Crash on load\r\n"), std::string::npos) << body;
    // The change text of the mail has its own order, Priority before Summary, while the history
    // entry names Summary first. Its lines end in a lone carriage return, whereas the template's
    // own Summary line ends in carriage return and line feed; the expected strings depend on both.
    EXPECT_NE(
        body.find(
            "Change: Priority: [Immediate] to [Before Alpha]\rSummary: [Crash on save] to [Crash on load]\r"
            "**** Added reported by dated " +
            Date(2025, 3, 9) + " ****\r"),
        std::string::npos)
        << body;
    EXPECT_NE(body.find("1 name added to the notification list: Bea Stone\r"), std::string::npos) << body;
    // Template tokens stand between percent signs, and no text of this defect holds one, so a
    // percent sign left in the body can only be a token that was not replaced.
    EXPECT_EQ(body.find('%'), std::string::npos) << "every token replaced: " << body;

    OpenServer();
    EXPECT_EQ(Str(Cached(id)->m_summary), "Crash on load");
    EXPECT_EQ(History(*Cached(id)), history);
}

// Each case differs from the stored defect in a way that is gone once the save has put the record
// into its stored form. For instance "Crash on save" with two blanks behind it becomes "Crash on
// save" again, so there is nothing to write, mail or log.
TEST_F(DefectSaveTest, ASaveThatChangesNothingAsStoredWritesAndTellsNothing) {
    const int32_t bea = AddUser("Bea", "Stone", "bea@example.org");
    OpenServer();
    std::unique_ptr<CDefect> added = ReportedTwiceWithAComment("Crash on save");
    added->m_notifyList.AppendValue(bea);
    const int32_t id = Add(*added);
    const struct {
        const char* what;
        std::function<void(CDefect&)> edit;
    } cases[] = {
        {"a blank after the summary", [](CDefect& d) { d.SetSummary(CAXString("Crash on save  ")); }},
        {"blanks after the reference",
         [](CDefect& d) { d.m_reference = CAXString((Str(d.m_reference) + "   ").c_str()); }},
        {"a blank before a report's version found",
         [](CDefect& d) { d.GetReportedByAt(2)->m_versionFound = CAXString((" " + Str(d.GetReportedByAt(2)->m_versionFound)).c_str()); }},
        {"the change marks alone", [](CDefect& d) { d.GetEventAt(1)->SetChanged(true); }},
        {"another number and creation method, neither the client's",
         [](CDefect& d) {
             // The save keeps the stored number and creation method whatever the client sends, so
             // these two assignments alone do not amount to a change.
             d.m_number = 99;
             d.m_addLocation = 5;
         }},
    };
    // Last changed long ago, so that a new change date would show.
    const CNVDateTime modified(2020, 1, 2, 3, 4, 5);
    // Writes into the cached object itself, past the save. With the real date of the addition,
    // which may be moments old, a date wrongly set by a save could look the same as the old one.
    const_cast<CDefect*>(Cached(id))->m_dateModified = modified;
    // Bea is on the notification list, so the addition itself may have queued mail. The count is
    // taken as a base line instead of expecting an empty queue.
    const size_t mails = Mails().size();
    const std::vector<std::string> history = History(*Cached(id));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CDefect> edited = Edit(id);
        c.edit(*edited);
        // The defect is marked as changed in each case, so the save cannot rest on a missing mark.
        // It has to compare the contents to find that nothing differs.
        edited->SetChanged(true);
        sessions_.Take();
        ASSERT_EQ(Save(*edited), kCacheSaveDone);
        EXPECT_FALSE(cache_->IsRecordLockHeld(id, kRecordKindDefect, kSession)) << "the edit ends as after a save";
        const Notes notes = sessions_.Take();
        EXPECT_FALSE(RecordedSessions::Holds(notes, id, kRecordKindDefect, kChangeChanged));
        // A save without a change still has to end the edit for the other sessions: they hear that
        // the lock is free but get no notice of a changed defect.
        EXPECT_TRUE(RecordedSessions::Holds(notes, id, kRecordKindDefect, kChangeLockReleased));
        EXPECT_EQ(Mails().size(), mails) << "no change mail";
        EXPECT_EQ(Cached(id)->m_dateModified.Compare(modified, true), 0) << "the change date stays";
        EXPECT_EQ(History(*Cached(id)), history);
        EXPECT_EQ(Str(Cached(id)->m_summary), "Crash on save");
    }
    // One real change among blanks is stored, mailed and logged.
    std::unique_ptr<CDefect> edited = Edit(id);
    // The trailing blank is dropped while the new word stays, so this save counts as a change. It
    // is the counterpart to the cases above and shows that the comparison does not swallow real
    // edits.
    edited->SetSummary(CAXString("Crash on load "));
    ASSERT_EQ(Save(*edited), kCacheSaveDone);
    EXPECT_EQ(Str(Cached(id)->m_summary), "Crash on load");
    EXPECT_EQ(Mails().size(), mails + 1);
    // One save adds one entry, and the mail count above also rises by one. The quiet saves in
    // between have left no arrears that would show up here.
    EXPECT_EQ(History(*Cached(id)).size(), history.size() + 1);
    EXPECT_NE(Cached(id)->m_dateModified.Compare(modified, true), 0);
}

// Both cases send a changed summary that must not be stored. They fail for different reasons and
// with different codes: a missing lock is told apart from a record that may not be saved at all.
TEST_F(DefectSaveTest, RefusedSavesWriteNothing) {
    OpenServer();
    const int32_t id = Add(*NewDefect("Crash on save"));
    struct Case {
        const char* what;
        int32_t expected;
        bool lock;
        bool deleted;
    } cases[] = {
        {"without the session's lock", kCacheSaveLockNotHeld, false, false},
        {"flagged deleted", kCacheSaveFailed, true, true},
    };
    for (const Case& c : cases) {
        // Cloned directly, not through Edit, so that the session's lock is absent unless the case
        // asks for it and takes it below.
        std::unique_ptr<CDefect> edited(static_cast<CDefect*>(Cached(id)->Clone()));
        if (c.lock) {
            ASSERT_TRUE(cache_->ObtainRecordLock(id, kRecordKindDefect, kAdmin, kSession, nullptr));
        }
        edited->SetSummary(CAXString("Changed"));
        edited->SetDeleted(c.deleted);
        sessions_.Take();
        EXPECT_EQ(Save(*edited), c.expected) << c.what;
        EXPECT_EQ(Str(Cached(id)->m_summary), "Crash on save") << c.what;
        EXPECT_TRUE(sessions_.Take().empty()) << c.what;
        // Gives the lock back after each case, since a refused save need not have ended the edit.
        // The next case then starts from an unlocked defect.
        cache_->ReleaseRecordLock(id, kRecordKindDefect, kSession);
    }
    OpenServer();
    EXPECT_EQ(Str(Cached(id)->m_summary), "Crash on save");
}

// A report is deleted by its absence: the client sends the defect without it, and the save has to
// notice the gap, log it and remove the stored report with what hangs on it.
TEST_F(DefectSaveTest, AReportedByRecordTheClientDropsIsDeletedWithItsAttachments) {
    OpenServer();
    std::unique_ptr<CDefect> defect = NewDefect("Crash on save");
    auto* second = new CReportedByRecord();
    second->m_foundBy = kAdmin;
    second->m_dateFound = CNVDate(2025, 3, 5);
    auto* attachment = new CFileAttachment();
    attachment->SetPath(CAXString("trace.log"));
    second->AddAttachment(attachment);
    defect->AddReportedBy(second, true);
    const int32_t id = Add(*defect);
    ASSERT_EQ(Cached(id)->GetReportedByCount(), 2);

    std::unique_ptr<CDefect> edited = Edit(id);
    // Reports are counted from 1, so this drops the second one, with the attachment, and leaves
    // the defect's own first report.
    edited->DeleteReportedByAt(2);
    ASSERT_EQ(Save(*edited), kCacheSaveDone);
    EXPECT_EQ(Cached(id)->GetReportedByCount(), 1);
    EXPECT_TRUE(
        Has(History(*Cached(id)), "Deleted reported by record (Project Admin - " + Date(2025, 3, 5) + ")"));

    OpenServer();
    EXPECT_EQ(Cached(id)->GetReportedByCount(), 1);
    // Starts at -1, so that a failed read inside the lambda cannot pass for the expected count of
    // 0.
    int32_t attachments = -1;
    // The server is closed before the files are opened directly below, so the database object
    // reads them with no cache at work on them.
    CloseServer();
    Prepare([&](CAmbrixDatabase& db) {
        CDefectList defects;
        ASSERT_TRUE(db.ReadAllDefectsIntoDefectList(&defects, nullptr));
        attachments = defects.GetDefect(1)->GetReportedByAt(1)->GetAttachmentCount();
        EXPECT_EQ(db.GetNextArchiveFileNumber(), 1) << "no attachment row is left";
    });
    EXPECT_EQ(attachments, 0);
}

// Files of the attachment folder that no record names (an upload whose save
// never came) go when the project opens, and afterwards once they are older
// than the grace period; named files and names the server does not make stay.
TEST_F(DefectSaveTest, AttachmentFilesNoRecordNamesGoAtTheStartAndOnceTheGracePeriodIsOver) {
    namespace fs = std::filesystem;
    OpenServer();
    std::unique_ptr<CDefect> defect = NewDefect("With files");
    auto attach = [](const char* archived) {
        auto* attachment = new CFileAttachment();
        attachment->SetPath(CAXString("trace.log"));
        // The archived name ties a record to a file of the folder. Both attachments share the path
        // "trace.log", and the checks below tell them apart by archived name.
        attachment->m_archivedName = archived;
        return attachment;
    };
    defect->GetReportedByAt(1)->AddAttachment(attach("00000001.dat"));
    // The second attachment hangs on an event and not on a report, so the search for names in use
    // has to cover both places. If it missed events, 00000002.dat would be removed.
    CDefectEvent* event = Event(kAssignEvent, kAdmin, CNVDate(2025, 3, 6), {kAdmin});
    event->AddAttachment(attach("00000002.dat"));
    defect->AddEvent(event, true, &cache_->GetWorkflow());
    Add(*defect);
    const std::string attachFolder = folder_ + "Attach/";
    fs::create_directories(attachFolder);
    // Writes the file's own name as its content. The stream is a temporary, so the file is closed
    // by the end of the statement and exists in full before the next step looks at the folder.
    auto put = [&](const char* name) { std::ofstream(attachFolder + name) << name; };
    auto present = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(attachFolder)) names.insert(entry.path().filename().string());
        return names;
    };
    for (const char* name : {"00000001.dat", "00000002.dat", "00000003.dat", "notes.txt"}) put(name);

    // At the opening, 00000003.dat goes although it was written a moment ago, so no grace period
    // applies here. The file notes.txt stays, as its name is not of the kind the server makes.
    OpenServer();
    EXPECT_EQ(present(), (std::set<std::string>{"00000001.dat", "00000002.dat", "notes.txt"}));

    put("00000004.dat");
    put("00000005.dat");
    // Set back 25 hours, which is past the grace period, while 00000004.dat keeps its fresh time.
    // The pair shows that age alone decides between two files no record names.
    fs::last_write_time(attachFolder + "00000005.dat", fs::file_time_type::clock::now() - std::chrono::hours(25));
    // The result is the number of files removed: 1, for 00000005.dat. The fresh file and notes.txt
    // are left and not counted.
    EXPECT_EQ(cache_->RemoveUnreferencedAttachmentFiles(CAmbrixDbCache::kUnreferencedAttachmentGraceSeconds), 1);
    EXPECT_EQ(present(), (std::set<std::string>{"00000001.dat", "00000002.dat", "00000004.dat", "notes.txt"}));
}

TEST_F(DefectSaveTest, DeletingADefectThatAnotherSessionEditsIsRefused) {
    OpenServer();
    const int32_t id = Add(*NewDefect("Crash on save"));
    // The lock is taken for the same user under another session number. The delete, asked for by
    // that very user, is still refused, so a lock belongs to a session and not to a user.
    ASSERT_TRUE(cache_->ObtainRecordLock(id, kRecordKindDefect, kAdmin, kSession + 1, nullptr));
    EXPECT_EQ(cache_->DeleteDefect(id, kAdmin), kCacheSaveRecordLocked);
    EXPECT_NE(Cached(id), nullptr);
    cache_->ReleaseRecordLock(id, kRecordKindDefect, kSession + 1);
    sessions_.Take();

    EXPECT_EQ(cache_->DeleteDefect(id, kAdmin), kCacheSaveDone);
    EXPECT_EQ(Cached(id), nullptr);
    EXPECT_EQ(User(kAdmin)->GetStats().m_reported, 0);
    // The defect was the only one the administrator had reported. With it gone, the date of the
    // last report is unset again and does not keep the deleted defect's date.
    EXPECT_FALSE(User(kAdmin)->GetStats().m_lastReported.IsSet());
    EXPECT_TRUE(RecordedSessions::Holds(sessions_.Take(), id, kRecordKindDefect, kChangeDeleted));
    // A second delete finds no record and gives the general failure, not the code for a locked
    // record, so callers can tell the two apart.
    EXPECT_EQ(cache_->DeleteDefect(id, kAdmin), kCacheSaveFailed) << "gone";
    OpenServer();
    EXPECT_EQ(Cached(id), nullptr);
}

// Three users are named in the rule, and one mail with one recipient has to come out. The
// administrator makes the change, Cy has no address and Bea remains.
TEST_F(DefectSaveTest, RulesMailOtherUsersAboutAChangeButNotTheChangerUnlessAsked) {
    const int32_t bea = AddUser("Bea", "Stone", "bea@example.org");
    const int32_t cy = AddUser("Cy", "Nobody", "");
    AddProjectRule(kTriggerChanged, 3, {kAdmin, bea, cy}, false);
    ChangeOptions([](CAXDbOptions& options) { options.m_returnAddressRule = 0; });
    // The administrator gets an address so that the missing mail has one possible reason, namely
    // the rule's setting for own changes. Without an address the check would pass whatever that
    // setting did.
    ChangeUser(kAdmin, [](CUser& admin) {
        admin.SetPrimaryEmailAddress(CAXString("admin@example.org"));
        admin.SetPrimaryEmailType(1);
    });
    OpenServer();
    std::unique_ptr<CDefect> defect = NewDefect("Crash on save");
    defect->m_type = 1;
    const int32_t id = Add(*defect);
    EXPECT_TRUE(Mails().empty()) << "the rule is about changes, not additions";
    std::unique_ptr<CDefect> edited = Edit(id);
    edited->m_type = 2;
    ASSERT_EQ(Save(*edited), kCacheSaveDone);
    std::vector<QueuedMail> mails = Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].recipients, std::vector<std::string>{"Bea Stone <bea@example.org>"})
        << "the changer is left out, and so is a user without an address";
    // The mail shows the names that belong to type values 1 and 2, not the numbers set on the
    // defect above.
    EXPECT_NE(mails[0].body.find("Type: [Crash - Data Loss] to [Crash - No Data Loss]\r"), std::string::npos);
}

// Dee has an address and is named in the rule, so the missing user group is what keeps her from
// the mail. Bea, named beside her, must still get hers.
TEST_F(DefectSaveTest, ARuleRecipientWithoutAUserGroupGetsNoMailAndIsLoggedOnce) {
    const int32_t bea = AddUser("Bea", "Stone", "bea@example.org");
    const int32_t dee = AddUser("Dee", "Loner", "dee@example.org");
    ChangeUser(dee, [](CUser& loner) { loner.idUsrGroup = 0; });
    AddProjectRule(kTriggerChanged, 3, {bea, dee}, true);
    OpenServer();
    // Begins to record after the server is open, so the count below covers the addition and the
    // two saves.
    LogRecorder log;
    std::unique_ptr<CDefect> defect = NewDefect("Seen by a group only");
    defect->m_type = 1;
    const int32_t id = Add(*defect);
    // The defect is stored with type 1, so setting 2 and then 1 makes each save a real change that
    // sets the rule off. Repeating one value would leave the second save without a mail.
    for (int32_t type : {2, 1}) {
        std::unique_ptr<CDefect> edited = Edit(id);
        edited->m_type = type;
        ASSERT_EQ(Save(*edited), kCacheSaveDone);
    }
    std::vector<QueuedMail> mails = Mails();
    ASSERT_EQ(mails.size(), 2u);
    for (const QueuedMail& mail : mails)
        EXPECT_EQ(mail.recipients, std::vector<std::string>{"Bea Stone <bea@example.org>"});
    EXPECT_EQ(log.Count("Notification rules send no mail to Loner, Dee (user id " + std::to_string(dee) +
                        "): the user belongs to no user group"),
              1)
        << "each skipped recipient is named once, with the reason";
}

// One summary with markup, an ampersand, quotes and a line break goes into both subject and body.
// The two need different treatment: the subject is a single header line of plain text, the body is
// HTML.
TEST_F(DefectSaveTest, HtmlMailEscapesRecordTextAndHeadersKeepNoLineBreak) {
    const int32_t bea = AddUser("Bea", "Stone", "bea@example.org");
    AddProjectRule(kTriggerChanged, 3, {bea}, true);
    ChangeTemplate(3, [](CEmailTemplate& t) {
        t.m_subject = "%SUMM% (%FILE%)";
        // The tokens stand among the template's own tags. Those tags must reach the mail as they
        // are, while the text put in for the tokens is escaped.
        t.m_body = "<p>%SUMM%</p>\r\n%CHNG%<hr>";
        t.m_htmlFormat = 1;
        t.m_multipleRecipients = 0;
    });
    OpenServer();
    const int32_t id = Add(*NewDefect("Plain"));
    std::unique_ptr<CDefect> edited = Edit(id);
    edited->SetSummary(CAXString("<b>bold</b> & \"so\"\r\nBcc: eve@example.org"));
    ASSERT_EQ(Save(*edited), kCacheSaveDone);
    const std::vector<QueuedMail> mails = Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_TRUE(mails[0].html);
    EXPECT_TRUE(mails[0].onePerRecipient) << "the template does not allow several recipients in one mail";
    // The line break vanishes, so the words around it run together and the address line stays part
    // of the subject instead of starting a header of its own. Angle brackets, ampersand and quotes
    // are kept, as escapes would be shown literally in a plain header.
    EXPECT_EQ(mails[0].subject, "<b>bold</b> & \"so\"Bcc: eve@example.org (Project One)");
    // In the body the record text is escaped and its line break becomes a break tag followed by
    // carriage return and line feed. The old value "Plain" and the new one go through the same
    // treatment inside the change text.
    EXPECT_EQ(mails[0].body,
              "<p>&lt;b&gt;bold&lt;/b&gt; &amp; &quot;so&quot;<br>\r\nBcc: eve@example.org</p>\r\n"
              "Summary: [Plain] to [&lt;b&gt;bold&lt;/b&gt; &amp; &quot;so&quot;<br>\r\n"
              "Bcc: eve@example.org]<br>\r\n<hr>");
}

// The new defect starts in the state the rules watch, so adding it counts as moving into that
// state. The save then creates the assignment event itself, with its note, history entry, notice
// and statistics.
TEST_F(DefectSaveTest, ANewDefectInAStateWithRulesIsAssignedByTheFirstRuleThatNamesActiveUsers) {
    const int32_t bea = AddUser("Bea", "Stone", "bea@example.org");
    const int32_t al = AddUser("Al", "Away", "al@example.org");
    ChangeUser(al, [](CUser& away) { away.Active = 0; });
    Prepare([&](CAmbrixDatabase& db) {
        CAutoAssignRulesManager rules;
        // Builds and adds one rule. Order 0 makes it the default rule, which comes last as the
        // fallback; such a rule stays with the caller and is deleted here, while the others pass
        // to the manager.
        auto rule = [&](const char* name, int32_t order, int32_t filter, int32_t user) {
            auto* r = new CAutoAssignRule();
            r->m_name = name;
            r->m_order = order;
            r->m_filterId = filter;
            r->m_triggerType = kTriggerStateChange;
            r->m_triggerValue = kOpen;
            r->m_assignEventId = kAssignEvent;
            CAdvDynamicArray ids;
            ids.AppendValue(user);
            r->AddAction(kActionAssign, kTargetListedUsers, 0, &ids);
            ASSERT_TRUE(rules.AddRule(r));
            // The default rule (order 0) is copied into its list.
            if (order == 0) delete r;
        };
        // Names filter 999, which this test never stores, so the rule has to be passed over. Both
        // rules name Bea, so the rule name in the history entry below is what tells which of them
        // made the assignment.
        rule("Lost filter", 1, 999, bea);
        rule("Fallback", 0, -1, bea);
        ASSERT_TRUE(db.SaveSystemAutoAssignRulesManager(rules));
    });
    OpenServer();
    sessions_.Take();
    const int32_t id = Add(*NewDefect("Crash on save"));
    const CDefect* stored = Cached(id);
    ASSERT_EQ(stored->GetEventCount(), 1);
    const CNVEvent* event = stored->GetEventAt(1);
    EXPECT_EQ(event->m_definitionId, kAssignEvent);
    // A generated event carries -2 in place of a user id, and the 2 checked next to it marks how
    // it came about. This keeps it apart from an assignment entered by a real user.
    EXPECT_EQ(event->m_byUser, -2);
    EXPECT_EQ(event->m_generatedBy, 2);
    EXPECT_EQ(Str(event->m_notes), "This assignment was auto generated by Ambrix.");
    EXPECT_TRUE(stored->IsUserAssigned(bea));
    // The date for the expected text is read from the event itself, not from the clock, so the
    // comparison also holds when the test runs across midnight.
    CAXString date;
    event->m_date.FormatShortDate(date);
    EXPECT_TRUE(
        Has(History(*stored), "Assign to user Bea Stone by AutoAssign rule Fallback when Defect moved into "
                              "state Open  on " +
                                  Str(date) + "."))
        << "the state name is followed by two blanks";
    const Notes notes = sessions_.Take();
    EXPECT_TRUE(RecordedSessions::Holds(notes, bea, kRecordKindUser, kChangeNewAssignment));
    EXPECT_EQ(User(bea)->GetStats().m_assigned, 1);
}

// The same kind of default rule as above would give the defect to Bea. The client's own assignment
// to Cy arrives in the same save and takes its place.
TEST_F(DefectSaveTest, AnEventThatAssignsItselfLeavesAutoAssignmentOut) {
    const int32_t bea = AddUser("Bea", "Stone", "bea@example.org");
    const int32_t cy = AddUser("Cy", "Hand", "cy@example.org");
    Prepare([&](CAmbrixDatabase& db) {
        CAutoAssignRulesManager rules;
        auto* r = new CAutoAssignRule();
        r->m_name = "Fallback";
        r->m_order = 0;
        r->m_triggerType = kTriggerStateChange;
        r->m_triggerValue = kOpen;
        r->m_assignEventId = kAssignEvent;
        CAdvDynamicArray ids;
        ids.AppendValue(bea);
        r->AddAction(kActionAssign, kTargetListedUsers, 0, &ids);
        ASSERT_TRUE(rules.AddRule(r));
        // As the default rule (order 0) is copied by AddRule, this object is still the test's own
        // and is deleted here.
        delete r;
        ASSERT_TRUE(db.SaveSystemAutoAssignRulesManager(rules));
    });
    OpenServer();
    std::unique_ptr<CDefect> defect = NewDefect("Crash on save");
    defect->AddEvent(Event(kAssignEvent, kAdmin, CNVDate(2025, 3, 6), {cy}), true, &cache_->GetWorkflow());
    const int32_t id = Add(*defect);
    // One event means that the rule added none beside the client's. Checking the assigned users
    // alone would not show a generated event that came without effect.
    EXPECT_EQ(Cached(id)->GetEventCount(), 1);
    EXPECT_TRUE(Cached(id)->IsUserAssigned(cy));
    EXPECT_FALSE(Cached(id)->IsUserAssigned(bea));
}

}  // namespace

namespace {

// A save that the disk refuses part-way: whatever file the full disk stops,
// the cache stays as the files are, no session hears of it and no mail goes
// out; the project then saves again once there is room.
TEST_F(DefectSaveTest, ASaveTheDiskRefusesChangesNeitherTheCacheNorTheFilesAndTellsNobody) {
    const int32_t bea = AddUser("Bea", "Stone", "bea@example.org");
    OpenServer();
    std::unique_ptr<CDefect> first = NewDefect("Before");
    first->m_notifyList.AppendValue(bea);
    const int32_t id = Add(*first);
    const size_t mailsBefore = Mails().size();
    ASSERT_EQ(mailsBefore, 1u) << "the notification list hears of the new defect";
    // The present file sizes serve as limits. Under a limit equal to a file's size that file
    // cannot grow any further, so going through the sizes makes the saves stop at different files.
    const std::vector<uintmax_t> limits = ax::testing::FileSizesIn(folder_);

    int refused = 0;
    for (uintmax_t limit : limits) {
        const int32_t defects = cache_->GetDefects().GetCount();
        // Edited anew in every round, since each round ends by reopening the server and the defect
        // has to be taken from, and locked in, the cache now open.
        std::unique_ptr<CDefect> edited = Edit(id);
        edited->SetSummary(CAXString("After"));
        auto* report = new CReportedByRecord();
        report->m_foundBy = bea;
        report->m_description = "Me too.";
        edited->AddReportedBy(report, true);
        std::unique_ptr<CDefect> added = NewDefect("Another");
        sessions_.Take();
        int32_t changed = kCacheSaveDone;
        int32_t addedStatus = kCacheSaveDone;
        int32_t addedId = -1;
        {
            // The limit covers the two saves and nothing else. The notices, the checks and the
            // reopening below run after the block, when files can grow again.
            ax::testing::FileSizeLimit full(static_cast<rlim_t>(limit));
            changed = Save(*edited);
            // A change and an addition are tried under the same limit because they need different
            // amounts of room. One may pass while the other is refused, so each is judged by its
            // own status below.
            addedStatus = cache_->SaveDefect(*added, kAdmin, kSession, addedId);
        }
        // Limits grow: once both saves go through, the rest will too.
        if (changed == kCacheSaveDone && addedStatus == kCacheSaveDone) break;
        ++refused;
        const Notes notes = sessions_.Take();
        // The saver learns why: the disk is full.
        for (int32_t status : {changed, addedStatus})
            if (status != kCacheSaveDone) EXPECT_EQ(status, kCacheSaveDiskFull) << "limit " << limit;
        if (changed != kCacheSaveDone) {
            EXPECT_EQ(Str(Cached(id)->m_summary), "Before") << "limit " << limit;
            EXPECT_EQ(Cached(id)->GetReportedByCount(), 1) << "limit " << limit;
            EXPECT_FALSE(RecordedSessions::Holds(notes, id, kRecordKindDefect, kChangeChanged))
                << "limit " << limit;
            EXPECT_EQ(Mails().size(), mailsBefore) << "limit " << limit;
        }
        if (addedStatus != kCacheSaveDone) {
            EXPECT_EQ(cache_->GetDefects().GetCount(), defects) << "limit " << limit;
            for (const auto& note : notes) EXPECT_NE(std::get<2>(note), kChangeAdded) << "limit " << limit;
        }
        // The files hold what the cache holds.
        const std::string summary = Str(Cached(id)->m_summary);
        // The expected values are copied out of the cache before the reopening. They may be the
        // old or the new ones, depending on which save got through; what counts is that the files
        // agree with them.
        const int32_t reports = Cached(id)->GetReportedByCount();
        const int32_t count = cache_->GetDefects().GetCount();
        OpenServer();
        ASSERT_NE(Cached(id), nullptr) << "limit " << limit;
        EXPECT_EQ(Str(Cached(id)->m_summary), summary) << "limit " << limit;
        EXPECT_EQ(Cached(id)->GetReportedByCount(), reports) << "limit " << limit;
        EXPECT_EQ(cache_->GetDefects().GetCount(), count) << "limit " << limit;
        // Once the change is stored, the summary is "After" and the report is there. The check for
        // "Before" would then fail in another round, so the loop ends even if the addition was
        // refused.
        if (changed == kCacheSaveDone) break;
        cache_->ReleaseRecordLock(id, kRecordKindDefect, kSession);
    }
    // Guards the test itself: if no limit had stopped a save, none of the checks on refused saves
    // would have run and the loop would have passed without proving anything.
    EXPECT_GT(refused, 0) << "no limit stopped a save";

    std::unique_ptr<CDefect> edited = Edit(id);
    edited->SetSummary(CAXString("After"));
    EXPECT_EQ(Save(*edited), kCacheSaveDone);
    EXPECT_EQ(Str(Cached(id)->m_summary), "After");
}

}  // namespace

namespace {

using namespace std::chrono_literals;

// Two sessions saving at once while a third reads the list: every save is
// there afterwards, numbered once, and nobody waits for ever. The test ends
// by the work done, not by time.
TEST_F(DefectSaveTest, TwoWritersAndAReaderShareTheCacheWithoutLosingASave) {
    OpenServer();
    constexpr int kPerWriter = 20;
    // The defects are made before the threads start, so the writers do nothing but save. Each
    // writer has its own batch and its own result list, which is why neither needs a lock.
    std::vector<std::unique_ptr<CDefect>> batches[2];
    for (auto& batch : batches)
        for (int i = 0; i < kPerWriter; ++i) batch.push_back(NewDefect("Concurrent"));
    std::atomic<int> writersDone{0};
    std::vector<int32_t> results[2];
    auto write = [&](int which) {
        for (const auto& defect : batches[which]) {
            int32_t id = -1;
            // The second writer uses the next session number, so the two act as separate sessions
            // of one user. Statuses are collected and judged after the join.
            results[which].push_back(cache_->SaveDefect(*defect, kAdmin, kSession + which, id));
        }
        ++writersDone;
    };
    int64_t reads = 0;
    std::thread reader([&] {
        // The check stands at the end, so the reader makes at least one attempt even if the
        // writers finish first.
        do {
            CNVDbCacheLock lock(cache_);
            // In a do-while loop, continue jumps to the condition. A lock that was not obtained is
            // therefore followed by a look at writersDone and cannot keep the reader going after
            // the writers have ended.
            if (!lock.ObtainReadLock()) continue;
            int32_t live = 0;
            for (int32_t i = 1; i <= cache_->GetDefects().GetCount(); ++i)
                live += cache_->GetDefects().GetDefect(i)->m_summary.IsEmpty() ? 0 : 1;
            // Under the read lock each listed defect must be complete. An empty summary would make
            // live fall short of the count and betray a defect that was put into the list before
            // it was filled.
            EXPECT_EQ(live, cache_->GetDefects().GetCount());
            ++reads;
        } while (writersDone.load() < 2);
    });
    std::thread first(write, 0);
    std::thread second(write, 1);
    first.join();
    second.join();
    reader.join();

    for (const auto& result : results)
        for (int32_t status : result) EXPECT_EQ(status, kCacheSaveDone);
    // Read after the join, so the plain counter needs no atomic. A value of 0 would mean that the
    // reader never got its lock while the writers were at work.
    EXPECT_GT(reads, 0);
    ASSERT_EQ(cache_->GetDefects().GetCount(), 2 * kPerWriter);
    // A set drops duplicates, so 40 entries for 40 defects prove that no number was given twice.
    // The smallest must be 1, the first number of the project.
    std::set<int32_t> numbers;
    for (int32_t i = 1; i <= cache_->GetDefects().GetCount(); ++i)
        numbers.insert(cache_->GetDefects().GetDefect(i)->m_number);
    EXPECT_EQ(numbers.size(), static_cast<size_t>(2 * kPerWriter)) << "each defect its own number";
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(User(kAdmin)->GetStats().m_reported, 2 * kPerWriter);
    OpenServer();
    EXPECT_EQ(cache_->GetDefects().GetCount(), 2 * kPerWriter);
}

// A list reader on a snapshot keeps no save waiting, and what it reads stays
// as it was (the defect the save replaced too, still allocated) until it
// lets go; the next reader's snapshot holds the saves.
TEST_F(DefectSaveTest, ASaveGoesThroughWhileAListReaderHoldsItsSnapshot) {
    OpenServer();
    const int32_t id = Add(*NewDefect("Before"));
    // The defect is fetched and locked before the reader comes in, so the save itself is the one
    // step that has to get past the reader.
    std::unique_ptr<CDefect> edited = Edit(id);
    edited->SetSummary(CAXString("After"));
    auto summaryIn = [&](const CAmbrixDbCache::DefectSnapshot& snapshot) {
        const CDefect* defect = snapshot.FindById(id);
        return defect != nullptr ? std::string(defect->m_summary.GetCString()) : std::string("(none)");
    };

    CNVDbCacheLock reader(cache_);
    ASSERT_TRUE(reader.ObtainReadLock());
    // Taken under the read lock and before the conversion, so the snapshot shows the project as it
    // was when the reader came.
    std::shared_ptr<const CAmbrixDbCache::DefectSnapshot> held = cache_->GetDefectSnapshot();
    // Reduces the read lock to a hold on the snapshot. The saves that follow run on this same
    // thread, so if they had to wait for a full read lock, nobody could ever release it.
    ASSERT_TRUE(reader.ConvertReadLockToSnapshotRead());
    EXPECT_EQ(Save(*edited), kCacheSaveDone);
    const int32_t added = Add(*NewDefect("Added"));
    // The snapshot keeps its single defect with the old summary although the cache now holds two.
    // The object that was replaced stays allocated as long as the snapshot refers to it.
    ASSERT_EQ(held->Defects().size(), 1u);
    EXPECT_EQ(summaryIn(*held), "Before");
    EXPECT_EQ(held->FindById(added), nullptr);
    reader.ReleaseAll();

    CNVDbCacheLock next(cache_);
    ASSERT_TRUE(next.ObtainReadLock());
    std::shared_ptr<const CAmbrixDbCache::DefectSnapshot> fresh = cache_->GetDefectSnapshot();
    EXPECT_EQ(fresh->Defects().size(), 2u);
    EXPECT_EQ(summaryIn(*fresh), "After");
    EXPECT_EQ(cache_->GetDefectSnapshot(), fresh) << "shared until the next write";
    next.ReleaseAll();
    // Gives up the older snapshot, after the second reader's lock has gone as well. The fresh one
    // must stay readable by its own reference, even where the two shared parts.
    held.reset();
    EXPECT_EQ(summaryIn(*fresh), "After");
}

// Record writes that change no defect (the log-off times written in a batch,
// which every log-off of a busy server brings) leave list readers the
// snapshot they share, and with it the rows made from it; a save of a defect
// or any other write gives the next reader a new one.
TEST_F(DefectSaveTest, WritesThatChangeNoDefectLeaveReadersTheSnapshotTheyShare) {
    OpenServer();
    const int32_t id = Add(*NewDefect("Kept"));
    // The lock lasts for the lambda alone, but the shared pointer it returns keeps the snapshot
    // alive. Each call thus acts as a new reader that comes and goes.
    auto snapshot = [&] {
        CNVDbCacheLock reader(cache_);
        EXPECT_TRUE(reader.ObtainReadLock());
        return cache_->GetDefectSnapshot();
    };
    // Held to the end of the test, which also makes the pointer comparisons meaningful: while this
    // snapshot lives, no new one can be given its address.
    const auto first = snapshot();
    CNVDateTime logout;
    logout.SetNowUtc();
    // The time is first only noted as waiting; the flush below writes the batch. After it, the
    // count of waiting times must be back at 0.
    cache_->RecordUserLogoutTime(kAdmin, logout);
    ASSERT_TRUE(cache_->FlushUserLogoutTimes());
    EXPECT_EQ(cache_->CountWaitingLogoutTimes(), 0u);
    // Compares the pointers and not the contents. A new snapshot with the same defects would fail
    // here, since readers would lose what they had built on the old one.
    EXPECT_EQ(snapshot(), first) << "a batch of log-off times";

    std::unique_ptr<CDefect> edited = Edit(id);
    edited->SetSummary(CAXString("Changed"));
    ASSERT_EQ(Save(*edited), kCacheSaveDone);
    const auto saved = snapshot();
    EXPECT_NE(saved, first) << "a save of a defect";
    EXPECT_EQ(Str(saved->FindById(id)->m_summary), "Changed");
    EXPECT_EQ(Str(first->FindById(id)->m_summary), "Kept");

    cache_->RecordUserLogoutTime(kAdmin, logout);
    ASSERT_TRUE(cache_->FlushUserLogoutTimes());
    EXPECT_EQ(snapshot(), saved);
    // Sets the same kind of time directly, without the batch. This road counts as a general write
    // and gives the next reader a new snapshot, although again no defect changed.
    ASSERT_EQ(cache_->SetUserLastLogoutTime(kAdmin, logout), kCacheSaveDone);
    EXPECT_NE(snapshot(), saved) << "a write that is no record write";
}

// Saves of defects move the defects they changed in the shared order of the
// defect list and in the next snapshot: the project is neither sorted nor
// copied whole again, and both are what a whole sort and a whole copy give.
// A reader of an older snapshot gets the order of its own moment. A write
// that is no record write (a delete) sorts anew.
TEST_F(DefectSaveTest, SavesMoveTheirDefectsInTheSharedOrderWithoutSortingTheProjectAgain) {
    OpenServer();
    std::vector<int32_t> ids;
    // The texts are added out of order, so the sorted list differs from the order of the ids. In
    // the steps below, ids[1] is "alpha" and ids[0] is "delta".
    for (const char* summary : {"delta", "alpha", "echo", "charlie", "bravo"})
        ids.push_back(Add(*NewDefect(summary)));
    // The key names the shared order, and bySummary sets the matching sort on a list. The two must
    // agree on field 2, as the key is all that a later reader gives to find an order already made.
    CAmbrixDbCache::DefectOrderKey key;
    key.primaryField = 2;
    auto bySummary = [](CDefectList& list) {
        list.m_primaryField = 2;
        list.m_secondaryField = -1;
        list.m_primaryDirection = CListWindowAttribute::kAscending;
    };
    struct Read {
        std::vector<std::string> order;
        std::vector<int32_t> snapshotIds, cachedIds;
        std::shared_ptr<const CAmbrixDbCache::DefectSnapshot> snapshot;
    };
    // Reads as a list window would: order, snapshot and cached list under one read lock, so all
    // three belong to the same moment. With a snapshot passed in, the order is asked for that
    // older moment instead of the present one.
    auto read = [&](std::shared_ptr<const CAmbrixDbCache::DefectSnapshot> held = nullptr) {
        CNVDbCacheLock lock(cache_);
        EXPECT_TRUE(lock.ObtainReadLock());
        Read out;
        out.snapshot = held ? held : cache_->GetDefectSnapshot();
        auto order = cache_->GetSharedDefectOrder(key, bySummary, out.snapshot.get());
        for (size_t i = 0; i < order->defects.size(); ++i) {
            out.order.push_back(Str(order->defects[i]->m_summary));
            // The order comes as two parallel lists, defects and record ids. A save that moved an
            // entry in one and not in the other would show here.
            EXPECT_EQ(order->defects[i]->GetRecordId(), (*order->ids)[i]);
        }
        for (const CDefect* defect : out.snapshot->Defects())
            out.snapshotIds.push_back(defect->GetRecordId());
        for (int32_t i = 1; i <= cache_->GetDefects().GetCount(); ++i)
            out.cachedIds.push_back(cache_->GetDefects().GetItem(i)->GetRecordId());
        return out;
    };
    using Texts = std::vector<std::string>;
    const Read before = read();
    EXPECT_EQ(before.order, (Texts{"alpha", "bravo", "charlie", "delta", "echo"}));
    // Taken after the first read, which had to sort once. From here on, the difference to this
    // number tells whether later reads sorted the project again.
    const uint64_t sorts = cache_->CountDefectOrderSorts();

    // The change from "alpha" to "foxtrot" takes the defect from the first place to the last, and
    // "aardvark" then comes in at the front. Together they test a move across the whole list and
    // an insertion.
    std::unique_ptr<CDefect> alpha = Edit(ids[1]);
    alpha->SetSummary(CAXString("foxtrot"));
    ASSERT_EQ(Save(*alpha), kCacheSaveDone);
    Add(*NewDefect("aardvark"));
    const Read after = read();
    EXPECT_EQ(after.order, (Texts{"aardvark", "bravo", "charlie", "delta", "echo", "foxtrot"}));
    // The snapshot must list the defects in the same sequence as the cache, so an entry updated in
    // place or appended has to land where a whole copy would have put it.
    EXPECT_EQ(after.snapshotIds, after.cachedIds);
    EXPECT_EQ(cache_->CountDefectOrderSorts(), sorts) << "the saves sorted the project again";
    EXPECT_EQ(read(before.snapshot).order, before.order) << "an older snapshot's reader";
    EXPECT_EQ(cache_->CountDefectOrderSorts(), sorts);

    ASSERT_EQ(cache_->DeleteDefect(ids[0], kAdmin), 0);
    const Read deleted = read();
    EXPECT_EQ(deleted.order, (Texts{"aardvark", "bravo", "charlie", "echo", "foxtrot"}));
    EXPECT_EQ(deleted.snapshotIds, deleted.cachedIds);
    // Exactly one more sort: the delete dropped the shared order, and the read after it made it
    // anew.
    EXPECT_EQ(cache_->CountDefectOrderSorts(), sorts + 1);
}

TEST_F(DefectSaveTest, ASaveThatCannotHaveTheCacheLockInTimeFailsWithTheLocksText) {
    // The lock's waiting time runs on this clock, so the test can let the time limit pass at once
    // instead of waiting for real.
    ax::platform::TestClock clock;
    CErrorLogging log(nullptr, &clock, [](int, const std::string&) {});
    log.OpenStartupLog(dir_, false);
    SetServerErrorLog(&log);
    {
        // A cache of its own instead of OpenServer, because it has to be built with the test
        // clock.
        CAmbrixDbCache cache(&clock);
        ASSERT_TRUE(cache.Initialize(kProjectId, folder_.c_str(), false));
        // Points the fixture at the local cache while it lives. It is set back to null before that
        // cache is closed and goes out of scope, so no pointer to it is left behind.
        cache_ = &cache;
        std::unique_ptr<CDefect> defect = NewDefect("Waiting");
        CNVDbCacheLock holder(&cache);
        // The main thread keeps the intention to write, which a save needs too. The saver
        // therefore has to wait, and it runs in its own thread so that this one can move the
        // clock.
        ASSERT_TRUE(holder.ObtainIntentionToWriteLock());
        int32_t status = -1;
        int32_t id = -1;
        std::thread saver([&] { status = cache.SaveDefect(*defect, kAdmin, kSession, id); });
        // Waits until the saver is really waiting on the clock. If the time were moved earlier,
        // the saver would begin its wait afterwards and the join below would never return.
        clock.AwaitWaiters(1);
        clock.Advance(30s);
        saver.join();
        EXPECT_EQ(status, kCacheSaveFailed);
        EXPECT_EQ(cache.GetDefects().GetCount(), 0);
        EXPECT_NE(Slurp(dir_ + "/Startup.log")
                      .find("Unable to obtain a CNVDbCacheLock intention to write cache lock."),
                  std::string::npos);
        holder.ReleaseAll();
        // The same defect goes through once the holder has let go, so the timed-out attempt
        // neither spoilt the defect nor left the lock in a bad state.
        EXPECT_EQ(cache.SaveDefect(*defect, kAdmin, kSession, id), kCacheSaveDone) << "free again";
        cache_ = nullptr;
        cache.CloseDatabase();
    }
    // The log is a local object of this test, so the server must stop pointing to it before the
    // test returns.
    SetServerErrorLog(nullptr);
}

}  // namespace

namespace {

// Closing mail goes to the finders the option admits; a defect that came in
// by mail is acknowledged at the address its report holds.
TEST_F(DefectSaveTest, FixedRecipientsComeFromTheProjectOptions) {
    // The three cases share one project: each sets the option, reopens the server and closes a
    // defect with two finders, first Bea and then Cy. Value 1 admits Bea, 2 admits Cy, who was
    // added with the extra flag, and 3 admits both.
    const int32_t bea = AddUser("Bea", "Stone", "bea@example.org");
    const int32_t cy = AddUser("Cy", "Buyer", "cy@example.org", true);
    struct Case {
        int16_t limit;
        std::vector<std::string> recipients;
    } cases[] = {
        {1, {"Bea Stone <bea@example.org>"}},
        {2, {"Cy Buyer <cy@example.org>"}},
        {3, {"Bea Stone <bea@example.org>", "Cy Buyer <cy@example.org>"}},
    };
    for (const Case& c : cases) {
        ChangeOptions([&](CAXDbOptions& options) {
            options.m_sendClosedMail = 1;
            options.m_closedMailSubmitterKind = c.limit;
        });
        OpenServer();
        // Mails of earlier rounds stay in the queue, so each round counts from where the last one
        // ended and looks at the newest mail.
        const size_t before = Mails().size();
        std::unique_ptr<CDefect> defect = NewDefect("Crash", bea);
        auto* second = new CReportedByRecord();
        second->m_foundBy = cy;
        defect->AddReportedBy(second, true);
        const int32_t id = Add(*defect);
        std::unique_ptr<CDefect> edited = Edit(id);
        // Closing takes an event that leads to the closed state; no field of the defect is set
        // directly. The mail goes out with the save that brings this event.
        edited->AddEvent(Event(kForceClose, kAdmin, CNVDate(2025, 3, 7), {}, kClosed), true,
                         &cache_->GetWorkflow());
        ASSERT_EQ(Save(*edited), kCacheSaveDone);
        EXPECT_TRUE(Cached(id)->IsClosed());
        const std::vector<QueuedMail> mails = Mails();
        ASSERT_EQ(mails.size(), before + 1) << "limit " << c.limit;
        // The number is read from the stored defect, as it rises with each round of the loop.
        EXPECT_EQ(mails.back().subject,
                  "Defect " + std::to_string(Cached(id)->m_number) + " has been closed");
        std::vector<std::string> recipients = mails.back().recipients;
        // Sorted before the comparison, so the test does not depend on the order in which the
        // finders are collected.
        std::sort(recipients.begin(), recipients.end());
        EXPECT_EQ(recipients, c.recipients) << "limit " << c.limit;
    }

    ChangeOptions([](CAXDbOptions& options) {
        options.m_mailImportAck = 1;
        options.m_mailImportAckTemplateId = 1;
    });
    OpenServer();
    const size_t before = Mails().size();
    std::unique_ptr<CDefect> imported = NewDefect("Printer on fire", cy);
    imported->m_addLocation = 4;
    imported->m_reference = "SEQ-17";
    // Differs from the address in Cy's user record. The expected recipient joins the user's name
    // with this address, which shows that the answer goes to where the report came from.
    imported->GetReportedByAt(1)->m_contact = "cy.private@example.org";
    imported->GetReportedByAt(1)->m_description = "Hello,\r\nit burns.";
    Add(*imported);
    const std::vector<QueuedMail> mails = Mails();
    ASSERT_EQ(mails.size(), before + 1);
    EXPECT_EQ(mails.back().subject, "Re: Printer on fire");
    EXPECT_EQ(mails.back().recipients, std::vector<std::string>{"Cy Buyer <cy.private@example.org>"});
    EXPECT_NE(mails.back().body.find("Reference No. SEQ-17"), std::string::npos);
    // The acknowledgement quotes the description with a mark before every line, so the second line
    // needs its own mark and not just the first.
    EXPECT_NE(mails.back().body.find(">Hello,\r\n>it burns."), std::string::npos) << mails.back().body;
}

// Each history entry as "user|date|record id|text", in the defect's order.
std::vector<std::string> HistoryRows(const CDefect& defect) {
    // Makes plain strings that stay valid after the cache is closed, so histories can be compared
    // across a restart. The record id is part of each row, so an entry written a second time under
    // a new id would show.
    std::vector<std::string> rows;
    for (int32_t i = 1; i <= defect.GetHistoryCount(); ++i) {
        const CDefectHistoryEvent* entry = defect.GetHistoryAt(i);
        CAXString date;
        entry->m_date.FormatLocalDate(date);
        rows.push_back(std::to_string(entry->m_userId) + "|" + Str(date) + "|" + std::to_string(entry->m_recordId) +
                       "|" + Str(entry->m_text));
    }
    return rows;
}

// Returns the addresses of the entries, to tell an entry that was kept from an equal copy. They
// may be used only while a version of the defect that holds the entries is alive.
std::vector<const CDefectHistoryEvent*> HistoryEntries(const CDefect& defect) {
    std::vector<const CDefectHistoryEvent*> entries;
    for (int32_t i = 1; i <= defect.GetHistoryCount(); ++i) entries.push_back(defect.GetHistoryAt(i));
    return entries;
}

// Two sessions save one defect one after the other: each save keeps the
// entries stored before it (the very entries, not copies of them, so that a
// long history is not made anew by every save) and adds its own, and the
// files give back the same history after a restart.
TEST_F(DefectSaveTest, SavesOneAfterAnotherKeepTheStoredHistoryEntriesAndAddTheirOwn) {
    const int32_t bea = AddUser("Bea", "Stone", "bea@example.org");
    OpenServer();
    const int32_t id = Add(*ReportedTwiceWithAComment("Crash on save"));
    ASSERT_EQ(History(*Cached(id)).size(), 2u) << "the comment and the second report";

    std::unique_ptr<CDefect> first = Edit(id);
    first->SetSummary(CAXString("Crash on load"));
    ASSERT_EQ(Save(*first), kCacheSaveDone);
    const std::vector<const CDefectHistoryEvent*> kept = HistoryEntries(*Cached(id));
    const std::vector<std::string> rows = HistoryRows(*Cached(id));
    ASSERT_EQ(rows.size(), 3u);

    // Edited under the second session's number and saved below under Bea's id, so the new entry
    // can be told from the administrator's.
    std::unique_ptr<CDefect> second = Edit(id, kSession + 1);
    // Switches between 1 and 2, so the priority differs from the stored one whatever NewDefect
    // set, and the save is sure to have something to log.
    second->m_priority = second->m_priority == 1 ? 2 : 1;
    ASSERT_EQ(Save(*second, bea, kSession + 1), kCacheSaveDone);
    const std::vector<const CDefectHistoryEvent*> now = HistoryEntries(*Cached(id));
    ASSERT_EQ(now.size(), kept.size() + 1);
    std::vector<std::string> added;
    // Gathers the entries whose address was not there before. If the save had copied the history,
    // all four would count as new and the comparison below, which expects Bea's one entry, would
    // fail.
    for (const CDefectHistoryEvent* entry : now)
        if (std::find(kept.begin(), kept.end(), entry) == kept.end())
            added.push_back(std::to_string(entry->m_userId) + "|" + Str(entry->m_text));
    EXPECT_EQ(added, std::vector<std::string>{std::to_string(bea) + "|Changed the following fields: Priority"});
    std::vector<std::string> stillThere = HistoryRows(*Cached(id));
    // Takes the new row out by its text; the earlier save changed the summary, so its row does not
    // mention the priority. What is left must equal the three older rows in content and order.
    stillThere.erase(std::remove_if(stillThere.begin(), stillThere.end(),
                                    [](const std::string& row) { return row.find("Priority") != std::string::npos; }),
                     stillThere.end());
    EXPECT_EQ(stillThere, rows) << "the stored entries stay as they were, in their order";

    const std::vector<std::string> saved = HistoryRows(*Cached(id));
    OpenServer();
    EXPECT_EQ(HistoryRows(*Cached(id)), saved) << "each entry stored once, none lost";
}

// The entries a save keeps are held by the version it replaced as well, for
// readers still on that version: deleting the history of one defect and
// forgetting a deleted user in another change the cached versions only, and
// the older ones stay readable as they were.
TEST_F(DefectSaveTest, AnOlderVersionAReaderHoldsKeepsItsHistoryThroughLaterChanges) {
    const int32_t bea = AddUser("Bea", "Stone", "bea@example.org");
    OpenServer();
    // Each with one entry by Bea.
    const int32_t cleared = Add(*NewDefect("Crash on save"));
    const int32_t forgotten = Add(*NewDefect("Crash on load"));
    // Saved in Bea's name, so that deleting her later has an entry to change in each history.
    for (int32_t id : {cleared, forgotten}) {
        std::unique_ptr<CDefect> edited = Edit(id);
        edited->SetSummary(CAXString("Crash at noon"));
        ASSERT_EQ(Save(*edited, bea), kCacheSaveDone);
    }
    const std::vector<std::string> rows = HistoryRows(*Cached(forgotten));
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(HistoryRows(*Cached(cleared)).size(), 1u);

    CNVDbCacheLock reader(cache_);
    ASSERT_TRUE(reader.ObtainReadLock());
    // This snapshot holds the versions whose single entry is Bea's. The next saves build newer
    // versions on top of the same entries, which sets up the sharing that the rest of the test
    // depends on.
    std::shared_ptr<const CAmbrixDbCache::DefectSnapshot> held = cache_->GetDefectSnapshot();
    ASSERT_TRUE(reader.ConvertReadLockToSnapshotRead());
    const std::vector<std::string> olderRows[] = {HistoryRows(*held->FindById(cleared)), rows};
    for (int32_t id : {cleared, forgotten}) {
        std::unique_ptr<CDefect> edited = Edit(id);
        edited->SetSummary(CAXString("Crash at midnight"));
        ASSERT_EQ(Save(*edited), kCacheSaveDone);
    }
    // The snapshot outlives the read (as a list's rows made from it do);
    // the writes below wait for the read alone.
    reader.ReleaseAll();
    // Clears the history of the cached version. If it emptied or freed the entries themselves, the
    // held version would lose its row as well.
    ASSERT_EQ(cache_->DeleteDefectHistory(cleared, nullptr), kCacheSaveDone);
    EXPECT_TRUE(History(*Cached(cleared)).empty());
    ASSERT_EQ(cache_->DeleteUser(bea, kAdmin), kCacheSaveDone);
    const std::vector<std::string> cached = HistoryRows(*Cached(forgotten));
    // Two rows: Bea's entry from the first save and the administrator's from the second.
    ASSERT_EQ(cached.size(), 2u);
    // A row begins with the user id up to the first bar. Replacing that part by -1 gives the same
    // row without its user: "7|date|..." would become "-1|date|...", with date, record id and text
    // unchanged.
    EXPECT_TRUE(Has(cached, "-1" + rows[0].substr(rows[0].find('|')))) << "the cached version forgot Bea";

    // Compared with rows written down before the later writes, and read from the held objects only
    // now. Bea's id must still stand in the second one although her user is deleted.
    EXPECT_EQ(HistoryRows(*held->FindById(cleared)), olderRows[0]);
    EXPECT_EQ(HistoryRows(*held->FindById(forgotten)), olderRows[1]) << "the held version did not change";
    held.reset();
}

TEST_F(DefectSaveTest, HistoryDeletionSequenceNumbersAndLogOutTimesReachTheFiles) {
    OpenServer();
    const int32_t id = Add(*NewDefect("Crash"));
    std::unique_ptr<CDefect> edited = Edit(id);
    edited->SetSummary(CAXString("Crash on load"));
    ASSERT_EQ(Save(*edited), kCacheSaveDone);
    ASSERT_FALSE(History(*Cached(id)).empty());
    sessions_.Take();
    EXPECT_EQ(cache_->DeleteDefectHistory(id, nullptr), kCacheSaveDone);
    EXPECT_TRUE(History(*Cached(id)).empty());
    // Deleting the history is announced like an ordinary change of the defect, so other sessions
    // know to read it again.
    EXPECT_TRUE(RecordedSessions::Holds(sessions_.Take(), id, kRecordKindDefect, kChangeChanged));

    const int32_t first = cache_->AllocateNextSequenceNumber();
    EXPECT_EQ(cache_->AllocateNextSequenceNumber(), first + 1);
    const CNVDateTime logout(2025, 5, 6, 7, 8, 9);
    EXPECT_EQ(cache_->SetUserLastLogoutTime(kAdmin, logout), kCacheSaveDone);
    EXPECT_TRUE(RecordedSessions::Holds(sessions_.Take(), kAdmin, kRecordKindUser, kChangeUserStatistics));
    // No user has id 999, so the call reports a failure instead of passing over the missing
    // record.
    EXPECT_EQ(cache_->SetUserLastLogoutTime(999, logout), kCacheSaveFailed);

    OpenServer();
    EXPECT_TRUE(History(*Cached(id)).empty());
    // Two numbers were given out before the restart, first and first + 1, so the next one must be
    // first + 2. A counter kept in memory alone would give an old number again.
    EXPECT_EQ(cache_->AllocateNextSequenceNumber(), first + 2);
    EXPECT_EQ(User(kAdmin)->dateLogout.Compare(logout, true), 0);
    // The log-out time serves the statistics too: they are made again at the start and must show
    // the same moment as the user record.
    EXPECT_EQ(User(kAdmin)->GetStats().m_lastLoggedIn.Compare(logout, true), 0);
}

}  // namespace

namespace {

// What the cache acknowledged is on the disk: a server killed right after
// the answer loses none of it.
TEST_F(DefectSaveTest, AcknowledgedDeletesAndUpdatesSurviveAKilledServer) {
    OpenServer();
    const int32_t doomed = Add(*NewDefect("Doomed"));
    const int32_t kept = Add(*NewDefect("Kept"));
    std::unique_ptr<CDefect> edited = Edit(kept);
    edited->SetSummary(CAXString("Kept and changed"));
    ASSERT_EQ(Save(*edited), kCacheSaveDone);
    ASSERT_FALSE(History(*Cached(kept)).empty());
    // The files are given up here, because the server inside the block below opens the same ones.
    CloseServer();

    const CNVDateTime logout(2025, 5, 6, 7, 8, 9);
    // The block works on a server of its own and answers with one character: 'n' when that server
    // cannot be opened or a write fails, 'y' when everything was acknowledged. The test goes on
    // only after 'y', since without acknowledgement there is nothing to hold the server to.
    const char answer = ax::testing::RunKilledAfterReport([&] {
        CAmbrixServerDB server(nullptr, MakeAmbrixCacheFactory(true, data_));
        if (!server.Initialize(CAXString(data_.c_str()), true)) return 'n';
        server.InitializeNVDatabaseList();
        auto* handle = dynamic_cast<CAmbrixProjectCacheHandle*>(server.UseDbCache(kProjectId).get());
        if (handle == nullptr) return 'n';
        CAmbrixDbCache& cache = handle->GetCache();
        // The chain stops at the first call that fails, so 'y' stands for all four writes. The
        // sequence number is the first of the project and hence 1, which is why 2 must follow
        // after the restart.
        const bool done = cache.DeleteDefect(doomed, kAdmin) == kCacheSaveDone &&
                          cache.DeleteDefectHistory(kept, nullptr) == kCacheSaveDone &&
                          cache.SetUserLastLogoutTime(kAdmin, logout) == kCacheSaveDone &&
                          cache.AllocateNextSequenceNumber() == 1;
        return done ? 'y' : 'n';
    });
    ASSERT_EQ(answer, 'y');

    OpenServer();
    EXPECT_EQ(Cached(doomed), nullptr);
    ASSERT_NE(Cached(kept), nullptr);
    EXPECT_TRUE(History(*Cached(kept)).empty());
    EXPECT_EQ(User(kAdmin)->dateLogout.Compare(logout, true), 0);
    EXPECT_EQ(cache_->AllocateNextSequenceNumber(), 2);
}

}  // namespace

namespace {

// Saves of different defects at once, several rounds each (sharing the
// log's syncs, written in one writers' turn and published in runs): each one
// acknowledged is in the files after a restart and its notice goes out once.
TEST_F(DefectSaveTest, ConcurrentSavesAreEachDurableWhenAcknowledged) {
    OpenServer();
    constexpr int kSavers = 8;
    constexpr int kRounds = 4;
    std::vector<int32_t> ids;
    for (int i = 0; i < kSavers; ++i) ids.push_back(Add(*NewDefect(("Defect " + std::to_string(i)).c_str())));
    std::vector<std::unique_ptr<CDefect>> edits;
    // Each defect is locked under a session number of its own, kSession + i, so the savers do not
    // meet over record locks but only in the cache and the log.
    for (int i = 0; i < kSavers; ++i) edits.push_back(Edit(ids[size_t(i)], kSession + i));
    sessions_.Take();
    // Sized before the threads start, so each saver appends to its own inner list and the outer
    // one never moves.
    std::vector<std::vector<int32_t>> results(kSavers);
    ax::testing::RunAtOnce(kSavers, [&](int i) {
        CDefect& edit = *edits[size_t(i)];
        for (int round = 0; round < kRounds; ++round) {
            // A save gives the record lock back; the next round takes it again.
            if (round > 0 && !cache_->ObtainRecordLock(ids[size_t(i)], kRecordKindDefect, kAdmin, kSession + i, nullptr))
                break;
            // Saver and round are both in the text, so the final state names the save that made
            // it: "Changed 3.3" is the fourth round of saver 3.
            edit.SetSummary(CAXString(("Changed " + std::to_string(i) + "." + std::to_string(round)).c_str()));
            results[size_t(i)].push_back(Save(edit, kAdmin, kSession + i));
        }
    });
    const Notes notes = sessions_.Take();
    for (int i = 0; i < kSavers; ++i) {
        // Compared with a list of four successes. A saver that could not take its lock again
        // leaves a shorter list and fails here as well, so its early end does not go unnoticed.
        EXPECT_EQ(results[size_t(i)], std::vector<int32_t>(kRounds, kCacheSaveDone)) << i;
        // Counted, not merely looked for: four rounds must give four notices for the defect, even
        // when several saves were published together.
        EXPECT_EQ(std::count(notes.begin(), notes.end(),
                             RecordedSessions::Note{ids[size_t(i)], kRecordKindDefect, kChangeChanged}),
                  kRounds)
            << i;
    }
    OpenServer();
    for (int i = 0; i < kSavers; ++i)
        EXPECT_EQ(Str(Cached(ids[size_t(i)])->m_summary),
                  "Changed " + std::to_string(i) + "." + std::to_string(kRounds - 1));
}

// A writer that changes cached defects outside the saves (here renumbering)
// and comes while a save is in the log but not yet in the cache waits for
// that save: otherwise the save, published after it, would find its defect
// replaced and fail although stored, and the cache would keep the defect as
// it was before the save while the files hold the save.
TEST_F(DefectSaveTest, ARenumberingThatComesWhileASaveAwaitsItsSyncLetsTheSaveStand) {
    OpenServer();
    const int32_t id = Add(*NewDefect("Before"));
    std::unique_ptr<CDefect> edited = Edit(id);
    edited->SetSummary(CAXString("Saved"));
    std::thread renumbering;
    std::atomic<bool> renumbered{false};
    int32_t renumberResult = -1;
    // The hook runs inside the save, between the write to the log and the change of the cache. The
    // renumbering needs its own thread, because it has to wait for the very save that is standing
    // in this hook.
    cache_->m_onDefectSaveWritten = [&] {
        renumbering = std::thread([&] {
            CAdvDynamicArray ids;
            ids.AppendValue(id);
            renumberResult = cache_->RenumberDefects(ids, 500, false, kAdmin);
            renumbered = true;
        });
        // The save goes on once the renumbering waits for it (or, were it
        // let in between, has ended).
        while (!renumbered && cache_->CountWritersHoldingBackSaves() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    EXPECT_EQ(Save(*edited), kCacheSaveDone);
    // Joined before the hook is cleared and the result is read, so the other thread has finished
    // with both and renumberResult needs no lock.
    renumbering.join();
    cache_->m_onDefectSaveWritten = nullptr;
    EXPECT_EQ(renumberResult, kCacheSaveDone);
    // Both changes must show together. A lost save would bring back "Before", and a renumbering
    // that was overwritten by the save would bring back the old number.
    auto expectBoth = [&](const char* where) {
        ASSERT_NE(Cached(id), nullptr) << where;
        EXPECT_EQ(Str(Cached(id)->m_summary), "Saved") << where;
        EXPECT_EQ(Cached(id)->m_number, 500) << where;
    };
    expectBoth("in the cache");
    OpenServer();
    expectBoth("in the files");
}

// Writers that hold saves back (intention and write locks: renumbers,
// merges, record and option saves) and defect saves take their turns in the
// order they came: a save that came while one such writer waited goes
// before the writers that came after it, however many keep coming, instead
// of waiting until none is left.
TEST_F(DefectSaveTest, ASaveGoesBeforeTheWritersThatCameAfterItHoweverManyKeepComing) {
    OpenServer();
    const int32_t id = Add(*NewDefect("Before"));
    std::unique_ptr<CDefect> edited = Edit(id);
    edited->SetSummary(CAXString("Saved"));
    // Each writer is held once it holds its intention, until let go; it
    // notes whether the save was in the cache by then.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> order;
    std::map<std::string, bool> sawSave;
    std::set<std::string> released;
    // A literal's address: a thread_local std::string here was reported
    // leaked by the leak check as the writers' threads ended.
    thread_local const char* writerName = "";
    // Runs in the writer's own thread while that writer holds its intention, and keeps it there
    // until its name is released. The cached summary is read before the mutex is taken, at a
    // moment when the writer's turn keeps the cache from changing.
    cache_->m_onIntentionHeld = [&] {
        const bool saveIn = Str(Cached(id)->m_summary) == "Saved";
        std::unique_lock<std::mutex> hold(mutex);
        order.push_back(writerName);
        sawSave[writerName] = saveIn;
        changed.notify_all();
        changed.wait(hold, [&] { return released.count(writerName) != 0; });
    };
    auto until = [&](const std::function<bool()>& ready) {
        while (!ready()) std::this_thread::yield();
    };
    // Waits until the named writer is the latest to have got its intention. Its turn has then
    // really begun, and the steps that follow can rely on it.
    auto heldNow = [&](const std::string& name) {
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait(hold, [&] { return !order.empty() && order.back() == name; });
    };
    auto release = [&](const std::string& name) {
        std::lock_guard<std::mutex> hold(mutex);
        released.insert(name);
        changed.notify_all();
    };
    std::vector<std::thread> threads;
    auto writer = [&](const char* name) {
        threads.emplace_back([&, name] {
            writerName = name;
            CNVDbCacheLock lock(cache_);
            EXPECT_TRUE(lock.ObtainIntentionToWriteLock()) << name;
            lock.ReleaseAll();
        });
    };
    writer("A");
    heldNow("A");
    writer("B");
    // The count covers the writers that wait and leaves out the one whose turn it is: A holds the
    // intention, B waits, so it is 1. Waiting for this value fixes the order of arrival before the
    // save is started.
    until([&] { return cache_->CountWritersHoldingBackSaves() == 1; });
    int32_t saved = -1;
    threads.emplace_back([&] { saved = Save(*edited); });
    // The save now stands behind B. C is started only after this, so C is sure to have come later
    // than the save.
    until([&] { return cache_->CountSavesWaitingToBeWritten() == 1; });
    writer("C");
    until([&] { return cache_->CountWritersHoldingBackSaves() == 2; });
    release("A");
    heldNow("B");
    // Another writer comes while B holds its intention.
    writer("D");
    // B has its turn now, so the waiting ones are C and D, which gives 2 again. D came after A had
    // gone and shows that a late arrival does not get ahead of the save either.
    until([&] { return cache_->CountWritersHoldingBackSaves() == 2; });
    release("B");
    // C and D are released in advance, so each passes the hook as soon as its turn comes. Their
    // order between themselves is not checked, only what they saw.
    release("C");
    release("D");
    for (std::thread& t : threads) t.join();
    cache_->m_onIntentionHeld = nullptr;
    EXPECT_EQ(saved, kCacheSaveDone);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], "A");
    EXPECT_EQ(order[1], "B");
    // The writers that came after the save found it in the cache.
    EXPECT_EQ(sawSave, (std::map<std::string, bool>{{"A", false}, {"B", false}, {"C", true}, {"D", true}}));
}

// A new defect that keeps its own number (the imports) is decided in the
// writers' turn: whichever road handed that number out first, by a save still
// on its way into the cache, a renumbering or a numbering, the kept number is
// refused and no two defects share it, in the cache or the files.
TEST_F(DefectSaveTest, AKeptNumberAnotherWriterHandedOutMeanwhileIsRefused) {
    OpenServer();
    cache_->GetOptions().m_numberImportDefects = 1;
    enum class Road { kXmlImport, kSoap, kTextImportLine };
    // The kept number's save on its road; its result.
    auto keep = [&](Road road, int32_t number) {
        // One kept number goes down the road chosen by the case. The first two differ in the
        // creation method alone, 7 or 8, and use SaveDefect; the text import has a call of its
        // own. All three must come to the same refusal.
        int32_t id = -1;
        if (road == Road::kTextImportLine) {
            CImportedDefectLine line;
            line.defect = NewDefect("Kept");
            line.defect->m_addLocation = 5;
            line.defect->m_number = number;
            return cache_->SaveImportedDefectLine(line, kAdmin, kSession, id);
        }
        std::unique_ptr<CDefect> defect = NewDefect("Kept");
        defect->m_addLocation = road == Road::kXmlImport ? 7 : 8;
        defect->m_number = number;
        return cache_->SaveDefect(*defect, kAdmin, kSession, id);
    };
    // Counts the defects that carry the number. The answer has to be 1: with 0 the first owner
    // would have lost it, with 2 it would have been shared.
    auto holding = [&](int32_t number) {
        int32_t count = 0;
        for (int32_t i = 1; i <= cache_->GetDefects().GetCount(); ++i)
            if (cache_->GetDefects().GetDefect(i)->m_number == number) ++count;
        return count;
    };
    std::vector<int32_t> numbers;
    for (Road road : {Road::kXmlImport, Road::kSoap, Road::kTextImportLine}) {
        SCOPED_TRACE(static_cast<int>(road));
        // A plain new save takes the next number and is held in the log, not
        // yet in the cache: a look under a read lock finds the number free.
        const auto next = static_cast<int32_t>(cache_->GetDatabase().GetNextDefectNumber());
        std::atomic<bool> keptDone{false};
        std::atomic<int32_t> hooks{0};
        int32_t kept = -1;
        std::thread keeper;
        cache_->m_onDefectSaveWritten = [&] {
            // Counts how often a save has reached the log. The first time is the plain save's; a
            // second one would be the kept save, which must not stop here, and it ends the wait
            // below so that the test fails instead of hanging.
            if (hooks++ != 0) return;  // the kept save, were it let through
            bool exists = true;
            // Shows that the trap is set: the number is already written for the plain save but
            // still looks free. A check made at this point would let the kept save pass.
            EXPECT_TRUE(cache_->DoesDefectNumberExist(next, exists));
            EXPECT_FALSE(exists);
            keeper = std::thread([&] {
                kept = keep(road, next);
                keptDone = true;
            });
            // Held until the kept save has its answer, reached the log too, or
            // waits for this one to reach the cache.
            while (!keptDone && hooks < 2 && cache_->CountWritersHoldingBackSaves() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        // Runs the hook on this thread, so by the time Add returns the keeper has been started and
        // can be joined.
        const int32_t plain = Add(*NewDefect("Plain"));
        keeper.join();
        cache_->m_onDefectSaveWritten = nullptr;
        EXPECT_EQ(Cached(plain)->m_number, next);
        EXPECT_EQ(kept, kCacheSaveNumberInUse);
        EXPECT_EQ(holding(next), 1);
        numbers.push_back(next);

        // A renumbering and a numbering hand the number out while the kept
        // save waits for the turn they hold.
        cache_->GetOptions().m_numberClientDefects = 0;
        // Saved while numbering is switched off, so it has no number yet and the numbering below
        // has something to do. The option goes back on for the next defect.
        const int32_t unnumbered = Add(*NewDefect("Unnumbered"));
        cache_->GetOptions().m_numberClientDefects = 1;
        const int32_t other = Add(*NewDefect("Other"));
        // Grows with the list of numbers, so each road gets a target of its own: the list holds 1,
        // 4 and 7 entries at this point, which gives 100001, 100004 and 100007.
        const int32_t target = 100000 + static_cast<int32_t>(numbers.size());
        for (bool renumber : {true, false}) {
            // For the numbering this is the number that will be given out next, read beforehand so
            // that the kept save can ask for the same one.
            const int32_t number =
                renumber ? target : static_cast<int32_t>(cache_->GetDatabase().GetNextDefectNumber());
            std::thread waiting;
            std::atomic<bool> started{false};
            cache_->m_onIntentionHeld = [&] {
                // The exchange lets the first holder alone start the thread. Without it, the kept
                // save, which comes through this hook as well, would start another one in its
                // turn.
                if (!started.exchange(true)) waiting = std::thread([&] { kept = keep(road, number); });
            };
            CAdvDynamicArray ids;
            ids.AppendValue(renumber ? other : unnumbered);
            EXPECT_EQ(renumber ? cache_->RenumberDefects(ids, number, true, kAdmin)
                               : cache_->AssignDefectNumbers(ids, kAdmin),
                      kCacheSaveDone);
            // The kept save runs the hook too (and passes): it is cleared once that save ended.
            waiting.join();
            cache_->m_onIntentionHeld = nullptr;
            EXPECT_EQ(kept, kCacheSaveNumberInUse) << (renumber ? "renumber" : "numbering");
            EXPECT_EQ(holding(number), 1) << (renumber ? "renumber" : "numbering");
            numbers.push_back(number);
        }
    }
    OpenServer();
    // Looks at every number again after the restart. A duplicate that was refused in the cache but
    // written all the same would come to light here.
    for (int32_t number : numbers) EXPECT_EQ(holding(number), 1) << number << " in the files";
}

// A save whose log sync the disk refuses is told it failed and leaves
// nothing behind: not in the cache, not in the files, no notice; the next
// save, once the disk is back, stands.
TEST_F(DefectSaveTest, ASaveWhoseLogSyncFailsChangesNothing) {
    OpenServer();
    const int32_t id = Add(*NewDefect("Before"));
    std::unique_ptr<CDefect> edited = Edit(id);
    edited->SetSummary(CAXString("Refused"));
    sessions_.Take();
    {
        // The refusal is tied to the log file and to this block. The saves after the block meet a
        // log that can be synced again.
        ax::testing::RefusedSync refused(folder_ + "Log/AXACTIVE.LOG");
        // Checks that the refusal has taken hold. Otherwise the save below would simply succeed,
        // and the failure would point at the cache instead of at the set-up.
        ASSERT_TRUE(refused.Active());
        // A different code from the one for a full disk, so the saver can tell a sync that failed
        // from files that cannot grow.
        EXPECT_EQ(Save(*edited), kCacheSaveNotStored) << "the saver learns that the files failed";
    }
    EXPECT_TRUE(sessions_.Take().empty());
    EXPECT_EQ(Str(Cached(id)->m_summary), "Before");
    // The lock is still the session's: the client may try again.
    edited.reset(static_cast<CDefect*>(Cached(id)->Clone()));
    edited->SetSummary(CAXString("After"));
    EXPECT_EQ(Save(*edited), kCacheSaveDone);
    // A second save of another kind after the failure: the refused record must not leave the log
    // in a state in which later entries are lost at the next opening.
    const int32_t added = Add(*NewDefect("Added after"));
    OpenServer();
    EXPECT_EQ(Str(Cached(id)->m_summary), "After");
    ASSERT_NE(Cached(added), nullptr);
    EXPECT_EQ(Str(Cached(added)->m_summary), "Added after");
}

TEST_F(DefectSaveTest, FreeTextMailGoesToTheUsersWhoCanReceiveIt) {
    const int32_t bea = AddUser("Bea", "Stone", "bea@example.org");
    const int32_t cy = AddUser("Cy", "Nobody", "");
    OpenServer();
    // Builds the id list for one call. The temporary pointer lives until the end of the full
    // expression, so the raw pointer taken from it stays valid while the mail is being sent.
    auto ids = [](std::initializer_list<int32_t> list) {
        auto array = std::make_unique<CAdvDynamicArray>();
        for (int32_t id : list) array->AppendValue(id);
        return array;
    };
    const CAXString subject("Meeting\r\nBcc: eve@example.org");
    const CAXString body("At ten.");
    // The results tell the failures apart: 255 for a missing list and, below, for an unknown
    // sender; 31 when a named user cannot be mailed; 0 when all of them can.
    EXPECT_EQ(cache_->SendEmailMessageToUserList(nullptr, bea, subject, body), 255);
    EXPECT_EQ(cache_->SendEmailMessageToUserList(ids({cy}).get(), bea, subject, body), 31)
        << "nobody to mail";
    EXPECT_EQ(cache_->SendEmailMessageToUserList(ids({bea}).get(), 999, subject, body), 255) << "no sender";
    EXPECT_TRUE(Mails().empty());
    // Cy has no address, so the result is 31 as before, but Bea's mail is queued all the same. A
    // result other than 0 thus does not mean that nothing was sent.
    EXPECT_EQ(cache_->SendEmailMessageToUserList(ids({bea, cy}).get(), bea, subject, body), 31);
    EXPECT_EQ(cache_->SendEmailMessageToUserList(ids({bea}).get(), bea, subject, body), 0);
    const std::vector<QueuedMail> mails = Mails();
    // One mail from the call with both users and one from the call with Bea alone. The three calls
    // before them left the queue empty.
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].recipients, std::vector<std::string>{"Bea Stone <bea@example.org>"});
    EXPECT_EQ(mails[0].subject, "MeetingBcc: eve@example.org");
    EXPECT_EQ(mails[0].sender, "Bea Stone");
    EXPECT_FALSE(mails[0].onePerRecipient);

    int32_t templateId = 0;
    EXPECT_TRUE(cache_->FindEmailTemplateIDByName(CAXString("Email Acknowledgement"), templateId));
    EXPECT_EQ(templateId, 1);
    // The search minds upper and lower case. On a miss it also sets the id to -1, so the 1 found
    // before does not stay behind for a caller that ignores the result.
    EXPECT_FALSE(cache_->FindEmailTemplateIDByName(CAXString("email acknowledgement"), templateId));
    EXPECT_EQ(templateId, -1);

    ChangeOptions([](CAXDbOptions& options) { options.m_sendMail = 0; });
    OpenServer();
    // With mail switched off in the project, the same call that gave 0 above now gives 30, a code
    // of its own that is not mixed up with a missing address.
    EXPECT_EQ(cache_->SendEmailMessageToUserList(ids({bea}).get(), bea, subject, body), 30);
}

}  // namespace
