// CAXString, the 8-bit string of the system, and its natural-order
// comparison. One thread at a time per string.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/values/ax_buffer.h"

class CAXFile;

// The 8-bit string of the model, the protocol and the servers (text is bytes in
// Windows-1252). Block layout of a non-empty string: one length byte (the
// length clamped to 255), the characters, a terminating zero. The 32-bit
// length is the authority; the length byte only mirrors it so that code that
// holds just the raw block can see the length of short strings. The block
// grows when too small and is never shrunk by assignments or appends.
// Positions are 0-based. Characters may include zero bytes when the string
// was built from a counted byte range; the text operations stop at the first.
class CAXString : public CAXBuffer {
public:
    // Strings never grow past this many characters: the length is a signed
    // 32-bit number and the block needs two bytes more.
    static constexpr uint32_t kMaxLength = 0x7FFFFFF0u;

    CAXString();
    CAXString(const char* text);  // null gives the empty string
    // Exactly n bytes (need not be zero-terminated); null or n < 1 gives the empty string.
    CAXString(const char* bytes, int32_t n);
    CAXString(const CAXString& other);
    CAXString(CAXString&& other) noexcept;
    CAXString& operator=(const CAXString& other);
    CAXString& operator=(CAXString&& other) noexcept;
    CAXString& operator=(const char* text);
    ~CAXString() override;

    // The characters as a zero-terminated text; "" when there are none.
    const char* GetCString() const;
    virtual int32_t GetLength() const;
    bool IsEmpty() const { return m_length <= 0; }
    // Length 0 and the block freed.
    void Empty();
    // Length 0, block at least n + 1 bytes (never fewer than 2), zero-filled.
    bool ClearWithCapacity(int32_t n);

    // --- assignment
    bool Assign(const char* text);
    bool Assign(const char* bytes, int32_t n);
    bool AssignString(const CAXString& other);
    // Copies the other string's raw block (length byte included) and its length; null empties.
    bool AssignBuffer(const CAXString* other);
    // The n characters copied into a block of blockSize bytes (at least n + 2)
    // that outlives the string and that it never frees (an arena's): the
    // string has no heap block until a change needs another size. False (and
    // the string empty) for a block too small.
    bool AssignInBlock(uint8_t* block, uint32_t blockSize, const char* bytes, int32_t n);

    // --- appending
    virtual bool Append(const char* text);
    bool Append(const CAXString& other);
    bool AppendChar(char ch);
    CAXString& operator+=(const char* text);
    CAXString& operator+=(const CAXString& other);
    CAXString& operator+=(char ch);
    bool AppendInt(int32_t value);
    bool AppendUInt(uint32_t value);
    bool AppendShort(int16_t value);
    bool AppendUShort(uint16_t value);

    // --- whole contents replaced by a number
    bool SetInt(int32_t value);
    bool SetUInt(uint32_t value);
    bool SetShort(int16_t value);
    bool SetUShort(uint16_t value);
    bool SetDouble(double value);  // "%g"
    // printf-style; the result is cut at max characters.
    bool Format(int32_t max, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // --- conversions (0 for an empty string; a number beyond the range gives its nearest end)
    int32_t ToInt() const;
    long ToLong() const;
    double ToDouble() const;
    long ToLongDecimal() const;

    // --- access
    char GetAt(int32_t pos) const;           // 0 outside the string
    char GetAtUnchecked(int32_t pos) const;  // pos must not be negative

    // --- editing
    // Appends when pos is at or past the end (or negative).
    bool Insert(const char* text, int32_t pos);
    // Replaces count characters from start by the text; start and count are clipped.
    bool ReplaceRange(int32_t start, int32_t count, const char* text);
    // Replaces the first n occurrences (all when n < 1), left to right, never
    // searching a replacement again. False when nothing was replaced or on
    // allocation failure (the string is then unchanged).
    bool Replace(const char* search, const char* replacement, int32_t n = 0);
    // Every occurrence; a zero replacement cuts the string at the first one.
    bool ReplaceChar(char oldChar, char newChar, bool ignoreCase = false);
    bool Truncate(int32_t n);
    // n is raised to 4; a longer string is cut to n characters ending in "...".
    bool Abbreviate(int32_t n);
    void Trim();
    void TrimLeft();
    void TrimRight();
    void MakeUpper();
    void MakeLower();

    // --- line ends and escaping
    void NormalizeLineEnds();  // CR LF, lone CR and lone LF all become CR LF
    void CRLFToCR();
    void EscapeMarkup();  // < > and the double quote; & is left alone
    // How EscapeXml refers to a byte from 128 on: as the character of the
    // byte's number (kLatin1: 0x80 is &#128;) or as the character the byte is
    // in Windows-1252, the code of stored texts (0x80, the euro sign, is &#8364;).
    enum class XmlBytes { kLatin1, kWindows1252 };
    // & < >, drops control characters, &#N; for the bytes 128..255.
    void EscapeXml(XmlBytes bytes = XmlBytes::kLatin1);
    // EscapeXml, then every double quote becomes "&quot;" (doubleQuotes) or
    // every single quote "&apos;" (otherwise), for attribute values. False,
    // and nothing done, for the empty string.
    bool EscapeXmlQuotes(bool doubleQuotes, XmlBytes bytes = XmlBytes::kLatin1);

    // --- substrings
    // A new string owned by the caller: count characters from start (count 0
    // or past the end: to the end); null when start lies past the end.
    CAXString* NewSubString(int32_t start, int32_t count) const;
    void Mid(CAXString& target, int32_t start, int32_t count, bool toEnd = false) const;

    // --- searching: the result says whether it was found; pos (optional) gets
    // the position counted from the start of the string.
    virtual bool Find(const char* text, int32_t* pos = nullptr, bool ignoreCase = false) const;
    virtual bool FindFrom(const char* text, int32_t start, int32_t* pos = nullptr,
                          bool ignoreCase = false) const;
    virtual bool FindString(const CAXString& other, int32_t* pos = nullptr, bool ignoreCase = false) const;
    virtual bool FindStringFrom(const CAXString& other, int32_t start, int32_t* pos = nullptr,
                                bool ignoreCase = false) const;
    virtual bool ReverseFindChar(char ch, int32_t* pos = nullptr) const;
    virtual bool StartsWith(const CAXString& other, bool ignoreCase = false) const;
    // The other string must be strictly shorter and stand at the end.
    virtual bool EndsWith(const CAXString& other, bool ignoreCase = false) const;

    // --- comparison: a null argument sorts first (result 1); a shorter string
    // sorts before a longer one whatever its characters; equal lengths compare
    // bytewise (-1/0/1) or, ignoring case, by strncasecmp (negative/0/positive).
    int32_t CompareText(const char* text, bool ignoreCase = false) const;
    int32_t Compare(const CAXString* other, bool ignoreCase = false) const;
    int32_t Compare(const CAXString& other, bool ignoreCase = false) const;

    // --- files
    // Replaces the contents with every byte of an opened-for-reading file.
    bool LoadFromFile(CAXFile& file);
    bool LoadFromPath(const char* path);

private:
    bool Reserve(uint32_t blockBytes);
    void SetLength(int32_t length);
    bool AppendRaw(const char* bytes, uint32_t n);
    bool FindRaw(const char* text, uint32_t textLen, int32_t start, int32_t* pos, bool ignoreCase) const;
    // Whether the other string's characters stand at position at (which
    // leaves room for all of them).
    bool MatchesAt(const CAXString& other, int32_t at, bool ignoreCase) const;

    int32_t m_length = 0;
};

// The string's characters as a std::string, zero bytes inside included.
std::string StdString(const CAXString& text);

// Case-insensitive comparison of two texts; a null text sorts before any other
// and two nulls are equal.
int32_t CompareTextNoCase(const char* a, const char* b);

// Digit-aware comparison for sorting text columns: spaces are ignored, digit
// runs compare by value, other characters case-insensitively. Negative, zero
// or positive.
int32_t CompareNatural(const char* a, const char* b);
