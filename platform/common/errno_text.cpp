#include "platform/common/errno_text.h"

#include <string.h>

namespace ax::platform {

std::string ErrnoText(int err) {
    char buf[256];
    // GNU strerror_r may hand back a static text instead of filling buf.
    const char* text = strerror_r(err, buf, sizeof buf);
    if (text == nullptr || *text == '\0') return "error " + std::to_string(err);
    return text;
}

}  // namespace ax::platform
