// The files a user session makes on the server for its client (report data,
// report pages and charts, workflow graphs): all in one private folder of the
// session (mode 0700, made on first use), listed so that a client can fetch
// exactly these, and removed with the folder when the session ends. One
// thread at a time (the session's).
#pragma once

#include <string>
#include <vector>

class CAXSessionTempFiles {
public:
    CAXSessionTempFiles() = default;
    // Removes the folder with everything in it.
    ~CAXSessionTempFiles();
    CAXSessionTempFiles(const CAXSessionTempFiles&) = delete;
    CAXSessionTempFiles& operator=(const CAXSessionTempFiles&) = delete;

    // The system temporary folder ($TMPDIR, else /tmp); "." when neither exists.
    static std::string GetTempDirectory();
    // The session's folder, ending in "/"; empty when it cannot be made.
    const std::string& Folder();
    // A new empty file of the folder, created exclusively and listed; its
    // path, or empty when none could be made.
    std::string Create(const char* suffix);
    // Lists a file the session made by other means (a report run's pages).
    void Add(const std::string& path);
    // Deletes the file and forgets it.
    void Delete(const std::string& path);
    // Deletes every listed file, last first, and the folder's other contents.
    void DeleteAll();
    // Whether the path names a listed file exactly.
    bool IsListed(const std::string& path) const;
    // The listed file with that name (the latest made); empty when none.
    std::string FindByName(const std::string& name) const;
    const std::vector<std::string>& Files() const { return files_; }

private:
    std::string folder_;
    std::vector<std::string> files_;
};
