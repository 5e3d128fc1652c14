/*
 * Wraps one dynamically loaded component library and calls it through four function pointers
 * looked up by name. Loading sets the handle last, so a non-null handle means all four pointers
 * are usable, and the forwarding methods test the handle alone. Objects are made through the
 * library's class factory. Unloading first asks the library itself, then closes it and clears
 * handle and pointers together.
 */
#include "addins/component/library.h"

#include <dlfcn.h>

#include "addins/component/module.h"

namespace ax::addins::com {

const char kDllCanUnloadNow[] = "DllCanUnloadNow";
const char kDllGetClassObject[] = "DllGetClassObject";
const char kDllRegisterServer[] = "DllRegisterServer";
const char kDllUnregisterServer[] = "DllUnregisterServer";

CAxLibrary::~CAxLibrary() {
    if (handle_ != nullptr) Unload();
}

bool CAxLibrary::Load(const std::string& path, std::string* why) {
    if (handle_ != nullptr) {
        if (why != nullptr) *why = "a library is loaded already";
        return false;
    }
    // RTLD_NOW resolves undefined functions here, so a missing one fails the load rather than a
    // later call; RTLD_LOCAL keeps this library's symbols from being used to resolve those of
    // libraries loaded after it, which export the same four names.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        if (why != nullptr) *why = error != nullptr ? error : ("cannot load " + path);
        return false;
    }
    auto find = [&](const char* name) -> void* {
        void* symbol = dlsym(handle, name);
        if (symbol == nullptr && why != nullptr && why->empty()) *why = path + " does not export " + name;
        return symbol;
    };
    // Cleared first because find writes only into an empty text: with two exports missing, the
    // first one looked up is the one named.
    if (why != nullptr) why->clear();
    canUnloadNow_ = reinterpret_cast<DllCanUnloadNowFn>(find(kDllCanUnloadNow));
    getClassObject_ = reinterpret_cast<DllGetClassObjectFn>(find(kDllGetClassObject));
    registerServer_ = reinterpret_cast<DllRegisterServerFn>(find(kDllRegisterServer));
    unregisterServer_ = reinterpret_cast<DllUnregisterServerFn>(find(kDllUnregisterServer));
    if (canUnloadNow_ == nullptr || getClassObject_ == nullptr || registerServer_ == nullptr ||
        unregisterServer_ == nullptr) {
        if (why != nullptr && why->empty()) *why = path + " lacks an export";
        canUnloadNow_ = nullptr;
        getClassObject_ = nullptr;
        registerServer_ = nullptr;
        unregisterServer_ = nullptr;
        dlclose(handle);
        return false;
    }
    handle_ = handle;
    return true;
}

bool CAxLibrary::LoadForClass(const Guid& classId, std::string* why) {
    std::string path;
    if (Failed(LibraryPathOfClass(classId, &path))) {
        if (why != nullptr) *why = "the class " + classId.ToString() + " is not registered";
        return false;
    }
    return Load(path, why);
}

AxResult CAxLibrary::CreateInstance(const Guid& classId, IAxUnknown* outer, const Guid& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Holds the factory's reference for this call only; it is released on every return, while a
    // created object carries its own.
    AxPtr<IAxClassFactory> factory;
    const AxResult got = GetClassObject(classId, IID_IClassFactory, factory.Out());
    if (Failed(got)) return got;
    return factory->CreateInstance(outer, iid, object);
}

AxResult CAxLibrary::CanUnloadNow() {
    return handle_ != nullptr ? canUnloadNow_() : E_UNEXPECTED;
}

AxResult CAxLibrary::GetClassObject(const Guid& classId, const Guid& iid, void** object) {
    if (handle_ == nullptr) {
        if (object != nullptr) *object = nullptr;
        return E_UNEXPECTED;
    }
    return getClassObject_(classId, iid, object);
}

AxResult CAxLibrary::RegisterServer() {
    return handle_ != nullptr ? registerServer_() : E_UNEXPECTED;
}

AxResult CAxLibrary::UnregisterServer() {
    return handle_ != nullptr ? unregisterServer_() : E_UNEXPECTED;
}

AxResult CAxLibrary::Unload() {
    if (handle_ == nullptr) return S_OK;
    // Any answer but S_OK, a failure code included, keeps the library and comes back as S_FALSE.
    if (canUnloadNow_() != S_OK) return S_FALSE;
    dlclose(handle_);
    handle_ = nullptr;
    canUnloadNow_ = nullptr;
    getClassObject_ = nullptr;
    registerServer_ = nullptr;
    unregisterServer_ = nullptr;
    return S_OK;
}

}  // namespace ax::addins::com
