// The change stamps of a project's configuration records (the options, the
// required fields and defaults, each value list, the custom fields, the field
// labels, relationships, workflow, rules, templates and each user group,
// keyed by its record id): every save of one
// gives it a new stamp, with who saved it and when. An editor keeps the
// stamp it read and a save that brings an older one is refused, so that a
// copy read before another user's save (a restart between them, a lock
// taken again) never replaces that save. The stamps live in a small file of
// the project folder beside the records, so they survive a restart; a
// record that was never saved since that file began has stamp 1. Safe for
// concurrent use.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

class CChangeStamps {
public:
    struct Entry {
        int32_t stamp = 1;
        int32_t userId = 0;
        std::time_t when = 0;
    };

    // The file's name in the project folder.
    static constexpr const char* kFileName = "ChangeStamps.txt";

    // folder: the project folder with its trailing "/"; the file is read on
    // first use.
    void SetFolder(const std::string& folder);

    // The record's current stamp, who saved it and when (user 0 and time 0
    // when it was never saved since the file began).
    Entry Get(int32_t recordKind, int32_t recordId);
    // A new stamp for the record, saved by userId at when; written to the
    // file at once. False when the file could not be written (why then says
    // why): the record keeps its stamp, in memory as in the file.
    bool Advance(int32_t recordKind, int32_t recordId, int32_t userId, std::time_t when,
                 std::string* why = nullptr);

    // Called once the new stamps are handed to the temporary file, before it
    // takes the file's name (tests stop a process there); set before
    // concurrent use.
    std::function<void()> m_onTemporaryWritten;

private:
    void LoadLocked();
    bool WriteLocked(std::string* why);

    std::mutex m_mutex;
    std::string m_folder;
    bool m_loaded = false;
    std::map<std::pair<int32_t, int32_t>, Entry> m_entries;
};
