/*
 * Builds report files byte by byte with FennickFileBuilder, writes them to a temporary folder and
 * loads them through the same call the import uses. What the tests compare are the filled records,
 * the log entries and the kept error text, since the source kind decides where an error goes. The
 * waiting test and the imported mark are run directly on paths.
 */
#include "server/services/mail/fennick_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/attachment.h"
#include "server/services/mail/fennick_file_test_builder.h"
#include "testing/log_recorder.h"
#include "testing/temp_folder.h"

namespace {

using ax::testing::FennickFileBuilder;

// The members hold the results of the latest Load. LoadBugInfo resets its outputs first, so a test
// may load several files in a row and check each by itself.
class FennickFileTest : public ax::testing::TempFolderTest {
protected:
    // Loads the bytes as a file of the source kind; the reader's result.
    bool Load(const std::string& bytes, int16_t kind = FennickImportContext::kWatchedFolder) {
        const std::string path = Put("bug.fnk", bytes);
        // Each load gets a new context because the error flag, once set, stays set and would hide
        // a later general error. The null cache is allowed: ReportError then logs an empty folder.
        context_ = std::make_unique<FennickImportContext>(nullptr, kind, -1, "bug.fnk");
        return context_->LoadBugInfo(path.c_str(), bug_, personal_, computer_, data_, attachment_);
    }

    ax::testing::LogRecorder log_;
    std::unique_ptr<FennickImportContext> context_;
    FennickBugInfo bug_;
    FennickPersonalInfo personal_;
    FennickComputerInfo computer_;
    std::vector<uint8_t> data_;
    std::unique_ptr<CFileAttachment> attachment_;
};

TEST_F(FennickFileTest, OnlyAFileWaitingForImportIsPickedUpAndTheMarkMakesItImported) {
    const std::string waiting = Put("a.fnk", FennickFileBuilder("fnkr").End().Bytes());
    const std::string imported = Put("b.fnk", FennickFileBuilder("FNKR").End().Bytes());
    // Has the right magic but ends its six-byte head in 00 02, so only the version check can
    // refuse it.
    const std::string otherVersion = Put("c.fnk", FennickFileBuilder("fnkr", 2).End().Bytes());
    const std::string text = Put("d.txt", "hello world");
    EXPECT_TRUE(IsFennickFileWaiting(waiting.c_str()));
    EXPECT_FALSE(IsFennickFileWaiting(imported.c_str()));
    EXPECT_FALSE(IsFennickFileWaiting(otherVersion.c_str()));
    EXPECT_FALSE(IsFennickFileWaiting(text.c_str()));
    EXPECT_FALSE(IsFennickFileWaiting(PathOf("missing").c_str()));

    ASSERT_TRUE(MarkFennickFileImported(waiting.c_str()));
    EXPECT_FALSE(IsFennickFileWaiting(waiting.c_str()));
    // Compares the whole file, which shows that the mark changed the four magic bytes and nothing
    // after them.
    EXPECT_EQ(Slurp(waiting), FennickFileBuilder("FNKR").End().Bytes());
    // An imported file is still read.
    EXPECT_TRUE(Load(Slurp(imported)));
}

// A version 1 block ends at the description, so steps and component must stay empty; version 3
// then fills both. The printer and otherHardware checks sit near the end of the computer block, so
// they fail if an earlier field is read with the wrong width.
TEST_F(FennickFileTest, ReadsEveryBlockWithItsVersionsFields) {
    ASSERT_TRUE(Load(FennickFileBuilder().Bug(1, "Crash on save").Computer().Person("Ann", "Lee", 1, "ann@x.org").End().Bytes()));
    EXPECT_STREQ(bug_.summary.GetCString(), "Crash on save");
    EXPECT_STREQ(bug_.description.GetCString(), "It crashed.\nTwice.");
    EXPECT_TRUE(bug_.steps.IsEmpty());
    EXPECT_TRUE(bug_.component.IsEmpty());
    EXPECT_TRUE(bug_.dateFound.IsSet());
    EXPECT_EQ(bug_.dateFound.GetYear(), 2026);
    EXPECT_STREQ(computer_.operatingSystem.GetCString(), "Linux");
    EXPECT_STREQ(computer_.printer.GetCString(), "Printer P");
    EXPECT_STREQ(computer_.otherHardware.GetCString(), "Joystick");
    EXPECT_EQ(computer_.hasModem, 1);
    EXPECT_STREQ(personal_.company.GetCString(), "Acme");
    // No attachment block was written, so the pointer stays null; that is how a caller tells "no
    // attachment" from an empty one.
    EXPECT_EQ(attachment_, nullptr);

    ASSERT_TRUE(Load(FennickFileBuilder().Bug(3, "Freeze").End().Bytes()));
    EXPECT_STREQ(bug_.steps.GetCString(), "1. Open\n2. Crash");
    EXPECT_STREQ(bug_.component.GetCString(), "Editor");

    // A block version out of range ends that block's reader; the next tag is read where it stopped.
    ASSERT_TRUE(Load(FennickFileBuilder().Tag("binf").Short(4).End().Bytes()));
    // The load before this one left "Freeze" here, so the check also shows that the records start
    // afresh. The reader used up only the version, which puts the end tag next.
    EXPECT_TRUE(bug_.summary.IsEmpty());
}

TEST_F(FennickFileTest, MailAddressKindsOfOnlineServicesGainTheirDomain) {
    struct Case {
        int16_t kind;
        const char* address;
        const char* expectedAddress;
        int16_t expectedKind;
    };
    // The first row has blanks around the name, so it covers the trimming as well as the added
    // domain. The third shows that an address with an "@" is left alone although its kind is 6,
    // and kind 5 stands for the values that fall to the default, 3.
    const Case cases[] = {
        {6, "  jdoe ", "jdoe@compuserve.com", 1},
        {7, "jdoe", "jdoe@aol.com", 1},
        {6, "jdoe@elsewhere.org", "jdoe@elsewhere.org", 1},
        {1, "ann@x.org", "ann@x.org", 1},
        {8, "Ann Lee", "Ann Lee", 2},
        {2, "Ann Lee", "Ann Lee", 2},
        {5, "ann", "ann", 3},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Load(FennickFileBuilder().Person("Ann", "Lee", c.kind, c.address).End().Bytes()));
        EXPECT_STREQ(personal_.mailAddress.GetCString(), c.expectedAddress) << c.kind;
        EXPECT_EQ(personal_.mailKind, c.expectedKind) << c.kind;
    }
}

TEST_F(FennickFileTest, AttachmentsKeepTheirDataAndDatesOfTheFilesEpoch) {
    const std::string bytes(1000, 'x');
    ASSERT_TRUE(Load(FennickFileBuilder().Attachment("log.txt", bytes).End().Bytes()));
    ASSERT_NE(attachment_, nullptr);
    EXPECT_STREQ(attachment_->m_fileName.GetCString(), "log.txt");
    EXPECT_EQ(attachment_->m_fileSize, 1000);
    EXPECT_EQ(std::string(data_.begin(), data_.end()), bytes);
    // 0 is 1 January 1904, 00:00; 0xFFFFFFFF is not set.
    ASSERT_TRUE(attachment_->m_dateCreated.IsSet());
    // The constant is 695421 whole days of 86400 seconds, so the epoch falls exactly on a midnight
    // and a stored 0 must give it back unchanged.
    EXPECT_EQ(attachment_->m_dateCreated.GetSeconds(), kFennickEpochSeconds);
    EXPECT_EQ(attachment_->m_dateCreated.GetYear(), 1904);
    EXPECT_FALSE(attachment_->m_dateModified.IsSet());

    // With a length of 0 no bytes are read, yet the record is still handed over. The empty data
    // also shows that the 1000 bytes of the load before are gone.
    ASSERT_TRUE(Load(FennickFileBuilder().Attachment("empty.txt", "").End().Bytes()));
    ASSERT_NE(attachment_, nullptr);
    EXPECT_TRUE(data_.empty());
}

TEST_F(FennickFileTest, DamagedFilesAreRefusedWithTheirTexts) {
    struct Case {
        std::string bytes;
        int16_t kind;
        const char* logged;     // for folder and mail imports
        const char* errorText;  // for a client's upload
    };
    // A data length far beyond the file is refused before anything is allocated.
    const std::string hugeLength =
        FennickFileBuilder().Tag("ainf").Text("a").Short(0).Short(0).Long(0).Long(0).Long(0).Long(0).Long(5).Long(0x7FFFFFF0).Bytes();
    // The first file lacks its end tag, the second has a tag no reader knows, and the third claims
    // 0x7FFFFFF0 bytes where none remain. The files that start with "PK" fail at the magic, and
    // there the source kind decides: a folder import logs, a mail import stays silent and a client
    // request keeps the text.
    const Case cases[] = {
        {FennickFileBuilder().Bug(1, "x").Bytes(), FennickImportContext::kWatchedFolder,
         "Error importing Fennick file.  Fennick file bug.fnk is corrupt.", nullptr},
        {FennickFileBuilder().Tag("zzzz").End().Bytes(), FennickImportContext::kWatchedFolder,
         "Error importing Fennick file.  Fennick file bug.fnk is corrupt.", nullptr},
        {hugeLength, FennickImportContext::kWatchedFolder, "Fennick file bug.fnk is corrupt.", nullptr},
        {"PK\x03\x04 not a bug report", FennickImportContext::kWatchedFolder,
         "Error importing Fennick file.  Fennick file is not in a valid format.", nullptr},
        {"PK\x03\x04 not a bug report", FennickImportContext::kMailAttachment, nullptr, nullptr},
        {FennickFileBuilder().Bug(1, "x").Bytes(), FennickImportContext::kMailAttachment,
         "Error importing Fennick received as an email attachment.  Fennick file bug.fnk is corrupt.", nullptr},
        {"PK\x03\x04 not a bug report", FennickImportContext::kClientRequest, nullptr,
         "Error importing Fennick file.  Fennick file is not in a valid format."},
    };
    for (const Case& c : cases) {
        // Drops the entries of the case before, so that the count of 1 and the check for an empty
        // log concern this case alone.
        log_.Clear();
        EXPECT_FALSE(Load(c.bytes, c.kind));
        // Holds for the silent mail case too: the flag is set there without a text, which keeps
        // the catch from logging its general one.
        EXPECT_TRUE(context_->ErrorReported());
        if (c.logged != nullptr) {
            EXPECT_EQ(log_.Count(c.logged), 1) << log_.AllText();
        } else {
            EXPECT_TRUE(log_.Entries().empty()) << log_.AllText();
        }
        // Folder and mail imports leave this text empty because theirs goes to the log; only the
        // client request fills it.
        EXPECT_EQ(context_->GetErrorText(), c.errorText != nullptr ? c.errorText : "");
        // In the case with the huge length the record was already built, but the throw comes
        // before it is handed over.
        EXPECT_EQ(attachment_, nullptr);
    }
}

}  // namespace
