// The documentation's pictures of the directory admin program: the global
// users window of a directory with a few people, and the edit user dialog on
// one of them, saved as PNG files. It runs only when AX_SCREENSHOT_DIR names
// the folder (make screenshots, under Xvfb with the xcb platform).
#include <cstdlib>
#include <filesystem>

#include <QPushButton>
#include <QTreeWidget>

#include "directory/adminutility/ds_admin_test_fixture.h"
#include "directory/adminutility/ds_images.h"
#include "directory/adminutility/ds_user_dlgs.h"
#include "testing/qt/dialog_script.h"

namespace {

// Prepares a picture run: the base fixture supplies the directory, AddSample fills it with people
// over the normal administrator connection, and Save writes a window to the folder. The dialogs
// are driven by handlers registered through Expect.
class DirectoryAdminScreenshots : public ax::testing::DirectoryAdminTest, public ax::testing::ExpectedDialogs {
protected:
    void SetUp() override {
        const char* folder = std::getenv("AX_SCREENSHOT_DIR");
        // GTEST_SKIP leaves SetUp at once and the test body does not run, but GoogleTest still
        // calls TearDown, whose calls must therefore cope with a setup that never took place.
        if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "AX_SCREENSHOT_DIR names no folder for the pictures";
        folder_ = folder;
        // Creates missing parent folders too; a folder that already exists is no error.
        std::filesystem::create_directories(folder_);
        DirectoryAdminTest::SetUp();
        StartExpectedDialogs();
        LoadEmbeddedImages();
    }
    void TearDown() override {
        StopExpectedDialogs();
        FreeEmbeddedImages();
        // The base fixture was set up before the dialogs and images, so it is taken down after
        // them.
        DirectoryAdminTest::TearDown();
    }
    void Save(QWidget* window, const char* name) {
        // Lets pending layout and paint events run before the picture is taken; several rounds,
        // because handling one event can post another.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        const std::string path = (std::filesystem::path(folder_) / name).string();
        // grab renders the widget itself, so the picture has no title bar or frame from the window
        // manager. A failed save is reported with its path and the test goes on.
        EXPECT_TRUE(window->grab().save(QString::fromStdString(path), "PNG")) << path;
    }
    // A person of the sample directory with a phone, an address and a company.
    void AddSample(const char* login, const char* first, const char* last, const char* rights, bool active,
                   bool customer, const char* phone, const char* email, const char* company) {
        CNVUser user;
        user.LoginName.Assign(login);
        user.FirstName.Assign(first);
        user.LastName.Assign(last);
        user.Password.Assign("Sample2026");
        // The parameter called rights fills CommDenied, so codes such as "1,2" are entered as
        // denied.
        user.CommDenied.Assign(rights);
        user.Enabled = active ? 1 : 0;
        user.IsCustomer = customer ? 1 : 0;
        user.Company.Assign(company);
        auto* number = new CPhoneNumber();
        number->Number.Assign(phone);
        user.GetPhoneNumbers().Append(number);
        auto* address = new CEmail();
        address->Address.Assign(email);
        user.GetEmails().Append(address);
        CDSAdminComms administrator;
        Point(administrator, "Administrator", "");
        // A failed assertion returns from AddSample only; the calling test carries on with the
        // next person.
        ASSERT_TRUE(administrator.AddEditUser(user, nullptr)) << administrator.GetLastErrorText();
    }

    std::string folder_;
};

// Adds the people first, then logs on as one of them, so jdoe has to exist before LoggedOn is
// called. The password there must match the one AddSample gives everybody.
TEST_F(DirectoryAdminScreenshots, TheUsersWindowAndTheEditUserDialog) {
    AddSample("jdoe", "Jane", "Doe", "", true, false, "555-0142", "jane.doe@example.com", "Example Ltd");
    AddSample("mkeller", "Max", "Keller", "2", true, false, "555-0177", "max.keller@example.com", "Example Ltd");
    AddSample("asato", "Aiko", "Sato", "1,2", true, false, "555-0103", "aiko.sato@example.com", "Example Ltd");
    AddSample("rbrown", "Rita", "Brown", "1,2", false, false, "555-0119", "rita.brown@example.com", "Example Ltd");
    AddSample("northwind", "", "Northwind Traders", "1,2", true, true, "555-0190", "orders@northwind.example",
              "Northwind Traders");
    auto doc = LoggedOn("jdoe", "Sample2026");
    QApplication::setWindowIcon(DSIcon(CDSImage::kWindow));
    CDSUserViewDlg users(doc.get(), nullptr);
    // Registered before Run, so that the handler is waiting when the window appears. It captures
    // by reference, which holds because Run is called in this same scope.
    Expect("Users", [&](QDialog* window) {
        window->resize(760, 360);
        auto* list = window->findChild<QTreeWidget*>(QStringLiteral("m_listviewUsers"));
        // Looks the row up by login name, so the picture does not depend on the order of the list.
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(CDSUserViewDlg::kUsername) == QStringLiteral("mkeller"))
                list->setCurrentItem(list->topLevelItem(i));
        Save(window, "dsadmin-users-window.png");
        // The inner handler must be in place before the click on m_buttonEdit below, which brings
        // up the dialog it waits for. It ends that dialog with reject, so nothing is accepted from
        // it.
        Expect("Edit User", [&](QDialog* edit) {
            Save(edit, "dsadmin-edit-user-dialog.png");
            edit->reject();
        });
        window->findChild<QPushButton*>(QStringLiteral("m_buttonEdit"))->click();
        window->close();
    });
    users.Run();
}

}  // namespace
