/*
 * Exercises a project cache against a real project folder on disk: loading, refusing to load,
 * closing, repairing and loading again. The fixture supplies the shared state: the cache in
 * cache_, the project folder in folder_ and its surroundings in dir_. Several tests save through
 * GetDatabase() and then call Open() again, so that what they find afterwards has come from the
 * project's files and not from the earlier cache object. Tests that count log messages create
 * their LogRecorder before the step that logs them. Where the default Open() does not fit, a test
 * builds its own cache or handle and calls Initialize directly.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/record_kinds.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/cache/cache_fixture_test_helpers.h"
#include "server/cache/project_cache_handle.h"
#include "server/db/project/db_builder.h"
#include "server/db/tables_left_for_repair.h"
#include "server/runtime/error_log.h"
#include "testing/dbf_bytes.h"
#include "testing/file_size_limit.h"
#include "testing/run_program.h"
#include "testing/temp_folder.h"

namespace {

using ax::server::cache::testing::LogRecorder;

// A project made with the defaults in a temporary folder, opened into a cache.
class CacheLoadTest : public ax::server::cache::testing::ProjectCacheTest {
protected:
    // The array reference accepts only literals of four characters plus the terminator, which is
    // what AXFourCC needs; a shorter or longer code does not compile. The result keeps two cases
    // apart: 0 is a list without entries, -1 means the cache handed back no list at all.
    int32_t PickListCount(const char (&code)[5]) {
        CFieldItemNameList* list = nullptr;
        cache_->GetFieldItemList(list, AXFourCC(code));
        return list == nullptr ? -1 : list->GetCount();
    }
    // The caller keeps ownership and passes get() to the save, so m_recordId can still be read
    // from the object afterwards and compared with the id a lookup finds.
    std::unique_ptr<CUser> NewUser(const char* first, const char* last, const char* login) {
        auto user = std::make_unique<CUser>();
        user->FirstName = first;
        user->LastName = last;
        user->LoginName = login;
        return user;
    }
    // Parent folders are made first because an ofstream creates a file but no directories. The
    // stream is a temporary, so it is flushed and closed when the statement ends and the text is
    // on hand for the next step.
    void WriteFile(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << text;
    }
};

TEST_F(CacheLoadTest, ADefaultProjectOpensWithEveryDefaultListLoaded) {
    ASSERT_TRUE(Open());
    EXPECT_TRUE(cache_->IsInitialized());
    EXPECT_EQ(cache_->GetDatabaseId(), 5);
    EXPECT_EQ(cache_->GetDirectory(), folder_);

    EXPECT_NE(cache_->GetUsers().FindByLoginName(CAXString("admin")), nullptr);
    ASSERT_NE(cache_->GetWorkflow().GetStates(), nullptr);
    EXPECT_GT(cache_->GetWorkflow().GetStates()->GetCount(), 0);
    EXPECT_GT(cache_->GetFieldDefinitions().GetCount(), 0);
    EXPECT_GT(cache_->GetEmailTemplates().GetCount(), 0);
    EXPECT_EQ(cache_->GetOptions().GetActualHoursFields().GetCount(), 1);
    // These four lists must come with entries. The four after them may be empty in a new project
    // but must exist: a count of 0 passes there, while the -1 of an absent list fails.
    EXPECT_GT(PickListCount("type"), 0);
    EXPECT_GT(PickListCount("prio"), 0);
    EXPECT_GT(PickListCount("sevr"), 0);
    EXPECT_GT(PickListCount("usta"), 0);
    EXPECT_GE(PickListCount("prod"), 0);
    EXPECT_GE(PickListCount("rpro"), 0);
    EXPECT_GE(PickListCount("comp"), 0);
    EXPECT_GE(PickListCount("vrsn"), 0);
    EXPECT_EQ(PickListCount("reso"), -1) << "not a list of the cache";

    CAdvDynamicArray ids;
    // The seed value tells a refill from an append: had the call added to the array, the count
    // below would be kLabelCount + 1.
    ids.AppendValue(99);
    cache_->GetSystemFieldIds(ids);
    EXPECT_EQ(ids.GetCount(), kLabelCount);
    EXPECT_EQ(ids.IndexOfValue(99), 0) << "the array is emptied first";

    // The lookup reads the cache's own lists.
    CAXLookup& lookup = cache_->GetLookup();
    // Addresses are compared, not contents, so a lookup working on a copy with the same users
    // would fail here.
    EXPECT_EQ(lookup.m_users.list, &cache_->GetUsers());
    EXPECT_EQ(lookup.GetPickList(AXFourCC("prio"))->GetCount(), PickListCount("prio"));
    EXPECT_EQ(lookup.m_workflow, &cache_->GetWorkflow());

    EXPECT_EQ(cache_->GetNextAttachmentNumber(), 1u);
    EXPECT_EQ(cache_->GetOptions().m_nextDefectNumber, 1);
}

TEST_F(CacheLoadTest, OpeningTwiceOrWithoutAProjectFails) {
    ASSERT_TRUE(Open());
    EXPECT_FALSE(cache_->Initialize(5, folder_.c_str(), false)) << "already initialised";
    EXPECT_TRUE(cache_->IsInitialized());

    CAmbrixDbCache second;
    // The id differs from the first cache's 5, so the refusal comes from the shared folder and not
    // from a repeated id.
    EXPECT_FALSE(second.Initialize(6, folder_.c_str(), false)) << "the first cache holds the project";
    // The refused attempts must leave the first cache usable, with its lists still loaded.
    EXPECT_NE(cache_->GetUsers().FindByLoginName(CAXString("admin")), nullptr);

    CAmbrixDbCache none;
    EXPECT_FALSE(none.Initialize(6, nullptr, false));
    CAmbrixDbCache tooLong;
    EXPECT_FALSE(tooLong.Initialize(6, (dir_ + "/" + std::string(240, 'x')).c_str(), false));
    EXPECT_FALSE(tooLong.IsInitialized());
}

TEST_F(CacheLoadTest, SavedRecordsAndNumbersAreFoundAgainAfterAReopen) {
    ASSERT_TRUE(Open());
    auto user = NewUser("Ada", "Lovelace", "ada");
    ASSERT_GT(cache_->GetDatabase().SaveUserRecord(user.get(), false), 0);
    CDefect defect;
    defect.m_addLocation = 1;
    ASSERT_NE(cache_->GetDatabase().SaveDefectRecord(&defect, true), -1);
    // The option runs ahead of the table: the reopened table follows it.
    cache_->GetOptions().m_nextDefectNumber = 40;
    // Only one defect is stored, so the 40 expected after the reopen can come only from this saved
    // option, not from counting on from the highest number in the table.
    ASSERT_TRUE(cache_->GetDatabase().SaveAXDbOptions(cache_->GetOptions()));

    ASSERT_TRUE(Open()) << "closed and opened again";
    int32_t id = 0;
    // Both names are given in another case than they were saved in (Ada, Lovelace), so this also
    // pins down that the search ignores case.
    ASSERT_TRUE(
        cache_->AttemptToFindUserIdByNameOrEmail(CAXString("ada"), CAXString("LOVELACE"), nullptr, id));
    EXPECT_EQ(id, user->m_recordId);
    bool exists = false;
    ASSERT_TRUE(cache_->DoesDefectNumberExist(defect.m_number, exists));
    EXPECT_TRUE(exists);
    EXPECT_EQ(cache_->GetDefects().GetCount(), 1);
    EXPECT_EQ(cache_->GetDatabase().GetNextDefectNumber(), 40u);
    EXPECT_EQ(cache_->GetOptions().m_nextDefectNumber, 40);
}

TEST_F(CacheLoadTest, ADamagedProjectIsRepairedFromItsLogOnce) {
    // The crash is played in a child process because this one has to live on and open the same
    // folder afterwards.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A server that dies while the project's tables are open for writing.
        CAmbrixDbCache dying;
        // A failed check in the child would not reach the parent's test result, so each step
        // reports through its own exit code: 2 for the open, 3 for the save. The parent prints the
        // code when it is not 0.
        if (!dying.Initialize(5, folder_.c_str(), false)) _exit(2);
        CUser user;
        user.FirstName = "Grace";
        user.LastName = "Hopper";
        if (dying.GetDatabase().SaveUserRecord(&user, false) <= 0) _exit(3);
        // _exit ends the process without running destructors, so the cache is never closed and its
        // tables stay as a crash leaves them. A plain return would close the project and leave
        // nothing to repair.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);

    LogRecorder log;
    ASSERT_TRUE(Open());
    EXPECT_EQ(log.Count("Database file was successfully recovered."), 1);
    int32_t id = 0;
    ASSERT_TRUE(
        cache_->AttemptToFindUserIdByNameOrEmail(CAXString("Grace"), CAXString("Hopper"), nullptr, id));
    EXPECT_GT(id, 0) << "the committed save survived the repair";
    ASSERT_TRUE(Open()) << "a repaired project opens cleanly again";
    // The recorder counts across both opens, so a total still at 1 proves that the second open ran
    // no repair.
    EXPECT_EQ(log.Count("Database file was successfully recovered."), 1);
}

// A table the open refuses for its header (it counts a row more than its
// file holds) is nothing a log repairs: the repair that runs repairs no
// table, and the log says the recovery could not fix the project, never that
// a repair succeeded.
TEST_F(CacheLoadTest, ATableRefusedForItsHeaderIsNeverReportedRepaired) {
    // Opening and closing first leaves a project in good order, so the changed row count is the
    // only damage the next open meets.
    ASSERT_TRUE(Open());
    Close();
    std::string said;
    ASSERT_EQ(ax::testing::RunProgram({"/usr/bin/python3", "-c", ax::testing::kAddDbfRowCountScript,
                                       folder_ + "USERS.AXT", "1"},
                                      &said),
              0)
        << said;
    LogRecorder log;
    EXPECT_FALSE(Open());
    EXPECT_EQ(log.Count("successfully"), 0) << "no repair succeeded";
    EXPECT_EQ(log.Count(kRepairCouldNotFixText), 1);
}

// The server's stop closes each project through its cache: rows a save
// committed that the disk then refuses (their transaction log took them) are
// named in the log, table by table, with the cause, and the tables keep them
// for the repair of the next open.
TEST_F(CacheLoadTest, AProjectClosedOnAFullDiskSaysWhichTablesItCouldNotWriteAndTheNextOpenRepairsThem) {
    ASSERT_TRUE(Open());
    auto user = NewUser("Katherine", "Johnson", "kj");
    // Saved before the limit is set, so the commit reaches the transaction log; only the later
    // write of the table is refused.
    ASSERT_GT(cache_->GetDatabase().SaveUserRecord(user.get(), false), 0);
    LogRecorder log;
    {
        // Nothing more fits: no file may grow past its first byte.
        ax::testing::FileSizeLimit full(1);
        // The limit lasts to the end of this block. Both the close and the destruction of the
        // cache happen inside it, so neither can write the rows after all, and the reopen below
        // runs without it.
        cache_->CloseDatabase();
        EXPECT_TRUE(cache_->GetDatabase().RanOutOfRoom());
        cache_.reset();
    }
    EXPECT_EQ(log.Count("Unable to write the USERS table to the disk because the disk is full: USERS."), 1);
    // A write past a file size limit fails with the system's "File too large" error, which stands
    // in here for the error of a disk that is really full.
    EXPECT_GE(log.Count(": File too large"), 1) << "the cause, as the system gave it";
    EXPECT_EQ(log.Count("Unable to write the DEFECTS table"), 0) << "a table without changes is written";

    ASSERT_TRUE(Open());
    EXPECT_EQ(log.Count("Database file was successfully recovered."), 1);
    int32_t id = 0;
    ASSERT_TRUE(cache_->AttemptToFindUserIdByNameOrEmail(CAXString("Katherine"), CAXString("Johnson"), nullptr, id));
    EXPECT_EQ(id, user->m_recordId);
}

TEST_F(CacheLoadTest, StyleSheetFilesOfTheProjectAreLoadedByKind) {
    WriteFile(folder_ + "StyleSheets/List/plain.xslt", "<x/>");
    WriteFile(folder_ + "StyleSheets/List/notes.txt", "not a sheet");
    WriteFile(folder_ + "StyleSheets/Trend/weekly.xslt", "<x/>");
    const std::string program = dir_ + "/prog/";
    WriteFile(program + "StyleSheets/List/plain.xslt", "<x/>");
    WriteFile(program + "StyleSheets/List/server.xslt", "<x/>");
    cache_ = std::make_unique<CAmbrixDbCache>();
    // The folder has to be set before Initialize, which loads the sheets; this is why the test
    // builds the cache itself and does not use Open().
    cache_->SetProgramFolder(program);
    ASSERT_TRUE(cache_->Initialize(5, folder_.c_str(), false));

    CStyleSheetList* list = cache_->GetStyleSheets(3);
    // Three .xslt files lie in the two List folders, but plain.xslt is in both and counts once,
    // and notes.txt is passed over: plain.xslt and server.xslt remain.
    ASSERT_EQ(list->GetCount(), 2);
    CStyleSheet* plain = list->FindByName(CAXString("plain.xslt"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->m_scope, kStyleScopeDatabase) << "the project's sheet wins over the server's";
    EXPECT_EQ(list->FindByName(CAXString("server.xslt"))->m_scope, kStyleScopeServer);
    EXPECT_EQ(cache_->GetStyleSheets(4)->GetCount(), 1);
    // A kind without any files still yields a list, an empty one, not null.
    EXPECT_EQ(cache_->GetStyleSheets(1)->GetCount(), 0);
}

TEST_F(CacheLoadTest, ArchivingCopiesTheFileUnderANewNameAndForgetsThePath) {
    ASSERT_TRUE(Open());
    const std::string source = dir_ + "/report.log";
    WriteFile(source, "contents");
    CFileAttachment attachment;
    attachment.SetLocalPath(CAXString(source.c_str()));
    ASSERT_TRUE(cache_->ArchiveAttachmentFile(attachment));
    // The name is the attachment number padded to eight digits. A new project starts at 1, which
    // gives 00000001.dat.
    EXPECT_STREQ(attachment.m_archivedName.GetCString(), "00000001.dat");
    std::ifstream copy(folder_ + "Attach/00000001.dat");
    std::string text;
    std::getline(copy, text);
    EXPECT_EQ(text, "contents");
    CAXString path;
    attachment.GetLocalPath(path);
    EXPECT_TRUE(path.IsEmpty());

    CFileAttachment missing;
    missing.SetLocalPath(CAXString((dir_ + "/gone").c_str()));
    // With no source file the call fails and assigns no name, yet the local path is cleared just
    // as after a success.
    EXPECT_FALSE(cache_->ArchiveAttachmentFile(missing));
    EXPECT_TRUE(missing.m_archivedName.IsEmpty());
    missing.GetLocalPath(path);
    EXPECT_TRUE(path.IsEmpty());
}

TEST_F(CacheLoadTest, UserSavesAreValidatedAgainstTheCachedUsers) {
    ASSERT_TRUE(Open());
    auto ada = NewUser("Ada", "Lovelace", "ada");
    ASSERT_GT(cache_->GetDatabase().SaveUserRecord(ada.get(), false), 0);
    // The user was saved through the database, so the project is loaded again to have the
    // validation work on a user list read from the tables.
    ASSERT_TRUE(Open());
    struct Case {
        int32_t id;
        const char* first;
        const char* last;
        const char* login;
        int32_t status;
    };
    // An id of -1 stands for a user not stored yet. "ADA" clashes with the login "ada" and "ada
    // LOVELACE" with the name pair, so both comparisons ignore case. The last two rows carry Ada's
    // own id: a record does not clash with itself, whether it is unchanged or gets a new last name
    // and login.
    const Case cases[] = {
        {-1, "Alan", "Turing", "alan", kUserSaveValid},
        {-1, "", "", "x", kUserSaveNameEmpty},
        {-1, "Alan", "Turing", "ADA", kUserSaveLoginInUse},
        {-1, "ada", "LOVELACE", "", kUserSaveNamePairInUse},
        {ada->m_recordId, "Ada", "Lovelace", "ada", kUserSaveValid},  // unchanged
        {ada->m_recordId, "Ada", "King", "ada2", kUserSaveValid},
    };
    for (const Case& c : cases) {
        auto user = NewUser(c.first, c.last, c.login);
        user->m_recordId = c.id;
        EXPECT_EQ(cache_->ValidateUserRecordForSave(*user), c.status) << c.first << " " << c.login;
    }
}

// Answers the load's user-list request with one global user, or fails it.
class FakeDirectory : public CCacheDirectoryLink {
public:
    // The request is counted before the answer is chosen, so refused requests count too. Null
    // plays a directory that does not answer.
    std::unique_ptr<CNVUserList> GetUserList() override {
        ++asked_;
        if (!answer_) return nullptr;
        auto list = std::make_unique<CNVUserList>();
        auto* global = new CNVUser();
        global->FirstName = "Ann";
        global->LastName = "Lee";
        global->LoginName = "ANN";
        list->Add(global);
        return list;
    }
    bool answer_ = true;
    int asked_ = 0;
};

TEST_F(CacheLoadTest, GlobalUsersOfTheDirectoryAreLinkedAtLoadWhenItAnswers) {
    ASSERT_TRUE(Open());
    auto user = NewUser("Old", "Name", "ann");
    // Marks the stored user as one the directory governs. Its login "ann" differs from the
    // directory's "ANN" only in case, and the two must still be matched.
    user->IsGlobal = 1;
    ASSERT_GT(cache_->GetDatabase().SaveUserRecord(user.get(), false), 0);

    FakeDirectory directory;
    SetCacheDirectoryLink(&directory);
    // Clears the link on every way out, including an ASSERT that returns early. Declared after
    // directory, it is destroyed first, so the link never points to a dead object.
    struct Unlink {
        ~Unlink() { SetCacheDirectoryLink(nullptr); }
    } unlink;
    directory.answer_ = false;
    EXPECT_TRUE(Open()) << "a directory that does not answer does not stop the load";
    EXPECT_EQ(cache_->GetGlobalUsers(), nullptr);
    EXPECT_STREQ(cache_->GetUsers().FindByLoginName(CAXString("ann"))->FirstName.GetCString(), "Old");

    directory.answer_ = true;
    ASSERT_TRUE(Open());
    // One request for each load since the link was set: the refused one and the answered one. The
    // first Open() ran before that and is not counted.
    EXPECT_EQ(directory.asked_, 2);
    ASSERT_NE(cache_->GetGlobalUsers(), nullptr);
    EXPECT_EQ(cache_->GetGlobalUsers()->GetCount(), 1);
    EXPECT_STREQ(cache_->GetUsers().FindByLoginName(CAXString("ann"))->FirstName.GetCString(), "Ann");
}

TEST_F(CacheLoadTest, TheServerDatabaseListOpensProjectsThroughTheFactory) {
    DbCacheFactory factory = MakeAmbrixCacheFactory(true, std::string());
    std::unique_ptr<CProjectCacheHandle> handle = factory();
    int32_t status = 1;
    ASSERT_TRUE(handle->Initialize(9, folder_.c_str(), true, &status));
    EXPECT_EQ(handle->GetDatabaseId(), 9);
    EXPECT_STREQ(handle->GetDatabaseFolder(), folder_.c_str());
    // The cast reaches GetCache(), which belongs to the concrete handle, and proves that the
    // factory made that type.
    auto* ours = dynamic_cast<CAmbrixProjectCacheHandle*>(handle.get());
    ASSERT_NE(ours, nullptr);
    EXPECT_TRUE(ours->GetCache().IsInitialized());
    handle->CloseDatabase();
}

}  // namespace
