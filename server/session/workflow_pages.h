// The web workflow dialogue's shared pieces, for the custom-field pages of
// an event (field_config_handlers.cpp) that answer with the event page.
// One thread at a time (the session's).
#pragma once

#include "server/session/config_handler_util.h"
#include "server/session/web_workflow_edit.h"

// The session's web workflow edit object: Refusal 12 without a cache, 5
// without right 125, 12 with "The workflow editing object was unable to be
// retrieved" without the object.
CWebDefectWorkflowEditObj& GetWorkflowEditObject(CAXUserSession& session);
// The event page (235) of the event being edited; Refusal 12 without one.
void FillEventPage(CAXUserSession& session, CWebDefectWorkflowEditObj& workflow,
                   config_handlers::Reply& reply);
