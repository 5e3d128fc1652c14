/*
 * Runs an XSLT style sheet over a report's XML data and leaves the HTML pages and chart images in
 * one folder, while confining what the sheet may read and write. GenerateReport points a
 * thread-local policy at its own locals; the libxml2 and libxslt callbacks, installed once for the
 * process, consult that policy and add to it the pages, errors and files used. Charts are drawn
 * first, then the sheet is compiled and applied, and the main page is saved last. The results stay
 * in the module as null-terminated name lists until the next run. Another thread may call Cancel
 * meanwhile, which reaches the running transformation through a mutex-guarded pointer.
 */
#include "platform/reportlib/report_module.h"

#include <libexslt/exslt.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/variables.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/reportlib/report_charts.h"

namespace {

constexpr size_t kMaxErrorText = 2048;

// What the run on this thread may touch; none outside a run.
struct RunPolicy {
    std::string folder;  // real path, ending in "/"
    std::string sheet;   // real path
    std::string data;    // real path
    std::vector<std::string> pagesWritten;
    std::string* errors = nullptr;
    // Files (and folders) the run may still make; negative: no limit.
    int filesLeft = -1;
    // Set when a write is refused for lack of allowance, so that GenerateReport can tell this case
    // from other failures of the transformation.
    bool tooManyFiles = false;
};
// The callbacks find the run through this pointer, so runs on different threads do not see each
// other's policy.
thread_local RunPolicy* tlPolicy = nullptr;

xmlExternalEntityLoader gDefaultLoader = nullptr;

// Resolves links and ".." so that paths can be compared as text; empty when the path does not
// exist.
std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return std::string();
    return resolved;
}

// A URI or path as a local path; empty for any other scheme.
std::string LocalPath(const char* uri) {
    if (uri == nullptr) return std::string();
    std::string path = uri;
    if (path.rfind("file://", 0) == 0) path.erase(0, 7);
    if (path.find("://") != std::string::npos) return std::string();
    return path;
}

// Both paths must be resolved, and folder must end in "/": "/r/a/" then matches "/r/a/x.html" but
// not "/r/ab/x.html". The folder itself does not count as inside.
bool Inside(const std::string& real, const std::string& folder) {
    return !real.empty() && real.size() > folder.size() && real.compare(0, folder.size(), folder) == 0;
}

bool MayRead(const char* uri) {
    const RunPolicy* policy = tlPolicy;
    if (policy == nullptr) return false;
    const std::string real = RealPath(LocalPath(uri));
    if (real.empty()) return false;
    // Outside the run folder, only the sheet and the data file themselves may be read, not their
    // neighbours.
    return real == policy->sheet || real == policy->data || Inside(real, policy->folder);
}

// A file to write (or folder to create): its parent must lie in the run
// folder (or be it) and its own name must be a plain one.
bool MayWrite(const char* uri, std::string* real) {
    const RunPolicy* policy = tlPolicy;
    if (policy == nullptr) return false;
    const std::string path = LocalPath(uri);
    const size_t slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos) return false;
    const std::string name = path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return false;
    // Only the parent is resolved, because the file itself may not exist yet and realpath would
    // fail on it. For "/r/sub/../x.html" the parent becomes "/r/" and the result "/r/x.html".
    const std::string parent = RealPath(path.substr(0, slash + 1)) + "/";
    // A parent that does not exist resolves to an empty string, leaving just "/", which the length
    // test turns away.
    if (parent.size() < 2 || !(parent == policy->folder || Inside(parent, policy->folder))) return false;
    if (real != nullptr) *real = parent + name;
    return true;
}

int CheckRead(xsltSecurityPrefsPtr, xsltTransformContextPtr, const char* value) {
    return MayRead(value) ? 1 : 0;
}

// Takes one file of the run's allowance; false (and the run marked) when none is left.
bool TakeFile() {
    RunPolicy* policy = tlPolicy;
    if (policy == nullptr || policy->filesLeft < 0) return true;
    if (policy->filesLeft == 0) {
        policy->tooManyFiles = true;
        return false;
    }
    --policy->filesLeft;
    return true;
}

int CheckWrite(xsltSecurityPrefsPtr, xsltTransformContextPtr, const char* value) {
    std::string real;
    // The path is checked first, so a forbidden path uses up none of the allowance.
    if (!MayWrite(value, &real) || !TakeFile()) return 0;
    const size_t dot = real.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : real.substr(dot);
    // The page is noted when the write is permitted, before libxslt opens the file. The extension
    // is compared case-sensitively, so "x.HTML" is not listed.
    if (ext == ".html" || ext == ".htm") tlPolicy->pagesWritten.push_back(real);
    return 1;
}

int CheckCreateFolder(xsltSecurityPrefsPtr, xsltTransformContextPtr, const char* value) {
    return MayWrite(value, nullptr) && TakeFile() ? 1 : 0;
}

// Every document, style sheet and external entity passes here: inside a run
// only what the policy allows loads; outside a run, nothing of this library
// loads files at all, so the default loader serves other callers.
xmlParserInputPtr Loader(const char* url, const char* id, xmlParserCtxtPtr context) {
    if (tlPolicy != nullptr) {
        if (!MayRead(url)) {
            if (tlPolicy->errors != nullptr && tlPolicy->errors->size() < kMaxErrorText)
                *tlPolicy->errors += std::string("Access to ") + (url ? url : "(none)") + " is not allowed.\n";
            return nullptr;
        }
    }
    return gDefaultLoader != nullptr ? gDefaultLoader(url, id, context) : nullptr;
}

// Both libraries report through this callback, often in several pieces per message, so the pieces
// are simply joined. Each piece is cut to 511 characters. The size is tested before appending, so
// the text can end up somewhat over kMaxErrorText; Fail makes the final cut.
void CollectError(void*, const char* format, ...) {
    RunPolicy* policy = tlPolicy;
    if (policy == nullptr || policy->errors == nullptr || policy->errors->size() >= kMaxErrorText) return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    *policy->errors += text;
}

xsltSecurityPrefsPtr MakePrefs() {
    xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_READ_FILE, CheckRead);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_FILE, CheckWrite);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_CREATE_DIRECTORY, CheckCreateFolder);
    // The network is closed to the sheet in both directions, whatever the path looks like.
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
    return prefs;
}

// The library's process-wide set-up, once.
xsltSecurityPrefsPtr SharedPrefs() {
    // Concurrent first callers wait here until the set-up is complete, so none of them sees prefs
    // still null.
    static std::once_flag once;
    static xsltSecurityPrefsPtr prefs = nullptr;
    std::call_once(once, [] {
        xmlInitParser();
        exsltRegisterAll();
        // The previous loader must be saved before Loader replaces it; read afterwards, it would
        // be Loader itself, which would then call itself without end.
        gDefaultLoader = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(Loader);
        xsltSetGenericErrorFunc(nullptr, CollectError);
        prefs = MakePrefs();
        // Style sheets that include or import others are checked as well.
        xsltSetDefaultSecurityPrefs(prefs);
    });
    return prefs;
}

// Image references of the page that go through the image prefix: plain names.
void CollectImages(xmlNodePtr node, const std::string& prefix, std::vector<std::string>& names) {
    // Walks the siblings in the loop and the children by recursion, so names come out in document
    // order, each one once. With the prefix "img/", a src of "img/logo.png" gives "logo.png",
    // while "img/a/b.png" and "img/.x" are passed over. An empty prefix yields no names at all.
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, BAD_CAST "img") == 0) {
            xmlChar* src = xmlGetProp(node, BAD_CAST "src");
            if (src != nullptr) {
                std::string value = reinterpret_cast<const char*>(src);
                if (!prefix.empty() && value.rfind(prefix, 0) == 0) {
                    const std::string name = value.substr(prefix.size());
                    if (!name.empty() && name[0] != '.' && name.find_first_of("/\\") == std::string::npos) {
                        bool known = false;
                        for (const auto& n : names) known = known || n == name;
                        if (!known) names.push_back(name);
                    }
                }
                // xmlGetProp returns a copy that the caller owns.
                xmlFree(src);
            }
        }
        CollectImages(node->children, prefix, names);
    }
}

// "/a/b.xml" gives "/a", "/b.xml" gives "/", and "b.xml" gives ".".
std::string Dirname(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Basename(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Ties the policy to a block, so that every return from GenerateReport detaches it. libxml2 keeps
// its generic error handler per thread, which is why it is set for each run here and not in the
// one-time set-up.
struct PolicyScope {
    explicit PolicyScope(RunPolicy* policy) {
        tlPolicy = policy;
        xmlSetGenericErrorFunc(nullptr, CollectError);
    }
    ~PolicyScope() {
        tlPolicy = nullptr;
        xmlSetGenericErrorFunc(nullptr, nullptr);
    }
};

}  // namespace

// The pointers lead into texts, so they are rebuilt with each Set, and pointers handed out earlier
// become invalid. The closing null is not part of texts and so is not counted.
void CReportModule::Names::Set(std::vector<std::string> values) {
    texts = std::move(values);
    pointers.clear();
    for (auto& t : texts) pointers.push_back(t.data());
    pointers.push_back(nullptr);
}

char** CReportModule::Names::Get() {
    // Before the first Set the caller still gets a valid, empty, null-terminated list.
    if (pointers.empty()) pointers.push_back(nullptr);
    return pointers.data();
}

CReportModule::CReportModule() {
    SharedPrefs();
}

CReportModule::~CReportModule() = default;

// Stores the text for GetErrorText and hands the code back, so a caller can record and return a
// failure in one step.
unsigned char CReportModule::Fail(unsigned char code, const std::string& text) {
    error_ = text.size() > kMaxErrorText ? text.substr(0, kMaxErrorText) : text;
    while (!error_.empty() && (error_.back() == '\n' || error_.back() == '\r')) error_.pop_back();
    return code;
}

unsigned char CReportModule::GenerateReport(const char* dataPath, const char* styleSheetPath,
                                            const char* imageReference, bool hasCharts) {
    xsltSecurityPrefsPtr prefs = SharedPrefs();
    // Clearing everything first keeps a run that fails early from showing the files of the run
    // before it.
    error_.clear();
    html_.Set({});
    graphs_.Set({});
    images_.Set({});
    runFolder_.clear();
    if (dataPath == nullptr || styleSheetPath == nullptr) return Fail(2, "No report data or style sheet was given.");
    if (cancelled_) return Fail(4, "The report was stopped because it ran longer than allowed.");

    std::string folder = givenFolder_;
    if (folder.empty()) {
        // Without a given folder, a new one is made beside the data file. mkdtemp replaces the X's
        // within the string itself, so folder then holds the name actually created.
        folder = Dirname(RealPath(dataPath).empty() ? dataPath : RealPath(dataPath)) + "/report-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr)
            return Fail(1, std::string("Unable to create the report folder: ") + std::strerror(errno));
    } else if (RealPath(folder).empty()) {
        return Fail(1, "The report folder does not exist.");
    }
    runFolder_ = folder;

    std::string errors;
    RunPolicy policy;
    policy.folder = RealPath(folder) + "/";
    policy.sheet = RealPath(styleSheetPath);
    policy.data = RealPath(dataPath);
    policy.errors = &errors;
    // The main page is one of the files.
    policy.filesLeft = maxFiles_ > 0 ? maxFiles_ - 1 : -1;
    // Declared after policy and errors, so it is destroyed before them and the thread's pointer
    // never outlives what it points to. It must also come before the first xmlReadFile, whose
    // loading goes through Loader.
    PolicyScope scope(&policy);

    xmlDocPtr data = xmlReadFile(dataPath, nullptr, XML_PARSE_NONET);
    if (data == nullptr) return Fail(2, "The report data could not be read.\n" + errors);
    std::vector<std::string> graphs;
    // The charts are drawn by this library and never pass CheckWrite, so their files are taken
    // from the allowance up front. With maxFiles_ at 10, one goes to the main page; 3 charts then
    // leave 6 for the sheet, and 10 charts would be refused before anything is drawn.
    if (hasCharts && maxFiles_ > 0) {
        const int charts = static_cast<int>(ax::reportlib::ReadCharts(data).size());
        if (charts > policy.filesLeft) {
            xmlFreeDoc(data);
            return Fail(6, kReportTooManyFilesText);
        }
        policy.filesLeft -= charts;
    }
    if (hasCharts) {
        std::string why;
        if (!ax::reportlib::DrawReportCharts(data, policy.folder.substr(0, policy.folder.size() - 1), graphs,
                                             &why)) {
            xmlFreeDoc(data);
            // Charts finished before the failure are still listed, so the caller knows which files
            // exist.
            graphs_.Set(graphs);
            return Fail(5, why);
        }
    }
    graphs_.Set(graphs);

    xmlDocPtr sheetDoc = xmlReadFile(styleSheetPath, nullptr, XSLT_PARSE_OPTIONS | XML_PARSE_NONET);
    xsltStylesheetPtr sheet = sheetDoc != nullptr ? xsltParseStylesheetDoc(sheetDoc) : nullptr;
    if (sheet == nullptr) {
        // A compiled sheet owns its document, but when compiling fails the document stays with the
        // caller and is freed here.
        if (sheetDoc != nullptr) xmlFreeDoc(sheetDoc);
        xmlFreeDoc(data);
        return Fail(3, "The style sheet could not be compiled.\n" + errors);
    }

    const std::string mainPage = policy.folder + "report.html";
    xsltTransformContextPtr context = xsltNewTransformContext(sheet, data);
    unsigned char result = 0;
    xmlDocPtr page = nullptr;
    if (context == nullptr) {
        result = Fail(4, "The transformation could not be started.");
    } else {
        xsltSetCtxtSecurityPrefs(prefs, context);
        // The value is passed as a literal string, not evaluated as an XPath expression, so quotes
        // or slashes in it do no harm.
        xsltQuoteOneUserParam(context, BAD_CAST "ImagePath",
                              BAD_CAST(imageReference != nullptr ? imageReference : ""));
        {
            std::lock_guard<std::mutex> hold(contextMutex_);
            // From here on Cancel can reach the transformation.
            context_ = context;
        }
        // The flag is tested after the context is published, while Cancel sets the flag before it
        // looks for the context. Whichever comes first, either this test sees the flag or Cancel
        // finds the context, so no request is lost.
        if (!cancelled_) page = xsltApplyStylesheetUser(sheet, data, nullptr, mainPage.c_str(), nullptr, context);
        {
            std::lock_guard<std::mutex> hold(contextMutex_);
            // Withdrawn under the mutex before the context is freed below, so Cancel cannot write
            // to freed memory.
            context_ = nullptr;
        }
        // The order matters: a cancelled run also ends in the stopped state, and a refused file
        // can also end as an error, so the specific causes are tested before the general one.
        if (cancelled_) {
            result = Fail(4, "The report was stopped because it ran longer than allowed.");
        } else if (policy.tooManyFiles) {
            result = Fail(6, kReportTooManyFilesText);
        } else if (page == nullptr || context->state == XSLT_STATE_ERROR ||
                   context->state == XSLT_STATE_STOPPED) {
            result = Fail(4, "The style sheet could not transform the report data.\n" + errors);
        }
        xsltFreeTransformContext(context);
    }
    if (result == 0) {
        // Saving through the sheet applies its output settings, such as method and encoding, so
        // the sheet must still be alive here.
        if (xsltSaveResultToFilename(mainPage.c_str(), page, sheet, 0) < 0) {
            result = Fail(5, "The report page could not be written.");
        } else {
            // The main page always comes first, then the further pages in the order the sheet
            // asked to write them.
            std::vector<std::string> pages{mainPage};
            for (const auto& p : policy.pagesWritten)
                if (p != mainPage) pages.push_back(p);
            html_.Set(pages);
            std::vector<std::string> names;
            CollectImages(xmlDocGetRootElement(page), imageReference != nullptr ? imageReference : "", names);
            std::vector<std::string> serverImages;
            for (const auto& name : names) {
                // An image named like a drawn chart is already in the run folder; the rest are
                // reported as server images. With "chart1.png" drawn, a page showing "chart1.png"
                // and "logo.png" reports only "logo.png".
                bool drawn = false;
                for (const auto& g : graphs) drawn = drawn || Basename(g) == name;
                if (!drawn) serverImages.push_back(name);
            }
            images_.Set(serverImages);
        }
    }
    if (page != nullptr) xmlFreeDoc(page);
    // This frees sheetDoc as well, so it gets no xmlFreeDoc of its own.
    xsltFreeStylesheet(sheet);
    xmlFreeDoc(data);
    return result;
}

const char* CReportModule::GetErrorText() {
    return error_.c_str();
}

int CReportModule::GetNumberOfHTMLFiles() {
    return static_cast<int>(html_.texts.size());
}

char** CReportModule::GetHTMLFilenames() {
    return html_.Get();
}

int CReportModule::GetNumberOfGraphs() {
    return static_cast<int>(graphs_.texts.size());
}

char** CReportModule::GetGraphFilenames() {
    return graphs_.Get();
}

int CReportModule::GetNumberOfServerImages() {
    return static_cast<int>(images_.texts.size());
}

char** CReportModule::GetServerImageFilenames() {
    return images_.Get();
}

// True only while the context is published, so not while the data is read, the charts are drawn or
// the page is saved.
bool CReportModule::IsTransforming() {
    std::lock_guard<std::mutex> hold(contextMutex_);
    return context_ != nullptr;
}

// May be called from another thread, before or during a run. GenerateReport does not reset the
// flag, so a run begun after this returns code 4 at once. Holding the mutex keeps the context from
// being withdrawn and freed during the store.
void CReportModule::Cancel() {
    cancelled_ = true;
    std::lock_guard<std::mutex> hold(contextMutex_);
    if (context_ != nullptr) {
        // libxslt looks at the state between its steps; an aligned store of the enum itself.
        std::atomic_ref<xsltTransformState> state(static_cast<xsltTransformContextPtr>(context_)->state);
        state.store(XSLT_STATE_STOPPED);
    }
}
