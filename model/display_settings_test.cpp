/*
 * Checks a user's display settings and the drop-down block for editing them: their byte form,
 * their defaults and their answers for unknown kinds and tags. The tests on user settings start
 * from a new CUserDisplaySettings, change it and look at its fields, its written bytes or a copy
 * of it. ColumnsOf turns a column list into plain pairs that can be compared, and DispInfoWire
 * gives the drop-down block the two method names that RoundTrips works with.
 */
#include "model/display_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "testing/wire.h"

namespace {

using ax::testing::RoundTrips;
using Columns = std::vector<std::pair<int32_t, int16_t>>;

// Gives the id and width of each column in list order; positions count from 1. A null list gives
// no pairs, so a kind without columns shows up as a failed comparison and not as a crash.
Columns ColumnsOf(const CColumnAttributeList* list) {
    Columns columns;
    for (int32_t i = 1; list != nullptr && i <= list->GetCount(); ++i)
        columns.emplace_back(list->GetColumn(i)->m_column, list->GetColumn(i)->m_width);
    return columns;
}

// The DispInfo's message form under the names the record tests use.
struct DispInfoWire {
    CDisplaySettingsDispInfo info;
    bool WriteToBuffer(CAXReqBuffer& buffer) const { return info.Write(buffer); }
    bool ReadFromBuffer(CAXReqBuffer& buffer) { return info.Read(buffer); }
};

// Each case fills one object, writes it and reads it into a second one. New settings cover the
// empty column lists, the default columns cover filled ones, and the last case covers the option
// fields.
TEST(DisplaySettingsTest, RecordsRoundTripByteForByte) {
    struct Case {
        const char* name;
        std::function<void(CUserDisplaySettings&)> fill;
    };
    const std::vector<Case> cases = {
        {"new settings", [](CUserDisplaySettings&) {}},
        {"default columns", [](CUserDisplaySettings& s) { s.InstallDefaultColumns(); }},
        {"every option changed",
         [](CUserDisplaySettings& s) {
             // Every value set below differs from the default of a new object, so a field that is
             // left out of the byte form cannot pass by keeping its default in the copy.
             s.InstallDefaultColumns();
             s.m_recordId = 41;
             s.playSound = 0;
             s.showDialog = 1;
             s.doubleClickEdits = 0;
             s.nameOrder = 0;
             s.statusWithAssignment = 0;
             s.m_recordsPerPage = 50;
             s.greyClosed = 0;
             s.warnOnRelationshipChange = 0;
             s.afterAddAction = 2;
             s.m_sccUserName.Assign("scc-user");
             s.m_sccPassword.Assign("scc-secret");
             s.m_sccProjectName.Assign("$/proj");
             s.m_sccDbPath.Assign("/srv/scc");
             s.m_timeZoneOption = 2;
             // A negative offset shows that the sign survives the 32-bit form.
             s.m_timeZoneOffset = -3600;
             // Two different windows are touched, one through its id list and one through its
             // filter, so a mix-up in the order of the windows would show.
             s.GetWindowAttribute(AXFourCC("task"))->m_ids.AppendValue(5);
             s.SetWindowAttributeValue(AXFourCC("dfct"), 17);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CUserDisplaySettings original;
        c.fill(original);
        CUserDisplaySettings copy;
        EXPECT_TRUE(RoundTrips(original, copy));
    }

    DispInfoWire reset;
    DispInfoWire filled;
    filled.info.m_recordKind = AXFourCC("dfct");
    filled.info.m_listWindows.InsertAt(-1, AXFourCC("dfct"), "Defects");
    // The selection is part of a list's written form, so one list gets a selected entry and the
    // others keep theirs unset.
    filled.info.m_listWindows.SetSelectedIndex(1);
    filled.info.m_filters.InsertAt(-1, 3, "Open ones");
    filled.info.m_availableColumns.InsertAt(-1, 0, "<not set>");
    filled.info.m_displayedColumns.InsertAt(-1, 2, "Summary");
    filled.info.m_mayView = 0;
    for (const DispInfoWire* wire : {&reset, &filled}) {
        DispInfoWire copy;
        // The copy starts with an entry of its own: Read has to replace the lists, and an entry
        // that survived would make the copy differ from the source.
        copy.info.m_filters.InsertAt(-1, 99, "to be replaced");
        EXPECT_TRUE(RoundTrips(*wire, copy));
    }
}

TEST(DisplaySettingsTest, NewSettingsHoldTheirDefaults) {
    CUserDisplaySettings settings;
    EXPECT_EQ(settings.playSound, 1);
    EXPECT_EQ(settings.showDialog, 0);
    EXPECT_EQ(settings.doubleClickEdits, 1);
    EXPECT_EQ(settings.nameOrder, 1);
    EXPECT_EQ(settings.statusWithAssignment, 1);
    EXPECT_EQ(settings.m_recordsPerPage, 20);
    EXPECT_EQ(settings.greyClosed, 1);
    EXPECT_EQ(settings.GetWarnOnRelationshipChange(), 1);
    EXPECT_EQ(settings.afterAddAction, 1);
    EXPECT_EQ(settings.m_timeZoneOption, 0);
    EXPECT_EQ(settings.m_timeZoneOffset, 0);
    for (int32_t kind : CUserDisplaySettings::kKinds) {
        const CListWindowAttribute* attribute = settings.GetWindowAttribute(kind);
        ASSERT_NE(attribute, nullptr);
        EXPECT_EQ(attribute->m_listSetting, 4);
        // The defect window is the one exception, sorted by column 2; the seven other kinds sort
        // by column 1.
        EXPECT_EQ(attribute->m_primarySort, kind == AXFourCC("dfct") ? 2 : 1);
        EXPECT_EQ(attribute->m_columns.GetCount(), 0);
    }
}

// The pairs are column id and width. They are compared in order, so the place of a column counts
// too: 'task' ends with column 3, behind columns 4 and 5.
TEST(DisplaySettingsTest, DefaultColumnsOfEveryKind) {
    CUserDisplaySettings settings;
    settings.InstallDefaultColumns();
    const std::vector<std::pair<const char*, Columns>> expected = {
        {"dfct", {{1, 32}, {2, 234}, {4, 112}, {5, 78}, {6, 102}}},
        {"cust", {{1, 276}, {5, 138}, {9, 138}, {10, 40}}},
        {"user", {{1, 276}, {2, 138}, {11, 52}}},
        {"ugrp", {{1, 128}, {2, 372}, {3, 120}}},
        {"scfg", {{1, 292}, {2, 88}, {3, 88}}},
        {"rprt", {{1, 120}, {2, 252}, {3, 80}}},
        {"dflt", {{1, 120}, {2, 332}}},
        {"task", {{1, 44}, {2, 36}, {4, 234}, {5, 112}, {3, 78}}},
    };
    for (const auto& [code, columns] : expected) {
        // Packs the four characters with the first one in the highest byte, since the code is a
        // run-time string here: "dfct" becomes 0x64666374.
        const int32_t kind = (code[0] << 24) | (code[1] << 16) | (code[2] << 8) | code[3];
        EXPECT_EQ(ColumnsOf(settings.GetColumnAttributes(kind)), columns) << code;
    }
}

// A kind without a list window gives null or an empty optional and is no error.
TEST(DisplaySettingsTest, KindsWithoutAnAttribute) {
    CUserDisplaySettings settings;
    const int32_t other = AXFourCC("dbop");
    EXPECT_EQ(settings.GetWindowAttribute(other), nullptr);
    EXPECT_EQ(settings.GetColumnAttributes(other), nullptr);
    EXPECT_FALSE(settings.GetWindowAttributeValue(other).has_value());
    // Setting the filter of an unknown kind must do nothing; the next line proves it by comparing
    // all written bytes with those of new settings.
    settings.SetWindowAttributeValue(other, 5);
    EXPECT_EQ(ax::testing::WrittenBody(settings), ax::testing::WrittenBody(CUserDisplaySettings()));

    settings.SetWindowAttributeValue(AXFourCC("dfct"), 5);
    EXPECT_EQ(settings.GetWindowAttributeValue(AXFourCC("dfct")), 5);
    // Setting the defect filter leaves the other windows alone: the task window still has -1, the
    // filter of a window that was never set.
    EXPECT_EQ(settings.GetWindowAttributeValue(AXFourCC("task")), -1);
}

TEST(DisplaySettingsTest, CopyToMakesADeepCopy) {
    CUserDisplaySettings source;
    source.InstallDefaultColumns();
    source.nameOrder = 0;
    CUserDisplaySettings target;
    ASSERT_TRUE(source.CopyTo(target));
    // Emptying the source after the copy tells a deep copy from a shared list: the target must
    // still hold the three default columns of 'user'.
    source.GetColumnAttributes(AXFourCC("user"))->DeleteAllItems();
    EXPECT_EQ(target.nameOrder, 0);
    EXPECT_EQ(target.GetColumnAttributes(AXFourCC("user"))->GetCount(), 3);
}

// Each case uses new settings and checks both time-zone fields, so a tag that wrote to the wrong
// one would be noticed. An empty text and an unknown tag must leave both at 0.
TEST(DisplaySettingsTest, TimeZoneTags) {
    struct Case {
        const char* tag;
        const char* text;
        int32_t result;
        int16_t option;
        int32_t offset;
    };
    const Case cases[] = {
        {"TZOF", "-7200", 0, 0, -7200}, {"TZOP", "2", 0, 2, 0}, {"TZOF", "", 3, 0, 0},
        {"TZOP", "", 3, 0, 0},          {"FNAM", "5", 1, 0, 0},
    };
    for (const Case& c : cases) {
        CUserDisplaySettings settings;
        const int32_t tag = (c.tag[0] << 24) | (c.tag[1] << 16) | (c.tag[2] << 8) | c.tag[3];
        EXPECT_EQ(settings.SetFieldFromTag(tag, CAXString(c.text)), c.result) << c.tag << " " << c.text;
        EXPECT_EQ(settings.m_timeZoneOption, c.option);
        EXPECT_EQ(settings.m_timeZoneOffset, c.offset);
    }
}

// Each case changes one option of new settings and compares them with untouched ones, so the
// expected answer belongs to that option alone.
TEST(DisplaySettingsTest, DisplayChangesOnlyForTheOptionsWindowsDraw) {
    CUserDisplaySettings base;
    struct Case {
        std::function<void(CUserDisplaySettings&)> change;
        bool redraw;
    };
    const std::vector<Case> cases = {
        {[](CUserDisplaySettings& s) { s.greyClosed = 0; }, true},
        {[](CUserDisplaySettings& s) { s.statusWithAssignment = 0; }, true},
        {[](CUserDisplaySettings& s) { s.nameOrder = 0; }, true},
        {[](CUserDisplaySettings& s) { s.playSound = 0; }, false},
        {[](CUserDisplaySettings& s) { s.SetDoubleClickEdits(0); }, false},
    };
    for (const Case& c : cases) {
        CUserDisplaySettings changed;
        c.change(changed);
        EXPECT_EQ(changed.DisplayChangesFrom(base), c.redraw);
    }
}

// Sets the kind, one list and the flag to other values first, so that Reset has something to undo,
// and then looks at the result through a written and reread copy.
TEST(DisplaySettingsTest, DispInfoResetGivesKindZeroEmptyListsAndMayView) {
    DispInfoWire wire;
    wire.info.m_recordKind = AXFourCC("user");
    wire.info.m_displayedColumns.InsertAt(-1, 1, "Name");
    wire.info.m_mayView = 0;
    wire.info.Reset();
    DispInfoWire copy;
    ASSERT_TRUE(RoundTrips(wire, copy));
    EXPECT_EQ(copy.info.m_recordKind, 0);
    EXPECT_EQ(copy.info.m_displayedColumns.GetCount(), 0);
    EXPECT_EQ(copy.info.m_mayView, 1);
    // kind, four counts with their selected index, the flag
    EXPECT_EQ(ax::testing::WrittenBody(wire).size(), 4u + 4 * 8 + 1);
}

}  // namespace
