// The server log as the database layer sees it: every failure of the layer is
// one call of LogMessage. The server runtime installs the sink that writes the
// entries; until it does, entries go to standard error. Safe for concurrent use.
#pragma once

#include <cstdint>

// Log kinds.
inline constexpr int32_t kLogSevereError = 1;
inline constexpr int32_t kLogError = 2;
inline constexpr int32_t kLogWarning = 3;
inline constexpr int32_t kLogUnusual = 4;
inline constexpr int32_t kLogInformation = 5;

// Receives one log entry; texts may be null.
using DbLogSink = void (*)(int32_t kind, const char* text, int32_t errorNumber, const char* database,
                           const char* user);

// Installs the sink (null restores the standard-error writer); returns the previous one.
DbLogSink SetDbLogSink(DbLogSink sink);

// Writes one entry through the sink; never throws.
void LogMessage(int32_t kind, const char* text, int32_t errorNumber, const char* database, const char* user);
// Logs "An unexpected error occurred in " followed by the place name; never throws.
void LogUnexpectedError(int32_t kind, const char* place, int32_t errorNumber, const char* database,
                        const char* user);
