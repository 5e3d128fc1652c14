// The handheld reporter's configuration database: a Palm OS database file
// (by default "Fennick-Config.pdb") of a 78-byte header, a record list of 18
// entries of 8 bytes and 18 records back to back. Every integer is
// big-endian; dates count seconds since 1 January 1904.
//
// Records: 1 the free-text flags of the six reporter fields (one byte each);
// 2 to 7 their value lists (each value NUL-terminated, then one more NUL);
// 8 the title, 9 the instructions (line breaks as single LFs), 10 the file
// name prefix, each NUL-terminated; 11 to 16 the field names, each followed
// by ":" and a NUL; 17 the required and 18 the visible flags. A database of
// version 0 has records 1 to 10 only. A record runs from its entry's offset
// to the next entry's (the last one to the end of the file).
//
// CPalmConfigDatabase keeps the header and the entries: Init gives those of
// a new database, Read those of a loaded one, and Write keeps them but for
// the dates, the version, the record count and the offsets. One thread at a
// time per object.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "client/config/records/reporter_settings.h"

namespace ax::client {

constexpr int kPalmConfigRecords = 18;
constexpr uint32_t kPalmHeaderSize = 78;
// Seconds from 1 January 1904 to 1 January 1970.
constexpr uint32_t kPalmEpochOffset = 2082844800u;

// The current time in the handheld's count.
uint32_t PalmTimeNow();

struct PalmDbHeader {
    std::array<char, 32> name{};
    uint16_t attributes = 0;
    uint16_t version = 0;
    uint32_t created = 0;
    uint32_t modified = 0;
    uint32_t backedUp = 0;
    uint32_t modificationNumber = 0;
    uint32_t appInfoOffset = 0;
    uint32_t sortInfoOffset = 0;
    uint32_t type = 0;
    uint32_t creator = 0;
    uint32_t uniqueIdSeed = 0;
    uint32_t nextRecordList = 0;
    uint16_t recordCount = 0;
};

struct PalmRecordEntry {
    uint32_t offset = 0;
    uint8_t attributes = 0;
    uint32_t uniqueId = 0;  // 24 bits
};

class CPalmConfigDatabase {
public:
    CPalmConfigDatabase() { Init(); }

    // The header and entries of a new database: name "Fennick-Config",
    // attributes 8 (backup), version 1, type "rsrc", creator "FNKR", 18
    // records with unique ids 1..18.
    void Init();

    // The database's bytes for settings, dated now (PalmTimeNow's count).
    // The version becomes 1 and the record count 18.
    std::string Write(const ReporterSettings& settings, uint32_t now);
    // Writes the database to the file whole or not at all (an existing file
    // stays as it was on failure); false with *why.
    bool WriteFile(const std::string& path, const ReporterSettings& settings, std::string* why);

    // Reads a database's bytes: false for a file that is not a reporter
    // configuration (its name is not "Fennick-Config"), that lists more
    // than 18 records, or whose record list or records lie outside its
    // bytes. Otherwise true with the header and entries kept and settings
    // filled (names cut at their first ":"; for version 0 names and flags
    // are left as settings held them); the caller checks the version.
    bool Read(const std::string& bytes, ReporterSettings* settings);
    // Reads the file (at most a megabyte); false with *why for a file that
    // cannot be read, and as Read.
    bool ReadFile(const std::string& path, ReporterSettings* settings, std::string* why);

    const PalmDbHeader& Header() const { return header_; }
    const std::array<PalmRecordEntry, kPalmConfigRecords>& Entries() const { return entries_; }

private:
    PalmDbHeader header_;
    std::array<PalmRecordEntry, kPalmConfigRecords> entries_;
};

}  // namespace ax::client
