// A component library's module: its object map (the classes it makes), the
// lock count that decides whether the library may be unloaded, the class
// factories it hands out and the registration of its classes and type
// library in the registry stand-in.
//
// Registration lives below the user root of the registry
// (platform/registry/registry.h) in the key kClassesKey, laid out as the
// class registrations of the component world are:
//
//   <ProgID>.1                 default value the class's name; CLSID = the class id
//   <ProgID>                   default value the class's name; CLSID, CurVer = "<ProgID>.1"
//   CLSID\{class id}           default value the name; ProgID, VersionIndependentProgID,
//                              InprocServer32 (default value the library's full path,
//                              value ThreadingModel) and TypeLib = the library id,
//                              and what the entry's script adds
//   TypeLib\{library id}\1.0   default value the library's help string;
//                              0\linux = the library's full path; FLAGS = "0";
//                              HELPDIR = the library's folder
//   Interface\{interface id}   default value its name; TypeLib = the library id
//                              (value Version "1.0")
//
// A key's default value is the value with the empty name. The library's
// path comes from the loader (the library's own file). One thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "addins/component/component.h"

namespace ax::addins::com {

// Where class registrations live below the user root of the registry.
extern const char kClassesKey[];  // "SOFTWARE\Classes"

// One key of a registration script, with its values and the keys below it.
struct RegistryScriptKey {
    enum class Mode {
        Normal,       // created when missing; removed at unregistration
        ForceRemove,  // removed first, then created afresh; removed at unregistration
        NoRemove,     // created when missing; never removed (its own scripted sub keys are)
    };
    std::string name;
    Mode mode = Mode::Normal;
    // Values: name ("" for the default value) and text; "%MODULE%" in a text
    // stands for the library's full path.
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<RegistryScriptKey> subKeys;
};

// The keys a class's registration writes, below kClassesKey.
using RegistryScript = std::vector<RegistryScriptKey>;

// One class of the object map.
struct ObjectMapEntry {
    Guid classId;
    std::string progId;  // version-independent
    RegistryScript script;
    // Makes an object; null while the class is not linked in, and then
    // creation answers CLASS_E_CLASSNOTAVAILABLE.
    ObjectCreator creator = nullptr;
};

// One interface the type library names.
struct TypeLibInterface {
    Guid interfaceId;
    std::string name;
};

// The library's type library as registration needs it.
struct TypeLibInfo {
    Guid libraryId;
    uint16_t major = 1;
    uint16_t minor = 0;
    std::string helpString;
    std::vector<TypeLibInterface> interfaces;
};

class CAxComModule {
public:
    CAxComModule() = default;
    CAxComModule(const CAxComModule&) = delete;
    CAxComModule& operator=(const CAxComModule&) = delete;
    ~CAxComModule();

    // Takes the object map, the library's full path and its type library.
    void Init(std::vector<ObjectMapEntry> map, std::string modulePath, TypeLibInfo typeLib);
    // Releases the class factories the module holds and forgets the map.
    void Term();

    // The lock count: live objects of the map's classes plus LockServer locks.
    void Lock();
    void Unlock();
    int32_t GetLockCount() const { return locks_.load(); }

    // A class factory (iid IID_IClassFactory or IID_IUnknown) for a class of
    // the map; CLASS_E_CLASSNOTAVAILABLE for another class or before Init.
    // The module keeps one factory per class until Term; handing it out
    // does not lock the module.
    AxResult GetClassObject(const Guid& classId, const Guid& iid, void** object);

    // Runs every entry's script with registration on, in map order, then
    // registers the type library. The first failure is answered (as
    // AxResultFromErrno) and ends the run.
    AxResult RegisterServer(bool registerTypeLib = true);
    // Runs the scripts with registration off (what they wrote is removed;
    // NoRemove keys stay) and unregisters the type library. Keys already
    // gone are no failure.
    AxResult UnregisterServer(bool unregisterTypeLib = true);

    const std::vector<ObjectMapEntry>& ObjectMap() const { return map_; }
    const std::string& ModulePath() const { return modulePath_; }

private:
    std::vector<ObjectMapEntry> map_;
    std::vector<IAxClassFactory*> factories_;
    std::string modulePath_;
    TypeLibInfo typeLib_;
    std::atomic<int32_t> locks_{0};
};

// The class id registered for a ProgID (versioned or not), read through
// the ProgID's CLSID key; REGDB_E_CLASSNOTREG when it is not registered.
AxResult ClassIdFromProgId(const std::string& progId, Guid* classId);
// The full path of the library registered for a class id (its InprocServer32
// default value); REGDB_E_CLASSNOTREG when there is none.
AxResult LibraryPathOfClass(const Guid& classId, std::string* path);

}  // namespace ax::addins::com
