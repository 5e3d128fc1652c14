// The user session's defect numbering requests: the renumber dialog's
// starting data (46), renumbering defects from a first number (47), giving
// numbers to defects that have none (45) and merging defects into one (44).
// The cache does the work under its locks; the handlers check the rights
// (63 renumber, 62 assign numbers, 47 merge), turn the cache's result into
// a status and text, and let a desktop client see the new numbers with the
// answer. Registration is meant for start-up; each handler runs on the
// thread that holds its session.
#pragma once

#include <memory>

class CAXRequest;
class CAXRequestResponse;
class CAXUserSession;

// Installs the four handlers with CAXUserSession::RegisterHandler.
void RegisterRenumberMergeHandlers();

std::unique_ptr<CAXRequestResponse> HandleLoadRenumberRequest(CAXUserSession& session, CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleRenumberDefectsRequest(CAXUserSession& session,
                                                                 CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleNumberDefectsRequest(CAXUserSession& session, CAXRequest& request);
// Result 9 (a merged-in defect's parts could not be taken over; nothing
// merged) is status 24 "Conflicts during merge." for every client, the web
// gateway included.
std::unique_ptr<CAXRequestResponse> HandleMergeDefectsRequest(CAXUserSession& session, CAXRequest& request);
