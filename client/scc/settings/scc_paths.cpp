/*
 * Splits and compares paths under one rule for what separates folders, chosen by the first
 * character. The search for the last separator carries both the splits and the test for a trailing
 * one, while the comparison applies the rule character by character.
 */
#include "client/scc/settings/scc_paths.h"

#include <string>

size_t SccLastSeparator(const std::string& path) {
    return !path.empty() && path[0] == '/' ? path.rfind('/') : path.find_last_of("/\\");
}

bool SccEndsWithSeparator(const std::string& path) {
    // The empty check is needed: for an empty path size() - 1 wraps round to npos, which equals
    // the "not found" result and would count as a trailing separator.
    return !path.empty() && SccLastSeparator(path) == path.size() - 1;
}

bool SccSamePath(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // Reading b[0] is sound because the sizes are equal and a is not empty. One path of another
    // kind is enough to let "/" and "\" match.
    const bool local = !a.empty() && a[0] == '/' && b[0] == '/';
    for (size_t i = 0; i < a.size(); ++i) {
        const bool separators = (a[i] == '/' || a[i] == '\\') && (b[i] == '/' || b[i] == '\\');
        if (a[i] != b[i] && (local || !separators)) return false;
    }
    return true;
}

void SplitFilename3(const CAXString& path, CAXString& directory, CAXString& fileName) {
    const std::string text = path.GetCString();
    directory.Empty();
    fileName.Empty();
    if (text.empty()) return;
    const size_t at = SccLastSeparator(text);
    if (at != std::string::npos && at > 0 && at < text.size()) {
        directory.Assign(text.substr(0, at).c_str());
        fileName.Assign(text.substr(at + 1).c_str());
    } else {
        directory.AssignString(path);
    }
}

void SplitFilename4(const CAXString& path, CAXString& directory, CAXString& baseName, CAXString& extension) {
    CAXString name;
    SplitFilename3(path, directory, name);
    baseName.Empty();
    extension.Empty();
    const std::string text = name.GetCString();
    const size_t dot = text.rfind('.');
    // The last dot decides, so "a.b.c" gives "a.b" and "c". A dot at position 0 does not split,
    // and both outputs stay empty.
    if (dot != std::string::npos && dot > 0) {
        baseName.Assign(text.substr(0, dot).c_str());
        extension.Assign(text.substr(dot + 1).c_str());
    }
}
