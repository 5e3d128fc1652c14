// Renumbering, numbering and merging defects through the cache as the server
// opens it, read back from the files after a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/email_template.h"
#include "model/scc_file.h"
#include "server/cache/cache_save_fixture_test_helpers.h"
#include "testing/file_size_limit.h"

namespace {

using namespace ax::server::cache::testing;
using Notes = std::vector<RecordedSessions::Note>;

class RenumberMergeTest : public CacheSaveTest {
protected:
    // A defect that keeps the number it is given (as a SOAP client adds it);
    // number 0 leaves it unnumbered when client defects are not numbered.
    int32_t AddNumbered(const char* summary, int32_t number) {
        // The fixed type matters to the merge tests: defects made here agree on it, so a type
        // conflict arises only where a test sets another type itself.
        std::unique_ptr<CDefect> defect = NewDefect(summary);
        defect->m_addLocation = number != 0 ? 8 : 1;
        defect->m_number = number;
        defect->m_type = 1;
        return Add(*defect);
    }
    // Returns -1 for a defect missing from the cache, which keeps it apart from 0, an unnumbered
    // one.
    int32_t NumberOf(int32_t id) { return Cached(id) != nullptr ? Cached(id)->m_number : -1; }
    // Callers dereference the result inside the call's argument. The temporary lives until that
    // full expression ends, so the array outlasts the cache operation.
    static std::unique_ptr<CAdvDynamicArray> IdList(std::initializer_list<int32_t> ids) {
        auto array = std::make_unique<CAdvDynamicArray>();
        for (int32_t id : ids) array->AppendValue(id);
        return array;
    }
    // Stores a rule that mails the given user when defects are merged. It writes to the database
    // directly, so the tests call it before OpenServer, and the server then finds the rule when it
    // loads.
    void AddMergeRule(int32_t user) {
        Prepare([&](CAmbrixDatabase& db) {
            CNotifyRulesManager rules;
            auto* rule = new CNotifyRule();
            rule->m_name = "Merges";
            rule->m_filterId = 0;
            rule->m_triggerType = kTriggerMerged;
            rule->m_emailTemplateId = 5;
            rule->m_order = 1;
            CAdvDynamicArray ids;
            ids.AppendValue(user);
            rule->AddAction(kActionSendEmail, kTargetListedUsers, 0, &ids);
            ASSERT_TRUE(rules.AddRule(rule));
            ASSERT_TRUE(db.SaveSystemNotifyRulesManager(rules));
        });
    }
};

TEST_F(RenumberMergeTest, RenumberingSkipsTakenNumbersOrRefusesThemWhenAsked) {
    const int32_t bea = AddUser("Bea", "Stone", "bea@example.org");
    OpenServer();
    const int32_t five = AddNumbered("Five", 5);
    const int32_t six = AddNumbered("Six", 6);
    const int32_t eleven = AddNumbered("Eleven", 11);
    {
        std::unique_ptr<CDefect> edited = Edit(five);
        // Puts Bea on the notify list of one of the two defects, which is what makes her the
        // recipient of the renumbering mail below.
        edited->m_notifyList.AppendValue(bea);
        ASSERT_EQ(Save(*edited), kCacheSaveDone);
    }
    const size_t mails = Mails().size();
    // Drops the notes that the setup caused, so later checks see those of the renumbering alone.
    sessions_.Take();

    // Two defects from 10 on would need 10 and 11, and 11 is held by a defect outside the list.
    // With collisions refused, nothing may change and no session may be told.
    EXPECT_EQ(cache_->RenumberDefects(*IdList({five, six}), 10, true, kAdmin), kCacheSaveNumbersCollide);
    EXPECT_EQ(NumberOf(five), 5);
    EXPECT_EQ(NumberOf(six), 6);
    EXPECT_TRUE(sessions_.Take().empty());
    // Both values of the collision flag are tried, since the check for a low number comes before
    // the collision check.
    for (int32_t low : {0, -5})
        for (bool refuseCollisions : {false, true})
            EXPECT_EQ(cache_->RenumberDefects(*IdList({five, six}), low, refuseCollisions, kAdmin),
                      kCacheSaveNumberTooLow)
                << low;
    // The start already lies above the highest number allowed, and the second defect would need a
    // value beyond 32 signed bits. The answer must be a refusal, not a wrapped number.
    EXPECT_EQ(cache_->RenumberDefects(*IdList({five, six}), 0x7FFFFFFF, false, kAdmin),
              kCacheSaveNumbersOutOfRange);

    // The same call with collisions allowed: 10 is free, 11 is stepped over and 12 goes to the
    // second defect.
    ASSERT_EQ(cache_->RenumberDefects(*IdList({five, six}), 10, false, kAdmin), kCacheSaveDone);
    EXPECT_EQ(NumberOf(five), 10);
    EXPECT_EQ(NumberOf(six), 12) << "11 belongs to another defect";
    EXPECT_EQ(NumberOf(eleven), 11);
    EXPECT_TRUE(Has(History(*Cached(five)), "Defect was renumbered from #5 to #10"));
    const Notes notes = sessions_.Take();
    EXPECT_TRUE(RecordedSessions::Holds(notes, five, kRecordKindDefect, kChangeChanged));
    EXPECT_TRUE(RecordedSessions::Holds(notes, six, kRecordKindDefect, kChangeChanged));
    const std::vector<QueuedMail> queued = Mails();
    // Two defects were renumbered, yet one mail is expected, as its text lists both.
    ASSERT_EQ(queued.size(), mails + 1);
    EXPECT_EQ(queued.back().recipients, std::vector<std::string>{"Bea Stone <bea@example.org>"});
    EXPECT_NE(queued.back().body.find(
                  "The following defects were renumbered:\r    #5 is now 10\r    #6 is now 12\r"),
              std::string::npos)
        << queued.back().body;

    // The next number is 13 by now, so 40 cannot collide and the strict flag does no harm.
    EXPECT_EQ(cache_->RenumberDefects(*IdList({six}), 40, true, kAdmin), kCacheSaveDone)
        << "above every number";
    // Opening the server again loads the cache from the files, so the checks below prove what was
    // written and not just what was cached.
    OpenServer();
    EXPECT_EQ(NumberOf(five), 10);
    EXPECT_EQ(NumberOf(six), 40);
    EXPECT_TRUE(Has(History(*Cached(six)), "Defect was renumbered from #12 to #40"));
    // The next number follows the highest one given out, 40, although the numbers between 12 and
    // 40 were never used.
    EXPECT_EQ(cache_->GetOptions().m_nextDefectNumber, 41);
}

TEST_F(RenumberMergeTest, UnnumberedDefectsGetTheNextNumbers) {
    // With numbering of client defects switched off, the two defects added below start with number
    // 0.
    ChangeOptions([](CAXDbOptions& options) { options.m_numberClientDefects = 0; });
    OpenServer();
    const int32_t first = Add(*NewDefect("One"));
    const int32_t second = Add(*NewDefect("Two"));
    ASSERT_EQ(NumberOf(first), 0);
    // The ids are passed in reverse order of creation to show that the order of the list decides:
    // the second defect gets 1 and the first gets 2.
    ASSERT_EQ(cache_->AssignDefectNumbers(*IdList({second, first}), kAdmin), kCacheSaveDone);
    EXPECT_EQ(NumberOf(second), 1);
    EXPECT_EQ(NumberOf(first), 2);
    EXPECT_TRUE(Has(History(*Cached(second)), "Defect was assigned a defect number of #1"));
    // The defect has its number by now and is skipped, so the call succeeds without changing it.
    EXPECT_EQ(cache_->AssignDefectNumbers(*IdList({second}), kAdmin), kCacheSaveDone)
        << "nothing left to number";
    OpenServer();
    EXPECT_EQ(NumberOf(second), 1);
    EXPECT_EQ(NumberOf(first), 2);
}

TEST_F(RenumberMergeTest, MergingKeepsTheLowestNumberAndTakesTheOthersOver) {
    const int32_t bea = AddUser("Bea", "Stone", "bea@example.org");
    ChangeOptions([](CAXDbOptions& options) { options.m_numberClientDefects = 0; });
    AddMergeRule(bea);
    OpenServer();
    // The unnumbered defect is added first and the lowest number last. Neither the order of
    // creation nor a number of 0 may therefore decide which defect survives.
    const int32_t unnumbered = AddNumbered("Loose", 0);
    const int32_t seven = AddNumbered("Seven", 7);
    const int32_t three = AddNumbered("Three", 3);
    sessions_.Take();
    int32_t target = -1;
    // Among 7, 0 and 3 the target must be 3, the lowest real number.
    ASSERT_EQ(cache_->MergeDefects(*IdList({seven, unnumbered, three}), kAdmin, target), kCacheSaveDone);
    EXPECT_EQ(target, three);
    EXPECT_EQ(Cached(seven), nullptr);
    EXPECT_EQ(Cached(unnumbered), nullptr);
    const CDefect* merged = Cached(three);
    // Each of the three defects brought one report.
    ASSERT_EQ(merged->GetReportedByCount(), 3);
    EXPECT_EQ(Str(merged->GetReportedByAt(1)->m_description), "It breaks.")
        << "the target's own report stays first";
    // The second report came from the unnumbered defect. The target keeps its own summary, so the
    // differing one is kept as text in that report.
    EXPECT_NE(Str(merged->GetReportedByAt(2)->m_description).find("\r\nSummary value was \""),
              std::string::npos);
    EXPECT_NE(Str(merged->GetReportedByAt(2)->m_description).find(" before defects were merged on "),
              std::string::npos);
    EXPECT_TRUE(Has(History(*merged), "Defect(s) #0, 7 were merged into this defect"));
    const Notes notes = sessions_.Take();
    EXPECT_TRUE(RecordedSessions::Holds(notes, three, kRecordKindDefect, kChangeChanged));
    EXPECT_TRUE(RecordedSessions::Holds(notes, seven, kRecordKindDefect, kChangeDeleted));
    EXPECT_TRUE(RecordedSessions::Holds(notes, unnumbered, kRecordKindDefect, kChangeDeleted));
    // The statistics count the defects left in the cache, and of three only the target remains.
    EXPECT_EQ(User(kAdmin)->GetStats().m_total, 1);

    const std::vector<QueuedMail> mails = Mails();
    // The one mail comes from the rule added above; adding the defects sent none.
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].subject, "Defects merged into #3");
    // The report positions follow the order in which the defects are named: 0 takes position 2 and
    // 7 takes 3, after the target's own report.
    EXPECT_NE(mails[0].body.find(
                  "The following defect(s) were merged into defect #3: 0, 7\rMore detail:\r"
                  "   Reported by record(s) for defect #0 are now in the merged defect as report(s) 2\r"
                  "   Reported by record(s) for defect #7 are now in the merged defect as report(s) 3\r"),
              std::string::npos)
        << mails[0].body;

    OpenServer();
    EXPECT_EQ(Cached(seven), nullptr);
    EXPECT_EQ(Cached(unnumbered), nullptr);
    ASSERT_NE(Cached(three), nullptr);
    EXPECT_EQ(Cached(three)->GetReportedByCount(), 3);
    EXPECT_NE(Str(Cached(three)->GetReportedByAt(2)->m_description).find("Summary value was"),
              std::string::npos);
}

// A merged-in defect whose value the target cannot hold (another type) would
// lose that value when deleted: the merge stops and both stay whole.
TEST_F(RenumberMergeTest, AMergeWithConflictingValuesLeavesBothDefectsWhole) {
    const int32_t bea = AddUser("Bea", "Stone", "bea@example.org");
    // With this rule in place a completed merge would send mail, so the empty queue checked below
    // means something.
    AddMergeRule(bea);
    OpenServer();
    const int32_t kept = AddNumbered("Kept", 3);
    std::unique_ptr<CDefect> other = NewDefect("Other");
    // AddNumbered gave the kept defect type 1, so this one cannot hand over its type.
    other->m_type = 2;
    other->m_addLocation = 8;
    other->m_number = 4;
    const int32_t otherId = Add(*other);
    const int32_t defects = cache_->GetDefects().GetCount();
    sessions_.Take();
    int32_t target = -1;
    // The merge had already begun on a copy of the target when it stopped. The checks that follow
    // show that neither the reports, the history nor the number of defects in the cache was
    // touched.
    EXPECT_EQ(cache_->MergeDefects(*IdList({kept, otherId}), kAdmin, target), kCacheSaveMergeConflict);
    EXPECT_EQ(cache_->GetDefects().GetCount(), defects);
    ASSERT_NE(Cached(otherId), nullptr);
    EXPECT_EQ(Cached(kept)->GetReportedByCount(), 1);
    EXPECT_EQ(Cached(otherId)->m_type, 2);
    EXPECT_TRUE(History(*Cached(kept)).empty());
    EXPECT_TRUE(sessions_.Take().empty());
    EXPECT_TRUE(Mails().empty());

    // The lock belongs to a different session. The same two defects still conflict, but locks are
    // checked first, so the answer changes to kCacheSaveRecordLocked.
    ASSERT_TRUE(cache_->ObtainRecordLock(kept, kRecordKindDefect, kAdmin, kSession + 1, nullptr));
    EXPECT_EQ(cache_->MergeDefects(*IdList({kept, otherId}), kAdmin, target), kCacheSaveRecordLocked)
        << "another session edits one of them";

    OpenServer();
    EXPECT_EQ(cache_->GetDefects().GetCount(), defects);
    EXPECT_EQ(Cached(kept)->GetReportedByCount(), 1);
    EXPECT_EQ(Cached(otherId)->GetReportedByCount(), 1);
}

// A source file both defects link keeps one link whose list text holds both
// lists, in the files too.
TEST_F(RenumberMergeTest, ALinkBothDefectsShareKeepsBothListsAfterARestart) {
    OpenServer();
    // Both links name the same file, so the merge has to join them into one. They differ only in
    // the list text: "3, 1" and "2" must become "1, 2, 3", joined and sorted.
    auto link = [](const char* version) {
        auto* file = new SCCFileRecord();
        file->m_fileName = "src/save.cpp";
        file->m_version = version;
        return file;
    };
    std::unique_ptr<CDefect> kept = NewDefect("Kept");
    kept->AddSCCFile(link("3, 1"));
    const int32_t keptId = Add(*kept);
    std::unique_ptr<CDefect> other = NewDefect("Other");
    other->AddSCCFile(link("2"));
    const int32_t otherId = Add(*other);
    int32_t target = -1;
    ASSERT_EQ(cache_->MergeDefects(*IdList({keptId, otherId}), kAdmin, target), kCacheSaveDone);
    ASSERT_EQ(Cached(keptId)->GetSCCFileCount(), 1);
    EXPECT_EQ(Str(Cached(keptId)->GetSourceFileAt(1)->m_version), "1, 2, 3");
    // The joined text has to be in the files too, not just in the cached copy.
    OpenServer();
    ASSERT_EQ(Cached(keptId)->GetSCCFileCount(), 1);
    EXPECT_EQ(Str(Cached(keptId)->GetSourceFileAt(1)->m_version), "1, 2, 3");
}

}  // namespace

namespace {

// The database writes history into the defects it renumbers: it gets copies,
// so a renumbering the disk refuses, wherever it stops, leaves the cached
// defects as the files have them.
TEST_F(RenumberMergeTest, ARenumberingTheDiskRefusesLeavesNumbersAndHistoryAsTheFilesHaveThem) {
    OpenServer();
    const int32_t first = AddNumbered("First", 5);
    const int32_t second = AddNumbered("Second", 6);
    // The sizes of the project's files before the attempt serve as limits, so that the write is
    // stopped at different files and stages from one round to the next.
    const std::vector<uintmax_t> limits = ax::testing::FileSizesIn(folder_);
    int refused = 0;
    for (uintmax_t limit : limits) {
        int32_t status = kCacheSaveDone;
        {
            // The limit applies inside this block alone. It has to be lifted before the checks and
            // before the server is opened again.
            ax::testing::FileSizeLimit full(static_cast<rlim_t>(limit));
            status = cache_->RenumberDefects(*IdList({first, second}), 20, false, kAdmin);
        }
        // Once a limit leaves enough room the renumbering goes through, and there is no further
        // refusal to look at.
        if (status == kCacheSaveDone) break;
        ++refused;
        EXPECT_EQ(status, kCacheSaveDiskFull) << "the disk is full, and the answer says so; limit " << limit;
        EXPECT_EQ(NumberOf(first), 5) << "limit " << limit;
        EXPECT_EQ(NumberOf(second), 6) << "limit " << limit;
        EXPECT_TRUE(History(*Cached(first)).empty()) << "limit " << limit;
        // Each round ends with a fresh load, which checks the files and lets the next attempt
        // start from their state.
        OpenServer();
        EXPECT_EQ(NumberOf(first), 5) << "limit " << limit;
        EXPECT_TRUE(History(*Cached(first)).empty()) << "limit " << limit;
    }
    // Guards the test itself: if no limit stopped the write, the loop would have checked nothing.
    EXPECT_GT(refused, 0);
}

}  // namespace

// A new defect's save sent while a renumbering, a numbering or a merge holds
// its intention (the moment the saves held back are let go) waits for the
// writer's turn that operation holds: it neither numbers a defect nor writes
// beside it, and no two defects ever share a number, in the cache or the
// files.
TEST_F(RenumberMergeTest, ASaveSentBesideARenumberNumberingOrMergeWaitsAndTakesAnotherNumber) {
    // Each runs on two unnumbered defects; the renumbering gives the first
    // the next number.
    using Run = std::function<int32_t(CAmbrixDbCache&, int32_t, int32_t)>;
    const std::pair<const char*, Run> cases[] = {
        {"renumber",
         [](CAmbrixDbCache& cache, int32_t first, int32_t) {
             // Starting at the project's next number makes the renumbering compete for the very
             // number that the save beside it would take.
             return cache.RenumberDefects(*IdList({first}), cache.GetOptions().m_nextDefectNumber, false,
                                          kAdmin);
         }},
        {"numbering", [](CAmbrixDbCache& cache, int32_t first,
                         int32_t) { return cache.AssignDefectNumbers(*IdList({first}), kAdmin); }},
        {"merge",
         [](CAmbrixDbCache& cache, int32_t first, int32_t second) {
             int32_t target = -1;
             return cache.MergeDefects(*IdList({first, second}), kAdmin, target);
         }},
    };
    // Client defects stay unnumbered; a SOAP defect without a number gets
    // the next one.
    ChangeOptions([](CAXDbOptions& options) {
        options.m_numberClientDefects = 0;
        options.m_numberSoapDefects = 1;
    });
    OpenServer();
    AddNumbered("Numbered", 1);
    for (const auto& [name, run] : cases) {
        SCOPED_TRACE(name);
        // Every case gets two new unnumbered defects, because the operation before it numbered or
        // merged its own.
        const int32_t first = AddNumbered(name, 0);
        const int32_t second = AddNumbered("Second", 0);
        std::unique_ptr<CDefect> fresh = NewDefect("Sent beside");
        // Added as a SOAP defect without a number, so the save has to draw the next one itself.
        fresh->m_addLocation = 8;
        std::atomic<bool> written{false};
        // Starts as true, so that only the hook can clear it, after it has watched the save wait.
        bool writtenWhileHeld = true;
        int32_t saved = -1;
        std::thread saver;
        // The first intention starts the saver, and any later one returns at once. Without this, a
        // further call of the hook would assign a new thread to one still running, which ends the
        // program.
        std::atomic<bool> armed{true};
        cache_->m_onDefectSaveWritten = [&] { written = true; };
        cache_->m_onIntentionHeld = [&] {
            if (!armed.exchange(false)) return;
            saver = std::thread([&] { EXPECT_EQ(cache_->SaveDefect(*fresh, kAdmin, kSession, saved), 0); });
            // Held here until the save has either been written or queues for
            // the writer's turn.
            while (!written && cache_->m_writerTurnMutex.WaitingCount() == 0) std::this_thread::yield();
            // Records whether the save was written while the operation still held its intention,
            // before the hook returns and lets it go on.
            writtenWhileHeld = written;
        };
        EXPECT_EQ(run(*cache_, first, second), kCacheSaveDone);
        // The thread uses fresh, saved and written by reference, so it must end before they are
        // read or go out of scope.
        saver.join();
        // Both hooks refer to variables of this round, so they are removed before the round ends.
        cache_->m_onDefectSaveWritten = nullptr;
        cache_->m_onIntentionHeld = nullptr;
        EXPECT_FALSE(writtenWhileHeld) << "the save was written beside the operation";
        ASSERT_NE(Cached(saved), nullptr);
        EXPECT_NE(Cached(saved)->m_number, 0);
    }
    // Unnumbered defects share 0 and are left out. For the others, insert reports false as soon as
    // a number turns up twice.
    auto expectDistinct = [&](const char* where) {
        std::set<int32_t> numbers;
        for (int32_t i = 1; i <= cache_->GetDefects().GetCount(); ++i) {
            const int32_t number = cache_->GetDefects().GetDefect(i)->m_number;
            if (number != 0)
                EXPECT_TRUE(numbers.insert(number).second) << where << ": two defects hold #" << number;
        }
    };
    expectDistinct("in the cache");
    OpenServer();
    expectDistinct("in the files");
}

// Every path that sets a number refuses one the project could not go on from
// (the next number must follow it in 32 signed bits), and once the numbers
// are used up nothing is numbered 0: the save is refused with its own text.
TEST_F(RenumberMergeTest, NumbersAtTheTopOfTheRangeAreRefusedOnEveryPath) {
    ChangeOptions([](CAXDbOptions& options) {
        options.m_numberClientDefects = 0;
        options.m_numberSoapDefects = 1;
    });
    OpenServer();
    const int32_t loose = AddNumbered("Loose", 0);
    const int32_t other = AddNumbered("Other", 0);
    std::unique_ptr<CDefect> top = NewDefect("Top");
    top->m_addLocation = 8;
    // This is the largest 32-bit signed value, and the number after it would no longer fit.
    top->m_number = 2147483647;
    EXPECT_EQ(Save(*top), kCacheSaveNumbersOutOfRange) << "a kept number no next number could follow";
    // Two defects from 2147483646 would need 2147483647 as well, which is above the limit, so
    // neither is renumbered.
    EXPECT_EQ(cache_->RenumberDefects(*IdList({loose, other}), 2147483646, false, kAdmin),
              kCacheSaveNumbersOutOfRange);
    // With one defect the same start is accepted, as 2147483646 is the highest number that still
    // leaves room for a next one.
    EXPECT_EQ(cache_->RenumberDefects(*IdList({loose}), 2147483646, false, kAdmin), kCacheSaveDone);
    EXPECT_EQ(cache_->GetOptions().m_nextDefectNumber, 2147483647);
    // Used up now: numbering, a numbered save and a merge's numbering refuse.
    EXPECT_EQ(cache_->AssignDefectNumbers(*IdList({other}), kAdmin), kCacheSaveNumbersOutOfRange);
    std::unique_ptr<CDefect> next = NewDefect("Next");
    next->m_addLocation = 8;
    EXPECT_EQ(Save(*next), kCacheSaveNumbersOutOfRange);
    // The two are the loose and the other defect from the start of the test.
    EXPECT_EQ(cache_->GetDefects().GetCount(), 2) << "nothing refused was stored";
    EXPECT_EQ(NumberOf(other), 0);
    // The counter at its limit must also survive being stored and loaded again.
    OpenServer();
    EXPECT_EQ(cache_->GetOptions().m_nextDefectNumber, 2147483647) << "the next number does not wrap";
    EXPECT_EQ(NumberOf(loose), 2147483646);
}
