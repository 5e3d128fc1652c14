/*
 * Copies queued mail messages and their recipients between objects and table rows, field by field.
 * The write methods receive a base-class record and refuse one of another type, while the read
 * methods fill a typed object from the table's fields. None of them moves to another row, so the
 * caller must have the wanted row current before reading.
 */
#include "server/db/serverdb/mail_queue_records.h"

#include <ctime>
#include <memory>

bool CCbDbTblMailMessageRows::WriteRecordFields(CItemWithDBRecordId* record, int32_t) {
    auto* message = dynamic_cast<CAXMailMessage*>(record);
    if (message == nullptr) return false;
    // An id of -1 marks a message not yet stored, which is stamped with m_now; a rewrite, for
    // instance after a failed try, keeps its first send date.
    bool ok = m_dateSent.SetDateTime(message->m_recordId == -1 ? m_now : message->m_dateSent);
    // The setter stands to the left of && so that it runs even after an earlier field has failed;
    // ok only remembers that one did.
    ok = m_senderAddr.SetString(message->m_senderAddress.GetCString()) && ok;
    ok = m_senderName.SetString(message->m_senderName.GetCString()) && ok;
    ok = m_subject.SetString(message->m_subject.GetCString()) && ok;
    ok = m_bodyText.SetString(message->m_body.GetCString()) && ok;
    ok = m_msgPerRecp.SetBool(message->m_onePerRecipient != 0) && ok;
    ok = m_dateLstTry.SetDateTime(message->m_lastTry) && ok;
    ok = m_numOfTries.SetLong(message->m_numberOfTries) && ok;
    ok = m_msgHtml.SetBool(message->m_html != 0) && ok;
    return ok;
}

bool CCbDbTblMailMessageRows::ReadMailMessage(CAXMailMessage* message) {
    if (message == nullptr) return false;
    message->m_recordId = m_idRecord.GetLong();
    m_dateSent.GetDateTime(message->m_dateSent);
    m_senderAddr.GetString(message->m_senderAddress);
    m_senderName.GetString(message->m_senderName);
    m_subject.GetString(message->m_subject);
    m_bodyText.GetText(message->m_body);
    message->m_onePerRecipient = m_msgPerRecp.GetBool() ? 1 : 0;
    m_dateLstTry.GetDateTime(message->m_lastTry);
    message->m_numberOfTries = static_cast<int16_t>(m_numOfTries.GetLong());
    message->m_html = m_msgHtml.GetBool() ? 1 : 0;
    return true;
}

bool CCbDbTblMailRecipientRows::WriteRecordFields(CItemWithDBRecordId* record, int32_t messageId) {
    auto* recipient = dynamic_cast<CAXMailRecipient*>(record);
    if (recipient == nullptr) return false;
    // The recipient object does not carry its owner, so the message must have its record id before
    // its recipients are written.
    bool ok = m_idMailMsg.SetLong(messageId);
    ok = m_name.SetString(recipient->m_name.GetCString()) && ok;
    ok = m_address.SetString(recipient->m_address.GetCString()) && ok;
    ok = m_addrType.SetLong(recipient->m_addressType) && ok;
    ok = m_recipType.SetLong(recipient->m_recipientType) && ok;
    ok = m_cldNotSend.SetBool(recipient->m_couldNotSend != 0) && ok;
    return ok;
}

bool CCbDbTblMailRecipientRows::ReadMailRecipient(CAXMailRecipient* recipient) {
    if (recipient == nullptr) return false;
    // The id comes from the row, so the object can be matched to its stored record later.
    recipient->m_recordId = m_idRecord.GetLong();
    m_name.GetString(recipient->m_name);
    m_address.GetString(recipient->m_address);
    recipient->m_addressType = static_cast<int16_t>(m_addrType.GetLong());
    recipient->m_recipientType = static_cast<int16_t>(m_recipType.GetLong());
    recipient->m_couldNotSend = m_cldNotSend.GetBool() ? 1 : 0;
    return true;
}
