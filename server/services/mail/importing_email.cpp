/*
 * Turns one mail message at a time into a defect. The three entry points, for MIME, uuencoded and
 * plain messages, read the subject and sender from the header and end in AddEMailDefectToSystem,
 * which builds the defect, checks it, finds or makes the reporter and saves. Decoded parts pass
 * through files in a temporary folder that lives as long as the object. m_textRefusal carries a
 * character problem from the parsing step to the saving step, and must be cleared between messages
 * so that one mail's problem does not refuse the next.
 */
#include "server/services/mail/importing_email.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "model/attachment.h"
#include "model/defect.h"
#include "model/reported_by.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/cache/cache_locks.h"
#include "server/runtime/error_log.h"
#include "server/services/mail/fennick_import.h"
#include "server/services/mail/import_saves.h"

namespace {

constexpr char kNoPlainText[] = "There was no plain/text portion of this imported email.";
constexpr char kSeeHtml[] = "Please refer to the Email.htm attachment for the html/text portion of the email.";
constexpr size_t kWordMax = 255;

CAXString Trimmed(const std::string& text) {
    CAXString result(text.c_str());
    result.Trim();
    return result;
}

}  // namespace

// Appends to text and keeps what is there; the callers add the part's name and type after it for
// the log.
void CAXImportingEmail::AppendDecoderErrorText(int32_t code, std::string& text) {
    switch (code) {
        case 0: text += "The email decoder returned a successful response."; break;
        case 1: text += "The email decoder encountered a general error."; break;
        case 33: text += "The email decoder encountered a file format error."; break;
        case 39: text += "The email decoder encountered an index out of range error."; break;
        case 81: text += "The email decoder failed to open the date source."; break;
        case 83: text += "The email decoder encountered a data source writing error."; break;
        case -1: text += "The email decoder received an unknown encoding format."; break;
        default: text += "The email decoder encountered an unknown error."; break;
    }
}

CAXImportingEmail::CAXImportingEmail(CAmbrixDbCache* cache) : m_cache(cache) {
    // User -1 and creation method 4 go into the entered-by and add-location fields of each defect
    // made from a mail.
    SetContext(-1, 4);
}

CAXImportingEmail::~CAXImportingEmail() {
    if (!m_tempFolder.empty()) {
        std::error_code error;
        // The overload with an error code is used so that a failed removal does not throw out of
        // the destructor.
        std::filesystem::remove_all(m_tempFolder, error);
    }
}

// The folder is made on the first call and reused by later ones. An empty result means failure,
// which DecodeWith treats as decoder code 81.
std::string CAXImportingEmail::NewTemporaryFile() {
    if (m_tempFolder.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "ax_mail.XXXXXX").string();
        // mkdtemp and mkstemp overwrite the X characters in place, so pattern holds the real path
        // afterwards. That is why a writable string is passed.
        if (::mkdtemp(pattern.data()) == nullptr) return std::string();
        m_tempFolder = pattern;
    }
    std::string pattern = m_tempFolder + "/part.XXXXXX";
    // mkstemp creates the file as well as naming it, so no other process can take the name. The
    // descriptor is closed because the decoder is given the path.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return std::string();
    ::close(fd);
    return pattern;
}

void CAXImportingEmail::ParseSubjectAndFrom(const char* raw, CAXString& subject, CAXString& name,
                                            CAXString& address, char32_t* unheld) {
    subject.Empty();
    name.Empty();
    address.Empty();
    // Shared by both fields: the decoder fills it while it is still 0, so a character in the
    // subject wins over one in the sender.
    char32_t lacking = 0;
    const size_t length = raw != nullptr ? std::strlen(raw) : 0;
    std::string value;
    if (FindMailHeader(raw, length, "Subject", value)) subject = Trimmed(DecodeMailHeaderText(value, lacking));
    if (FindMailHeader(raw, length, "From", value))
        SplitFromField(Trimmed(DecodeMailHeaderText(value, lacking)).GetCString(), name, address);
    // A sender without a display name is known by the address, so the name is empty just when the
    // address is too.
    if (name.IsEmpty()) name = address;
    if (unheld != nullptr) *unheld = lacking;
}

// Keeps the first problem of a message; later calls change nothing until m_textRefusal is cleared.
// Character 0 means there was none.
void CAXImportingEmail::NoteUnheld(char32_t character, const char* where) {
    if (character == 0 || !m_textRefusal.empty()) return;
    char code[16];
    // At least four hex digits, padded with zeros: 0x3A9 gives "U+03A9", while 0x1F600 gives
    // "U+1F600".
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
    m_textRefusal = std::string("the character ") + code + " in " + where +
                    " cannot be stored in the project's character set (Windows-1252).";
}

// Collects words up to a blank or tab and sorts each by content: one with an "@" is the address,
// the others are joined into the name. For Ann Lee <a@b> the name grows to "Ann ", then "Ann Lee
// ", the brackets are dropped, "a@b" becomes the address, and the final trim leaves "Ann Lee".
// With several words holding "@", the last one stays.
void CAXImportingEmail::SplitFromField(const char* from, CAXString& name, CAXString& address) {
    name.Empty();
    address.Empty();
    std::string word;
    bool quoted = false;
    auto endWord = [&](bool atBlank) {
        if (word.find('@') != std::string::npos) {
            address.Assign(word.c_str());
        } else if (!word.empty()) {
            name.Append(word.c_str());
            if (atBlank) name.AppendChar(' ');
        }
        word.clear();
    };
    for (const char* p = from != nullptr ? from : ""; *p != '\0'; ++p) {
        const char c = *p;
        if (c == '"') {
            // Inside quotes a blank does not end the word and brackets are kept, so "Lee (Ann)" in
            // quotes reaches the name as one word. The quote marks themselves are dropped.
            quoted = !quoted;
            continue;
        }
        if (quoted) {
            // Characters beyond kWordMax are dropped, but the scan goes on to the end of the word.
            if (word.size() < kWordMax) word += c;
            continue;
        }
        if (c == ' ' || c == '\t') {
            endWord(c == ' ');
            continue;
        }
        if (c == '(' || c == ')' || c == '<' || c == '>' || c == '\\') continue;
        if (word.size() < kWordMax) word += c;
    }
    // The last word has no blank after it to end it, so it is ended here.
    endWord(false);
    name.Trim();
}

void CAXImportingEmail::CheckBinHex(const std::string& contentType, std::string& name) {
    // A prefix test, so a type followed by parameters matches too.
    if (contentType.rfind("application/mac-binhex40", 0) != 0) return;
    LogImportError("Decoding failed for this e-mail attachment: " + name + " " + contentType, 0);
    name += ".hqx";
}

bool CAXImportingEmail::ArchiveAttachment(CAmbrixDbCache* cache, CFileAttachment& attachment) {
    if (cache == nullptr) return false;
    CAXString source;
    // The path is read before the archive call, so the file deleted below is the temporary one
    // whatever that call does to the attachment. It is deleted even when archiving failed.
    attachment.GetLocalPath(source);
    const bool archived = cache->ArchiveAttachmentFile(attachment);
    // The archive holds its own copy: the temporary file goes.
    if (!source.IsEmpty()) ::unlink(source.GetCString());
    return archived;
}

int32_t CAXImportingEmail::DecodeMime(const char* data, int32_t length) {
    auto decoder = MakeMimeDecoder();
    return DecodeWith(data, length, *decoder);
}

int32_t CAXImportingEmail::DecodeUU(const char* data, int32_t length) {
    auto decoder = MakeUUDecoder();
    return DecodeWith(data, length, *decoder);
}

int32_t CAXImportingEmail::ImportPlainMessage(const char* data, int32_t length) {
    const std::string raw(data, static_cast<size_t>(length));
    // The body starts after the first empty line: 4 characters past CR LF CR LF, or 2 past CR CR.
    // With neither, the offset is 0 and the whole message serves as the body.
    size_t body = raw.find("\r\n\r\n");
    if (body != std::string::npos) {
        body += 4;
    } else {
        body = raw.find("\r\r");
        body = body != std::string::npos ? body + 2 : 0;
    }
    CAXString subject, name, address;
    char32_t unheld = 0;
    ParseSubjectAndFrom(raw.c_str(), subject, name, address, &unheld);
    // Cleared before the note, because NoteUnheld keeps whatever is already there.
    m_textRefusal.clear();
    NoteUnheld(unheld, "the subject or sender");
    // The length is the whole message's, more than what follows the header. AddEMailDefectToSystem
    // measures with strnlen, which stops at the zero ending raw: with 1000 bytes and a body at 200
    // it finds at most 800.
    AddEMailDefectToSystem(m_cache, subject, name, address, raw.c_str() + body, length, nullptr);
    m_textRefusal.clear();
    return 1;
}

int32_t CAXImportingEmail::DecodeWith(const char* data, int32_t length, CAXMailDecoder& decoder) {
    // 0 tells the caller that this decoder did not take the message. After this point the result
    // is 1, even if the defect could not be saved.
    if (decoder.LoadMessage(data, length) != 0) return 0;
    CAXString subject, name, address;
    char32_t unheld = 0;
    ParseSubjectAndFrom(std::string(data, static_cast<size_t>(length)).c_str(), subject, name, address,
                        &unheld);
    m_textRefusal.clear();
    NoteUnheld(unheld, "the subject or sender");

    std::string body;
    bool hasPlainPart = true;
    // Must run before the parts are counted: the text part it finds leaves the list, so the
    // indexes used below hold for the shortened list.
    if (decoder.ExtractPlainText(body) != 0) {
        body = kNoPlainText;
        hasPlainPart = false;
    }
    // Comes after the header's note, so a problem in the subject or sender is the one reported
    // when both have one.
    NoteUnheld(decoder.UnheldCharacter(), "the text");

    // Pass one: the HTML body, the last part that qualifies.
    int32_t htmlIndex = -1;
    std::unique_ptr<CFileAttachment> html;
    const int32_t count = decoder.GetPartCount();
    for (int32_t i = 0; i < count; ++i) {
        std::string partName, type;
        if (decoder.GetPartInfo(i, partName, type) != 0) {
            LogImportError("Getting the information about an e-mail attachment failed. (HTML Body)", 0);
            continue;
        }
        // An HTML part counts as the body when it has no name or one that starts with "Message
        // Body"; other named HTML files are left to the second pass as attachments.
        if (type.rfind("text/html", 0) != 0 || !(partName.empty() || partName.rfind("Message Body", 0) == 0))
            continue;
        const std::string path = NewTemporaryFile();
        // With no temporary file the decoder is not called; code 81 sends the part down the same
        // error path as a failed decoding.
        const int32_t rc = path.empty() ? 81 : decoder.DecodePartToFile(i, path);
        if (rc != 0) {
            std::string text;
            AppendDecoderErrorText(rc, text);
            LogImportError(text + " Attachment File: HTML Body Type: " + type, rc);
            if (!path.empty()) ::unlink(path.c_str());
            continue;
        }
        auto attachment = std::make_unique<CFileAttachment>();
        attachment->SetLocalPath(CAXString(path.c_str()));
        ArchiveAttachment(m_cache, *attachment);
        attachment->m_fileName = "Email.htm";
        // A later match replaces an earlier one. The earlier part no longer equals htmlIndex, so
        // the second pass handles it like any other part.
        html = std::move(attachment);
        htmlIndex = i;
        // Applies when a plain text was found but is empty; the placeholder for a missing one is
        // already in body and stays as it is.
        if (body.empty()) body = std::string(kNoPlainText) + "\n" + kSeeHtml;
    }

    CFileAttachmentList attachments;
    // A mail without parts becomes a defect for its text alone. Otherwise an ordinary attachment,
    // or an HTML body as the sole part, is needed. A mail with an HTML body and one imported
    // bug-reporter file has a count of 2 and makes no defect of its own.
    bool makeDefect = count == 0;
    // Null when the mail had no plain part, so the placeholder sentence does not end up in a
    // bug-reporter defect.
    const std::string* bodyForReports = hasPlainPart ? &body : nullptr;
    for (int32_t i = 0; i < count; ++i) {
        if (i == htmlIndex) {
            // The HTML body goes with the mail's defect.
            if (html) {
                // A copy is listed because html is still handed to the bug-reporter import for the
                // parts that follow. The copy is made by writing to a buffer and reading back from
                // just after its header.
                auto copy = std::make_unique<CFileAttachment>();
                CAXReqBuffer buffer;
                html->WriteToBuffer(buffer);
                buffer.SetPosition(CAXReqBuffer::kHeaderSize);
                copy->ReadFromBuffer(buffer);
                // The list owns the attachment once it accepts it, hence the release; if it does
                // not, the unique_ptr frees it.
                if (attachments.AppendIfNotNull(copy.get())) copy.release();
            }
            if (count == 1) makeDefect = true;
            continue;
        }
        std::string partName, type;
        if (decoder.GetPartInfo(i, partName, type) != 0) {
            LogImportError("Getting the information about an e-mail attachment failed. (Unknown)", 0);
            continue;
        }
        const std::string path = NewTemporaryFile();
        const int32_t rc = path.empty() ? 81 : decoder.DecodePartToFile(i, path);
        if (rc != 0) {
            std::string text;
            AppendDecoderErrorText(rc, text);
            LogImportError(text + " Attachment File: " + partName + " Type: " + type, rc);
            if (!path.empty()) ::unlink(path.c_str());
            continue;
        }
        // False also covers a bug-reporter file whose defect was not saved; it then goes on as an
        // ordinary attachment and is not lost.
        if (ImportBugReporterPart(path, bodyForReports, html.get())) {
            ::unlink(path.c_str());
            continue;
        }
        std::string fileName = partName;
        CheckBinHex(type, fileName);
        auto attachment = std::make_unique<CFileAttachment>();
        attachment->SetLocalPath(CAXString(path.c_str()));
        attachment->m_fileName = fileName.empty() ? "Unknown" : fileName.c_str();
        if (attachments.AppendIfNotNull(attachment.get())) attachment.release();
        makeDefect = true;
    }
    if (makeDefect)
        AddEMailDefectToSystem(m_cache, subject, name, address, body.c_str(), static_cast<int32_t>(body.size()),
                               &attachments);
    m_textRefusal.clear();
    // Files of attachments that did not reach the archive go with the run's folder.
    return 1;
}

bool CAXImportingEmail::ImportBugReporterPart(const std::string& path, const std::string* body,
                                              const CFileAttachment* htmlBody) {
    return ImportFennickFromMailAttachment(m_cache, path.c_str(), m_userId, body, htmlBody);
}

bool CAXImportingEmail::AddEMailDefectToSystem(CAmbrixDbCache* cache, const CAXString& subject,
                                               const CAXString& name, const CAXString& address, const char* body,
                                               int32_t length, CFileAttachmentList* attachments) {
    try {
        if (cache == nullptr) {
            LogImportError("Invalid database cache pointer.", 0);
            return false;
        }
        auto defect = std::make_unique<CDefect>();
        // Declared outside the locked block because the reporter is looked up after the lock is
        // released.
        CAXString firstName, lastName;
        {
            CNVDbCacheLock lock(cache);
            if (!lock.ObtainReadLock()) {
                LogImportError("Unable to get a read lock from database cache.", 0);
                return false;
            }
            if (!subject.IsEmpty()) {
                CAXString summary(subject);
                summary.Truncate(CDefect::kSummaryMax);
                defect->SetSummary(summary);
            }
            defect->m_dateEntered.SetToday();
            defect->m_addLocation = m_creationMethod;
            defect->m_enteredBy = m_userId;
            auto* record = new CReportedByRecord();
            record->m_contact = address;
            record->m_dateFound.SetToday();
            if (body != nullptr && length > 0) {
                try {
                    // Stops at the first zero byte or at length, whichever comes first, so the
                    // description holds no zero byte and length may exceed the text.
                    const size_t textLength = ::strnlen(body, static_cast<size_t>(length));
                    CAXString description(body, static_cast<int32_t>(textLength));
                    description.NormalizeLineEnds();
                    record->m_description = description;
                } catch (...) {
                    // A failure here costs the description alone; the defect is still made with
                    // this text in its place.
                    record->m_description = "An error was encountered importing comments for this email.";
                    LogImportError("An exception was encountered importing email comments.", 0);
                }
            }
            if (attachments != nullptr) {
                while (attachments->GetCount() > 0) {
                    CFileAttachment* attachment = attachments->GetAttachment(1);
                    // The attachment leaves the list before the record takes it, so it does not
                    // have two owners. Items count from 1, and removing the first each time ends
                    // the loop.
                    attachments->RemoveItems(1, 1);
                    ArchiveAttachment(cache, *attachment);
                    record->AddAttachment(attachment);
                }
            }
            // The record belongs to the defect once accepted; on refusal it is still ours to
            // delete.
            if (!defect->AddReportedBy(record, true)) delete record;
            if (!SplitFullName(name, firstName, lastName)) {
                // No usable name, such as "Unknown": the address stands in as the first name for
                // the lookup and for a new customer.
                firstName = address;
                lastName.Empty();
            }
        }
        // The read lock is gone before anything is saved. The mail's values
        // are held to what every save holds a defect to before its reporter
        // is made: a refused mail leaves nothing behind.
        if (const std::string refused =
                !m_textRefusal.empty() ? m_textRefusal : ImportedDefectRefusal(*cache, *defect);
            !refused.empty()) {
            LogImportError(("The email message could not become a defect: " + refused).c_str(), 0);
            // The attachments were archived while the record was built, so a refusal has files to
            // remove. No sequence number has been taken yet.
            RemoveArchivedAttachments(*cache, *defect);
            SetImportFailed();
            return false;
        }
        // The reporter, found or made with the defect.
        int32_t foundBy = 0;
        std::unique_ptr<CUser> newReporter;
        // With neither name nor address there is nobody to look up or make, and the found by stays
        // 0.
        if (!firstName.IsEmpty() || !lastName.IsEmpty() || !address.IsEmpty()) {
            if (!cache->AttemptToFindUserIdByNameOrEmail(firstName, lastName, &address, foundBy)) foundBy = 0;
            if (foundBy == 0) {
                newReporter = std::make_unique<CUser>();
                // Both names can be empty even after a successful split: a name of just "," gives
                // two empty parts, and the address is used.
                newReporter->FirstName = firstName.IsEmpty() && lastName.IsEmpty() ? address : firstName;
                newReporter->LastName = lastName;
                newReporter->SetPrimaryEmailAddress(address);
                newReporter->SetPrimaryEmailType(1);
                newReporter->IsCustomer = 1;
            }
        }
        // For a new reporter this is 0 for now; SaveImportedDefect puts the provisional id there.
        if (CReportedByRecord* record = defect->GetReportedByAt(1)) record->m_foundBy = foundBy;
        defect->SyncFirstReportedBy();
        // Taken only now, with no cache lock held: the counter is written through the project.
        int32_t sequence = 0;
        // Numbering is a project option. When it is off, or no number could be had, sequence stays
        // 0, the reference is left alone and there is nothing to give back.
        if (cache->GetOptions().m_mailImportSequence != 0) {
            sequence = AllocateSequenceNumber(*cache);
            if (sequence > 0) defect->m_reference.SetInt(sequence);
        }
        if (!SaveImportedDefect(*cache, *defect, m_userId, std::move(newReporter))) {
            LogImportError("A SaveDefectRecord error occurred in AddEMailDefectToSystem.", 0);
            // Nothing of the mail stays behind: its archive files and its
            // sequence number go (the customer made for it was never stored).
            RemoveArchivedAttachments(*cache, *defect);
            if (sequence > 0) ReturnSequenceNumber(*cache, sequence);
            SetImportFailed();
            return false;
        }
        return true;
    } catch (...) {
        // Catches whatever the steps above throw, so that one bad message is logged and marked as
        // failed and the exception does not reach the decoding code.
        LogImportError("An unexpected error occurred in AddEMailDefectToSystem.", 0);
        SetImportFailed();
        return false;
    }
}

bool ImportDefectsFromMailbox(CAmbrixDbCache* cache, const char* host, int port, const char* account,
                              const char* password, uint16_t initialWait, uint16_t otherWait) {
    // The import object lives for this one run; its destructor removes the temporary folder on
    // return.
    CAXImportingEmail import(cache);
    import.SetContext(-1, 4);
    return import.ImportDefects(host, port, account, password, initialWait, otherWait);
}
