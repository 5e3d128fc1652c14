/*
 * Exercises the report editor's handlers on sessions made by the cache fixture, calling them
 * directly and reading the outcome from the answer and from the session itself. Load puts a report
 * into the session's editing slot, where a new one has the id -1; the column requests and Update
 * then change that same object, and the tests look it up again with GetEditingRecord. A test must
 * therefore load before it modifies or posts a page. The last test leaves the editor aside and
 * sends its request through the session's own dispatch, which needs the handler registered first.
 */
#include "server/session/report_handlers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "messages/ax_report_messages.h"
#include "model/report.h"
#include "server/session/config_handlers.h"
#include "server/session/session_cache_test_fixture.h"

namespace {

using ax::server::session::testing::SessionCacheTest;

class ReportEditorHandlersTest : public SessionCacheTest {
protected:
    std::unique_ptr<CAXRequestLoadEditReportResp> Load(CAXUserSession& session, uint8_t mode, int32_t id,
                                                       int16_t kind) {
        CAXRequestLoadEditReport request;
        request.m_mode = mode;
        request.m_reportId = id;
        request.m_reportKind = kind;
        auto answer = HandleLoadEditReportRequest(session, request);
        return std::unique_ptr<CAXRequestLoadEditReportResp>(
            dynamic_cast<CAXRequestLoadEditReportResp*>(answer.release()));
    }
    // Posts tag/text pairs of a page of the web editor (tags travel reversed).
    std::unique_ptr<CAXRequestResponse> Update(CAXUserSession& session, int16_t page,
                                               std::initializer_list<std::pair<const char*, const char*>> values) {
        CAXRequestUpdateReport request;
        request.m_reportId = -1;
        request.m_page = page;
        for (const auto& [tag, text] : values) {
            // AXFourCC takes an array of five characters, so the pointer is cast back to one: each
            // tag has to be exactly four letters and the closing zero.
            const auto code = static_cast<uint32_t>(AXFourCC(*reinterpret_cast<const char(*)[5]>(tag)));
            // Swaps the four bytes end for end, which is the form the handler expects from the web
            // page: 0x11223344 becomes 0x44332211.
            const auto reversed = static_cast<int32_t>((code >> 24) | ((code >> 8) & 0xFF00) |
                                                       ((code << 8) & 0xFF0000) | (code << 24));
            request.m_values.InsertAt(-1, reversed, text);
        }
        return HandleUpdateReportRequest(session, request);
    }
};

TEST_F(ReportEditorHandlersTest, ANewReportIsPrivateToItsOwnerAndKeptUntilSaved) {
    CAXUserSession& session = NewSession(adminId_);
    auto first = Load(session, 0, 0, kReportTypeList);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->GetStatus(), 0);
    auto* report = dynamic_cast<CListReport*>(session.GetEditingRecord(AXFourCC("rprt"), -1));
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->m_accessStatus, kReportPrivate);
    EXPECT_EQ(report->m_owner, adminId_);
    report->m_title.Assign("kept");
    auto second = Load(session, 0, 0, kReportTypeList);
    // The record is fetched from the session again instead of through report, so the check would
    // also notice a second load that had put a new object in its place.
    EXPECT_STREQ(dynamic_cast<CListReport*>(session.GetEditingRecord(AXFourCC("rprt"), -1))->m_title.GetCString(),
                 "kept");
    ASSERT_NE(second->m_dropdowns[11].object, nullptr) << "the sharing modes travel to every client";
    EXPECT_EQ(second->m_dropdowns[11].object->GetCount(), 4);
    EXPECT_EQ(Load(NewSession(adminId_, {22}), 0, 0, kReportTypeList)->GetStatus(), 5);
}

TEST_F(ReportEditorHandlersTest, ColumnsOfTheEditedListReportChangeInPlace) {
    CAXUserSession& session = NewSession(adminId_);
    ASSERT_EQ(Load(session, 0, 0, kReportTypeList)->GetStatus(), 0);
    // The id defaults to -1, the report under edit. Two calls of action 1 and one of action 2
    // leave two columns with field 5 at position 1; action 0 then takes field 5 out, leaving one.
    auto modify = [&](int32_t action, int32_t field, int32_t id = -1) {
        CAXRequestModifyReportField request;
        request.m_action = action;
        request.m_reportId = id;
        request.m_fieldId = field;
        return HandleModifyReportFieldRequest(session, request)->GetStatus();
    };
    EXPECT_EQ(modify(1, 2), 0);
    EXPECT_EQ(modify(1, 5), 0);
    EXPECT_EQ(modify(2, 5), 0);
    auto* report = dynamic_cast<CListReport*>(session.GetEditingRecord(AXFourCC("rprt"), -1));
    ASSERT_EQ(report->m_columns.GetCount(), 2);
    EXPECT_EQ(report->m_columns.GetValueAt(1), 5);
    EXPECT_EQ(modify(0, 5), 0);
    EXPECT_EQ(report->m_columns.GetCount(), 1);
    EXPECT_EQ(modify(1, 2, 77), 7) << "not the report being edited";
}

TEST_F(ReportEditorHandlersTest, ChartSettingsOutOfRangeAreRefusedLineByLine) {
    CAXUserSession& session = NewSession(adminId_);
    ASSERT_EQ(Load(session, 0, 0, kReportTypeDistribution)->GetStatus(), 0);
    // A chart has to exist before its settings can be posted: NEWG creates it, and the later posts
    // pick it with CHRT 1.
    ASSERT_EQ(Update(session, 4, {{"NEWG", "1"}})->GetStatus(), 0);
    auto* report = dynamic_cast<CDistribReport*>(session.GetEditingRecord(AXFourCC("rprt"), -1));
    ASSERT_EQ(report->m_charts.CountActive(), 1);
    // Two settings break a rule here, the height by one (174 against the lowest 175) and the data
    // fields 401 and 92 taken together. Both come back in one text, so checking goes on after the
    // first problem.
    auto refused = Update(session, 4, {{"CHRT", "1"}, {"HGHT", "174"}, {"WDTH", "300"}, {"DATA", "401,92"}});
    EXPECT_EQ(refused->GetStatus(), 105);
    CAXString text;
    refused->GetMessageText(text);
    EXPECT_EQ(std::string(text.GetCString()),
              "&nbsp;&nbsp;&nbsp;The chart height must be between 175 and 768.<br/>"
              "&nbsp;&nbsp;&nbsp;The chart data provider fields cannot have column totals selected in combination "
              "with any other field.<br/>");
    // The lowest height itself is accepted, and so is field 92 when it stands alone.
    EXPECT_EQ(Update(session, 4, {{"CHRT", "1"}, {"HGHT", "175"}, {"DATA", "92"}})->GetStatus(), 0);
}

TEST_F(ReportEditorHandlersTest, AHiddenFieldCheckWithoutTheProjectFailsInsteadOfHidingEveryReport) {
    RegisterFieldConfigHandlers();
    CAXUserSession& session = NewSession(adminId_);
    // With no project cache the handler can't tell which fields are hidden, so it must answer with
    // an error and not with an empty list.
    session.SetDbCache(nullptr);
    CAXRequestFilterReportListByHiddenFields request;
    request.m_reportIds.object = new CAdvDynamicArray();
    request.m_reportIds.object->AppendValue(5);
    auto answer = session.HandleRequest(request);
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->GetStatus(), 0) << "an empty success would hide every report";
}

}  // namespace
