/*
 * Runs directory exports and imports end to end against a real cache in a temporary folder,
 * checking status codes, exact message texts and the users that result. Each test gets a fresh
 * program folder holding the DTD and a newly initialized cache, which already contains one record,
 * "Administrator, System". Import bodies are built from small record strings, written to a file
 * and passed to the importer, whose progress texts collect in the fixture. Exports go the other
 * way, from a read-locked cache through a file into a string. Expected counts therefore include
 * the built-in administrator.
 */
#include "directory/server/ds_xml.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "messages/directory/ds_password.h"
#include "directory/server/ds_cache.h"
#include "directory/server/ds_sessions.h"
#include "messages/directory/ds_messages.h"
#include "model/person.h"
#include "server/db/db_fixture_test_helpers.h"
#include "testing/temp_folder.h"

namespace {

using ax::server::db::testing::LogCapture;

// The export test compares this byte for byte with the start of a written file, so the CRLFs and
// the missing line break after the root tag matter. Imports reuse it as a valid opening.
const char* const kHead =
    "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\"?>\r\n"
    "<!DOCTYPE NorvaneDirectoryServerData SYSTEM \"NorvaneDirectoryServerData.dtd\">\r\n"
    "<NorvaneDirectoryServerData>";
const char* const kTail = "</NorvaneDirectoryServerData>";

// Builds one record with last name before first name. Nothing is escaped, so arguments must
// already be valid XML text. A null login leaves the login-name element out, and extra is inserted
// as raw markup after it.
std::string Record(const char* kind, const char* last, const char* first, const char* login,
                   const char* extra = "") {
    std::string r = std::string("<") + kind + "><full-name><last-name>" + last + "</last-name><first-name>" +
                    first + "</first-name></full-name>";
    if (login != nullptr) r += std::string("<login-name>") + login + "</login-name>";
    return r + extra + "</" + kind + ">";
}

class DirectoryXmlTest : public ax::testing::TempFolderTest {
protected:
    // Runs once before the first test. The low iteration count makes each password hash cheap and
    // has to be set before a password is saved.
    static void SetUpTestSuite() {
        SetPasswordHashIterations(10);
        ASSERT_TRUE(StartXmlLibrary());
    }
    void SetUp() override {
        // The base class comes first because the paths below are built on its dir_.
        TempFolderTest::SetUp();
        program = dir_ + "/program";
        std::filesystem::create_directories(program);
        // Every test works on its own copy of the DTD, so a test may delete it without affecting
        // the others.
        std::filesystem::copy_file(AX_DIRECTORY_DTD, program + "/NorvaneDirectoryServerData.dtd");
        cache = std::make_unique<CDirectoryServerDbCache>();
        ASSERT_TRUE(cache->Initialize(dir_.c_str(), false));
    }
    // Wraps body in the standard head and tail unless whole is set, which is for tests that bring
    // their own declarations. The file is written anew on each call because an import deletes what
    // it reads. Texts in progress add up over several calls within one test.
    CDSXmlImportResult Import(const std::string& body, bool validateOnly = false, bool whole = false) {
        const std::string path = Put("upload.xml", whole ? body : std::string(kHead) + body + kTail);
        return ImportXMLFile(*cache, program, "users.xml", path.c_str(), validateOnly, true,
                             [&](const char* text) { progress.push_back(text); });
    }
    std::string Export(bool scramble, CDirectoryServerDbCache& from, int32_t* count = nullptr) {
        const std::string path = PathOf("export.xml");
        // Binary mode keeps the CRLF line ends exactly as the writer produces them on every
        // platform.
        FILE* file = std::fopen(path.c_str(), "wb");
        // The lock lives until the function returns, so it covers the whole time the writer reads
        // the user list.
        CDSDbCacheLock lock(&from);
        EXPECT_TRUE(lock.ObtainReadLock());
        CDSXMLOutputFile out(file, from.Users(), scramble);
        out.WriteProlog();
        const int32_t written = out.WriteUsers();
        out.WriteEnd();
        // Closing flushes the stdio buffer; reading the file back before this could miss its end.
        std::fclose(file);
        if (count) *count = written;
        return Slurp(path);
    }
    const CNVUser* Find(const char* login) { return cache->Users().FindByLoginName(CAXString(login)); }
    int32_t Count() { return cache->Users().GetCount(); }
    static bool Has(const CAXString& text, const char* part) {
        return strstr(text.GetCString(), part) != nullptr;
    }

    LogCapture log;
    std::string program;
    std::unique_ptr<CDirectoryServerDbCache> cache;
    std::vector<std::string> progress;
};

// Saves the customer before the user, so the order check below proves that the export groups by
// kind and does not follow the order of saving.
TEST_F(DirectoryXmlTest, ExportWritesUsersThenCustomersAndImportsBackElsewhere) {
    auto customer = std::make_unique<CNVUser>();
    customer->IsCustomer = 1;
    customer->FirstName.Assign("Cus");
    customer->LastName.Assign("Tomer & Co");
    ASSERT_EQ(cache->SaveUser(customer.get(), nullptr), 0);
    auto user = std::make_unique<CNVUser>();
    user->LoginName.Assign("ann");
    user->FirstName.Assign("Ann");
    user->LastName.Assign("Lee");
    user->Password.Assign("Secret9");
    user->Notes.Assign("line1\nline2");
    auto* phone = new CPhoneNumber();
    phone->Number.Assign("555");
    phone->TypeID = 5;
    user->GetPhoneNumbers().Append(phone);
    ASSERT_EQ(cache->SaveUser(user.get(), nullptr), 0);

    int32_t count = 0;
    const std::string plain = Export(false, *cache, &count);
    // Administrator, Ann and the customer make three.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(plain.rfind(kHead, 0), 0u);
    EXPECT_EQ(plain.substr(plain.size() - strlen(kTail)), kTail);
    EXPECT_LT(plain.find("<login-name>ann</login-name>"), plain.find("<customer>"));
    // Without scrambling the password element is still written, but empty, so a plain export
    // carries no passwords.
    EXPECT_NE(plain.find("\r\n\t<password encrypted=\"no\"></password>"), std::string::npos);
    EXPECT_NE(plain.find("<last-name>Tomer &amp; Co</last-name>"), std::string::npos);
    EXPECT_NE(plain.find("<primary-telephone-number type=\"mobile\">555</primary-telephone-number>"),
              std::string::npos);
    EXPECT_EQ(plain.find("Secret9"), std::string::npos);

    const std::string scrambled = Export(true, *cache);
    // A second directory takes the file whole, passwords included.
    ax::testing::TempFolder other("ax_dir2");
    // Declared after its folder, so the cache is destroyed before the folder is.
    CDirectoryServerDbCache second;
    ASSERT_TRUE(second.Initialize(other.Path().c_str(), false));
    const std::string path = other.Put("in.xml", scrambled);
    const auto result = ImportXMLFile(second, program, "in.xml", path.c_str(), false, true, nullptr);
    // Administrator exists in both: that one record is reported, the others go in.
    EXPECT_EQ(result.status, 255);
    EXPECT_TRUE(Has(result.errors, "\"Administrator, System\", in the XML file could not be imported."));
    EXPECT_FALSE(std::filesystem::exists(path));
    CDSDbCacheLock lock(&second);
    ASSERT_TRUE(lock.ObtainReadLock());
    // Saved as "ann" and found as "ANN": login names are looked up without regard to case.
    const CNVUser* ann = second.Users().FindByLoginName(CAXString("ANN"));
    ASSERT_NE(ann, nullptr);
    // The password was set as "Secret9", so this also shows that verification ignores case.
    EXPECT_TRUE(VerifyPassword("secret9", ann->Password.GetCString()));
    // The bare line feed saved above has become CRLF after the round trip.
    EXPECT_STREQ(ann->Notes.GetCString(), "line1\r\nline2");
    ASSERT_EQ(ann->GetPhoneNumbers().GetCount(), 1);
    // GetAt counts from 1. Type 5 went out as "mobile" and comes back as 5.
    EXPECT_EQ(ann->GetPhoneNumbers().GetAt(1)->TypeID, 5);
    // The second directory's own administrator plus the two imported records; the refused one
    // added nothing.
    EXPECT_EQ(second.Users().GetCount(), 3);
}

// Records 1 and 3 share a login, while "DUPX" merely begins with the same letters and must not
// count as a duplicate.
TEST_F(DirectoryXmlTest, DuplicatesInTheFileAreReportedAndValidationSavesNothing) {
    const std::string body = Record("user", "One", "A", "dup") + Record("user", "Two", "B", "DUPX") +
                             Record("user", "Three", "C", "dup");
    auto checked = Import(body, true);
    EXPECT_EQ(checked.status, 255);
    EXPECT_STREQ(
        checked.errors.GetCString(),
        "User #3, \"Three, C\", in the XML file has already been defined previously within the XML file and "
        "will not be imported.\r\n");
    // Just the built-in administrator, so validation stored nothing.
    EXPECT_EQ(Count(), 1);

    auto imported = Import(body);
    EXPECT_EQ(imported.status, 255);
    // In a saving import the clash surfaces as the cache's refusal of record 3, hence a different
    // text from validation.
    EXPECT_TRUE(Has(imported.errors,
                    "User #3, \"Three, C\", in the XML file could not be imported.  Error message is "
                    "\"The specified login name is already in use by another user or customer.\""));
    // The administrator and records 1 and 2; one refused record does not undo the others.
    EXPECT_EQ(Count(), 3);

    // Now every login is in the directory, in another case too.
    auto again = Import(Record("user", "Four", "D", "DUP"), true);
    EXPECT_TRUE(Has(again.errors,
                    "User #1 in the XML file has a conflicting Login Name of \"DUP\" with a User or "
                    "Customer already in the database."));
}

TEST_F(DirectoryXmlTest, ImportedUsersGetNoneOfTheDirectoryAdministrationRights) {
    auto result = Import(Record("user", "Imported", "Ivy", "ivy", "<password encrypted=\"no\">IvyPw123</password>"));
    ASSERT_EQ(result.status, 0) << result.errors.GetCString();
    ASSERT_NE(Find("ivy"), nullptr);
    EXPECT_STREQ(Find("ivy")->CommDenied.GetCString(), "1,2") << "the rights of a new user";
    // So the imported user may not log on to the directory's admin program.
    CDSConnectedProductTracker tracker;
    // The context holds plain pointers to the cache and the tracker, so both must outlive the
    // session.
    CDSSessionContext context;
    context.cache = cache.get();
    context.tracker = &tracker;
    context.programFolder = program;
    CDSAdminSession session(context);
    CDSRequestAdminLogon logon;
    logon.m_loginName.Assign("ivy");
    logon.m_password.Assign("IvyPw123");
    // The password is the one imported above, so status 135 comes from the missing right and not
    // from a wrong password.
    EXPECT_EQ(session.HandleRequest(logon)->GetStatus(), 135);
    EXPECT_FALSE(session.IsLoggedOn());
}

// Status 255 does not mean that nothing was saved: the record goes in with the first 32 of its 40
// characters as password, and the note is returned as an error text. The element has no encrypted
// attribute and is taken as plain text.
TEST_F(DirectoryXmlTest, LongPlainPasswordIsCutWithANote) {
    const std::string pw(40, 'p');
    auto result = Import(Record("user", "Long", "Pw", "longpw", ("<password>" + pw + "</password>").c_str()));
    EXPECT_EQ(result.status, 255);
    EXPECT_STREQ(
        result.errors.GetCString(),
        "The Password for the User #1 in the XML file is too long and has been truncated to a max length "
        "of 32.\r\n");
    const CNVUser* user = Find("longpw");
    ASSERT_NE(user, nullptr);
    EXPECT_TRUE(VerifyPassword(pw.substr(0, 32).c_str(), user->Password.GetCString()));
}

// With 21 records, texts come after 10 and 20 and none marks the end. Each appears once, so just
// one of the two import passes reports progress.
TEST_F(DirectoryXmlTest, ProgressEveryTenRecords) {
    std::string body;
    for (int i = 1; i <= 21; ++i) {
        const std::string n = std::to_string(i);
        body += Record("user", ("L" + n).c_str(), "F", ("u" + n).c_str());
    }
    auto result = Import(body);
    EXPECT_EQ(result.status, 0) << result.errors.GetCString();
    EXPECT_EQ(progress, (std::vector<std::string>{"Processed User #10", "Processed User #20"}));
}

TEST_F(DirectoryXmlTest, BadDeclarationsAndRefusalsBeforeParsing) {
    auto noDoctype = Import("<?xml version=\"1.0\"?><NorvaneDirectoryServerData/>", false, true);
    EXPECT_EQ(noDoctype.status, 255);
    EXPECT_STREQ(
        noDoctype.errors.GetCString(),
        "File \"users.xml\" has an invalid XML or DOCTYPE declaration. Please see documentation.\r\n");

    // The content is not XML, yet no parse error is expected, since each call below is answered
    // before parsing.
    const std::string path = Put("kept.xml", "x");
    auto withoutFile = ImportXMLFile(*cache, program, "kept.xml", "", false, true, nullptr);
    EXPECT_EQ(withoutFile.status, 16);
    auto refused = ImportXMLFile(*cache, program, "kept.xml", path.c_str(), false, false, nullptr);
    EXPECT_EQ(refused.status, 5);
    // Comes last because no later import in this test could find the DTD. Status 16 is also the
    // answer to an empty path, so the message text tells the two apart.
    std::filesystem::remove(program + "/NorvaneDirectoryServerData.dtd");
    auto noDtd = ImportXMLFile(*cache, program, "kept.xml", path.c_str(), false, true, nullptr);
    EXPECT_EQ(noDtd.status, 16);
    EXPECT_TRUE(Has(noDtd.errors, "NorvaneDirectoryServerData.dtd was not found."));
}

TEST_F(DirectoryXmlTest, HostileFilesReadNoOtherFileAndStayBounded) {
    const std::string secret = Put("secret.txt", "TOPSECRET");
    const std::string external = "<?xml version=\"1.0\"?>\r\n<!DOCTYPE NorvaneDirectoryServerData SYSTEM "
                                 "\"NorvaneDirectoryServerData.dtd\" "
                                 "[<!ENTITY leak SYSTEM \"file://" +
                                 secret + "\">]>\r\n<NorvaneDirectoryServerData>" +
                                 Record("user", "Leak", "Try", "leak", "<notes>&leak;</notes>") + kTail;
    auto leak = Import(external, false, true);
    // Either outcome for the record is accepted; what counts is that the other file's text reaches
    // neither the notes nor the messages.
    if (const CNVUser* user = Find("leak")) EXPECT_EQ(strstr(user->Notes.GetCString(), "TOPSECRET"), nullptr);
    EXPECT_EQ(strstr(leak.errors.GetCString(), "TOPSECRET"), nullptr);

    // Another DTD than the product's resolves to nothing, so nothing validates.
    const std::string otherDtd = Put("evil.dtd", "<!ELEMENT NorvaneDirectoryServerData ANY>");
    // This DTD allows any content in the root, so the empty root would be valid if it were loaded.
    // Status 255 shows that it was not.
    auto foreign = Import("<?xml version=\"1.0\"?><!DOCTYPE NorvaneDirectoryServerData SYSTEM \"" + otherDtd +
                              "\"><NorvaneDirectoryServerData/>",
                          false, true);
    EXPECT_EQ(foreign.status, 255);

    std::string laughs = "<?xml version=\"1.0\"?>\r\n<!DOCTYPE NorvaneDirectoryServerData SYSTEM "
                         "\"NorvaneDirectoryServerData.dtd\" "
                         "[<!ENTITY l0 \"lollollollollollollollollollol\">";
    // Each level refers ten times to the one below, so &l9; would expand to 10^9 copies of l0. The
    // import must end with an error and save no record.
    for (int i = 1; i <= 9; ++i)
        laughs += "<!ENTITY l" + std::to_string(i) + " \"" + std::string("&l") + std::to_string(i - 1) + ";" +
                  std::string("&l") + std::to_string(i - 1) + ";&l" + std::to_string(i - 1) + ";&l" +
                  std::to_string(i - 1) + ";&l" + std::to_string(i - 1) + ";&l" + std::to_string(i - 1) +
                  ";&l" + std::to_string(i - 1) + ";&l" + std::to_string(i - 1) + ";&l" +
                  std::to_string(i - 1) + ";&l" + std::to_string(i - 1) + ";\">";
    laughs += "]>\r\n<NorvaneDirectoryServerData>" +
              Record("user", "Laugh", "Billion", "lol", "<notes>&l9;</notes>") + kTail;
    auto bomb = Import(laughs, false, true);
    EXPECT_EQ(bomb.status, 255);
    EXPECT_EQ(Find("lol"), nullptr);
}

// The message names no record number, since the stray element belongs to none. The valid record
// before it does not hide the error.
TEST_F(DirectoryXmlTest, UnknownElementUnderTheRootIsInvalid) {
    auto result = Import(Record("user", "Ok", "First", "okfirst") + "<stranger/>", true);
    EXPECT_EQ(result.status, 255);
    EXPECT_TRUE(Has(result.errors, "An invalid element was found in the XML file.\r\n"));
}

}  // namespace

// The XML library keeps the root element declaration it makes for a document
// type declaration beyond the parser's life; that is its memory, not ours.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this hook by its unmangled name, hence extern "C". The pattern drops
    // each leak whose allocation stack passes through the library, so leaks made by calls into it
    // are not reported either.
    return "leak:libxerces-c\n";
}
