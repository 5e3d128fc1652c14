// Bug-reporter files: the format that the stand-alone bug reporter writes
// (the problem, the customer's computer, the customer and at most one
// attached file), the test that tells a file waiting for import, the mark an
// import leaves on it, and the reader that fills the four records. Every
// length in a file is bounded by the bytes that remain before anything is
// allocated. One thread at a time per context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string.h"

class CAmbrixDbCache;
class CFileAttachment;

// The file's magic: waiting for import, and imported.
inline constexpr char kFennickWaitingMagic[] = "fnkr";
inline constexpr char kFennickImportedMagic[] = "FNKR";
// Seconds from 1 January of year 0 to 1 January 1904, the file's epoch.
inline constexpr double kFennickEpochSeconds = 60084374400.0;
// The mail domains of the two online-service address kinds 6 and 7.
inline constexpr char kFennickServiceDomain6[] = "@compuserve.com";
inline constexpr char kFennickServiceDomain7[] = "@aol.com";

struct FennickBugInfo {
    CNVDate dateFound;
    CAXString dateFoundText;
    CAXString summary;
    CAXString product;
    CAXString versionFound;
    CAXString type;
    CAXString severity;
    CAXString reproduced;
    CAXString description;
    CAXString steps;
    CAXString component;
};

struct FennickComputerInfo {
    CAXString computerModel;
    CAXString computerBrand;
    CAXString cpuType;
    CAXString cpuSpeed;
    CAXString hardDiskType;
    CAXString hardDiskSize;
    CAXString ram;
    CAXString operatingSystem;
    CAXString osVersion;
    CAXString videoController;
    int16_t multipleMonitors = 0;
    int16_t hasCdRom = 0;
    CAXString cdRom;
    int16_t hasScanner = 0;
    CAXString scanner;
    int16_t hasModem = 0;
    CAXString modem;
    int16_t hasPrinter = 0;
    CAXString printer;
    CAXString otherHardware;
};

struct FennickPersonalInfo {
    CAXString firstName;
    CAXString lastName;
    CAXString company;
    CAXString companyAddress;
    int16_t phoneKind1 = 1;
    CAXString phone1;
    int16_t phoneKind2 = 2;
    CAXString phone2;
    int16_t mailKind = 1;
    CAXString mailAddress;
};

// A file's bytes with a read position; every read checks what remains.
class FennickReader {
public:
    explicit FennickReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    bool Read16(int16_t& value);
    bool Read32(uint32_t& value);
    bool ReadTag(std::string& tag);
    // A short (8-bit length) or long (16-bit length) text; NUL bytes become blanks.
    bool ReadShortText(CAXString& text);
    bool ReadLongText(CAXString& text);
    // A date-time of the file: not set for 0xFFFFFFFF.
    bool ReadDateTime(CNVDateTime& value);
    // n bytes into out, when that many remain.
    bool ReadBytes(size_t n, std::vector<uint8_t>& out);
    size_t Remaining() const { return bytes_.size() - position_; }

private:
    bool ReadText(size_t length, CAXString& text);

    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
};

// True when the file opens, begins "fnkr" and its version is 1.
bool IsFennickFileWaiting(const char* path);
// Writes "FNKR" over the magic; true on success.
bool MarkFennickFileImported(const char* path);
// Block readers: each stops quietly at a version out of range or the file's end.
void ReadFennickBugInfo(FennickReader& file, FennickBugInfo& info);
void ReadFennickComputerInfo(FennickReader& file, FennickComputerInfo& info);
void ReadFennickPersonalInfo(FennickReader& file, FennickPersonalInfo& info);

class FennickImportContext {
public:
    // Source kinds.
    static constexpr int16_t kClientRequest = 1;
    static constexpr int16_t kWatchedFolder = 3;
    static constexpr int16_t kMailAttachment = 4;

    FennickImportContext(CAmbrixDbCache* cache, int16_t sourceKind, int32_t userId, std::string fileName);

    // Reads the file into the records and the attachment (with its data):
    // true when read up to the end tag; false with the error reported.
    bool LoadBugInfo(const char* path, FennickBugInfo& bug, FennickPersonalInfo& personal,
                     FennickComputerInfo& computer, std::vector<uint8_t>& data,
                     std::unique_ptr<CFileAttachment>& attachment);
    // Makes the defect of the file (and a customer for an unknown reporter)
    // for the context's user; body and htmlBody come with a mail. True when
    // the defect was saved; otherwise the error is reported (or, for the two
    // save failures, only kept as the error text).
    bool ImportBugReport(const char* path, const std::string* body, const CFileAttachment* htmlBody);
    // Folder and mail imports log the text (a warning or an error) with the
    // project's folder; a client request keeps it as the answer's text.
    void ReportError(const std::string& text, int32_t number, bool warning);

    const std::string& GetErrorText() const { return m_errorText; }
    bool ErrorReported() const { return m_errorReported; }
    // The last import failed because the file could not be read (damaged).
    bool LoadFailed() const { return m_loadFailed; }
    int16_t GetSourceKind() const { return m_sourceKind; }
    int32_t GetUserId() const { return m_userId; }
    CAmbrixDbCache* GetCache() const { return m_cache; }
    const std::string& GetFileName() const { return m_fileName; }

private:
    std::string m_errorText;
    int32_t m_userId = -1;
    int16_t m_sourceKind = 0;
    CAmbrixDbCache* m_cache = nullptr;
    std::string m_fileName;
    bool m_errorReported = false;
    bool m_loadFailed = false;
};
