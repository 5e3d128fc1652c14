/*
 * Checks reported-by records, attachments, history events and source-control file lists by writing
 * them to the wire form, reading them into a fresh object and comparing what arrived. The record
 * tests also render text and HTML against a fixture lookup and search the result for exact
 * fragments. A small output class stands in for the real text target and keeps what it is given.
 * List positions in the assertions are 1-based. The closing test feeds hand-built buffers to a
 * reader that must refuse them.
 */
#include "model/reported_by.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/values/ax_file.h"
#include "model/defect_test_fixture.h"
#include "model/field_security.h"
#include "model/history.h"
#include "model/scc_file.h"
#include "testing/wire.h"

using namespace defect_fixture;

namespace {

// Joins the text pieces into one string and keeps their hints in call order, so the first hint
// belongs to the first piece written.
class TextCollector : public CRecordTextOutput {
public:
    void Output(const CAXString& text, int32_t hint) override {
        text_ += Str(text);
        hints_.push_back(hint);
    }
    std::string text_;
    std::vector<int32_t> hints_;
};

TEST(ReportedByRecordTest, RoundTripsWithEveryConfigurationKind) {
    struct Case {
        const char* name;
        std::function<void(CReportedByRecord&)> fill;
    };
    // Stored configuration 0 and 9 are separate cases because the kind, not the value, decides
    // whether an id is written: a zero id must still travel.
    const std::vector<Case> cases = {
        {"empty", [](CReportedByRecord&) {}},
        {"own computer with attachments",
         [](CReportedByRecord& r) {
             r.m_foundBy = 5;
             r.m_contact = "mail";
             r.m_dateFound = Date(2023, 12, 31);
             r.m_steps = "a\r\nb";
             r.AddAttachment(NewAttachment("/x/a.txt", ""));
             r.AddAttachment(NewAttachment("b.txt", "B1"));
         }},
        {"stored configuration 0", [](CReportedByRecord& r) { r.SetConfigKind(kConfigStored); }},
        {"stored configuration 9",
         [](CReportedByRecord& r) {
             r.SetConfigKind(kConfigStored);
             r.SetConfigId(9);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CReportedByRecord record;
        c.fill(record);
        CReportedByRecord copy;
        EXPECT_TRUE(ax::testing::RoundTrips(record, copy));
        EXPECT_EQ(copy.GetAttachmentCount(), record.GetAttachmentCount());
        EXPECT_EQ(copy.m_configId, record.m_configId);
    }
}

TEST(ReportedByRecordTest, ConfigurationIdTravelsOnlyForStoredConfigurations) {
    CReportedByRecord own;
    own.m_configId = 9;  // set behind the setter's back: still not written for kind 1
    CReportedByRecord stored;
    stored.SetConfigKind(kConfigStored);
    // Both bodies are alike except for the i32 configuration id, hence the 4 bytes. The stored
    // record's id is still 0 here, and the other record's 9 adds nothing.
    EXPECT_EQ(ax::testing::WrittenBody(stored).size(), ax::testing::WrittenBody(own).size() + 4);

    // The id is set before the kind changes, so the 0 below can only come from SetConfigKind
    // clearing the 9.
    stored.SetConfigId(9);
    stored.SetConfigKind(kConfigUsersComputer);
    EXPECT_EQ(stored.m_configId, 0);
}

TEST(ReportedByRecordTest, HiddenFoundByKeepsTheFoundDateInTheText) {
    FixtureLookup lookup;
    CReportedByRecord record;
    record.m_foundBy = 3;
    record.m_dateFound = Date(2024, 5, 6);
    CFieldSecurityList security;
    // Field 9 is hidden for both editing and adding.
    security.SetFieldSecurity(9, kFieldSecurityEdit, kFieldHidden);
    security.SetFieldSecurity(9, kFieldSecurityAdd, kFieldHidden);

    TextCollector visible;
    record.FormatText(visible, &lookup, 0, nullptr);
    EXPECT_EQ(visible.hints_.front(), 40);
    EXPECT_NE(visible.text_.find("Found by: user3"), std::string::npos);

    TextCollector hidden;
    record.FormatText(hidden, &lookup, 0, &security);
    EXPECT_EQ(hidden.text_.find("Found by"), std::string::npos);
    // rfind with position 0 matches only at the very start, so this proves that the date has
    // become the first thing written.
    EXPECT_EQ(hidden.text_.rfind("Date Found: ", 0), 0u);
    EXPECT_NE(hidden.text_.find("User's Computer Configuration\r\n"), std::string::npos);
}

TEST(ReportedByRecordTest, HtmlEscapesValuesAndBreaksLines) {
    FixtureLookup lookup;
    CReportedByRecord record;
    record.m_description = "a <b> & c\r\nnext";
    record.AddAttachment(NewAttachment("/p/<x>.txt", ""));
    CAXMemFile file;
    file.Open(kAXFileEmpty);
    record.WriteHtml(&file, &lookup, 0, nullptr);
    // The length is passed explicitly, so the file's data needs no terminating zero.
    std::string html(reinterpret_cast<const char*>(file.GetData()), file.GetEnd());
    // The CR LF pair must turn into one line break tag, and escaping must leave that tag intact.
    EXPECT_NE(html.find("<TD COLSPAN=2><B>%DESC_L%:</B> a &lt;b&gt; &amp; c<BR>next</TD>"),
              std::string::npos);
    // Only the part after the last slash of the path is shown, with its angle brackets escaped.
    EXPECT_NE(html.find("<BR>&nbsp;&nbsp;&lt;x&gt;.txt</TD>"), std::string::npos);
    EXPECT_EQ(html.rfind("<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=4 WIDTH=100%>\n", 0), 0u);
}

TEST(FileAttachmentTest, PathGivesTheNameAndStaysLocal) {
    CFileAttachment attachment;
    attachment.SetPath(CAXString("C:\\dir\\file.txt"));
    EXPECT_EQ(Str(attachment.m_fileName), "file.txt");
    CFileAttachment copy;
    ASSERT_TRUE(ax::testing::RoundTrips(attachment, copy));
    CAXString local;
    copy.GetLocalPath(local);
    // The path is known only to the object it was set on; the copy receives the file name alone.
    EXPECT_TRUE(local.IsEmpty());
    EXPECT_EQ(Str(copy.m_fileName), "file.txt");
}

TEST(DefectHistoryListTest, NewListSortsNewestFirstAndByTextOnRequest) {
    CDefectHistoryEvent older;
    older.m_date = CNVDateTime(2024, 1, 1, 0, 0, 0);
    older.m_text = "beta";
    CDefectHistoryEvent newer;
    newer.m_date = CNVDateTime(2024, 6, 1, 0, 0, 0);
    newer.m_text = "Alpha";
    CDefectHistoryList list;
    list.InsertSorted(&older);
    list.InsertSorted(&newer);
    // The newer event is inserted second yet lands at index 1, so insertion itself sorts by date,
    // newest first.
    EXPECT_EQ(list.GetEntry(1), &newer);
    list.m_sortColumn = CDefectHistoryList::kSortByText;
    list.m_sortDirection = 1;
    list.Sort();
    EXPECT_EQ(list.GetEntry(1), &newer);
    // Text order also puts the newer event first, because "Alpha" precedes "beta". The 1 confirms
    // that the older one sorts after it.
    EXPECT_EQ(list.CompareItems(&older, &newer), 1);
    CDefectHistoryEvent copy;
    EXPECT_TRUE(ax::testing::RoundTrips(older, copy));
}

TEST(SCCFileListTest, KeepsItsOrderThroughACopy) {
    SCCFileList list;
    for (const char* name : {"a.c", "b.c", "c.c"}) {
        auto* file = new SCCFileRecord();
        file->m_fileName = name;
        list.AddFile(file);
    }
    // Adding a.c, b.c, c.c leaves c.c at index 1, so AddFile puts new files in front. Reading must
    // not reverse that order again, which is why a.c is expected at position 3 in the copy.
    EXPECT_EQ(Str(list.GetFile(1)->m_fileName), "c.c");
    SCCFileList copy;
    ASSERT_TRUE(ax::testing::RoundTrips(list, copy));
    EXPECT_EQ(Str(copy.GetFile(1)->m_fileName), "c.c");
    int32_t position = 0;
    EXPECT_NE(copy.FindByName(CAXString("a.c"), &position), nullptr);
    EXPECT_EQ(position, 3);
}

TEST(AttachSCMFileToDefectListTest, RoundTripsAndRefusesAMissingList) {
    CAttachSCMFileToDefectList list;
    auto* reference = new CAttachSCMFileToDefect();
    reference->m_filePath = "//depot/main.c";
    reference->m_defectIds.AppendValue(4);
    reference->m_defectIds.AppendValue(9);
    reference->m_version = 17;
    reference->m_date = CNVDateTime(2024, 2, 2, 2, 2, 2);
    reference->m_text = "check-in";
    list.AppendItem(&reference);
    CAttachSCMFileToDefectList copy;
    ASSERT_TRUE(ax::testing::RoundTrips(list, copy));
    EXPECT_EQ(copy.GetReference(1)->m_defectIds.GetValueAt(2), 9);

    CAXReqBuffer missing;
    missing.Reset();
    missing.WriteInt(-1);
    // Moves back to the start of the body, so that the read begins with the value just written.
    missing.SetPosition(CAXReqBuffer::kHeaderSize);
    EXPECT_FALSE(copy.ReadFromBuffer(missing));
    // The copy held one reference from the round trip above; a refused read must leave it empty.
    EXPECT_EQ(copy.GetCount(), 0);

    CAXReqBuffer huge;
    huge.Reset();
    // The last number is the largest int32 with no data behind it, so the read has to fail.
    huge.WriteInt(1).WriteText("").WriteInt(0x7fffffff);
    huge.SetPosition(CAXReqBuffer::kHeaderSize);
    EXPECT_FALSE(copy.ReadFromBuffer(huge));
}

}  // namespace
