// Loading a provider module (client/scc/modules/scc_module_api.h) and the
// texts it reports back.
//
// SccModule: a module loaded with dlopen from a path and its functions found
// with dlsym at each use; unloading (or the destructor) closes it. A path
// that does not load gives the loader's message without a final full stop
// (the system's message for the last error, as the controllers report it).
//
// SccProviderOutput: what a module said through its text-output callback:
// the last text, the last one that held "P4 Error:" (Perforce's error
// marker) and, while a history is being read, the revisions it reported.
// Two process-wide instances exist, one for the SCC-API modules and one for
// the own library, each with the callback that fills it.
// Thread rule: the user-interface thread only.
#pragma once

#include <string>
#include <vector>

#include "client/scc/modules/scc_module_api.h"

class SccModule {
public:
    SccModule() = default;
    ~SccModule() { Unload(); }
    SccModule(const SccModule&) = delete;
    SccModule& operator=(const SccModule&) = delete;

    // Loads the module (after unloading any other); false with *why.
    bool Load(const std::string& path, std::string* why);
    void Unload();
    bool IsLoaded() const { return handle_ != nullptr; }
    // The function of that name, or null (also when nothing is loaded).
    template <class Fn>
    Fn Find(const char* name) const {
        return reinterpret_cast<Fn>(FindSymbol(name));
    }

private:
    void* FindSymbol(const char* name) const;

    void* handle_ = nullptr;
};

// Whether the file at path is a provider module the client can use: it
// loads and offers SccInitialize (it is unloaded again). False with *why,
// a sentence that names the module and what is wrong with it.
bool CheckSccModule(const std::string& path, std::string* why);

// One revision a module reported for the history window.
struct SccHistoryRow {
    std::string version, user, date, action, comment;
};

class SccProviderOutput {
public:
    std::string lastText;
    std::string lastErrorText;
    std::vector<SccHistoryRow> history;

    // Stores a text the module sent (kinds of scc_module_api.h).
    void Receive(const char* text, int32_t kind);
    void Clear() {
        lastText.clear();
        lastErrorText.clear();
        history.clear();
    }
};

// The SCC-API modules' output, and the callback given to their SccOpenProject.
SccProviderOutput& SccApiOutput();
int32_t SccApiTextOut(const char* text, int32_t kind);
// The own library's output ("provider text buffer"), and its callback.
SccProviderOutput& SccLibraryOutput();
int32_t SccLibraryTextOut(const char* text, int32_t kind);

// Copies the text with its NUL into a buffer of that size; false, writing
// nothing, when it does not fit.
bool CopyToSccBuffer(const std::string& text, char* buffer, size_t size);
