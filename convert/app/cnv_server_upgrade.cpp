#include "convert/app/cnv_server_upgrade.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "convert/conversion_log.h"
#include "directory/server/ds_db.h"
#include "platform/common/file_names.h"
#include "platform/xbase/xbase.h"
#include "server/db/cb_db_connection.h"
#include "server/db/tables/email_tables.h"

bool CDirectoryServerConverter::PerformConversion(const std::string& folder) {
    m_folder = folder;
    SetConversionProgressText("Initializing new directory server database");
    std::unique_ptr<CDirectoryServerDB> database;
    try {
        database = std::make_unique<CDirectoryServerDB>();
        if (!database->Initialize(m_folder.c_str(), false, true)) {
            AddConversionLogMessage(kConvError, "Unable to initialize the output directory server database object", 0,
                                    nullptr, nullptr);
            return false;
        }
        database->CloseDatabaseTables();
        database->UnitializeDatabaseTables();
        return true;
    } catch (...) {
        CatchAllLog(kConvError, "CDirectoryServerConverter::PerformConversion");
        return false;
    }
}

namespace {

// The columns of the current MAILMSG layout, the record id first.
const char* const kCnvMailColumns[] = {"idRecord",   "dateSent",   "SenderAddr", "SenderName", "Subject",
                                       "BodyText",   "MsgPerRecp", "dateLstTry", "NumOfTries", "MsgHTML"};

// One column value of an old row, as the engine holds it.
struct CnvMailValue {
    int type = 0;
    std::string bytes;  // memo text, date-time stamp, or the column's raw bytes
};
using CnvMailRow = std::vector<CnvMailValue>;  // by kCnvMailColumns; type 0: the old table lacks it

bool CnvMailFileThere(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// The old table's three files as they lie on disk (any letter case).
std::vector<std::string> CnvOldMailFiles(const std::string& folder) {
    std::vector<std::string> files;
    for (const char* ext : {".AXT", ".AXI", ".FPT"}) {
        const std::string path = ax::platform::ExistingPathIgnoringCase(folder + "MAILMSG" + ext);
        if (CnvMailFileThere(path)) files.push_back(path);
    }
    return files;
}

CnvMailValue CnvReadMailValue(FIELD4* field) {
    CnvMailValue value;
    value.type = f4type(field);
    if (value.type == 'M')
        value.bytes.assign(f4memoPtr(field), f4memoLen(field));
    else if (value.type == 'T')
        value.bytes = f4dateTime(field);
    else
        value.bytes.assign(f4ptr(field), f4len(field));
    return value;
}

// Writes an old value into a column of the new row; a kind that differs
// goes over as text where the engine can take it.
bool CnvWriteMailValue(FIELD4* field, const CnvMailValue& value) {
    const int type = f4type(field);
    if (type == 'M') return f4memoAssignN(field, value.bytes.data(), static_cast<unsigned>(value.bytes.size())) == 0;
    if (type == 'T') return value.type != 'T' || f4assignDateTime(field, value.bytes.c_str()) == 0;
    if (value.type == 'T' || value.type == 'M') return true;
    std::string bytes = value.bytes;
    if (type == 'N' && value.type == 'N') {
        // Right-aligned digits: the width may differ between the layouts.
        return f4assignLong(field, std::strtol(bytes.c_str(), nullptr, 10)) == 0;
    }
    bytes.resize(f4len(field), ' ');
    return f4assignN(field, bytes.data(), static_cast<unsigned>(bytes.size())) == 0;
}

}  // namespace

bool RebuildMailMessageTable(CCbDbConnection& connection, CCbDbTblMailMessage& table, std::string* report) {
    report->clear();
    CAXString dataPath;
    connection.GetDataFilePath(&dataPath, "MAILMSG");
    const std::string folder = std::string(dataPath.GetCString()).substr(0, dataPath.GetLength() - 11);
    if (!table.IsDefined() && !table.InitTableDefinition(&connection)) return false;

    std::vector<CnvMailRow> rows;
    bool unreadable = false;
    const std::vector<std::string> oldFiles = CnvOldMailFiles(folder);
    if (!oldFiles.empty()) {
        DATA4* old = nullptr;
        const std::string oldData = ax::platform::ExistingPathIgnoringCase(dataPath.GetCString());
        if (!CnvMailFileThere(oldData) || !connection.OpenDataFile(old, oldData.c_str(), kDbAccessKeep)) {
            // No readable data file: whatever is left of the old table (a memo
            // or index file of an earlier attempt, a damaged table) is kept aside.
            if (old != nullptr) d4close(old);
            unreadable = CnvMailFileThere(oldData);
        } else {
            // A table of the current layout came from an earlier run of the upgrade.
            bool current = d4numFields(old) == static_cast<int>(std::size(kCnvMailColumns));
            for (const char* name : kCnvMailColumns) current = current && d4field(old, name) != nullptr;
            if (current) {
                FIELD4* html = d4field(old, "MsgHTML");
                FIELD4* body = d4field(old, "BodyText");
                current = f4type(html) == 'L' && f4type(body) == 'M';
            }
            if (current) {
                d4close(old);
                return table.IsOpen() || table.OpenTable(kDbAccessKeep);
            }
            for (int at = d4top(old); at == 0 && !d4eof(old); at = d4skip(old, 1)) {
                if (d4deleted(old)) continue;
                CnvMailRow row(std::size(kCnvMailColumns));
                for (size_t c = 0; c < std::size(kCnvMailColumns); ++c)
                    if (FIELD4* field = d4field(old, kCnvMailColumns[c]); field != nullptr)
                        row[c] = CnvReadMailValue(field);
                if (row[0].type == 0) unreadable = true;  // no record id: its recipients cannot be found
                rows.push_back(std::move(row));
            }
            if (connection.GetContext()->errorCode < 0) unreadable = true;
            d4close(old);
            error4set(connection.GetContext(), 0);
        }
    }

    // The old files step aside under a name no earlier attempt used; they go
    // only once the new table holds every row, they stay when a row could not
    // be read, and they come back when the new table cannot be written, so
    // that the next attempt starts from the same files.
    std::string stem = "MAILMSG_2_0g";
    for (int n = 1; CnvMailFileThere(folder + stem + ".AXT") || CnvMailFileThere(folder + stem + ".AXI") ||
                    CnvMailFileThere(folder + stem + ".FPT");
         ++n)
        stem = "MAILMSG_2_0g_" + std::to_string(n);
    std::vector<std::pair<std::string, std::string>> aside;  // (old path, aside path)
    for (const std::string& path : oldFiles) {
        const std::string target = folder + stem + path.substr(path.size() - 4);
        if (std::rename(path.c_str(), target.c_str()) != 0) {
            for (const auto& [from, to] : aside) std::rename(to.c_str(), from.c_str());
            return false;
        }
        aside.emplace_back(path, target);
    }
    const auto putBack = [&] {
        table.CloseTable();
        for (const char* ext : {".AXT", ".AXI", ".FPT"}) std::remove((folder + "MAILMSG" + ext).c_str());
        for (const auto& [from, to] : aside) std::rename(to.c_str(), from.c_str());
        return false;
    };
    if (unreadable) rows.clear();

    if (!table.CreateTable()) return putBack();
    DATA4* data = table.GetDataHandle();
    for (const CnvMailRow& row : rows) {
        if (d4appendStart(data, 0) != 0) return putBack();
        d4blank(data);
        for (size_t c = 0; c < row.size(); ++c)
            if (row[c].type != 0 && !CnvWriteMailValue(d4field(data, kCnvMailColumns[c]), row[c])) return putBack();
        if (d4append(data) != 0) return putBack();
    }
    table.SetModified();
    if (table.FlushTable() != 0) return putBack();
    if (unreadable) {
        *report =
            "The queued mail of the old MAILMSG table could not be read completely and was not carried over.  "
            "Its files are kept in " +
            folder + " as " + stem + ".";
    } else {
        for (const auto& entry : aside) std::remove(entry.second.c_str());
    }
    return true;
}
