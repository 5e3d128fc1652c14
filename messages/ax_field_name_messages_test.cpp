/*
 * Checks that the field name and relationship messages survive being written and read back. One
 * test runs a table of filled messages through the shared round-trip helper; the others pin down
 * the bytes of an empty relationship list and the handling of the older update id. The helper
 * hands back the message it read, so a test can also inspect the members of the copy.
 */
#include "messages/ax_field_name_messages.h"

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

class FieldNameMessagesTest : public ::testing::Test {
protected:
    // Runs before each test, because types have to be registered before a message can be created
    // from its id. Registration is therefore repeated within one test program.
    void SetUp() override { RegisterAllMessages(); }
};

TEST_F(FieldNameMessagesTest, FilledMessagesRoundTripByteForByte) {
    using Maker = std::function<std::unique_ptr<CAXRequest>()>;
    // Each maker builds a fresh message and returns it as the base type, so one loop can handle
    // unrelated classes. A new message class is covered by adding a maker.
    const std::vector<Maker> makers = {
        [] {
            auto r = std::make_unique<CAXRequestGetFieldDisplayNameListResp>();
            r->m_names.object = DisplayNameList();
            r->m_lock.object = Lock(1, AXFourCC("fdnm"));
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestSaveFieldDisplayNameList>();
            r->m_names.object = DisplayNameList();
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestLoadEditFieldDisplayNameListResp>();
            r->m_listFlags = 0x0100;
            r->m_names.object = DisplayNameList();
            r->m_locked = 89;
            r->m_lockHolder = "bob";
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestSaveFieldRelationships>();
            // The constructor has already created an empty list, which must be dropped before the
            // pointer is overwritten.
            r->m_relationships.list.Drop();
            r->m_relationships.list.object = Relationships();
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestLoadFormFieldRelationshipsResp>();
            r->m_value = 1;
            // Slot 1 stays empty on purpose of the check: an absent drop-down between two present
            // ones must not shift the last one.
            r->m_choices[0].object = Dropdown({{3, "Product"}});
            r->m_choices[2].object = Dropdown({{24, "Component"}});
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestLoadEditFieldRelationships>();
            r->m_withCurrent = 1;
            r->m_texts[2] = "7";
            // A negative step shows that the sign is kept.
            r->m_step = -1;
            r->m_text = "next";
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestLoadEditFieldRelationshipsResp>();
            r->m_text1 = "Product";
            r->m_values.object = Dropdown({{2, "Desktop"}});
            r->m_children.object = Listbox({{8, "Printing"}});
            r->m_html = "<TABLE><TR><TD>Current Field Relationships</TD></TR></TABLE>";
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestUpdateFieldValueRelationships>();
            r->m_texts[0] = "5";
            r->m_texts[1] = "2";
            r->m_texts[4] = "8,9";
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestAddFieldRelationshipsResp>();
            r->m_position = 3;
            return r;
        },
    };
    for (const Maker& make : makers) {
        std::unique_ptr<CAXRequest> original = make();
        // Adds the message type to a failure report, since all makers share the same expectation
        // line.
        SCOPED_TRACE(original->GetType());
        std::unique_ptr<CAXRequest> copy;
        EXPECT_TRUE(MessageRoundTrips(*original, copy));
    }
}

TEST_F(FieldNameMessagesTest, AnEmptyRelationshipListIsOneZeroByteAndReadsAsAnEmptyList) {
    CAXRequestSaveFieldRelationships save;
    // Write contributes the five zeros: one presence byte for the empty list and four bytes for
    // the stamp of 0. The four 0xFF bytes come before its output.
    EXPECT_EQ(ax::testing::Body(*save.ToBuffer()), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0}));

    CAXRequestGetFieldRelationshipsResp none;
    std::unique_ptr<CAXRequestGetFieldRelationshipsResp> copy;
    ASSERT_TRUE(MessageRoundTrips(none, copy));
    // Asserted, not just expected, because the next line dereferences the pointer.
    ASSERT_NE(copy->m_relationships.list.object, nullptr);
    EXPECT_EQ(copy->m_relationships.list.object->GetCount(), 0);

    CAXRequestGetFieldRelationshipsResp some;
    some.m_relationships.list.Drop();
    some.m_relationships.list.object = Relationships();
    ASSERT_TRUE(MessageRoundTrips(some, copy));
    ASSERT_EQ(copy->m_relationships.list.object->GetCount(), 1);
    // Records are counted from 1, so the only one is GetRecord(1). Checking an allowed and a
    // refused child value for parent value 2 shows that the contents arrived, not merely the
    // count.
    EXPECT_TRUE(copy->m_relationships.list.object->GetRecord(1)->IsChildValueAllowed(2, 7));
    EXPECT_FALSE(copy->m_relationships.list.object->GetRecord(1)->IsChildValueAllowed(2, 8));
}

TEST_F(FieldNameMessagesTest, TheOlderUpdateIdKeepsItsIdOnTheWay) {
    CAXRequestUpdateFieldValueRelationships update;
    // Replaces the 141 set by the constructor; the copy must then report 140 although both ids
    // create the same class.
    update.SetType(kAXTypeUpdateFieldValueRelationshipsOld);
    update.m_texts[0] = "5";
    std::unique_ptr<CAXRequestUpdateFieldValueRelationships> copy;
    ASSERT_TRUE(MessageRoundTrips(update, copy));
    EXPECT_EQ(copy->GetType(), kAXTypeUpdateFieldValueRelationshipsOld);
    EXPECT_EQ(Str(copy->m_texts[0]), "5");
}

}  // namespace
