// The conversion run: one call converts a project database of an old format
// (2.0u, 3.0e, 4.0 or 5.0, told by its OWNERLCK version text) into the
// current format, either into a new folder or in place. Everything the run
// says goes to the host (conversion_log.h) as log lines with a severity and
// as progress texts; the host also answers the user merge's questions and,
// when the caller names no directory database, which one to use.
//
// In place, the new database is built in a temporary folder inside the
// database folder and takes the place of the old tables only once every
// step succeeded; the old table files then lie in a backup folder there
// ("old", "old1" ...). A run that fails at any point leaves the database
// folder as it found it, and one that ended without finishing (the process
// was killed) is rolled back by the next run on that folder, or by
// RecoverInterruptedConversion (in_place_switch.h tells how). Out of place
// the old folder is only read, and a failed run removes what it wrote into
// the output folder, so that no half-made database passes for a converted
// one; from before its first table to its last step the output folder holds
// the mark of an unfinished conversion (kConversionUnfinishedName), so that
// the server and the tools refuse what a run killed at any point leaves
// there. An input folder with such a mark, or with the journal of a run in
// place, is refused too. A run fails when a table of the new database
// cannot be written whole (a full disk): a commit is durable once its
// transaction log is, so such a table would need the repair from that log;
// no such table is ever declared converted, and a run that found the disk
// full says so, wherever it found it.
//
// A converter may convert several databases one after another: the merge
// action of the users and whether the user chose to keep it carry over from
// one run to the next. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_string.h"

class CConversionAmbrixDatabase;
class CConversionDbOptions;
class CConversionHost;
class CDirectoryServerDB;
class COldFormatReader;

// The registry key and value that name the directory server's data folder,
// whose "DirectoryServDb" database the run proposes when the caller names none.
inline constexpr const char* kDirectoryServerRegistryKey = "Software\\Norvane Software\\Directory Server";
inline constexpr const char* kDirectoryServerFolderValue = "Directory";
// The user directory database below the folder those settings name
// ("FOLDER/DirectoryServDb/"); empty when they name none.
std::string RegisteredDirectoryDatabaseFolder();

class CProDbConverter {
public:
    CProDbConverter();
    virtual ~CProDbConverter();
    CProDbConverter(const CProDbConverter&) = delete;
    CProDbConverter& operator=(const CProDbConverter&) = delete;

    // Converts the old database in inputFolder: into outputFolder (which
    // must not hold a database) or, with inPlace, into inputFolder itself,
    // backupFolder then receiving the folder of the old table files (empty
    // out of place or when the run failed). directoryFolder names the user
    // directory database that the converted users join; when it is empty the
    // host chooses one and the choice is written back, so that a caller
    // converting several databases passes it on. True when every step
    // succeeded.
    bool PerformConversion(const char* inputFolder, const char* outputFolder, bool inPlace, CAXString& backupFolder,
                           CAXString& directoryFolder, CConversionHost* host);

    // Rolls back an in-place conversion of the folder that ended unfinished
    // (its journal is there): true when the folder holds its old files again
    // or there was nothing to undo; false (logged to the host) when a file
    // could not be moved back.
    static bool RecoverInterruptedConversion(const char* databaseFolder, CConversionHost* host);

    // The steps of a run, each logging why it failed.
    // Creates the reader of the folder's version; false when it has none.
    bool DetermineVersionOfDatabaseFormat(const char* folder);
    bool CreateAXProDatabase(const char* folder, int32_t version, const CConversionDbOptions& oldOptions);
    bool InitializeDirectoryDatabase(CAXString& folder, int32_t version);

    // The user merge's choice, carried from one run to the next.
    int32_t m_mergeAction = 0;
    uint8_t m_mergeActionRemembered = 0;

private:
    // The run's steps from the version on; the objects are cleaned up by the caller.
    bool Convert(bool inPlace, CAXString& backupFolder, CAXString& directoryFolder, bool& directoryInitialized);
    void CleanUp(bool directoryInitialized);
    // Out of place, before the new database's first file: makes the output
    // folder when missing (not its parents) and marks it unfinished. True
    // when marked, or when the folder holds files the builder refuses
    // anyway; false (logged) when the mark cannot be written or the folder
    // holds an unfinished conversion already.
    bool MarkOutputUnfinished();
    // True when the output folder holds no mark of an unfinished
    // conversion; false (logged) when it does.
    bool OutputFreeOfUnfinishedConversion();
    // The users the run merged into the directory, written and closed;
    // false (logged) when they are not all on the disk.
    bool SaveDirectoryUsers();
    // Whether the output folder holds a file of a current-format table.
    bool OutputHoldsDatabase() const;
    // The run's last step: removes the mark, durably. False (logged) when it stays.
    bool RemoveOutputMark();

    std::unique_ptr<COldFormatReader> m_reader;
    std::unique_ptr<CConversionAmbrixDatabase> m_newDb;
    std::unique_ptr<CDirectoryServerDB> m_directory;
    CConversionHost* m_host = nullptr;
    std::string m_inputFolder;
    std::string m_outputFolder;
    bool m_outputCreated = false;  // the run made (part of) a new database in the output folder
    bool m_outOfRoom = false;      // a write of the run found the disk full
    std::string m_outputMark;      // the mark the run wrote (out of place), while it is there
    bool m_outputFolderMade = false;  // the run made the output folder for the mark
    std::string m_directoryFolder;    // the directory database folder as the run opened it
    std::vector<std::string> m_addedDirectoryUsers;  // out of place: the users the run added to it
    std::unique_ptr<class CInPlaceSwitch> m_switch;
};
