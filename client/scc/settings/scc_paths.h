// Splitting source-control paths into folder, file name, base name and
// extension. A path of this machine begins with "/", and in it only "/"
// separates folders: "\" is a character of a name ("back\slash.c"). Paths
// that come from the old Windows stores and the providers' own names
// ("C:\src\x.c", "\\server\archive", "$\project\x.c", "$/project") begin
// otherwise; in them "/" and "\" both separate, the later of the two
// deciding. Safe for concurrent use.
#pragma once

#include <string>

#include "foundation/values/ax_string.h"

// Where the path's last separator lies, by the rule above; npos for none.
size_t SccLastSeparator(const std::string& path);
// Whether the path ends with a separator, by the rule above.
bool SccEndsWithSeparator(const std::string& path);
// Whether two paths name the same file: two paths of this machine when
// their texts are equal ("back\slash.c" is not "back/slash.c"); any other
// two when they are equal with "/" and "\" counted alike.
bool SccSamePath(const std::string& a, const std::string& b);
// Splits at the last separator: directory before it, file name after it. A
// path without a separator, or with its only one at the first character, is
// all directory with an empty file name; a path ending in a separator gives
// the path without it and an empty name. An empty path empties both.
void SplitFilename3(const CAXString& path, CAXString& directory, CAXString& fileName);
// SplitFilename3, then the file name split at its last ".": base name before,
// extension after; a name without a dot, or whose only dot is its first
// character, gives an empty base name and extension.
void SplitFilename4(const CAXString& path, CAXString& directory, CAXString& baseName, CAXString& extension);
