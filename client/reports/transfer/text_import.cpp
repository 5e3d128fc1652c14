/*
 * Turns a delimited file into numbered records and sends them to the server one by one. Open()
 * loads the bytes and settles their encoding; Index() then cuts them into ranges, and Close()
 * stores each range with any reason it cannot be sent. Record() and Problem() read from those
 * lists, so Open() and Index() come before a run. TextImportRun::Step() walks the record numbers,
 * sends what is sound and notes what is spoiled or refused.
 */
#include "client/reports/transfer/text_import.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>

#include "foundation/protocol/ax_backend_server.h"
#include "foundation/values/ax_delimited_line.h"
#include "foundation/values/ax_string.h"
#include "messages/ax_import_export_messages.h"
#include "platform/common/errno_text.h"
#include "platform/common/windows_1252.h"

namespace ax::client {

namespace {

constexpr size_t kPreviewFieldLimit = 255;

// Fills the "%lu" markers by plain search, not printf, so other percent signs pass through
// unchanged. The digits put in hold no marker, so the second search finds the next one: "%lu of
// %lu" with 2 and 3 gives "2 of 3".
std::string Numbered(std::string format, size_t a, size_t b) {
    for (size_t value : {a, b}) {
        const size_t at = format.find("%lu");
        if (at == std::string::npos) break;
        format.replace(at, 3, std::to_string(value));
    }
    return format;
}

}  // namespace

// The old ranges are dropped first, so a failed reopening leaves IsOpen() false and RecordCount()
// at 0.
bool DelimitedImportFile::Open(const std::string& path, std::string* why) {
    open_ = false;
    utf8_ = false;
    starts_.clear();
    ends_.clear();
    problems_.clear();
    unheldOffsets_.clear();
    unheldLines_.clear();
    unheldCharacters_.clear();
    unheldBytes_.clear();
    // Binary mode keeps each CR and LF as stored, which the line-end rules of Index() depend on.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (why != nullptr) *why = ax::platform::ErrnoText(errno);
        return false;
    }
    bytes_.assign(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) {
        if (why != nullptr) *why = ax::platform::ErrnoText(errno);
        return false;
    }
    // A byte-order mark says UTF-8; so does well-formed UTF-8 beyond ASCII,
    // which Windows-1252 text of any length hardly ever is.
    const bool marked = bytes_.rfind("\xEF\xBB\xBF", 0) == 0;
    if (marked) bytes_.erase(0, 3);
    const bool beyondAscii =
        std::any_of(bytes_.begin(), bytes_.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (marked || (beyondAscii && ax::platform::IsUtf8(bytes_))) {
        utf8_ = true;
        std::vector<ax::platform::UnheldCharacter> unheld;
        bytes_ = ax::platform::Utf8ToWindows1252(bytes_, &unheld);
        // The offsets count bytes of the converted text. The walk goes on from one offset to the
        // next, so it relies on their ascending order and passes over the text once. A CRLF counts
        // at its LF only, which matches the line numbers of Index().
        size_t line = 1, at = 0;
        for (const ax::platform::UnheldCharacter& c : unheld) {
            for (; at < c.offset; ++at)
                if (bytes_[at] == '\n' || (bytes_[at] == '\r' && (at + 1 >= bytes_.size() || bytes_[at + 1] != '\n')))
                    ++line;
            unheldOffsets_.push_back(c.offset);
            unheldLines_.push_back(line);
            unheldCharacters_.push_back(c.character);
            unheldBytes_.push_back(c.broken);
        }
    }
    open_ = true;
    return true;
}

// Ranges without a field get no number, so record numbers can lag behind line numbers. A problem
// handed in wins over an unheld character, and of several unheld characters only the first is
// reported.
void DelimitedImportFile::Close(size_t start, size_t end, std::string problem) {
    // A record of blanks and separators and nothing else holds no field.
    bool holds = false;
    for (size_t i = start; i < end && !holds; ++i) {
        const char c = bytes_[i];
        holds = c != ' ' && c != '\t' && c != '\v' && c != options_.separator;
    }
    if (!holds) return;
    if (problem.empty()) {
        // The first offset at or after start belongs to this record only if it also lies before
        // end.
        const auto first = std::lower_bound(unheldOffsets_.begin(), unheldOffsets_.end(), start);
        if (first != unheldOffsets_.end() && *first < end) {
            const size_t k = static_cast<size_t>(first - unheldOffsets_.begin());
            char code[16];
            if (!unheldBytes_[k].empty()) {
                std::string bytes;
                for (char b : unheldBytes_[k]) {
                    // The cast keeps a byte such as 0xE2 from being sign-extended where char is
                    // signed; the bytes E2 and 82 come out as "E2 82".
                    std::snprintf(code, sizeof code, "%s%02X", bytes.empty() ? "" : " ",
                                  static_cast<uint8_t>(b));
                    bytes += code;
                }
                problem = "the bytes " + bytes + " on line " + std::to_string(unheldLines_[k]) +
                          " are not a UTF-8 character.";
            } else {
                std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(unheldCharacters_[k]));
                problem = std::string("the character ") + code + " on line " +
                          std::to_string(unheldLines_[k]) +
                          " cannot be stored in the project's character set (Windows-1252).";
            }
        }
    }
    starts_.push_back(start);
    ends_.push_back(end);
    problems_.push_back(std::move(problem));
}

// Leaves the bytes and the unheld lists alone, so it can run again with other options after one
// Open(). Quotes toggle inside, and a line end closes a record only outside them. options_ is set
// before the first Close(), which tests against its separator.
void DelimitedImportFile::Index(const ImportParseOptions& options) {
    options_ = options;
    starts_.clear();
    ends_.clear();
    problems_.clear();
    const size_t n = bytes_.size();
    size_t start = 0;
    size_t line = 1;  // of the byte at hand
    size_t i = 0;
    bool inside = false;
    size_t openedAt = 0, openedLine = 0;
    bool spansLines = false;
    // The quote at openedAt opens a field that never closes: its record ends
    // with the line the quote is on, and reading goes on after that line.
    auto neverCloses = [&] {
        size_t end = openedAt;
        while (end < n && bytes_[end] != '\r' && bytes_[end] != '\n') ++end;
        Close(start, end, "the quote that opens on line " + std::to_string(openedLine) + " never closes.");
        i = end;
        if (i < n && bytes_[i] == '\r' && i + 1 < n && bytes_[i + 1] == '\n') ++i;
        // This can take i back over lines already scanned. The new start always lies past the
        // quote, so the loop comes to an end; if the quote's line ends the text, start becomes n +
        // 1 and nothing is left to close.
        start = i = i + 1;
        line = openedLine + 1;
        inside = false;
    };
    for (;;) {
        while (i < n) {
            const char c = bytes_[i];
            if (c == '"' && options.quotes) {
                if (!inside) {
                    inside = true;
                    openedAt = i;
                    openedLine = line;
                    spansLines = false;
                } else {
                    // A quoted field that runs over lines closes with a quote
                    // followed by the separator, a line end or the file's
                    // end (a doubled quote stays in it); a quote followed by
                    // anything else opens another record's field, so the
                    // first one never closed.
                    const char next = i + 1 < n ? bytes_[i + 1] : '\n';
                    // Take the line x,"open followed by the line y,"q",z: the quote before q comes
                    // after a line end and has q behind it, so the first record ends as x,"open
                    // and reading resumes at y.
                    if (spansLines && next != options.separator && next != '"' && next != '\r' && next != '\n') {
                        neverCloses();
                        continue;
                    }
                    // The first quote of a doubled pair also gets here; the second opens the field
                    // again at once.
                    inside = false;
                }
                ++i;
                continue;
            }
            if (c != '\r' && c != '\n') {
                ++i;
                continue;
            }
            // Taken before a CRLF is stepped over, so that neither byte gets into the record.
            const size_t at = i;
            if (c == '\r' && i + 1 < n && bytes_[i + 1] == '\n') ++i;
            ++line;
            ++i;
            if (inside) {
                spansLines = true;
                continue;
            }
            Close(start, at, {});
            start = i;
        }
        // When the text runs out within quotes, the record is cut at the quote's line and the
        // lines after it are read again.
        if (!inside) break;
        neverCloses();
    }
    // The last record may lack a line end; after a final line end start equals n and nothing is
    // added.
    if (start < n) Close(start, n, {});
}

// Vertical tabs are changed in the copy, after the ranges were found, so the CRs put in cannot
// split a record.
std::string DelimitedImportFile::Record(size_t n) const {
    if (n < 1 || n > starts_.size()) return {};
    std::string record = bytes_.substr(starts_[n - 1], ends_[n - 1] - starts_[n - 1]);
    if (options_.verticalTabToReturn)
        for (char& c : record)
            if (c == '\v') c = '\r';
    return record;
}

std::string DelimitedImportFile::Problem(size_t n) const {
    return n >= 1 && n <= problems_.size() ? problems_[n - 1] : std::string();
}

std::vector<std::string> PreviewFields(const std::string& record, const ImportParseOptions& options) {
    CDelimitedLineSplitter splitter;
    splitter.SetSeparator(options.separator);
    splitter.SetLine(record, options.quotes ? 1 : 0);
    std::vector<std::string> fields;
    std::string field;
    while (splitter.GetNextField(field)) {
        std::string text = ImportFieldText(field, options.quotes);
        // Cut after ImportFieldText(), so the limit counts only what is shown.
        if (text.size() > kPreviewFieldLimit) text.resize(kPreviewFieldLimit);
        fields.push_back(std::move(text));
    }
    return fields;
}

// connection and file are held by reference and must outlive the run. The file must not be indexed
// again meanwhile, since counter_ is a number in its present index. number_ starts at 1 even when
// counter_ starts at 2, so notes and counts leave the heading out.
TextImportRun::TextImportRun(CAXBackend& connection, const DelimitedImportFile& file, TextImportJob job,
                             std::string defectStatusFormat, AXProgressCallback waiting)
    : connection_(connection),
      file_(file),
      job_(std::move(job)),
      defectStatusFormat_(std::move(defectStatusFormat)),
      waiting_(std::move(waiting)) {
    // The first record (headings) is read and dropped.
    if (job_.ignoreFirstRecord) counter_ = 2;
}

std::string TextImportRun::StatusText() const {
    const char* format = job_.kind == TextImportJob::kDefects     ? defectStatusFormat_.c_str()
                         : job_.kind == TextImportJob::kCustomers ? "Importing customer %lu of %lu"
                                                                  : "Importing user %lu of %lu";
    return Numbered(format, counter_, file_.RecordCount());
}

void TextImportRun::Note(const std::string& text) {
    notes_.push_back("Record " + std::to_string(number_) + ": " + text);
}

// A cancel that comes after the last record changes nothing: counter_ is then past RecordCount(),
// and the import reads as complete.
std::string TextImportRun::SummaryText() const {
    auto counted = [](size_t n, const char* what) {
        return std::to_string(n) + " " + what;
    };
    const std::string counts = counted(Sent(), Sent() == 1 ? "record read, " : "records read, ") +
                               counted(Imported(), "imported, ") + counted(Refused(), "refused.");
    // The records counted as the counts count them: a dropped first record is none.
    if (cancelled_ && counter_ <= file_.RecordCount())
        return "Import cancelled after record " + std::to_string(Sent()) + " of " +
               std::to_string(Records()) + ". " + counts;
    return "Import complete. " + counts;
}

// Takes one record whatever becomes of it: both counters move on together, and only a success
// raises imported_, so Refused() covers every other outcome. Notes are written before number_
// moves on, since Note() reads it. A Cancel() made from the waiting callback stops the next call;
// the record under way is still counted.
bool TextImportRun::Step() {
    if (Done()) return false;
    if (const std::string problem = file_.Problem(counter_); !problem.empty()) {
        // The file spoils this record: it is not sent, and says why.
        Note(problem);
        ++counter_;
        ++number_;
        return true;
    }
    const std::string record = file_.Record(counter_);
    std::unique_ptr<CAXRequest> request;
    if (job_.kind == TextImportJob::kDefects) {
        auto defect = std::make_unique<CAXRequestImportDefect>();
        for (int32_t column : job_.columns) defect->m_columns.AppendValue(column);
        defect->m_line.Assign(record.c_str(), static_cast<int32_t>(record.size()));
        defect->m_separator = static_cast<uint8_t>(job_.options.separator);
        defect->m_quoteMode = job_.options.quotes ? 1 : 0;
        request = std::move(defect);
    } else {
        auto person = std::make_unique<CAXRequestImportUserOrCustomer>();
        person->m_customer = job_.kind == TextImportJob::kCustomers ? 1 : 0;
        for (int32_t column : job_.columns) person->m_columns.AppendValue(column);
        person->m_line.Assign(record.c_str(), static_cast<int32_t>(record.size()));
        person->m_separator = static_cast<uint8_t>(job_.options.separator);
        person->m_quoteMode = job_.options.quotes ? 1 : 0;
        request = std::move(person);
    }
    if (record.size() >= kAXImportLineLimit) {
        Note("The record is longer than the server takes (" + std::to_string(kAXImportLineLimit - 1) + " bytes).");
    } else {
        std::unique_ptr<CAXRequestResponse> response;
        const bool exchanged = request->PrepareForSend() &&
                               connection_.TransactWithTimeout(request.get(), response,
                                                               CAXBackendServer::kResponseTimeoutSeconds, waiting_);
        if (exchanged && response && response->GetStatus() == 0 &&
            (response->GetFlags() & CAXRequest::kFlagError) == 0) {
            ++imported_;
        } else if (response && (response->GetStatus() != 0 || (response->GetFlags() & CAXRequest::kFlagError) != 0)) {
            // The server refused the record: its reason.
            const std::string text = response->GetText().GetCString();
            // An empty summaryRefusal is not compared, or a refusal without text would match it. A
            // refusal left out of the notes still counts as refused.
            const bool summaryRefusal =
                text == kSummaryNotSet || (!job_.summaryRefusal.empty() && text == job_.summaryRefusal);
            if (!(job_.summaryNotMapped && summaryRefusal)) Note(text);
        } else if (!exchanged || !response) {
            // With no answer to read, the connection's status text gives the reason, and the run
            // still goes on to the next record.
            CAXString status;
            connection_.GetStatusText(status);
            Note(status.GetCString());
        }
    }
    ++counter_;
    ++number_;
    return true;
}

}  // namespace ax::client
