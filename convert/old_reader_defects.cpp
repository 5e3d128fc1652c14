// The old-format reader object and its defects: the DEFECTS row with its
// events from the nine old event tables, custom values, reported-by records
// with their attachments, change log and source files.
#include <memory>

#include "convert/old_readers.h"
#include "model/attachment.h"
#include "model/defect.h"
#include "model/defect_workflow.h"
#include "model/history.h"
#include "model/record_kinds.h"
#include "model/reported_by.h"
#include "model/scc_file.h"
#include "server/db/project/project_database.h"

// The m_t... members are the table objects; the pointers of similar name are their roles and are
// set only for tables that this version has. ReadDefect relies on this when it tests m_defLog and
// m_sccFile before reading those tables.
COldFormatReader::COldFormatReader(int32_t version) {
    m_version = version;
    // A table of the format takes the format's declaration and its role in
    // the driver; one the format lacks keeps no role and is never opened.
    auto role = [version](auto*& slot, auto& table) {
        // The name in the table's built-in declaration is the key; UseDeclaration then replaces
        // that declaration with the one for this version, which must happen before the table is
        // opened.
        const OldTableDeclaration* declaration = FindOldTableDeclaration(version, table.GetDeclaration().name);
        if (declaration == nullptr) return;
        table.UseDeclaration(*declaration);
        slot = &table;
    };
    // Each line pairs a role with its own table object. A table added to the reader needs a line
    // here, or it gets neither the declaration of the format nor a role.
    role(m_emailTmp, m_tEmailTmp);
    role(m_defects, m_tDefects);
    role(m_assign, m_tAssign);
    role(m_reopen, m_tReopen);
    role(m_comment, m_tComment);
    role(m_release, m_tRelease);
    role(m_relTest, m_tRelTest);
    role(m_estFix, m_tEstFix);
    role(m_fixed, m_tFixed);
    role(m_verify, m_tVerify);
    role(m_closed, m_tClosed);
    role(m_reportBy, m_tReportBy);
    role(m_defLog, m_tDefLog);
    role(m_custmVal, m_tCustmVal);
    role(m_custmDef, m_tCustmDef);
    role(m_fldCustm, m_tFldCustm);
    role(m_fldType, m_tFldType);
    role(m_fldFxRes, m_tFldFxRes);
    role(m_fldResol, m_tFldResol);
    role(m_fldPrior, m_tFldPrior);
    role(m_fldSever, m_tFldSever);
    role(m_fldProd, m_tFldProd);
    role(m_fldDispo, m_tFldDispo);
    role(m_fldRepro, m_tFldRepro);
    role(m_fldComp, m_tFldComp);
    role(m_fldVersn, m_tFldVersn);
    role(m_dispName, m_tDispName);
    role(m_autoAsgn, m_tAutoAsgn);
    role(m_attachmt, m_tAttachmt);
    role(m_filter, m_tFilter);
    role(m_filtDisp, m_tFiltDisp);
    role(m_winInfo, m_tWinInfo);
    role(m_colInfo, m_tColInfo);
    role(m_rpIds, m_tRpIds);
    role(m_rpDetl, m_tRpDetl);
    role(m_rpDist, m_tRpDist);
    role(m_rpList, m_tRpList);
    role(m_rpTrend, m_tRpTrend);
    role(m_rpChrt, m_tRpChrt);
    role(m_rpFrmt, m_tRpFrmt);
    role(m_sysConf, m_tSysConf);
    role(m_defltFld, m_tDefltFld);
    role(m_task, m_tTask);
    role(m_users, m_tUsers);
    role(m_userSet, m_tUserSet);
    role(m_userGrp, m_tUserGrp);
    role(m_fieldRel, m_tFieldRel);
    role(m_sccFile, m_tSccFile);
    role(m_sccProj, m_tSccProj);
}

COldFormatReader::~COldFormatReader() {
    // The tables close before the connection of the base goes.
    for (CCbDbConversionTblGeneric* table : OptionalTables()) table->CloseTable();
    // A table has to be in one of the two lists to be closed here.
    for (CCbDbConversionTblGeneric* table : MandatoryTables()) table->CloseTable();
}

// Versions 2 to 5 have a reader; any other number gives a null pointer, which the caller must test
// before use.
std::unique_ptr<COldFormatReader> MakeOldFormatReader(int32_t version) {
    switch (version) {
        case 2: return std::make_unique<CVer20AmbrixProDB>();
        case 3: return std::make_unique<CVer30AmbrixProDB>();
        case 4: return std::make_unique<CVer40AmbrixProDB>();
        case 5: return std::make_unique<CVer50AmbrixProDB>();
        default: return nullptr;
    }
}

// ---------------------------------------------------------------- events

namespace {

// The event being made from one old row, with the lookups every kind needs.
class EventMaker {
public:
    // The calls must come in the order Start, then Event, SetText, SetNumber and SetResult as
    // needed, then Finish once. The maker holds references and plain pointers, so it must not
    // outlive the ConvertEvent call that creates it.
    EventMaker(CDefect& defect, const CAXFieldDefinitionList* fields, const CDefectWorkflowEditObj* workflow,
               CVerIndependentAmbrixProDB& reader, CCbDb5TblDefectEvent& table)
        : m_defect(defect), m_fields(fields), m_workflow(workflow), m_reader(reader), m_table(table) {}

    // The common part: the event of that default definition with date, order
    // number, notes and user. False when the definition cannot be resolved.
    bool Start(int32_t eventPosition) {
        m_eventPosition = eventPosition;
        // The workflow is tested only for being there; the ids themselves come from the reader.
        if (m_fields == nullptr || m_fields->GetCount() == 0 || m_workflow == nullptr) return false;
        // The old formats have fixed event kinds, while the new database identifies events by
        // definition id; the reader translates the position into that id.
        if (!m_reader.GetEventId(eventPosition, m_eventId)) return false;
        m_event = std::make_unique<CDefectEvent>();
        m_event->m_definitionId = m_eventId;
        CNVDate date;
        m_table.GetFieldDate(m_table.m_dateEvent, date);
        m_event->m_date = date;
        // The order number is cut to 16 bits, the width of the event's member.
        m_event->m_eventNumber = static_cast<int16_t>(m_table.m_orderNum.GetLong());
        m_table.m_notes.GetText(m_event->m_notes);
        const int32_t user = m_table.m_idUser.GetLong();
        // In an assignment row this user is the one the defect was assigned to, not the one who
        // acted, so it becomes an assignee and m_byUser is left to the caller. User 0 means no
        // assignee is added.
        if (eventPosition == kDefEventAssign) {
            if (user != 0) m_event->m_assignees.AppendValue(user);
        } else {
            m_event->m_byUser = user;
        }
        return true;
    }
    // Valid only between a successful Start and Finish; outside that span there is no event to
    // refer to.
    CDefectEvent& Event() { return *m_event; }
    // The event field of a sub-number; false when the new workflow lacks it.
    bool SetText(int32_t part, const CAXString& text) {
        // The sub-number counts within one event definition, so 301 of a fix and 301 of an
        // estimate are different fields. The value is stored under the record id of the field
        // found, not under the sub-number.
        const CAXFieldDefinition* field = m_fields->Find(kRecordKindDefect, m_eventId, static_cast<int16_t>(part));
        if (field == nullptr) return false;
        m_event->m_customValues.SetValueText(field->m_recordId, text);
        return true;
    }
    bool SetNumber(int32_t part, int32_t value) {
        // Same lookup as in SetText, for fields whose value is a number, such as a resolution.
        const CAXFieldDefinition* field = m_fields->Find(kRecordKindDefect, m_eventId, static_cast<int16_t>(part));
        if (field == nullptr) return false;
        m_event->m_customValues.SetValueLong(field->m_recordId, value);
        return true;
    }
    // The resulting state (-1: none, which is 0); false when the state is missing.
    bool SetResult(int32_t statePosition) {
        // Callers pass -1 for events that leave the defect's state alone. Other positions are
        // translated into the state id of the new workflow, as Start does for event definitions.
        if (statePosition < 0) {
            m_event->m_resultState = 0;
            return true;
        }
        int32_t state = 0;
        if (!m_reader.GetStateId(statePosition, state)) return false;
        m_event->m_resultState = state;
        return true;
    }
    bool Finish() {
        // release gives up the pointer before AddEvent runs, so the maker no longer owns the event
        // whatever the result, and Event must not be called again.
        return m_defect.AddEvent(m_event.release(), false, nullptr);
    }

private:
    CDefect& m_defect;
    const CAXFieldDefinitionList* m_fields;
    const CDefectWorkflowEditObj* m_workflow;
    CVerIndependentAmbrixProDB& m_reader;
    CCbDb5TblDefectEvent& m_table;
    // Owned here until Finish; when a ConvertEvent returns early, the unfinished event is deleted
    // with the maker.
    std::unique_ptr<CDefectEvent> m_event;
    int32_t m_eventPosition = 0;
    // The definition id that Start resolved. SetText and SetNumber search with it, which is why
    // they need Start first.
    int32_t m_eventId = 0;
};

// Returns the field's text as a value, so that it can be passed straight to SetText within a chain
// of conditions.
CAXString Text(CAXField4& field) {
    CAXString text;
    field.GetString(text);
    return text;
}

// For fields that hold a one-letter code. The case is left as stored, so callers compare with both
// the upper-case and the lower-case letter.
char FirstCharacter(CAXField4& field) {
    CAXString text;
    field.GetString(text);
    return text.GetAt(0);
}

// A yes/no event field of a converted fix: "Y" when checked; unchecked
// "N" from a 4.0 database and "F" from the others, as each format's
// conversion wrote it (the current format takes every text but "Y" as not
// checked).
CAXString CheckBoxText(bool checked, int32_t version) {
    return CAXString(checked ? "Y" : version == 4 ? "N" : "F");
}

}  // namespace

bool CCbDb5TblAssignmentEvent::ConvertEvent(CDefect& defect, const CAXFieldDefinitionList* fields,
                                            const CDefectWorkflowEditObj* workflow,
                                            CVerIndependentAmbrixProDB& reader) {
    EventMaker maker(defect, fields, workflow, reader, *this);
    // Start stores the row's user as the assignee and leaves m_byUser open, so the assigning user
    // is filled in after it.
    if (!maker.Start(kDefEventAssign)) return false;
    // 2.0u did not keep who assigned.
    maker.Event().m_byUser = m_asgnByUser.IsBound() ? m_asgnByUser.GetLong() : 0;
    // An assignment carries no state of its own. As in the other kinds, the first false step ends
    // the chain, the event is dropped and ReadEvents gives up on the defect.
    return maker.SetResult(-1) && maker.Finish();
}

bool CCbDb5TblReopenEvent::ConvertEvent(CDefect& defect, const CAXFieldDefinitionList* fields,
                                        const CDefectWorkflowEditObj* workflow, CVerIndependentAmbrixProDB& reader) {
    EventMaker maker(defect, fields, workflow, reader, *this);
    // Start has to be first in the chain, because SetResult writes to the event that Start
    // creates.
    return maker.Start(kDefEventReopen) && maker.SetResult(kDefStateOpenReopened) && maker.Finish();
}

bool CCbDb5TblCommentEvent::ConvertEvent(CDefect& defect, const CAXFieldDefinitionList* fields,
                                         const CDefectWorkflowEditObj* workflow, CVerIndependentAmbrixProDB& reader) {
    EventMaker maker(defect, fields, workflow, reader, *this);
    // A comment needs nothing beyond the common part: date, order number, notes and user.
    return maker.Start(kDefEventComment) && maker.SetResult(-1) && maker.Finish();
}

bool CCbDb5TblReleaseNoteEvent::ConvertEvent(CDefect& defect, const CAXFieldDefinitionList* fields,
                                             const CDefectWorkflowEditObj* workflow,
                                             CVerIndependentAmbrixProDB& reader) {
    EventMaker maker(defect, fields, workflow, reader, *this);
    if (!maker.Start(kDefEventReleaseNotes)) return false;
    // The version goes into the event's own release text, not into a numbered event field as with
    // the other kinds.
    m_version.GetString(maker.Event().m_releaseText);
    return maker.SetResult(-1) && maker.Finish();
}

bool CCbDb5TblReleaseToTestEvent::ConvertEvent(CDefect& defect, const CAXFieldDefinitionList* fields,
                                               const CDefectWorkflowEditObj* workflow,
                                               CVerIndependentAmbrixProDB& reader) {
    EventMaker maker(defect, fields, workflow, reader, *this);
    // One old table holds both kinds of release. The type is read before Start because it selects
    // the event definition: 2 means customer testing, any other value ordinary testing.
    const bool customer = m_relType.GetLong() == 2;
    if (!maker.Start(customer ? kDefEventReleaseToCustomerTesting : kDefEventReleaseToTesting)) return false;
    // 2.0u kept no version of the release.
    if (m_version.IsBound() && !maker.SetText(301, Text(m_version))) return false;
    // The resulting state follows the same choice as the definition, so the two always match.
    return maker.SetResult(customer ? kDefStateReleasedToCustomerTesting : kDefStateReleasedToTesting) &&
           maker.Finish();
}

bool CCbDb5TblEstimatedEvent::ConvertEvent(CDefect& defect, const CAXFieldDefinitionList* fields,
                                           const CDefectWorkflowEditObj* workflow,
                                           CVerIndependentAmbrixProDB& reader) {
    EventMaker maker(defect, fields, workflow, reader, *this);
    if (!maker.Start(kDefEventEstimate)) return false;
    // The estimated hours share the member that a fix uses for the hours spent; the event's
    // definition tells them apart.
    maker.Event().m_timeSpent = m_estHours.GetDouble();
    CNVDate completion;
    GetFieldDate(m_dateComplt, completion);
    CAXString stamp;
    // Without a completion date the stamp stays empty, and field 302 is still set, to an empty
    // text.
    if (completion.IsSet()) completion.FormatStamp(stamp);
    // Field 301 takes the version and 302 the completion date. A workflow that lacks either one
    // fails the event.
    return maker.SetText(301, Text(m_version)) && maker.SetText(302, stamp) && maker.SetResult(-1) &&
           maker.Finish();
}

bool CCbDb5TblFixedEvent::ConvertEvent(CDefect& defect, const CAXFieldDefinitionList* fields,
                                       const CDefectWorkflowEditObj* workflow, CVerIndependentAmbrixProDB& reader) {
    EventMaker maker(defect, fields, workflow, reader, *this);
    if (!maker.Start(kDefEventFix)) return false;
    // Hours go into the event itself; the other details of the fix go into the numbered fields 301
    // to 304 below.
    maker.Event().m_timeSpent = m_hoursToFix.GetDouble();
    // 2.0u kept no verification need: every fix ends in "Fixed".
    const char verify = m_needVerify.IsBound() ? FirstCharacter(m_needVerify) : '\0';
    // "C" leads to the customer verification state, "N" (no verification needed) closes the defect
    // as fixed, and everything else, including the '\0' of an unbound field, ends in
    // kDefStateFixed.
    const int32_t state = verify == 'C' || verify == 'c'   ? kDefStateNeedsCustomerVerification
                          : verify == 'N' || verify == 'n' ? kDefStateClosedFixed
                                                           : kDefStateFixed;
    // 301 is the documentation flag, 302 the test plan flag, 303 the resolution and 304 the
    // version. The resolution is translated as a kFieldFixedResolution item, whereas a forced
    // close uses kFieldResolution; swapping the two would look the id up as the wrong kind.
    return maker.SetText(301, CheckBoxText(m_affDoc.GetBool(), reader.GetVersion())) &&
           maker.SetText(302, CheckBoxText(m_affTstPlan.GetBool(), reader.GetVersion())) &&
           maker.SetNumber(303, reader.ConvertFieldItemId(CVerIndependentAmbrixProDB::kFieldFixedResolution,
                                                          m_resolution.GetLong())) &&
           maker.SetText(304, Text(m_version)) && maker.SetResult(state) && maker.Finish();
}

bool CCbDb5TblVerifyEvent::ConvertEvent(CDefect& defect, const CAXFieldDefinitionList* fields,
                                        const CDefectWorkflowEditObj* workflow, CVerIndependentAmbrixProDB& reader) {
    EventMaker maker(defect, fields, workflow, reader, *this);
    // As with releases, one table holds both kinds and the type 2 stands for the customer; it has
    // to be known before Start.
    const bool customer = m_verifyType.GetLong() == 2;
    if (!maker.Start(customer ? kDefEventCustomerVerify : kDefEventVerify)) return false;
    const char pass = FirstCharacter(m_passVerify);
    // Failure is the default: a code that is none of C, T or Y, such as "F", leaves the defect
    // open. With "y" the result is kDefStateClosedCustomerVerified for type 2 and
    // kDefStateClosedVerified otherwise.
    int32_t state = kDefStateOpenVerifyFailed;
    if (pass == 'C' || pass == 'c')
        state = kDefStateNeedsCustomerVerification;
    else if (pass == 'T' || pass == 'Y' || pass == 't' || pass == 'y')
        state = customer ? kDefStateClosedCustomerVerified : kDefStateClosedVerified;
    // The state is set before the version, but both must succeed before Finish hands the event to
    // the defect.
    if (!maker.SetResult(state)) return false;
    // 2.0u kept no version of the verification.
    if (m_version.IsBound() && !maker.SetText(301, Text(m_version))) return false;
    return maker.Finish();
}

bool CCbDb5TblClosedEvent::ConvertEvent(CDefect& defect, const CAXFieldDefinitionList* fields,
                                        const CDefectWorkflowEditObj* workflow, CVerIndependentAmbrixProDB& reader) {
    EventMaker maker(defect, fields, workflow, reader, *this);
    if (!maker.Start(kDefEventForceClose)) return false;
    // Field 301 of this event holds the resolution as a number, not a version text as in a
    // verification or a release to testing.
    return maker.SetNumber(301, reader.ConvertFieldItemId(CVerIndependentAmbrixProDB::kFieldResolution,
                                                          m_resolution.GetLong())) &&
           maker.SetResult(kDefStateClosed) && maker.Finish();
}

// ---------------------------------------------------------------- the defect

bool COldFormatReader::ReadEvents(CDefect& defect, CCbDb5TblDefectEvent& table) {
    // Walks the rows of one event table that belong to the defect, through the index on the
    // defect's record id. No matching row is normal and returns true; false is kept for errors.
    const int32_t id = defect.m_recordId;
    bool found = false;
    if (!table.SeekRecordId(table.m_tagDefRecId, id, found)) {
        LogMessage(kConvError, "Unable to seek on the defect event table");
        return false;
    }
    while (found) {
        // ConvertEvent reads the row the table stands on, so it must not move this table. One row
        // that cannot be converted fails the whole defect.
        if (!table.ConvertEvent(defect, &m_fieldDefinitions, m_workflow.get(), *this)) return false;
        // Sets found to false after the last row with this id, which ends the loop.
        if (!table.SeekNextRecordId(id, found)) {
            LogMessage(kConvError, "Unable to seek next on the defect event table");
            return false;
        }
    }
    return true;
}

// Copies the defect's custom values and gives each the id of the matching field in the new
// database. The definition of each value is looked up in a second table, so the position in the
// value table is not disturbed.
bool COldFormatReader::ReadCustomValues(CDefect& defect) {
    const int32_t id = defect.m_recordId;
    bool found = false;
    if (!m_tCustmVal.SeekRecordId(m_tCustmVal.m_tagDefRecId, id, found)) {
        LogMessage(kConvError, "Unable to seek on the custom value table");
        return false;
    }
    while (found) {
        auto value = std::make_unique<CCustomValue>();
        value->m_recordId = m_tCustmVal.m_idRecord.GetLong();
        const int32_t definitionId = m_tCustmVal.m_idCustRec.GetLong();
        // The old definition id stands as a fallback and is replaced below when the new field
        // definitions have a match.
        value->m_fieldId = definitionId;
        m_tCustmVal.m_custValue.GetString(value->m_text);
        // Records a failure without leaving at once; the value is still added to the defect, and
        // the method returns false after that.
        bool definitionOk = true;
        bool definitionFound = false;
        if (!m_tCustmDef.SeekRecordId(m_tCustmDef.m_tagRecordId, definitionId, definitionFound)) {
            LogMessage(kConvError, "Unable to seek custom definition record");
            definitionOk = false;
        } else if (definitionFound) {
            try {
                const int32_t type = m_tCustmDef.m_contrType.GetLong();
                const int32_t options = m_tCustmDef.m_contrOpts.GetLong();
                // Just this combination of type and options is treated as a date; other values
                // keep their text unchanged, as does a value whose definition is not found.
                if (type == 2 && options == 4) {
                    // A date field: its text becomes the date's stamp.
                    CNVDate date;
                    // The old text is in the locale's date format, which would not be readable
                    // everywhere; the stamp replaces it in place.
                    if (!value->m_text.IsEmpty() && date.ParseLocaleDate(value->m_text.GetCString())) {
                        date.FormatStamp(value->m_text);
                    } else {
                        // An empty date stays empty without a message. One that cannot be parsed
                        // is logged as a warning and cleared, and the conversion goes on.
                        if (!value->m_text.IsEmpty()) LogMessage(kConvWarning, "Unable to convert custom date format");
                        value->m_text.Empty();
                    }
                }
            } catch (...) {
                LogMessage(kConvError, "creating a custom field definition object failed.");
                definitionOk = false;
            }
        }
        // The custom fields of a defect are numbered from 300 upwards under event id 0, so the old
        // definition 5 is found as sub-number 305.
        if (const CAXFieldDefinition* field =
                m_fieldDefinitions.Find(kRecordKindDefect, 0, static_cast<int16_t>(definitionId + 300)))
            value->m_fieldId = field->m_recordId;
        // The pointer is released only when the list has taken the value; otherwise the unique_ptr
        // deletes it.
        if (defect.m_customValues.AddValue(value.get())) value.release();
        if (!definitionOk) return false;
        if (!m_tCustmVal.SeekNextRecordId(id, found)) {
            LogMessage(kConvError, "Unable to seek next on the custom value table");
            return false;
        }
    }
    return true;
}

// Attachments belong to a reported-by record, not to the defect, so the search key is the id of
// that record, which must be set before the call.
bool COldFormatReader::ReadAttachments(CReportedByRecord& record) {
    const int32_t id = record.m_recordId;
    bool found = false;
    if (!m_tAttachmt.SeekRecordId(m_tAttachmt.m_tagRepByRec, id, found)) {
        LogMessage(kConvError, "Unable to seek on the file attachment table");
        return false;
    }
    while (found) {
        auto attachment = std::make_unique<CFileAttachment>();
        attachment->m_recordId = m_tAttachmt.m_idRecord.GetLong();
        attachment->m_type = static_cast<int16_t>(m_tAttachmt.m_type.GetLong());
        m_tAttachmt.m_fileName.GetString(attachment->m_fileName);
        attachment->m_fileType = m_tAttachmt.m_macType.GetLong();
        attachment->m_creator = m_tAttachmt.m_macCreator.GetLong();
        attachment->m_fileSize = m_tAttachmt.m_fileSize.GetLong();
        // The new record keeps the flag as a number, 1 or 0.
        attachment->m_compressed = m_tAttachmt.m_compressed.GetBool() ? 1 : 0;
        m_tAttachmt.m_archvFile.GetString(attachment->m_archivedName);
        m_tAttachmt.GetFieldDateTime(m_tAttachmt.m_dateCreate, &attachment->m_dateCreated);
        m_tAttachmt.GetFieldDateTime(m_tAttachmt.m_dateModify, &attachment->m_dateModified);
        // A stored attachment is written only when marked changed.
        attachment->SetChanged(true);
        // Ownership passes to the reported-by record, which the caller has yet to add to the
        // defect.
        record.AddAttachment(attachment.release());
        if (!m_tAttachmt.SeekNextRecordId(id, found)) {
            LogMessage(kConvError, "Unable to seek next on the file attachment table");
            return false;
        }
    }
    return true;
}

// Copies the reported-by rows of the defect, each with its attachments. A record joins the defect
// only when its attachments were read too; on an error the unfinished record is deleted.
bool COldFormatReader::ReadReportedBy(CDefect& defect) {
    const int32_t id = defect.m_recordId;
    bool found = false;
    if (!m_tReportBy.SeekRecordId(m_tReportBy.m_tagDefRecId, id, found)) {
        LogMessage(kConvError, "Unable to seek on the reported by table");
        return false;
    }
    while (found) {
        auto record = std::make_unique<CReportedByRecord>();
        // Declared inside the loop, so that a date from the previous row cannot carry over.
        CNVDate date;
        record->m_recordId = m_tReportBy.m_idRecord.GetLong();
        record->m_foundBy = m_tReportBy.m_idFoundBy.GetLong();
        m_tReportBy.GetFieldDate(m_tReportBy.m_dateFound, date);
        record->m_dateFound = date;
        record->m_sequence = static_cast<int16_t>(m_tReportBy.m_orderNum.GetLong());
        m_tReportBy.m_versnFound.GetString(record->m_versionFound);
        m_tReportBy.m_descrptn.GetText(record->m_description);
        record->SetReproduced(m_tReportBy.m_idReprod.GetLong());
        m_tReportBy.m_reproSteps.GetText(record->m_steps);
        record->SetConfigKind(static_cast<int16_t>(m_tReportBy.m_tstConType.GetLong()));
        record->SetConfigId(m_tReportBy.m_idConfig.GetLong());
        m_tReportBy.m_otherHwSw.GetText(record->m_otherHwSw);
        m_tReportBy.m_contact.GetString(record->m_contact);
        // Needs m_recordId from above and uses another table, so the loop's position in the
        // reported-by table is kept.
        if (!ReadAttachments(*record)) return false;
        defect.AddReportedBy(record.release(), false);
        if (!m_tReportBy.SeekNextRecordId(id, found)) {
            LogMessage(kConvError, "Unable to seek next on the reported by table");
            return false;
        }
    }
    return true;
}

// Only called when the format has the table: ReadDefect tests m_defLog first, since a table
// without a role is never opened.
bool COldFormatReader::ReadChangeLog(CDefect& defect) {
    const int32_t id = defect.m_recordId;
    bool found = false;
    if (!m_tDefLog.SeekRecordId(m_tDefLog.m_tagDefRecId, id, found)) {
        LogMessage(kConvError, "Unable to seek on the defect history table");
        return false;
    }
    while (found) {
        auto entry = std::make_unique<CDefectHistoryEvent>();
        entry->m_recordId = m_tDefLog.m_idRecord.GetLong();
        entry->m_userId = m_tDefLog.m_idUser.GetLong();
        m_tDefLog.GetFieldDateTime(m_tDefLog.m_dateLog, &entry->m_date);
        m_tDefLog.m_notes.GetText(entry->m_text);
        // The defect takes over the entry; its text and date are complete by then.
        defect.AddHistoryEvent(entry.release());
        if (!m_tDefLog.SeekNextRecordId(id, found)) {
            LogMessage(kConvError, "Unable to seek to next on the defect log table ");
            return false;
        }
    }
    return true;
}

// Follows the same pattern as ReadChangeLog, and ReadDefect guards it in the same way through
// m_sccFile.
bool COldFormatReader::ReadSourceFiles(CDefect& defect) {
    const int32_t id = defect.m_recordId;
    bool found = false;
    if (!m_tSccFile.SeekRecordId(m_tSccFile.m_tagDefRecId, id, found)) {
        LogMessage(kConvError, "Unable to seek on the SCC file table");
        return false;
    }
    while (found) {
        auto file = std::make_unique<SCCFileRecord>();
        file->m_recordId = m_tSccFile.m_idRecord.GetLong();
        m_tSccFile.m_fileName.GetString(file->m_fileName);
        // The revision in which the file was fixed becomes the record's version.
        m_tSccFile.m_fixedRev.GetString(file->m_version);
        m_tSccFile.GetFieldDateTime(m_tSccFile.m_dateFixed, &file->m_date);
        defect.AddSCCFile(file.release());
        if (!m_tSccFile.SeekNextRecordId(id, found)) {
            LogMessage(kConvError, "Unable to seek to next on the SCC file table ");
            return false;
        }
    }
    return true;
}

// Converts the row that m_tDefects stands on, so the caller must position that table first. On
// false the defect may be partly filled and should not be used. With m_readDefectRowOnly set, the
// related tables are left unread and only the row's own fields are taken.
bool COldFormatReader::ReadDefect(CDefect& defect, CVerIndependentAmbrixProDB& /*reader*/, CAmbrixDatabase& newDb) {
    try {
        CCbDb5TblDefect& row = m_tDefects;
        CAXString text;
        // The id comes first because the Read methods below search their tables by the defect's
        // m_recordId.
        defect.SetRecordId(row.m_idRecord.GetLong());
        row.GetFieldDateTime(row.m_dateCreate, &defect.m_dateCreated);
        // Columns that a format lacks are not bound; the defect then keeps its initial value. The
        // same goes for the modifying user and the ticket id below.
        if (row.m_idCreateBy.IsBound()) defect.m_createdBy = row.m_idCreateBy.GetLong();
        row.GetFieldDateTime(row.m_dateModify, &defect.m_dateModified);
        if (row.m_idModifyBy.IsBound()) defect.m_modifiedBy = row.m_idModifyBy.GetLong();
        defect.m_number = row.m_defectNum.GetLong();
        row.m_summary.GetString(text);
        // The limit is the new model's; a longer old summary is cut, without a log line.
        if (text.GetLength() > CDefect::kSummaryMax) text.Truncate(CDefect::kSummaryMax);
        defect.SetSummary(text);
        // The old status number goes in unconverted here; UpdateWorkflowState below works from the
        // events once they are read.
        defect.m_stateId = static_cast<int16_t>(row.m_status.GetLong());
        defect.SetType(row.m_idType.GetLong());
        defect.SetPriority(row.m_idPriority.GetLong());
        defect.SetProduct(row.m_idProduct.GetLong());
        defect.SetComponent(row.m_idCompon.GetLong());
        defect.SetSeverity(row.m_idSeverity.GetLong());
        defect.SetDisposition(row.m_idDisposit.GetLong());
        row.m_reference.GetString(defect.m_reference);
        defect.m_enteredBy = row.m_idEnterBy.GetLong();
        defect.m_addLocation = static_cast<int16_t>(row.m_addLocat.GetLong());
        row.GetFieldDate(row.m_dateEnter, defect.m_dateEntered);
        row.m_workaround.GetText(text);
        defect.SetWorkaround(text);
        if (row.m_idTicket.IsBound()) defect.m_ticketId = row.m_idTicket.GetLong();
        CCbDbTblGeneric::ParseIdList(row.m_notify.GetString(text), &defect.m_notifyList);

        // Events are added table by table, not in the order they happened. Each one keeps the
        // order number of its row, which still tells the sequence across the nine tables.
        CCbDb5TblDefectEvent* const eventTables[] = {&m_tAssign,  &m_tReopen, &m_tComment,
                                                     &m_tRelease, &m_tRelTest, &m_tEstFix,
                                                     &m_tFixed,   &m_tVerify,  &m_tClosed};
        for (CCbDb5TblDefectEvent* table : eventTables)
            if (!m_readDefectRowOnly && !ReadEvents(defect, *table)) return false;
        // The defect's state and assignees follow from its events. The new
        // database's workflow is read once per conversion; it does not change
        // while the defects are written.
        if (!m_stateWorkflow) {
            // Kept in the reader for the following defects; this is the only use of newDb here.
            m_stateWorkflow = std::make_unique<CDefectWorkflow>();
            newDb.ReadWorkflowDefinition(*m_stateWorkflow);
        }
        // Has to come after the event tables have been read, since it works on the events added to
        // the defect.
        defect.UpdateWorkflowState(*m_stateWorkflow);
        // The change log and the source files where the format has them.
        if (!m_readDefectRowOnly &&
            (!ReadCustomValues(defect) || !ReadReportedBy(defect) || (m_defLog != nullptr && !ReadChangeLog(defect)) ||
             (m_sccFile != nullptr && !ReadSourceFiles(defect))))
            return false;
        // Placed after ReadReportedBy, so that the records are there when it runs.
        defect.SyncFirstReportedBy();
        // The start state is "Open" (old status 1) when the new workflow has it.
        int32_t open = 0;
        // When the new workflow has no such state, the defect's initial state is left as it was.
        if (GetStateId(kDefStateOpen, open)) defect.m_initialStateId = open;
        return true;
    } catch (...) {
        // An exception from any of the steps above becomes a plain false, so callers have one kind
        // of failure to handle.
        return false;
    }
}
