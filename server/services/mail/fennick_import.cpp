/*
 * Turns a bug-reporter file into a stored defect. The three entry points at the end each set up a
 * context for their source and call ImportBugReport, which loads the file and fills a defect and
 * its first reported-by record under a read lock, then adds hardware text and mail body, finds or
 * prepares the reporter, and saves. Texts that match no pick list value go into the description
 * instead of being lost. Archive files and the sequence number are taken before the save, so a
 * refused save has to give them back. The folder import also uses the outcome to decide where the
 * file goes.
 */
#include "server/services/mail/fennick_import.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "model/attachment.h"
#include "model/defect.h"
#include "model/field_item_name.h"
#include "model/record_value_check.h"
#include "model/reported_by.h"
#include "model/test_config.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/cache/cache_locks.h"
#include "server/services/mail/import_saves.h"

namespace {

namespace fs = std::filesystem;

// The record id of the value of the pick list with that name (ignoring case); 0 when none.
int32_t FindListValue(CAmbrixDbCache& cache, int32_t listCode, const CAXString& text) {
    // An empty text gives 0 just like an unknown one; the caller then hands it to AddNote, which
    // skips empty texts, so a field left blank leaves no trace in the defect.
    if (text.IsEmpty()) return 0;
    CFieldItemNameList* list = nullptr;
    cache.GetFieldItemList(list, listCode);
    if (list == nullptr) return 0;
    // The list counts from 1. Deleted values are passed over, and with two equal names the first
    // one wins. The caller gets an id and not a pointer into the list, so the result can be used
    // after the cache lock is gone.
    for (int32_t i = 1; i <= list->GetCount(); ++i) {
        const CFieldItemName* item = list->GetName(i);
        if (item != nullptr && !item->IsDeleted() && item->m_Descriptor.Compare(text, true) == 0)
            return item->m_recordId;
    }
    return 0;
}

// Adds one labelled line, for example "Type: NoSuchType" followed by CR LF. Empty values add
// nothing, so callers can pass every field without testing it first.
void AddNote(CAXString& notes, const char* label, const CAXString& text) {
    if (text.IsEmpty()) return;
    notes.Append(label);
    notes.Append(text);
    notes.Append("\r\n");
}

bool WriteFileBytes(const std::string& path, const uint8_t* bytes, size_t n) {
    // O_EXCL makes the call fail when the name already exists, so an existing file is never
    // overwritten; the caller has to supply a free name.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t written = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped. An error
    // or a zero result ends it with written below n, which counts as failure further down.
    while (written < n) {
        const ssize_t rc = ::write(fd, bytes + written, n - written);
        if (rc <= 0) break;
        written += static_cast<size_t>(rc);
    }
    // Success needs the full length, a good fsync and a good close, since a full disk may show
    // itself only at the last two. Otherwise the partial file is removed, so a false result leaves
    // no file under that name.
    const bool ok = written == n && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

// Reads data[at] to data[at + 3] without a range check; the caller must make sure they exist. The
// bytes 00 00 01 2C give 300.
uint32_t BigEndian32(const std::vector<uint8_t>& data, size_t at) {
    return (static_cast<uint32_t>(data[at]) << 24) | (static_cast<uint32_t>(data[at + 1]) << 16) |
           (static_cast<uint32_t>(data[at + 2]) << 8) | data[at + 3];
}

// Moves a file, copying it where a rename cannot cross file systems.
bool MoveFile(const std::string& from, const std::string& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (!error) return true;
    // Any failed rename leads here, and an existing target is replaced. When the copy works but
    // the source cannot be removed, the result is false although the file now lies in both places.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error) return false;
    fs::remove(from, error);
    return !error;
}

// Lets callers join folder and file name by plain appending. An empty folder stays empty, since a
// slash alone would mean the root.
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

void ListFilesInFolder(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    std::error_code error;
    // A folder that cannot be opened gives an empty list and no exception. An entry whose kind
    // cannot be read counts as a file and is kept.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        std::error_code kindError;
        if (entry.is_directory(kindError)) continue;
        names.push_back(entry.path().filename().string());
    }
}

int32_t WriteAttachmentDataToFile(const CFileAttachment& attachment, const std::string& path,
                                  const std::vector<uint8_t>& data) {
    const uint8_t* bytes = data.data();
    size_t n = data.size();
    // A MacBinary file without a resource fork: only its data fork, when the header says where it lies.
    if (attachment.m_type == 1 && data.size() >= 128) {
        // The check for 128 bytes above makes both header reads safe to index. The length is then
        // tested against what follows the header: with 400 bytes of data, a data fork of 200 fits
        // into the remaining 272 and bytes 128 to 327 are written, while one of 300 does not fit
        // and the whole data is written unchanged.
        const uint32_t dataFork = BigEndian32(data, 83);
        const uint32_t resourceFork = BigEndian32(data, 87);
        if (resourceFork == 0 && dataFork != 0 && dataFork <= data.size() - 128) {
            bytes = data.data() + 128;
            n = dataFork;
        }
    }
    return WriteFileBytes(path, bytes, n) ? 0 : 1;
}

bool FennickImportContext::ImportBugReport(const char* path, const std::string* body,
                                           const CFileAttachment* htmlBody) {
    CDefect* heldDefect = nullptr;
    try {
        if (m_cache == nullptr) {
            ReportError("Invalid database cache pointer.", 0, false);
            return false;
        }
        CAmbrixDbCache& cache = *m_cache;
        FennickBugInfo bug;
        FennickPersonalInfo personal;
        FennickComputerInfo computer;
        std::vector<uint8_t> data;
        std::unique_ptr<CFileAttachment> fileAttachment;
        auto defect = std::make_unique<CDefect>();
        heldDefect = defect.get();
        auto record = std::make_unique<CReportedByRecord>();
        CAXString notes;
        {
            // The lock covers loading the file, the list lookups and the archiving of the file's
            // own attachment. It ends with this block, before the mail body is archived and the
            // defect saved.
            CNVDbCacheLock lock(&cache);
            if (!lock.ObtainReadLock()) {
                ReportError("Unable to get a read lock from database cache.", 0, false);
                return false;
            }
            if (!LoadBugInfo(path, bug, personal, computer, data, fileAttachment)) {
                // Tells ImportFennickFolder that the file itself could not be read, so it is put
                // aside. The other refusals, such as a missing lock, a bad date or a failed save,
                // do not set this, and the file stays in the folder.
                m_loadFailed = true;
                return false;
            }
            // A date found that names no day refuses the file, naming the field.
            CAXString dateText(bug.dateFoundText);
            dateText.Trim();
            // A blank date is accepted and leaves the date found unset. Only text that gave no
            // date is refused, and at most its first 40 bytes are quoted in the message.
            if (!dateText.IsEmpty() && !bug.dateFound.IsSet()) {
                ReportError(DateRefusal(&cache.GetLookup(), 8, "Date Found",
                                        std::string(dateText.GetCString()).substr(0, 40)),
                            0, false);
                return false;
            }
            CAXString summary(bug.summary);
            summary.Truncate(CDefect::kSummaryMax);
            defect->SetSummary(summary);
            defect->m_dateEntered.SetToday();
            defect->m_enteredBy = m_userId;
            defect->m_addLocation = 3;

            // Pairs each list with the text from the file, the label for its note and the setter
            // for its id, so that one loop treats the four fields alike. The text is held by
            // reference, so bug must outlive the table.
            struct Lookup {
                int32_t code;
                const CAXString& text;
                const char* label;
                void (CDefect::*set)(int32_t);
            };
            const Lookup lookups[] = {{AXFourCC("type"), bug.type, "Type: ", &CDefect::SetType},
                                      {AXFourCC("sevr"), bug.severity, "Severity: ", &CDefect::SetSeverity},
                                      {AXFourCC("prod"), bug.product, "Product: ", &CDefect::SetProduct},
                                      {AXFourCC("comp"), bug.component, "Component: ", &CDefect::SetComponent}};
            for (const Lookup& l : lookups) {
                // An id of 0 means no match: the setter is not called, and the text goes to the
                // notes that will open the description.
                const int32_t id = FindListValue(cache, l.code, l.text);
                if (id != 0)
                    (defect.get()->*l.set)(id);
                else
                    AddNote(notes, l.label, l.text);
            }
            record->m_versionFound = bug.versionFound;
            record->m_contact = personal.mailAddress;
            record->m_dateFound = bug.dateFound;
            defect->m_versionFound = bug.versionFound;
            const int32_t reproduced = FindListValue(cache, AXFourCC("rpro"), bug.reproduced);
            if (reproduced != 0)
                record->SetReproduced(reproduced);
            else
                AddNote(notes, "Reproducible: ", bug.reproduced);

            if (htmlBody != nullptr) {
                // The record takes ownership of what it is given, while htmlBody is only lent and
                // const. The copy is therefore made by writing it to a buffer and reading it back
                // from just after the buffer's header.
                auto copy = std::make_unique<CFileAttachment>();
                CAXReqBuffer buffer;
                htmlBody->WriteToBuffer(buffer);
                buffer.SetPosition(CAXReqBuffer::kHeaderSize);
                if (copy->ReadFromBuffer(buffer)) record->AddAttachment(copy.release());
            }
            if (fileAttachment && !data.empty()) {
                std::string name;
                // Neither failure here ends the import: it is reported, and the defect is saved
                // without this attachment.
                if (!cache.MakeNewAttachmentFileName(name) || name.empty()) {
                    ReportError("Unable to obtain an archive filename for a Fennick file attachment.", 0, true);
                } else if (WriteAttachmentDataToFile(*fileAttachment, cache.MakeAttachmentFilePath(name), data) != 0) {
                    ReportError("Could not create the attachment file for a Fennick file.", 0, true);
                } else {
                    // The archive name is set once the data is on disk, so the record never
                    // receives an attachment that points to a file that was not written.
                    fileAttachment->m_archivedName = name.c_str();
                    record->AddAttachment(fileAttachment.release());
                }
            }
            data.clear();
        }

        CAXString other;
        const std::pair<const char*, const CAXString*> hardware[] = {
            {"Computer Model: ", &computer.computerModel},
            {"Computer Brand: ", &computer.computerBrand},
            {"Operating System: ", &computer.operatingSystem},
            {"OS Version: ", &computer.osVersion},
            {"CPU Type: ", &computer.cpuType},
            {"CPU Speed: ", &computer.cpuSpeed},
            {"RAM: ", &computer.ram},
            {"Video Controller: ", &computer.videoController},
            {"Hard Disk Type: ", &computer.hardDiskType},
            {"Hard Disk Size: ", &computer.hardDiskSize},
            {"CD-ROM: ", &computer.cdRom},
            {"Modem: ", &computer.modem},
            {"Printer: ", &computer.printer},
            {"Scanner: ", &computer.scanner}};
        // Empty values are skipped by AddNote, so only hardware the file names gets a line. The
        // free text on other hardware follows these lines without a label.
        for (const auto& [label, value] : hardware) AddNote(other, label, *value);
        other.Append(computer.otherHardware);
        other.NormalizeLineEnds();
        record->m_otherHwSw = other;
        CAXString steps(bug.steps);
        steps.NormalizeLineEnds();
        record->m_steps = steps;
        // The notes come first: an unknown type and the text "It crashed." give "Type:
        // NoSuchType", a line end, then "It crashed.". Line ends are normalized after joining, so
        // both parts end up alike.
        CAXString description(notes);
        description.Append(bug.description);
        description.NormalizeLineEnds();
        record->m_description = description;

        // The mail body takes a detour through a temporary file because the cache archives from a
        // path. A failure on the way is reported, and the import goes on without the body.
        if (body != nullptr && !body->empty()) {
            bool written = false;
            std::string pattern = (fs::temp_directory_path() / "ax_mailbody.XXXXXX").string();
            const int fd = ::mkstemp(pattern.data());
            if (fd >= 0) {
                ::close(fd);
                ::unlink(pattern.c_str());
                if (WriteFileBytes(pattern, reinterpret_cast<const uint8_t*>(body->data()), body->size())) {
                    auto attachment = std::make_unique<CFileAttachment>();
                    attachment->SetLocalPath(CAXString(pattern.c_str()));
                    if (cache.ArchiveAttachmentFile(*attachment)) {
                        attachment->m_fileName = "Emailbody.txt";
                        record->AddAttachment(attachment.release());
                        written = true;
                    }
                    ::unlink(pattern.c_str());
                }
            }
            if (!written)
                ReportError("Unable to write the email message body contexts to the created attachment file.",
                            0, false);
        }

        // The record stays owned here until the defect has accepted it; releasing it earlier would
        // leak it on the early return.
        if (!defect->AddReportedBy(record.get(), true)) return false;
        record.release();
        defect->SyncFirstReportedBy();
        // Held to what every save holds a defect to before its reporter is
        // made: a refused file leaves nothing behind.
        if (const std::string refused = ImportedDefectRefusal(cache, *defect); !refused.empty()) {
            m_errorText = refused;
            RemoveArchivedAttachments(cache, *defect);
            return false;
        }
        // The reporter, found or made with the defect.
        int32_t foundBy = 0;
        std::unique_ptr<CUser> newReporter;
        // A file with neither name nor mail address gets no customer, and the defect keeps 0 as
        // its finder.
        if (!personal.firstName.IsEmpty() || !personal.lastName.IsEmpty() || !personal.mailAddress.IsEmpty()) {
            if (!cache.AttemptToFindUserIdByNameOrEmail(personal.firstName, personal.lastName, &personal.mailAddress,
                                                        foundBy))
                foundBy = 0;
            if (foundBy == 0) {
                newReporter = std::make_unique<CUser>();
                CUser& customer = *newReporter;
                // A customer known only by mail address takes that address as first name, so the
                // user is not stored without a name.
                const bool noName = personal.firstName.IsEmpty() && personal.lastName.IsEmpty();
                customer.FirstName = noName ? personal.mailAddress : personal.firstName;
                customer.LastName = personal.lastName;
                customer.Company = personal.company;
                customer.Address = personal.companyAddress;
                customer.SetPhoneNumber(0, personal.phone1);
                customer.SetPhoneType(0, personal.phoneKind1);
                customer.SetPhoneNumber(1, personal.phone2);
                customer.SetPhoneType(1, personal.phoneKind2);
                customer.SetPrimaryEmailAddress(personal.mailAddress);
                customer.SetPrimaryEmailType(personal.mailKind);
                customer.IsCustomer = 1;
                if (CSystem* config = customer.GetTestConfig()) {
                    config->m_model = computer.computerModel;
                    config->m_brand = computer.computerBrand;
                    config->m_cpuType = computer.cpuType;
                    config->m_cpuSpeed = computer.cpuSpeed;
                    config->m_hardDiskType = computer.hardDiskType;
                    config->m_hardDiskSize = computer.hardDiskSize;
                    config->m_ram = computer.ram;
                    config->m_os = computer.operatingSystem;
                    config->m_osVersion = computer.osVersion;
                    config->m_videoController = computer.videoController;
                    config->m_multipleMonitors = static_cast<uint8_t>(computer.multipleMonitors);
                    config->m_cdRom.m_present = static_cast<uint8_t>(computer.hasCdRom);
                    config->m_cdRom.m_text = computer.cdRom;
                    config->m_scanner.m_present = static_cast<uint8_t>(computer.hasScanner);
                    config->m_scanner.m_text = computer.scanner;
                    config->m_modem.m_present = static_cast<uint8_t>(computer.hasModem);
                    config->m_modem.m_text = computer.modem;
                    config->m_printer.m_present = static_cast<uint8_t>(computer.hasPrinter);
                    config->m_printer.m_text = computer.printer;
                    config->m_otherHardwareSoftware = computer.otherHardware;
                }
            }
        }
        // For a reporter still to be made this is 0, as the user has no id yet; the new user
        // travels with the defect into the save. The sync below repeats the earlier one because
        // the record has changed since.
        if (CReportedByRecord* added = defect->GetReportedByAt(1)) added->m_foundBy = foundBy;
        defect->SyncFirstReportedBy();
        int32_t sequence = 0;
        // Numbers are taken only when the option asks for them, and only after the refusal check
        // above, so a refused defect uses none up. A result of 0 or less leaves the reference
        // unset, and nothing is given back later.
        if (cache.GetOptions().m_reporterSequence != 0) {
            sequence = AllocateSequenceNumber(cache);
            if (sequence > 0) defect->m_reference.SetInt(sequence);
        }
        // Noted before the call because newReporter is empty once it has been moved, and the error
        // text below still needs to know.
        const bool madeReporter = newReporter != nullptr;
        if (!SaveImportedDefect(cache, *defect, m_userId, std::move(newReporter))) {
            m_errorText =
                madeReporter
                    ? "An error occurred saving the defect and its reporter's user information to the "
                      "database."
                    : "An error occurred saving the defect information to the database.";
            // Nothing of the file stays behind: its archive files and its
            // sequence number go (the customer made for it was never stored).
            RemoveArchivedAttachments(cache, *defect);
            if (sequence > 0) ReturnSequenceNumber(cache, sequence);
            return false;
        }
        return true;
    } catch (...) {
        if (heldDefect != nullptr && m_cache != nullptr) RemoveArchivedAttachments(*m_cache, *heldDefect);
        ReportError("An unexpected error occurred in ImportBugReport.", 0, false);
        return false;
    }
}

int32_t ImportFennickFolder(CAmbrixDbCache* cache, const std::string& inFolder, const std::string& outFolder,
                            int16_t mode) {
    char cwd[PATH_MAX];
    const std::string current = ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : "";
    const std::string in = WithSlash(inFolder.empty() ? current : inFolder);
    // Reached when no folder was given and the current one cannot be read. Going on would look for
    // files under bare names.
    if (in.empty()) return 0;
    const std::string out = WithSlash(outFolder.empty() ? current : outFolder);
    if (mode == kFennickMoveFile) {
        std::error_code error;
        // A move falls back to leaving the file when there is no target, when both folders are
        // spelled the same apart from case, or when the target is not an existing folder. This is
        // settled once, before the first file is taken.
        if (out.empty() || strcasecmp(inFolder.c_str(), outFolder.c_str()) == 0 || !fs::is_directory(out, error))
            mode = kFennickLeaveFile;
    }
    std::vector<std::string> names;
    // The names are gathered before any file is handled, so moving and deleting cannot disturb the
    // listing.
    ListFilesInFolder(in, names);
    int32_t count = 0;
    for (const std::string& name : names) {
        const std::string path = in + name;
        if (!IsFennickFileWaiting(path.c_str())) continue;
        // A fresh context for each file keeps the error text and the load state of one from
        // reaching the next.
        FennickImportContext context(cache, FennickImportContext::kWatchedFolder, -1, name);
        if (context.ImportBugReport(path.c_str(), nullptr, nullptr)) {
            // Marked before it is moved or deleted: should that step fail, the mark keeps the file
            // from being imported a second time at the next poll.
            MarkFennickFileImported(path.c_str());
            ++count;
            if (mode == kFennickMoveFile)
                MoveFile(path, out + name);
            else if (mode == kFennickDeleteFile)
                ::unlink(path.c_str());
        } else if (context.LoadFailed()) {
            // A damaged file would fail at every poll: it goes aside, where its owner can look at it.
            std::error_code error;
            fs::create_directories(in + kFennickNotImportedFolder, error);
            MoveFile(path, in + kFennickNotImportedFolder + name);
        }
    }
    return count;
}

// Hands on the mail body and the HTML part, which the other two entry points pass as null. The
// caller learns only success or failure; the error text stays in the context.
bool ImportFennickFromMailAttachment(CAmbrixDbCache* cache, const char* path, int32_t userId,
                                     const std::string* body, const CFileAttachment* htmlBody) {
    FennickImportContext context(cache, FennickImportContext::kMailAttachment, userId, path != nullptr ? path : "");
    return context.ImportBugReport(path, body, htmlBody);
}

bool ImportFennickFileForRequest(CAmbrixDbCache* cache, const char* path, int32_t userId, std::string& errorText,
                                 const std::string& fileName) {
    FennickImportContext context(cache, FennickImportContext::kClientRequest, userId, fileName);
    // On success errorText is left as the caller passed it.
    if (context.ImportBugReport(path, nullptr, nullptr)) return true;
    errorText = context.GetErrorText();
    return false;
}
