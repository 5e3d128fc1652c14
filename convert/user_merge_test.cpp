// The match of a converted user against the directory's users and the merge
// that turns each project user into a directory user to store.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "convert/conversion_test_helpers.h"
#include "convert/user_merge.h"
#include "messages/directory/ds_password.h"
#include "model/person.h"
#include "model/user.h"

namespace {

// A directory list built from (login, first, last, address) rows.
struct Person {
    const char* login;
    const char* first;
    const char* last;
    const char* address;  // null: no e-mail entry
    // Rows leave this out unless they test deletion; a deleted user still takes up a position in
    // the list, and the search has to pass over it.
    bool deleted = false;
};

// Rows go in by order, so the first becomes GetUser(1); the tests name directory users by that
// position.
void Fill(CNVUserList& list, const std::vector<Person>& people) {
    for (const Person& person : people) {
        auto* user = new CNVUser();
        user->LoginName = person.login;
        user->FirstName = person.first;
        user->LastName = person.last;
        // Null and "" differ here: null leaves the user without any e-mail entry, while "" still
        // makes an entry whose address is empty.
        if (person.address != nullptr) user->SetPrimaryEmailAddress(CAXString(person.address));
        user->SetDeleted(person.deleted);
        list.AppendIfNotNull(user);
    }
}

// The manager keeps only a bare pointer to a project user and changes it in place, so the caller
// must hold the result until the merge and its checks are done.
std::unique_ptr<CUser> ProjectUser(const char* login, const char* first, const char* last, const char* address) {
    auto user = std::make_unique<CUser>();
    user->LoginName = login;
    user->FirstName = first;
    user->LastName = last;
    user->IsGlobal = 1;
    if (address != nullptr) user->SetPrimaryEmailAddress(CAXString(address));
    return user;
}

// The lower kind number wins wherever it stands in the list, and a later user replaces an earlier
// one of the same kind. In the first case position 2 matches by login alone (kind 2), but position
// 5 matches login and names (kind 1), so 5 is the answer.
TEST(UserMatchTest, TheStrongestMatchWinsAndTheLastOfEqualKinds) {
    struct Case {
        const char* name;
        std::vector<Person> directory;
        int32_t kind;
        int32_t position;  // 1-based; 0 none
    };
    const Case cases[] = {
        {"exact after a login-only match",
         {{"x", "A", "B", nullptr}, {"JDOE", "Other", "Name", nullptr}, {"y", "C", "D", nullptr}, {"z", "E", "F", nullptr},
          {"jdoe", "John", "Doe", nullptr}},
         1, 5},
        {"the later of two name matches", {{"a", "John", "Doe", nullptr}, {"b", "John", "Doe", nullptr}}, 3, 2},
        {"a name match after a last name/e-mail match",
         {{"a", "Jim", "Doe", "jd@example.org"}, {"b", "John", "Doe", nullptr}}, 3, 2},
        {"a last name/e-mail match after a name match",
         {{"b", "John", "Doe", nullptr}, {"a", "Jim", "Doe", "jd@example.org"}}, 3, 1},
        {"a login match beats a later name match", {{"JDoe", "J", "D", nullptr}, {"b", "John", "Doe", nullptr}}, 2, 1},
        {"first names differing in case are different", {{"q", "JOHN", "Doe", nullptr}}, 0, 0},
        {"deleted users never match", {{"jdoe", "John", "Doe", nullptr, true}}, 0, 0},
        {"an empty list", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CNVUserList directory;
        Fill(directory, c.directory);
        auto user = ProjectUser("jdoe", "John", "Doe", "jd@example.org");
        // Starts at a value that is no kind, so the cases expecting 0 also prove that FindMatch
        // writes the kind when it finds nobody.
        int32_t kind = -1;
        CNVUser* match = directory.FindMatch(*user, kind);
        EXPECT_EQ(kind, c.kind);
        // Compares pointers: the match has to be the list's own user, not an equal copy.
        EXPECT_EQ(match, c.position == 0 ? nullptr : directory.GetUser(c.position));
    }
}

TEST(UserMatchTest, AUserWithoutAddressMatchesAnEmptyAddressAndIsNotChanged) {
    CNVUserList directory;
    // Login and first name both differ, which leaves only the last name with the empty address to
    // match on, hence kind 4 below.
    Fill(directory, {{"other", "Jim", "Doe", ""}});
    CNVUser user;
    user.LoginName = "jdoe";
    user.FirstName = "John";
    user.LastName = "Doe";
    // Without this starting count of 0, the same check after the search would prove nothing.
    ASSERT_EQ(user.GetEmails().GetCount(), 0);
    int32_t kind = 0;
    EXPECT_EQ(directory.FindMatch(user, kind), directory.GetUser(1));
    EXPECT_EQ(kind, 4);
    // The search gave the user no address entry (which would make false conflicts later).
    EXPECT_EQ(user.GetEmails().GetCount(), 0);
}

class UserMergeTest : public ::testing::Test {
protected:
    // The iteration count is not part of the fixture and outlives it, so TearDown has to set 60000
    // for the tests that run afterwards; the low count makes each hash here cheap.
    void SetUp() override { SetPasswordHashIterations(1000); }
    void TearDown() override { SetPasswordHashIterations(60000); }

    // One item of the project user against the directory, settled and converted.
    CNVUser* Merge(CUser& project, int32_t action) {
        // The action only matters when the directory holds an exact match; with no match
        // MergeUsers accepts the project user as is. Null comes back unless there was exactly one
        // item and one resulting user, so callers assert on it before reading fields.
        std::vector<CUser*> users = {&project};
        manager.SetDatabaseText("/projects/rich/");
        EXPECT_TRUE(manager.BuildNVUserConflictList(directory, users));
        if (manager.GetItemCount() != 1) return nullptr;
        EXPECT_TRUE(manager.MergeUsers(output, action));
        return output.GetCount() == 1 ? output.GetUser(1) : nullptr;
    }
    // Both lists are declared before the manager and so are destroyed after it, as it points to
    // the directory list without owning it. The user Merge returns is looked up in output.
    CNVUserList directory;
    CNVUserList output;
    CNVUserConflictManager manager;
};

TEST_F(UserMergeTest, ANewDirectoryUserTakesThePasswordButNoReportNamesIt) {
    auto project = ProjectUser("new", "Nora", "New", "nora@example.org");
    project->Password = "Plain-Secret";
    project->Company = "Acme";  // not a customer: the company stays out
    // Nothing fills slot 0, yet the new user is expected to have a single entry, at position 1 of
    // its own list.
    project->SetPhoneNumber(1, CAXString("555"));
    project->Notes = "Old notes";
    CNVUser* made = Merge(*project, kMergeFillEmptyDirectoryFields);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->Password.GetCString(), "Plain-Secret");  // the directory hashes it when it stores it
    EXPECT_TRUE(made->Company.IsEmpty());
    EXPECT_EQ(made->IsGlobal, 1);
    // The text of kConvertedUserDirectoryRightsDenied written out, so a change of that constant
    // shows up here.
    EXPECT_STREQ(made->CommDenied.GetCString(), "1,2");
    ASSERT_EQ(made->GetPhoneNumbers().GetCount(), 1);
    EXPECT_STREQ(made->GetPhoneNumbers().GetAt(1)->Number.GetCString(), "555");
    const std::string notes = made->Notes.GetCString();
    // rfind from position 0 can only match at the very start, so this checks that the report
    // follows the old notes instead of replacing them.
    EXPECT_EQ(notes.rfind("Old notes", 0), 0u);
    EXPECT_NE(notes.find("This user was added to the directory server from the Ambrix database."), std::string::npos);
    EXPECT_NE(notes.find("Ambrix Password used"), std::string::npos);
    EXPECT_EQ(notes.find("Plain-Secret"), std::string::npos);
}

TEST_F(UserMergeTest, KeepingDirectoryDataMovesTheProjectAddressIntoTheReport) {
    Fill(directory, {{"jdoe", "John", "Doe", nullptr}});
    // The directory holds a hash and the project the plain text of the same password. Comparing
    // the two strings would always find a difference; the merge must check the plain text against
    // the hash, or the notes would report a change.
    directory.GetUser(1)->Password.Assign(HashPassword("Directory-Pw").c_str());
    auto project = ProjectUser("JDOE", "John", "Doe", "jd@example.org");
    project->Password = "Directory-Pw";
    CNVUser* merged = Merge(*project, kMergeKeepDirectoryData);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->m_recordId, directory.GetUser(1)->m_recordId);
    // The project user takes the directory's login and its (empty) address.
    EXPECT_STREQ(project->LoginName.GetCString(), "jdoe");
    CAXString address;
    project->GetPrimaryEmailAddress(address);
    EXPECT_TRUE(address.IsEmpty());
    EXPECT_EQ(project->GetPrimaryEmailType(), 1);
    const std::string notes = merged->Notes.GetCString();
    EXPECT_NE(notes.find("Email: Internet jd@example.org\r\n"), std::string::npos);
    EXPECT_EQ(notes.find("Password changed"), std::string::npos);
    // The directory list itself is left alone; the merged user is a copy.
    EXPECT_TRUE(directory.GetUser(1)->Notes.IsEmpty());
}

TEST_F(UserMergeTest, FillingEmptyFieldsKeepsTheDirectorysTwoNumbersAndReportsTheProjects) {
    Fill(directory, {{"jdoe", "John", "Doe", nullptr}});
    CNVUser& known = *directory.GetUser(1);
    for (const char* number : {"111", "222"}) {
        auto* phone = new CPhoneNumber();
        phone->Number = number;
        known.GetPhoneNumbers().Append(phone);
    }
    auto project = ProjectUser("jdoe", "John", "Doe", nullptr);
    project->SetPhoneNumber(0, CAXString("333"));
    // Type 3 is what the report line checked at the end prints as "Home".
    project->SetPhoneType(0, 3);
    CNVUser* merged = Merge(*project, kMergeFillEmptyDirectoryFields);
    ASSERT_NE(merged, nullptr);
    ASSERT_EQ(merged->GetPhoneNumbers().GetCount(), 2);
    EXPECT_STREQ(merged->GetPhoneNumbers().GetAt(1)->Number.GetCString(), "111");
    CAXString number;
    // The merge also works back on the project user: its 333 gives way to the directory's first
    // number and survives only in the notes.
    project->GetPhoneNumber(0, number);
    EXPECT_STREQ(number.GetCString(), "111");
    EXPECT_NE(std::string(merged->Notes.GetCString()).find("Phone Number: Home 333\r\n"), std::string::npos);
}

TEST_F(UserMergeTest, AnUnresolvedUsernameConflictFailsTheMergeWithItsLine) {
    Fill(directory, {{"jdoe", "Jane", "Other", nullptr}});
    auto project = ProjectUser("jdoe", "John", "Doe", nullptr);
    // The Merge helper expects MergeUsers to succeed, so this test builds the list itself and
    // keeps the item at hand to resolve later.
    std::vector<CUser*> users = {project.get()};
    ASSERT_TRUE(manager.BuildNVUserConflictList(directory, users));
    EXPECT_FALSE(manager.AreConflictsResolved());
    ax::testing::RecordingConversionHost host;
    // Set up only after the list is built, so the recorded text holds just what MergeUsers logs.
    CRunningConversion running(&host);
    EXPECT_FALSE(manager.MergeUsers(output, kMergeFillEmptyDirectoryFields));
    EXPECT_EQ(host.AllLines(), "Error: An error occurred merging users with the directory server database.\r\n");
    EXPECT_EQ(output.GetCount(), 0);
    // Edited values resolve it: a new directory user under the new login.
    manager.GetItem(1)->m_state = kResolutionEdited;
    manager.GetItem(1)->m_editedLogin = "jdoe2";
    manager.GetItem(1)->m_editedFirstName = "John";
    manager.GetItem(1)->m_editedLastName = "Doe";
    EXPECT_TRUE(manager.AreConflictsResolved());
    // The same manager runs again without rebuilding its list. The failed run left output empty,
    // so the count of 1 comes from this run alone.
    EXPECT_TRUE(manager.MergeUsers(output, kMergeFillEmptyDirectoryFields));
    ASSERT_EQ(output.GetCount(), 1);
    EXPECT_STREQ(output.GetUser(1)->LoginName.GetCString(), "jdoe2");
    EXPECT_STREQ(project->LoginName.GetCString(), "jdoe2");
    // The line end in the search text matters: without it "Username: jdoe2" would match as well,
    // and the test could not tell the old login from the new.
    EXPECT_NE(std::string(output.GetUser(1)->Notes.GetCString()).find("Username: jdoe\r\n"), std::string::npos);
}

}  // namespace

namespace {

// How the items of one database end, as the resolution dialogs see it: an
// exact match already takes its directory user's username, so a second
// user merged into that directory user, or edited onto a username another
// item ends with, would make two users of one username.
TEST(UserLoginUniquenessTest, ResolutionsThatWouldShareAUsernameAreFound) {
    CNVUserList directory;
    Fill(directory, {{"jdoe", "John", "Doe", nullptr}, {"kwhite", "Karl", "White", "kw@example.org"}});
    auto exact = ProjectUser("JDOE", "John", "Doe", nullptr);
    auto sameNames = ProjectUser("john", "John", "Doe", nullptr);
    auto lastNameEmail = ProjectUser("kate", "Kate", "White", "kw@example.org");
    auto unmatched = ProjectUser("mina", "Mina", "Minimal", nullptr);
    CNVUserConflictManager manager;
    // Items keep this order: 1 is the exact match with jdoe, 2 shares only the names of jdoe, 3
    // shares last name and e-mail with kwhite, 4 matches nobody.
    ASSERT_TRUE(manager.BuildNVUserConflictList(directory, {exact.get(), sameNames.get(), lastNameEmail.get(),
                                                            unmatched.get()}));
    CNVUserConflictItem* names = manager.GetItem(2);
    ASSERT_EQ(names->m_kind, kConflictName);
    EXPECT_EQ(manager.DirectoryUsers(), &directory);
    // Unresolved, each ends with a username of its own.
    EXPECT_EQ(manager.ResultingLogin(*manager.GetItem(1)), "jdoe");
    // An unresolved last name/e-mail conflict counts as accepted as is, so the item keeps its own
    // login instead of taking kwhite.
    EXPECT_EQ(manager.ResultingLogin(*manager.GetItem(3)), "kate");
    EXPECT_EQ(manager.FindSharedResultingLogin(), "");
    // Merged into the directory user the exact match takes.
    EXPECT_EQ(manager.OtherItemMergedInto(names, names->m_directoryUser), manager.GetItem(1));
    names->m_state = kResolutionMerged;
    // Items 1 and 2 now both take the login of the same directory user.
    EXPECT_EQ(manager.FindSharedResultingLogin(), "jdoe");
    // Edited onto another item's username (letter case aside), then onto a free one.
    names->m_state = kResolutionEdited;
    names->m_editedLogin = "KATE";
    // The item passed in is left out of the search; otherwise it would find itself, as it ends
    // with KATE too.
    EXPECT_EQ(manager.OtherItemWithLogin(names, "KATE"), manager.GetItem(3));
    // The shared login comes back as the earlier item spells it: KATE from item 2, not kate from
    // item 3.
    EXPECT_EQ(manager.FindSharedResultingLogin(), "KATE");
    // Changing the item is enough: the lookups work from its present state, with no rebuild of the
    // list.
    names->m_editedLogin = "johnny";
    EXPECT_EQ(manager.OtherItemWithLogin(names, "johnny"), nullptr);
    EXPECT_EQ(manager.FindSharedResultingLogin(), "");
}

}  // namespace
