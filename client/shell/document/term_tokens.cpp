/*
 * Turns label tokens in texts into words and shows texts in message boxes after that step. The
 * substitution functions that take a document or use the open one hand a lookup, possibly null, to
 * a single overload; it tries the lookup and falls back to the built-in defaults. Texts are
 * changed in place in a CAXString, and WithTerms wraps this for std::string. The message functions
 * find the lookup through the client host at the time of the call, so they follow whichever
 * document is open then.
 */
#include "client/shell/document/term_tokens.h"

#include "client/shell/document/client_host.h"
#include "client/shell/document/client_strings.h"
#include "client/shell/document/nv_doc.h"
#include "client/shell/services/client_services.h"
#include "model/field_display_name.h"
#include "model/lookup.h"

namespace ax::client {

namespace {

struct Term {
    const char* token;
    const char* text;
};

// These entries are applied before the model's default labels, so for a token known to both, the
// text here wins.
constexpr Term kDefaultTerms[] = {
    {"%DFUS_L%", "Defect"},          {"%DFUP_L%", "Defects"},
    {"%DFUM_L%", "Defect(s)"},       {"%DFLS_L%", "defect"},
    {"%DFLP_L%", "defects"},         {"%DFLM_L%", "defect(s)"},
    {"%SUMM_L%", "Summary"},         {"%TYPE_L%", "Type"},
    {"%DISP_L%", "Disposition"},     {"%PRIO_L%", "Priority"},
    {"%PROD_L%", "Product"},         {"%COMP_L%", "Component"},
    {"%SEVR_L%", "Severity"},        {"%STAT_L%", "Status"},
    {"%VERS_L%", "Version"},         {"%REPR_L%", "Reproduced"},
    {"%TCFG_L%", "Computer Config"},
};

}  // namespace

// Null is a normal result, and SubstituteTermTokens takes it to mean the default terms.
CAXLookup* GetOpenLookup() {
    CClientHost* host = GetClientHost();
    CNVDoc* document = host != nullptr ? host->GetOpenDocument() : nullptr;
    return document != nullptr ? document->GetLookup() : nullptr;
}

void SubstituteDefaultTerms(CAXString& text) {
    // Tokens replaced here are gone from the text before the loop over the model's labels runs.
    for (const Term& term : kDefaultTerms) text.Replace(term.token, term.text);
    // Every other label token by the model's default label.
    for (int32_t key = kFirstLabelKey; key <= kLastLabelKey; ++key)
        if (const char* token = TokenForKey(key); token != nullptr && DefaultDisplayTextPtr(key) != nullptr)
            text.Replace(token, DefaultDisplayTextPtr(key));
}

void SubstituteTermTokens(const CAXLookup* lookup, CAXString& text) {
    // The lookup replaces only when it holds the project's display names.
    if (lookup != nullptr && const_cast<CAXLookup*>(lookup)->ReplaceTerms(text)) return;
    // Reached with a null lookup or when ReplaceTerms returns false; after a true result the
    // defaults are not applied on top.
    SubstituteDefaultTerms(text);
}

void SubstituteTermTokens(CNVDoc* document, CAXString& text) {
    SubstituteTermTokens(document != nullptr ? document->GetLookup() : nullptr, text);
}

std::string WithTerms(CNVDoc* document, const std::string& text) {
    CAXString s(text.c_str());
    SubstituteTermTokens(document, s);
    return StdString(s);
}

void SubstituteOpenTermTokens(CAXString& text) {
    SubstituteTermTokens(GetOpenLookup(), text);
}

int MessageBoxWithTerms(const char* text, uint32_t type, const std::string& helpTopic) {
    CAXString copy(text);
    SubstituteOpenTermTokens(copy);
    return ShowMessage(copy.GetCString(), type, helpTopic);
}

int MessageBoxFromString(int32_t stringId, uint32_t type, const std::string& helpTopic) {
    CAXString text;
    if (!LoadClientString(stringId, text)) {
        CAXString error;
        error.Format(256, "Error loading string %d. Please report error to Norvane Software.", stringId);
        ShowWarning(error.GetCString());
        // No button was offered for the caller's own question, so a caller that tests for OK or
        // Yes does not go on.
        return kIdCancel;
    }
    SubstituteOpenTermTokens(text);
    return ShowMessage(text.GetCString(), type, helpTopic);
}

std::string FitLabelText(const std::function<int(const std::string&)>& measure, int targetWidth,
                         std::string text) {
    // A width equal to the target still counts as too wide. The colon added in one step is among
    // the two characters dropped in the next, so colons do not pile up: at one unit per character
    // and target 7, "Priority" becomes "Priori:" and then "Prior:".
    while (measure(text) >= targetWidth && text.size() >= 2) {
        text.resize(text.size() - 2);
        text += ':';
    }
    return text;
}

}  // namespace ax::client
