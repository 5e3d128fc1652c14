// The user session's server-side record edits: loading a record into the
// editing slot for adding, editing (under its record lock) or viewing
// (defects 8, users 11, customers 14, user groups 12, test configurations
// 34, to-do entries 43), applying posted form values to the copy (9, 15,
// 24), cancelling (10, 16), and saving the slot's record with every check
// (17: by kind, through the project cache). Also the saves of a user at the
// user directory server that the record item and preference handlers share.
// Registration is meant for start-up; each handler runs on the thread that
// holds its session.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/values/ax_string.h"

class CAXRequest;
class CAXRequestResponse;
class CAXUserSession;
class CAmbrixDbCache;
class CNVUser;
class CUser;

// Installs every handler of the record editing family: these, the record
// items and preferences, the display settings, the value-list load, the
// deletes and duplicates, the bulk change and the event save.
void RegisterRecordEditHandlers();

// Loads (new responses, never null).
std::unique_ptr<CAXRequestResponse> HandleLoadEditDefectRequest(CAXUserSession& session, CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleLoadEditUserRequest(CAXUserSession& session, CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleLoadEditCustomerRequest(CAXUserSession& session,
                                                                  CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleLoadEditUserGroupRequest(CAXUserSession& session,
                                                                   CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleLoadEditSystemConfigRequest(CAXUserSession& session,
                                                                      CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleLoadEditToDoRequest(CAXUserSession& session, CAXRequest& request);
// Updates and cancel.
std::unique_ptr<CAXRequestResponse> HandleUpdateDefectRequest(CAXUserSession& session, CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleUpdateRecordRequest(CAXUserSession& session, CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleAddRemoveReportedByRequest(CAXUserSession& session,
                                                                     CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleCancelEditRecordRequest(CAXUserSession& session,
                                                                  CAXRequest& request);
// The save of the slot's record (17).
std::unique_ptr<CAXRequestResponse> HandleSaveEditRecordRequest(CAXUserSession& session, CAXRequest& request);

// The save operations of 17, each filling the response: status 7 when the
// slot does not hold the request's record (or the session lacks its lock),
// 5 for a missing right, 11 or 23 for refused data, else the cache's save
// result through the save-result table.
void HandleSaveEditDefectRequest(CAXUserSession& session, int32_t recordId, CAXRequestResponse& response);
void HandleSaveEditUserRecordRequest(CAXUserSession& session, int32_t recordId, uint8_t flag,
                                     CAXRequestResponse& response);
void HandleSaveEditUserGroupRecordRequest(CAXUserSession& session, int32_t recordId,
                                          CAXRequestResponse& response);
void HandleSaveEditReportRecordRequest(CAXUserSession& session, int32_t recordId,
                                       CAXRequestResponse& response);
void HandleSaveEditSystemConfigRecordRequest(CAXUserSession& session, int32_t recordId,
                                             CAXRequestResponse& response);
void HandleSaveEditDefectFilterRecordRequest(CAXUserSession& session, int32_t recordId,
                                             CAXRequestResponse& response);
void HandleSaveEditToDoRecordRequest(CAXUserSession& session, int32_t recordId, CAXRequestResponse& response);

// Saves a global user at the user directory server: 0 when it was saved
// (the record then holds the person data the directory returned) or the
// failure may be ignored (an existing record the cached global users do
// not know whose directory-active flag is clear); else the failure's
// status with the directory's text in text (when one came).
uint8_t SaveGlobalUser(CAXUserSession& session, CUser& user, CAXString& text);

// The stored values a person record sent by a client may not change: the
// unchanged-password markers take the stored passwords back, the last
// log-off is the stored one, and fields the
// session may not edit (its own group, rights and kind; another person's
// group without right 122, login name without right 38) keep the stored
// values. stored is the cached record (none for a new one).
void KeepProtectedPersonFields(const CAXUserSession& session, CUser& user, const CUser* stored);
// What a client may change of a person record is decided here, from the
// stored record and the session's rights, never from the request. Under a
// cache read lock; stored is the cached record (none for a new one). First
// the unchanged-password markers take the stored passwords back (as
// KeepProtectedPersonFields). Then 0 when the save may go on, else the
// status to answer, with text where the client needs one, and nothing may
// be stored:
// - 5: the directory rights (CommDenied) differ from the stored ones (a new
//   person: "1,2"; only the directory's own administration grants them);
//   a stored person turned global or local; a new global person without
//   directory right 1 or 2; a stored global person whose directory fields
//   (DirectoryFieldsDiffer) change without directory right 1 or 2; a login
//   name or password set or changed
//   without right 38 (users change their own password with request 262);
//   another user's group changed without right 122;
// - 23: a changed login name that another user or customer of the project,
//   or a global user the project knows, has (case ignored); a password set or
//   changed for a person of the project's own (not global), with
//   kLocalPasswordText.
// Fields the session may not edit and the client cannot show are set back
// silently: the session's own group, kind and activation, and a customer's
// group without right 122.
inline constexpr const char* kLocalPasswordText =
    "A password is kept only for a global user or customer. Leave the password of this local record empty, or "
    "promote it to a global one first.";
uint8_t CheckPersonChange(const CAXUserSession& session, CAmbrixDbCache& cache, CUser& user, const CUser* stored,
                          CAXString& text);
// Whether the session may change what the directory keeps of a global
// person: it holds directory right 1 or 2.
bool MayChangeGlobalPersons(const CAXUserSession& session);
// Whether the fields the directory keeps of a person differ: every field of
// the form the directory is sent (names, login name, password as stored,
// notes, company, address, kind, directory activation, the password-change
// date and flag, phone numbers and e-mail addresses, and any field that form
// comes to carry), but for the record ids, whether it is global, the
// directory rights (compared on their own), the last log-off and the
// password history.
bool DirectoryFieldsDiffer(const CNVUser& a, const CNVUser& b);
// The directory's side of a renamed global user, asked with no cache lock
// held: 0 when the person is not global, keeps its login name, or the
// directory server knows no user of the new one; 23 with the username-in-use
// text when it does, so that the save never reaches another global user;
// the exchange's failure status (and text) when the directory cannot say.
uint8_t CheckGlobalLoginFree(const CUser& user, const CAXString& storedLogin, CAXString& text);

// A copy of a person record to send: passwords replaced by marker (the
// source-control password only for another user than the session's).
std::unique_ptr<CUser> CopyPersonForClient(const CAXUserSession& session, const CUser& user,
                                           const char* marker);
