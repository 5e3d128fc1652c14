/*
 * Supplies configuration dialogs with finished texts, a check before a list is opened for editing,
 * and the question about unsaved changes. The functions keep no state: the outcome is a return
 * value or a call to one of the caller's callbacks, made before the function returns.
 */
#include "client/config/config_texts.h"

#include <memory>
#include <utility>

#include "client/shell/document/db_doc.h"
#include "client/shell/document/document_dialogs.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_string.h"
#include "model/record_lock.h"

namespace ax::client {

std::string WithTerms(CDBDoc* document, const char* text) {
    CAXString s(text);
    if (document != nullptr)
        SubstituteTermTokens(document, s);
    else
        SubstituteOpenTermTokens(s);
    // The length is passed along, so the copy does not depend on where a zero byte stands.
    return std::string(s.GetCString(), static_cast<size_t>(s.GetLength()));
}

bool EditListReceived(CDBDoc& document, const void* list, CRecordLock* heldBy, const char* missing) {
    // Taking ownership first frees the lock on every way out. A lock refuses the list even when a
    // list came with it.
    std::unique_ptr<CRecordLock> lock(heldBy);
    if (lock != nullptr) {
        DocumentDialogs().ShowLockHolder(document, *lock);
        return false;
    }
    if (list != nullptr) return true;
    if (missing != nullptr) ShowWarning(missing);
    return false;
}

const char kChangesMadeQuestion[] = "Changes have been made.\r\nDo you want the changes to be saved?";

void AskToSaveChangesThen(const std::function<void()>& save, const std::function<void()>& drop) {
    switch (ShowMessage(kChangesMadeQuestion, kMbYesNoCancel | kMbIconWarning | kMbDefButton3)) {
        case kIdYes: save(); return;
        case kIdNo: drop(); return;
        default: return;
    }
}

void CancelAskingToSave(bool changed, const std::function<void()>& save, const std::function<void()>& close) {
    if (!changed) {
        close();
        return;
    }
    AskToSaveChangesThen(save, close);
}

}  // namespace ax::client
