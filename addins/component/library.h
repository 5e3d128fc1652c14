// A component library as its hosts see it: a shared library loaded with
// dlopen that exports four functions with C linkage,
//
//   AxResult DllCanUnloadNow();        S_OK when nothing keeps the library, else S_FALSE
//   AxResult DllGetClassObject(const Guid& classId, const Guid& iid, void** object);
//   AxResult DllRegisterServer();      writes its registration (module.h)
//   AxResult DllUnregisterServer();    removes it
//
// (AxResult, Guid: component.h). CAxLibrary loads one, finds the four, makes
// objects through the class factories and unloads the library when it
// allows. A library stays loaded while the CAxLibrary that loaded it lives
// unless Unload succeeds. One thread at a time: the host's user-interface
// thread.
#pragma once

#include <string>

#include "addins/component/component.h"

namespace ax::addins::com {

// The export names.
extern const char kDllCanUnloadNow[];
extern const char kDllGetClassObject[];
extern const char kDllRegisterServer[];
extern const char kDllUnregisterServer[];

using DllCanUnloadNowFn = AxResult (*)();
using DllGetClassObjectFn = AxResult (*)(const Guid& classId, const Guid& iid, void** object);
using DllRegisterServerFn = AxResult (*)();
using DllUnregisterServerFn = AxResult (*)();

class CAxLibrary {
public:
    CAxLibrary() = default;
    CAxLibrary(const CAxLibrary&) = delete;
    CAxLibrary& operator=(const CAxLibrary&) = delete;
    // Unloads the library when it allows (DllCanUnloadNow S_OK); a library
    // that still has objects is left loaded rather than pulled from under them.
    ~CAxLibrary();

    // Loads the library at path (dlopen, symbols local) and finds the four
    // exports; false with why (dlerror's text, or the missing export) and
    // nothing loaded on failure.
    bool Load(const std::string& path, std::string* why);
    // Loads the library registered for the class id (LibraryPathOfClass).
    bool LoadForClass(const Guid& classId, std::string* why);
    bool IsLoaded() const { return handle_ != nullptr; }

    // A new object of the class: its class factory's CreateInstance with
    // the outer object and iid. E_UNEXPECTED when no library is loaded.
    AxResult CreateInstance(const Guid& classId, IAxUnknown* outer, const Guid& iid, void** object);
    // The exports themselves; E_UNEXPECTED when no library is loaded.
    AxResult CanUnloadNow();
    AxResult GetClassObject(const Guid& classId, const Guid& iid, void** object);
    AxResult RegisterServer();
    AxResult UnregisterServer();

    // Asks DllCanUnloadNow and, on S_OK, unloads (dlclose). S_FALSE, and
    // the library stays, while something holds it.
    AxResult Unload();

private:
    void* handle_ = nullptr;
    DllCanUnloadNowFn canUnloadNow_ = nullptr;
    DllGetClassObjectFn getClassObject_ = nullptr;
    DllRegisterServerFn registerServer_ = nullptr;
    DllUnregisterServerFn unregisterServer_ = nullptr;
};

}  // namespace ax::addins::com
