// The import of the product's XML data files: a validating pass against the
// product's own document type, then the import pass that turns the elements
// into test configurations, users, customers and defects, matches the names
// they carry against the project, adds what is missing where allowed and
// saves record by record; or, validate-only, reports what an import would do.
// Every message goes into one response text.
//
// Parsing never fetches anything: the file's "AmbrixData.dtd" resolves to
// the product's own file, every other external entity to nothing, and entity
// expansion is bounded. One thread at a time per import; the import takes
// the project cache's read lock only around its look-ups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/values/ax_string.h"

class CAmbrixDbCache;
class CAXLookup;
class CDefect;
class CSystem;
class CUser;

// Codes that end an import early, each with its line of the response.
enum XMLImportErrors : int32_t {
    kImportOutOfMemory = 0,
    kImportGeneralError = 1,
    kImportReadLockError = 2,
    kImportWriteLockError = 3,
    kImportInvalidElement = 4,
    kImportReported = 5,
    // The client asked the pass to stop part way (its line already added).
    kImportCancelled = 6,
};
// The response line of a code (empty for 5).
const char* ImportErrorText(int32_t code);

// What the import pass saves and adds through; the server's implementation
// goes to the project cache for the session. Each returns 0 on success or
// the cache's save code; ids receive the stored record's id. Each save may
// also give kImportSaveRefused for a record the server refuses (a defect
// without its required fields, a person its importer could not make by
// hand), with the reason in SaveErrorText.
inline constexpr int32_t kImportSaveRefused = 100;

struct CImportedDefectLine;

class CAXImportStore {
public:
    virtual ~CAXImportStore() = default;
    virtual int32_t SaveUser(const CUser& user, int32_t& recordId) = 0;
    virtual int32_t SaveTestConfig(const CSystem& config, int32_t& recordId) = 0;
    virtual int32_t SaveDefect(const CDefect& defect, int32_t& recordId) = 0;
    // An imported defect with what it brings (its new values, persons and
    // test configurations) stored as one change: all of it or nothing
    // (CAmbrixDbCache::SaveImportedDefectLine). recordId gets the defect's id.
    virtual int32_t SaveDefectLine(CImportedDefectLine& line, int32_t& recordId) = 0;
    // A global user at the directory server: 0 saved, 13 the exchange
    // failed, 14 the login name is taken there.
    virtual int32_t SaveGlobalUser(const CUser& user) = 0;
    // Whether the directory server already holds the login name (false
    // when it cannot be asked).
    virtual bool IsGlobalLoginTaken(const CAXString& login) = 0;
    // The text of a save code the import has no text of its own for.
    virtual std::string SaveErrorText(int32_t code) = 0;
};

struct AXXmlImportRequest {
    std::string localPath;  // the received file
    std::string fileName;   // as the client named it
    std::string dtdPath;    // the product's document type
    bool validateOnly = false;
    bool importNumbers = false;
    bool addMissingItems = true;
    int32_t userId = 0;  // the importing user (the defaults of new records, filter owners)
};

// The messages of one pass are listed up to this many bytes; those after are
// only counted, in a last line. The label tokens replaced afterwards may
// lengthen the listed ones by a few labels each: an answer stays far below
// the frame limit (kMaxBodyLength), however many records a file holds.
inline constexpr size_t kMostAnswerText = 1u << 20;
// The most new list values and custom pop-up items one import adds (or, in
// a validate-only run, would add); a defect that would add more is refused
// with a text that names the limit, and so is every later one that brings a
// new value. Lists of that many values have no use in a pick list.
inline constexpr uint32_t kMostNewItemsOfAnImport = 10000;

// Starts the XML library once for the process; false when it cannot start.
bool StartXmlImportLibrary();

// How a pass over a long file counts its records (the elements below the
// root) and stops part way when its client asks.
struct AXXmlPassControl {
    // Asked after each record; true stops the pass right there: stop when
    // the client asked, serverStopping when the server is being stopped
    // (the pass's text then says so).
    std::function<bool()> stop;
    std::function<bool()> serverStopping;
    // The file's records, when an earlier pass counted them (0: unknown);
    // the import pass's progress texts then say where it is of them.
    uint32_t total = 0;
    // Out: the records the pass went over, and whether stop (or
    // serverStopping, stoppedByServer) ended it.
    uint32_t records = 0;
    bool stopped = false;
    bool stoppedByServer = false;
    // Out, of the import pass: the records of the file it did not import
    // (validating: would not import), each named by a line of its text.
    uint32_t notImported = 0;
};

// The validation pass: parser errors (and, before any element, the invalid
// declaration text) go to text; true when the file validates without errors.
// With control, it counts the records and stops when asked (false then,
// nothing added to text).
bool ValidateXmlDataFile(const AXXmlImportRequest& request, CAXString& text, AXXmlPassControl* control = nullptr);

// The import pass (also the checking run of validate-only); its messages go
// to text with the label tokens replaced. progress receives a text every
// fifth record ("Processed Defect #5", followed by " (5 of 40 records)" when
// control knows the file's records). Returns -1 when the pass ran to its
// end, else the XMLImportErrors code that ended it (its line already added:
// for kImportCancelled, after which record of how many it stopped, and why,
// while records remained).
// A record is imported whole or not at all: the users, list values, custom
// pop-up items and test configurations that a defect names and the project
// lacks are stored with the defect, in one change (CAXImportStore::
// SaveDefectLine), and a refused defect adds none of them. The cost of a
// pass grows with the file's size alone: names are looked up in maps the
// pass keeps (the import holds the record locks of the lists it reads).
int32_t RunXmlImportPass(const AXXmlImportRequest& request, CAmbrixDbCache& cache, CAXLookup& lookup,
                         CAXImportStore* store, CAXString& text, const std::function<void(const char*)>& progress,
                         AXXmlPassControl* control = nullptr);
