// CDelimitedLineSplitter cuts one record of a delimited text file (one line
// of a tab- or comma-separated file, without its terminator) into fields at a
// separator byte and hands them out in order. The client's text import
// previews records with it and the server's text import splits every record
// it receives with it, so both cut a record into the same fields.
//
// The splitter works on bytes as they are: no character set conversion, no
// trimming, CR and LF are ordinary bytes, and quotes stay in the fields.
// With quote handling each double quote flips an inside-quotes state in
// which the separator does not split. At most 128 separators split a record;
// later separators stay in the last (129th) field. One thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CDelimitedLineSplitter {
public:
    static constexpr int kMaxSplits = 128;
    static constexpr int kMaxFields = kMaxSplits + 1;

    CDelimitedLineSplitter() = default;

    // The separator of the records given from now on (tab after construction).
    void SetSeparator(char separator) { separator_ = separator; }
    char GetSeparator() const { return separator_; }

    // Replaces the record by a copy of the length bytes at text (NUL bytes
    // included) and splits it. A record of length 0 has one empty field.
    // Only the low 16 bits of quotes count: nonzero turns quote handling on.
    void SetLine(const char* text, size_t length, int32_t quotes);
    void SetLine(const std::string& line, int32_t quotes) { SetLine(line.data(), line.size(), quotes); }

    // The next field into field and true; the empty string and false once
    // every field was handed out (or when no record is set).
    bool GetNextField(std::string& field);

    // Forgets the record; the separator stays.
    void Clear();

    int GetFieldCount() const { return static_cast<int>(starts_.size()); }
    size_t GetLineLength() const { return line_.size(); }
    // Every field of the record in order.
    std::vector<std::string> Fields() const;

private:
    std::string FieldAt(size_t index) const;

    char separator_ = '\t';
    std::string line_;
    // Start of each field in line_; a field ends at the next field's start
    // less its separator, the last one at the line's end.
    std::vector<size_t> starts_;
    size_t next_ = 0;
};

// What a text import takes from one field of a split record: blanks, tabs,
// CR and LF trimmed at both ends; a field that then starts with a double
// quote loses it and the closing one, and with quote handling every doubled
// quote inside becomes one (the form the text export writes).
std::string ImportFieldText(const std::string& field, bool quotes);
