// What only the shipped library has: its own widget services when it is
// linked with its own copy of the client's code, and, without the library of
// the add-in object classes, classes that are registered but cannot be made
// (CLASS_E_CLASSNOTAVAILABLE).
#include "addins/app/type_library.h"

namespace ax::addins {

bool AddInLibraryInstallsWidgetServices() {
#ifdef AX_ADDIN_OWN_SERVICES
    return true;
#else
    return false;
#endif
}

#ifndef AX_ADDIN_HOST_CLASSES
com::ObjectCreator AddInClassCreator(AddInClass) {
    return nullptr;
}
#endif

}  // namespace ax::addins
