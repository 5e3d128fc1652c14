// What the server refuses in a defect save for the data it holds, whichever
// client or path sent it (the desktop record save, the web save and event
// save, the text and XML imports): the project's required fields of the
// defect and of the events the save enters or changes, a resulting state that
// is not one of its event's choices, and a custom value that names no field
// definition of the project (a field number in place of a definition's id). The texts are those the clients show for their own
// checks. Rights are the handlers' business, not these checks'. Call with the
// session's lookup refreshed and a read lock of the project cache; one thread
// at a time (the session's).
#pragma once

#include <cstdint>
#include <string>

class CAdvDynamicArray;
class CAXLookup;
class CAXRequestResponse;
class CAXUserSession;
class CDefect;
class CNVEvent;
class CWorkflow;

// How the names of missing fields are joined: one per line (desktop texts),
// or with " <BR> " (web pages).
enum class SaveTextForm { kLines, kWeb };

// The event's missing required parts and custom fields, as CNVEvent lists
// them ((event definition id << 16) | field), with its resulting state when
// that is not among the choices its event definition offers (0, "no state
// change", only when it is one of them; an event without choices keeps 0).
// True when nothing is missing.
bool EventFieldsComplete(const CNVEvent& event, CAXLookup& lookup, const CWorkflow& workflow,
                         CAdvDynamicArray& missing);

// "The following field(s) are required:" and the names of the missing event
// fields in the form.
std::string MissingEventFieldsText(CAXLookup& lookup, const CAdvDynamicArray& missing, SaveTextForm form);

// The checks of the defect: new and changed custom values (of the defect and
// of the events the save brings) must name a field definition of the project
// (else status 11, naming the id), then the defect's required fields (numeric
// custom values are brought into their normal form on the way), then the
// required fields of the user-entered events that are new or changed (status
// 23 with the required-field text). True when the save may go on; otherwise
// false with the response's status and text set.
bool DefectSaveAllowed(CAXUserSession& session, const CWorkflow& workflow, CDefect& defect, SaveTextForm form,
                       CAXRequestResponse& response);
