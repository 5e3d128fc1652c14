// The operation result: the message each code builds, the text shown for the
// configured provider, and the translation of automation and SCC codes.
#include "client/scc/settings/scci_result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/scc/settings/scc_local_settings.h"
#include "client/scc/settings/scc_provider.h"
#include "client/scc/settings/scc_result_mapping.h"
#include "client/shell/document/client_registry.h"
#include "client/shell/document/client_test_fixture.h"
#include "platform/registry/registry.h"

namespace {

using ax::platform::registry::Key;
using ax::platform::registry::Root;

// Returns a std::string copy, taken before the temporary text dies at the end of the statement, so
// EXPECT_EQ compares contents. Null settings stand for no configured provider.
std::string SccShown(const SCCIResult& result, const CSccLocalSettings* settings) {
    return SCCIResult::FormatForProvider(result, settings).GetCString();
}

// Goes through SetResult rather than filling fields, so the message checked is the one SetResult
// builds from the code, the place and the detail.
SCCIResult SccResultOf(int32_t code, int32_t providerCode = 0, const char* where = "", const char* detail = "") {
    SCCIResult result;
    SCCIResult::SetResult(&result, code, providerCode, CAXString(where), detail);
    return result;
}

// Checks the stored message (m_message) and the text FormatForProvider shows separately, because a
// code can have one without a provider being configured.
TEST(SCCIResultTest, MessagesFollowTheCodeAndItsDetail) {
    SCCIResult fresh;
    EXPECT_EQ(SccShown(fresh, nullptr), "") << "success shows nothing";
    // The old text is planted first; without it the empty message below would prove nothing, since
    // a fresh record may already be empty.
    SCCIResult::SetMessage(&fresh, CAXString("old"));
    SCCIResult::BuildMessage(&fresh);
    EXPECT_STREQ(fresh.m_message.GetCString(), "") << "code 0 empties the message";

    EXPECT_STREQ(SccResultOf(4).m_message.GetCString(), "This operation is not support by the current provider.");
    // A detail turns the closing full stop into a colon and follows on its own line; nothing is
    // added after it.
    EXPECT_STREQ(SccResultOf(4, 0, "", "no such verb").m_message.GetCString(),
                 "This operation is not support by the current provider: \nno such verb");
    // Code 9 is the case whose text carries both the place and the provider's code, so -11 must
    // appear here and not 9.
    EXPECT_STREQ(SccResultOf(9, -11, "SCCIController::OpenProject").m_message.GetCString(),
                 "An unknown error has occurred in SCCIController::OpenProject, with a result code of -11. ");
    EXPECT_STREQ(SccResultOf(88).m_message.GetCString(),
                 "The following error was encountered in the ss.ini file. Initialization variable is set to an "
                 "invalid path.");
    // A detail holding a format never becomes one.
    EXPECT_STREQ(SccResultOf(31, 0, "", "%s%n").m_message.GetCString(), "File is not checked out: \n%s%n");

    // Codes without a text of their own keep the caller's message.
    SCCIResult own;
    // The message has to be in the record before SetResult runs, as the check is that code 120
    // leaves it alone.
    SCCIResult::SetMessage(&own, CAXString("pcli says no"));
    SCCIResult::SetResult(&own, 120, 120, CAXString(), "");
    EXPECT_STREQ(own.m_message.GetCString(), "pcli says no");
    EXPECT_EQ(SccShown(own, nullptr), "pcli says no");
    EXPECT_EQ(SccShown(SccResultOf(13, 0, "SCCIController::GetFile"), nullptr),
              "An unknown error has occurred in module SCCIController::GetFile.");
    // A nonzero code may still show nothing, so an empty text does not prove success; m_code does.
    EXPECT_EQ(SccShown(SccResultOf(7), nullptr), "");

    SCCIResult::SetResult(nullptr, 2, 0, CAXString(), "");  // a null record is allowed
    // The text comes from the provider's code, -11, not from the result code, 2.
    EXPECT_STREQ(SccResultOf(2, -11).GetProviderCodeText().GetCString(), "-11");
}

class SCCIResultProviderTest : public ax::testing::ClientTest {
protected:
    // Settings of a provider as the registry names it: the client's values and,
    // for a module provider, its installation.
    std::unique_ptr<CSccLocalSettings> SettingsFor(const char* name, const char* projectName) {
        // Writes the three values first and only then loads them. A later call overwrites the same
        // values, yet settings loaded earlier keep their own: the CVS object is still used below
        // after the PVCS one was made.
        Key client;
        // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and this
        // function returns a pointer.
        EXPECT_EQ(ax::client::CreateClientKey(&client), 0);
        client.WriteString("SCCProviderName", name);
        client.WriteString("SCCProviderDLLPath", "/opt/provider/scc.so");
        client.WriteString("SCCProviderProjectName", projectName);
        auto settings = std::make_unique<CSccLocalSettings>();
        EXPECT_TRUE(settings->Load(true));
        return settings;
    }
};

TEST_F(SCCIResultProviderTest, TextsShownNameTheConfiguredProvider) {
    const SCCIResult noPaths = SccResultOf(116);
    const std::string otherText =
        "You have not configured any project paths. Go to the Project Paths tab in the Configure SCC Integration "
        "dialog to do this.";
    EXPECT_EQ(SccShown(noPaths, nullptr), otherText);
    const auto cvs = SettingsFor("CVS", "/home/u/wc");
    // CVS gets the same text as no provider at all; the PVCS settings below change it for the same
    // code 116.
    EXPECT_EQ(SccShown(noPaths, cvs.get()), otherText);
    const auto pvcs = SettingsFor("PVCS Source Control", "/proj/sub?db");
    EXPECT_EQ(SccShown(noPaths, pvcs.get()),
              "Unable to read project path list, or provider database does not contain any projects.");

    EXPECT_EQ(SccShown(SccResultOf(100), cvs.get()),
              "Unable to properly initialize CVS provider. Please check that it is installed and configured "
              "properly.");
    // Both spaces before "project" belong to the expected text; tidying the literal makes the
    // check fail.
    EXPECT_EQ(SccShown(SccResultOf(107), cvs.get()),
              "Could not open the  project in the CVS provider because of an invalid password.");
    // Here the detail is followed by a full stop, unlike code 4, whose text ends with the detail
    // itself.
    EXPECT_EQ(SccShown(SccResultOf(114, 0, "", "no such file"), cvs.get()),
              "The provider Dll, /opt/provider/scc.so could not be loaded: \nno such file.");
    // For this code the configured project name is what appears as the repository root.
    EXPECT_EQ(SccShown(SccResultOf(121), cvs.get()),
              "Unable to find the repository root, /home/u/wc. Please make sure you have setup a repository root "
              "in the SCCI Configuration dialog.");
    // PVCS names the project by its location and its display path.
    EXPECT_EQ(SccShown(SccResultOf(103), pvcs.get()),
              "The \\proj/sub project in the PVCS Source Control provider could not be opened.");
    const auto perforce = SettingsFor("Perforce SCM", "//depot");
    SCCIResult p4 = SccResultOf(103, 0, "", "");
    // Set after the result so that it is the final message. Code 103 then quotes it for Perforce,
    // where PVCS above named the project instead.
    SCCIResult::SetMessage(&p4, CAXString("no server"));
    EXPECT_EQ(SccShown(p4, perforce.get()),
              "Unable to use the Perforce integration because of the following Perforce error:\n\nno server");
}

TEST(SccResultMappingTest, AutomationAndSccCodesBecomeResults) {
    struct Automation {
        uint32_t hr;
        const char* where;
        int32_t code;
    };
    // The place matters as well as the code: 0x8004D117 becomes 105 from OpenProject but 8 from
    // GetFile. The last row, 0x8004FFFF, ends as the unknown error, 9.
    for (const Automation& c : {Automation{0, "", 0}, Automation{0x8004D117u, "SCCIController::OpenProject", 105},
                                Automation{0x8004D117u, "SCCIController::GetFile", 8},
                                Automation{0x80040154u, "", 10}, Automation{0x8004D68Fu, "", 32},
                                Automation{0x8004D757u, "", SCCIResult::kPinnedFile},
                                Automation{0x8004FFFFu, "", 9}}) {
        SCCIResult result;
        TranslateAutomationResult(&result, c.hr, CAXString(c.where));
        EXPECT_EQ(result.m_code, c.code) << std::hex << c.hr;
        // The record keeps the code as a signed number, negative for values such as 0x8004D117, so
        // it is cast back before comparing.
        EXPECT_EQ(uint32_t(result.m_providerCode), c.hr);
    }
    SCCIResult pinned;
    TranslateAutomationResult(&pinned, 0x8004D757u, CAXString());
    EXPECT_EQ(SccShown(pinned, nullptr), "Cannot Check Out file because it is pinned in Visual SourceSafe");

    struct Scc {
        int32_t code;
        int32_t result;
        int32_t provider;
    };
    // Codes 0 and 2 both become success with provider code 0, so the 2 is not kept. The other rows
    // keep their code: 4 gives result 1 and provider code 4, and -99 gives the unknown error, 9,
    // with -99.
    for (const Scc& c : {Scc{0, 0, 0}, Scc{2, 0, 0}, Scc{4, 1, 4}, Scc{-1, 100, -1}, Scc{-11, 32, -11},
                         Scc{-14, 4, -14}, Scc{-1000, 114, -1000}, Scc{-1001, 115, -1001}, Scc{-99, 9, -99}}) {
        // A new record for every row, since a message left by one translation could survive into
        // the next.
        SCCIResult result;
        TranslateSccResult(&result, c.code, CAXString("SCCIController::GetFile"), CAXString("said"));
        EXPECT_EQ(result.m_code, c.result) << c.code;
        EXPECT_EQ(result.m_providerCode, c.provider) << c.code;
    }
    // A message that a tool's own error put there survives the translation.
    SCCIResult kept;
    // Starts from a failure with its own message; the translation must replace the code 119 by 32
    // and leave the text.
    SCCIResult::SetResult(&kept, 119, 0, CAXString(), "");
    SCCIResult::SetMessage(&kept, CAXString("pcli: no such project"));
    TranslateSccResult(&kept, -11, CAXString("SCCIController::GetFile"), CAXString());
    EXPECT_EQ(kept.m_code, 32);
    EXPECT_STREQ(kept.m_message.GetCString(), "pcli: no such project");

    // Null records have nothing to compare; the test passes when both calls simply return.
    TranslateAutomationResult(nullptr, 0x80004005u, CAXString());
    TranslateSccResult(nullptr, -1, CAXString(), CAXString());
}

}  // namespace
