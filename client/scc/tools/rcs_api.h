// CAXRCSApi: what the "ComponentSoftware RCS" provider's module does not tell
// the client, read from the RCS files themselves with Debian's RCS tools
// (client/scc/modules/rcs_files.h): the controlled files below a folder and
// whether the current user may check a file in or out.
//
// CAXRcsComApiWrapper stands where the RCS tool's automation server stood:
// it is connected when "rlog" runs on this machine, lists the controlled
// files of the folders added to its listing (items of kind 1, "name TAB
// extension TAB folder", the name split at its last "." only where the two
// parts give it back, a tab or backslash of a field written "\t" or "\\"),
// and answers a file's status word from "rlog -h":
// bit 0x8 when the user holds the file's lock (check-in allowed), bit 0x4
// when nobody holds it (check-out allowed), 0 when another user holds it,
// the file is not controlled, or rlog is missing. It shows no message.
// The user is the configured user name (empty: the account's login, as RCS
// takes it).
// Thread rule: the user-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/scc/tools/provider_api.h"

class CAXRcsComApiWrapper {
public:
    // Checks that rlog runs (the connection).
    explicit CAXRcsComApiWrapper(const CAXString& userName);
    virtual ~CAXRcsComApiWrapper();
    CAXRcsComApiWrapper(const CAXRcsComApiWrapper&) = delete;
    CAXRcsComApiWrapper& operator=(const CAXRcsComApiWrapper&) = delete;

    bool IsConnected() const { return m_connected; }
    // The status word of a working file (see above); 0 when not connected.
    int32_t GetFileStatus(const CAXString& path);
    // The listing: folders added, then run; each answer false when not connected.
    bool ClearListing();
    bool AddListingFolder(const CAXString& folder);
    bool RunListing();
    int32_t GetItemCount() const;
    // The next item: its kind (1 a controlled file) and text; -1 when none is left.
    int32_t GetNextItem(int16_t* kind, CAXString& text);

    const CAXString& GetUserName() const { return m_userName; }

private:
    bool m_connected = false;
    CAXString m_userName;
    std::vector<std::string> m_folders;
    std::vector<std::string> m_items;
    size_t m_next = 0;
};

class CAXRCSApi : public CAXSCCProviderApi {
public:
    explicit CAXRCSApi(const CAXString& userName);
    ~CAXRCSApi() override;

    // Leaves the folder as it is: RCS files lie beside their working files.
    void LookupWorkingFolder(const CAXString* projectPath, CAXString& folder, int32_t unused = 0) override;
    bool ListProjects(const CAXString&, CAXStringList&, SCCIResult*) override { return false; }
    // The controlled files below the folder (the result is not touched);
    // false when none were listed.
    bool ListFiles(const CAXString& folder, CSCCSourceFileList& files, SCCIResult* result) override;
    bool ListProjectTree(const CAXString&, CAXStringList&, SCCIResult*) override { return false; }
    // The wrapper's status word of a working file.
    int32_t FileStatus(const CAXString& path);

    CAXRcsComApiWrapper& Wrapper() { return m_wrapper; }

private:
    // Adds "folder/name[.extension]" of an item text, each field as the file
    // system names it.
    static void AddListedFile(const CAXString& item, CSCCSourceFileList& files);

    CAXRcsComApiWrapper m_wrapper;
};

// The status word's bits.
constexpr int32_t kRcsStatusMayCheckOut = 0x4;
constexpr int32_t kRcsStatusMayCheckIn = 0x8;
