// The user session's request handlers around its life: log-on through the
// directory server with the start data, log-off, the keep-alive handshake,
// password change, the fetch of change notifications and lookup changes,
// the session's rights, the list and forced time-out of active sessions, and
// the global users of the directory. Registration is safe for concurrent use;
// each handler runs on the session's own thread.
#pragma once

// Installs the handlers of this family with CAXUserSession::RegisterHandler
// (with the rights the server checks). Idempotent.
void RegisterLogonHandlers();
