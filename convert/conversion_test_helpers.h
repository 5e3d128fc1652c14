// Helpers of the conversion's tests and benchmark: a conversion host that
// records what a conversion says and answers the user merge's questions as
// a script says, and the steps of one conversion of an old folder into a new
// one (reader, new database, driver, attachments). Failures are results.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "convert/conversion_db.h"
#include "convert/conversion_log.h"
#include "convert/user_merge.h"
#include "convert/old_readers.h"
#include "directory/server/ds_db.h"
#include "model/defect_workflow.h"
#include "model/person.h"
#include "server/db/project/project_database.h"
#include "testing/folder_snapshot.h"

namespace ax::testing {

class RecordingConversionHost : public CConversionHost {
public:
    void AddLogLine(int32_t severity, const char* line, int32_t, const char*, const char*) override {
        lines.push_back(line);
        severities.push_back(severity);
    }
    void SetProgressText(const char* text) override {
        ++progressCount;
        lastProgress = text;
        if (onProgress) onProgress(lastProgress);
    }
    void ProcessPendingEvents() override {
        if (onPendingEvents) onPendingEvents();
    }
    // Conflicts: every unresolved one accepted as is (a last name/e-mail
    // conflict) or merged with mergeAction (the others), unless cancel is set.
    int32_t ResolveUserConflicts(CNVUserConflictManager& manager, CNVUserList& output) override {
        ++conflictDialogs;
        if (cancel) return 0;
        for (int32_t i = 1; i <= manager.GetItemCount(); ++i) {
            CNVUserConflictItem* item = manager.GetItem(i);
            if (!item->m_visible || item->m_state != kResolutionNone) continue;
            if (item->m_kind == kConflictLastNameEmail) {
                item->m_state = kResolutionAcceptAsIs;
            } else {
                item->m_state = kResolutionMerged;
                item->m_mergeAction = mergeAction;
            }
        }
        return manager.MergeUsers(output, mergeAction) ? 1 : 0;
    }
    int32_t SelectMergeAction(int32_t& action, uint8_t& applyToAll) override {
        ++mergeActionDialogs;
        if (cancel) return 0;
        action = mergeAction;
        applyToAll = rememberAction ? 1 : 0;
        return 1;
    }

    bool SelectDirectoryDatabaseFolder(const std::string& proposed, std::string& chosen) override {
        proposedDirectory = proposed;
        ++directoryQuestions;
        chosen = chosenDirectory;
        return !chosenDirectory.empty();
    }
    void ShowMessage(const char* caption, const char* text) override {
        messages.push_back(std::string(caption) + ": " + text);
    }

    // Every line that holds the text.
    bool Logged(const std::string& text) const {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    std::string AllLines() const {
        std::string all;
        for (const std::string& line : lines) all += line;
        return all;
    }

    std::vector<std::string> lines;
    std::vector<int32_t> severities;
    int progressCount = 0;
    std::string lastProgress;
    int conflictDialogs = 0;
    int mergeActionDialogs = 0;
    bool cancel = false;
    int32_t mergeAction = kMergeFillEmptyDirectoryFields;
    bool rememberAction = false;
    // The directory database folder the user "chooses" (empty: declines).
    std::string chosenDirectory;
    std::string proposedDirectory;
    int directoryQuestions = 0;
    std::vector<std::string> messages;
    // Called with each progress text, and where the conversion lets window events run.
    std::function<void(const std::string&)> onProgress;
    std::function<void()> onPendingEvents;
};

// The steps of a conversion of an old folder into a new folder, run one by
// one (the conversion run, converter.h, does them all in one call) so that a
// test can tell where it stopped. The users are merged into the directory
// database in directoryFolder (none: no directory). The reader is the one
// given, else one of the format; what went wrong is in the host's lines.
struct ConversionOutcome {
    bool opened = false;     // the reader initialised and opened the old tables
    bool created = false;    // the new database was made and opened
    bool converted = false;  // every step succeeded
    bool attachments = false;
};

inline ConversionOutcome ConvertOldProject(const std::string& oldFolder, const std::string& newFolder,
                                           const std::string& directoryFolder, RecordingConversionHost& host,
                                           COldFormatReader* reader = nullptr, int32_t format = 5) {
    ConversionOutcome outcome;
    CRunningConversion running(&host);
    std::unique_ptr<COldFormatReader> own;
    if (reader == nullptr) {
        own = MakeOldFormatReader(format);
        reader = own.get();
    }
    if (!reader->Initialize(oldFolder.c_str()) || !reader->OpenDatabaseTables()) {
        reader->CloseDatabaseTables();
        reader->UnitializeDatabaseTables();
        return outcome;
    }
    outcome.opened = true;
    CConversionDbOptions options;
    reader->GetAmbrixDbOptions(options);
    {
        CConversionDbBuilder builder;
        outcome.created =
            builder.CreateDatabaseForConversionWithWorkflow(newFolder.c_str(), reader->GetVersion(), &options) == 0;
    }
    std::unique_ptr<CDirectoryServerDB> directory;
    if (!directoryFolder.empty()) {
        directory = std::make_unique<CDirectoryServerDB>();
        if (!directory->Initialize(directoryFolder.c_str(), false, true)) outcome.created = false;
    }
    CConversionAmbrixDatabase newDb;
    bool repair = false;
    if (outcome.created) outcome.created = newDb.InitializeForConversion(newFolder.c_str()) &&
                                            newDb.OpenDatabaseTables(&repair);
    if (outcome.created) {
        outcome.converted = reader->ConvertDatabase(newDb, directory.get(), &host);
        if (outcome.converted && directory) outcome.converted = reader->SaveMergedDirectoryUsers(*directory);
        if (outcome.converted) outcome.attachments = reader->CopyAllAttachmentsToNewFolder(newDb);
    }
    newDb.CloseDatabaseTables();
    newDb.UnitializeDatabaseTables();
    reader->CloseDatabaseTables();
    reader->UnitializeDatabaseTables();
    if (directory) {
        directory->CloseDatabaseTables();
        directory->UnitializeDatabaseTables();
    }
    return outcome;
}

// The new database opened the way the server opens a project, with its workflow.
class OpenedProject {
public:
    explicit OpenedProject(const std::string& folder) {
        int32_t status = 0;
        bool repair = false;
        ok = db.Initialize(folder.c_str(), &status, true) && db.OpenDatabaseTables(&repair);
        if (ok) db.ReadWorkflowDefinition(workflow);
    }
    ~OpenedProject() {
        db.CloseDatabaseTables();
        db.UnitializeDatabaseTables();
    }
    int32_t StateId(const char* name) const {
        const CStateDefinition* state = workflow.GetStates()->FindByName(CAXString(name));
        return state != nullptr ? state->m_recordId : -1;
    }
    int32_t EventId(const char* name) const {
        const CEventDefinition* event = workflow.GetEvents()->FindByName(CAXString(name));
        return event != nullptr ? event->m_recordId : -1;
    }
    CAmbrixDatabase db;
    CDefectWorkflow workflow;
    bool ok = false;
};

}  // namespace ax::testing
