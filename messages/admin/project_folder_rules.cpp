/*
 * Checks the folder text of a project database, first character by character and then step by step
 * between separators. ProjectFolderRefusalSaid holds the server's whole rule; ProjectFolderRefusal
 * calls it and turns an empty result into null and any other into a fixed sentence, so the two
 * agree on what is refused. ProjectFolderCharactersPass stands apart: it follows the server's kind
 * and looks at neither control characters nor parent steps.
 */
#include "messages/admin/project_folder_rules.h"

#include <cstdio>

namespace {

bool IsPathSeparator(char c) {
    return c == '/' || c == '\\';
}

// "..", or ".." followed by nothing but dots and spaces.
bool IsParentStep(std::string_view step) {
    if (step.substr(0, 2) != "..") return false;
    // The search starts behind the two dots: "..a" meets the a and is an ordinary name, while a
    // bare ".." has nothing left to find.
    return step.find_first_not_of(". ", 2) == std::string_view::npos;
}

}  // namespace

bool ProjectFolderCharactersPass(std::string_view text, int16_t osKind, bool fullPathAllowed) {
    for (const char c : text) {
        if (osKind == 0 || osKind == 1) {
            if (c == '/' || c == '"' || c == '*' || c == '<' || c == '>' || c == '?' || c == '|')
                return false;
            if ((c == ':' || c == '\\') && !fullPathAllowed) return false;
        } else if (osKind == 2) {
            if (c == '/' && !fullPathAllowed) return false;
        }
    }
    return true;
}

const char* ProjectFolderRefusal(std::string_view text, bool fullPathAllowed) {
    return ProjectFolderRefusalSaid(text, fullPathAllowed).empty()
               ? nullptr
               : (fullPathAllowed ? "Invalid characters in path name."
                                  : "Invalid characters in directory name.");
}

std::string ProjectFolderRefusalSaid(std::string_view text, bool fullPathAllowed) {
    const std::string reason =
        fullPathAllowed ? "Invalid characters in path name." : "Invalid characters in directory name.";
    for (const char c : text) {
        // Without the cast a byte from 0x80 up would be negative where char is signed, and would
        // count as below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", byte);
            return reason + " The control character " + code + " cannot be used in it.";
        }
        if (c == '"' || c == '*' || c == '<' || c == '>' || c == '?' || c == '|' ||
            ((IsPathSeparator(c) || c == ':') && !fullPathAllowed))
            return reason + " \"" + c + "\" cannot be used in it.";
    }
    // A ".." step would lead out of the project-database folder; so would
    // ".. " or "...", which a Windows file system reads as "..".
    for (size_t start = 0; start <= text.size();) {
        size_t end = start;
        while (end < text.size() && !IsPathSeparator(text[end])) ++end;
        const std::string_view step = text.substr(start, end - start);
        if (IsParentStep(step))
            return reason + " \"" + std::string(step) + "\" would lead out of the databases' folder.";
        // For "a/b/.." start runs 0, 2, 4, and the step at 4 is refused.
        start = end + 1;
    }
    return {};
}
