/*
 * Implements the conditions of a search as a tree: and/or nodes combine their children's answers,
 * and field nodes hold the value or range to test. A condition can be filled from tagged text or
 * from a buffer, checked for valid bounds, described in words and written back. PrepareForMatching
 * must run after the values are set and before matching, since it builds derived search text and
 * orders children by cost. On the wire a kind and a record kind come first; whoever reads them
 * picks the class, and ReadFromBuffer continues after them. The TestValue methods give the plain
 * answer and do not look at m_exclude.
 */
#include "model/restriction.h"

#include <memory>
#include <vector>

#include "foundation/values/ax_req_buffer.h"
#include "model/field_value.h"
#include "model/nv_lookup.h"
#include "model/record_kinds.h"

namespace {

// Numeric condition texts are cut at this many characters.
constexpr int32_t kMaxConditionLength = 100;

void AppendQuoted(CAXString& text, const CAXString& value) {
    text += '"';
    text += value;
    text += '"';
}

// A decimal bound as the lookup formats decimals, "%g" when it cannot.
void FormatDecimal(CAXString& text, double value, CNVLookup* lookup) {
    // Emptied first, so that the IsEmpty test below can tell that the lookup produced nothing.
    text.Empty();
    AXFieldValue field;
    field.decimal = value;
    if (lookup == nullptr || !lookup->FormatValue(text, field, kValueDecimal, false) || text.IsEmpty())
        text.SetDouble(value);
}

}  // namespace

// ---------------------------------------------------------------------------
// CRestriction

CRestriction::CRestriction() = default;
CRestriction::~CRestriction() = default;

// Starts at the not flag: the kind and record kind that WriteHeader puts before it must already
// have been consumed, as CloneRestriction does.
bool CRestriction::ReadFromBuffer(CAXReqBuffer& buffer) {
    return buffer.ReadByte(m_not);
}

bool CRestriction::WriteToBuffer(CAXReqBuffer& buffer) const {
    WriteHeader(buffer);
    return true;
}

// The order is part of the wire form: i16 kind, i32 record kind, then the not byte, 7 bytes in
// all.
void CRestriction::WriteHeader(CAXReqBuffer& buffer) const {
    buffer.WriteShort(GetKind());
    buffer.WriteInt(GetRecordKind());
    buffer.WriteByte(m_not);
}

// Besides going into the header, this value decides in CFieldRestriction::GetFieldName which label
// lookup is used.
int32_t CRestriction::GetRecordKind() const {
    return 0;
}

void CRestriction::AppendDescription(CAXString&, CNVLookup*) const {}

bool CRestriction::PrepareForMatching() {
    return true;
}

// A cost of 0 sorts a child ahead of any sibling with a higher cost.
uint16_t CRestriction::GetCost() const {
    return 0;
}

// ---------------------------------------------------------------------------
// CComplexRestriction

CComplexRestriction::CComplexRestriction() = default;

// The node owns its children. The list holds bare pointers, so they are deleted here while the
// list still exists.
CComplexRestriction::~CComplexRestriction() {
    for (int32_t i = m_children.GetCount(); i >= 1; --i) delete GetChild(i);
}

int16_t CComplexRestriction::GetKind() const {
    return kRestrictionComplex;
}

int32_t CComplexRestriction::GetChildCount() const {
    return m_children.GetCount();
}

// Takes ownership even when it fails: a child the list could not store is deleted, so the caller
// must not touch the pointer afterwards. Null is ignored.
void CComplexRestriction::AddChild(CRestriction* child) {
    if (child != nullptr && m_children.AppendItem(&child) == 0) delete child;
}

// Indexes run from 1 to GetChildCount().
CRestriction* CComplexRestriction::GetChild(int32_t index) const {
    return static_cast<CRestriction*>(m_children.GetItemPtrAt(index));
}

// Answers for exactly one child. With none, or with two or more, the plain result is false, and
// that false is what ApplyNot receives.
bool CComplexRestriction::IsMatch(const CItemToTrack* record, int32_t currentUserId,
                                  CNVLookup* lookup) const {
    const bool result = GetChildCount() == 1 && GetChild(1)->IsMatch(record, currentUserId, lookup);
    return ApplyNot(result);
}

// Prepares the children, then sorts them cheapest first, so that the and/or loops, which stop at
// the first deciding child, reach the dear ones last. Costs are read only after the children have
// been prepared. Returns false if any child failed, but still sorts.
bool CComplexRestriction::PrepareForMatching() {
    bool prepared = true;
    const int32_t count = GetChildCount();
    std::vector<CRestriction*> children;
    children.reserve(static_cast<size_t>(count));
    for (int32_t i = 1; i <= count; ++i) {
        CRestriction* child = GetChild(i);
        // The call stands left of the && so that the remaining children are prepared even after
        // one has failed.
        prepared = child->PrepareForMatching() && prepared;
        children.push_back(child);
    }
    // Shell sort on the costs with the gaps 1, 4, 13, ...: a child moves back
    // only past strictly dearer ones.
    auto cost = [](const CRestriction* child) -> uint16_t { return child != nullptr ? child->GetCost() : 0; };
    // With 5 children the gap grows 1, 4, 13; the loop below divides before each pass and so sorts
    // with gaps 4 and 1. With no children it stays 1 and no pass runs.
    int32_t gap = 1;
    while (gap <= count) gap = 3 * gap + 1;
    while (gap > 1) {
        gap /= 3;
        for (int32_t i = gap; i < count; ++i) {
            CRestriction* moving = children[static_cast<size_t>(i)];
            int32_t j = i;
            // Children of equal cost may still change places through the wide gaps: costs 2, 2, 2,
            // 2, 1 exchange the first and last at gap 4, which puts the first child behind its
            // equals. Nothing may rely on their original order.
            while (j >= gap && cost(children[static_cast<size_t>(j - gap)]) > cost(moving)) {
                children[static_cast<size_t>(j)] = children[static_cast<size_t>(j - gap)];
                j -= gap;
            }
            children[static_cast<size_t>(j)] = moving;
        }
    }
    // Back from the 0-based vector to the 1-based list. The same pointers return in another order,
    // so ownership does not change.
    for (int32_t i = 1; i <= count; ++i) m_children.SetItemAt(i, &children[static_cast<size_t>(i - 1)]);
    return prepared;
}

// The sum of the children's costs, kept to 16 bits: 40000 and 30000 give 4464. In this code the
// cost serves only to order siblings.
uint16_t CComplexRestriction::GetCost() const {
    uint16_t total = 0;
    for (int32_t i = 1; i <= GetChildCount(); ++i) {
        if (const CRestriction* child = GetChild(i)) total = static_cast<uint16_t>(total + child->GetCost());
    }
    return total;
}

int16_t CAndRestriction::GetKind() const {
    return kRestrictionAnd;
}

// Stops at the first child that does not match. Without children the plain result is true.
bool CAndRestriction::IsMatch(const CItemToTrack* record, int32_t currentUserId, CNVLookup* lookup) const {
    bool result = true;
    for (int32_t i = 1; i <= GetChildCount() && result; ++i)
        result = GetChild(i)->IsMatch(record, currentUserId, lookup);
    return ApplyNot(result);
}

int16_t COrRestriction::GetKind() const {
    return kRestrictionOr;
}

// Stops at the first child that matches. Without children the plain result is false, the opposite
// of the and node.
bool COrRestriction::IsMatch(const CItemToTrack* record, int32_t currentUserId, CNVLookup* lookup) const {
    bool result = false;
    for (int32_t i = 1; i <= GetChildCount() && !result; ++i)
        result = GetChild(i)->IsMatch(record, currentUserId, lookup);
    return ApplyNot(result);
}

// ---------------------------------------------------------------------------
// CFieldRestriction

CFieldRestriction::CFieldRestriction() = default;

// Reads the fields in the order WriteToBuffer writes them after the record kind. Each read stands
// left of its &&, so a failed one does not skip the next; the result is true only if all
// succeeded.
bool CFieldRestriction::ReadFromBuffer(CAXReqBuffer& buffer) {
    bool whole = CRestriction::ReadFromBuffer(buffer);
    whole = buffer.ReadInt(m_fieldId) && whole;
    whole = buffer.ReadByte(m_exclude) && whole;
    return ReadBody(buffer) && whole;
}

// Subclasses add their own values through WriteBody, and ReadBody must read them in the same
// order.
bool CFieldRestriction::WriteToBuffer(CAXReqBuffer& buffer) const {
    WriteHeader(buffer);
    buffer.WriteInt(m_fieldId);
    buffer.WriteByte(m_exclude);
    WriteBody(buffer);
    return true;
}

void CFieldRestriction::WriteBody(CAXReqBuffer&) const {}

bool CFieldRestriction::ReadBody(CAXReqBuffer&) {
    return true;
}

// False, with an empty name, for field id -1, without a lookup, or when the lookup knows no label.
bool CFieldRestriction::GetFieldName(CAXString& name, CNVLookup* lookup) const {
    name.Empty();
    if (m_fieldId == -1 || lookup == nullptr) return false;
    // Defects look up the whole id; other record kinds use only its low 16 bits, so 0x00020005
    // asks for field 5.
    if (GetRecordKind() == kRecordKindDefect)
        lookup->GetDefectFieldLabel(m_fieldId, name);
    else
        lookup->GetFieldName(GetRecordKind(), m_fieldId & 0xFFFF, name, false);
    return !name.IsEmpty();
}

void CFieldRestriction::AppendDescription(CAXString& text, CNVLookup* lookup) const {
    CAXString name;
    // Without a field name the condition is left out too, as it would have no subject.
    if (!GetFieldName(name, lookup)) return;
    text += name;
    AppendCondition(text, lookup);
}

void CFieldRestriction::AppendCondition(CAXString&, CNVLookup*) const {}

bool CFieldRestriction::PrepareForMatching() {
    return true;
}

int32_t CFieldRestriction::GetValidationError() const {
    return kRestrictionValid;
}

// False means that the tag was not taken; overrides return true once they have used it.
bool CFieldRestriction::SetFromTaggedValue(int32_t, const CAXString&) {
    return false;
}

// Handles the one tag that the value restrictions share. They try it first and go on to their own
// tags on false. Any non-zero number sets the flag to 1, and "0" clears it.
bool CFieldRestriction::SetExcludeFromTag(int32_t tag, const CAXString& text) {
    if (tag != AXFourCC("EXCL")) return false;
    m_exclude = text.ToInt() != 0 ? 1 : 0;
    return true;
}

// ---------------------------------------------------------------------------
// CStringContainsRestriction

int16_t CStringContainsRestriction::GetKind() const {
    return kRestrictionStringContains;
}

void CStringContainsRestriction::WriteBody(CAXReqBuffer& buffer) const {
    buffer.WriteString(m_search);
}

bool CStringContainsRestriction::ReadBody(CAXReqBuffer& buffer) {
    return buffer.ReadString(m_search);
}

// Builds the lower-case copy that TestValue searches for. Reading or setting m_search does not
// refresh it, so this has to run again after either.
bool CStringContainsRestriction::PrepareForMatching() {
    m_searchLower.AssignString(m_search);
    m_searchLower.MakeLower();
    return true;
}

bool CStringContainsRestriction::SetFromTaggedValue(int32_t tag, const CAXString& text) {
    if (SetExcludeFromTag(tag, text)) return true;
    if (tag != AXFourCC("CONT")) return false;
    m_search.AssignString(text);
    return true;
}

// An empty search text means "is blank" and matches null or empty values. Otherwise case is
// ignored: "Err" is found in "a stderr line", because both sides are lower-cased.
bool CStringContainsRestriction::TestValue(const CAXString* value) const {
    if (m_search.IsEmpty()) return value == nullptr || value->IsEmpty();
    // A value shorter than the search text cannot contain it, so it is turned down before the copy
    // is made.
    if (value == nullptr || value->GetLength() < m_search.GetLength()) return false;
    CAXString lower(*value);
    lower.MakeLower();
    return lower.FindString(m_searchLower);
}

// True as soon as one value matches. With a count of 0 the answer is false, even for an empty
// search text that would match a blank value.
bool CStringContainsRestriction::TestValues(const CAXString* const* values, int32_t count) const {
    for (int32_t i = 0; i < count; ++i) {
        if (TestValue(values[i])) return true;
    }
    return false;
}

void CStringContainsRestriction::AppendCondition(CAXString& text, CNVLookup*) const {
    if (m_search.IsEmpty()) {
        text += m_exclude != 0 ? " is not blank" : " is blank";
        return;
    }
    text += m_exclude != 0 ? " does not contain the string " : " contains the string ";
    AppendQuoted(text, m_search);
}

// ---------------------------------------------------------------------------
// CStringRangeRestriction

int16_t CStringRangeRestriction::GetKind() const {
    return kRestrictionStringRange;
}

void CStringRangeRestriction::WriteBody(CAXReqBuffer& buffer) const {
    buffer.WriteString(m_from);
    buffer.WriteString(m_through);
}

// The second string is read even if the first failed, and both must succeed.
bool CStringRangeRestriction::ReadBody(CAXReqBuffer& buffer) {
    const bool from = buffer.ReadString(m_from);
    return buffer.ReadString(m_through) && from;
}

// A range needs at least one end, and the ends must not be reversed. Case is ignored, so "b"
// through "A" is refused, while "a" through "A" is valid.
int32_t CStringRangeRestriction::GetValidationError() const {
    if (m_from.IsEmpty() && m_through.IsEmpty()) return kRestrictionBadStringRange;
    if (!m_from.IsEmpty() && !m_through.IsEmpty() &&
        CompareTextIgnoreCase(m_from.GetCString(), m_through.GetCString()) > 0)
        return kRestrictionBadStringRange;
    return kRestrictionValid;
}

// Each call sets one end. The ends are not compared here, since the other may not have arrived
// yet; GetValidationError does that.
bool CStringRangeRestriction::SetFromTaggedValue(int32_t tag, const CAXString& text) {
    if (SetExcludeFromTag(tag, text)) return true;
    if (tag == AXFourCC("FROM")) {
        m_from.AssignString(text);
        return true;
    }
    if (tag == AXFourCC("THRU")) {
        m_through.AssignString(text);
        return true;
    }
    return false;
}

// Both ends are inclusive and an empty one is open. With neither end set nothing matches.
bool CStringRangeRestriction::TestValue(const char* value, bool naturalOrder) const {
    auto compare = [naturalOrder](const char* a, const char* b) {
        return naturalOrder ? CompareNatural(a, b) : CompareTextIgnoreCase(a, b);
    };
    // A missing value is compared as an empty string, so it passes a range that has only an upper
    // end, such as through "m".
    const char* v = value != nullptr ? value : "";
    const bool hasFrom = !m_from.IsEmpty();
    const bool hasThrough = !m_through.IsEmpty();
    if (hasFrom && hasThrough)
        return compare(m_from.GetCString(), v) <= 0 && compare(v, m_through.GetCString()) <= 0;
    if (hasThrough) return compare(v, m_through.GetCString()) <= 0;
    if (hasFrom) return compare(v, m_from.GetCString()) >= 0;
    return false;
}

// One value inside the range is enough; no values give false.
bool CStringRangeRestriction::TestValues(const CAXString* const* values, int32_t count,
                                         bool naturalOrder) const {
    for (int32_t i = 0; i < count; ++i) {
        if (TestValue(values[i] != nullptr ? values[i]->GetCString() : nullptr, naturalOrder)) return true;
    }
    return false;
}

// Adds nothing when neither end is set.
void CStringRangeRestriction::AppendCondition(CAXString& text, CNVLookup*) const {
    const bool hasFrom = !m_from.IsEmpty();
    const bool hasThrough = !m_through.IsEmpty();
    if (hasFrom && hasThrough) {
        text += m_exclude != 0 ? " is not between " : " is between ";
        AppendQuoted(text, m_from);
        text += " and ";
        AppendQuoted(text, m_through);
    } else if (hasThrough) {
        text += m_exclude != 0 ? " is not less than " : " is less than or equal to ";
        AppendQuoted(text, m_through);
    } else if (hasFrom) {
        text += m_exclude != 0 ? " is not greater than " : " is greater than or equal to ";
        AppendQuoted(text, m_from);
    }
}

// ---------------------------------------------------------------------------
// CIntRangeRestriction

int16_t CIntRangeRestriction::GetKind() const {
    return kRestrictionIntRange;
}

void CIntRangeRestriction::WriteBody(CAXReqBuffer& buffer) const {
    buffer.WriteInt(m_low);
    buffer.WriteInt(m_high);
}

bool CIntRangeRestriction::ReadBody(CAXReqBuffer& buffer) {
    const bool low = buffer.ReadInt(m_low);
    return buffer.ReadInt(m_high) && low;
}

// kNoBound marks an open end and is no number to compare, so the order is checked only when both
// ends are set: 9 to 3 is refused, 5 to 5 is valid.
int32_t CIntRangeRestriction::GetValidationError() const {
    if (m_low == kNoBound && m_high == kNoBound) return kRestrictionBadNumberRange;
    if (m_low != kNoBound && m_high != kNoBound && m_low > m_high) return kRestrictionBadNumberRange;
    return kRestrictionValid;
}

bool CIntRangeRestriction::SetFromTaggedValue(int32_t tag, const CAXString& text) {
    if (SetExcludeFromTag(tag, text)) return true;
    // Chooses the end that the tag names; any other tag is left to the caller.
    int32_t* bound = tag == AXFourCC("FROM") ? &m_low : (tag == AXFourCC("THRU") ? &m_high : nullptr);
    if (bound == nullptr) return false;
    // Empty text opens that end again. A negative number is stored as 0, so "-5" gives 0.
    if (text.IsEmpty()) {
        *bound = kNoBound;
    } else {
        const int32_t value = text.ToInt();
        *bound = value < 0 ? 0 : value;
    }
    return true;
}

// Set ends are inclusive: with only a low end of 3, both 3 and 7 match. With no end set nothing
// matches.
bool CIntRangeRestriction::TestValue(int32_t value) const {
    const bool hasLow = m_low != kNoBound;
    const bool hasHigh = m_high != kNoBound;
    if (hasLow && hasHigh) return m_low <= value && value <= m_high;
    if (hasLow) return value >= m_low;
    if (hasHigh) return value <= m_high;
    return false;
}

void CIntRangeRestriction::AppendCondition(CAXString& text, CNVLookup*) const {
    CAXString condition;
    const bool exclude = m_exclude != 0;
    if (m_low != kNoBound && m_high != kNoBound)
        condition.Format(kMaxConditionLength, exclude ? " is not between %d and %d" : " is between %d and %d",
                         m_low, m_high);
    else if (m_low == kNoBound)
        condition.Format(kMaxConditionLength,
                         exclude ? " is not less than %d" : " is less than or equal to %d", m_high);
    else
        condition.Format(kMaxConditionLength,
                         exclude ? " is not greater than %d" : " is greater than or equal to %d", m_low);
    text += condition;
}

// ---------------------------------------------------------------------------
// CDoubleRangeRestriction

int16_t CDoubleRangeRestriction::GetKind() const {
    return kRestrictionDoubleRange;
}

void CDoubleRangeRestriction::WriteBody(CAXReqBuffer& buffer) const {
    buffer.WriteDouble(m_low);
    buffer.WriteDouble(m_high);
}

// Both ends are read, low first, even if the first read fails.
bool CDoubleRangeRestriction::ReadBody(CAXReqBuffer& buffer) {
    const bool low = buffer.ReadDouble(m_low);
    return buffer.ReadDouble(m_high) && low;
}

int32_t CDoubleRangeRestriction::GetValidationError() const {
    // The exact comparison works because an open end is assigned kNoBound itself and not a
    // computed value.
    const bool hasLow = m_low != kNoBound;
    const bool hasHigh = m_high != kNoBound;
    if (!hasLow && !hasHigh) return kRestrictionBadNumberRange;
    if (hasLow && hasHigh && m_low > m_high) return kRestrictionBadNumberRange;
    return kRestrictionValid;
}

bool CDoubleRangeRestriction::SetFromTaggedValue(int32_t tag, const CAXString& text) {
    if (SetExcludeFromTag(tag, text)) return true;
    double* bound = tag == AXFourCC("FROM") ? &m_low : (tag == AXFourCC("THRU") ? &m_high : nullptr);
    if (bound == nullptr) return false;
    if (text.IsEmpty()) {
        *bound = kNoBound;
    } else {
        // A number below 0 or above kMaxTaggedValue is stored as 0, not as the nearest limit.
        const double value = text.ToDouble();
        *bound = (value < 0.0 || value > kMaxTaggedValue) ? 0.0 : value;
    }
    return true;
}

// The same rules as for whole numbers: inclusive ends, an open end unchecked, and false when both
// are open.
bool CDoubleRangeRestriction::TestValue(double value) const {
    const bool hasLow = m_low != kNoBound;
    const bool hasHigh = m_high != kNoBound;
    if (hasLow && hasHigh) return m_low <= value && value <= m_high;
    if (hasLow) return value >= m_low;
    if (hasHigh) return value <= m_high;
    return false;
}

// Both ends are formatted up front, but the text uses only those that the chosen wording names.
void CDoubleRangeRestriction::AppendCondition(CAXString& text, CNVLookup* lookup) const {
    CAXString low;
    CAXString high;
    FormatDecimal(low, m_low, lookup);
    FormatDecimal(high, m_high, lookup);
    CAXString condition;
    const bool exclude = m_exclude != 0;
    if (m_low != kNoBound && m_high != kNoBound)
        condition.Format(kMaxConditionLength, exclude ? " is not between %s and %s" : " is between %s and %s",
                         low.GetCString(), high.GetCString());
    else if (m_low != kNoBound)
        condition.Format(kMaxConditionLength,
                         exclude ? " is not greater than %s" : " is greater than or equal to %s",
                         low.GetCString());
    else
        condition.Format(kMaxConditionLength,
                         exclude ? " is not less than %s" : " is less than or equal to %s",
                         high.GetCString());
    text += condition;
}

// ---------------------------------------------------------------------------
// CItemsRestriction

CItemsRestriction::CItemsRestriction() : m_itemIds(new CAdvDynamicArray(4)) {}

// The array is owned. The constructor and SetItemIds keep the pointer non-null, which the other
// methods rely on when they use it unchecked.
CItemsRestriction::~CItemsRestriction() {
    delete m_itemIds;
}

int16_t CItemsRestriction::GetKind() const {
    return kRestrictionItems;
}

void CItemsRestriction::WriteBody(CAXReqBuffer& buffer) const {
    m_itemIds->WriteToBuffer(buffer);
}

bool CItemsRestriction::ReadBody(CAXReqBuffer& buffer) {
    // Reads into a new array, so the ids held so far are not mixed with a partly read list.
    auto ids = std::make_unique<CAdvDynamicArray>(4);
    const bool read = ids->ReadFromBuffer(buffer);
    // A refused array leaves the restriction with an empty one.
    if (!read) ids = std::make_unique<CAdvDynamicArray>(4);
    // SetItemIds takes over the array and deletes the previous one.
    SetItemIds(ids.release());
    return read;
}

int32_t CItemsRestriction::GetValidationError() const {
    return m_itemIds->GetCount() == 0 ? kRestrictionNoItems : kRestrictionValid;
}

bool CItemsRestriction::SetFromTaggedValue(int32_t tag, const CAXString& text) {
    if (SetExcludeFromTag(tag, text)) return true;
    if (tag != AXFourCC("LIST")) return false;
    // Drops the present ids, starting at index 1, so that the parsed list replaces them.
    m_itemIds->RemoveItems(static_cast<uint32_t>(m_itemIds->GetCount()), 1);
    m_itemIds->ParseList(text);
    return true;
}

// Takes ownership of the array; null stands for an empty list.
void CItemsRestriction::SetItemIds(CAdvDynamicArray* ids) {
    // Without this check, passing the array already held would delete it and then keep the
    // dangling pointer.
    if (ids == m_itemIds) return;
    delete m_itemIds;
    m_itemIds = ids != nullptr ? ids : new CAdvDynamicArray(4);
}

// IndexOfValue gives a 1-based position, so 0 means absent. An empty list matches nothing.
bool CItemsRestriction::TestValue(int32_t value) const {
    return m_itemIds->GetCount() > 0 && m_itemIds->IndexOfValue(value) != 0;
}

void CItemsRestriction::AppendCondition(CAXString& text, CNVLookup*) const {
    text += "in list <";
    text += " >";
}

// ---------------------------------------------------------------------------
// CBistateRestriction

int16_t CBistateRestriction::GetKind() const {
    return kRestrictionBistate;
}

void CBistateRestriction::AppendDescription(CAXString&, CNVLookup*) const {}

// The button number is 1-based: "1" gives state 0, "2" gives 1, and any other number falls back to
// 0. The shared EXCL tag is not taken here, because m_exclude holds the button state.
bool CBistateRestriction::SetFromTaggedValue(int32_t tag, const CAXString& text) {
    if (tag != AXFourCC("BUTN")) return false;
    // Widened first: a typed number at the bottom of the range must not overflow.
    int64_t state = static_cast<int64_t>(text.ToInt()) - 1;
    if (state < 0 || state > 1) state = 0;
    // Stored in the exclude flag, the state travels in the byte that CFieldRestriction already
    // writes.
    m_exclude = static_cast<uint8_t>(state);
    return true;
}

// ---------------------------------------------------------------------------

CRestrictionFactory::~CRestrictionFactory() = default;

// Copies by writing the source to a buffer and reading it into a new object of the same kind. The
// caller owns the result; null means that the factory made no object or the read failed. Only wire
// values are copied, so a contains restriction needs PrepareForMatching before it can match.
CFieldRestriction* CloneRestriction(const CFieldRestriction& source, const CRestrictionFactory& factory) {
    CAXReqBuffer buffer;
    source.WriteToBuffer(buffer);
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    const int16_t kind = buffer.ReadShort();
    // The record kind is skipped, which leaves the buffer at the not flag, where ReadFromBuffer
    // begins.
    buffer.ReadInt();
    // Held by a smart pointer so that a failed read frees the half-filled copy.
    std::unique_ptr<CFieldRestriction> copy(factory.CreateRestriction(kind));
    if (!copy || !copy->ReadFromBuffer(buffer)) return nullptr;
    return copy.release();
}
