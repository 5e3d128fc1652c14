/*
 * Runs the folder import and the client upload against a real project cache in a temporary folder.
 * Files come from FennickFileBuilder and are dropped into the in folder or put down as an upload;
 * the results are then read back from the cache, the folders and the attachment archive. The tests
 * cover normal imports, refused files and writes stopped by a file size limit. Those on failures
 * compare counts taken before and after, to show that nothing is left behind or stored twice.
 */
#include "server/services/mail/fennick_import.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "model/attachment.h"
#include "model/defect.h"
#include "model/field_item_name.h"
#include "model/reported_by.h"
#include "model/test_config.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/cache/cache_locks.h"
#include "server/db/project/db_builder.h"
#include "server/services/mail/fennick_file_test_builder.h"
#include "server/services/mail/project_cache_test_helpers.h"
#include "testing/file_size_limit.h"
#include "testing/log_recorder.h"
#include "testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using ax::testing::FennickFileBuilder;

// Adds an in and an out folder to the project cache of the base class. The helpers take a read
// lock for each call and return copies or counts, so a test never holds the lock while an import
// runs.
class FennickImportTest : public mail_testing::ProjectCacheTest {
protected:
    void SetUp() override {
        ProjectCacheTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // tested here before its folder and cache are used.
        if (HasFatalFailure()) return;
        // Both names end in a slash because the tests append file names directly.
        in_ = dir_ + "/in/";
        out_ = dir_ + "/out/";
        fs::create_directories(in_);
        fs::create_directories(out_);
    }
    void Drop(const std::string& name, const std::string& bytes) {
        // Binary mode keeps the bytes as built. The temporary stream closes at the end of the
        // statement, so the file is complete when Drop returns.
        std::ofstream(in_ + name, std::ios::binary) << bytes;
    }
    // The defect saved last, copied out of the cache.
    std::unique_ptr<CDefect> LastDefect() {
        CNVDbCacheLock lock(cache_.get());
        if (!lock.ObtainReadLock() || cache_->GetDefects().GetCount() == 0) return nullptr;
        // Defects are counted from 1, so the count is also the index of the last one. The clone
        // stays valid after the lock ends and later imports change the table.
        const CDefect* last = cache_->GetDefects().GetDefect(cache_->GetDefects().GetCount());
        return std::unique_ptr<CDefect>(static_cast<CDefect*>(last->Clone()));
    }
    int32_t DefectCount() {
        CNVDbCacheLock lock(cache_.get());
        // A failed lock gives -1, which cannot be mistaken for an empty table.
        return lock.ObtainReadLock() ? cache_->GetDefects().GetCount() : -1;
    }
    std::unique_ptr<CUser> UserById(int32_t id) {
        CNVDbCacheLock lock(cache_.get());
        if (!lock.ObtainReadLock()) return nullptr;
        // Searches by record id, which is what a reported-by record keeps, and not by position.
        // Null means no such user or no lock.
        for (int32_t i = 1; i <= cache_->GetUsers().GetCount(); ++i) {
            const CUser* user = cache_->GetUsers().GetUser(i);
            if (user != nullptr && user->m_recordId == id) return std::unique_ptr<CUser>(static_cast<CUser*>(user->Clone()));
        }
        return nullptr;
    }
    int32_t UserCount() {
        CNVDbCacheLock lock(cache_.get());
        return lock.ObtainReadLock() ? cache_->GetUsers().GetCount() : -1;
    }
    // The name of the first value of a pick list.
    std::string FirstValue(const char* code) {
        CNVDbCacheLock lock(cache_.get());
        CFieldItemNameList* list = nullptr;
        if (!lock.ObtainReadLock()) return "";
        cache_->GetFieldItemList(list, AXFourCC("type"));
        (void)code;
        return list != nullptr && list->GetCount() > 0 ? list->GetName(1)->m_Descriptor.GetCString() : "";
    }
    size_t ArchiveFiles() {
        size_t n = 0;
        std::error_code error;
        // Without an Attach folder the iterator is at its end at once and the count is 0, so this
        // also works before the first attachment is archived.
        for (const auto& entry : fs::directory_iterator(cache_->GetDirectory() + "Attach", error)) {
            (void)entry;
            ++n;
        }
        return n;
    }

    std::string in_;
    std::string out_;
};

TEST_F(FennickImportTest, OnlyTheWaitingFileOfTheFolderBecomesADefectWithANewCustomer) {
    // Version 3 brings steps and a component along, the type is one that no list holds, and the
    // attachment has 1000 bytes to compare afterwards.
    const std::string report =
        FennickFileBuilder().Bug(3, "Crash on print", "NoSuchType").Computer().Person("Ann", "Lee", 1, "ann@x.org").Attachment("trace.log", std::string(1000, 't')).End().Bytes();
    Drop("a.fnk", report);
    // The magic in capitals is the mark of a file already imported, so this one must be passed
    // over and stay in place.
    Drop("old.fnk", FennickFileBuilder("FNKR").Bug(1, "done").End().Bytes());
    Drop("notes.txt", "hello");
    const int32_t users = UserCount();
    // Read before the import, as it is the number the new defect should carry as its reference.
    const int32_t sequence = cache_->GetNextSequenceNumber();

    EXPECT_EQ(ImportFennickFolder(cache_.get(), in_, out_, kFennickMoveFile), 1) << log_.AllText();
    EXPECT_FALSE(fs::exists(in_ + "a.fnk"));
    EXPECT_TRUE(fs::exists(in_ + "old.fnk"));
    EXPECT_TRUE(fs::exists(in_ + "notes.txt"));
    EXPECT_EQ(Slurp(out_ + "a.fnk").substr(0, 4), "FNKR") << "marked imported, then moved";

    auto defect = LastDefect();
    ASSERT_NE(defect, nullptr);
    EXPECT_STREQ(defect->m_summary.GetCString(), "Crash on print");
    EXPECT_EQ(defect->m_addLocation, 3);
    EXPECT_EQ(defect->m_type, 0);
    EXPECT_STREQ(defect->m_reference.GetCString(), std::to_string(sequence).c_str());
    ASSERT_EQ(defect->GetReportedByCount(), 1);
    const CReportedByRecord* record = defect->GetReportedByAt(1);
    // rfind with position 0 tests for a prefix: the note on the unknown type must open the
    // description, not merely occur in it.
    EXPECT_EQ(std::string(record->m_description.GetCString()).rfind("Type: NoSuchType\r\n", 0), 0u)
        << record->m_description.GetCString();
    EXPECT_NE(std::string(record->m_description.GetCString()).find("It crashed.\r\nTwice."), std::string::npos);
    // The builder writes a bare line feed between the steps; the import stores CR LF.
    EXPECT_STREQ(record->m_steps.GetCString(), "1. Open\r\n2. Crash");
    EXPECT_NE(std::string(record->m_otherHwSw.GetCString()).find("Operating System: Linux\r\n"), std::string::npos);
    ASSERT_EQ(record->GetAttachmentCount(), 1);
    const CFileAttachment* attachment = record->GetAttachmentAt(1);
    EXPECT_STREQ(attachment->m_fileName.GetCString(), "trace.log");
    // Compares the archived bytes as well as the name, which shows that the attachment record
    // points to the right file.
    EXPECT_EQ(Slurp(cache_->MakeAttachmentFilePath(attachment->m_archivedName.GetCString())), std::string(1000, 't'));

    EXPECT_EQ(UserCount(), users + 1);
    auto customer = UserById(record->m_foundBy);
    ASSERT_NE(customer, nullptr);
    EXPECT_STREQ(customer->FirstName.GetCString(), "Ann");
    EXPECT_EQ(customer->IsCustomer, 1);
    EXPECT_STREQ(customer->Company.GetCString(), "Acme");
    ASSERT_NE(customer->GetTestConfig(), nullptr);
    EXPECT_STREQ(customer->GetTestConfig()->m_os.GetCString(), "Linux");

    // The same reporter again: found, not made anew.
    Drop("b.fnk", report);
    EXPECT_EQ(ImportFennickFolder(cache_.get(), in_, out_, kFennickDeleteFile), 1);
    EXPECT_FALSE(fs::exists(in_ + "b.fnk"));
    EXPECT_EQ(UserCount(), users + 1);
    // record still points into the first clone, which defect keeps alive, so the two defects can
    // be compared.
    EXPECT_EQ(LastDefect()->GetReportedByAt(1)->m_foundBy, record->m_foundBy);
}

TEST_F(FennickImportTest, AKnownTypeIsSetAndAMoveIntoTheSameFolderLeavesTheFileMarked) {
    const std::string type = FirstValue("type");
    ASSERT_FALSE(type.empty());
    Drop("a.fnk", FennickFileBuilder().Bug(1, "typed", type).End().Bytes());
    std::string sameFolder = in_;
    for (char& c : sameFolder) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The out folder names the in folder in other letters: the file stays, marked.
    EXPECT_EQ(ImportFennickFolder(cache_.get(), in_.substr(0, in_.size() - 1), sameFolder, kFennickMoveFile), 1);
    EXPECT_EQ(Slurp(in_ + "a.fnk").substr(0, 4), "FNKR");
    auto defect = LastDefect();
    ASSERT_NE(defect, nullptr);
    EXPECT_NE(defect->m_type, 0);
    // A type found in the list is stored as an id and must leave no note in the description.
    EXPECT_EQ(std::string(defect->GetReportedByAt(1)->m_description.GetCString()).find("Type: "), std::string::npos);
}

TEST_F(FennickImportTest, AnUploadThatCannotBeReadAnswersWithTheReadersText) {
    const std::string path = Put("upload.tmp", "not a bug report at all");
    std::string error;
    EXPECT_FALSE(ImportFennickFileForRequest(cache_.get(), path.c_str(), 1, error, "mine.fnk"));
    // The reader's own message must reach the client unchanged through errorText.
    EXPECT_EQ(error, "Error importing Fennick file.  Fennick file is not in a valid format.");
    EXPECT_TRUE(log_.Entries().empty()) << "a client's upload answers; it does not log";
}

// A zero byte in a file's text would cut the text where the tables keep it:
// the reader takes it as a blank, so the whole text is stored.
TEST_F(FennickImportTest, AZeroByteInAFilesTextIsKeptAsABlankAndTheWholeTextStored) {
    // The length is given because a plain literal would end at the zero byte: 10 characters, the
    // zero and 15 more make 26.
    const std::string description("It crashed\0 and then some.", 26);
    const std::string path =
        Put("upload.tmp",
            FennickFileBuilder().Bug(1, std::string("zero\0byte", 9), "Crash", description).End().Bytes());
    std::string error;
    ASSERT_TRUE(ImportFennickFileForRequest(cache_.get(), path.c_str(), 1, error, "mine.fnk")) << error;
    auto defect = LastDefect();
    ASSERT_NE(defect, nullptr);
    EXPECT_EQ(std::string(defect->m_summary.GetCString()), "zero byte");
    // Two blanks are expected: one stands for the zero byte, the other was already in the text.
    EXPECT_NE(std::string(defect->GetReportedByAt(1)->m_description.GetCString())
                  .find("It crashed  and then some."),
              std::string::npos)
        << defect->GetReportedByAt(1)->m_description.GetCString();
}

// Whichever write a full disk stops, the file waits and is imported whole
// once there is room: one defect and one customer for its reporter, never a
// second one for the customer a failed import made or could not take back.
TEST_F(FennickImportTest, AFileTheFullDiskStoppedIsImportedOnceWithOneReporterWhenThereIsRoom) {
    int n = 0;
    // The sizes are collected once, before the first round, and used as limits one after another,
    // so that different files are the first unable to grow.
    for (const uintmax_t limit : ax::testing::FileSizesIn(cache_->GetDirectory())) {
        // A new name each round gives a new reporter, so exactly one more user is due every time.
        const std::string name = "Nr" + std::to_string(++n);
        Drop(name + ".fnk", FennickFileBuilder()
                                .Bug(1, "Full " + name)
                                .Person(name, "Reporter", 1, name + "@x.org")
                                .End()
                                .Bytes());
        const int32_t defects = DefectCount();
        const int32_t users = UserCount();
        {
            ax::testing::FileSizeLimit full(static_cast<rlim_t>(limit));
            // The result is not checked, since some limits may let the import through. In that
            // case the file is marked and moved, and the second run finds nothing to do.
            ImportFennickFolder(cache_.get(), in_, out_, kFennickMoveFile);
        }
        // Runs outside the block of the limit, so the writes have room again. Whether the first
        // run failed or not, both together must add one defect and one user.
        ImportFennickFolder(cache_.get(), in_, out_, kFennickMoveFile);
        EXPECT_EQ(DefectCount(), defects + 1) << "limit " << limit;
        EXPECT_EQ(UserCount(), users + 1) << "limit " << limit;
    }
}

// A file's date found reads as every road reads a date; one that names no
// day refuses the file, naming the field, and nothing of it is stored (its
// reporter neither).
TEST_F(FennickImportTest, ADateFoundThatNamesNoDayRefusesTheFileNamingTheField) {
    const int32_t defects = DefectCount();
    const int32_t users = UserCount();
    // A time without a day, a day that February lacks, a year of five digits and plain words: each
    // is text that gives no date.
    for (const char* date : {"13:30", "2/30/2024", "1/1/10000", "garbage"}) {
        const std::string path = Put("upload.tmp", FennickFileBuilder()
                                                       .Bug(3, "Dated", "Crash", "x", "Editor", date)
                                                       .Person("Dora", "Dated", 1, "dora@x.org")
                                                       .End()
                                                       .Bytes());
        std::string error;
        EXPECT_FALSE(ImportFennickFileForRequest(cache_.get(), path.c_str(), 1, error, "dated.fnk")) << date;
        EXPECT_EQ(error,
                  std::string("Error importing Fennick file.  The field \"Date Found\" holds a date; \"") +
                      date + "\" is none.");
    }
    // Checked after all four refusals together, so even one stored defect or customer would show.
    EXPECT_EQ(DefectCount(), defects);
    EXPECT_EQ(UserCount(), users);
    const std::string path = Put(
        "upload.tmp", FennickFileBuilder().Bug(3, "Dated", "Crash", "x", "Editor", "3/7/2004").End().Bytes());
    std::string error;
    ASSERT_TRUE(ImportFennickFileForRequest(cache_.get(), path.c_str(), 1, error, "dated.fnk")) << error;
    // Shows that a valid date in the same field passes, and that "3/7/2004" is read month first.
    EXPECT_EQ(LastDefect()->GetReportedByAt(1)->m_dateFound.GetDay(), 7);
}

TEST_F(FennickImportTest, AFailedSaveLeavesNoArchiveFileAndNoSequenceNumberBehind) {
    // The attachment has only 4 bytes, so it fits under the limit set below and can reach the
    // archive before the save fails; the test needs a file that has to be taken back.
    Drop("a.fnk", FennickFileBuilder().Bug(1, "will not save").Person("Zed", "Zulu", 1, "zed@x.org").Attachment("small.txt", "tiny").End().Bytes());
    const size_t archived = ArchiveFiles();
    const int32_t sequence = cache_->GetNextSequenceNumber();
    const int32_t defects = DefectCount();
    const int32_t users = UserCount();
    {
        // The project's tables cannot grow: the customer's and the defect's saves fail.
        ax::testing::FileSizeLimit full(4096);
        EXPECT_EQ(ImportFennickFolder(cache_.get(), in_, out_, kFennickMoveFile), 0);
    }
    EXPECT_EQ(DefectCount(), defects);
    EXPECT_EQ(UserCount(), users) << "the reporter's customer goes with the defect";
    // The archived attachment must be gone again, and below the next sequence number must be the
    // one seen before, so the failed import leaves no gap.
    EXPECT_EQ(ArchiveFiles(), archived);
    EXPECT_EQ(cache_->GetNextSequenceNumber(), sequence);
    // The mark is written only after a successful import, so the file still counts as waiting.
    EXPECT_TRUE(IsFennickFileWaiting((in_ + "a.fnk").c_str())) << "tried again at the next poll";
}

}  // namespace
