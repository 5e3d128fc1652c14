// What the keys and the mouse do in the Add Defect window against both real
// servers (one pair for the suite), on a project whose custom fields are a
// whole number ("Count", on the main page), a decimal number ("Cost"), a
// date ("Due") and a check box ("Done"): a tab click gives the focus to its
// page and never to a field whose text the next keys would replace; number
// and date fields say at once, naming the field, what they take; a date
// field that reads "<not set>" takes what is typed in its place, and its
// whole text can be selected.
#include <cstdlib>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "client/records/defects/custom_field_tab.h"
#include "client/records/defects/defect_servers_test_fixture.h"
#include "client/records/defects/defect_tabs.h"
#include "client/shell/controls/basic_controls.h"
#include "model/custom_value.h"
#include "model/defect.h"
#include "model/field_definition.h"
#include "model/lookup.h"
#include "testing/project_fill.h"
#include "testing/qt/user_input.h"

namespace {

using namespace ax::client;
using ax::testing::DefectServersTest;
using ax::testing::SuiteServers;

// Notes a mouse press that reaches the widget.
struct PressWatch : QObject {
    explicit PressWatch(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
    ~PressWatch() override {
        if (widget_ != nullptr) widget_->removeEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) seen = true;
        return false;
    }
    QPointer<QWidget> widget_;
    bool seen = false;
};

class DefectTypingServersTest : public DefectServersTest {
protected:
    static void SetUpTestSuite() {
        RegisterAllMessages();
        typingServers_.Start("ax_typing", [](const std::string& folder) {
            return LaunchServers(folder, 1, [](const std::string& project) {
                std::string why;
                const bool ok = ax::testing::AddTypedDefectCustomFields(project, 1, &why);
                EXPECT_TRUE(ok) << why;
                return ok;
            });
        });
    }
    static void TearDownTestSuite() { typingServers_.Stop(); }

    void SetUp() override {
        DefectServersTest::SetUp();
        UseSuiteServers(typingServers_);
        if (HasFatalFailure()) return;
        client_ = LogOn();
        ASSERT_NE(client_, nullptr);
        ASSERT_TRUE(client_->Manager()->OpenListWindow(kRecordKindDefect));
        client_->List()->OpenRecords(0);
        Settle();
        window_ = client_->LastRecordWindow();
        ASSERT_NE(window_, nullptr);
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_->window()));
        view_ = &window_->View();
        tabs_ = FindControl<QTabWidget>(view_, kCtlPageTabs);
        ASSERT_NE(tabs_, nullptr);
    }

    // Clicks into the control and types there, key by key.
    static void ClickAndType(QWidget* control, const QString& text) {
        ax::testing::ClickOnScreen(control);
        QTest::keyClicks(QApplication::focusWidget(), text);
    }
    // The control of the Custom Fields page's row whose field has that name.
    QWidget* PageControl(const char* name) {
        CCustomFieldEditViewTab* page = view_->CustomFieldsTab();
        for (int row = 0; page != nullptr && row < page->RowCount(); ++row)
            if (page->RowName(row) == name) return page->RowControl(row);
        return nullptr;
    }
    // Under AX_SCREENSHOT_DIR (a run under Xvfb) the screen, a tool tip on it.
    static void ScreenPicture(const char* name) {
        const char* folder = std::getenv("AX_SCREENSHOT_DIR");
        if (folder == nullptr || *folder == '\0') return;
        // The tip's window shows, and everything is drawn, before the screen is taken.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowType() == Qt::ToolTip && w->isVisible()) EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        QTest::qWait(200);
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
            QString::fromStdString(std::string(folder) + "/" + name), "PNG"));
    }
    // A click at the middle of the refusal's tip, as the window system
    // routes it: the press reaches the widget under the tip, never the tip,
    // and the tip goes. Answers that widget.
    QWidget* ClickUnderTheTip() {
        QWidget* tip = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowType() == Qt::ToolTip && w->isVisible()) tip = w;
        if (tip == nullptr) {
            ADD_FAILURE() << "no tip shows";
            return nullptr;
        }
        const QPoint at = tip->frameGeometry().center();
        QWidget* window = view_->window();
        QWidget* covered = window->childAt(window->mapFromGlobal(at));
        if (covered == nullptr) {
            ADD_FAILURE() << "the tip covers nothing";
            return nullptr;
        }
        PressWatch pressed(covered);
        ax::testing::ClickThroughStack(covered, covered->mapFromGlobal(at));
        EXPECT_TRUE(pressed.seen) << "the press went to the tip, not to the " << covered->metaObject()->className();
        EXPECT_TRUE(ShownInputRefusal().isEmpty());
        return covered;
    }
    // The main page's custom edit box (the project's first custom field, "Count").
    QLineEdit* Count() { return FindControl<QLineEdit>(view_, 2145); }
    // The Custom Fields page in front (a click on its tab).
    void ShowCustomFieldsPage() {
        ASSERT_TRUE(ax::testing::ClickTab(tabs_, QStringLiteral("Custom Fields")));
        Settle();
    }

    static inline SuiteServers typingServers_;
    Client* client_ = nullptr;
    CDefectViewWindow* window_ = nullptr;
    CDefectView* view_ = nullptr;
    QTabWidget* tabs_ = nullptr;
};

// Ctrl+B, a summary, a click on the Custom Fields tab and on its check box,
// a click on the Workaround tab, and typing: the keys go into the
// workaround, and the summary stays as typed.
TEST_F(DefectTypingServersTest, ATabClickTakesTheFocusToItsPageAndTheNextKeysNeverReplaceTheSummary) {
    auto* summary = FindControl<QLineEdit>(view_, kCtlSummary);
    ClickAndType(summary, QStringLiteral("The printer jams"));
    ASSERT_NO_FATAL_FAILURE(ShowCustomFieldsPage());
    auto* done = dynamic_cast<QCheckBox*>(PageControl("Done"));
    ASSERT_NE(done, nullptr);
    ax::testing::ClickOnScreen(done, QPoint(8, done->height() / 2));
    ASSERT_TRUE(done->isChecked());
    ASSERT_TRUE(ax::testing::ClickTab(tabs_, QStringLiteral("Workaround")));
    Settle();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(focused == tabs_->tabBar() || tabs_->currentWidget()->isAncestorOf(focused))
        << focused->metaObject()->className() << " " << focused->objectName().toStdString();
    EXPECT_FALSE(summary->hasSelectedText());
    QTest::keyClicks(focused, QStringLiteral("Feed one sheet at a time"));
    EXPECT_EQ(summary->text().toStdString(), "The printer jams");
    EXPECT_EQ(FindControl<QPlainTextEdit>(view_, kCtlWorkaround)->toPlainText().toStdString(),
              "Feed one sheet at a time");
}

// Letters typed into the whole-number field, or pasted into the decimal
// field (Ctrl+V, Shift+Insert), stay as typed, and the field says at once,
// by its name, what it takes (the table of inputs follows); the tip never
// takes a click meant for what
// it covers. A 64 KiB text pasted into the date field is refused whole (as a
// 1 MiB one is); "1.50" is kept as the server keeps it.
TEST_F(DefectTypingServersTest, NumberAndDateFieldsSayWhatTheyTakeAndTheTipLetsClicksThrough) {
    QLineEdit* count = Count();
    ASSERT_NE(count, nullptr);
    ClickAndType(count, QStringLiteral("12abc"));
    EXPECT_EQ(count->text().toStdString(), "12abc");
    EXPECT_EQ(ShownInputRefusal().toStdString(), "Count takes a whole number, such as 42.");
    ScreenPicture("number-field-refusal.png");
    // The tip covers the tab under Count: a click aimed there reaches it.
    QWidget* covered = ClickUnderTheTip();
    EXPECT_TRUE(qobject_cast<QTabBar*>(covered) != nullptr) << (covered ? covered->metaObject()->className() : "");
    EXPECT_EQ(count->text().toStdString(), "12abc");
    count->clear();

    ASSERT_NO_FATAL_FAILURE(ShowCustomFieldsPage());
    auto* cost = dynamic_cast<QLineEdit*>(PageControl("Cost"));
    ASSERT_NE(cost, nullptr);
    QApplication::clipboard()->setText(QStringLiteral("3 dollars"));
    ax::testing::ClickOnScreen(cost);
    QTest::keyClick(cost, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(cost->text().toStdString(), "3 dollars");
    EXPECT_EQ(ShownInputRefusal().toStdString(), "Cost takes a number of at most 15 digits, such as 12.5.");
    // A click on the field under the tip reaches that field and gives it the focus.
    covered = ClickUnderTheTip();
    ASSERT_NE(covered, nullptr);
    QWidget* focused = QApplication::focusWidget();
    EXPECT_TRUE(focused != nullptr && focused != cost &&
                (focused == covered || focused->isAncestorOf(covered) || covered->isAncestorOf(focused)))
        << covered->metaObject()->className() << " " << (focused ? focused->metaObject()->className() : "none");
    cost->clear();
    QApplication::clipboard()->setText(QStringLiteral("1.50"));
    ax::testing::ClickOnScreen(cost);
    QTest::keyClick(cost, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(cost->text().toStdString(), "1.50");
    EXPECT_TRUE(ShownInputRefusal().isEmpty());

    auto* due = dynamic_cast<CNVDateTimeCtrl*>(PageControl("Due"));
    ASSERT_NE(due, nullptr);
    QApplication::clipboard()->setText(QString(1 << 16, QLatin1Char('7')) + QStringLiteral("x"));
    ax::testing::ClickOnScreen(due);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(due->text().toStdString(), "<not set>");
    EXPECT_TRUE(ShownInputRefusal().startsWith(QStringLiteral("Due takes a date, such as ")))
        << ShownInputRefusal().toStdString();
    ScreenPicture("date-field-refusal.png");
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("soon"));
    EXPECT_EQ(due->text().toStdString(), "<not set>");

    // What was typed is stored as the server keeps it.
    CDefect* defect = view_->GetDefect();
    ASSERT_NE(defect, nullptr);
    view_->SaveFields(defect);
    const CAXFieldDefinitionList* fields = client_->document->GetLookup()->m_fieldDefinitions.list;
    const CAXFieldDefinition* costField = fields->FindByName(kRecordKindDefect, CAXString("Cost"));
    ASSERT_NE(costField, nullptr);
    EXPECT_STREQ(defect->m_customValues.GetValueText(costField->GetRecordId()), "1.5");
}

// Each input typed by keys into the whole-number field and the decimal
// field: the text stays as typed, and either the field stores its number in
// the form the server keeps or the tip says why by the field's name; saving
// then refuses it naming the field, and the window stays with the text.
TEST_F(DefectTypingServersTest, TheNumberFieldsStoreWhatIsTypedOrSayWhyByName) {
    const std::string whole = "Count takes a whole number, such as 42.";
    const std::string wholeRange = "Count takes a whole number from -2147483648 to 2147483647.";
    const std::string decimal = "Cost takes a number of at most 15 digits, such as 12.5.";
    const struct {
        bool count;  // else Cost
        const char* typed;
        const char* stored;  // null: refused with tip
        std::string tip;
    } cases[] = {
        {true, "1,5", nullptr, whole},       {true, "1.5", nullptr, whole},
        {true, "-0", "0", ""},               {true, "1e3", nullptr, whole},
        {true, " 42 ", "42", ""},            {true, "4 2", nullptr, whole},
        {true, "2147483648", nullptr, wholeRange}, {true, "2147483647", "2147483647", ""},
        {true, "-2147483648", "-2147483648", ""},  {true, "", "", ""},
        {false, "1,5", nullptr, decimal},    {false, "1.5", "1.5", ""},
        {false, "-0", "0", ""},              {false, "1e3", "1000", ""},
        {false, " 2.50 ", "2.5", ""},        {false, "2147483648", "2147483648", ""},
        {false, "", "", ""},
    };
    const CAXFieldDefinitionList* fields = client_->document->GetLookup()->m_fieldDefinitions.list;
    const CAXFieldDefinition* countField = fields->FindByName(kRecordKindDefect, CAXString("Count"));
    const CAXFieldDefinition* costField = fields->FindByName(kRecordKindDefect, CAXString("Cost"));
    ASSERT_TRUE(countField != nullptr && costField != nullptr);
    CDefect* defect = view_->GetDefect();
    ASSERT_NE(defect, nullptr);
    bool customPage = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.count ? "Count " : "Cost ") + c.typed);
        if (!c.count && !customPage) {
            ASSERT_NO_FATAL_FAILURE(ShowCustomFieldsPage());
            customPage = true;
        }
        auto* box = c.count ? Count() : dynamic_cast<QLineEdit*>(PageControl("Cost"));
        ASSERT_NE(box, nullptr);
        ax::testing::ClickOnScreen(box);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        EXPECT_EQ(box->text().toStdString(), c.typed);
        EXPECT_EQ(ShownInputRefusal().toStdString(), c.tip);
        if (c.stored == nullptr) {
            // Saving refuses it by name, and the text stays.
            services_->boxes.clear();
            EXPECT_FALSE(view_->SaveRecord());
            ASSERT_EQ(services_->boxes.size(), 1u);
            const std::string& said = services_->boxes[0].text;
            EXPECT_TRUE(said.size() > c.tip.size() && said.compare(said.size() - c.tip.size(), c.tip.size(), c.tip) == 0)
                << said;
            EXPECT_EQ(box->text().toStdString(), c.typed);
            continue;
        }
        view_->SaveFields(defect);
        const int32_t id = (c.count ? countField : costField)->GetRecordId();
        const char* stored = defect->m_customValues.GetValueText(id);
        EXPECT_STREQ(stored != nullptr ? stored : "", c.stored);
    }
}

// A date field reading "<not set>": typed digits take its place, Ctrl+A
// selects the whole date, Shift+Home the part before the caret.
TEST_F(DefectTypingServersTest, ADateFieldThatIsNotSetTakesWhatIsTypedInItsPlace) {
    ASSERT_NO_FATAL_FAILURE(ShowCustomFieldsPage());
    auto* due = dynamic_cast<CNVDateTimeCtrl*>(PageControl("Due"));
    ASSERT_NE(due, nullptr);
    ASSERT_EQ(due->text(), QStringLiteral("<not set>"));
    const QString typed = QDate(2026, 12, 24).toString(due->displayFormat());
    ClickAndType(due, typed);
    EXPECT_EQ(due->text().toStdString(), typed.toStdString());
    auto* edit = due->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(edit->selectedText().toStdString(), typed.toStdString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(edit->selectedText().toStdString(), typed.toStdString());
    CNVBaseDateTime value;
    EXPECT_TRUE(due->GetShownValue(value));
    EXPECT_EQ(value.GetDay(), 24);
}

}  // namespace
