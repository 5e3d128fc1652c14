// The text export's and text import's template files: the field list of one
// record kind with the options of its dialog. Export templates ("*.etm",
// magic "exmp") and import templates ("*.itm", magic "immp") are written in
// version 3 and read in versions 1 to 3. Version 3: magic and version
// big-endian, then the kind code, the entry count, 5 bytes per entry (field
// id, selected flag) and the options, little-endian. Versions 1 and 2 hold
// 76-byte blocks per entry and big-endian numbers.
// Every length a file gives is checked against the file's size: a file that
// ends early, or claims more entries than it holds, is refused as damaged.
// Windowless; one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "model/import_export_template.h"

namespace ax::client {

constexpr int16_t kTemplateFileVersion = 3;

struct TemplateFile {
    int32_t direction = kTemplateExport;
    int16_t version = kTemplateFileVersion;
    int32_t kind = 0;
    ImportExportFields fields;
    // Export options: headings, the line byte (kept, never used), the
    // separator and whether line ends become blanks (versions 2 and 3).
    int16_t headings = 1;
    uint8_t lineByte = 13;
    uint8_t separator = 9;
    int16_t convertEols = 0;
    bool hasConvertEols = true;
    // Import options: the separator (above) and these; a version 1 file
    // carries only the first.
    int16_t ignoreFirst = 0;
    int16_t handleQuotes = 1;
    int16_t verticalTabToReturn = 0;
    bool hasParseOptions = true;
};

enum class TemplateFileStatus {
    kOk,
    // The file cannot be opened or read, or its version is below 1.
    kCannotOpen,
    // Another magic.
    kNotATemplate,
    // A version above 3.
    kWrongVersion,
    // Shorter than its own lengths say (or an old import file naming no kind).
    kDamaged,
};

// Reads a template file of the direction (the magic decides which).
TemplateFileStatus ReadTemplateFile(const std::string& path, int32_t direction, TemplateFile* file);
// Writes version 3 whole (a failed write leaves no file under that name);
// false with *why.
bool WriteTemplateFile(const std::string& path, const TemplateFile& file, std::string* why);

}  // namespace ax::client
