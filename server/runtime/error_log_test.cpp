/*
 * Exercises the server log end to end: tests log through the free functions or the log's own
 * methods, then compare whole texts at each destination. The fixture builds one CErrorLogging over
 * a recording target, a fixed clock and a lambda that stands in for syslog, and makes it the log
 * that LogMessage writes to. Database rows and mails collect in the target, system log events in
 * the fixture, and the start-up log is a real file in the test's folder. A test opens that file
 * and calls StartWith only where it needs them, because what happens before either step is itself
 * under test.
 */
#include "server/runtime/error_log.h"

#include <time.h>

#include <vector>

#include "testing/env.h"
#include "testing/small_file_system.h"
#include "testing/temp_folder.h"

namespace {

// Records what the log hands to the server database and the mail queue.
class RecordingTarget : public CErrorLogTarget {
public:
    // Returning false leaves the log in its state before options, when only the start-up log file
    // receives messages.
    bool ReadLogOptions(CLogOptions* out) override {
        if (!initialised) return false;
        *out = options;
        return true;
    }
    // Joins the fields with "|" so that one string comparison covers a whole row; a row without
    // database and user ends in two bars, as in "4|odd|3||".
    void WriteLogRow(int32_t kind, const std::string& text, int32_t errorNumber, const std::string& database,
                     const std::string& user) override {
        rows.push_back(std::to_string(kind) + "|" + text + "|" + std::to_string(errorNumber) + "|" +
                       database + "|" + user);
    }
    bool QueueLogMail(const CLogMail& mail) override {
        // Recorded before the nested message below, so the count of mails includes the one whose
        // queuing logs.
        mails.push_back(mail);
        // Queuing may itself log (a database error): that must not recurse.
        if (logWhileQueuing) LogMessage(kLogError, "mail queue failed");
        return true;
    }
    // Knows id 7 alone; any other id makes the log fall back to the number as text.
    bool DatabaseName(int32_t id, std::string* name) override {
        if (id != 7) return false;
        *name = "Projects/Alpha";
        return true;
    }

    bool initialised = true;
    bool logWhileQueuing = false;
    CLogOptions options;
    std::vector<std::string> rows;
    std::vector<CLogMail> mails;
};

class ErrorLogTest : public ax::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // The expected lines hold 05:06:07, which is the clock's time in UTC, so the zone is
        // pinned before anything is logged; tzset makes the C library take up the changed TZ.
        tz_ = std::make_unique<ax::testing::ScopedEnv>("TZ", "UTC");
        tzset();
        log_ = std::make_unique<CErrorLogging>(&target_, &clock_, [this](int type, const std::string& m) {
            events_.push_back(std::to_string(type) + "|" + m);
        });
        // Without this the free functions would not reach the log under test.
        SetServerErrorLog(log_.get());
    }
    void TearDown() override {
        log_.reset();
        tz_.reset();
        // Called again once the scoped TZ is gone, so that the C library does not keep UTC for
        // later tests in the process.
        tzset();
        TempFolderTest::TearDown();
    }
    std::string StartupLog() { return Slurp(PathOf("Startup.log")); }
    // The options go into the target first because Start reads them from there. A test may call
    // this again to change levels midway.
    void StartWith(const CLogOptions& options, bool eventLogAllowed = true) {
        target_.options = options;
        log_->Start(eventLogAllowed);
    }

    // 2026-03-04 05:06:07 UTC
    ax::platform::TestClock clock_{1772600767};
    RecordingTarget target_;
    std::vector<std::string> events_;
    std::unique_ptr<ax::testing::ScopedEnv> tz_;
    // Declared last and so destroyed first: it holds pointers to target_ and clock_, and its event
    // writer appends to events_.
    std::unique_ptr<CErrorLogging> log_;
};

// Each tag is padded to 11 characters, "<Severe>" with three spaces and "<Activity>" with one, so
// the texts line up. Details take a line each and are left out when zero or empty; a negative
// error number is still shown.
TEST_F(ErrorLogTest, StartupLogLinesCarryDateKindAndDetails) {
    ASSERT_TRUE(log_->OpenStartupLog(dir_, true));
    struct Case {
        int32_t kind;
        int32_t error;
        const char* db;
        const char* user;
        const char* lines;
    } cases[] = {
        {1, 0, "", "", "03/04/26 05:06:07 <Severe>   t\n"},
        {2, -5, "", "", "03/04/26 05:06:07 <Error>    t\n    Error number=-5\n"},
        {3, 0, "Projects/A", "", "03/04/26 05:06:07 <Warning>  t\n    DbDir=Projects/A\n"},
        {4, 0, "", "bob", "03/04/26 05:06:07 <Activity> t\n    UserName=bob\n"},
        {5, 10054, "D", "u",
         "03/04/26 05:06:07 <Info>     t\n    Error number=10054\n    DbDir=D\n    UserName=u\n"},
        {7, 0, "", "", "03/04/26 05:06:07 <Info>     t\n"},
        {9, 0, "", "", "03/04/26 05:06:07 <Unknown>  t\n"},
    };
    // A log opened with truncate starts with an empty line.
    std::string expected = "\n";
    for (const auto& c : cases) {
        LogMessage(c.kind, "t", c.error, c.db, c.user);
        expected += c.lines;
    }
    EXPECT_EQ(StartupLog(), expected);
}

TEST_F(ErrorLogTest, EachStartRotatesButASecondInstanceDoesNot) {
    Put("Startup.log", "first start\n");
    Put("Startup.old", "ancient\n");
    // The trailing "/" checks that a directory already ending in one works as well as one without,
    // which the second instance below uses.
    ASSERT_TRUE(log_->OpenStartupLog(dir_ + "/", true));
    EXPECT_EQ(Slurp(PathOf("Startup.old")), "first start\n");
    EXPECT_EQ(StartupLog(), "\n");
    LogMessage(kLogInformation, "running");

    // The second copy appends its refusal to the running server's log and
    // leaves "Startup.old" alone.
    CErrorLogging second(nullptr, &clock_, [](int, const std::string&) {});
    ASSERT_TRUE(second.OpenStartupLog(dir_, false));
    // Logged through the object itself, since the free functions still write to the first log.
    // Null database and user add no detail lines.
    second.Log(kLogWarning, "second copy", 0, nullptr, nullptr, false);
    EXPECT_EQ(StartupLog(),
              "\n03/04/26 05:06:07 <Info>     running\n03/04/26 05:06:07 <Warning>  second copy\n");
    EXPECT_EQ(Slurp(PathOf("Startup.old")), "first start\n");
}

TEST_F(ErrorLogTest, NothingIsWrittenBeforeTheLogOpensAndOnlyTheFileBeforeOptions) {
    LogMessage(kLogSevere, "too early");
    EXPECT_TRUE(Entries().empty());
    // Without truncate a newly created file gets no leading empty line, which is why the text
    // expected below starts with the date.
    ASSERT_TRUE(log_->OpenStartupLog(dir_, false));
    target_.initialised = false;
    log_->Start(true);  // the server database is not open: options stay unread
    LogMessage(kLogSevere, "early");
    EXPECT_EQ(StartupLog(), "03/04/26 05:06:07 <Severe>   early\n");
    EXPECT_TRUE(target_.rows.empty());
    EXPECT_TRUE(events_.empty());
}

// A message goes to a destination when its kind is not above that destination's level: kind 4
// misses database level 3 but passes event level 4. Mail level 5 would admit it too, yet mail also
// needs an address.
TEST_F(ErrorLogTest, LevelsDecideWhereAMessageGoes) {
    ASSERT_TRUE(log_->OpenStartupLog(dir_, true));
    CLogOptions o;
    o.databaseLevel = 3;
    o.eventLevel = 4;
    o.mailLevel = 5;
    StartWith(o, /*eventLogAllowed=*/true);
    LogMessage(kLogActivity, "odd", 0, "D", "u");
    EXPECT_TRUE(target_.rows.empty()) << "kind 4 is above database level 3";
    EXPECT_EQ(events_, std::vector<std::string>{"4|odd;    DB Dir=D;    Username=u"});
    EXPECT_TRUE(target_.mails.empty()) << "no mail without an address";

    o.databaseLevel = 4;
    StartWith(o, /*eventLogAllowed=*/false);
    // Emptied so that the check below speaks only of the second start.
    events_.clear();
    LogMessage(kLogActivity, "odd", 3);
    EXPECT_EQ(target_.rows, std::vector<std::string>{"4|odd|3||"});
    EXPECT_TRUE(events_.empty()) << "the event log is off where it is not allowed";

    // After start-up the file keeps messages only when asked to.
    log_->EndStartupPhase();
    LogMessage(kLogSevere, "quiet");
    // Searched rather than compared whole, because the file already holds the messages of the
    // start-up phase.
    EXPECT_EQ(StartupLog().find("quiet"), std::string::npos);
    o.keepStartupLog = true;
    StartWith(o);
    LogMessage(kLogSevere, "kept");
    EXPECT_NE(StartupLog().find("<Severe>   kept"), std::string::npos);
}

// Kinds 1, 3 and 5 become event types 1, 2 and 4. An empty database or user still prints its label
// here, unlike in the start-up log; LogMessageNoMail gives neither, so "b" stands alone.
TEST_F(ErrorLogTest, EventLogTextsAndTypes) {
    CLogOptions o;
    o.eventLevel = 7;
    StartWith(o);
    LogMessage(kLogSevere, "a", 5, "", "");
    LogMessageNoMail(kLogWarning, "b", 0);
    LogMessage(kLogInformation, "c", 0, "D", "");
    EXPECT_EQ(events_, (std::vector<std::string>{"1|a;    Error number=5;    DB Dir=;    Username=", "2|b",
                                                 "4|c;    DB Dir=D;    Username="}));
}

// Of the three messages one is mailed: kind 3 equals the level, the severe error is within it but
// asks for no mail, and kind 4 is above it.
TEST_F(ErrorLogTest, MailOfAWarning) {
    CLogOptions o;
    o.mailLevel = 3;
    o.mailAddress = "admin@example.com";
    o.mailReturn = "server@example.com";
    o.mailKind = 2;
    StartWith(o);
    LogMessage(kLogWarning, "disk low", 28, "Projects/A", "bob");
    LogMessageNoMail(kLogSevere, "not mailed");
    LogMessage(kLogActivity, "above the level");
    // Asserted, not just expected, because the next line indexes the first mail.
    ASSERT_EQ(target_.mails.size(), 1u);
    const CLogMail& m = target_.mails[0];
    EXPECT_EQ(m.senderName, "Ambrix Pro Server");
    EXPECT_EQ(m.senderAddress, "server@example.com");
    EXPECT_EQ(m.subject, "Ambrix Warning");
    EXPECT_EQ(m.recipientAddress, "admin@example.com");
    EXPECT_EQ(m.recipientKind, 2);
    // The mail has its own labels, "Database directory=" where the file says "DbDir=" and the
    // event log "DB Dir=", and its closing note names the kind in lower case.
    EXPECT_EQ(
        m.body,
        "disk low\n\nError number=28\nDatabase directory=Projects/A\nAmbrix username=bob\n\nNOTE: This email "
        "is "
        "generated by the Ambrix Pro server application to inform you about a warning that has occurred.  If "
        "you no longer wish to receive these messages, you can disable the server email notification feature "
        "using the Ambrix Pro administration utility.  You may also opt to change the email notification log "
        "level, which would reduce the number of email notifications sent out.");
}

TEST_F(ErrorLogTest, AMessageLoggedWhileQueuingItsMailIsDropped) {
    CLogOptions o;
    o.databaseLevel = 5;
    o.mailLevel = 5;
    o.mailAddress = "admin@example.com";
    StartWith(o);
    target_.logWhileQueuing = true;
    // The nested error is kind 2 and would pass both levels of 5, so only the log's guard against
    // re-entry keeps it from adding a row and a second mail.
    LogMessage(kLogSevere, "first");
    EXPECT_EQ(target_.mails.size(), 1u);
    EXPECT_EQ(target_.rows, std::vector<std::string>{"1|first|0||"});
    LogMessage(kLogSevere, "second");
    EXPECT_EQ(target_.rows.size(), 2u) << "the log is usable again afterwards";
}

TEST_F(ErrorLogTest, DatabaseTextsAndHelperTexts) {
    CLogOptions o;
    o.databaseLevel = 5;
    StartWith(o);
    // Id 12 is unknown to the target and appears as its number; -3 is unknown too and, printed
    // unsigned, becomes 4294967296 - 3 = 4294967293.
    for (int32_t id : {0, -1, -2, 7, 12, -3}) LogMessageForDatabase(kLogInformation, "x", 0, id, "u");
    EXPECT_EQ(target_.rows,
              (std::vector<std::string>{"5|x|0||u", "5|x|0||u", "5|x|0|Server Database|u",
                                        "5|x|0|Projects/Alpha|u", "5|x|0|12|u", "5|x|0|4294967293|u"}));
    target_.rows.clear();
    LogUnexpectedError(kLogError, "CAXMutexMgr::GetLock");
    LogUnexpectedErrorNoMail(kLogError, "X::Y");
    EXPECT_EQ(target_.rows,
              (std::vector<std::string>{"2|An unexpected error occurred in CAXMutexMgr::GetLock|0||",
                                        "2|An unexpected error occurred in X::Y|0||"}));
    // One string serves all eight calls, so the function must replace its content and not append
    // to it.
    std::string name;
    const char* names[] = {"<unknown>",        "Severe Error", "Error",     "Warning",
                           "Unusual Activity", "Information",  "<unknown>", "Information"};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(GetLogKindName(k, name), names[k]) << k;
}

TEST_F(ErrorLogTest, StatusReportIsAppendedWhateverTheOptions) {
    ASSERT_TRUE(log_->OpenStartupLog(dir_, true));
    // Default options have every level at 0 and keepStartupLog off, so after the start-up phase an
    // ordinary message would not reach the file. The report does, without a time stamp.
    StartWith(CLogOptions{});
    log_->EndStartupPhase();
    log_->AppendToStartupLog("Server Status Report\n");
    EXPECT_EQ(StartupLog(), "\nServer Status Report\n");
}

// What an administrator must read at once (a stop's tables left for the
// repair) reaches the start-up log once, whether or not the options keep
// writing every message there, and goes where Log sends it as well.
TEST_F(ErrorLogTest, WhatMustBeReadAtOnceReachesTheStartupLogOnceWhateverTheOptions) {
    // With keep set, Log writes to the file by itself, and that is the round in which a second
    // copy could appear.
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        // Opening again with truncate moves the previous round's log away, so the search for a
        // single occurrence starts from a new file.
        ASSERT_TRUE(log_->OpenStartupLog(dir_, true));
        CLogOptions options;
        options.databaseLevel = 2;
        options.keepStartupLog = keep;
        StartWith(options);
        log_->EndStartupPhase();
        target_.rows.clear();
        log_->LogKeepingInStartupLog(kLogSevere, "The stop could not write DEFECTS.");
        const std::string log = StartupLog();
        EXPECT_NE(log.find("<Severe>   The stop could not write DEFECTS.\n"), std::string::npos) << log;
        // The first and the last occurrence coincide only when there is exactly one.
        EXPECT_EQ(log.find("DEFECTS"), log.rfind("DEFECTS")) << "once: " << log;
        EXPECT_EQ(target_.rows, std::vector<std::string>{"1|The stop could not write DEFECTS.|0||"});
    }
}

// The start-up log keeps room on the disk beyond its end: on a small real
// file system that filled up after the log opened, an entry longer than any
// block's unused end still goes in whole.
TEST_F(ErrorLogTest, TheStartupLogKeepsRoomForWhatAStopOnAFullDiskMustSay) {
    // 13 + 9000 = 9013 characters, more than two blocks of 4096 bytes.
    const std::string text = "Tables left: " + std::string(9000, 'T');
    const ax::testing::SmallFileSystemRun run =
        ax::testing::RunOnSmallFileSystem("", 1u << 20, PathOf("disk"), [&](const std::string& mounted) {
            CErrorLogging log(nullptr, &clock_, [](int, const std::string&) {});
            if (!log.OpenStartupLog(mounted, true)) return std::string("not opened");
            // Filled only after the log is open, since the room must be taken while the disk still
            // has some. A failed step returns a short text without the entry, which fails the
            // final check.
            if (!ax::testing::LeaveFreeOnSmallFileSystem(mounted, 0)) return std::string("not filled");
            log.EndStartupPhase();
            log.LogKeepingInStartupLog(kLogSevere, text);
            return Slurp(mounted + "/Startup.log");
        });
    if (!run.ran) GTEST_SKIP() << "no small file system here: " << run.skipped;
    EXPECT_NE(run.output.find("<Severe>   " + text + "\n"), std::string::npos)
        << run.output.size() << " bytes";
}

}  // namespace
