// Splitting source-control paths into folder, file name, base name and
// extension. Provider paths may use "/" or "\" (or both); the later of the two
// decides. Safe for concurrent use.
#pragma once

#include "foundation/values/ax_string.h"

// Splits at the last "/" or "\", whichever comes later: directory before it,
// file name after it. A path without a separator, or with its only one at the
// first character, is all directory with an empty file name; a path ending in
// a separator gives the path without it and an empty name. An empty path
// empties both.
void SplitFilename3(const CAXString& path, CAXString& directory, CAXString& fileName);
// SplitFilename3, then the file name split at its last ".": base name before,
// extension after; a name without a dot, or whose only dot is its first
// character, gives an empty base name and extension.
void SplitFilename4(const CAXString& path, CAXString& directory, CAXString& baseName, CAXString& extension);
