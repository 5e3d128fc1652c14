// The connection messages (Connect, Handshake, Disconnect and their kin).
// One thread at a time per message.
#pragma once

// Messages that open, keep and close a connection: Connect (client kind,
// protocol number, key agreement, database list), Handshake, Disconnect, the
// about text, the check that the server reaches the user directory server,
// the log-on of one server at another and the test message.

#include <cstdint>
#include <memory>

#include "foundation/protocol/ax_request.h"
#include "foundation/values/ax_buffer.h"
#include "foundation/values/ax_string.h"

class CAXDropdownData;

// Type ids of this family.
constexpr uint16_t kAXTypeConnect = 1;
constexpr uint16_t kAXTypeDisconnect = 2;
constexpr uint16_t kAXTypeHandshake = 3;
constexpr uint16_t kAXTypeGetAboutText = 121;
constexpr uint16_t kAXTypeVerifyDirectoryServerConnection = 263;
constexpr uint16_t kAXTypeServerLogon = 1024;
constexpr uint16_t kAXTypeTesting = 56797;

// Type 1. The first request on every connection.
class CAXRequestConnect : public CAXRequest {
public:
    CAXRequestConnect();
    ~CAXRequestConnect() override;

    bool Reset() override;
    bool Prepare() override;
    // The protocol number written is always the one of the client kind.
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    // As received (the sender's value is replaced on writing).
    uint16_t GetProtocolNumber() const { return m_protocolNumber; }
    void SetProtocolNumber(uint16_t number) { m_protocolNumber = number; }
    uint16_t GetClientKind() const { return m_clientKind; }
    void SetClientKind(uint16_t kind) { m_clientKind = kind; }
    // The client's public key-agreement value; the socket fills it when sending.
    uint32_t GetKeyValue() const { return m_keyValue; }
    void SetKeyValue(uint32_t value) { m_keyValue = value; }
    const CAXString& GetText() const { return m_text; }
    void SetText(const char* text) { m_text.Assign(text); }

private:
    uint16_t m_protocolNumber = 0;
    uint16_t m_clientKind = 0;
    uint32_t m_keyValue = 0;
    CAXString m_text;
};

// Type 1 response: greeting, database list and the server's half of the key
// agreement. In the plain outer response of an enciphered connection the key
// bytes hold the enciphered inner response; in the inner one the session key.
class CAXRequestConnectResp : public CAXRequestResponse {
public:
    CAXRequestConnectResp();
    ~CAXRequestConnectResp() override;

    // Empties the three texts and the database list; key value 0.
    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    const CAXString& GetWelcomeText() const { return m_welcomeText; }
    void SetWelcomeText(const char* text) { m_welcomeText.Assign(text); }
    const CAXString& GetSecondText() const { return m_secondText; }
    void SetSecondText(const char* text) { m_secondText.Assign(text); }
    const CAXString& GetThirdText() const { return m_thirdText; }
    void SetThirdText(const char* text) { m_thirdText.Assign(text); }
    // The ids and names of the databases the client may open; never null.
    CAXDropdownData* GetDatabaseList() const { return m_databases.get(); }
    uint32_t GetKeyValue() const { return m_keyValue; }
    void SetKeyValue(uint32_t value) { m_keyValue = value; }
    const CAXBuffer& GetKeyBytes() const { return m_keyBytes; }
    CAXBuffer& KeyBytes() { return m_keyBytes; }

private:
    CAXString m_welcomeText;
    CAXString m_secondText;
    CAXString m_thirdText;
    std::unique_ptr<CAXDropdownData> m_databases;
    uint32_t m_keyValue = 0;
    CAXBuffer m_keyBytes;
};

// A request without fields of its own, answered as the index says.
class CAXRequestNoFields : public CAXRequest {
public:
    bool Reset() override { return true; }
    bool Prepare() override { return true; }
    bool Write(CAXReqBuffer&) override { return true; }
    bool Read(CAXReqBuffer&) override { return true; }

protected:
    explicit CAXRequestNoFields(uint16_t type) : CAXRequest(type) {}
};

// A request made from the header of a received frame alone: type, sequence,
// flags (without the payload and sub-message marks) and session id, for a
// receiver that answers a request whose body it cannot read.
class CAXRequestHeaderOnly : public CAXRequestNoFields {
public:
    explicit CAXRequestHeaderOnly(CAXReqBuffer& buffer);
};

// A request of a type that no message class of the program reads; the
// receiver answers it as a request it does not handle.
class CAXRequestUnknownType : public CAXRequestHeaderOnly {
public:
    using CAXRequestHeaderOnly::CAXRequestHeaderOnly;
};

// Type 2, sent without waiting for an answer.
class CAXRequestDisconnect : public CAXRequestNoFields {
public:
    CAXRequestDisconnect() : CAXRequestNoFields(kAXTypeDisconnect) {}
};

// Type 3, the keep-alive.
class CAXRequestHandshake : public CAXRequestNoFields {
public:
    CAXRequestHandshake() : CAXRequestNoFields(kAXTypeHandshake) {}
};

// Type 121.
class CAXRequestGetAboutText : public CAXRequestNoFields {
public:
    CAXRequestGetAboutText() : CAXRequestNoFields(kAXTypeGetAboutText) {}
};

class CAXRequestGetAboutTextResp : public CAXRequestResponse {
public:
    CAXRequestGetAboutTextResp();

    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    const CAXString& GetAboutText() const { return m_aboutText; }
    void SetAboutText(const char* text) { m_aboutText.Assign(text); }

private:
    CAXString m_aboutText;
};

// Type 263: does the server reach the user directory server?
class CAXRequestVerifyDirectoryServerConnection : public CAXRequestNoFields {
public:
    CAXRequestVerifyDirectoryServerConnection()
        : CAXRequestNoFields(kAXTypeVerifyDirectoryServerConnection) {}
};

// Type 1024: a server logs on to another server of the protocol family. A
// refusal carries status 1 (invalid database) or 4 (invalid password).
class CAXRequestServerLogon : public CAXRequest {
public:
    CAXRequestServerLogon();

    bool Reset() override;
    bool Prepare() override;
    bool Write(CAXReqBuffer& buffer) override;
    bool Read(CAXReqBuffer& buffer) override;

    int32_t GetDatabaseId() const { return m_databaseId; }
    void SetDatabaseId(int32_t id) { m_databaseId = id; }
    const CAXString& GetFirstText() const { return m_firstText; }
    void SetFirstText(const char* text) { m_firstText.Assign(text); }
    const CAXString& GetSecondText() const { return m_secondText; }
    void SetSecondText(const char* text) { m_secondText.Assign(text); }

private:
    int32_t m_databaseId = 0;
    CAXString m_firstText;
    CAXString m_secondText;
};

// Type 56797 (0xDDDD), the test message.
class CAXRequestTesting : public CAXRequestNoFields {
public:
    CAXRequestTesting() : CAXRequestNoFields(kAXTypeTesting) {}
};

class CAXRequestTestingResp : public CAXRequestResponse {
public:
    CAXRequestTestingResp();
    ~CAXRequestTestingResp() override;

    bool Reset() override;
    bool Write(CAXReqBuffer& buffer) override;
    // The drop-down data is read into a new object (null when none came).
    bool Read(CAXReqBuffer& buffer) override;

    int32_t GetValue() const { return m_value; }
    void SetValue(int32_t value) { m_value = value; }
    const CAXString& GetTestText() const { return m_text; }
    void SetTestText(const char* text) { m_text.Assign(text); }
    CAXDropdownData* GetDropdownData() const { return m_dropdown.get(); }
    void SetDropdownData(std::unique_ptr<CAXDropdownData> data);

private:
    int32_t m_value = 0;
    CAXString m_text;
    std::unique_ptr<CAXDropdownData> m_dropdown;
};

// Enters this family's classes in the message factory.
void RegisterConnectionMessages();
