// What a user session keeps between the requests of its record edits: the
// six defect values remembered from the last new defect it saved, the sort
// of the web change-history table, whether the loaded record was locked by
// another session, the may-edit-login memory of the last user or customer
// loaded, the custom-field placement it edits, and the bulk change the web
// pages build. One thread at a time (the session's).
#pragma once

#include <cstdint>
#include <memory>

class CBulkFieldChange;

struct CAXRecordEditState {
    CAXRecordEditState();
    ~CAXRecordEditState();
    CAXRecordEditState(const CAXRecordEditState&) = delete;
    CAXRecordEditState& operator=(const CAXRecordEditState&) = delete;

    // Type, product, disposition, priority, component, severity (value ids),
    // from a successful save of a new defect until the next new defect loads.
    static constexpr int kRememberedCount = 6;
    bool m_hasRememberedDefectValues = false;
    int32_t m_rememberedDefectValues[kRememberedCount] = {};

    // 1 date, 2 who, 3 text; 1 ascending, 2 descending.
    int16_t m_historySortColumn = 1;
    int16_t m_historySortDirection = 2;

    bool m_lockedByOther = false;
    int32_t m_lastEditedUserId = 0;
    bool m_lastEditedUserNotLoggedIn = false;

    int16_t m_customFieldPlacement = 0;
    bool m_customFieldPlacementUnread = true;

    // The bulk change of the web pages (or the one a desktop client sent).
    std::unique_ptr<CBulkFieldChange> m_bulkChange;
};
