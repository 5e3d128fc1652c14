// The directory admin program's registry key (user keys of the registry
// stand-in, platform/registry): its saved server connections and help
// settings, read and written as texts. A number value reads as its decimal
// text, a binary one as "1" or "0" from its first byte; a new value is
// written as text, an existing one keeps its type. One thread at a time per
// object; the registry serialises writers of one key across processes.
#pragma once

#include <string>

#include "platform/registry/registry.h"

// "Software\Norvane Software\Directory Server\Directory Server Client"
extern const char kDSAdminRegistryKey[];

class CDSAdminRegistry {
public:
    // Reads every value of the key into the object. The number of values
    // read; 0 when the key is missing, empty or cannot be read.
    int Open();
    // The text of a value read by Open (or written since); false when there is none.
    bool GetValue(const std::string& name, std::string& out) const;
    // Writes the text, creating the key when missing: a new value as text,
    // an existing number value as the text's decimal number, an existing
    // binary value as one byte (1 for "1", else 0). True when written.
    bool SetValue(const std::string& name, const std::string& text);
    // Removes the value from the key; true when it was there and is gone.
    bool DeleteValue(const std::string& name);

private:
    ax::platform::registry::ValueList values_;
};

// The leading decimal integer of a text, as the admin program reads ports
// and order keys ("12ab" is 12, "ab" and "" are 0).
long LeadingNumber(const std::string& text);
