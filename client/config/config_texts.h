// Small helpers of the configuration dialogs' texts. User-interface thread only.
#pragma once

#include <functional>
#include <string>

class CDBDoc;
class CRecordLock;

namespace ax::client {

// The text with the project's field labels (the document's, else the open
// one's) in place of its term tokens.
std::string WithTerms(CDBDoc* document, const char* text);

// Whether a dialog may open on the list the document fetched for edit. The
// dialog takes the lock the server named (another session holds the list):
// its holder is shown and the answer is false; so it is without a list, with
// the warning when one is given.
bool EditListReceived(CDBDoc& document, const void* list, CRecordLock* heldBy, const char* missing = nullptr);

// Asks "Changes have been made. Do you want the changes to be saved?" (Yes,
// No, Cancel the default) when a dialog with changes is cancelled; the answer.
int AskToSaveChanges();
// Cancel of a dialog that edits a list: closes at once when nothing
// changed; otherwise asks (AskToSaveChanges): Yes saves, No closes, Cancel
// keeps the dialog open.
void CancelAskingToSave(bool changed, const std::function<void()>& save, const std::function<void()>& close);

}  // namespace ax::client
