#include "client/reports/transfer/text_import.h"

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

namespace ax::client {

namespace {

constexpr size_t kPreviewFieldLimit = 255;

std::string Numbered(std::string format, size_t a, size_t b) {
    for (size_t value : {a, b}) {
        const size_t at = format.find("%lu");
        if (at == std::string::npos) break;
        format.replace(at, 3, std::to_string(value));
    }
    return format;
}

}  // namespace

bool DelimitedImportFile::Open(const std::string& path, std::string* why) {
    open_ = false;
    starts_.clear();
    ends_.clear();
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
    open_ = true;
    return true;
}

void DelimitedImportFile::Index(const ImportParseOptions& options) {
    options_ = options;
    starts_.clear();
    ends_.clear();
    bool inside = false;
    size_t start = 0;
    auto close = [&](size_t end) {
        // A record of blanks and nothing else holds no field.
        if (bytes_.find_first_not_of(" \t\v", start) < end) {
            starts_.push_back(start);
            ends_.push_back(end);
        }
    };
    for (size_t i = 0; i < bytes_.size(); ++i) {
        const char c = bytes_[i];
        if (c == '"' && options.quotes) {
            inside = !inside;
        } else if ((c == '\r' || c == '\n') && !inside) {
            close(i);
            if (c == '\r' && i + 1 < bytes_.size() && bytes_[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < bytes_.size()) close(bytes_.size());
}

std::string DelimitedImportFile::Record(size_t n) const {
    if (n < 1 || n > starts_.size()) return {};
    std::string record = bytes_.substr(starts_[n - 1], ends_[n - 1] - starts_[n - 1]);
    if (options_.verticalTabToReturn)
        for (char& c : record)
            if (c == '\v') c = '\r';
    return record;
}

std::vector<std::string> PreviewFields(const std::string& record, const ImportParseOptions& options) {
    CDelimitedLineSplitter splitter;
    splitter.SetSeparator(options.separator);
    splitter.SetLine(record, options.quotes ? 1 : 0);
    std::vector<std::string> fields;
    std::string field;
    while (splitter.GetNextField(field)) {
        std::string text = ImportFieldText(field, options.quotes);
        if (text.size() > kPreviewFieldLimit) text.resize(kPreviewFieldLimit);
        fields.push_back(std::move(text));
    }
    return fields;
}

TextImportRun::TextImportRun(CAXBackend& connection, const DelimitedImportFile& file, TextImportJob job,
                             std::string defectStatusFormat)
    : connection_(connection), file_(file), job_(std::move(job)), defectStatusFormat_(std::move(defectStatusFormat)) {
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

bool TextImportRun::Step() {
    if (Done()) return false;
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
                                                               CAXBackendServer::kResponseTimeoutSeconds, {});
        if (response && (response->GetStatus() != 0 || (response->GetFlags() & CAXRequest::kFlagError) != 0)) {
            // The server refused the record: its reason.
            const std::string text = response->GetText().GetCString();
            const bool summaryRefusal =
                text == kSummaryNotSet || (!job_.summaryRefusal.empty() && text == job_.summaryRefusal);
            if (!(job_.summaryNotMapped && summaryRefusal)) Note(text);
        } else if (!exchanged || !response) {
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
