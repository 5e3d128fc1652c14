// Term tokens replaced through the open project's labels or the defaults, the
// message functions, and the label shortening.
#include "client/shell/document/term_tokens.h"

#include <gtest/gtest.h>

#include "client/shell/document/client_test_fixture.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/services/client_services.h"
#include "messages/ax_logon_messages.h"
#include "model/field_display_name.h"
#include "model/lookup.h"

namespace {

using ax::testing::ClientTest;

class TermTokensTest : public ClientTest {};

// Message texts mix label tokens with printf conversions. The tokens start with a percent sign
// themselves, so they must be replaced before Format reads the text.
TEST_F(TermTokensTest, WithoutAnOpenDatabaseTheDefaultTermsStandInBeforeFormatting) {
    CAXString text("%DFUS_L% number %d does not exist.");
    ax::client::SubstituteOpenTermTokens(text);
    CAXString shown;
    // By now the text is "Defect number %d does not exist.", with one conversion left for 42.
    shown.Format(100, text.GetCString(), 42);
    EXPECT_STREQ(shown.GetCString(), "Defect number 42 does not exist.");

    CAXString all("%DFUP_L%|%DFUM_L%|%DFLS_L%|%DFLP_L%|%DFLM_L%|%SUMM_L%|%TCFG_L%|%REPR_L%");
    ax::client::SubstituteDefaultTerms(all);
    EXPECT_STREQ(all.GetCString(),
                 "Defects|Defect(s)|defect|defects|defect(s)|Summary|Computer Config|Reproduced");

    // Every field label has its default, not only the defect terms.
    CAXString labels("No %CFTB_L% defined.|%STEP_L%|%ENTB_L%:|%HWSW_L%");
    // None of these four tokens is in the built-in table; their texts come from the loop over the
    // model's default labels.
    ax::client::SubstituteDefaultTerms(labels);
    EXPECT_STREQ(labels.GetCString(), "No Custom Fields defined.|Steps to Reproduce|Entered by:|Other Hardware and Software");
}

// Follows a project label along its whole way: from the logon response into the document, from
// there through the host to the message function.
TEST_F(TermTokensTest, AnOpenProjectsLabelsReplaceTheTokens) {
    CDBDoc document;
    auto* lookup = new CAXLookup();
    auto* names = new CFieldDisplayNameList();
    // "Issue" differs from the default "Defect", so the text shown tells which source supplied the
    // label.
    names->Add(new CFieldDisplayName(26001, "Issue"));
    lookup->m_displayNames.Set(names, true);
    CAXRequestLogonResp logon;
    logon.m_payload.lookup.object = lookup;
    document.OpenDocument(7, &logon, nullptr);
    // MessageBoxWithTerms takes no document, so it reaches the labels through the host's open
    // document.
    host_->openDocument = &document;

    ax::client::MessageBoxWithTerms("%DFUS_L% saved.", ax::client::kMbOk | ax::client::kMbIconInformation);
    ASSERT_EQ(services_->boxes.size(), 1u);
    EXPECT_EQ(services_->boxes[0].text, "Issue saved.");
    // The OK button style adds no bits, which is why the type equals the icon alone.
    EXPECT_EQ(services_->boxes[0].type, ax::client::kMbIconInformation);
    // The document is local to this test, so the host must let go of it before the test returns.
    host_->openDocument = nullptr;
}

TEST_F(TermTokensTest, AMissingStringIdIsReportedAndAnswersCancel) {
    // Cancel comes back although the call asked for Yes and No, because the question itself was
    // never shown.
    EXPECT_EQ(ax::client::MessageBoxFromString(31999, ax::client::kMbYesNo), ax::client::kIdCancel);
    ASSERT_EQ(services_->boxes.size(), 1u);
    EXPECT_EQ(services_->boxes[0].text,
              "Error loading string 31999. Please report error to Norvane Software.");
    // The mask leaves just the icon bits, so the check does not depend on the buttons of the
    // warning.
    EXPECT_EQ(services_->boxes[0].type & ax::client::kMbIconMask, ax::client::kMbIconWarning);

    // With an id that exists, the function passes on the button pressed, here the prepared OK.
    services_->AnswerNext(ax::client::kIdOk);
    EXPECT_EQ(ax::client::MessageBoxFromString(2004, ax::client::kMbOk), ax::client::kIdOk);
    // The earlier warning is still in the list of boxes, hence the last one is read.
    EXPECT_EQ(services_->boxes.back().text, "There is not a connection with the server.");
}

TEST_F(TermTokensTest, FitLabelTextEndsForEveryTarget) {
    // One unit per character.
    auto width = [](const std::string& text) { return static_cast<int>(text.size()); };
    // Each step makes the text one character shorter. "Severity" at target 4 passes through
    // "Severi:", "Sever:", "Seve:" and "Sev:", which is still 4 wide, and ends as "Se:". At zero
    // or below, the loop stops at ":" since one character cannot be shortened.
    const struct {
        const char* text;
        int target;
        const char* fitted;
    } cases[] = {
        {"Status:", 10, "Status:"},  // fits already: unchanged
        {"Priority", 8, "Priori:"},  // as wide as the target: shortened
        {"Priority", 7, "Prior:"},
        {"Severity", 4, "Se:"},
        {"Severity", 0, ":"},  // a zero-width target still ends
        {"Severity", -5, ":"},
        {"", 0, ""},
        {"A", 0, "A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ax::client::FitLabelText(width, c.target, c.text), c.fitted)
            << c.text << " in " << c.target;
}

}  // namespace
