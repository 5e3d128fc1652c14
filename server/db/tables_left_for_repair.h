// The tables that the close of a database left for the repair: their
// committed changes are only in the transaction log because the disk was full
// or another write failed (the engine's open marks say which and why). What
// an administrator reads of them at the stop that left them and after the
// repair of the next open. Safe for concurrent use.
#pragma once

#include <string>
#include <vector>

#include "platform/xbase/xbase.h"

// A database's tables left for the repair.
struct CDatabaseLeftForRepair {
    std::string database;  // as a sentence names it: "the project Sample", "the server database"
    std::vector<ax::platform::xbase::Log4FixTable> tables;  // sorted by name, never empty
};

// The tables of the closed database in the folder whose open mark is set,
// sorted by name; none when the folder cannot be read. Call once the
// database is closed: a table of it still open is not among them.
std::vector<ax::platform::xbase::Log4FixTable> TablesLeftForRepair(const std::string& folder);

// The sentence for the stop of the program (its name, "Ambrix Pro Server")
// that left the database's tables: which ones it could not write and why,
// and that the next start repairs them from the transaction log.
std::string StopLeftTablesText(const std::string& program, const CDatabaseLeftForRepair& left);

// The log text of a repair from the transaction log that succeeded and
// repaired these tables (the engine's report): the tables a close could not
// write, and why, by name; for tables whose writer ended while they were
// open (or none named), "... most likely because of an ungraceful shutdown
// (ex: machine lost power)."
std::string RepairedTablesText(const std::vector<ax::platform::xbase::Log4FixTable>& repaired);
