// The project's configuration in the cache: custom field definitions, the
// built-in pick lists, field relationships, field display names, e-mail
// templates and style sheets. Each save writes through the project database
// first; the cache then takes the lists back as the files hold them and
// brings the cached defects, tasks and rules into line with the rows the
// database rewrote.
#include <memory>
#include <string>

#include "model/email_template.h"
#include "model/event.h"
#include "model/field_definition.h"
#include "model/field_display_name.h"
#include "model/record_kinds.h"
#include "model/relational_field.h"
#include "model/reported_by.h"
#include "server/cache/ambrix_db_cache.h"
#include "platform/common/errno_text.h"
#include "server/runtime/error_log.h"

namespace {

// Several of these codes serve at once as lock code, stamp kind and notification kind, so a record
// goes by the same code in all three places.
constexpr int32_t kDefectCode = AXFourCC("dfct");
constexpr int32_t kTaskCode = AXFourCC("task");
constexpr int32_t kReportCode = AXFourCC("rprt");
constexpr int32_t kFieldDefinitionsCode = AXFourCC("fdef");
constexpr int32_t kFieldDefaultsCode = AXFourCC("fldd");
constexpr int32_t kRelationshipsCode = AXFourCC("fldr");
constexpr int32_t kDisplayNamesCode = AXFourCC("fldn");
constexpr int32_t kTemplatesCode = AXFourCC("etmp");
constexpr int32_t kVersionsCode = AXFourCC("vrsn");
// A deleted version whose defects keep its text.
constexpr int32_t kKeepVersionText = -3;
// The modes of SaveFieldDefinitionList: 2 saves the default values alone.
constexpr int32_t kDefaultsOnlyMode = 2;

// Moves every item of fresh into list (whose own items are deleted); fresh
// is left empty and owns nothing.
template <class List>
void TakeItemsOver(List& list, List& fresh) {
    // The old items are freed here, so a pointer into the list taken before a reread must not be
    // used after it.
    list.DeleteAllItems();
    list.ReserveItems(static_cast<uint32_t>(fresh.GetCount()));
    for (int32_t i = 1; i <= fresh.GetCount(); ++i) {
        void* item = fresh.GetItemPtrAt(i);
        // The list stores pointers and copies the one found at the address it is given, so the
        // item itself is shared by both lists until fresh lets go of it.
        list.AppendItem(&item);
    }
    // RemoveItems takes a count and a first position and unlinks without deleting. Without this
    // step both lists would own the same items and delete them twice.
    fresh.RemoveItems(static_cast<uint32_t>(fresh.GetCount()), 1);
}

// Popup values of custom fields are stored as the item id in decimal, so item 12 is compared as
// "12".
std::string Decimal(int32_t id) {
    CAXString text;
    text.AppendUInt(static_cast<uint32_t>(id));
    return text.GetCString();
}

// The id a deleted item names as its replacement among the stored items of
// the list, or 0; the database's own rule, so that cache and files agree.
int32_t ReplacementId(const CFieldItemNameList& items, const CFieldItemName& deleted,
                      CFieldItemName** named) {
    // Cleared before the early return, so a caller that passes named finds null whenever the
    // result is 0.
    if (named != nullptr) *named = nullptr;
    // The chosen replacement is carried in m_value of the edit object; a plain CFieldItemName has
    // none and gives 0.
    const auto* edit = dynamic_cast<const CFieldItemNameEditObj*>(&deleted);
    if (edit == nullptr) return 0;
    int32_t id = 0;
    // Example: an item deleted with m_value 7 gives 7 if item 7 is in the list and stays. If item
    // 7 is deleted in the same save, or m_value is -1, the result is 0.
    for (int32_t i = 1; i <= items.GetCount(); ++i) {
        CFieldItemName* candidate = items.GetName(i);
        if (candidate != nullptr && candidate->m_recordId == edit->m_value && candidate->m_recordId != -1 &&
            !candidate->IsDeleted()) {
            id = candidate->m_recordId;
            if (named != nullptr) *named = candidate;
        }
    }
    return id;
}

// Returns a pointer into the defect, through which callers read or replace the value. Null means
// that no single defect field is known for the list: "rpro" values sit in the reported-by records
// and are handled apart by the callers.
int32_t* DefectFieldOfList(CDefect& defect, int32_t listCode) {
    switch (listCode) {
        case AXFourCC("type"): return &defect.m_type;
        case AXFourCC("prio"): return &defect.m_priority;
        case AXFourCC("sevr"): return &defect.m_severity;
        case AXFourCC("prod"): return &defect.m_product;
        case AXFourCC("comp"): return &defect.m_component;
        case AXFourCC("usta"): return &defect.m_disposition;
        default: return nullptr;
    }
}

bool RemoveValuesOf(CCustomValueList& values, int32_t definitionId) {
    bool changed = false;
    // Runs from the end, so that taking an item out does not shift those still to be visited.
    // RemoveItems unlinks the value, hence the delete after it.
    for (int32_t i = values.GetCount(); i >= 1; --i) {
        CCustomValue* value = values.GetValue(i);
        if (value == nullptr || value->m_fieldId != definitionId) continue;
        values.RemoveItems(1, i);
        delete value;
        changed = true;
    }
    return changed;
}

// The records other than its own editor's that a save of field definitions
// changes: under the whole definitions' lock both editors' parts; the
// relationships when it changed them or a field went, the
// required fields and defaults (whose editor keeps a default for every
// field and value) when the custom fields lost a field or a value, and
// the workflow when the fields were an event's.
void NoteFieldDefinitionRoads(int32_t recordKind, int32_t lockCode, const CAXFieldDefinitionList& saved, int32_t mode,
                              bool relationshipsChanged, std::vector<CChangeStamps::Key>& changed) {
    // The whole definitions' lock writes both editors' parts.
    if (lockCode == kFieldDefinitionsCode) {
        // A key added again further down does no harm, since Prepare counts duplicates once.
        changed.emplace_back(stamped::kCustomFields, 1);
        changed.emplace_back(kFieldDefaultsCode, 1);
    }
    // A save of default values alone stores no removed field or value, so the records below keep
    // their stamps.
    if (mode == kDefaultsOnlyMode) return;
    bool fieldGone = false;
    bool valueGone = false;
    for (int32_t i = 1; i <= saved.GetCount(); ++i) {
        const CAXFieldDefinition* definition = saved.GetDefinition(i);
        // A definition still at -1 was never stored, so no other record can name it.
        if (definition == nullptr || definition->m_recordId == -1) continue;
        if (definition->IsDeleted()) fieldGone = true;
        for (int32_t k = 1; definition->m_valueList != nullptr && k <= definition->m_valueList->GetCount(); ++k)
            if (const CFieldItemName* item = definition->m_valueList->GetName(k);
                item != nullptr && item->IsDeleted() && item->m_recordId != -1)
                valueGone = true;
    }
    if (relationshipsChanged || fieldGone) changed.emplace_back(kRelationshipsCode, 1);
    // Under the lock of the defaults themselves, WriteStamped has already listed that record as
    // the edited one.
    if ((fieldGone || valueGone) && lockCode != kFieldDefaultsCode) changed.emplace_back(kFieldDefaultsCode, 1);
    if (recordKind == stamped::kWorkflow) changed.emplace_back(stamped::kWorkflow, 1);
}

}  // namespace

// ---------------------------------------------------------------- reading the lists back

bool CAmbrixDbCache::RereadFieldDefinitions() {
    // Reads into a list of its own first, so that a failed read leaves the cached definitions as
    // they were.
    CAXFieldDefinitionList fresh;
    if (!m_database.ReadFieldDefinitionList(&fresh)) return false;
    TakeItemsOver(m_fieldDefinitions, fresh);
    return true;
}

bool CAmbrixDbCache::RereadFieldRelationships() {
    CRelationalFieldRecordList fresh;
    if (!m_database.ReadFieldRelationshipsIntoList(&fresh)) return false;
    m_relationships.DeleteAllItems();
    // AddRecord hands over the pointers, and RemoveItems then unlinks them from fresh so that they
    // are not deleted with it.
    for (int32_t i = 1; i <= fresh.GetCount(); ++i) m_relationships.AddRecord(fresh.GetRecord(i));
    fresh.RemoveItems(static_cast<uint32_t>(fresh.GetCount()), 1);
    return true;
}

// Stores no item itself, whatever the name suggests: it reads the whole list back from the
// database, replaces the cached items and sorts them. The saves of list items call it once their
// transaction has committed.
bool CAmbrixDbCache::SaveSingleNewFieldItem(int32_t listCode) {
    CFieldItemNameList* list = nullptr;
    CCbDbTblFieldItem* table = m_database.GetFieldItemTable(listCode);
    if (GetFieldItemList(list, listCode) == nullptr || table == nullptr) {
        LogForDatabase(kLogError, "SaveSingleNewFieldItem() parameter was an invalid table ID.", 0, -1);
        return false;
    }
    std::unique_ptr<CItemToTrackList> fresh(list->CreateEmptyList());
    auto* items = static_cast<CFieldItemNameList*>(fresh.get());
    if (!m_database.ReadFieldItemsIntoItemList(items, table)) return false;
    // The template argument is named because the two lists are declared with different types, from
    // which it could not be deduced.
    TakeItemsOver<CItemToTrackList>(*list, *fresh);
    list->Sort();
    return true;
}

// ---------------------------------------------------------------- records that use the configuration

bool CAmbrixDbCache::IsFieldItemInUse(int32_t listCode, int32_t itemId) {
    for (int32_t i = 1; i <= m_defects.GetCount(); ++i) {
        CDefect* defect = m_defects.GetDefect(i);
        if (defect == nullptr) continue;
        // A defect can have several reports, each with its own reproduced value, so one match
        // among them is enough.
        if (listCode == AXFourCC("rpro")) {
            for (int32_t r = 1; r <= defect->GetReportedByCount(); ++r) {
                const CReportedByRecord* record = defect->GetReportedByAt(r);
                if (record != nullptr && record->m_reproducedId == itemId) return true;
            }
            continue;
        }
        const int32_t* field = DefectFieldOfList(*defect, listCode);
        // The answer does not depend on the defect, so a list without a defect field is settled at
        // the first one.
        if (field == nullptr) return false;
        if (*field == itemId) return true;
    }
    return false;
}

// Versions are stored as text, not by id, so use is found by comparing texts: the defect's own
// version, its reports, the release text of its events, and the events' custom values.
bool CAmbrixDbCache::IsVersionInUse(const CAXString& text) {
    for (int32_t i = 1; i <= m_defects.GetCount(); ++i) {
        CDefect* defect = m_defects.GetDefect(i);
        if (defect == nullptr) continue;
        if (defect->m_versionFound.Compare(text) == 0) return true;
        for (int32_t r = 1; r <= defect->GetReportedByCount(); ++r) {
            const CReportedByRecord* record = defect->GetReportedByAt(r);
            if (record != nullptr && record->m_versionFound.Compare(text) == 0) return true;
        }
        for (int32_t e = 1; e <= defect->GetEventCount(); ++e) {
            CNVEvent* event = defect->GetEventAt(e);
            if (event == nullptr) continue;
            if (event->m_releaseText.Compare(text) == 0) return true;
            for (int32_t v = 1; v <= event->m_customValues.GetCount(); ++v) {
                const CCustomValue* value = event->m_customValues.GetValue(v);
                const CAXFieldDefinition* definition =
                    value != nullptr ? m_fieldDefinitions.FindByKindAndRecordId(kDefectCode, value->m_fieldId)
                                     : nullptr;
                // An event's custom value may hold the same text in a field of another type, so
                // the definition has to say that it is a version field before the text counts.
                if (definition != nullptr && definition->m_FieldType == kFieldTypeVersionPopup &&
                    value->m_text.Compare(text) == 0)
                    return true;
            }
        }
    }
    return false;
}

void CAmbrixDbCache::ReplaceFieldItemInDefects(int32_t listCode, int32_t oldId, int32_t newId,
                                               CChangeNotificationList& notifications) {
    // Values are matched by id, not by name. A deleted value without a replacement arrives here
    // with newId 0, which is then written to the field.
    for (int32_t i = 1; i <= m_defects.GetCount(); ++i) {
        CDefect* defect = m_defects.GetDefect(i);
        if (defect == nullptr) continue;
        bool changed = false;
        if (listCode == AXFourCC("rpro")) {
            for (int32_t r = 1; r <= defect->GetReportedByCount(); ++r) {
                CReportedByRecord* record = defect->GetReportedByAt(r);
                if (record != nullptr && record->m_reproducedId == oldId) {
                    record->m_reproducedId = newId;
                    changed = true;
                }
            }
        } else if (int32_t* field = DefectFieldOfList(*defect, listCode);
                   field != nullptr && *field == oldId) {
            *field = newId;
            changed = true;
        }
        if (changed) notifications.Add(defect->m_recordId, kDefectCode, kChangeChanged);
    }
    // Tasks take their priority from the same list as defects, so they have to follow as well.
    if (listCode == AXFourCC("prio")) {
        for (int32_t i = 1; i <= m_tasks.GetCount(); ++i) {
            auto* task = dynamic_cast<CTask*>(m_tasks.GetItem(i));
            if (task == nullptr || task->m_priority != oldId) continue;
            task->m_priority = newId;
            notifications.Add(task->m_recordId, kTaskCode, kChangeChanged);
        }
    }
    // The field's default follows, as the database moves it.
    const int32_t fieldNumber = PickListCodeToField(listCode);
    // A field number of 0 means that the list belongs to no field, and the loop does not start. An
    // m_EntityRID of 0 restricts the match to the defect's own fields, leaving out those of
    // events.
    for (int32_t i = 1; fieldNumber != 0 && i <= m_fieldDefinitions.GetCount(); ++i) {
        CAXFieldDefinition* definition = m_fieldDefinitions.GetDefinition(i);
        if (definition == nullptr || definition->IsDeleted() || definition->m_EntityType != kDefectCode ||
            definition->m_EntityRID != 0 || definition->m_FieldID != fieldNumber ||
            definition->m_DefaultVal != oldId)
            continue;
        definition->m_DefaultVal = newId;
        notifications.Add(fieldNumber, kFieldDefaultsCode, kChangeChanged);
        break;
    }
}

void CAmbrixDbCache::ReplaceCustomValueInDefects(int32_t recordKind, const CAXFieldDefinition& definition,
                                                 int32_t oldId, int32_t newId,
                                                 CChangeNotificationList& notifications) {
    if (recordKind != kDefectCode) return;
    for (int32_t i = 1; i <= m_defects.GetCount(); ++i) {
        CDefect* defect = m_defects.GetDefect(i);
        if (defect != nullptr && defect->ReplaceCustomValueId(&definition, oldId, newId))
            notifications.Add(defect->m_recordId, kDefectCode, kChangeChanged);
    }
    // The definition passed in belongs to the list being saved, so the cached one is looked up by
    // id. Its default moves here as well, which keeps it right even if the reread that follows
    // fails.
    CAXFieldDefinition* cached = m_fieldDefinitions.FindByKindAndRecordId(recordKind, definition.m_recordId);
    if (cached != nullptr && cached->m_DefaultVal == oldId) cached->m_DefaultVal = newId;
}

void CAmbrixDbCache::ReplaceVersionInDefects(const CAXString& oldText, const CAXString& newText,
                                             CChangeNotificationList& notifications) {
    for (int32_t i = 1; i <= m_defects.GetCount(); ++i) {
        CDefect* defect = m_defects.GetDefect(i);
        if (defect == nullptr) continue;
        bool changed = false;
        for (int32_t r = 1; r <= defect->GetReportedByCount(); ++r) {
            CReportedByRecord* record = defect->GetReportedByAt(r);
            if (record != nullptr && record->m_versionFound.Compare(oldText) == 0) {
                record->m_versionFound = newText;
                changed = true;
            }
        }
        // Up to here changed can only come from a report, so defects that match in their events
        // alone skip the sync. It runs once after the loop, however many reports were changed.
        if (changed) defect->SyncFirstReportedBy();
        for (int32_t e = 1; e <= defect->GetEventCount(); ++e) {
            CNVEvent* event = defect->GetEventAt(e);
            if (event == nullptr) continue;
            if (event->m_releaseText.Compare(oldText) == 0) {
                event->m_releaseText = newText;
                changed = true;
            }
            for (int32_t v = 1; v <= event->m_customValues.GetCount(); ++v) {
                CCustomValue* value = event->m_customValues.GetValue(v);
                const CAXFieldDefinition* definition =
                    value != nullptr ? m_fieldDefinitions.FindByKindAndRecordId(kDefectCode, value->m_fieldId)
                                     : nullptr;
                if (definition == nullptr || definition->m_FieldType != kFieldTypeVersionPopup ||
                    value->m_text.Compare(oldText) != 0)
                    continue;
                value->m_text = newText;
                changed = true;
            }
        }
        if (changed) notifications.Add(defect->m_recordId, kDefectCode, kChangeChanged);
    }
}

// Covers the same places that NoteRecordsNamingTemplates looks at: the rules of users not deleted,
// the project's notification rules and five template options. A new place has to be added to both,
// or its record changes without a new stamp.
void CAmbrixDbCache::ReplaceEmailTemplateIds(const CAdvDynamicArray& oldIds, int32_t newId) {
    for (int32_t i = 1; i <= m_users.GetCount(); ++i) {
        CUser* user = m_users.GetUser(i);
        if (user != nullptr && !user->IsDeleted())
            user->GetNotifyRules().ReplaceEmailTemplateIds(oldIds, newId);
    }
    m_notifyRules.ReplaceEmailTemplateIds(oldIds, newId);
    for (int32_t i = 1; i <= oldIds.GetCount(); ++i) {
        const int32_t oldId = oldIds.GetValueAt(i);
        for (int32_t* option : {&m_options.m_closedTemplateId, &m_options.m_notificationTemplateId,
                                &m_options.m_mailImportAckTemplateId, &m_options.m_pardellAckTemplateId,
                                &m_options.m_reporterAckTemplateId})
            if (*option == oldId) *option = newId;
    }
}

void CAmbrixDbCache::NoteRulesChangedBy(const std::function<int32_t(CFilterRulesManager&)>& change,
                                        std::vector<CChangeStamps::Key>& changed) {
    // A dry run: the change is applied to a copy, and a count above 0 shows that the live rules
    // would be changed. The live rules stay as they are. The copy parameter is taken by value, as
    // a fresh manager of the right class for CopyTo to fill.
    const auto tried = [&change](const CFilterRulesManager& rules, auto copy) {
        rules.CopyTo(copy);
        return change(copy) > 0;
    };
    // The notification rules are keyed with id 0 and the automatic assignment rules with id 1; a
    // stamp filed under the other id would not be found.
    if (tried(m_notifyRules, CNotifyRulesManager())) changed.emplace_back(stamped::kNotifyRules, 0);
    if (tried(m_autoAssignRules, CAutoAssignRulesManager())) changed.emplace_back(stamped::kAutoAssignRules, 1);
    for (int32_t i = 1; i <= m_users.GetCount(); ++i) {
        const CUser* user = m_users.GetUser(i);
        if (user != nullptr && !user->IsDeleted() && tried(user->GetNotifyRules(), CNotifyRulesManager()))
            changed.emplace_back(stamped::kUser, user->m_recordId);
    }
}

void CAmbrixDbCache::NoteRecordsNamingTemplates(const CAdvDynamicArray& templateIds,
                                                std::vector<CChangeStamps::Key>& changed) {
    // Has to run while the cached rules and options still name the old templates, that is before
    // ReplaceEmailTemplateIds.
    NoteRulesChangedBy(
        [&templateIds](CFilterRulesManager& rules) {
            // NoteRulesChangedBy tries the change on the auto-assign rules too. For a manager of
            // another class the cast gives null, and the 0 leaves it unstamped.
            auto* notify = dynamic_cast<CNotifyRulesManager*>(&rules);
            return notify != nullptr ? notify->ReplaceEmailTemplateIds(templateIds, -1) : 0;
        },
        changed);
    for (int32_t i = 1; i <= templateIds.GetCount(); ++i)
        for (int32_t option : {m_options.m_closedTemplateId, m_options.m_notificationTemplateId,
                               m_options.m_mailImportAckTemplateId, m_options.m_pardellAckTemplateId,
                               m_options.m_reporterAckTemplateId})
            if (option == templateIds.GetValueAt(i)) {
                changed.emplace_back(stamped::kOptions, 1);
                // The options are one record, so the first match settles it.
                return;
            }
}

// ---------------------------------------------------------------- the saves

int32_t CAmbrixDbCache::WriteStamped(const CChangeStamps::Key& edited, int32_t sessionId,
                                     const std::function<bool(std::vector<CChangeStamps::Key>&)>& write,
                                     int32_t saverId) {
    // A kind of 0 means that no edited copy is being saved, as when one item is added: there is no
    // stale check, and write itself names the records to stamp.
    if (edited.first != 0) {
        // A copy read before another save never replaces it.
        const int32_t read = StampReadBy(edited.second, edited.first, sessionId);
        // A session that noted no stamp reads as 0 and is let through. Otherwise, an editor that
        // read stamp 50 while the record now has 90 is refused before anything is written.
        if (read != 0 && read != GetChangeStamp(edited.first, edited.second).stamp) return kCacheSaveStale;
        // The user who holds the session's lock takes precedence over the saverId passed in; the
        // current saver scope is asked when neither gives a user.
        if (const int32_t holder = SessionLockUser(edited.second, edited.first, sessionId); holder != 0)
            saverId = holder;
    }
    if (saverId == 0) saverId = CCacheSaverScope::Current();
    CChangeStamps::Prepared prepared;
    bool stampsWritten = false;
    // The cause as the failed write, stamp file or commit left it.
    int32_t failure = kCacheSaveFailed;
    // Inside the joined save the order is fixed: the record's rows, the waiting stamps in the
    // file, then the token. The rows and the token are committed together, and that is what lets
    // the token tell later whether the waiting stamps count.
    const bool stored = m_database.SaveJoined([&] {
        std::vector<CChangeStamps::Key> records;
        if (edited.first != 0) records.push_back(edited);
        // The callback may add the keys of other records it changed, so it has to finish before
        // Prepare draws the stamps.
        if (!write(records)) {
            failure = FailedWriteResult();
            return false;
        }
        // Written before the commit, waiting on the token the commit stores.
        std::string why;
        if (!m_changeStamps.Prepare(records, saverId, m_clock->WallSeconds(), prepared, &why)) {
            LogForDatabaseWithReason(kLogError,
                                     "The change stamp of a configuration record could not be written.", why, 0);
            // The stamp file is no part of the database, so the reason text and the disk of the
            // project folder are asked about a full disk instead of FailedWriteResult.
            failure = ax::platform::TextNamesNoRoomError(why) || ax::platform::FileSystemFull(m_directory)
                          ? kCacheSaveDiskFull
                          : kCacheSaveNotStored;
            return false;
        }
        // From here on a failure has stamps to take back. Before it the file still has its earlier
        // content, and Abandon is not needed.
        stampsWritten = true;
        if (m_onChangeStampsWaiting) m_onChangeStampsWaiting();
        if (m_database.SaveChangeStampToken(prepared.token)) return true;
        failure = FailedWriteResult();
        return false;
    });
    if (!stored) {
        if (stampsWritten) {
            // When the stamps and the token were written but the commit failed, no cause has been
            // noted yet, so it is asked for here, before Abandon writes the file again.
            if (failure == kCacheSaveFailed) failure = FailedWriteResult();
            m_changeStamps.Abandon(prepared);
        }
        return failure;
    }
    // The stamps become current only after the database holds the token. Noting the new stamp for
    // the session lets its editor save again; with the old one the next save would be refused as
    // stale.
    m_changeStamps.Commit(prepared);
    // The stamp the session's editor holds now is the one it saved.
    if (edited.first != 0)
        for (const auto& [key, entry] : prepared.entries)
            if (key == edited) NoteStampRead(edited.second, edited.first, sessionId, entry.stamp);
    return kCacheSaveDone;
}

// Drops the session's record lock whatever the result, so a definition save that is refused or
// fails ends the edit too. The list, relationship, label and template saves release theirs after
// success alone. A write state of 2 is taken as the write lock being held already.
int32_t CAmbrixDbCache::FinishConfigSave(int32_t result, CNVDbCacheLock& lock, int32_t lockCode,
                                         int32_t sessionId) {
    if (lock.WriteState() == 2 || lock.ObtainWriteLock()) RemoveRecordLocks(1, lockCode, sessionId);
    return result;
}

int32_t CAmbrixDbCache::SaveFieldDefinitionList(int32_t recordKind, const CAXFieldDefinitionList& definitions,
                                                int32_t mode, int32_t sessionId, int32_t lockCode,
                                                int32_t mainWindowCount) {
    CChangeNotificationList notifications;
    int32_t result = kCacheSaveFailed;
    try {
        CNVDbCacheLock lock(this);
        // The session's record lock is checked under the intention lock, and the write and
        // database locks are requested after that check has passed.
        if (!lock.ObtainIntentionToWriteLock()) {
            result = kCacheSaveFailed;
        } else if (!IsRecordLockHeldWithoutCacheLock(1, lockCode, sessionId)) {
            result = kCacheSaveLockNotHeld;
        } else if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) {
            result = kCacheSaveFailed;
        } else {
            // The save works on a clone, so definitions keeps the -1 ids of new fields, by which
            // the loop further down tells that fields were added.
            std::unique_ptr<CAXFieldDefinitionList> saved(definitions.Clone());
            bool relationshipsChanged = false;
            const int32_t written =
                !saved ? kCacheSaveFailed
                       : WriteStamped({lockCode, 1}, sessionId, [&](std::vector<CChangeStamps::Key>& changed) {
                             if (!m_database.SaveCustomFieldDefsList(recordKind, saved.get(), mainWindowCount,
                                                                     mode, &relationshipsChanged))
                                 return false;
                             NoteFieldDefinitionRoads(recordKind, lockCode, *saved, mode, relationshipsChanged,
                                                      changed);
                             return true;
                         });
            if (written == kCacheSaveDone) {
                // A count of -1 means that the option is not part of this save.
                if (mainWindowCount != -1)
                    SetOptionAndNotify(static_cast<int16_t>(mainWindowCount), notifications);
                bool fieldsAddedOrDeleted = false;
                for (int32_t i = 1; i <= definitions.GetCount(); ++i) {
                    const CAXFieldDefinition* edited = definitions.GetDefinition(i);
                    if (edited != nullptr && edited->m_recordId == -1 && !edited->IsDeleted())
                        fieldsAddedOrDeleted = true;
                }
                // This step needs the deleted fields and values, so it works on the saved list,
                // where they are still marked as deleted.
                if (mode != kDefaultsOnlyMode &&
                    BringRecordsInLineWithFields(recordKind, *saved, notifications))
                    fieldsAddedOrDeleted = true;
                RereadFieldDefinitions();
                if (relationshipsChanged || fieldsAddedOrDeleted) {
                    RereadFieldRelationships();
                    notifications.Add(-1, kRelationshipsCode, kChangeChanged);
                }
                result = kCacheSaveDone;
            } else {
                // A full disk is named as such, as every refused save names it.
                result = written;
            }
        }
        result = FinishConfigSave(result, lock, lockCode, sessionId);
    } catch (...) {
        LogForDatabase(kLogError, "An unexpected error occurred in CNVDbCache::SaveFieldDefinitionList()", 0,
                       -1);
        result = kCacheSaveFailed;
    }
    // Sent for a failed or refused save as well, and after the lock's scope has ended, so
    // listeners are not called while this method holds the cache lock.
    notifications.Add(-1, kFieldDefinitionsCode, kChangeChanged);
    SendOutChangeNotifications(notifications);
    return result;
}

bool CAmbrixDbCache::BringRecordsInLineWithFields(int32_t recordKind, const CAXFieldDefinitionList& saved,
                                                  CChangeNotificationList& notifications) {
    bool fieldsDeleted = false;
    for (int32_t i = 1; i <= saved.GetCount(); ++i) {
        const CAXFieldDefinition* definition = saved.GetDefinition(i);
        if (definition == nullptr || definition->m_recordId == -1) continue;
        if (definition->IsDeleted()) {
            if (definition->IsCustomField()) {
                RemoveCustomFieldFromRecords(recordKind, *definition, notifications);
                fieldsDeleted = true;
            }
            continue;
        }
        if (recordKind != kDefectCode || !definition->IsCustomField() ||
            definition->m_FieldType != kFieldTypePopup || definition->m_valueList == nullptr)
            continue;
        const CFieldItemNameList& items = *definition->m_valueList;
        for (int32_t k = 1; k <= items.GetCount(); ++k) {
            const CFieldItemName* item = items.GetName(k);
            if (item == nullptr || !item->IsDeleted() || item->m_recordId == -1) continue;
            // Example: with item 14 deleted in favour of 12, defects holding 14 get 12; without a
            // replacement they get 0.
            ReplaceCustomValueInDefects(recordKind, *definition, item->m_recordId,
                                        ReplacementId(items, *item, nullptr), notifications);
        }
    }
    return fieldsDeleted;
}

void CAmbrixDbCache::RemoveCustomFieldFromRecords(int32_t recordKind, const CAXFieldDefinition& definition,
                                                  CChangeNotificationList& notifications) {
    if (recordKind != kDefectCode) return;
    for (int32_t i = 1; i <= m_defects.GetCount(); ++i) {
        CDefect* defect = m_defects.GetDefect(i);
        if (defect == nullptr) continue;
        bool changed = false;
        // An m_EntityRID of 0 marks a field of the defect itself; otherwise the values sit in the
        // defect's events.
        if (definition.m_EntityRID == 0) {
            changed = RemoveValuesOf(defect->m_customValues, definition.m_recordId);
        } else {
            for (int32_t e = 1; e <= defect->GetEventCount(); ++e)
                if (CNVEvent* event = defect->GetEventAt(e))
                    changed = RemoveValuesOf(event->m_customValues, definition.m_recordId) || changed;
        }
        if (changed) notifications.Add(defect->m_recordId, kDefectCode, kChangeChanged);
    }
    if (definition.m_EntityRID != 0) return;
    // Defect list reports stop showing the field.
    const int32_t packed = static_cast<uint16_t>(definition.m_FieldID);
    for (int32_t i = 1; i <= m_reports.GetCount(); ++i) {
        auto* report = dynamic_cast<CListReport*>(m_reports.GetReport(i));
        if (report == nullptr || (report->m_recordType != kReportRecordDefect && report->m_recordType != 5))
            continue;
        // The columns are searched for the field id as an unsigned 16-bit number, so an id of -2
        // would be looked for as 65534. IndexOfValue counts from 1, and 0 means that the report
        // does not show the field.
        const int32_t index = report->m_columns.IndexOfValue(packed);
        if (index == 0) continue;
        report->m_columns.RemoveItems(1, index);
        notifications.Add(report->m_recordId, kReportCode, kChangeChanged);
    }
}

int32_t CAmbrixDbCache::AddCustomFieldItem(const CAXString& name, int32_t fieldKey, int32_t sessionId,
                                           int32_t& itemId) {
    // Stays -1 until the item is stored, so a refused call leaves the caller without an id.
    itemId = -1;
    if (name.IsEmpty()) return kCacheSaveFailed;
    try {
        {
            CNVDbCacheLock lock(this);
            if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return kCacheSaveFailed;
            if (!IsRecordLockHeldWithoutCacheLock(1, kFieldDefinitionsCode, sessionId))
                return kCacheSaveLockNotHeld;
            const CAXFieldDefinition* definition = m_fieldDefinitions.FindPacked(kDefectCode, fieldKey);
            if (definition == nullptr || definition->m_FieldType != kFieldTypePopup) return kCacheSaveFailed;
            int32_t order = 1;
            if (definition->m_valueList != nullptr && definition->m_valueList->GetCount() > 0) {
                const int32_t last =
                    definition->m_valueList->GetName(definition->m_valueList->GetCount())->m_FieldOrder;
                // Room for one more order number is checked before adding: 4 gives 5, and the
                // largest accepted last order, 2147483645, gives 2147483646. The last item in the
                // list is taken to have the highest order.
                if (last > 0x7FFFFFFE - 1) return kCacheSaveFailed;
                order = last + 1;
            }
            CFieldItemName item(-1, name.GetCString(), order);
            // The custom fields (an event's: the workflow) gain a value their editors' copies lack.
            const int32_t written = WriteStamped({0, 0}, sessionId, [&](std::vector<CChangeStamps::Key>& changed) {
                changed.emplace_back(definition->m_EntityRID != 0 ? stamped::kWorkflow : stamped::kCustomFields, 1);
                return m_database.SaveCustomFieldItemNameRecord(&item, definition->m_recordId);
            });
            if (written != kCacheSaveDone) return written;
            itemId = item.m_recordId;
            // Replaces the cached definitions and frees the old ones, the one found above among
            // them, so that pointer must not be used from here on.
            RereadFieldDefinitions();
        }
        // Sent after the inner block has released the cache lock.
        SendOutChangeNotification(CChangeNotification(-1, kFieldDefinitionsCode, kChangeChanged));
        return kCacheSaveDone;
    } catch (...) {
        LogUnexpectedError(kLogError, "CNorvaneDbCache::AddCustomFieldItem", 0, m_directory);
        return kCacheSaveFailed;
    }
}

int32_t CAmbrixDbCache::AddFieldItem(const CAXString& name, int32_t listCode, int32_t sessionId,
                                     int32_t& itemId) {
    itemId = -1;
    if (name.IsEmpty()) return kCacheSaveFailed;
    try {
        {
            CNVDbCacheLock lock(this);
            if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return kCacheSaveFailed;
            // The session needs the lock of this very list, while an added custom item needs the
            // lock on the field definitions.
            if (!IsRecordLockHeldWithoutCacheLock(1, listCode, sessionId)) return kCacheSaveLockNotHeld;
            CFieldItemNameList* list = nullptr;
            if (GetFieldItemList(list, listCode) == nullptr) return kCacheSaveFailed;
            // An empty list starts at 1; otherwise the new item goes after the last one, as for
            // custom items.
            int32_t order = 1;
            if (list->GetCount() > 0) {
                const int32_t last = list->GetName(list->GetCount())->m_FieldOrder;
                if (last > 0x7FFFFFFE - 1) return kCacheSaveFailed;
                order = last + 1;
            }
            CFieldItemName item(-1, name.GetCString(), order);
            const int32_t written = WriteStamped({0, 0}, sessionId, [&](std::vector<CChangeStamps::Key>& changed) {
                // A copy of the list read earlier lacks the new item. The new stamp makes a later
                // save of that copy stale, so it cannot drop the item.
                changed.emplace_back(listCode, 1);
                return m_database.SaveFieldItemNameRecord(&item, listCode);
            });
            if (written != kCacheSaveDone) return written;
            itemId = item.m_recordId;
            SaveSingleNewFieldItem(listCode);
        }
        SendOutChangeNotification(CChangeNotification(-1, listCode, kChangeChanged));
        return kCacheSaveDone;
    } catch (...) {
        LogUnexpectedError(kLogError, "CNorvaneDbCache::AddFieldItem", 0, m_directory);
        return kCacheSaveFailed;
    }
}

// Saves a built-in pick list or the version list in one transaction, then repeats on the cached
// records what the database did to the rows: renamed versions first, then deleted values, and at
// last the list itself is read back. The steps after the write use saved and before, copies that
// the reread does not touch.
int32_t CAmbrixDbCache::SaveFieldItemList(const CFieldItemNameEditObjList& items, int32_t sessionId) {
    const int32_t listCode = items.m_recordKind;
    CChangeNotificationList notifications;
    try {
        CNVDbCacheLock lock(this);
        if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return kCacheSaveFailed;
        if (!IsRecordLockHeldWithoutCacheLock(1, listCode, sessionId)) return kCacheSaveLockNotHeld;
        CFieldItemNameList* cached = nullptr;
        if (GetFieldItemList(cached, listCode) == nullptr) return kCacheSaveFailed;
        CFieldItemNameEditObjList saved(listCode, items.m_contextValue);
        items.CopyTo(saved, true);
        // New values join the rules of the relationship whose child the
        // list's field is, unless the list says they are placed already.
        std::unique_ptr<CRelationalFieldRecord> relationship;
        const CRelationalFieldRecord* related =
            m_relationships.FindByChildField(PickListCodeToField(listCode));
        // The save works on this clone; the cached relationship is left alone until it is read
        // back after the commit.
        if (related != nullptr && !related->IsDeleted() && saved.m_flag == 0)
            relationship.reset(related->Clone());
        // The stored texts of the versions, to follow renamed ones.
        std::unique_ptr<CFieldItemNameList> before(
            static_cast<CFieldItemNameList*>(cached->CreateEmptyList()));
        // Taken before the write, since the cached list loses its old texts in the reread at the
        // end.
        cached->CopyTo(*before, true);
        const int32_t written = WriteStamped({listCode, 1}, sessionId, [&](std::vector<CChangeStamps::Key>& changed) {
            bool added = false;
            bool gone = false;
            for (int32_t i = 1; i <= saved.GetCount(); ++i)
                if (const CFieldItemName* item = saved.GetName(i)) {
                    // A value added and deleted in the same edit has id -1 and the deleted mark.
                    // It counts as neither added nor gone, so no other record is stamped for it.
                    added = added || (item->m_recordId == -1 && !item->IsDeleted());
                    gone = gone || (item->m_recordId != -1 && item->IsDeleted());
                }
            // New values join the relationship's rules; a value that goes may be a field's default.
            if (relationship && added) changed.emplace_back(kRelationshipsCode, 1);
            if (gone) changed.emplace_back(kFieldDefaultsCode, 1);
            return m_database.SaveFieldItemList(&saved, relationship.get());
        });
        if (written != kCacheSaveDone) return written;

        const bool versions = listCode == kVersionsCode;
        // Defects hold versions as text, so a rename from "1.0" to "1.1" has to rewrite the places
        // that hold "1.0". Values of the other lists are referred to by id, and a new name needs
        // no change in the defects.
        for (int32_t i = 1; versions && i <= saved.GetCount(); ++i) {
            const CFieldItemName* item = saved.GetName(i);
            if (item == nullptr || item->IsDeleted() || item->m_recordId == -1) continue;
            const auto* stored = dynamic_cast<const CFieldItemName*>(before->FindById(item->m_recordId));
            if (stored != nullptr && stored->m_Descriptor.Compare(item->m_Descriptor) != 0)
                ReplaceVersionInDefects(stored->m_Descriptor, item->m_Descriptor, notifications);
        }
        for (int32_t i = 1; i <= saved.GetCount(); ++i) {
            const CFieldItemName* item = saved.GetName(i);
            if (item == nullptr || !item->IsDeleted()) continue;
            CFieldItemName* replacement = nullptr;
            const int32_t replacementId = ReplacementId(saved, *item, &replacement);
            if (!versions) {
                ReplaceFieldItemInDefects(listCode, item->m_recordId, replacementId, notifications);
            } else if (const auto* edited = dynamic_cast<const CFieldItemNameEditObj*>(item);
                       edited == nullptr || edited->m_value != kKeepVersionText) {
                // With a replacement, the places get its text as saved, a new name included; with
                // none, the text becomes empty. The kKeepVersionText mark skips this, and the
                // defects go on showing the deleted version.
                ReplaceVersionInDefects(item->m_Descriptor,
                                        replacement != nullptr ? replacement->m_Descriptor : CAXString(),
                                        notifications);
            }
        }
        SaveSingleNewFieldItem(listCode);
        notifications.Add(-1, listCode, kChangeChanged);
        if (relationship) {
            RereadFieldRelationships();
            notifications.Add(-1, kRelationshipsCode, kChangeChanged);
        }
        // Reached after a stored save alone. A refused or failed one keeps the lock, so the
        // session can go on editing.
        RemoveRecordLocks(1, listCode, sessionId);
    } catch (...) {
        LogUnexpectedError(kLogError, "CNorvaneDbCache::SaveFieldItemList", 0, m_directory);
        return kCacheSaveFailed;
    }
    SendOutChangeNotifications(notifications);
    return kCacheSaveDone;
}

int32_t CAmbrixDbCache::SaveFieldRelationships(const CRelationalFieldRecordList& relationships,
                                               int32_t sessionId) {
    try {
        CNVDbCacheLock lock(this);
        if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return kCacheSaveFailed;
        if (!IsRecordLockHeldWithoutCacheLock(1, kRelationshipsCode, sessionId)) return kCacheSaveLockNotHeld;
        std::unique_ptr<CRelationalFieldRecordList> saved(relationships.Clone());
        // The callback adds no key to the changed records, so the relationships alone get a new
        // stamp.
        const int32_t written = WriteStamped({kRelationshipsCode, 1}, sessionId, [&](std::vector<CChangeStamps::Key>&) {
            return m_database.SaveFieldRelationshipList(saved.get());
        });
        if (written != kCacheSaveDone) return written;
        RereadFieldRelationships();
        RemoveRecordLocks(1, kRelationshipsCode, sessionId);
    } catch (...) {
        LogUnexpectedError(kLogError, "CNorvaneDbCache::SaveFieldRelationships", 0, m_directory);
        return kCacheSaveFailed;
    }
    SendOutChangeNotification(CChangeNotification(-1, kRelationshipsCode, kChangeChanged));
    return kCacheSaveDone;
}

int32_t CAmbrixDbCache::SaveFieldDisplayName(const CFieldDisplayNameLookupList* oldNames,
                                             const CFieldDisplayNameList* newNames, int32_t sessionId) {
    if (newNames == nullptr) return kCacheSaveFailed;
    CChangeNotificationList notifications;
    try {
        CNVDbCacheLock lock(this);
        if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return kCacheSaveFailed;
        if (!IsRecordLockHeldWithoutCacheLock(1, kDisplayNamesCode, sessionId)) return kCacheSaveLockNotHeld;
        std::unique_ptr<CFieldDisplayNameList> saved(newNames->Clone());
        CFieldDisplayNameLookupList labels;
        // Without old names the label list stays empty, and the database save still gets a valid
        // list.
        if (oldNames != nullptr) CopyThroughBuffer(*oldNames, labels);
        const int32_t written = WriteStamped({kDisplayNamesCode, 1}, sessionId, [&](std::vector<CChangeStamps::Key>&) {
            return m_database.SaveFieldDisplayNameRecord(&labels, saved.get());
        });
        if (written != kCacheSaveDone) return written;
        // The defect fields took the new labels in the files; the cache reads them back.
        RereadFieldDefinitions();
        notifications.Add(-1, kFieldDefinitionsCode, kChangeChanged);
        CFieldDisplayNameList fresh;
        // The old names are dropped only once the new ones have been read. Add takes over the
        // pointers, so RemoveItems unlinks them from fresh before it is destroyed.
        if (m_database.ReadAllFieldDisplayNamesIntoList(&fresh)) {
            m_displayNames.DeleteAll();
            for (int32_t i = 1; i <= fresh.GetCount(); ++i) m_displayNames.Add(fresh.GetItem(i));
            fresh.RemoveItems(static_cast<uint32_t>(fresh.GetCount()), 1);
        }
        notifications.Add(-1, kDisplayNamesCode, kChangeChanged);
        RemoveRecordLocks(1, kDisplayNamesCode, sessionId);
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::SaveFieldDisplayName", 0, m_directory);
        return kCacheSaveFailed;
    }
    SendOutChangeNotifications(notifications);
    return kCacheSaveDone;
}

int32_t CAmbrixDbCache::SaveEmailTemplates(const CEmailTemplateList& templates, int32_t sessionId) {
    try {
        CNVDbCacheLock lock(this);
        if (!lock.ObtainWriteLock() || !lock.ObtainDatabaseLock()) return kCacheSaveFailed;
        if (!IsRecordLockHeldWithoutCacheLock(1, kTemplatesCode, sessionId)) return kCacheSaveLockNotHeld;
        CEmailTemplateList saved;
        CopyThroughBuffer(templates, saved);
        CAdvDynamicArray retired(4);
        const int32_t written = WriteStamped({kTemplatesCode, 1}, sessionId, [&](std::vector<CChangeStamps::Key>& changed) {
            // The database save fills retired with the ids of the templates that went. They are
            // used twice: here to find the records to stamp, and after the commit to clear the ids
            // in the cache.
            if (!m_database.SaveEmailTemplates(&saved, &retired)) return false;
            // The files named no deleted template anywhere since: what named one changed.
            NoteRecordsNamingTemplates(retired, changed);
            return true;
        });
        if (written != kCacheSaveDone) return written;
        // The cache takes the list as saved (deleted templates gone, new ones numbered).
        m_emailTemplates.DeleteAllItems();
        CopyThroughBuffer(saved, m_emailTemplates);
        // Follows the committed write: done any earlier, a failed save would leave the cached
        // rules without templates the files still name, and NoteRecordsNamingTemplates would find
        // no old id.
        ReplaceEmailTemplateIds(retired, -1);
        RemoveRecordLocks(1, kTemplatesCode, sessionId);
    } catch (...) {
        LogUnexpectedError(kLogError, "CNorvaneDbCache::SaveEmailTemplates", 0, m_directory);
        return kCacheSaveFailed;
    }
    SendOutChangeNotification(CChangeNotification(-1, kTemplatesCode, kChangeChanged));
    return kCacheSaveDone;
}

// ---------------------------------------------------------------- edit copies

bool CAmbrixDbCache::BuildCustomFieldEditObjList(CAXFieldDefinitionListEditObj& out) {
    // A read lock is enough, as the cache is only read and the edit copies go to the caller's
    // list. Without the lock that list stays as it was.
    CNVDbCacheLock lock(this);
    if (!lock.ObtainReadLock()) return false;
    out.DeleteAllItems();
    for (int32_t i = 1; i <= m_fieldDefinitions.GetCount(); ++i) {
        const CAXFieldDefinition* definition = m_fieldDefinitions.GetDefinition(i);
        if (definition == nullptr || definition->m_EntityType != kDefectCode) continue;
        CAXFieldDefinitionEditObj* edit =
            CAXFieldDefinitionEditObj::CAXFieldDefinitionEditObjFrom(*definition);
        // A result of 0 means that the list did not take the object, so it still belongs to this
        // method.
        if (out.AddItem(edit) == 0) {
            delete edit;
            continue;
        }
        if (definition->m_FieldType != kFieldTypePopup || edit->m_valueList == nullptr) continue;
        for (int32_t k = 1; k <= edit->m_valueList->GetCount(); ++k) {
            auto* item = dynamic_cast<CFieldItemNameEditObj*>(edit->m_valueList->GetName(k));
            if (item == nullptr) continue;
            const std::string text = Decimal(item->m_recordId);
            // The scan over the defects ends at the first one that holds the item; an item already
            // marked is not looked up at all.
            for (int32_t d = 1; item->m_inUse == 0 && d <= m_defects.GetCount(); ++d) {
                CDefect* defect = m_defects.GetDefect(d);
                if (defect == nullptr) continue;
                auto holds = [&](const CCustomValueList& values) {
                    for (int32_t v = 1; v <= values.GetCount(); ++v) {
                        const CCustomValue* value = values.GetValue(v);
                        if (value != nullptr && value->m_fieldId == definition->m_recordId &&
                            text == value->m_text.GetCString())
                            return true;
                    }
                    return false;
                };
                // The field says where to look: the defect's own values for an m_EntityRID of 0,
                // else the values of its events.
                bool held = definition->m_EntityRID == 0 && holds(defect->m_customValues);
                for (int32_t e = 1; !held && definition->m_EntityRID != 0 && e <= defect->GetEventCount();
                     ++e)
                    if (CNVEvent* event = defect->GetEventAt(e)) held = holds(event->m_customValues);
                if (held) item->m_inUse = 1;
            }
        }
    }
    return true;
}

// The plain form of the method above: it takes any record kind and does no search for items in
// use.
bool CAmbrixDbCache::BuildFieldDefinitionEditObjList(int32_t recordKind, CAXFieldDefinitionListEditObj& out) {
    CNVDbCacheLock lock(this);
    if (!lock.ObtainReadLock()) return false;
    out.DeleteAllItems();
    for (int32_t i = 1; i <= m_fieldDefinitions.GetCount(); ++i) {
        const CAXFieldDefinition* definition = m_fieldDefinitions.GetDefinition(i);
        if (definition == nullptr || definition->m_EntityType != recordKind) continue;
        CAXFieldDefinitionEditObj* edit =
            CAXFieldDefinitionEditObj::CAXFieldDefinitionEditObjFrom(*definition);
        if (out.AddItem(edit) == 0) delete edit;
    }
    return true;
}

bool CAmbrixDbCache::BuildFieldItemEditObjList(CFieldItemNameEditObjList& out, int32_t listCode,
                                               bool markUse) {
    CNVDbCacheLock lock(this);
    if (!lock.ObtainReadLock()) return false;
    CFieldItemNameList* list = nullptr;
    if (GetFieldItemList(list, listCode) == nullptr) {
        LogForDatabase(kLogError, "BuildFieldItemEditObjList() parameter was an invalid table ID.", 0, -1);
        return false;
    }
    out.DeleteAllItems();
    out.m_recordKind = listCode;
    for (int32_t i = 1; i <= list->GetCount(); ++i) {
        const CFieldItemName* item = list->GetName(i);
        if (item == nullptr) continue;
        auto* edit = new CFieldItemNameEditObj();
        edit->m_recordId = item->m_recordId;
        edit->m_Descriptor = item->m_Descriptor;
        edit->m_FieldOrder = item->m_FieldOrder;
        // Without markUse nothing is searched and each value is marked as in use, so a caller that
        // did not ask cannot take a value for unused.
        if (!markUse)
            edit->m_inUse = 1;
        else if (listCode == kVersionsCode)
            edit->m_inUse = IsVersionInUse(item->m_Descriptor) ? 1 : 0;
        else
            edit->m_inUse = IsFieldItemInUse(listCode, item->m_recordId) ? 1 : 0;
        // AppendItem copies a pointer from the address it gets, and that pointer has to have the
        // list's base type.
        CItemToTrack* added = edit;
        if (out.AppendItem(&added) == 0) delete edit;
    }
    return true;
}

bool CAmbrixDbCache::RefreshStyleSheets(const std::string& folder) {
    bool read = false;
    {
        CNVDbCacheLock lock(this);
        if (!lock.ObtainWriteLock()) return false;
        read = ReadStyleSheets(folder);
    }
    // The lock is released by now. The notifications for the four kinds go out even when the read
    // failed; the return value tells the caller alone.
    CChangeNotificationList notifications;
    for (int32_t kind : {AXFourCC("styd"), AXFourCC("styt"), AXFourCC("styb"), AXFourCC("styl")})
        notifications.Add(-1, kind, kChangeChanged);
    SendOutChangeNotifications(notifications);
    return read;
}
