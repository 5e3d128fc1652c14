// Import and export on both real programs: a desktop-like client exports a
// project's records as an XML data file, checks and imports such files, and
// imports defects line by line from a text file.
#include <sys/socket.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messages/ax_import_export_messages.h"
#include "messages/ax_value_list_messages.h"
#include "model/defect.h"
#include "model/field_definition.h"
#include "model/record_kinds.h"
#include "model/reported_by.h"
#include "model/test_config.h"
#include "server/app/both_servers_test_helpers.h"
#include "server/db/project/project_database.h"
#include "testing/held_process.h"
#include "testing/temp_folder.h"
#include "testing/two_servers.h"

namespace {

using ax::testing::TrackerClient;
using ax::testing::TwoServersSetup;

// The custom text field "Notes" of the project: no maximum of its own.
constexpr int16_t kNotesField = 301;

// A project with the custom text field "Notes" and defects defects.
bool FillImportProject(const std::string& folder, int defects) {
    CAmbrixDatabase db;
    int32_t status = 1;
    bool repair = false;
    if (!db.Initialize(folder.c_str(), &status, true) || !db.OpenDatabaseTables(&repair)) return false;
    const int32_t type = ax::testing::FirstDefectTypeId(db);
    CAXFieldDefinitionList added;
    auto* notes = new CAXFieldDefinition();
    notes->m_EntityType = kRecordKindDefect;
    notes->m_FieldID = kNotesField;
    notes->m_FieldType = kFieldTypeEditBox;
    notes->m_FieldOpts = kFieldOptsString;
    notes->m_MaxSize = 0;
    notes->m_ShortName = "Notes";
    notes->m_LongName = "Notes";
    added.AddItem(notes);
    bool ok = type != 0 && db.SaveCustomFieldDefsList(kRecordKindDefect, &added, -1, 1 | 2 | 16, nullptr);
    if (ok && defects > 0) {
        CSystem config;
        config.m_name.Assign("Lab PC & \"friends\"");
        config.m_os.Assign("Linux");
        ok = db.SaveTestConfigRecord(&config) != -1;
    }
    for (int i = 1; i <= defects && ok; ++i) {
        CDefect defect;
        defect.m_summary.Assign(("Defect " + std::to_string(i) + " & <more> \xe9t\xe9").c_str());
        defect.m_enteredBy = 1;
        defect.m_dateEntered.SetDate(2004, 3, 7);
        defect.m_type = type;
        auto* found = new CReportedByRecord();
        found->m_foundBy = 1;
        found->m_dateFound.SetDate(2004, 3, 7);
        found->m_description.Assign("Line one\r\nLine two");
        defect.AddReportedBy(found, true);
        ok = db.SaveDefectRecord(&defect, true) != -1;
    }
    db.CloseDatabaseTables();
    db.UnitializeDatabaseTables();
    return ok;
}

class ImportExportE2ETest : public both_servers::BothServersTest {
protected:

    void Start(int defects, const char* folder = "servers") {
        if (servers_) EXPECT_TRUE(servers_->Stop());
        TwoServersSetup setup;
        setup.fillProject = [defects](const std::string& folder) { return FillImportProject(folder, defects); };
        StartServers(setup, folder);
        if (HasFatalFailure()) return;
        client_ = LogOn(servers_->Login(), servers_->Password());
    }

    struct Answer {
        uint8_t status = 255;
        std::string text;
        std::string file;
    };

    Answer Export(std::initializer_list<int32_t> tables, bool selected = false,
                  std::initializer_list<int32_t> ids = {}) {
        CAXRequestExportRecords request;
        request.m_selectedOnly = selected ? 1 : 0;
        if (tables.size() > 0) {
            request.m_tables.object = new CAdvDynamicArray();
            for (int32_t t : tables) request.m_tables.object->AppendValue(t);
        }
        if (ids.size() > 0) {
            request.m_records.object = new CAdvDynamicArray();
            for (int32_t id : ids) request.m_records.object->AppendValue(id);
        }
        auto answer = client_->Ask(request);
        Answer out;
        if (!answer) return out;
        out.status = answer->GetStatus();
        CAXString text;
        answer->GetMessageText(text);
        out.text = text.GetCString();
        if (auto* file = dynamic_cast<CAXRequestExportRecordsResp*>(answer.get()); file && out.status == 0)
            out.file = Slurp(file->GetLocalPath().GetCString());
        return out;
    }

    Answer Import(const std::string& bytes, bool validateOnly, bool numbers = false) {
        CAXRequestImportXMLFile request;
        request.SetLocalPath(Put("import.xml", bytes).c_str());
        request.SetFileName("import.xml");
        request.m_validateOnly = validateOnly ? 1 : 0;
        request.m_importNumbers = numbers ? 1 : 0;
        auto answer = client_->Ask(request);
        Answer out;
        if (!answer) return out;
        out.status = answer->GetStatus();
        CAXString text;
        answer->GetMessageText(text);
        out.text = text.GetCString();
        return out;
    }

    std::unique_ptr<TrackerClient> client_;
};

TEST_F(ImportExportE2ETest, ExportWritesTheRecordsInTheFixedFrameAndEscaped) {
    Start(3);
    const Answer all = Export({kRecordKindDefect, kRecordKindTestConfig, kRecordKindUser});
    ASSERT_EQ(all.status, 0) << all.text;
    // The frame, with the mark that this system wrote the file (its texts are exact).
    EXPECT_EQ(all.file.rfind("<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\"?>\r\n"
                             "<!DOCTYPE AmbrixData SYSTEM \"AmbrixData.dtd\">\r\n"
                             "<?ambrix-texts control-characters=\"U+E000\" line-ends=\"exact\"?>\r\n"
                             "<AmbrixData>\r\n",
                             0),
              0u);
    EXPECT_EQ(all.file.substr(all.file.size() - 13), "</AmbrixData>");
    // Test configurations come before users, users before defects, whatever the request's order.
    EXPECT_LT(all.file.find("<test-config>"), all.file.find("<user>"));
    EXPECT_LT(all.file.find("<user>"), all.file.find("<defect>"));
    EXPECT_NE(all.file.find("<summary>Defect 2 &amp; &lt;more&gt; &#233;t&#233;</summary>"), std::string::npos);
    EXPECT_NE(all.file.find("<name>Lab PC &amp; \"friends\"</name>"), std::string::npos);
    // Dates in the one form that reads back anywhere.
    EXPECT_NE(all.file.find("<date-found>3/7/2004</date-found>"), std::string::npos);
    EXPECT_EQ(all.file.find("<password"), std::string::npos) << "passwords stay on the server";
    // The file validates against the product's document type. Checked
    // against the project it came from, its test configurations and users
    // are there already: those would not be imported, which the status says.
    const Answer check = Import(all.file, true);
    EXPECT_EQ(check.status, kXmlImportRefusedStatus) << check.text;
    EXPECT_EQ(check.text.find("Error in file"), std::string::npos) << check.text;
    EXPECT_NE(check.text.find("as another Test Config(s) in the database and will not be imported"),
              std::string::npos)
        << check.text;
}

TEST_F(ImportExportE2ETest, ExportRequestsThatCannotBeServedSayWhy) {
    Start(0);
    const struct {
        Answer answer;
        const char* text;
    } cases[] = {
        {Export({}, true), "At least one table must be specified for export."},
        {Export({kRecordKindDefect, kRecordKindUser}, true, {1}), "More than one table was selected for exporting selected records."},
        {Export({kRecordKindDefect}, true), "No records were selected for export."},
        {Export({}), "No tables were selected to export."},
        {Export({kRecordKindDefect}), "There were no records to export."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.answer.status, 16) << c.text;
        EXPECT_EQ(c.answer.text, c.text);
        EXPECT_EQ(c.answer.file, "");
    }
}

const char* kHead = "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\"?>\r\n"
                    "<!DOCTYPE AmbrixData SYSTEM \"AmbrixData.dtd\">\r\n";

TEST_F(ImportExportE2ETest, ValidateOnlyListsTheAdditionsAnImportWouldMake) {
    Start(2);
    const std::string file = std::string(kHead) +
                             "<AmbrixData><defect><summary>New one</summary><priority>Urgent Now</priority>"
                             "<entered-by><last-name>Newman</last-name><first-name>Nora</first-name></entered-by>"
                             "<reported-by-record><found-by><last-name>Newman</last-name><first-name>Nora</first-name>"
                             "</found-by><computer-config type=\"standard\">Bench 9</computer-config>"
                             "</reported-by-record></defect></AmbrixData>";
    const Answer check = Import(file, true);
    EXPECT_EQ(check.status, 0);
    // A file holds defects as a project held them: one without the
    // project's required Type (as a mail or a bug-reporter file makes it)
    // is imported all the same.
    const Answer imported = Import(file, false);
    EXPECT_EQ(imported.text.find("could not be imported"), std::string::npos) << imported.text;
    EXPECT_NE(Export({kRecordKindDefect}).file.find("<summary>New one</summary>"), std::string::npos);
    EXPECT_NE(check.text.find("User \"Newman, Nora\" will be added to the database.\r\n"), std::string::npos)
        << check.text;
    EXPECT_EQ(check.text.find("User \"Newman, Nora\" will be added"), check.text.rfind("User \"Newman, Nora\" will be added"))
        << "the same person is announced once";
    EXPECT_NE(check.text.find("Test Config Bench 9 will be added to the database.\r\n"), std::string::npos);
    EXPECT_NE(check.text.find("name(s) will be added: Urgent Now\r\n"), std::string::npos) << check.text;
    EXPECT_EQ(check.text.find("%PRIO_LL%"), std::string::npos) << "label tokens are replaced";
}

TEST_F(ImportExportE2ETest, AFileThatBreaksTheDocumentTypeIsRefusedWithTheParsersMessage) {
    Start(1);
    const std::string file = std::string(kHead) + "<AmbrixData><defect><summary>x</summary><bogus/></defect>"
                                                  "</AmbrixData>";
    const Answer refused = Import(file, false);
    EXPECT_EQ(refused.status, kXmlImportRefusedStatus) << "no client takes it for a clean run";
    EXPECT_EQ(refused.text.rfind("Error in file import.xml, line 3, char", 0), 0u) << refused.text;
    EXPECT_NE(refused.text.find("Message: "), std::string::npos);
    const Answer after = Export({kRecordKindDefect});
    EXPECT_EQ(after.file.find("<summary>x</summary>"), std::string::npos) << "nothing was imported";

    // A file that is no XML document at all is refused the same way, with
    // the parser's reason, by the check and by the import.
    const struct {
        const char* what;
        std::string bytes;
    } unreadable[] = {
        {"an empty file", ""},
        {"a word", "hello"},
        {"a misspelt declaration", "<?xml veor1n=\"1.0\"?>\r\n<AmbrixData/>"},
        {"an unknown encoding", "<?xml version=\"1.0\" encoding=\"bogus-enc\"?>\r\n<AmbrixData/>"},
        {"a UTF-16 byte-order mark and one odd byte", "\xFF\xFE<"},
    };
    for (const auto& c : unreadable) {
        for (const bool validateOnly : {false, true}) {
            const Answer answer = Import(c.bytes, validateOnly);
            EXPECT_EQ(answer.status, kXmlImportRefusedStatus) << c.what;
            EXPECT_EQ(answer.text.rfind("Fatal Error in file import.xml", 0), 0u)
                << c.what << ": " << answer.text;
            EXPECT_NE(answer.text.find("\r\n  Message: "), std::string::npos)
                << c.what << ": " << answer.text;
        }
    }
    // A request whose file never arrived.
    CAXRequestImportXMLFile missing;
    missing.SetFileName("import.xml");
    auto answer = client_->Ask(missing);
    ASSERT_TRUE(answer) << client_->StatusText();
    CAXString text;
    answer->GetMessageText(text);
    EXPECT_EQ(answer->GetStatus(), kXmlImportRefusedStatus);
    EXPECT_EQ(std::string(text.GetCString() != nullptr ? text.GetCString() : "")
                  .rfind("Fatal Error in file import.xml", 0),
              0u)
        << text.GetCString();
    EXPECT_EQ(Export({kRecordKindDefect}).file, after.file) << "nothing was imported";
}

TEST_F(ImportExportE2ETest, ExternalEntitiesAreNeverFetched) {
    Start(0);
    const std::string secret = Put("secret.txt", "the secret words");
    const std::string file =
        "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\"?>\r\n"
        "<!DOCTYPE AmbrixData SYSTEM \"AmbrixData.dtd\" [<!ENTITY s SYSTEM \"" + secret +
        "\"><!ENTITY n SYSTEM \"http://127.0.0.1:9/x\">]>\r\n<AmbrixData><test-config><name>&s;&n;</name>"
        "</test-config></AmbrixData>";
    const Answer check = Import(file, true);
    EXPECT_EQ(check.text.find("secret words"), std::string::npos) << check.text;
    // A document type of its own choosing is not fetched either.
    const Answer other = Import("<?xml version=\"1.0\"?>\r\n<!DOCTYPE AmbrixData SYSTEM \"" + secret +
                                    "\">\r\n<AmbrixData/>",
                                true);
    EXPECT_EQ(other.text.find("secret words"), std::string::npos) << other.text;
}

// The carried parts of each defect and test configuration of an export, in
// file order: what an import reads back.
std::vector<std::string> Carried(const std::string& file) {
    static const char* const kept[] = {"<defect-number>", "<summary>",     "<date-entered>",  "<date-found>",
                                       "<description>",   "<last-name>",   "<first-name>",    "<priority>",
                                       "<name>",          "<operating-system>", "<custom-field-value"};
    std::vector<std::string> out;
    size_t at = 0;
    bool inCreatedOrModified = false;
    while ((at = file.find('<', at)) != std::string::npos) {
        const size_t end = file.find('>', at);
        const std::string tag = file.substr(at, end - at + 1);
        if (tag == "<created-by>" || tag == "<last-modified-by>") inCreatedOrModified = true;
        if (tag == "</created-by>" || tag == "</last-modified-by>") inCreatedOrModified = false;
        for (const char* k : kept) {
            if (inCreatedOrModified || tag.rfind(k, 0) != 0) continue;
            const size_t close = file.find('<', end);
            out.push_back(tag + file.substr(end + 1, close - end - 1));
        }
        at = end;
    }
    return out;
}

TEST_F(ImportExportE2ETest, ExportImportExportRoundTripsTheRecords) {
    Start(12, "first");
    const Answer original = Export({kRecordKindTestConfig, kRecordKindDefect});
    ASSERT_EQ(original.status, 0) << original.text;
    Start(0, "second");
    const Answer imported = Import(original.file, false, true);
    EXPECT_EQ(imported.status, 0);
    EXPECT_EQ(imported.text, "") << "a clean file imports without a word";
    const Answer again = Export({kRecordKindTestConfig, kRecordKindDefect});
    ASSERT_EQ(again.status, 0) << again.text;
    const std::vector<std::string> before = Carried(original.file);
    EXPECT_GT(before.size(), 12u * 4);
    EXPECT_EQ(Carried(again.file), before);
    // Importing the same numbers again is refused defect by defect.
    const Answer twice = Import(original.file, true, true);
    EXPECT_NE(twice.text.find("already exists in the database and will not be imported."), std::string::npos)
        << twice.text;
}

TEST_F(ImportExportE2ETest, TextImportMakesADefectPerLineAndSaysWhyALineFails) {
    Start(0);
    // Summary, description, found by, priority, reference, type.
    const std::vector<int32_t> mapping = {2, 54, 9, 5, 25, 4};
    int saved = 0;
    std::vector<std::string> refused;
    for (int i = 1; i <= 1000; ++i) {
        std::string line;
        if (i % 100 == 0)
            line = ",,\"Tester, jdoe\",Immediate,REF-" + std::to_string(i);  // neither summary nor description
        else if (i % 100 == 50)
            line = "No type " + std::to_string(i) + ",,\"Tester, jdoe\",Immediate";  // a required field missing
        else if (i % 3 == 0)
            line = ",\"Only a description, of line " + std::to_string(i) + "\",\"Tester, jdoe\",Before Beta,,Cosmetic";
        else
            line = "Summary " + std::to_string(i) + ",\"Text, with a comma\",\"Tester, jdoe\"," +
                   (i % 7 == 0 ? "Whenever" : "Immediate") + ",,Cosmetic";
        CAXRequestImportDefect request;
        for (int32_t m : mapping) request.m_columns.AppendValue(m);
        request.m_line.Assign(line.c_str());
        request.m_separator = ',';
        request.m_quoteMode = 1;
        auto answer = client_->Ask(request);
        ASSERT_TRUE(answer) << client_->StatusText();
        if (answer->GetStatus() == 0) {
            ++saved;
        } else {
            CAXString text;
            answer->GetMessageText(text);
            refused.push_back(text.GetCString());
        }
    }
    EXPECT_EQ(saved, 980);
    ASSERT_EQ(refused.size(), 20u);
    EXPECT_EQ(refused[0], "The following field(s) are required:\nType");
    EXPECT_EQ(refused[1], "Summary or Description not set");
    const Answer all = Export({kRecordKindDefect});
    EXPECT_NE(all.file.find("<summary>Summary 998</summary>"), std::string::npos);
    EXPECT_NE(all.file.find("<summary>Only a description, of line 999</summary>"), std::string::npos);
    EXPECT_NE(all.file.find("<description>Text, with a comma</description>"), std::string::npos);
    // A priority the list lacked was added once and used since.
    EXPECT_NE(all.file.find("<summary>Summary 14</summary>"), std::string::npos);
    EXPECT_NE(all.file.find("<priority>Whenever</priority>"), std::string::npos);
}

// Another session holds a value list for editing: an import that needs the
// list refuses the same way whether it reads a text line or an XML file,
// saying that a record lock could not be had, and stores nothing.
TEST_F(ImportExportE2ETest, AnImportThatCannotHaveItsValueListsSaysSoOnEitherRoad) {
    TwoServersSetup setup;
    setup.otherUsers = {both_servers::kSecondLogin};
    setup.fillProject = [](const std::string& folder) {
        std::string why;
        const bool ok = FillImportProject(folder, 0) &&
                        ax::testing::AddProjectUsers(folder, {both_servers::kSecondLogin}, 0, &why);
        EXPECT_TRUE(ok) << why;
        return ok;
    };
    StartServers(setup);
    client_ = LogOn(servers_->Login(), servers_->Password());
    auto other = LogOn(both_servers::kSecondLogin, servers_->PasswordOf(both_servers::kSecondLogin));
    CAXRequestGetFieldItemNameEditObjList edit;
    edit.m_listCode = AXFourCC("prod");
    auto held = other->Ask(edit);
    auto* list = dynamic_cast<CAXRequestGetFieldItemNameEditObjListResp*>(held.get());
    ASSERT_TRUE(list && list->GetStatus() == 0 && list->m_lock.object == nullptr) << other->StatusText();

    struct Case {
        const char* road;
        std::function<Answer()> import;
    };
    const Case cases[] = {
        {"text import",
         [&] {
             CAXRequestImportDefect request;
             for (int32_t column : {2, 3, 9, 4}) request.m_columns.AppendValue(column);
             request.m_line.Assign("Held list text,Product Held,\"Tester, jdoe\",Cosmetic");
             request.m_separator = ',';
             request.m_quoteMode = 1;
             auto answer = client_->Ask(request);
             Answer out;
             if (answer) {
                 out.status = answer->GetStatus();
                 out.text = both_servers::Str(answer->GetText());
             }
             return out;
         }},
        {"XML import",
         [&] {
             return Import("<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\"?>\r\n"
                           "<!DOCTYPE AmbrixData SYSTEM \"AmbrixData.dtd\">\r\n<AmbrixData><defect><summary>"
                           "Held list XML</summary><product>Product Held</product></defect></AmbrixData>\r\n",
                           false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        const Answer refused = c.import();
        EXPECT_EQ(refused.status, 16);
        EXPECT_EQ(refused.text, "Could not obtain record lock.");
    }
    const Answer all = Export({kRecordKindDefect});
    EXPECT_EQ(all.file.find("Held list"), std::string::npos) << "nothing was stored";
}

// How often text occurs in file.
size_t Occurrences(const std::string& file, const std::string& text) {
    size_t n = 0;
    for (size_t at = file.find(text); at != std::string::npos; at = file.find(text, at + text.size())) ++n;
    return n;
}

// A file that another program wrote (UTF-8, without the mark of this
// system's exports): a text the project's character set cannot hold refuses
// its record, which the answer names with the field (in the check and in the
// import alike), and nothing of the record is stored; its private-use
// characters are characters like any other; a text the import does not read
// refuses nothing; line ends become CR LF. A file with the mark reads its
// stand-ins as control bytes and keeps its line ends as they are.
TEST_F(ImportExportE2ETest, CharactersTheProjectCannotHoldRefuseTheirRecordNamingItAndTheField) {
    Start(0);
    const std::string person = "<last-name>Tester</last-name><first-name>jdoe</first-name>";
    // A defect of the project's type, entered and found by its user.
    auto defect = [&](const std::string& summary, const std::string& custom, const std::string& description,
                      const std::string& more = "") {
        return "<defect><summary>" + summary + "</summary><entered-by>" + person +
               "</entered-by><type>Cosmetic</type>" + custom + "<reported-by-record><found-by>" + person +
               "</found-by><description>" + description + "</description></reported-by-record>" + more +
               "</defect>\r\n";
    };
    const std::string emoji = "\xF0\x9F\x98\x80", cjk = "\xE4\xB8\xAD", privateUse = "\xEE\x80\x81";
    const std::string file =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE AmbrixData SYSTEM \"AmbrixData.dtd\">\r\n"
        "<AmbrixData>\r\n<user><full-name><last-name>Smiley" +
        emoji + "</last-name><first-name>Sam</first-name></full-name></user>\r\n" +
        defect("R1 emoji " + emoji, "", "x") +
        defect("R2 new type in front", "", "CJK " + cjk + " in the description") +
        defect("R3 private use " + privateUse, "", "x") +
        defect("R4 custom", "<custom-field-value field-name=\"Notes\" field-value=\"a " + emoji + "\"/>",
               "x") +
        defect(
            "R5 event", "", "x",
            "<defect-event><event-name>Comment</event-name><event-date>5/6/2024</event-date><event-author>" +
                person + "</event-author><notes>" + cjk + "</notes></defect-event>") +
        defect("K6 line ends", "", "one\ntwo\rthree\r\nfour",
               "<defect-status>" + emoji + "</defect-status>") +
        // A C1 control character is none of the code page's: not the euro sign its byte is there.
        defect("R7 C1 &#x80;", "", "x") + "</AmbrixData>";
    const std::string why = " cannot be stored in the project's character set (Windows-1252).\r\n";
    const std::vector<std::string> refusals = {
        "User #1 in the XML file %s imported: the character U+1F600 in \"full-name\"" + why,
        "Defect 1 in the XML file %s imported: the character U+1F600 in \"summary\"" + why,
        "Defect 2 in the XML file %s imported: the character U+4E2D in \"description\" of Reported By Record "
        "1" +
            why,
        "Defect 3 in the XML file %s imported: the character U+E001 in \"summary\"" + why,
        "Defect 4 in the XML file %s imported: the character U+1F600 in Custom Field \"Notes\"" + why,
        "Defect 5 in the XML file %s imported: the character U+4E2D in \"notes\" of Event 1" + why,
        "Defect 7 in the XML file %s imported: the character U+0080 in \"summary\"" + why,
    };
    for (const bool validateOnly : {true, false}) {
        const Answer answer = Import(file, validateOnly);
        EXPECT_EQ(answer.status, kXmlImportRefusedStatus);
        for (std::string line : refusals) {
            line.replace(line.find("%s"), 2, validateOnly ? "will not be" : "was not");
            EXPECT_NE(answer.text.find(line), std::string::npos) << line << "\n" << answer.text;
        }
        EXPECT_EQ(answer.text.find("K6"), std::string::npos) << answer.text;
    }
    const Answer stored = Export({kRecordKindDefect, kRecordKindUser});
    EXPECT_EQ(stored.file.find("<summary>R"), std::string::npos)
        << "a refused record stores nothing: " << stored.file;
    EXPECT_EQ(stored.file.find("Smiley"), std::string::npos) << stored.file;
    EXPECT_NE(stored.file.find("<description>one&#13;\ntwo&#13;\nthree&#13;\nfour</description>"),
              std::string::npos)
        << stored.file;

    // The same characters in a file this system wrote: the stand-in is the
    // control byte, and the line ends are kept.
    const std::string marked = std::string(kHead) +
                               "<?ambrix-texts control-characters=\"U+E000\" line-ends=\"exact\"?>\r\n"
                               "<AmbrixData>\r\n" +
                               defect("M1 stand-in &#57345; here", "", "a&#13;b\nc&#13;\nd") +
                               "</AmbrixData>";
    const Answer imported = Import(marked, false);
    EXPECT_EQ(imported.status, 0);
    EXPECT_EQ(imported.text, "");
    const std::string after = Export({kRecordKindDefect}).file;
    EXPECT_NE(after.find("<summary>M1 stand-in &#57345; here</summary>"), std::string::npos) << after;
    EXPECT_NE(after.find("<description>a&#13;b\nc&#13;\nd</description>"), std::string::npos) << after;

    // Only a mark whose own words say so makes the stand-ins bytes, and only
    // the first mark counts: with either of these the stand-in is a
    // character the project cannot hold.
    for (const char* marks : {"<?ambrix-texts control-characters=\"none\" was-control-characters=\"U+E000\" "
                              "was-line-ends=\"exact\"?>\r\n",
                              "<?ambrix-texts control-characters=\"none\"?>\r\n"
                              "<?ambrix-texts control-characters=\"U+E000\" line-ends=\"exact\"?>\r\n"}) {
        const Answer refused = Import(std::string(kHead) + marks + "<AmbrixData>\r\n" +
                                          defect("M2 &#57345;", "", "x") + "</AmbrixData>",
                                      false);
        EXPECT_NE(refused.text.find(
                      "Defect 1 in the XML file was not imported: the character U+E001 in \"summary\"" + why),
                  std::string::npos)
            << marks << "\n"
            << refused.text;
    }
    EXPECT_EQ(Export({kRecordKindDefect}).file.find("M2"), std::string::npos);
}

// The imports cut a text to its field's length; a text field without a
// maximum holds the 255 characters a record keeps.
TEST_F(ImportExportE2ETest, ImportsCutATextToItsFieldsLengthAndAFieldWithoutOneToTheRecords) {
    Start(0);
    const std::string long300(300, 'n'), kept = "field-value=\"" + std::string(255, 'n') + "\"";
    CAXRequestImportDefect request;
    for (int32_t m : {2, 4, 9, static_cast<int32_t>(kNotesField)}) request.m_columns.AppendValue(m);
    request.m_line.Assign(("Text line,Cosmetic,\"Tester, jdoe\"," + long300).c_str());
    request.m_separator = ',';
    request.m_quoteMode = 1;
    auto answer = client_->Ask(request);
    ASSERT_TRUE(answer) << client_->StatusText();
    CAXString text;
    answer->GetMessageText(text);
    EXPECT_EQ(answer->GetStatus(), 0) << text.GetCString();
    const std::string person = "<last-name>Tester</last-name><first-name>jdoe</first-name>";
    const Answer imported =
        Import(std::string(kHead) + "<AmbrixData><defect><summary>Xml file</summary><entered-by>" + person +
                   "</entered-by><type>Cosmetic</type>"
                   "<custom-field-value field-name=\"Notes\" field-value=\"" +
                   long300 + "\"/><reported-by-record><found-by>" + person +
                   "</found-by></reported-by-record></defect></AmbrixData>",
               false);
    EXPECT_EQ(imported.text, "");
    const std::string file = Export({kRecordKindDefect}).file;
    EXPECT_EQ(Occurrences(file, kept), 2u) << file;
}

TEST_F(ImportExportE2ETest, AClientsStopEndsAnXmlExportOrImportAfterTheRecordItIsAtAndSaysWhere) {
    constexpr int kDefects = 1000;
    Start(kDefects);
    CAXBackendServer& connection = client_->Connection();
    // A stop that already waits when the work begins ends it early: the
    // server is held until the request and the stop behind it lie in its
    // socket, so that it begins only with the stop there. A small request is
    // taken whole by the held server's kernel; a larger one waits in this
    // side's queue, the stop behind it.
    auto stoppedAtOnce = [&](CAXRequest& request, bool small) {
        std::unique_ptr<CAXRequestResponse> answer;
        CAXRequestStatusResponse stop;
        stop.SetSessionId(connection.GetSessionId());
        const int socket = connection.GetSocket()->GetHandle();
        const int queue = 4 << 20;
        EXPECT_EQ(::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &queue, sizeof queue), 0);
        {
            ax::testing::HeldProcess held(servers_->ServerPid());
            EXPECT_TRUE(held.Held());
            EXPECT_TRUE(connection.SendRequest(&request) && connection.GetSocket()->SendNotice(&stop))
                << client_->StatusText();
            if (small) EXPECT_TRUE(ax::testing::WaitUntilTaken(socket));
        }
        EXPECT_TRUE(connection.ReceiveResponse(&request, answer)) << client_->StatusText();
        return answer;
    };
    CAXRequestExportRecords exportAll;
    exportAll.m_tables.object = new CAdvDynamicArray();
    exportAll.m_tables.object->AppendValue(kRecordKindDefect);
    auto exported = stoppedAtOnce(exportAll, true);
    ASSERT_TRUE(exported);
    ASSERT_EQ(exported->GetStatus(), 0) << exported->GetText().GetCString();
    // When the server's reader of notices runs once the server goes on is
    // the scheduler's choice: the stop lands before the end, and the answer
    // names the record the file ends with.
    const std::string said = exported->GetText().GetCString();
    int upTo = 0;
    ASSERT_EQ(std::sscanf(said.c_str(), "The export was cancelled after record %d of 1000", &upTo), 1) << said;
    EXPECT_EQ(said, "The export was cancelled after record " + std::to_string(upTo) +
                        " of 1000: the file holds the records up to it.");
    EXPECT_GE(upTo, 1);
    EXPECT_LT(upTo, kDefects);
    auto* withFile = dynamic_cast<CAXRequestExportRecordsResp*>(exported.get());
    ASSERT_NE(withFile, nullptr);
    const std::string part = Slurp(withFile->GetLocalPath().GetCString());
    // The records up to the stop, in a whole document that imports as it is.
    EXPECT_EQ(Occurrences(part, "<defect>"), static_cast<size_t>(upTo));
    EXPECT_NE(part.find("<summary>Defect 1 &amp;"), std::string::npos);
    EXPECT_EQ(part.substr(part.size() - 13), "</AmbrixData>");
    EXPECT_EQ(Import(part, true).text, "");

    // A file written as another program writes it, a type the project lacks added on the way.
    constexpr int kRecords = 1000;
    std::string file = std::string(kHead) + "<AmbrixData>\r\n";
    for (int i = 1; i <= kRecords; ++i)
        file += "<defect><summary>Imported " + std::to_string(i) + "</summary><type>Imported kind</type></defect>\r\n";
    file += "</AmbrixData>\r\n";
    auto importRequest = [&](std::unique_ptr<CAXRequestImportXMLFile>& import) {
        import = std::make_unique<CAXRequestImportXMLFile>();
        import->SetLocalPath(Put("long import.xml", file).c_str());
        import->SetFileName("long import.xml");
        import->m_addMissingItems = 1;
    };
    std::unique_ptr<CAXRequestImportXMLFile> import;
    importRequest(import);
    auto early = stoppedAtOnce(*import, false);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->GetStatus(), 0);
    EXPECT_STREQ(early->GetText().GetCString(),
                 "The import was cancelled while the file was checked: nothing was imported.\r\n");

    // The client asks to stop as the server's first progress text comes
    // (the texts of the client's own file transfer aside); the import ends
    // after the record it is at, and the answer says which.
    importRequest(import);
    std::vector<std::string> texts;
    bool asked = false;
    std::unique_ptr<CAXRequestResponse> imported;
    connection.Transact(import.get(), imported, [&](CAXRequest* notice) {
        if (notice == nullptr) return;
        const std::string text = static_cast<CAXRequestResponse*>(notice)->GetText().GetCString();
        if (text.rfind("Processed ", 0) != 0) return;
        texts.push_back(text);
        if (asked) return;
        // Held while the stop goes, so that it lies in the server's socket
        // when it next looks, a few records on, and not at the file's end.
        ax::testing::HeldProcess held(servers_->ServerPid());
        asked = connection.AskToStop() && ax::testing::WaitUntilTaken(connection.GetSocket()->GetHandle());
    });
    EXPECT_TRUE(asked);
    ASSERT_TRUE(imported) << client_->StatusText();
    EXPECT_EQ(imported->GetStatus(), 0);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "Processed Defect #5 (5 of 1000 records)");
    int at = 0;
    ASSERT_EQ(std::sscanf(imported->GetText().GetCString(),
                          "The import was cancelled after record %d of 1000: the records after it were not imported.\r\n",
                          &at),
              1)
        << imported->GetText().GetCString();
    EXPECT_GE(at, 5);
    EXPECT_LT(at, kRecords);

    // Every record up to the stop is stored, none after it; a whole export
    // tells where it is every fifth record.
    CAXRequestExportRecords again;
    again.m_tables.object = new CAdvDynamicArray();
    again.m_tables.object->AppendValue(kRecordKindDefect);
    texts.clear();
    auto all = client_->Ask(again, texts);
    auto* allFile = dynamic_cast<CAXRequestExportRecordsResp*>(all.get());
    ASSERT_NE(allFile, nullptr) << client_->StatusText();
    EXPECT_STREQ(all->GetText().GetCString(), "");
    const std::string whole = Slurp(allFile->GetLocalPath().GetCString());
    EXPECT_EQ(Occurrences(whole, "<summary>Imported "), static_cast<size_t>(at));
    EXPECT_NE(whole.find("<summary>Imported " + std::to_string(at) + "</summary>"), std::string::npos);
    EXPECT_EQ(whole.find("<summary>Imported " + std::to_string(at + 1) + "</summary>"), std::string::npos);
    const int stored = kDefects + at;
    EXPECT_EQ(Occurrences(whole, "<defect>"), static_cast<size_t>(stored));
    std::vector<std::string> counts;
    for (const std::string& text : texts)
        if (text.rfind("Exporting record ", 0) == 0) counts.push_back(text);
    ASSERT_EQ(counts.size(), static_cast<size_t>(stored / 5));
    EXPECT_EQ(counts.front(), "Exporting record 5 of " + std::to_string(stored) + "...");
    EXPECT_EQ(counts.back(), "Exporting record " + std::to_string(stored / 5 * 5) + " of " + std::to_string(stored) + "...");
}

}  // namespace
