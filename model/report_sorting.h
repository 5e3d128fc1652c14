// The primary and secondary sort field of detail, list and distribution
// reports, with their orders. One thread at a time.
#pragma once

#include <cstdint>

class CAXReqBuffer;
class CAXString;

// Sort orders.
constexpr int16_t kSortAscending = 1;
constexpr int16_t kSortDescending = 2;

// Wire form: i32 primary field, i32 secondary field, i16 primary order, i16
// secondary order. A field id of 0 means none.
class CReportSorting {
public:
    CReportSorting() = default;
    CReportSorting(const CReportSorting&) = delete;
    CReportSorting& operator=(const CReportSorting&) = delete;
    virtual ~CReportSorting();

    // No sort fields, both orders ascending.
    virtual void Reset();
    // A new equal sorting (through a request buffer).
    virtual CReportSorting* Clone() const;
    // False when the buffer ran short.
    virtual bool ReadFromBuffer(CAXReqBuffer& buffer);
    virtual bool WriteToBuffer(CAXReqBuffer& buffer) const;
    // Changes nothing (reports set their sort fields themselves): 3 for an
    // empty text, else 0.
    virtual int32_t SetFieldFromText(int32_t tag, const CAXString& text);
    // Whether the field is the primary or the secondary sort field.
    bool UsesField(int32_t fieldId) const { return fieldId == m_primaryField || fieldId == m_secondaryField; }

    int32_t m_primaryField = 0;
    int32_t m_secondaryField = 0;
    int16_t m_primaryOrder = kSortAscending;
    int16_t m_secondaryOrder = kSortAscending;
};
