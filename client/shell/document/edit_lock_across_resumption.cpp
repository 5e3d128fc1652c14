/*
 * Decides whether a configuration dialog may still save, by comparing the document's count of
 * resumed sessions with the count kept in resumed_. An equal count on a live connection means that
 * the session holding the lock is still current. A different count makes MaySave() ask for the
 * lock through the retake callback, and Held() makes the same comparison without contacting the
 * server.
 */
#include "client/shell/document/edit_lock_across_resumption.h"

#include <utility>

#include "client/shell/document/db_doc.h"
#include "client/shell/services/client_services.h"
#include "model/record_lock.h"

namespace ax::client {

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
            // The new count is kept so that later calls accept this session. With 0 at opening and
            // 1 after a resumption, the lock is requested once; resumed_ becomes 1 and the next OK
            // passes directly.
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

bool EditLockAcrossResumption::Held() const {
    return !document_.IsConnectionLost() && document_.SessionsResumed() == resumed_;
}

}  // namespace ax::client
