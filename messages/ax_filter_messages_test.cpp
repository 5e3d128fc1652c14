/*
 * Exercises the filter and search messages from two sides: whole objects are written out and read
 * back, and bytes laid out by hand are read to reach states that the row list's own Add cannot
 * produce, such as an absent row. The fixture registers the message classes first, because reading
 * goes from a type number and a response flag to a class. Later tests look at the wire form of
 * restriction codes and send one filter load through a running test server, where the request's id
 * has to come back in the answer.
 */
#include "messages/ax_filter_messages.h"

#include <gtest/gtest.h>

#include <cstring>

#include "messages/ax_all_messages.h"
#include "model/filter.h"
#include "testing/message_cases.h"

namespace {

using ax::testing::AppendInt;
using ax::testing::AppendShort;
using ax::testing::AppendText;
using ax::testing::FieldBytes;
using ax::testing::FromFieldBytes;
using ax::testing::MessageCase;

class FilterMessagesTest : public ::testing::Test {
protected:
    // Runs before each test, so registration must also succeed when it is repeated in the same
    // process. A failed assertion here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(RegisterAllMessages()); }

    // The fields of a 38 response up to its row list, all empty.
    static std::vector<uint8_t> LoadResponseHead() {
        // The bytes follow the field order of CAXRequestLoadEditFilterResp: the prefix, then
        // m_listFlags through m_sharing. A field added to that class ahead of m_rows must be added
        // here too, or the tests' presence byte lands in the wrong field.
        std::vector<uint8_t> fields;
        fields.push_back(0);
        AppendInt(fields, 7);
        AppendText(fields, "");  // response prefix
        AppendShort(fields, 0);
        fields.push_back(0);
        fields.push_back(0);
        AppendText(fields, "");
        fields.push_back(0);
        // This is m_filterId; the three empty strings after it are m_name, m_description and
        // m_conditions.
        AppendInt(fields, 5);
        for (int i = 0; i < 3; ++i) AppendText(fields, "");
        AppendInt(fields, 0);
        AppendInt(fields, 0xffffffff);  // empty sharing choices
        return fields;
    }
};

TEST_F(FilterMessagesTest, EveryMessageComesBackAsItsClassWithTheSameBytes) {
    // Each case pairs a label with a function that builds a fresh message. The values set differ
    // from the members' defaults, so that a field lost on the way shows up instead of passing as a
    // default.
    std::vector<MessageCase> cases = {
        {"20",
         [] {
             auto m = std::make_unique<CAXRequestUseFilter>();
             m->m_filterId = 9;
             return m;
         }},
        {"38 request",
         [] {
             auto m = std::make_unique<CAXRequestLoadEditFilter>();
             m->m_loadMode = 1;
             m->m_advancedFind = 1;
             return m;
         }},
        {"38 response with rows",
         [] {
             // This case has a present list with two rows; the case after it leaves m_present
             // false, so both values of the list's presence byte are covered.
             auto m = std::make_unique<CAXRequestLoadEditFilterResp>();
             m->m_marker = kAXHiddenFieldsMarker;
             m->m_markerText.Assign("Contains hidden field(s)");
             m->m_name.Assign("Open bugs");
             m->m_sharing.InsertAt(-1, 3, "Private");
             AXFilterRowText& row = m->m_rows.Add();
             row.m_not = 1;
             row.m_openCount = 1;
             row.m_description.Assign("State is Open");
             row.m_connector = 3;
             // Adds a second row that differs from the defaults only in its close count, so its
             // connector stays 2 while the first row carries 3.
             m->m_rows.Add().m_closeCount = 1;
             m->m_title.Assign("Edit %DFUS_L% Filter");
             return m;
         }},
        {"38 response without a row list", [] { return std::make_unique<CAXRequestLoadEditFilterResp>(); }},
        {"111",
         [] {
             auto m = std::make_unique<CAXRequestUpdateMainFilterView>();
             m->m_rowToDelete = 2;
             m->m_name.Assign("Mine");
             m->m_sharing = 4;
             AXFilterRowChange& row = m->m_rows.Add();
             row.m_rowNumber = 1;
             row.m_connector = 3;
             return m;
         }},
        {"112 request",
         [] {
             auto m = std::make_unique<CAXRequestAddEditInsertFilterRestriction>();
             m->m_fieldCode = 6;
             return m;
         }},
        {"112 response",
         [] {
             auto m = std::make_unique<CAXRequestAddEditInsertFilterRestrictionResp>();
             m->m_fieldCode = 14;
             m->m_text1.Assign("1");
             m->m_dateForm = 1;
             // Only m_fields and m_units get an object; m_values and m_periods are left unset.
             // m_units holds no entries, which covers a list that is present but empty beside
             // lists that are absent.
             m->m_fields.object = new CAXDropdownData();
             m->m_fields.object->InsertAt(-1, 14, "Date Found");
             m->m_units.object = new CAXDropdownData();
             return m;
         }},
        {"113",
         [] {
             auto m = std::make_unique<CAXRequestSaveFilterRestriction>();
             m->m_fieldCode = 6;
             // The field code must be set before this call, because BeginValues puts it into the
             // first pair. The message then holds two pairs: the one for field 6 and ITEM with
             // "3".
             m->BeginValues();
             m->AddValue(AXFourCC("ITEM"), "3");
             return m;
         }},
        {"114 request", [] { return std::make_unique<CAXRequestValidateEditingFilter>(); }},
        {"114 response",
         [] {
             auto m = std::make_unique<CAXRequestValidateEditingFilterResp>();
             m->m_result = 3;
             return m;
         }},
        {"115", [] { return std::make_unique<CAXRequestExecuteAdvancedSearch>(); }},
        {"116",
         [] {
             auto m = std::make_unique<CAXRequestClearFilterRestrictions>();
             m->m_advancedFind = 1;
             return m;
         }},
        {"117", [] { return std::make_unique<CAXRequestConvertAdvancedSearchToFilter>(); }},
        {"118",
         [] {
             auto m = std::make_unique<CAXRequestAdvancedFindDefects>();
             // The message keeps the raw pointer in its owned m_filter, so the test does not
             // delete the filter itself.
             auto* filter = new CDefectFilter();
             filter->m_name.Assign("find");
             m->m_filter.object = filter;
             return m;
         }},
    };
    ax::testing::ExpectEveryCaseRoundTrips(cases);
}

// A row whose presence byte is 0 adds no row; a count the body cannot hold
// is refused.
TEST_F(FilterMessagesTest, RowListsSkipAbsentRowsAndRefuseOversizedCounts) {
    std::vector<uint8_t> fields = LoadResponseHead();
    fields.push_back(1);  // row list present
    // The count covers absent rows as well: 2 is sent, yet only one row is expected in the result.
    AppendInt(fields, 2);
    // An absent row consists of this one byte, so the next byte already belongs to the second row.
    fields.push_back(0);  // first row absent
    fields.push_back(1);
    // The second row follows its presence byte in member order: not 1, open count 2, the
    // description, close count 2, connector 2.
    fields.push_back(1);
    AppendShort(fields, 2);
    AppendText(fields, "Priority is High");
    AppendShort(fields, 2);
    AppendInt(fields, 2);
    AppendText(fields, "title");
    AppendInt(fields, 0);  // no display names
    // Type 38 is shared by the request and its response; the response flag selects the class to
    // build.
    auto read = FromFieldBytes(kAXTypeLoadEditFilter, CAXRequest::kFlagResponse, fields);
    // The cast gives null both for a message that was refused and for one of another class, so a
    // single assertion covers the two.
    auto* response = dynamic_cast<CAXRequestLoadEditFilterResp*>(read.get());
    ASSERT_NE(response, nullptr);
    // Asserted rather than expected, since the lines below index the first row.
    ASSERT_EQ(response->m_rows.m_rows.size(), 1u);
    EXPECT_STREQ(response->m_rows.m_rows[0]->m_description.GetCString(), "Priority is High");
    EXPECT_EQ(response->m_rows.m_rows[0]->m_openCount, 2);
    EXPECT_STREQ(response->m_title.GetCString(), "title");

    std::vector<uint8_t> huge = LoadResponseHead();
    huge.push_back(1);
    // Each row needs at least its presence byte, so 0x40000000 rows would take 1,073,741,824
    // bytes, while a single byte follows here.
    AppendInt(huge, 0x40000000);
    huge.push_back(0);
    EXPECT_EQ(FromFieldBytes(kAXTypeLoadEditFilter, CAXRequest::kFlagResponse, huge), nullptr);
}

// The codes of a saved restriction stand on the wire in reading order and
// come back as the program's codes.
TEST_F(FilterMessagesTest, RestrictionCodesTravelInReadingOrder) {
    CAXRequestSaveFilterRestriction save;
    save.m_fieldCode = 33;
    save.BeginValues();
    save.AddValue(AXFourCC("LOWR"), "2");
    const std::vector<uint8_t> bytes = FieldBytes(save);
    // Built from the iterator range, so zero bytes inside the message do not cut the string short.
    const std::string wire(bytes.begin(), bytes.end());
    EXPECT_NE(wire.find("RSBY\x02\x00\x00\x00"
                        "33",
                        0),
              std::string::npos);
    EXPECT_NE(wire.find("LOWR"), std::string::npos);

    std::unique_ptr<CAXRequestSaveFilterRestriction> copy;
    ASSERT_TRUE(ax::testing::MessageRoundTrips(save, copy));
    int32_t code = 0;
    CAXString text;
    // Indexes are 1-based and pair 1 is the one BeginValues added, so the LOWR pair is number 2.
    ASSERT_TRUE(copy->GetValue(2, code, text));
    EXPECT_EQ(code, AXFourCC("LOWR"));
    EXPECT_STREQ(text.GetCString(), "2");
    EXPECT_TRUE(copy->NamesItsField());

    // A first pair that names another field is not the request's own.
    copy->m_fieldCode = 34;
    EXPECT_FALSE(copy->NamesItsField());
    // BeginValues was not called on this message, so there is no first pair to compare and the
    // answer must be false rather than a match by default.
    CAXRequestSaveFilterRestriction noPairs;
    EXPECT_FALSE(noPairs.NamesItsField());
}

TEST_F(FilterMessagesTest, FilterLoadCrossesAnEncipheredConnection) {
    ax::testing::TestServerOptions options;
    options.answer = [](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
        // The type check comes first because the static_cast below relies on it.
        if (request.GetType() != kAXTypeLoadEditFilter) return nullptr;
        auto response = std::make_unique<CAXRequestLoadEditFilterResp>();
        response->CopyHeaderFrom(request);
        // The response's own default is 0, so the 17 expected at the end can only have come
        // through the request's fields.
        response->m_filterId = static_cast<CAXRequestLoadEditFilter&>(request).m_filterId;
        response->m_rows.Add().m_description.Assign("State is Open");
        return response;
    };
    // The server must be started before the client asks for its port. Declared first, it is also
    // destroyed last, after the client has gone.
    ax::testing::TestServer server(options);
    ASSERT_TRUE(server.Start());
    ax::testing::EncipheredClient client(server.Port());
    ASSERT_TRUE(client.connected);
    CAXRequestLoadEditFilter load;
    load.m_filterId = 17;
    auto answer = client.Exchange(load);
    auto* response = dynamic_cast<CAXRequestLoadEditFilterResp*>(answer.get());
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->m_filterId, 17);
    ASSERT_EQ(response->m_rows.m_rows.size(), 1u);
    EXPECT_STREQ(response->m_rows.m_rows[0]->m_description.GetCString(), "State is Open");
}

}  // namespace
