// CAXCvsApi: CVS through its command-line client "cvs" (found through PATH):
// list a working folder's files, get, commit, history, head revision,
// whether a working file differs, and whether the repository answers.
//
// The repository root is the CVSROOT text: a local path or a pserver root
// (":pserver:user@host:/path"). It always reaches cvs with "-d" and never
// carries a password: for a pserver root each operation logs in with "cvs
// login", which reads the password on its standard input and keeps it in a
// password store of mode 0600 in a private folder of the operation
// (CVS_PASSFILE); the command then runs with that store, and "cvs logout"
// and the removal of the folder end the operation. A password written into
// the root itself (user:password@host) is taken out of it the same way.
//
// Every command's exit code decides: code 0 is success; otherwise the error
// output (or the output when there is none) is matched against the known
// CVS error texts into the caller's SCCIResult (code 32, 35, 63, 65, 105-107,
// 110, 122, 123, ...; unknown texts give 122 "CVS error encountered: ...").
// Paths given to the operations are local paths in a working copy, where a
// "\" is a character of a name; they reach cvs as they stand. An operation
// on a file below a working folder names it to cvs by its path below that
// folder (code 33 when it does not lie below it), and a commit that cvs
// reports for any other file than the one chosen fails with code 122.
// Thread rule: the user-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/scc/tools/provider_api.h"

namespace ax::platform {
class PrivateFolder;
}

// The files "cvs log" (every revision, with its tags, dates and states)
// run in folder shows as alive where the working copy stands: each file is
// looked at as what it sticks to holds it: its own entry's sticky tag,
// branch or date in its folder's CVS/Entries ("cvs update -r br file",
// "cvs checkout -D date"; an entry without one is on the trunk), else, for
// a file the folder has no entry of, the folder's own (CVS/Tag), else the
// trunk's default branch. A file that has no revision there (a tag that
// does not name it, a date before its first revision), or whose revision
// there is dead, is left out. Paths below folder, as the log gives them.
std::vector<std::string> CvsLiveFiles(const std::string& log, const std::string& folder);

class CSCCCvsDataParser : public CSCCProviderDataParser {
public:
    explicit CSCCCvsDataParser(CAXSCCProviderApi* owner);
    // The revision "status" gives as the repository's of the working file's
    // line (the newest on the branch the working copy is on, else on the
    // trunk): the word after "Repository revision:"; empty when there is
    // none (a file the repository does not hold).
    CAXString ExtractRepositoryRevision(const CAXString& status) const;
};

class CAXCvsApi : public CAXSCCProviderApiWithFileOperations {
public:
    CAXCvsApi(const CAXString& root, const CAXString& userName, const CAXString& password);
    ~CAXCvsApi() override;

    bool KeepsErrorsApart() const override { return true; }
    // CVS keeps no map: always empty.
    void LookupWorkingFolder(const CAXString* projectPath, CAXString& folder, int32_t unused = 0) override;
    bool ListProjects(const CAXString&, CAXStringList&, SCCIResult*) override { return false; }
    // "log" in the working folder: every file alive where the working copy
    // stands (CvsLiveFiles), as the folder, "/" and its name.
    bool ListFiles(const CAXString& folder, CSCCSourceFileList& files, SCCIResult* result) override;
    bool ListProjectTree(const CAXString&, CAXStringList&, SCCIResult*) override { return false; }
    // The newest revision of the working file's line, from "status" of the
    // file (the log's head is the trunk's, not a branch's); true when one
    // was read.
    bool GetFileRevision(const CAXString& path, CAXString& revision) override;
    // "update -C" of the file in the working folder (the file's path below
    // it; code 33 and nothing run when the file lies elsewhere).
    bool GetFile(const CAXString& path, const CAXString& workingFolder, SCCIResult* result) override;
    // CVS has no reserved check-out here: false, nothing run.
    bool CheckoutFile(const CAXString&, const CAXString&, SCCIResult*) override { return false; }
    // "commit -m comment" of the file in the working folder, as GetFile;
    // false with code 122 when cvs reports a commit of another file.
    bool CheckinFile(const CAXString& path, const CAXString& workingFolder, const CAXString& comment,
                     CAXString& text, SCCIResult* result) override;
    bool UndoCheckoutFile(const CAXString&, SCCIResult*) override { return false; }
    // Nobody holds a CVS file: an empty user and true.
    bool GetLockedBy(const CAXString& path, CAXString& user, int32_t unused = 0) override;
    // The revisions, users, dates (as CVS prints them) and comments of "log";
    // the four lists always grow together.
    bool GetFileHistory(const CAXString& path, CAXStringList& revisions, CAXStringList& users,
                        CAXStringList& dates, CAXStringList& unused, CAXStringList& comments,
                        SCCIResult* result) override;
    // A pserver root: the log-in succeeds; a local one: "history" runs.
    virtual bool VerifyRepository(SCCIResult* result);
    // "diff" of the file: true when the working copy differs from its revision.
    virtual bool IsFileModified(const CAXString& path, const CAXString& workingFolder, SCCIResult* result);

    // ------------------------------------------------------------ helpers
    // "-d" and the root without any password.
    std::vector<std::string> BuildRootOption() const;
    // Logs in to a pserver root (nothing to do for a local one); the error,
    // when there is one, goes to the result.
    bool Login(SCCIResult* result);
    // Logs out and removes the operation's password store.
    bool Logout();
    // Judges a finished command; false with the mapped error in the result.
    bool CheckResult(const SccToolRun& run, SCCIResult* result);
    // The row of the known error texts the text matches (0: none).
    static int ContainsKnownError(const std::string& text);
    CSCCCvsDataParser* GetParser() const { return m_parser.get(); }

    // The connection data; the controller stores them again before it opens
    // the project.
    CAXString m_root;
    CAXString m_userName;
    CAXString m_password;

private:
    bool IsPserver() const;
    // The root without a password, and the password the root held.
    std::string RootWithoutPassword(std::string* passwordInRoot) const;
    bool RunInFolder(const std::string& folder, std::vector<std::string> args, SccToolRun* run);
    // Logs in, runs cvs with args and the file's path relative to the
    // working folder, checks the outcome and logs out; false for an empty
    // path or any failure, which result then describes.
    bool RunOnFile(const CAXString& path, const CAXString& workingFolder, std::vector<std::string> args,
                   SCCIResult* result, SccToolRun* finished = nullptr);

    std::unique_ptr<CSCCCvsDataParser> m_parser;
    // The password store of the operation in progress.
    std::unique_ptr<ax::platform::PrivateFolder> m_passwordStore;
};
