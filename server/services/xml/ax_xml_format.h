// The fixed parts of the product's XML data files: the document frame, the
// one form in which dates travel (never the server's locale, so a file reads
// back on any server), the type words of phone and e-mail kinds, and the
// sink that writers append text to. Free functions are safe for concurrent
// use; a sink is used by one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string.h"

inline constexpr const char* kXmlDataDtdName = "AmbrixData.dtd";
inline constexpr const char* kXmlDataDeclaration =
    "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\"?>\r\n";
inline constexpr const char* kXmlDataDoctype = "<!DOCTYPE AmbrixData SYSTEM \"AmbrixData.dtd\">\r\n";

// XML 1.0 carries no control character but tab, line feed and carriage
// return, not even as a reference. An export writes each other one a stored
// text holds (0x01-0x1F) as the private-use character kXmlControlStandIn
// plus its number, which the import reads back as that byte.
inline constexpr unsigned kXmlControlStandIn = 0xE000;

// An export says, by a processing instruction after the document type, that
// its texts are exact: its private-use characters kXmlControlStandIn + 1 to
// + 0x1F stand for control bytes, and each carriage return of an element's
// text is a reference (a parser turns a raw one into a line feed), so that
// CR LF, a lone CR and a lone LF read back as they were. A file without it
// comes from another program: its private-use characters are characters
// like any other, and its line ends are made CR LF where the format says so.
inline constexpr const char* kXmlExactTextsTarget = "ambrix-texts";
inline constexpr const char* kXmlExactTextsMarker =
    "<?ambrix-texts control-characters=\"U+E000\" line-ends=\"exact\"?>\r\n";
inline bool IsXmlControlByte(unsigned char c) {
    return c >= 0x01 && c <= 0x1F && c != '\t' && c != '\n' && c != '\r';
}

// Dates: month/day/year in decimal without leading zeros ("3/7/2004").
// Date-times: the date, a blank and the time as H:MM:SS on 24 hours. Empty
// for a value that is not set.
void FormatXmlDate(const CNVBaseDateTime& date, CAXString& text);
void FormatXmlDateTime(const CNVBaseDateTime& value, CAXString& text);
// Reads either form (the time part is optional and ignored for dates).
// False, value unchanged, for text that is not such a date.
bool ParseXmlDate(const char* text, CNVBaseDateTime& date);

// "work" 1, "fax" 2, "home" 3, "pager" 4, "mobile" 5 (any other kind: "work");
// "internet" 1, "mapi" 2, "other" 3 (any other kind: "internet").
const char* PhoneTypeXmlName(int32_t kind);
const char* EmailTypeXmlName(int32_t kind);
// The kind of a type word; 0 for a word that is none.
int32_t PhoneTypeFromXmlName(const char* word);
int32_t EmailTypeFromXmlName(const char* word);

// Where a writer's text goes.
class CAXXMLSink {
public:
    virtual ~CAXXMLSink() = default;
    virtual void Write(const char* text, size_t length) = 0;
    void Write(const char* text);
    void Write(const CAXString& text) { Write(text.GetCString(), static_cast<size_t>(text.GetLength())); }
    void Write(const std::string& text) { Write(text.data(), text.size()); }
};

// Appends to a string.
class CAXXMLStringSink : public CAXXMLSink {
public:
    void Write(const char* text, size_t length) override { m_text.append(text, length); }
    using CAXXMLSink::Write;
    std::string m_text;
};

// Appends to an open stdio file (not owned); Failed tells whether a write
// went short.
class CAXXMLFileSink : public CAXXMLSink {
public:
    explicit CAXXMLFileSink(FILE* file) : m_file(file) {}
    void Write(const char* text, size_t length) override;
    using CAXXMLSink::Write;
    bool Failed() const { return m_failed; }

private:
    FILE* m_file;
    bool m_failed = false;
};
