/*
 * Builds dialog texts by putting the project's terms or a path into a copy of the given wording.
 */
#include "client/reports/transfer_dialog_text.h"

#include "client/shell/document/db_doc.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/services/ansi_text.h"
#include "foundation/values/ax_string.h"

namespace ax::client {

QString TermText(CDBDoc* document, const std::string& text) {
    CAXString s(text.c_str());
    SubstituteTermTokens(document, s);
    return FromAnsi(std::string(s.GetCString(), static_cast<size_t>(s.GetLength())));
}

// Only the first "%s" is replaced; without one the text comes back unchanged.
std::string WithPath(const char* format, const std::string& path) {
    std::string text = format;
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, path);
    return text;
}

}  // namespace ax::client
