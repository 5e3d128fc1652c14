/*
 * Checks the texts that the XML export writer and its date helpers produce. The date test calls
 * the format and parse functions directly. The others run on a fixture that makes a default
 * project in a temporary folder and opens it in a cache; a writer then fills a string sink, whose
 * text is searched for the expected pieces. Records a test needs are put into the cache before the
 * writer reads it.
 */
#include "server/services/xml/ax_xml_output.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "model/defect.h"
#include "model/reported_by.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/db/db_fixture_test_helpers.h"
#include "server/db/project/db_builder.h"
#include "server/db/project/project_fixture_test_helpers.h"
#include "server/services/xml/ax_xml_format.h"
#include "testing/temp_folder.h"

namespace {

TEST(XmlDateTest, DatesTravelInOneFormWhateverTheLocale) {
    CNVDate date(2004, 3, 7);
    CAXString text;
    // The month comes first and neither number is padded, so 7 March 2004 gives "3/7/2004".
    FormatXmlDate(date, text);
    EXPECT_STREQ(text.GetCString(), "3/7/2004");
    CNVDateTime moment;
    moment.Set(2004, 12, 31, 9, 5, 0);
    // The hour is not padded but minutes and seconds are: 9, 5 and 0 give "9:05:00".
    FormatXmlDateTime(moment, text);
    EXPECT_STREQ(text.GetCString(), "12/31/2004 9:05:00");
    // An unset date becomes an empty text, not a zero date.
    FormatXmlDate(CNVDate(), text);
    EXPECT_STREQ(text.GetCString(), "");

    // A leading space and a time after the date are accepted, but a letter straight after the year
    // is not. "2/30/2004" has the right form and is refused because that day does not exist.
    const struct {
        const char* text;
        bool ok;
        int year, month, day;
    } cases[] = {
        {"3/7/2004", true, 2004, 3, 7},      {" 12/31/1999 23:59:59", true, 1999, 12, 31},
        {"2/30/2004", false, 0, 0, 0},       {"2004-03-07", false, 0, 0, 0},
        {"3/7", false, 0, 0, 0},             {"3/7/2004x", false, 0, 0, 0},
        {"", false, 0, 0, 0},                {"13/1/2004", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        CNVDate parsed;
        EXPECT_EQ(ParseXmlDate(c.text, parsed), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(parsed.GetYear(), c.year) << c.text;
        EXPECT_EQ(parsed.GetMonth(), c.month) << c.text;
        EXPECT_EQ(parsed.GetDay(), c.day) << c.text;
    }
}

class XmlOutputTest : public ax::testing::TempFolderTest {
protected:
    // The ASSERT macros end SetUp at the first failure, so no test body runs on a cache that did
    // not open.
    void SetUp() override {
        TempFolderTest::SetUp();
        const std::string folder = dir_ + "/proj/";
        ASSERT_EQ(ax::server::db::testing::MakeDefaultProject(dir_, folder), kCreateOk);
        cache_ = std::make_unique<CAmbrixDbCache>();
        ASSERT_TRUE(cache_->Initialize(7, folder.c_str(), false));
    }
    void TearDown() override {
        // The cache is closed and destroyed before the base class cleans up, because its database
        // files lie in the temporary folder.
        cache_->CloseDatabase();
        cache_.reset();
        TempFolderTest::TearDown();
    }
    ax::server::db::testing::LogCapture log_;
    std::unique_ptr<CAmbrixDbCache> cache_;
};

// The defect reaches the customer's history through its found-by record, whose user id 900 is the
// customer's record id.
TEST_F(XmlOutputTest, AttributeValuesAreEscapedForTheirQuotesAndKeepTheirLineBreaks) {
    auto* customer = new CUser();
    customer->m_recordId = 900;
    customer->IsCustomer = 1;
    customer->LastName.Assign("O\"Neil");
    cache_->GetUsers().Add(customer);
    auto* defect = new CDefect();
    defect->m_recordId = 901;
    defect->m_number = 5;
    defect->m_summary.Assign("say \"hi\" & <go>\r\nnext");
    auto* found = new CReportedByRecord();
    found->m_foundBy = 900;
    found->m_dateFound.SetDate(2004, 3, 7);
    defect->AddReportedBy(found, true);
    cache_->GetDefects().Add(defect);

    CAXXMLStringSink sink;
    CAXXMLOutputFile writer(sink, *cache_, nullptr, false, nullptr, nullptr, nullptr, false, nullptr);
    EXPECT_EQ(writer.WriteCustomers(), 1);
    // In an attribute a double quote would end the value, and a parser would turn a raw line break
    // into a space; hence "&quot;" and "&#13;&#10;".
    EXPECT_NE(sink.m_text.find("<history defect-number=\"5\" date=\"3/7/2004\" "
                               "summary=\"say &quot;hi&quot; &amp; &lt;go&gt;&#13;&#10;next\""),
              std::string::npos)
        << sink.m_text;
    // Element text has no delimiter that a double quote could end, so there it stays as typed.
    EXPECT_NE(sink.m_text.find("<last-name>O\"Neil</last-name>"), std::string::npos);
}

// Users are left out of the sum because a default project already has one.
TEST_F(XmlOutputTest, AnExportWithoutRecordsWritesNone) {
    CAXXMLStringSink sink;
    CAXXMLOutputFile writer(sink, *cache_, nullptr, false, nullptr, nullptr, nullptr, false, nullptr);
    EXPECT_EQ(writer.WriteTestConfigs() + writer.WriteCustomers() + writer.WriteDefects(), 0);
}

// A group's printout lists each command it allows or denies once, and only
// commands: numbers without a command and the commands kept under two
// numbers (the attachment commands) are written once or not at all.
TEST_F(XmlOutputTest, AGroupsCommandsAreListedOnceEachWithoutEmptyEntries) {
    CAXXMLStringSink sink;
    // Report mode is on here, since user groups are written in that mode alone.
    CAXXMLOutputFile writer(sink, *cache_, nullptr, false, nullptr, nullptr, nullptr, true, nullptr);
    ASSERT_GT(writer.WriteUserGroups(), 0);
    const std::string& text = sink.m_text;
    int lists = 0;
    for (const char* list : {"enabled_commands", "disabled_commands"}) {
        const std::string open = std::string("<") + list + ">", close = std::string("</") + list + ">";
        for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
            ++lists;
            const std::string body = text.substr(at, text.find(close, at) - at);
            std::set<std::string> seen;
            size_t count = 0;
            // The search text has no closing bracket, so it also finds an empty element such as
            // "<command/>", which the check of the character before '>' then reports.
            for (size_t c = body.find("<command"); c != std::string::npos; c = body.find("<command", c + 1)) {
                const size_t start = body.find('>', c) + 1;
                const std::string command = body.substr(start, body.find("</command>", start) - start);
                EXPECT_FALSE(command.empty() || body[start - 2] == '/') << list;
                EXPECT_TRUE(seen.insert(command).second) << command << " twice in " << list;
                ++count;
            }
            if (std::string(list) == "enabled_commands") EXPECT_GT(count, 0u);
        }
    }
    // Without this the test would pass when no list was found at all.
    EXPECT_GT(lists, 0);
    EXPECT_NE(text.find("<command>Add Attachments</command>"), std::string::npos) << text;
}

// "Last Logged In" of a user who is on is his log-on, kept aside by the
// cache without a lock until the next flush, and the same after it.
TEST_F(XmlOutputTest, AUsersLastLoggedInIsHisLogOnWhileHeIsOn) {
    const CUser* admin = cache_->GetUsers().GetUser(1);
    ASSERT_NE(admin, nullptr);
    // Each call uses a new sink and writer, so it shows what the cache holds at that moment, read
    // from the first user written.
    auto shown = [&] {
        CAXXMLStringSink sink;
        CAXXMLOutputFile writer(sink, *cache_, nullptr, false, nullptr, nullptr, nullptr, false, nullptr);
        EXPECT_GT(writer.WriteUsers(), 0);
        const std::string& text = sink.m_text;
        const size_t at = text.find('>', text.find("<last-logged-in")) + 1;
        return text.substr(at, text.find("</last-logged-in>", at) - at);
    };
    ASSERT_EQ(shown(), "Never");
    cache_->RecordUserLogonTime(admin->m_recordId, CNVDateTime(2026, 3, 4, 5, 6, 7));
    EXPECT_EQ(shown(), "3/4/2026 5:06:07");
    ASSERT_TRUE(cache_->FlushUserLogoutTimes());
    EXPECT_EQ(shown(), "3/4/2026 5:06:07");
}

}  // namespace
