/*
 * Writes a detail report as plain text, one page per record with lines of the form "label: value".
 * PageFields settles the list of fields once from the report's record type, and
 * PrintDetailReportText then asks each record for the text of those fields. Each page is gathered
 * in memory and handed to the file in a single write, which is also where failure and the size
 * limit are checked. Nothing is kept between calls.
 */
#include <cstring>
#include <string>
#include <vector>

#include "foundation/values/ax_file.h"
#include "model/field_definition.h"
#include "model/field_security.h"
#include "model/lookup.h"
#include "model/record_base.h"
#include "model/record_kinds.h"
#include "model/report.h"
#include "model/report_data.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/services/reports/report_services.h"

namespace {

constexpr int32_t kFirstReportFigure = 89;
constexpr int32_t kLastReportFigure = 92;

struct TextField {
    int32_t id;
    CAXString label;
};

// The fields a page shows, in order: a defect's own active fields that the
// field security list does not hide (event fields belong to the events), or
// the fixed fields of the other record kinds.
std::vector<TextField> PageFields(int16_t recordType, const AXReportContext& context) {
    std::vector<TextField> fields;
    CAXLookup& lookup = *context.lookup;
    if (recordType == kReportRecordDefect) {
        CAXFieldDefinitionList& definitions = context.cache->GetFieldDefinitions();
        // Definitions are counted from 1, so the last one sits at GetCount() itself.
        for (int32_t i = 1; i <= definitions.GetCount(); ++i) {
            const CAXFieldDefinition* definition = definitions.GetDefinition(i);
            if (definition == nullptr || definition->IsDeleted() || definition->m_Active == 0 ||
                definition->m_EntityType != kRecordKindDefect || definition->m_EntityRID != 0)
                continue;
            const int32_t id = definition->m_FieldID;
            // Open age, hours and the two counts are figures of list and trend
            // reports over a period, not values a defect holds.
            if (id >= kFirstReportFigure && id <= kLastReportFigure) continue;
            // Without a security list no field is hidden.
            if (context.fieldSecurity != nullptr && context.fieldSecurity->IsFieldHidden(id)) continue;
            TextField field{id, definition->m_ShortName};
            // Terms are replaced here, once per field, so the page loop can print the label as it
            // stands.
            lookup.ReplaceTerms(field.label);
            fields.push_back(field);
        }
        return fields;
    }
    int32_t kind = 0;
    switch (recordType) {
        case kReportRecordUser: kind = kRecordKindUser; break;
        case kReportRecordUserGroup: kind = kRecordKindUserGroup; break;
        case kReportRecordTestConfig: kind = kRecordKindTestConfig; break;
        case kReportRecordCustomer: kind = kRecordKindCustomer; break;
        // Any other record type yields an empty list. Its records still count as pages, so three
        // of them would write just two form feeds.
        default: return fields;
    }
    const int32_t count = lookup.GetFieldCount(kind);
    for (int32_t index = 1; index <= count; ++index) {
        TextField field{0, CAXString()};
        if (lookup.GetFieldNameByIndex(nullptr, kind, index, field.label, &field.id)) fields.push_back(field);
    }
    return fields;
}

}  // namespace

bool PrintDetailReportText(const CAXItemDetailReportData& data, CAXFile& file, const AXReportContext& context,
                           int64_t limit, bool* overLimit) {
    // Set before the first return, so the caller's flag is defined on failure too.
    if (overLimit != nullptr) *overLimit = false;
    // The cast gives null for a report of another kind, which is refused below before anything is
    // written.
    const auto* report = dynamic_cast<const CDetailReport*>(data.GetReport());
    const CItemToTrackList* records = data.GetRecordList();
    if (report == nullptr || records == nullptr || context.cache == nullptr || context.lookup == nullptr)
        return false;
    const std::vector<TextField> fields = PageFields(report->m_recordType, context);
    int64_t written = 0;
    std::string page;
    bool first = true;
    for (int32_t i = 1; i <= records->GetCount(); ++i) {
        const CItemToTrack* record = records->GetItem(i);
        if (record == nullptr) continue;
        page.clear();
        // The separator goes in front of a page, not after it. A null record is skipped earlier,
        // so it leaves no stray form feed.
        if (!first) page += '\f';
        first = false;
        for (const TextField& field : fields) {
            CAXString value;
            // A field the record gives no text for loses its whole line, label included.
            if (!record->GetFieldText(field.id, value, context.lookup)) continue;
            page.append(field.label.GetCString()).append(": ").append(value.GetCString()).append("\r\n");
        }
        // A short write counts as a failure, and earlier pages stay in the file.
        if (file.Write(page.data(), static_cast<uint32_t>(page.size())) != static_cast<int32_t>(page.size()))
            return false;
        written += static_cast<int64_t>(page.size());
        // Checked after the write, form feeds included. With a limit of 100 and pages of 60 bytes,
        // the second page brings the total to 120 and ends the loop. The result is still true, so
        // the caller must look at overLimit. A limit of 0 or less means none.
        if (limit > 0 && written > limit) {
            // Nothing past the limit is wanted.
            if (overLimit != nullptr) *overLimit = true;
            return true;
        }
    }
    return true;
}
