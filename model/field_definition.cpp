/*
 * Holds what a field definition knows about itself and its values, and the lists that find,
 * filter, copy and compare definitions. A definition travels through a buffer in one fixed member
 * order, which also serves cloning and turning a plain definition into an edit object. A value
 * text is judged by CheckValue, and the fault it reports is put into words by ValueRefusalText.
 * The flag m_ownsValueList decides who frees the value list, so each change of that pointer has to
 * keep the flag right. Lists count from 1 and keep deleted definitions, and the lookups differ in
 * whether they pass over those.
 */
#include "model/field_definition.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_string_list.h"
#include "model/field_item_name.h"

namespace {

constexpr char kDefinitionProblemsHeading[] = "The following problems were found with the field definition:";
// The break comes first, so a bullet starts a new line whether it follows the heading or another
// bullet.
constexpr char kBullet[] = "\r\n * ";
// sizeof counts the closing null character of the literal, which is no part of the prefix.
constexpr int32_t kPrefixLength = sizeof kFieldCodePrefix - 1;

bool EndsWithText(const CAXString& text, const char* ending) {
    const CAXString end(ending);
    // Without this check the pointer below would start before the beginning of a text shorter than
    // the ending.
    if (text.GetLength() < end.GetLength()) return false;
    return std::string_view(text.GetCString() + text.GetLength() - end.GetLength()) == end.GetCString();
}

bool SameIgnoringCase(const CAXString& a, const CAXString& b) {
    return a.Compare(b, true) == 0;
}

void AddProblem(CAXString& problems, const char* text) {
    problems.Append(kBullet);
    problems.Append(text);
}

void AddLengthProblem(CAXString& problems, const char* what, int32_t limit) {
    CAXString text;
    text.Format(200, "The %s must be between 1 and %d characters.", what, limit);
    AddProblem(problems, text.GetCString());
}

// An empty text is outside too, which matches the "between 1 and" of the message.
bool LengthOutside(const CAXString& text, int32_t limit) {
    return text.IsEmpty() || text.GetLength() > limit;
}

}  // namespace

// ---------------------------------------------------------------------------
// Free functions

int32_t MakeFieldAttributes(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    // Any nonzero argument counts as set. The bits do not follow the argument order: the third
    // gives 8 and the fourth 4, so (1, 0, 1, 0) makes 9 and four set arguments make 15.
    return (a != 0 ? 1 : 0) + (b != 0 ? 2 : 0) + (c != 0 ? 8 : 0) + (d != 0 ? 4 : 0);
}

// The result tells whether the option is known, and callers must go by it and not by the text:
// kFieldOptsDateTime is known but has an empty name.
bool DataTypeName(int32_t fieldOpts, CAXString& text) {
    switch (fieldOpts) {
        case kFieldOptsString: text.Assign("String"); return true;
        case kFieldOptsInteger: text.Assign("Integer"); return true;
        case kFieldOptsDecimal: text.Assign("Decimal Number"); return true;
        case kFieldOptsDateTime: text.Empty(); return true;
        case kFieldOptsHyperlink: text.Assign("Hyperlink"); return true;
        default: text.Empty(); return false;
    }
}

bool ControlTypeName(int16_t fieldType, int32_t fieldOpts, CAXString& text) {
    switch (fieldType) {
        case kFieldTypePopup: text.Assign("Pop-up Menu"); return true;
        // An edit box is shown by the type of data it holds; the plain "Edit Box" is left for
        // options that DataTypeName does not know.
        case kFieldTypeEditBox:
            if (!DataTypeName(fieldOpts, text)) text.Assign("Edit Box");
            return true;
        case kFieldTypeCheckBox: text.Assign("Check Box"); return true;
        case kFieldTypeDate: text.Assign(fieldOpts == kFieldOptsDateTime ? "Date/Time" : "Date"); return true;
        case kFieldTypeVersionPopup: text.Assign("Version Pop-up Menu"); return true;
        default: text.Empty(); return false;
    }
}

// Takes off one prefix at most, and leaves a text without it unchanged.
void StripFieldCodePrefix(CAXString& text) {
    if (text.StartsWith(CAXString(kFieldCodePrefix))) text.ReplaceRange(0, kPrefixLength, "");
}

// Puts the prefix in front without looking whether the text has one already, so pass the bare
// code. The text is cut first, by the length of the prefix, so that the two together stay within
// kMaxFieldCodeLength.
CAXString LimitFieldCodeText(const CAXString& text) {
    CAXString limited(kFieldCodePrefix);
    CAXString cut(text);
    cut.Truncate(kMaxFieldCodeLength - kPrefixLength);
    limited.Append(cut);
    return limited;
}

bool IsValidTermText(const CAXString& text) {
    for (const char* bad : {">", "<", "%", "&"}) {
        if (text.Find(bad)) return false;
    }
    // Both endings need their own test, since "X_LL" ends in "LL" and not in "_L". Case counts, so
    // "_l" passes. An empty text passes as well; Validate catches it by its length.
    return !EndsWithText(text, "_L") && !EndsWithText(text, "_LL");
}

// ---------------------------------------------------------------------------
// CAXFieldDefinition

CAXFieldDefinition::CAXFieldDefinition() {
    // Reset reads this flag, so it has to be set first. During construction the call runs this
    // class's Reset even when a derived object is being built, so derived members need their own
    // start values.
    m_ownsValueList = 1;
    Reset();
}

CAXFieldDefinition::~CAXFieldDefinition() {
    DropValueList();
}

// Frees the list only if it is owned, and clears the pointer in either case. The flag keeps its
// value, so whoever attaches a new list must set it afterwards.
void CAXFieldDefinition::DropValueList() {
    if (m_ownsValueList != 0) delete m_valueList;
    m_valueList = nullptr;
}

void CAXFieldDefinition::Reset() {
    CItemWithDBRecordId::Reset();
    // A borrowed list stays attached here; the Reset of the edit object lets it go as well.
    if (m_ownsValueList != 0) DropValueList();
    m_EntityType = 0;
    m_EntityRID = 0;
    m_FieldID = 0;
    m_WebCode.Empty();
    m_FieldType = -1;
    m_FieldOpts = -1;
    m_AttFlag = 0;
    m_ShortName.Empty();
    m_LongName.Empty();
    m_MaxSize = 0;
    m_Position = 0;
    m_Active = 1;
    m_EdtReqDflt = 1;
    m_Required = 0;
    m_AllowDeflt = 1;
    // A marker distinct from the real defaults 0 and -1, by which ApplyDefaultRules sees that no
    // choice was made.
    m_DefaultVal = kNoDefaultChosen;
    m_FieldCode.Empty();
}

// Order and width of each member must match ReadMembers exactly: the buffer carries no names, so
// one change on one side shifts whatever follows. The value list is left out, which lets the
// conversion to an edit object copy the members alone.
void CAXFieldDefinition::WriteMembers(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteInt(m_EntityType);
    buffer.WriteInt(m_EntityRID);
    buffer.WriteShort(m_FieldID);
    buffer.WriteShort(m_FieldType);
    buffer.WriteInt(m_FieldOpts);
    buffer.WriteInt(m_AttFlag);
    buffer.WriteString(m_WebCode);
    buffer.WriteString(m_ShortName);
    buffer.WriteString(m_LongName);
    buffer.WriteString(m_FieldCode);
    buffer.WriteShort(m_MaxSize);
    buffer.WriteInt(m_Position);
    buffer.WriteByte(m_Active);
    buffer.WriteByte(m_EdtReqDflt);
    buffer.WriteByte(m_Required);
    buffer.WriteByte(m_AllowDeflt);
    buffer.WriteInt(m_DefaultVal);
}

void CAXFieldDefinition::ReadMembers(CAXReqBuffer& buffer) {
    CItemWithDBRecordId::ReadFromBuffer(buffer);
    m_EntityType = buffer.ReadInt();
    m_EntityRID = buffer.ReadInt();
    m_FieldID = buffer.ReadShort();
    m_FieldType = buffer.ReadShort();
    m_FieldOpts = buffer.ReadInt();
    m_AttFlag = buffer.ReadInt();
    buffer.ReadString(m_WebCode);
    buffer.ReadString(m_ShortName);
    buffer.ReadString(m_LongName);
    buffer.ReadString(m_FieldCode);
    m_MaxSize = buffer.ReadShort();
    m_Position = buffer.ReadInt();
    m_Active = buffer.ReadByte();
    m_EdtReqDflt = buffer.ReadByte();
    m_Required = buffer.ReadByte();
    m_AllowDeflt = buffer.ReadByte();
    m_DefaultVal = buffer.ReadInt();
}

bool CAXFieldDefinition::WriteToBuffer(CAXReqBuffer& buffer) const {
    WriteMembers(buffer);
    // This byte tells the reader whether a value list follows.
    buffer.WriteByte(m_valueList != nullptr ? 1 : 0);
    if (m_valueList != nullptr) m_valueList->WriteToBuffer(buffer);
    return true;
}

bool CAXFieldDefinition::ReadFromBuffer(CAXReqBuffer& buffer) {
    ReadMembers(buffer);
    if (buffer.ReadByte() == 0) {
        DropValueList();
        // The dropped list may have been borrowed. The flag goes back to owned, so that it does
        // not outlive the list it described.
        m_ownsValueList = 1;
        return true;
    }
    CFieldItemNameList* values = CreateValueList();
    return values != nullptr && values->ReadFromBuffer(buffer);
}

// The old list goes while the flag still describes it. Setting the flag first would delete a list
// that belongs to another object. The new list stays with the definition; callers only fill it.
CFieldItemNameList* CAXFieldDefinition::CreateValueList() {
    DropValueList();
    m_ownsValueList = 1;
    m_valueList = new CFieldItemNameList(0, 0);
    return m_valueList;
}

// Takes over the item, which must come from new: it ends up in the value list, or is deleted when
// the list refuses it. The caller must not use it after a refusal.
void CAXFieldDefinition::AddValue(CFieldItemName* item) {
    if (item == nullptr) return;
    if (m_valueList == nullptr) CreateValueList();
    if (m_valueList->InsertItems(1, LArray::kEndIndex, &item) == 0) delete item;
}

// Returns 0 for no match, and also for a field that is not a pop-up or has no list. With equal
// names the first in the list wins.
int32_t CAXFieldDefinition::FindValueIdByName(const CAXString& name) const {
    if (m_FieldType != kFieldTypePopup || m_valueList == nullptr) return 0;
    for (int32_t i = 1; i <= m_valueList->GetCount(); ++i) {
        const CFieldItemName* item = m_valueList->GetName(i);
        if (item != nullptr && item->m_Descriptor.CompareText(name.GetCString()) == 0)
            return item->m_recordId;
    }
    return 0;
}

// A default that was chosen is never overwritten. Pop-ups get -1, check boxes and dates get 0. An
// edit box keeps the marker and only has defaults switched off, so a second call gives the same
// result.
void CAXFieldDefinition::ApplyDefaultRules() {
    if (m_DefaultVal != kNoDefaultChosen) return;
    switch (m_FieldType) {
        case kFieldTypePopup:
        case kFieldTypeVersionPopup:
            m_DefaultVal = -1;
            m_AllowDeflt = 1;
            break;
        case kFieldTypeEditBox: m_AllowDeflt = 0; break;
        case kFieldTypeCheckBox:
        case kFieldTypeDate:
            m_DefaultVal = 0;
            m_AllowDeflt = 1;
            break;
        default: break;
    }
}

// Goes through scientific notation and places the point by hand, so that equal numbers give equal
// text and CheckValue can compare texts. What is not finite comes out as "0".
std::string DecimalNormalForm(double value) {
    // Fifteen significant digits keep every decimal a user types as he typed
    // it (a double holds them exactly); written out in full, without an
    // exponent, and without a sign for zero.
    if (!std::isfinite(value) || value == 0.0) return "0";
    // The longest result is a sign, fifteen digits, a point and an exponent such as e+308: 22
    // characters and the closing null.
    char scientific[40];
    std::snprintf(scientific, sizeof scientific, "%.14e", value);
    std::string text = scientific;
    const bool negative = text[0] == '-';
    if (negative) text.erase(0, 1);
    const size_t e = text.find('e');
    const int exponent = std::atoi(text.c_str() + e + 1);
    // Joins the digit before the point with the fourteen after it, skipping the point by its
    // place: 1234.5 arrives as 1.23450000000000e+03 and becomes 123450000000000, then 12345 once
    // its closing zeros are removed.
    std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out;
    if (exponent < 0) {
        // 0.05 has the digit 5 and the exponent -2, so one zero goes between the point and the
        // digit.
        out = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    } else if (static_cast<size_t>(exponent) + 1 >= digits.size()) {
        // No digit falls behind the point: 1500 has the digits 15 and the exponent 3, so 3 + 1 - 2
        // = 2 zeros are added.
        out = digits + std::string(static_cast<size_t>(exponent) + 1 - digits.size(), '0');
    } else {
        // With the digits 12345 and the exponent 3, four digits stand before the point: 1234.5.
        out = digits.substr(0, static_cast<size_t>(exponent) + 1) + "." +
              digits.substr(static_cast<size_t>(exponent) + 1);
    }
    return negative ? "-" + out : out;
}

// False means that the field holds no number, not that the text is bad; normal is then left
// untouched. Whether the text was well formed shows only when the caller compares it with normal.
bool CAXFieldDefinition::NormalNumberText(const CAXString& text, CAXString& normal) const {
    if (m_FieldType != kFieldTypeEditBox) return false;
    if (m_FieldOpts == kFieldOptsInteger) {
        normal.SetInt(text.ToInt());
        return true;
    }
    if (m_FieldOpts == kFieldOptsDecimal) {
        normal.Assign(DecimalNormalForm(text.ToDouble()).c_str());
        return true;
    }
    return false;
}

namespace {

// The item id a pop-up value text holds: an optional minus and decimal
// digits without leading zeros ("013" and "-0" are no item id's text), at
// most 32 bits (unsigned as SetValueLong writes -1). False for anything
// else.
bool ItemIdOf(const CAXString& text, int32_t& id) {
    const char* bytes = text.GetCString();
    const int32_t length = text.GetLength();
    // The index of the first digit: 1 after a minus, otherwise 0.
    const int32_t first = length > 0 && bytes[0] == '-' ? 1 : 0;
    // Refuses an empty text and a lone minus. Both bounds below have ten digits, so longer texts
    // cannot fit, and ten digits cannot overflow the 64-bit sum.
    if (length == first || length - first > 10) return false;
    if (bytes[first] == '0' && (length - first > 1 || first == 1)) return false;
    uint64_t value = 0;
    for (int32_t i = first; i < length; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9') return false;
        value = value * 10 + static_cast<uint64_t>(bytes[i] - '0');
    }
    // The positive bound is the unsigned one, so "4294967295" is accepted and becomes -1, the same
    // id that "-1" gives.
    if (first == 1 ? value > 2147483648ull : value > 4294967295ull) return false;
    // Negated in 64 bits, because 2147483648 has no positive 32-bit form although its negative has
    // one.
    id = first == 1 ? static_cast<int32_t>(-static_cast<int64_t>(value))
                    : static_cast<int32_t>(static_cast<uint32_t>(value));
    return true;
}

}  // namespace

// Reports the first fault found. An empty text fits a field of any type, since it means no value,
// and the overall length limit comes before the rules of the type. pendingItems may be null; it
// holds ids to be accepted although the value list does not have them.
FieldValueFault CAXFieldDefinition::CheckValue(const CAXString& text,
                                               const std::set<int32_t>* pendingItems) const {
    if (text.IsEmpty()) return FieldValueFault::kFits;
    if (text.GetLength() > kMaxCustomValueLength) return FieldValueFault::kTooLong;
    switch (m_FieldType) {
        case kFieldTypeEditBox:
        case kFieldTypeVersionPopup: {
            CAXString normal;
            // A number must already be in its normal form: "1.50", read as 1.5, is written back as
            // "1.5" and so refused. A version pop-up never fails here, as NormalNumberText answers
            // only for edit boxes, and goes on to the length check.
            if (NormalNumberText(text, normal) && normal.Compare(text) != 0)
                return FieldValueFault::kNotANumber;
            // A size of 0 or less means that the field sets no limit of its own.
            if (m_MaxSize > 0 && text.GetLength() > m_MaxSize) return FieldValueFault::kTooLong;
            return FieldValueFault::kFits;
        }
        case kFieldTypeCheckBox:
            return text.Compare(CAXString("Y")) == 0 || text.Compare(CAXString("N")) == 0
                       ? FieldValueFault::kFits
                       : FieldValueFault::kNotACheckBox;
        case kFieldTypeDate: {
            // The stamp with its time read too, so that a date field's time
            // of day must exist as well.
            CNVDateTime stamp;
            // The length is tested before the parse, so a shorter or longer text never counts as a
            // stamp.
            if (text.GetLength() != 16 || !stamp.ParseStamp(text.GetCString(), true) || !stamp.IsSet())
                return FieldValueFault::kNotADate;
            // A date field's one form of a day is its midnight.
            return m_FieldOpts == kFieldOptsDateTime || stamp.GetSecondsOfDay() == 0
                       ? FieldValueFault::kFits
                       : FieldValueFault::kTimeInDate;
        }
        case kFieldTypePopup: {
            int32_t item = 0;
            if (!ItemIdOf(text, item)) return FieldValueFault::kNotAnItemId;
            // 0 and -1 fit without standing in the list, so a pop-up without a value list still
            // takes them.
            if (item == 0 || item == -1 || (pendingItems != nullptr && pendingItems->count(item) != 0))
                return FieldValueFault::kFits;
            return m_valueList != nullptr && m_valueList->FindById(item) != nullptr
                       ? FieldValueFault::kFits
                       : FieldValueFault::kNoSuchItem;
        }
        default: return FieldValueFault::kFits;
    }
}

// Must agree with CheckValue, since the refusal text quotes this number. The field's own size
// counts only for the two types where CheckValue applies it, and only when it is the smaller
// limit; a size of 0 gives kMaxCustomValueLength.
int32_t CAXFieldDefinition::TextLimit() const {
    return m_MaxSize > 0 && m_MaxSize < kMaxCustomValueLength &&
                   (m_FieldType == kFieldTypeEditBox || m_FieldType == kFieldTypeVersionPopup)
               ? m_MaxSize
               : kMaxCustomValueLength;
}

// Builds the stamp of a date field from year, month and day alone, because CheckValue refuses a
// date field whose stamp has a time of day. An unset value, or one of a date and time field, is
// written as it is.
void CAXFieldDefinition::StoredDateStamp(const CNVBaseDateTime& value, CAXString& stamp) const {
    if (m_FieldOpts == kFieldOptsDateTime || !value.IsSet()) {
        value.FormatStamp(stamp);
        return;
    }
    CNVDate day;
    day.SetDate(static_cast<int16_t>(value.GetYear()), static_cast<int16_t>(value.GetMonth()),
                static_cast<int16_t>(value.GetDay()));
    day.FormatStamp(stamp);
}

// A date and time field takes the current moment in UTC. A date field goes through CNVDate, so no
// time of day gets into its stamp.
void CAXFieldDefinition::CurrentDateStamp(CAXString& stamp) const {
    if (m_FieldOpts == kFieldOptsDateTime) {
        CNVDateTime now;
        now.SetNowUtc();
        now.FormatStamp(stamp);
    } else {
        CNVDate today;
        today.SetToday();
        today.FormatStamp(stamp);
    }
}

// Null or empty text is a success with an unset value, so callers that need a date must test IsSet
// as well. The time is read only for date and time fields.
bool CAXFieldDefinition::ReadStoredDate(const char* text, CNVDateTime& value) const {
    value.Clear();
    if (text == nullptr || *text == '\0') return true;
    return value.ParseStamp(text, m_FieldOpts == kFieldOptsDateTime);
}

std::string CAXFieldDefinition::ValueRefusalText(const CAXString& text, FieldValueFault fault) const {
    const std::string name = std::string("The custom field \"") + (m_ShortName.GetCString()) + "\"";
    switch (fault) {
        case FieldValueFault::kFits: return {};
        // The name starts with "The"; substr(1) drops its capital so that the sentence can go on
        // after the colon with a small "t".
        case FieldValueFault::kNotANumber:
            // The project's own words, then which field and why.
            return "One or more custom fields are invalid: t" + name.substr(1) +
                   (m_FieldOpts == kFieldOptsInteger ? " holds a whole number" : " holds a number") +
                   ", written out; \"" + text.GetCString() + "\" is none.";
        case FieldValueFault::kTooLong:
            // TextLimit covers both ways to be too long, the field's own size and the overall
            // limit, so the number shown is the one that was exceeded.
            return name + " holds at most " + std::to_string(TextLimit()) + " characters; the value has " +
                   std::to_string(text.GetLength()) + ".";
        case FieldValueFault::kNotADate:
            return name + (m_FieldOpts == kFieldOptsDateTime ? " holds a date and time" : " holds a date") +
                   "; \"" + text.GetCString() + "\" is none.";
        case FieldValueFault::kTimeInDate:
            return name + " holds a date without a time of day; \"" + text.GetCString() + "\" has one.";
        case FieldValueFault::kNotACheckBox:
            return name + " is a check box: it holds \"Y\" or \"N\", not \"" + text.GetCString() + "\".";
        case FieldValueFault::kNotAnItemId:
            return name + " holds an item of its list; \"" + text.GetCString() + "\" names none.";
        case FieldValueFault::kNoSuchItem: {
            int32_t item = 0;
            // The result can be ignored: CheckValue reports this fault only after the same parse
            // succeeded, and otherwise item stays 0.
            ItemIdOf(text, item);
            return "A custom value names no item of its field's list (field id " +
                   std::to_string(GetRecordId()) + ", value id " + std::to_string(item) + ").";
        }
    }
    // Each named fault returns above; this covers a value outside the enumeration.
    return {};
}

// With strip set, the prefix is taken off a copy before the test, so only the part behind it is
// judged and the caller's text stays whole.
bool CAXFieldDefinition::IsValidFieldCodeText(const CAXString& code, bool strip) {
    CAXString copy(code);
    if (strip) StripFieldCodePrefix(copy);
    return IsValidTermText(copy);
}

// Collects the problems instead of stopping at the first, so the user sees them together. The
// message is written only on failure and keeps its old text on success.
bool CAXFieldDefinition::Validate(CAXString& message, bool codeWithPrefix, int32_t nameLimit) const {
    CAXString problems;
    if (LengthOutside(m_ShortName, nameLimit)) AddLengthProblem(problems, "field name", nameLimit);
    if (LengthOutside(m_LongName, kMaxLongNameLength))
        AddLengthProblem(problems, "long label", kMaxLongNameLength);
    // A code given without its prefix gets the smaller limit, so that it still fits once the
    // prefix is added.
    const int32_t codeLimit = codeWithPrefix ? kMaxFieldCodeLength : kMaxFieldCodeLength - kPrefixLength;
    if (LengthOutside(m_FieldCode, codeLimit)) AddLengthProblem(problems, "field code", codeLimit);
    // One line covers the three texts, so it appears once even if several of them break the rule.
    if (!IsValidFieldCodeText(m_FieldCode, codeWithPrefix) || !IsValidTermText(m_ShortName) ||
        !IsValidTermText(m_LongName))
        AddProblem(problems,
                   "Field names, long labels, and field codes must not contain \"%\", \"&\", \">\", or "
                   "\"<\" and may not end with \"_L\" or \"_LL\"");
    if (problems.IsEmpty()) return true;
    message.Assign(kDefinitionProblemsHeading);
    message.Append(problems);
    return false;
}

// ---------------------------------------------------------------------------
// CAXFieldDefinitionEditObj

CAXFieldDefinitionEditObj::CAXFieldDefinitionEditObj() {
    // The value that MakeFieldAttributes gives with its four arguments set. Only a newly built
    // object has it: Reset puts the member back to 0.
    m_AttFlag = 15;
}

CAXFieldDefinitionEditObj::~CAXFieldDefinitionEditObj() = default;

void CAXFieldDefinitionEditObj::Reset() {
    CAXFieldDefinition::Reset();
    // A list that another object owns is let go, never freed here: its owner
    // frees it.
    DropValueList();
    // Only after the drop: with the flag at 1 any sooner, DropValueList would delete the borrowed
    // list.
    m_ownsValueList = 1;
    m_usedInHistory = 0;
    m_usedInReports = 0;
    m_usedInFilters = 0;
    m_labelsFixed = 1;
}

// The four flags follow the base part, value list included, and ReadFromBuffer takes them in the
// same order.
bool CAXFieldDefinitionEditObj::WriteToBuffer(CAXReqBuffer& buffer) const {
    CAXFieldDefinition::WriteToBuffer(buffer);
    buffer.WriteByte(m_usedInHistory);
    buffer.WriteByte(m_usedInReports);
    buffer.WriteByte(m_usedInFilters);
    buffer.WriteByte(m_labelsFixed);
    return true;
}

bool CAXFieldDefinitionEditObj::ReadFromBuffer(CAXReqBuffer& buffer) {
    // The flags are read even when the base part failed, so the result has to be kept and returned
    // at the end.
    const bool read = CAXFieldDefinition::ReadFromBuffer(buffer);
    m_usedInHistory = buffer.ReadByte();
    m_usedInReports = buffer.ReadByte();
    m_usedInFilters = buffer.ReadByte();
    m_labelsFixed = buffer.ReadByte();
    return read;
}

// Makes a list of edit objects where the base class makes a plain one; apart from that it follows
// the same order of drop, flag and new list.
CFieldItemNameList* CAXFieldDefinitionEditObj::CreateValueList() {
    DropValueList();
    m_ownsValueList = 1;
    m_valueList = new CFieldItemNameEditObjList(0, 0);
    return m_valueList;
}

void CAXFieldDefinitionEditObj::AddValue(CFieldItemName* item) {
    CAXFieldDefinition::AddValue(item);
}

// Copies the members by writing them to a buffer and reading them back, so a member added to that
// pair is carried along here too. The usage flags are not part of it and keep their initial
// values. Values are copied for pop-ups only. The new object belongs to the caller.
CAXFieldDefinitionEditObj*
CAXFieldDefinitionEditObj::CAXFieldDefinitionEditObjFrom(const CAXFieldDefinition& definition) {
    auto* edit = new CAXFieldDefinitionEditObj();
    CAXReqBuffer buffer;
    definition.WriteMembers(buffer);
    // Writing leaves the position at the end; reading has to start right behind the header.
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    edit->ReadMembers(buffer);
    if (definition.m_FieldType != kFieldTypePopup || definition.m_valueList == nullptr) return edit;

    auto* values = new CFieldItemNameEditObjList(definition.m_EntityType, 0);
    edit->DropValueList();
    edit->m_ownsValueList = 1;
    edit->m_valueList = values;
    const CFieldItemNameList& source = *definition.m_valueList;
    for (int32_t i = 1; i <= source.GetCount(); ++i) {
        const CFieldItemName* item = source.GetName(i);
        if (item == nullptr) continue;
        CAXReqBuffer itemBuffer;
        item->WriteToBuffer(itemBuffer);
        itemBuffer.SetPosition(CAXReqBuffer::kHeaderSize);
        CItemToTrack* copy = new CFieldItemNameEditObj();
        // The qualified call reads only the plain part of a value, since that is what a plain item
        // has written. The members the edit object adds keep their initial values.
        static_cast<CFieldItemNameEditObj*>(copy)->CFieldItemName::ReadFromBuffer(itemBuffer);
        // A result of 0 means that the list did not take the copy, so it is freed here.
        if (values->InsertItems(1, i, &copy) == 0) delete copy;
    }
    return edit;
}

// Sets the members as given, without checks; Validate does the checking. The record id, the value
// list and the usage flags are not touched, so an object used again keeps its old ones.
void CAXFieldDefinitionEditObj::Assign(int32_t entityType, int32_t entityRID, int16_t fieldID,
                                       const CAXString& fieldCode, int32_t attFlag,
                                       const CAXString& shortName, const CAXString& longName,
                                       const CAXString& webCode, int16_t fieldType, int32_t fieldOpts,
                                       uint8_t edtReqDflt, uint8_t required, uint8_t allowDeflt,
                                       int32_t defaultVal, int16_t maxSize, int32_t position,
                                       uint8_t active) {
    m_EntityType = entityType;
    m_EntityRID = entityRID;
    m_FieldID = fieldID;
    m_FieldCode.AssignString(fieldCode);
    m_AttFlag = attFlag;
    m_ShortName.AssignString(shortName);
    m_LongName.AssignString(longName);
    m_WebCode.AssignString(webCode);
    m_FieldType = fieldType;
    m_FieldOpts = fieldOpts;
    m_EdtReqDflt = edtReqDflt;
    m_Required = required;
    m_AllowDeflt = allowDeflt;
    m_DefaultVal = defaultVal;
    m_MaxSize = maxSize;
    m_Position = position;
    m_Active = active;
}

// One kind of use is enough to keep the field. GetCannotDeleteText names the same three flags, so
// a new flag belongs in both.
bool CAXFieldDefinitionEditObj::CanDelete() const {
    return m_usedInHistory == 0 && m_usedInReports == 0 && m_usedInFilters == 0;
}

void CAXFieldDefinitionEditObj::GetCannotDeleteText(CAXString& text) const {
    CAXStringList usages;
    if (m_usedInHistory != 0) usages.AddText("historical defect info");
    if (m_usedInFilters != 0) usages.AddText("filters");
    if (m_usedInReports != 0) usages.AddText("reports");
    text.Empty();
    usages.JoinAsSentence(text, true, "This field cannot be deleted because it is being used in ");
}

CAXFDefUniquenessCheckResults::~CAXFDefUniquenessCheckResults() = default;

// ---------------------------------------------------------------------------
// CAXFieldDefinitionList

CAXFieldDefinitionList::CAXFieldDefinitionList() = default;
CAXFieldDefinitionList::~CAXFieldDefinitionList() = default;

CItemWithDBRecordId* CAXFieldDefinitionList::CreateItem() const {
    return new CAXFieldDefinition();
}

// The cast is unchecked and relies on the list holding nothing but definitions. The callers below
// test for null before they use the result.
CAXFieldDefinition* CAXFieldDefinitionList::GetDefinition(int32_t index) const {
    return static_cast<CAXFieldDefinition*>(GetItem(index));
}

// The three keys must match together, since the same field number can occur under several owners.
// Deleted definitions are found too.
CAXFieldDefinition* CAXFieldDefinitionList::Find(int32_t recordKind, int32_t entityRID,
                                                 int16_t fieldID) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CAXFieldDefinition* definition = GetDefinition(i);
        if (definition != nullptr && definition->m_EntityType == recordKind &&
            definition->m_EntityRID == entityRID && definition->m_FieldID == fieldID)
            return definition;
    }
    return nullptr;
}

// The upper 16 bits hold the owner and the lower 16 the field: owner 3 with field 301 is 3 * 65536
// + 301 = 196909. The unsigned shift keeps a set top bit from spreading into the owner.
CAXFieldDefinition* CAXFieldDefinitionList::FindPacked(int32_t recordKind, int32_t packedId) const {
    const auto packed = static_cast<uint32_t>(packedId);
    return Find(recordKind, static_cast<int32_t>(packed >> 16), static_cast<int16_t>(packed & 0xFFFF));
}

CAXFieldDefinition* CAXFieldDefinitionList::FindByKeys(int32_t recordKind, int32_t entityRID,
                                                       int16_t fieldID) const {
    return Find(recordKind, entityRID, fieldID);
}

// Finds deleted definitions as well. If a deleted and a live one share a position, the first in
// the list wins; FindActiveByKeys passes over the deleted one.
CAXFieldDefinition* CAXFieldDefinitionList::FindForOwner(int32_t recordKind, int32_t entityRID,
                                                         int32_t position) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CAXFieldDefinition* definition = GetDefinition(i);
        if (definition != nullptr && definition->m_EntityType == recordKind &&
            definition->m_EntityRID == entityRID && definition->m_Position == position)
            return definition;
    }
    return nullptr;
}

// Despite the similar name, this looks by position and not by field number as FindByKeys does.
CAXFieldDefinition* CAXFieldDefinitionList::FindActiveByKeys(int32_t recordKind, int32_t entityRID,
                                                             int32_t position) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CAXFieldDefinition* definition = GetDefinition(i);
        if (definition != nullptr && !definition->IsDeleted() && definition->m_EntityType == recordKind &&
            definition->m_EntityRID == entityRID && definition->m_Position == position)
            return definition;
    }
    return nullptr;
}

CAXFieldDefinition* CAXFieldDefinitionList::FindByKindAndRecordId(int32_t recordKind,
                                                                  int32_t recordId) const {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CAXFieldDefinition* definition = GetDefinition(i);
        if (definition != nullptr && definition->m_EntityType == recordKind &&
            definition->GetRecordId() == recordId)
            return definition;
    }
    return nullptr;
}

// The result 0 alone does not tell that nothing was found; found does. Deleted and inactive
// definitions are passed over, and neither kind nor owner narrows the search, so the first
// matching code in the list wins. owner may be null and is written only on a match.
int16_t CAXFieldDefinitionList::FindByFieldCode(const CAXString& code, bool braces, bool& found,
                                                int32_t* owner) const {
    found = false;
    CAXString wanted;
    if (!braces)
        wanted.AssignString(code);
    else if (code.GetLength() > 2)
        code.Mid(wanted, 1, code.GetLength() - 2);
    // No code names no field, not even one whose code was never set.
    if (wanted.IsEmpty()) return 0;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CAXFieldDefinition* definition = GetDefinition(i);
        if (definition == nullptr || definition->IsDeleted() || definition->m_Active == 0) continue;
        if (definition->m_FieldCode.CompareText(wanted.GetCString()) != 0) continue;
        found = true;
        if (owner != nullptr) *owner = definition->m_EntityRID;
        return definition->m_FieldID;
    }
    return 0;
}

int32_t CAXFieldDefinitionList::FindPackedByFieldCode(const CAXString& code, bool braces, bool& found) const {
    int32_t owner = 0;
    const int16_t fieldID = FindByFieldCode(code, braces, found, &owner);
    if (!found) return 0;
    // The reverse of FindPacked. The field goes through uint16_t, because a negative number would
    // otherwise change the owner in the upper half.
    return static_cast<int32_t>((static_cast<uint32_t>(owner) << 16) + static_cast<uint16_t>(fieldID));
}

// Counts deleted definitions too, whatever their owner.
int16_t CAXFieldDefinitionList::CountForKind(int32_t recordKind) const {
    int16_t count = 0;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CAXFieldDefinition* definition = GetDefinition(i);
        if (definition != nullptr && definition->m_EntityType == recordKind) ++count;
    }
    return count;
}

int32_t CAXFieldDefinitionList::CountCustomFields(int32_t recordKind, int32_t entityRID) const {
    int32_t count = 0;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CAXFieldDefinition* definition = GetDefinition(i);
        if (definition != nullptr && definition->m_EntityType == recordKind &&
            definition->m_EntityRID == entityRID && definition->IsCustomField())
            ++count;
    }
    return count;
}

// The target receives the same pointers, not copies, and is told not to free them. The source must
// therefore outlive the target, and a change through one shows in the other. Use Clone for an
// independent list.
template <class Predicate>
void CAXFieldDefinitionList::CopyIf(CAXFieldDefinitionList& target, Predicate predicate) const {
    // Clearing the target first would empty the source itself, so a list copied onto itself is
    // left as it is, unfiltered.
    if (&target == this) return;
    // Comes before the ownership flag changes, so that items the target owned until now are still
    // treated as its own.
    target.DeleteAllItems();
    target.m_ownsItems = false;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CAXFieldDefinition* definition = GetDefinition(i);
        if (definition != nullptr && predicate(*definition)) target.AddItem(definition);
    }
}

void CAXFieldDefinitionList::CopyForRecordKind(CAXFieldDefinitionList& target, int32_t recordKind) const {
    CopyIf(target, [recordKind](const CAXFieldDefinition& d) { return d.m_EntityType == recordKind; });
}

// equal turns only the owner test around: false picks the definitions of the same kind that belong
// to other owners.
void CAXFieldDefinitionList::CopyMatching(CAXFieldDefinitionList& target, int32_t recordKind,
                                          int32_t entityRID, bool equal) const {
    CopyIf(target, [=](const CAXFieldDefinition& d) {
        return d.m_EntityType == recordKind && (d.m_EntityRID == entityRID) == equal;
    });
}

void CAXFieldDefinitionList::CopyStandardFields(CAXFieldDefinitionList& target, int32_t recordKind,
                                                int32_t entityRID) const {
    CopyIf(target, [=](const CAXFieldDefinition& d) {
        return d.m_EntityType == recordKind && d.m_EntityRID == entityRID &&
               d.m_FieldID < kFirstCustomFieldId;
    });
}

void CAXFieldDefinitionList::CopyCustomFields(CAXFieldDefinitionList& target, int32_t recordKind,
                                              int32_t entityRID) const {
    CopyIf(target, [=](const CAXFieldDefinition& d) {
        return d.m_EntityType == recordKind && d.m_EntityRID == entityRID && d.IsCustomField();
    });
}

// Covers deleted definitions and each record kind, since only the owner is compared.
void CAXFieldDefinitionList::ReplaceEntityRID(int32_t oldRID, int32_t newRID) {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        CAXFieldDefinition* definition = GetDefinition(i);
        if (definition != nullptr && definition->m_EntityRID == oldRID) definition->m_EntityRID = newRID;
    }
}

// The default rules run before the insertion and so change the definition even if that fails. On
// false nothing here frees the definition.
bool CAXFieldDefinitionList::InsertRenumbered(CAXFieldDefinition* definition) {
    if (definition == nullptr) return false;
    definition->ApplyDefaultRules();
    return InsertSorted(definition) != 0;
}

// Goes through a buffer, so the copy has its own definitions and value lists, unlike the lists
// that CopyIf fills. The caller frees it.
CAXFieldDefinitionList* CAXFieldDefinitionList::Clone() const {
    auto* copy = new CAXFieldDefinitionList();
    CopyThroughBuffer(*this, *copy);
    return copy;
}

// The result only tells whether a definition was given; clashes show in the flags, which start as
// unique. Case is ignored, so "Cost" and "cost" clash. Kind and owner play no part, so the caller
// decides the scope by choosing the list.
bool CAXFieldDefinitionList::CheckUniqueness(const CAXFieldDefinition* definition,
                                             CAXFDefUniquenessCheckResults& results) const {
    results.m_namesUnique = 1;
    results.m_longLabelsUnique = 1;
    results.m_codesUnique = 1;
    if (definition == nullptr) return false;
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CAXFieldDefinition* other = GetDefinition(i);
        // The definition is known by its address. A copy of it in the list would count as another
        // field and clash with itself.
        if (other == nullptr || other == definition || other->IsDeleted()) continue;
        if (SameIgnoringCase(definition->m_ShortName, other->m_ShortName)) results.m_namesUnique = 0;
        if (SameIgnoringCase(definition->m_LongName, other->m_LongName)) results.m_longLabelsUnique = 0;
        if (SameIgnoringCase(definition->m_FieldCode, other->m_FieldCode)) results.m_codesUnique = 0;
    }
    return true;
}

// Names need to be unique only within this list, while long labels and codes must be unique in the
// second list as well. That is why a name clash in the second list is not looked at. As in
// Validate, the message is written only on failure.
bool CAXFieldDefinitionList::ValidateUniqueness(const CAXFieldDefinition* definition,
                                                const CAXFieldDefinitionList* second, CAXString& message,
                                                const char* suffix) const {
    if (definition == nullptr) return true;
    CAXFDefUniquenessCheckResults inList;
    CheckUniqueness(definition, inList);
    // Without a second list nothing sets these flags, so they have to start as unique.
    CAXFDefUniquenessCheckResults inSecond;
    if (second != nullptr) second->CheckUniqueness(definition, inSecond);
    if (inList.m_namesUnique && inList.m_longLabelsUnique && inList.m_codesUnique &&
        inSecond.m_longLabelsUnique && inSecond.m_codesUnique)
        return true;

    CAXStringList problems;
    // The suffix is added only when the second list has a clash, so the reader can tell it from
    // one in this list.
    auto add = [&problems, suffix](const char* text, bool withSuffix) {
        CAXString problem(text);
        if (withSuffix && suffix != nullptr) problem.Append(suffix);
        problems.Add(new CAXString(problem));
    };
    if (!inList.m_namesUnique) add("There is a field with that name already in this list", false);
    if (!inList.m_longLabelsUnique || !inSecond.m_longLabelsUnique)
        add("Long labels must be unique across all custom fields", !inSecond.m_longLabelsUnique);
    if (!inList.m_codesUnique || !inSecond.m_codesUnique)
        add("Field codes must be unique across all custom fields", !inSecond.m_codesUnique);
    message.Assign(kDefinitionProblemsHeading);
    // With the break that begins each bullet, this leaves an empty line under the heading.
    message.Append("\r\n");
    problems.Join(message, kBullet, kBullet, nullptr, true);
    return false;
}

// ---------------------------------------------------------------------------
// CAXFieldDefinitionListEditObj

CItemWithDBRecordId* CAXFieldDefinitionListEditObj::CreateItem() const {
    return new CAXFieldDefinitionEditObj();
}

// Needs its own list type: edit objects write their usage flags behind the base part, and plain
// items would not read them.
CAXFieldDefinitionList* CAXFieldDefinitionListEditObj::Clone() const {
    auto* copy = new CAXFieldDefinitionListEditObj();
    CopyThroughBuffer(*this, *copy);
    return copy;
}

CAXFieldDefinitionEditObj* CAXFieldDefinitionListEditObj::AddField(
    int32_t entityType, int32_t entityRID, int16_t fieldID, const CAXString& fieldCode, int32_t attFlag,
    const CAXString& shortName, const CAXString& longName, const CAXString& webCode, int16_t fieldType,
    int32_t fieldOpts, uint8_t edtReqDflt, uint8_t required, uint8_t allowDeflt, int32_t defaultVal,
    int16_t maxSize, int32_t position, uint8_t active) {
    // The unique_ptr frees the field if the list refuses it. release comes only after AddItem has
    // succeeded, when the list holds the field; the pointer returned is for use, not for deletion.
    auto field = std::make_unique<CAXFieldDefinitionEditObj>();
    field->Assign(entityType, entityRID, fieldID, fieldCode, attFlag, shortName, longName, webCode, fieldType,
                  fieldOpts, edtReqDflt, required, allowDeflt, defaultVal, maxSize, position, active);
    if (AddItem(field.get()) == 0) return nullptr;
    return field.release();
}

// Adds to what the list already holds, so clear it first for a fresh load. Deleted definitions are
// loaded too. False means only that there was no source: no match, or a definition the list
// refused, still gives true.
bool CAXFieldDefinitionListEditObj::LoadFrom(const CAXFieldDefinitionList* source, int32_t recordKind,
                                             int32_t entityRID) {
    if (source == nullptr) return false;
    for (int32_t i = 1; i <= source->GetCount(); ++i) {
        const CAXFieldDefinition* definition = source->GetDefinition(i);
        if (definition == nullptr || definition->m_EntityType != recordKind ||
            definition->m_EntityRID != entityRID)
            continue;
        CAXFieldDefinitionEditObj* edit =
            CAXFieldDefinitionEditObj::CAXFieldDefinitionEditObjFrom(*definition);
        if (AddItem(edit) == 0) delete edit;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Column values

CAXDefectStatusColumn::CAXDefectStatusColumn() : m_assignees(4) {}
CAXDefectStatusColumn::~CAXDefectStatusColumn() = default;

bool CAXDefectStatusColumn::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(m_stateId);
    m_assignees.WriteToBuffer(buffer);
    return true;
}

// The state id has to be read first, as it was written first. The result is that of the assignee
// list alone.
bool CAXDefectStatusColumn::ReadFromBuffer(CAXReqBuffer& buffer) {
    m_stateId = buffer.ReadInt();
    return m_assignees.ReadFromBuffer(buffer);
}

CAXCustomFieldColumn::CAXCustomFieldColumn() = default;
CAXCustomFieldColumn::~CAXCustomFieldColumn() = default;

// Three members in a fixed order that ReadFromBuffer repeats; the value travels as text whatever
// the type of the field.
bool CAXCustomFieldColumn::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(m_recordKind);
    buffer.WriteInt(m_fieldId);
    buffer.WriteString(m_value);
    return true;
}

bool CAXCustomFieldColumn::ReadFromBuffer(CAXReqBuffer& buffer) {
    m_recordKind = buffer.ReadInt();
    m_fieldId = buffer.ReadInt();
    buffer.ReadString(m_value);
    return true;
}
