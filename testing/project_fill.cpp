/*
 * Writes test content straight into a project's database by changing the model objects in memory
 * and storing them. Each public function hands its edit as a lambda to EditProjectDatabase, which
 * opens the folder's database, runs the edit, closes the tables and turns a false result into the
 * fixed sentence passed for *why. Edits of defects go one level deeper through ChangeDefects,
 * which reads the workflow and the defect list first and saves the defects afterwards. The others
 * read and save their own kind of record directly. No state is kept between calls, as each opens a
 * database object of its own.
 */
#include "testing/project_fill.h"

#include <functional>

#include "model/defect.h"
#include "model/defect_workflow.h"
#include "model/email_template.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/record_kinds.h"
#include "model/filter.h"
#include "model/history.h"
#include "model/project_options.h"
#include "model/record_kinds.h"
#include "server/db/project/project_database.h"

namespace ax::testing {

namespace {

// Opens the project database, runs edit and closes it again.
bool EditProjectDatabase(const std::string& folder, std::string* why, const char* failure,
                         const std::function<bool(CAmbrixDatabase&)>& edit) {
    CAmbrixDatabase db;
    int32_t status = 1;
    bool repair = false;
    // The second operand runs only when Initialize succeeded. The folder is named in *why here
    // because edit has not run yet, so its own failure sentence would mislead.
    if (!db.Initialize(folder.c_str(), &status, true) || !db.OpenDatabaseTables(&repair)) {
        *why = "cannot open the project database in " + folder;
        return false;
    }
    // The result is held rather than returned at once, so the tables are closed after a failed
    // edit just as after a good one.
    const bool ok = edit(db);
    // Whatever step inside edit failed, the caller gets this one sentence; on success *why is left
    // as it was.
    if (!ok) *why = failure;
    db.CloseDatabaseTables();
    db.UnitializeDatabaseTables();
    return ok;
}

// Reads the workflow and the defects, lets change edit them and saves every defect.
bool ChangeDefects(CAmbrixDatabase& db, const std::function<bool(CDefectWorkflow&, CDefectList&)>& change) {
    // The workflow must be read before the defects, since reading the defect list takes it as an
    // argument. The chain stops at the first false, and change works on memory only, so an edit
    // that gives up halfway leaves the stored defects as they were.
    CDefectWorkflow workflow;
    CDefectList defects;
    if (!db.ReadWorkflowDefinition(workflow) || !db.ReadAllDefectsIntoDefectList(&defects, &workflow) ||
        !change(workflow, defects))
        return false;
    // The list counts from 1, so the last index is GetCount() itself. Defects that change did not
    // touch are saved too; an empty list saves nothing and still succeeds. A result of -1 is the
    // failure value of a save.
    for (int32_t i = 1; i <= defects.GetCount(); ++i)
        if (db.SaveDefectRecord(defects.GetDefect(i), false) == -1) return false;
    return true;
}

}  // namespace

bool AddReleaseNoteEvents(const std::string& projectFolder, const std::vector<std::string>& versions,
                          std::string* why, const std::vector<std::string>& extras) {
    return EditProjectDatabase(projectFolder, why, "cannot add the release notes events", [&](CAmbrixDatabase& db) {
        return ChangeDefects(db, [&](CDefectWorkflow& workflow, CDefectList& defects) {
            const CEventDefinitionList* events = workflow.GetEvents();
            const CEventDefinition* notes = nullptr;
            // Having notes == nullptr in the condition ends the loop at the first kind whose
            // m_EvtIncRel is set. A workflow without an event list skips the loop and fails at the
            // check below.
            for (int32_t i = 1; events != nullptr && i <= events->GetCount() && notes == nullptr; ++i)
                if (events->GetEvent(i)->m_EvtIncRel != 0) notes = events->GetEvent(i);
            // Equal counts are what keep versions[i - 1] in range further down. With three defects
            // and two versions the call fails here, before any event is made.
            if (notes == nullptr || defects.GetCount() != static_cast<int32_t>(versions.size())) return false;
            for (int32_t i = 1; i <= defects.GetCount(); ++i) {
                auto* event = new CDefectEvent();
                event->m_definitionId = notes->GetRecordId();
                event->m_byUser = 1;
                event->m_date.SetToday();
                event->m_releaseText.Assign(versions[static_cast<size_t>(i - 1)].c_str());
                // The defect index counts from 1 and the vectors from 0. With extras {"", " x"},
                // defect 2 reads "Note of defect 2 x" and defect 3, past the end of extras, just
                // "Note of defect 3".
                const size_t at = static_cast<size_t>(i - 1);
                event->m_notes.Assign(
                    ("Note of defect " + std::to_string(i) + (at < extras.size() ? extras[at] : "")).c_str());
                if (!defects.GetDefect(i)->AddEvent(event, true, &workflow)) return false;
            }
            return true;
        });
    });
}

bool AddDefectHistory(const std::string& projectFolder, const std::vector<DefectHistoryEntry>& entries,
                      std::string* why) {
    return EditProjectDatabase(projectFolder, why, "cannot add the defects' history", [&](CAmbrixDatabase& db) {
        return ChangeDefects(db, [&](CDefectWorkflow&, CDefectList& defects) {
            for (const DefectHistoryEntry& e : entries) {
                // One number out of range, such as 0 or GetCount() + 1, fails the whole call.
                // Entries added before it are dropped as well, because ChangeDefects saves only
                // after this lambda returned true.
                if (e.defect < 1 || e.defect > defects.GetCount()) return false;
                auto* entry = new CDefectHistoryEvent();
                entry->m_recordId = -1;
                entry->m_userId = 1;
                entry->m_date.SetDateTime(e.year, e.month, e.day, 12, 0, 0);
                entry->m_text.Assign(e.text.c_str());
                defects.GetDefect(e.defect)->AddHistoryEvent(entry);
            }
            return true;
        });
    });
}

bool AddEmailTemplates(const std::string& projectFolder, CEmailTemplateList& templates, bool firstNotifies,
                       std::string* why) {
    return EditProjectDatabase(projectFolder, why, "cannot store the e-mail templates", [&](CAmbrixDatabase& db) {
        CAXDbOptions options;
        // The templates are saved first so that the record id read below is the stored one. The
        // options are read in full because they are written back in full, with just the one field
        // changed.
        if (!db.SaveEmailTemplates(&templates, nullptr) || !db.ReadAXDbOptions(options)) return false;
        // An empty list has no first template to point at, so the options stay unwritten even with
        // firstNotifies.
        if (!firstNotifies || templates.GetCount() == 0) return true;
        options.m_notificationTemplateId = templates.GetTemplate(1)->m_recordId;
        return db.SaveAXDbOptions(options);
    });
}

bool GiveEventsIcons(const std::string& projectFolder, const std::string& bitmapFile, std::string* why) {
    return EditProjectDatabase(projectFolder, why, "giving the events pictures failed", [&](CAmbrixDatabase& db) {
        CDefectWorkflowEditObj workflow;
        if (!db.ReadWorkflowDefinition(workflow)) return false;
        CEventDefinitionList* events = workflow.GetEvents();
        for (int32_t i = 1; events != nullptr && i <= events->GetCount(); ++i) {
            CEventDefinition* event = events->GetEvent(i);
            // The bitmap is loaded afresh into each event. A file that cannot be loaded ends the
            // edit before SaveWorkflowDefinition, so no event gets a stored picture.
            if (event == nullptr || !event->m_EventIcon.LoadFromFile(bitmapFile.c_str())) return false;
            event->m_IncEvtIcon = 1;
        }
        return db.SaveWorkflowDefinition(workflow);
    });
}

bool AddFilter(const std::string& projectFolder, CFilter& filter, std::string* why) {
    return EditProjectDatabase(projectFolder, why, "cannot store the filter", [&](CAmbrixDatabase& db) {
        // The caller's filter takes the result whatever it is, so after a failure its m_recordId
        // holds the value that reported it; just ids above 0 count as success.
        filter.m_recordId = db.SaveFilterRecord(&filter);
        return filter.m_recordId > 0;
    });
}

bool AddDefectCustomFields(const std::string& projectFolder, int mainWindowCount, std::string* why) {
    return EditProjectDatabase(projectFolder, why, "cannot add the custom fields", [&](CAmbrixDatabase& db) {
        CAXFieldDefinitionList added;
        auto* module = new CAXFieldDefinition();
        // Field ids and positions run in step, +1 to +3 and 1 to 3, which gives the order that
        // mainWindowCount counts from. With 1, Module is on the main page and the other two are
        // not.
        module->m_EntityType = kRecordKindDefect;
        module->m_FieldID = kFirstCustomFieldId + 1;
        module->m_FieldType = kFieldTypeEditBox;
        module->m_FieldOpts = 0;
        module->m_MaxSize = 64;
        module->m_Position = 1;
        module->m_ShortName = "Module";
        module->m_LongName = "Module";
        added.AddItem(module);
        auto* colour = new CAXFieldDefinition();
        colour->m_EntityType = kRecordKindDefect;
        colour->m_FieldID = kFirstCustomFieldId + 2;
        colour->m_FieldType = kFieldTypePopup;
        colour->m_Position = 2;
        colour->m_ShortName = "Colour";
        colour->m_LongName = "Colour";
        colour->AddValue(new CFieldItemName(-1, "red", 1));
        colour->AddValue(new CFieldItemName(-1, "blue", 2));
        added.AddItem(colour);
        auto* build = new CAXFieldDefinition();
        build->m_EntityType = kRecordKindDefect;
        build->m_FieldID = kFirstCustomFieldId + 3;
        build->m_FieldType = kFieldTypeEditBox;
        build->m_FieldOpts = 0;
        build->m_MaxSize = 64;
        build->m_Position = 3;
        build->m_ShortName = "Build";
        build->m_LongName = "Build";
        added.AddItem(build);
        return db.SaveCustomFieldDefsList(kRecordKindDefect, &added, mainWindowCount, 1 | 16, nullptr);
    });
}

bool AddTypedDefectCustomFields(const std::string& projectFolder, int mainWindowCount, std::string* why) {
    return EditProjectDatabase(projectFolder, why, "cannot add the custom fields", [&](CAmbrixDatabase& db) {
        // The order of the rows decides id and position, so moving a row changes which fields
        // mainWindowCount covers.
        const struct {
            const char* name;
            int16_t type;
            int32_t format;
        } fields[] = {{"Count", kFieldTypeEditBox, kFieldOptsInteger},
                      {"Cost", kFieldTypeEditBox, kFieldOptsDecimal},
                      {"Due", kFieldTypeDate, 0},
                      {"Done", kFieldTypeCheckBox, 0}};
        CAXFieldDefinitionList added;
        int16_t position = 0;
        for (const auto& f : fields) {
            auto* field = new CAXFieldDefinition();
            field->m_EntityType = kRecordKindDefect;
            // The increment happens here, and m_Position below relies on it. For Cost, position
            // goes from 1 to 2, giving the id kFirstCustomFieldId + 2 and position 2. The first
            // three ids are the same as those AddDefectCustomFields uses.
            field->m_FieldID = static_cast<int16_t>(kFirstCustomFieldId + ++position);
            field->m_FieldType = f.type;
            field->m_FieldOpts = f.format;
            // Edit boxes hold up to 20, while the date and the check box get 0.
            field->m_MaxSize = f.type == kFieldTypeEditBox ? 20 : 0;
            field->m_Position = position;
            field->m_ShortName = f.name;
            field->m_LongName = f.name;
            field->ApplyDefaultRules();
            added.AddItem(field);
        }
        return db.SaveCustomFieldDefsList(kRecordKindDefect, &added, mainWindowCount, 1 | 16, nullptr);
    });
}

bool AddFirstEventField(const std::string& projectFolder, const std::string& name, const std::string& code,
                        std::string* why) {
    return EditProjectDatabase(projectFolder, why, "cannot store the field", [&](CAmbrixDatabase& db) {
        CDefectWorkflowEditObj workflow;
        if (!db.ReadWorkflowDefinition(workflow)) return false;
        // The workflow is read just to learn the first event's record id and is not saved again.
        const CEventDefinition* event =
            workflow.GetEvents() != nullptr ? workflow.GetEvents()->GetEvent(1) : nullptr;
        if (event == nullptr) return false;
        CAXFieldDefinitionList fields;
        auto* field = new CAXFieldDefinition();
        field->m_EntityType = kRecordKindDefect;
        // Ties the field to this one event; the defect fields above leave m_EntityRID unset.
        field->m_EntityRID = event->m_recordId;
        field->m_FieldID = 301;
        field->m_FieldType = kFieldTypeEditBox;
        field->m_MaxSize = 64;
        field->m_ShortName = name.c_str();
        field->m_LongName = name.c_str();
        field->m_FieldCode = code.c_str();
        fields.AddItem(field);
        return db.SaveCustomFieldDefsList(kRecordKindDefect, &fields, -1, 1 | 16, nullptr);
    });
}

}  // namespace ax::testing
