// The desktop client's record items: it fetches a record, optionally with
// its record lock (62), edits its own copy and sends the whole record back
// (63), and lets the lock go (67); it also tells the session which custom
// field placement it edits (239). Registration is meant for start-up; each
// handler runs on the thread that holds its session.
#pragma once

#include <memory>

class CAXRequest;
class CAXRequestResponse;
class CAXUserSession;

void RegisterRecordItemHandlers();

std::unique_ptr<CAXRequestResponse> HandleGetItemToTrackRequest(CAXUserSession& session, CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleSaveItemToTrackRequest(CAXUserSession& session,
                                                                 CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleUnlockItemToTrackRequest(CAXUserSession& session,
                                                                   CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleUpdateCustomFieldsOptionsRequest(CAXUserSession& session,
                                                                           CAXRequest& request);
