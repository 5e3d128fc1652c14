/*
 * Builds text in a growable byte buffer, expands %NAME% tokens into it and then finds and replaces
 * further tokens in the result. ExpandTemplate creates the buffer through StartOutput; before that
 * there is nothing to append to or replace in. Everything that lengthens the output goes through
 * Reserve, which may move the buffer, so a pointer from FindText or GetOutput holds only until the
 * next change. ReplaceAll repeats ReplaceNext, which joins FindText and ReplaceRange. CAXLookup
 * uses ReplaceAll for a second pass that puts field labels into an expanded form.
 */
#include "model/record_form.h"

#include <cctype>
#include <cstring>
#include <ctime>
#include <new>

#include "model/field_definition.h"
#include "model/field_display_name.h"
#include "model/html_text.h"
#include "model/lookup.h"
#include "model/record_base.h"

namespace {

char Lower(char c) {
    // A plain char may be negative, and tolower is defined only for unsigned char values and EOF.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool MatchesIgnoringCase(const char* at, const char* pattern, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (Lower(at[i]) != Lower(pattern[i])) return false;
    return true;
}

}  // namespace

CRecordForm::CRecordForm() = default;
CRecordForm::~CRecordForm() = default;

bool CRecordForm::Reserve(uint32_t needed) {
    // The strict comparison keeps one byte spare: needed 511 stays in 512 bytes, while needed 512
    // grows to (512 / 512 + 1) * 512 = 1024.
    if (needed < m_capacity) return true;
    const uint64_t grown = (static_cast<uint64_t>(needed) / kGrowStep + 1) * kGrowStep;
    if (grown > 0x7FFFFFFF) return false;
    // The old buffer is given up only once the new one exists, so a failed growth leaves the
    // output as it was.
    std::unique_ptr<char[]> bigger(new (std::nothrow) char[grown]);
    if (!bigger) return false;
    if (m_length > 0) std::memcpy(bigger.get(), m_buffer.get(), m_length);
    m_buffer = std::move(bigger);
    m_capacity = static_cast<uint32_t>(grown);
    return true;
}

bool CRecordForm::StartOutput() {
    m_buffer.reset(new (std::nothrow) char[kGrowStep]);
    m_capacity = m_buffer ? kGrowStep : 0;
    m_length = 0;
    return static_cast<bool>(m_buffer);
}

int32_t CRecordForm::AppendChar(char c) {
    if (!m_buffer) return kFormNoOutput;
    if (!Reserve(m_length + 1)) return kFormOutOfMemory;
    m_buffer[m_length++] = c;
    return kFormDone;
}

int32_t CRecordForm::AppendText(const char* text) {
    if (text == nullptr || *text == 0) return kFormDone;
    if (!m_buffer) return kFormNoOutput;
    const size_t length = std::strlen(text);
    // The first test keeps the 32-bit sum from overflowing and the length within what
    // GetOutputLength can return.
    if (length > 0x7FFFFFFF - m_length || !Reserve(m_length + static_cast<uint32_t>(length)))
        return kFormOutOfMemory;
    std::memcpy(m_buffer.get() + m_length, text, length);
    m_length += static_cast<uint32_t>(length);
    return kFormDone;
}

bool CRecordForm::ResolveOwnToken(const CAXString& name, CAXString& text) {
    const char* format = nullptr;
    if (name.GetLength() >= 4 && std::strncmp(name.GetCString(), "DATL", 4) == 0)
        format = "%b %d, %Y";
    else if (name.GetLength() >= 4 && std::strncmp(name.GetCString(), "DATS", 4) == 0)
        format = "%m/%d/%y";
    if (format == nullptr) return false;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char out[129] = {};
    std::strftime(out, sizeof out, format, &local);
    text = out;
    return true;
}

int32_t CRecordForm::ExpandTemplate(const CItemToTrack* record, const char* text, int32_t length,
                                    CNVLookup* lookup, bool html) {
    if (!StartOutput()) return kFormOutOfMemory;
    bool inToken = false;
    CAXString name;
    int32_t result = kFormDone;
    for (int32_t i = 0; i < length && result == kFormDone; ++i) {
        const char c = text[i];
        // NUL bytes are skipped inside a token name as well as in plain text.
        if (c == 0) continue;
        if (!inToken) {
            if (c == '%') {
                inToken = true;
                name.Empty();
            } else {
                result = AppendChar(c);
            }
            continue;
        }
        if (c != '%') {
            if (name.GetLength() >= kMaxTokenName) return kFormTokenTooLong;
            name += c;
            continue;
        }
        inToken = false;
        if (name.IsEmpty()) {
            result = AppendChar('%');
            continue;
        }
        // The name is upper-cased in a copy, because an unresolved token goes back with the letter
        // case it was written in.
        CAXString upper(name);
        upper.MakeUpper();
        CAXString value;
        if (ResolveOwnToken(upper, value)) {
            result = AppendText(value.GetCString());
        } else if (record != nullptr && record->GetFieldTextByName(upper, value, lookup, 0)) {
            if (html) {
                // Escaping comes first; the other way round the inserted "<br>" would itself be
                // escaped.
                EscapeHtml(value);
                value.Replace("\r\n", "<br>\r\n");
            }
            result = AppendText(value.GetCString());
        } else {
            result = AppendChar('%');
            if (result == kFormDone) result = AppendText(name.GetCString());
            if (result == kFormDone) result = AppendChar('%');
        }
    }
    return result;
}

CAXString CRecordForm::GetText() const {
    if (!m_buffer) return CAXString();
    return CAXString(m_buffer.get(), static_cast<int32_t>(m_length));
}

const char* CRecordForm::FindText(const char* pattern, int32_t offset, bool backward) const {
    if (!m_buffer || pattern == nullptr || offset < 0) return nullptr;
    const size_t length = std::strlen(pattern);
    if (length == 0 || length > m_length) return nullptr;
    const char* start = m_buffer.get();
    // The last place the pattern still fits; the length check above keeps it from lying before the
    // start.
    const char* last = start + (m_length - length);
    // Backward, a match must end at or before offset: from offset 10 a pattern of 3 characters is
    // first tried at 7.
    int64_t at = offset - (backward ? static_cast<int64_t>(length) : 0);
    const int64_t step = backward ? -1 : 1;
    // Stops at the output's ends and at a zero byte, as a text would.
    for (; at >= 0 && at <= last - start && start[at] != 0; at += step) {
        if (MatchesIgnoringCase(start + at, pattern, length)) return start + at;
    }
    return nullptr;
}

int32_t CRecordForm::ReplaceRange(int32_t offset, int32_t oldLength, const char* text) {
    // A missing output or a range outside it also gives kFormOutOfMemory. The text must not lie
    // inside this output, since growing frees the old buffer before the text is copied.
    if (!m_buffer || offset < 0 || oldLength < 0 || static_cast<uint32_t>(offset) + oldLength > m_length)
        return kFormOutOfMemory;
    const size_t newLength = text != nullptr ? std::strlen(text) : 0;
    const int64_t diff = static_cast<int64_t>(newLength) - oldLength;
    const int64_t total = static_cast<int64_t>(m_length) + diff;
    if (total > 0x7FFFFFFF || !Reserve(static_cast<uint32_t>(total))) return kFormOutOfMemory;
    char* at = m_buffer.get() + offset;
    // The tail moves before the text is written, or a longer text would overwrite it; the two
    // places may overlap, hence memmove. Replacing 3 bytes at 490 of 500 by 23 moves the 7 tail
    // bytes from 493 to 513.
    std::memmove(at + newLength, at + oldLength, m_length - offset - oldLength);
    if (newLength > 0) std::memcpy(at, text, newLength);
    m_length = static_cast<uint32_t>(total);
    return kFormDone;
}

int32_t CRecordForm::ReplaceNext(const char* pattern, const char* replacement, int32_t* offset) {
    if (!m_buffer) return kFormNoOutput;
    const char* found = FindText(pattern, offset != nullptr ? *offset : 0, false);
    if (found == nullptr) return kFormNotFound;
    // Taken as an offset now, because ReplaceRange may move the buffer that found points into.
    const int32_t at = static_cast<int32_t>(found - m_buffer.get());
    const int32_t result = ReplaceRange(at, static_cast<int32_t>(std::strlen(pattern)), replacement);
    // In "Hello %NAME%!" the token is found at 6, and after "Ann" goes in the next search starts
    // at 9.
    if (result == kFormDone && offset != nullptr)
        *offset = at + static_cast<int32_t>(replacement != nullptr ? std::strlen(replacement) : 0);
    return result;
}

int32_t CRecordForm::ReplaceAll(const char* pattern, const char* replacement) {
    int32_t offset = 0;
    int32_t result = ReplaceNext(pattern, replacement, &offset);
    // Only the first search may report kFormNotFound; in the loop below the same result means that
    // the work is finished.
    if (result != kFormDone) return result;
    while ((result = ReplaceNext(pattern, replacement, &offset)) == kFormDone) {}
    return result == kFormNotFound ? kFormDone : result;
}

// ---------------------------------------------------------------- label tokens

int32_t CAXLookup::ReplaceFormLabelTokens(CRecordForm& form, bool html) {
    int32_t result = kFormDone;
    if (const CAXFieldDefinitionList* definitions = m_fieldDefinitions.list) {
        for (int32_t i = 1; i <= definitions->GetCount(); ++i) {
            const CAXFieldDefinition* field = definitions->GetDefinition(i);
            // Tokens of a field skipped here stay in the output as written.
            if (field == nullptr || field->m_Active == 0 || field->IsDeleted() || !field->IsCustomField() ||
                field->m_FieldCode.IsEmpty())
                continue;
            CAXString name(field->m_ShortName);
            CAXString longName(field->m_LongName);
            if (html) {
                EscapeHtml(name);
                EscapeHtml(longName);
            }
            // For the code Z_PLAT the tokens are %Z_PLAT_L% for the short name and %Z_PLAT_LL% for
            // the long one. Neither contains the other, so replacing one cannot damage the other.
            CAXString token("%");
            token += field->m_FieldCode;
            token += "_L%";
            result = form.ReplaceAll(token.GetCString(), name);
            token = "%";
            token += field->m_FieldCode;
            token += "_LL%";
            result = form.ReplaceAll(token.GetCString(), longName);
        }
    }
    if (m_displayNames.list == nullptr) return kFormDone;
    static const int32_t kOrder[] = {26001, 26003, 26005, 26002, 26004, 26006, 26007, 26008, 26009, 26010,
                                     26011, 26012, 26013, 26014, 26015, 26016, 26017, 26018, 26019, 26020,
                                     26021, 26022, 26023, 26024, 26025, 26026, 26027, 26028};
    for (int32_t key : kOrder) {
        const char* token = TokenForKey(key);
        if (token == nullptr) continue;
        CAXString text;
        GetDisplayText(text, key, 0);
        result = form.ReplaceAll(token, text);
    }
    return result;
}
