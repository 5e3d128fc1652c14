// What the add-in library's test sees of the test library AXProAddInsTest:
// its three classes stand in for the add-in object classes, and each also
// answers IAddInLibraryProbe, which reaches the application object's
// commands and state from outside the library.
#pragma once

#include <cstdint>

#include "addins/app/type_library.h"

namespace ax::addins {

// One copy per file: a shared inline id would keep the library from unloading.
static const com::Guid IID_IAddInLibraryProbe = com::Guid::Of("{3E5F2C11-8F0B-4C6E-9E0A-5B9D7A1C2F40}");

class IAddInLibraryProbe : public com::IAxUnknown {
public:
    // 0 not connected, 1 connected, 2 logged on with a document open.
    virtual int32_t State() = 0;
    virtual void WorkspaceOpened(const char* path, int32_t hostKind) = 0;
    virtual void Disconnect() = 0;
    // The idle timer's interval, 0 while none runs.
    virtual uint32_t IdleInterval() = 0;
    // The application's help operation.
    virtual void Help(uint32_t context, uint32_t command) = 0;
    // The address and port the connection is connected to.
    virtual int32_t ConnectedPort() = 0;
};

}  // namespace ax::addins
