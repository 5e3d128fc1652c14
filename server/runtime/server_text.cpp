#include "server/runtime/server_text.h"

#include <string>

#include "foundation/values/ax_buffer.h"
#include "foundation/values/ax_string.h"

bool EscapeXmlQuotes(CAXString& text, bool doubleQuotes) {
    if (text.GetLength() == 0) return true;
    text.EscapeXml();
    if (doubleQuotes)
        text.Replace("\"", "&quot;");
    else
        text.Replace("'", "&apos;");
    return true;
}

void AppendRepeated(CAXBuffer& buffer, char character, uint32_t count) {
    const std::string run(count, character);
    buffer.AppendBytes(run.data(), count);
}

void AppendBufferText(CAXBuffer& buffer, const CAXBuffer* other) {
    if (other == nullptr || other->GetSize() == 0) return;
    buffer.AppendBytes(other->GetData(), other->GetSize());
}
