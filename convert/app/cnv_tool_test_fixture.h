// The folder of an Ambrix server as the conversion tool finds it, made at run
// time for the tool's tests: the server database below "AXServDb/" (made by
// the server database itself, with one administrator), rows of its database
// list (AXDBS) and project databases of older formats below
// "AXServDb/AXDbs/"; or a "2.0g" server database, whose queued mail lies in
// MAILMSG of the older layout (no MsgHTML column, narrower texts).
// Failures are results with a reason. One thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/values/ax_string.h"
#include "messages/admin/admin_records.h"
#include "server/db/cb_db_connection.h"
#include "server/db/cb_db_tbl_ownership_lock.h"
#include "server/db/serverdb/norvane_server_db.h"
#include "server/db/serverdb/server_tables.h"
#include "server/db/tables/table_support.h"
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

    // The "2.0g" server database with the administrator and the queued
    // messages "Queued 1" ... each to one recipient "rN@example.com".
    bool MakeOldServerDatabase(int32_t messages, std::string* why) {
        if (!MakeServerDatabase(why)) return false;
        {
            CAmbrixServerDB db;
            if (!db.Initialize(CAXString(m_base.c_str()), true)) return Fail(why, "the server database does not open");
            for (int32_t i = 1; i <= messages; ++i) {
                CAXMailMessage message;
                message.m_recordId = -1;
                message.m_senderAddress = "tracker@example.com";
                message.m_senderName = "Tracker";
                message.m_subject = ("Queued " + std::to_string(i)).c_str();
                message.m_body = ("Body of message " + std::to_string(i) + "\r\nsecond line").c_str();
                message.m_numberOfTries = static_cast<int16_t>(i);
                message.AddRecipient(("R" + std::to_string(i)).c_str(),
                                     ("r" + std::to_string(i) + "@example.com").c_str(), 3, 1);
                if (db.SaveMailMessage(message) < 0) return Fail(why, "a queued message is not saved");
            }
        }
        return AgeMailQueue(why) && SetServerVersion("2.0g", why);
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

    // A further user of the projects AddOldProject writes from now on.
    struct ExtraUser {
        const char* first;
        const char* last;
        std::string login;
        const char* email;
    };
    void AddUserToNextProjects(ExtraUser user) { m_extraUsers.push_back(std::move(user)); }

    // A minimal project database of the format below "AXServDb/AXDbs/name",
    // or in folder when name is a path; version: another OWNERLCK text.
    bool AddOldProject(const std::string& name, int32_t format, std::string* why,
                       const std::string& version = "") {
        OldProjectBuilder builder(
            name.find('/') != std::string::npos ? name : ServerDbFolder() + "AXDbs/" + name, format);
        FillMinimalOldProject(builder);
        int32_t id = 100;
        for (const ExtraUser& user : m_extraUsers)
            AddOldProjectUser(builder, ++id, user.first, user.last, user.login, user.login + "-Pw1", user.email);
        if (!version.empty()) builder.SetVersion(version);
        return builder.Write(why);
    }

    // The rich project of the format (testing/old_project_db.h) below
    // "AXServDb/AXDbs/name"; what it holds.
    bool AddRichOldProject(const std::string& name, int32_t format, RichOldProject* rich, std::string* why) {
        OldProjectBuilder builder(ServerDbFolder() + "AXDbs/" + name, format);
        *rich = FillRichOldProject(builder);
        return builder.Write(why);
    }

private:
    // MAILMSG of the older layout, which the upgrade rebuilds.
    class OldMailTable : public CCbDbTblGeneric {
    public:
        bool InitTableDefinition(CCbDbConnection* connection) override {
            static const FIELD4INFO fields[] = {
                AX_RECORD_ID_FIELD,          {"dateSent", 'T', 8, 0, 0},   {"SenderAddr", 'C', 50, 0, 0},
                {"SenderName", 'C', 50, 0, 0}, {"Subject", 'C', 128, 0, 0}, {"BodyText", 'M', 10, 0, 0},
                {"MsgPerRecp", 'L', 1, 0, 0}, {"dateLstTry", 'T', 8, 0, 0}, {"NumOfTries", 'N', 3, 0, 0},
                AX_FIELDS_END,
            };
            static const TAG4INFO tags[] = {AX_RECORD_ID_TAG, AX_TAGS_END};
            return SetTableDefinition(connection, "MAILMSG", fields, tags);
        }
        bool HasMemoFile() override { return true; }
        bool InitFieldsAndTags() override { return true; }
    };

    // The queued rows of MAILMSG rewritten in the older layout.
    bool AgeMailQueue(std::string* why) {
        struct Row {
            long id;
            std::string sent, senderAddr, senderName, subject, body;
            long tries;
        };
        std::vector<Row> rows;
        CCbDbConnection connection;
        if (!connection.Initialize(ServerDbFolder().c_str(), false)) return Fail(why, "no connection");
        CAXString path;
        connection.GetDataFilePath(&path, "MAILMSG");
        DATA4* current = nullptr;
        if (!connection.OpenDataFile(current, path.GetCString(), kDbAccessKeep)) return Fail(why, "MAILMSG does not open");
        const auto text = [current](const char* name) {
            std::string value = f4str(d4field(current, name));
            return value.substr(0, value.find_last_not_of(' ') + 1);
        };
        for (int at = d4top(current); at == 0 && !d4eof(current); at = d4skip(current, 1))
            rows.push_back({f4long(d4field(current, "idRecord")), f4dateTime(d4field(current, "dateSent")),
                            text("SenderAddr"), text("SenderName"), text("Subject"),
                            f4memoStr(d4field(current, "BodyText")), f4long(d4field(current, "NumOfTries"))});
        d4close(current);
        for (const char* ext : {".AXT", ".AXI", ".FPT"}) std::remove((ServerDbFolder() + "MAILMSG" + ext).c_str());
        OldMailTable old;
        bool ok = old.InitTableDefinition(&connection) && old.CreateTable();
        DATA4* data = old.GetDataHandle();
        for (const Row& row : rows) {
            if (!ok) break;
            ok = d4appendStart(data, 0) == 0 && d4blank(data) == 0;
            f4assignLong(d4field(data, "idRecord"), row.id);
            f4assignDateTime(d4field(data, "dateSent"), row.sent.c_str());
            f4assign(d4field(data, "SenderAddr"), row.senderAddr.c_str());
            f4assign(d4field(data, "SenderName"), row.senderName.c_str());
            f4assign(d4field(data, "Subject"), row.subject.c_str());
            f4memoAssign(d4field(data, "BodyText"), row.body.c_str());
            f4assignLong(d4field(data, "NumOfTries"), row.tries);
            ok = ok && d4append(data) == 0;
        }
        old.SetModified();
        ok = ok && old.FlushTable() == 0;
        old.CloseTable();
        connection.CloseConnection();
        return ok || Fail(why, "the older MAILMSG is not written");
    }

    static bool Fail(std::string* why, const char* text) {
        if (why != nullptr) *why = text;
        return false;
    }

    std::string m_base;
    int16_t m_listOrder = 1;
    std::vector<ExtraUser> m_extraUsers;
};

}  // namespace ax::testing
