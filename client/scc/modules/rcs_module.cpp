// The "ComponentSoftware RCS" provider module (scc_module_api.h) over
// Debian's RCS tools: a project is a folder tree whose files are controlled
// by RCS files (RCS/name,v or name,v beside them); files are named by their
// local paths. Check-out locks a file (co -l), check-in makes a new revision
// (ci) and reports "Checked in new revision R;" with the revision ci made
// (on the file's default branch when it has one), undo unlocks (rcs -u) and
// restores the last revision, the history comes from rlog, one revision per
// kSccMsgHistory text. The project chooser is a folder picker parented to
// the client's window. Locks are held under the user name the client gives
// (empty: the account's login).
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QFileDialog>
#include <QWidget>

#include "client/scc/modules/rcs_files.h"
#include "client/scc/modules/scc_module_api.h"
#include "platform/common/run_process.h"

namespace {

// What the client holds as its opaque context: SccInitialize allocates it and SccUninitialize
// deletes it. SccOpenProject fills the fields and sets open last; the file operations refuse to
// work while open is false.
struct RcsProject {
    bool open = false;
    std::string identity;
    std::string folder;
    SccTextOutProc textOut = nullptr;

    void Say(const std::string& text, int32_t kind) const {
        if (textOut != nullptr && !text.empty()) textOut(text.c_str(), kind);
    }
};

RcsProject* Project(void* context) {
    return static_cast<RcsProject*>(context);
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::pair<std::string, std::string> Split(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// A text that is too long is cut and still ended with a NUL, so a caller that must not lose its
// end checks the length first.
void Fill(char* buffer, size_t size, const std::string& text) {
    std::snprintf(buffer, size, "%s", text.c_str());
}

// Runs an RCS tool on one working file in its folder; the tool's complaint
// goes to the text output when it fails. *said (when given) receives what
// the tool wrote on its standard error.
bool RunOnFile(const RcsProject& project, const std::string& tool, std::vector<std::string> args,
               const std::string& file, std::string* said = nullptr) {
    const auto [folder, name] = Split(file);
    args.push_back(ax::platform::PathArgument(name));
    ax::scc::RcsToolRun run;
    const bool ok = ax::scc::RunRcsTool(tool, args, project.identity, folder, &run) && run.exitCode == 0;
    // When the tool left no error text, a sentence such as "co failed on /p/a.c" takes its place,
    // so a failure does not pass unexplained.
    if (!ok) project.Say(run.errors.empty() ? tool + " failed on " + file : run.errors, kSccMsgError);
    if (said != nullptr) *said = run.errors;
    return ok;
}

// The checks every file operation makes first.
int32_t Prepare(void* context, const char* file, ax::scc::RcsFileInfo* info) {
    // A missing or closed project is reported before the file is looked at. rlog runs anew for
    // each file, so the locks in *info are current, and a failure of ReadRcsInfo is answered as
    // "not controlled". A null name stops here, before the callers make a string of it.
    RcsProject* project = Project(context);
    if (project == nullptr || !project->open) return kSccErrProjectNotOpen;
    if (file == nullptr || !ax::scc::ReadRcsInfo(file, project->identity, info)) return kSccErrFileNotControlled;
    return kSccOk;
}

// A file can carry locks of several logins on different revisions, so the whole list is searched;
// LockedBy tells only of the first.
bool LockedByMe(const RcsProject& project, const ax::scc::RcsFileInfo& info) {
    for (const auto& [login, revision] : info.locks)
        if (login == project.identity) return true;
    return false;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t SccInitialize(void** context, void*, const char*, char* providerName,
                                                             int32_t* capabilities, char* auxPathLabel,
                                                             int32_t* checkoutCommentLength, int32_t* commentLength) {
    ax::scc::RcsToolRun run;
    // A probe whether the RCS tools can be run at all; it concerns no file, hence no identity and
    // no folder. *context is set only after it succeeds, so a failure leaves nothing to release.
    if (!ax::scc::RunRcsTool("rlog", {"--version"}, std::string(), std::string(), &run) || run.exitCode != 0)
        return kSccErrInitializeFailed;
    *context = new RcsProject();
    Fill(providerName, kSccNameBufferSize, "ComponentSoftware RCS");
    Fill(auxPathLabel, kSccNameBufferSize, "RCS project folder");
    *capabilities = kSccCapDiff | kSccCapHistory | kSccCapQueryInfo;
    *checkoutCommentLength = 63;
    *commentLength = 4095;
    return kSccOk;
}

__attribute__((visibility("default"))) int32_t SccUninitialize(void* context) {
    delete Project(context);
    return kSccOk;
}

// The project folder is taken from aux, where SccGetProjPath writes it. The checks come before the
// first assignment, so a refused folder leaves the project's earlier state as it was.
__attribute__((visibility("default"))) int32_t SccOpenProject(void* context, void*, char* user, char*, const char*,
                                                              char* aux, const char*, SccTextOutProc textOut,
                                                              int32_t) {
    RcsProject* project = Project(context);
    if (project == nullptr) return kSccErrInitializeFailed;
    // Trailing slashes are dropped, "/p/src//" becoming "/p/src"; the size test leaves the root
    // "/" whole.
    std::string folder = aux != nullptr ? aux : "";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty() || !IsFolder(folder)) {
        if (textOut != nullptr) textOut(("The RCS project folder " + folder + " does not exist.").c_str(), kSccMsgError);
        return kSccErrUnknownProject;
    }
    project->folder = folder;
    // Settled once here, so that the tools lock under the same name that LockedByMe compares with.
    project->identity = ax::scc::RcsIdentity(user != nullptr ? user : "");
    project->textOut = textOut;
    project->open = true;
    return kSccOk;
}

// The context lives on and can be opened again until SccUninitialize.
__attribute__((visibility("default"))) int32_t SccCloseProject(void* context) {
    if (RcsProject* project = Project(context)) project->open = false;
    return kSccOk;
}

__attribute__((visibility("default"))) int32_t SccGetProjPath(void* context, void* window, char*, char* projectName,
                                                              char* localPath, char* aux, int32_t, int32_t* isNew) {
    if (Project(context) == nullptr) return kSccErrInitializeFailed;
    const QString chosen = QFileDialog::getExistingDirectory(
        static_cast<QWidget*>(window), QStringLiteral("RCS project folder"), QString(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (chosen.isEmpty()) return kSccCancelled;
    const std::string folder = chosen.toLocal8Bit().toStdString();
    // Tested on the converted bytes plus the NUL: 260 bytes just fit the buffer of 261. A longer
    // path is refused, because Fill would cut it and so name another folder.
    if (folder.size() + 1 > size_t(kSccNameBufferSize)) return kSccErrNonspecificError;
    Fill(projectName, kSccNameBufferSize, Split(folder).second);
    Fill(localPath, kSccNameBufferSize, folder);
    Fill(aux, kSccNameBufferSize, folder);
    if (isNew != nullptr) *isNew = 0;
    return kSccOk;
}

// The first failure ends the call with its code, and the files before it keep their new state.
// SccCheckout, SccCheckin and SccUncheckout go through their lists the same way.
__attribute__((visibility("default"))) int32_t SccGet(void* context, void*, int32_t count, const char** names,
                                                      int32_t, void*) {
    for (int32_t i = 0; i < count; ++i) {
        ax::scc::RcsFileInfo info;
        if (const int32_t code = Prepare(context, names[i], &info); code != kSccOk) return code;
        // -f makes co replace a working file even when it is writable, where it would otherwise
        // ask or give up.
        if (!RunOnFile(*Project(context), "co", {"-q", "-f"}, names[i])) return kSccErrAccessFailure;
    }
    return kSccOk;
}

__attribute__((visibility("default"))) int32_t SccCheckout(void* context, void*, int32_t count, const char** names,
                                                           const char*, int32_t, void*) {
    for (int32_t i = 0; i < count; ++i) {
        ax::scc::RcsFileInfo info;
        if (const int32_t code = Prepare(context, names[i], &info); code != kSccOk) return code;
        const RcsProject& project = *Project(context);
        // The user's own lock is tested first, so that he gets "already checked out" and not
        // "locked". After that a lock of anyone else is enough to refuse, whichever revision it is
        // on.
        if (LockedByMe(project, info)) return kSccErrAlreadyCheckedOut;
        if (!info.locks.empty()) {
            project.Say(std::string(names[i]) + " is locked by " + info.LockedBy() + ".", kSccMsgError);
            return kSccErrFileIsLocked;
        }
        // There is no -f here as in SccGet, so co does not overwrite a writable working file
        // without asking.
        if (!RunOnFile(project, "co", {"-q", "-l"}, names[i])) return kSccErrAccessFailure;
    }
    return kSccOk;
}

__attribute__((visibility("default"))) int32_t SccCheckin(void* context, void*, int32_t count, const char** names,
                                                          const char* comment, int32_t options, void*) {
    for (int32_t i = 0; i < count; ++i) {
        ax::scc::RcsFileInfo info;
        if (const int32_t code = Prepare(context, names[i], &info); code != kSccOk) return code;
        const RcsProject& project = *Project(context);
        if (!LockedByMe(project, info)) return kSccErrNotCheckedOut;
        // A null or empty comment becomes one blank, so that -m has a text to carry.
        const std::string message = comment != nullptr && *comment != '\0' ? comment : " ";
        // Both options leave a working file behind, which plain ci would remove: -l locks the new
        // revision again for further work, -u leaves a read-only copy without a lock.
        const char* keep = (options & kSccKeepCheckedOut) != 0 ? "-l" : "-u";
        // Not quiet: ci names the revision it made, which is the head's only
        // on the trunk (a file with a default branch, as a CVS import
        // leaves it, grows that branch).
        std::string said;
        if (!RunOnFile(project, "ci", {keep, "-m" + message}, names[i], &said)) return kSccErrAccessFailure;
        const std::string revision = ax::scc::CheckedInRevision(said);
        // When ci prints "new revision: 1.5; previous revision: 1.4", the text is "Checked in new
        // revision 1.5; " and the file name. With no revision found nothing is said, and the
        // check-in still counts as done.
        if (!revision.empty()) project.Say("Checked in new revision " + revision + "; " + names[i], kSccMsgInfo);
    }
    return kSccOk;
}

__attribute__((visibility("default"))) int32_t SccUncheckout(void* context, void*, int32_t count, const char** names,
                                                             int32_t, void*) {
    for (int32_t i = 0; i < count; ++i) {
        ax::scc::RcsFileInfo info;
        if (const int32_t code = Prepare(context, names[i], &info); code != kSccOk) return code;
        const RcsProject& project = *Project(context);
        if (!LockedByMe(project, info)) return kSccErrNotCheckedOut;
        // The unlock comes first: when it fails, co is not run and the edited file stays as it is.
        // co needs -f because a checked-out working file is writable.
        if (!RunOnFile(project, "rcs", {"-q", "-u"}, names[i]) || !RunOnFile(project, "co", {"-q", "-f"}, names[i]))
            return kSccErrAccessFailure;
    }
    return kSccOk;
}

__attribute__((visibility("default"))) int32_t SccDiff(void* context, void*, const char* name, int32_t, void*) {
    ax::scc::RcsFileInfo info;
    if (const int32_t code = Prepare(context, name, &info); code != kSccOk) return code;
    const auto [folder, file] = Split(name);
    ax::scc::RcsToolRun run;
    // rcsdiff exits with 0 for equal, 1 for different and 2 for trouble. RunOnFile would take the
    // 1 for a failure and report an error, hence the direct call.
    if (!ax::scc::RunRcsTool("rcsdiff", {"-q", ax::platform::PathArgument(file)}, Project(context)->identity, folder, &run))
        return kSccErrDiffFailed;
    if (run.exitCode == 0) return kSccOk;
    return run.exitCode == 1 ? kSccFileDiffers : kSccErrDiffFailed;
}

__attribute__((visibility("default"))) int32_t SccHistory(void* context, void*, int32_t count, const char** names,
                                                          int32_t, void*) {
    if (count != 1) return kSccErrNonspecificError;
    ax::scc::RcsFileInfo info;
    if (const int32_t code = Prepare(context, names[0], &info); code != kSccOk) return code;
    const RcsProject& project = *Project(context);
    std::vector<ax::scc::RcsRevision> revisions;
    if (!ax::scc::ReadRcsHistory(names[0], project.identity, &revisions)) return kSccErrAccessFailure;
    for (const ax::scc::RcsRevision& revision : revisions) {
        std::string comment = revision.log;
        for (char& c : comment)
            if (c == '\t' || c == '\n' || c == '\r') c = ' ';
        // The two tabs in a row leave the fourth field, the action, empty and so keep the comment
        // in the fifth.
        project.Say(revision.revision + "\t" + revision.author + "\t" + revision.date + "\t\t" + comment,
                    kSccMsgHistory);
    }
    return kSccOk;
}

// Unlike the other file operations, this one does not stop at a file it cannot read: that status
// stays 0 and the next name is looked at, so each name gets an answer.
__attribute__((visibility("default"))) int32_t SccQueryInfo(void* context, int32_t count, const char** names,
                                                            int32_t* status) {
    RcsProject* project = Project(context);
    if (project == nullptr || !project->open) return kSccErrProjectNotOpen;
    for (int32_t i = 0; i < count; ++i) {
        status[i] = 0;
        ax::scc::RcsFileInfo info;
        if (names[i] == nullptr || !ax::scc::ReadRcsInfo(names[i], project->identity, &info)) continue;
        status[i] = kSccStatusControlled;
        // The user's own lock gives 0x1 + 0x2 + 0x1000 + 0x8 = 0x100B, a lock of others 0x1 + 0x4
        // + 0x8 = 0xD, and no lock 0x1. When both hold locks, the user's own decides.
        if (LockedByMe(*project, info))
            status[i] |= kSccStatusCheckedOut | kSccStatusOutByUser | kSccStatusOutExclusive;
        else if (!info.locks.empty())
            status[i] |= kSccStatusOutOther | kSccStatusOutExclusive;
    }
    return kSccOk;
}

}  // extern "C"
