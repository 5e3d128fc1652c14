/*
 * Defines the ids and names that identify the add-in classes to a host, and turns a method name
 * into a call in two steps. DevStudioGetIDOfName looks the name up in the method table and yields
 * a number, which DevStudioInvoke maps to a virtual call on the add-in it is given. Neither step
 * keeps state between calls.
 */
#include "addins/app/type_library.h"

#include <strings.h>

namespace ax::addins {

using com::AxResult;
using com::Guid;

const Guid LIBID_AXPROADDINSLib = Guid::Of("{60D0EE3B-A736-43C2-B329-526EB64724B0}");
const Guid CLSID_DevStudioAddIn = Guid::Of("{A52610BD-EAB7-45E6-B87A-2A56F600C0D6}");
const Guid CLSID_VBAddIn = Guid::Of("{64943E94-4B5A-4BCC-8E28-ED0E8185FA6A}");
const Guid CLSID_DotNetAddIn = Guid::Of("{F1CBC210-F552-4B80-BED9-82F6B2198970}");
const Guid IID_IDevStudioAddIn = Guid::Of("{4C9EEF38-E1A1-4153-8B77-65CDE2FE250A}");
const Guid IID_IVBAddIn = Guid::Of("{52542DAD-9943-4A47-95E9-A7784FFFAABE}");
const Guid IID_IDotNetAddIn = Guid::Of("{7667CF7D-D8F9-4EB3-87DE-C3A2BB1D49F6}");
// The same value as COM's standard IDispatch interface id.
const Guid IID_IAxDispatch = Guid::Of("{00020400-0000-0000-C000-000000000046}");

const char kDevStudioAddInProgId[] = "NorvaneSoftware.AXProAddIns.DevStudioAddIn";
const char kVBAddInProgId[] = "NorvaneSoftware.AXProAddIns.VBAddIn";
const char kDotNetAddInProgId[] = "NorvaneSoftware.AXProAddIns.DotNetAddIn";

// The ids must agree with the cases in DevStudioInvoke. With fewer than eight rows, the rest would
// hold null names, which the lookup would pass to strcasecmp.
const DispatchMethod kDevStudioAddInMethods[8] = {
    {1, "AXProConnectMethod", "Connect to Ambrix Pro server and database."},
    {2, "AXProDisconnectMethod", "Disconnect from Ambrix Pro database and server."},
    {3, "AXProDefectList", "Display defect list."},
    {4, "AXProCreateDefect", "Create a new defect."},
    {5, "AXProTaskList", "Display task list."},
    {6, "AXProAddInOptions", "Edit add-in options."},
    {7, "AXProAbout", "About Ambrix Pro add-in."},
    {8, "AXProCreateTask", "Create a new task."},
};

AxResult DevStudioGetIDOfName(const std::string& name, int32_t* dispatchId) {
    // Checked first because both outcomes below write through the pointer.
    if (dispatchId == nullptr) return com::E_POINTER;
    for (const DispatchMethod& method : kDevStudioAddInMethods) {
        // Case is ignored, so "axproabout" matches the seventh row and yields 7.
        if (strcasecmp(method.name, name.c_str()) == 0) {
            *dispatchId = method.dispatchId;
            return com::S_OK;
        }
    }
    *dispatchId = -1;
    return com::E_INVALIDARG;
}

AxResult DevStudioInvoke(IDevStudioAddIn& addIn, int32_t dispatchId) {
    switch (dispatchId) {
        case 1: return addIn.AXProConnectMethod();
        case 2: return addIn.AXProDisconnectMethod();
        case 3: return addIn.AXProDefectList();
        case 4: return addIn.AXProCreateDefect();
        case 5: return addIn.AXProTaskList();
        case 6: return addIn.AXProAddInOptions();
        case 7: return addIn.AXProAbout();
        case 8: return addIn.AXProCreateTask();
        // The -1 left by a failed lookup also ends here, so no method runs.
        default: return com::E_INVALIDARG;
    }
}

}  // namespace ax::addins
