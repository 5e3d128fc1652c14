// The restrictions of defect filters: one class per field restriction kind
// that finds a defect's value of its field (the defect's own fields, its
// reported-by records, its workflow events, custom fields) and applies the
// kind's test; the factory that makes them and maps fields to kinds.
// One thread at a time; the factory is safe for concurrent use.
#pragma once

#include <cstdint>

#include "model/date_range.h"
#include "model/restriction.h"

class CDefectStringContainsRestriction : public CStringContainsRestriction {
public:
    int32_t GetRecordKind() const override;
    bool IsMatch(const CItemToTrack* record, int32_t currentUserId, CNVLookup* lookup) const override;
    uint16_t GetCost() const override;
    CFieldRestriction* Clone() const override;
    int32_t SetFromTaggedValueChecked(int32_t tag, const CAXString& text, CNVLookup* lookup) override;
};

class CDefectStringRangeRestriction : public CStringRangeRestriction {
public:
    int32_t GetRecordKind() const override;
    bool IsMatch(const CItemToTrack* record, int32_t currentUserId, CNVLookup* lookup) const override;
    uint16_t GetCost() const override;
    CFieldRestriction* Clone() const override;
    int32_t SetFromTaggedValueChecked(int32_t tag, const CAXString& text, CNVLookup* lookup) override;
};

class CDefectFilterDateRangeRestriction : public CDateRangeRestriction {
public:
    int32_t GetRecordKind() const override;
    bool IsMatch(const CItemToTrack* record, int32_t currentUserId, CNVLookup* lookup) const override;
    uint16_t GetCost() const override;
    CFieldRestriction* Clone() const override;
    int32_t SetFromTaggedValueChecked(int32_t tag, const CAXString& text, CNVLookup* lookup) override;
    // False for the date-times 37 and 50.
    bool IsDateOnlyField() const override;
};

class CDefectIntRangeRestriction : public CIntRangeRestriction {
public:
    int32_t GetRecordKind() const override;
    bool IsMatch(const CItemToTrack* record, int32_t currentUserId, CNVLookup* lookup) const override;
    uint16_t GetCost() const override;
    CFieldRestriction* Clone() const override;
    int32_t SetFromTaggedValueChecked(int32_t tag, const CAXString& text, CNVLookup* lookup) override;
};

class CDefectDoubleRangeRestriction : public CDoubleRangeRestriction {
public:
    int32_t GetRecordKind() const override;
    bool IsMatch(const CItemToTrack* record, int32_t currentUserId, CNVLookup* lookup) const override;
    uint16_t GetCost() const override;
    CFieldRestriction* Clone() const override;
    int32_t SetFromTaggedValueChecked(int32_t tag, const CAXString& text, CNVLookup* lookup) override;
};

class CDefectItemsRestriction : public CItemsRestriction {
public:
    int32_t GetRecordKind() const override;
    bool IsMatch(const CItemToTrack* record, int32_t currentUserId, CNVLookup* lookup) const override;
    uint16_t GetCost() const override;
    CFieldRestriction* Clone() const override;
    int32_t SetFromTaggedValueChecked(int32_t tag, const CAXString& text, CNVLookup* lookup) override;
    void AppendDescription(CAXString& text, CNVLookup* lookup) const override;

    // "<name> is in list { a; b }" with the choices the ids mark.
    virtual void AppendListDescription(CAXString& text, CNVLookup* lookup) const;
    virtual bool IsListMatch(const CItemToTrack* record, int32_t currentUserId, CNVLookup* lookup) const;
};

// The report code's restriction on the two computed report fields: 89, the
// open age bucket within the period, and 90, the closing within the period
// of defects whose hour fields have text. Its wire form is its base's; the
// period and the hour field lists are not written.
class CDefectDateRangeItemsRestriction : public CDefectItemsRestriction {
public:
    // The period runs from 0001-01-01 to today.
    CDefectDateRangeItemsRestriction();
    ~CDefectDateRangeItemsRestriction() override;

    // A copy through a request buffer, with the period and both hour field lists.
    CFieldRestriction* Clone() const override;
    // An empty item list matches nothing. Field 89: the defect's open age
    // bucket in the period is listed. Field 90: the defect is closed after
    // the period's start and no later than its end, and each hour field list
    // has a field with text. Other fields match nothing.
    bool IsListMatch(const CItemToTrack* record, int32_t currentUserId, CNVLookup* lookup) const override;
    // Each list given replaces the content of its own list.
    void SetHourFieldLists(const CAdvDynamicArray* first, const CAdvDynamicArray* second);

    CNVDate m_periodStart;
    CNVDate m_periodEnd;
    CAdvDynamicArray m_firstHourFields;
    CAdvDynamicArray m_secondHourFields;
};

class CDefectBistateRestriction : public CBistateRestriction {
public:
    int32_t GetRecordKind() const override;
    bool IsMatch(const CItemToTrack* record, int32_t currentUserId, CNVLookup* lookup) const override;
    uint16_t GetCost() const override;
    CFieldRestriction* Clone() const override;
    int32_t SetFromTaggedValueChecked(int32_t tag, const CAXString& text, CNVLookup* lookup) override;
    void AppendDescription(CAXString& text, CNVLookup* lookup) const override;

    virtual void AppendStateDescription(CAXString& text, CNVLookup* lookup) const;
};

// Makes the defect restrictions of kinds 4 to 10 and maps defect fields to kinds.
class CDefectRestrictionFactory : public CRestrictionFactory {
public:
    CFieldRestriction* CreateRestriction(int16_t kind) const override;
    int16_t GetRestrictionKindForField(int32_t fieldId, CNVLookup* lookup) const override;
};

// The factory every defect filter uses; installs it for CDefectFilter on
// first call and returns it.
const CRestrictionFactory& InstallDefectRestrictionFactory();
