// A full disk made by a real file system: a piece of work runs in a forked
// child on a small tmpfs that is mounted in the child's own mount namespace
// (so nothing of it outlives the child, whatever the child does), holding a
// copy of a seed folder and a filler file that leaves just the free space
// asked for. When the work has run, everything on the file system is copied
// back to a folder of the caller's, where the test examines it; the text the
// work returned comes back too. Needs a mount namespace and a tmpfs mount
// (root, or a user namespace that allows it); where the system gives none
// the run is skipped with the reason. One thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ax::testing {

struct SmallFileSystemRun {
    bool ran = false;     // the work ran on the small file system
    std::string skipped;  // why not, when it did not (no mount namespace or tmpfs here)
    std::string output;   // what the work returned
};

// Copies seed (a folder; its contents, not itself) onto a fresh tmpfs in a
// child process, leaves freeBytes free beside it (rounded down to the file
// system's blocks), runs work with the tmpfs's path, then copies the tmpfs's
// contents into copyBack (made when missing) and ends the child. An empty
// seed copies nothing.
SmallFileSystemRun RunOnSmallFileSystem(const std::string& seed, uint64_t freeBytes, const std::string& copyBack,
                                        const std::function<std::string(const std::string& mounted)>& work);

// For the work: fills the small file system again so that just freeBytes
// stay free (the filler grows or shrinks; rounded down to the file system's
// blocks), for a disk that becomes full while programs run on it. False when
// it cannot.
bool LeaveFreeOnSmallFileSystem(const std::string& mounted, uint64_t freeBytes);

}  // namespace ax::testing
