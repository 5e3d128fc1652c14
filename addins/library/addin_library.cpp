// The add-in library's module: the object map of the three add-in classes,
// their registration, the four exports and the application object that
// lives as long as the library is loaded.
#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

#include "addins/app/axpro_addins_app.h"
#include "addins/app/type_library.h"
#include "addins/component/library.h"
#include "addins/component/module.h"
#include "client/shell/framework/widget_services.h"

using ax::addins::AddInClass;
using ax::addins::AddInClassCreator;
using ax::addins::CAXProAddInsApp;
using namespace ax::addins::com;

namespace ax::addins {
// Whether this library shows its messages, dialogs and help through Qt
// widget services of its own (defined once per library file).
bool AddInLibraryInstallsWidgetServices();
}  // namespace ax::addins

namespace {

using Mode = RegistryScriptKey::Mode;

struct AddInClassInfo {
    AddInClass which;
    const Guid* classId;
    const char* progId;
    const char* name;
    const char* description;  // null: none
    bool programmable;
};

// One class's script: the two ProgID keys and the class id's key below CLSID.
RegistryScript ClassScript(const AddInClassInfo& info) {
    const std::string classId = info.classId->ToString();
    const std::string versioned = std::string(info.progId) + ".1";
    RegistryScriptKey classKey{classId,
                               Mode::ForceRemove,
                               {{"", info.name}},
                               {{"ProgID", Mode::Normal, {{"", versioned}}, {}},
                                {"VersionIndependentProgID", Mode::Normal, {{"", info.progId}}, {}},
                                {"InprocServer32", Mode::Normal, {{"", "%MODULE%"}, {"ThreadingModel", "Apartment"}}, {}},
                                {"TypeLib", Mode::Normal, {{"", ax::addins::LIBID_AXPROADDINSLib.ToString()}}, {}}}};
    if (info.description != nullptr)
        classKey.subKeys.insert(classKey.subKeys.begin(), {"Description", Mode::Normal, {{"", info.description}}, {}});
    if (info.programmable) classKey.subKeys.push_back({"Programmable", Mode::ForceRemove, {}, {}});
    return {
        {versioned, Mode::Normal, {{"", info.name}}, {{"CLSID", Mode::Normal, {{"", classId}}, {}}}},
        {info.progId,
         Mode::Normal,
         {{"", info.name}},
         {{"CLSID", Mode::Normal, {{"", classId}}, {}}, {"CurVer", Mode::Normal, {{"", versioned}}, {}}}},
        {"CLSID", Mode::NoRemove, {}, {classKey}},
    };
}

std::vector<ObjectMapEntry> AddInObjectMap() {
    const AddInClassInfo classes[] = {
        {AddInClass::DevStudio, &ax::addins::CLSID_DevStudioAddIn, ax::addins::kDevStudioAddInProgId,
         "Ambrix Pro Developer Studio Add-In", "Allows access to Ambrix Pro databases from within Visual C++.", false},
        {AddInClass::VB, &ax::addins::CLSID_VBAddIn, ax::addins::kVBAddInProgId, "VBAddIn Class", nullptr, true},
        {AddInClass::DotNet, &ax::addins::CLSID_DotNetAddIn, ax::addins::kDotNetAddInProgId, "DotNetAddIn Class",
         nullptr, true},
    };
    std::vector<ObjectMapEntry> map;
    for (const AddInClassInfo& info : classes)
        map.push_back({*info.classId, info.progId, ClassScript(info), AddInClassCreator(info.which)});
    return map;
}

TypeLibInfo AddInTypeLib() {
    return {ax::addins::LIBID_AXPROADDINSLib,
            1,
            0,
            "AXProAddIns 1.0 Type Library",
            {{ax::addins::IID_IDevStudioAddIn, "IDevStudioAddIn"},
             {ax::addins::IID_IVBAddIn, "IVBAddIn"},
             {ax::addins::IID_IDotNetAddIn, "IDotNetAddIn"}}};
}

// The library's own file, as the loader found it.
std::string ThisLibraryPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ThisLibraryPath), &info) == 0 || info.dli_fname == nullptr) return {};
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved) != nullptr) return resolved;
    return info.dli_fname;
}

// The module and the application object, made when the library is loaded
// and ended when it is unloaded (or at the end of the process).
struct AddInLibraryLife {
    CAxComModule module;
    std::unique_ptr<ax::client::WidgetServices> services;
    std::unique_ptr<CAXProAddInsApp> app;

    AddInLibraryLife() {
        // Linked with its own copy of the client's code, the library has
        // services of its own, which the host's cannot reach.
        if (ax::addins::AddInLibraryInstallsWidgetServices()) {
            services = std::make_unique<ax::client::WidgetServices>();
            services->Install();
        }
        app = std::make_unique<CAXProAddInsApp>();
        module.Init(AddInObjectMap(), ThisLibraryPath(), AddInTypeLib());
        app->InitInstance();
    }
    ~AddInLibraryLife() {
        app->ExitInstance();
        module.Term();
        app.reset();
        services.reset();
    }
};

AddInLibraryLife gAddInLibrary;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) AxResult DllCanUnloadNow() {
    return gAddInLibrary.module.GetLockCount() == 0 ? S_OK : S_FALSE;
}

__attribute__((visibility("default"))) AxResult DllGetClassObject(const Guid& classId, const Guid& iid,
                                                                  void** object) {
    return gAddInLibrary.module.GetClassObject(classId, iid, object);
}

__attribute__((visibility("default"))) AxResult DllRegisterServer() {
    return gAddInLibrary.module.RegisterServer(true);
}

__attribute__((visibility("default"))) AxResult DllUnregisterServer() {
    return gAddInLibrary.module.UnregisterServer(true);
}
}
