// The rules of the folder text that names a project database on the server,
// as the admin utility checks a typed text and as the server checks every
// folder text that a client sends to create or add a project.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The typed text's characters, by the server's kind (kAXServerOs...): on a
// Windows server (0 or 1) slash, double quote, asterisk, less-than,
// greater-than, question mark and vertical bar never pass, colon and
// backslash only when full paths are allowed; on a UNIX server (2) slash
// only when full paths are allowed; on any other kind every text passes.
bool ProjectFolderCharactersPass(std::string_view text, int16_t osKind, bool fullPathAllowed);

// The server's check of a folder text that a client sent to create or add a
// project: null when it may go on to the server database (which keeps every
// folder inside its project-database folder), else the reason. Refused: a
// control character; double quote, asterisk, less-than, greater-than,
// question mark or vertical bar; slash, backslash or colon unless full paths
// are allowed; a ".." step between slashes or backslashes (also ".." with
// further dots and spaces, as ".. " or "...").
const char* ProjectFolderRefusal(std::string_view text, bool fullPathAllowed);

// The same check, its reason followed by what was refused: the character
// ("\"|\" cannot be used in it.", a control character by its code) or the
// step that leads out of the folder. Empty when the text may go on.
std::string ProjectFolderRefusalSaid(std::string_view text, bool fullPathAllowed);
