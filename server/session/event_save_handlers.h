// The save of a workflow event (29): the event the request carries, or the
// session's pending event, is entered into the defect the session edits
// (added, or put in place of the event it edits; the record save writes it
// later), or added to each of several defects under their record locks and
// saved at once, with progress texts to the client. Registration is meant
// for start-up; the handler runs on the thread that holds its session.
#pragma once

#include <memory>

class CAXRequest;
class CAXRequestResponse;
class CAXUserSession;

void RegisterEventSaveHandlers();

std::unique_ptr<CAXRequestResponse> HandleSaveDefectActionRequest(CAXUserSession& session,
                                                                  CAXRequest& request);
