/*
 * Tests the options through their wire bytes, their array setters and the results of their checks.
 * The wire tests compare single members after a round trip and also exact bytes, counted from the
 * end of the record because the record closes with parts of known size. The validation tests run
 * tables of cases, each on fresh options, so the defaults of the class take part in the expected
 * results. No state is shared between tests.
 */
#include "model/project_options.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/values/ax_req_buffer.h"
#include "model/email_template.h"
#include "testing/wire.h"

namespace {

using ax::testing::RoundTrips;
using ax::testing::WrittenBody;

// The caller owns the returned array. It is meant to go straight into one of the setters, which
// takes it over; otherwise it would leak.
CAdvDynamicArray* Ids(std::initializer_list<int32_t> values) {
    auto* ids = new CAdvDynamicArray(4);
    for (int32_t value : values) ids->AppendValue(value);
    return ids;
}

// The values differ from the defaults, because a member lost on the way would otherwise still
// compare equal. The SOAP numbering switch, for instance, is 1 by default and is set to 0 here.
TEST(ProjectOptionsTest, RoundTripsMemberByMember) {
    CAXDbOptions options;
    options.m_projectName = "Payroll";
    options.m_creationDate.SetDateTime(2026, 12, 14, 9, 30, 0);
    options.m_pop3Password = "secret";
    options.m_returnAddressRule = 2;
    // The largest int32_t, which would not survive a narrower field.
    options.m_nextDefectNumber = 2147483647;
    options.m_brennetPort = 5150;
    options.m_numberSoapDefects = 0;
    options.m_webReplaceGraphics = 0;
    options.m_reporterAckTemplateId = 12;
    // The first id is 3 * 65536 + 301 = 196909, too large for 16 bits, so an array that cut its
    // items short would be noticed.
    options.SetActualHoursFields(Ids({(3 << 16) | 301, 7}));
    options.SetEstimatedHoursFields(Ids({9}));

    CAXDbOptions copy;
    EXPECT_TRUE(RoundTrips(options, copy));
    EXPECT_STREQ(copy.m_projectName.GetCString(), "Payroll");
    EXPECT_EQ(copy.m_creationDate.GetYear(), 2026);
    EXPECT_STREQ(copy.m_pop3Password.GetCString(), "secret");
    EXPECT_EQ(copy.m_returnAddressRule, 2);
    EXPECT_EQ(copy.m_numberSoapDefects, 0);
    EXPECT_EQ(copy.m_reporterAckTemplateId, 12);
    // GetValueAt counts from 1, so this is the first id appended.
    EXPECT_EQ(copy.GetActualHoursFields().GetValueAt(1), (3 << 16) | 301);
    EXPECT_EQ(copy.GetEstimatedHoursFields().GetCount(), 1);
    // This array was never set; it must arrive as an empty array.
    EXPECT_EQ(copy.GetPardellNoScriptFields().GetCount(), 0);

    CAXDbOptions viaCopyTo;
    options.CopyTo(viaCopyTo);
    // Comparing the written bytes covers every member on the wire, including those not checked by
    // name above.
    EXPECT_EQ(WrittenBody(viaCopyTo), WrittenBody(options));
}

TEST(ProjectOptionsTest, DefaultsAndEmptyArraysOnTheWire) {
    const std::vector<uint8_t> body = WrittenBody(CAXDbOptions());
    // The largest file of the public submission page closes the record: 1024 KB.
    ASSERT_GE(body.size(), 28u);
    // Integers are stored with the low byte first: 1024 is 0x0400, hence 0, 4, 0, 0.
    EXPECT_EQ(std::vector<uint8_t>(body.end() - 4, body.end()), (std::vector<uint8_t>{0, 4, 0, 0}));
    // The three empty id arrays before it: item size 4, count 0.
    const std::vector<uint8_t> emptyArray = {4, 0, 0, 0, 0, 0, 0, 0};
    // The arrays start 28, 20 and 12 bytes before the end: three times 8 bytes, followed by the 4
    // bytes of the attachment limit. A new field at the end of the record would move all these
    // offsets.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(std::equal(emptyArray.begin(), emptyArray.end(), body.end() - 28 + i * 8)) << i;
    // The five template ids before them: 7, 3, 1, 1, 1.
    const std::vector<uint8_t> templates = {7, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // Five ids of 4 bytes are 20, which added to the 28 bytes behind them gives 48.
    EXPECT_TRUE(std::equal(templates.begin(), templates.end(), body.end() - 48));
    // Project name and description empty, the date not set.
    EXPECT_EQ(std::vector<uint8_t>(body.begin(), body.begin() + 9),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(RoundTrips(CAXDbOptions()));
}

TEST(ProjectOptionsTest, SettersTakeArraysAndNullGivesAnEmptyOne) {
    CAXDbOptions options;
    options.SetPardellNoScriptFields(Ids({1, 2}));
    EXPECT_EQ(options.GetPardellNoScriptFields().GetCount(), 2);
    // The array of two ids is deleted here, and the getter must still have an array to refer to.
    options.SetPardellNoScriptFields(nullptr);
    EXPECT_EQ(options.GetPardellNoScriptFields().GetCount(), 0);
}

TEST(ProjectOptionsTest, DamagedIdArrayIsRefused) {
    CAXReqBuffer buffer;
    CAXDbOptions().WriteToBuffer(buffer);
    // Cut the last array to its item size and a count it does not hold.
    buffer.SetPosition(buffer.GetLength() - 8);
    // The array now claims 4 items of 4 bytes, 16 in all, while only the 4 bytes holding 1000
    // follow. The read has to fail.
    buffer.WriteInt(4).WriteInt(1000);
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    CAXDbOptions read;
    // One id is put in beforehand, so the count of 0 at the end shows that the old array was
    // replaced and not merely left alone.
    read.SetEstimatedHoursFields(Ids({5}));
    EXPECT_FALSE(read.ReadFromBuffer(buffer));
    EXPECT_EQ(read.GetEstimatedHoursFields().GetCount(), 0);
}

// The cases take both limits and the values just outside them. In the pair 61 and 0 both times are
// wrong, which fixes that the initial wait is reported first and alone.
TEST(ProjectOptionsTest, WaitTimesMustLieBetweenOneAndSixty) {
    const struct {
        int16_t initial, other;
        const char* expected;
    } cases[] = {
        {1, 60, ""},
        {0, 20, "The time to wait for initial connection response must be between 1 and 60."},
        {61, 0, "The time to wait for initial connection response must be between 1 and 60."},
        {60, 61, "The time to wait for other connection responses must be between 1 and 60."},
        {5, 0, "The time to wait for other connection responses must be between 1 and 60."},
    };
    for (const auto& c : cases) {
        CAXDbOptions options;
        options.m_mailInitialWait = c.initial;
        options.m_mailOtherWait = c.other;
        // Starts with old text because this check, unlike the template checks, clears it even when
        // it passes.
        CAXString text("old");
        // An empty expected text also marks the case as one that must pass.
        EXPECT_EQ(options.ValidateConnectionWaitTimes(text), *c.expected == '\0')
            << c.initial << "/" << c.other;
        EXPECT_STREQ(text.GetCString(), c.expected);
    }
}

TEST(ProjectOptionsTest, TemplateChecksApplyOnlyWhileTheirSwitchesAreOn) {
    CEmailTemplateBaseList templates;
    // The list holds 1 and 3, the default ids of all template options except the closed one, which
    // is 7. The case for the closed template can therefore fail without setting an id.
    for (int32_t id : {1, 3}) {
        auto* item = new CEmailTemplateBase();
        item->m_recordId = id;
        templates.AddItem(item);
    }
    using Check = bool (CAXDbOptions::*)(CAXString&, const CEmailTemplateBaseList*) const;
    const struct {
        const char* name;
        // Lambdas without captures convert to this plain function pointer. Each changes only what
        // its case is about and leaves the rest at the defaults.
        void (*configure)(CAXDbOptions&);
        Check check;
        bool passes;
    } cases[] = {
        {"mail off: no notification checks",
         [](CAXDbOptions& o) {
             // Both ids are unusable, yet with mail off the notification check must pass; the
             // closed id is left to the next case.
             o.m_sendMail = 0;
             o.m_sendClosedMail = 1;
             o.m_notificationTemplateId = -1;
             o.m_closedTemplateId = 0;
         },
         &CAXDbOptions::ValidateNotificationAckTemplate, true},
        {"mail off: closed",
         [](CAXDbOptions& o) {
             o.m_sendClosedMail = 1;
             o.m_closedTemplateId = 0;
         },
         &CAXDbOptions::ValidateClosedAckTemplate, true},
        {"notification -1",
         [](CAXDbOptions& o) {
             o.m_sendMail = 1;
             o.m_notificationTemplateId = -1;
         },
         &CAXDbOptions::ValidateNotificationAckTemplate, false},
        {"notification not in list",
         [](CAXDbOptions& o) {
             o.m_sendMail = 1;
             o.m_notificationTemplateId = 9;
         },
         &CAXDbOptions::ValidateNotificationAckTemplate, false},
        {"closed 7 not in list",
         [](CAXDbOptions& o) {
             o.m_sendMail = 1;
             o.m_sendClosedMail = 1;
         },
         &CAXDbOptions::ValidateClosedAckTemplate, false},
        {"reporter ack alone decides", [](CAXDbOptions& o) { o.m_reporterAckTemplateId = 0; },
         &CAXDbOptions::ValidateFennickAckTemplate, false},
        {"reporter ack off",
         [](CAXDbOptions& o) {
             o.m_reporterAck = 0;
             o.m_reporterAckTemplateId = 0;
         },
         &CAXDbOptions::ValidateFennickAckTemplate, true},
        {"mail import off", [](CAXDbOptions& o) { o.m_mailImportAckTemplateId = 0; },
         &CAXDbOptions::ValidateImportMailAckTemplate, true},
        {"mail import on",
         [](CAXDbOptions& o) {
             // The acknowledgement switch is already 1 by default, so turning the import on is
             // enough to make the id count.
             o.m_importMail = 1;
             o.m_mailImportAckTemplateId = 0;
         },
         &CAXDbOptions::ValidateImportMailAckTemplate, false},
        {"page off", [](CAXDbOptions& o) { o.m_pardellAckTemplateId = -1; },
         &CAXDbOptions::ValidatePardellAckTemplate, true},
        {"page on",
         [](CAXDbOptions& o) {
             o.m_pardellEnabled = 1;
             // An id that is in the list but is not the default 1, so the lookup must work for a
             // later item as well.
             o.m_pardellAckTemplateId = 3;
         },
         &CAXDbOptions::ValidatePardellAckTemplate, true},
    };
    for (const auto& c : cases) {
        CAXDbOptions options;
        c.configure(options);
        // A check that passes must leave this text as it is, which the loop compares below.
        CAXString text("untouched");
        EXPECT_EQ((options.*c.check)(text, &templates), c.passes) << c.name;
        if (c.passes) {
            EXPECT_STREQ(text.GetCString(), "untouched") << c.name;
        }
    }

    // Without a list only 0 and -1 fail.
    CAXDbOptions options;
    options.m_sendMail = 1;
    // The same id fails in the table above, where a list is given.
    options.m_notificationTemplateId = 9;
    CAXString text;
    EXPECT_TRUE(options.ValidateNotificationAckTemplate(text, nullptr));
    options.m_notificationTemplateId = -1;
    EXPECT_FALSE(options.ValidateNotificationAckTemplate(text, nullptr));
    EXPECT_STREQ(
        text.GetCString(),
        "You must select a valid acknowledgement email template for user and customer notifications.");
}

TEST(ProjectOptionsTest, ValidateGathersEveryFailingCheck) {
    CAXDbOptions options;
    CAXString text("untouched");
    // Fresh options pass without a list: the waits of 1 and 20 seconds are in range, mail and the
    // page are off, and the reporter template id is 1.
    EXPECT_TRUE(options.Validate(text, nullptr));
    EXPECT_STREQ(text.GetCString(), "untouched");

    // One wait time and one template are made wrong, so the reasons come from both kinds of check.
    // Turning mail on also activates the notification check, but its default id 3 passes without a
    // list, which leaves exactly two reasons.
    options.m_mailOtherWait = 0;
    options.m_sendMail = 1;
    options.m_sendClosedMail = 1;
    options.m_closedTemplateId = 0;
    EXPECT_FALSE(options.Validate(text, nullptr));
    // The full text fixes the order, the wait time before the template, and the blank line after
    // the heading.
    EXPECT_STREQ(text.GetCString(),
                 "The following problems were found with the configured database options:\r\n\r\n * "
                 "The time to wait for other connection responses must be between 1 and 60.\r\n * "
                 "You must select a valid acknowledgement email template for \"Closed\" notifications.");
}

}  // namespace
