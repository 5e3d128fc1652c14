/*
 * Pins down the exact texts of the MAPI sender, since they reach administrators unchanged. One
 * test walks through loading, logon and sending on a system without the library; the other calls
 * SetMapiError directly, which needs neither library nor session.
 */
#include "server/services/mail/mapi_mail.h"

#include <gtest/gtest.h>

#include "foundation/values/ax_string_list.h"
#include "server/db/serverdb/mail_queue_records.h"

namespace {

TEST(MAPIMailTest, LoadingFailsWithTheLoadersTextAndNothingCanBeSent) {
    CMAPIMail mapi(false);
    EXPECT_FALSE(mapi.Initialize());
    EXPECT_STREQ(mapi.GetErrorText().GetCString(), "An error occurred loading the MAPI32.DLL library.");
    EXPECT_FALSE(mapi.Logon("", ""));
    CAXMailMessage message;
    // The message has a recipient, so the failure below comes from the missing session and not
    // from an empty recipient list.
    message.AddRecipient("", "ann", 2, 1);
    EXPECT_FALSE(mapi.SendMailMessage(message));
    EXPECT_STREQ(mapi.GetErrorText().GetCString(), "CMAPIMail::SendMailMessage had a NULL MAPI Session pointer");
    CAXStringList profiles;
    EXPECT_FALSE(mapi.GetProfileNames(profiles));
    EXPECT_FALSE(mapi.RequiresInternetAddresses());
    EXPECT_STREQ(mapi.GetName(), "MAPI");
}

TEST(MAPIMailTest, ReturnCodesGiveTheirTexts) {
    CMAPIMail asService(true);
    // Code 19 is the one whose text depends on the constructor's flag, so both settings are
    // checked.
    asService.SetMapiError("MAPISendMail", 19);
    EXPECT_STREQ(asService.GetErrorText().GetCString(),
                 "MAPISendMail return code was 19.  A potential reason is the Ambrix service not being run in an "
                 "account belonging to the Administrator group.  This is necessary for access to the MAPI profile.");
    CMAPIMail program(false);
    program.SetMapiError("MAPILogon", 19);
    EXPECT_STREQ(program.GetErrorText().GetCString(),
                 "MAPILogon return code was 19 (MAPI_E_INVALID_SESSION).  An invalid session handle was used.");
    // 7 has no text of its own, which checks that the number alone is reported.
    program.SetMapiError("MAPILogoff", 7);
    EXPECT_STREQ(program.GetErrorText().GetCString(), "MAPILogoff return code was 7");
    EXPECT_EQ(program.GetErrorCode(), 7);
}

}  // namespace
