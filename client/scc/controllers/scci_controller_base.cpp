/*
 * Does the source-control work that needs no provider call: building provider paths from tree
 * items, finding and changing local copies on disk, holding the settings object and remembering
 * file statuses. Subclasses supply the rest through virtual calls. PopulateLeaves passes the
 * result of GetItemPath to PopulateChildren, and the local file operations take their path from
 * LocalCopyPath, which asks GetLocalPathFromProviderPath when no folder is given. The SccWindows
 * pointer belongs to no controller: it is shared by all callers and is null until SetSccWindows is
 * called.
 */
#include "client/scc/controllers/scci_controller_base.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "client/scc/settings/scc_local_settings.h"
#include "client/scc/settings/scc_paths.h"
#include "client/scc/settings/scc_provider.h"
#include "foundation/values/ax_string_list.h"
#include "model/scc_file.h"

namespace {

SccWindows* g_sccWindows = nullptr;

bool EndsWith(const std::string& text, char c) {
    return !text.empty() && text.back() == c;
}

}  // namespace

// Returns the pointer it replaces so that a caller can put it back later. Nothing is deleted here,
// so an object must stay alive for as long as it is set.
SccWindows* SetSccWindows(SccWindows* windows) {
    SccWindows* previous = g_sccWindows;
    g_sccWindows = windows;
    return previous;
}

SccWindows* GetSccWindows() {
    return g_sccWindows;
}

CAXString SccWhere(const char* operation) {
    return CAXString((std::string("SCCIController::") + operation).c_str());
}

// ---------------------------------------------------------------- source tree base

CSourceTreeControllerBase::CSourceTreeControllerBase(int32_t providerType) : m_providerType(providerType) {}

CSourceTreeControllerBase::~CSourceTreeControllerBase() = default;

// Climbs from the item to the top, putting each ancestor's text in front, so the item's own text
// gets no trailing separator. For "//depot/", "main", "src" and a backslash, anySeparatorEnds
// gives "//depot/main\src"; without it the "/" does not count as an ending and the result is
// "//depot/\main\src".
CAXString CSourceTreeControllerBase::JoinWithAncestors(const SccTreeControl* tree, SccTreeItem item, char separator,
                                                       bool anySeparatorEnds) const {
    if (tree == nullptr || item == kSccNoItem || item == kSccTreeTop) return CAXString();
    std::string path = tree->GetItemText(item).GetCString();
    for (SccTreeItem parent = tree->GetParentItem(item); parent != kSccNoItem && parent != kSccTreeTop;
         parent = tree->GetParentItem(parent)) {
        std::string text = tree->GetItemText(parent).GetCString();
        const bool ends = anySeparatorEnds ? EndsWith(text, '/') || EndsWith(text, '\\') : EndsWith(text, separator);
        if (!ends) text += separator;
        path = text + path;
    }
    return CAXString(path.c_str());
}

CAXString CSourceTreeControllerBase::GetCompletePathBranch(const SccTreeControl* tree, SccTreeItem item) const {
    // CVS's and RCS's provider paths are this machine's local paths.
    const int32_t t = m_providerType;
    const char separator =
        t == kSccPerforce || t == kSccPvcs || t == kSccWexmoor || t == kSccCvs || t == kSccComponentRcs ? '/' : '\\';
    return JoinWithAncestors(tree, item, separator, true);
}

// SourceOffSite is in the "/" group here but not in GetCompletePathBranch, so the two can join the
// same item differently. An empty path stays empty instead of turning into a lone separator.
CAXString CSourceTreeControllerBase::GetItemPath(const SccTreeControl* tree, SccTreeItem item) const {
    const int32_t t = m_providerType;
    const char separator =
        t == kSccSourceOffSite || t == kSccPerforce || t == kSccPvcs || t == kSccWexmoor || t == kSccCvs ||
                t == kSccComponentRcs
            ? '/'
            : '\\';
    std::string path = JoinWithAncestors(tree, item, separator, false).GetCString();
    if (!path.empty() && !EndsWith(path, separator) && t != kSccStarTeam && t != kSccWexmoor) path += separator;
    return CAXString(path.c_str());
}

bool CSourceTreeControllerBase::PopulateLeaves(SccTreeControl* tree, SccTreeItem item, SCCIResult* result) {
    if (tree == nullptr) return false;
    // An item that already has children is not asked again, so opening it twice inserts no
    // duplicates. PopulateChildren returns nothing, so the final true says only that there was a
    // tree.
    if (item != kSccTreeTop && !tree->ItemHasChildren(item))
        PopulateChildren(tree, item, GetItemPath(tree, item), result);
    for (SccTreeItem child = tree->GetChildItem(item); child != kSccNoItem; child = tree->GetNextSiblingItem(child))
        if (!tree->ItemHasChildren(child)) PopulateChildren(tree, child, GetItemPath(tree, child), result);
    return true;
}

bool CSourceTreeControllerBase::StripRoot(const CAXString& path, CAXString& out) const {
    std::string text = path.GetCString();
    const std::string root = m_root.GetCString();
    int removed = 0;
    // An empty root would match at every position without shortening the text, and the loop would
    // not end. With an empty root the path is copied unchanged and the answer is false.
    if (!root.empty())
        for (size_t at = text.find(root); at != std::string::npos; at = text.find(root, at)) {
            // The search resumes at the same index because the text behind the removed root has
            // moved there.
            text.erase(at, root.size());
            ++removed;
        }
    out.Assign(text.c_str());
    return removed == 1;
}

// ---------------------------------------------------------------- controller base

CSCCIControllerBase::CSCCIControllerBase() : m_configuration(new CSccLocalSettings()) {
    StoreSccUserFieldLimits();
}

CSCCIControllerBase::~CSCCIControllerBase() {
    if (m_ownsConfiguration != 0) delete m_configuration;
    m_configuration = nullptr;
    m_treeController.reset();
    m_statusCache.clear();
}

bool CSCCIControllerBase::IsConfigured() const {
    return m_configuration != nullptr && m_configuration->IsConfigured();
}

void CSCCIControllerBase::ClearStatusCache() {
    m_statusCache.clear();
    // Caching goes off together with the entries, so MarkStatusCurrent must be called again before
    // CacheStatus stores anything.
    m_statusCaching = 0;
}

void CSCCIControllerBase::SetConfigurationController(CSccLocalSettings* settings, bool owns) {
    // The ownership flag still describes the old object here, so this test must come before
    // SetOwnsConfiguration overwrites it. Passing the current object again only changes who owns
    // it; without the comparison it would be deleted and then kept.
    if (m_ownsConfiguration != 0 && settings != m_configuration) delete m_configuration;
    SetOwnsConfiguration(owns);
    m_configuration = settings;
}

int32_t CSCCIControllerBase::GetProjectPathCount() const {
    if (m_configuration == nullptr || m_configuration->GetProjectPaths() == nullptr) return 0;
    return m_configuration->GetProjectPaths()->GetCount();
}

void CSCCIControllerBase::CacheStatus(const CAXString& path, int32_t status, const CAXString& lockedBy) {
    if (m_statusCaching == 0) return;
    m_statusCache[path.GetCString()] = {status, lockedBy};
}

bool CSCCIControllerBase::FindCachedStatus(const CAXString& path, int32_t* status, CAXString* lockedBy) const {
    const auto found = m_statusCache.find(path.GetCString());
    if (found == m_statusCache.end()) return false;
    if (status != nullptr) *status = found->second.first;
    if (lockedBy != nullptr) *lockedBy = found->second.second;
    return true;
}

// With a folder, only the file name of the provider path counts: "/provider/a.c" in "/w" gives
// "/w/a.c". When the separator is always added, "/w/" gives "/w//a.c", which POSIX resolves to the
// same file.
CAXString CSCCIControllerBase::LocalCopyPath(const CAXString& path, const CAXString& localFolder,
                                             bool separatorOnlyWhenMissing) {
    CAXString local;
    if (localFolder.IsEmpty()) {
        GetLocalPathFromProviderPath(path, local);
        return local;
    }
    CAXString directory, name;
    SplitFilename3(path, directory, name);
    std::string text = localFolder.GetCString();
    if (!separatorOnlyWhenMissing || !SccEndsWithSeparator(text)) text += '/';
    local.Assign((text + name.GetCString()).c_str());
    return local;
}

bool CSCCIControllerBase::IsLocalFileReadOnly(const CAXString& path, const CAXString& localFolder) {
    const CAXString local = LocalCopyPath(path, localFolder, false);
    struct stat st{};
    if (local.IsEmpty() || ::stat(local.GetCString(), &st) != 0) return false;
    // Only the owner's write bit decides, so a file with mode 0464 counts as read-only although
    // its group may write.
    return (st.st_mode & S_IWUSR) == 0;
}

bool CSCCIControllerBase::MakeLocalFileReadOnly(const CAXString& path, const CAXString& localFolder, bool readOnly) {
    const CAXString local = LocalCopyPath(path, localFolder, false);
    struct stat st{};
    if (local.IsEmpty() || ::stat(local.GetCString(), &st) != 0) return false;
    // st_mode also holds the file type; the mask leaves the bits chmod takes, so 0100644 becomes
    // 0644.
    const mode_t mode = st.st_mode & 07777;
    // Read-only clears the write bits of owner, group and others, but writable sets only the
    // owner's: 0664 becomes 0444 and then 0644, not 0664 again.
    const mode_t wanted = readOnly ? mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
    return wanted == mode || ::chmod(local.GetCString(), wanted) == 0;
}

void CSCCIControllerBase::DeleteLocalFile(const CAXString& path, const CAXString& localFolder) {
    MakeLocalFileReadOnly(path, localFolder, false);
    const CAXString local = LocalCopyPath(path, localFolder, true);
    if (!local.IsEmpty()) ::unlink(local.GetCString());
}

void CSCCIControllerBase::DeleteLocalFiles(const CAXStringList& paths, const CAXString& localFolder) {
    // CAXStringList positions start at 1 and include the count.
    for (int32_t i = 1; i <= paths.GetCount(); ++i) {
        const CAXString* path = paths.GetAt(i);
        if (path != nullptr && !path->IsEmpty()) DeleteLocalFile(*path, localFolder);
    }
}

void CSCCIControllerBase::HandleUnCheckoutOptions(QWidget*, const CAXStringList& paths, int32_t option,
                                                  bool succeeded) {
    if (succeeded && option == 2) DeleteLocalFiles(paths, CAXString());
}
