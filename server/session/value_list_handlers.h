// The desktop client's edit of a project's standard value list: it fetches
// the list under the list's record lock (65; alone on the project it also
// takes the whole-database lock and learns which values records use) and
// sends the edited list back whole (66), which ends both locks. Both need the
// right the client's value-list commands need: 29, and 93 for versions.
// Registration is meant for start-up; each handler runs on the thread that
// holds its session.
#pragma once

#include <memory>

class CAXRequest;
class CAXRequestResponse;
class CAXUserSession;

void RegisterValueListHandlers();

std::unique_ptr<CAXRequestResponse> HandleGetFieldItemNameEditObjListRequest(CAXUserSession& session,
                                                                             CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleSaveFieldItemNameEditObjListRequest(CAXUserSession& session,
                                                                              CAXRequest& request);
