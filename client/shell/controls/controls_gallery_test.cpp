// Every control shown in a window as a user sees it, painted and grabbed:
// the painting paths run under the sanitizers, and with AX_CONTROLS_SHOTS
// set to a folder the pictures are written there as PNG files for a look
// (run under xvfb-run with QT_QPA_PLATFORM=xcb for the desktop's rendering).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "client/shell/controls/ax_bitmap_image.h"
#include "client/shell/controls/ax_edit.h"
#include "client/shell/controls/basic_controls.h"
#include "client/shell/controls/check_controls.h"
#include "client/shell/controls/control_drawing.h"
#include "client/shell/controls/custom_list.h"
#include "client/shell/controls/date_time_ctrl.h"
#include "client/shell/controls/dropdown_controls.h"
#include "client/shell/controls/ellipsis_tab_button.h"
#include "client/shell/controls/ft_tab_ctrl.h"
#include "client/shell/controls/scrollable_message.h"
#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_string_list.h"
#include "model/bitmap.h"
#include "testing/qt/recording_services.h"
#include "testing/temp_folder.h"

namespace {

// A list that greys its inactive rows, as the workflow's lists do.
class GreyingList : public CCustomListCtrl {
protected:
    // The test is an exact match on the text of column 2; of the rows filled in by
    // ListsAndGridCells only "Parked" meets it.
    void DrawItem(QPainter* painter, const QStyleOptionViewItem& option, int row) override {
        PaintItem(painter, option, row, GetItemText(row, 2) == "inactive", false);
    }
};

// GoogleTest builds a new fixture object for each test, so each one chooses its output folder
// afresh. The members are built before the test body runs and destroyed after it, so the services
// and the folder outlive the widgets a test creates as locals.
class ControlsGalleryTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* folder = std::getenv("AX_CONTROLS_SHOTS");
        // A variable that is set but empty counts as not set, which keeps the pictures from being
        // written to the root folder.
        if (folder != nullptr && *folder != 0) {
            // The folder is used as given and not created here; if it does not exist, the save in
            // Shoot() fails and the test with it.
            out_ = folder;
        } else {
            // Held in a member, not a local, so the folder object lives through every Shoot() of
            // the test.
            temp_ = std::make_unique<ax::testing::TempFolder>("ax_gallery");
            out_ = temp_->Path();
        }
    }
    // Shows the window, waits until it is on screen, grabs it and writes it.
    void Shoot(QWidget* widget, const char* name) {
        // Popups and windows already on screen skip the show and the wait, so one test can shoot
        // the same widget twice. A failed ASSERT in this method leaves only Shoot(); the test body
        // goes on after the call.
        if (!widget->isVisible()) {
            widget->show();
            // The wait is on window(), the top-level window, because the widget passed in may be a
            // child inside one.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(widget->window()));
        }
        // Lets queued layout and paint work finish first, so the grab shows the settled state.
        QApplication::processEvents();
        const QPixmap shot = widget->grab();
        ASSERT_FALSE(shot.isNull()) << name;
        // A rough floor that catches a widget collapsed to almost nothing; the contents of the
        // picture are not compared with anything.
        EXPECT_GT(shot.width(), 10) << name;
        // The format follows from the .png ending. A failed save is reported but does not stop the
        // method.
        EXPECT_TRUE(shot.save(QString::fromStdString(out_ + "/" + name + ".png"))) << name;
    }
    // The window has no parent, so the caller owns it; the tests hold it in a unique_ptr, and
    // deleting it deletes the controls created as its children.
    static QWidget* Window(const char* title, QSize size) {
        auto* window = new QWidget();
        window->setWindowTitle(QString::fromLatin1(title));
        window->resize(size);
        window->setAttribute(Qt::WA_DeleteOnClose);
        return window;
    }
    // The ids 10 to 40 differ from any row index of the four entries, so selecting by id and
    // selecting by position cannot be confused.
    static void Colours(CAXDropdownData& data) {
        data.InsertAt(-1, 10, "Red");
        data.InsertAt(-1, 20, "Green");
        data.InsertAt(-1, 30, "Blue");
        data.InsertAt(-1, 40, "A rather long colour name that will not fit");
    }

    ax::testing::RecordingServices services_;
    std::unique_ptr<ax::testing::TempFolder> temp_;
    std::string out_;
};

TEST_F(ControlsGalleryTest, BasicControlsButtonsAndEdits) {
    std::unique_ptr<QWidget> window(Window("Basic controls", QSize(420, 260)));
    auto* group = new CAXGroupBox(window.get());
    group->setTitle(QStringLiteral("Custom field"));
    group->setGeometry(10, 10, 400, 240);
    auto* label = new CAXStatic(group);
    label->setText(QStringLiteral("Estimate (hours):"));
    label->setGeometry(10, 30, 130, 22);
    auto* number = new CAXEdit(group);
    number->SetInputKind(CAXEdit::kDecimal, true, true);
    number->setGeometry(150, 30, 120, 24);
    // Sent as single key presses, not with setText(), so the field's key handling runs. The
    // characters up to the 3 form a number, -1500, and the final x does not belong to one.
    QTest::keyClicks(number, "-1.5e3x");
    auto* link = new CAXHyperlinkEdit(group);
    link->setText(QStringLiteral("https://tracker.example/defects/1042"));
    link->setGeometry(10, 65, 300, 24);
    auto* flat = new CAXHyperlinkEdit(group);
    flat->setText(QStringLiteral("flat look"));
    flat->SetFlat(true);
    flat->setGeometry(10, 100, 200, 24);
    auto* off = new CAXHyperlinkEdit(group);
    off->setText(QStringLiteral("disabled"));
    off->setGeometry(220, 100, 170, 24);
    off->setEnabled(false);
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setBrush(QColor(40, 120, 40));
    painter.drawEllipse(2, 2, 12, 12);
    // Ends the painting before the image is copied into the register, so the stored picture is the
    // finished dot.
    painter.end();
    // Comes before the id is given to a button below, since an id with no picture yields a null
    // image. The table is process-wide, so the picture also stays there for the tests that run
    // later.
    ax::client::RegisterResourceImage(7001, icon);
    auto* ok = new CAXButton(group);
    ok->setText(QStringLiteral("OK"));
    ok->setGeometry(10, 140, 90, 28);
    auto* withIcon = new CAXButton(group);
    withIcon->setText(QStringLiteral("Attach"));
    withIcon->LoadIconResource(7001);
    withIcon->setGeometry(110, 140, 110, 28);
    auto* spin = new CAXSpinButtonCtrl(group);
    spin->setGeometry(230, 140, 80, 28);
    auto* rich = new CAXRichEditCtrl(group);
    rich->setHtml(QStringLiteral("<b>Notes</b> in <i>rich</i> text"));
    rich->setGeometry(10, 180, 300, 50);
    Shoot(window.get(), "basic_controls");
    // The refused letter stays, and the tip under the field says what it takes.
    EXPECT_EQ(number->text(), QStringLiteral("-1.5e3x"));
}

TEST_F(ControlsGalleryTest, DropDownDataControls) {
    // Declared before the window and so destroyed after it: the controls filled from its address
    // are gone first.
    CAXDropdownData data;
    Colours(data);
    std::unique_ptr<QWidget> window(Window("Drop-down data", QSize(420, 240)));
    auto* single = new CAXDropdownDataMenu(window.get());
    single->setGeometry(10, 10, 190, 26);
    single->FillFromDropdownData(&data, 0);
    // Picks by id, not by row: 20 is the entry "Green".
    ComboBoxSelectByItemData(single, 20);
    auto* typed = new CAXDropdownDataMenu(window.get());
    typed->setGeometry(210, 10, 190, 26);
    // Has to precede the GetLookupEdit() call below, whose result is used without a check.
    typed->AttachLookupEdit();
    typed->FillFromDropdownData(&data, 0);
    typed->GetLookupEdit()->setText(QStringLiteral("Typed value"));
    auto* multi = new CAXMultiSelectDropdownDataMenu(window.get());
    multi->setGeometry(10, 50, 390, 26);
    multi->FillFromDropdownData(&data);
    // Two rows are checked here and none in the next control, so one picture shows the closed
    // field in both states.
    multi->SetCheck(0, true);
    multi->SetCheck(2, true);
    auto* none = new CAXMultiSelectDropdownDataMenu(window.get());
    none->setGeometry(10, 85, 390, 26);
    none->FillFromDropdownData(&data);
    auto* list = new CAXDropdownDataListBox(window.get());
    list->setGeometry(10, 120, 390, 110);
    list->SetSkipFirst(true);
    list->FillFromDropdownData(&data);
    // The result of item() is used unchecked, so the fill has to leave at least two rows in the
    // list.
    list->item(1)->setSelected(true);
    Shoot(window.get(), "dropdown_controls");
    // The open list is a window of its own and does not appear in a grab of the main window, hence
    // the separate shot of its view. It opens only after the first shot, when the main window is
    // on screen.
    multi->showPopup();
    QApplication::processEvents();
    Shoot(multi->view(), "dropdown_multiselect_open");
    multi->hidePopup();
}

TEST_F(ControlsGalleryTest, CheckListAndCheckCombo) {
    std::unique_ptr<QWidget> window(Window("Check controls", QSize(420, 260)));
    auto* list = new CCheckableItemList(window.get());
    list->setGeometry(10, 10, 190, 160);
    CAXDropdownData data;
    Colours(data);
    list->FillFromDropdownData(&data, false, true);
    list->SetItemChecked(2, true);
    list->SetItemChecked(4, true);
    // Row 2 is both checked and selected while row 4 is only checked, so the picture has a mark on
    // either background.
    list->item(2)->setSelected(true);
    auto* users = new CMultiUserComboBox(window.get());
    users->setGeometry(210, 10, 200, 26);
    users->SetRootText("<Everyone>");
    users->SetEmptyText("<not set>");
    CAXDropdownData people;
    people.InsertAt(-1, 1, "Ann Archer");
    people.InsertAt(-1, 2, "Bob Baker");
    people.InsertAt(-1, 3, "Cleo Cole");
    CAXDropdownData customers;
    customers.InsertAt(-1, 21, "Dana Dunn");
    // The two groups share no id, 1 to 3 against 21, which matters because SetCheckById() below
    // names an entry by id alone, without its group.
    users->FillTree("<Users>", &people);
    users->FillTree("<Customers>", &customers);
    users->SetCheckById(1, true);
    users->SetCheckById(21, true);
    auto* empty = new CMultiUserComboBox(window.get());
    empty->setGeometry(210, 50, 200, 26);
    empty->SetEmptyText("<not set>");
    empty->FillTree("<Users>", &people);
    // Nothing is checked in this control, so no check call precedes the shot; the text is
    // refreshed by hand instead.
    empty->UpdateText();
    Shoot(window.get(), "check_controls");
    // Opened after the main window's shot, so that picture shows only the closed controls; the
    // tree then gets its own.
    users->OpenTree();
    QApplication::processEvents();
    Shoot(users->GetTree(), "check_combo_open_tree");
    users->CloseTree();
}

TEST_F(ControlsGalleryTest, DateTimePickers) {
    std::unique_ptr<QWidget> window(Window("Date-time pickers", QSize(360, 150)));
    auto* date = new CNVDateTimeCtrl(window.get());
    date->setGeometry(10, 10, 200, 26);
    // Read as Qt date format with English names, the date set below comes out as "Thursday, March
    // 5, 2026".
    date->SetPictures("dddd, MMMM d, yyyy", "h:mm:ss AP");
    date->SetFormatMode(CNVDateTimeCtrl::kDateAndTime);
    date->SetDate(CNVDate(2026, 3, 5));
    auto* local = new CNVCustDateTimeCtrl(window.get());
    local->setGeometry(10, 45, 200, 26);
    local->SetFormatMode(CNVDateTimeCtrl::kDateAndTime);
    // Half an hour before midnight on the last day of a month: a shift forward of 30 minutes or
    // more would show another day and another month.
    local->SetDateTime(CNVDateTime(2026, 6, 30, 23, 30, 0));
    auto* notSet = new CNVCustDateTimeCtrl(window.get());
    notSet->setGeometry(10, 80, 200, 26);
    notSet->SetFormatMode(CNVDateTimeCtrl::kDate);
    notSet->ShowNotSet();
    auto* time = new CNVDateTimeCtrl(window.get());
    time->setGeometry(220, 10, 120, 26);
    time->SetFormatMode(CNVDateTimeCtrl::kTime);
    Shoot(window.get(), "date_time_controls");
    // The one text this test checks; the other pickers are only painted and saved.
    EXPECT_EQ(notSet->GetShownText(), "<not set>");
}

TEST_F(ControlsGalleryTest, ListsAndGridCells) {
    std::unique_ptr<QWidget> window(Window("Lists", QSize(640, 330)));
    // GreyingList declares no constructor and a base class's are not inherited by themselves, so
    // it is built without arguments. setParent() then places it in the window, which from there on
    // owns it.
    auto* list = new GreyingList();
    list->setParent(window.get());
    list->setGeometry(10, 10, 380, 150);
    list->InsertOwnerDrawColumn(0, "State", ax::client::kColumnLeft, 120, 0);
    list->InsertOwnerDrawColumn(1, "Order", ax::client::kColumnRight, 60, 1);
    list->InsertOwnerDrawColumn(2, "Active", ax::client::kColumnCenter, 80, 2);
    // One string per column, in the order the columns were inserted; the third is the text
    // GreyingList::DrawItem compares.
    const char* rows[][3] = {{"Open", "1", "active"}, {"Fixed", "2", "active"}, {"Parked", "3", "inactive"},
                             {"Closed", "4", "active"}};
    for (int r = 0; r < 4; ++r) {
        // The row has to exist before SetItemText() can fill its other columns.
        list->InsertItem(r, rows[r][0]);
        list->SetItemText(r, 1, rows[r][1]);
        list->SetItemText(r, 2, rows[r][2]);
    }
    // Done before GetHeader() is used, as the next line calls through its result unchecked.
    list->SubclassHeader();
    list->GetHeader()->SetMarkedColumns(0, 1);
    list->SelectItemClamped(1);
    CAXStringList strings;
    for (const char* s : {"Summary", "Product", "Version", "Priority"}) strings.AddText(s);
    auto* table = new CDraggableStringTable(window.get());
    table->setGeometry(400, 10, 230, 130);
    table->SetStringList(&strings);
    table->SetRowSelected(1, true);
    CAXStringList more;
    more.AddText("Disabled table");
    more.AddText("grey text");
    auto* disabled = new CDraggableStringTable(window.get());
    disabled->setGeometry(400, 150, 230, 80);
    disabled->SetStringList(&more);
    // Disabled after it is filled, so the picture sets a greyed table below the enabled one with
    // its selected row.
    disabled->setEnabled(false);
    auto* plain = new CAXListCtrl(window.get());
    plain->setGeometry(10, 170, 380, 80);
    plain->InsertColumn(0, "Login", ax::client::kColumnLeft, 80);
    plain->InsertColumn(1, "Full name", ax::client::kColumnLeft, 80);
    plain->InsertItem(0, "jdoe");
    plain->SetItemText(0, 1, "John Doe of the Quality Assurance group");
    // The column starts 80 wide; the fitting width is asked for only now, when the long name is
    // already in the row.
    plain->setColumnWidth(1, plain->FitWidth(1));
    auto* check = new CGridCheckbox(window.get());
    check->setText(QStringLiteral("Not"));
    // The three cells on this line touch: 10 + 60 = 70 is where the next begins, and 70 + 100 =
    // 170 where the one after does. All three are selected, so the picture shows how a selection
    // runs across neighbouring cells; the cell below stays unselected for comparison.
    check->setGeometry(10, 265, 60, 24);
    check->SetSelected(true);
    auto* field = new CGridStatic(window.get());
    field->setText(QStringLiteral("Priority"));
    field->setGeometry(70, 265, 100, 24);
    field->SetSelected(true);
    auto* value = new CGridComboBox(window.get());
    value->addItem(QStringLiteral("High"));
    value->setGeometry(170, 265, 120, 24);
    value->SetSelected(true);
    auto* field2 = new CGridStatic(window.get());
    field2->setText(QStringLiteral("Product"));
    field2->setGeometry(70, 295, 100, 24);
    Shoot(window.get(), "lists_and_grid_cells");
}

TEST_F(ControlsGalleryTest, TabControls) {
    std::unique_ptr<QWidget> window(Window("Tabs", QSize(620, 300)));
    auto* tabs = new CCustomTabCtrl(window.get());
    tabs->setGeometry(10, 10, 290, 280);
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(qRgb(0, 128, 128));
    QPainter painter(&picture);
    painter.fillRect(3, 3, 10, 10, QColor(200, 60, 60));
    // The image is copied into the register next and used again for a tab icon further down, so
    // painting has to be over here.
    painter.end();
    ax::client::RegisterResourceImage(414, picture);
    auto pageOf = [](int32_t id, const char* text) {
        ax::client::PageTemplate t;
        t.id = id;
        // The lambda keeps only the pointer to the text and may run after pageOf() has returned,
        // so callers must pass text that lives long enough; the string literals used here do. The
        // widgets get the page as parent, which deletes them.
        t.build = [text](QWidget* page) {
            auto* label = new QLabel(QString::fromLatin1(text), page);
            label->setGeometry(10, 10, 200, 20);
            auto* edit = new QLineEdit(page);
            edit->setGeometry(10, 40, 200, 24);
        };
        return t;
    };
    CCustomTabCtrlPage* states = tabs->AddPage(pageOf(414, "The states of the workflow"), "States");
    tabs->AddPage(pageOf(423, "Events"), "Events");
    // Uses the picture registered above under 414. The second page gets none, so the shot has a
    // tab with a picture beside one without.
    states->SetBitmap(414);
    auto* area = new QWidget(window.get());
    area->setGeometry(310, 10, 300, 280);
    auto* inner = new FTTabCtrl(area, 1065, QRect(40, 10, 250, 150));
    ax::client::PageTemplate reported;
    reported.title = "R";
    reported.build = [](QWidget* page) {
        auto* mark = new QWidget(page);
        // The object name repeats the number given to the FTTabCtrl constructor, and the size
        // below repeats the 250 by 150 of its rectangle; change them together.
        mark->setObjectName(QStringLiteral("1065"));
        mark->setGeometry(0, 0, 250, 150);
        auto* label = new QLabel(QStringLiteral("Reported by:"), page);
        label->setObjectName(QStringLiteral("-1"));
        label->setGeometry(10, 10, 100, 20);
        auto* edit = new QLineEdit(page);
        edit->setObjectName(QStringLiteral("1100"));
        edit->setGeometry(110, 10, 120, 22);
    };
    // Copies the whole template, then replaces the title and the build function; anything else set
    // on the first one carries over.
    ax::client::PageTemplate fixed = reported;
    fixed.title = "F";
    fixed.build = [](QWidget* page) {
        auto* mark = new QWidget(page);
        mark->setObjectName(QStringLiteral("1065"));
        mark->setGeometry(0, 0, 250, 150);
        auto* label = new QLabel(QStringLiteral("Fixed by:"), page);
        label->setGeometry(10, 10, 100, 20);
    };
    inner->AddPage(reported);
    inner->AddPage(fixed);
    // The same template goes in a second time, which makes three pages, so index 2 below means
    // this last one. A build function must therefore create new widgets on each run and keep none
    // between runs.
    inner->AddPage(fixed);
    inner->SetTabIcon(2, QIcon(QPixmap::fromImage(picture)));
    Shoot(window.get(), "tab_controls");
}

TEST_F(ControlsGalleryTest, ScrollableMessageBoxAndBitmap) {
    CScrollableMessageDlg dialog(nullptr, true, true);
    std::string text = "The workflow has these potential issues:\r\n";
    // With the heading this makes 31 lines of text for the message area.
    for (int i = 1; i <= 30; ++i)
        text += "  " + std::to_string(i) + ". The state \"Parked\" cannot be left by any event of the workflow.\r\n";
    dialog.Setup(text, true, false, true, true, "Potential Issues Found With Configured Workflow", "issues.html");
    dialog.SetButtonTexts("Continue", nullptr, nullptr, nullptr);
    Shoot(&dialog, "scrollable_message");
    // The dialog is still visible, so the second Shoot() goes straight to the event loop and the
    // grab, and shows how the contents follow a window 120 wider and 60 higher.
    dialog.resize(dialog.size() + QSize(120, 60));
    Shoot(&dialog, "scrollable_message_larger");
    // The dialog is a local and lives to the end of the test; hiding it takes it off the screen
    // before the bitmap window opens.
    dialog.hide();

    // A 24-bit picture built in memory, checked and drawn.
    CAXBitmap bitmap;
    // Bitmap rows are padded to a multiple of four bytes: 24 * 3 = 72 needs no padding, while a
    // width of 25 would turn 75 into 76.
    const int w = 24, h = 16, row = (w * 3 + 3) / 4 * 4;
    std::string bytes = "BM";
    // Writes the low byte first, as the format demands, whatever the byte order of the machine:
    // 1206 becomes B6 04 00 00.
    auto put32 = [&bytes](uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // The file size: 14 bytes of file header and 40 of info header make 54, and 16 rows of 72
    // bytes add 1152, 1206 in all. The 54 written after the reserved field is where the pixels
    // begin.
    put32(54 + row * h);
    put32(0);
    put32(54);
    put32(40);
    put32(w);
    put32(h);
    // Two 16-bit fields, one plane and 24 bits per pixel. The explicit length is needed because
    // the literal contains zero bytes, at which the string would otherwise end.
    bytes += std::string("\x01\x00\x18\x00", 4);
    // Six zero fields complete the 40-byte header; the first of them, compression, says the pixels
    // are stored plain.
    for (int i = 0; i < 6; ++i) put32(0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Pixels are stored blue, green, red. Blue grows to the right up to 230, green by row
            // up to 225, and red drops from 220 to 40 at the middle. As the height is positive,
            // the first row written is the bottom one, so green grows upwards.
            bytes.push_back(static_cast<char>(x * 10));
            bytes.push_back(static_cast<char>(y * 15));
            bytes.push_back(static_cast<char>(x < w / 2 ? 220 : 40));
        }
        // Appends nothing at this width, but keeps the rows aligned if the width is changed.
        bytes.append(static_cast<size_t>(row - w * 3), '\0');
    }
    // The buffer must be large enough before the copy below, which writes to it without a bounds
    // check.
    bitmap.EnsureSize(static_cast<uint32_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), bitmap.GetData());
    QImage image;
    // An ASSERT, because the image is scaled and shown below and would be of no use after a
    // failure.
    ASSERT_TRUE(CreateBitmap(bitmap, &image));
    std::unique_ptr<QWidget> window(Window("Bitmap", QSize(120, 90)));
    auto* shown = new QLabel(window.get());
    // Four times the size, 24 by 16 to 96 by 64, keeps the proportions and fits the 100 by 70
    // label.
    shown->setPixmap(QPixmap::fromImage(image.scaled(96, 64)));
    shown->setGeometry(10, 10, 100, 70);
    Shoot(window.get(), "bitmap");
}

}  // namespace
