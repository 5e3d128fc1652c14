// The product's value types as standard ones and back, for test assertions
// and fixtures: an 8-bit string as std::string (every byte it holds) and a
// text as one, an id array as a vector. Header-only; safe for concurrent use.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_string.h"

namespace ax::testing {

inline std::string Str(const CAXString& s) {
    return std::string(s.GetCString(), static_cast<size_t>(s.GetLength()));
}

// "<none>" for a string that is not there.
inline std::string Str(const CAXString* s) {
    return s == nullptr ? std::string("<none>") : Str(*s);
}

// The product's string of a text.
inline CAXString AxText(const std::string& text) {
    CAXString out;
    out.Assign(text.c_str());
    return out;
}

// The array's ids in their order.
inline std::vector<int32_t> Ids(const CAdvDynamicArray& array) {
    std::vector<int32_t> ids;
    for (int32_t i = 1; i <= array.GetCount(); ++i) ids.push_back(array.GetValueAt(i));
    return ids;
}

// A new array of the ids, for a message that takes ownership of it.
inline CAdvDynamicArray* NewIdArray(std::initializer_list<int32_t> values) {
    auto* ids = new CAdvDynamicArray();
    for (int32_t v : values) ids->AppendValue(v);
    return ids;
}

}  // namespace ax::testing
