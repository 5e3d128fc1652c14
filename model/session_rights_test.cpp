/*
 * Checks the rights object through its public methods only. RightIds builds the lists of denied
 * numbers and NamesLookup plays the project's name source, so no server or project data is needed.
 * Because constructing a CSecurity changes the process-wide current pointer, the objects live
 * inside their test or a narrower scope and unregister when they end.
 */
#include "model/session_rights.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>

#include "foundation/values/ax_string.h"
#include "testing/null_lookup.h"

namespace {

// The returned pointer owns the list; the tests pass it on with get() and keep it alive during the
// call.
std::unique_ptr<CAdvDynamicArray> RightIds(std::initializer_list<int32_t> ids) {
    auto array = std::make_unique<CAdvDynamicArray>();
    for (int32_t id : ids) array->AppendValue(id);
    return array;
}

// Display names by key and one label token, as a project would have them.
class NamesLookup : public ax::testing::NullLookup {
public:
    CAXString GetDisplayNameText(int32_t key) override {
        auto it = names.find(key);
        return CAXString(it != names.end() ? it->second.c_str() : "???");
    }
    // Knows a single token, enough to show that replacement takes place.
    bool ReplaceTerms(CAXString& text) override { return text.Replace("%DFUP_L%", "Bugs"); }

    std::map<int32_t, std::string> names;
};

TEST(SessionRightsTest, NewObjectGrantsEveryRightAndNoEventAndBecomesCurrent) {
    CSecurity security;
    EXPECT_EQ(CSecurity::GetCurrent(), &security);
    // Starts at 0, which is granted without having a flag of its own; 132 and -1 below lie just
    // outside the range at either end.
    for (int32_t right = 0; right <= CSecurity::kRightCount; ++right)
        EXPECT_TRUE(security.HasRight(right)) << right;
    EXPECT_FALSE(security.HasRight(132));
    EXPECT_FALSE(security.HasRight(-1));
    EXPECT_FALSE(security.HasExtraRight(1));
    EXPECT_FALSE(security.HasExtraRight(2));
    EXPECT_FALSE(security.IsNotRestricted(5));
}

TEST(SessionRightsTest, DestroyingAnOlderObjectKeepsTheNewerOneCurrent) {
    auto first = std::make_unique<CSecurity>();
    {
        CSecurity second;
        // Destroys the older object while the newer one is registered, so its destructor must
        // leave the pointer alone.
        first.reset();
        EXPECT_EQ(CSecurity::GetCurrent(), &second);
    }
    // The end of the inner scope destroyed the registered object, and no earlier one is restored.
    EXPECT_EQ(CSecurity::GetCurrent(), nullptr);
}

TEST(SessionRightsTest, DeniedRightsFromTheLogonResponse) {
    CSecurity security;
    security.SetDeniedRights(nullptr);
    for (int32_t right = 1; right <= CSecurity::kRightCount; ++right) EXPECT_FALSE(security.HasRight(right));
    // Right 0 passes even with every flag denied, since it is answered before the flags are read.
    EXPECT_TRUE(security.HasRight(0));

    // An empty list denies nothing, the opposite of the missing list above.
    auto none = RightIds({});
    security.SetDeniedRights(none.get());
    for (int32_t right = 1; right <= CSecurity::kRightCount; ++right) EXPECT_TRUE(security.HasRight(right));

    // 1 and 131 are the two ends of the flag array; 500 lies beyond it and must be ignored.
    auto some = RightIds({1, 39, 131, 500});
    security.SetDeniedRights(some.get());
    EXPECT_FALSE(security.HasRight(1));
    EXPECT_TRUE(security.HasRight(2));
    EXPECT_FALSE(security.HasRight(39));
    EXPECT_FALSE(security.HasRight(131));

    auto second = RightIds({2});
    security.SetDeniedExtraRights(second.get());
    EXPECT_TRUE(security.HasExtraRight(1));
    EXPECT_FALSE(security.HasExtraRight(2));
    // Directory right 1 was granted just before, so this shows that a missing list takes it away
    // again.
    security.SetDeniedExtraRights(nullptr);
    EXPECT_FALSE(security.HasExtraRight(1));
}

TEST(SessionRightsTest, RestrictionListIsACopyAndItsAbsenceRefusesEveryEvent) {
    CSecurity security;
    auto empty = RightIds({});
    security.SetRestrictionList(empty.get());
    EXPECT_TRUE(security.IsNotRestricted(5));

    auto denied = RightIds({5, 9});
    security.SetRestrictionList(denied.get());
    // Added to the caller's list after the call: the stored copy still holds two entries and event
    // 7 stays allowed.
    denied->AppendValue(7);
    EXPECT_FALSE(security.IsNotRestricted(5));
    EXPECT_TRUE(security.IsNotRestricted(7));
    ASSERT_NE(security.GetRestrictionList(), nullptr);
    EXPECT_EQ(security.GetRestrictionList()->GetCount(), 2);

    security.SetRestrictionList(nullptr);
    EXPECT_EQ(security.GetRestrictionList(), nullptr);
    EXPECT_FALSE(security.IsNotRestricted(7));
}

TEST(SessionRightsTest, EventEditingAndDeletingRights) {
    // One row holds the denied rights, the state of the record and event, and the two expected
    // answers. Editing and deleting are kept apart because only editing depends on who entered the
    // event.
    struct Case {
        const char* name;
        std::initializer_list<int32_t> denied;
        bool closed;
        int32_t enteredBy;
        int32_t eventId;
        bool canEdit;
        bool canDelete;
    };
    const int32_t me = 4;
    const Case cases[] = {
        {"unstored event, nothing granted", {39, 76, 77, 78}, true, 9, -1, true, true},
        {"own event, open record", {77, 78}, false, me, 10, true, false},
        {"other's event, open record", {76}, false, 9, 10, true, true},
        {"other's event without right 77", {77}, false, 9, 10, false, true},
        {"closed record without right 39", {39}, true, me, 10, false, false},
        {"closed record with right 39", {}, true, me, 10, true, true},
    };
    // A fresh object for each row keeps the rights of one case out of the next. In the second row
    // the user's own event needs 76, which is granted, so denying 77 does not matter, while
    // denying 78 blocks deletion.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSecurity security;
        auto denied = RightIds(c.denied);
        security.SetDeniedRights(denied.get());
        EXPECT_EQ(security.CanEditEvent(c.closed, c.enteredBy, me, c.eventId), c.canEdit);
        EXPECT_EQ(security.CanDeleteEvent(c.closed, c.eventId), c.canDelete);
    }
}

TEST(SessionRightsTest, RightNamesComeFromTheProjectWithTermsReplaced) {
    NamesLookup lookup;
    lookup.names[24901] = "Add %DFUP_L%";
    lookup.names[24900 + 131] = "Override";
    // Starts with old content so that the failing call for right 2 can show it is emptied.
    CAXString text("stale");
    EXPECT_TRUE(CSecurity::GetRightName(1, text, &lookup));
    EXPECT_STREQ(text.GetCString(), "Add Bugs");
    EXPECT_TRUE(CSecurity::GetRightName(131, text, &lookup));
    EXPECT_STREQ(text.GetCString(), "Override");
    EXPECT_FALSE(CSecurity::GetRightName(2, text, &lookup));
    EXPECT_STREQ(text.GetCString(), "");
    // Even with a text stored under key 24900, right 0 is refused by its number before the lookup
    // is asked.
    lookup.names[24900] = "No Restrictions";
    EXPECT_FALSE(CSecurity::GetRightName(0, text, &lookup));
    EXPECT_FALSE(CSecurity::GetRightName(132, text, &lookup));
    EXPECT_FALSE(CSecurity::GetRightName(1, text, nullptr));
}

TEST(SessionRightsTest, DefaultRightTexts) {
    EXPECT_STREQ(CSecurity::GetDefaultRightText(1), "Add %DFUP_L%");
    EXPECT_STREQ(CSecurity::GetDefaultRightText(62), "Assign %DFUS_L% Numbers");
    EXPECT_STREQ(CSecurity::GetDefaultRightText(124), "Activer le partage des filtres");
    EXPECT_STREQ(CSecurity::GetDefaultRightText(131), "Override Workflow");
    EXPECT_EQ(CSecurity::GetDefaultRightText(27), nullptr);
    EXPECT_EQ(CSecurity::GetDefaultRightText(0), nullptr);
    int32_t named = 0;
    for (int32_t right = 1; right <= CSecurity::kRightCount; ++right)
        named += CSecurity::GetDefaultRightText(right) ? 1 : 0;
    // Of the 131 numbers, nine have no text: 27, 36, 37, 48, 60, 61, 64, 67 and 109. Adding or
    // removing a table row changes this count.
    EXPECT_EQ(named, 122);
}

}  // namespace
