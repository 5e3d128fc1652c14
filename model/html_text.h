// Text from records on its way into HTML pages. Safe for concurrent use.
#pragma once

#include "foundation/values/ax_string.h"

// Escapes the text in place for HTML element content and quoted attribute
// values: "&", "<", ">", the double and the single quote become entities.
void EscapeHtml(CAXString& text);
