// Puts the text and XML import and export dialogs into the client
// (window_installation.h): the document's text export dialog, opened from
// the main menu's "Text File Export..." and from a list window for its own
// kind and selected rows, the main menu's "Text File Import...", and the XML
// export and import dialogs, opened the same ways.
// User-interface thread only.
#pragma once

namespace ax::client {

class WindowInstallation;

void InstallImportExportWindows(WindowInstallation& windows);

}  // namespace ax::client
