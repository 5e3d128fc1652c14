// Set Password against both real server programs: the user types the old
// password and the new one twice, and then logs on with the new one only;
// the directory's refusals are told; and while the product server goes down
// and comes back, the verified password is never taken by a dialog that
// cannot save it.
#include <memory>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "client/shell/app/login_dialogs.h"
#include "client/shell/document/ax_cache.h"
#include "client/shell/document/db_doc.h"
#include "messages/ax_logon_messages.h"
#include "model/record_kinds.h"
#include "testing/qt/servers_frame_fixture.h"

namespace {

using namespace ax::client;

class SetPasswordServersTest : public ax::testing::ServersFrameTest {
protected:
    // A dialog script that types each text into the password edit and
    // presses OK, as the user does, and notes the boxes shown so far.
    void TypeAndPressOk(const std::vector<std::string>& typed) {
        actions_.push_back([typed](QDialog* d) {
            auto* edit = FindControl<QLineEdit>(d, 1016);
            auto* ok = FindControl<QPushButton>(d, 1);
            ASSERT_TRUE(edit != nullptr && ok != nullptr);
            for (const std::string& text : typed) {
                QTest::keyClicks(edit, QString::fromStdString(text));
                QTest::mouseClick(ok, Qt::LeftButton);
            }
            // A dialog still open after the script is cancelled.
            if (d->isVisible()) QTest::keyClick(d, Qt::Key_Escape);
        });
    }
    // Logs off, then on through the client's own log-on with that password;
    // whether the server took it.
    bool LogOffAndOnWith(const std::string& password) {
        CloseDocument();
        if (connection_.IsLoggedOn()) {
            CAXRequestLogoff logoff;
            std::unique_ptr<CAXRequestResponse> response;
            EXPECT_TRUE(logoff.PrepareForSend() && connection_.Transact(&logoff, response));
        }
        document_ = LogOnThrough(connection_, servers_->ServerPort(), servers_->Login(), password);
        host_->openDocument = document_.get();
        Settle();
        return document_ != nullptr;
    }
};

// The directory keeps the password and changes it only for the old one and
// never to the current one: a stale old password (changed elsewhere since
// this client logged on) and the current one again are refused with its own
// texts and nothing changes. Then the change the user types goes through,
// without a box, and only the new password logs on.
TEST_F(SetPasswordServersTest, TheUserChangesHisOwnPasswordAndLogsOnWithTheNewOneOnly) {
    ASSERT_NO_FATAL_FAILURE(StartAndLogOn(0));
    const std::string old = servers_->Password();
    const std::string fresh = "Fresh7 Pass$word;";
    const struct {
        std::string believedOld;  // what the client takes for the current password
        std::string typedNew;
        std::string box;
    } refused[] = {
        {"Stale9Password", fresh,
         "The username or password you entered is not valid. Enter a valid username and password.  "
         "Original password doesn't match, please try again."},
        {old, old, "The current password cannot be reused.  Please select another password."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.box);
        host_->prefs.SetLastLogin(servers_->Login().c_str(), c.believedOld.c_str(), "Sample");
        services_->boxes.clear();
        TypeAndPressOk({c.believedOld, c.typedNew, c.typedNew});
        CSetPasswordDialog dialog(document_.get());
        EXPECT_EQ(dialog.DoModal(), kIdCancel);
        EXPECT_EQ(services_->Texts(), std::vector<std::string>{c.box});
    }

    host_->prefs.SetLastLogin(servers_->Login().c_str(), old.c_str(), "Sample");
    services_->boxes.clear();
    TypeAndPressOk({old, fresh, fresh});
    CSetPasswordDialog dialog(document_.get());
    EXPECT_EQ(dialog.DoModal(), kIdOk);
    EXPECT_TRUE(services_->Texts().empty()) << ::testing::PrintToString(services_->Texts());
    // The user record's edit lock went with the dialog.
    EXPECT_EQ(document_->GetCache()->FindRecordLock(kRecordKindUser, document_->GetCurrentUserId()), nullptr);

    EXPECT_FALSE(LogOffAndOnWith(old)) << "the old password is refused";
    EXPECT_EQ(services_->Texts(), std::vector<std::string>{"The username or password you entered is not valid. "
                                                           "Enter a valid username and password."});
    services_->boxes.clear();
    EXPECT_TRUE(LogOffAndOnWith(fresh)) << ::testing::PrintToString(services_->Texts());
}

// The third OK (the new password again) while the server is down: the loss is
// told, then that nothing was saved, and the dialog stays with the typed
// password. Once the server is back, the same OK logs on again and the
// change reaches the new server, once, without a box: the new password logs on.
TEST_F(SetPasswordServersTest, TheVerifiedPasswordWaitsInTheDialogWhileTheServerIsDownAndGoesOnceItIsBack) {
    ASSERT_NO_FATAL_FAILURE(StartAndLogOn(0));
    host_->prefs.SetLastLogin(servers_->Login().c_str(), servers_->Password().c_str(), "Sample");
    const std::string fresh = "Fresh7Password";
    std::vector<std::string> whileDown;
    bool keptWhileDown = false;
    actions_.push_back([&](QDialog* d) {
        auto* edit = FindControl<QLineEdit>(d, 1016);
        auto* ok = FindControl<QPushButton>(d, 1);
        ASSERT_TRUE(edit != nullptr && ok != nullptr);
        for (const std::string& typed : {servers_->Password(), fresh}) {
            QTest::keyClicks(edit, QString::fromStdString(typed));
            QTest::mouseClick(ok, Qt::LeftButton);
        }
        servers_->StopServerWithin(60);
        QTest::keyClicks(edit, QString::fromStdString(fresh));
        QTest::mouseClick(ok, Qt::LeftButton);
        Settle();
        whileDown = services_->Texts();
        keptWhileDown = d->isVisible() && edit->text().toStdString() == fresh;
        std::string why;
        ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
        services_->boxes.clear();
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    CSetPasswordDialog dialog(document_.get());
    EXPECT_EQ(dialog.DoModal(), kIdOk);
    EXPECT_EQ(whileDown, (std::vector<std::string>{CNVDoc::kConnectionLostText, CNVDoc::kSaveNotSentLostText}));
    EXPECT_TRUE(keptWhileDown) << "the dialog stays with the typed password";
    EXPECT_TRUE(services_->Texts().empty()) << ::testing::PrintToString(services_->Texts());
    EXPECT_FALSE(document_->IsConnectionLost());
    EXPECT_TRUE(LogOffAndOnWith(fresh)) << ::testing::PrintToString(services_->Texts());
}

}  // namespace
