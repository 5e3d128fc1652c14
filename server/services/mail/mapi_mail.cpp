/*
 * Answers the sender's operations on a system without the MAPI library. Initialize fails through
 * ThrowIfNull, so m_loaded stays false, Logon then reports the same loading text, and m_session
 * stays 0, which makes SendMailMessage fail with its own text. SetMapiError turns a return code
 * into the kept error text.
 */
#include "server/services/mail/mapi_mail.h"

#include "foundation/values/ax_string_list.h"
#include "server/db/serverdb/mail_queue_records.h"

CMAPIMail::CMAPIMail(bool service) : m_service(service ? 1 : 0) {}

CMAPIMail::~CMAPIMail() = default;

bool CMAPIMail::Initialize() {
    ClearError();
    try {
        // The library cannot be found on this system.
        const void* library = nullptr;
        // ThrowIfNull sets the text before it throws, so the catch below has only to return false.
        ThrowIfNull(library, kLoadFailedText);
        m_loaded = true;
        return true;
    } catch (int) {
        return false;
    }
}

bool CMAPIMail::Logon(const char*, const char*) {
    ClearError();
    // A session that is still open is closed first, so that a new logon cannot lose its handle.
    if (m_session != 0 && !Logoff()) return false;
    if (!m_loaded) {
        SetError(kLoadFailedText, 0);
        return false;
    }
    SetMapiError("MAPILogon", 2);
    return false;
}

bool CMAPIMail::Logoff() {
    ClearError();
    m_session = 0;
    return true;
}

bool CMAPIMail::SendMailMessage(CAXMailMessage&) {
    ClearError();
    if (m_session == 0) {
        SetError("CMAPIMail::SendMailMessage had a NULL MAPI Session pointer", 0);
        return false;
    }
    return false;
}

bool CMAPIMail::GetProfileNames(CAXStringList& names) {
    // The list is emptied before the failure is returned, so a caller that ignores the result sees
    // no names from an earlier call.
    names.DeleteAll();
    return false;
}

bool CMAPIMail::GetDefaultProfileName(CAXString& name) {
    name.Empty();
    return false;
}

void CMAPIMail::SetMapiError(const char* function, int32_t code) {
    CAXString text(function);
    text.Append(" return code was ");
    text.AppendInt(code);
    switch (code) {
        case 1: text.Append(" (MAPI_E_USER_ABORT).  The user canceled the action from a dialog box."); break;
        case 2: text.Append(" (MAPI_E_FAILURE).  One or more unspecified errors occurred."); break;
        case 3: text.Append(" (MAPI_E_LOGIN_FAILURE)."); break;
        case 5: text.Append(" (MAPI_E_INSUFFICIENT_MEMORY).  There was insufficient memory to proceed."); break;
        case 8:
            text.Append(" (MAPI_E_TOO_MANY_SESSIONS).  There are too many MAPI sessions open simultaneously.");
            break;
        case 10: text.Append(" (MAPI_E_TOO_MANY_RECIPIENTS).  There were too many recipients."); break;
        case 14:
            text.Append(" (MAPI_E_UNKNOWN_RECIPIENT).  A recipient did not appear in the address list.");
            break;
        case 15: text.Append(" (MAPI_E_BAD_RECIPTYPE)."); break;
        case 18: text.Append(" (MAPI_E_TEXT_TOO_LARGE).  The text in the message was too large."); break;
        case 19:
            // For a service, code 19 gets advice about the account in place of the symbolic name;
            // the text starts with a full stop because it follows the number directly.
            if (m_service != 0)
                text.Append(
                    ".  A potential reason is the Ambrix service not being run in an account belonging to the "
                    "Administrator group.  This is necessary for access to the MAPI profile.");
            else
                text.Append(" (MAPI_E_INVALID_SESSION).  An invalid session handle was used.");
            break;
        case 21: text.Append(" (MAPI_E_AMBIGUOUS_RECIPIENT)."); break;
        case 25:
            text.Append(
                " (MAPI_E_INVALID_RECIPS).  One or more recipients were invalid or did not resolve to any "
                "address.");
            break;
        // A code without a case keeps the bare sentence: 7 for MAPILogoff gives "MAPILogoff return
        // code was 7".
        default: break;
    }
    SetError(text.GetCString(), code);
}
