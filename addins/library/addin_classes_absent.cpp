// The add-in library without the add-in object classes: they are registered
// but cannot be made (CLASS_E_CLASSNOTAVAILABLE).
#include "addins/app/type_library.h"

namespace ax::addins {

com::ObjectCreator AddInClassCreator(AddInClass) {
    return nullptr;
}

}  // namespace ax::addins
