/*
 * Gives the add-in side's four interface ids their values; an IDE asks for an interface by these,
 * so a changed digit breaks the lookup.
 */
#include "addins/hosts/ide_object_model.h"

namespace ax::addins {

const com::Guid IID_IDSAddIn = com::Guid::Of("{C0002F81-AE2E-11CF-AD07-00A0C9034965}");
const com::Guid IID_IApplicationEvents = com::Guid::Of("{8EA3F900-4A9F-11CF-8E4E-00AA004254C4}");
const com::Guid IID_IVBExtensibility = com::Guid::Of("{289E9AF1-4973-11D1-AE81-00A0C90F26F4}");
const com::Guid IID_IDotNetExtensibility = com::Guid::Of("{B65AD801-ABAF-11D0-BB8B-00A0C90F2744}");

}  // namespace ax::addins
