// The folder of an Ambrix server as the conversion tool finds it, made at run
// time for the tool's tests: the server database below "AXServDb/" (made by
// the server database itself, with one administrator), rows of its database
// list (AXDBS) and project databases of older formats below
// "AXServDb/AXDbs/". Failures are results with a reason. One thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/values/ax_string.h"
#include "messages/admin/admin_records.h"
#include "server/db/cb_db_connection.h"
#include "server/db/cb_db_tbl_ownership_lock.h"
#include "server/db/serverdb/norvane_server_db.h"
#include "server/db/serverdb/server_tables.h"
#include "testing/old_project_db.h"

namespace ax::testing {

class ConversionToolFolder {
public:
    static constexpr const char* kAdminName = "Conv Admin";
    static constexpr const char* kAdminPassword = "Secret-1";

    // base: the server's folder (ending with "/").
    explicit ConversionToolFolder(std::string base) : m_base(std::move(base)) {}

    const std::string& Base() const { return m_base; }
    std::string ServerDbFolder() const { return m_base + "AXServDb/"; }

    // The server database of the current version with the administrator.
    bool MakeServerDatabase(std::string* why) {
        CAmbrixServerDB maker;
        if (!maker.Initialize(CAXString(m_base.c_str()), true))
            return Fail(why, "the server database is not made");
        CAXServerUserList users;
        auto* admin = new CAXServerUser;
        admin->m_recordId = -1;
        admin->m_userName = kAdminName;
        admin->m_password = kAdminPassword;
        users.Add(admin);
        if (!maker.SaveServerUserList(users)) return Fail(why, "the administrator is not saved");
        return true;
    }

    // Writes the version text into the server database's OWNERLCK row.
    bool SetServerVersion(const std::string& version, std::string* why) {
        CCbDbConnection connection;
        if (!connection.Initialize(ServerDbFolder().c_str(), false)) return Fail(why, "no connection");
        CCbDbTblOwnershipLock owner;
        const bool ok = owner.InitTableDefinition(&connection) && owner.OpenTable(kDbAccessKeep) &&
                        d4top(owner.GetDataHandle()) == 0 && owner.m_dbVersion.SetString(version.c_str()) &&
                        owner.FlushTable() == 0;
        owner.CloseTable();
        connection.CloseConnection();
        return ok || Fail(why, "OWNERLCK is not written");
    }

    // A row of the database list (the description unique); its id, or -1
    // with *why. A deleted row is written and then marked deleted.
    int32_t AddDatabaseRow(const std::string& dbPath, const std::string& description, bool deleted,
                           std::string* why) {
        CCbDbConnection connection;
        if (!connection.Initialize(ServerDbFolder().c_str(), false)) return Fail(why, "no connection"), -1;
        CCbDbTblAXDatabase table;
        CAXDbProject project;
        project.m_recordId = -1;
        project.m_description = description.c_str();
        project.m_folder = dbPath.c_str();
        project.m_listOrder = ++m_listOrder;  // unique, as the description
        int32_t id = -1;
        const bool ok = table.InitTableDefinition(&connection) && table.OpenTable(kDbAccessKeep) &&
                        table.WriteRecordToDatabase(&project, &id, 0) &&
                        (!deleted || table.DeleteRecordFromDatabase(id));
        table.FlushTable();
        table.CloseTable();
        connection.CloseConnection();
        if (!ok) return Fail(why, "the AXDBS row is not written"), -1;
        return id;
    }

    // A minimal project database of the format below "AXServDb/AXDbs/name",
    // or in folder when name is a path; version: another OWNERLCK text.
    bool AddOldProject(const std::string& name, int32_t format, std::string* why,
                       const std::string& version = "") {
        OldProjectBuilder builder(
            name.find('/') != std::string::npos ? name : ServerDbFolder() + "AXDbs/" + name, format);
        FillMinimalOldProject(builder);
        if (!version.empty()) builder.SetVersion(version);
        return builder.Write(why);
    }

private:
    static bool Fail(std::string* why, const char* text) {
        if (why != nullptr) *why = text;
        return false;
    }

    std::string m_base;
    int16_t m_listOrder = 1;
};

}  // namespace ax::testing
