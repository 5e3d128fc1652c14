// The user session's list requests: the record list of a list window (7),
// the SOAP record list (183), full records by id (64), the column settings
// of a list (21), the list and project administration masks (19, 149), a
// defect number to its record id (26) and the next or previous selected
// record (107). Registration is meant for start-up; each handler runs on the
// thread that holds its session.
#pragma once

#include <cstdint>
#include <memory>

class CAXRequest;
class CAXRequestResponse;
class CAXUserSession;

// Installs every handler above with CAXUserSession::RegisterHandler.
void RegisterRecordListHandlers();

// The handlers, each a new response (never null).
std::unique_ptr<CAXRequestResponse> HandleGetRecordListRequest(CAXUserSession& session, CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleGetSoapRecordListRequest(CAXUserSession& session,
                                                                   CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleGetItemToTrackListRequest(CAXUserSession& session,
                                                                    CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleLoadEditColumnHeadingsRequest(CAXUserSession& session,
                                                                        CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleGetListAvailFlagsAndFieldLookupList(CAXUserSession& session,
                                                                              CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleGetProjectAdminRequest(CAXUserSession& session,
                                                                 CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleDefectNumberToRecordNumberRequest(CAXUserSession& session,
                                                                            CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleGetNextPrevSelectedRequest(CAXUserSession& session,
                                                                     CAXRequest& request);
