// A recording stand-in for the server's admin services, shared by the admin
// session's and the connection thread's tests: the local administrator's
// password is "pelix", "boss" is the one named administrator, no directory
// server answers, and what the session saved or deleted is kept for the
// test to look at. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_req_buffer.h"
#include "model/person.h"
#include "server/db/serverdb/server_options.h"
#include "platform/net/discovery.h"
#include "server/runtime/registry_settings.h"
#include "server/session/admin_services.h"

namespace ax::testing {

// Overrides give fixed answers, keep their arguments in public fields, or do both, so a test can
// set up a case beforehand and read the result directly. Repeated calls overwrite single fields,
// while the folder lists grow. Nothing is reset, so a test that needs a clean record needs a new
// object.
class FakeAdminServices : public CAXAdminServices {
public:
    bool ValidateSuperUserPassword(const std::string& password) override { return password == "pelix"; }
    // The comparison is exact and case-sensitive: "boss" gives 0, while "Boss" or an empty name
    // gives 3.
    uint8_t ValidateUserLogin(const std::string& name) override { return name == "boss" ? 0 : 3; }
    int32_t GetAdminUserWithNoPassword() override { return 7; }
    bool GetSuperUserChangePassword() override { return true; }
    void DontWarnAboutSuperUserPassword() override { stoppedWarning = true; }
    bool ReplaceAdministrators(const std::vector<std::string>& names) override {
        // The whole list is replaced, so only the last call's names remain. ReadAdministrators
        // does not return them; a test has to read this field.
        admins = names;
        return true;
    }
    std::vector<std::string> admins;
    int32_t GetDatabaseStartupStatus() override { return 0x5; }
    bool SwapDbProjectOrder(int32_t, int32_t) override { return true; }
    bool ListAddableDatabaseDirectories(CAXDropdownData& out) override {
        out.InsertAt(-1, 1, "Alpha");
        return true;
    }
    uint8_t CanDatabaseDirectoryBeAdded(const std::string&) override { return 0; }
    uint8_t CreateProjectDatabase(const std::string& folder, bool, int32_t,
                                  const std::string& creator) override {
        // Folder and creator are joined into one entry, so "Alpha" created by "boss" is kept as
        // "Alpha|boss". The other two arguments are not recorded.
        created.push_back(folder + "|" + creator);
        return 0;
    }
    // Both outputs are written without a check, so the caller must pass valid pointers. The
    // project itself is ignored.
    int32_t SaveDbProject(CAXDbProject&, std::string* text, int32_t* openStatus) override {
        *text = "AXDbs/Alpha";
        *openStatus = 0;
        return 4;
    }
    // The one deletion here that reports failure; the path is emptied so that no earlier text is
    // taken for a result.
    bool DeleteDbProject(int32_t, std::string* path) override {
        path->clear();
        return false;
    }
    // For "Alpha" the path becomes "AXDbs/Alpha", the same text that SaveDbProject gives.
    uint8_t RemoveUnlistedProjectDatabase(const std::string& folder, std::string* path) override {
        removed.push_back(folder);
        *path = "AXDbs/" + folder;
        return 0;
    }
    std::vector<std::string> removed;
    bool WriteDbProjectList(CAXReqBuffer& b) override {
        b.WriteInt(0);
        return true;
    }
    bool DeleteAllLogMessages() override {
        deletedAll = true;
        return true;
    }
    bool DeleteLogMessagesUpTo(const CNVBaseDateTime& upTo) override {
        deletedUpTo = upTo;
        return true;
    }
    bool WriteLogList(CAXReqBuffer& b) override {
        // Shows that the full list was asked for; WriteLogPage leaves this flag alone.
        logListRead = true;
        b.WriteInt(0);
        return true;
    }
    bool WriteLogPage(int16_t level, int32_t mode, int32_t page, int32_t pageSize, int32_t sortColumn,
                      bool descending, CAXReqBuffer& rows, int32_t* total,
                      CNVDateTimeList& pageDates) override {
        // The order is fixed, with the direction last as 1 or 0: level 2, mode 0, page 1, 50 rows,
        // column 3, descending is kept as {2, 0, 1, 50, 3, 1}.
        lastPage = {level, mode, page, pageSize, sortColumn, descending ? 1 : 0};
        *total = 3;
        // One fixed date is added whatever page is asked for, so a test can expect the exact
        // value.
        pageDates.Add(new CNVDateTime(2026, 1, 2, 3, 4, 5));
        rows.WriteInt(0);
        return true;
    }
    std::vector<int32_t> lastPage;
    bool WriteMailList(CAXReqBuffer& b) override {
        b.WriteInt(0);
        return true;
    }
    bool ProcessMailMessages(const CAdvDynamicArray*, bool) override { return true; }
    // Hands out whatever the options field holds: a test's preset values, or those of the last
    // save.
    bool ReadServerOptions(CServerDbOptions& out) override { return options.CopyTo(out); }
    bool SaveServerOptions(const CServerDbOptions& in) override {
        // Counted before the copy, so an attempt whose copy fails is included.
        ++saves;
        return in.CopyTo(options);
    }
    bool ReadAdministrators(std::vector<std::pair<int32_t, std::string>>* rows) override {
        // Rows left over from the caller are removed, so the result is empty even when the vector
        // was not.
        rows->clear();
        return true;
    }
    bool DeleteAdministrator(int32_t) override { return true; }
    // No directory server answers.
    bool CanLogOnToDirectoryServer() override { return false; }
    // Like the other directory calls that return 127, this one leaves any output argument
    // untouched.
    uint8_t DirectoryAdminLogon(const std::string&, const std::string&, const std::string&) override {
        return 127;
    }
    uint8_t DirectoryUserList(std::unique_ptr<CNVUserList>*) override { return 127; }
    uint8_t TestDirectoryConnection(const std::string&, uint32_t, const std::string&) override { return 127; }
    uint8_t ChangeDirectoryPassword(const std::string&, const std::string&, const std::string&,
                                    std::string*) override {
        return 127;
    }
    // Port and address are only noted for the test; they change none of the directory answers.
    void UseDirectoryServerPort(uint32_t port) override { directoryPort = port; }
    void UseDirectoryServerAddress(const std::string& address) override { directoryAddress = address; }
    uint32_t directoryPort = 0;
    std::string directoryAddress;
    // Returned by value, so a change to the field afterwards reaches only later calls.
    CDiscoverySettings GetDiscoverySettings() override { return discovery; }
    // Returned by reference to the fake's own registry, so settings written by the session are
    // visible to the test, and the fake must outlive its user.
    CAXRegistryInd& Registry() override { return registry; }

    CAXRegistry registry;
    CDiscoverySettings discovery;
    CServerDbOptions options;
    int saves = 0;
    bool stoppedWarning = false;
    bool deletedAll = false;
    bool logListRead = false;
    CNVDateTime deletedUpTo;
    std::vector<std::string> created;
};

}  // namespace ax::testing
