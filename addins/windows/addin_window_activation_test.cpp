// Activation and placement of the client's windows inside the IDE: the list
// windows' first and stored placements, the record windows' keys and focus,
// the previews opened from them, and the quiet end of every window when the
// server drops the log-on.
#include <fstream>

#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include "addins/windows/addin_windows_test_fixture.h"
#include "client/records/defects/defect_list_window.h"
#include "client/records/defects/defect_view.h"
#include "client/records/people/task_windows.h"
#include "client/shell/document/client_registry.h"
#include "client/shell/framework/command_ids.h"
#include "foundation/values/ax_array.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/record_list_view.h"
#include "client/shell/framework/item_dlg.h"
#include "client/shell/framework/text_preview.h"
#include "client/reports/bitmap_preview.h"
#include "client/reports/html_preview.h"
#include "client/reports/report_output.h"
#include "client/shell/framework/print_options.h"
#include "model/defect.h"
#include "platform/registry/registry.h"

namespace ax::addins {
namespace {

// --- the dialog alone

TEST(AddInWindowDialogTest, AClampedOrDraggedSizeKeepsWithinTheLimitsThatAreSet) {
    // The limits are the hosted window's: a height limit holds for the
    // dialog with its menu bar's height on top.
    struct Case {
        // A limit of -1 leaves that side free. "asked" goes to SetClampedSize and then to a plain
        // resize, and both must end at "expected".
        QSize minimum, maximum, asked, expected;
        // True where the expected height comes from a limit. SetClampedSize compares the dialog's
        // height with the limit plus the menu bar, so the bar is added to these rows in the loop;
        // an asked height that passes unclamped already includes it.
        bool heightAtALimit;
    };
    // In the third row the asked height 430 lies under the minimum 500 plus the bar, so the dialog
    // ends 500 plus the bar high. In the last, width 900 is cut to 800 and height 100 is raised to
    // 200 plus the bar. The second row keeps 430 as long as 200 plus the bar stays below it.
    const Case cases[] = {
        {{-1, -1}, {-1, -1}, {620, 430}, {620, 430}, false},
        {{700, 200}, {-1, -1}, {620, 430}, {700, 430}, false},
        {{-1, 500}, {-1, -1}, {620, 430}, {620, 500}, true},
        {{-1, -1}, {600, 400}, {620, 430}, {600, 400}, true},
        {{400, 200}, {800, -1}, {900, 100}, {800, 200}, true},
    };
    for (const Case& base : cases) {
        CAddInWindowDialog dialog;
        // Copied because the table is const and the bar's height is known once a dialog exists.
        Case c = base;
        if (c.heightAtALimit) c.expected.rheight() += dialog.MenuBarHeight();
        // With a bar of height 0 the rows at a height limit would pass even if the bar were left
        // out of the sums.
        ASSERT_GT(dialog.MenuBarHeight(), 0);
        // A place away from the origin, so that a move to (0, 0), as RestoreWindowPlacement makes
        // after clamping, would show here.
        dialog.move(30, 40);
        dialog.SetSizeLimits(c.minimum, c.maximum);
        dialog.SetClampedSize(c.asked.width(), c.asked.height());
        EXPECT_EQ(dialog.size(), c.expected) << c.minimum.width() << "," << c.minimum.height();
        EXPECT_EQ(dialog.pos(), QPoint(30, 40)) << "a clamped size does not move the window";
        // Sized as a user drags its border, or as a stored placement sets it,
        // the window stays within its limits too (its contents are not cut).
        dialog.resize(c.asked);
        // The plain resize does not go through SetClampedSize: the result rests on the minimum and
        // maximum that SetSizeLimits hands to Qt, which bounds each resize by them.
        EXPECT_EQ(dialog.size(), c.expected) << c.minimum.width() << "," << c.minimum.height();
    }
}

// Calls ShowOwnedWindows first with nothing added and no marker, which must do no harm, then with
// both: the windows are shown first and the marker is set to 1 last.
TEST(AddInWindowDialogTest, ShowingOwnedWindowsShowsEachAndSetsTheMarker) {
    CAddInWindowDialog dialog;
    QWidget first, second;
    int32_t marker = 0;
    dialog.ShowOwnedWindows();
    EXPECT_EQ(marker, 0) << "no marker attached yet";
    dialog.AddOwnedWindow(&first);
    dialog.AddOwnedWindow(&second);
    // The dialog writes through this pointer, so the integer has to outlive the last
    // ShowOwnedWindows call.
    dialog.SetShownMarker(&marker);
    dialog.ShowOwnedWindows();
    EXPECT_TRUE(first.isVisible());
    EXPECT_TRUE(second.isVisible());
    EXPECT_EQ(marker, 1);
}

// The constructor remembers the registered frame and area and registers its own area; the
// destructor puts the remembered ones back. Nested dialogs therefore work as a stack and must end
// in the reverse order of their creation, as the inner scopes here make them do.
TEST(AddInWindowDialogTest, TheDialogsAreaIsTheFrameworksWhileItLasts) {
    QMdiArea outer;
    ax::client::SetMainFrame(nullptr, &outer);
    {
        CAddInWindowDialog list;
        EXPECT_EQ(ax::client::GetMdiArea(), list.Area());
        {
            CAddInWindowDialog record;
            EXPECT_EQ(ax::client::GetMdiArea(), record.Area());
        }
        EXPECT_EQ(ax::client::GetMdiArea(), list.Area()) << "the record window ends inside the list window's run";
    }
    EXPECT_EQ(ax::client::GetMdiArea(), &outer);
    // Takes the local area out of the registration before it is destroyed, and leaves no main
    // frame for the tests that follow.
    ax::client::SetMainFrame(nullptr, nullptr);
}

// A window the add-in opens from a floating command bar belongs to the IDE's
// window, not to the bar: it is placed over the IDE, not at the bar.
TEST(AddInWindowDialogTest, AWindowOpenedFromAFloatingBarBelongsToTheIdesWindow) {
    QMainWindow ide;
    ide.setGeometry(0, 0, 900, 700);
    // The Qt::Tool type is what the owner search looks for: it climbs from such a window to its
    // parent's window and stops at the first that is no tool window or has no parent.
    QWidget bar(&ide, Qt::Tool);
    bar.setGeometry(600, 650, 200, 40);
    ide.show();
    bar.show();
    bar.activateWindow();
    // Activation reaches the application through the event loop, so it is awaited. Without it the
    // dialog would not start its search at the bar.
    QTRY_COMPARE(QApplication::activeWindow(), &bar);
    // Made without an owner, which is what sends the constructor to the active window: from the
    // bar to its parent, the IDE's window, where the search stops.
    CAddInWindowDialog dialog;
    EXPECT_EQ(dialog.parentWidget(), &ide);
}

// Runs each preview dialog modally by itself, without a record window, after moving it off the
// corner, so that the place seen must come from DoModal.
TEST(AddInPreviewPlacementTest, APreviewOpensAtTheCornerAtItsSizeWhereverItWas) {
    ax::testing::RecordingServices services;
    ASSERT_EQ(ax::client::GetMainFrame(), nullptr) << "inside an IDE there is no main window";
    CTextPreviewDialog text("Notes", "Save Notes As", "one line");
    CBMPPreviewDialog bitmap;
    bitmap.Initialize("shot.bmp");
    // The casts give both dialogs one pointer type, which the braced list needs to be looped over.
    for (TDialogWindow* preview : {static_cast<TDialogWindow*>(&text), static_cast<TDialogWindow*>(&bitmap)}) {
        preview->move(300, 200);
        QRect seen;
        // The timer fires once DoModal's event loop runs, so it reads the final geometry. Closing
        // from here is what lets DoModal return.
        QTimer::singleShot(0, preview, [&] {
            seen = QRect(preview->pos(), preview->size());
            preview->Close();
        });
        preview->DoModal();
        // If the timer had not run, "seen" would still be the empty rectangle and the comparison
        // would fail.
        EXPECT_EQ(seen, QRect(0, 0, 620, 430)) << preview->metaObject()->className();
    }
}

// --- the windows against the real servers

class AddInWindowActivationTest : public AddInWindowsTest {
protected:
    // Stores a placement under the name a window reads when it opens, so call it before that. A
    // failed ASSERT returns from this helper and not from the test.
    static void WritePlacement(const char* name, uint32_t visible, QRect rect) {
        ax::platform::registry::Key key;
        ASSERT_EQ(ax::client::CreateClientKey(&key), 0);
        ax::client::WindowPlacement placement;
        placement.visible = visible;
        placement.normal = rect;
        ASSERT_EQ(key.WriteBinary(name, ax::client::EncodePlacement(placement)), 0);
    }
    // Uses EXPECT since ASSERT cannot be used in a function that returns a value; after a failure
    // the caller gets whatever the placement holds, by default or from a partial decode.
    static ax::client::WindowPlacement ReadPlacement(const char* name) {
        ax::platform::registry::Key key;
        std::string bytes;
        ax::client::WindowPlacement placement;
        EXPECT_EQ(ax::client::CreateClientKey(&key), 0);
        EXPECT_EQ(key.ReadBinary(name, &bytes), 0) << name;
        EXPECT_TRUE(ax::client::DecodePlacement(bytes, &placement));
        return placement;
    }
    // The list's first record selected, as a click on its row selects it.
    static void SelectFirstRecord(CAddInListWindow& list) {
        // The list needs at least one row, as the record id is taken from row 0.
        CRecordListView* rows = list.Window()->GetListView();
        CAdvDynamicArray first;
        first.AppendValue(rows->RecordIdAt(0));
        rows->SelectRecords(first, false);
    }
    // A null widget, such as the focus widget of a window without focus, is reported as a failure
    // and no key is sent.
    static void PressKey(QWidget* widget, Qt::Key key) {
        ASSERT_NE(widget, nullptr);
        QTest::keyClick(widget, key);
    }
};

TEST_F(AddInWindowActivationTest, AListOpenedTheFirstTimeSitsAtTheOriginAtItsDefaultSizeWithTheFocus) {
    QRect seen;
    // The default size, raised below to the list's own minimum where it has one. With a minimum
    // height of 450 and a bar of 20, for example, the height becomes max(430, 470) = 470.
    QSize expected(620, 430);
    bool listHadFocus = false;
    ASSERT_TRUE(RunList(kRecordKindDefect, [&](CAddInListWindow& list) {
        CAddInWindowDialog* dialog = list.Dialog();
        const QSize low = dialog->MinimumLimit();
        if (low.width() != -1) expected.setWidth(std::max(expected.width(), low.width()));
        if (low.height() != -1)
            expected.setHeight(std::max(expected.height(), low.height() + dialog->MenuBarHeight()));
        EXPECT_EQ(dialog->size(), expected);
        EXPECT_TRUE(dialog->isVisible());
        // The dialog's own focus widget is asked for, not the application's, so the check does not
        // depend on the desktop having activated the dialog.
        EXPECT_EQ(dialog->focusWidget(), list.Window()->GetListView());
        listHadFocus = dialog->focusWidget() == list.Window()->GetListView();
        EXPECT_EQ(list.Window()->GetListView()->GetRowCount(), 3);
        EXPECT_EQ(dialog->pos(), QPoint(0, 0));
        // Moved off the origin so that the stored place differs from the first-time one; otherwise
        // the second opening could not tell a restored place from the default.
        dialog->move(50, 60);
        seen = dialog->geometry();
        PressKey(list.Window()->GetListView(), Qt::Key_Escape);
    }));
    // Also fails if the body above did not run, since the flag starts as false.
    EXPECT_TRUE(listHadFocus);
    EXPECT_FALSE(Manager()->HasListWindow());
    // Closing wrote the dialog's own place, which the next opening takes.
    const ax::client::WindowPlacement stored = ReadPlacement("DefectListPos");
    // SaveWindowPlacement writes 1 whatever the dialog's state, so a list closed once is stored as
    // visible.
    EXPECT_EQ(stored.visible, 1u);
    EXPECT_EQ(stored.normal, seen);
    ASSERT_TRUE(RunList(kRecordKindDefect, [&](CAddInListWindow& list) {
        EXPECT_EQ(list.Dialog()->geometry(), stored.normal);
        list.AskToClose();
    }));
}

// For a stored "visible" of 0, RestoreWindowPlacement still applies the rectangle but returns
// false, while a missing placement returns true.
TEST_F(AddInWindowActivationTest, AListStoredAsHiddenTakesItsRectangleButNotTheFocus) {
    // Differs from the default in place and size. It must also lie within the list's size limits,
    // or Qt would bound it and the comparison below would fail.
    const QRect stored(70, 20, 700, 480);
    WritePlacement("TaskListPos", 0, stored);
    ASSERT_TRUE(RunList(kRecordKindTask, [&](CAddInListWindow& list) {
        EXPECT_EQ(list.Dialog()->geometry(), stored);
        EXPECT_NE(list.Dialog()->focusWidget(), list.Window()->GetListView());
        list.AskToClose();
    }));
}

// Goes through three windows in turn: a task added, the same kind viewed from its list, and a
// defect viewed from its list. The second part relies on the task database holding at least one
// task by then.
TEST_F(AddInWindowActivationTest, RecordWindowsTakeEnterAsTheirDefaultButtonAndEscapeAsTheirSecond) {
    // A task added in its record window (Enter on the text presses Add).
    ASSERT_TRUE(RunRecord(kRecordKindTask, 3, nullptr, [&](CAddInRecordWindow& record) {
        auto* taskText = ax::client::FindControl<QLineEdit>(record.Window(), CTaskView::kToDo);
        ASSERT_NE(taskText, nullptr);
        taskText->setFocus();
        QTest::keyClicks(taskText, "Check the release notes");
        PressKey(taskText, Qt::Key_Return);
    }));
    EXPECT_FALSE(Manager()->HasRecordWindow());
    EXPECT_TRUE(services_.Texts().empty()) << ::testing::PrintToString(services_.Texts());
    // Viewed from the Workbook: the focus sits on the default button, and Enter closes.
    bool viewed = false;
    ASSERT_TRUE(RunList(kRecordKindTask, [&](CAddInListWindow& list) {
        CRecordListView* rows = list.Window()->GetListView();
        ASSERT_GE(rows->GetRowCount(), 1);
        rows->SelectAllRows();
        // Set before OpenSelected, which runs the record window and returns after it has closed;
        // the body is called in between.
        OnRecord([&](CAddInRecordWindow& record) {
            auto* view = dynamic_cast<CItemDlgView*>(record.Window()->GetView());
            ASSERT_NE(view, nullptr);
            // The mode matches the 2 given to OpenSelected below.
            EXPECT_EQ(view->GetMode(), 2);
            QWidget* focus = record.Dialog()->focusWidget();
            EXPECT_NE(dynamic_cast<QPushButton*>(focus), nullptr);
            // Either button will do, because the view decides which of the two is the default.
            EXPECT_TRUE(focus == view->GetButton(ax::client::kCtlOkAdd) ||
                        focus == view->GetButton(ax::client::kCtlCancelClose));
            viewed = true;
            PressKey(focus, Qt::Key_Return);
        });
        list.Window()->OpenSelected(2);
        EXPECT_FALSE(Manager()->HasRecordWindow());
        list.AskToClose();
    }));
    // The checks inside the nested bodies count for nothing if those bodies did not run, so each
    // sets a flag that is tested here.
    EXPECT_TRUE(viewed);
    // A defect viewed from the defect list: Escape closes it.
    bool escaped = false;
    ASSERT_TRUE(RunList(kRecordKindDefect, [&](CAddInListWindow& list) {
        SelectFirstRecord(list);
        OnRecord([&](CAddInRecordWindow& record) {
            ASSERT_NE(dynamic_cast<CDefectViewWindow*>(record.Window()), nullptr);
            escaped = true;
            PressKey(record.Dialog()->focusWidget(), Qt::Key_Escape);
        });
        list.Window()->OpenSelected(2);
        EXPECT_FALSE(Manager()->HasRecordWindow());
        list.AskToClose();
    }));
    EXPECT_TRUE(escaped);
}

// Each kind of preview the client opens from a defect's window (as its
// attachments, links and print preview do) runs in a dialog of its own above
// that window: at the screen's corner, 620 by 430, with its content.
TEST_F(AddInWindowActivationTest, APreviewOpensAboveItsWindowAtTheCornerWithItsContent) {
    const std::string picture = local_.PathOf("shot one.bmp");
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    ASSERT_TRUE(image.save(QString::fromStdString(picture), "BMP"));
    const std::string text = local_.PathOf("notes.txt");
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // preview reads it.
    std::ofstream(text) << "line one\nline two\n";
    const std::string page = local_.PathOf("page.html");
    std::ofstream(page) << "<html><body><p>Hello from the page</p></body></html>";
    // Filled by the report case's "open" and read by its "check". Both hold it by reference, so it
    // is declared before the table.
    std::string summary;
    struct Case {
        const char* kind;
        // Starts the preview from the record window's body; "check" later gets the window that the
        // preview's dialog hosts.
        std::function<void(CAddInRecordWindow&)> open;
        std::function<void(TWindow*)> check;
    };
    const Case cases[] = {
        {"bitmap", [&](CAddInRecordWindow&) { ax::client::ShowBitmapPreviewWindow("shot one.bmp", picture, false); },
         [](TWindow* w) {
             auto* bitmap = dynamic_cast<CBMPPreviewWindow*>(w);
             ASSERT_NE(bitmap, nullptr);
             EXPECT_EQ(bitmap->View().GetBitmapSize(), QSize(40, 30));
         }},
        {"text", [&](CAddInRecordWindow&) { ax::client::ViewTextFile("Save attachment as:", "notes.txt", text, false); },
         [](TWindow* w) {
             auto* preview = dynamic_cast<CTextPreviewWindow*>(w);
             ASSERT_NE(preview, nullptr);
             EXPECT_EQ(preview->View().GetText(), "line one\r\nline two\r\n") << "the lines as the client shows them";
             EXPECT_EQ(preview->windowTitle().toStdString(), "View Text - notes.txt");
         }},
        {"HTML", [&](CAddInRecordWindow&) { ax::client::ShowHtmlPreviewWindow("page.html", page, false, true); },
         [](TWindow* w) {
             auto* html = dynamic_cast<CHtmlPreviewWindow*>(w);
             ASSERT_NE(html, nullptr);
             ASSERT_NE(html->View().GetHtmlCtrl(), nullptr);
             EXPECT_EQ(html->View().GetHtmlCtrl()->toPlainText().toStdString(), "Hello from the page");
         }},
        {"report body",
         [&](CAddInRecordWindow& record) {
             const CItemDlgView* view = record.Window()->GetItemView();
             // The cached record gives the summary to look for, so the report is compared with the
             // data the client itself holds.
             const auto* defect = dynamic_cast<const CDefect*>(
                 document_->FindCachedRecord(kRecordKindDefect, view->GetRecordId()));
             ASSERT_NE(defect, nullptr);
             summary = defect->m_summary.GetCString();
             ax::client::PreviewRecord(document_.get(), kRecordKindDefect, view->GetRecordId(), nullptr,
                                       "Defects");
         },
         [&](TWindow* w) {
             // The defect's detail report as the server made it from the
             // defect the window shows.
             auto* body = dynamic_cast<CItemReportBody*>(w);
             ASSERT_NE(body, nullptr);
             EXPECT_EQ(w->windowTitle().toStdString(), "Print Preview [Defects]");
             ASSERT_NE(body->View().GetHtmlCtrl(), nullptr);
             const std::string shown = body->View().GetHtmlCtrl()->toPlainText().toStdString();
             // An empty summary would be found in any text and make the next check meaningless.
             EXPECT_FALSE(summary.empty());
             EXPECT_NE(shown.find(summary), std::string::npos) << shown;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        bool shown = false;
        // Set in the record's body before the preview is opened, so it is valid by the time the
        // hook uses it.
        CAddInRecordWindow* from = nullptr;
        // RunAddInPreview looks for the hook before it starts the dialog's loop, so the hook has
        // to be set before the preview opens.
        SetOnAddInPreviewRunning([&](CAddInWindowDialog& preview) {
            shown = true;
            EXPECT_EQ(QRect(preview.pos(), preview.size()), QRect(0, 0, 620, 430));
            EXPECT_EQ(QApplication::activeModalWidget(), &preview) << "above the defect's window";
            // RunPreviews passes the dialog that received the preview as the owner, here the
            // record window's.
            EXPECT_EQ(preview.parentWidget(), from->Dialog());
            c.check(preview.Hosted());
            // Comes after the content check, because the hosted window closes with the dialog.
            QTest::keyClick(&preview, Qt::Key_Escape);
            // Called while the preview's loop may still be running inside the record window's; the
            // outer loop can return once the inner one has.
            from->AskToClose();
        });
        ASSERT_TRUE(RunList(kRecordKindDefect, [&](CAddInListWindow& list) {
            SelectFirstRecord(list);
            OnRecord([&](CAddInRecordWindow& record) {
                from = &record;
                // Adding the preview to the record's area just queues it: its dialog runs after
                // this body has returned to the event loop.
                c.open(record);
                // Only a preview that never opens leaves the window to this.
                QTimer::singleShot(60000, record.Dialog(), [&] {
                    if (!shown) record.AskToClose();
                });
            });
            list.Window()->OpenSelected(2);
            list.AskToClose();
        }));
        // The hook is a static that outlives the test, while this lambda refers to locals of the
        // loop, so it is cleared before they go.
        SetOnAddInPreviewRunning(nullptr);
        EXPECT_TRUE(shown) << "the preview ran in a dialog of its own";
        EXPECT_FALSE(Manager()->HasRecordWindow());
        Settle();
    }
    EXPECT_TRUE(services_.Texts().empty()) << ::testing::PrintToString(services_.Texts());
}

// Drops the session while a record window is open above its list, then closes the document from
// inside the record's run, so that both nested windows have to end by themselves.
TEST_F(AddInWindowActivationTest, ADroppedLogOnEndsTheOpenWindowsQuietlyAndClosesTheDatabase) {
    bool recordRan = false;
    ASSERT_TRUE(RunList(kRecordKindDefect, [&](CAddInListWindow& list) {
        list.Window()->GetListView()->SelectAllRows();
        OnRecord([&](CAddInRecordWindow&) {
            recordRan = true;
            DropSession();
            // The application's next command finds the log-on gone, without a word.
            EXPECT_EQ(GetConnectedDocument(), nullptr);
            // The application closes the database: the windows are asked to close.
            EXPECT_FALSE(document_->CloseDocument());
        });
        // No AskToClose follows, unlike in the other tests: the list has to end through the
        // document's closing, or RunList would not return as expected.
        list.Window()->OpenSelected(2);
    }));
    EXPECT_TRUE(recordRan);
    EXPECT_FALSE(Manager()->HasRecordWindow());
    EXPECT_FALSE(Manager()->HasListWindow());
    // A lower bound, so more than one close of the database is accepted.
    EXPECT_GE(databaseCloses_, 1);
    // The document's one report of the dropped session, and nothing from the
    // windows (no changes question, no "connect first").
    EXPECT_EQ(services_.Texts(), std::vector<std::string>{"You are not logged into the database.  Your session has "
                                                         "been dropped by an administrator."});
}

}  // namespace
}  // namespace ax::addins
