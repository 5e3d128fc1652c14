// The two requests of a web bug-submission session: the submission page's
// data (49) and the report itself (48), which becomes a new defect (with a
// new customer for an unknown reporter) when the project takes web
// submissions. Each request names its project; the session has no log-on.
// Registration is meant for start-up; each handler runs on the thread that
// holds its session.
#pragma once

#include <memory>

class CAXRequest;
class CAXRequestResponse;
class CAXUserSession;

// Installs both handlers with CAXUserSession::RegisterHandler (served before
// a log-on, as the bug-submission session has none).
void RegisterBugSubmissionHandlers();

// A project that takes no web submissions gets status 12 "Pardell not
// enabled." and no page data.
std::unique_ptr<CAXRequestResponse> HandleReportBugScreenRequest(CAXUserSession& session,
                                                                 CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleReportBugRequest(CAXUserSession& session, CAXRequest& request);
