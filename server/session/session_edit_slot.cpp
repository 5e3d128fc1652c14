// The user session's editing slot: the one record copy or configuration
// object a session edits at a time, with the record lock that guards it.
#include <cstring>

#include "foundation/values/ax_req_buffer.h"
#include "model/defect.h"
#include "model/email_template.h"
#include "model/field_definition.h"
#include "model/field_display_name.h"
#include "model/field_item_name.h"
#include "model/project_options.h"
#include "model/record_kinds.h"
#include "model/record_lock.h"
#include "model/relational_field.h"
#include "model/rule_manager.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/runtime/error_log.h"
#include "server/session/user_session.h"
#include "server/session/user_session_mgr.h"
#include "server/session/web_workflow_edit.h"

namespace {

// These codes do two jobs: SetEditingObject picks the branch that builds the object by them, and
// the same value, together with record id 0, names the record lock of that object. Changing one
// changes both what is loaded and which lock guards it.
constexpr int32_t kCodeFieldDefinitions = AXFourCC("fldd");
constexpr int32_t kSlotCodeCustomFields = AXFourCC("cudf");
constexpr int32_t kCodeDbOptions = AXFourCC("dbop");
constexpr int32_t kCodeEmailTemplates = AXFourCC("etmp");
constexpr int32_t kCodeDisplayNames = AXFourCC("fldn");
constexpr int32_t kSlotCodeRelationships = AXFourCC("fldr");
constexpr int32_t kSlotCodeStat = AXFourCC("stat");
constexpr int32_t kSlotCodeWorkflow = AXFourCC("wflw");
constexpr int32_t kSlotCodeVersions = AXFourCC("vrsn");

// The status list is tested ahead of the table because SetEditingObject also treats it apart: its
// items come from the session's own lookup, those of the other value lists from the cache.
bool IsValueListCode(int32_t code) {
    if (code == kSlotCodeStat) return true;
    for (int32_t listCode : CAXLookup::kPickListCodes)
        if (listCode == code) return true;
    return false;
}

// Users and customers are the two kinds for which the slot keeps a separate working copy of the
// notification rules in m_notifyRulesEdit. The filling and the emptying both ask here, so that the
// copy comes and goes with the record.
bool IsPersonCode(int32_t code) {
    return code == kRecordKindUser || code == kRecordKindCustomer;
}

// Copies by writing to a message buffer and reading back; false when the
// copy refused the bytes.
template <class T>
bool CopyThroughBuffer(const T& source, T& target) {
    // Writing leaves the position behind the content, so it is set back before reading, to just
    // after the header, which is not part of the object. On false the target may be partly filled
    // and must be thrown away; the callers do so by not putting it in the slot.
    CAXReqBuffer buffer;
    if (!source.WriteToBuffer(buffer)) return false;
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    return target.ReadFromBuffer(buffer);
}

// Wraps the typed object in its EditObjectOf so that the slot can own any configuration class
// through the one EditObject base pointer. Ownership passes to the holder.
template <class T>
std::unique_ptr<CAXUserSession::EditObject> Hold(std::unique_ptr<T> object) {
    auto holder = std::make_unique<CAXUserSession::EditObjectOf<T>>();
    holder->object = std::move(object);
    return holder;
}

// Takes the record lock of an edit for the session; *held tells whether it
// got it. Held by another session, the edit goes on with a read-only copy;
// false when nobody holds the lock and it still could not be had.
bool TakeRecordLock(CAmbrixDbCache& cache, int32_t id, int32_t code, int32_t userId, int32_t sessionId,
                    bool* held) {
    // There are three outcomes. Session A asks first: *held is true, result true. Session B asks
    // while A has it: *held is false but holder is filled, so the result is true and B gets a
    // read-only copy. If the cache names no holder, the result is false and the caller reports a
    // database error. The holder record belongs to this function, hence the delete.
    CRecordLock* holder = nullptr;
    *held = cache.ObtainRecordLock(id, code, userId, sessionId, &holder);
    if (*held) return true;
    const bool heldByOther = holder != nullptr;
    delete holder;
    return heldByOther;
}

}  // namespace

// Gives back the cache's read lock and then whatever the slot holds, record lock included. Nothing
// may escape, since an exception leaving a destructor ends the program, so it is logged instead.
// The slot members these calls use must still be alive when this runs.
CAXUserSession::SlotGuard::~SlotGuard() {
    try {
        session->ReleaseCacheReadLock();
        session->EmptyEditingSlot();
    } catch (...) {
        LogUnexpectedError(kLogError, "CAXUserSession::~CAXUserSession");
    }
}

void CAXUserSession::LogException(const char* place) const {
    std::string text = "Exception encountered in ";
    text += place;
    text += " for client ";
    text += GetClientAddress();
    text += ".";
    LogMessage(kLogError, text);
}

// Both the code and the id must match exactly: a person loaded as a customer is not found under
// the user code. The pointer stays owned by the slot and is dead as soon as the slot is emptied or
// refilled.
CItemToTrack* CAXUserSession::GetEditingRecord(int32_t code, int32_t id) const {
    if (!m_editRecord || m_editCode != code || m_editRecord->GetRecordId() != id) return nullptr;
    return m_editRecord.get();
}

// Empties the record half. Code and lock flag are shared with the object half, so while an object
// is in the slot they are left alone: EmptyObjectPart still needs them to give back the right
// lock.
void CAXUserSession::EmptyRecordPart() {
    // Record locks are changed under the cache's write side.
    if (m_editLockHeld) ReleaseCacheReadLock();
    // With an object in the slot the flag speaks of the object's lock, which has id 0, not of a
    // lock on this record. The id comes from the record itself, so this must run before the record
    // is reset.
    if (m_editLockHeld && !m_editObject && m_editRecord && m_cache != nullptr) {
        GetDbCache()->ReleaseRecordLock(m_editRecord->GetRecordId(), m_editCode, GetSessionId());
        m_editLockHeld = false;
    }
    if (IsPersonCode(m_editCode)) {
        // The web rule editor may be borrowing the person's rules.
        CFilterRulesMgrWebEditObj& rules = m_configEdit.rulesWebEdit;
        if (m_notifyRulesEdit && rules.GetManager() == m_notifyRulesEdit.get()) rules.DetachManager();
        m_notifyRulesEdit.reset();
    }
    m_editRecord.reset();
    if (!m_editObject) {
        // The slot is empty now: a lock flag left over belongs to nothing.
        m_editLockHeld = false;
        m_editStamp = 0;
        m_editCode = 0;
        m_editSecondaryId = 0;
    }
}

// Empties the object half and does nothing without an object, so a record in the slot keeps its
// lock. The code is cleared last because the release needs it. The whole-database lock is given
// back on every locked object, whether or not this edit had taken it.
void CAXUserSession::EmptyObjectPart() {
    if (!m_editObject) return;
    if (m_editLockHeld) ReleaseCacheReadLock();
    if (m_editLockHeld && m_cache != nullptr) {
        GetDbCache()->ReleaseRecordLock(0, m_editCode, GetSessionId());
        GetDbCache()->ReleaseDatabaseLockRecordForSession(GetSessionId());
    }
    m_editLockHeld = false;
    m_editStamp = 0;
    m_editObject.reset();
    m_editCode = 0;
    m_editSecondaryId = 0;
}

// The record part goes first; it leaves the shared code and lock flag standing when there is an
// object, and the object part then uses and clears them. Calling this on an empty slot changes
// nothing that matters.
void CAXUserSession::EmptyEditingSlot() {
    EmptyRecordPart();
    EmptyObjectPart();
}

// Puts a record the caller made into the slot and takes it over. No record lock is taken here, so
// GetHasEditRecordChanged answers true for such a record. Code 0 with a null record means emptying
// the slot.
void CAXUserSession::SetEditingRecord(int32_t code, std::unique_ptr<CItemToTrack> record) {
    try {
        if (code == 0 && !record) {
            EmptyEditingSlot();
            return;
        }
        // The caller's pointer may be the one the slot already owns. Letting go of it here leaves
        // the slot as the one owner; otherwise the record would be deleted when the argument goes
        // away.
        if (m_editCode == code && m_editRecord && m_editRecord.get() == record.get()) {
            // Already the slot's own record.
            (void)record.release();
            return;
        }
        if (m_editRecord || m_editObject) EmptyEditingSlot();
        if (IsPersonCode(code)) {
            // The rules are edited in a copy of their own, beside the record. A record that is not
            // a CUser leaves this manager empty.
            m_notifyRulesEdit = std::make_unique<CNotifyRulesManager>();
            if (auto* user = dynamic_cast<CUser*>(record.get())) {
                // A new person (id -1) gets -1 in its rules manager first.
                if (user->GetRecordId() == -1) user->GetNotifyRules().m_ownerId = -1;
                user->GetNotifyRules().CopyTo(*m_notifyRulesEdit);
            }
        }
        m_editRecord = std::move(record);
        m_editCode = code;
    } catch (...) {
        LogException("SetEditingRecord");
        throw;
    }
}

// Loads a clone of a cached record into the slot. The order is: keep or empty the slot, check the
// rights, take the lock, read the stamp, clone under the read lock, then fill the slot. True with
// the lock not held means a read-only copy, as when another session is editing; ask IsEditLockHeld
// for the difference. Every false return leaves the slot without a record.
bool CAXUserSession::SetEditingRecord(int32_t code, int32_t id, bool wantLock, int32_t& status) {
    try {
        status = 0;
        if (m_editRecord && m_editCode == code && m_editRecord->GetRecordId() == id) {
            // The same record is kept, with its unsaved changes, when the lock wish is already
            // met. A viewer left read-only by someone else's lock has wantLock true and
            // m_editLockHeld false, so asking again reloads and tries for the lock anew. A new
            // record (id -1) has no cached counterpart to reload, so it is kept whatever the wish.
            if (wantLock == m_editLockHeld || id == -1) return true;
        }
        EmptyEditingSlot();
        if (id == -1) {
            status = kStatusNotFound;
            return false;
        }
        CAmbrixDbCache* cache = GetAmbrixDbCache();
        if (cache == nullptr) {
            status = kStatusDatabaseError;
            return false;
        }
        // A record the session may not see is neither loaded nor locked. The
        // rights of a filter's or report's modes are their handlers' (by
        // their sharing alone here).
        const bool checked = CAXSessionLists::KindIndex(code) >= 0;
        const bool shared = code == kRecordKindDefectFilter || code == kRecordKindReport;
        const AXRecordAccess access = shared ? AXRecordAccess::kList : AXRecordAccess::kRead;
        const AXSight sight = checked ? SightOfRecord(code, id, access) : AXSight::kSeen;
        // A missing right is told apart from a record that is not visible; the latter is reported
        // as not found.
        if (sight != AXSight::kSeen) {
            status = sight == AXSight::kNoRight ? kStatusInsufficientRights : kStatusNotFound;
            return false;
        }
        bool lockHeld = false;
        if (wantLock) {
            // The session's own read lock must go first, since the record lock is changed under
            // the write side.
            ReleaseCacheReadLock();
            if (!TakeRecordLock(*cache, id, code, GetUserRecordId(), GetSessionId(), &lockHeld)) {
                status = kStatusDatabaseError;
                return false;
            }
        }
        // A group's stamp is read before its copy: a save that came between
        // them (none can while the lock is held) would only refuse this edit.
        const int32_t stamp = code == kRecordKindUserGroup ? cache->GetChangeStamp(code, id).stamp : 0;
        std::unique_ptr<CItemToTrack> copy;
        bool inactive = false;
        {
            // The lock lives only in this block: the releases further down change record locks and
            // must not run under it. If the read lock or the lookup refresh fails, copy stays null
            // and the call ends as not found.
            CNVDbCacheLock read(cache);
            if (read.ObtainReadLock() && RefreshLookup(cache)) {
                // Looked at again: a save may have come between the check and the lock.
                CItemToTrackList* list = GetCacheList(code);
                CItemToTrack* item =
                    checked ? CAXRecordVisibility(*cache, &m_lookup, GetViewer()).Find(code, id, access)
                            : (list != nullptr ? list->FindById(id) : nullptr);
                if (item != nullptr && !item->IsDeleted()) {
                    // The session edits its own clone, so nothing in the cache changes while the
                    // edit is open.
                    copy.reset(item->Clone());
                    if (auto* user = dynamic_cast<CUser*>(item))
                        inactive = user->GetStatus() != kUserStatusActive;
                }
            }
        }
        if (!copy) {
            status = kStatusNotFound;
            // A lock without its record is given back.
            if (lockHeld) cache->ReleaseRecordLock(id, code, GetSessionId());
            return false;
        }
        if (IsPersonCode(code)) {
            // Inactive users and customers are only ever shown.
            if (lockHeld && inactive) {
                cache->ReleaseRecordLock(id, code, GetSessionId());
                lockHeld = false;
            }
            m_notifyRulesEdit = std::make_unique<CNotifyRulesManager>();
            if (auto* user = dynamic_cast<CUser*>(copy.get()))
                user->GetNotifyRules().CopyTo(*m_notifyRulesEdit);
        }
        // The slot's record, code, lock flag and stamp are set together at the very end, after the
        // last check that can refuse the load.
        m_editRecord = std::move(copy);
        m_editCode = code;
        m_editLockHeld = lockHeld;
        m_editStamp = stamp;
        return true;
    } catch (...) {
        LogException("SetEditingRecord");
        throw;
    }
}

// Builds an editable copy of a configuration object and puts it in the slot. The code selects the
// source, and a null object after all branches is the one sign of failure. Code 0 empties the slot
// and returns false with status 0, so false alone does not mean an error.
bool CAXUserSession::SetEditingObject(int32_t code, int32_t secondaryId, bool wantLock, int32_t& status,
                                      bool& exclusive) {
    try {
        status = 0;
        exclusive = false;
        if (code == 0) {
            EmptyEditingSlot();
            return false;
        }
        CAmbrixDbCache* cache = GetAmbrixDbCache();
        if (m_editObject && m_editCode == code && wantLock == m_editLockHeld) {
            // The object is kept, so whether it is exclusive is read back from the cache: it is if
            // the whole-database lock belongs to this session.
            exclusive = cache != nullptr && cache->GetDatabaseLockSession() == GetSessionId();
            return true;
        }
        EmptyEditingSlot();
        if (cache == nullptr) {
            status = kStatusDatabaseError;
            return false;
        }
        bool lockHeld = false;
        if (wantLock) {
            ReleaseCacheReadLock();
            // Configuration objects have no record id of their own, so they are locked under id 0
            // and their code.
            if (!TakeRecordLock(*cache, 0, code, GetUserRecordId(), GetSessionId(), &lockHeld)) {
                status = kStatusDatabaseError;
                return false;
            }
        }
        // Read before the copy, as a group's stamp is (SetEditingRecord).
        const int32_t stamp = cache->GetChangeStamp(code, 1).stamp;
        std::unique_ptr<EditObject> object;
        // Value lists and custom fields may lock the whole database while
        // this is the project's only session.
        bool mayBeExclusive = false;
        {
            CNVDbCacheLock read(cache);
            if (read.ObtainReadLock()) {
                if (IsValueListCode(code)) {
                    CFieldItemNameList* source = nullptr;
                    if (code == kSlotCodeStat)
                        source = m_lookup.GetPickList(kSlotCodeStat);
                    else
                        cache->GetFieldItemList(source, code);
                    if (source != nullptr) {
                        // Edit items, each marked where records use it (a list the
                        // cache cannot check counts as used throughout).
                        auto list = std::make_unique<CFieldItemNameEditObjList>(code, source->m_contextValue);
                        list->m_recordKind = code;
                        CFieldItemNameList* cached = nullptr;
                        const bool checkable = cache->GetFieldItemList(cached, code) != nullptr;
                        // The list counts from 1, so the last valid index is GetCount() itself.
                        // Deleted items are left out, and the edit list can be shorter than its
                        // source.
                        for (int32_t i = 1; i <= source->GetCount(); ++i) {
                            const CFieldItemName* item = source->GetName(i);
                            if (item == nullptr || item->IsDeleted()) continue;
                            auto edit = std::make_unique<CFieldItemNameEditObj>();
                            edit->m_recordId = item->m_recordId;
                            edit->m_Descriptor = item->m_Descriptor;
                            edit->m_FieldOrder = item->m_FieldOrder;
                            // Versions are checked by their text, the other lists by the item's
                            // record id.
                            if (!checkable)
                                edit->m_inUse = 1;
                            else if (code == kSlotCodeVersions)
                                edit->m_inUse = cache->IsVersionInUse(item->m_Descriptor) ? 1 : 0;
                            else
                                edit->m_inUse = cache->IsFieldItemInUse(code, item->m_recordId) ? 1 : 0;
                            CItemToTrack* added = edit.get();
                            // A nonzero result means the list has taken the item, so edit must let
                            // go of it. On 0 edit still owns the item and deletes it.
                            if (list->AppendItem(&added) != 0) (void)edit.release();
                        }
                        object = Hold(std::move(list));
                        mayBeExclusive = true;
                    }
                } else if (code == kCodeFieldDefinitions) {
                    auto list = std::make_unique<CAXFieldDefinitionListEditObj>();
                    const CAXFieldDefinitionList& source = cache->GetFieldDefinitions();
                    for (int32_t i = 1; i <= source.GetCount(); ++i) {
                        const CAXFieldDefinition* definition = source.GetDefinition(i);
                        if (definition == nullptr) continue;
                        CAXFieldDefinitionEditObj* edit =
                            CAXFieldDefinitionEditObj::CAXFieldDefinitionEditObjFrom(*definition);
                        // AddItem answers 0 when it refuses the item, which then still belongs to
                        // this loop.
                        if (list->AddItem(edit) == 0) delete edit;
                    }
                    object = Hold(std::move(list));
                } else if (code == kCodeDbOptions) {
                    auto options = std::make_unique<CAXDbOptions>();
                    cache->GetOptions().CopyTo(*options);
                    object = Hold(std::move(options));
                } else if (code == kCodeEmailTemplates) {
                    auto templates = std::make_unique<CEmailTemplateList>();
                    // The base list class is named as T because the new template list has to bind
                    // to the same type as the cache's list.
                    if (CopyThroughBuffer<CItemWithDBRecordIdList>(cache->GetEmailTemplates(), *templates))
                        object = Hold(std::move(templates));
                } else if (code == kCodeDisplayNames) {
                    auto names = std::make_unique<CFieldDisplayNameList>();
                    if (CopyThroughBuffer(cache->GetFieldDisplayNames(), *names))
                        object = Hold(std::move(names));
                } else if (code == kSlotCodeRelationships) {
                    auto relationships = std::make_unique<CRelationalFieldRecordList>();
                    if (CopyThroughBuffer(cache->GetFieldRelationships(), *relationships))
                        object = Hold(std::move(relationships));
                }
            }
        }
        // This and the workflow below are built after the block above has ended, so its read lock
        // is no longer held.
        if (!object && code == kSlotCodeCustomFields) {
            // The defect's own custom fields, their values marked where defects hold them.
            CAXFieldDefinitionListEditObj all;
            if (cache->BuildCustomFieldEditObjList(all)) {
                auto list = std::make_unique<CAXFieldDefinitionListEditObj>();
                for (int32_t i = 1; i <= all.GetCount(); ++i) {
                    auto* field = dynamic_cast<CAXFieldDefinitionEditObj*>(all.GetDefinition(i));
                    // Keeps custom fields with entity 0 only. The clone is needed because the
                    // entry stays with the temporary list, which is gone at the end of this
                    // branch.
                    if (field == nullptr || !field->IsCustomField() || field->m_EntityRID != 0) continue;
                    CAXFieldDefinitionEditObj* copy = field->Clone();
                    if (list->AddItem(copy) == 0) delete copy;
                }
                object = Hold(std::move(list));
                mayBeExclusive = true;
            }
        }
        if (!object && code == kSlotCodeWorkflow) {
            auto workflow = std::make_unique<CWebDefectWorkflowEditObj>();
            if (cache->LoadWorkflowForEdit(*workflow, true)) {
                // The snapshot comes after the load so that it shows the workflow as it was before
                // the first edit.
                workflow->TakeWorkflowSnapshot();
                object = Hold(std::move(workflow));
                mayBeExclusive = true;
            }
        }
        // Unknown codes, refused buffer copies and sources the cache lacks all end here. The
        // record lock taken above is given back, since the slot never came to own it.
        if (!object) {
            status = kStatusDatabaseError;
            if (lockHeld) cache->ReleaseRecordLock(0, code, GetSessionId());
            return false;
        }
        // Only under the lock: the whole-database lock goes with it when the slot empties.
        if (mayBeExclusive && lockHeld) {
            auto* mgr = dynamic_cast<CAXUserSessionMgr*>(GetSessionRegistry());
            // The count includes this session, so 1 means it is alone. With a second session on
            // the database the record lock is still held, but exclusive stays false.
            if (mgr != nullptr && mgr->GetCountOfSessionsUsingDB(GetDatabaseId()) == 1) {
                cache->SetDatabaseLockRecord(GetSessionId(), GetUserRecordId());
                exclusive = true;
            }
        }
        m_editObject = std::move(object);
        m_editCode = code;
        m_editSecondaryId = secondaryId;
        m_editLockHeld = lockHeld;
        m_editStamp = stamp;
        return true;
    } catch (...) {
        LogException("SetEditingObject");
        throw;
    }
}

// Compares the slot's record with the cached one by their written bytes. Whatever prevents the
// comparison counts as changed: no lock, no record, no cache, no read lock, a record gone from the
// cache, or an exception, which is not passed on here.
bool CAXUserSession::GetHasEditRecordChanged() {
    try {
        if (!m_editLockHeld || !m_editRecord) return true;
        CAmbrixDbCache* cache = GetAmbrixDbCache();
        if (cache == nullptr) return true;
        CAXReqBuffer mine;
        CAXReqBuffer stored;
        {
            CNVDbCacheLock read(cache);
            if (!read.ObtainReadLock()) return true;
            CItemToTrackList* list = GetCacheList(m_editCode);
            CItemToTrack* item = list != nullptr ? list->FindById(m_editRecord->GetRecordId()) : nullptr;
            if (item == nullptr) return true;
            if (auto* defect = dynamic_cast<CDefect*>(m_editRecord.get())) {
                // Defects compare without their change history.
                std::unique_ptr<CItemToTrack> clone(item->Clone());
                auto* storedDefect = dynamic_cast<CDefect*>(clone.get());
                if (storedDefect == nullptr) return true;
                // The flag has to be off on both sides before either is written, or the byte
                // streams would differ by the history alone. It is cleared on a clone because the
                // cached defect is shared and only read-locked.
                defect->m_historyIncluded = 0;
                storedDefect->m_historyIncluded = 0;
                storedDefect->WriteToBuffer(stored);
            } else {
                item->WriteToBuffer(stored);
            }
        }
        m_editRecord->WriteToBuffer(mine);
        // The lengths are compared first, so memcmp runs only on buffers of equal size. With 120
        // against 124 bytes the answer is true without looking at the content.
        return mine.GetLength() != stored.GetLength() ||
               std::memcmp(mine.GetData(), stored.GetData(), mine.GetLength()) != 0;
    } catch (...) {
        LogException("GetHasEditRecordChanged");
        return true;
    }
}

// True only when another session holds the lock that this slot wanted or would need. An own lock,
// an empty slot, a new record (id -1) and a free lock all give false, and then lockTime is left
// untouched.
bool CAXUserSession::GetEditLockHolder(std::string& holder, CNVDateTime& lockTime) {
    holder.clear();
    if (m_editLockHeld) return false;
    CAmbrixDbCache* cache = GetAmbrixDbCache();
    if (cache == nullptr) return false;
    // Id 0 stands for a configuration object, matching the id SetEditingObject locks under.
    int32_t id = 0;
    if (m_editRecord) {
        id = m_editRecord->GetRecordId();
        if (id == -1) return false;
    } else if (!m_editObject) {
        return false;
    }
    CRecordLock* lock = nullptr;
    if (!cache->GetRecordLock(id, m_editCode, &lock) || lock == nullptr) {
        delete lock;
        return false;
    }
    // The cache hands over a lock record the caller must delete; from here on owned does that on
    // each return.
    std::unique_ptr<CRecordLock> owned(lock);
    if (owned->m_session == GetSessionId()) return false;
    {
        CNVDbCacheLock read(cache);
        // Without the read lock the name stays empty, yet the result is still true: the lock is
        // held, only its holder's name is unknown.
        if (read.ObtainReadLock()) holder = cache->GetUserNameById(owned->m_userId);
    }
    lockTime = owned->m_lockTime;
    return true;
}
