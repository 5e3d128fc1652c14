/*
 * Turns a report's settings into the records or table it prints, and supplies the value lists for
 * its fields. PrepareReportData picks the path by the type of the report data: list reports become
 * a table of cells, detail reports a list of records, and trend and distribution data go to their
 * own functions. Defects are read through ReportDefects, which keeps one snapshot in the context
 * for the whole run, while users, groups and test configurations come straight from the cache.
 * DefectRestriction must be set up before it is asked about a defect; it joins what the user may
 * see with the report's own filter. Working lists only point at records owned elsewhere, so the
 * cache and the snapshot must outlive them.
 */
#include <memory>
#include <vector>

#include "foundation/values/ax_dropdown.h"
#include "model/column_attributes.h"
#include "model/defect.h"
#include "model/display_settings.h"
#include "model/event.h"
#include "model/field_definition.h"
#include "model/field_security.h"
#include "model/filter.h"
#include "model/group.h"
#include "model/lookup.h"
#include "model/record_list.h"
#include "model/report.h"
#include "model/report_data.h"
#include "model/task.h"
#include "model/test_config.h"
#include "model/user.h"
#include "model/workflow.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/runtime/error_log.h"
#include "server/services/reports/report_prepare_internal.h"

namespace ax::reports {

// Gives the caller its own copy, so the restriction tree is built on the copy and the cached
// filter stays as it was. Id 0, an unknown id, a record of another type and a deleted filter each
// give null, which MatchesReportFilter takes as no filter.
std::unique_ptr<CFilter> CopyFilter(CAmbrixDbCache& cache, int32_t filterId) {
    if (filterId == 0) return nullptr;
    auto* saved = dynamic_cast<CFilter*>(cache.GetFilters().FindById(filterId));
    if (saved == nullptr || saved->IsDeleted()) return nullptr;
    std::unique_ptr<CFilter> copy(saved->Clone());
    if (copy) copy->BuildRestrictionTree(true);
    return copy;
}

DefectRestriction::~DefectRestriction() = default;

// Builds the viewer from the user and the user's group, then the visibility check and the filter
// copy. It fails only when requireUser is set and a non-zero user id is not found; user id 0 goes
// through with the viewer's defaults. After a failure the members are not set.
bool DefectRestriction::Setup(const AXReportContext& context, int32_t reportFilterId, bool ownOnlyWithoutGroup,
                              bool requireUser) {
    // The group's restriction is the record check's (the report's kind right is its handler's).
    AXViewer viewer;
    viewer.userId = context.userId;
    if (context.userId != 0) {
        const auto* user = dynamic_cast<const CUser*>(context.cache->GetUsers().FindById(context.userId));
        if (user == nullptr && requireUser) return false;
        // This value holds only for a user without a group: a group found below replaces it with
        // its own OnlyMyAdd setting.
        viewer.ownRecordsOnly = ownOnlyWithoutGroup;
        const auto* group = user != nullptr ? dynamic_cast<const CUserGroup*>(
                                                  context.cache->GetUserGroups().FindById(user->idUsrGroup))
                                            : nullptr;
        if (group != nullptr) {
            viewer.groupFilterId = group->idDefFilt;
            viewer.ownRecordsOnly = group->OnlyMyAdd != 0;
        }
    }
    m_lookup = context.lookup;
    m_userId = context.userId;
    m_visibility = std::make_unique<CAXRecordVisibility>(*context.cache, context.lookup, viewer);
    m_reportFilter = CopyFilter(*context.cache, reportFilterId);
    return true;
}

// Leaves the report's filter out, so callers can apply the user's limits to records picked by
// hand. With no visibility object, as before Setup, only the deleted flag counts.
bool DefectRestriction::PassesUserRestriction(const CDefect& defect) {
    return m_visibility == nullptr ? !defect.IsDeleted() : m_visibility->PassesGroupRestriction(defect);
}

bool DefectRestriction::MatchesReportFilter(const CDefect& defect) {
    return !m_reportFilter || m_reportFilter->IsMatch(&defect, m_userId, m_lookup);
}

// The user's restriction comes first, so the report filter is not evaluated for a defect the user
// may not see.
bool DefectRestriction::Passes(const CDefect& defect) {
    return PassesUserRestriction(defect) && MatchesReportFilter(defect);
}

// Record lists count from 1, so GetRecord(1) is the first report of the defect. Its date wins when
// set; a defect without reports, or whose first report has no date, falls back to the date on the
// defect itself.
CNVDate FoundDate(const CDefect& defect) {
    const CReportedByRecord* first = defect.m_reportedBy.GetCount() > 0 ? defect.m_reportedBy.GetRecord(1) : nullptr;
    if (first != nullptr && first->m_dateFound.IsSet()) return CNVDate(first->m_dateFound);
    return CNVDate(defect.m_dateFound);
}

// Reads the date from the event history, walking from the last event to the first so that the
// latest closing one wins. For example, with events leading to a closed state, then to state 0,
// the second is skipped and the first gives the date. An open defect gives an unset date.
CNVDate ClosedDate(const CDefect& defect, CAmbrixDbCache& cache) {
    if (!defect.IsClosed()) return CNVDate();
    const CWorkflow& workflow = cache.GetWorkflow();
    for (int32_t i = defect.m_events.GetCount(); i >= 1; --i) {
        const CNVEvent* event = defect.m_events.GetEvent(i);
        // Result state 0 means the event did not change the state, so it cannot have closed the
        // defect.
        if (event == nullptr || event->IsDeleted() || event->m_resultState == 0) continue;
        const CStateDefinition* state = workflow.FindState(event->m_resultState);
        if (state != nullptr && state->m_Attrib != kStateOpen) return CNVDate(event->m_date);
    }
    // Reached when the defect is closed but no remaining event leads to a known state that is not
    // open; the date of the last change stands in.
    return CNVDate(defect.m_dateModified);
}

// Adds up the time spent on the events named by the project's options. A result of -1 means no
// fields are configured, which callers can tell from 0, where fields exist but no time was
// entered.
void HoursOf(const CDefect& defect, CAmbrixDbCache& cache, CAXLookup&, double& actual, double& estimated) {
    auto sum = [&](const CAdvDynamicArray& fields) {
        if (fields.GetCount() == 0) return -1.0;
        double total = 0.0;
        for (int32_t f = 1; f <= fields.GetCount(); ++f) {
            // The high 16 bits of a packed field number hold the event definition's id: 196627 is
            // 3 * 65536 + 19, which gives event 3. The unsigned cast keeps the shift from
            // spreading a sign bit.
            const int32_t eventId = static_cast<int32_t>(static_cast<uint32_t>(fields.GetValueAt(f)) >> 16);
            for (int32_t i = 1; i <= defect.m_events.GetCount(); ++i) {
                const CNVEvent* event = defect.m_events.GetEvent(i);
                if (event != nullptr && !event->IsDeleted() && event->m_definitionId == eventId &&
                    event->m_timeSpent > 0)
                    total += event->m_timeSpent;
            }
        }
        return total;
    };
    actual = sum(cache.GetOptions().GetActualHoursFields());
    estimated = sum(cache.GetOptions().GetEstimatedHoursFields());
}

}  // namespace ax::reports

using namespace ax::reports;

namespace {

// Maps a list kind to a report record type. Any other kind gives -1, which callers must test
// before using the result as a type.
int32_t RecordTypeOfKind(int32_t code) {
    if (code == kRecordKindCustomer) return kReportRecordCustomer;
    if (code == kRecordKindDefect) return kReportRecordDefect;
    if (code == kRecordKindTestConfig) return kReportRecordTestConfig;
    if (code == kRecordKindUserGroup) return kReportRecordUserGroup;
    if (code == kRecordKindUser) return kReportRecordUser;
    return -1;
}

// A new working list (not owning) for the report's record type, sorted by
// field 1 unless the columns and the sorting say otherwise.
std::unique_ptr<CItemToTrackList> WorkingList(int16_t recordType, const CAdvDynamicArray* columns,
                                              const CReportSorting& sorting, CAXLookup* lookup) {
    std::unique_ptr<CItemToTrackList> list;
    switch (recordType) {
        case kReportRecordDefect: list = std::make_unique<CDefectList>(); break;
        case kReportRecordUser:
        case kReportRecordCustomer: list = std::make_unique<CUserList>(); break;
        case kReportRecordUserGroup: list = std::make_unique<CUserGroupList>(); break;
        case kReportRecordTestConfig: list = std::make_unique<CSystemList>(); break;
        // Tasks and unknown types have no working list; callers take null as a failed preparation.
        default: return nullptr;
    }
    // The records belong to the cache or the defect snapshot, so destroying this list must not
    // delete them.
    list->m_ownsItems = 0;
    list->m_primaryField = 1;
    list->m_secondaryField = 1;
    // Sort fields are settled in three steps: field 1, then the first two columns, then any
    // non-zero field of the sorting. With columns 7 and 3 and a sorting of 5 and 0, the list sorts
    // by 5 and then by 3. A direction is taken only together with its sorting field.
    if (columns != nullptr && columns->GetCount() >= 1) list->m_primaryField = columns->GetValueAt(1);
    if (columns != nullptr && columns->GetCount() >= 2) list->m_secondaryField = columns->GetValueAt(2);
    if (sorting.m_primaryField != 0) {
        list->m_primaryField = sorting.m_primaryField;
        list->m_primaryDirection = sorting.m_primaryOrder;
    }
    if (sorting.m_secondaryField != 0) {
        list->m_secondaryField = sorting.m_secondaryField;
        list->m_secondaryDirection = sorting.m_secondaryOrder;
    }
    list->SetLookup(lookup);
    return list;
}

// Users and customers share one cache list, and TakesRecord separates them afterwards. Defects
// give null here because ReportSource takes them from the snapshot.
CItemToTrackList* SourceOf(CAmbrixDbCache& cache, int16_t recordType) {
    switch (recordType) {
        case kReportRecordUser:
        case kReportRecordCustomer: return &cache.GetUsers();
        case kReportRecordUserGroup: return &cache.GetUserGroups();
        case kReportRecordTestConfig: return &cache.GetTestConfigs();
        default: return nullptr;
    }
}

// The records of a report kind as the run reads them: the defects of its
// snapshot, the cache's list of any other kind.
class ReportSource {
public:
    // The second initializer reads m_defects, so m_defects must stay declared before m_list:
    // members are initialised in order of declaration. At most one of the two pointers is set.
    ReportSource(const AXReportContext& context, int16_t recordType)
        : m_defects(recordType == kReportRecordDefect ? &ReportDefects(context) : nullptr),
          m_list(m_defects == nullptr ? SourceOf(*context.cache, recordType) : nullptr) {}
    // Must be true before the other methods are called, since they use m_list without a test
    // whenever m_defects is null.
    bool IsValid() const { return m_defects != nullptr || m_list != nullptr; }
    int32_t GetCount() const { return m_defects != nullptr ? m_defects->GetCount() : m_list->GetCount(); }
    CItemToTrack* GetItem(int32_t index) const {
        return m_defects != nullptr ? m_defects->GetItem(index) : m_list->GetItem(index);
    }
    CItemToTrack* FindById(int32_t recordId) const {
        return m_defects != nullptr ? m_defects->FindById(recordId) : m_list->FindById(recordId);
    }

private:
    // Points into the snapshot held by the context, which therefore has to outlive this object.
    const CAmbrixDbCache::DefectSnapshot* m_defects;
    CItemToTrackList* m_list;
};

// The static casts rely on the record coming from the source of the same recordType; for the two
// user types that is the cache's user list. A user with IsCustomer set belongs to customer reports
// only.
bool TakesRecord(int16_t recordType, const CItemToTrack& record) {
    if (record.IsDeleted()) return false;
    if (recordType == kReportRecordUser) return static_cast<const CUser&>(record).IsCustomer == 0;
    if (recordType == kReportRecordCustomer) return static_cast<const CUser&>(record).IsCustomer != 0;
    return true;
}

// Marks a column that has had no value yet, and so differs from the kinds a cell can have.
constexpr int32_t kReportTableKindUnset = -1;
// Version texts go as kind 33 (ordered by their parts) when the project
// sorts versions that way: found-in-version and fields of the version type.
constexpr int32_t kReportTableVersionKind = 33;

// Appends the record's row to a report table, one cell at each column's
// position. A column takes the kind of its first value (kinds holds them,
// unset at first); a value of another kind, or none, goes as an empty cell,
// so that each cell is freed as the kind it was made as. versionColumns,
// when given, marks the columns whose texts go as version texts.
void AppendReportTableRow(CAXRecordList& list, const CItemToTrack& record, const std::vector<int32_t>& fields,
                          const std::vector<bool>* versionColumns, std::vector<int32_t>& kinds,
                          CAXLookup* lookup) {
    // Gets exactly one entry for each field, empty or not, because a cell belongs to its column by
    // position alone.
    auto* cells = new LList();
    for (size_t c = 0; c < fields.size(); ++c) {
        AXFieldValue value;
        int32_t kind = kValueText;
        AXRecordListCell cell = 0;
        if (record.GetFieldValue(fields[c], value, kind, lookup)) {
            // Only text turns into the version kind; a marked column whose value has another kind
            // keeps that kind.
            if (versionColumns != nullptr && (*versionColumns)[c] && kind == kValueText)
                kind = kReportTableVersionKind;
            cell = RecordListCellFromValue(value, kind);
            // The first value decides for the whole table. If row 1 gives text and row 2 a number
            // in the same column, row 2 gets an empty cell. Columns count from 1 in the list but
            // from 0 in the vectors, hence the + 1.
            if (kinds[c] == kReportTableKindUnset) {
                kinds[c] = kind;
                list.SetColumnType(static_cast<int32_t>(c) + 1, kind);
            } else if (kinds[c] != kind) {
                // Freed by the kind it was made with, not the column's, because the kind tells how
                // the cell's memory is held.
                FreeRecordListCell(cell, kind);
                cell = 0;
            }
        }
        const void* item = reinterpret_cast<void*>(cell);
        cells->AppendItem(&item, sizeof item);
    }
    list.AddRow(record.GetRecordId(), 0, cells, true, 0, 0);
}

// Works in two ways. A list already present in the data is kept, and only the report's type and
// missing columns are filled in from it. Otherwise records are collected, sorted and written out
// as a new table.
bool PrepareList(CAXItemListReportData& data, const AXReportContext& context) {
    auto* report = dynamic_cast<CListReport*>(data.GetReport());
    if (report == nullptr) return false;
    if (CAXRecordList* sent = data.GetItemList()) {
        const int32_t type = RecordTypeOfKind(sent->m_listKind);
        // A kind without a report type leaves the report's own record type in place.
        if (type >= 0) report->m_recordType = static_cast<int16_t>(type);
        // Columns named by the report win; the user's window columns serve only when it has none.
        // Hidden fields are left out of these for defects, the one kind that field security is
        // applied to here.
        if (report->m_columns.GetCount() == 0 && context.columns != nullptr) {
            const int32_t code = sent->m_listKind == kRecordKindCustomer ? kRecordKindCustomer : sent->m_listKind;
            if (const CListWindowAttribute* window = context.columns->GetWindowAttribute(code)) {
                for (int32_t i = 1; i <= window->m_columns.GetCount(); ++i) {
                    const CColumnAttribute* column = window->m_columns.GetColumn(i);
                    if (column == nullptr) continue;
                    if (sent->m_listKind == kRecordKindDefect && context.fieldSecurity != nullptr &&
                        context.fieldSecurity->IsFieldHidden(column->m_column))
                        continue;
                    report->m_columns.AppendValue(column->m_column);
                }
            }
        }
        return true;
    }
    std::unique_ptr<CItemToTrackList> working =
        WorkingList(report->m_recordType, &report->m_columns, report->m_sorting, context.lookup);
    const ReportSource source(context, report->m_recordType);
    if (!working || !source.IsValid()) return false;
    if (report->m_recordType == kReportRecordDefect) {
        DefectRestriction restriction;
        // With requireUser false Setup cannot return false, so its result needs no test.
        restriction.Setup(context, report->m_filter, false, false);
        for (int32_t i = 1; i <= source.GetCount(); ++i) {
            auto* defect = dynamic_cast<CDefect*>(source.GetItem(i));
            if (defect != nullptr && restriction.Passes(*defect)) working->AppendIfNotNull(defect);
        }
        // Defects are appended in snapshot order, so the sorting fields take effect only with this
        // call.
        working->Sort();
    } else {
        for (int32_t i = 1; i <= source.GetCount(); ++i) {
            CItemToTrack* record = source.GetItem(i);
            if (record != nullptr && TakesRecord(report->m_recordType, *record)) working->Add(record);
        }
    }
    // Sorting is over, so the list lets go of the caller's lookup; the cells below receive
    // context.lookup directly.
    working->SetLookup(nullptr);
    auto* list = new CAXRecordList();
    // Customers are held in a CUserList like other users, so the list's own kind cannot tell them
    // apart and the report type has to.
    list->m_listKind = report->m_recordType == kReportRecordCustomer ? kRecordKindCustomer : working->m_recordKind;
    std::vector<int32_t> fields;
    for (int32_t i = 1; i <= report->m_columns.GetCount(); ++i) {
        const int32_t field = report->m_columns.GetValueAt(i);
        if (report->m_recordType == kReportRecordDefect && context.fieldSecurity != nullptr &&
            context.fieldSecurity->IsFieldHidden(field))
            continue;
        // Added to fields and to the table together: AppendReportTableRow matches them by
        // position, so a hidden field must be missing from both.
        fields.push_back(field);
        list->AddColumn(field, kValueText);
    }
    std::vector<int32_t> kinds(fields.size(), kReportTableKindUnset);
    for (int32_t r = 1; r <= working->GetCount(); ++r) {
        CItemToTrack* record = working->GetItem(r);
        if (record != nullptr) AppendReportTableRow(*list, *record, fields, nullptr, kinds, context.lookup);
    }
    data.SetRecordList(list, true);
    return true;
}

// The same field number that FillReportValueList serves from the "vrsn" pick list.
constexpr int32_t kChosenTableFoundInVersion = 12;
// Fields of this type also take their values from the "vrsn" pick list in FillReportValueList.
constexpr int16_t kChosenTableVersionFieldType = 5;

// Leaves a list of records in the data. A list the client sent is only thinned out; without one,
// records are gathered from the source by filter or by selection. Task reports need a sent list,
// since neither WorkingList nor ReportSource knows tasks.
bool PrepareDetail(CAXItemDetailReportData& data, const AXReportContext& context) {
    auto* report = dynamic_cast<CDetailReport*>(data.GetReport());
    if (report == nullptr) return false;
    CAmbrixDbCache& cache = *context.cache;
    DefectRestriction restriction;
    // Tasks need the restriction too, because a task can name a defect. For other record types it
    // is neither set up nor asked.
    if (report->m_recordType == kReportRecordDefect || report->m_recordType == kReportRecordTask)
        restriction.Setup(context, report->m_filter, false, false);
    if (CItemToTrackList* sent = data.GetRecordList()) {
        // A list the client sent is reported as it came, except that a
        // defect the user may not see never reaches the report: neither as
        // a defect nor as the Workbook item of kind 1 that the report writes
        // as the project's defect it names.
        const auto mayNotSee = [&](int32_t defectId) {
            // The server's own record decides, not the fields of the sent copy. An id that the
            // snapshot does not hold counts as not visible, so that entry is dropped.
            const auto* cached = ReportDefects(context).FindById(defectId);
            return cached == nullptr || !restriction.PassesUserRestriction(*cached);
        };
        // The list's entry goes, and the record with it (Delete leaves it).
        const auto drop = [sent](CItemToTrack* item) {
            sent->Delete(item, false);
            // Deleting the record is right only when the list owned it; otherwise its owner still
            // uses it.
            if (sent->m_ownsItems != 0) delete item;
        };
        if (report->m_recordType == kReportRecordDefect) {
            // Runs from the end because drop removes entries: going forward, the entry after a
            // dropped one would move into its place and be skipped.
            for (int32_t i = sent->GetCount(); i >= 1; --i) {
                auto* defect = dynamic_cast<CDefect*>(sent->GetItem(i));
                if (defect != nullptr && mayNotSee(defect->m_recordId)) drop(defect);
            }
        } else if (report->m_recordType == kReportRecordTask) {
            for (int32_t i = sent->GetCount(); i >= 1; --i) {
                auto* task = dynamic_cast<CTask*>(sent->GetItem(i));
                // Only items of kind 1 are tested through m_defect; items of other kinds stay in
                // the list.
                if (task != nullptr && task->m_itemKind == 1 && mayNotSee(task->m_defect)) drop(task);
            }
        }
        return true;
    }
    std::unique_ptr<CItemToTrackList> working =
        WorkingList(report->m_recordType, nullptr, report->m_sorting, context.lookup);
    const ReportSource source(context, report->m_recordType);
    if (!working || !source.IsValid()) return false;
    if (report->m_recordType == kReportRecordDefect) {
        if (report->m_printAllItems != 0) {
            for (int32_t i = 1; i <= source.GetCount(); ++i) {
                auto* defect = dynamic_cast<CDefect*>(source.GetItem(i));
                if (defect != nullptr && restriction.Passes(*defect)) working->AppendIfNotNull(defect);
            }
        } else {
            // Selected defects skip the report's filter, never the user's
            // own restriction.
            for (int32_t i = 1; i <= report->m_selectedItems.GetCount(); ++i) {
                // An id that is no longer in the snapshot gives null and is passed over without
                // failing the report.
                auto* defect = dynamic_cast<CDefect*>(source.FindById(report->m_selectedItems.GetValueAt(i)));
                if (defect != nullptr && restriction.PassesUserRestriction(*defect)) working->AppendIfNotNull(defect);
            }
        }
        // The result follows the report's sorting, so the order in which defects were selected
        // does not matter.
        working->Sort();
    } else if (report->m_printAllItems != 0) {
        for (int32_t i = 1; i <= source.GetCount(); ++i) {
            CItemToTrack* record = source.GetItem(i);
            if (record != nullptr && TakesRecord(report->m_recordType, *record)) working->Add(record);
        }
    } else {
        for (int32_t i = 1; i <= report->m_selectedItems.GetCount(); ++i) {
            CItemToTrack* record = source.FindById(report->m_selectedItems.GetValueAt(i));
            if (record != nullptr && TakesRecord(report->m_recordType, *record)) working->Add(record);
        }
    }
    if (report->m_recordType == kReportRecordUserGroup) {
        const auto* user = dynamic_cast<const CUser*>(cache.GetUsers().FindById(context.userId));
        const auto* group =
            user != nullptr ? dynamic_cast<const CUserGroup*>(cache.GetUserGroups().FindById(user->idUsrGroup)) : nullptr;
        // Becomes 1 only when the user's group is found and denies command 13; a missing user or
        // group leaves it 0.
        data.m_recordHtmlOption = group != nullptr && group->IsCommandDenied(13) ? 1 : 0;
    }
    working->SetLookup(nullptr);
    // The list itself passes to the data, but it still does not own its records, so the cache and
    // the snapshot must live as long as the data is read.
    data.SetItemList(working.release(), true);
    return true;
}

// The array reference of five takes a four-letter literal with its terminator; a code of another
// length does not compile. A list that is not found adds nothing.
void AddPickList(CAXDropdownData& values, CAmbrixDbCache& cache, const char (&code)[5]) {
    CFieldItemNameList* list = nullptr;
    cache.GetFieldItemList(list, AXFourCC(code));
    for (int32_t i = 1; list != nullptr && i <= list->GetCount(); ++i) {
        const auto* item = dynamic_cast<const CFieldItemName*>(list->GetItem(i));
        if (item != nullptr && !item->IsDeleted()) values.AppendText(item->GetRecordId(), &item->m_Descriptor);
    }
}

// Adds one half of the user list, either customers or the others. Callers wanting both call it
// twice, which puts customers after the other users.
void AddUsers(CAXDropdownData& values, CAmbrixDbCache& cache, bool customers) {
    CUserList& users = cache.GetUsers();
    for (int32_t i = 1; i <= users.GetCount(); ++i) {
        const CUser* user = users.GetUser(i);
        // IsCustomer is first reduced to true or false, so any non-zero value compares properly
        // with the flag.
        if (user == nullptr || user->IsDeleted() || (user->IsCustomer != 0) != customers) continue;
        CAXString name;
        user->FormatName(name, 1);
        values.AppendText(user->GetRecordId(), &name);
    }
}

// Deleted states are left out in either case; includeInactive only decides about states whose
// m_Active is 0.
void AddStates(CAXDropdownData& values, CAmbrixDbCache& cache, bool includeInactive) {
    const CStateDefinitionList* states = cache.GetWorkflow().GetStates();
    for (int32_t i = 1; states != nullptr && i <= states->GetCount(); ++i) {
        const CStateDefinition* state = states->GetState(i);
        if (state == nullptr || state->IsDeleted() || (!includeInactive && state->m_Active == 0)) continue;
        values.AppendText(state->GetRecordId(), &state->m_Name);
    }
}

}  // namespace

// Appends the values a field can have. Numbers in the first switch are built-in fields; the rest
// are looked up as custom or event fields by their definition. A field without a fixed set of
// values leaves the list as it was.
void FillReportValueList(CAXDropdownData& values, int32_t field, CAmbrixDbCache& cache, CAXLookup& lookup,
                         bool includeInactive) {
    auto fixed = [&](std::initializer_list<std::pair<int32_t, const char*>> entries) {
        for (const auto& [id, text] : entries) values.InsertAt(-1, id, text);
    };
    switch (field) {
        case 3: AddPickList(values, cache, "prod"); return;
        case 4: AddPickList(values, cache, "type"); return;
        case 5: AddPickList(values, cache, "prio"); return;
        case 6: AddStates(values, cache, includeInactive); return;
        case 9:
        case 28:
        case 51:
        case 53:
        case 101:
        case 102:
        case 104:
            AddUsers(values, cache, false);
            AddUsers(values, cache, true);
            return;
        case 11: AddPickList(values, cache, "rpro"); return;
        case 12: AddPickList(values, cache, "vrsn"); return;
        case 13: {
            CSystemList& configs = cache.GetTestConfigs();
            for (int32_t i = 1; i <= configs.GetCount(); ++i) {
                const auto* config = dynamic_cast<const CSystem*>(configs.GetItem(i));
                if (config != nullptr && !config->IsDeleted()) values.AppendText(config->GetRecordId(), &config->m_name);
            }
            return;
        }
        case 24: AddPickList(values, cache, "comp"); return;
        case 33: AddPickList(values, cache, "sevr"); return;
        case 34:
        case 35:
        case 45:
        case 88: fixed({{1, "Found"}}); return;
        case 43: AddPickList(values, cache, "usta"); return;
        case 44: {
            CUserGroupList& groups = cache.GetUserGroups();
            for (int32_t i = 1; i <= groups.GetCount(); ++i) {
                const auto* group = dynamic_cast<const CUserGroup*>(groups.GetItem(i));
                if (group != nullptr && !group->IsDeleted()) values.AppendText(group->GetRecordId(), &group->Name);
            }
            return;
        }
        case 52:
            // Tries ids 0 to 8 and keeps those the lookup has a text for, so the names stay in the
            // lookup alone.
            for (int32_t id = 0; id <= 8; ++id) {
                AXFieldValue value;
                value.number = id;
                CAXString text;
                if (lookup.FormatValue(text, value, kValueCreationMethod, false) && !text.IsEmpty())
                    values.AppendText(id, &text);
            }
            return;
        case 89:
            fixed({{1, "< 15 Days"}, {2, "15 Days"}, {3, "30 Days"}, {4, "45 Days"}, {5, "60 Days"},
                   {6, "75 Days"}, {7, "90+ Days"}});
            return;
        case 90: fixed({{19, "Actual Hours"}, {31, "Estimated Hours"}}); return;
        case 100: fixed({{1, "Open"}, {2, "Closed"}}); return;
        default: break;
    }
    // Fields not handled above need a definition for the defect kind; without one there are no
    // values to offer.
    const CAXFieldDefinition* definition = cache.GetFieldDefinitions().FindPacked(kRecordKindDefect, field);
    if (definition == nullptr) return;
    // The low 16 bits number the field within its event, up to 300 for the built-in ones. Field
    // 196615 is 3 * 65536 + 7, so case 7 applies and versions are listed. Other low numbers in
    // this range add nothing.
    if ((field & 0xFFFF) <= 300) {
        switch (field & 0xFFFF) {
            case 1:
            case 6:
                AddUsers(values, cache, false);
                AddUsers(values, cache, true);
                return;
            // Inactive states are listed here whatever includeInactive says, unlike for field 6.
            case 5: AddStates(values, cache, true); return;
            case 7: AddPickList(values, cache, "vrsn"); return;
            default: return;
        }
    }
    // Only a field of type 1 brings its own value list; type 5 uses the project's versions.
    if (definition->m_FieldType == 1 && definition->m_valueList != nullptr) {
        for (int32_t i = 1; i <= definition->m_valueList->GetCount(); ++i) {
            const auto* item = dynamic_cast<const CFieldItemName*>(definition->m_valueList->GetItem(i));
            if (item != nullptr && !item->IsDeleted()) values.AppendText(item->GetRecordId(), &item->m_Descriptor);
        }
    } else if (definition->m_FieldType == 5) {
        AddPickList(values, cache, "vrsn");
    }
}

// Without a security list there is nothing to forbid. Only trend and distribution data can be
// refused; list and detail data pass, and PrepareList leaves hidden defect fields out of the table
// it builds.
bool CheckReportFieldSecurity(const CAXReportData& data, const CFieldSecurityList* fieldSecurity) {
    if (fieldSecurity == nullptr) return true;
    if (dynamic_cast<const CAXItemTrendReportData*>(&data) != nullptr) return TrendFieldSecurity(data, *fieldSecurity);
    if (dynamic_cast<const CAXItemDistribReportData*>(&data) != nullptr)
        return DistribFieldSecurity(data, *fieldSecurity);
    return true;
}

// Checks the cache, lookup and report once, and the preparing functions use them without testing
// again. An exception while preparing a list or detail report is logged and returned as false,
// like any other failure.
bool PrepareReportData(CAXReportData& data, const AXReportContext& context) {
    if (context.cache == nullptr || context.lookup == nullptr || data.GetReport() == nullptr) return false;
    if (auto* list = dynamic_cast<CAXItemListReportData*>(&data)) {
        try {
            return PrepareList(*list, context);
        } catch (...) {
            LogMessage(kLogError, kListPrepareFailure);
            return false;
        }
    }
    if (auto* detail = dynamic_cast<CAXItemDetailReportData*>(&data)) {
        try {
            return PrepareDetail(*detail, context);
        } catch (...) {
            LogMessage(kLogError, kDetailPrepareFailure);
            return false;
        }
    }
    if (dynamic_cast<CAXItemTrendReportData*>(&data) != nullptr) return PrepareTrend(data, context);
    if (dynamic_cast<CAXItemDistribReportData*>(&data) != nullptr) return PrepareDistrib(data, context);
    return false;
}

// Takes the snapshot on first use and stores it in the context, so later calls in the same run see
// the same defects even if the cache changes meanwhile. The reference is good while
// context.defects holds that snapshot. The cache must not be null.
const CAmbrixDbCache::DefectSnapshot& ReportDefects(const AXReportContext& context) {
    if (!context.defects) context.defects = context.cache->GetDefectSnapshot();
    return *context.defects;
}

// Tells from the data alone whether the run needs no other record lists as its source. For a list
// report, a sent list's kind outweighs the report's record type, just as PrepareList lets it
// replace that type. Data without a list or detail report gives false.
bool ReadsDefectsAndSettingsOnly(const CAXReportData& data) {
    if (dynamic_cast<const CAXItemTrendReportData*>(&data) != nullptr ||
        dynamic_cast<const CAXItemDistribReportData*>(&data) != nullptr)
        return true;
    if (const auto* list = dynamic_cast<const CAXItemListReportData*>(&data)) {
        if (const CAXRecordList* sent = list->GetItemList())
            return RecordTypeOfKind(sent->m_listKind) == kReportRecordDefect;
        const auto* report = dynamic_cast<const CListReport*>(data.GetReport());
        return report != nullptr && report->m_recordType == kReportRecordDefect;
    }
    const auto* detail = dynamic_cast<const CDetailReport*>(data.GetReport());
    return detail != nullptr && detail->m_recordType == kReportRecordDefect;
}

// Builds a table of the given records in the order of ids, without sorting; an id given twice
// gives two rows. The caller owns the result. Null means no cache or a kind that reports do not
// cover, while ids that match nothing give a table without rows.
CAXRecordList* MakeChosenRecordsTable(int32_t kind, const std::vector<int32_t>& fields, const CAdvDynamicArray& ids,
                                      const AXReportContext& context) {
    const int32_t recordType = RecordTypeOfKind(kind);
    if (context.cache == nullptr || recordType < 0) return nullptr;
    const ReportSource source(context, static_cast<int16_t>(recordType));
    if (!source.IsValid()) return nullptr;
    const bool defects = recordType == kReportRecordDefect;
    DefectRestriction restriction;
    // Filter id 0 means no report filter: chosen records are limited only by what the user may
    // see.
    if (defects) restriction.Setup(context, 0, false, false);
    const bool versionSorting = context.cache->GetOptions().m_advancedVersionSort != 0;
    auto list = std::make_unique<CAXRecordList>();
    list->m_listKind = kind;
    std::vector<int32_t> columns;
    std::vector<bool> versionColumns;
    for (int32_t field : fields) {
        if (field == 0) continue;
        if (defects && context.fieldSecurity != nullptr && context.fieldSecurity->IsFieldHidden(field)) continue;
        bool version = false;
        if (versionSorting) {
            // The definition is needed only to recognise version fields; without a lookup,
            // found-in-version is still recognised by its number.
            const CAXFieldDefinition* definition =
                context.lookup != nullptr ? context.lookup->GetFieldDefinition(kind, field) : nullptr;
            version = (defects && field == kChosenTableFoundInVersion) ||
                      (definition != nullptr && definition->m_FieldType == kChosenTableVersionFieldType);
        }
        // The two vectors and the table's columns grow together, so one index means the same field
        // in each of them.
        columns.push_back(field);
        versionColumns.push_back(version);
        list->AddColumn(field, kValueText);
    }
    std::vector<int32_t> kinds(columns.size(), kReportTableKindUnset);
    for (int32_t i = 1; i <= ids.GetCount(); ++i) {
        CItemToTrack* record = source.FindById(ids.GetValueAt(i));
        // Unknown and deleted records are passed over, and a user id fits only when its customer
        // flag agrees with the kind asked for.
        if (record == nullptr || !TakesRecord(static_cast<int16_t>(recordType), *record)) continue;
        if (defects) {
            const auto* defect = dynamic_cast<const CDefect*>(record);
            if (defect == nullptr || !restriction.PassesUserRestriction(*defect)) continue;
        }
        AppendReportTableRow(*list, *record, columns, &versionColumns, kinds, context.lookup);
    }
    // Until here the unique_ptr frees the table if a row throws; now it passes to the caller.
    return list.release();
}
