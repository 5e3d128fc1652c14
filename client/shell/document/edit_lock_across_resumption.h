// The edit lock of a configuration editor across a resumed session. User-
// interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CDBDoc;
class CRecordLock;

namespace ax::client {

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
    // Whether the current session holds the lock (it took it, or the session
    // it was taken through is still the current one): only then is there a
    // lock to let go when the dialog is cancelled.
    bool Held() const;

private:
    CDBDoc& document_;
    std::string what_;
    Retake retake_;
    // The document's count of resumed sessions when the lock was last held.
    uint32_t resumed_;
};

}  // namespace ax::client
