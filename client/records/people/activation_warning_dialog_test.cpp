// The activation warning's answers: which buttons each user sees and which
// scope each button gives.
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "client/records/people/activation_warning_dialog.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/widget_services.h"
#include "client/shell/services/client_services.h"

namespace {

using namespace ax::client;

// One run of the dialog: the two constructor flags, the control id of the button to click, then
// the expected DoModal result and ResultMode. In {true, false, 4, kIdOk, 4} the first 4 is the
// button and the last is the mode.
struct WarningCase {
    bool mayAdminister;
    bool activating;
    int button;
    int answer;
    int mode;
};

TEST(ActivationWarningDialogTest, EachButtonGivesItsScopeAndOnlyAdministratorsChooseAllDatabases) {
    const WarningCase cases[] = {
        {false, false, 1, kIdOk, 2},    {false, true, 1, kIdOk, 1},    {true, true, 3, kIdOk, 1},
        {true, false, 3, kIdOk, 2},     {true, true, 4, kIdOk, 3},     {true, false, 4, kIdOk, 4},
        {true, false, 2, kIdCancel, 0}, {false, true, 2, kIdCancel, 0},
    };
    for (const WarningCase& c : cases) {
        CActivationWarningDialog dialog(c.mayAdminister, c.activating);
        bool shownAsExpected = false;
        WidgetServices::SetDialogHook([&](QDialog* d) {
            // isHidden reads a button's own flag, whereas isVisible would also depend on its
            // parents being shown.
            shownAsExpected = !FindControl<QPushButton>(d, 1)->isHidden() == !c.mayAdminister &&
                              !FindControl<QPushButton>(d, 4)->isHidden() == c.mayAdminister;
            // The zero timer defers the click until an event loop runs, so it reaches the dialog
            // inside DoModal.
            QTimer::singleShot(0, d, [d, &c] { FindControl<QPushButton>(d, c.button)->click(); });
        });
        EXPECT_EQ(dialog.DoModal(), c.answer) << c.button;
        // The hook captures locals of this iteration by reference and must not outlive them.
        WidgetServices::SetDialogHook(nullptr);
        EXPECT_EQ(dialog.ResultMode(), c.mode) << c.mayAdminister << c.activating << c.button;
        EXPECT_TRUE(shownAsExpected) << c.mayAdminister;
        EXPECT_EQ(dialog.windowTitle().toStdString(), c.activating ? "Activation Warning" : "Inactivation Warning");
    }
}

}  // namespace
