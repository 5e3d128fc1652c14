/*
 * Gives ids their printed form and null test, and passes lock calls on to a module, skipping them
 * for a null one.
 */
#include "addins/component/component.h"

#include <cctype>
#include <cstdio>

#include "addins/component/module.h"

namespace ax::addins::com {

const Guid IID_IUnknown = Guid::Of("{00000000-0000-0000-C000-000000000046}");
const Guid IID_IClassFactory = Guid::Of("{00000001-0000-0000-C000-000000000046}");

std::string Guid::ToString() const {
    std::string text = "{";
    char pair[3];
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Groups of 4, 2, 2, 2 and 6 bytes print as 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        text += pair;
    }
    return text + "}";
}

bool Guid::IsNull() const {
    for (uint8_t b : bytes)
        if (b != 0) return false;
    return true;
}

void LockModule(CAxComModule* module) {
    if (module != nullptr) module->Lock();
}

void UnlockModule(CAxComModule* module) {
    if (module != nullptr) module->Unlock();
}

}  // namespace ax::addins::com
