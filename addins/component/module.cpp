/*
 * Hands out the class factories of a component library and writes its registration. The module
 * keeps an object map and, at matching positions, the factories made from it: a class request
 * finds its entry, makes the factory on first use and adds a reference for the caller.
 * Registration walks each entry's script tree, and one built for the type library, writing or
 * removing keys under the per-user classes key. The two lookup functions read that same key, so a
 * host finds there what registration wrote. Init must come first, since it supplies map, path and
 * type library.
 */
#include "addins/component/module.h"

#include <cerrno>

#include "platform/registry/registry.h"

namespace reg = ax::platform::registry;

namespace ax::addins::com {

const char kClassesKey[] = "SOFTWARE\\Classes";

namespace {

// The module's class factory of one class: held by the module until Term,
// it does not lock the module itself (LockServer does).
class ModuleClassFactory final : public IAxClassFactory {
public:
    ModuleClassFactory(CAxComModule* module, ObjectCreator creator) : module_(module), creator_(creator) {}

    AxResult QueryInterface(const Guid& iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (!(iid == IID_IUnknown) && !(iid == IID_IClassFactory)) return E_NOINTERFACE;
        *object = static_cast<IAxClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return ++count_; }
    uint32_t Release() override {
        // Kept in a local because the member is gone once the object has deleted itself.
        const uint32_t left = --count_;
        if (left == 0) delete this;
        return left;
    }
    AxResult CreateInstance(IAxUnknown* outer, const Guid& iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (creator_ == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
        return creator_(module_, outer, iid, object);
    }
    AxResult LockServer(bool lock) override {
        if (lock)
            module_->Lock();
        else
            module_->Unlock();
        return S_OK;
    }

private:
    ~ModuleClassFactory() override = default;
    CAxComModule* module_;
    ObjectCreator creator_;
    std::atomic<uint32_t> count_{0};
};

// The search goes on behind the inserted path, so a path that itself contains the marker is not
// expanded again and the loop ends: "%MODULE%,1" with /opt/a.so becomes "/opt/a.so,1" and the
// search resumes at index 9.
std::string Substitute(std::string text, const std::string& modulePath) {
    static const std::string marker = "%MODULE%";
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + modulePath.size()))
        text.replace(at, marker.size(), modulePath);
    return text;
}

// Writes the key, its values, then its sub-keys by recursion; answers 0 or the first negative
// errno, at which it stops. ForceRemove deletes the old key first, and a key that was not there is
// no failure.
int WriteScriptKey(const reg::Key& parent, const RegistryScriptKey& script, const std::string& modulePath) {
    if (script.mode == RegistryScriptKey::Mode::ForceRemove) {
        const int removed = parent.DeleteSub(script.name);
        if (removed < 0 && removed != -ENOENT) return removed;
    }
    reg::Key key;
    int rc = parent.CreateSub(script.name, &key);
    if (rc < 0) return rc;
    if (!script.values.empty()) {
        rc = key.Modify([&](reg::ValueList& values) {
            for (const auto& [name, text] : script.values)
                reg::SetValue(values, reg::Value::String(name, Substitute(text, modulePath)));
            return 0;
        });
        if (rc < 0) return rc;
    }
    for (const RegistryScriptKey& sub : script.subKeys) {
        rc = WriteScriptKey(key, sub, modulePath);
        if (rc < 0) return rc;
    }
    return 0;
}

// A NoRemove key stays, and only the script's keys below it are taken out. Any other key goes with
// a single DeleteSub, its script sub-keys not visited. An absent key counts as removed, so
// unregistering twice succeeds.
int RemoveScriptKey(const reg::Key& parent, const RegistryScriptKey& script) {
    if (script.mode != RegistryScriptKey::Mode::NoRemove) {
        const int rc = parent.DeleteSub(script.name);
        return rc == -ENOENT ? 0 : rc;
    }
    reg::Key key;
    int rc = parent.OpenSub(script.name, &key);
    if (rc == -ENOENT) return 0;
    if (rc < 0) return rc;
    for (const RegistryScriptKey& sub : script.subKeys) {
        rc = RemoveScriptKey(key, sub);
        if (rc < 0) return rc;
    }
    return 0;
}

// The type library's keys as a script.
RegistryScript TypeLibScript(const TypeLibInfo& info) {
    const std::string version = std::to_string(info.major) + "." + std::to_string(info.minor);
    RegistryScriptKey versionKey{version, RegistryScriptKey::Mode::Normal, {{"", info.helpString}},
                                 {{"0", RegistryScriptKey::Mode::Normal, {}, {{"linux", {}, {{"", "%MODULE%"}}, {}}}},
                                  {"FLAGS", RegistryScriptKey::Mode::Normal, {{"", "0"}}, {}},
                                  {"HELPDIR", RegistryScriptKey::Mode::Normal, {{"", "%HELPDIR%"}}, {}}}};
    RegistryScriptKey lib{info.libraryId.ToString(), RegistryScriptKey::Mode::ForceRemove, {}, {versionKey}};
    // TypeLib, like Interface below, is NoRemove because other libraries keep their ids under it;
    // unregistering takes out just the id keys named here.
    RegistryScript script{{"TypeLib", RegistryScriptKey::Mode::NoRemove, {}, {lib}}};
    RegistryScriptKey interfaces{"Interface", RegistryScriptKey::Mode::NoRemove, {}, {}};
    for (const TypeLibInterface& one : info.interfaces)
        interfaces.subKeys.push_back({one.interfaceId.ToString(),
                                      RegistryScriptKey::Mode::ForceRemove,
                                      {{"", one.name}},
                                      {{"TypeLib",
                                        RegistryScriptKey::Mode::Normal,
                                        {{"", info.libraryId.ToString()}, {"Version", version}},
                                        {}}}});
    script.push_back(interfaces);
    return script;
}

// Replaces values that are exactly %HELPDIR% with the module's folder, in place and at every
// level: /opt/ide/a.so gives /opt/ide, a path without a slash an empty text. It must run before
// the script is written, as Substitute knows only %MODULE%.
void SubstituteHelpDir(RegistryScript& script, const std::string& modulePath) {
    const size_t slash = modulePath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : modulePath.substr(0, slash);
    for (RegistryScriptKey& key : script) {
        for (auto& value : key.values)
            if (value.second == "%HELPDIR%") value.second = folder;
        SubstituteHelpDir(key.subKeys, modulePath);
    }
}

int OpenClasses(bool create, reg::Key* classes) {
    return create ? reg::Key::Create(reg::Root::User, kClassesKey, classes)
                  : reg::Key::Open(reg::Root::User, kClassesKey, classes);
}

}  // namespace

CAxComModule::~CAxComModule() {
    Term();
}

// Term drops the factories made for the former map before that map is replaced. factories_ then
// gets one empty slot per entry, so the same index serves both lists.
void CAxComModule::Init(std::vector<ObjectMapEntry> map, std::string modulePath, TypeLibInfo typeLib) {
    Term();
    map_ = std::move(map);
    modulePath_ = std::move(modulePath);
    typeLib_ = std::move(typeLib);
    factories_.assign(map_.size(), nullptr);
}

// Gives back the module's one reference on each factory; a factory still held elsewhere lives
// until its last Release. Path and type library stay set.
void CAxComModule::Term() {
    for (IAxClassFactory*& factory : factories_) {
        if (factory != nullptr) factory->Release();
        factory = nullptr;
    }
    factories_.clear();
    map_.clear();
}

void CAxComModule::Lock() {
    ++locks_;
}

void CAxComModule::Unlock() {
    --locks_;
}

AxResult CAxComModule::GetClassObject(const Guid& classId, const Guid& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    for (size_t i = 0; i < map_.size(); ++i) {
        if (!(map_[i].classId == classId)) continue;
        if (factories_[i] == nullptr) {
            auto* made = new (std::nothrow) ModuleClassFactory(this, map_[i].creator);
            if (made == nullptr) return E_OUTOFMEMORY;
            // This reference is the module's and QueryInterface adds the caller's: the count goes
            // to 1, then 2, and back to 1 when the caller releases, so the factory stays for the
            // next request.
            made->AddRef();
            factories_[i] = made;
        }
        return factories_[i]->QueryInterface(iid, object);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

AxResult CAxComModule::RegisterServer(bool registerTypeLib) {
    reg::Key classes;
    int rc = OpenClasses(true, &classes);
    // The registry calls answer negative errnos while AxResultFromErrno takes a positive one: -13
    // becomes 0x8007000D.
    if (rc < 0) return AxResultFromErrno(-rc);
    for (const ObjectMapEntry& entry : map_) {
        for (const RegistryScriptKey& key : entry.script) {
            rc = WriteScriptKey(classes, key, modulePath_);
            if (rc < 0) return AxResultFromErrno(-rc);
        }
    }
    if (registerTypeLib && !typeLib_.libraryId.IsNull()) {
        RegistryScript script = TypeLibScript(typeLib_);
        SubstituteHelpDir(script, modulePath_);
        for (const RegistryScriptKey& key : script) {
            rc = WriteScriptKey(classes, key, modulePath_);
            if (rc < 0) return AxResultFromErrno(-rc);
        }
    }
    return S_OK;
}

AxResult CAxComModule::UnregisterServer(bool unregisterTypeLib) {
    reg::Key classes;
    int rc = OpenClasses(false, &classes);
    // Without the classes key there is nothing to remove, which counts as success.
    if (rc == -ENOENT) return S_OK;
    if (rc < 0) return AxResultFromErrno(-rc);
    for (const ObjectMapEntry& entry : map_) {
        for (const RegistryScriptKey& key : entry.script) {
            rc = RemoveScriptKey(classes, key);
            if (rc < 0) return AxResultFromErrno(-rc);
        }
    }
    if (unregisterTypeLib && !typeLib_.libraryId.IsNull()) {
        // No %HELPDIR% pass is needed here: removal reads key names and modes, not values.
        for (const RegistryScriptKey& key : TypeLibScript(typeLib_)) {
            rc = RemoveScriptKey(classes, key);
            if (rc < 0) return AxResultFromErrno(-rc);
        }
    }
    return S_OK;
}

AxResult ClassIdFromProgId(const std::string& progId, Guid* classId) {
    reg::Key classes;
    reg::Key key;
    std::string text;
    if (OpenClasses(false, &classes) < 0 || classes.OpenSub(progId + "\\CLSID", &key) < 0 ||
        key.ReadString("", &text) < 0 || !Guid::Parse(text, classId))
        return REGDB_E_CLASSNOTREG;
    return S_OK;
}

AxResult LibraryPathOfClass(const Guid& classId, std::string* path) {
    reg::Key classes;
    reg::Key key;
    // The tests run in order, each needing the key opened by the one before; whichever fails, and
    // an empty path too, the answer is REGDB_E_CLASSNOTREG.
    if (OpenClasses(false, &classes) < 0 || classes.OpenSub("CLSID\\" + classId.ToString() + "\\InprocServer32", &key) < 0 ||
        key.ReadString("", path) < 0 || path->empty())
        return REGDB_E_CLASSNOTREG;
    return S_OK;
}

}  // namespace ax::addins::com
