// A provider module for the tests (scc_module_api.h) that answers what a
// script says and records every call: the Perforce, PVCS, StarTeam and
// ClearCase branches of the SCC-API controller are tried against it.
//
// The script is the file $AX_SCC_SCRIPT, read at every call, one line each:
//   <Function>\t<code>[\t<text>]   the n-th call of the function answers the
//                                  n-th such line (the last one repeats); the
//                                  text goes to the text output first
//   Caps\t<hex>                    SccInitialize's capabilities
//   Status\t<bits>                 SccQueryInfo's bits for every file
//   ProjPath\t<user>\t<project>\t<local>\t<aux>   what SccGetProjPath fills in
//   History\t<row>                 a history row (kSccMsgHistory) SccHistory sends
//   List\t<name>                   a name SccPopulateList reports
// A function without a line answers 0. Every call appends a line to
// $AX_SCC_LOG: the function's name and its texts and numbers, separated by
// "|" (buffers as the client filled them).
// Built three ways: whole, with SccInitialize alone (AX_SCRIPTED_INITIALIZE_ONLY)
// and without SccInitialize (AX_SCRIPTED_NO_INITIALIZE).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "client/scc/modules/scc_module_api.h"

namespace {

// Plays back a tab-separated script to the client and logs what the client passed in, so a test
// can steer each exchange and check it afterwards. An exported function logs its arguments first,
// then fills its outputs from the script, and ends in Answer, which picks the reply by the number
// of earlier calls to that function. The counters live in g_calls and restart in SccInitialize.
// g_textOut is set by SccOpenProject alone, so until a project has been opened the scripted texts
// have nowhere to go and are dropped.
SccTextOutProc g_textOut = nullptr;
std::map<std::string, int> g_calls;

// The file is opened afresh on each use, so a test can rewrite the script between two calls
// without reloading the module. Splitting drops an empty field at the end of a line: "SccGet",
// tab, "0", tab gives two fields, not three. The shortened builds leave helpers without a caller,
// hence the attribute.
[[maybe_unused]] std::vector<std::vector<std::string>> ReadScript() {
    std::vector<std::vector<std::string>> lines;
    const char* path = std::getenv("AX_SCC_SCRIPT");
    if (path == nullptr) return lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t')) fields.push_back(field);
        // A blank line yields no fields and is skipped, so every returned line has the fields[0]
        // that LinesOf reads without a test.
        if (!fields.empty()) lines.push_back(fields);
    }
    return lines;
}

// The first field must equal the key exactly, including case. File order is kept, since Answer
// takes the n-th match for the n-th call.
[[maybe_unused]] std::vector<std::vector<std::string>> LinesOf(const std::string& key) {
    std::vector<std::vector<std::string>> found;
    for (auto& fields : ReadScript())
        if (fields[0] == key) found.push_back(fields);
    return found;
}

// The stream is opened in append mode and closed again on return, so a test can read the line
// while the module is still loaded.
[[maybe_unused]] void Log(const std::string& text) {
    const char* path = std::getenv("AX_SCC_LOG");
    if (path == nullptr) return;
    std::ofstream out(path, std::ios::app);
    out << text << "\n";
}

// A null name is logged as an empty one, which keeps the positions visible: "a", null, "b" becomes
// "a,,b".
[[maybe_unused]] std::string Files(int32_t count, const char** names) {
    std::string text;
    for (int32_t i = 0; i < count; ++i) text += std::string(i > 0 ? "," : "") + (names[i] != nullptr ? names[i] : "");
    return text;
}

// The answer of the function's next call, its text sent first.
[[maybe_unused]] int32_t Answer(const std::string& function) {
    const auto lines = LinesOf(function);
    // The counter rises even when the script has no line for the function, so a line added later
    // is still chosen by the total number of calls.
    const int n = g_calls[function]++;
    if (lines.empty()) return 0;
    // With two lines coded 0 and -2, calls one to three have n = 0, 1, 2 and answer 0, -2, -2,
    // because n = 2 is past the end and falls back to index 1.
    const auto& line = lines[size_t(n) < lines.size() ? size_t(n) : lines.size() - 1];
    if (line.size() > 2 && g_textOut != nullptr) g_textOut(line[2].c_str(), kSccMsgInfo);
    // The code is read as decimal; a line with a name alone, or with a code that is no number,
    // answers 0.
    return line.size() > 1 ? int32_t(std::strtol(line[1].c_str(), nullptr, 10)) : 0;
}

// Cuts the text to kSccNameBufferSize - 1 characters and always ends it with a null, so the
// client's buffer must hold at least kSccNameBufferSize bytes.
[[maybe_unused]] void Fill(char* buffer, const std::string& text) {
    std::snprintf(buffer, size_t(kSccNameBufferSize), "%s", text.c_str());
}

}  // namespace

extern "C" {

#ifndef AX_SCRIPTED_NO_INITIALIZE
__attribute__((visibility("default"))) int32_t SccInitialize(void** context, void*, const char* callerName,
                                                             char* providerName, int32_t* capabilities, char*,
                                                             int32_t* checkoutCommentLength, int32_t* commentLength) {
    // Must come before Answer below, so that this call counts as the first again and the script
    // starts over at each initialization.
    g_calls.clear();
    Log(std::string("SccInitialize|") + (callerName != nullptr ? callerName : ""));
    *context = &g_calls;
    Fill(providerName, "Scripted");
    // Only the first Caps line counts. Its value is hexadecimal with or without a prefix, so "10"
    // means 16; without a line the module reports no capabilities.
    const auto caps = LinesOf("Caps");
    *capabilities = caps.empty() || caps[0].size() < 2 ? 0 : int32_t(std::strtoul(caps[0][1].c_str(), nullptr, 16));
    *checkoutCommentLength = 63;
    *commentLength = 1024;
    return Answer("SccInitialize");
}
#endif

#if !defined(AX_SCRIPTED_NO_INITIALIZE) && !defined(AX_SCRIPTED_INITIALIZE_ONLY)
__attribute__((visibility("default"))) int32_t SccUninitialize(void*) {
    Log("SccUninitialize");
    return Answer("SccUninitialize");
}

// The four texts are joined into the log without a null test, so the client must pass strings for
// all of them, empty ones at least.
__attribute__((visibility("default"))) int32_t SccOpenProject(void*, void*, char* user, char* project,
                                                              const char* local, char* aux, const char*,
                                                              SccTextOutProc textOut, int32_t flags) {
    // Stored before Answer runs, so that the text scripted for this very call already reaches the
    // client.
    g_textOut = textOut;
    Log(std::string("SccOpenProject|") + user + "|" + project + "|" + local + "|" + aux + "|" + std::to_string(flags));
    return Answer("SccOpenProject");
}

__attribute__((visibility("default"))) int32_t SccCloseProject(void*) {
    Log("SccCloseProject");
    return Answer("SccCloseProject");
}

__attribute__((visibility("default"))) int32_t SccGetProjPath(void*, void*, char* user, char* project, char* local,
                                                              char* aux, int32_t allowChange, int32_t* isNew) {
    // Logged before the buffers are filled, so the log shows the user name the client sent and not
    // the scripted one.
    Log(std::string("SccGetProjPath|") + user + "|" + std::to_string(allowChange));
    const auto fill = LinesOf("ProjPath");
    // All four texts are needed. As ReadScript drops an empty last field, a ProjPath line with an
    // empty aux has only four fields and fills nothing.
    if (!fill.empty() && fill[0].size() >= 5) {
        // The user buffer has a size of its own, so Fill with its name buffer limit cannot be used
        // here.
        std::snprintf(user, size_t(kSccUserBufferSize), "%s", fill[0][1].c_str());
        Fill(project, fill[0][2]);
        Fill(local, fill[0][3]);
        Fill(aux, fill[0][4]);
    }
    *isNew = 0;
    return Answer("SccGetProjPath");
}

__attribute__((visibility("default"))) int32_t SccGet(void*, void*, int32_t count, const char** names,
                                                      int32_t options, void*) {
    Log("SccGet|" + Files(count, names) + "|" + std::to_string(options));
    return Answer("SccGet");
}

// The comment is logged without a null test here and in SccCheckin, so the client has to pass a
// string even when it has no comment.
__attribute__((visibility("default"))) int32_t SccCheckout(void*, void*, int32_t count, const char** names,
                                                           const char* comment, int32_t options, void*) {
    Log("SccCheckout|" + Files(count, names) + "|" + comment + "|" + std::to_string(options));
    return Answer("SccCheckout");
}

__attribute__((visibility("default"))) int32_t SccCheckin(void*, void*, int32_t count, const char** names,
                                                          const char* comment, int32_t options, void*) {
    Log("SccCheckin|" + Files(count, names) + "|" + comment + "|" + std::to_string(options));
    return Answer("SccCheckin");
}

__attribute__((visibility("default"))) int32_t SccUncheckout(void*, void*, int32_t count, const char** names,
                                                             int32_t options, void*) {
    Log("SccUncheckout|" + Files(count, names) + "|" + std::to_string(options));
    return Answer("SccUncheckout");
}

__attribute__((visibility("default"))) int32_t SccDiff(void*, void*, const char* name, int32_t options, void*) {
    Log(std::string("SccDiff|") + name + "|" + std::to_string(options));
    return Answer("SccDiff");
}

__attribute__((visibility("default"))) int32_t SccHistory(void*, void*, int32_t count, const char** names,
                                                          int32_t options, void*) {
    Log("SccHistory|" + Files(count, names) + "|" + std::to_string(options));
    // Every History line is sent on each call, with no counting, and before the text that Answer
    // may send.
    if (g_textOut != nullptr)
        for (const auto& row : LinesOf("History"))
            if (row.size() > 1) {
                // ReadScript split the row at its tabs; this joins the fields again, so the client
                // receives the row with its tabs in place.
                std::string text = row[1];
                for (size_t i = 2; i < row.size(); ++i) text += "\t" + row[i];
                g_textOut(text.c_str(), kSccMsgHistory);
            }
    return Answer("SccHistory");
}

__attribute__((visibility("default"))) int32_t SccQueryInfo(void*, int32_t count, const char** names,
                                                            int32_t* status) {
    Log("SccQueryInfo|" + Files(count, names));
    const auto lines = LinesOf("Status");
    // Base 0 lets the script write the bits as "16", "0x10" or "020", all of which give 16.
    const int32_t bits = lines.empty() || lines[0].size() < 2 ? 0 : int32_t(std::strtol(lines[0][1].c_str(), nullptr, 0));
    for (int32_t i = 0; i < count; ++i) status[i] = bits;
    return Answer("SccQueryInfo");
}

__attribute__((visibility("default"))) int32_t SccPopulateList(void*, int32_t command, int32_t count,
                                                               const char** names, SccListCallback callback,
                                                               void* data, int32_t*, int32_t options) {
    Log("SccPopulateList|" + std::to_string(command) + "|" + Files(count, names) + "|" + std::to_string(options));
    // A callback that returns 0 ends the listing early; the names left over are not reported, but
    // the scripted answer still follows.
    for (const auto& line : LinesOf("List"))
        if (line.size() > 1 && callback(data, 1, 0, line[1].c_str()) == 0) break;
    return Answer("SccPopulateList");
}

// Logs only whether an option cell was passed; the cell itself is never written.
__attribute__((visibility("default"))) int32_t SccGetCommandOptions(void*, void*, int32_t command, void** options) {
    Log("SccGetCommandOptions|" + std::to_string(command) + "|" + (options != nullptr ? "cell" : "none"));
    return Answer("SccGetCommandOptions");
}
#endif

}  // extern "C"
