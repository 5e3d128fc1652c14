/*
 * Sends filled messages of the custom field family through the wire format and back, using the
 * factory to recreate them. One test runs a table of makers through MessageRoundTrips, the other
 * looks at the decoded objects to see that an absent lock or list stays absent. Sample objects
 * such as Definitions and Lock come from the shared message fixture.
 */
#include "messages/ax_custom_field_messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "messages/ax_all_messages.h"
#include "messages/message_samples_test_fixture.h"
#include "testing/message_wire.h"

namespace {

using ax::testing::MessageRoundTrips;
using defect_fixture::Str;
using namespace msg_samples;

class CustomFieldMessagesTest : public ::testing::Test {
protected:
    // Runs before each test, so the registration is repeated within one process and has to
    // tolerate that.
    void SetUp() override { RegisterAllMessages(); }
};

TEST_F(CustomFieldMessagesTest, FilledMessagesRoundTripByteForByte) {
    using Maker = std::function<std::unique_ptr<CAXRequest>()>;
    // The table holds functions and not finished messages, because a braced list copies its
    // elements and a unique_ptr cannot be copied. Each maker returns its own message class, which
    // converts to the base pointer.
    const std::vector<Maker> makers = {
        [] {
            auto r = std::make_unique<CAXRequestGetCustomFieldDefinitionEditObjListResp>();
            r->m_onlySession = 1;
            r->m_definitions.object = Definitions();
            r->m_option = 2;
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestSaveCustomFieldDefinitionEditObjList>();
            r->m_definitions.object = Definitions();
            r->m_option = 1;
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestGetFieldDefListForReqFldsDefValsEditResp>();
            r->m_definitions.object = Definitions();
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestSaveReqFldsDefValsEdit>();
            r->m_definitions.object = Definitions();
            r->m_value = 3;
            return r;
        },
        [] {
            auto r = std::make_unique<CAXResponseLoadEditCustomFields>();
            r->m_text = "defect";
            // Not held by another user, while the requester holds the whole-database lock.
            r->m_locked = 78;
            r->m_ownLock = 89;
            r->m_option = 1;
            // No dropdown is created first: the constructor has already done so, and this line
            // relies on it.
            r->m_customFields.object->InsertAt(-1, 301, "Browser");
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestAddCustomField>();
            r->m_position = 3;
            r->m_shortName = "Build";
            r->m_fieldType = 2;
            // A negative size shows that the sign survives the i32.
            r->m_maxSize = -1;
            r->m_longName = "Build number";
            r->m_fieldCode = "build";
            r->m_kind = AXFourCC("wflw");
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestDeleteEditCustomFields>();
            r->m_fieldId = 302;
            r->m_switch = 1;
            r->m_kind = AXFourCC("dfct");
            return r;
        },
        [] {
            auto r = std::make_unique<CAXReqEditCustomFieldResp>();
            auto* definition = new CAXFieldDefinitionEditObj();
            definition->m_FieldID = 301;
            definition->m_ShortName = "Browser";
            // The message takes ownership of the raw pointer, so the maker does not delete it.
            r->m_definition.object = definition;
            FillDisplayNames(r->m_displayNames);
            r->m_ownLock = 1;
            r->m_value2 = 1;
            return r;
        },
        [] {
            auto r = std::make_unique<CAXReqEndCustomFieldEdit>();
            // Sets the first and the last field on the wire and leaves all between at their
            // defaults. The 4 arrives in its place only if Read takes up exactly as much as Write
            // put before it.
            r->m_shortName = "Browser";
            r->m_oldPosition = 4;
            return r;
        },
        [] {
            auto r = std::make_unique<CAXResponseLoadEditFieldDefaultList>();
            // 0x0100 is 256, whose low byte is 0, so a flag field cut to one byte would come back
            // as 0.
            r->m_listFlags = 0x0100;
            r->m_lockHolder = "bob";
            r->m_choices.object = Dropdown({{-4, "<blank>"}});
            r->m_definitions.object = Definitions();
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestUpdateFieldDefaultList>();
            r->m_page = 2;
            r->m_definitions.object = Definitions();
            return r;
        },
    };
    for (const Maker& make : makers) {
        std::unique_ptr<CAXRequest> original = make();
        // Names the type number in a failure message. The eleven makers have different types, so
        // the number points to one of them; EXPECT_TRUE lets the rest run after a failure.
        SCOPED_TRACE(original->GetType());
        std::unique_ptr<CAXRequest> copy;
        EXPECT_TRUE(MessageRoundTrips(*original, copy));
    }
}

TEST_F(CustomFieldMessagesTest, DefinitionsLockedByAnotherUserComeAsALockWithoutAList) {
    CAXRequestGetCustomFieldDefinitionEditObjListResp response;
    response.m_lock.object = Lock(1, AXFourCC("cfld"));
    std::unique_ptr<CAXRequestGetCustomFieldDefinitionEditObjListResp> copy;
    ASSERT_TRUE(MessageRoundTrips(response, copy));
    EXPECT_EQ(copy->m_definitions.object, nullptr);
    // ASSERT and not EXPECT, as the next line dereferences the pointer.
    ASSERT_NE(copy->m_lock.object, nullptr);
    // The 4 is not among the arguments given to Lock above; it is the user id the helper fills in,
    // which shows that the content of the lock arrives and not just its presence.
    EXPECT_EQ(copy->m_lock.object->m_userId, 4);

    // The opposite case: a list and no lock. The count of 2 is what Definitions supplies.
    CAXRequestGetCustomFieldDefinitionEditObjListResp filled;
    filled.m_definitions.object = Definitions();
    std::unique_ptr<CAXRequestGetCustomFieldDefinitionEditObjListResp> filledCopy;
    ASSERT_TRUE(MessageRoundTrips(filled, filledCopy));
    ASSERT_NE(filledCopy->m_definitions.object, nullptr);
    EXPECT_EQ(filledCopy->m_definitions.object->GetCount(), 2);
    EXPECT_EQ(filledCopy->m_lock.object, nullptr);
}

}  // namespace
