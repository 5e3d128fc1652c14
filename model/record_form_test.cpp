/*
 * Checks token expansion, replacing in the output and the growth of the buffer, first on a form
 * alone and then with a lookup fixture. The plain tests run without a record or with FormRecord,
 * which answers three fixed names, so the expected texts follow from the template. The fixture
 * tests use a real defect and the field definitions of lookup_, which one of them changes before
 * it replaces the label tokens.
 */
#include "model/record_form.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "model/defect.h"
#include "model/record_base.h"
#include "model/lookup_test_fixture.h"

namespace {

using ax::testing::Str;

// A form whose output is the text, as an expansion without tokens leaves it.
void FillForm(CRecordForm& form, const std::string& text) {
    // Tokens survive this step because a null record resolves none of them, though "%%" still
    // shrinks to "%". ASSERT_EQ leaves only this helper on failure, not the test that called it.
    ASSERT_EQ(form.ExpandTemplate(nullptr, text.data(), static_cast<int32_t>(text.size()), nullptr, false),
              kFormDone);
}

// The second case puts the pattern into its own replacement, so a search that looked into inserted
// text would not end. In the last one "50%% X%%" first expands to "50% X%", where the space keeps
// "%X%" from matching.
TEST(RecordFormTest, ReplaceAllFindsTokensIgnoringCaseAndNeverLooksIntoWhatItInserted) {
    struct Case {
        const char* output;
        const char* pattern;
        const char* replacement;
        int32_t result;
        const char* after;
    } cases[] = {
        {"Hello %NAME%!", "%name%", "Ann", kFormDone, "Hello Ann!"},
        {"a%X%b%X%c%X%", "%X%", "[%X%]", kFormDone, "a[%X%]b[%X%]c[%X%]"},
        {"no token here", "%X%", "y", kFormNotFound, "no token here"},
        {"%X%%X%", "%X%", nullptr, kFormDone, ""},
        {"50%% X%%", "%X%", "y", kFormNotFound, "50% X%"},
    };
    for (const Case& c : cases) {
        CRecordForm form;
        FillForm(form, c.output);
        EXPECT_EQ(form.ReplaceAll(c.pattern, c.replacement), c.result) << c.output;
        EXPECT_EQ(Str(form.GetText()), c.after) << c.output;
    }
    // No expansion has run on this form, so it has no buffer at all, which differs from an empty
    // output.
    CRecordForm empty;
    EXPECT_EQ(empty.ReplaceAll("%X%", "y"), kFormNoOutput);
    EXPECT_EQ(empty.AppendChar('a'), kFormNoOutput);
}

TEST(RecordFormTest, TheOutputGrowsInSteps) {
    CRecordForm form;
    // 490 + 3 + 7 = 500 bytes, which still fits the first step of 512.
    FillForm(form, std::string(490, 'a') + "%T%" + std::string(7, 'b'));
    ASSERT_EQ(form.GetOutputLength(), 500);
    EXPECT_EQ(form.GetCapacity(), 512u);
    // The token's 3 bytes become 23, so the length is 520 and the capacity (520 / 512 + 1) * 512 =
    // 1024.
    EXPECT_EQ(form.ReplaceAll("%T%", std::string(23, 'c').c_str()), kFormDone);
    EXPECT_EQ(form.GetOutputLength(), 520);
    EXPECT_EQ(form.GetCapacity(), 1024u);
    EXPECT_EQ(Str(form.GetText()), std::string(490, 'a') + std::string(23, 'c') + std::string(7, 'b'));
}

TEST(RecordFormTest, ExpansionCopiesUnknownTokensAndStopsAtOverlongOnes) {
    CRecordForm form;
    // Covers three endings of a token: doubled percent signs, an unknown name, and a name still
    // open when the template ends.
    const std::string text = "100%% of %Unknown% and %open";
    EXPECT_EQ(form.ExpandTemplate(nullptr, text.data(), static_cast<int32_t>(text.size()), nullptr, false),
              kFormDone);
    EXPECT_EQ(Str(form.GetText()), "100% of %Unknown% and ");
    // The 64th letter exceeds the limit of 63. The same form is used again, so the expected "ok "
    // also shows that an expansion starts afresh.
    const std::string longToken = "ok %" + std::string(64, 'A') + "% rest";
    EXPECT_EQ(form.ExpandTemplate(nullptr, longToken.data(), static_cast<int32_t>(longToken.size()), nullptr,
                                  false),
              kFormTokenTooLong);
    EXPECT_EQ(Str(form.GetText()), "ok ");
}

// A record that knows the fields NOTE and NAME.
class FormRecord : public CItemToTrack {
public:
    // The form passes names already upper-cased, which is how %name% reaches the NAME branch.
    bool GetFieldTextByName(const CAXString& name, CAXString& text, CNVLookup*, int32_t) const override {
        if (name.CompareText("NOTE") == 0) {
            text.Assign("a < b\r\nnext");
            return true;
        }
        if (name.CompareText("NAME") == 0) {
            text.Assign("Ann");
            return true;
        }
        // Three letters are too few for the form's own date tokens, so this name does get through
        // to the record.
        if (name.CompareText("DAT") == 0) {
            text.Assign("record's DAT");
            return true;
        }
        return false;
    }
};

std::string Today(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    return std::string(text, std::strftime(text, sizeof text, format, &local));
}

// %DATLONG% is a long date because only the first four letters count. The cases of 63 and 64
// letters stand on either side of the name limit. The text with a NUL is built with an explicit
// length, as a plain literal would end at that byte.
TEST(RecordFormTest, TokensExpandFromTheFormTheRecordOrStayAsWritten) {
    FormRecord record;
    const struct {
        std::string text;
        bool html;
        int32_t status;
        std::string output;
    } cases[] = {
        {"100%% sure", false, 0, "100% sure"},
        {"%datl%", false, 0, Today("%b %d, %Y")},
        {"%DATLONG% and %DATS%", false, 0, Today("%b %d, %Y") + " and " + Today("%m/%d/%y")},
        {"[%DAT%]", false, 0, "[record's DAT]"},
        {"[%Unknown%]", false, 0, "[%Unknown%]"},
        {"Hi %name%", false, 0, "Hi Ann"},
        {"%NOTE%", true, 0, "a &lt; b<br>\r\nnext"},
        {"%NOTE%", false, 0, "a < b\r\nnext"},
        {std::string("a\0b", 3), false, 0, "ab"},
        {"x%" + std::string(64, 'T') + "%", false, kFormTokenTooLong, "x"},
        {"%" + std::string(63, 'T') + "%", false, 0, "%" + std::string(63, 'T') + "%"},
    };
    for (const auto& c : cases) {
        CRecordForm form;
        EXPECT_EQ(form.ExpandTemplate(&record, c.text.data(), static_cast<int32_t>(c.text.size()), nullptr, c.html),
                  c.status)
            << c.text;
        EXPECT_EQ(Str(form.GetText()), c.output) << c.text;
    }
    CRecordForm empty;
    EXPECT_EQ(empty.AppendText("x"), kFormNoOutput);
    // An empty text is accepted before the buffer is looked at, unlike the "x" above.
    EXPECT_EQ(empty.AppendText(""), 0);
}

class RecordFormLookupTest : public ax::testing::LookupFixture {};

TEST_F(RecordFormLookupTest, RecordValuesAreEscapedInHtmlAndTheirLineBreaksMarked) {
    CDefect defect;
    defect.SetSummary(CAXString("a < b\r\nnext"));
    const std::string text = "[%SUMMARY%]";
    // The same value runs both ways, so only the html flag can account for the difference.
    for (bool html : {false, true}) {
        CRecordForm form;
        ASSERT_EQ(
            form.ExpandTemplate(&defect, text.data(), static_cast<int32_t>(text.size()), &lookup_, html),
            kFormDone);
        EXPECT_EQ(Str(form.GetText()), html ? "[a &lt; b<br>\r\nnext]" : "[a < b\r\nnext]");
    }
}

TEST_F(RecordFormLookupTest, LabelTokensOfActiveCustomFieldsAndOfTheProjectAreReplaced) {
    CAXFieldDefinition* platform = lookup_.m_fieldDefinitions.list->FindByKeys(kDefect, 0, 301);
    platform->m_LongName = "Platform & OS";
    CAXFieldDefinition* urgent = lookup_.m_fieldDefinitions.list->FindByKeys(kDefect, 0, 302);
    // The code is set so that %Z_URG_L% would match if the field were active; being inactive must
    // be the only reason it stays.
    urgent->m_FieldCode = "Z_URG";
    urgent->m_Active = 0;
    const std::string text = "%Z_PLAT_L%/%Z_PLAT_LL%/%Z_URG_L%/%DFUS_L%/%DFLS_L%/%PRIO_L%/%SEVR_L%.";
    for (bool html : {false, true}) {
        CRecordForm form;
        FillForm(form, text);
        // The label tokens went through FillForm as unknown names, and this second pass resolves
        // them.
        lookup_.ReplaceFormLabelTokens(form, html);
        EXPECT_EQ(Str(form.GetText()), std::string("Platform/") +
                                           (html ? "Platform &amp; OS" : "Platform & OS") +
                                           "/%Z_URG_L%/Bug/bug/Urgency/.")
            << "an inactive field's tokens stay; a label the project lacks is empty";
    }
}

}  // namespace
