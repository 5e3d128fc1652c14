// Who receives which notification mail after a save: (recipient, e-mail
// template, value) entries without duplicates, kept grouped by template so
// that the mail code sends one template's mails together. One thread at a
// time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"

class CEmailNotification {
public:
    CEmailNotification(int32_t recipient, int32_t templateId, int32_t value = 0)
        : m_recipient(recipient), m_template(templateId), m_value(value) {}
    virtual ~CEmailNotification() = default;

    // A user id.
    int32_t m_recipient;
    // An e-mail template id.
    int32_t m_template;
    int32_t m_value;
};

// Owns its entries, sorted by template, then recipient, then value (each
// compared unsigned); equal entries are one notification.
class CEmailNotificationList : public USortedList {
public:
    CEmailNotificationList() = default;
    CEmailNotificationList(const CEmailNotificationList&) = delete;
    CEmailNotificationList& operator=(const CEmailNotificationList&) = delete;
    ~CEmailNotificationList() override;

    // A null entry sorts before any other.
    int32_t CompareItems(const void* a, const void* b) const override;

    // Takes the entry over. An equal entry already listed stays and the new
    // one is deleted; otherwise it is inserted in order. Non-zero in both
    // cases; 0 for null or a refused insertion (the entry is deleted).
    int32_t AddUnique(CEmailNotification* entry);
    int32_t Add(int32_t recipient, int32_t templateId, int32_t value = 0);
    // Add for every user id of the list, in its order.
    void AddRecipients(const CAdvDynamicArray& userIds, int32_t templateId);
    // Appends each template id that out does not hold yet, ascending.
    void GetTemplateIds(CAdvDynamicArray& out) const;
    // Moves every entry of the template (from the last back) into out;
    // returns out's count.
    int32_t ExtractTemplate(CEmailNotificationList& out, int32_t templateId);

    CEmailNotification* GetEntry(int32_t index) const {
        return static_cast<CEmailNotification*>(ItemAt(index));
    }
    void DeleteAllEntries();
};
