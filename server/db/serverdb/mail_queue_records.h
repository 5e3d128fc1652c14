// The MAILMSG / MAILRECP table classes that write and read the queued
// outgoing mail (messages/admin/mail_records.h) as rows. One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string.h"
#include "messages/admin/mail_records.h"
#include "model/record_base.h"
#include "platform/common/clock.h"
#include "server/db/tables/email_tables.h"
#include "server/db/tables/rule_tables.h"

// MAILMSG with its row mapping. A new message (id -1) gets dateSent = now.
class CCbDbTblMailMessageRows : public CCbDbTblMailMessage {
public:
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t extra) override;
    bool ReadMailMessage(CAXMailMessage* message);
    // The send date of new messages (UTC); the server database sets it before each write.
    CNVDateTime m_now;
    // Rows the queue's walks have looked at, for tests that count work done.
    uint64_t m_rowsVisited = 0;
};

// MAILRECP with its row mapping; the owner id is the message's record id.
class CCbDbTblMailRecipientRows : public CCbDbTblMailRecipient {
public:
    bool WriteRecordFields(CItemWithDBRecordId* record, int32_t messageId) override;
    bool ReadMailRecipient(CAXMailRecipient* recipient);
};
