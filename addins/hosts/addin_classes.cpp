// The add-in library's object map takes its three classes from here.
#include "addins/app/type_library.h"
#include "addins/hosts/devstudio_addin.h"
#include "addins/hosts/dotnet_addin.h"
#include "addins/hosts/vb_addin.h"

namespace ax::addins {

com::ObjectCreator AddInClassCreator(AddInClass which) {
    switch (which) {
        case AddInClass::DevStudio: return &com::CAxObject<CDevStudioAddIn>::Create;
        case AddInClass::VB: return &com::CAxObject<CVBAddIn>::Create;
        case AddInClass::DotNet: return &com::CAxObject<CDotNetAddIn>::Create;
    }
    return nullptr;
}

}  // namespace ax::addins
