// The records that hold old data: field defaults, the legacy display-setting
// codes, old custom field numbers, the old attachment description, the right
// lists, old auto-assignment rules on the wire, and the rewriting of old
// field codes in mail templates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/old_records.h"
#include "foundation/values/ax_req_buffer.h"
#include "convert/ver_independent_db.h"
#include "model/attachment.h"

namespace {

TEST(FieldDefaultListTest, ASecondSetOfAFieldChangesItsEntryAndTheStandardListHasNineteen) {
    CAXFieldDefaultList defaults;
    defaults.SetStandardDefaults();
    ASSERT_EQ(defaults.GetCount(), 19);
    EXPECT_EQ(defaults.GetAt(1)->m_field, 2);
    EXPECT_EQ(defaults.GetAt(19)->m_field, 64);
    defaults.SetDefault(28, 0, 1, 5);
    EXPECT_EQ(defaults.GetCount(), 19);
    EXPECT_EQ(defaults.GetAt(5)->m_value, 5);
    EXPECT_EQ(defaults.GetAt(5)->m_required, 0);
    defaults.SetDefault(67, 1, 1, 1);
    EXPECT_EQ(defaults.GetCount(), 20);
    defaults.Clear();
    EXPECT_EQ(defaults.GetCount(), 0);
}

TEST(ConversionDisplaySettingsTest, LegacyCodesSetFlagsFiltersAndTimeZones) {
    struct Case {
        const char* code;
        const char* text;
        int32_t result;
        uint32_t flags;  // after the call, from 0x8000 | 0x1
        int32_t addFilter;
    };
    const Case cases[] = {
        {"MLCM", "1", 0, 0x1, 9},           // "MLCM" is set by "0": "1" clears it
        {"MLCM", "0", 0, 0x8001, 9},
        {"MLAS", "0", 0, 0x8000, 9},
        {"MLMR", "1", 0, 0x1008001, 9},
        {"FILA", "", 3, 0x8001, 9},         // an empty number keeps the filter
        {"FILA", "42", 0, 0x8001, 42},
        {"XXXX", "1", 1, 0x8001, 9},        // not a code: nothing changes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + "=" + c.text);
        CConversionUserDisplaySettings settings;
        settings.m_mailFlags = 0x8000 | 0x1;
        settings.m_addFilter = 9;
        EXPECT_EQ(settings.SetSettingFromText(c.code, CAXString(c.text)), c.result);
        EXPECT_EQ(settings.m_mailFlags, c.flags);
        EXPECT_EQ(settings.m_addFilter, c.addFilter);
    }
    CConversionUserDisplaySettings zone;
    EXPECT_EQ(zone.SetSettingFromText("TZOF", CAXString("3600")), 0);
    EXPECT_EQ(zone.m_timeZoneOffset, 3600);
}

TEST(OldCustomFieldNumberTest, TheTenOldCustomFieldsBecomeFields54To63) {
    struct Case {
        int32_t old;
        bool digit;
        bool ok;
        int32_t out;
    };
    const Case cases[] = {{200, false, true, 54}, {209, false, true, 63}, {210, false, false, 210},
                          {199, false, false, 199}, {'0', true, true, 54},  {'9', true, true, 63}};
    for (const Case& c : cases) {
        int32_t out = -1;
        EXPECT_EQ(ConvertOldCustomFieldNumber(c.old, out, c.digit), c.ok) << c.old;
        EXPECT_EQ(out, c.out) << c.old;
    }
}

std::vector<uint8_t> OldAttachmentBytes(uint16_t version) {
    std::vector<uint8_t> bytes;
    auto u16 = [&](uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        bytes.push_back(static_cast<uint8_t>(v));
    };
    auto u32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(v >> shift));
    };
    auto counted = [&](const std::string& text) {
        bytes.push_back(static_cast<uint8_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
    };
    u16(version);
    u16(2);
    u16(1);
    counted(std::string("a\0b.txt", 7));
    u32(0x54455854);  // TEXT
    u32(0x74747874);
    u32(3029529600u);  // 2000-01-01 00:00:00 counted from 1904
    u32(0);            // no date
    u32(1234);
    u32(77);
    if (version == 2) counted("A0000077.dat");
    return bytes;
}

TEST(OldAttachmentRecordTest, VersionsOneAndTwoReadAndAnyOtherIsRefused) {
    CFileAttachment attachment;
    std::vector<uint8_t> two = OldAttachmentBytes(2);
    ASSERT_TRUE(ReadOldAttachmentRecord(attachment, two.data(), two.size()));
    EXPECT_EQ(attachment.m_type, 2);
    EXPECT_EQ(attachment.m_compressed, 1);
    EXPECT_STREQ(attachment.m_fileName.GetCString(), "a b.txt");
    EXPECT_EQ(attachment.m_fileSize, 1234);
    EXPECT_EQ(attachment.m_recordId, 77);
    EXPECT_EQ(attachment.m_dateCreated.GetYear(), 2000);
    EXPECT_FALSE(attachment.m_dateModified.IsSet());
    EXPECT_STREQ(attachment.m_archivedName.GetCString(), "A0000077.dat");

    std::vector<uint8_t> three = OldAttachmentBytes(3);
    CFileAttachment refused;
    EXPECT_FALSE(ReadOldAttachmentRecord(refused, three.data(), three.size()));
    // A stream cut short is refused too.
    EXPECT_FALSE(ReadOldAttachmentRecord(refused, two.data(), two.size() - 5));
}

TEST(GroupRightsTest, AddedRightsAreCountedAndSortingDropsDuplicates) {
    CAdvDynamicArray rights;
    rights.AppendValue(9);
    CAdvDynamicArray more;
    for (int32_t right : {3, 9, 1}) more.AppendValue(right);
    EXPECT_EQ(AddRights(rights, more), 3);
    SortRightsUnique(rights);
    ASSERT_EQ(rights.GetCount(), 3);
    EXPECT_EQ(rights.GetValueAt(1), 1);
    EXPECT_EQ(rights.GetValueAt(3), 9);
}

TEST(AssignRuleTest, TheDisabledByteReadsTrueOnlyForOne) {
    CAssignRule rule;
    rule.m_name = "Rule";
    rule.m_order = -1;
    rule.m_defectAction = 3;
    CAXReqBuffer buffer;
    rule.WriteToBuffer(buffer);
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    CAssignRule copy;
    ASSERT_TRUE(copy.ReadFromBuffer(buffer));
    EXPECT_EQ(copy.m_order, -1);
    EXPECT_EQ(copy.m_defectAction, 3);
    EXPECT_EQ(copy.m_disabled, 0);
    // A list keeps its rules in order and owns its one default rule.
    CAssignRuleList list;
    for (int32_t order : {5, 2}) {
        auto* entry = new CAssignRule();
        entry->m_order = order;
        list.InsertSorted(entry);
    }
    EXPECT_EQ(list.GetRule(1)->m_order, 2);
    EXPECT_TRUE(list.SetDefaultRule(new CAssignRule()));
    auto* second = new CAssignRule();
    EXPECT_FALSE(list.SetDefaultRule(second));
    delete second;
}

// Old codes become their "Z_" form only as whole codes.
TEST(TemplateCodeRewriteTest, OnlyWholeOldCodesGetThePrefix) {
    struct Case {
        const char* text;
        const char* rewritten;
    };
    const Case cases[] = {
        {"ASSB", "Z_ASSB"},
        {"%ASSB% and %CF10%", "%Z_ASSB% and %Z_CF10%"},
        {"PASSBOOK", "PASSBOOK"},
        {"Z_ASSB", "Z_ASSB"},
        {"ASSBX", "ASSBX"},
        {"(FIXV)\r\nVERV.", "(Z_FIXV)\r\nZ_VERV."},
        {"", ""},
    };
    for (const Case& c : cases) {
        CAXString text(c.text);
        RewriteOldFieldCodes(text);
        EXPECT_STREQ(text.GetCString(), c.rewritten) << c.text;
    }
}

}  // namespace
