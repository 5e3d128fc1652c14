// The server log as the database layer writes it: every failure of the layer
// is one DbLogMessage, which goes to the server runtime's LogMessage unless a
// sink is installed in its place (tests record the entries that way). Safe for
// concurrent use.
#pragma once

#include <cstdint>

#include "server/runtime/error_log.h"

// Receives one log entry; texts may be null.
using DbLogSink = void (*)(int32_t kind, const char* text, int32_t errorNumber, const char* database,
                           const char* user);

// Installs the sink (null restores the server log); returns the previous one.
DbLogSink SetDbLogSink(DbLogSink sink);

// Writes one entry through the sink; never throws.
void DbLogMessage(int32_t kind, const char* text, int32_t errorNumber, const char* database,
                  const char* user);
// Logs "An unexpected error occurred in " followed by the place name; never throws.
void DbLogUnexpectedError(int32_t kind, const char* place, int32_t errorNumber, const char* database,
                          const char* user);
