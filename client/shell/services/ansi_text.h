// The client's texts are bytes in Windows-1252 (the records, the server's
// messages, the system's own texts); Qt widgets show QString. These convert
// at the widget boundary. Safe for concurrent use.
#pragma once

#include <string>

#include <QByteArray>
#include <QString>

namespace ax::client {

// Every byte as its Windows-1252 character; the five bytes the code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) pass as the control
// characters of the same number, so that nothing is lost on the way back.
QString FromAnsi(const std::string& text);
QString FromAnsi(const char* text);
// Characters Windows-1252 cannot hold become "?".
std::string ToAnsi(const QString& text);

// A text the client writes into a file for people to read (a report file,
// saved release notes or messages): UTF-8, as text files are on this
// system, the project's Windows-1252 converted once, here.
std::string ToTextFile(const std::string& text);

// A text file as text: UTF-8 when it is well-formed UTF-8 (a byte-order
// mark dropped), as this system writes them, else the project's Windows-1252.
QString FromTextFile(const std::string& bytes);

// An HTML page (a report's, an attachment's) as text, read in the encoding
// its byte-order mark or its declared charset names, where ISO-8859-1,
// US-ASCII and Windows-1252 all mean Windows-1252, as browsers read them
// (the report pages declare "iso-8859-1"). A page that declares nothing or
// UTF-8 is UTF-8 when it is well-formed UTF-8, else Windows-1252, as is a
// page whose charset this system does not know.
QString FromHtmlPage(const QByteArray& page);

}  // namespace ax::client
