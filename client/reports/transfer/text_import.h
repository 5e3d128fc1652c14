// The text import's windowless core: the records of a delimited import file
// (found once, then read by number), the preview of one record's fields, and
// the run that sends the records to the server one request each (102 for
// defects, 105 for users and customers) and keeps a note of every record the
// server, the connection or the file itself refused.
// A file is read as UTF-8 when it starts with a byte-order mark, or when it
// is well-formed UTF-8 and holds a character beyond ASCII; its text is then
// brought into the project's code page (Windows-1252), and a record holding a
// character the code page cannot hold, or bytes that are no UTF-8 character
// (a broken sequence in a file marked as UTF-8), is not sent. Any other file
// is taken as Windows-1252 as it stands.
// A record ends at a CR (a LF right after it belongs to the line end) or a
// lone LF, outside double quotes when quotes are handled; records that hold
// nothing but blanks and separators are passed over. A quote that never
// closes makes its record end with the line it opens on; that record is not
// sent, and the records after it are read as usual. Neither the number of
// records nor a record's length is bounded by the reader (a record longer
// than the server takes is refused with a note). With verticalTabToReturn a
// vertical tab in a record becomes a CR (how some programs write line breaks
// inside a field).
// The server splits each record with the same splitter as the preview
// (foundation/values/ax_delimited_line.h). User-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/protocol/ax_socket.h"

class CAXBackend;

namespace ax::client {

struct ImportParseOptions {
    char separator = '\t';
    bool quotes = true;
    bool verticalTabToReturn = false;
};

class DelimitedImportFile {
public:
    // Reads the file; false with *why when it cannot be read.
    bool Open(const std::string& path, std::string* why);
    // Finds the records with the separator and quote handling of options.
    void Index(const ImportParseOptions& options);
    size_t RecordCount() const { return starts_.size(); }
    // Record n (1-based) without its line end, in Windows-1252; empty outside the file.
    std::string Record(size_t n) const;
    // Why record n cannot be sent (a quote that never closes, a character
    // the code page cannot hold, a broken UTF-8 sequence), naming the line;
    // empty for a sound record.
    std::string Problem(size_t n) const;
    bool IsOpen() const { return open_; }
    // Whether the file was read as UTF-8.
    bool IsUtf8() const { return utf8_; }

private:
    void Close(size_t start, size_t end, std::string problem);

    std::string bytes_;
    // Where a "?" stands for a character of a UTF-8 file that the code page
    // cannot hold, or for a broken sequence, with that character (or those
    // bytes) and its line.
    std::vector<size_t> unheldOffsets_, unheldLines_;
    std::vector<char32_t> unheldCharacters_;
    std::vector<std::string> unheldBytes_;
    std::vector<size_t> starts_, ends_;
    std::vector<std::string> problems_;
    ImportParseOptions options_;
    bool open_ = false;
    bool utf8_ = false;
};

// The fields of a record as the preview shows them: split at the separator,
// trimmed, one enclosing pair of quotes removed, at most 255 bytes each.
std::vector<std::string> PreviewFields(const std::string& record, const ImportParseOptions& options);

// What the import dialog hands to the run.
struct TextImportJob {
    static constexpr int kUsers = 0;
    static constexpr int kCustomers = 1;
    static constexpr int kDefects = 2;
    int kind = kDefects;
    // One field id per file column, 0 for a column that feeds nothing.
    std::vector<int32_t> columns;
    ImportParseOptions options;
    bool ignoreFirstRecord = false;
    // The user chose to import defects without Summary and Description: the
    // server's refusals for want of them are not noted. The server words
    // that refusal with the project's labels ("%SUMM_L% or %DESC_L% not
    // set"); the dialog gives that text with its tokens replaced.
    bool summaryNotMapped = false;
    std::string summaryRefusal;
};

class TextImportRun {
public:
    // The text of the defect refusal that summaryNotMapped leaves out.
    static constexpr const char* kSummaryNotSet =
        "An error occurred processing this action.  Summary or description not set";

    // lookupTerms: the defect status text with its term tokens replaced
    // ("Importing %DFLS_L% %lu of %lu"). waiting is called while a record's
    // answer is awaited (every tenth of a second of silence), so that a
    // window can paint and take its user's Cancel meanwhile.
    TextImportRun(CAXBackend& connection, const DelimitedImportFile& file, TextImportJob job,
                  std::string defectStatusFormat, AXProgressCallback waiting = {});

    // The status line before the next record ("Importing user 2 of 3").
    std::string StatusText() const;
    // Sends the next record (a record the file itself spoils is noted, not
    // sent); false once every record was taken or the run was cancelled.
    bool Step();
    // Ends the run after the records taken so far: they stay imported, and
    // no record after them is sent.
    void Cancel() { cancelled_ = true; }
    bool Cancelled() const { return cancelled_; }
    bool Done() const { return cancelled_ || counter_ > file_.RecordCount(); }
    // The file's records taken so far, the first one dropped with
    // ignoreFirstRecord among them (what the status counts of RecordCount()).
    size_t Position() const { return counter_ - 1; }
    const std::vector<std::string>& Notes() const { return notes_; }
    // Records taken (the first one dropped with ignoreFirstRecord aside).
    size_t Sent() const { return number_ - 1; }
    // The file's records to take (the first one dropped with ignoreFirstRecord aside).
    size_t Records() const {
        const size_t dropped = job_.ignoreFirstRecord ? 1 : 0;
        return file_.RecordCount() > dropped ? file_.RecordCount() - dropped : 0;
    }
    size_t Imported() const { return imported_; }
    size_t Refused() const { return Sent() - imported_; }
    // "Import complete. 6 records read, 5 imported, 1 refused."; after a
    // Cancel "Import cancelled after record 6 of 40. 6 records read, ...",
    // a dropped first record counted in neither figure.
    std::string SummaryText() const;

private:
    void Note(const std::string& text);

    CAXBackend& connection_;
    const DelimitedImportFile& file_;
    TextImportJob job_;
    std::string defectStatusFormat_;
    AXProgressCallback waiting_;
    size_t counter_ = 1;
    size_t number_ = 1;
    size_t imported_ = 0;
    bool cancelled_ = false;
    std::vector<std::string> notes_;
};

}  // namespace ax::client
