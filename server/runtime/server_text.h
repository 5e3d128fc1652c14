// Text helpers that only the server uses on the shared string and buffer
// classes: XML escaping with quotes for attribute values, and appending to a
// byte buffer. Safe for concurrent use on distinct objects.
#pragma once

#include <cstdint>
#include <string>

class CAXBuffer;
class CAXString;

// Nothing for an empty text; otherwise the XML escape of the text (&, <, >,
// control characters dropped, bytes 128-255 as numeric references), then
// every double quote as "&quot;" (doubleQuotes) or every single quote as
// "&apos;". Returns true when the text was changed or was already escaped.
bool EscapeXmlQuotes(CAXString& text, bool doubleQuotes);
// Appends the character count times.
void AppendRepeated(CAXBuffer& buffer, char character, uint32_t count);
// Appends the bytes of another buffer; nothing for null.
void AppendBufferText(CAXBuffer& buffer, const CAXBuffer* other);

// What a client may see of a text that names files of the server: every
// absolute path in it (a word that begins with "/" after the start, a blank,
// a bracket or a quote, and holds a further "/") is cut to its last part, so
// the client learns which file, not where the server keeps it.
std::string WithoutServerPaths(const std::string& text);
