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
