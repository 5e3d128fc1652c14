// The own source-control library as a provider module ("Wexmoor SCM SCCI",
// scc_module_api.h) over a repository folder (own_store.h). The project's
// location (the auxiliary path) is the repository folder, the project name
// "branch::/folder"; files are named "branch::/folder/name", optionally
// followed by "::" and the local folder of the copy. The user text carries
// the user name and the scrambled password, checked against the
// repository's users at SccOpenProject. Get and check-out remember the local
// folder as the user's working folder of the file's repository folder;
// check-in reports "New Version=N" (nothing for a copy equal to the newest
// version). The history goes out as kSccMsgHistory texts; the project
// chooser asks for the repository folder and, when there are several, the
// branch. An empty folder chosen there may become a new repository (its
// first user the one the client gives, its branch "Main"); any other folder
// that holds none is said to be none.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>
#include <QWidget>

#include "client/scc/modules/own_store.h"
#include "client/scc/modules/scc_module_api.h"
#include "foundation/values/ax_string.h"
#include "foundation/values/ax_utils.h"

namespace {

using ax::scc::OwnRepository;

// The branch a new repository starts with.
const char kNewBranch[] = "Main";

// The state behind the context pointer the client hands to the calls. It lives from SccInitialize
// to SccUninitialize, while user, branch and open are set at the end of a successful
// SccOpenProject. The file operations refuse to work while open is false.
struct Library {
    bool open = false;
    OwnRepository repository;
    std::string user;
    std::string branch;
    SccTextOutProc textOut = nullptr;

    // Without a callback the text is dropped, so callers need not test for one. The callback
    // arrives with SccOpenProject.
    void Say(const std::string& text, int32_t kind = kSccMsgError) const {
        if (textOut != nullptr && !text.empty()) textOut(text.c_str(), kind);
    }
};

Library* Of(void* context) {
    return static_cast<Library*>(context);
}

// Cuts text that does not fit and still ends it with a null. Where a cut path or name would do
// harm, the callers compare size() + 1 with the buffer first.
void Fill(char* buffer, size_t size, const std::string& text) {
    std::snprintf(buffer, size, "%s", text.c_str());
}

// A file name of the client: branch, repository path, local folder.
struct FileName {
    std::string branch, path, local;
    // For "/src/main.cpp" the last slash is at 4 and the folder is "/src". For "/main.cpp" it is
    // at 0, where one character is kept so that the root stays "/" and not an empty text.
    std::string Folder() const { return path.substr(0, path.rfind('/') == 0 ? 1 : path.rfind('/')); }
    std::string Name() const { return path.substr(path.rfind('/') + 1); }
};

// Splits twice: "Main::/src/a.cpp::/home/work" first gives the branch "Main" and the rest, then
// the next "::" parts the path "/src/a.cpp" from the local folder "/home/work". Without a second
// "::" the local folder is empty, which later means the remembered working folder.
bool Parse(const char* text, FileName* file) {
    if (text == nullptr) return false;
    std::string rest;
    if (!ax::scc::SplitBranchPath(text, &file->branch, &rest)) return false;
    const size_t local = rest.find("::");
    file->path = local == std::string::npos ? rest : rest.substr(0, local);
    file->local = local == std::string::npos ? std::string() : rest.substr(local + 2);
    // A path that ends in a slash names a folder and is refused, as Name() would be empty for it.
    return OwnRepository::IsValidBranch(file->branch) && OwnRepository::IsValidPath(file->path) &&
           file->path.back() != '/';
}

bool ReadFile(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    // For an empty file this sets the fail bit of the text stream only. The result is still true
    // with no bytes, so an empty file can be checked in and compared.
    text << in.rdbuf();
    *bytes = text.str();
    return true;
}

// Writes the copy (replacing any) and gives it the mode.
bool WriteCopy(const std::string& path, const std::string& bytes, bool writable) {
    ::chmod(path.c_str(), 0644);
    {
        // An earlier get leaves the copy read-only, which would make this open fail for an
        // ordinary user; hence the chmod before it. The inner block closes the file before the
        // final mode is set.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        // Output is buffered, so a full disk may show only at the flush. The old content is gone
        // by then, as the open truncated the file.
        if (!out.flush()) return false;
    }
    // The mode tells the user the state of the copy: 0644 for one that is checked out, 0444 for
    // one that is not.
    return ::chmod(path.c_str(), writable ? 0644 : 0444) == 0;
}

// A folder in the file name wins over the remembered one. The result is empty when neither is
// known.
std::string LocalFolderOf(const Library& library, const FileName& file) {
    if (!file.local.empty()) return file.local;
    return library.repository.WorkingFolder(library.user, file.branch, file.Folder());
}

std::string InFolder(const std::string& folder, const std::string& name) {
    return folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + name;
}

// The checks of every file operation; kSccOk with the file parsed.
int32_t Prepare(void* context, const char* text, FileName* file) {
    Library* library = Of(context);
    // Tested before the name, because the repository can only be asked about a file once a project
    // is open.
    if (library == nullptr || !library->open) return kSccErrProjectNotOpen;
    // A malformed name and a well-formed one that the repository does not hold give the same code.
    if (!Parse(text, file) || !library->repository.IsFile(file->branch, file->path)) return kSccErrFileNotControlled;
    return kSccOk;
}

// Writes the newest version into the local folder (remembered as working folder).
int32_t WriteNewest(Library& library, const FileName& file, bool writable) {
    const std::string folder = LocalFolderOf(library, file);
    // Reached when the name carries no folder and the user has no working folder for this
    // repository folder.
    if (folder.empty()) {
        library.Say("No local folder for " + file.path + ".");
        return kSccErrFileNotExist;
    }
    std::string bytes;
    const int32_t head = library.repository.HeadVersion(file.branch, file.path);
    // Failing to read the version and failing to write the copy are reported alike, with the same
    // text and code.
    if (!library.repository.ReadVersion(file.branch, file.path, head, &bytes) ||
        !WriteCopy(InFolder(folder, file.Name()), bytes, writable)) {
        library.Say("Unable to write " + InFolder(folder, file.Name()) + ".");
        return kSccErrAccessFailure;
    }
    // Remembered only after the copy was written, so a failed get does not change the working
    // folder. Without a folder in the name there is nothing new to remember.
    if (!file.local.empty())
        library.repository.SetWorkingFolder(library.user, file.branch, file.Folder(), file.local, nullptr);
    return kSccOk;
}

bool SplitUserText(const char* text, std::string* user, std::string* scrambled) {
    const std::string all = text != nullptr ? text : "";
    // The first separator counts, so the scrambled password may contain the character but the user
    // name may not. Without a separator the result is false and both outputs stay untouched.
    const size_t at = all.find(kSccLibraryUserSeparator);
    if (at == std::string::npos) return false;
    *user = all.substr(0, at);
    *scrambled = all.substr(at + 1);
    return true;
}

// Says what is wrong with the folder the user chose.
void Tell(QWidget* owner, const std::string& text) {
    // The texts contain paths that came from Qt through toLocal8Bit, so they are converted back
    // with the matching call.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Repository folder"), QString::fromLocal8Bit(text.c_str()),
                    QMessageBox::Ok, owner);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.exec();
}

// The error_code forms keep file system errors from throwing. A folder that cannot be read counts
// as not empty, so no new repository is offered in it.
bool IsEmptyFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error) && std::filesystem::is_empty(path, error) && !error;
}

// A folder that holds no repository: an empty one may become a new
// repository with the user as its first user (kSccOk when it did); any other
// is said to be none (kSccErrUnknownProject). kSccCancelled when the user
// would not have one.
int32_t OfferNewRepository(QWidget* owner, const std::string& root, const std::string& user,
                           const std::string& password) {
    if (!IsEmptyFolder(root)) {
        Tell(owner, root + " is not a repository of the source-control library, and it is not empty. Choose the "
                           "folder of a repository, or an empty folder for a new repository.");
        return kSccErrUnknownProject;
    }
    // Counts as cancelled rather than as an error: the user is told to enter a name and choose the
    // folder again.
    if (user.empty()) {
        Tell(owner, root + " holds no repository. A new repository there needs its first user: enter your user "
                           "name and password, then choose the folder again.");
        return kSccCancelled;
    }
    QMessageBox question(QMessageBox::Question, QStringLiteral("New repository"),
                         QString::fromLocal8Bit((root + " holds no repository. Make a new repository there, with " +
                                                 user + " as its first user and the branch " + kNewBranch + "?")
                                                    .c_str()),
                         QMessageBox::Yes | QMessageBox::No, owner);
    question.setObjectName(QStringLiteral("MessageBox"));
    question.setDefaultButton(QMessageBox::Yes);
    // Closing the box in another way than with Yes counts as No, and nothing is created.
    if (question.exec() != QMessageBox::Yes) return kSccCancelled;
    std::string why;
    if (!OwnRepository::Create(root, user, password, kNewBranch, &why)) {
        Tell(owner, "No repository could be made in " + root + ": " + why);
        return kSccErrCouldNotCreateProject;
    }
    return kSccOk;
}

}  // namespace

extern "C" {

#define AX_EXPORT __attribute__((visibility("default")))

// Creates the context that the client passes to the later calls and must give back through
// SccUninitialize. The two name buffers must hold kSccNameBufferSize bytes.
AX_EXPORT int32_t SccInitialize(void** context, void*, const char*, char* providerName, int32_t* capabilities,
                                char* auxPathLabel, int32_t* checkoutCommentLength, int32_t* commentLength) {
    *context = new Library();
    Fill(providerName, kSccNameBufferSize, "Wexmoor SCM SCCI");
    Fill(auxPathLabel, kSccNameBufferSize, "Repository folder");
    *capabilities = kSccCapDiff | kSccCapHistory | kSccCapQueryInfo | kSccCapPopulateList;
    *checkoutCommentLength = 0;
    *commentLength = 1024;
    return kSccOk;
}

// The context must not be used after this call. A null one does no harm, since deleting null does
// nothing.
AX_EXPORT int32_t SccUninitialize(void* context) {
    delete Of(context);
    return kSccOk;
}

// Checks in the order repository, user text, password, project, each with its own error code. The
// user, the branch and the open flag are stored only when all of them have passed.
AX_EXPORT int32_t SccOpenProject(void* context, void*, char* userText, char* projectName, const char*, char* aux,
                                 const char*, SccTextOutProc textOut, int32_t) {
    Library* library = Of(context);
    if (library == nullptr) return kSccErrInitializeFailed;
    // Set before anything can fail, so that the reasons below reach the client.
    library->textOut = textOut;
    std::string why;
    if (!library->repository.Open(aux != nullptr ? aux : "", &why)) {
        library->Say(why);
        return kSccErrUnknownProject;
    }
    std::string user, scrambled;
    CAXString password;
    // An empty scrambled part stands for an empty password and is not unscrambled; a part that
    // cannot be unscrambled makes the whole user text invalid.
    if (!SplitUserText(userText, &user, &scrambled) ||
        (!scrambled.empty() && !UnscrambleText(scrambled.c_str(), password, kSccLibraryScrambleStrength))) {
        library->Say("The user text is not the library's.");
        return kSccErrInvalidUser;
    }
    if (!library->repository.CheckUser(user, password.GetCString())) {
        library->Say("Unknown user or wrong password.");
        return kSccErrInvalidPassword;
    }
    std::string branch, folder;
    // The project name may be missing. The branch then stays empty, and the project opens without
    // a default branch.
    if (projectName != nullptr && *projectName != '\0') {
        // The name must split, its branch must exist and its folder must list something. A name
        // with a branch but an empty folder is looked up at "/".
        if (!ax::scc::SplitBranchPath(projectName, &branch, &folder) || !library->repository.HasBranch(branch) ||
            library->repository.Folders(branch, folder.empty() ? "/" : folder).empty()) {
            library->Say(std::string("The project ") + projectName + " is not in the repository.");
            return kSccErrUnknownProject;
        }
    }
    library->user = user;
    library->branch = branch;
    library->open = true;
    return kSccOk;
}

// Only lowers the flag; the object stays usable, and SccOpenProject can open a project on it
// again.
AX_EXPORT int32_t SccCloseProject(void* context) {
    if (Library* library = Of(context)) library->open = false;
    return kSccOk;
}

// Leads the user from the folder to the branch. It works on a repository object of its own, so a
// project open in the context is not disturbed. The project name, local path and location are
// written only at the very end; a cancelled or failed choice leaves them as they were.
AX_EXPORT int32_t SccGetProjPath(void* context, void* window, char* userText, char* projectName, char* localPath,
                                 char* aux, int32_t, int32_t* isNew) {
    if (Of(context) == nullptr) return kSccErrInitializeFailed;
    QWidget* owner = static_cast<QWidget*>(window);
    std::string user, scrambled;
    CAXString password;
    if (!SplitUserText(userText, &user, &scrambled) ||
        (!scrambled.empty() && !UnscrambleText(scrambled.c_str(), password, kSccLibraryScrambleStrength)))
        return kSccErrInvalidUser;
    const QString chosen = QFileDialog::getExistingDirectory(
        owner, QStringLiteral("Repository folder"), QString(), QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (chosen.isEmpty()) return kSccCancelled;
    OwnRepository repository;
    std::string why;
    const std::string root = chosen.toLocal8Bit().toStdString();
    // When the folder does not open as a repository, a new one may be made there. It then has to
    // be opened by a second call, because Create does not touch this object.
    if (!repository.Open(root, &why)) {
        const int32_t made = OfferNewRepository(owner, root, user, password.GetCString());
        if (made != kSccOk) return made;
        if (isNew != nullptr) *isNew = 1;
        if (!repository.Open(root, &why)) return kSccErrUnknownProject;
    } else if (isNew != nullptr) {
        *isNew = 0;
    }
    // Applies to a new repository as well, which was created with this same user and password.
    if (!repository.CheckUser(user, password.GetCString())) {
        Tell(owner, "The repository in " + root + " does not know the user " + user +
                        " with this password. Enter a user of the repository and his password.");
        return kSccErrInvalidPassword;
    }
    const std::vector<std::string> branches = repository.Branches();
    if (branches.empty()) return kSccErrUnknownProject;
    std::string branch = branches.front();
    // With a single branch there is nothing to choose, and the dialog is skipped.
    if (branches.size() > 1) {
        QStringList names;
        for (const std::string& b : branches) names << QString::fromStdString(b);
        bool ok = false;
        const QString picked =
            QInputDialog::getItem(owner, QStringLiteral("Branch"), QStringLiteral("Branch:"), names, 0, false, &ok);
        if (!ok) return kSccCancelled;
        branch = picked.toStdString();
    }
    const std::string project = ax::scc::JoinBranchPath(branch, "/");
    // Tested before the buffers are filled: a cut path would name another folder. The 1 is for the
    // closing null.
    if (root.size() + 1 > size_t(kSccNameBufferSize)) return kSccErrNonspecificError;
    Fill(projectName, kSccNameBufferSize, project);
    // The location the client keeps for the project is the repository folder.
    Fill(localPath, kSccNameBufferSize, root);
    // SccOpenProject opens the repository from this value, not from the local path.
    Fill(aux, kSccNameBufferSize, root);
    return kSccOk;
}

// Stops at the first file that fails and returns its code; the files before it are already
// written. The copies are read-only, since a get takes no lock.
AX_EXPORT int32_t SccGet(void* context, void*, int32_t count, const char** names, int32_t, void*) {
    for (int32_t i = 0; i < count; ++i) {
        FileName file;
        if (const int32_t code = Prepare(context, names[i], &file); code != kSccOk) return code;
        if (const int32_t code = WriteNewest(*Of(context), file, false); code != kSccOk) return code;
    }
    return kSccOk;
}

AX_EXPORT int32_t SccCheckout(void* context, void*, int32_t count, const char** names, const char*, int32_t, void*) {
    for (int32_t i = 0; i < count; ++i) {
        FileName file;
        if (const int32_t code = Prepare(context, names[i], &file); code != kSccOk) return code;
        Library& library = *Of(context);
        // Empty when nobody holds the file. The user's own lock gets a separate code, so the
        // client can tell it from a lock held by someone else.
        const std::string holder = library.repository.LockedBy(file.branch, file.path);
        if (holder == library.user) return kSccErrAlreadyCheckedOut;
        std::string why;
        // Lock runs only when no holder was found. With a holder the reason therefore stays empty,
        // and the text below names the holder instead.
        if (!holder.empty() || !library.repository.Lock(file.branch, file.path, library.user, &why)) {
            library.Say(why.empty() ? file.path + " is checked out by " + holder + "." : why);
            return kSccErrFileIsLocked;
        }
        // The lock is taken before the copy is written, so nobody gets a writable copy without it.
        // When writing fails, this file's lock is given back; files handled earlier in the list
        // stay checked out.
        if (const int32_t code = WriteNewest(library, file, true); code != kSccOk) {
            library.repository.Unlock(file.branch, file.path, library.user, nullptr);
            return code;
        }
    }
    return kSccOk;
}

AX_EXPORT int32_t SccCheckin(void* context, void*, int32_t count, const char** names, const char* comment,
                             int32_t options, void*) {
    for (int32_t i = 0; i < count; ++i) {
        FileName file;
        if (const int32_t code = Prepare(context, names[i], &file); code != kSccOk) return code;
        Library& library = *Of(context);
        // Only the holder of the lock may check in. A file that nobody holds is refused too, as
        // the empty holder differs from the user.
        if (library.repository.LockedBy(file.branch, file.path) != library.user) return kSccErrNotCheckedOut;
        // Found by the same rule as for a get: the folder in the name, or else the remembered
        // working folder.
        const std::string copy = InFolder(LocalFolderOf(library, file), file.Name());
        std::string bytes;
        if (!ReadFile(copy, &bytes)) {
            library.Say("Unable to read " + copy + ".");
            return kSccErrFileNotExist;
        }
        std::string why;
        const bool keep = (options & kSccKeepCheckedOut) != 0;
        const int32_t made =
            library.repository.CheckIn(file.branch, file.path, library.user, comment != nullptr ? comment : "", bytes,
                                       keep, &why);
        // Negative means failure, 0 an unchanged copy, and a positive number is the new version.
        if (made < 0) {
            library.Say(why);
            return kSccErrAccessFailure;
        }
        // With the lock released the copy turns read-only again, also when it had not changed.
        if (!keep) ::chmod(copy.c_str(), 0444);
        // The client gets "New Version=4" for version 4, sent as information and not as an error.
        library.Say(made > 0 ? "New Version=" + std::to_string(made) : file.path + " has not changed.", kSccMsgInfo);
    }
    return kSccOk;
}

// A file whose lock cannot be released does not stop the others: its reason is reported and the
// loop goes on. A name that fails Prepare does end the call at once.
AX_EXPORT int32_t SccUncheckout(void* context, void*, int32_t count, const char** names, int32_t options, void*) {
    int32_t result = kSccOk;
    for (int32_t i = 0; i < count; ++i) {
        FileName file;
        if (const int32_t code = Prepare(context, names[i], &file); code != kSccOk) return code;
        Library& library = *Of(context);
        std::string why;
        if (!library.repository.Unlock(file.branch, file.path, library.user, &why)) {
            library.Say(why);
            result = kSccErrNotCheckedOut;
            continue;
        }
        // Replace: the newest version takes the local copy's place.
        if (options == 0) WriteNewest(library, file, false);
    }
    // One failed release is enough for kSccErrNotCheckedOut, even if the files after it were
    // released.
    return result;
}

// Compares the local copy with the newest version byte for byte, so a change of line ends alone
// counts as a difference. It shows nothing and leaves the verdict in the return code.
AX_EXPORT int32_t SccDiff(void* context, void*, const char* name, int32_t, void*) {
    FileName file;
    if (const int32_t code = Prepare(context, name, &file); code != kSccOk) return code;
    const Library& library = *Of(context);
    std::string local, newest;
    if (!ReadFile(InFolder(LocalFolderOf(library, file), file.Name()), &local)) return kSccErrFileNotExist;
    library.repository.ReadVersion(file.branch, file.path, library.repository.HeadVersion(file.branch, file.path),
                                   &newest);
    return local == newest ? kSccOk : kSccFileDiffers;
}

AX_EXPORT int32_t SccHistory(void* context, void*, int32_t count, const char** names, int32_t, void*) {
    // The history lines carry no file name, so those of several files could not be told apart.
    if (count != 1) return kSccErrNonspecificError;
    FileName file;
    if (const int32_t code = Prepare(context, names[0], &file); code != kSccOk) return code;
    const Library& library = *Of(context);
    // One text per revision with five fields parted by tabs: version, user, time, action and
    // comment. Version 1 is shown as "Added", later ones as "Checked in".
    for (const OwnRepository::Revision& revision : library.repository.History(file.branch, file.path))
        library.Say(std::to_string(revision.version) + "\t" + revision.user + "\t" + revision.time + " UTC\t" +
                        (revision.version == 1 ? "Added" : "Checked in") + "\t" + revision.comment,
                    kSccMsgHistory);
    return kSccOk;
}

// Does not go through Prepare, because an unknown file is an answer here and not an error: it gets
// status 0 and the others are still looked up. The status array needs room for count entries.
AX_EXPORT int32_t SccQueryInfo(void* context, int32_t count, const char** names, int32_t* status) {
    const Library* library = Of(context);
    if (library == nullptr || !library->open) return kSccErrProjectNotOpen;
    for (int32_t i = 0; i < count; ++i) {
        status[i] = 0;
        FileName file;
        if (!Parse(names[i], &file) || !library->repository.IsFile(file.branch, file.path)) continue;
        status[i] = kSccStatusControlled;
        const std::string holder = library->repository.LockedBy(file.branch, file.path);
        // A file has one holder at a time, so both cases carry the exclusive flag; they differ in
        // whether the holder is this user.
        if (holder == library->user)
            status[i] |= kSccStatusCheckedOut | kSccStatusOutByUser | kSccStatusOutExclusive;
        else if (!holder.empty())
            status[i] |= kSccStatusOutOther | kSccStatusOutExclusive;
    }
    return kSccOk;
}

// The meaning of names depends on position: the first is the branch, the second the folder, with
// "/" when it is missing or empty. Listing the branches needs neither.
AX_EXPORT int32_t SccPopulateList(void* context, int32_t, int32_t count, const char** names, SccListCallback callback,
                                  void* data, int32_t*, int32_t options) {
    const Library* library = Of(context);
    if (library == nullptr || !library->open) return kSccErrProjectNotOpen;
    std::vector<std::string> items;
    const std::string branch = count > 0 && names[0] != nullptr ? names[0] : "";
    const std::string folder = count > 1 && names[1] != nullptr && *names[1] != '\0' ? names[1] : "/";
    if (options == kSccListBranches)
        items = library->repository.Branches();
    else if (options == kSccListPaths)
        items = library->repository.Folders(branch, folder);
    else if (options == kSccListFiles)
        items = library->repository.Files(branch, folder);
    else
        return kSccErrOpNotSupported;
    // The client ends the listing early by returning 0 from the callback, which still counts as
    // success.
    for (const std::string& item : items)
        if (callback(data, 1, 0, item.c_str()) == 0) break;
    return kSccOk;
}

// Returns 1 or 0 and not an SCC code, as do the functions after it. A file that nobody has checked
// out gives 1 with an empty name; 0 means that the file could not be looked up.
AX_EXPORT int32_t GetFileCheckoutUsername(void* context, const char* name, char* user) {
    FileName file;
    if (Prepare(context, name, &file) != kSccOk) return 0;
    Fill(user, kSccCheckoutUserBufferSize, Of(context)->repository.LockedBy(file.branch, file.path));
    return 1;
}

// A file that cannot be looked up gets an empty name, so here it looks the same as one that is not
// checked out.
AX_EXPORT int32_t GetFileCheckoutUsernameInBunch(void* context, const char** names, int32_t count, char** users) {
    for (int32_t i = 0; i < count; ++i)
        if (GetFileCheckoutUsername(context, names[i], users[i]) == 0) users[i][0] = '\0';
    return 1;
}

AX_EXPORT int32_t GetWorkingDir2(void* context, const char* branch, const char* folder, char* local) {
    const Library* library = Of(context);
    if (library == nullptr || !library->open || branch == nullptr || folder == nullptr) return 0;
    const std::string found = library->repository.WorkingFolder(library->user, branch, *folder ? folder : "/");
    // A path too long for the buffer is reported as not found, since a cut one would point to a
    // different folder.
    if (found.empty() || found.size() + 1 > size_t(kSccLibraryTextBufferSize)) return 0;
    Fill(local, kSccLibraryTextBufferSize, found);
    return 1;
}

// Accepts the folder with or without a branch: "Main::/src" is split, and a text that does not
// split is taken whole as a folder in the project's branch. The test for an open project is left
// to GetWorkingDir2.
AX_EXPORT int32_t GetWorkingDir1(void* context, const char* folder, char* local) {
    const Library* library = Of(context);
    if (library == nullptr || folder == nullptr) return 0;
    std::string branch, path;
    if (!ax::scc::SplitBranchPath(folder, &branch, &path)) {
        branch = library->branch;
        path = folder;
    }
    return GetWorkingDir2(context, branch.c_str(), path.c_str(), local);
}

// Builds the user text that SplitUserText takes apart. The password must come in scrambled
// already. A name of 3 and a password of 8 characters need 13 bytes, with the separator and the
// closing null.
AX_EXPORT int32_t ConstructUsernamePasswordFormattedString(const char* user, const char* scrambled, char* text) {
    const std::string made = std::string(user != nullptr ? user : "") + kSccLibraryUserSeparator +
                             (scrambled != nullptr ? scrambled : "");
    if (made.size() + 1 > size_t(kSccLibraryTextBufferSize)) return 0;
    Fill(text, kSccLibraryTextBufferSize, made);
    return 1;
}

// Gives the password back still scrambled. Both buffers must hold kSccLibraryTextBufferSize bytes,
// and they are not written when the text has no separator.
AX_EXPORT int32_t DestructUsernamePasswordFormattedString(char* user, char* scrambled, const char* text) {
    std::string name, password;
    if (!SplitUserText(text, &name, &password)) return 0;
    Fill(user, kSccLibraryTextBufferSize, name);
    Fill(scrambled, kSccLibraryTextBufferSize, password);
    return 1;
}

AX_EXPORT int32_t ConstructBranchRepositoryFormattedString(const char* branch, const char* repository, char* text) {
    if (branch == nullptr || repository == nullptr) return 0;
    const std::string made = ax::scc::JoinBranchPath(branch, repository);
    // Nothing is written when the joined text does not fit, so the client never gets half a name.
    if (made.size() + 1 > size_t(kSccLibraryTextBufferSize)) return 0;
    Fill(text, kSccLibraryTextBufferSize, made);
    return 1;
}

AX_EXPORT int32_t DestructBranchRepositoryFormattedString(char* branch, char* repository, const char* text) {
    std::string b, r;
    // Both parts must be there: a text with an empty branch or an empty path is refused.
    if (text == nullptr || !ax::scc::SplitBranchPath(text, &b, &r) || b.empty() || r.empty()) return 0;
    // Both lengths are tested before the first Fill, so the outputs are either both written or
    // both left alone.
    if (b.size() + 1 > size_t(kSccLibraryTextBufferSize) || r.size() + 1 > size_t(kSccLibraryTextBufferSize))
        return 0;
    Fill(branch, kSccLibraryTextBufferSize, b);
    Fill(repository, kSccLibraryTextBufferSize, r);
    return 1;
}

}  // extern "C"
