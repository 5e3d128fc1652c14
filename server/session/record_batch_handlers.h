// What the list windows do to several selected records at once: delete
// (18), duplicate (31, with progress texts for defects), turn users into
// customers and back (32), activate or inactivate users and customers in the
// project and the user directory (33), and delete defect history (123).
// Registration is meant for start-up; each handler runs on the thread that
// holds its session.
#pragma once

#include <memory>

class CAXRequest;
class CAXRequestResponse;
class CAXUserSession;

void RegisterRecordBatchHandlers();

std::unique_ptr<CAXRequestResponse> HandleDeleteRecordsRequest(CAXUserSession& session, CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleDuplicateRecordsRequest(CAXUserSession& session,
                                                                  CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleToggleUserCustomerRequest(CAXUserSession& session,
                                                                    CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleChangeActivationRequest(CAXUserSession& session,
                                                                  CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleDeleteDefectHistoryLogRequest(CAXUserSession& session,
                                                                        CAXRequest& request);
