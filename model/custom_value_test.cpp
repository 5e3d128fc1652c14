#include "model/custom_value.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/values/ax_req_buffer.h"
#include "testing/wire.h"
#include "testing/values.h"

namespace {

using ax::testing::Str;

CCustomValue* Value(int32_t fieldId, const char* text, int32_t recordId = -1) {
    auto* value = new CCustomValue(fieldId, CAXString(text));
    value->m_recordId = recordId;
    return value;
}

TEST(CCustomValueTest, TextReadsAsThirtyTwoBitNumber) {
    struct Case {
        const char* text;
        int32_t number;
    } cases[] = {
        {"", 0},    {"42", 42}, {"  -17x", -17},   {"+8", 8}, {"4294967295", -1},
        {"abc", 0}, {"0", 0},   {"4294967296", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CCustomValue(5, CAXString(c.text)).GetLong(), c.number) << c.text;
}

TEST(CCustomValueListTest, OneValuePerFieldAtThePositionOfTheFirst) {
    CCustomValueList list;
    ASSERT_TRUE(list.AddValue(Value(10, "first")));
    ASSERT_TRUE(list.AddValue(Value(20, "other")));
    ASSERT_TRUE(list.AddValue(Value(10, "second")));
    ASSERT_EQ(list.GetCount(), 2);
    int32_t position = 0;
    EXPECT_NE(list.FindByFieldId(10, &position), nullptr);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(Str(list.GetValueString(10)), "second");

    CCustomValue stray;  // field id -1
    EXPECT_FALSE(list.AddValue(&stray));
    EXPECT_FALSE(list.AddValue(nullptr));
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.FindValue(30, &position), nullptr);
    EXPECT_EQ(position, 0);
}

TEST(CCustomValueListTest, NumbersAndTextsByField) {
    CCustomValueList list;
    EXPECT_EQ(list.GetValueLong(7), 0);
    EXPECT_EQ(list.GetValueLongOrNone(7), -1);
    EXPECT_EQ(list.GetValueText(7), nullptr);
    list.SetValueLong(7, -1);
    EXPECT_STREQ(list.GetValueText(7), "4294967295");
    EXPECT_EQ(list.GetValueLong(7), -1);
    list.SetValueText(7, CAXString("12"));
    list.SetValueText(8, CAXString("Y"));
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetValueLongOrNone(7), 12);
    EXPECT_STREQ(list.GetValueText(8), "Y");
    list.AddValue(new CCustomValue(9, CAXString()));
    EXPECT_EQ(list.GetValueText(9), nullptr);  // never set
    EXPECT_NE(list.GetValueString(9), nullptr);
}

TEST(CCustomValueListTest, WireFormRoundTripsAndReadAddsToWhatIsHeld) {
    CCustomValueList list;
    list.AddValue(Value(10, "4294967295", 100));
    list.AddValue(Value(11, "Y", 101));
    list.AddValue(Value(12, "20260101", 102));
    CCustomValueList copy;
    ASSERT_TRUE(ax::testing::RoundTrips(list, copy));
    ASSERT_EQ(copy.GetCount(), 3);
    EXPECT_EQ(copy.GetValue(3)->m_recordId, 102);
    EXPECT_EQ(copy.GetValue(3)->m_fieldId, 12);
    EXPECT_STREQ(copy.GetValueText(11), "Y");

    // Reading again keeps the held values, replaces the one of a known field
    // and drops one without a field.
    CAXReqBuffer buffer;
    buffer.WriteInt(3);
    CCustomValue(11, CAXString("N")).WriteToBuffer(buffer);
    CCustomValue(-1, CAXString("lost")).WriteToBuffer(buffer);
    CCustomValue(13, CAXString("new")).WriteToBuffer(buffer);
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    ASSERT_TRUE(copy.ReadFromBuffer(buffer));
    ASSERT_EQ(copy.GetCount(), 4);
    EXPECT_STREQ(copy.GetValueText(11), "N");
    EXPECT_EQ(copy.GetValue(2)->m_fieldId, 11);
    EXPECT_STREQ(copy.GetValueText(13), "new");
}

TEST(CCustomValueListTest, MissingListOrOversizedCountLeavesTheListAlone) {
    CCustomValueList list;
    list.SetValueText(1, CAXString("kept"));
    for (int32_t count : {-1, 1000, -5}) {
        CAXReqBuffer buffer;
        buffer.WriteInt(count);
        buffer.SetPosition(CAXReqBuffer::kHeaderSize);
        EXPECT_FALSE(list.ReadFromBuffer(buffer)) << count;
        EXPECT_EQ(list.GetCount(), 1);
    }
    CAXReqBuffer empty;
    empty.WriteInt(0);
    empty.SetPosition(CAXReqBuffer::kHeaderSize);
    EXPECT_TRUE(list.ReadFromBuffer(empty));
    EXPECT_EQ(list.GetCount(), 1);
}

}  // namespace
