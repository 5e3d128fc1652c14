/*
 * Writes queued mail messages and their recipients to a request buffer, reads them back, and edits
 * the recipient lists. A message writes its own fields and then its recipient list; the reader
 * takes the same fields in the same order, so the two must change together. Both list classes
 * share the templates ReadOwnedList and WriteOwnedList. Lists hold raw pointers that they own, so
 * an item taken out is either passed to another list or deleted. Positions count from 1.
 */
#include "messages/admin/mail_records.h"

#include <ctime>
#include <memory>

namespace {

// Used for messages and recipients alike, so it must not exceed the smallest wire form of either.
constexpr uint32_t kMinMailRecordBytes = 6;

// Old items are deleted before anything is read. A count of -1 therefore leaves an empty list, and
// a failure part way leaves the records read so far.
template <class Record, class List>
bool ReadOwnedList(CAXReqBuffer& buffer, List& list) {
    list.DeleteAll();
    int32_t count = 0;
    if (!buffer.ReadInt(count) || count == -1) return false;
    // The count comes from the buffer, so it is checked against it before the loop allocates
    // records.
    if (!buffer.CountFits(count, kMinMailRecordBytes)) return false;
    for (int32_t i = 0; i < count; ++i) {
        // The unique_ptr frees the record when reading or adding fails. It lets go only after Add
        // has succeeded, otherwise the record would be deleted twice.
        auto record = std::make_unique<Record>();
        if (!record->ReadFromBuffer(buffer) || !list.Add(record.get())) return false;
        record.release();
    }
    return true;
}

template <class List>
bool WriteOwnedList(const List& list, CAXReqBuffer& buffer) {
    // An empty list goes out as count 0; this writer does not produce -1.
    buffer.WriteInt(list.GetCount());
    for (int32_t i = 1; i <= list.GetCount(); ++i) list.GetAt(i)->WriteToBuffer(buffer);
    return true;
}

}  // namespace

CAXMailRecipient::CAXMailRecipient(const char* name, const char* address, int16_t addressType,
                                   int16_t recipientType)
    : m_name(name), m_address(address), m_addressType(addressType), m_recipientType(recipientType) {}

bool CAXMailRecipient::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteString(m_name);
    buffer.WriteString(m_address);
    buffer.WriteShort(m_addressType);
    buffer.WriteShort(m_recipientType);
    buffer.WriteByte(m_couldNotSend);
    return true;
}

// The chain stops at the first field that cannot be read; fields before it already hold new
// values.
bool CAXMailRecipient::ReadFromBuffer(CAXReqBuffer& buffer) {
    return CItemWithDBRecordId::ReadFromBuffer(buffer) && buffer.ReadString(m_name) &&
           buffer.ReadString(m_address) && buffer.ReadShort(m_addressType) &&
           buffer.ReadShort(m_recipientType) && buffer.ReadByte(m_couldNotSend);
}

CAXMailRecipientList::~CAXMailRecipientList() {
    DeleteAll();
}

void CAXMailRecipientList::DeleteAll() {
    for (int32_t i = GetCount(); i >= 1; --i) delete GetAt(i);
    // RemoveItems takes the number of items, then the first position. Until it runs, the list
    // still holds pointers to deleted recipients.
    RemoveItems(GetCount(), 1);
}

void CAXMailRecipientList::RemoveFailedRecipients() {
    // Runs from the end so that a removal shifts only positions already visited. Going forward,
    // removing item 2 would move item 3 into its place and skip it.
    for (int32_t i = GetCount(); i >= 1; --i) {
        CAXMailRecipient* recipient = GetAt(i);
        if (recipient != nullptr && recipient->m_couldNotSend != 0) {
            RemoveItems(1, i);
            delete recipient;
        }
    }
}

void CAXMailRecipientList::RemoveNonInternetRecipients() {
    for (int32_t i = GetCount(); i >= 1; --i) {
        CAXMailRecipient* recipient = GetAt(i);
        // A default-constructed recipient has address type 3, so it is removed too.
        if (recipient != nullptr && recipient->m_addressType != 1) {
            RemoveItems(1, i);
            delete recipient;
        }
    }
}

void CAXMailRecipientList::MoveAllTo(CAXMailRecipientList& other) {
    // Recipients A, B, C arrive in the other list as C, B, A.
    for (int32_t i = GetCount(); i >= 1; --i) {
        CAXMailRecipient* recipient = GetAt(i);
        RemoveItems(1, i);
        // The recipient is in neither list at this point, so a refused Add must delete it.
        if (!other.Add(recipient)) delete recipient;
    }
}

// Unlike MoveAllTo, repeated calls keep the order. True means that a recipient left this list.
bool CAXMailRecipientList::MoveFirstTo(CAXMailRecipientList& other) {
    if (GetCount() < 1) return false;
    CAXMailRecipient* recipient = GetAt(1);
    RemoveItems(1, 1);
    if (!other.Add(recipient)) delete recipient;
    return true;
}

bool CAXMailRecipientList::WriteToBuffer(CAXReqBuffer& buffer) const {
    return WriteOwnedList(*this, buffer);
}

bool CAXMailRecipientList::ReadFromBuffer(CAXReqBuffer& buffer) {
    return ReadOwnedList<CAXMailRecipient>(buffer, *this);
}

bool CAXMailMessage::WriteToBuffer(CAXReqBuffer& buffer) const {
    CItemWithDBRecordId::WriteToBuffer(buffer);
    buffer.WriteString(m_senderName);
    buffer.WriteString(m_senderAddress);
    buffer.WriteString(m_subject);
    buffer.WriteString(m_body);
    buffer.WriteByte(m_onePerRecipient);
    buffer.WriteShort(m_numberOfTries);
    // The last try precedes the sent date on the wire, the reverse of their declaration order.
    m_lastTry.Write(buffer);
    m_dateSent.Write(buffer);
    buffer.WriteByte(m_html);
    return m_recipients.WriteToBuffer(buffer);
}

bool CAXMailMessage::ReadFromBuffer(CAXReqBuffer& buffer) {
    return CItemWithDBRecordId::ReadFromBuffer(buffer) && buffer.ReadString(m_senderName) &&
           buffer.ReadString(m_senderAddress) && buffer.ReadString(m_subject) && buffer.ReadString(m_body) &&
           buffer.ReadByte(m_onePerRecipient) && buffer.ReadShort(m_numberOfTries) &&
           m_lastTry.Read(buffer) && m_dateSent.Read(buffer) && buffer.ReadByte(m_html) &&
           m_recipients.ReadFromBuffer(buffer);
}

void CAXMailMessage::AddRecipient(const char* name, const char* address, int16_t addressType,
                                  int16_t recipientType) {
    auto* recipient = new CAXMailRecipient(name, address, addressType, recipientType);
    if (!m_recipients.Add(recipient)) delete recipient;
}

void CAXMailMessage::AppendRecipient(CAXMailRecipient* recipient) {
    if (recipient != nullptr && !m_recipients.Add(recipient)) delete recipient;
}

void CAXMailMessage::RecordFailedTry(ax::platform::Clock& clock) {
    ++m_numberOfTries;
    std::time_t seconds = clock.WallSeconds();
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    // tm_year counts from 1900 and tm_mon from 0, so March 2026 arrives as 126 and 2 and is stored
    // as 2026 and 3.
    m_lastTry.Set(static_cast<int16_t>(parts.tm_year + 1900), static_cast<int16_t>(parts.tm_mon + 1),
                  static_cast<int16_t>(parts.tm_mday), static_cast<int16_t>(parts.tm_hour),
                  static_cast<int16_t>(parts.tm_min), static_cast<int16_t>(parts.tm_sec));
}

namespace {
void EndLinesWithCr(CAXString& text) {
    // Pairs must go first: "a\r\nb\nc" becomes "a\rb\rc", whereas replacing single LFs first would
    // turn the pair into two CRs.
    text.Replace("\r\n", "\r");
    text.ReplaceChar('\n', '\r');
}
}  // namespace

void CAXMailMessage::PrepareForSending() {
    EndLinesWithCr(m_subject);
    EndLinesWithCr(m_body);
}

CAXMailMessageList::~CAXMailMessageList() {
    DeleteAll();
}

void CAXMailMessageList::DeleteAll() {
    // Deleting a message also deletes its recipients, through the destructor of its m_recipients.
    for (int32_t i = GetCount(); i >= 1; --i) delete GetAt(i);
    RemoveItems(GetCount(), 1);
}

bool CAXMailMessageList::WriteToBuffer(CAXReqBuffer& buffer) const {
    return WriteOwnedList(*this, buffer);
}

bool CAXMailMessageList::ReadFromBuffer(CAXReqBuffer& buffer) {
    return ReadOwnedList<CAXMailMessage>(buffer, *this);
}
