// The project options as the web option pages set them, the interval
// choices in seconds, the template and fix-event ids that follow saved
// records, and the passwords that leave only as the unchanged marker.
#include <gtest/gtest.h>

#include <climits>

#include "model/field_value.h"
#include "model/person.h"
#include "model/project_options.h"

namespace {

// The four-letter code of a tag text (first letter in the top byte).
int32_t OptionTag(const char* text) {
    // Unsigned while shifting, because a first letter shifted into the top byte of a signed number
    // could overflow.
    uint32_t code = 0;
    // The cast keeps a char above 127 from spreading its sign over the higher bytes. "NNUM"
    // becomes 0x4E4E554D. The text has to hold at least four characters, since no terminator is
    // looked for.
    for (int i = 0; i < 4; ++i) code = (code << 8) | static_cast<uint8_t>(text[i]);
    return static_cast<int32_t>(code);
}

// One posted field and the answer expected for it.
struct TagCase {
    const char* tag;
    const char* text;
    int32_t result;
};

TEST(ProjectOptionsWebTest, TagsAnswerTakenUnknownOutOfRangeOrEmpty) {
    // The limits of a next number stand side by side: 2147483647 is refused because it could not
    // grow any more, while one less is taken. RPTZ and ZZZZ tell an accepted tag that stores
    // nothing from one that is not known.
    const TagCase cases[] = {
        {"NNUM", "0", CAXDbOptions::kWebTagOutOfRange},
        {"NNUM", "-5", CAXDbOptions::kWebTagOutOfRange},
        {"NNUM", "2147483647", CAXDbOptions::kWebTagOutOfRange},
        {"NNUM", "", CAXDbOptions::kWebTagOutOfRange},
        {"NSEQ", "0", CAXDbOptions::kWebTagOutOfRange},
        {"NNUM", "2147483646", CAXDbOptions::kWebTagTaken},
        {"SMON", "", CAXDbOptions::kWebTagEmpty},
        {"PNAM", "Apollo", CAXDbOptions::kWebTagTaken},
        {"RPTZ", "anything", CAXDbOptions::kWebTagTaken},
        {"ZZZZ", "1", CAXDbOptions::kWebTagUnknown},
    };
    for (const TagCase& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + "=" + c.text);
        CAXDbOptions options;
        // Two different values that no case posts, so a refused tag that wrote to either counter
        // would show up.
        options.m_nextDefectNumber = 77;
        options.m_nextSequenceNumber = 88;
        EXPECT_EQ(options.SetFromWebTag(OptionTag(c.tag), CAXString(c.text)), c.result);
        if (c.result == CAXDbOptions::kWebTagOutOfRange) {
            EXPECT_EQ(options.m_nextDefectNumber, 77);
            EXPECT_EQ(options.m_nextSequenceNumber, 88);
        }
    }
    CAXDbOptions options;
    // The literal 0 also fixes the value of kWebTagTaken, which the table above checks only by
    // name.
    EXPECT_EQ(options.SetFromWebTag(AXFourCC("NNUM"), CAXString("2147483646")), 0);
    EXPECT_EQ(options.m_nextDefectNumber, 2147483646);
    // Switched on first, because only then does the empty text have something to change.
    options.m_sendMail = 1;
    EXPECT_EQ(options.SetFromWebTag(AXFourCC("SMON"), CAXString()), CAXDbOptions::kWebTagEmpty);
    EXPECT_EQ(options.m_sendMail, 0) << "an empty box text switches the option off";
}

TEST(ProjectOptionsWebTest, BoxesChoicesAndIdLists) {
    CAXDbOptions options;
    // Starts at 1, so the 0 below proves that "yes" switched the box off and did not merely leave
    // it alone.
    options.m_importMail = 1;
    options.SetFromWebTag(AXFourCC("IMON"), CAXString("yes"));
    EXPECT_EQ(options.m_importMail, 0) << "only a first character 1 is on";
    options.SetFromWebTag(AXFourCC("IMON"), CAXString("1"));
    EXPECT_EQ(options.m_importMail, 1);
    options.m_returnAddressRule = 1;
    options.SetFromWebTag(AXFourCC("SMRA"), CAXString("7"));
    EXPECT_EQ(options.m_returnAddressRule, 1) << "an unknown choice leaves the option";
    options.SetFromWebTag(AXFourCC("SMRA"), CAXString("2"));
    EXPECT_EQ(options.m_returnAddressRule, 2);
    // The empty piece in the middle and the trailing comma must not become ids. The second id is
    // above 65535, so cutting it to 16 bits would show up as 5.
    options.SetFromWebTag(AXFourCC("ACHR"), CAXString("4,,65541,"));
    ASSERT_EQ(options.GetActualHoursFields().GetCount(), 2);
    // Positions count from 1, so 2 is the last entry.
    EXPECT_EQ(options.GetActualHoursFields().GetValueAt(2), 65541);
}

TEST(ProjectOptionsWebTest, ClearingAPageLeavesOnlyThePostedBoxOn) {
    CAXDbOptions options;
    // All six boxes of page 2 start on, and one of page 3, so that the test sees both what is
    // cleared and what must stay.
    options.m_numberClientDefects = options.m_numberReporterDefects = options.m_numberMailDefects = 1;
    options.m_numberPardellDefects = options.m_numberImportDefects = options.m_numberSoapDefects = 1;
    options.m_sendMail = 1;
    // The same order as for a real post: clear the page first, then apply the tags that came.
    options.ClearWebPageFlags(2);
    options.SetFromWebTag(AXFourCC("DND1"), CAXString("1"));
    EXPECT_EQ(options.m_numberClientDefects, 1);
    for (uint8_t box :
         {options.m_numberReporterDefects, options.m_numberMailDefects, options.m_numberPardellDefects,
          options.m_numberImportDefects, options.m_numberSoapDefects})
        EXPECT_EQ(box, 0);
    EXPECT_EQ(options.m_sendMail, 1) << "page 2 leaves the mail page alone";
}

TEST(ProjectOptionsWebTest, IntervalChoicesInSeconds) {
    CAXDbOptions options;
    // Choice 5 is the last one for style sheets, and 6 is already past that table but inside the
    // other two. Choices 0 and 10 lie outside all three and must give 0.
    const struct {
        int16_t choice;
        int32_t styleSheets, reporter, mail;
    } cases[] = {{1, 10, 10, 300}, {5, 3600, 300, 7200}, {6, 0, 600, 14400},
                 {9, 0, 0, 43200}, {0, 0, 0, 0},         {10, 0, 0, 0}};
    for (const auto& c : cases) {
        // All three options get the same choice, so only the tables can make the results differ.
        options.m_styleSheetLookInterval = options.m_reporterLookInterval = options.m_mailLookInterval =
            c.choice;
        EXPECT_EQ(options.GetStyleSheetScanInterval(), c.styleSheets) << c.choice;
        EXPECT_EQ(options.GetFennickImportInterval(), c.reporter) << c.choice;
        EXPECT_EQ(options.GetMailImportInterval(), c.mail) << c.choice;
    }
}

TEST(ProjectOptionsWebTest, TemplateAndFixEventIdsFollowTheirPairs) {
    CAXDbOptions options;
    options.m_closedTemplateId = 5;
    options.m_notificationTemplateId = 6;
    // The first pair turns 5 into 7 and the second finds that 7. The id 6 is named by no pair and
    // has to stay.
    options.ReplaceEmailTemplateIds({{5, 7}, {7, 9}});
    EXPECT_EQ(options.m_closedTemplateId, 9) << "a later pair moves an id again";
    EXPECT_EQ(options.m_notificationTemplateId, 6);
    options.m_fixEventId = 3;
    // The second pair would match the new -1 if the walk went on after the first hit.
    options.ReplaceFixEventId({{3, -1}, {-1, 12}});
    EXPECT_EQ(options.m_fixEventId, -1) << "only the first matching pair counts";
}

TEST(ProjectOptionsWebTest, SecretsLeaveAsTheMarkerAndTheMarkerKeepsThem) {
    CAXDbOptions stored;
    stored.m_pop3Password = "pop-secret";
    stored.m_brennetPassword = "desk-secret";
    CAXDbOptions sent;
    // Masking works on the copy, since KeepSecretsFrom below needs the stored passwords intact.
    stored.CopyTo(sent);
    sent.MaskSecrets();
    EXPECT_STREQ(sent.m_pop3Password.GetCString(), CNVUser::kUnchangedPassword);
    EXPECT_STREQ(sent.m_brennetPassword.GetCString(), CNVUser::kUnchangedPassword);
    // One password is typed anew and the other still holds the marker, which covers both branches
    // in a single call.
    sent.m_brennetPassword = "typed-new";
    sent.KeepSecretsFrom(stored);
    EXPECT_STREQ(sent.m_pop3Password.GetCString(), "pop-secret");
    EXPECT_STREQ(sent.m_brennetPassword.GetCString(), "typed-new");
    CAXDbOptions none;
    none.MaskSecrets();
    EXPECT_TRUE(none.m_pop3Password.IsEmpty()) << "an empty password stays empty";
}

}  // namespace
