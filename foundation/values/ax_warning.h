// The warning texts of the value types and the program's handler for them.
// Safe for concurrent use (the handler is swapped atomically; a handler must
// itself be safe to call from any thread).
#pragma once

// Warnings of the value types ("Can't insert into a locked Array" ...). The
// programs with windows install a handler that shows a warning box; without
// one (the server) a warning is dropped.
using AXWarningHandler = int (*)(const char* text);

// Shows the text through the installed handler; returns the handler's result,
// 0 without one.
int ShowWarningMessage(const char* text);

// Installs a handler (nullptr removes it) and returns the previous one.
AXWarningHandler SetWarningMessageHandler(AXWarningHandler handler);
