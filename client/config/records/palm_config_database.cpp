/*
 * Turns reporter settings into the bytes of a Palm database and back, with file input and output
 * on top of both directions. Write builds all records first, because the record list in front of
 * them needs their sizes for its offsets, then emits header, list and records. Read parses into
 * local copies and replaces the object's header and entries and the caller's settings only after
 * its checks have passed. Both share the header and entries, so a Write after a Read carries over
 * the loaded attributes, ids and remaining header numbers.
 */
#include "client/config/records/palm_config_database.h"

#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

#include "platform/common/replacing_file.h"

namespace ax::client {

namespace {

// Init copies and Read compares sizeof bytes, which includes the terminating NUL (15 bytes), so a
// longer name that merely begins like this one is refused.
constexpr char kPalmDbName[] = "Fennick-Config";
constexpr uint32_t kPalmReadLimit = 1u << 20;

// Packs four characters with the first in the highest byte, so that PalmPut32 writes them in
// reading order. The array size of 5 counts the literal's NUL and makes a code of another length
// fail to compile.
constexpr uint32_t PalmCode(const char (&text)[5]) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) | static_cast<uint8_t>(text[3]);
}

void PalmPut16(std::string& out, uint16_t value) {
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value & 0xFF));
}

void PalmPut32(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Big-endian, so bytes 0x00 0xDE give 222. There is no bounds check here: the caller must have
// made sure that at + width lies within bytes.
uint32_t PalmGet(const std::string& bytes, size_t at, int width) {
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// Each entry takes 8 bytes: four of offset, one of attributes and the low three of the unique id.
void PalmPutRecordList(std::string& out, const std::array<PalmRecordEntry, kPalmConfigRecords>& entries) {
    for (const PalmRecordEntry& entry : entries) {
        PalmPut32(out, entry.offset);
        out.push_back(static_cast<char>(entry.attributes));
        out.push_back(static_cast<char>((entry.uniqueId >> 16) & 0xFF));
        out.push_back(static_cast<char>((entry.uniqueId >> 8) & 0xFF));
        out.push_back(static_cast<char>(entry.uniqueId & 0xFF));
    }
}

std::string PalmFlags(const ReporterSettings& settings, int16_t ReporterField::*flag) {
    std::string out;
    for (const ReporterField& field : settings.fields) out.push_back(field.*flag != 0 ? 1 : 0);
    return out;
}

// CR LF pairs become single LFs.
std::string ToPalmLineBreaks(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Drops just the CR; the LF is copied on the next turn. A CR without an LF behind it is
        // kept.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out.push_back(text[i]);
    }
    return out;
}

// Every line break (CR, LF, or CR LF) becomes CR LF.
std::string FromPalmLineBreaks(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // Steps over the LF of a pair, which would otherwise produce a second line break.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\r\n";
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The text up to its first NUL (or the whole record).
std::string PalmText(const std::string& record) {
    return record.substr(0, record.find('\0'));
}

// Sets the flag in each field. Fields beyond the end of a short record get 0; an empty record sets
// them all to 1 when emptyMeansSet is given, otherwise to 0.
void PalmFlagsInto(const std::string& record, ReporterSettings* settings, int16_t ReporterField::*flag,
                   bool emptyMeansSet) {
    for (int i = 0; i < kReporterFieldCount; ++i) {
        if (record.empty() && emptyMeansSet)
            settings->fields[i].*flag = 1;
        else
            settings->fields[i].*flag = static_cast<size_t>(i) < record.size() && record[i] != 0 ? 1 : 0;
    }
}

}  // namespace

uint32_t PalmTimeNow() {
    // The sum is taken modulo 2^32, which lets the count run until 2040.
    return static_cast<uint32_t>(std::time(nullptr)) + kPalmEpochOffset;
}

void CPalmConfigDatabase::Init() {
    // Zeroes the whole header first, so the name is padded with NULs to its 32 bytes and the
    // numbers not set below are 0.
    header_ = PalmDbHeader{};
    std::memcpy(header_.name.data(), kPalmDbName, sizeof kPalmDbName);
    header_.attributes = 8;
    header_.version = 1;
    header_.type = PalmCode("rsrc");
    header_.creator = PalmCode("FNKR");
    header_.recordCount = kPalmConfigRecords;
    for (int i = 0; i < kPalmConfigRecords; ++i)
        entries_[i] = PalmRecordEntry{0, 0, static_cast<uint32_t>(i + 1)};
}

std::string CPalmConfigDatabase::Write(const ReporterSettings& settings, uint32_t now) {
    header_.created = now;
    header_.modified = now;
    header_.backedUp = 0;
    header_.version = 1;
    header_.nextRecordList = 0;
    header_.recordCount = kPalmConfigRecords;

    // Indexes here are one less than the record numbers: records[0] is record 1. Adding the
    // character '\0' appends a real NUL byte, which an empty-looking literal "\0" would not.
    std::array<std::string, kPalmConfigRecords> records;
    records[0] = PalmFlags(settings, &ReporterField::freeText);
    for (int i = 0; i < kReporterFieldCount; ++i) {
        for (const std::string& value : settings.fields[i].values) records[1 + i] += value + '\0';
        // Closes the list: a single value 1.0 becomes 1.0, NUL, NUL, and a list without values is
        // one NUL.
        records[1 + i].push_back('\0');
        records[10 + i] = settings.fields[i].name + ":" + '\0';
    }
    records[7] = settings.title + '\0';
    records[8] = ToPalmLineBreaks(settings.instructions) + '\0';
    records[9] = settings.prefix + '\0';
    records[16] = PalmFlags(settings, &ReporterField::required);
    records[17] = PalmFlags(settings, &ReporterField::visible);

    // Takes all 32 bytes by length; building from the pointer alone would stop at the first NUL
    // and shift everything behind it.
    std::string out(header_.name.data(), header_.name.size());
    PalmPut16(out, header_.attributes);
    PalmPut16(out, header_.version);
    // These ten numbers fill bytes 36 to 75, and their order must match the pointer table in Read.
    for (uint32_t value : {header_.created, header_.modified, header_.backedUp, header_.modificationNumber,
                           header_.appInfoOffset, header_.sortInfoOffset, header_.type, header_.creator,
                           header_.uniqueIdSeed, header_.nextRecordList})
        PalmPut32(out, value);
    PalmPut16(out, header_.recordCount);
    // The first record starts right behind the list, at 78 + 8 * 18 = 222, and each later one
    // where its predecessor ends.
    uint32_t offset = kPalmHeaderSize + 8 * kPalmConfigRecords;
    for (int i = 0; i < kPalmConfigRecords; ++i) {
        entries_[i].offset = offset;
        offset += static_cast<uint32_t>(records[i].size());
    }
    PalmPutRecordList(out, entries_);
    for (const std::string& record : records) out += record;
    return out;
}

bool CPalmConfigDatabase::WriteFile(const std::string& path, const ReporterSettings& settings,
                                    std::string* why) {
    ax::platform::ReplacingFile file;
    if (!file.Open(path, why)) return false;
    // Write also updates header_ and entries_, so these hold the new dates and offsets even when
    // Commit fails.
    file.Write(Write(settings, PalmTimeNow()));
    return file.Commit(why);
}

bool CPalmConfigDatabase::Read(const std::string& bytes, ReporterSettings* settings) {
    // The size is tested first, because the comparison and the header reads below need 78 bytes.
    if (bytes.size() < kPalmHeaderSize || std::memcmp(bytes.data(), kPalmDbName, sizeof kPalmDbName) != 0)
        return false;
    PalmDbHeader header;
    std::memcpy(header.name.data(), bytes.data(), header.name.size());
    header.attributes = static_cast<uint16_t>(PalmGet(bytes, 32, 2));
    header.version = static_cast<uint16_t>(PalmGet(bytes, 34, 2));
    uint32_t* fields[] = {
        &header.created,       &header.modified,       &header.backedUp, &header.modificationNumber,
        &header.appInfoOffset, &header.sortInfoOffset, &header.type,     &header.creator,
        &header.uniqueIdSeed,  &header.nextRecordList};
    for (size_t i = 0; i < std::size(fields); ++i) *fields[i] = PalmGet(bytes, 36 + 4 * i, 4);
    header.recordCount = static_cast<uint16_t>(PalmGet(bytes, 76, 2));
    // The record list must fit both the entries held here and the file.
    const uint32_t count = header.recordCount;
    const size_t listEnd = kPalmHeaderSize + size_t{8} * count;
    // Must come before the loop below, which stores into 18 entries and reads 8 bytes per entry.
    if (count > kPalmConfigRecords || listEnd > bytes.size()) return false;
    std::array<PalmRecordEntry, kPalmConfigRecords> entries;
    // Entries the file does not list keep these ids, so a loaded database of 10 records can be
    // written again with 18.
    for (int i = 0; i < kPalmConfigRecords; ++i)
        entries[i] = PalmRecordEntry{0, 0, static_cast<uint32_t>(i + 1)};
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = kPalmHeaderSize + 8 * i;
        entries[i].offset = PalmGet(bytes, at, 4);
        entries[i].attributes = static_cast<uint8_t>(bytes[at + 4]);
        entries[i].uniqueId = PalmGet(bytes, at + 5, 3);
        // Records lie after the list, in order, inside the file.
        const uint32_t previous = i == 0 ? static_cast<uint32_t>(listEnd) : entries[i - 1].offset;
        // Equal offsets are allowed and mean an empty record, as is an offset at the very end of
        // the file. The ordering also keeps the length subtraction in record() from going below
        // zero.
        if (entries[i].offset < previous || entries[i].offset > bytes.size()) return false;
    }
    // Takes record numbers from 1. A number the file does not list gives an empty string, so the
    // callers need no count check.
    auto record = [&](int number) -> std::string {
        const uint32_t index = static_cast<uint32_t>(number - 1);
        if (index >= count) return {};
        const size_t end = index + 1 < count ? entries[index + 1].offset : bytes.size();
        return bytes.substr(entries[index].offset, end - entries[index].offset);
    };

    // Starts from the caller's settings, so whatever the database does not contain stays as it
    // was.
    ReporterSettings read = *settings;
    PalmFlagsInto(record(1), &read, &ReporterField::freeText, false);
    for (int i = 0; i < kReporterFieldCount; ++i) {
        read.fields[i].values.clear();
        const std::string list = record(2 + i);
        for (size_t at = 0; at < list.size();) {
            // For Crash, NUL, Cosmetic, NUL, NUL the ends are 5 and 14; at 15 the end equals the
            // start, which marks the close of the list. A last value without a NUL runs to the end
            // of the record.
            const size_t end = std::min(list.find('\0', at), list.size());
            if (end == at) break;
            read.fields[i].values.push_back(list.substr(at, end - at));
            at = end + 1;
        }
    }
    read.title = PalmText(record(8));
    read.instructions = FromPalmLineBreaks(PalmText(record(9)));
    read.prefix = PalmText(record(10));
    if (header.version == 1) {
        for (int i = 0; i < kReporterFieldCount; ++i) {
            const std::string name = PalmText(record(11 + i));
            // Cuts at the first colon, so Prod:uct: reads back as Prod; a name without one is kept
            // whole.
            read.fields[i].name = name.substr(0, name.find(':'));
        }
        // An empty or unlisted flag record counts as set for every field here, unlike the
        // free-text flags above.
        PalmFlagsInto(record(17), &read, &ReporterField::required, true);
        PalmFlagsInto(record(18), &read, &ReporterField::visible, true);
    }
    read.version = static_cast<int16_t>(header.version);
    header_ = header;
    entries_ = entries;
    *settings = std::move(read);
    return true;
}

bool CPalmConfigDatabase::ReadFile(const std::string& path, ReporterSettings* settings, std::string* why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *why = "The file cannot be opened.";
        return false;
    }
    std::string bytes;
    char chunk[8192];
    // The last, partly filled chunk makes read fail but still has a count, so the second condition
    // keeps it: 10000 bytes arrive as 8192 and 1808.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.append(chunk, static_cast<size_t>(in.gcount()));
        if (bytes.size() > kPalmReadLimit) {
            *why = "The file is too large for a configuration database.";
            return false;
        }
    }
    // Reaching the end of the file does not set bad(). Testing it before Read reports a broken
    // read as such, not as an invalid database.
    if (in.bad()) {
        *why = "The file cannot be read.";
        return false;
    }
    if (!Read(bytes, settings)) {
        *why = "The file is not a valid configuration database.";
        return false;
    }
    return true;
}

}  // namespace ax::client
