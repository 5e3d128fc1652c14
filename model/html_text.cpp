#include "model/html_text.h"

void EscapeHtml(CAXString& text) {
    // "&" first, so that the entities put in below are not escaped again.
    text.Replace("&", "&amp;");
    text.Replace("<", "&lt;");
    text.Replace(">", "&gt;");
    text.Replace("\"", "&quot;");
    text.Replace("'", "&#39;");
}
