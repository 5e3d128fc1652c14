#include "server/services/xml/ax_xml_output.h"

#include <gtest/gtest.h>

#include <memory>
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
    FormatXmlDate(date, text);
    EXPECT_STREQ(text.GetCString(), "3/7/2004");
    CNVDateTime moment;
    moment.Set(2004, 12, 31, 9, 5, 0);
    FormatXmlDateTime(moment, text);
    EXPECT_STREQ(text.GetCString(), "12/31/2004 9:05:00");
    FormatXmlDate(CNVDate(), text);
    EXPECT_STREQ(text.GetCString(), "");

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
    void SetUp() override {
        TempFolderTest::SetUp();
        const std::string folder = dir_ + "/proj/";
        ASSERT_EQ(ax::server::db::testing::MakeDefaultProject(dir_, folder), kCreateOk);
        cache_ = std::make_unique<CAmbrixDbCache>();
        ASSERT_TRUE(cache_->Initialize(7, folder.c_str(), false));
    }
    void TearDown() override {
        cache_->CloseDatabase();
        cache_.reset();
        TempFolderTest::TearDown();
    }
    ax::server::db::testing::LogCapture log_;
    std::unique_ptr<CAmbrixDbCache> cache_;
};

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
    EXPECT_NE(sink.m_text.find("<history defect-number=\"5\" date=\"3/7/2004\" "
                               "summary=\"say &quot;hi&quot; &amp; &lt;go&gt;&#13;&#10;next\""),
              std::string::npos)
        << sink.m_text;
    EXPECT_NE(sink.m_text.find("<last-name>O\"Neil</last-name>"), std::string::npos);
}

TEST_F(XmlOutputTest, AnExportWithoutRecordsWritesNone) {
    CAXXMLStringSink sink;
    CAXXMLOutputFile writer(sink, *cache_, nullptr, false, nullptr, nullptr, nullptr, false, nullptr);
    EXPECT_EQ(writer.WriteTestConfigs() + writer.WriteCustomers() + writer.WriteDefects(), 0);
}

}  // namespace
