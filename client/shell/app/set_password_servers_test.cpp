// Set Password against both real server programs while the product server
// goes down and comes back: the verified password is never taken by a
// dialog that cannot save it.
#include <string>
#include <vector>

#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "client/shell/app/login_dialogs.h"
#include "client/shell/document/db_doc.h"
#include "testing/qt/servers_frame_fixture.h"

namespace {

using namespace ax::client;

class SetPasswordServersTest : public ax::testing::ServersFrameTest {};

// The third OK (the new password again) while the server is down: the loss is
// told, then that nothing was saved, and the dialog stays with the typed
// password. Once the server is back, the same OK logs on again and the save
// reaches the new server, once: its answer is the only box. (It refuses the
// change for this test project's administrator, as it does without a restart.)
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
    dialog.DoModal();
    EXPECT_EQ(whileDown, (std::vector<std::string>{CNVDoc::kConnectionLostText, CNVDoc::kSaveNotSentLostText}));
    EXPECT_TRUE(keptWhileDown) << "the dialog stays with the typed password";
    EXPECT_EQ(services_->Texts(),
              std::vector<std::string>{"You have insufficient security access to perform this action."});
    EXPECT_FALSE(document_->IsConnectionLost());
}

}  // namespace
