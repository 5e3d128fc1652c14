// The upgrade of a "2.0g" server database: the user directory database that
// the upgrade creates (or opens) in a chosen folder, and the rebuild of the
// queued-mail table MAILMSG in the current layout. The GUI thread only.
#pragma once

#include <string>

class CCbDbConnection;
class CCbDbTblMailMessage;

// Creates the user directory database in a folder, or opens the one that is
// there, and closes it again; everything it says goes to the running
// conversion host (conversion_log.h).
class CDirectoryServerConverter {
public:
    // folder: the directory database's own folder (nothing is appended).
    // True when the database is there and opened without a fault.
    bool PerformConversion(const std::string& folder);
    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder;
};

// Rebuilds MAILMSG of the server database on connection (whose folder holds
// it) in the current layout through table, which is left open. The queued
// messages of the old table are carried over row by row under their record
// ids (so their MAILRECP recipients still belong to them), every column the
// two layouts share by name and kind. A table already in the current layout
// (left by an earlier, interrupted upgrade) is kept as it is, and missing
// old files are no obstacle. Old files whose rows cannot all be read are not
// deleted but renamed to "MAILMSG_2_0g" (or "MAILMSG_2_0g_N" when an earlier
// attempt took that name) with their extensions, and *report then says so
// for the administrator; otherwise *report stays empty. False when the new
// table cannot be made or a row cannot be written: the old files are then
// back where they were.
bool RebuildMailMessageTable(CCbDbConnection& connection, CCbDbTblMailMessage& table, std::string* report);
