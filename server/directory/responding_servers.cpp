/*
 * Keeps a list of server addresses with their ports and moves it through a request buffer. Writing
 * and reading must agree on the layout: a count, then address and port per entry, with -1 standing
 * for no list at all.
 */
#include "server/directory/responding_servers.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/values/ax_req_buffer.h"
#include "server/runtime/error_log.h"

CDSRespondingServer::CDSRespondingServer(const char* address, const char* portText) {
    m_address.Assign(address != nullptr ? address : "");
    if (portText == nullptr) return;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(portText, &end, 10);
    // Digits at the start are enough: "80x" gives 80, while "x80" leaves the port at 0.
    if (end != portText && errno == 0) m_port = static_cast<int16_t>(value);
}

CDSRespondingServer* CDSRespondingServerList::GetAt(int32_t index) const {
    if (index < 1 || index > GetCount()) return nullptr;
    // The list keeps ownership; the pointer holds until the list is emptied or read anew.
    return m_entries[static_cast<size_t>(index - 1)].get();
}

void CDSRespondingServerList::Append(const char* address, const char* portText) {
    m_entries.push_back(std::make_unique<CDSRespondingServer>(address, portText));
}

bool CDSRespondingServerList::IsIPAddressInList(const CAXString& address) const {
    try {
        const int32_t length = address.GetLength();
        for (const auto& entry : m_entries)
            if (entry->m_address.GetLength() == length &&
                std::memcmp(entry->m_address.GetCString(), address.GetCString(),
                            static_cast<size_t>(length)) == 0)
                return true;
        return false;
    } catch (...) {
        LogUnexpectedError(kLogError, "CDSRespondingServerList::IsIPAddressInList");
        return false;
    }
}

void CDSRespondingServerList::EmptyListAndDeleteContents() {
    try {
        m_entries.clear();
    } catch (...) {
        LogUnexpectedError(kLogError, "CDSRespondingServerList::EmptyListAndDeleteContents");
    }
}

void CDSRespondingServerList::WriteToBuffer(CAXReqBuffer& buffer) const {
    buffer.WriteInt(GetCount());
    for (const auto& entry : m_entries) buffer.WriteString(entry->m_address).WriteShort(entry->m_port);
}

void CDSRespondingServerList::WriteList(const CDSRespondingServerList* list, CAXReqBuffer& buffer) {
    // A null list is written as -1 and an empty one as 0, so the reader can tell them apart.
    if (list == nullptr)
        buffer.WriteInt(-1);
    else
        list->WriteToBuffer(buffer);
}

bool CDSRespondingServerList::ReadFromBuffer(CAXReqBuffer& buffer) {
    // The smallest entry: an empty string (4) and the port (2).
    constexpr uint32_t kMinEntryBytes = 6;
    m_entries.clear();
    const int32_t count = buffer.ReadInt();
    // Checked before the loop, so a false count cannot drive it: 3 entries need at least 18 bytes.
    if (count == -1 || !buffer.CountFits(count, kMinEntryBytes)) return false;
    for (int32_t i = 0; i < count; ++i) {
        auto entry = std::make_unique<CDSRespondingServer>();
        if (!buffer.ReadString(entry->m_address) || !buffer.ReadShort(entry->m_port)) {
            // Drops the entries already read, so a cut-off message leaves no partial list.
            m_entries.clear();
            return false;
        }
        m_entries.push_back(std::move(entry));
    }
    return true;
}
