// Feeds the input as a delimited text file to the text import's reader: the
// first byte chooses the options (separator, quote handling, vertical tabs
// as line breaks), the rest is the file. The file is read, its records found
// and each record read, checked and cut into fields as the preview and the
// server cut it. Nothing may be read beyond the file: no record is longer
// than the file's bytes, none is found past the count, and no field comes
// out of a record that did not hold it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/reports/transfer/text_import.h"
#include "foundation/values/ax_delimited_line.h"
#include "fuzz/fuzz_scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    static const FuzzScratchFile scratch("/tmp/ax_fuzz_text_import.XXXXXX");
    if (scratch.path.empty()) return 0;
    static const char kSeparators[] = {'\t', ',', ';', '|'};
    ax::client::ImportParseOptions options;
    options.separator = kSeparators[data[0] & 3];
    options.quotes = (data[0] & 4) != 0;
    options.verticalTabToReturn = (data[0] & 8) != 0;
    const size_t length = size - 1;
    FILE* file = std::fopen(scratch.path.c_str(), "wb");
    if (file == nullptr) return 0;
    if (length > 0) std::fwrite(data + 1, 1, length, file);
    std::fclose(file);

    ax::client::DelimitedImportFile import;
    std::string why;
    if (!import.Open(scratch.path, &why)) return 0;
    import.Index(options);
    // Every record takes at least one byte of the file, its line end aside.
    if (import.RecordCount() > length + 1) std::abort();
    CDelimitedLineSplitter splitter;
    splitter.SetSeparator(options.separator);
    for (size_t n = 1; n <= import.RecordCount(); ++n) {
        const std::string record = import.Record(n);
        if (record.size() > length) std::abort();
        import.Problem(n);
        for (const std::string& field : ax::client::PreviewFields(record, options))
            if (field.size() > 255 || field.size() > record.size()) std::abort();
        splitter.SetLine(record, options.quotes ? 1 : 0);
        if (splitter.GetFieldCount() > CDelimitedLineSplitter::kMaxFields) std::abort();
        size_t fields = 0;
        for (std::string field; splitter.GetNextField(field); ++fields) {
            if (field.size() > record.size()) std::abort();
            if (ImportFieldText(field, options.quotes).size() > field.size()) std::abort();
        }
        if (fields != static_cast<size_t>(splitter.GetFieldCount())) std::abort();
    }
    if (!import.Record(import.RecordCount() + 1).empty()) std::abort();
    return 0;
}
