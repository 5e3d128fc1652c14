// The user session's quick searches: a text search in defects that becomes
// the session's advanced-find filter (37), the installation of a filter the
// client built (118), one of the user's own tasks by summary (181), one
// defect by number or summary, optionally locked for editing (182), and the
// search for customers and users by name (197). Registration is meant for
// start-up; each handler runs on the thread that holds its session.
#pragma once

#include <memory>

class CAXRequest;
class CAXRequestResponse;
class CAXUserSession;

// Installs the five handlers with CAXUserSession::RegisterHandler.
void RegisterFindHandlers();

std::unique_ptr<CAXRequestResponse> HandleFindDefectsRequest(CAXUserSession& session, CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleAdvancedFindDefectsRequest(CAXUserSession& session,
                                                                     CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleRequestFindTaskBySummary(CAXUserSession& session,
                                                                   CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleRequestFindDefectBySummaryOrID(CAXUserSession& session,
                                                                         CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleFindCustomerRequest(CAXUserSession& session, CAXRequest& request);
