// The MAPI mail sender. The mail system it binds to at run time exists only
// on Windows: here loading it always fails with the loader's own text, so a
// MAPI send run fails at its start and the maintenance thread tries again
// later, and the admin utility lists no profiles. The rest of the sender (its
// error texts, its session handling) stands as it would with the library.
// One thread at a time per object.
#pragma once

#include <cstdint>

#include "foundation/values/ax_string.h"
#include "server/services/mail/mail_server.h"

class CAXStringList;

class CMAPIMail : public CAXMailServer {
public:
    static constexpr const char* kLoadFailedText = "An error occurred loading the MAPI32.DLL library.";

    // service: the server runs as a service (changes the text of code 19).
    explicit CMAPIMail(bool service);
    ~CMAPIMail() override;

    // Loads the mail library and initialises it; false with the error text set.
    bool Initialize();
    // Opens a MAPI session (the default profile when profile is empty); false with the error text set.
    bool Logon(const char* profile, const char* password);
    // True when no session is left open without error.
    bool Logoff();
    // True when the message was handed over or no recipient could be
    // resolved; false with the error text and code set.
    bool SendMailMessage(CAXMailMessage& message) override;
    bool RequiresInternetAddresses() override { return false; }
    const char* GetName() override { return "MAPI"; }
    // The machine's profiles (at most 20); false when they cannot be read.
    bool GetProfileNames(CAXStringList& names);
    // The default profile's name; false when there is none.
    bool GetDefaultProfileName(CAXString& name);
    // The error text for a MAPI function's return code.
    void SetMapiError(const char* function, int32_t code);

private:
    uint8_t m_service = 0;
    bool m_loaded = false;
    uint32_t m_session = 0;
};
