// The pictures of the people windows for the documentation, taken on both
// real server programs: a few sample users and customers added through the
// record windows; the user list, a customer record window, a group's Command
// Security tab and the User Options sheet are saved as
// PNG files. It runs only when AX_SCREENSHOT_DIR names the folder for the
// pictures (make screenshots runs it under Xvfb); otherwise skipped.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>

#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPixmap>
#include <QRadioButton>
#include <QListWidget>
#include <QTabWidget>

#include "client/records/people/people_servers_test_fixture.h"
#include "client/records/people/user_group_windows.h"
#include "client/shell/framework/command_ids.h"

namespace {

using namespace ax::client;

class PeopleScreenshots : public ax::testing::PeopleServersTest {
protected:
    // The servers start only when the pictures are taken.
    static const char* ShotsFolder() { return std::getenv("AX_SCREENSHOT_DIR"); }
    static void SetUpTestSuite() {
        if (ShotsFolder() != nullptr && *ShotsFolder() != '\0') PeopleServersTest::SetUpTestSuite();
    }
    void SetUp() override {
        const char* folder = ShotsFolder();
        if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "AX_SCREENSHOT_DIR names no folder for the pictures";
        shots_ = folder;
        std::filesystem::create_directories(shots_);
        PeopleServersTest::SetUp();
        frame_->resize(1180, 760);
    }
    void Shoot(QWidget* window, const char* name) {
        Settle();
        const std::string path = (std::filesystem::path(shots_) / name).string();
        EXPECT_TRUE(window->grab().save(QString::fromStdString(path), "PNG")) << path;
    }
    // Adds a person through the open add window of the list.
    static void AddPerson(CPersonView& view, const char* first, const char* last, const char* phone,
                          const char* email) {
        FindControl<QLineEdit>(&view, CPersonView::kFirstName)->setText(QString::fromLatin1(first));
        FindControl<QLineEdit>(&view, CPersonView::kLastName)->setText(QString::fromLatin1(last));
        FindControl<QLineEdit>(view.Page(149), 1052)->setText(QString::fromLatin1(phone));
        FindControl<QComboBox>(view.Page(149), 1051)->setCurrentIndex(0);
        FindControl<QLineEdit>(view.Page(149), 1050)->setText(QString::fromLatin1(email));
        Press(&view, kCtlOkAdd);
    }

    std::string shots_;
};

TEST_F(PeopleScreenshots, TheUserListAndACustomerRecordWindow) {
    Client* admin = LogOn();
    ASSERT_NE(admin, nullptr);
    admin->document->ShowCustomerList();
    Settle();
    CPeopleListWindow* customers = admin->List(kRecordKindCustomer);
    ASSERT_NE(customers, nullptr);
    Press(customers->GetView(), kCtlListAdd);
    ASSERT_EQ(admin->PersonWindows().size(), 1u);
    CPersonView& customer = admin->PersonWindows()[0]->PersonView();
    AddPerson(customer, "Rosa", "Delgado", "555-0142", "rosa@example.com");
    AddPerson(customer, "Ken", "Whitfield", "555-0199", "ken.whitfield@example.com");
    admin->PersonWindows()[0]->Close();
    Settle();
    admin->document->ShowUserList();
    Settle();
    CPeopleListWindow* users = admin->List(kRecordKindUser);
    ASSERT_NE(users, nullptr);
    Press(users->GetView(), kCtlListAdd);
    ASSERT_EQ(admin->PersonWindows().size(), 1u);
    CPersonView& user = admin->PersonWindows()[0]->PersonView();
    // Local users (each new one starts global): no log-on of their own.
    for (const auto& [first, last, phone, email] :
         {std::tuple{"Mei", "Tanaka", "555-0110", "mei.tanaka@example.com"},
          std::tuple{"Omar", "Haddad", "555-0123", "omar.haddad@example.com"}}) {
        FindControl<QRadioButton>(&user, CPersonView::kLocal)->click();
        FindControl<QComboBox>(user.Page(149), 1056)->setCurrentIndex(0);
        AddPerson(user, first, last, phone, email);
    }
    admin->PersonWindows()[0]->Close();
    Settle();
    EXPECT_TRUE(admin->PersonWindows().empty()) << ::testing::PrintToString(services_->Texts());
    Hear(admin);
    Use(admin);
    SelectOnly(users, 0);
    users->showMaximized();
    Shoot(frame_.get(), "user-list.png");

    Hear(admin);
    Use(admin);
    const int row = RowNamed(customers, "Delgado, Rosa");
    ASSERT_GE(row, 0);
    SelectOnly(customers, row);
    Press(customers->GetView(), kCtlListEdit);
    ASSERT_EQ(admin->PersonWindows().size(), 1u);
    CPersonViewWindow* window = admin->PersonWindows()[0];
    window->showNormal();
    window->resize(640, 540);
    Shoot(window, "customer-record-window.png");
    window->Close();
    Settle();

    // A group's Command Security tab on the category of customers.
    admin->document->ShowUserGroupList();
    Settle();
    auto* groups = admin->Manager()->GetListWindow(kRecordKindUserGroup);
    ASSERT_NE(groups, nullptr);
    SelectOnly(groups, 0);
    Press(groups->GetView(), kCtlListEdit);
    CUserGroupViewWindow* group = admin->LastWindow<CUserGroupViewWindow>();
    ASSERT_NE(group, nullptr);
    CUserGroupView& view = group->GroupView();
    FindControl<QTabWidget>(&view, kCtlPageTabs)->setCurrentWidget(view.Page(200));
    FindControl<QListWidget>(&view, CUserGroupView::kCategories)->setCurrentRow(4);
    group->showNormal();
    group->resize(640, 540);
    Shoot(group, "group-security-tab.png");
    group->Close();
    Settle();

    // The User Options sheet on its General page: the administrator's own display settings.
    const GlobalCommandAction* options = FindGlobalCommandAction(kCmdUserOptions);
    ASSERT_NE(options, nullptr);
    Expect("1012", [this](QDialog* d) {
        Shoot(d, "user-options.png");
        d->reject();
    });
    (*options)(admin->document.get());
    Settle();
    EXPECT_TRUE(script_.empty());
}

}  // namespace
