// The C library's text for an errno value, for the "why" of a failure.
// Safe for concurrent use.
#pragma once

#include <string>

namespace ax::platform {

// The message for err ("No such file or directory"); never empty.
std::string ErrnoText(int err);

}  // namespace ax::platform
