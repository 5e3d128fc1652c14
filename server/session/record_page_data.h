// What the server prepares of a defect's edit page, since the web gateway
// cannot look anything up by itself (the desktop loads receive the same):
// the change-history table sorted and dated for the user, the dependent-field
// data of the field relationships as small script-object texts, and the rest
// of the page (value lists narrowed by the relationships, notify lists,
// names, flags, the history) that the defect and to-do loads send.
// One thread at a time (the session's); callers hold a read lock of the
// session's cache and have bound the session lookup to it.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_string.h"
#include "messages/ax_message_parts.h"

class CAmbrixDbCache;
class CAXFieldDefinitionList;
class CAXLookup;
class CAXRecordList;
class CAXRecordVisibility;
class CAXUserSession;
class CDefect;
class CFieldSecurityList;

// Fills list with the three columns (codes 1 to 3, text) and a header row
// "Date", "Who", "Information about the modification" (the sorted column's
// header gets "'"), then one row per history entry of the defect, sorted by
// the session's history sort and dated by the user's time-zone settings. The
// field security and its context are accepted and not used. Nothing for a
// missing list, defect or lookup.
void FillChangeHistoryTable(CAXUserSession& session, CAXRecordList* list, CDefect* defect, CAXLookup* lookup,
                            const CFieldSecurityList* fieldSecurity, int16_t context);

// Appends the relationship entries to out: per parent field (the nine
// standard pop-up fields, then the defect custom fields) and parent value,
// "{name:\"field_P\",value:V,child:\"field_K\",values:[...]}"; in id mode
// (textMode false) the values are value ids and, per child, one all-values
// object follows at the end; in text mode the values are escaped texts. A
// parent or child that fieldSecurity (in context) does not leave read/write,
// or that exclusions holds, is skipped.
void BuildDependentFieldData(CAXDropdownData& out, CAXLookup& lookup, bool textMode, int16_t context,
                             const CFieldSecurityList* fieldSecurity, const CAdvDynamicArray* exclusions);

// The 16-bit tab and action flags of the defect and to-do loads.
int16_t GetDefectTabFlags(const CAXUserSession& session, CAmbrixDbCache& cache);

// The parts of a defect edit page both load responses carry, as pointers
// into the response. Every owned part is created here.
struct DefectPageParts {
    static constexpr int kValueLists = 12;
    CAXString* statusText = nullptr;
    AXOwnedObject<CAXFieldDefinitionList>* fieldDefinitions = nullptr;
    AXOwnedObject<CAXDropdownData>* valueLists = nullptr;  // kValueLists of them
    AXOwnedObject<CAXListboxData>* notifyUsers = nullptr;
    AXOwnedObject<CAXListboxData>* notifyCandidates = nullptr;
    AXOwnedObject<CAXDropdownData>* eventLines = nullptr;
    int16_t* customFieldsOnMain = nullptr;
    CAXString* createdBy = nullptr;
    CAXString* addLocation = nullptr;
    CAXString* modifiedBy = nullptr;
    int16_t* tabFlags = nullptr;
    AXOwnedObject<CFieldSecurityList>* fieldSecurity = nullptr;
    int16_t* versionFormat = nullptr;
    AXOwnedObject<CAXDropdownData>* versions = nullptr;
    AXOwnedObject<CAXRecordList>* history = nullptr;
    AXOwnedObject<CAXDropdownData>* relationships = nullptr;
};

// Fills the page of the defect (the copy in the session's editing slot) for
// the load mode (0 add, 1 edit, 2 view) and the reported-by record asked for.
void FillDefectPage(CAXUserSession& session, CAmbrixDbCache& cache, CAXLookup& lookup, CDefect& defect,
                    int32_t mode, int32_t reportedByIndex, DefectPageParts& parts);

// A new record list of the customer's defects that the viewer sees (one row
// per defect with a reported-by record naming the customer: number, found
// date, summary, reference and status as texts, a field the viewer's group
// hides empty), for the customer pages.
CAXRecordList* BuildCustomerDefectList(CAmbrixDbCache& cache, CAXLookup& lookup,
                                       const CAXRecordVisibility& visibility, int32_t customerId);
