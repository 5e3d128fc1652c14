// Test fixture for filters and restrictions: an in-memory record whose field
// values a test sets by field id, one restriction class per kind that reads
// those values (and logs which fields it tested), their factory, a filter
// over those records, and a lookup that names fields. For tests only; one
// thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string.h"
#include "model/date_range.h"
#include "model/filter.h"
#include "model/record_base.h"
#include "model/restriction.h"
#include "testing/null_lookup.h"

namespace ax::testing {

constexpr int32_t kTestRecordKind = AXFourCC("tsrc");

// Field ids of the fixture's date fields from this one on hold date-times;
// lower ones hold dates.
constexpr int32_t kFirstDateTimeField = 100;

// A record with values by field id. A field may hold a text, a list of
// texts, a number, a decimal, a date and a flag at once; each restriction
// kind reads its own.
class TestRecord : public CItemToTrack {
public:
    std::map<int32_t, std::string> texts;
    std::map<int32_t, std::vector<std::string>> textLists;
    std::map<int32_t, int32_t> numbers;
    std::map<int32_t, double> decimals;
    std::map<int32_t, CNVDateTime> dates;
    std::map<int32_t, bool> flags;
    bool naturalOrder = false;
    // The field ids tested, in order.
    mutable std::vector<int32_t> tested;
};

inline const TestRecord& AsTestRecord(const CItemToTrack* record) {
    return *static_cast<const TestRecord*>(record);
}

inline const CRestrictionFactory& TestRestrictionFactory();

// The parts every fixture restriction shares: record kind, cost, copy and
// checked tags.
template <class Base, uint16_t Cost>
class TestRestriction : public Base {
public:
    int32_t GetRecordKind() const override { return kTestRecordKind; }
    uint16_t GetCost() const override { return m_cost != 0 ? m_cost : Cost; }
    CFieldRestriction* Clone() const override {
        CFieldRestriction* copy = CloneRestriction(*this, TestRestrictionFactory());
        if (copy != nullptr) static_cast<TestRestriction*>(copy)->m_cost = m_cost;
        return copy;
    }
    int32_t SetFromTaggedValueChecked(int32_t tag, const CAXString& text, CNVLookup*) override {
        if (text.IsEmpty()) return 3;
        this->SetFromTaggedValue(tag, text);
        return 0;
    }

    // A cost of the test's choosing (0: the kind's own).
    uint16_t m_cost = 0;

protected:
    const TestRecord& Log(const CItemToTrack* record) const {
        const TestRecord& test = AsTestRecord(record);
        test.tested.push_back(this->m_fieldId);
        return test;
    }
};

class TestContains : public TestRestriction<CStringContainsRestriction, 101> {
public:
    bool IsMatch(const CItemToTrack* record, int32_t, CNVLookup*) const override {
        const TestRecord& test = Log(record);
        auto list = test.textLists.find(m_fieldId);
        if (list != test.textLists.end()) {
            std::vector<CAXString> values;
            for (const std::string& entry : list->second) values.emplace_back(entry.c_str());
            std::vector<const CAXString*> pointers;
            for (const CAXString& value : values) pointers.push_back(&value);
            return ApplyFlags(TestValues(pointers.data(), static_cast<int32_t>(pointers.size())));
        }
        auto text = test.texts.find(m_fieldId);
        if (text == test.texts.end()) return ApplyFlags(TestValue(nullptr));
        CAXString value(text->second.c_str());
        return ApplyFlags(TestValue(&value));
    }
};

class TestStringRange : public TestRestriction<CStringRangeRestriction, 138> {
public:
    bool IsMatch(const CItemToTrack* record, int32_t, CNVLookup*) const override {
        const TestRecord& test = Log(record);
        auto text = test.texts.find(m_fieldId);
        if (text == test.texts.end()) return ApplyFlags(false);
        return ApplyFlags(TestValue(text->second.c_str(), test.naturalOrder));
    }
};

class TestDateRange : public TestRestriction<CDateRangeRestriction, 9> {
public:
    bool IsDateOnlyField() const override { return (m_fieldId & 0xFFFF) < kFirstDateTimeField; }
    bool IsMatch(const CItemToTrack* record, int32_t, CNVLookup*) const override {
        const TestRecord& test = Log(record);
        auto date = test.dates.find(m_fieldId);
        return IsDateMatch(date != test.dates.end() ? date->second : CNVDateTime());
    }
};

class TestIntRange : public TestRestriction<CIntRangeRestriction, 11> {
public:
    bool IsMatch(const CItemToTrack* record, int32_t, CNVLookup*) const override {
        const TestRecord& test = Log(record);
        auto number = test.numbers.find(m_fieldId);
        return ApplyFlags(number != test.numbers.end() && TestValue(number->second));
    }
};

class TestDoubleRange : public TestRestriction<CDoubleRangeRestriction, 12> {
public:
    bool IsMatch(const CItemToTrack* record, int32_t, CNVLookup*) const override {
        const TestRecord& test = Log(record);
        auto decimal = test.decimals.find(m_fieldId);
        return ApplyFlags(decimal != test.decimals.end() && TestValue(decimal->second));
    }
};

// Numbers are user ids here: the current user passes the entry -2.
class TestItems : public TestRestriction<CItemsRestriction, 13> {
public:
    bool IsMatch(const CItemToTrack* record, int32_t currentUserId, CNVLookup*) const override {
        const TestRecord& test = Log(record);
        if (GetItemIds().GetCount() == 0) return false;
        auto number = test.numbers.find(m_fieldId);
        const int32_t value = number != test.numbers.end() ? number->second : kItemNoValue;
        const bool current = value != 0 && value == currentUserId && TestValue(kItemCurrentUser);
        return ApplyFlags(TestValue(value) || current);
    }
};

class TestBistate : public TestRestriction<CBistateRestriction, 6> {
public:
    bool IsMatch(const CItemToTrack* record, int32_t, CNVLookup*) const override {
        const TestRecord& test = Log(record);
        auto flag = test.flags.find(m_fieldId);
        return IsStateMatch(flag != test.flags.end() && flag->second);
    }
};

class TestFactory : public CRestrictionFactory {
public:
    CFieldRestriction* CreateRestriction(int16_t kind) const override {
        switch (kind) {
            case kRestrictionStringContains: return new TestContains();
            case kRestrictionStringRange: return new TestStringRange();
            case kRestrictionDateRange: return new TestDateRange();
            case kRestrictionIntRange: return new TestIntRange();
            case kRestrictionDoubleRange: return new TestDoubleRange();
            case kRestrictionItems: return new TestItems();
            case kRestrictionBistate: return new TestBistate();
            default: return nullptr;
        }
    }
    // The kind is the field id's hundreds digit (field 412 takes kind 4).
    int16_t GetRestrictionKindForField(int32_t fieldId, CNVLookup*) const override {
        const int32_t kind = (fieldId & 0xFFFF) / 100;
        return static_cast<int16_t>(kind >= 4 && kind <= 10 ? kind : 0);
    }
};

inline const CRestrictionFactory& TestRestrictionFactory() {
    static const TestFactory factory;
    return factory;
}

// A filter over test records.
class TestFilter : public CFilter {
public:
    CFieldRestriction* CreateRestriction(int16_t kind) const override {
        return TestRestrictionFactory().CreateRestriction(kind);
    }
    int16_t GetRestrictionKindForField(int32_t fieldId, CNVLookup* lookup) const override {
        return TestRestrictionFactory().GetRestrictionKindForField(fieldId, lookup);
    }
    void AppendFieldName(CAXString& text, int32_t fieldId, CNVLookup* lookup) const override {
        CAXString name;
        if (lookup != nullptr) lookup->GetFieldName(kTestRecordKind, fieldId, name, false);
        if (name.IsEmpty()) return;
        text += '[';
        text += name;
        text += ']';
    }
    void CopyTo(CFilter& target) const override {
        target.RemoveAllRows();
        target.DeleteTree();
        CopyThroughBuffer(*this, target);
    }
    TestFilter* Clone() const override {
        auto* copy = new TestFilter();
        CopyTo(*copy);
        return copy;
    }
};

// A lookup that names fields, users and defect fields from tables.
class NamingLookup : public NullLookup {
public:
    std::map<int32_t, std::string> fieldNames;
    std::map<int32_t, std::string> userNames;

    bool GetFieldName(int32_t, int32_t fieldId, CAXString& text, bool) override {
        auto name = fieldNames.find(fieldId);
        text.Assign(name != fieldNames.end() ? name->second.c_str() : "");
        return name != fieldNames.end();
    }
    bool GetDefectFieldLabel(int32_t fieldId, CAXString& text) override {
        return GetFieldName(0, fieldId, text, false);
    }
    void FormatUserName(CAXString& text, int32_t id) override {
        auto name = userNames.find(id);
        text.Assign(name != userNames.end() ? name->second.c_str() : "");
    }
};

// Makes a fixture restriction of the class for a field and exclude flag.
template <class Restriction>
Restriction* MakeRestriction(int32_t fieldId, uint8_t exclude = 0) {
    auto* restriction = new Restriction();
    restriction->m_fieldId = fieldId;
    restriction->m_exclude = exclude;
    return restriction;
}

// A row around a restriction.
inline FilterRow* MakeRow(CFieldRestriction* restriction, int32_t connector = kConnectorAnd, int16_t open = 0,
                          int16_t close = 0, uint8_t negated = 0) {
    auto* row = new FilterRow();
    row->m_restriction = restriction;
    row->m_connector = connector;
    row->m_openCount = open;
    row->m_closeCount = close;
    row->m_not = negated;
    return row;
}

// Installs a defect restriction factory for the life of the object.
class ScopedDefectFactory {
public:
    explicit ScopedDefectFactory(const CRestrictionFactory* factory)
        : m_previous(CDefectFilter::SetRestrictionFactory(factory)) {}
    ~ScopedDefectFactory() { CDefectFilter::SetRestrictionFactory(m_previous); }
    ScopedDefectFactory(const ScopedDefectFactory&) = delete;
    ScopedDefectFactory& operator=(const ScopedDefectFactory&) = delete;

private:
    const CRestrictionFactory* m_previous;
};

}  // namespace ax::testing
