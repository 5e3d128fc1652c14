// The workflow (states, events, transitions), the pick lists and the
// display names of a project database, with the rewrites of every reference
// that a change of them calls for.
#include <cstring>
#include <memory>
#include <string>

#include "model/defect_workflow.h"
#include "model/field_display_name.h"
#include "model/field_item_name.h"
#include "model/relational_field.h"
#include "server/db/db_log.h"
#include "server/db/project/project_database.h"
#include "server/db/project/walk_rows.h"

namespace {

// Loads and saves a project's workflow, pick lists and field labels, and keeps the ids and texts
// that other tables hold in step with them. The saving methods open a transaction with BeginSave,
// write the records through the table members, rewrite references along the way, and end with
// CommitTransactionWithFileFlushing or a failure exit. New records get their ids only when
// written, so the order of writing matters: whatever is referred to is stored before whatever
// refers to it. Lists count from 1, and a record id of -1 marks an item that has not been stored
// yet.
const char* const kStatePrefix = "Unable to save the state definition because ";
const char* const kEventPrefix = "Unable to save the event definition because ";
const char* const kTransitionPrefix = "Unable to save the transition definition because ";
// Compared with a rule's m_ruleType; for a rule of this type, m_typeOpt holds the id of the state
// it reacts to.
constexpr int32_t kTriggerState = 1;
// Compared with m_actTarget of a rule action; with this target, m_actOpULong holds an event id.
constexpr int32_t kTargetEvent = 4;

// Positions run from 1 to GetCount. The loop does not stop at the first hit, so an id that occurs
// twice in the list is replaced twice.
void ReplaceValue(CAdvDynamicArray& ids, int32_t oldId, int32_t newId) {
    for (int32_t i = 1; i <= ids.GetCount(); ++i)
        if (ids.GetValueAt(i) == oldId) ids.SetItemAt(i, &newId);
}

// Writes a record that may be an edit object answering a temporary id: it is
// stored as new while its record id is -1.
bool WriteMaybeNew(CCbDbTblGeneric& table, CItemWithDBRecordId* record, int16_t* tempId, int32_t& id) {
    int16_t saved = tempId ? *tempId : 0;
    // The temporary id is masked with -1 just for the duration of the write, and only for a record
    // not stored before. It is put back whether or not the write succeeded, so a failed save
    // leaves the edit object with the id that other edit objects still refer to.
    if (tempId != nullptr && record->m_recordId == -1) *tempId = -1;
    bool ok = table.WriteRecordToDatabase(record, &id, 0);
    if (tempId != nullptr) *tempId = saved;
    return ok;
}

// Label keys of the standard defect fields and the field each one names.
struct LabelField {
    int32_t key;
    int16_t field;
};
// None of the entries names field 0, which lets a lookup use 0 for "no such label". Label 26008
// gives field 4, for instance, while 26020 has no entry and so changes no field definition. The
// field numbers are compared with m_fieldId of the field definitions, as are those of
// FieldNumberOfList, so the two must agree.
const LabelField kLabelFields[] = {
    {26007, 2},  {26008, 4},  {26009, 43}, {26010, 5},  {26011, 3},  {26012, 24},
    {26013, 25}, {26014, 33}, {26015, 28}, {26016, 27}, {26017, 6},  {26018, 9},
    {26019, 8},  {26021, 12}, {26023, 54}, {26024, 11}, {26025, 58}, {26027, 64},
};

}  // namespace

// ---------------------------------------------------------------- reading the workflow

bool CAmbrixDatabase::ReadWorkflowDefinition(CWorkflow& workflow) {
    const char* statesPrefix = "Unable to read the list of state definitions from the database because ";
    const char* eventsPrefix = "Unable to read the list of event definitions from the database because ";
    const char* transitionsPrefix =
        "Unable to read the list of transition definitions from the database because ";
    if (!m_initialized) {
        LogDatabaseError(kLogError, statesPrefix, kDatabaseNotInitialised, 0);
        return false;
    }
    CStateDefinitionList* states = workflow.GetStates();
    CEventDefinitionList* events = workflow.GetEvents();
    CTransitionList* transitions = workflow.GetTransitions();
    // The rows are appended, so a list that already holds items would end up with a mixture. The
    // caller has to pass a freshly made workflow.
    if (states == nullptr || states->GetCount() != 0) {
        LogDatabaseError(kLogError, statesPrefix, "the specified list is not empty.", 0);
        return false;
    }
    // Rows are picked by this kind through the entity type tag of each table, so only definitions
    // belonging to the same kind of record are loaded.
    const int32_t kind = workflow.m_recordKind;
    bool ok = true;
    // Loads one table into one list. It does nothing once ok is false, so the first failure also
    // skips the tables that follow. Items read before the failure stay in their lists, so after a
    // false result the workflow may be partly filled and should not be used.
    auto readAll = [&](CCbDbTblGeneric& table, TAG4* tag, CItemWithDBRecordIdList* list, const char* prefix,
                       const char* what, const char* seekText,
                       const std::function<bool(CItemWithDBRecordId*)>& read) {
        if (!ok) return;
        bool walked = ForEachRowWithKey(table, tag, kind, [&] {
            std::unique_ptr<CItemWithDBRecordId> item(list->CreateItem());
            if (!item) {
                LogDatabaseError(kLogError, prefix,
                                 (std::string("creating ") + what + " object failed.").c_str(), 0);
                ok = false;
                return false;
            }
            // An item that cannot be read is still owned by the unique_ptr and is freed on return.
            // Ownership passes to the list only at release, after a successful read.
            if (!read(item.get())) {
                LogDatabaseError(kLogError, prefix,
                                 (std::string("reading ") + what + " object failed.").c_str(), 0);
                ok = false;
                return false;
            }
            list->AddItem(item.release());
            return true;
        });
        if (!walked) {
            LogDatabaseMessage(kLogError, seekText, 0);
            ok = false;
        }
    };
    readAll(m_states, m_states.m_tagEntityType, states, statesPrefix, "a state definition",
            "Unable to seek on the state definition table", [&](CItemWithDBRecordId* item) {
                return m_states.ReadStateRecord(dynamic_cast<CStateDefinition*>(item));
            });
    // This check comes after the states have been loaded, so a refusal here leaves the state list
    // filled.
    if (ok && events != nullptr && events->GetCount() != 0) {
        LogDatabaseError(kLogError, eventsPrefix, "the specified list is not empty.", 0);
        return false;
    }
    readAll(m_events, m_events.m_tagEntityType, events, eventsPrefix, "an event definition",
            "Unable to seek on the event definition table", [&](CItemWithDBRecordId* item) {
                return m_events.ReadEventDefinition(dynamic_cast<CEventDefinition*>(item));
            });
    readAll(m_transition, m_transition.m_tagEntityType, transitions, transitionsPrefix,
            "a transition definition", "Unable to seek on the transition definition table",
            [&](CItemWithDBRecordId* item) {
                return m_transition.ReadTransitionRecord(dynamic_cast<CTransition*>(item));
            });
    return ok;
}

// ---------------------------------------------------------------- saving the workflow

bool CAmbrixDatabase::SaveStateDefinition(int32_t stateId) {
    if (!m_initialized) {
        LogDatabaseError(kLogError, kStatePrefix, kDatabaseNotInitialised, 0);
        return false;
    }
    // Despite the method's name, this removes a state: first its own row, then the notification
    // and auto-assignment rules that it triggers, then the actions of those rules. It opens no
    // transaction itself; SaveWorkflowDefinition calls it inside its own and does the rollback if
    // it returns false.
    if (!m_states.DeleteRecordFromDatabase(stateId)) return false;
    std::vector<int32_t> notifyRules;
    ForEachLiveRow(m_ntfyRule, nullptr, [&] {
        // Both tests are needed, because m_typeOpt is read as a state id only for rules of the
        // state type. A rule of another type with the same number there must be kept.
        if (m_ntfyRule.m_ruleType.GetLong() == kTriggerState && m_ntfyRule.m_typeOpt.GetLong() == stateId) {
            // The id is noted before the row is deleted, since it is needed afterwards to find the
            // rule's actions.
            notifyRules.push_back(m_ntfyRule.m_idRecord.GetLong());
            DeleteCurrentRow(m_ntfyRule);
        }
        return true;
    });
    std::vector<int32_t> assignRules;
    ForEachLiveRow(m_aasgnRule, nullptr, [&] {
        if (m_aasgnRule.m_ruleType.GetLong() == kTriggerState && m_aasgnRule.m_typeOpt.GetLong() == stateId) {
            assignRules.push_back(m_aasgnRule.m_idRecord.GetLong());
            DeleteCurrentRow(m_aasgnRule);
        }
        return true;
    });
    // The ids come from two separate rule tables and may coincide. The table code passed along
    // tells DeleteRuleActions which kind of rule the id belongs to.
    for (int32_t rule : notifyRules) DeleteRuleActions(rule, kNotifyRuleTableCode);
    for (int32_t rule : assignRules) DeleteRuleActions(rule, kAutoAssignRuleTableCode);
    return true;
}

// Saves states, then events, then transitions, all in one transaction. Events list result states,
// and transitions refer to both states and events, so by the time a record is written, the
// temporary ids inside it have been replaced by stored ones. Changing the order would write
// temporary ids into the database. The ids are also changed in the passed workflow, and a rollback
// does not undo that.
bool CAmbrixDatabase::SaveWorkflowDefinition(CWorkflowEditObj& workflow) {
    if (!BeginSave(kStatePrefix, kDatabaseNotInitialised)) return false;
    try {
        CStateDefinitionList* states = workflow.GetStates();
        CEventDefinitionList* events = workflow.GetEvents();
        CTransitionList* transitions = workflow.GetTransitions();
        // Covers the places in the workflow that hold a state id: the result states of events, and
        // both the starting state and the result states of transitions. A new field holding a
        // state id has to be added here too. Either list may be null.
        auto replaceStateEverywhere = [&](int32_t oldId, int32_t newId) {
            for (int32_t e = 1; events && e <= events->GetCount(); ++e)
                if (CEventDefinition* event = events->GetEvent(e))
                    ReplaceValue(event->m_RsltStates, oldId, newId);
            for (int32_t t = 1; transitions && t <= transitions->GetCount(); ++t) {
                CTransition* transition = transitions->GetTransition(t);
                if (transition == nullptr) continue;
                if (transition->m_StateRecID == oldId) transition->m_StateRecID = newId;
                ReplaceValue(transition->m_RsltStPrty, oldId, newId);
            }
        };
        for (int32_t i = 1; states && i <= states->GetCount(); ++i) {
            CStateDefinition* state = states->GetState(i);
            if (state == nullptr)
                return FailSave(kStatePrefix, "an invalid state definition was encountered.");
            if (state->IsDeleted()) {
                // A state that was added and deleted again before saving still has id -1 and no
                // row, so there is nothing to remove.
                if (state->m_recordId != -1 && !SaveStateDefinition(state->m_recordId))
                    return FailSave(kStatePrefix, m_states);
                continue;
            }
            // This must be read before the write, because m_recordId is overwritten below. If a
            // new state answers -5 here and is stored as 12, the events and transitions that
            // mention -5 are changed to 12. For an existing state both ids are equal and nothing
            // is rewritten.
            const int32_t former = state->GetRecordId();
            auto* edit = dynamic_cast<CStateDefinitionEditObj*>(state);
            int32_t id = -1;
            if (!WriteMaybeNew(m_states, state, edit ? &edit->m_TempId : nullptr, id))
                return FailSave(kStatePrefix, m_states);
            state->m_recordId = id;
            if (former != id) replaceStateEverywhere(former, id);
        }
        for (int32_t i = 1; events && i <= events->GetCount(); ++i) {
            CEventDefinition* event = events->GetEvent(i);
            if (event == nullptr)
                return FailSave(kEventPrefix, "an invalid event definition was encountered.");
            auto* edit = dynamic_cast<CEventDefinitionEditObj*>(event);
            if (!event->IsDeleted()) {
                const int32_t former = event->GetRecordId();
                int32_t id = -1;
                if (!WriteMaybeNew(m_events, event, edit ? &edit->m_TempId : nullptr, id))
                    return FailSave(kEventPrefix, m_events);
                event->m_recordId = id;
                if (former != id) {
                    // The event's custom fields are tied to it by its id, so they must be given
                    // the stored id before they are saved below. Otherwise they would belong to
                    // the temporary one.
                    if (edit) edit->m_eventFields.ReplaceEntityRID(former, id);
                    for (int32_t t = 1; transitions && t <= transitions->GetCount(); ++t)
                        if (CTransition* transition = transitions->GetTransition(t))
                            ReplaceValue(transition->m_EventIDs, former, id);
                }
                if (edit && !SaveCustomFieldDefs(AXFourCC("dfct"), &edit->m_eventFields, -1, 3, nullptr)) {
                    // This exit does not go through FailSave, so the transaction has to be ended
                    // here by hand.
                    m_connection.RollbackTransaction();
                    return false;
                }
                continue;
            }
            const int32_t eventId = event->m_recordId;
            // Never stored, so no row, custom field or rule in the database can refer to it.
            if (eventId == -1) continue;
            if (!m_events.DeleteRecordFromDatabase(eventId)) return FailSave(kEventPrefix, m_events);
            if (edit) {
                // The custom fields go with their event: marking them deleted makes the save below
                // treat them as removals.
                for (int32_t f = 1; f <= edit->m_eventFields.GetCount(); ++f)
                    if (CItemWithDBRecordId* field = edit->m_eventFields.GetItem(f)) field->SetDeleted(true);
                if (!SaveCustomFieldDefs(AXFourCC("dfct"), &edit->m_eventFields, -1, 3, nullptr)) {
                    m_connection.RollbackTransaction();
                    return false;
                }
            }
            // Rules that mention the deleted event are kept, unlike the rules of a deleted state.
            // Only their event id is cleared to -1.
            ForEachLiveRow(m_aasgnRule, nullptr, [&] {
                if (m_aasgnRule.m_eventId.GetLong() == eventId) m_aasgnRule.m_eventId.SetLong(-1);
                return true;
            });
            ForEachLiveRow(m_ruleActn, nullptr, [&] {
                // The operand is an event id only under this target. An equal number belonging to
                // another kind of action is left alone.
                if (m_ruleActn.m_actTarget.GetLong() == kTargetEvent &&
                    m_ruleActn.m_actOpULong.GetLong() == eventId)
                    m_ruleActn.m_actOpULong.SetLong(-1);
                return true;
            });
            // The project options may name the deleted event as the fix event; -1 leaves none
            // chosen.
            if (m_options.GetFixEventId() == eventId) m_options.SetFixEventId(-1);
            ForEachLiveRow(m_userGrp, nullptr, [&] {
                CAXString text;
                std::unique_ptr<CAdvDynamicArray> ids(
                    CCbDbTblGeneric::ParseIdListIntoNewArray(m_userGrp.m_evtDenied.GetString(text)));
                // Index 0 means that the event is not in the list, or that no list could be made
                // from the text, and the row is then not written. With 3, 7 and 9 denied and event
                // 7 deleted, the index is 2, one item is removed there, and 3 and 9 are stored.
                int32_t index = ids ? ids->IndexOfValue(eventId) : 0;
                if (index != 0) {
                    ids->RemoveItems(1, index);
                    CCbDbTblGeneric::IdListToText(ids.get(), text);
                    m_userGrp.m_evtDenied.SetString(text.GetCString());
                }
                return true;
            });
        }
        for (int32_t i = 1; transitions && i <= transitions->GetCount(); ++i) {
            CTransition* transition = transitions->GetTransition(i);
            if (transition == nullptr)
                return FailSave(kTransitionPrefix, "an invalid transition definition was encountered.");
            if (transition->IsDeleted()) {
                if (transition->m_recordId != -1 &&
                    !m_transition.DeleteRecordFromDatabase(transition->m_recordId))
                    return FailSave(kTransitionPrefix, m_transition);
                continue;
            }
            // No id is asked for in return, because nothing saved later in this method refers to a
            // transition.
            if (!m_transition.WriteRecordToDatabase(transition, nullptr, 0))
                return FailSave(kTransitionPrefix, m_transition);
        }
        return CommitTransactionWithFileFlushing();
    } catch (...) {
        // An exception would otherwise leave the transaction open, so it is logged, rolled back
        // and turned into a plain failure.
        DbLogUnexpectedError(kLogError, "CAmbrixDatabase::SaveWorkflowDefinition", 0, GetFolder(), nullptr);
        m_connection.RollbackTransaction();
        return false;
    }
}

// ---------------------------------------------------------------- pick lists

CCbDbTblFieldItem* CAmbrixDatabase::GetFieldItemTable(int32_t listKind) {
    // An unknown list kind gives null, and the saving methods rely on that to refuse it before
    // they open a transaction.
    switch (listKind) {
        case AXFourCC("type"): return &m_fldType;
        case AXFourCC("prio"): return &m_fldPrior;
        case AXFourCC("prod"): return &m_fldProd;
        case AXFourCC("comp"): return &m_fldComp;
        case AXFourCC("sevr"): return &m_fldSever;
        case AXFourCC("usta"): return &m_fldDispo;
        case AXFourCC("rpro"): return &m_fldRepro;
        case AXFourCC("vrsn"): return &m_fldVersn;
        case AXFourCC("reso"): return &m_fldResol;
        default: return nullptr;
    }
}

namespace {

// Gives the field number under which a list's default value is kept in the field definitions, or 0
// for a kind without one.
int16_t FieldNumberOfList(int32_t listKind) {
    switch (listKind) {
        case AXFourCC("type"): return 4;
        case AXFourCC("prio"): return 5;
        case AXFourCC("prod"): return 3;
        case AXFourCC("comp"): return 24;
        case AXFourCC("sevr"): return 33;
        case AXFourCC("usta"): return 43;
        case AXFourCC("rpro"): return 11;
        case AXFourCC("vrsn"): return 12;
        default: return 0;
    }
}

}  // namespace

// Replaces the content of the list with the live rows of the table. The old items are dropped
// before the order tag is checked, so a failure can leave the list empty. One unreadable row does
// not stop the reading: it is left out, the others are still added, and the result is false.
bool CAmbrixDatabase::ReadFieldItemsIntoItemList(CFieldItemNameList* items, CCbDbTblFieldItem* table) {
    const char* prefix = "Unable to read the list of items from the database because ";
    if (!m_initialized) {
        LogDatabaseError(kLogError, prefix, kDatabaseNotInitialised, 0);
        return false;
    }
    if (items == nullptr || table == nullptr) return false;
    items->DeleteAllItems();
    PresizeRecordList(table, items, 0, 10);
    if (table->m_tagOrder == nullptr) {
        LogDatabaseError(kLogError, prefix, "sorting by order failed.", 0);
        return false;
    }
    bool ok = true;
    ForEachLiveRow(*table, table->m_tagOrder, [&] {
        std::unique_ptr<CFieldItemName> item(dynamic_cast<CFieldItemName*>(items->CreateItem()));
        if (!item) item = std::make_unique<CFieldItemName>();
        if (!table->ReadFieldItem(item.get())) {
            LogDatabaseError(kLogError, prefix, "reading the item object failed", 0);
            ok = false;
            return true;
        }
        items->Add(item.release());
        return true;
    });
    items->Sort();
    return ok;
}

// Changes the default value of one field definition, found by field number, owner and present
// value. The walk ends at the first match, so no further definition is touched. Field numbers are
// compared as 16-bit values. A failed write is logged but not passed on to the caller.
void CAmbrixDatabase::ReplaceDefaultValue(int32_t owner, int32_t fieldNumber, int32_t oldValue,
                                          int32_t newValue) {
    ForEachLiveRow(m_fldDfntn, nullptr, [&] {
        if (static_cast<int16_t>(m_fldDfntn.m_fieldId.GetLong()) != static_cast<int16_t>(fieldNumber) ||
            m_fldDfntn.m_entityRid.GetLong() != owner || m_fldDfntn.m_defaultVal.GetLong() != oldValue)
            return true;
        if (!m_fldDfntn.m_defaultVal.SetLong(newValue))
            LogDatabaseError(kLogError, "Unable to replace default value because ", ErrorOf(m_fldDfntn),
                             m_fldDfntn.GetErrorCode());
        return false;
    });
}

// Moves references from one pick list item to another, in the records and then in the default
// value of the field. Priorities are held by tasks as well as defects. A kind without a case here
// returns before the default value is looked at; versions are referred to by text and go through
// ReplaceVersionText instead.
void CAmbrixDatabase::ReplaceItemValue(int32_t listKind, int32_t oldId, int32_t newId) {
    // Rows marked deleted are rewritten too, so every physical row is visited.
    auto everyRow = [](CCbDbTblGeneric& table, CAXField4& column, int32_t from, int32_t to) {
        DATA4* data = table.GetDataHandle();
        if (data == nullptr) return;
        // With no tag selected, the rows come in physical order. Walking in the order of an index
        // on the changed column could move a row while it is being visited, and rows might be
        // missed or met twice.
        d4tagSelect(data, nullptr);
        for (int rc = d4top(data); rc == 0 && !d4eof(data); rc = d4skip(data, 1))
            if (column.GetLong() == from) column.SetLong(to);
    };
    switch (listKind) {
        case AXFourCC("comp"): everyRow(m_defects, m_defects.m_idCompon, oldId, newId); break;
        case AXFourCC("prio"):
            everyRow(m_defects, m_defects.m_idPriority, oldId, newId);
            everyRow(m_task, m_task.m_idPriority, oldId, newId);
            break;
        case AXFourCC("prod"): everyRow(m_defects, m_defects.m_idProduct, oldId, newId); break;
        case AXFourCC("rpro"): everyRow(m_reportBy, m_reportBy.m_idReprod, oldId, newId); break;
        case AXFourCC("sevr"): everyRow(m_defects, m_defects.m_idSeverity, oldId, newId); break;
        case AXFourCC("type"): everyRow(m_defects, m_defects.m_idType, oldId, newId); break;
        case AXFourCC("usta"): everyRow(m_defects, m_defects.m_idDisposit, oldId, newId); break;
        default: return;
    }
    ReplaceDefaultValue(0, FieldNumberOfList(listKind), oldId, newId);
}

// Versions are stored as text rather than ids, so a rename has to be carried into reports, defect
// events and the custom fields of those events. Whole texts are compared: renaming "1.0" leaves
// "1.0.2" alone. A null old text counts as empty.
void CAmbrixDatabase::ReplaceVersionText(const char* oldText, const char* newText) {
    const std::string from(oldText ? oldText : "");
    CAXString text;
    ForEachLiveRow(m_reportBy, nullptr, [&] {
        if (from == m_reportBy.m_versnFound.GetString(text)) m_reportBy.m_versnFound.SetString(newText);
        return true;
    });
    std::vector<int32_t> events;
    ForEachLiveRow(m_defectEvts, nullptr, [&] {
        if (from == m_defectEvts.m_relVersion.GetString(text)) m_defectEvts.m_relVersion.SetString(newText);
        // The id is collected for all live events, not just the changed ones, because a custom
        // field may hold the version even when the event's own version differs.
        events.push_back(m_defectEvts.m_idRecord.GetLong());
        return true;
    });
    for (int32_t event : events) {
        ForEachRowWithKey(m_cstDevtVal, m_cstDevtVal.m_tagOwner, event, [&] {
            if (from != m_cstDevtVal.m_custValue.GetString(text)) return true;
            bool found = false;
            const int32_t definition = m_cstDevtVal.m_idCustRec.GetLong();
            // The same text may stand in a custom field of another type by chance, so the value is
            // changed only if its definition is found and is a version popup.
            if (m_fldDfntn.SeekRecordId(m_fldDfntn.m_tagRecordId, definition, found) && found &&
                m_fldDfntn.m_fieldType.GetLong() == kFieldTypeVersionPopup)
                m_cstDevtVal.m_custValue.SetString(newText);
            return true;
        });
    }
}

// Works in two passes within one transaction: the first deletes, writes and renames the items, the
// second redirects references to the deleted ones. The relationship is written last, so that it
// contains the ids given to new items in the first pass.
bool CAmbrixDatabase::SaveFieldItemList(CFieldItemNameList* items, CRelationalFieldRecord* relationship) {
    const char* prefix = "Unable to save field item list because ";
    CCbDbTblFieldItem* table = items ? GetFieldItemTable(items->m_recordKind) : nullptr;
    if (table == nullptr) {
        LogDatabaseError(kLogError, prefix, "invalid field item table pointer.", 0);
        return false;
    }
    if (!BeginSave(prefix, kDatabaseNotInitialised)) return false;
    const int32_t kind = items->m_recordKind;
    const bool versions = kind == AXFourCC("vrsn");
    auto* editList = dynamic_cast<CFieldItemNameEditObjList*>(items);
    const bool addToRules = relationship != nullptr && (editList == nullptr || editList->m_flag == 0);
    for (int32_t i = 1; i <= items->GetCount(); ++i) {
        CFieldItemName* item = items->GetName(i);
        if (item == nullptr) continue;
        if (item->IsDeleted()) {
            if (item->m_recordId != -1 && !table->DeleteRecordFromDatabase(item->m_recordId))
                return FailSave(prefix, *table);
            continue;
        }
        if (versions && item->m_recordId != -1) {
            bool found = false;
            CAXString stored;
            // The stored text has to be compared before the item is written, because the write
            // replaces the only copy of the old name, which is needed to find the references.
            if (table->SeekRecordId(table->m_tagRecordId, item->m_recordId, found) && found &&
                std::string(table->m_descriptor.GetString(stored)) != item->m_Descriptor.GetCString())
                ReplaceVersionText(stored.GetCString(), item->m_Descriptor.GetCString());
        }
        // Noted before the write, since afterwards the item has an id and no longer looks new.
        const bool isNew = item->m_recordId == -1;
        int32_t id = -1;
        if (!table->WriteRecordToDatabase(item, &id, 0)) return FailSave(prefix, *table);
        item->m_recordId = id;
        // A new item is added to each rule of the relationship, so that it is allowed under every
        // parent value that has a rule. An edit list with a nonzero m_flag turns this off.
        if (isNew && addToRules)
            for (int32_t r = 1; r <= relationship->GetRuleCount(); ++r)
                if (CParentChildRule* rule = relationship->GetRule(r)) rule->AppendValue(id);
    }
    for (int32_t i = 1; i <= items->GetCount(); ++i) {
        CFieldItemName* item = items->GetName(i);
        if (item == nullptr || !item->IsDeleted()) continue;
        auto* edit = dynamic_cast<CFieldItemNameEditObj*>(item);
        const int32_t replacementId = edit ? edit->m_value : 0;
        CFieldItemName* replacement = nullptr;
        for (int32_t r = 1; r <= items->GetCount(); ++r) {
            CFieldItemName* candidate = items->GetName(r);
            // A replacement must be stored and must not be deleted itself. If item 7 is deleted in
            // favour of 3, records holding 7 get 3; if 3 is deleted in the same save, they get 0.
            if (candidate && candidate->m_recordId == replacementId && candidate->m_recordId != -1 &&
                !candidate->IsDeleted())
                replacement = candidate;
        }
        if (!versions) {
            ReplaceItemValue(kind, item->m_recordId, replacement ? replacement->m_recordId : 0);
        } else if (replacementId != -3) {
            ReplaceVersionText(item->m_Descriptor.GetCString(),
                               replacement ? replacement->m_Descriptor.GetCString() : "");
        }
    }
    if (relationship != nullptr && !m_fieldRel.WriteRecordToDatabase(relationship, nullptr, 0))
        return FailSave("Unable to save field relationship definitions because ", m_fieldRel);
    return CommitTransactionWithFileFlushing();
}

// Writes a single item in a transaction of its own and gives it the stored id. References are not
// touched, so a version renamed this way keeps its old text in the records; SaveFieldItemList
// carries a rename through.
bool CAmbrixDatabase::SaveFieldItemNameRecord(CFieldItemName* item, int32_t listKind) {
    const char* prefix = "Unable to save field item name record because ";
    CCbDbTblFieldItem* table = GetFieldItemTable(listKind);
    if (table == nullptr || item == nullptr) {
        LogDatabaseError(kLogError, prefix, "invalid field item table pointer.", 0);
        return false;
    }
    if (!BeginSave(prefix, kDatabaseNotInitialised)) return false;
    int32_t id = -1;
    if (!table->WriteRecordToDatabase(item, &id, 0)) return FailSave(prefix, *table);
    item->m_recordId = id;
    return CommitTransactionWithFileFlushing();
}

// ---------------------------------------------------------------- display names

bool CAmbrixDatabase::ReadAllFieldDisplayNamesIntoList(CFieldDisplayNameList* names) {
    const char* prefix = "Unable to read the list of field display names from the database because ";
    if (!m_initialized) {
        LogDatabaseError(kLogError, prefix, kDatabaseNotInitialised, 0);
        return false;
    }
    if (names == nullptr || names->GetCount() != 0) {
        LogDatabaseError(kLogError, prefix, "the specified list is not empty.", 0);
        return false;
    }
    PresizeRecordList(&m_dispName, names, 0, 0);
    // These two labels are set before the walk so that it can pick them up along with the rest.
    // Reading the names therefore also writes to the table.
    m_dispName.SetDisplayName(24982, "Mark Own Filters As Shared");
    m_dispName.SetDisplayName(25024, "Mark Shared Filters As Shared");
    bool ok = true;
    ForEachLiveRow(m_dispName, nullptr, [&] {
        auto name = std::make_unique<CFieldDisplayName>();
        if (!m_dispName.ReadDisplayName(name.get())) {
            LogDatabaseError(kLogError, prefix, "reading the field display name object failed", 0);
            ok = false;
            return true;
        }
        // A nonzero result means that the list has taken the object over. Otherwise the unique_ptr
        // keeps it and frees it.
        if (names->Add(name.get()) != 0) name.release();
        return true;
    });
    return ok;
}

// Carries a changed label into the definition of the standard defect field it names. The labels
// must still hold the former texts, since the old label is looked up there; without it only the
// short name is changed. A key that names no field counts as success. The new text must not be
// null.
bool CAmbrixDatabase::ApplyFieldDisplayNameChangeToFieldDef(CFieldDisplayNameLookupList* labels, int32_t key,
                                                            const char* text) {
    int16_t field = 0;
    for (const LabelField& entry : kLabelFields)
        if (entry.key == key) field = entry.field;
    if (field == 0) return true;
    std::string former;
    for (int32_t i = 1; labels != nullptr && i <= labels->GetCount(); ++i) {
        const CFieldDisplayNameTerm* term = labels->GetTerm(i);
        if (term != nullptr && term->m_key == key) former = term->m_text.GetCString();
    }
    const int32_t defectKind = AXFourCC("dfct");
    ForEachLiveRow(m_fldDfntn, nullptr, [&] {
        // Owner 0 picks the standard field itself, leaving out definitions that belong to a
        // particular record.
        if (m_fldDfntn.m_entityType.GetLong() != defectKind || m_fldDfntn.m_entityRid.GetLong() != 0 ||
            m_fldDfntn.m_fieldId.GetLong() != field)
            return true;
        m_fldDfntn.m_shortName.SetString(text);
        if (!former.empty()) {
            CAXString longName;
            std::string updated = m_fldDfntn.m_longName.GetString(longName);
            // The search goes on behind the inserted text, because the new label may contain the
            // old one. Changing "Type" to "Type Code" in "Defect Type" matches at 7 and resumes at
            // 16, the end of the new name; resuming at 7 would match again without end.
            for (size_t at = updated.find(former); at != std::string::npos;
                 at = updated.find(former, at + std::strlen(text))) {
                updated.replace(at, former.size(), text);
            }
            m_fldDfntn.m_longName.SetString(updated.c_str());
        }
        return false;
    });
    return true;
}

// Stores the changed labels and the field definitions that depend on them in one transaction, so
// that both change or neither does. The record id of a display name serves as its label key.
bool CAmbrixDatabase::SaveFieldDisplayNameRecord(CFieldDisplayNameLookupList* labels,
                                                 CFieldDisplayNameList* names) {
    const char* prefix = "Unable to save field display name record list because ";
    if (names == nullptr || !BeginSave(prefix, kDatabaseNotInitialised)) return false;
    for (int32_t i = 1; i <= names->GetCount(); ++i) {
        CFieldDisplayName* name = names->GetItem(i);
        if (name == nullptr) continue;
        // Success is judged below by the error text of the table, so an error left from earlier
        // work must be cleared first or it would fail this name.
        m_dispName.ClearError();
        m_dispName.SetDisplayName(name->m_recordId, name->m_text.GetCString());
        if (m_dispName.GetErrorText() != nullptr) return FailSave(prefix, m_dispName);
        if (!ApplyFieldDisplayNameChangeToFieldDef(labels, name->m_recordId, name->m_text.GetCString()))
            return FailSave(prefix, m_fldDfntn);
    }
    return CommitTransactionWithFileFlushing();
}
