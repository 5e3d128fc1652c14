// What the server refuses in a defect save for the data it holds, whichever
// client or path sent it (the desktop record save, the web save and event
// save, the text and XML imports): the project's required fields of the
// defect and of the events the save enters or changes, a resulting state that
// is not one of its event's choices, a custom value that names no custom
// field definition of its owner (a field number, a built-in field, 0 or -1 in
// place of a definition's id, or a defect's field on an event), a pop-up value
// and a pick-list value that name no item of their list. Texts are checked as
// the tables keep them (trimmed), so a required text of blanks is missing.
// The texts are those the clients show for their own checks. Rights are the
// handlers' business, not these checks'. Call with the session's lookup
// refreshed and a read lock of the project cache; one thread at a time (the
// session's).
#pragma once

#include <cstdint>
#include <set>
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

class CAXFieldDefinitionList;
class CCustomValueList;

// The refusal of a custom value whose field id names no custom field.
std::string NoCustomFieldText(int32_t fieldId);

// Why values brought in (new or changed) are refused: the first value of the
// list that names no custom field definition of the owner (0 the defect, else
// the event definition it belongs to), or names a built-in field, or, for a
// pop-up field, names no item of the field's list. Values that arrived without
// a field (id -1, dropped as they were read) count too. The text the saves
// answer with status 11; empty when every value is sound.
// pending (may be null): item ids an import is about to make, which count as
// items of their list.
std::string CustomValueRefusal(const CCustomValueList& values, const CAXFieldDefinitionList* definitions,
                               int32_t owner, const std::set<int32_t>* pending = nullptr);

// The checks of an event that a save brings (request 29), before it reaches
// a defect: its texts trimmed as stored, then each new or changed custom
// value must name a custom field of the event's own definition (or an item of
// its pop-up list). True when it may go on; otherwise false with status 11
// and the text of the defect save's refusal.
bool EventCustomValuesAllowed(CNVEvent& event, CAXLookup& lookup, CAXRequestResponse& response);

// The checks of the defect: its texts are trimmed as stored, then new and
// changed custom values (of the defect and of the events the save brings)
// must name a custom field definition of their owner, and new or changed
// pick-list values an item of their list (else status 11 with a text that
// names the id), then the defect's required fields (numeric custom values are
// brought into their normal form on the way), then the required fields of the
// user-entered events that are new or changed (status 23 with the
// required-field text). True when the save may go on; otherwise false with
// the response's status and text set. pending (may be null): ids of list
// values, custom list values and users that a text import makes once its line
// passed these checks; they count as items of their lists.
bool DefectSaveAllowed(CAXUserSession& session, const CWorkflow& workflow, CDefect& defect, SaveTextForm form,
                       CAXRequestResponse& response, const std::set<int32_t>* pending = nullptr);
