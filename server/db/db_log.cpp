#include "server/db/db_log.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace {

void WriteToStandardError(int32_t kind, const char* text, int32_t errorNumber, const char* database,
                          const char* user) {
    std::fprintf(stderr, "[%d] %s (%d) %s %s\n", kind, text ? text : "", errorNumber,
                 database ? database : "", user ? user : "");
}

std::atomic<DbLogSink> g_sink{&WriteToStandardError};

}  // namespace

DbLogSink SetDbLogSink(DbLogSink sink) {
    return g_sink.exchange(sink ? sink : &WriteToStandardError);
}

void LogMessage(int32_t kind, const char* text, int32_t errorNumber, const char* database, const char* user) {
    try {
        g_sink.load()(kind, text, errorNumber, database, user);
    } catch (...) {}
}

void LogUnexpectedError(int32_t kind, const char* place, int32_t errorNumber, const char* database,
                        const char* user) {
    try {
        std::string text = "An unexpected error occurred in ";
        text += place ? place : "";
        LogMessage(kind, text.c_str(), errorNumber, database, user);
    } catch (...) {}
}
