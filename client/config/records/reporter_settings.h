// The settings of the bug reporters that end users run (the stand-alone
// reporter for Windows and the handheld one), and the stand-alone reporter's
// settings block inside its program file.
//
// The six pop-up fields a reporter offers are always Type, Severity, Product,
// Version, Reproduced and Component, in that order (ReporterFieldInfos).
//
// The settings block lies somewhere inside the program file: the start
// marker "F*K*", a 16-bit big-endian version (0..4), then, by version, the
// field lists (free-text flag, value count, values as short texts of one
// length byte and up to 255 characters), the title, the instructions and the
// file name prefix (version 3 and later), and per field the visible and
// required flags and the name (version 4); zero bytes, and the end marker
// "E*K*" in the block's last four bytes. The block is 4096, 8192 or 16384
// bytes long and never changes its size: the bytes after it belong to the
// program.
//
// Texts are the system's bytes (Windows-1252). Line breaks of the title, the
// instructions, the prefix and the names are CR LF here and a single CR in
// the block. Everything here is a value or a plain file operation; safe for
// concurrent use on different objects.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ax::client {

constexpr int kReporterFieldCount = 6;
// The index of the Version field (its values may be free-form text).
constexpr int kReporterVersionField = 3;

struct ReporterFieldInfo {
    const char* listCode;     // the project's value list of the field
    const char* labelToken;   // "%TYPE_L%" and the others
    const char* defaultName;  // "Type" .. "Component"
    std::vector<const char*> defaultValues;
    int32_t defectFieldId;  // the field's definition among the defect fields
};

// The six fields in reporter order.
const std::array<ReporterFieldInfo, kReporterFieldCount>& ReporterFieldInfos();

struct ReporterField {
    std::vector<std::string> values;
    int16_t freeText = 1;
    int16_t visible = 1;
    int16_t required = 0;
    std::string name;
    bool operator==(const ReporterField&) const = default;
};

struct ReporterSettings {
    // As read; 4 for settings made from scratch.
    int16_t version = 4;
    std::array<ReporterField, kReporterFieldCount> fields;
    std::string title;
    std::string instructions;
    std::string prefix;
    bool operator==(const ReporterSettings&) const = default;
};

// The instructions a block without texts of its own gets.
const std::string& DefaultReporterInstructions();

// Every field visible, none required, each named by its default name.
void SetDefaultFieldLayout(ReporterSettings& settings);

// ----------------------------------------------------------- the block

constexpr int16_t kReporterBlockVersion = 4;

struct ReporterBlockLocation {
    bool found = false;
    uint32_t offset = 0;
    uint32_t size = 4096;
};

enum class ReporterFindResult {
    kFound,
    kNotReporter,   // no block, or the file could not be read
    kTooManyFiles,  // the process or system has no file descriptor left
    kInUse,         // a running program's file
};

// Scans the program file for the first start marker with an end marker
// 4092, 8188 or 16380 bytes further on (the first of those in that order
// gives the size), through one buffer of 8192 bytes.
ReporterFindResult FindReporterBlock(const std::string& path, ReporterBlockLocation* location);

enum class ReporterBlockRead {
    kNoLists,  // version 0, or no start marker: the defaults apply
    kLists,    // version 1 to 4
    kNewer,    // a version above 4: refused
    kDamaged,  // a count or a text runs past the block: refused
};

// Reads the block's bytes (start marker through end marker) into settings:
// lists, texts and field layout as the version holds them, the rest from the
// defaults (title "Fennick", the default instructions, empty prefix, every
// field visible, none required, default names). Value lists are appended to
// what settings holds; free-text flags of fields without a list are left.
// Nothing is read past the block's end marker.
ReporterBlockRead DecodeReporterBlock(const std::string& block, ReporterSettings* settings);

// The block of `size` bytes for settings: version 3 when settings.version is
// below 4, else settings.version; texts over 255 characters cut to 255.
// False, with block untouched, when the contents and the end marker do not
// fit into size bytes.
bool EncodeReporterBlock(const ReporterSettings& settings, uint32_t size, std::string* block);

// Reads the block at the location. False with *why when the file cannot be
// opened or read or no longer holds the block there.
bool ReadReporterBlock(const std::string& path, const ReporterBlockLocation& location, std::string* block,
                       std::string* why);
// Writes the block (exactly location.size bytes) in place and flushes it to
// the disk, after checking that the file still holds a block of that size
// there. False with *why when anything fails.
bool WriteReporterBlock(const std::string& path, const ReporterBlockLocation& location,
                        const std::string& block, std::string* why);

// CR LF pairs and lone LFs become single CRs; a lone CR stays.
std::string ToReporterLineBreaks(const std::string& text);
// Every CR not followed by LF gets an LF after it.
std::string FromReporterLineBreaks(const std::string& text);

}  // namespace ax::client
