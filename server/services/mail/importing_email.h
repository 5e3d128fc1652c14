// Defects from mail: CAXImportingEmail turns each message of a project's
// POP3 mailbox into a defect of that project. A message is decoded as
// uuencoded blocks or as MIME (through GMime); its Subject and From fields
// give the summary and the reporter, its plain-text body the description,
// an HTML body and every other part become attachments, and parts that are
// bug-reporter files become defects of their own. The decoders behind it
// are CAXMailDecoder's. One run per object, on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_string.h"
#include "server/services/mail/pop_mail.h"

class CAmbrixDbCache;
class CFileAttachment;
class CFileAttachmentList;

// What the import needs of a mail decoder. Results are the decoder codes:
// 0 success, 1 general error, 33 file format, 39 index out of range, 81 the
// data source could not be opened, 83 the data source could not be written,
// -1 an unknown encoding.
class CAXMailDecoder {
public:
    virtual ~CAXMailDecoder() = default;
    // 0 when the decoder takes the message.
    virtual int32_t LoadMessage(const char* data, int32_t length) = 0;
    // The first unnamed text/plain part, which then leaves the list of parts
    // (a single-part message without one gives an empty text). 0 when found.
    virtual int32_t ExtractPlainText(std::string& text) = 0;
    // The first character of that text that the project's character set
    // (Windows-1252) cannot hold, which stands there as "?"; 0 for none.
    virtual char32_t UnheldCharacter() const { return 0; }
    virtual int32_t GetPartCount() = 0;
    // The part's name (empty when it has none) and content type.
    virtual int32_t GetPartInfo(int32_t index, std::string& name, std::string& type) = 0;
    // Decodes the part's contents into the file at path.
    virtual int32_t DecodePartToFile(int32_t index, const std::string& path) = 0;
};

// A header's text with its encoded words (RFC 2047) decoded into the
// project's character set; 8-bit text that reads as UTF-8 (RFC 6532) is
// taken as UTF-8; the rest, and a malformed encoded word, keeps its bytes,
// and the white space between two encoded words goes. The first
// character the character set cannot hold goes into unheld (when still 0)
// and stands as "?".
std::string DecodeMailHeaderText(const std::string& raw, char32_t& unheld);

// The first header field of the raw message named name, as RFC 5322 reads
// the header (through GMime): the name matched whole and without regard to
// case, the value unfolded (line ends before a blank or tab removed) and
// not decoded. False, with value empty, when the header has no such field.
bool FindMailHeader(const char* data, size_t length, const char* name, std::string& value);

// MIME messages (RFC 2045 to 2049) through GMime. Takes a message whose
// header names MIME (MIME-Version or Content-Type).
std::unique_ptr<CAXMailDecoder> MakeMimeDecoder();
// Messages with uuencoded blocks ("begin mode name" ... "end"): each block
// is a part, the rest of the body the plain text.
std::unique_ptr<CAXMailDecoder> MakeUUDecoder();

class CAXImportingEmail : public CImportingEmail {
public:
    // The texts of the decoder codes.
    static void AppendDecoderErrorText(int32_t code, std::string& text);

    explicit CAXImportingEmail(CAmbrixDbCache* cache);
    ~CAXImportingEmail() override;

    CAmbrixDbCache* GetDbCache() override { return m_cache; }
    int32_t DecodeMime(const char* data, int32_t length) override;
    int32_t DecodeUU(const char* data, int32_t length) override;
    int32_t ImportPlainMessage(const char* data, int32_t length) override;
    // 1 when the decoder took the message (whatever happened after).
    int32_t DecodeWith(const char* data, int32_t length, CAXMailDecoder& decoder);

    // The subject and the sender's name and address of the header (its
    // Subject and From fields, found and unfolded as RFC 5322 reads a
    // header, encoded words decoded, each trimmed); unheld (may be null) the
    // first character of them the project cannot hold.
    static void ParseSubjectAndFrom(const char* raw, CAXString& subject, CAXString& name, CAXString& address,
                                    char32_t* unheld = nullptr);
    static void SplitFromField(const char* from, CAXString& name, CAXString& address);
    // A BinHex part keeps its encoding: ".hqx" goes onto its name.
    void CheckBinHex(const std::string& contentType, std::string& name);
    // Moves the attachment's file into the project's archive.
    bool ArchiveAttachment(CAmbrixDbCache* cache, CFileAttachment& attachment);
    // Makes and saves the defect of one mail (and a customer for an unknown
    // reporter); the attachments are archived and go to its reported-by
    // record. True when saved. A failure to save marks the import failed.
    virtual bool AddEMailDefectToSystem(CAmbrixDbCache* cache, const CAXString& subject, const CAXString& name,
                                        const CAXString& address, const char* body, int32_t length,
                                        CFileAttachmentList* attachments);
    // Offers a part to the bug-reporter import; true when it was one and its defect was saved.
    virtual bool ImportBugReporterPart(const std::string& path, const std::string* body,
                                       const CFileAttachment* htmlBody);

protected:
    // A new empty file in the run's private temporary folder; empty on failure.
    std::string NewTemporaryFile();

private:
    // Why the mail at hand cannot become a defect for its texts; empty while it can.
    void NoteUnheld(char32_t character, const char* where);

    CAmbrixDbCache* m_cache;
    std::string m_tempFolder;
    std::string m_textRefusal;
};

// The maintenance thread's entry: a mailbox run for the project's cache
// (user -1, creation method 4). Returns whether the mailbox held mail.
bool ImportDefectsFromMailbox(CAmbrixDbCache* cache, const char* host, int port, const char* account,
                              const char* password, uint16_t initialWait, uint16_t otherWait);
