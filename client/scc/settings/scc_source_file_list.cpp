/*
 * Splits provider paths into directory, name and separator, and keeps the pieces in a list that
 * can tell which directories it holds and which names lie in one of them. Separators are made
 * uniform while an entry is built, so the lookups can compare plain text. Entries are raw
 * pointers, freed by the list that holds them.
 */
#include "client/scc/settings/scc_source_file_list.h"

#include <string>

#include "client/scc/settings/scc_paths.h"

namespace {

std::string WithoutOneTrailingSeparator(std::string text) {
    if (SccEndsWithSeparator(text)) text.pop_back();
    return text;
}

}  // namespace

CSCCSourceFileEntry::CSCCSourceFileEntry(const CAXString& path) {
    const std::string text = path.GetCString();
    if (!text.empty() && text[0] == '/') {
        m_separator = '/';
        SplitFilename3(path, m_directory, m_name);
        return;
    }
    const size_t slash = text.find('/');
    const size_t backslash = text.find('\\');
    if (slash != std::string::npos && (backslash == std::string::npos || slash > backslash)) m_separator = '/';
    SplitFilename3(path, m_directory, m_name);
    // The two passes leave one kind of separator. In a\b/c.txt the first "/" follows the first
    // "\", so "/" is chosen and a "\" in the directory becomes "/".
    m_directory.ReplaceChar('/', '\\');
    m_directory.ReplaceChar('\\', m_separator);
}

CSCCSourceFileList::~CSCCSourceFileList() {
    DeleteAll();
}

bool CSCCSourceFileList::AddPath(const CAXString& path) {
    if (path.IsEmpty()) return false;
    auto* entry = new CSCCSourceFileEntry(path);
    // An entry the list did not take has no owner, so it is freed here.
    if (!AppendIfNotNull(entry)) {
        delete entry;
        return false;
    }
    return true;
}

void CSCCSourceFileList::GetDirectories(CAXStringList& directories) const {
    directories.DeleteAll();
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CAXString& directory = GetEntry(i)->GetDirectory();
        int32_t at = 0;
        if (!directories.IndexOf(directory, false, &at)) directories.AddText(directory.GetCString());
    }
}

void CSCCSourceFileList::GetFileNamesInDirectory(const CAXString& directory, CAXStringList& names) const {
    names.DeleteAll();
    if (directory.IsEmpty()) return;
    const std::string wanted = WithoutOneTrailingSeparator(directory.GetCString());
    for (int32_t i = 1; i <= GetCount(); ++i) {
        const CSCCSourceFileEntry* entry = GetEntry(i);
        if (WithoutOneTrailingSeparator(entry->GetDirectory().GetCString()) == wanted)
            names.AddText(entry->GetName().GetCString());
    }
}

void CSCCSourceFileList::TakeAllFrom(CSCCSourceFileList& other) {
    // Appending a list to itself would lengthen it with each step, and the loop would not end.
    if (&other == this) return;
    for (int32_t i = 1; i <= other.GetCount(); ++i) AppendIfNotNull(other.GetEntry(i));
    // Only the pointers are dropped; the entries live on in this list, which now has to free them.
    if (other.GetCount() > 0) other.RemoveItems(other.GetCount(), 1);
}

void CSCCSourceFileList::DeleteAll() {
    for (int32_t i = GetCount(); i >= 1; --i) delete GetEntry(i);
    if (GetCount() > 0) RemoveItems(GetCount(), 1);
}
