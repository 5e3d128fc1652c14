// Queued outgoing mail: CAXMailMessage with its owned CAXMailRecipientList
// and their wire forms, as the server's mail queue keeps them and the admin
// utility shows them. One thread at a time per object.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string.h"
#include "model/record_base.h"
#include "platform/common/clock.h"

class CAXMailRecipient : public CItemWithDBRecordId {
public:
    CAXMailRecipient() = default;
    CAXMailRecipient(const char* name, const char* address, int16_t addressType, int16_t recipientType);
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;

    CAXString m_name;
    CAXString m_address;
    int16_t m_addressType = 3;
    int16_t m_recipientType = 1;
    uint8_t m_couldNotSend = 0;
};

// Owns its recipients. Wire form: i32 count (-1 fails), then each recipient.
class CAXMailRecipientList : public LList {
public:
    CAXMailRecipientList() = default;
    ~CAXMailRecipientList() override;
    CAXMailRecipient* GetAt(int32_t index) const {
        return static_cast<CAXMailRecipient*>(GetItemPtrAt(index));
    }
    bool Add(CAXMailRecipient* recipient) { return AppendIfNotNull(recipient); }
    void DeleteAll();
    // Removes and deletes every recipient marked could-not-send.
    void RemoveFailedRecipients();
    // Removes and deletes every recipient whose address type is not 1 (Internet).
    void RemoveNonInternetRecipients();
    // Moves every recipient to the end of other, the last one first.
    void MoveAllTo(CAXMailRecipientList& other);
    // Moves the first recipient to the end of other; false when there is none.
    bool MoveFirstTo(CAXMailRecipientList& other);
    bool WriteToBuffer(CAXReqBuffer& buffer) const;
    bool ReadFromBuffer(CAXReqBuffer& buffer);
};

class CAXMailMessage : public CItemWithDBRecordId {
public:
    CAXMailMessage() = default;
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    void AddRecipient(const char* name, const char* address, int16_t addressType, int16_t recipientType);
    // Appends the recipient; the message owns it from then on (null is ignored).
    void AppendRecipient(CAXMailRecipient* recipient);
    int32_t GetRecipientCount() const { return m_recipients.GetCount(); }
    // One more failed try, the last try now (UTC, from the clock).
    void RecordFailedTry(ax::platform::Clock& clock = ax::platform::Clock::System());
    // Subject and body end their lines with CR alone: every CR LF pair
    // becomes CR, then every remaining LF becomes CR. The senders rely on it.
    void PrepareForSending();

    CAXString m_senderName;
    CAXString m_senderAddress;
    CAXString m_subject;
    CAXString m_body;
    uint8_t m_onePerRecipient = 0;
    int16_t m_numberOfTries = 0;
    CNVDateTime m_dateSent;
    CNVDateTime m_lastTry;
    CAXMailRecipientList m_recipients;
    uint8_t m_html = 0;
};

// Owns its messages. Wire form as the recipient list.
class CAXMailMessageList : public LList {
public:
    CAXMailMessageList() = default;
    ~CAXMailMessageList() override;
    CAXMailMessage* GetAt(int32_t index) const { return static_cast<CAXMailMessage*>(GetItemPtrAt(index)); }
    bool Add(CAXMailMessage* message) { return AppendIfNotNull(message); }
    void DeleteAll();
    bool WriteToBuffer(CAXReqBuffer& buffer) const;
    bool ReadFromBuffer(CAXReqBuffer& buffer);
};
