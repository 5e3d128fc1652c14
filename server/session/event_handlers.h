// The user session's workflow-event requests and its edit-time list
// changes: preparing a new event for one or many defects (27), taking an
// event of the defect under edit for editing (28), deleting one (30),
// dropping the prepared event (245), its posted values and attachments
// (246, 247, 248), ending a defect edit (10), and the member lists of the
// group or defect under edit (13, 25). Everything here works on the
// session's copies (the editing slot and the pending event); the record or
// event saves write them. Also the one-line-per-event text of web pages.
// Registration is meant for start-up; each handler runs on the thread that
// holds its session.
#pragma once

#include <cstdint>
#include <memory>

class CAXDropdownData;
class CAXLookup;
class CAXRequest;
class CAXRequestResponse;
class CAXUserSession;
class CFieldSecurityList;
class CNVEventList;
class CWorkflow;

// Installs every handler above with CAXUserSession::RegisterHandler.
void RegisterEventHandlers();

std::unique_ptr<CAXRequestResponse> HandleLoadAddDefectActionRequest(CAXUserSession& session,
                                                                     CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleEditDefectActionRequest(CAXUserSession& session,
                                                                  CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleDeleteDefectActionRequest(CAXUserSession& session,
                                                                    CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleCancelAddEditDefectActionRequest(CAXUserSession& session,
                                                                           CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleAddEventAttachmentRequest(CAXUserSession& session,
                                                                    CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleRemoveEventAttachmentRequest(CAXUserSession& session,
                                                                       CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleDownloadEventAttachmentRequest(CAXUserSession& session,
                                                                         CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleCancelEditDefectRequest(CAXUserSession& session,
                                                                  CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleAddRemoveUsersRequest(CAXUserSession& session, CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleAddRemoveNotifyUserRequest(CAXUserSession& session,
                                                                     CAXRequest& request);

// Appends one line per event (in list order, id = the event's record id) as
// web pages list them: "- " for a response event, the event's name, ": ",
// " by <user>", " on <short date>", "; OVERRIDE" (" by : <user>"), "; To: "
// with the assignees, "; <resulting state>" when the event has a choice of
// results, "; (<n> attachments)"; parts whose field the security list hides
// are left out, and names that are empty read "Unknown". Each line is at
// most 255 characters. Callers hold a read lock of the cache the workflow and
// the lookup's lists belong to.
void BuildEventLineList(const CNVEventList& events, const CWorkflow* workflow, CAXLookup& lookup,
                        const CFieldSecurityList& security, CAXDropdownData& lines);
