// Small helpers of the configuration dialogs' texts. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "client/shell/document/edit_lock_across_resumption.h"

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

// The question a configuration dialog asks when it is cancelled with changes.
extern const char kChangesMadeQuestion[];
// Asks it (Yes, No, Cancel the default, a warning), then save on Yes and
// drop on No; nothing on Cancel, which keeps the dialog open.
void AskToSaveChangesThen(const std::function<void()>& save, const std::function<void()>& drop);
// Cancel of a dialog that edits a list: closes at once when nothing
// changed; otherwise AskToSaveChangesThen(save, close).
void CancelAskingToSave(bool changed, const std::function<void()>& save, const std::function<void()>& close);

}  // namespace ax::client
