// The user session's report requests: running a report through the report
// library into HTML pages and charts (195) and fetching those files (196,
// 198), the report data of a saved report (71), the web gateway's report
// pages (42, 108), the report kinds a user may create (125), release notes
// (162), the workflow graph drawn by Graphviz (260), and the report editor:
// a report loaded for editing (39), its list columns (40) and its settings
// page by page (41). Registration is meant
// for start-up; each handler runs on the thread that holds its session.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CAXReportData;
class CAXRequest;
class CAXRequestResponse;
class CAXUserSession;

// Registry values of report runs: the largest output of one run in
// megabytes, all its files together (default 23); the longest a run may
// take in seconds, of the clock and of the CPU (default 600); the most files
// one run may write (default 1000); and the most runs one user may have
// going at once in a project, over all sessions (default 2); the most runs
// the server makes at once, all projects and users together (default 4; a
// run beyond it waits in turn for one to end, and ends unmade when its
// session ends first); the memory one run's report library may take, in
// megabytes (default 1024). A run stopped at a limit leaves no file behind
// and tells its client which limit it reached; a run that ends gives the
// memory of its prepared table back to the system.
inline constexpr const char* kMaxReportSizeValue = "MaxReportSize";
inline constexpr const char* kMaxReportTimeValue = "MaxReportTime";
inline constexpr const char* kMaxReportFilesValue = "MaxReportFiles";
inline constexpr const char* kMaxReportRunsPerUserValue = "MaxReportRunsPerUser";
inline constexpr const char* kMaxReportsAtOnceValue = "MaxReportsAtOnce";
inline constexpr const char* kMaxReportMemoryValue = "MaxReportMemory";

// Installs every handler above with CAXUserSession::RegisterHandler.
void RegisterReportHandlers();

// The folder of the running server program, ending in "/": the shipped
// style sheets, schemas, images and the data file type lie there.
std::string ServerProgramFolder();

// The first step of every report run: the block prepared against the
// session's project and written to path as the report library's XML data
// (generating is called between the two). A run over defects alone reads
// them from a snapshot of the project, so that saves go on while it runs;
// its output is the state at its start. The prepared table is freed once
// written. False when the file cannot be written; throws
// handler_frame::Busy when the project cannot be read in time.
bool WriteReportDataFile(CAXUserSession& session, CAXReportData& data, const std::string& path,
                         const std::function<void()>& generating);

// A run's right comes from what the server holds, never from the owner and
// sharing the request claims: a report the request names by a stored id
// runs as stored (the client choosing only its style sheet) by the stored
// owner and sharing; an unsaved definition is the sender's own, a window's
// print of the records it carries with right 91 or 26, any other with rights
// 91 and 22 (status 5 otherwise, 6 for an id of no stored report).
std::unique_ptr<CAXRequestResponse> HandleRunReportHTMLFilesRequest(CAXUserSession& session, CAXRequest& request);
// A fetch (196 by path, 198 by name) of a file the session's runs did not
// list and that is no server image, or that is not there, is refused with
// status 16 and its text, never answered with an empty file.
std::unique_ptr<CAXRequestResponse> HandleDownloadReportResultFileRequest(CAXUserSession& session,
                                                                          CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleGetGraphicFileRequest(CAXUserSession& session, CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleGetReportDataRequest(CAXUserSession& session, CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleGetAllowedReportTypesRequest(CAXUserSession& session,
                                                                       CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleRunWorkflowGraphRequest(CAXUserSession& session, CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleGenerateReleaseNotesRequest(CAXUserSession& session,
                                                                      CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleRunReportHTMLRequest(CAXUserSession& session, CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleDynamicReportHTMLRequest(CAXUserSession& session, CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleLoadEditReportRequest(CAXUserSession& session, CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleModifyReportFieldRequest(CAXUserSession& session, CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleUpdateReportRequest(CAXUserSession& session, CAXRequest& request);
