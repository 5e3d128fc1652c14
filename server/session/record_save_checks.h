// What the server refuses in a defect save for the data it holds, whichever
// client or path sent it (the desktop record save, the web save and event
// save, the text and XML imports): the values the save brings that their
// fields cannot hold (DefectValueRefusal of the model: texts with a zero
// byte, custom values that name no custom field definition of their owner or
// that their field cannot hold, users that name no person of the project),
// a pick-list value that names no item of its list, the project's required
// fields of the defect and of the events the save enters or changes, and a
// resulting state that is not one of its event's choices. Texts are checked
// as the tables keep them (trimmed), so a required text of blanks is missing.
// The texts are those the clients show for their own checks. Rights are the
// handlers' business, not these checks'. Call with the session's lookup
// refreshed and a read lock of the project cache; one thread at a time (the
// session's).
#pragma once

#include <cstdint>
#include <set>
#include <string>

class CAdvDynamicArray;
class CAXString;
class CAXLookup;
class CAXRequestResponse;
class CAXUserSession;
class CDefect;
class CNVEvent;
class CWorkflow;

// Who entered a defect and when (fields 28 and 27) are the server's to set:
// no road that takes posted field values from a client sets them.
bool IsServerSetDefectField(int32_t field);

// Why a posted text for a field that is set by name (a pick list, the test
// configuration, a pop-up custom field) names no item of its list: "The
// <label> value "<text>" names no item of its list."; empty when it names
// one, is empty, or the field is set otherwise.
std::string PostedValueRefusal(CAXLookup& lookup, int32_t field, const CAXString& text);

// How the names of missing fields are joined: one per line (desktop texts),
// or with " <BR> " (web pages).
enum class SaveTextForm { kLines, kWeb };
// Whether a save holds the defect and its events to the project's required
// fields: every path that enters or edits a defect does; the XML import,
// which takes a project's defects as it held them, does not.
enum class RequiredFields { kChecked, kNotChecked };

// The event's missing required parts and custom fields, as CNVEvent lists
// them ((event definition id << 16) | field; only when required is
// kChecked), with its resulting state when that is not among the choices its
// event definition offers (0, "no state change", only when it is one of
// them; an event without choices keeps 0). True when nothing is missing.
bool EventFieldsComplete(const CNVEvent& event, CAXLookup& lookup, const CWorkflow& workflow,
                         CAdvDynamicArray& missing, RequiredFields required = RequiredFields::kChecked);

// "The following field(s) are required:" and the names of the missing event
// fields in the form.
std::string MissingEventFieldsText(CAXLookup& lookup, const CAdvDynamicArray& missing, SaveTextForm form);

// The checks of an event that a save brings (request 29), before it reaches
// a defect: the values it brings (EventValueRefusal against stored, the event
// as the defect holds it, null for a new one), then its texts trimmed as
// stored. True when it may go on; otherwise false with status 11 and the
// refusal's text.
bool EventValuesAllowed(CNVEvent& event, const CNVEvent* stored, CAXLookup& lookup,
                        CAXRequestResponse& response);

// The checks of the defect: the values the save brings against the defect
// the project holds (DefectValueRefusal), then its texts are trimmed as
// stored, then new and changed pick-list values and stored computer
// configurations must name an item of their list (status 11 with the
// refusal's text), then a number custom value that is not in its normal form
// is refused (status 11, "One or more custom fields are invalid"), then
// (with required kChecked) the defect's required fields and the required
// fields of the user-entered events that are new or changed, and the
// resulting states of those events (status 23 with the required-field text).
// True when the save may go on; otherwise false with the response's status
// and text set. pending (may be null): ids of list values, custom list values
// and users that a text import makes once its line passed these checks; they
// count as items of their lists.
bool DefectSaveAllowed(CAXUserSession& session, const CWorkflow& workflow, CDefect& defect, SaveTextForm form,
                       CAXRequestResponse& response, const std::set<int32_t>* pending = nullptr,
                       RequiredFields required = RequiredFields::kChecked);
