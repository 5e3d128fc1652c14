// Small helpers of the configuration dialogs' texts. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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

// A configuration dialog edits under the edit lock its session took when it
// opened. A client that logged on again meanwhile (the connection went, the
// server restarted) lost that lock with the old session: at OK the dialog
// takes it again through the new session (retake: the dialog's own request
// for editing; true when the server gave the object for editing, with
// *holder set when another session holds the lock) before anything is
// saved. A connection that went unnoticed is found out first (a handshake)
// and the session resumed. MaySave answers false, after telling the user
// that the changes to what ("the custom fields") were not saved and why,
// when the lock is not this session's: the dialog then stays open with the
// changes, and OK tries again.
class EditLockAcrossResumption {
public:
    using Retake = std::function<bool(std::unique_ptr<CRecordLock>* holder)>;
    EditLockAcrossResumption(CDBDoc& document, std::string what, Retake retake);
    ~EditLockAcrossResumption();
    bool MaySave();

private:
    CDBDoc& document_;
    std::string what_;
    Retake retake_;
    // The document's count of resumed sessions when the lock was last held.
    uint32_t resumed_;
};

// The question a configuration dialog asks when it is cancelled with changes.
extern const char kChangesMadeQuestion[];
// Asks it (Yes, No, Cancel the default, a warning), then save on Yes and
// drop on No; nothing on Cancel, which keeps the dialog open.
void AskToSaveChangesThen(const std::function<void()>& save, const std::function<void()>& drop);
// Cancel of a dialog that edits a list: closes at once when nothing
// changed; otherwise AskToSaveChangesThen(save, close).
void CancelAskingToSave(bool changed, const std::function<void()>& save, const std::function<void()>& close);

}  // namespace ax::client
