// The bulk field change of defects: one set of field changes, and
// optionally workflow events, applied to many selected defects. The web
// pages build the change on the server (199 load, 200 page values, 202
// cancel); the desktop client sends it whole with the save (201). Each
// defect is changed under its record lock, and every lock the change took is
// given back before the answer goes, whatever became of the defects.
// Registration is meant for start-up; each handler runs on the thread that
// holds its session.
#pragma once

#include <memory>

#include "foundation/values/ax_string.h"

class CAXRequest;
class CAXRequestResponse;
class CAXUserSession;
class CBulkFieldChange;
class CDefect;
class CDefectWorkflow;
class CNVLookup;

void RegisterBulkChangeHandlers();

std::unique_ptr<CAXRequestResponse> HandleLoadEditBulkFieldChanges(CAXUserSession& session,
                                                                   CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleUpdateEditBulkFieldChanges(CAXUserSession& session,
                                                                     CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleSaveEditBulkFieldChanges(CAXUserSession& session,
                                                                   CAXRequest& request);
std::unique_ptr<CAXRequestResponse> HandleCancelEditBulkFieldChanges(CAXUserSession& session,
                                                                     CAXRequest& request);

// The text change of a bulk change: the new text after the old one (append)
// or in front of it (prepend), then every occurrence of find in the combined
// text replaced by replacement (nothing for an empty find).
void ApplyBulkTextChange(CAXString& text, const CAXString& newText, bool append, const CAXString& find,
                         const CAXString& replacement);

// Applies the bulk change to the defect: its own fields, every reported-by
// record, the custom values, and the event entries (new events added,
// existing events of an entry's kind changed); the state is worked out again
// when an event changed. userId enters the new events.
void ApplyBulkChange(CBulkFieldChange& change, CDefect& defect, CNVLookup* lookup,
                     const CDefectWorkflow& workflow, int32_t userId);
