// The client's list of provider file paths, each split into its directory and
// file name, with which the controllers group a listing by directory. Never
// sent to the server. One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_string.h"
#include "foundation/values/ax_string_list.h"

// One listed file. A path of this machine (beginning with "/") keeps its
// text: "/" separates and "\" is a character of a name (scc_paths.h). In
// any other path the separator is "/" when the path's first "/" lies after
// its first "\", or when it holds "/" but no "\"; "\" otherwise (also for
// a path with neither), and the directory is written with that separator
// only.
class CSCCSourceFileEntry {
public:
    explicit CSCCSourceFileEntry(const CAXString& path);
    const CAXString& GetName() const { return m_name; }
    const CAXString& GetDirectory() const { return m_directory; }
    char GetSeparator() const { return m_separator; }

private:
    CAXString m_name;
    CAXString m_directory;
    char m_separator = '\\';
};

// Owns its entries.
class CSCCSourceFileList : public LList {
public:
    CSCCSourceFileList() = default;
    CSCCSourceFileList(const CSCCSourceFileList&) = delete;
    CSCCSourceFileList& operator=(const CSCCSourceFileList&) = delete;
    ~CSCCSourceFileList() override;

    CSCCSourceFileEntry* GetEntry(int32_t index) const {
        return static_cast<CSCCSourceFileEntry*>(GetItemPtrAt(index));
    }
    // Appends an entry for the path; false for an empty path.
    bool AddPath(const CAXString& path);
    // Empties the output, then adds each entry's directory once, in the order
    // they first appear (compared with case).
    void GetDirectories(CAXStringList& directories) const;
    // Empties the output; for a non-empty directory adds the file name of
    // every entry of that directory, one trailing "\" or "/" of either side
    // ignored.
    void GetFileNamesInDirectory(const CAXString& directory, CAXStringList& names) const;
    // Moves every entry of the other list to the end of this one.
    void TakeAllFrom(CSCCSourceFileList& other);
    void DeleteAll();
};
