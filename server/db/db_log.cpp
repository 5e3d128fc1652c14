/*
 * Routes database-layer log entries through one process-wide atomic function pointer, so a sink
 * can be exchanged while other threads are logging. Exceptions end here, which lets callers log
 * from their own catch blocks.
 */
#include "server/db/db_log.h"

#include <atomic>
#include <string>

namespace {

void WriteToServerLog(int32_t kind, const char* text, int32_t errorNumber, const char* database,
                      const char* user) {
    LogMessage(kind, text ? text : "", errorNumber, database ? database : "", user ? user : "");
}

std::atomic<DbLogSink> g_sink{&WriteToServerLog};

}  // namespace

DbLogSink SetDbLogSink(DbLogSink sink) {
    // Null is replaced before the exchange, so g_sink never holds null and DbLogMessage can call
    // it unchecked.
    return g_sink.exchange(sink ? sink : &WriteToServerLog);
}

void DbLogMessage(int32_t kind, const char* text, int32_t errorNumber, const char* database,
                  const char* user) {
    try {
        g_sink.load()(kind, text, errorNumber, database, user);
    } catch (...) {}
}

void DbLogUnexpectedError(int32_t kind, const char* place, int32_t errorNumber, const char* database,
                          const char* user) {
    try {
        std::string text = "An unexpected error occurred in ";
        text += place ? place : "";
        DbLogMessage(kind, text.c_str(), errorNumber, database, user);
    } catch (...) {}
}
