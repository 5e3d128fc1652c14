// A record form: turns a template with %NAME% tokens into the text of one
// record (report files, check-in comments, notification mail), and lets the
// server find and replace further tokens in the finished output. The output
// is a byte buffer that grows in steps of 512 bytes; it is not kept
// zero-terminated. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/values/ax_string.h"

class CItemToTrack;
class CNVLookup;

// Results of the form's operations.
enum : int32_t {
    kFormDone = 0,
    kFormOutOfMemory = 1,
    kFormTokenTooLong = 2,
    kFormNotFound = 2,
    kFormNoOutput = 3,
};

class CRecordForm {
public:
    // The longest token name ExpandTemplate accepts.
    static constexpr int32_t kMaxTokenName = 63;
    static constexpr uint32_t kGrowStep = 512;

    CRecordForm();
    virtual ~CRecordForm();
    CRecordForm(const CRecordForm&) = delete;
    CRecordForm& operator=(const CRecordForm&) = delete;

    // Append to the output: 0 done, 1 out of memory, 3 no output yet (one
    // exists once an expansion has started). A null or empty text appends
    // nothing and gives 0.
    int32_t AppendChar(char c);
    int32_t AppendText(const char* text);

    // The form's own tokens (the first four letters of the upper-cased name
    // decide): DATL today's local date "%b %d, %Y", DATS "%m/%d/%y". False
    // for any other token.
    virtual bool ResolveOwnToken(const CAXString& name, CAXString& text);

    // Starts a fresh output of 512 bytes and copies the template into it,
    // dropping NUL bytes: "%%" gives "%"; a name between two percent signs is
    // upper-cased and resolved by the form, then by the record (its field
    // text by name, with the lookup); an unresolved token is copied as it
    // was written; a token still open at the end is dropped. With html, a
    // value the record resolves is HTML-escaped and its CR LF pairs become
    // "<br>" CR LF. 0 done, 1 out of memory, 2 a token name longer than 63
    // characters (the expansion stops; what was produced stays).
    int32_t ExpandTemplate(const CItemToTrack* record, const char* text, int32_t length, CNVLookup* lookup,
                           bool html);

    bool HasOutput() const { return m_buffer != nullptr; }
    const char* GetOutput() const { return m_buffer.get(); }
    int32_t GetOutputLength() const { return static_cast<int32_t>(m_length); }
    uint32_t GetCapacity() const { return m_capacity; }
    // The output as a text (empty without output).
    CAXString GetText() const;

    // --- finding and replacing in the output
    // The position of the pattern (letters compared ignoring case) searched
    // from offset forward, or backward from offset minus the pattern's
    // length; null when it does not occur.
    const char* FindText(const char* pattern, int32_t offset, bool backward) const;
    // Replaces oldLength bytes at offset by the text (null: empty), growing
    // the output when needed. 0 done, 1 out of memory (nothing changed).
    int32_t ReplaceRange(int32_t offset, int32_t oldLength, const char* text);
    // Replaces the first occurrence at or after *offset (0 without one); on
    // success *offset moves behind the inserted text. 0 replaced, 1 out of
    // memory, 2 not found, 3 no output.
    int32_t ReplaceNext(const char* pattern, const char* replacement, int32_t* offset);
    // Replaces every occurrence that the output held (never inside inserted
    // text). 0 at least one replaced, 1 out of memory, 2 the pattern does not
    // occur, 3 no output.
    int32_t ReplaceAll(const char* pattern, const char* replacement);
    int32_t ReplaceAll(const char* pattern, const CAXString& replacement) {
        return ReplaceAll(pattern, replacement.GetCString());
    }

private:
    // Makes room for at least needed bytes; false when it cannot.
    bool Reserve(uint32_t needed);
    bool StartOutput();

    std::unique_ptr<char[]> m_buffer;
    uint32_t m_capacity = 0;
    uint32_t m_length = 0;
};
