// Making the document's source-control controller for a provider type: the
// command-line tool controller for SourceOffSite (1) and CVS (5); the other
// providers' controllers (SourceSafe 0, the SCC-API providers 2, 3, 4, 6, 8
// and the own product 7) come with their modules and answer none until then,
// as does -1 (no provider).
// Thread rule: the user-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

class CDBDoc;
class CSCCIControllerBase;

// A new master controller for the type, unconfigured; none for other types.
std::unique_ptr<CSCCIControllerBase> CreateSccMasterController(int32_t type);

// Replaces the document's controller (the old one is deleted first) by one
// for the type, whose settings then select the type (its module path as this
// machine registers it) and point to the document. False when the type has
// no controller (the document then has none).
bool CreateSccController(CDBDoc& document, int32_t type);

// What a new document does: reads the configured provider from the registry
// and makes its controller. Its settings then hold the type and the module;
// whoever needs the whole configuration (the project name, the project's and
// the user's scopes) calls LoadAll(true) on GetConfigurationController().
bool CreateSccControllerFromRegistry(CDBDoc& document);
