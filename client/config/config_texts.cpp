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
    return std::string(s.GetCString(), static_cast<size_t>(s.GetLength()));
}

bool EditListReceived(CDBDoc& document, const void* list, CRecordLock* heldBy, const char* missing) {
    std::unique_ptr<CRecordLock> lock(heldBy);
    if (lock != nullptr) {
        DocumentDialogs().ShowLockHolder(document, *lock);
        return false;
    }
    if (list != nullptr) return true;
    if (missing != nullptr) ShowWarning(missing);
    return false;
}

EditLockAcrossResumption::EditLockAcrossResumption(CDBDoc& document, std::string what, Retake retake)
    : document_(document), what_(std::move(what)), retake_(std::move(retake)),
      resumed_(document.SessionsResumed()) {}

EditLockAcrossResumption::~EditLockAcrossResumption() = default;

bool EditLockAcrossResumption::MaySave() {
    if (!document_.IsConnectionLost()) document_.SendHandshake();
    if (document_.IsConnectionLost()) document_.ResumeLostSession(true);
    std::string why;
    if (document_.IsConnectionLost()) {
        why = "the connection to the server is lost";
    } else if (document_.SessionsResumed() == resumed_) {
        return true;
    } else {
        std::unique_ptr<CRecordLock> holder;
        const bool given = retake_(&holder);
        if (given && holder == nullptr) {
            resumed_ = document_.SessionsResumed();
            return true;
        }
        why = "the connection to the server was lost while this dialog was open, and ";
        why += holder != nullptr
                   ? document_.UserNameForTexts(holder->m_userId) + " has been editing " + what_ + " since"
                   : "the server did not give " + what_ + " for editing again";
    }
    ShowWarning("Your changes to " + what_ + " were not saved: " + why +
                ". They are still in this dialog: press OK again later, or Cancel to drop them.");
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
