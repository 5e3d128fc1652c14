#include "client/config/config_texts.h"

#include "client/shell/document/db_doc.h"
#include "client/shell/document/term_tokens.h"
#include "foundation/values/ax_string.h"

namespace ax::client {

std::string WithTerms(CDBDoc* document, const char* text) {
    CAXString s(text);
    if (document != nullptr)
        SubstituteTermTokens(document, s);
    else
        SubstituteOpenTermTokens(s);
    return std::string(s.GetCString(), static_cast<size_t>(s.GetLength()));
}

}  // namespace ax::client
