// The user session's filter requests: choosing the active defect filter
// (20), and the page actions with which the web gateway views, adds and
// edits a saved filter or the session's advanced-find filter on the server:
// load (38), the main page's changes (111), a restriction page's data (112)
// and its save (113), validation (114), running the advanced find (115),
// clearing every row (116) and turning the advanced find into a new saved
// filter (117). A filter under edit lives in the editing slot under 'dflt';
// the record save stores it. Registration is meant for start-up; each
// handler runs on the thread that holds its session.
#pragma once

#include <cstdint>
#include <memory>

class CAXRequest;
class CAXRequestResponse;
class CAXUserSession;
class CDefectFilter;

// Installs every handler above with CAXUserSession::RegisterHandler.
void RegisterFilterHandlers();

std::unique_ptr<CAXRequestResponse> HandleUserFilterRequest(CAXUserSession& session, CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleLoadEditFilterRequest(CAXUserSession& session, CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleUpdateMainFilterViewRequest(CAXUserSession& session,
                                                                      CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleAddEditInsertFilterRestrictionRequest(CAXUserSession& session,
                                                                                CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleSaveFilterRestrictionRequest(CAXUserSession& session,
                                                                       CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleValidateEditingFilterRequest(CAXUserSession& session,
                                                                       CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleExecuteAdvancedSearchRequest(CAXUserSession& session,
                                                                       CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleClearFilterRestrictionsRequest(CAXUserSession& session,
                                                                         CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleConvertAdvancedSearchToFilterRequest(CAXUserSession& session,
                                                                               CAXRequest& request);

// The session's active defect filter: a saved filter's id, 0 for none, -2
// for the advanced-find filter. Setting it drops the session's defect list
// (rebuilt by the next list request); with save, the user's defect list
// settings are written through the cache (the caller holds no read lock).
int32_t GetActiveDefectFilterId(CAXUserSession& session);
void SetActiveDefectFilterId(CAXUserSession& session, int32_t filterId, bool save);

// A new empty defect filter of the session's user, private (share mode 3).
std::unique_ptr<CDefectFilter> NewPrivateFilter(const CAXUserSession& session);
