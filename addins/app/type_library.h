// The add-in library's classes and interfaces as its hosts know them: the
// type library AXPROADDINSLib 1.0 with three creatable classes, one per IDE
// host, each with a dual default interface:
//
//   class           ProgID (version-independent; ".1" the versioned one)   interface
//   DevStudioAddIn  NorvaneSoftware.AXProAddIns.DevStudioAddIn             IDevStudioAddIn
//   VBAddIn         NorvaneSoftware.AXProAddIns.VBAddIn                    IVBAddIn
//   DotNetAddIn     NorvaneSoftware.AXProAddIns.DotNetAddIn                IDotNetAddIn
//
// DevStudioAddIn and VBAddIn may be aggregated; DotNetAddIn refuses an outer
// object with CLASS_E_NOAGGREGATION.
//
// "Dual" here: the interface's operations are virtual slots, and the same
// operations are reachable by name through IAxDispatch (what a host that
// knows only a method's name, such as a command bound to it, calls).
//
// The add-in object classes are built outside this folder; the library's
// object map takes their creators from AddInClassCreator (below).
#pragma once

#include <cstdint>
#include <string>

#include "addins/component/component.h"

namespace ax::addins {

// The fixed ids.
extern const com::Guid LIBID_AXPROADDINSLib;
extern const com::Guid CLSID_DevStudioAddIn;
extern const com::Guid CLSID_VBAddIn;
extern const com::Guid CLSID_DotNetAddIn;
extern const com::Guid IID_IDevStudioAddIn;
extern const com::Guid IID_IVBAddIn;
extern const com::Guid IID_IDotNetAddIn;
extern const com::Guid IID_IAxDispatch;  // {00020400-0000-0000-C000-000000000046}

extern const char kDevStudioAddInProgId[];  // "NorvaneSoftware.AXProAddIns.DevStudioAddIn"
extern const char kVBAddInProgId[];         // "NorvaneSoftware.AXProAddIns.VBAddIn"
extern const char kDotNetAddInProgId[];     // "NorvaneSoftware.AXProAddIns.DotNetAddIn"

// Operations reachable by name. Methods take no arguments.
class IAxDispatch : public com::IAxUnknown {
public:
    // The dispatch id of a method name (compared without regard to case);
    // E_INVALIDARG (and *dispatchId -1) for a name the interface lacks.
    virtual com::AxResult GetIDOfName(const std::string& name, int32_t* dispatchId) = 0;
    // Calls the method with that dispatch id; E_INVALIDARG for an unknown id.
    virtual com::AxResult Invoke(int32_t dispatchId) = 0;
};

// The Developer Studio add-in's methods, slots in dispatch-id order.
class IDevStudioAddIn : public IAxDispatch {
public:
    virtual com::AxResult AXProConnectMethod() = 0;     // 1
    virtual com::AxResult AXProDisconnectMethod() = 0;  // 2
    virtual com::AxResult AXProDefectList() = 0;        // 3
    virtual com::AxResult AXProCreateDefect() = 0;      // 4
    virtual com::AxResult AXProTaskList() = 0;          // 5
    virtual com::AxResult AXProAddInOptions() = 0;      // 6
    virtual com::AxResult AXProAbout() = 0;             // 7
    virtual com::AxResult AXProCreateTask() = 0;        // 8
};

// The VB6 and .NET add-ins have no methods of their own.
class IVBAddIn : public IAxDispatch {};
class IDotNetAddIn : public IAxDispatch {};

// One method of IDevStudioAddIn as the type library describes it.
struct DispatchMethod {
    int32_t dispatchId;
    const char* name;
    const char* helpString;
};
// The eight methods in slot order (dispatch ids 1 to 8).
extern const DispatchMethod kDevStudioAddInMethods[8];

// Dispatch for IDevStudioAddIn over its slots: GetIDOfName from
// kDevStudioAddInMethods, Invoke calling the slot of the id.
com::AxResult DevStudioGetIDOfName(const std::string& name, int32_t* dispatchId);
com::AxResult DevStudioInvoke(IDevStudioAddIn& addIn, int32_t dispatchId);

// The three classes in object-map order.
enum class AddInClass : int32_t { DevStudio = 0, VB = 1, DotNet = 2 };

// The creator of a class (com::CAxObject<Impl>::Create), or null while the
// class is not built. The library of the add-in object classes defines it;
// where that library is not linked, the add-in library itself answers null
// for every class, and its test library defines test classes instead.
com::ObjectCreator AddInClassCreator(AddInClass which);

}  // namespace ax::addins
