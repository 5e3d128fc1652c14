/*
 * Lists RCS-controlled files and works out whether the user may check a file in or out, using the
 * RCS helper functions. One class imitates a listing server: folders are added, the listing is
 * run, and items are then fetched one by one as tab-separated text. The other class drives that
 * sequence and joins each item back into a path. The encoding and decoding of item fields must
 * stay exact opposites, or names with tabs or backslashes would come back changed. Without a
 * working rlog the listing stays empty and the status is 0.
 */
#include "client/scc/tools/rcs_api.h"

#include "client/scc/modules/rcs_files.h"
#include "client/scc/settings/scc_source_file_list.h"

namespace {

std::string Identity(const CAXString& userName) {
    return ax::scc::RcsIdentity(userName.GetCString());
}

// A field of a listing item: a tab of a name (which separates the fields)
// and the backslash that marks it are written as "\t" and "\\".
std::string ItemField(const std::string& text) {
    std::string field;
    for (char c : text) {
        // The mark itself has to be doubled; otherwise a name holding a backslash followed by "t"
        // would be read back as a tab.
        if (c == '\\')
            field += "\\\\";
        else if (c == '\t')
            field += "\\t";
        else
            field += c;
    }
    return field;
}

// The fields of an item text, each as it was before ItemField.
std::vector<std::string> ItemFields(const std::string& item) {
    // Starting with one empty field makes two tabs give three fields, even when the text between
    // or after them is empty.
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < item.size(); ++i) {
        if (item[i] == '\t') {
            fields.emplace_back();
        } else if (item[i] == '\\' && i + 1 < item.size()) {
            // A "t" after the mark gives a tab, and another character stands for itself. A lone
            // backslash at the very end has no partner and is kept by the branch below.
            fields.back() += item[i + 1] == 't' ? '\t' : item[i + 1];
            ++i;
        } else {
            fields.back() += item[i];
        }
    }
    return fields;
}

}  // namespace

// ---------------------------------------------------------------- wrapper

CAXRcsComApiWrapper::CAXRcsComApiWrapper(const CAXString& userName) : m_userName(userName) {
    ax::scc::RcsToolRun run;
    // The tool must both start and exit with 0. This is tested once here, so an rlog installed
    // later is not noticed by this object.
    m_connected = ax::scc::RunRcsTool("rlog", {"--version"}, std::string(), std::string(), &run) && run.exitCode == 0;
}

CAXRcsComApiWrapper::~CAXRcsComApiWrapper() = default;

int32_t CAXRcsComApiWrapper::GetFileStatus(const CAXString& path) {
    if (!m_connected || path.IsEmpty()) return 0;
    const std::string identity = Identity(m_userName);
    ax::scc::RcsFileInfo info;
    if (!ax::scc::ReadRcsInfo(path.GetCString(), identity, &info)) return 0;
    // No lock at all means that check-out is allowed. Otherwise the user's login must be among the
    // holders, and one match is enough where several revisions are locked.
    if (info.locks.empty()) return kRcsStatusMayCheckOut;
    for (const auto& [login, revision] : info.locks)
        if (login == identity) return kRcsStatusMayCheckIn;
    return 0;
}

// The lists are emptied even without a connection; the return value only tells whether there is
// one.
bool CAXRcsComApiWrapper::ClearListing() {
    m_folders.clear();
    m_items.clear();
    m_next = 0;
    return m_connected;
}

bool CAXRcsComApiWrapper::AddListingFolder(const CAXString& folder) {
    if (!m_connected) return false;
    m_folders.emplace_back(folder.GetCString());
    return true;
}

bool CAXRcsComApiWrapper::RunListing() {
    if (!m_connected) return false;
    // Items and read position start again but the folders stay, so running twice lists the same
    // folders without doubling the items.
    m_items.clear();
    m_next = 0;
    for (const std::string& folder : m_folders)
        for (const std::string& file : ax::scc::ListRcsWorkingFiles(folder)) {
            const size_t slash = file.rfind('/');
            const std::string directory = file.substr(0, slash);
            const std::string name = file.substr(slash + 1);
            // The name splits at its last "." only where name, "." and
            // extension give it back whole: "y." and "..." stay as they are.
            const size_t dot = name.rfind('.');
            // "a.tar.gz" splits into "a.tar" and "gz", while ".profile" has its dot at position 0
            // and stays whole. A whole name gets an empty extension, so each item still has three
            // fields.
            const bool split = dot != std::string::npos && dot > 0 && dot + 1 < name.size();
            m_items.push_back(ItemField(split ? name.substr(0, dot) : name) + "\t" +
                              ItemField(split ? name.substr(dot + 1) : std::string()) + "\t" +
                              ItemField(directory));
        }
    return true;
}

int32_t CAXRcsComApiWrapper::GetItemCount() const {
    return m_connected ? int32_t(m_items.size()) : 0;
}

int32_t CAXRcsComApiWrapper::GetNextItem(int16_t* kind, CAXString& text) {
    // -1 above leaves kind and text as they were; from here on the item is delivered and the
    // position moves on.
    if (!m_connected || m_next >= m_items.size()) return -1;
    *kind = 1;
    text.Assign(m_items[m_next++].c_str());
    return 0;
}

// ---------------------------------------------------------------- CAXRCSApi

CAXRCSApi::CAXRCSApi(const CAXString& userName) : m_wrapper(userName) {}

CAXRCSApi::~CAXRCSApi() = default;

void CAXRCSApi::LookupWorkingFolder(const CAXString*, CAXString&, int32_t) {}

void CAXRCSApi::AddListedFile(const CAXString& item, CSCCSourceFileList& files) {
    const std::string text = item.GetCString();
    if (text.empty()) return;
    const std::vector<std::string> fields = ItemFields(text);
    // Text that does not decode to exactly three fields is skipped, since no path can be built
    // from it.
    if (fields.size() != 3) return;
    // Fields "a.tar", "gz" and "/w/src" give "/w/src/a.tar.gz"; with an empty extension no dot is
    // added.
    std::string path = fields[2] + "/" + fields[0];
    if (!fields[1].empty()) path += "." + fields[1];
    files.AddPath(CAXString(path.c_str()));
}

bool CAXRCSApi::ListFiles(const CAXString& folder, CSCCSourceFileList& files, SCCIResult*) {
    // Clearing first keeps the folder of an earlier call out of this listing. The three answers
    // can be ignored because a wrapper without a connection reports a count of 0, which returns
    // false below.
    m_wrapper.ClearListing();
    m_wrapper.AddListingFolder(folder);
    m_wrapper.RunListing();
    const int32_t count = m_wrapper.GetItemCount();
    if (count <= 0) return false;
    for (int32_t i = 0; i < count; ++i) {
        int16_t kind = 0;
        CAXString text;
        if (m_wrapper.GetNextItem(&kind, text) < 0) break;
        // Kinds 1 to 7 are accepted, although the wrapper above produces only kind 1.
        if (kind >= 1 && kind <= 7) AddListedFile(text, files);
    }
    return true;
}

int32_t CAXRCSApi::FileStatus(const CAXString& path) {
    return m_wrapper.GetFileStatus(path);
}
