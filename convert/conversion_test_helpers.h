// Helpers of the conversion's tests and benchmark: a conversion host that
// records what a conversion says and answers the user merge's questions as
// a script says, and the steps of one conversion of an old folder into a new
// one (reader, new database, driver, attachments). Failures are results.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "convert/conversion_db.h"
#include "convert/conversion_log.h"
#include "convert/user_merge.h"
#include "convert/ver50_db.h"
#include "directory/server/ds_db.h"
#include "model/person.h"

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
};

// One conversion of a version 5.0 folder into a new folder, the users merged
// into the directory database in directoryFolder (none: no directory). The
// steps of a conversion run out of place; what went wrong is in the host's lines.
struct ConversionOutcome {
    bool opened = false;     // the reader initialised and opened the old tables
    bool created = false;    // the new database was made and opened
    bool converted = false;  // every step succeeded
    bool attachments = false;
};

inline ConversionOutcome ConvertVersion50(const std::string& oldFolder, const std::string& newFolder,
                                          const std::string& directoryFolder, RecordingConversionHost& host,
                                          CVer50AmbrixProDB* reader = nullptr) {
    ConversionOutcome outcome;
    CRunningConversion running(&host);
    std::unique_ptr<CVer50AmbrixProDB> own;
    if (reader == nullptr) {
        own = std::make_unique<CVer50AmbrixProDB>();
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

}  // namespace ax::testing
