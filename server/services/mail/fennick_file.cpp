/*
 * Loads a bug report in one pass. LoadBugInfo takes the whole file into memory and hands it to a
 * FennickReader, whose position only moves forward, then lets each four-byte tag pick the block
 * reader that fills its record. Numbers are stored high byte first. Blocks carry no length of
 * their own, and their readers return nothing, so a block that stops early shows up, if at all, as
 * a wrong tag at the place where it stopped. Failures go through ReportError and end in one catch,
 * while the waiting test and the imported mark work on the file's first bytes alone.
 */
#include "server/services/mail/fennick_file.h"

#include "model/record_value_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "model/attachment.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/runtime/error_log.h"

namespace {

// A file bigger than this is no bug report: it is refused before it is read.
constexpr off_t kMaxFileSize = 512LL * 1024 * 1024;

// Carries no data: it only unwinds to the catch in LoadBugInfo. Whatever text the user should see
// has to be reported before the throw, or the catch reports its general one.
struct FennickThrow {};

bool ReadWholeFile(const char* path, std::vector<uint8_t>& out) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Directories and devices are turned away here, and the size is checked before the buffer is
    // made. A file of exactly kMaxFileSize still passes.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFileSize;
    if (ok) {
        out.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < out.size()) {
            const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            // A return of 0 means the file has become shorter since fstat; without the break the
            // loop would never end.
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        // Cuts off the zero bytes that were never filled, so the parser meets the true end of the
        // data and not a run of zeros.
        out.resize(got);
    }
    ::close(fd);
    return ok;
}

}  // namespace

// ---------------------------------------------------------------- reader

bool FennickReader::Read16(int16_t& value) {
    // Every read checks Remaining before it moves the position, which keeps position_ at or below
    // the size, so the unsigned subtraction in Remaining cannot wrap. A refused read changes
    // neither the value nor the position.
    if (Remaining() < 2) return false;
    value = static_cast<int16_t>((bytes_[position_] << 8) | bytes_[position_ + 1]);
    position_ += 2;
    return true;
}

bool FennickReader::Read32(uint32_t& value) {
    if (Remaining() < 4) return false;
    // The casts come before the shifts because a byte is promoted to a signed int, where a top
    // byte of 0x80 or more would reach the sign bit. Example: 00 01 51 80 gives 86400.
    value = (static_cast<uint32_t>(bytes_[position_]) << 24) | (static_cast<uint32_t>(bytes_[position_ + 1]) << 16) |
            (static_cast<uint32_t>(bytes_[position_ + 2]) << 8) | bytes_[position_ + 3];
    position_ += 4;
    return true;
}

bool FennickReader::ReadTag(std::string& tag) {
    if (Remaining() < 4) return false;
    tag.assign(reinterpret_cast<const char*>(bytes_.data() + position_), 4);
    position_ += 4;
    return true;
}

bool FennickReader::ReadText(size_t length, CAXString& text) {
    if (Remaining() < length) return false;
    std::string bytes(reinterpret_cast<const char*>(bytes_.data() + position_), length);
    // A NUL left inside would end the text early for code that takes it through GetCString. The
    // replacement keeps the length: the three bytes a, NUL, b become "a b".
    for (char& c : bytes)
        if (c == '\0') c = ' ';
    text.Assign(bytes.data(), static_cast<int32_t>(bytes.size()));
    position_ += length;
    return true;
}

bool FennickReader::ReadShortText(CAXString& text) {
    if (Remaining() < 1) return false;
    // The length byte is unsigned, so a text has 0 to 255 bytes. It is used up even when the text
    // then does not fit, so a failed read leaves the position one byte further on.
    const size_t length = bytes_[position_++];
    return ReadText(length, text);
}

bool FennickReader::ReadLongText(CAXString& text) {
    int16_t length = 0;
    // Lengths above 32767 read as negative: no bug reporter writes them.
    if (!Read16(length) || length < 0) return false;
    return ReadText(static_cast<size_t>(length), text);
}

bool FennickReader::ReadDateTime(CNVDateTime& value) {
    uint32_t seconds = 0;
    if (!Read32(seconds)) return false;
    value.Clear();
    // "Not set" is a proper value in the file, so the read succeeds with a cleared date and the
    // caller goes on to the next field.
    if (seconds == 0xFFFFFFFFu) return true;
    // Counts from the file's epoch: 0 stays at midnight on 1 January 1904, and 86400 gives 2
    // January 1904.
    value.SetDateAndSeconds(1904, 1, 1, 0);
    value.AddSeconds(seconds);
    return true;
}

bool FennickReader::ReadBytes(size_t n, std::vector<uint8_t>& out) {
    if (Remaining() < n) return false;
    out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(position_),
               bytes_.begin() + static_cast<std::ptrdiff_t>(position_ + n));
    position_ += n;
    return true;
}

// ---------------------------------------------------------------- files

bool IsFennickFileWaiting(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    uint8_t head[6];
    const bool read = ::read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head);
    ::close(fd);
    // The version is compared as two raw bytes, high byte first, so 00 01 is version 1, the one
    // LoadBugInfo accepts. Only four bytes of the magic are compared, which leaves out its closing
    // NUL. A file shorter than six bytes is not waiting.
    return read && std::memcmp(head, kFennickWaitingMagic, 4) == 0 && head[4] == 0 && head[5] == 1;
}

bool MarkFennickFileImported(const char* path) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Overwrites four bytes in place and leaves the rest of the report as it was. The file was
    // opened without O_CREAT or O_TRUNC, so a missing file is an error and an existing one keeps
    // its contents.
    const bool ok = ::pwrite(fd, kFennickImportedMagic, 4, 0) == 4;
    // close stands first so that the descriptor is released even after a failed write; an error
    // from close also counts as failure.
    return ::close(fd) == 0 && ok;
}

void ReadFennickBugInfo(FennickReader& file, FennickBugInfo& info) {
    int16_t version = 0;
    // Each version adds to the end of the block: 1 stops after the description, 2 adds the steps
    // and 3 the component. Fields that were not reached keep the values they had on entry.
    if (!file.Read16(version) || version < 1 || version > 3) return;
    if (!file.ReadShortText(info.dateFoundText) || !file.ReadShortText(info.summary) ||
        !file.ReadShortText(info.product) || !file.ReadShortText(info.versionFound) ||
        !file.ReadShortText(info.type) || !file.ReadShortText(info.severity) ||
        !file.ReadShortText(info.reproduced) || !file.ReadLongText(info.description))
        return;
    // Read after the description, as every road reads a date; an empty or
    // unreadable text leaves it not set (the import refuses the latter).
    CAXString date(info.dateFoundText);
    // Only the copy is trimmed; dateFoundText keeps the text just as the file has it.
    date.Trim();
    info.dateFound.Clear();
    if (!date.IsEmpty() && !ReadDateText(date.GetCString(), info.dateFound)) info.dateFound.Clear();
    if (version >= 2 && !file.ReadLongText(info.steps)) return;
    if (version >= 3) file.ReadShortText(info.component);
}

void ReadFennickComputerInfo(FennickReader& file, FennickComputerInfo& info) {
    int16_t version = 0;
    if (!file.Read16(version) || version != 1) return;
    // The order of this array is the order of the texts in the file, so moving an entry would put
    // values into the wrong fields.
    CAXString* texts[] = {&info.computerModel, &info.computerBrand, &info.cpuType,        &info.cpuSpeed,
                          &info.hardDiskType,  &info.hardDiskSize,  &info.ram,            &info.operatingSystem,
                          &info.osVersion,     &info.videoController};
    for (CAXString* text : texts)
        if (!file.ReadShortText(*text)) return;
    int16_t unused = 0;
    if (!file.Read16(info.multipleMonitors) || !file.Read16(info.hasCdRom) || !file.ReadShortText(info.cdRom) ||
        !file.Read16(info.hasScanner) || !file.ReadShortText(info.scanner) || !file.Read16(info.hasModem) ||
        !file.ReadShortText(info.modem) || !file.Read16(info.hasPrinter) || !file.ReadShortText(info.printer) ||
        !file.ReadShortText(info.otherHardware))
        return;
    // Nothing uses this number, but its two bytes must be passed over, or the next tag would be
    // read two bytes too early.
    file.Read16(unused);
}

void ReadFennickPersonalInfo(FennickReader& file, FennickPersonalInfo& info) {
    int16_t version = 0;
    if (!file.Read16(version) || version != 1) return;
    int16_t kind = 0;
    if (!file.ReadShortText(info.firstName) || !file.ReadShortText(info.lastName) ||
        !file.ReadShortText(info.company) || !file.ReadShortText(info.companyAddress) ||
        !file.Read16(info.phoneKind1) || !file.ReadShortText(info.phone1) || !file.Read16(info.phoneKind2) ||
        !file.ReadShortText(info.phone2) || !file.Read16(kind) || !file.ReadShortText(info.mailAddress))
        return;
    // Folds the file's address kinds into three: 1, 6 and 7 become 1, 2 and 8 become 2, and the
    // rest 3. If the block ends before this point, mailKind keeps its earlier value.
    switch (kind) {
        case 6:
        case 7: {
            CAXString trimmed(info.mailAddress);
            trimmed.Trim();
            // Only a bare account name gains a domain: "  jdoe " of kind 6 is trimmed and
            // extended. An empty address, or one that already has an "@", stays untrimmed as read.
            if (!trimmed.IsEmpty() && !trimmed.Find("@")) {
                trimmed.Append(kind == 6 ? kFennickServiceDomain6 : kFennickServiceDomain7);
                info.mailAddress = trimmed;
            }
            info.mailKind = 1;
            break;
        }
        case 1: info.mailKind = 1; break;
        case 2:
        case 8: info.mailKind = 2; break;
        default: info.mailKind = 3; break;
    }
}

// ---------------------------------------------------------------- context

FennickImportContext::FennickImportContext(CAmbrixDbCache* cache, int16_t sourceKind, int32_t userId,
                                           std::string fileName)
    : m_userId(userId), m_sourceKind(sourceKind), m_cache(cache), m_fileName(std::move(fileName)) {}

void FennickImportContext::ReportError(const std::string& text, int32_t number, bool warning) {
    if (m_sourceKind == kWatchedFolder || m_sourceKind == kMailAttachment) {
        const std::string prefix = m_sourceKind == kMailAttachment
                                       ? "Error importing Fennick received as an email attachment.  "
                                       : "Error importing Fennick file.  ";
        LogMessage(warning ? kLogWarning : kLogError, prefix + text, number,
                   m_cache != nullptr ? m_cache->GetDirectory() : std::string());
    } else {
        // The number and the warning flag have no effect for this source; only the text is kept,
        // and a later error replaces it.
        m_errorText = "Error importing Fennick file.  " + text;
    }
    // Tells the catch in LoadBugInfo that it need not add its general text on top of this one.
    m_errorReported = true;
}

bool FennickImportContext::LoadBugInfo(const char* path, FennickBugInfo& bug, FennickPersonalInfo& personal,
                                       FennickComputerInfo& computer, std::vector<uint8_t>& data,
                                       std::unique_ptr<CFileAttachment>& attachment) {
    // All outputs are reset first, so a caller may pass the same records again without values from
    // an earlier file showing through.
    bug = FennickBugInfo();
    personal = FennickPersonalInfo();
    computer = FennickComputerInfo();
    data.clear();
    attachment.reset();
    try {
        std::vector<uint8_t> bytes;
        // Nothing is reported here, so an unreadable file gets the general text from the catch.
        if (path == nullptr || !ReadWholeFile(path, bytes)) throw FennickThrow();
        FennickReader file(std::move(bytes));
        std::string magic;
        int16_t version = 0;
        const bool headRead = file.ReadTag(magic) && file.Read16(version);
        // Both magics are accepted, so a file already marked as imported can be loaded again;
        // keeping it from a second pickup is left to IsFennickFileWaiting.
        if (!headRead || (magic != kFennickWaitingMagic && magic != kFennickImportedMagic) || version != 1) {
            // A mail attachment that is no bug report is refused without a word.
            if (m_sourceKind == kMailAttachment)
                m_errorReported = true;
            else
                ReportError("Fennick file is not in a valid format.", 0, false);
            throw FennickThrow();
        }
        // Never returns, which lets the code after each call go on as if the read had succeeded.
        // It reports before it throws, so the catch stays quiet.
        auto corrupt = [this] {
            ReportError("Fennick file " + m_fileName + " is corrupt.", 0, false);
            throw FennickThrow();
        };
        std::string tag;
        if (!file.ReadTag(tag)) corrupt();
        // Only the end tag leads out with success, and bytes after it are not looked at. A file
        // that breaks off between blocks fails at the next ReadTag.
        while (tag != "****") {
            if (tag == "binf") {
                ReadFennickBugInfo(file, bug);
            } else if (tag == "cinf") {
                ReadFennickComputerInfo(file, computer);
            } else if (tag == "pinf") {
                ReadFennickPersonalInfo(file, personal);
            } else if (tag == "ainf") {
                auto record = std::make_unique<CFileAttachment>();
                CAXString name;
                int16_t type = 0;
                int16_t unused = 0;
                uint32_t fileType = 0, creator = 0, fileSize = 0, length = 0;
                CNVDateTime created, modified;
                if (!file.ReadShortText(name) || !file.Read16(type) || !file.Read16(unused) ||
                    !file.Read32(fileType) || !file.Read32(creator) || !file.ReadDateTime(created) ||
                    !file.ReadDateTime(modified) || !file.Read32(fileSize) || !file.Read32(length))
                    corrupt();
                record->m_fileName = name;
                record->m_type = type;
                record->m_fileType = static_cast<int32_t>(fileType);
                record->m_creator = static_cast<int32_t>(creator);
                record->m_dateCreated = created;
                record->m_dateModified = modified;
                // This is the size the file states for the attachment; it is not compared with
                // length, which alone decides how many bytes are taken.
                record->m_fileSize = static_cast<int32_t>(fileSize);
                record->m_compressed = 0;
                // The length is bounded by the bytes the file still holds before anything is allocated.
                if (length > file.Remaining()) corrupt();
                if (length != 0 && !file.ReadBytes(length, data)) {
                    ReportError("Insufficient memory to load attachment.", 0, false);
                    data.clear();
                }
                // Handed over only once the whole block is read, so a damaged block never gives
                // the caller a half-filled record.
                attachment = std::move(record);
            } else {
                // An unknown tag cannot be skipped, because nothing tells where its block ends.
                corrupt();
            }
            if (!file.ReadTag(tag)) corrupt();
        }
        return true;
    } catch (...) {
        // Catches other exceptions as well, such as a failed allocation. The bug, personal and
        // computer records keep what was read so far; only the data and the attachment are
        // emptied.
        if (!m_errorReported) ReportError("Unexpected error in LoadBugInfo", 0, false);
        data.clear();
        attachment.reset();
        return false;
    }
}
