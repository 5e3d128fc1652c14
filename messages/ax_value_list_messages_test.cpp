/*
 * Checks that value list messages survive a write and a read, that a missing list is sent as code
 * 0 and read back as null, and who owns the list afterwards. The fixture registers the message
 * classes before every test. A table of makers supplies filled messages for the first test; the
 * other two look at the copy's list directly. A list that was read belongs to the copy, while one
 * that was pointed at stays with its creator.
 */
#include "messages/ax_value_list_messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "messages/ax_all_messages.h"
#include "messages/message_samples_test_fixture.h"
#include "testing/message_wire.h"
#include "testing/wire.h"

namespace {

using ax::testing::MessageRoundTrips;
using defect_fixture::Str;
using namespace msg_samples;

class ValueListMessagesTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterAllMessages(); }
};

TEST_F(ValueListMessagesTest, FilledMessagesRoundTripByteForByte) {
    using Maker = std::function<std::unique_ptr<CAXRequest>()>;
    const std::vector<Maker> makers = {
        [] {
            auto r = std::make_unique<CAXRequestGetFieldItemNameEditObjListResp>();
            r->m_onlySession = 1;
            r->m_valueList.list.object = ValueList(AXFourCC("sevr"));
            r->m_lock.object = Lock(1, AXFourCC("sevr"));
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestSaveFieldItemNameEditObjList>();
            r->m_valueList.list.object = ValueList(AXFourCC("prio"));
            return r;
        },
        [] {
            auto r = std::make_unique<CAXResponseLoadEditPopupList>();
            r->m_listCode = AXFourCC("dfct");
            r->m_fieldId = 301;
            r->m_fieldName = "Browser";
            // A value other than 0 or 1 checks that the byte is carried as it is and not turned
            // into a flag.
            r->m_locked = 89;
            r->m_lockHolder = "bob";
            r->m_longName = "Browser used";
            r->m_fieldCode = "browser";
            r->m_position = 4;
            r->m_valueList.list.object = ValueList(AXFourCC("dfct"));
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestSaveEditPopupList>();
            r->m_listCode = AXFourCC("wflw");
            // A negative counter checks that the sign is kept.
            r->m_tempIdCounter = -7;
            r->m_shortName = "Env";
            r->m_fieldCode = "env";
            r->m_position = 2;
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestMoveEditPopupList>();
            r->m_from = 3;
            r->m_to = 1;
            r->m_text = "Urgent";
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestDeleteEditPopupList>();
            r->m_position = 2;
            r->m_replacement = -4;
            return r;
        },
        [] {
            auto r = std::make_unique<CAXResponseDeleteCheckPopupList>();
            r->m_deleted = 1;
            return r;
        },
    };
    for (const Maker& make : makers) {
        std::unique_ptr<CAXRequest> original = make();
        // Names the message type in a failure, since the makers run through one expectation.
        SCOPED_TRACE(original->GetType());
        std::unique_ptr<CAXRequest> copy;
        EXPECT_TRUE(MessageRoundTrips(*original, copy));
    }
}

TEST_F(ValueListMessagesTest, AMissingListIsTheCodeZeroAndReadsAsNone) {
    CAXRequestSaveFieldItemNameEditObjList save;
    // 4 + 4 + 4 = 12 bytes: the message's own Write gives the code 0 and the stamp, and the count
    // comes from outside it.
    EXPECT_EQ(ax::testing::Body(*save.ToBuffer()).size(), 4u + 4 + 4) << "code, count and the stamp read";
    CAXRequestGetFieldItemNameEditObjListResp response;
    std::unique_ptr<CAXRequestGetFieldItemNameEditObjListResp> copy;
    ASSERT_TRUE(MessageRoundTrips(response, copy));
    EXPECT_EQ(copy->m_valueList.list.object, nullptr);
}

TEST_F(ValueListMessagesTest, TheReaderMakesTheListOfTheCodeAndOwnsIt) {
    CAXRequestGetFieldItemNameEditObjListResp response;
    response.m_valueList.list.object = ValueList(AXFourCC("type"));
    std::unique_ptr<CAXRequestGetFieldItemNameEditObjListResp> copy;
    ASSERT_TRUE(MessageRoundTrips(response, copy));
    CFieldItemNameEditObjList* list = copy->m_valueList.list.object;
    ASSERT_NE(list, nullptr);
    // The kind must have come over the wire, as the copy had no list before the read.
    EXPECT_EQ(list->m_recordKind, AXFourCC("type"));
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(Str(list->GetName(1)->m_Descriptor), "High");
    EXPECT_EQ(copy->m_valueList.list.owns, 1);
    // The server's answer may point at the session's list without owning it.
    auto* shared = ValueList(AXFourCC("type"));
    {
        // The inner scope destroys the message while the list is still in use.
        CAXResponseLoadEditPopupList pointing;
        pointing.m_valueList.list.Point(shared);
    }
    // The count can be read after that because Point() left ownership with the test, which
    // therefore deletes the list itself.
    EXPECT_EQ(shared->GetCount(), 2);
    delete shared;
}

}  // namespace
