// The report library: turns a report's XML data file and an XSLT style sheet
// into HTML pages, with the charts the data asks for drawn as PNG files, all
// inside a folder of its own that each run creates beside the data file.
//
// The transformation runs in a sandbox: the style sheet (whether shipped or
// sent by a client) may read only the style sheet itself, the data file and
// files of its run folder, may write only into its run folder, and never
// reaches the network; external entities resolve only under the same rule.
// Template recursion is bounded by libxslt's depth limit, and Cancel ends a
// running transformation at its next step.
//
// One thread at a time per object, except Cancel, which any thread may call
// while GenerateReport runs. Objects on different threads run side by side.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// Why a run that wanted more files than SetMaxFiles allows ended (code 6).
inline constexpr const char* kReportTooManyFilesText =
    "The report was stopped because it wrote more files than allowed.";

class CReportModule {
public:
    CReportModule();
    virtual ~CReportModule();
    CReportModule(const CReportModule&) = delete;
    CReportModule& operator=(const CReportModule&) = delete;

    // Transforms the data file with the style sheet. The sheet gets the
    // string parameter "ImagePath" set to imageReference (the prefix under
    // which the pages refer to chart and image files); with hasCharts every
    // "Chart" element of the data is drawn first as "chart<N>.png" (N from 1
    // in document order) into the run folder. The main page is "report.html";
    // pages the sheet writes with exsl:document into its run folder are
    // listed after it. Returns 0 on success; 1 when the run folder cannot be
    // made, 2 when the data cannot be read, 3 when the sheet cannot be
    // compiled, 4 when the transformation fails or was cancelled, 5 when a
    // chart or page cannot be written, 6 when the run would write more files
    // than SetMaxFiles allows. GetErrorText then tells why.
    unsigned char GenerateReport(const char* dataPath, const char* styleSheetPath, const char* imageReference,
                                 bool hasCharts);
    // The folder the next runs write into (an existing one, made by the
    // caller), in place of a new one beside the data file; empty: a new one.
    void SetRunFolder(const std::string& folder) { givenFolder_ = folder; }
    // At most this many files (charts, pages, folders the sheet makes) a run
    // writes; a sheet that wants more ends the run with code 6. 0: no limit.
    void SetMaxFiles(int maxFiles) { maxFiles_ = maxFiles; }
    // Why the last run failed; empty after a success.
    const char* GetErrorText();

    // What the last run wrote (full paths); the arrays belong to the object
    // and stay valid until the next run or the object's end.
    int GetNumberOfHTMLFiles();
    char** GetHTMLFilenames();
    int GetNumberOfGraphs();
    char** GetGraphFilenames();
    // Names (without folder) of image files the pages refer to through the
    // image prefix that the run did not draw itself: the server's own images.
    int GetNumberOfServerImages();
    char** GetServerImageFilenames();
    // The folder of the last run; empty before the first.
    const std::string& GetRunFolder() const { return runFolder_; }

    // Ends a running transformation at its next step (the run then fails
    // with code 4); a run that has not reached the transformation yet stops
    // before it. Safe from any thread; without effect once the run ended.
    void Cancel();
    // Whether a run is inside its transformation now. Safe from any thread.
    bool IsTransforming();

private:
    struct Names {
        std::vector<std::string> texts;
        std::vector<char*> pointers;
        void Set(std::vector<std::string> values);
        char** Get();
    };
    unsigned char Fail(unsigned char code, const std::string& text);

    std::string error_;
    std::string runFolder_;
    std::string givenFolder_;
    int maxFiles_ = 0;
    Names html_, graphs_, images_;
    std::atomic<bool> cancelled_{false};
    std::mutex contextMutex_;
    void* context_ = nullptr;  // the running transformation, under contextMutex_
};
