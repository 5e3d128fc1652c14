// The client's texts are bytes in Windows-1252 (the records, the server's
// messages, the system's own texts); Qt widgets show QString. These convert
// at the widget boundary. Safe for concurrent use.
#pragma once

#include <string>

#include <QString>

namespace ax::client {

// Every byte as its Windows-1252 character; the five bytes the code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) pass as the control
// characters of the same number, so that nothing is lost on the way back.
QString FromAnsi(const std::string& text);
QString FromAnsi(const char* text);
// Characters Windows-1252 cannot hold become "?".
std::string ToAnsi(const QString& text);

}  // namespace ax::client
