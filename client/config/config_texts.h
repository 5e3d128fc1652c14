// Small helpers of the configuration dialogs' texts. User-interface thread only.
#pragma once

#include <string>

class CDBDoc;

namespace ax::client {

// The text with the project's field labels (the document's, else the open
// one's) in place of its term tokens.
std::string WithTerms(CDBDoc* document, const char* text);

}  // namespace ax::client
