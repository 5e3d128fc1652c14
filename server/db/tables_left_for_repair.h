// The tables that the close of a database left for the repair: their
// committed changes are only in the transaction log because the disk was full
// or another write failed (the engine's open marks say which and why). What
// an administrator reads of them at the stop that left them and after the
// repair of the next open. Safe for concurrent use.
#pragma once

#include <string>
#include <vector>

#include "platform/xbase/xbase.h"

// A database's tables left for the repair, and those its stop wrote from
// the transaction log itself (the disk had room again); one of the two is
// not empty.
struct CDatabaseLeftForRepair {
    std::string database;  // as a sentence names it: "the project Sample", "the server database"
    std::vector<ax::platform::xbase::Log4FixTable> tables;  // left, sorted by name
    std::vector<ax::platform::xbase::Log4FixTable>
        written;  // written by the stop, sorted by name, with the close's mark
};

// The tables of the closed database in the folder whose open mark is set,
// sorted by name; none when the folder cannot be read. Call once the
// database is closed: a table of it still open is not among them.
std::vector<ax::platform::xbase::Log4FixTable> TablesLeftForRepair(const std::string& folder);

// The same once the stop has closed every table of the database in the
// folder, after it has written what it can: where the disk has room for what
// the close's active log (activeLog) holds, the tables the close left take
// up their committed changes from that log as the next start's repair would
// (log4FixOwn: a stop killed meanwhile leaves the rest to that repair). The
// tables still left, each with the cause that holds now: the disk is full
// (kOpenMarkClosedDiskFull) or a write failed (kOpenMarkClosedWriteFailed);
// a table another writer left keeps its own mark. Those written, with the
// mark the close had left, in *written when given (sorted by name).
std::vector<ax::platform::xbase::Log4FixTable>
WriteTablesLeftForRepair(const std::string& folder, const std::string& activeLog,
                         std::vector<ax::platform::xbase::Log4FixTable>* written = nullptr);

// The sentence for the stop of the program (its name, "Ambrix Pro Server")
// that left the database's tables: which ones it could not write and why,
// and that the next start repairs them from the transaction log.
std::string StopLeftTablesText(const std::string& program, const CDatabaseLeftForRepair& left);

// The sentence for the stop of the program that wrote the database's tables
// (left.written) from the transaction log itself: which ones its close could
// not write and why, and that the next start has no repair of them to do.
std::string StopWroteTablesText(const std::string& program, const CDatabaseLeftForRepair& left);

// The log text of a repair from the transaction log that succeeded and
// repaired these tables (the engine's report): the tables a close could not
// write, and why, by name; for tables whose writer ended while they were
// open, "... most likely because of an ungraceful shutdown (ex: machine lost
// power)." A repair that repaired no table (the table the open refused was
// refused for something no log repairs, its header say) is no recovery:
// nothing is logged for it, and when the database still does not open
// afterwards kRepairCouldNotFixText is, not that the repair succeeded.
std::string RepairedTablesText(const std::vector<ax::platform::xbase::Log4FixTable>& repaired);

// The repair could not fix the database: the engine's repair failed, or it
// repaired nothing and the database still does not open.
inline constexpr const char* kRepairCouldNotFixText =
    "The recovery function could not fix the database problem.  Please call Norvane Software for assistance "
    "with this problem.";
