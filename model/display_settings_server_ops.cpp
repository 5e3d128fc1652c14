// Display-settings operations that only the server performs when it links a
// user to a global user or resets a user's list windows.
#include "foundation/values/ax_req_buffer.h"
#include "model/display_settings.h"

// Only the column lists are emptied; the other values of each list-window attribute, such as its
// filter and sort column, stay as they are.
void CUserDisplaySettings::ClearAllAttributes() {
    for (CListWindowAttribute& attribute : m_attributes) attribute.m_columns.DeleteAllItems();
}

// The record id is not copied either, so the target remains its own record. The fields are listed
// one by one: a new option has to be added here as well, or it keeps the target's old value.
void CUserDisplaySettings::CopyValues(const CUserDisplaySettings& other) {
    if (&other == this) return;
    playSound = other.playSound;
    showDialog = other.showDialog;
    doubleClickEdits = other.doubleClickEdits;
    nameOrder = other.nameOrder;
    statusWithAssignment = other.statusWithAssignment;
    m_recordsPerPage = other.m_recordsPerPage;
    greyClosed = other.greyClosed;
    warnOnRelationshipChange = other.warnOnRelationshipChange;
    afterAddAction = other.afterAddAction;
    m_sccUserName.AssignString(other.m_sccUserName);
    m_sccPassword.AssignString(other.m_sccPassword);
    m_sccProjectName.AssignString(other.m_sccProjectName);
    m_sccDbPath.AssignString(other.m_sccDbPath);
    m_timeZoneOption = other.m_timeZoneOption;
    m_timeZoneOffset = other.m_timeZoneOffset;
}

void CUserDisplaySettings::MoveColumnAttributes(const CUserDisplaySettings& from, CUserDisplaySettings& to) {
    if (&from == &to) return;
    for (int32_t i = 0; i < kKindCount; ++i) {
        // A fresh buffer for each window, so that it holds one column list and nothing of the
        // window before.
        CAXReqBuffer buffer;
        from.m_attributes[i].m_columns.WriteToBuffer(buffer);
        // The list was written behind the header, so reading has to start there.
        buffer.SetPosition(CAXReqBuffer::kHeaderSize);
        to.m_attributes[i].m_columns.ReadFromBuffer(buffer);
    }
}
