// The source-control integration of ambrix-client as its main() wires it,
// used as a user uses it (testing/qt/client_program_fixture.h) against both
// real servers and real tools: Debian's cvs behind a pserver with a password,
// and RCS files through the shipped "ComponentSoftware RCS" module,
// registered as a user registers it. The files are named as people name
// files (blanks, quotes, ";", "$()", "$", a leading "-", a backslash, which
// is a character of a name here and separates nothing); every operation
// works on the file chosen in the Source Code tab and on no other, and what
// the repository holds afterwards is read with the tools themselves (cvs's
// repository files with rlog).
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "client/shell/framework/command_ids.h"
#include "testing/qt/client_program_fixture.h"
#include "testing/run_program.h"
#include "testing/scc_tools.h"

namespace {

using namespace ax::client;

// The names of the files every test attaches, and one more that is only ever
// changed in the working folder (and must stay so).
const std::vector<std::string> kNames = {"a b.txt", "q\"uote.txt", "semi;colon.txt", "sub$(id).txt", "cost$.txt",
                                         "-l", "back\\slash.c"};
const char kBackslash[] = "back\\slash.c";
const char kBystander[] = "other.txt";

std::string FirstOf(const std::string& name) {
    return "first of " + name + "\n";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& text) {
    ::chmod(path.c_str(), 0644);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// rlog's view of an RCS file (a cvs repository's or a project's): the head
// revision, and its log message, empty when it cannot be read.
std::string Head(const std::string& rcsFile, std::string* message = nullptr) {
    std::string out;
    if (ax::testing::RunProgram({"/usr/bin/rlog", "-r", rcsFile}, &out) != 0) return "";
    const size_t head = out.find("head: ");
    const size_t date = out.find("\ndate: ");
    if (message != nullptr && date != std::string::npos) {
        const size_t start = out.find('\n', date + 1) + 1;
        *message = out.substr(start, out.find("\n=====", start) - start);
    }
    return head == std::string::npos ? "" : out.substr(head + 6, out.find('\n', head) - head - 6);
}

class SccProgramTest : public ax::testing::ClientProgramTest {
protected:
    // Picks the second entry of a drop-down (the first is "not set").
    bool PickSecond(const std::string& name, const char* in) {
        const QJsonArray items = client_->Read(name, in).value("items").toArray();
        return items.size() > 1 && client_->Select(name, items.at(1).toString().toStdString(), in);
    }
    // The sheet's next page, as Ctrl+Tab turns it, once its control shows.
    bool NextPageShows(const char* from, const char* control) {
        return client_->Keys("Ctrl+Tab", from, "modal") && client_->WaitFor([this, control](const QJsonObject&) {
                   return client_->Read(control, "modal").value("visible").toBool();
               });
    }
    std::vector<std::string> RowTexts(const std::string& name, const char* in, int column = 0) {
        std::vector<std::string> texts;
        for (const QJsonValue& row : client_->Read(name, in).value("rows").toArray())
            texts.push_back(row.toArray().at(column).toString().toStdString());
        return texts;
    }
    // Tools > SCC Integration... with the provider made current.
    void OpenSheetWith(const std::string& provider) {
        bool enabled = false;
        ASSERT_TRUE(client_->Command(kCmdSccIntegration, &enabled));
        ASSERT_TRUE(enabled);
        ASSERT_TRUE(client_->WaitForModal("ConfigureSCCISheet")) << client_->LastError();
        const std::vector<std::string> providers = RowTexts("2094", "modal");
        int row = 0;
        while (row < static_cast<int>(providers.size()) && providers[row] != provider) ++row;
        ASSERT_LT(row, static_cast<int>(providers.size())) << provider;
        ASSERT_TRUE(client_->Rows("2094", {row}, false, "modal")) << client_->LastError();
        ASSERT_TRUE(client_->Click("2102", "modal")) << client_->LastError();
        ASSERT_TRUE(client_->WaitFor([this, &provider](const QJsonObject&) {
            return client_->Read("1629", "modal").value("text").toString().toStdString() == provider;
        })) << client_->LastError() << client_->MessageText();
    }
    // The Project Paths page (from the page whose control is shown): the
    // tree's first folder, or the one that many levels below it (opened with
    // the arrow keys), becomes the project's path; OK closes the sheet.
    void AddProjectPathAndClose(const char* from, int levelsDown = 0) {
        ASSERT_TRUE(NextPageShows(from, "2096")) << client_->LastError();
        ASSERT_TRUE(client_->Rows("2096", {0}, false, "modal")) << client_->LastError();
        for (int level = 0; level < levelsDown; ++level) {
            ASSERT_TRUE(client_->Keys("Right", "2096", "modal")) << client_->LastError();
            ASSERT_TRUE(client_->Keys("Down", "2096", "modal")) << client_->LastError();
        }
        ASSERT_TRUE(client_->Click("2101", "modal")) << client_->LastError();
        ASSERT_TRUE(client_->WaitFor([this](const QJsonObject&) {
            return client_->Read("2097", "modal").value("rows").toArray().size() == 1;
        })) << client_->LastError();
        ASSERT_TRUE(client_->Click("1", "modal")) << client_->LastError();
        ASSERT_TRUE(client_->WaitForNoModal()) << client_->LastError();
    }
    // The first defect in its window, on the Source Code tab.
    void OpenDefectOnSourceCode() {
        ASSERT_TRUE(client_->Rows("1035", {0}, false, "mdi:Defects"));
        ASSERT_TRUE(client_->Keys("Ctrl+E"));
        ASSERT_TRUE(WaitForWindow("Edit Defect")) << client_->LastError();
        ASSERT_TRUE(client_->Select(std::to_string(kCtlPageTabs), "Source Code", "active")) << client_->LastError();
        ASSERT_TRUE(client_->WaitFor([this](const QJsonObject&) {
            return client_->Read("2082", "active").value("visible").toBool();
        })) << client_->LastError();
    }
    // Attach File: the project path's files of these names (*shown: every
    // name the dialog listed).
    void Attach(const std::vector<std::string>& names, std::vector<std::string>* shown = nullptr) {
        const int before = client_->Read("2082", "active").value("rows").toArray().size();
        ASSERT_TRUE(client_->Click("2087", "active")) << client_->LastError();
        ASSERT_TRUE(client_->WaitForModal("341")) << client_->LastError() << client_->MessageText();
        ASSERT_TRUE(client_->Rows("2111", {0}, false, "modal")) << client_->LastError();
        ASSERT_TRUE(client_->WaitFor([this](const QJsonObject&) {
            return !client_->Read("2113", "modal").value("rows").toArray().isEmpty();
        }, 30)) << ::testing::PrintToString(RowTexts("2111", "modal"));
        const std::vector<std::string> listed = RowTexts("2113", "modal");
        if (shown != nullptr) *shown = listed;
        std::vector<int> rows;
        for (const std::string& name : names)
            for (int row = 0; row < static_cast<int>(listed.size()); ++row)
                if (listed[row] == name) rows.push_back(row);
        ASSERT_EQ(rows.size(), names.size()) << ::testing::PrintToString(listed);
        ASSERT_TRUE(client_->Rows("2113", rows, false, "modal")) << client_->LastError();
        ASSERT_TRUE(client_->Click("1004", "modal")) << client_->LastError();
        ASSERT_TRUE(client_->Click("1", "modal")) << client_->LastError();
        ASSERT_TRUE(client_->WaitForNoModal()) << client_->LastError() << client_->MessageText();
        ASSERT_TRUE(client_->WaitFor([this, &names, before](const QJsonObject&) {
            return client_->Read("2082", "active").value("rows").toArray().size() ==
                   before + static_cast<int>(names.size());
        })) << client_->LastError();
    }
    // The Source Code tab's row of the file, -1 when it has none.
    int LinkRow(const std::string& file) {
        const std::vector<std::string> links = RowTexts("2082", "active");
        for (int row = 0; row < static_cast<int>(links.size()); ++row)
            if (links[row] == file) return row;
        return -1;
    }
    std::string LinkRevision(const std::string& file) {
        const int row = LinkRow(file);
        return row < 0 ? "" : RowTexts("2082", "active", 1)[row];
    }
    void Choose(const std::string& file) {
        const int row = LinkRow(file);
        ASSERT_GE(row, 0) << file << " in " << ::testing::PrintToString(RowTexts("2082", "active"));
        ASSERT_TRUE(client_->Rows("2082", {row}, false, "active")) << client_->LastError();
    }
    // A button of the tab whose dialog is answered with its OK (or Yes); the
    // question that follows, when one is given, is answered Yes.
    void Press(const char* button, const char* dialog, const std::string& question = std::string()) {
        ASSERT_TRUE(client_->Click(button, "active")) << client_->LastError();
        ASSERT_TRUE(client_->WaitForModal(dialog)) << client_->LastError() << client_->MessageText();
        ASSERT_TRUE(client_->Click("1", "modal")) << client_->LastError();
        if (!question.empty()) {
            EXPECT_EQ(client_->WaitForMessage(), question);
            ASSERT_TRUE(client_->Answer("Yes")) << client_->LastError();
        }
        ASSERT_TRUE(client_->WaitForNoModal()) << client_->LastError() << client_->MessageText();
    }
    // Check in & Fix with the comment, typed as a user types it, and the fix
    // event with the state and resolution the project asks for.
    void CheckInAndFix(const std::string& comment) {
        ASSERT_TRUE(client_->Click("2093", "active")) << client_->LastError();
        ASSERT_TRUE(client_->WaitForModal("342")) << client_->LastError() << client_->MessageText();
        ASSERT_TRUE(client_->Type("1018", comment, "modal")) << client_->LastError();
        ASSERT_TRUE(client_->Click("1019", "modal")) << client_->LastError();
        ASSERT_TRUE(client_->WaitForModal("448")) << client_->LastError() << client_->MessageText();
        ASSERT_TRUE(PickSecond("1023", "modal")) << client_->LastError();
        bool resolution = false;
        for (int field = 34080; field < 34100 && !resolution; ++field)
            resolution = PickSecond(std::to_string(field), "modal");
        ASSERT_TRUE(resolution) << "a drop-down among the custom fields";
        ASSERT_TRUE(client_->Click("1", "modal")) << client_->LastError();
        ASSERT_TRUE(client_->WaitForNoModal()) << client_->LastError() << client_->MessageText();
    }
    // Detach File of the one link: the others stay.
    void Detach(const std::string& file) {
        const int before = client_->Read("2082", "active").value("rows").toArray().size();
        Choose(file);
        Press("2092", "353");
        ASSERT_TRUE(client_->WaitFor([this, before](const QJsonObject&) {
            return client_->Read("2082", "active").value("rows").toArray().size() == before - 1;
        })) << client_->LastError();
        EXPECT_EQ(LinkRow(file), -1);
    }
    // History: the revisions the dialog lists for the chosen file.
    std::vector<std::string> History() {
        EXPECT_TRUE(client_->Click("2096", "active")) << client_->LastError();
        EXPECT_TRUE(client_->WaitForModal("360")) << client_->LastError() << client_->MessageText();
        const std::vector<std::string> revisions = RowTexts("2113", "modal");
        EXPECT_TRUE(client_->Click("2", "modal")) << client_->LastError();
        EXPECT_TRUE(client_->WaitForNoModal()) << client_->LastError();
        return revisions;
    }
    // Saves the defect with what the project requires; its window closes.
    void SaveDefect() {
        for (const char* required : {"1088", "1067"}) ASSERT_TRUE(PickSecond(required, "active")) << required;
        ASSERT_TRUE(client_->Click("1047", "active")) << client_->LastError();
        ASSERT_TRUE(client_->WaitFor([this](const QJsonObject& s) {
            return !s.contains("modal") && !WindowShown("Edit Defect");
        })) << client_->Log();
    }
    bool WindowShown(const std::string& titleStart) {
        for (const std::string& title : client_->WindowTitles())
            if (title.rfind(titleStart, 0) == 0) return true;
        return false;
    }
};

// CVS: a working copy of a pserver with a password. Check out (cvs's update)
// puts back the one file; Check in & Fix commits the one file with the
// comment as typed, its line break too; History lists the one file's
// revisions; Detach takes away the one link.
TEST_F(SccProgramTest, CvsWorksOnTheChosenFileWhateverItsNameWithTheCommentAsTyped) {
    ax::testing::CvsTestRepository repository;
    ASSERT_TRUE(repository.Init(PathOf("repo")));
    std::map<std::string, std::string> files{{kBystander, FirstOf(kBystander)}};
    for (const std::string& name : kNames) files[name] = FirstOf(name);
    // A folder "back" with a file "slash.c": another file than "back\slash.c".
    files["back/slash.c"] = FirstOf("back/slash.c");
    ASSERT_TRUE(repository.Import("mod", files, PathOf("scratch")));
    ASSERT_TRUE(repository.Checkout("mod", PathOf(""), "wc"));
    const std::string wc = PathOf("wc");
    ax::testing::CvsTestPserver pserver;
    std::string why;
    ASSERT_TRUE(pserver.Start(PathOf("repo"), "anna", "right one", dir_, &why)) << why;
    StartServers(ThreeDefects());
    StartAndLogOn();

    OpenSheetWith("CVS");
    ASSERT_TRUE(NextPageShows("2094", "2201")) << client_->LastError();
    ASSERT_TRUE(client_->Type("2201", wc, "modal")) << client_->LastError();
    ASSERT_TRUE(client_->Type("1629", pserver.RootFor("anna"), "modal")) << client_->LastError();
    ASSERT_TRUE(client_->Type("2101", "right one", "modal")) << client_->LastError();
    ASSERT_TRUE(client_->Click("1435", "modal")) << client_->LastError();
    EXPECT_EQ(client_->WaitForMessage(), "Your username and password have been validated!");
    ASSERT_TRUE(client_->Answer("OK"));
    ASSERT_TRUE(client_->WaitForModal("ConfigureSCCISheet")) << client_->LastError();
    AddProjectPathAndClose("2201");

    OpenDefectOnSourceCode();
    EXPECT_EQ(client_->Read("2093", "active").value("text").toString().toStdString(), "Commit");
    EXPECT_EQ(client_->Read("2088", "active").value("text").toString().toStdString(), "Check out");
    Attach(kNames);
    // The folder "back" below the working copy's in the tree holds only
    // "slash.c", which is attached beside "back\slash.c".
    ASSERT_TRUE(client_->Click("2087", "active")) << client_->LastError();
    ASSERT_TRUE(client_->WaitForModal("341")) << client_->LastError() << client_->MessageText();
    ASSERT_TRUE(client_->Rows("2111", {0}, false, "modal")) << client_->LastError();
    ASSERT_TRUE(client_->Keys("Right", "2111", "modal")) << client_->LastError();
    ASSERT_TRUE(client_->Keys("Down", "2111", "modal")) << client_->LastError();
    ASSERT_TRUE(client_->WaitFor([this](const QJsonObject&) {
        return RowTexts("2113", "modal") == std::vector<std::string>{"slash.c"};
    }, 30)) << ::testing::PrintToString(RowTexts("2113", "modal"));
    ASSERT_TRUE(client_->Rows("2113", {0}, false, "modal")) << client_->LastError();
    ASSERT_TRUE(client_->Click("1004", "modal")) << client_->LastError();
    ASSERT_TRUE(client_->Click("1", "modal")) << client_->LastError();
    ASSERT_TRUE(client_->WaitForNoModal()) << client_->LastError() << client_->MessageText();
    ASSERT_TRUE(client_->WaitFor([this](const QJsonObject&) { return LinkRow(PathOf("wc/back/slash.c")) >= 0; }))
        << ::testing::PrintToString(RowTexts("2082", "active"));
    EXPECT_GE(LinkRow(PathOf("wc/back\\slash.c")), 0);

    // Check out (update) of "cost$.txt" puts back that file alone.
    WriteFile(wc + "/cost$.txt", "scribbled\n");
    WriteFile(wc + "/" + kBystander, "mine, not for the repository\n");
    Choose(wc + "/cost$.txt");
    Press("2088", "135",
          "Local file " + wc + "/cost$.txt has been modified.  Do you wish to overwrite this file and lose all local "
          "changes?\n");
    EXPECT_EQ(ReadFile(wc + "/cost$.txt"), FirstOf("cost$.txt"));
    EXPECT_EQ(ReadFile(wc + "/" + kBystander), "mine, not for the repository\n");

    // Check in & Fix of "-l" commits "-l" alone, with the comment's line break.
    WriteFile(wc + "/-l", FirstOf("-l") + "fixed\n");
    Choose(wc + "/-l");
    CheckInAndFix("Fixes the option\nsecond line");
    ASSERT_TRUE(client_->WaitFor([&](const QJsonObject&) { return LinkRevision(wc + "/-l") == "1.2"; }))
        << client_->LastError() << client_->MessageText();
    std::string message;
    EXPECT_EQ(Head(PathOf("repo/mod/-l,v"), &message), "1.2");
    EXPECT_EQ(message, "Fixes the option\nsecond line");
    for (const std::string& name : kNames)
        if (name != "-l") EXPECT_EQ(Head(PathOf("repo/mod/" + name + ",v")), "1.1") << name;
    EXPECT_EQ(Head(PathOf("repo/mod/other.txt,v")), "1.1") << "the other change was not committed";

    // Check in of "back\slash.c": that file of the working folder, not a
    // "slash.c" in a folder "back".
    const std::string backslash = wc + "/" + kBackslash;
    WriteFile(backslash, FirstOf(kBackslash) + "fixed\n");
    Choose(backslash);
    Press("2093", "342");
    ASSERT_TRUE(client_->WaitFor([&](const QJsonObject&) { return LinkRevision(backslash) == "1.2"; }))
        << client_->LastError() << client_->MessageText();
    EXPECT_EQ(Head(PathOf("repo/mod/back\\slash.c,v")), "1.2");
    EXPECT_EQ(Head(PathOf("repo/mod/-l,v")), "1.2");
    for (const std::string& name : kNames)
        if (name != "-l" && name != kBackslash) EXPECT_EQ(Head(PathOf("repo/mod/" + name + ",v")), "1.1") << name;

    // History of "sub$(id).txt": its own revisions.
    Choose(wc + "/sub$(id).txt");
    EXPECT_EQ(History(), (std::vector<std::string>{"1.1", "1.1.1.1"}));

    Detach(wc + "/semi;colon.txt");

    // The working copy moves onto a branch, and the trunk removes "a b.txt"
    // meanwhile: cvs keeps its RCS file in the Attic. Commit of "a b.txt" on
    // the branch is done (no error) and records the branch's new revision.
    ASSERT_EQ(ax::testing::RunCvs({"tag", "-b", "br"}, wc), 0);
    ASSERT_EQ(ax::testing::RunCvs({"update", "-r", "br"}, wc), 0);
    ASSERT_TRUE(repository.Checkout("mod", PathOf(""), "trunk"));
    ASSERT_EQ(ax::testing::RunCvs({"remove", "-f", "a b.txt"}, PathOf("trunk")), 0);
    ASSERT_EQ(ax::testing::RunCvs({"commit", "-m", "gone from the trunk"}, PathOf("trunk")), 0);
    pserver.GiveRepositoryBack();
    WriteFile(wc + "/a b.txt", FirstOf("a b.txt") + "on the branch\n");
    Choose(wc + "/a b.txt");
    ASSERT_TRUE(client_->Click("2093", "active")) << client_->LastError();
    ASSERT_TRUE(client_->WaitForModal("342")) << client_->LastError() << client_->MessageText();
    ASSERT_TRUE(client_->Type("1018", "Fixed on the branch", "modal")) << client_->LastError();
    ASSERT_TRUE(client_->Click("1", "modal")) << client_->LastError();
    ASSERT_TRUE(client_->WaitFor([&](const QJsonObject& s) {
        return s.contains("modal") || LinkRevision(wc + "/a b.txt") == "1.1.1.1.2.1";
    })) << client_->LastError();
    EXPECT_EQ(client_->MessageText(), "");
    EXPECT_EQ(LinkRevision(wc + "/a b.txt"), "1.1.1.1.2.1");
    std::string log;
    ASSERT_EQ(ax::testing::RunCvs({"log", "-r1.1.1.1.2.1", "a b.txt"}, wc, &log), 0) << log;
    EXPECT_NE(log.find("Fixed on the branch"), std::string::npos) << log;
    EXPECT_NE(log.find("Attic/a b.txt,v"), std::string::npos) << log;

    // Saved, the defect keeps its links (the names', the one detached out,
    // and "back/slash.c"), and the new revisions.
    SaveDefect();
    OpenDefectOnSourceCode();
    ASSERT_TRUE(client_->WaitFor([this](const QJsonObject&) {
        return client_->Read("2082", "active").value("rows").toArray().size() == static_cast<int>(kNames.size());
    })) << client_->LastError();
    EXPECT_EQ(LinkRevision(wc + "/-l"), "1.2");
    EXPECT_EQ(LinkRevision(wc + "/a b.txt"), "1.1.1.1.2.1");
    ASSERT_TRUE(client_->Select(std::to_string(kCtlPageTabs), "Workflow", "active")) << client_->LastError();
    bool fixed = false;
    for (const QJsonValue& row : client_->Read("1085", "active").value("rows").toArray())
        for (const QJsonValue& cell : row.toArray()) fixed = fixed || cell.toString() == QLatin1String("Fix");
    EXPECT_TRUE(fixed) << "the fix event came with the check-in";
}

// RCS through the shipped module, registered in the machine's registry as a
// user does it (two value files): Make Current, the project folder chosen
// with the module's own folder picker, then check out, Check in & Fix,
// Undo Check out, History and Detach, each on the chosen file alone.
TEST_F(SccProgramTest, RcsThroughTheShippedModuleWorksOnTheChosenFileWhateverItsName) {
    const std::string project = PathOf("proj");
    ASSERT_EQ(::mkdir(project.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((project + "/RCS").c_str(), 0755), 0);
    std::vector<std::string> all = kNames;
    all.push_back(kBystander);
    // Names that end in "." or hold a tab, beside the file "y".
    const std::vector<std::string> dotted = {"y.", "...", "tab\tname.c"};
    all.insert(all.end(), dotted.begin(), dotted.end());
    for (const std::string& name : all) {
        WriteFile(project + "/" + name, FirstOf(name));
        std::string out;
        // As RCS's own user would check the files in (ci runs in the project folder).
        ASSERT_EQ(ax::testing::RunProgram({"/bin/sh", "-c", "cd \"$1\" && ci -q -u -t-initial \"./$2\"", "ci",
                                            project, name},
                                           &out),
                  0)
            << name << ": " << out;
    }
    // "y", with a second revision, which "y." has not.
    WriteFile(project + "/y", FirstOf("y"));
    std::string twice;
    ASSERT_EQ(
        ax::testing::RunProgram({"/bin/sh", "-c",
                                 "cd \"$1\" && ci -q -u -t-initial ./y && co -q -l ./y && echo more >> y && "
                                 "ci -q -u -msecond ./y",
                                 "ci", project},
                                &twice),
        0)
        << twice;
    // The module registered as README says: its key names the file, the list of
    // installed providers names the key.
    const std::string machine = PathOf("registry") + "/machine/Software";
    const std::string key = machine + "/Norvane Software/SCC Providers/ComponentSoftware RCS";
    std::string made;
    ASSERT_EQ(ax::testing::RunProgram(
                  {"/bin/mkdir", "-p", key, machine + "/SourceCodeControlProvider/InstalledSCCProviders"}, &made),
              0)
        << made;
    std::ofstream(key + "/.values") << "string\tSCCServerPath\t" << AX_SCC_RCS_MODULE << "\n";
    std::ofstream(machine + "/SourceCodeControlProvider/InstalledSCCProviders/.values")
        << "string\tComponentSoftware RCS\tSoftware/Norvane Software/SCC Providers/ComponentSoftware RCS\n";
    StartServers(ThreeDefects());
    StartAndLogOn();

    OpenSheetWith("ComponentSoftware RCS");
    ASSERT_TRUE(NextPageShows("2094", "1629")) << client_->LastError();
    ASSERT_TRUE(client_->Click("1008", "modal")) << client_->LastError();
    ASSERT_TRUE(client_->WaitFor([this](const QJsonObject& s) {
        return s.value("modal").toObject().value("class").toString() == QLatin1String("QFileDialog");
    })) << client_->LastError();
    ASSERT_TRUE(client_->Type("fileNameEdit", project, "modal")) << client_->LastError();
    ASSERT_TRUE(client_->Keys("Return", "fileNameEdit", "modal")) << client_->LastError();
    ASSERT_TRUE(client_->WaitFor([&](const QJsonObject&) {
        return client_->Read("1629", "modal").value("text").toString().toStdString() == project;
    })) << client_->LastError() << client_->MessageText();
    // The tree starts at the top folder: down to the project's own.
    AddProjectPathAndClose("1629", static_cast<int>(std::count(project.begin(), project.end(), '/')) - 1);

    OpenDefectOnSourceCode();
    Attach(kNames);

    // Check out of "-l" locks "-l" alone.
    Choose(project + "/-l");
    Press("2089", "137");
    ASSERT_TRUE(client_->WaitFor([&](const QJsonObject&) {
        const int row = LinkRow(project + "/-l");
        return row >= 0 && !RowTexts("2082", "active", 3)[row].empty();
    })) << client_->LastError();
    for (const std::string& name : kNames)
        if (name != "-l") EXPECT_TRUE(RowTexts("2082", "active", 3)[LinkRow(project + "/" + name)].empty()) << name;

    // Check in & Fix of "-l": a new revision of "-l" alone, the comment's line break kept.
    WriteFile(project + "/-l", FirstOf("-l") + "fixed\n");
    WriteFile(project + "/" + kBystander, "mine, not for the repository\n");
    CheckInAndFix("Fixes the option\nsecond line");
    ASSERT_TRUE(client_->WaitFor([&](const QJsonObject&) { return LinkRevision(project + "/-l") == "1.2"; }))
        << client_->LastError() << client_->MessageText();
    std::string message;
    EXPECT_EQ(Head(project + "/RCS/-l,v", &message), "1.2");
    EXPECT_EQ(message, "Fixes the option\nsecond line");
    for (const std::string& name : all)
        if (name != "-l") EXPECT_EQ(Head(project + "/RCS/" + name + ",v"), "1.1") << name;
    EXPECT_EQ(ReadFile(project + "/" + kBystander), "mine, not for the repository\n");

    // Check out and check in of "back\slash.c": that file of the project
    // folder, which the tree shows among the folder's files.
    const std::string backslash = project + "/" + kBackslash;
    Choose(backslash);
    Press("2089", "137");
    ASSERT_TRUE(client_->WaitFor([&](const QJsonObject&) {
        const int row = LinkRow(backslash);
        return row >= 0 && !RowTexts("2082", "active", 3)[row].empty();
    })) << client_->LastError();
    WriteFile(backslash, FirstOf(kBackslash) + "fixed\n");
    Choose(backslash);
    Press("2093", "342");
    ASSERT_TRUE(client_->WaitFor([&](const QJsonObject&) { return LinkRevision(backslash) == "1.2"; }))
        << client_->LastError() << client_->MessageText();
    EXPECT_EQ(Head(project + "/RCS/back\\slash.c,v"), "1.2");
    for (const std::string& name : all)
        if (name != "-l" && name != kBackslash) EXPECT_EQ(Head(project + "/RCS/" + name + ",v"), "1.1") << name;

    // Undo Check out of "q"uote.txt" puts back that file alone and unlocks it.
    const std::string quote = project + "/q\"uote.txt";
    Choose(quote);
    Press("2089", "137");
    WriteFile(quote, "scribbled\n");
    Choose(quote);
    Press("2095", "138",
          "Local file " + quote + " has been modified.  Do you wish to overwrite this file and lose all local "
          "changes?\n");
    EXPECT_EQ(ReadFile(quote), FirstOf("q\"uote.txt"));
    ASSERT_TRUE(client_->WaitFor([&](const QJsonObject&) {
        return RowTexts("2082", "active", 3)[LinkRow(quote)].empty();
    })) << client_->LastError();
    EXPECT_EQ(ReadFile(project + "/" + kBystander), "mine, not for the repository\n");

    // History of "sub$(id).txt": its one revision.
    Choose(project + "/sub$(id).txt");
    EXPECT_EQ(History(), std::vector<std::string>{"1.1"});

    Detach(project + "/semi;colon.txt");

    // The listing names each file as it stands, and each is attached as that
    // file: "y." beside "y", "..." (not the parent folder), a name with a tab.
    std::vector<std::string> listed;
    Attach(dotted, &listed);
    for (const std::string& name :
         {std::string("y"), std::string("y."), std::string("..."), std::string("tab\tname.c")})
        EXPECT_EQ(std::count(listed.begin(), listed.end(), name), 1) << ::testing::PrintToString(listed);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), ".."), 0) << ::testing::PrintToString(listed);
    for (const std::string& name : dotted) EXPECT_GE(LinkRow(project + "/" + name), 0) << name;
    EXPECT_EQ(LinkRow(project + "/y"), -1) << "the other file";
    Choose(project + "/y.");
    EXPECT_EQ(History(), std::vector<std::string>{"1.1"}) << "the history of y. itself";
    SaveDefect();
}

}  // namespace
