/*
 * Cuts a record into fields and turns a field into import text. SetLine copies the record and
 * scans it once, noting only where each field starts; FieldAt cuts the bytes out on demand for
 * GetNextField and Fields. GetNextField moves a read position that SetLine and Clear reset, while
 * Fields leaves it alone.
 */
#include "foundation/values/ax_delimited_line.h"

void CDelimitedLineSplitter::SetLine(const char* text, size_t length, int32_t quotes) {
    Clear();
    if (text == nullptr) length = 0;
    line_.assign(text != nullptr ? text : "", length);
    const bool quoteHandling = static_cast<int16_t>(quotes & 0xFFFF) != 0;
    bool inside = false;
    int splits = 0;
    starts_.push_back(0);
    for (size_t i = 0; i < line_.size(); ++i) {
        const char c = line_[i];
        if (c == separator_ && splits < kMaxSplits) {
            if (inside) continue;
            starts_.push_back(i + 1);
            ++splits;
        } else if (c == '"' && quoteHandling) {
            inside = !inside;
        }
    }
}

std::string CDelimitedLineSplitter::FieldAt(size_t index) const {
    const size_t start = starts_[index];
    // The next start lies one past the separator, so the 1 taken off drops it: for a, tab, b the
    // starts are 0 and 2, and field 0 ends at 1.
    const size_t end = index + 1 < starts_.size() ? starts_[index + 1] - 1 : line_.size();
    return line_.substr(start, end - start);
}

bool CDelimitedLineSplitter::GetNextField(std::string& field) {
    if (next_ >= starts_.size()) {
        field.clear();
        return false;
    }
    field = FieldAt(next_++);
    return true;
}

void CDelimitedLineSplitter::Clear() {
    line_.clear();
    starts_.clear();
    next_ = 0;
}

std::vector<std::string> CDelimitedLineSplitter::Fields() const {
    std::vector<std::string> fields;
    fields.reserve(starts_.size());
    for (size_t i = 0; i < starts_.size(); ++i) fields.push_back(FieldAt(i));
    return fields;
}

std::string ImportFieldText(const std::string& field, bool quotes) {
    const char* const blanks = " \t\r\n";
    const size_t first = field.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    std::string text = field.substr(first, field.find_last_not_of(blanks) - first + 1);
    if (text.front() != '"') return text;
    text.erase(0, 1);
    // A field holding a lone quote is empty by now, and back() on an empty string is undefined.
    if (!text.empty() && text.back() == '"') text.pop_back();
    if (!quotes) return text;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') ++i;
    }
    return out;
}
