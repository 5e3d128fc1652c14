// Texts of the import and export dialogs: a text with the project's term
// tokens replaced, as the dialogs show it, and a message with a path in
// place of its "%s". User-interface thread only.
#pragma once

#include <string>

#include <QString>

class CDBDoc;

namespace ax::client {

QString TermText(CDBDoc* document, const std::string& text);
std::string WithPath(const char* format, const std::string& path);

}  // namespace ax::client
