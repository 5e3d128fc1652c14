// Finding files whose names differ only in letter case. Folders made on
// systems whose file names ignore letter case (older databases, copied
// folders) may name a file "filter.fpt" where the program asks for
// "FILTER.FPT". Letters compare as ASCII; other bytes must be equal.
// Safe for concurrent use.
#pragma once

#include <string>
#include <vector>

namespace ax::platform {

// The names of the regular files (symbolic links to them included) directly in
// folder whose name equals name without regard to letter case, in byte order;
// empty when there are none or the folder cannot be read.
std::vector<std::string> FilesNamedIgnoringCase(const std::string& folder, const std::string& name);

// The existing file that path means: path itself when something exists there,
// else the one file of its folder whose name differs from path's last part only
// in letter case (the folder part kept as given). path unchanged when there is
// no such file, or when there are several (which one was meant cannot be told);
// *several (when given) says whether there were several.
std::string ExistingPathIgnoringCase(const std::string& path, bool* several = nullptr);

}  // namespace ax::platform
