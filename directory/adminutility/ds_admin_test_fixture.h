// The fixture of the directory admin program's tests: the real directory
// server program on 127.0.0.1 with its data, registry and temporary files in
// the test's folder, people added through its built-in administrator
// ("Administrator", empty password at first), the admin program's document
// logged on as any of them, and the recording services for message boxes,
// choosers and help pages.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>

#include <gtest/gtest.h>

#include "client/shell/document/client_test_fixture.h"
#include "directory/adminutility/ds_admin_doc.h"
#include "messages/directory/ds_messages.h"
#include "messages/directory/ds_password.h"
#include "messages/directory/ds_records.h"
#include "testing/child_processes.h"
#include "testing/directory_server.h"

namespace ax::testing {

class DirectoryAdminTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        StartServer();
    }
    void TearDown() override {
        children_.reset();
        env_.clear();
        ClientTest::TearDown();
    }

    // Starts (or starts again, on the same data) the directory server.
    void StartServer() {
        if (!children_) children_ = std::make_unique<ChildProcesses>();
        std::string why;
        port_ = StartDirectoryServer(*children_, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD, PathOf("directory"), 0, env_,
                                     &why, &pid_, &discoveryPort_);
        ASSERT_GT(port_, 0) << why;
    }
    void RestartServer() {
        ASSERT_EQ(children_->Stop(pid_, SIGTERM), 0);
        StartServer();
    }

    // Adds people through the built-in administrator (while its password
    // is empty); an empty commDenied gives full access.
    void AddPeople(const std::vector<DirectoryPerson>& people) {
        CDSAdminComms administrator;
        Point(administrator, "Administrator", "");
        for (const DirectoryPerson& person : people) {
            auto user = DirectoryUserOf(person);
            user->CommDenied.Assign(person.commDenied.c_str());
            ASSERT_TRUE(administrator.AddEditUser(*user, nullptr)) << person.login << ": "
                                                                   << administrator.GetLastErrorText();
        }
    }
    // The usual three administrators: full, users only, none.
    void AddAdministrators() {
        AddPeople({{"full", "Fiona", "Full", "FullPw1", false, ""},
                   {"users", "Ulla", "Users", "UsersPw1", false, "2"},
                   {"plain", "Paul", "Plain", "PlainPw1", false, "1"}});
    }

    // A connection that logs on as the login.
    void Point(CDSAdminComms& comms, const std::string& login, const std::string& password) const {
        comms.m_address = "127.0.0.1";
        comms.m_port = port_;
        comms.m_userName = login;
        comms.m_password = password;
    }
    // A document logged on as the login, with the user list fetched as at start-up.
    std::unique_ptr<CDSAdminDoc> LoggedOn(const std::string& login, const std::string& password) {
        auto doc = std::make_unique<CDSAdminDoc>();
        Point(doc->GetComms(), login, password);
        EXPECT_TRUE(doc->RefreshUserList()) << doc->GetComms().GetLastErrorText();
        return doc;
    }
    // The server's copy of a user, as the admin program sees it.
    std::unique_ptr<CNVUser> Fetch(const std::string& login) {
        CDSAdminComms comms;
        Point(comms, "full", "FullPw1");
        std::unique_ptr<CNVUserList> users;
        EXPECT_TRUE(comms.GetUserList(users)) << comms.GetLastErrorText();
        const CNVUser* user = users ? users->FindByLoginName(CAXString(login.c_str())) : nullptr;
        return user != nullptr ? std::unique_ptr<CNVUser>(static_cast<CNVUser*>(user->Clone())) : nullptr;
    }

    // The texts and captions of the message boxes shown so far.
    std::vector<std::string> Captions() const {
        std::vector<std::string> out;
        for (const auto& box : services_->boxes) out.push_back(box.caption);
        return out;
    }

    std::unique_ptr<ChildProcesses> children_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    pid_t pid_ = -1;
    int port_ = 0;
    int discoveryPort_ = 0;
};

// The child widget of that object name and type; fails the test when missing.
template <class Widget>
Widget* Child(QWidget* parent, const char* name) {
    auto* found = parent->findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

}  // namespace ax::testing
