#pragma once

#include <cstdint>

class CAXString;
class CNVBaseDateTime;

// One field value as a record's GetFieldValue hands it out. The value kind
// returned beside it says which member holds the value: integers, flags,
// codes and record ids in number; kind 4 in decimal; the text kinds point at
// the record's own string; dates and date-times at the record's own value.
// The kinds 16, 42 and 43 create an object for the caller, who deletes it by
// its kind after formatting.
struct AXFieldValue {
    int32_t number = 0;
    double decimal = 0.0;
    const CAXString* text = nullptr;
    const CNVBaseDateTime* date = nullptr;
    void* object = nullptr;
};

// Value kinds (the small numbers; a four-letter list code is also a kind and
// means the value is an id of that list).
enum AXValueKind : int32_t {
    kValueInteger = 0,
    kValueText = 2,
    kValueDecimal = 4,
    kValueFlag = 5,
    kValueMultiLineText = 13,
    kValueStatusColumn = 16,
    kValueNumberOrDash = 19,
    kValueNothing = 20,
    kValueCreationMethod = 22,
    kValueDate = 25,
    kValueDateTime = 26,
    kValueIdArray = 42,
    kValueCustomFieldColumn = 43,
    kValueOpenClosed = 44,
};

// A four-letter code as a 32-bit number: the first letter is the most
// significant byte.
constexpr int32_t AXFourCC(const char (&code)[5]) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8) |
                                static_cast<uint32_t>(static_cast<uint8_t>(code[3])));
}
