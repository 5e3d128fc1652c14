/*
 * Creates and destroys the state where its owned bulk change's type is complete.
 */
#include "server/session/record_edit_state.h"

#include "model/bulk_change.h"

CAXRecordEditState::CAXRecordEditState() = default;
CAXRecordEditState::~CAXRecordEditState() = default;
