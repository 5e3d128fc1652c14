/*
 * Makes the controller for a provider type, configures it and hands it to the document, which then
 * owns it together with the function that deletes it. The type comes from the caller or from the
 * registry.
 */
#include "client/scc/controllers/scc_controller_factory.h"

#include "client/scc/controllers/cmdline_controller.h"
#include "client/scc/settings/scc_local_settings.h"
#include "client/scc/settings/scc_provider.h"
#include "client/shell/document/db_doc.h"

namespace {

void DeleteController(CSCCIControllerBase* controller) {
    delete controller;
}

}  // namespace

std::unique_ptr<CSCCIControllerBase> CreateSccMasterController(int32_t type) {
    if (type == kSccSourceOffSite || type == kSccCvs) return std::make_unique<CSCCIMasterController_CmdLineApi>();
    return nullptr;
}

bool CreateSccController(CDBDoc& document, int32_t type) {
    // The old controller goes before the new one is made, so a type without a controller leaves
    // the document with none.
    document.SetSccController(CDBDoc::SccControllerOwner(nullptr, DeleteController));
    std::unique_ptr<CSCCIControllerBase> controller = CreateSccMasterController(type);
    if (!controller) return false;
    // The settings belong to the controller and stay valid after release(), which moves only the
    // ownership.
    CSccLocalSettings* settings = controller->GetConfigurationController();
    settings->SelectProvider(type, true);
    settings->SetDocument(&document);
    document.SetSccController(CDBDoc::SccControllerOwner(controller.release(), DeleteController));
    return true;
}

bool CreateSccControllerFromRegistry(CDBDoc& document) {
    CSccLocalSettings settings;
    settings.Load(true);
    return CreateSccController(document, settings.GetProviderType());
}
