// A user's list settings and preferences as the session keeps them: the
// columns and sorting of a list window (22, 23), the sort of the web
// change-history table (124), reading and saving display settings (57,
// 58), the preference page and its updates (35, 259, 36), the selection of
// records for next/previous navigation (106), and the field choices of a
// report's column editor. Registration is meant for start-up; each handler
// runs on the thread that holds its session.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/values/ax_array.h"

class CAXDropdownData;
class CAXListboxData;
class CAXRequest;
class CAXRequestResponse;
class CAXUserSession;

void RegisterDisplaySettingsHandlers();

std::unique_ptr<CAXRequestResponse> HandleSaveColumnHeadingsRequest(CAXUserSession& session,
                                                                    CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleSortOnColumnRequest(CAXUserSession& session, CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleSetDefectHistorySortColumnRequest(CAXUserSession& session,
                                                                            CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleGetDisplaySettingsRequest(CAXUserSession& session,
                                                                    CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleSaveDisplaySettingsRequest(CAXUserSession& session,
                                                                     CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleLoadEditPrefsRequest(CAXUserSession& session, CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleUpdateEditPrefsRequest(CAXUserSession& session,
                                                                 CAXRequest& request);
// 36: the posted preferences applied (as 259), then the session's own record
// stored as the cache holds it with only the password (right 110) and the
// general settings (right 111) of the record under edit; 6 when the own
// record is gone.
std::unique_ptr<CAXRequestResponse> HandleSaveEditPrefsRequest(CAXUserSession& session, CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleSaveSelectedListRequest(CAXUserSession& session,
                                                                  CAXRequest& request);

// Applies the posted preferences (requests 259 and 36) to the session's own
// user record in the editing slot: 0 done (without right 111 only the
// password, with right 110), 7 when the slot does not hold the session's own
// user record with display settings, 16 for a request of another kind.
uint8_t UpdateEditPrefs(CAXUserSession& session, CAXRequest& request);

// The two lists of a report's column editor for the list kind: every field
// not chosen (for defects the event fields of inactive events only with the
// project option that shows them, and no field hidden from the session),
// then the chosen ones under their names ("<hidden field>" for a hidden
// defect field). The caller holds a read lock of the session's cache.
void FillReportFieldChoices(CAXUserSession& session, CAXDropdownData& available, CAXListboxData& chosen,
                            int32_t listKind, const CAdvDynamicArray& chosenFields);
