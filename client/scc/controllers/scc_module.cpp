/*
 * Loads provider modules, checks whether a file is one, and collects what modules report through
 * their text callbacks. Each callback forwards to its own process-wide output, where history rows
 * pile up and plain texts replace one another until a caller clears them.
 */
#include "client/scc/controllers/scc_module.h"

#include <dlfcn.h>

#include <cstring>

bool SccModule::Load(const std::string& path, std::string* why) {
    Unload();
    ::dlerror();
    // An empty path is not handed to dlopen, which may answer it with the running program itself.
    // RTLD_NOW makes unresolved symbols fail here and not at a later call.
    handle_ = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ != nullptr) return true;
    if (why != nullptr) {
        const char* error = ::dlerror();
        // The old error was cleared above, so without a dlopen call dlerror answers null and the
        // text about the missing path is used.
        std::string text = error != nullptr ? error : "No module path is configured.";
        // Without the final full stop, as the result's texts show it.
        if (text.size() > 1 && text.back() == '.') text.pop_back();
        *why = text;
    }
    return false;
}

void SccModule::Unload() {
    if (handle_ != nullptr) ::dlclose(handle_);
    handle_ = nullptr;
}

void* SccModule::FindSymbol(const char* name) const {
    return handle_ != nullptr ? ::dlsym(handle_, name) : nullptr;
}

bool CheckSccModule(const std::string& path, std::string* why) {
    std::string reason;
    if (path.empty()) {
        reason = "No module file is registered for it.";
    } else {
        SccModule module;
        std::string loader;
        if (!module.Load(path, &loader))
            reason = "Its module " + path + " cannot be loaded: " + loader + ".";
        else if (module.Find<SccInitializeFn>("SccInitialize") == nullptr)
            reason = "Its module " + path + " is not a source-control provider module (it offers no SccInitialize).";
    }
    if (why != nullptr) *why = reason;
    return reason.empty();
}

void SccProviderOutput::Receive(const char* text, int32_t kind) {
    const std::string received = text != nullptr ? text : "";
    if (kind == kSccMsgHistory) {
        SccHistoryRow row;
        std::string* fields[] = {&row.version, &row.user, &row.date, &row.action, &row.comment};
        size_t start = 0;
        for (size_t i = 0; i < 5; ++i) {
            // The fifth field takes the whole rest, tabs included. A text with fewer tabs leaves
            // the later fields empty: "1.2<tab>ann" fills version and user only.
            const size_t tab = i < 4 ? received.find('\t', start) : std::string::npos;
            *fields[i] = received.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        history.push_back(std::move(row));
        return;
    }
    lastText = received;
    // A later text without the marker leaves the stored error in place, so the reader has to clear
    // it.
    if (received.find("P4 Error:") != std::string::npos) lastErrorText = received;
}

SccProviderOutput& SccApiOutput() {
    static SccProviderOutput output;
    return output;
}

int32_t SccApiTextOut(const char* text, int32_t kind) {
    SccApiOutput().Receive(text, kind);
    return 0;
}

SccProviderOutput& SccLibraryOutput() {
    static SccProviderOutput output;
    return output;
}

int32_t SccLibraryTextOut(const char* text, int32_t kind) {
    SccLibraryOutput().Receive(text, kind);
    return 0;
}

bool CopyToSccBuffer(const std::string& text, char* buffer, size_t size) {
    // The NUL needs a byte too: five characters fit a buffer of six.
    if (buffer == nullptr || text.size() + 1 > size) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}
