#include "server/cache/cache_locks.h"

#include <atomic>
#include <chrono>
#include <future>
#include <iterator>
#include <string>
#include <thread>

#include "server/runtime/error_log.h"
#include "testing/temp_folder.h"

namespace {

using namespace std::chrono_literals;

// One cache on a test clock, with the log and the status report captured.
class CacheLockTest : public ax::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        log_ = std::make_unique<CErrorLogging>(nullptr, &clock_, [](int, const std::string&) {});
        log_->OpenStartupLog(dir_, false);
        SetServerErrorLog(log_.get());
        SetServerStatusReportWriter([this] { ++reports_; });
    }
    void TearDown() override {
        SetServerStatusReportWriter(nullptr);
        SetThreadListedCheck(nullptr);
        log_.reset();
        TempFolderTest::TearDown();
    }
    std::string Logged() { return Slurp(PathOf("Startup.log")); }
    bool LoggedHas(const std::string& text) { return Logged().find(text) != std::string::npos; }
    size_t Readers() { return cache_.m_readLocks.GetCount(); }
    // Runs fn on its own thread and hands back its result once it ends.
    template <class Fn>
    std::thread Run(bool* result, Fn fn) {
        return std::thread([result, fn] { *result = fn(); });
    }

    ax::platform::TestClock clock_;
    CNVLockableCache cache_{&clock_};
    std::unique_ptr<CErrorLogging> log_;
    std::atomic<int> reports_{0};
};

TEST_F(CacheLockTest, ALockWithoutACacheObtainsNothingQuietly) {
    CNVDbCacheLock lock(nullptr);
    EXPECT_FALSE(lock.ObtainReadLock());
    EXPECT_FALSE(lock.ObtainIntentionToWriteLock());
    EXPECT_FALSE(lock.ObtainWriteLock());
    EXPECT_FALSE(lock.ObtainDatabaseLock());
    EXPECT_FALSE(lock.ConvertWriteLockToReadLock(true));
    EXPECT_EQ(Logged(), "");
}

TEST_F(CacheLockTest, ReadAndWriteOnOneObject) {
    CNVDbCacheLock lock(&cache_);
    ASSERT_TRUE(lock.ObtainReadLock());
    EXPECT_EQ(Readers(), 1u);
    EXPECT_TRUE(lock.ObtainReadLock());
    EXPECT_EQ(Readers(), 1u) << "a held read lock is not taken twice";
    EXPECT_FALSE(lock.ObtainIntentionToWriteLock());
    EXPECT_FALSE(lock.ObtainWriteLock());
    EXPECT_EQ(Logged(), "") << "refused without logging";
    lock.ReleaseReadLock();
    EXPECT_EQ(Readers(), 0u);

    ASSERT_TRUE(lock.ObtainWriteLock());
    EXPECT_EQ(lock.WriteState(), 2);
    EXPECT_TRUE(lock.ObtainWriteLock());
    EXPECT_TRUE(lock.ObtainReadLock());
    EXPECT_EQ(Readers(), 0u) << "the writer reads without an entry";
    ASSERT_TRUE(lock.ObtainDatabaseLock());
    ASSERT_TRUE(lock.ConvertWriteLockToReadLock(true));
    EXPECT_EQ(lock.WriteState(), 0);
    EXPECT_TRUE(lock.HoldsReadLock());
    EXPECT_FALSE(lock.HoldsDatabaseLock());
    EXPECT_EQ(Readers(), 1u);
    EXPECT_FALSE(lock.ConvertWriteLockToReadLock(false));
    EXPECT_TRUE(LoggedHas("<Warning>  Unable to convert a CNVDbCacheLock write cache lock to a read lock."));
}

TEST_F(CacheLockTest, AWriterWaitsUntilTheLastReaderLeaves) {
    CNVDbCacheLock reader(&cache_);
    ASSERT_TRUE(reader.ObtainReadLock());
    bool wrote = false;
    std::thread writer = Run(&wrote, [this] {
        CNVDbCacheLock lock(&cache_);
        return lock.ObtainWriteLock();
    });
    clock_.AwaitWaiters(1);  // the writer holds the intention lock and waits for readers
    bool lateRead = false;
    std::thread lateReader = Run(&lateRead, [this] {
        CNVDbCacheLock late(&cache_);
        return late.ObtainReadLock();
    });
    clock_.AwaitWaiters(2);  // a new reader cannot come in meanwhile
    reader.ReleaseReadLock();
    writer.join();
    EXPECT_TRUE(wrote);
    lateReader.join();  // in once the writer's lock object went
    EXPECT_TRUE(lateRead);
    EXPECT_EQ(Logged(), "");
}

// A record writer lets readers in during its turn and then waits for the
// readers, not for the snapshot readers; every other writer waits for both.
TEST_F(CacheLockTest, ARecordWriteWaitsForReadersAndAWriteForSnapshotReadersToo) {
    CNVDbCacheLock listReader(&cache_);
    EXPECT_FALSE(listReader.ConvertReadLockToSnapshotRead()) << "no read lock to convert";
    ASSERT_TRUE(listReader.ObtainReadLock());
    ASSERT_TRUE(listReader.ConvertReadLockToSnapshotRead());
    EXPECT_EQ(Readers(), 0u);
    EXPECT_EQ(cache_.m_snapshotReadLocks.GetCount(), 1u);

    std::promise<void> turnHeld, readerIn;
    std::atomic<uint16_t> swapState{0};
    const uint64_t ended = cache_.m_writesEnded;
    std::thread saver([&] {
        CNVDbCacheLock lock(&cache_);
        EXPECT_TRUE(lock.ObtainWriterTurn());
        EXPECT_EQ(cache_.m_intentionsHeld, 0u);
        turnHeld.set_value();
        readerIn.get_future().wait();
        if (lock.ObtainRecordWriteLock()) swapState = lock.WriteState();
    });
    turnHeld.get_future().wait();
    CNVDbCacheLock reader(&cache_);
    EXPECT_TRUE(reader.ObtainReadLock()) << "a reader comes in during the turn";
    readerIn.set_value();
    clock_.AwaitWaiters(1);  // the record write waits for that reader
    reader.ReleaseReadLock();
    saver.join();
    EXPECT_EQ(swapState, 2) << "the snapshot reader holds no record write up";
    EXPECT_EQ(cache_.m_writesEnded, ended + 1);

    bool wrote = false;
    std::thread writer = Run(&wrote, [this] {
        CNVDbCacheLock lock(&cache_);
        return lock.ObtainWriteLock();
    });
    clock_.AwaitWaiters(1);  // waits for the snapshot reader
    listReader.ReleaseAll();
    EXPECT_EQ(cache_.m_snapshotReadLocks.GetCount(), 0u);
    writer.join();
    EXPECT_TRUE(wrote);
    EXPECT_EQ(Logged(), "");
}

// A reader that queued behind a writer reads as soon as that writer is done,
// before a writer that queued after it (which then waits for that reader).
TEST_F(CacheLockTest, AReaderQueuedBehindAWriterComesBeforeLaterWriters) {
    CNVDbCacheLock first(&cache_);
    ASSERT_TRUE(first.ObtainWriteLock());
    std::promise<void> readHeld, readDone;
    std::atomic<bool> laterWrote{false};
    std::thread reader([&] {
        CNVDbCacheLock lock(&cache_);
        EXPECT_TRUE(lock.ObtainReadLock());
        readHeld.set_value();
        readDone.get_future().wait();
    });
    while (cache_.m_cacheMutex.WaitingCount() < 1) std::this_thread::yield();
    std::thread laterWriter([&] {
        CNVDbCacheLock lock(&cache_);
        EXPECT_TRUE(lock.ObtainWriteLock());
        laterWrote = true;
    });
    // Writers queue for the writers' turn the first one holds.
    while (cache_.m_writerTurnMutex.WaitingCount() < 1) std::this_thread::yield();
    EXPECT_EQ(cache_.m_exclusiveLocksTaken, 1u);
    first.ReleaseAll();
    readHeld.get_future().wait();
    EXPECT_FALSE(laterWrote) << "the later writer waits for the reader that came before it";
    readDone.set_value();
    reader.join();
    laterWriter.join();
    EXPECT_TRUE(laterWrote);
    EXPECT_EQ(cache_.m_exclusiveLocksTaken, 2u);
    EXPECT_EQ(Logged(), "");
}

// A reader queued behind a record write reads as soon as that write ends,
// even when a writer's turn queued before it: the turn keeps other writers'
// turns out, never readers, so no reader waits while a writer prepares and
// writes its saves.
TEST_F(CacheLockTest, AReaderNeverWaitsForAWritersTurn) {
    CNVDbCacheLock now(&cache_);
    ASSERT_TRUE(now.ObtainReadLock());
    bool recorded = false;
    std::thread publisher = Run(&recorded, [this] {
        CNVDbCacheLock lock(&cache_);
        return lock.ObtainRecordWriteLock();
    });
    clock_.AwaitWaiters(1);  // the record write waits for the reader of now
    std::promise<void> readerIn;
    bool readWhileTurnHeld = false;
    std::thread saver([&] {
        CNVDbCacheLock lock(&cache_);
        EXPECT_TRUE(lock.ObtainWriterTurn());
        // The turn is held until the reader is in; a reader that waited for
        // it would be let in only after a minute of the real clock.
        readWhileTurnHeld = readerIn.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    });
    clock_.AwaitWaiters(2);  // the turn queues behind the record write
    bool read = false;
    std::thread reader = Run(&read, [&] {
        CNVDbCacheLock lock(&cache_);
        const bool in = lock.ObtainReadLock();
        readerIn.set_value();
        return in;
    });
    clock_.AwaitWaiters(3);  // and so does the reader
    now.ReleaseReadLock();
    publisher.join();
    reader.join();
    saver.join();
    EXPECT_TRUE(recorded);
    EXPECT_TRUE(read);
    EXPECT_TRUE(readWhileTurnHeld) << "the reader waited for the writer's turn";
    EXPECT_EQ(Readers(), 0u);
    EXPECT_EQ(Logged(), "");
}

// One writer of any kind at a time: an intention waits for a writer's turn
// held, and a turn for an intention, while readers come and go beside the
// turn. (Else a save numbers a defect beside a renumbering that reads the
// next number.)
TEST_F(CacheLockTest, AnIntentionAndAWritersTurnNeverRunBesideEachOther) {
    auto turn = std::make_unique<CNVDbCacheLock>(&cache_);
    ASSERT_TRUE(turn->ObtainWriterTurn());
    std::atomic<bool> intended{false};
    std::promise<void> release;
    std::thread writer([&] {
        CNVDbCacheLock lock(&cache_);
        EXPECT_TRUE(lock.ObtainIntentionToWriteLock());
        intended = true;
        release.get_future().wait();
    });
    while (cache_.m_writerTurnMutex.WaitingCount() < 1) std::this_thread::yield();
    {
        CNVDbCacheLock reader(&cache_);
        EXPECT_TRUE(reader.ObtainReadLock()) << "a reader runs beside the turn";
    }
    EXPECT_FALSE(intended) << "the intention ran beside the writer's turn";
    turn.reset();
    while (!intended) std::this_thread::yield();
    std::atomic<bool> turned{false};
    std::thread saver([&] {
        CNVDbCacheLock lock(&cache_);
        EXPECT_TRUE(lock.ObtainWriterTurn());
        turned = true;
    });
    while (cache_.m_writerTurnMutex.WaitingCount() < 1) std::this_thread::yield();
    EXPECT_FALSE(turned) << "the writer's turn ran beside the intention";
    release.set_value();
    writer.join();
    saver.join();
    EXPECT_TRUE(turned);
    EXPECT_EQ(Readers(), 0u);
    EXPECT_EQ(Logged(), "");
}

// A reader of what record writes leave alone is let in while a record write
// waits for the readers of the moment, and the record write does not wait
// for it; a write of more than records waits for it and keeps later ones out.
TEST_F(CacheLockTest, AReaderBesideRecordWritesNeverWaitsForOne) {
    CNVDbCacheLock now(&cache_);
    ASSERT_TRUE(now.ObtainReadLock());
    bool recorded = false;
    std::thread publisher = Run(&recorded, [this] {
        CNVDbCacheLock lock(&cache_);
        return lock.ObtainRecordWriteLock();
    });
    clock_.AwaitWaiters(1);  // the record write waits for the reader of now
    CNVDbCacheLock settings(&cache_);
    EXPECT_TRUE(settings.ObtainReadLockBesideRecordWrites());
    EXPECT_TRUE(settings.HoldsSnapshotRead());
    now.ReleaseReadLock();
    publisher.join();
    EXPECT_TRUE(recorded) << "the record write waited for the reader beside it";

    bool wrote = false;
    std::thread writer = Run(&wrote, [this] {
        CNVDbCacheLock lock(&cache_);
        return lock.ObtainWriteLock();
    });
    clock_.AwaitWaiters(1);  // the write waits for the reader beside record writes
    bool laterIn = false;
    std::thread later = Run(&laterIn, [this] {
        CNVDbCacheLock lock(&cache_);
        return lock.ObtainReadLockBesideRecordWrites();
    });
    clock_.AwaitWaiters(2);  // a later one queues behind the write
    settings.ReleaseAll();
    writer.join();
    later.join();
    EXPECT_TRUE(wrote);
    EXPECT_TRUE(laterIn);
    EXPECT_EQ(cache_.m_fullIntentionsHeld, 0u);
    EXPECT_EQ(cache_.m_snapshotReadLocks.GetCount(), 0u);
    EXPECT_EQ(Logged(), "");
}

// A reader that stays keeps the writer out however long it reads: a writer
// let in would change what the reader still reads. The writer gives up, and
// the log names the thread that held it back.
TEST_F(CacheLockTest, AReaderThatStaysKeepsTheWriterOutAndIsNamedInTheLog) {
    CNVDbCacheLock reader(&cache_);
    ASSERT_TRUE(reader.ObtainReadLock());
    std::promise<void> cleanedUp;
    SetThreadListedCheck([&](uint32_t) {
        cleanedUp.set_value();
        return false;  // not a connection thread, and still running
    });
    bool wrote = true;
    std::thread writer = Run(&wrote, [this] {
        CNVDbCacheLock lock(&cache_);
        return lock.ObtainWriteLock();
    });
    clock_.AwaitWaiters(1);
    clock_.Advance(20s);
    cleanedUp.get_future().wait();
    clock_.AwaitWaiters(1);  // the second wait, after the clean-up
    clock_.Advance(10s);
    writer.join();
    EXPECT_FALSE(wrote);
    EXPECT_EQ(Readers(), 1u);
    EXPECT_TRUE(LoggedHas(" waits for a read lock that thread " + std::to_string(CurrentThreadId()) +
                          " has held for more than 15 seconds."));
    EXPECT_FALSE(LoggedHas(" deleted "));
    EXPECT_TRUE(LoggedHas("<Error>    Unable to obtain a CNVDbCacheLock write cache lock."));
    EXPECT_EQ(reports_, 1);
}

TEST_F(CacheLockTest, AWriteThatCannotBeHadKeepsAnIntentionHeldBefore) {
    CNVDbCacheLock reader(&cache_);
    ASSERT_TRUE(reader.ObtainReadLock());
    const auto readTime = clock_.WallNow();
    bool wrote = true, keptIntention = false;
    std::thread writer([&] {
        CNVDbCacheLock lock(&cache_);
        lock.ObtainIntentionToWriteLock();
        wrote = lock.ObtainWriteLock();
        keptIntention = lock.WriteState() == 1;
    });
    std::promise<void> cleanedUp;
    SetThreadListedCheck([&](uint32_t) {
        cleanedUp.set_value();
        return true;  // the reader's thread still runs
    });
    clock_.AwaitWaiters(1);
    // The wall clock was put back meanwhile: to the clean-up the reader's entry looks fresh.
    clock_.SetWallTime(readTime - 20s);
    clock_.Advance(20s);
    cleanedUp.get_future().wait();
    clock_.AwaitWaiters(1);  // the second wait, after the clean-up
    clock_.Advance(10s);
    writer.join();
    EXPECT_FALSE(wrote);
    EXPECT_TRUE(keptIntention);
    EXPECT_TRUE(LoggedHas("<Error>    Unable to obtain a CNVDbCacheLock write cache lock."));
    EXPECT_EQ(reports_, 1);
}

TEST_F(CacheLockTest, EntriesOfVanishedThreadsGoButNotTheMaintenanceThreads) {
    uint32_t maintenance = 0, vanished = 0;
    std::thread([&] {
        // An entry left behind, as by a thread that died holding a read lock.
        cache_.m_readLocks.AddLock(clock_.WallNow());
        vanished = CurrentThreadId();
    }).join();
    std::thread([&] {
        CNVDbCacheLock lock(&cache_);
        lock.ObtainReadLock();
        maintenance = CurrentThreadId();
        cache_.m_readLocks.CleanUpInvalidLocks(0);  // nothing expired, nothing to check yet
        EXPECT_EQ(Readers(), 2u);
        SetThreadListedCheck([](uint32_t) { return false; });
        cache_.m_readLocks.CleanUpInvalidLocks(maintenance);
        EXPECT_EQ(Readers(), 1u);
        lock.ReleaseReadLock();
    }).join();
    EXPECT_EQ(Readers(), 0u);
    EXPECT_TRUE(LoggedHas(" deleted read lock from unused thread " + std::to_string(vanished) + "."));
}

// Every cell of the table in cache_locks.h: the row's mode held on this
// thread, the column's asked for on another, which has it at once ("+") or
// waits until the first is released ("w"). The intention's row is walked a
// second time inside the hook that runs on the writer's thread once it holds
// the intention.
TEST_F(CacheLockTest, EveryCellOfTheLockTableHolds) {
    using Obtain = bool (CNVDbCacheLock::*)();
    const struct {
        const char* name;
        Obtain obtain;
    } modes[] = {
        {"R", &CNVDbCacheLock::ObtainReadLock},
        {"S", &CNVDbCacheLock::ObtainReadLockBesideRecordWrites},
        {"T", &CNVDbCacheLock::ObtainWriterTurn},
        {"I", &CNVDbCacheLock::ObtainIntentionToWriteLock},
        {"RW", &CNVDbCacheLock::ObtainRecordWriteLock},
        {"W", &CNVDbCacheLock::ObtainWriteLock},
        {"D", &CNVDbCacheLock::ObtainDatabaseLock},
    };
    //                          R S T I RW W D
    const std::string table[] = {"++++ww+",   // R
                                 "+++++w+",   // S
                                 "++wwww+",   // T
                                 "wwwwww+",   // I
                                 "w+wwww+",   // RW
                                 "wwwwww+",   // W
                                 "++++++w"};  // D
    constexpr size_t kModes = std::size(modes);
    // Asks for the column's mode on another thread: '+' or 'w' as it came,
    // the thread left to end once the held lock is released.
    auto ask = [&](size_t column, std::thread& asker, std::atomic<bool>& got) {
        got = false;
        const Obtain obtain = modes[column].obtain;
        asker = std::thread([this, obtain, &got] {
            CNVDbCacheLock lock(&cache_);
            const bool had = (lock.*obtain)();
            EXPECT_TRUE(had);
            got = true;
        });
        while (!got && clock_.WaiterCount() == 0) std::this_thread::yield();
        return got ? '+' : 'w';
    };
    const std::thread::id self = std::this_thread::get_id();
    for (size_t row = 0; row < kModes; ++row) {
        for (bool inHook : {false, true}) {
            if (inHook && std::string(modes[row].name) != "I") continue;
            std::string cells;
            for (size_t column = 0; column < kModes; ++column) {
                std::thread asker;
                std::atomic<bool> got{false};
                cache_.m_onIntentionHeld = [&] {
                    if (inHook && std::this_thread::get_id() == self) cells += ask(column, asker, got);
                };
                {
                    CNVDbCacheLock held(&cache_);
                    ASSERT_TRUE((held.*modes[row].obtain)()) << modes[row].name;
                    if (!inHook) cells += ask(column, asker, got);
                }
                asker.join();
                EXPECT_TRUE(got);
                cache_.m_onIntentionHeld = nullptr;
            }
            EXPECT_EQ(cells, table[row]) << modes[row].name << (inHook ? " held in its hook" : " held");
        }
    }
}

TEST_F(CacheLockTest, BusyLocksTimeOutWithTheirTexts) {
    CNVDbCacheLock holder(&cache_);
    ASSERT_TRUE(holder.ObtainIntentionToWriteLock());
    ASSERT_TRUE(holder.ObtainDatabaseLock());
    struct Case {
        bool (CNVDbCacheLock::*obtain)();
        std::chrono::seconds wait;
        const char* text;
        int reports;
    } cases[] = {
        {&CNVDbCacheLock::ObtainReadLock, 30s, "Unable to obtain a CNVDbCacheLock read cache lock.", 1},
        {&CNVDbCacheLock::ObtainIntentionToWriteLock, 30s,
         "Unable to obtain a CNVDbCacheLock intention to write cache lock.", 1},
        {&CNVDbCacheLock::ObtainDatabaseLock, 20s, "Unable to obtain a CNVDbCacheLock database lock.", 0},
    };
    for (const auto& c : cases) {
        reports_ = 0;
        bool got = true;
        std::thread other([&] {
            CNVDbCacheLock lock(&cache_);
            got = (lock.*c.obtain)();
        });
        clock_.AwaitWaiters(1);
        clock_.Advance(c.wait);
        other.join();
        EXPECT_FALSE(got) << c.text;
        EXPECT_TRUE(LoggedHas(std::string("<Error>    ") + c.text));
        EXPECT_EQ(reports_, c.reports) << c.text;
    }
}

}  // namespace
