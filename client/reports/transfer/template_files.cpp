/*
 * Turns template files into a TemplateFile and back. ReadTemplateFile loads the whole file, checks
 * its four-letter mark and version, and hands the rest to one of three layout readers. They share
 * one TemplateReader, whose position runs on from the header through entries and options, so the
 * order of the reads is the file's layout. WriteTemplateFile produces only the current layout.
 * After a status other than kOk the TemplateFile may be partly filled.
 */
#include "client/reports/transfer/template_files.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/common/replacing_file.h"

namespace ax::client {

namespace {

// No template holds more than a few hundred entries; a bigger file is no template.
constexpr std::streamoff kLargestTemplateFile = 16 << 20;
constexpr size_t kOldBlockSize = 76;

const char* Magic(int32_t direction) {
    return direction == kTemplateImport ? "immp" : "exmp";
}

// Reads numbers from the file's bytes, never past their end.
class TemplateReader {
public:
    explicit TemplateReader(const std::string& bytes) : bytes_(bytes) {}
    // The position moves only after this test has passed, so it never exceeds the size and the
    // unsigned subtraction cannot wrap.
    bool Has(size_t n) const { return bytes_.size() - at_ >= n; }
    size_t Left() const { return bytes_.size() - at_; }
    bool Skip(size_t n) {
        if (!Has(n)) return false;
        at_ += n;
        return true;
    }
    // High byte first: 01 02 gives 258. The cast to uint8_t stops a byte above 127 from being
    // sign-extended over the higher bits where char is signed. On short input neither the position
    // nor *value changes.
    bool Big(int n, uint32_t* value) {
        if (!Has(static_cast<size_t>(n))) return false;
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<uint8_t>(bytes_[at_++]);
        *value = v;
        return true;
    }
    bool Little(int n, uint32_t* value) {
        if (!Has(static_cast<size_t>(n))) return false;
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes_[at_++])) << (8 * i);
        *value = v;
        return true;
    }
    bool Byte(uint8_t* value) {
        uint32_t v = 0;
        if (!Little(1, &v)) return false;
        *value = static_cast<uint8_t>(v);
        return true;
    }
    bool BigShort(int16_t* value) {
        uint32_t v = 0;
        if (!Big(2, &v)) return false;
        *value = static_cast<int16_t>(v);
        return true;
    }
    // Narrowing restores the sign: FF FF is read as 65535 and becomes -1.
    bool LittleShort(int16_t* value) {
        uint32_t v = 0;
        if (!Little(2, &v)) return false;
        *value = static_cast<int16_t>(v);
        return true;
    }
    // One old 76-byte block: kind at 0-3, field id at 4-7, flag at 8.
    bool OldBlock(int32_t* kind, ImportExportField* field) {
        // One test covers the whole block, so the results of the reads below need no check. They
        // take 4 + 4 + 1 = 9 bytes and the skip passes over the other 67, which leaves the
        // position at the next block.
        if (!Has(kOldBlockSize)) return false;
        uint32_t k = 0, id = 0;
        uint8_t flag = 0;
        Little(4, &k);
        Little(4, &id);
        Byte(&flag);
        Skip(kOldBlockSize - 9);
        *kind = static_cast<int32_t>(k);
        *field = {static_cast<int32_t>(id), flag};
        return true;
    }

private:
    const std::string& bytes_;
    size_t at_ = 0;
};

TemplateFileStatus ReadVersion3(TemplateReader& in, TemplateFile* file) {
    uint32_t kind = 0, count = 0;
    if (!in.Little(4, &kind) || !in.Little(4, &count)) return TemplateFileStatus::kDamaged;
    file->kind = static_cast<int32_t>(kind);
    // An entry takes 5 bytes, 4 for the id and 1 for the flag. Dividing what is left avoids a
    // product count * 5 that could wrap in 32 bits: with 12 bytes left, 12 / 5 is 2 and a count of
    // 3 is refused. It also guarantees that the unchecked reads in the loop succeed.
    if (count > in.Left() / 5) return TemplateFileStatus::kDamaged;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        uint8_t flag = 0;
        in.Little(4, &id);
        in.Byte(&flag);
        file->fields.push_back({static_cast<int32_t>(id), flag});
    }
    bool ok;
    // The options follow the entries, 6 bytes for an export and 7 for an import. The && chain
    // reads them from left to right, so its order must match the one in WriteTemplateFile.
    if (file->direction == kTemplateExport)
        ok = in.LittleShort(&file->headings) && in.Byte(&file->lineByte) && in.Byte(&file->separator) &&
             in.LittleShort(&file->convertEols);
    else
        ok = in.LittleShort(&file->ignoreFirst) && in.Byte(&file->separator) && in.LittleShort(&file->handleQuotes) &&
             in.LittleShort(&file->verticalTabToReturn);
    return ok ? TemplateFileStatus::kOk : TemplateFileStatus::kDamaged;
}

TemplateFileStatus ReadOldExport(TemplateReader& in, TemplateFile* file) {
    uint32_t kind = 0, count = 0;
    if (!in.BigShort(&file->headings) || !in.Byte(&file->lineByte) || !in.Byte(&file->separator) ||
        !in.Big(4, &kind) || !in.Big(4, &count))
        return TemplateFileStatus::kDamaged;
    file->kind = static_cast<int32_t>(kind);
    // The count is taken as signed, so FF FF FF FF means -1 and is treated as no entries.
    const int32_t n = static_cast<int32_t>(count) < 0 ? 0 : static_cast<int32_t>(count);
    if (static_cast<size_t>(n) > in.Left() / kOldBlockSize) return TemplateFileStatus::kDamaged;
    for (int32_t i = 0; i < n; ++i) {
        int32_t blockKind = 0;
        ImportExportField field;
        in.OldBlock(&blockKind, &field);
        file->fields.push_back(field);
    }
    // Version 1 ends after the blocks. The flag tells the caller whether convertEols came from the
    // file or is still the default.
    file->hasConvertEols = file->version == 2;
    if (file->version == 2 && !in.BigShort(&file->convertEols)) return TemplateFileStatus::kDamaged;
    return TemplateFileStatus::kOk;
}

TemplateFileStatus ReadOldImport(TemplateReader& in, TemplateFile* file) {
    int16_t count = 0;
    if (!in.BigShort(&file->ignoreFirst) || !in.BigShort(&count)) return TemplateFileStatus::kDamaged;
    const int32_t n = count < 0 ? 0 : count;
    if (static_cast<size_t>(n) > in.Left() / kOldBlockSize) return TemplateFileStatus::kDamaged;
    int32_t kind = -1;
    for (int32_t i = 0; i < n; ++i) {
        int32_t blockKind = 0;
        ImportExportField field;
        in.OldBlock(&blockKind, &field);
        // Every old import block carries a kind of its own, and -1 names none. The last other
        // value wins: kinds 1, -1, 5 give 5. With no blocks at all, kind stays -1 and the file is
        // refused below.
        if (blockKind != -1) kind = blockKind;
        file->fields.push_back(field);
    }
    // A file whose blocks name no kind cannot say what it imports.
    if (kind == -1) return TemplateFileStatus::kDamaged;
    file->kind = kind;
    file->hasParseOptions = file->version == 2;
    if (file->version == 2 && !(in.Byte(&file->separator) && in.BigShort(&file->handleQuotes) &&
                                in.BigShort(&file->verticalTabToReturn)))
        return TemplateFileStatus::kDamaged;
    return TemplateFileStatus::kOk;
}

void PutBig(std::string& out, uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
void PutLittle(std::string& out, uint32_t value, int n) {
    for (int i = 0; i < n; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

TemplateFileStatus ReadTemplateFile(const std::string& path, int32_t direction, TemplateFile* file) {
    *file = TemplateFile();
    file->direction = direction;
    // Opening at the end makes tellg return the size, which is checked before memory is reserved
    // for the bytes.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return TemplateFileStatus::kCannotOpen;
    const std::streamoff size = in.tellg();
    if (size < 0) return TemplateFileStatus::kCannotOpen;
    if (size > kLargestTemplateFile) return TemplateFileStatus::kDamaged;
    std::string bytes(static_cast<size_t>(size), '\0');
    in.seekg(0);
    if (!in.read(bytes.data(), size)) return TemplateFileStatus::kCannotOpen;
    TemplateReader reader(bytes);
    // Four bytes of mark and two of version. A shorter file, an empty one included, is reported as
    // kCannotOpen and not as kNotATemplate.
    if (!reader.Has(6)) return TemplateFileStatus::kCannotOpen;
    if (std::memcmp(bytes.data(), Magic(direction), 4) != 0) return TemplateFileStatus::kNotATemplate;
    reader.Skip(4);
    // The version is stored high byte first in every layout, even the current one with its
    // low-byte-first numbers, so it can be read before the layout is known.
    reader.BigShort(&file->version);
    if (file->version > kTemplateFileVersion) return TemplateFileStatus::kWrongVersion;
    if (file->version < 1) return TemplateFileStatus::kCannotOpen;
    if (file->version == kTemplateFileVersion) return ReadVersion3(reader, file);
    return direction == kTemplateExport ? ReadOldExport(reader, file) : ReadOldImport(reader, file);
}

// An export template with two fields takes 4 + 2 + 4 + 4 + 2 * 5 + 6 = 30 bytes, an import
// template one more.
bool WriteTemplateFile(const std::string& path, const TemplateFile& file, std::string* why) {
    std::string out(Magic(file.direction));
    PutBig(out, static_cast<uint16_t>(kTemplateFileVersion), 2);
    PutLittle(out, static_cast<uint32_t>(file.kind), 4);
    PutLittle(out, static_cast<uint32_t>(file.fields.size()), 4);
    for (const ImportExportField& field : file.fields) {
        PutLittle(out, static_cast<uint32_t>(field.id), 4);
        // Any nonzero selection is written as 1, so other values do not survive a round trip.
        out += static_cast<char>(field.selected != 0 ? 1 : 0);
    }
    if (file.direction == kTemplateExport) {
        PutLittle(out, static_cast<uint16_t>(file.headings), 2);
        out += static_cast<char>(file.lineByte);
        out += static_cast<char>(file.separator);
        PutLittle(out, static_cast<uint16_t>(file.convertEols), 2);
    } else {
        PutLittle(out, static_cast<uint16_t>(file.ignoreFirst), 2);
        out += static_cast<char>(file.separator);
        PutLittle(out, static_cast<uint16_t>(file.handleQuotes), 2);
        PutLittle(out, static_cast<uint16_t>(file.verticalTabToReturn), 2);
    }
    // The content is complete before the target is opened, and success is reported only when
    // Commit succeeds.
    ax::platform::ReplacingFile target;
    if (!target.Open(path, why)) return false;
    target.Write(out);
    return target.Commit(why);
}

}  // namespace ax::client
