// Term tokens of the client's texts ("%DFUS_L%" and the others): replaced by
// the open project's labels through its lookup, or by the built-in default
// terms when no project is open; the message functions that show texts
// after that replacement; and the shortening of a label to fit its control.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/values/ax_string.h"

class CAXLookup;
class CNVDoc;

namespace ax::client {

// The lookup of the open document of the client host (client_host.h); null
// when no host is installed or no database is open.
CAXLookup* GetOpenLookup();

// Replaces the tokens through the document's lookup when it has one that
// knows the project's labels, else through the default table.
void SubstituteTermTokens(CNVDoc* document, CAXString& text);
void SubstituteTermTokens(const CAXLookup* lookup, CAXString& text);
// A copy of the text with the tokens replaced as SubstituteTermTokens does.
std::string WithTerms(CNVDoc* document, const std::string& text);
// The same with the open lookup.
void SubstituteOpenTermTokens(CAXString& text);
// The default table alone.
void SubstituteDefaultTerms(CAXString& text);

// Replaces the tokens of a copy of the text with the open lookup and shows it
// (client_services.h). Returns the button pressed.
int MessageBoxWithTerms(const char* text, uint32_t type, const std::string& helpTopic = {});
// The string table's text of the id with its tokens replaced, shown as
// MessageBoxWithTerms does. A missing id shows "Error loading string %d.
// Please report error to Norvane Software." as a warning and returns 2 (Cancel).
int MessageBoxFromString(int32_t stringId, uint32_t type, const std::string& helpTopic = {});

// Shortens a label until measure(text) is below targetWidth: each step drops
// the last two characters and appends ":". A text of fewer than two
// characters cannot be shortened further, so the loop ends there even when
// the target is too narrow for anything (zero width): each step makes the
// text one character shorter. Returns the text to set.
std::string FitLabelText(const std::function<int(const std::string&)>& measure, int targetWidth,
                         std::string text);

}  // namespace ax::client
