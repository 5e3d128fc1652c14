// Field definitions: how a project describes each standard, custom and event
// field of its records (type, labels, code, default, required flag, values of
// pop-up menus), the editable forms the field configuration works on, the
// checks of names, labels and codes, and two small values of list columns.
// One thread at a time.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_string.h"
#include "model/record_base.h"

class CAXDropdownData;
class CAXReqBuffer;
class CNVBaseDateTime;
class CNVDateTime;
class CFieldItemName;
class CFieldItemNameList;
class CFieldItemNameEditObjList;

// Control kinds (FieldType).
constexpr int16_t kFieldTypePopup = 1;
constexpr int16_t kFieldTypeEditBox = 2;
constexpr int16_t kFieldTypeCheckBox = 3;
constexpr int16_t kFieldTypeDate = 4;
constexpr int16_t kFieldTypeVersionPopup = 5;
// Data kinds of an edit box (FieldOpts); a date field with kFieldOptsDateTime
// holds a date and a time.
constexpr int32_t kFieldOptsString = 0;
constexpr int32_t kFieldOptsInteger = 1;
constexpr int32_t kFieldOptsDecimal = 2;
constexpr int32_t kFieldOptsDateTime = 3;
constexpr int32_t kFieldOptsHyperlink = 6;
// DefaultVal before a default has been chosen.
constexpr int32_t kNoDefaultChosen = -4;
// Field numbers above this are custom fields; numbers below are standard ones.
constexpr int16_t kFirstCustomFieldId = 300;
// The prefix of custom field codes and the longest field code with it.
constexpr char kFieldCodePrefix[] = "Z_";
constexpr int32_t kMaxFieldCodeLength = 32;
constexpr int32_t kMaxLongNameLength = 64;
// The longest value text a record keeps for a custom field (its column).
constexpr int32_t kMaxCustomValueLength = 255;

// Why a value text cannot go into a custom field (CAXFieldDefinition::CheckValue).
enum class FieldValueFault : uint8_t {
    kFits = 0,
    kNotANumber,    // an integer or decimal field's text that changes when brought into its normal form
    kTooLong,       // longer than the field's maximum (or than a record keeps)
    kNotADate,      // a date or date-time field's text that is no date stamp of a day and time that exist
    kTimeInDate,    // a date field's stamp with a time of day (its days are kept as their midnight)
    kNotACheckBox,  // a check box's text other than "Y" or "N"
    kNotAnItemId,   // a pop-up menu's text that is no item id
    kNoSuchItem,    // a pop-up menu's item id that names no item of its list
};

// A decimal field's normal form of a number: at most 15 significant digits,
// written out without an exponent ("100000000000000000000", "0.000001"),
// "0" for zero (never "-0") and for a number that is not finite.
std::string DecimalNormalForm(double value);
// The AttFlag value of four byte flags: 1 if a, 2 if b, 8 if c, 4 if d.
int32_t MakeFieldAttributes(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
// "String", "Integer", "Decimal Number", "" (3) or "Hyperlink"; any other
// value gives the empty text and false.
bool DataTypeName(int32_t fieldOpts, CAXString& text);
// The name of a control kind; an edit box is named by its data kind when
// that has a name. False, with the empty text, for an unknown kind.
bool ControlTypeName(int16_t fieldType, int32_t fieldOpts, CAXString& text);
// Removes a leading "Z_".
void StripFieldCodePrefix(CAXString& text);
// The text cut to 30 characters with "Z_" in front.
CAXString LimitFieldCodeText(const CAXString& text);
// False for a text with ">", "<", "%" or "&" or one ending in "_L" or "_LL":
// the characters and endings of label tokens.
bool IsValidTermText(const CAXString& text);

// One field definition. Wire form: the base record; EntityType, EntityRID,
// FieldID (i16), FieldType (i16), FieldOpts, AttFlag; WebCode, ShortName,
// LongName, FieldCode; MaxSize (i16), Position; u8 Active, EdtReqDflt,
// Required, AllowDeflt; DefaultVal; u8 value list present, then the list.
class CAXFieldDefinition : public CItemWithDBRecordId {
public:
    CAXFieldDefinition();
    ~CAXFieldDefinition() override;

    // The defaults; an owned value list is deleted, one that is not owned
    // stays attached.
    void Reset() override;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    // False when a present value list cannot be read.
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    // Replaces an owned value list by a new empty one and returns it.
    virtual CFieldItemNameList* CreateValueList();
    // The value list when it is an editable one; none otherwise.
    CFieldItemNameEditObjList* GetEditValueList() const;
    // Server side: this definition becomes a copy of other, which is of the
    // same class, through a request buffer (what the wire form carries).
    void CopyFrom(const CAXFieldDefinition& other);
    // Sorts the value list in the list's own order; nothing without a list.
    void SortValues();
    // Empties choices (no selection), then adds (-1, "<Do Not Change>") when
    // asked, (0, "<not set>") when asked, and every value (id, text) in list
    // order; the default value becomes the selection when it is listed.
    void FillValueChoices(CAXDropdownData& choices, bool notSet, bool doNotChange) const;
    // Appends the item to the value list (created when missing) and takes it
    // over; nothing for null.
    virtual void AddValue(CFieldItemName* item);

    bool IsCustomField() const { return m_FieldID > kFirstCustomFieldId; }
    // ShortName.
    const char* GetLabel() const { return m_ShortName.GetCString(); }
    bool GetDataTypeName(CAXString& text) const { return DataTypeName(m_FieldOpts, text); }
    bool GetControlTypeName(CAXString& text) const { return ControlTypeName(m_FieldType, m_FieldOpts, text); }
    // The record id of the first value named exactly so, for pop-up menus
    // with values; 0 otherwise.
    int32_t FindValueIdByName(const CAXString& name) const;
    // Server side: the name of the default value in the value list, or
    // "<not set>" when the list has no such value.
    void GetDefaultValueText(CAXString& text) const;
    // Chooses the default of a new field by its type while DefaultVal is -4.
    void ApplyDefaultRules();

    // --- the values the field holds. Every write path checks a value it
    // brings with CheckValue before a record keeps it.
    // The normal form of an integer or decimal edit box's text: the number
    // it reads as (an integer within 32 bits, nearest end beyond; a decimal
    // to 15 significant digits, 0 for one that is not finite) written back.
    // False, with normal untouched, for any other field.
    bool NormalNumberText(const CAXString& text, CAXString& normal) const;
    // Whether the field can hold the text as the tables keep it (the caller
    // trims it first): the empty text always (no value); a number field its
    // normal form; an edit box or version menu at most MaxSize characters
    // (when above 0) and never more than kMaxCustomValueLength; a date-time
    // field a date stamp ("YYYYMMDDHH:MM:SS") of a day and time that exist,
    // a date field such a stamp at midnight; a check box "Y" or "N"; a
    // pop-up menu an item id in decimal without leading zeros (signed, or
    // unsigned as a list keeps -1) that names an item of its list or is 0
    // or -1 (nothing chosen), or one in pendingItems (ids an import is about
    // to make; may be null).
    FieldValueFault CheckValue(const CAXString& text, const std::set<int32_t>* pendingItems = nullptr) const;
    // The most characters a text of the field may have: for an edit box or
    // version menu its MaxSize where that is above 0 and below
    // kMaxCustomValueLength, else kMaxCustomValueLength. An import cuts a
    // text to it.
    int32_t TextLimit() const;
    // The stamp a date field keeps of a date and time: the whole value for a
    // date-time field, its day (at midnight) for a date field.
    void StoredDateStamp(const CNVBaseDateTime& value, CAXString& stamp) const;
    // The stamp of a date field's default "the current date": now (UTC) for
    // a date-time field, today for a date field.
    void CurrentDateStamp(CAXString& stamp) const;
    // The value a date field's stored text holds: the stamp read as a date
    // and time when the field includes the time, else as the day alone (its
    // time of day left out). True and not set for an empty text (no value);
    // false and not set for a text that is no stamp. What a user types is
    // locale text and is not read here.
    bool ReadStoredDate(const char* text, CNVDateTime& value) const;
    // The text a save answers when it refuses the value for the fault,
    // naming the field; for a number field after the project's own words
    // "One or more custom fields are invalid: ".
    std::string ValueRefusalText(const CAXString& text, FieldValueFault fault) const;
    // The code (without "Z_" when strip is set) as a term text.
    static bool IsValidFieldCodeText(const CAXString& code, bool strip);
    // True when name, long label and code have valid lengths and characters;
    // otherwise false with the problems in message (untouched on success).
    bool Validate(CAXString& message, bool codeWithPrefix, int32_t nameLimit) const;

    // The value list, absent for fields other than pop-up menus.
    CFieldItemNameList* m_valueList = nullptr;
    uint8_t m_ownsValueList = 1;
    int32_t m_EntityType = 0;
    int32_t m_EntityRID = 0;
    int16_t m_FieldID = 0;
    CAXString m_WebCode;
    int16_t m_FieldType = -1;
    int32_t m_FieldOpts = -1;
    int32_t m_AttFlag = 0;
    CAXString m_ShortName;
    CAXString m_LongName;
    int16_t m_MaxSize = 0;
    int32_t m_Position = 0;
    uint8_t m_Active = 1;
    uint8_t m_EdtReqDflt = 1;
    uint8_t m_Required = 0;
    uint8_t m_AllowDeflt = 1;
    int32_t m_DefaultVal = kNoDefaultChosen;
    CAXString m_FieldCode;

    // Every member but the value list, in wire order: what an edit copy
    // takes over before it copies the values item by item.
    void WriteMembers(CAXReqBuffer& buffer) const;
    void ReadMembers(CAXReqBuffer& buffer);

protected:
    // Deletes an owned value list and forgets the pointer either way.
    void DropValueList();
};

// A definition as the field configuration edits it. Wire form: that of the
// definition, then u8 used in history, used in reports, used in filters,
// labels fixed. Its value list is an edit list.
class CAXFieldDefinitionEditObj : public CAXFieldDefinition {
public:
    CAXFieldDefinitionEditObj();
    ~CAXFieldDefinitionEditObj() override;

    // A new edit object with every member of the definition; the values of a
    // pop-up menu become edit items.
    static CAXFieldDefinitionEditObj* CAXFieldDefinitionEditObjFrom(const CAXFieldDefinition& definition);

    // The base's defaults, the four bytes 0, 0, 0, 1, and no value list.
    void Reset() override;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    CFieldItemNameList* CreateValueList() override;
    void AddValue(CFieldItemName* item) override;

    void Assign(int32_t entityType, int32_t entityRID, int16_t fieldID, const CAXString& fieldCode,
                int32_t attFlag, const CAXString& shortName, const CAXString& longName,
                const CAXString& webCode, int16_t fieldType, int32_t fieldOpts, uint8_t edtReqDflt,
                uint8_t required, uint8_t allowDeflt, int32_t defaultVal, int16_t maxSize, int32_t position,
                uint8_t active);
    // Server side: a new edit object copied through a request buffer (the
    // four edit flags included); the caller owns it.
    CAXFieldDefinitionEditObj* Clone() const;
    // True when the field is used nowhere.
    bool CanDelete() const;
    // Why the field cannot be deleted, naming its usages.
    void GetCannotDeleteText(CAXString& text) const;

    uint8_t m_usedInHistory = 0;
    uint8_t m_usedInReports = 0;
    uint8_t m_usedInFilters = 0;
    // 1: labels and code stay as they are when an event definition changes.
    uint8_t m_labelsFixed = 1;
};

// Whether a definition's name, long label and field code are unique.
class CAXFDefUniquenessCheckResults {
public:
    virtual ~CAXFDefUniquenessCheckResults();

    uint8_t m_namesUnique = 1;
    uint8_t m_longLabelsUnique = 1;
    uint8_t m_codesUnique = 1;
};

// The field definitions of a project, in record-list form.
class CAXFieldDefinitionList : public CItemWithDBRecordIdList {
public:
    CAXFieldDefinitionList();
    ~CAXFieldDefinitionList() override;

    CItemWithDBRecordId* CreateItem() const override;

    CAXFieldDefinition* GetDefinition(int32_t index) const;
    // The first definition of that kind, owner and field number; none when absent.
    CAXFieldDefinition* Find(int32_t recordKind, int32_t entityRID, int16_t fieldID) const;
    CAXFieldDefinition* FindPacked(int32_t recordKind, int32_t packedId) const;
    CAXFieldDefinition* FindByKeys(int32_t recordKind, int32_t entityRID, int16_t fieldID) const;
    // By kind, owner and Position.
    CAXFieldDefinition* FindForOwner(int32_t recordKind, int32_t entityRID, int32_t position) const;
    // As FindForOwner, skipping deleted-flagged definitions.
    CAXFieldDefinition* FindActiveByKeys(int32_t recordKind, int32_t entityRID, int32_t position) const;
    CAXFieldDefinition* FindByKindAndRecordId(int32_t recordKind, int32_t recordId) const;
    // The FieldID of the first active, not deleted definition with that code
    // (with braces the text's first and last characters are dropped first);
    // found and owner tell the rest. 0 and found false when none.
    int16_t FindByFieldCode(const CAXString& code, bool braces, bool& found, int32_t* owner) const;
    // EntityRID * 65536 + FieldID of that definition, or 0.
    int32_t FindPackedByFieldCode(const CAXString& code, bool braces, bool& found) const;
    int16_t CountForKind(int32_t recordKind) const;
    int32_t CountCustomFields(int32_t recordKind, int32_t entityRID) const;

    // Each empties the target, makes it non-owning and adds the matching
    // definitions of this list in order.
    void CopyForRecordKind(CAXFieldDefinitionList& target, int32_t recordKind) const;
    void CopyMatching(CAXFieldDefinitionList& target, int32_t recordKind, int32_t entityRID,
                      bool equal) const;
    void CopyStandardFields(CAXFieldDefinitionList& target, int32_t recordKind, int32_t entityRID) const;
    void CopyCustomFields(CAXFieldDefinitionList& target, int32_t recordKind, int32_t entityRID) const;

    // Gives every definition owned by oldRID the owner newRID.
    void ReplaceEntityRID(int32_t oldRID, int32_t newRID);
    // Applies the default rules and inserts sorted; false for null.
    bool InsertRenumbered(CAXFieldDefinition* definition);
    // A new list of copies of the same class.
    virtual CAXFieldDefinitionList* Clone() const;

    // --- server side
    // SortValues for every custom pop-up menu definition.
    void SortAllValueLists();
    // The first definition of the kind whose field name (ShortName) equals
    // the text exactly; none when absent.
    CAXFieldDefinition* FindByName(int32_t recordKind, const CAXString& name) const;
    // The first definition of the kind and owner whose long label equals the
    // text exactly; none when absent.
    CAXFieldDefinition* FindByLongLabel(int32_t recordKind, int32_t entityRID, const CAXString& label) const;
    // Custom definitions not flagged deleted, of every kind.
    int32_t CountAllCustomFields() const;
    // The definition already holds its new position; the others between the
    // previous and the new position move one place to close the gap.
    void MoveToPosition(const CAXFieldDefinition* definition, int32_t previousPosition);
    // The lowest wanted number (301 when that is not above 300) raised past
    // every field number of the list at or above it, deleted ones included.
    int16_t NextCustomFieldNumber(int16_t lowest) const;
    // Appends a new plain definition with these members; the append's index
    // (0 when refused).
    int32_t AddDefinition(int32_t entityType, int32_t entityRID, int16_t fieldID, const CAXString& fieldCode,
                          int32_t attFlag, const CAXString& shortName, const CAXString& longName,
                          const CAXString& webCode, int16_t fieldType, int32_t fieldOpts, uint8_t edtReqDflt,
                          uint8_t required, uint8_t allowDeflt, int32_t defaultVal, int16_t maxSize,
                          int32_t position, uint8_t active);
    // The column-heading order: the record's own fields first (standard ones
    // by long label ignoring case, then custom ones by position), then event
    // fields by owner and position; descending is the exact reverse.
    void SortForColumnHeadings(bool ascending);

    // Compares the definition's name, long label and code with every other
    // not deleted definition of the list; false for null.
    bool CheckUniqueness(const CAXFieldDefinition* definition, CAXFDefUniquenessCheckResults& results) const;
    // True when the definition repeats nothing of this list (names, long
    // labels, codes) nor of the second list (long labels, codes); otherwise
    // false with the problems in message.
    bool ValidateUniqueness(const CAXFieldDefinition* definition, const CAXFieldDefinitionList* second,
                            CAXString& message, const char* suffix) const;

protected:
    template <class Predicate>
    void CopyIf(CAXFieldDefinitionList& target, Predicate predicate) const;
};

// The editable list of definitions; its items are edit objects.
class CAXFieldDefinitionListEditObj : public CAXFieldDefinitionList {
public:
    CItemWithDBRecordId* CreateItem() const override;
    CAXFieldDefinitionList* Clone() const override;

    // A new edit object with these members, appended.
    CAXFieldDefinitionEditObj*
    AddField(int32_t entityType, int32_t entityRID, int16_t fieldID, const CAXString& fieldCode,
             int32_t attFlag, const CAXString& shortName, const CAXString& longName, const CAXString& webCode,
             int16_t fieldType, int32_t fieldOpts, uint8_t edtReqDflt, uint8_t required, uint8_t allowDeflt,
             int32_t defaultVal, int16_t maxSize, int32_t position, uint8_t active);
    // Appends an edit copy of every source definition of that kind and
    // owner, in order; false without a source.
    bool LoadFrom(const CAXFieldDefinitionList* source, int32_t recordKind, int32_t entityRID);
};

// The defect status column of a list answer: the state and its assignees.
// Wire form: i32 state id, then the id array.
class CAXDefectStatusColumn {
public:
    CAXDefectStatusColumn();
    virtual ~CAXDefectStatusColumn();

    bool WriteToBuffer(CAXReqBuffer& buffer) const;
    bool ReadFromBuffer(CAXReqBuffer& buffer);

    int32_t m_stateId = 0;
    CAdvDynamicArray m_assignees;
};

// A custom-field column value. Wire form: i32 record kind, i32 packed field
// id, string value.
class CAXCustomFieldColumn {
public:
    CAXCustomFieldColumn();
    virtual ~CAXCustomFieldColumn();

    bool WriteToBuffer(CAXReqBuffer& buffer) const;
    bool ReadFromBuffer(CAXReqBuffer& buffer);

    int32_t m_recordKind = 0;
    int32_t m_fieldId = 0;
    CAXString m_value;
};
