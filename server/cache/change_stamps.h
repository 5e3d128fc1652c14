// The change stamps of a project's stored records that editors copy and
// save back (the options and the source-control settings, the required
// fields and defaults, each value list, the custom fields, the field
// labels, relationships, workflow, rules, templates, each user group and
// each user, keyed as their locks are): every save of one, by any editor,
// request or road, gives it a new stamp, with who saved it and when. An
// editor keeps the stamp it read and a save that brings an older one is
// refused, so that a copy read before another save (a restart between
// them, a lock taken again, a road that needs no lock) never replaces it.
//
// A stamp and its record are stored as one change: a save's new stamps are
// first written to a small file of the project folder as waiting for the
// save's transaction (named by a token), and the save's transaction stores
// that token in the database with the record. On open, a waiting stamp
// whose token the database holds is the record's; one whose token it does
// not hold (the transaction failed, the disk filled, the server died before
// the commit) gives way to the stamp before it. A record that was never
// saved since the file began has stamp 1. Safe for concurrent use; the
// saves themselves come one at a time (the cache's write lock).
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CChangeStamps {
public:
    struct Entry {
        int32_t stamp = 1;
        int32_t userId = 0;
        std::time_t when = 0;
    };
    // (record kind, record id), as the record's lock is keyed.
    using Key = std::pair<int32_t, int32_t>;
    // A save's new stamps, written to the file and waiting for its transaction.
    struct Prepared {
        int32_t token = 0;
        std::vector<std::pair<Key, Entry>> entries;
    };

    // The file's name in the project folder.
    static constexpr const char* kFileName = "ChangeStamps.txt";

    // folder: the project folder with its trailing "/"; the file is read on
    // first use.
    void SetFolder(const std::string& folder);
    // The last token the database holds (read from it when it opens, before
    // the stamps are used); the file is read again with it.
    void SetCommittedToken(int32_t token);

    // The record's current stamp, who saved it and when (user 0 and time 0
    // when it was never saved since the file began).
    Entry Get(int32_t recordKind, int32_t recordId);

    // New stamps for the records (duplicates count once), saved by userId
    // at when, written to the file as waiting for the transaction of
    // out.token; the stamps Get answers stay as they are. False (why says
    // why) when the file could not be written: nothing changed then.
    bool Prepare(const std::vector<Key>& records, int32_t userId, std::time_t when, Prepared& out,
                 std::string* why = nullptr);
    // The transaction of prepared committed: its stamps are the records'.
    void Commit(const Prepared& prepared);
    // It did not: the file is written again without its stamps. A file that
    // cannot be written keeps them waiting on a token the database never
    // held, so that the next open drops them just the same.
    void Abandon(const Prepared& prepared);

    // Called once the stamps are handed to the temporary file, before it
    // takes the file's name (tests stop a process there); set before
    // concurrent use.
    std::function<void()> m_onTemporaryWritten;

private:
    // A line of the file: the entry, and for a stamp that waits, its token
    // and the entry before it (stamp 0: none).
    struct Line {
        Entry entry;
        int32_t token = 0;
        Entry before{0, 0, 0};
    };
    void LoadLocked();
    bool WriteLocked(const std::map<Key, Line>& lines, std::string* why);
    std::map<Key, Line> CommittedLinesLocked() const;

    std::mutex m_mutex;
    std::string m_folder;
    bool m_loaded = false;
    int32_t m_committedToken = 0;
    int32_t m_lastToken = 0;
    std::map<Key, Entry> m_entries;
};
