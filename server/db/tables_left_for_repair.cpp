#include "server/db/tables_left_for_repair.h"

#include <filesystem>
#include <system_error>

#include "platform/common/errno_text.h"

namespace xb = ax::platform::xbase;

namespace {

// The names of the tables that the disk did not take for want of room, and
// those another write failure kept out (a close that could not even say why
// counts as that).
struct ByCause {
    std::string full;
    std::string failed;
    std::string open;  // open for writing when their process ended, or an earlier repair unfinished
};

void Add(std::string& names, const std::string& name) {
    if (!names.empty()) names += ", ";
    names += name;
}

ByCause Sorted(const std::vector<xb::Log4FixTable>& tables, bool closing) {
    ByCause out;
    for (const xb::Log4FixTable& table : tables) {
        if (table.mark == xb::kOpenMarkClosedDiskFull)
            Add(out.full, table.name);
        else if (table.mark == xb::kOpenMarkClosedWriteFailed || closing)
            Add(out.failed, table.name);
        else
            Add(out.open, table.name);
    }
    return out;
}

}  // namespace

std::vector<xb::Log4FixTable> TablesLeftForRepair(const std::string& folder) {
    std::vector<xb::Log4FixTable> tables;
    if (log4TablesToFix(folder.c_str(), &tables) != 0) tables.clear();
    return tables;
}

std::vector<xb::Log4FixTable> WriteTablesLeftForRepair(const std::string& folder,
                                                       const std::string& activeLog,
                                                       std::vector<xb::Log4FixTable>* written) {
    if (written) written->clear();
    std::vector<xb::Log4FixTable> left = TablesLeftForRepair(folder);
    if (left.empty()) return left;
    // What the replay writes is at most what the log holds: without that much
    // room the attempt would only turn the marks into unfinished repairs.
    std::error_code error;
    const uintmax_t needed = std::filesystem::file_size(activeLog, error);
    uint64_t room = 0;
    if (error || !ax::platform::FileSystemFreeBytes(folder, &room) || room < needed) return left;
    std::string why;
    std::vector<xb::Log4FixTable> repaired;
    const int rc = log4FixOwn(activeLog.c_str(), &why, &repaired);
    if (written) *written = std::move(repaired);
    left = TablesLeftForRepair(folder);
    // A replay that could not finish marks its tables so; the stop names the
    // cause that holds now.
    if (rc != 0) {
        const int cause = ax::platform::TextNamesNoRoomError(why) ? xb::kOpenMarkClosedDiskFull
                                                                  : xb::kOpenMarkClosedWriteFailed;
        for (xb::Log4FixTable& table : left)
            if (table.mark == xb::kOpenMarkRepairUnfinished) table.mark = cause;
    }
    return left;
}

std::string StopLeftTablesText(const std::string& program, const CDatabaseLeftForRepair& left) {
    // Every marked table of a database this stop closed is one it could not write.
    const ByCause causes = Sorted(left.tables, true);
    std::string text = program + " stopped without writing these tables of " + left.database + " to the disk";
    if (!causes.full.empty()) text += " because the disk is full: " + causes.full;
    if (!causes.full.empty() && !causes.failed.empty()) text += "; and these";
    if (!causes.failed.empty()) text += " because a write to the disk failed: " + causes.failed;
    text +=
        ". Their committed changes are kept in the transaction log, from which the next start repairs them";
    if (!causes.full.empty()) text += " once the disk has room again";
    return text + ".";
}

std::string StopWroteTablesText(const std::string& program, const CDatabaseLeftForRepair& left) {
    const ByCause causes = Sorted(left.written, true);
    std::string text =
        program + " could not write these tables of " + left.database + " to the disk when it closed them";
    if (!causes.full.empty()) text += " because the disk was full: " + causes.full;
    if (!causes.full.empty() && !causes.failed.empty()) text += "; and these";
    if (!causes.failed.empty()) text += " because a write to the disk failed: " + causes.failed;
    return text +
           ". It wrote them from the transaction log before it stopped; the next start has no repair of "
           "them to do.";
}

std::string RepairedTablesText(const std::vector<xb::Log4FixTable>& repaired) {
    const ByCause causes = Sorted(repaired, false);
    std::string text = "Database file was successfully recovered.";
    if (!causes.full.empty())
        text +=
            "  The last close of the database could not write these tables to the disk because the disk was "
            "full; they were repaired from the transaction log: " +
            causes.full + ".";
    if (!causes.failed.empty())
        text += "  The last close of the database could not write these tables to the disk because a write "
                "failed; they were repaired from the transaction log: " +
                causes.failed + ".";
    if (!causes.open.empty())
        text += "  The database file had to be recovered, most likely because of an ungraceful shutdown (ex: "
                "machine lost power).";
    return text;
}
