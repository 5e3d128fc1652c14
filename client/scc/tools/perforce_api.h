// CAXPerforceApi: Perforce's command-line client "p4" for what its SCC-API
// module cannot do: list the depots' folders and files for the attach tree,
// tell binary files, map a depot path to the local file, read a file's head
// revision and changelist, force a sync and test the connection. p4 is found
// through the machine key "Software\Perforce\environment", value
// "P4INSTROOT" (its folder); it takes server, user, client and password from
// its own environment and settings, so no command carries a password.
//
// A command succeeds when p4 ends with exit code 0 and writes nothing to its
// error output; otherwise CheckToolResult classifies the error text (32 no
// such file, 35 not under the client's root, 120 a Perforce error). Without
// p4 where the registry says, the wrapper says once in the process which
// program is missing and where it was looked for, and its commands then
// fail without a message.
// Thread rule: the user-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/scc/tools/provider_api.h"

class CAXPerforceApi;

extern const char kPerforceKey[];  // "Software\Perforce\environment"

class CSCCPerforceDataParser : public CSCCProviderDataParser {
public:
    CSCCPerforceDataParser(std::vector<std::string> toolCommand, CAXSCCProviderApi* owner);

    // "fstat" of the path: each requested field (may be null) from its tag;
    // true when p4 answered with output.
    virtual bool GetFileStatus(const CAXString& path, CAXString* depotFile, CAXString* clientFile,
                               CAXString* headAction, CAXString* headType, CAXString* headTime);
    // "info": user name, client name, client host, client root ("null" gives
    // empty), current directory, client address, server address, server root,
    // server date, server version, server license (each may be null).
    virtual bool GetInfo(CAXString* userName, CAXString* clientName, CAXString* clientHost, CAXString* clientRoot,
                         CAXString* currentDirectory, CAXString* clientAddress, CAXString* serverAddress,
                         CAXString* serverRoot, CAXString* serverDate, CAXString* serverVersion,
                         CAXString* serverLicense);
    // "depots": the depot names in order.
    bool ListDepots(CAXStringList& depots);
    // -1 none, 0 the default changelist, else the changelist of an opened file.
    int32_t GetChangeNumber(const CAXString& path);
    // The head revision, 0 when none.
    int32_t GetHeadRevision(const CAXString& path);

protected:
    bool Fstat(const CAXString& path, std::string* text);
};

// "files" of one root: "//..." in retrieve mode 0, "<root>/*.*" in mode 1.
class CSCCIPerforceFileListParser : public CSCCPerforceDataParser {
public:
    using CSCCPerforceDataParser::CSCCPerforceDataParser;
    // args: the root alone.
    bool RunTool(const std::vector<std::string>& args, SccToolRun* run) override;
    // Lists every root in order, stopping at the first that fails.
    bool ListFilesOfRoots(const std::vector<std::string>& roots, CSCCSourceFileList& files);
    // Each "path#rev - action ..." line whose action is not "delete".
    bool ParseFileList(const SccToolRun& run, CSCCSourceFileList& files);
};

// "dirs" of one folder: "//*" for none, "<path>*" after "//" or a final
// "/", "<path>/*" otherwise.
class CSCCIPerforceDirectoryListParser : public CSCCPerforceDataParser {
public:
    using CSCCPerforceDataParser::CSCCPerforceDataParser;
    // args: the folder alone.
    bool RunTool(const std::vector<std::string>& args, SccToolRun* run) override;
};

class CAXPerforceApi : public CAXSCCProviderApi {
public:
    // Runs "info" and "depots" when p4 is there.
    CAXPerforceApi();
    ~CAXPerforceApi() override;

    // p4 in the folder the registry names; empty when Perforce is not installed.
    static std::string GetToolPath();

    bool KeepsErrorsApart() const override { return true; }
    bool IsBinaryFile(const CAXString& path) override;
    // The file's client (local) path; empty when p4 reports none.
    void LookupWorkingFolder(const CAXString* projectPath, CAXString& folder, int32_t unused = 0) override;
    bool ListProjects(const CAXString&, CAXStringList&, SCCIResult*) override { return false; }
    // Mode 0: every file of the depots; mode 1: none (the tree is filled
    // folder by folder).
    bool ListFiles(const CAXString& projectPath, CSCCSourceFileList& files, SCCIResult* result) override;
    // The folder's sub-folders.
    bool ListProjectTree(const CAXString& projectPath, CAXStringList& folders, SCCIResult* result) override;
    bool GetFileRevision(const CAXString& path, CAXString& revision) override;
    // "clients"; true when the result code stays 0.
    bool TestConnection(SCCIResult* result) override;
    // "sync -f" of the file; true when p4 ended with exit code 0.
    bool ForceSync(const CAXString& path);
    int32_t GetChangeNumber(const CAXString& path);
    // False with the error in the result unless the run succeeded.
    bool CheckToolResult(const SccToolRun& run, SCCIResult* result);

    CSCCPerforceDataParser* GetParser() const { return m_parser.get(); }
    const std::vector<std::string>& GetDepotNames() const { return m_depotNames; }
    const CAXString& GetUserName() const { return m_userName; }
    const CAXString& GetClientName() const { return m_clientName; }
    const CAXString& GetClientRoot() const { return m_clientRoot; }

private:
    // Whether p4 is where the registry says (said once when it is not).
    bool FindTool();
    bool RunListCommand(CSCCProviderDataParser& parser, const CAXString& path, CAXStringList& list,
                        SCCIResult* result);

    std::unique_ptr<CSCCPerforceDataParser> m_parser;
    std::vector<std::string> m_depotNames;
    CAXString m_userName;
    CAXString m_clientName;
    CAXString m_clientRoot;
};
