// CAXPVCSApi: PVCS's command-line tool "pcli" for what its SCC-API module
// cannot tell the client: the project tree with each project's working
// folder, a project's files and its sub-projects. The tool is found through
// the machine key "Software\PVCS\PVCS Version Manager\<first sub key>",
// value "PathString" (the folder of pcli).
//
// Every command carries the user's identity ("-id" user ":" password) and the
// project database ("-pr" database). pcli takes the password only on its
// command line, so it is visible in the process list while pcli runs; every
// message shows the identity as asterisks. Output holding "[Error]" (or a
// non-zero exit code) is result code 119 with pcli's second output line as
// the message.
// Thread rule: the user-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/scc/tools/provider_api.h"

class CSCCPVCSDataParser : public CSCCProviderDataParser {
public:
    // The tool found by FindPcliPath; no owning wrapper (output and errors joined).
    CSCCPVCSDataParser();

    // The output of a command run with the identity and project database
    // options; code 119 in the result when it reports an error (or ended
    // with a non-zero code). *ran is false when the tool did not run to its end.
    CAXString RunToolWithErrorScan(const std::vector<std::string>& args, SCCIResult* result, bool* ran);
    // "list ... -tProject -caProject:WorkPath -l -z": project paths into the
    // list and their working folders into the wrapper's map (existing
    // entries stay). False on an error.
    bool ListProjectsWithWorkPaths(const CAXString& path, CAXSCCProviderApi& folders, CAXStringList& projects,
                                   SCCIResult* result);
    // "lvf ... -l -z": the project's files.
    bool ListProjectFiles(const CAXString& path, CSCCSourceFileList& files, SCCIResult* result);
    // The identity argument shows as -id"****".
    std::string DisplayText(const std::vector<std::string>& argv) const override;

    // "-id" user ":" password, and "-pr" database (each one argument).
    std::string m_identityOption;
    std::string m_projectDatabaseOption;
};

class CAXPVCSApi : public CAXSCCProviderApi {
public:
    CAXPVCSApi(const CAXString& projectText, const CAXString& projectName, const CAXString& userName,
               const CAXString& password);
    ~CAXPVCSApi() override;

    // The quoted path of pcli from the registry; empty when PVCS is not installed.
    static std::string FindPcliPath();

    // The path with a "/" in front and without one final "/", then the map.
    void LookupWorkingFolder(const CAXString* projectPath, CAXString& folder, int32_t unused = 0) override;
    bool ListProjects(const CAXString& projectPath, CAXStringList& projects, SCCIResult* result) override;
    bool ListFiles(const CAXString& projectPath, CSCCSourceFileList& files, SCCIResult* result) override;
    // "list ... -tProject path/*": the sub-projects as pcli prints them.
    bool ListProjectTree(const CAXString& projectPath, CAXStringList& projects, SCCIResult* result) override;

    // The database is the part of the text between its second and third "?"
    // (before the only one when there is one; after the second when there
    // are exactly two; the whole text without any).
    void SetProjectDatabase(const CAXString& projectText);
    void SetUserName(const CAXString& userName);
    void SetPassword(const CAXString& password);
    const CAXString& GetProjectDatabase() const { return m_projectDatabase; }
    CSCCPVCSDataParser* GetParser() const { return m_parser.get(); }

private:
    void RebuildIdentity();

    std::unique_ptr<CSCCPVCSDataParser> m_parser;
    CAXString m_projectDatabase;
    CAXString m_projectName;
    CAXString m_userName;
    CAXString m_password;
};
