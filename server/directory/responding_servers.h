// The directory servers that answered a LAN discovery query, one entry per
// answering address, with the wire form the admin protocol carries them in.
// One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/values/ax_string.h"

class CAXReqBuffer;

class CDSRespondingServer {
public:
    // The port text is read as a decimal number; text that is not one gives 0.
    CDSRespondingServer(const char* address, const char* portText);
    CDSRespondingServer() = default;

    CAXString m_address;
    int16_t m_port = 0;
};

class CDSRespondingServerList {
public:
    int32_t GetCount() const { return static_cast<int32_t>(m_entries.size()); }
    // 1-based; null outside the list.
    CDSRespondingServer* GetAt(int32_t index) const;
    // Appends an entry built from an address text and a port text.
    void Append(const char* address, const char* portText);
    // Whether an entry has exactly this address; false (logged) on an error.
    bool IsIPAddressInList(const CAXString& address) const;
    void EmptyListAndDeleteContents();

    // Wire form: i32 count, then per entry the address string and the i16 port.
    void WriteToBuffer(CAXReqBuffer& buffer) const;
    // Writes a missing list as -1.
    static void WriteList(const CDSRespondingServerList* list, CAXReqBuffer& buffer);
    // Empties the list, then reads. False for a missing list (-1), for a
    // count the remaining bytes cannot hold and for a short entry (the list
    // stays empty then).
    bool ReadFromBuffer(CAXReqBuffer& buffer);

private:
    std::vector<std::unique_ptr<CDSRespondingServer>> m_entries;
};
