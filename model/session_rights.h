// The rights of the logged-on user for the whole client process: the numbered
// commands (rights 1..131) the user's group grants, the two directory rights
// and the workflow events the user may not enter. One current instance per
// process, registered by the constructor. One thread at a time (the client's
// user-interface thread).
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/values/ax_array.h"

class CAXString;
class CNVLookup;

class CSecurity {
public:
    static constexpr int32_t kRightCount = 131;
    static constexpr int32_t kExtraRightCount = 2;
    // Display-name key of right n: kRightNameKey + n.
    static constexpr int32_t kRightNameKey = 24900;

    // Every right granted, both directory rights denied, no denied-events
    // list; becomes the current rights object.
    CSecurity();
    CSecurity(const CSecurity&) = delete;
    CSecurity& operator=(const CSecurity&) = delete;
    // Clears the registration when this object holds it.
    ~CSecurity();

    // The current rights object; none when there is none.
    static CSecurity* GetCurrent();

    // True for 0 ("No Restrictions"); the right's state for 1..131; false
    // for any other number.
    bool HasRight(int32_t right) const;
    // With a list, right n (1..131) becomes granted exactly when n is not in
    // it; without one every right is denied.
    void SetDeniedRights(const CAdvDynamicArray* denied);
    // The same for the directory rights 1 and 2.
    void SetDeniedExtraRights(const CAdvDynamicArray* denied);
    // Directory right 1 or 2; false for other numbers.
    bool HasExtraRight(int32_t right) const;
    // Server side: empties the list, then appends 1 and 2 for each directory
    // right that is denied; nothing without a list.
    void GetDeniedExtraRights(CAdvDynamicArray* denied) const;
    // Denies every command right except 28, 29, 30, 71, 72, 75, 93, 103, 105,
    // 110 and 111, which keep their state.
    void RestrictToListedRights();
    // Replaces the denied events by a copy of the list; none drops the list.
    void SetRestrictionList(const CAdvDynamicArray* deniedEvents);
    // True only when a denied-events list exists and does not hold the event.
    bool IsNotRestricted(int32_t eventId) const;
    const CAdvDynamicArray* GetRestrictionList() const { return m_deniedEvents.get(); }

    // The project's name of right n (display-name key 24900 + n) with its
    // label tokens replaced. False with the empty text for a number outside
    // 1..131, a missing lookup or a key the lookup has no text for.
    static bool GetRightName(int32_t right, CAXString& text, CNVLookup* lookup);
    // The default text of right n ("Add %DFUP_L%" for 1); none for a number
    // that names no right.
    static const char* GetDefaultRightText(int32_t right);

    // An event not yet stored (id -1) may always go; a closed record needs
    // right 39 first; then right 78 to delete, 76 to edit an own event and 77
    // to edit another user's.
    bool CanDeleteEvent(bool recordClosed, int32_t eventId) const;
    bool CanEditEvent(bool recordClosed, int32_t enteredBy, int32_t currentUser, int32_t eventId) const;

private:
    uint8_t m_rights[kRightCount] = {};
    uint8_t m_extraRights[kExtraRightCount] = {};
    std::unique_ptr<CAdvDynamicArray> m_deniedEvents;
};
