/*
 * Locates a settings block inside a program file, turns its bytes into settings and back, and
 * overwrites it in place. FindReporterBlock yields the location whose offset and size
 * ReadReporterBlock and WriteReporterBlock then use. Decoding and encoding work in memory alone,
 * while the read and write functions compare the markers but do not look at the contents between
 * them. The size found at the start limits what encoding may produce, because the block cannot
 * grow.
 */
#include "client/config/records/reporter_settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/common/errno_text.h"

namespace ax::client {

namespace {

constexpr char kReporterStartMarker[] = "F*K*";
constexpr char kReporterEndMarker[] = "E*K*";
constexpr uint32_t kReporterScanWindow = 8192;
constexpr uint32_t kReporterBlockSizes[] = {4096, 8192, 16384};
constexpr size_t kReporterTextMax = 255;

// Closes the descriptor at the end of the scope.
class ReporterFd {
public:
    explicit ReporterFd(int fd) : fd_(fd) {}
    ~ReporterFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    ReporterFd(const ReporterFd&) = delete;
    ReporterFd& operator=(const ReporterFd&) = delete;
    int get() const { return fd_; }
    // Closes now; false with errno set when the close reported an error.
    bool Close() {
        const int fd = fd_;
        // Cleared before the close, so the destructor does not close the number again even when
        // close fails.
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Reads count bytes at offset; false at the end of the file or on an error.
bool ReporterReadAt(int fd, uint64_t offset, char* bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        // pread may deliver fewer bytes than asked, so the loop goes on from offset + done; a
        // result of 0 is the end of the file and fails the read.
        const ssize_t got = ::pread(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

bool ReporterMarkerAt(int fd, uint64_t offset, const char* marker) {
    char bytes[4];
    return ReporterReadAt(fd, offset, bytes, 4) && std::memcmp(bytes, marker, 4) == 0;
}

// Reads a block's fields in order, never past its end marker.
class ReporterBlockReader {
public:
    // end_ is the offset of the end marker, 4092 in a 4096-byte block. The block must have at
    // least 4 bytes, or the subtraction wraps, and must outlive the reader, which keeps a
    // reference.
    explicit ReporterBlockReader(const std::string& block) : block_(block), end_(block.size() - 4) {}

    bool Int16(int16_t* value) {
        if (end_ - at_ < 2) return false;
        *value = static_cast<int16_t>((static_cast<uint8_t>(block_[at_]) << 8) |
                                      static_cast<uint8_t>(block_[at_ + 1]));
        at_ += 2;
        return true;
    }
    bool ShortText(std::string* text) {
        if (at_ >= end_) return false;
        const size_t length = static_cast<uint8_t>(block_[at_]);
        // The check above leaves at least the length byte, so this difference cannot wrap; a
        // length of 255 with 3 bytes left fails here.
        if (end_ - at_ - 1 < length) return false;
        text->assign(block_, at_ + 1, length);
        for (char& c : *text)
            if (c == '\0') c = ' ';
        at_ += 1 + length;
        return true;
    }
    bool List(ReporterField* field) {
        int16_t freeText = 0;
        int16_t count = 0;
        if (!Int16(&freeText) || !Int16(&count) || count < 0) return false;
        // Each value takes at least its length byte.
        if (static_cast<size_t>(count) > end_ - at_) return false;
        field->freeText = freeText;
        for (int16_t i = 0; i < count; ++i) {
            std::string value;
            if (!ShortText(&value)) return false;
            field->values.push_back(std::move(value));
        }
        return true;
    }
    void Skip(size_t count) { at_ += count; }

private:
    const std::string& block_;
    const size_t end_;
    size_t at_ = 0;
};

void ReporterPut16(std::string& out, int16_t value) {
    // High byte first; the unsigned cast gives negative values their two's complement bytes, so -1
    // becomes FF FF and 4 becomes 00 04.
    out.push_back(static_cast<char>((static_cast<uint16_t>(value) >> 8) & 0xFF));
    out.push_back(static_cast<char>(static_cast<uint16_t>(value) & 0xFF));
}

void ReporterPutText(std::string& out, const std::string& text) {
    // The length has to fit one byte: a text of 300 bytes is stored as length 255 and its first
    // 255 bytes.
    const size_t length = std::min(text.size(), kReporterTextMax);
    out.push_back(static_cast<char>(length));
    out.append(text, 0, length);
}

}  // namespace

const std::array<ReporterFieldInfo, kReporterFieldCount>& ReporterFieldInfos() {
    // The position in this table is also the index into ReporterSettings::fields and the order of
    // the lists in the block, so reordering entries would pair stored lists with the wrong names.
    static const std::array<ReporterFieldInfo, kReporterFieldCount> infos = {{
        {"type",
         "%TYPE_L%",
         "Type",
         {"Crash - Data Loss", "Crash - No Data Loss", "Incorrect Functionality", "Cosmetic",
          "Feature Request"},
         4},
        {"sevr", "%SEVR_L%", "Severity", {"Causes Crash", "No Workaround", "Workaround", "Cosmetic"}, 33},
        {"prod", "%PROD_L%", "Product", {}, 3},
        {"vrsn", "%VERS_L%", "Version", {}, 12},
        {"rpro",
         "%REPR_L%",
         "Reproduced",
         {"Always", "Sometimes", "Rarely", "Could Not", "I Didn't Try"},
         11},
        {"comp", "%COMP_L%", "Component", {}, 24},
    }};
    return infos;
}

const std::string& DefaultReporterInstructions() {
    static const std::string text =
        "After saving the bug report, please send it via email or ftp as requested by your vendor.\r\n\r\n"
        "Report bugs in Fennick to Norvane Software, Inc. at support@norvane.com.";
    return text;
}

void SetDefaultFieldLayout(ReporterSettings& settings) {
    for (int i = 0; i < kReporterFieldCount; ++i) {
        settings.fields[i].visible = 1;
        settings.fields[i].required = 0;
        settings.fields[i].name = ReporterFieldInfos()[i].defaultName;
    }
}

std::string ToReporterLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // At a CR LF pair the CR is skipped and the LF then becomes the CR, so "a\r\nb\nc" gives
        // "a\rb\rc".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out.push_back(text[i] == '\n' ? '\r' : text[i]);
    }
    return out;
}

std::string FromReporterLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        // A CR already followed by LF is copied as it is, since the next pass copies the LF;
        // "a\rb" becomes "a\r\nb".
        if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) out.push_back('\n');
    }
    return out;
}

// ---------------------------------------------------------------- finding

ReporterFindResult FindReporterBlock(const std::string& path, ReporterBlockLocation* location) {
    *location = ReporterBlockLocation{};
    // Opened for writing first: the program of a running process says so.
    int opened = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (opened < 0 && errno == ETXTBSY) return ReporterFindResult::kInUse;
    // A file without write permission can still be searched. After EMFILE or ENFILE there is no
    // second try, so errno still names the reason for the return below.
    if (opened < 0 && errno != EMFILE && errno != ENFILE) opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ReporterFd fd(opened);
    if (fd.get() < 0)
        return errno == EMFILE || errno == ENFILE ? ReporterFindResult::kTooManyFiles
                                                  : ReporterFindResult::kNotReporter;
    std::string window(kReporterScanWindow, '\0');
    uint64_t windowStart = 0;
    // The first offset not yet examined.
    uint64_t next = 0;
    for (;;) {
        ssize_t got = -1;
        do {
            got = ::pread(fd.get(), window.data(), kReporterScanWindow, static_cast<off_t>(windowStart));
        } while (got < 0 && errno == EINTR);
        // Fewer than four bytes cannot hold a marker; this also takes in a read error (-1) and the
        // end of the file.
        if (got < 4) return ReporterFindResult::kNotReporter;
        // Offsets are tested while a whole marker lies in the window. The first window covers 0 to
        // 8191, so testing ends at 8188 and next is 8189; the second window starts at 8188 and
        // sees a marker at 8190 whole, without testing 8188 again.
        for (uint64_t at = next; at + 4 <= windowStart + static_cast<uint64_t>(got); ++at) {
            next = at + 1;
            if (std::memcmp(window.data() + (at - windowStart), kReporterStartMarker, 4) != 0) continue;
            for (uint32_t size : kReporterBlockSizes) {
                // The location keeps 32-bit offsets, so a block reaching beyond that range is not
                // accepted.
                if (at + size > UINT32_MAX || !ReporterMarkerAt(fd.get(), at + size - 4, kReporterEndMarker))
                    continue;
                location->found = true;
                location->offset = static_cast<uint32_t>(at);
                location->size = size;
                return ReporterFindResult::kFound;
            }
            // The candidate's own bytes cannot start another marker.
            next = at + 4;
            at += 3;
        }
        if (static_cast<uint64_t>(got) < kReporterScanWindow) return ReporterFindResult::kNotReporter;
        // The next window starts 4 bytes before this one's end.
        windowStart += kReporterScanWindow - 4;
    }
}

// ---------------------------------------------------------------- the block

ReporterBlockRead DecodeReporterBlock(const std::string& block, ReporterSettings* settings) {
    // Ten bytes are the start marker, the version and the end marker; with fewer the reader has no
    // version to read.
    if (block.size() < 10 || block.compare(0, 4, kReporterStartMarker) != 0)
        return ReporterBlockRead::kNoLists;
    ReporterBlockReader reader(block);
    reader.Skip(4);
    int16_t version = 0;
    if (!reader.Int16(&version)) return ReporterBlockRead::kDamaged;
    if (version > kReporterBlockVersion) return ReporterBlockRead::kNewer;
    if (version < 0) return ReporterBlockRead::kDamaged;
    // All reading goes into a copy that is moved over *settings at the end, so a damaged block
    // changes nothing for the caller.
    ReporterSettings read = *settings;
    read.version = version;
    // Version 1 has no list for the last field, Component, and version 0 has no lists at all.
    const int lists = version >= 2 ? 6 : version == 1 ? 5 : 0;
    for (int i = 0; i < lists; ++i)
        if (!reader.List(&read.fields[i])) return ReporterBlockRead::kDamaged;
    if (version >= 3) {
        if (!reader.ShortText(&read.title) || !reader.ShortText(&read.instructions) ||
            !reader.ShortText(&read.prefix))
            return ReporterBlockRead::kDamaged;
        read.title = FromReporterLineBreaks(read.title);
        read.instructions = FromReporterLineBreaks(read.instructions);
        read.prefix = FromReporterLineBreaks(read.prefix);
    } else {
        read.title = "Fennick";
        read.instructions = DefaultReporterInstructions();
        read.prefix.clear();
    }
    if (version >= 4) {
        for (ReporterField& field : read.fields) {
            if (!reader.Int16(&field.visible) || !reader.Int16(&field.required) ||
                !reader.ShortText(&field.name))
                return ReporterBlockRead::kDamaged;
            field.name = FromReporterLineBreaks(field.name);
        }
    } else {
        SetDefaultFieldLayout(read);
    }
    *settings = std::move(read);
    // Version 0 has stored the default texts and layout by now, while the same result from the
    // first check leaves settings as they were.
    return version >= 1 ? ReporterBlockRead::kLists : ReporterBlockRead::kNoLists;
}

bool EncodeReporterBlock(const ReporterSettings& settings, uint32_t size, std::string* block) {
    // Settings read from versions 0 to 2 move up to 3: lists and texts are written, the per-field
    // layout is not.
    const int16_t version = settings.version < kReporterBlockVersion ? 3 : settings.version;
    std::string out(kReporterStartMarker, 4);
    ReporterPut16(out, version);
    for (const ReporterField& field : settings.fields) {
        ReporterPut16(out, field.freeText);
        // The count is a signed 16-bit number, so both it and the loop stop at INT16_MAX and stay
        // in agreement.
        ReporterPut16(out, static_cast<int16_t>(std::min<size_t>(field.values.size(), INT16_MAX)));
        for (size_t i = 0; i < field.values.size() && i < INT16_MAX; ++i)
            ReporterPutText(out, field.values[i]);
    }
    // Converted before the cut to 255, so a CR LF pair takes up one byte of that length.
    ReporterPutText(out, ToReporterLineBreaks(settings.title));
    ReporterPutText(out, ToReporterLineBreaks(settings.instructions));
    ReporterPutText(out, ToReporterLineBreaks(settings.prefix));
    if (version == kReporterBlockVersion) {
        for (const ReporterField& field : settings.fields) {
            ReporterPut16(out, field.visible);
            ReporterPut16(out, field.required);
            ReporterPutText(out, ToReporterLineBreaks(field.name));
        }
    }
    // In a 4096-byte block the contents, start marker included, may take 4092 bytes; zeros fill
    // the rest up to the end marker.
    if (out.size() + 4 > size) return false;
    out.resize(size - 4, '\0');
    out.append(kReporterEndMarker, 4);
    *block = std::move(out);
    return true;
}

// ---------------------------------------------------------------- the file

bool ReadReporterBlock(const std::string& path, const ReporterBlockLocation& location, std::string* block,
                       std::string* why) {
    ReporterFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        *why = ax::platform::ErrnoText(errno);
        return false;
    }
    std::string bytes(location.size, '\0');
    if (!ReporterReadAt(fd.get(), location.offset, bytes.data(), bytes.size()) ||
        bytes.compare(0, 4, kReporterStartMarker) != 0 ||
        bytes.compare(bytes.size() - 4, 4, kReporterEndMarker) != 0) {
        *why = "The file no longer holds the Fennick settings where they were found.";
        return false;
    }
    *block = std::move(bytes);
    return true;
}

bool WriteReporterBlock(const std::string& path, const ReporterBlockLocation& location,
                        const std::string& block, std::string* why) {
    // A longer block would run over the program bytes behind it, and a shorter one would leave the
    // old end marker in place.
    if (!location.found || block.size() != location.size) {
        *why = "The settings do not match the size of the application's settings block.";
        return false;
    }
    // Opened for reading too, so the marker check and the write go through one descriptor and thus
    // the same file.
    ReporterFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (fd.get() < 0) {
        *why = ax::platform::ErrnoText(errno);
        return false;
    }
    // The block must still be there: a file replaced since it was loaded
    // would otherwise be overwritten in the middle of its program.
    if (!ReporterMarkerAt(fd.get(), location.offset, kReporterStartMarker) ||
        !ReporterMarkerAt(fd.get(), uint64_t{location.offset} + location.size - 4, kReporterEndMarker)) {
        *why = "The file no longer holds the Fennick settings where they were found.";
        return false;
    }
    size_t done = 0;
    while (done < block.size()) {
        const ssize_t put = ::pwrite(fd.get(), block.data() + done, block.size() - done,
                                     static_cast<off_t>(location.offset + done));
        if (put < 0 && errno == EINTR) continue;
        // A result of 0 sets no errno, so EIO is reported for it.
        if (put <= 0) {
            *why = ax::platform::ErrnoText(put < 0 ? errno : EIO);
            return false;
        }
        done += static_cast<size_t>(put);
    }
    // Closed by hand because the destructor drops the result of close, and a late write error
    // would go unreported.
    if (::fsync(fd.get()) != 0 || !fd.Close()) {
        *why = ax::platform::ErrnoText(errno);
        return false;
    }
    return true;
}

}  // namespace ax::client
