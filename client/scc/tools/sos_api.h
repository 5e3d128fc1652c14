// CAXSosApi: SourceOffSite through its command-line client "soscmd": list
// databases, projects and files, get, check out, check in, undo a check-out,
// read a file's version, locker and history. The client is found through the
// machine key "Software\SourceOffSite\SourceOffSite", value "SCCServerPath"
// (a file in the client's folder; "soscmd" lies beside it).
//
// Every command carries the server, user name, password and database;
// soscmd takes the password only on its command line, so it is visible in
// the process list while soscmd runs; messages show it as asterisks.
// soscmd reports errors inside its output: CheckOutput recognises its texts
// and status numbers; a non-zero exit code with no text it knows is result
// code 118 with soscmd's output. The SourceOffSite client's working-folder
// cache (servers/<host>/index.sos and the file it names) gives each
// project's local working folder.
// Thread rule: the user-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/scc/tools/provider_api.h"

class CSCCSosDataParser : public CSCCProviderDataParser {
public:
    CSCCSosDataParser(std::vector<std::string> toolCommand, CAXSCCProviderApi* owner);

    // Runs the tool; the output when it ran to its end, with *ran and the
    // exit code.
    CAXString RunToolWithErrorScan(const std::vector<std::string>& args, bool* ran, int* exitCode);
    // The text of the working-folder cache of a database on a host: false
    // when the host or database is empty or the files cannot be read.
    bool ReadWorkingFolderCache(const CAXString& host, const CAXString& database, const CAXString& cacheFolder,
                                CAXString& text);
    // The working folder of a "$/" project in the cache text; false when none.
    bool FindWorkingFolder(const CAXString& cache, const CAXString& projectPath, CAXString& folder) const;
    // "Version:" and "Locked By:" of a GetFileInfo output; false for an empty text.
    bool ParseFileInfo(const CAXString& text, CAXString* version, CAXString* lockedBy) const;
    // Every fourth line from the first, trimmed and not empty, as prefix + line.
    void ReadFileList(const CAXString& text, const CAXString& prefix, CSCCSourceFileList& files) const;
    // The argument after "-password" shows as asterisks.
    std::string DisplayText(const std::vector<std::string>& argv) const override;
};

class CAXSosApi : public CAXSCCProviderApiWithFileOperations {
public:
    // server: host and port joined by a colon; database on that server.
    CAXSosApi(const CAXString& server, const CAXString& database, const CAXString& extra, const CAXString& userName,
              const CAXString& password);
    ~CAXSosApi() override;

    // Sets the client folder and the tool; both stay empty without an installation.
    void FindSoscmdPath();

    void LookupWorkingFolder(const CAXString* projectPath, CAXString& folder, int32_t unused = 0) override;
    // The project tree of "$/".
    bool ListProjects(const CAXString& projectPath, CAXStringList& projects, SCCIResult* result) override;
    // "GetFileList" of the project: its files as "$/project/name".
    bool ListFiles(const CAXString& projectPath, CSCCSourceFileList& files, SCCIResult* result) override;
    // "GetProjectTree": every project below the path as a full "$/" path;
    // then the working folders from the client's cache.
    bool ListProjectTree(const CAXString& projectPath, CAXStringList& projects, SCCIResult* result) override;
    bool GetFileRevision(const CAXString& path, CAXString& revision) override;
    bool GetFile(const CAXString& path, const CAXString& workingFolder, SCCIResult* result) override;
    bool CheckoutFile(const CAXString& path, const CAXString& workingFolder, SCCIResult* result) override;
    bool CheckinFile(const CAXString& path, const CAXString& workingFolder, const CAXString& comment,
                     CAXString& text, SCCIResult* result) override;
    // A check-out that cannot be undone because the working folder is missing
    // (code 117) stays a failure; the file is then fetched again into the
    // project's working folder when one is known.
    bool UndoCheckoutFile(const CAXString& path, SCCIResult* result) override;
    bool GetLockedBy(const CAXString& path, CAXString& user, int32_t unused = 0) override;
    bool GetFileHistory(const CAXString& path, CAXStringList& revisions, CAXStringList& users,
                        CAXStringList& dates, CAXStringList& unused, CAXStringList& comments,
                        SCCIResult* result) override;
    virtual bool GetDatabases(const CAXString& server, CAXStringList& databases, SCCIResult* result);

    // False for an error text of soscmd, with the result filled.
    bool CheckOutput(const CAXString& text, SCCIResult* result) const;
    static void MapServerError(int32_t status, const CAXString& message, SCCIResult* result);
    // The full "$/" paths of a GetProjectTree output.
    static bool ParseProjectTree(const CAXString& text, CAXStringList& projects);

    // The connection data; the controller stores them again before it opens
    // the project.
    CAXString m_server;
    CAXString m_database;
    CAXString m_extra;
    CAXString m_userName;
    CAXString m_password;
    CAXString m_clientFolder;
    bool m_cacheUnusable = true;
    CSCCSosDataParser* GetParser() const { return m_parser.get(); }

private:
    std::vector<std::string> ConnectionOptions() const;
    std::vector<std::string> FileOptions(const std::string& name, const CAXString& workingFolder) const;
    // Runs a command and judges its output; the output through *text.
    bool RunAndCheck(const std::vector<std::string>& args, SCCIResult* result, std::string* text);
    bool RunFileCommand(const char* command, const CAXString& path, const CAXString& workingFolder,
                        const char* log, SCCIResult* result);
    bool FileInfo(const CAXString& path, bool check, CAXString* version, CAXString* lockedBy);

    std::unique_ptr<CSCCSosDataParser> m_parser;
};
