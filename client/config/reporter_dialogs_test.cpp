// The bug reporter customisation dialogs over a small project's lookup,
// without a server, on real files in a temporary folder: a program file's
// settings block edited and written back in place, old, newer, oversize and
// unwritable cases; a handheld configuration database created, and old,
// newer and damaged ones opened.
#include "client/config/reporter_dialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "client/shell/framework/commands.h"
#include "model/lookup_test_fixture.h"
#include "model/project_options.h"
#include "testing/file_size_limit.h"
#include "testing/qt/dialog_script.h"
#include "testing/qt/recording_services.h"
#include "testing/temp_folder.h"

namespace ax::client {
namespace {

// The filler in front of the settings block, so the block starts at byte 3000. The tests reckon
// every patched or compared position from here, and the disk-full case uses it as the file size
// limit, so that writing the block fails at its first byte.
constexpr size_t kReporterCodeBefore = 3000;

// The defaults go in first because the lines after them override single flags and lists. Field 1
// is required so that hiding it has a flag to clear, and the instructions hold "\r\n", the line
// end the block stores, while the edit box works with "\n".
ReporterSettings ReporterDialogSample() {
    ReporterSettings settings;
    SetDefaultFieldLayout(settings);
    settings.fields[0].values = {"Crash", "Cosmetic"};
    settings.fields[1].required = 1;
    settings.title = "Acme Reporter";
    settings.instructions = "Line one\r\nLine two";
    settings.prefix = "AC";
    return settings;
}

// Holds a project lookup, a script for the modal dialogs and services that record message boxes
// instead of showing them. Answers and file choices must be queued before the action that asks for
// them.
class ReporterDialogsTest : public ax::testing::LookupFixture, public ax::testing::ExpectedDialogs {
protected:
    void SetUp() override {
        LookupFixture::SetUp();
        // Gives the project its own label for field 0, so a test can tell that the dialogs take
        // labels from the lookup.
        lookup_.m_displayNames.list->Add(new CFieldDisplayName(26008, "Kind"));
        StartExpectedDialogs();
    }
    void TearDown() override { StopExpectedDialogs(); }

    // A program file holding a block of the settings (version given).
    std::string PutProgram(const ReporterSettings& settings, uint32_t size = 4096) {
        // The block is encoded from the settings as given, including their version, which is how a
        // test gets an old block.
        std::string block;
        EXPECT_TRUE(EncodeReporterBlock(settings, size, &block));
        // Kept in program_ as the expected bytes for later comparisons. Each call replaces both
        // program_ and fennick.exe, so a test that compares afterwards compares with the last
        // call.
        program_ = std::string(kReporterCodeBefore, 'x') + block + std::string(100, 'y');
        return folder_.Put("fennick.exe", program_);
    }
    // Reads the block back and also checks that the bytes on both sides of it still equal
    // program_. With the default size the block is bytes 3000 to 7095, and the tail compared
    // starts at 7096. A write that shifted or lengthened the file would fail here even if the
    // settings were right.
    ReporterSettings BlockIn(const std::string& path, uint32_t size = 4096) {
        const std::string bytes = ax::testing::Slurp(path);
        ReporterSettings settings;
        EXPECT_EQ(DecodeReporterBlock(bytes.substr(kReporterCodeBefore, size), &settings),
                  ReporterBlockRead::kLists);
        EXPECT_EQ(bytes.substr(0, kReporterCodeBefore), program_.substr(0, kReporterCodeBefore));
        EXPECT_EQ(bytes.substr(kReporterCodeBefore + size), program_.substr(kReporterCodeBefore + size));
        return settings;
    }
    // The next value name dialog gets the text and OK.
    void ExpectValueName(const char* text) {
        // Must be queued before the click that opens the dialog: the handler fills in the name and
        // accepts while that click is still being handled.
        Expect("229", [text](QDialog* d) {
            FindControl<QLineEdit>(d, 1272)->setText(QString::fromLatin1(text));
            d->accept();
        });
    }
    template <class T>
    static T* Control(QWidget* dialog, int id) {
        return FindControl<T>(dialog, id);
    }
    // accept() is protected in the reporter dialogs but public in QDialog. The call through the
    // base reference is allowed and still reaches the override.
    static void Accept(QDialog& dialog) { dialog.accept(); }

    ax::testing::RecordingServices services_;
    ax::testing::TempFolder folder_{"ax_reporter"};
    CAXDbOptions options_;
    std::string program_;
};

// Follows one program file from loading to saving: the state before a file is chosen, what loading
// shows, changes to values, flags and text, and then the bytes on disk.
TEST_F(ReporterDialogsTest, AProgramFilesSettingsAreEditedAndWrittenBackInPlace) {
    const std::string path = PutProgram(ReporterDialogSample());
    CCustomizeFennickDlg dialog;
    dialog.SetProject(&lookup_, &options_);
    dialog.Start();
    // Until a file is loaded only Browse and Cancel work.
    EXPECT_FALSE(Control<QLineEdit>(&dialog, 1395)->isEnabled());
    // Control 1 is the OK button and 1252 is Browse.
    EXPECT_FALSE(Control<QPushButton>(&dialog, 1)->isEnabled());
    EXPECT_TRUE(Control<QPushButton>(&dialog, 1252)->isEnabled());

    dialog.LoadReporterFile(path);
    EXPECT_EQ(services_.boxes.size(), 0u);
    // The progress text must be followed by its close entry, so the search leaves no progress
    // window behind.
    EXPECT_EQ(services_.progress, (std::vector<std::string>{"Looking for Fennick settings...", "<close>"}));
    EXPECT_EQ(dialog.Location().offset, kReporterCodeBefore);
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1395)->text(), "Acme Reporter");
    EXPECT_EQ(Control<QLabel>(&dialog, 1253)->text().toStdString(), path);
    EXPECT_EQ(Control<QComboBox>(&dialog, 1022)->itemText(0), "Kind") << "the project's label";
    EXPECT_EQ(Control<QCheckBox>(&dialog, 1019)->text(), "The Kind field is visible");

    // A value equal but for letter case is refused; a new one is appended.
    ExpectValueName("cosmetic");
    // "cosmetic" meets the existing "Cosmetic", so the box appears and the list stays at two
    // values.
    Control<QPushButton>(&dialog, 1256)->click();
    EXPECT_EQ(services_.Texts(),
              std::vector<std::string>{"An item with that name already exists, please enter a unique name."});
    ExpectValueName("  Hang ");
    // The name is typed with blanks around it. The settings expected below hold "Hang", so the
    // dialog must trim it.
    Control<QPushButton>(&dialog, 1256)->click();

    // Severity hidden: its required box clears and its controls go grey.
    Control<QComboBox>(&dialog, 1022)->setCurrentIndex(1);
    auto* visible = Control<QCheckBox>(&dialog, 1019);
    EXPECT_TRUE(Control<QCheckBox>(&dialog, 1021)->isChecked());
    // click() emits clicked as well as toggled, as a user's press does; setChecked would emit only
    // toggled.
    visible->click();
    EXPECT_FALSE(Control<QCheckBox>(&dialog, 1021)->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(&dialog, 1260)->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(&dialog, 1629)->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(&dialog, 1256)->isEnabled());
    Control<QPlainTextEdit>(&dialog, 1398)->setPlainText(QStringLiteral("One\nTwo\nThree"));

    // Answers the question asked before the file is written. It has to be queued first, because
    // accept() asks it before returning.
    services_.AnswerNext(kIdOk);
    Accept(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Built from the sample plus the edits made above, so the comparison also catches a setting
    // that changed without being touched. The "\n" typed into the instructions must come back as
    // "\r\n".
    ReporterSettings expected = ReporterDialogSample();
    expected.fields[0].values.push_back("Hang");
    expected.fields[1].visible = 0;
    expected.fields[1].required = 0;
    expected.instructions = "One\r\nTwo\r\nThree";
    EXPECT_EQ(BlockIn(path), expected);
}

// Loads a series of unsuitable files into one dialog, so each case also shows that the state left
// by the file before it is replaced.
TEST_F(ReporterDialogsTest, OldNewerAndForeignProgramFilesAreSaidSo) {
    CCustomizeFennickDlg dialog;
    dialog.SetProject(&lookup_, &options_);
    dialog.Start();
    ReporterSettings old = ReporterDialogSample();
    // Version 3 is still read, but with a warning and a locked field layout.
    old.version = 3;
    dialog.LoadReporterFile(PutProgram(old));
    ASSERT_EQ(services_.boxes.size(), 1u);
    EXPECT_EQ(services_.boxes[0].caption, "Ambrix Pro");
    // rfind with position 0 can match only at the start of the text, so a result of 0 means the
    // message begins with these words.
    EXPECT_EQ(services_.boxes[0].text.rfind("The Fennick file selected is an old version of Fennick.", 0),
              0u);
    // Fields of an old block keep their layout: only the lists and texts are editable.
    EXPECT_TRUE(Control<QLineEdit>(&dialog, 1395)->isEnabled());
    EXPECT_FALSE(Control<QCheckBox>(&dialog, 1019)->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(&dialog, 1629)->isEnabled());
    EXPECT_TRUE(Control<QPushButton>(&dialog, 1256)->isEnabled());

    // A newer block: nothing can be edited, and closing writes nothing.
    std::string newer = program_;
    // Changes one byte of the version 3 block. With 5 in this place the dialog must take the block
    // for a newer one and refuse it.
    newer[kReporterCodeBefore + 5] = 5;
    const std::string newerPath = folder_.Put("newer.exe", newer);
    dialog.LoadReporterFile(newerPath);
    EXPECT_EQ(services_.boxes.back().text.rfind("The version of the Fennick file selected is newer", 0), 0u);
    // With no location found there is no place to write to. The accept at the end of the test
    // relies on this.
    EXPECT_FALSE(dialog.Location().found);
    EXPECT_FALSE(Control<QPushButton>(&dialog, 1)->isEnabled());

    // One file exists but holds no block, the other path does not exist. Both give the same
    // message.
    for (const std::string& foreign :
         {folder_.Put("other.exe", std::string(9000, 'F')), folder_.PathOf("none.exe")}) {
        dialog.LoadReporterFile(foreign);
        EXPECT_EQ(services_.boxes.back().text, "The executable you selected is not a Fennick application.");
    }
    // A block whose counts run past its end is refused.
    std::string damaged = program_;
    // Two bytes are exchanged for two others, so the length and the version stay as they were. The
    // block is still recognised and fails only when its contents are read.
    damaged.replace(kReporterCodeBefore + 8, 2, "\x7f\xff");
    dialog.LoadReporterFile(folder_.Put("damaged.exe", damaged));
    EXPECT_EQ(services_.boxes.back().text,
              "The Fennick settings in the executable you selected are damaged and cannot be read.");
    EXPECT_FALSE(dialog.Location().found);
    // Accepting after failed loads must write nothing; the newer file is compared as the proof.
    Accept(dialog);
    EXPECT_EQ(ax::testing::Slurp(newerPath), newer);
}

// Three ways a save can end without a write: settings too large, a failing disk and a cancelled
// question. After each one the file must equal program_ byte for byte.
TEST_F(ReporterDialogsTest, SettingsThatDoNotFitOrCannotBeWrittenLeaveTheProgramFileAsItWas) {
    ReporterSettings full = ReporterDialogSample();
    full.instructions.clear();
    // 15 values of 250 characters take 3750 of the 4096 bytes, so the block only fits while the
    // instructions are empty or short.
    full.fields[2].values.assign(15, std::string(250, 'p'));
    const std::string path = PutProgram(full);
    CCustomizeFennickDlg dialog;
    dialog.SetProject(&lookup_, &options_);
    dialog.Start();
    dialog.LoadReporterFile(path);

    // 255 more characters make 4005, leaving 91 bytes for the title, the names and everything else
    // in the block, which is too few.
    Control<QPlainTextEdit>(&dialog, 1398)->setPlainText(QString(255, QLatin1Char('i')));
    Accept(dialog);
    // Exactly one message is expected, so the size is checked before the question about copying is
    // asked.
    EXPECT_EQ(
        services_.Texts(),
        std::vector<std::string>{"The settings do not fit into the settings area of this Fennick application "
                                 "(4096 bytes). Shorten the instructions or remove some field values, then "
                                 "try again."});
    EXPECT_NE(dialog.result(), QDialog::Accepted) << "the dialog stays open";
    EXPECT_EQ(ax::testing::Slurp(path), program_);

    Control<QPlainTextEdit>(&dialog, 1398)->setPlainText(QStringLiteral("short"));
    services_.AnswerNext(kIdOk);
    {
        // The limit equals the offset of the block, so the write there fails with "File too
        // large". The inner scope lifts the limit again before the rest of the test.
        ax::testing::FileSizeLimit diskFull(kReporterCodeBefore);
        Accept(dialog);
    }
    EXPECT_EQ(services_.boxes.back().text,
              "The settings could not be written to the Fennick application: File too large");
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(ax::testing::Slurp(path), program_);

    // Cancel on the question closes the dialog and writes nothing.
    services_.AnswerNext(kIdCancel);
    Accept(dialog);
    EXPECT_EQ(
        services_.boxes.back().text.rfind("These settings will now be copied to the Fennick application.", 0),
        0u);
    // Accepted here means only that the dialog closed; it does not show that the file was written.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(ax::testing::Slurp(path), program_);
}

// Creates a database from the project, changes the Version field and reads the saved file back
// with a fresh reader.
TEST_F(ReporterDialogsTest, ANewHandheldDatabaseTakesTheProjectsSettings) {
    CCustomizePalmFennickDlg dialog;
    dialog.SetProject(&lookup_, &options_);
    dialog.Start();
    EXPECT_TRUE(Control<QRadioButton>(&dialog, 1018)->isChecked());
    // Browse is for opening an existing database, so it is off while a new one is being made.
    EXPECT_FALSE(Control<QPushButton>(&dialog, 1252)->isEnabled());
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1395)->text(), "Fennick");

    // Values of the Version field are at most 32 characters.
    Control<QComboBox>(&dialog, 1022)->setCurrentIndex(kReporterVersionField);
    Expect("229", [](QDialog* d) {
        EXPECT_EQ(FindControl<QLineEdit>(d, 1272)->maxLength(), 32);
        FindControl<QLineEdit>(d, 1272)->setText(QStringLiteral("2.0"));
        d->accept();
    });
    Control<QPushButton>(&dialog, 1256)->click();
    // The field is not changed after this, so the name reaches the file only if accepting stores
    // the field on show. The blanks must be trimmed on the way.
    Control<QLineEdit>(&dialog, 1629)->setText(QStringLiteral(" Release "));

    const std::string path = folder_.PathOf("Fennick-Config.pdb");
    // Answers the file chooser that opens during accept(), so it comes before it.
    services_.NextSaveChoice(path);
    Accept(dialog);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(services_.choosers.back().defaultName, "Fennick-Config.pdb");

    ReporterSettings read;
    std::string why;
    CPalmConfigDatabase database;
    ASSERT_TRUE(database.ReadFile(path, &read, &why)) << why;
    const ReporterSettings shown = dialog.CurrentSettings();
    EXPECT_EQ(read.fields[0].values, (std::vector<std::string>{"Crash", "Cosmetic"}));
    // The two project values come first and the one typed in is appended after them.
    EXPECT_EQ(read.fields[3].values, (std::vector<std::string>{"1.10", "1.9", "2.0"}));
    EXPECT_EQ(read.fields[3].name, "Release");
    EXPECT_EQ(read.fields[3].freeText, 1) << "version fields take free-form text";
    EXPECT_EQ(read.fields[0].freeText, 0);
    for (int i = 0; i < kReporterFieldCount; ++i) {
        EXPECT_EQ(read.fields[i].visible, 1);
        // The Version field is left out because its name was replaced and is checked by itself
        // above.
        if (i != kReporterVersionField) EXPECT_EQ(read.fields[i].name, shown.fields[i].name);
    }
    EXPECT_EQ(read.fields[0].name, "Kind");
    EXPECT_EQ(read.title, "Fennick");
}

// First a save refused for missing names, then files that cannot be opened, and last a good file,
// which shows that the dialog recovers.
TEST_F(ReporterDialogsTest, HandheldDatabasesThatCannotBeSavedOrOpenedAreSaidSo) {
    CCustomizePalmFennickDlg dialog;
    dialog.SetProject(&lookup_, &options_);
    dialog.Start();
    // The message names fields by their labels, so the expected text is built from what the combo
    // box shows.
    const std::string product = Control<QComboBox>(&dialog, 1022)->itemText(2).toStdString();
    const std::string version = Control<QComboBox>(&dialog, 1022)->itemText(3).toStdString();
    for (int field : {2, 3}) {
        Control<QComboBox>(&dialog, 1022)->setCurrentIndex(field);
        // Blanks alone count as no name once trimmed. Field 2 is stored when the selection moves
        // to field 3, and field 3 when the dialog is accepted.
        Control<QLineEdit>(&dialog, 1629)->setText(QStringLiteral("  "));
    }
    Accept(dialog);
    EXPECT_EQ(services_.Texts(),
              std::vector<std::string>{"The following field(s) need to have field names set: " + product +
                                       ", " + version + "."});
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    CPalmConfigDatabase database;
    std::string good = database.Write(ReporterDialogSample(), 1);
    std::string newer = good;
    // In a Palm database header the version follows 32 bytes of name and 2 of attributes, high
    // byte first, so byte 35 is its low byte and the version becomes at least 2.
    newer[35] = 2;
    const struct {
        std::string bytes;
        const char* message;
    } cases[] = {
        {newer, "This appears to be a Fennick configuration database but it is newer than this version of "
                "Ambrix Pro "
                "supports. Please upgrade your copy of Ambrix Pro."},
        {good.substr(0, 150), "The file you selected is not a valid Fennick configuration file."},
    };
    for (const auto& c : cases) {
        // After each failure the prompt must be back in place of a path and OK must be off, so
        // nothing from the rejected file can be saved.
        dialog.LoadDatabase(folder_.Put("case.pdb", c.bytes));
        EXPECT_EQ(services_.boxes.back().text, c.message);
        EXPECT_EQ(Control<QLabel>(&dialog, 1253)->text(),
                  "Click Browse to select a Fennick configuration...");
        EXPECT_FALSE(Control<QPushButton>(&dialog, 1)->isEnabled());
    }

    // A good one opens in edit mode and is saved back to its own path.
    const std::string path = folder_.Put("good.pdb", good);
    dialog.LoadDatabase(path);
    EXPECT_EQ(dialog.Mode(), 1);
    EXPECT_TRUE(Control<QPushButton>(&dialog, 1)->isEnabled());
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1396)->text(), "AC");
    Control<QLineEdit>(&dialog, 1396)->setText(QStringLiteral("ZZ"));
    // No save choice is queued, because edit mode writes to the path that was opened.
    Accept(dialog);
    ReporterSettings read;
    std::string why;
    ASSERT_TRUE(database.ReadFile(path, &read, &why)) << why;
    ReporterSettings expected = ReporterDialogSample();
    // The database was written as version 1, and that is what reading it returns in place of the
    // sample's own version.
    expected.version = 1;
    expected.prefix = "ZZ";
    EXPECT_EQ(read, expected);
}

// The pictures for the documentation: both dialogs as a user sees them, run
// modally, the first with a program file loaded. Only when AX_SCREENSHOT_DIR
// names the folder for them (make screenshots).
TEST_F(ReporterDialogsTest, ScreenshotsOfTheReporterDialogs) {
    const char* folder = std::getenv("AX_SCREENSHOT_DIR");
    // An empty variable counts as unset, so an ordinary test run skips the pictures.
    if (folder == nullptr || *folder == '\0')
        GTEST_SKIP() << "AX_SCREENSHOT_DIR names no folder for the pictures";
    auto save = [folder](QDialog* d, const char* name) {
        const std::string path = std::string(folder) + "/" + name;
        EXPECT_TRUE(d->grab().save(QString::fromStdString(path), "PNG")) << path;
    };
    const std::string path = PutProgram(ReporterDialogSample());
    CCustomizeFennickDlg windows;
    windows.SetProject(&lookup_, &options_);
    // The file is loaded inside the handler, with the dialog already open, because DoModal calls
    // Start first and that fills the controls anew.
    Expect("225", [&](QDialog* d) {
        windows.LoadReporterFile(path);
        save(d, "reporter-windows.png");
    });
    // The handler does not accept the dialog, so the run is expected to end as cancelled.
    EXPECT_EQ(windows.DoModal(), kIdCancel);
    CCustomizePalmFennickDlg palm;
    palm.SetProject(&lookup_, &options_);
    Expect("340", [&](QDialog* d) { save(d, "reporter-palm.png"); });
    EXPECT_EQ(palm.DoModal(), kIdCancel);
}

}  // namespace
}  // namespace ax::client
