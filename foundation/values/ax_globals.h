// Shared constants in three groups: plain texts for static initialisation
// (kAXLineEndText, kAXInternalNamePrefixText), the same texts as strings
// (g_strLineEnd, g_strInternalNamePrefix), and the string lists' stateless
// case-insensitive comparators. Safe for concurrent use: built during static
// initialisation, only read afterwards.
#pragma once

#include "foundation/values/ax_string.h"
#include "foundation/values/ax_string_list.h"

// The plain texts, for code that runs during static initialisation of another
// module, where the order against the objects below is not fixed.
inline constexpr char kAXLineEndText[] = "\r\n";
inline constexpr char kAXInternalNamePrefixText[] = "Z_";

// Line end of every text the system builds: CR LF.
extern const CAXString g_strLineEnd;
// Prefix of the names the system keeps for its own fields; field definitions
// strip it for display and the workflow configuration tests names for it.
extern const CAXString g_strInternalNamePrefix;

// The string lists' case-insensitive orderings. They hold no state, so any
// thread may use them; they are never handed to an array to own.
extern const CAXStringListAscendingComparator g_stringListAscendingComparator;
extern const CAXStringListDescendingComparator g_stringListDescendingComparator;
