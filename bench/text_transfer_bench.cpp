// The text export and import of defects on both real server programs on
// 127.0.0.1, for a project of 100,000 defects (AX_BENCH_DEFECTS another
// size):
// - export: the export record list fetched once (request 101), then the
//   file written from it: rows per second, beside a plain write of the same
//   bytes to a file (the ratio writer / plain write);
// - import: the exported file (Summary, Type, Entered By; the last feeds
//   Found By) indexed and sent record by record (request 102 each) into an
//   empty project: records per second, beside a plain write of the same
//   bytes.
// AX_BENCH_DIR chooses the folder (default: the temp folder); AX_BENCH_SMOKE
// (bench_run.h). A record the import refused is a failed step.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_run.h"
#include "client/reports/transfer/text_export.h"
#include "client/reports/transfer/text_import.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/logon.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/values/ax_array.h"
#include "messages/ax_all_messages.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "testing/two_servers.h"

namespace fs = std::filesystem;

namespace {

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds of writing the bytes to a new file with one plain write and a sync.
double PlainWriteSeconds(const std::string& path, const std::string& bytes) {
    // The clock starts before the open, so the result covers open, write, flush, sync and close. A
    // file that cannot be opened gives 0, which the benchmark's ratios treat as "no baseline".
    const auto start = std::chrono::steady_clock::now();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    // fsync sees only what the kernel already holds, so stdio's buffer must be flushed first.
    // Otherwise the tail of the bytes would reach the kernel after the sync.
    std::fflush(file);
    ::fsync(fileno(file));
    std::fclose(file);
    return Seconds(start);
}

// Filled step by step by Measure. A time still at 0 means its step was not reached, and the
// counters test for that before they divide.
struct TransferFigures {
    double fetchSeconds = 0, exportSeconds = 0, exportPlainSeconds = 0;
    double importSeconds = 0, importPlainSeconds = 0;
    size_t bytes = 0, imported = 0, refused = 0;
};

// Returns null when the database list cannot be fetched, and otherwise whatever document the logon
// produced, so callers must test the result.
std::unique_ptr<CDBDoc> LogOnTo(CAXBackendServer& connection, ax::testing::TwoServers& servers, const char* project) {
    auto databases = ax::client::ConnectAndListDatabases(connection, "127.0.0.1", servers.ServerPort());
    if (!databases) return nullptr;
    return ax::client::LogonToDatabase(connection, nullptr, *databases, servers.Login().c_str(),
                                       servers.Password().c_str(), project)
        .document;
}

// True only when the list holds exactly the requested number of defects, the file was written and
// the import sent that many records. Refused records are only counted here; the benchmark function
// reports them.
bool Measure(int defects, TransferFigures& out) {
    const char* base = std::getenv("AX_BENCH_DIR");
    // An empty AX_BENCH_DIR counts as unset. The process id keeps simultaneous runs apart: process
    // 4321 works in ax_bench_text_4321.
    const std::string folder = (fs::path(base && *base ? base : fs::temp_directory_path().string()) /
                                ("ax_bench_text_" + std::to_string(::getpid())))
                                   .string();
    fs::remove_all(folder);
    fs::create_directories(folder);
    ax::testing::TwoServers servers(folder + "/servers",
                                    ax::testing::ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
    ax::testing::TwoServersSetup setup;
    setup.productPasswordHashing = !ax::bench::Smoke();
    setup.moreProjects = {"Target"};
    // Only a project with "Sample" in its name gets defects. Others report success untouched,
    // which leaves Target empty for the import.
    setup.fillProject = [defects](const std::string& project) {
        if (project.find("Sample") == std::string::npos) return true;
        std::string why;
        const bool ok = ax::testing::AddDefects(project, defects, &why);
        if (!ok) std::fprintf(stderr, "bench_text_transfer: %s\n", why.c_str());
        return ok;
    };
    std::string why;
    if (!servers.Start(setup, &why)) {
        std::fprintf(stderr, "bench_text_transfer: %s\n", why.c_str());
        return false;
    }
    const std::string exported = folder + "/defects.txt";
    bool ok = false;
    {
        // Declared before the document, so it is destroyed after it. The block ends this
        // connection before the import opens its own.
        CAXBackendServer connection;
        std::unique_ptr<CDBDoc> document = LogOnTo(connection, servers, "Sample");
        if (document) {
            // The same three fields in the same order as the request below. A change to one list
            // needs the same change in the other, and in the count of 3 passed with it.
            const ImportExportFields fields{{2, 1}, {4, 1}, {28, 1}};
            const CNVDoc::ExportField asked[] = {{2, 1}, {4, 1}, {28, 1}};
            auto start = std::chrono::steady_clock::now();
            std::unique_ptr<CAXRecordList> list(document->GetExportRecordList(kRecordKindDefect, 3, asked, CAdvDynamicArray()));
            out.fetchSeconds = Seconds(start);
            ok = list && list->GetRowCount() == defects;
            start = std::chrono::steady_clock::now();
            // The && keeps a missing or short list from being written, so the list is dereferenced
            // only when it exists and is complete.
            ok = ok && ax::client::WriteTextExportFile(exported, *list, *document->GetLookup(), kRecordKindDefect, fields,
                                                       ax::client::TextExportOptions(), {}, &why);
            out.exportSeconds = Seconds(start);
            document->CloseDocument();
        }
    }
    // Lives outside both blocks because the import's baseline writes the same bytes again.
    std::string bytes;
    if (ok) {
        std::ifstream in(exported, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        out.bytes = bytes.size();
        out.exportPlainSeconds = PlainWriteSeconds(folder + "/plain.txt", bytes);
    }
    if (ok) {
        CAXBackendServer connection;
        std::unique_ptr<CDBDoc> document = LogOnTo(connection, servers, "Target");
        ok = document != nullptr;
        if (ok) {
            // Opening and indexing the file count as import time; the logon does not.
            const auto start = std::chrono::steady_clock::now();
            ax::client::DelimitedImportFile file;
            ok = file.Open(exported, &why);
            ax::client::TextImportJob job;
            // Matched to the file's columns by position: the third column, exported as field 28,
            // goes into field 9.
            job.columns = {2, 4, 9};
            // The file's first record is not a defect: with 200 defects, 201 records are indexed
            // and 200 sent, as the check on the sent count requires.
            job.ignoreFirstRecord = true;
            file.Index(job.options);
            ax::client::TextImportRun run(connection, file, job, "Importing defect %lu of %lu");
            // Each Step call does the work, so the body is empty. A file that failed to open is
            // never stepped through.
            while (ok && run.Step()) {
            }
            out.importSeconds = Seconds(start);
            out.imported = run.Sent();
            out.refused = run.Notes().size();
            ok = ok && out.imported == static_cast<size_t>(defects);
            document->CloseDocument();
        }
        out.importPlainSeconds = PlainWriteSeconds(folder + "/plain2.txt", bytes);
    }
    // The servers keep their files under this folder, so they stop before it is removed.
    servers.Stop();
    fs::remove_all(folder);
    return ok;
}

void BM_TextExportAndImportOfDefects(benchmark::State& state) {
    const int defects = static_cast<int>(state.range(0));
    TransferFigures figures;
    for (auto _ : state) {
        if (!Measure(defects, figures)) {
            state.SkipWithError("the export or the import failed");
            return;
        }
    }
    state.counters["fetch_s"] = figures.fetchSeconds;
    // The fetch is left out of this rate: 100,000 rows written in 0.5 s give 200,000 rows per
    // second.
    state.counters["export_rows_per_s"] = figures.exportSeconds > 0 ? defects / figures.exportSeconds : 0;
    // How many times longer the export took than the plain write: 0.6 s against 0.2 s gives 3.
    state.counters["export_vs_plain_write"] =
        figures.exportPlainSeconds > 0 ? figures.exportSeconds / figures.exportPlainSeconds : 0;
    state.counters["import_records_per_s"] = figures.importSeconds > 0 ? figures.imported / figures.importSeconds : 0;
    state.counters["import_vs_plain_write"] =
        figures.importPlainSeconds > 0 ? figures.importSeconds / figures.importPlainSeconds : 0;
    state.counters["file_bytes"] = static_cast<double>(figures.bytes);
    state.counters["refused"] = static_cast<double>(figures.refused);
    // Comes after the counters, so the figures are still shown when the run is marked as failed.
    if (figures.refused > 0)
        ax::bench::Failed("the import refused " + std::to_string(figures.refused) + " records");
}

}  // namespace

int main(int argc, char** argv) {
    StartWinSock();
    RegisterAllMessages();
    const int defects = ax::bench::Setting("AX_BENCH_DEFECTS", 100000, 200);
    // One iteration, because each one starts both servers and fills a project anew. Real time is
    // used because much of the work happens in the server processes, which this process's CPU time
    // would miss.
    benchmark::RegisterBenchmark("BM_TextExportAndImportOfDefects", BM_TextExportAndImportOfDefects)
        ->Arg(defects)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kSecond);
    ax::bench::Initialize(&argc, argv);
    ax::bench::RunBenchmarks();
    benchmark::Shutdown();
    return ax::bench::ExitStatus();
}
