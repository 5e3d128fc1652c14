// Condition rows for tests of filters: each row a "contains" restriction of
// a defect filter on one field, with its negation, parentheses and
// connector. Header-only; the test links the model.
#pragma once

#include <cstdint>
#include <vector>

#include "model/defect_filter.h"
#include "model/filter.h"

namespace ax::testing {

struct ContainsRow {
    int16_t open = 0;
    int16_t close = 0;
    int32_t connector = kConnectorAnd;
    uint8_t negated = 0;
    const char* search = "x";
};

// Appends one row per entry: the field contains the entry's search text.
inline void AppendContainsRows(CFilter& filter, int32_t fieldId, const std::vector<ContainsRow>& rows) {
    for (const ContainsRow& wanted : rows) {
        auto* row = new FilterRow();
        row->m_openCount = wanted.open;
        row->m_closeCount = wanted.close;
        row->m_connector = wanted.connector;
        row->m_not = wanted.negated;
        auto* contains = new CDefectStringContainsRestriction();
        contains->m_fieldId = fieldId;
        contains->m_search.Assign(wanted.search);
        row->m_restriction = contains;
        filter.InsertRow(filter.GetRowCount() + 1, row);
    }
}

}  // namespace ax::testing
