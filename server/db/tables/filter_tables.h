// Filter and auto-assignment rule tables of a project database: FILTER (one
// row per filter), FILTDISP (one row per condition row of a filter, its
// restriction kept as a comma-separated text) and AASGNRULE. One thread at a time.
#pragma once

#include "server/db/cb_db_tbl_generic.h"

class CAutoAssignRule;
class CFieldRestriction;
class CFilter;

class CCbDbTblFilter : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return false; }
    bool InitFieldsAndTags() override;
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t extra) override;
    bool ReadFilter(CFilter* filter);

    CAXField4 m_type, m_name, m_desc, m_idOwner, m_accessStat;
};

class CCbDbTblFilterDisplayLine : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return true; }
    bool InitFieldsAndTags() override;

    // Replaces the stored rows of the filter by its current rows.
    bool WriteFilterDisplayLines(const CFilter* filter);
    // Reads the filter's rows in their order into it; false when a row cannot be decoded.
    bool ReadFilterDisplayLines(CFilter* filter);
    bool DeleteRowsForKey(int32_t filterId);

    // The text form of a field restriction (kinds 4 to 10); false for another kind.
    static bool EncodeRestriction(const CFieldRestriction* restriction, CAXString& text);
    // A new restriction made by the filter from the text; none for an invalid text.
    static CFieldRestriction* DecodeRestriction(const CFilter* filter, const char* text);

    // Token readers: each reads at pos, moves past its token and the ',' after
    // it, and says whether a token was there.
    static int16_t ReadTokenShort(const char* text, size_t& pos, bool& present);
    static uint8_t ReadTokenByte(const char* text, size_t& pos, bool& present);
    static int32_t ReadTokenLong(const char* text, size_t& pos, bool& present);
    static double ReadTokenDouble(const char* text, size_t& pos, bool& present);
    static void ReadTokenDate(const char* text, size_t& pos, CNVBaseDateTime& date, bool& present);
    static void ReadTokenText(const char* text, size_t& pos, CAXString& out, bool& present);
    // Appends the text with every ',' and '\' preceded by '\'.
    static void EscapeTokenText(const char* text, CAXString& out);

    TAG4* m_tagFiltId = nullptr;
    CAXField4 m_filterId, m_order, m_not, m_openParen, m_closeParen, m_type;
    CAXField4Memo m_restrict;
};

class CCbDbTblAutoAssignRules : public CCbDbTblGeneric {
public:
    bool InitTableDefinition(CCbDbConnection* connection) override;
    bool HasMemoFile() override { return false; }
    bool InitFieldsAndTags() override;
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t extra) override;
    bool ReadAutoAssignRule(CAutoAssignRule* rule);

    CAXField4 m_name, m_ruleType, m_typeOpt, m_filterId, m_order, m_disabled, m_eventId;
};
