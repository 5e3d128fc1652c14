// The user session's import and export requests: records exported as an XML
// data file (122), an XML data file imported or checked (120), one defect
// (102) or one user or customer (105) from a line of a delimited text file,
// the record list a text export is written from (101), and the server's own
// import run (104). Registration is
// meant for start-up; each handler runs on the thread that holds its session.
#pragma once

#include <memory>

class CAXRequest;
class CAXRequestResponse;
class CAXUserSession;

// Installs every handler above with CAXUserSession::RegisterHandler.
void RegisterImportExportHandlers();

std::unique_ptr<CAXRequestResponse> HandleExportRecordsRequest(CAXUserSession& session, CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleImportXMLFileRequest(CAXUserSession& session, CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleImportDefect(CAXUserSession& session, CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleImportUserOrCustomer(CAXUserSession& session, CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleGetExportRecordlistRequest(CAXUserSession& session, CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandlePerformServerImport(CAXUserSession& session, CAXRequest& request);
