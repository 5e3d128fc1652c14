// What the conversion tool's window tests share: a fixture with a server
// folder made at run time (cnv_tool_test_fixture.h), recorded message boxes
// and choosers, strictly expected dialogs, the login typed into its dialog
// and the wait for a progress dialog's run. The GUI thread only.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "convert/app/cnv_login_dlg.h"
#include "convert/app/cnv_progress_dlg.h"
#include "convert/app/cnv_tool_test_fixture.h"
#include "testing/qt/dialog_script.h"
#include "testing/qt/recording_services.h"
#include "testing/temp_folder.h"

namespace ax::testing {

// The typed name and password, then Login.
inline void CnvTypeLogin(QDialog* dialog, const char* name, const char* password) {
    auto* login = static_cast<CLoginDlg*>(dialog);
    login->m_lineLoginUsername->setText(QString::fromLatin1(name));
    login->m_lineLoginPassword->setText(QString::fromLatin1(password));
    login->m_pushLoginOk->click();
}

// Runs the events until the condition holds (polled; the deadline only keeps
// a broken run from hanging the test). Whether it holds.
inline bool CnvWaitUntil(const std::function<bool()>& condition) {
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition() || clock.elapsed() > 300000) loop.quit();
    });
    poll.start(10);
    if (!condition()) loop.exec();
    return condition();
}

class ConversionToolDialogTest : public ::testing::Test, protected ExpectedDialogs {
protected:
    void SetUp() override { StartExpectedDialogs(); }
    void TearDown() override {
        StopExpectedDialogs();
        EXPECT_TRUE(script_.empty()) << "a dialog that was expected never came";
    }

    // The action for a progress dialog: waits while its job runs in the
    // dialog's loop until the run's closing box (the boxes-th) came and Close
    // works again, keeps the notes and closes it.
    std::function<void(QDialog*)> CloseWhenDone(size_t boxes) {
        return [this, boxes](QDialog* dialog) {
            auto* progress = static_cast<CPerformingConversionDlg*>(dialog);
            ASSERT_TRUE(CnvWaitUntil([&] {
                return services.boxes.size() >= boxes && progress->m_pushCancel->isEnabled();
            })) << "the conversion never finished";
            notes = progress->Notes();
            progress->m_pushCancel->click();
        };
    }
    // The administrator's login.
    void ExpectLogin() {
        Expect("Login", [](QDialog* dialog) {
            CnvTypeLogin(dialog, ConversionToolFolder::kAdminName, ConversionToolFolder::kAdminPassword);
        });
    }

    TempFolder temp{"ax_convert_tool"};
    std::string notes;
    ConversionToolFolder server{temp.Path() + "/"};
    RecordingServices services;
};

}  // namespace ax::testing
