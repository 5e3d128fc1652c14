#pragma once

// The message factory: turns a received message buffer into the object of
// the message's class. The index below lists every type id of the protocol
// with its request class, its response class and the family that defines
// them. Each family offers one function that registers its classes through
// RegisterMessageClasses, and a program calls those of the families it links
// before it receives messages; the connection messages of this library are
// registered from the start. A program that receives messages of its own
// (the server's admin and directory messages) hands its sockets a
// CAXMessageTableFactory that knows them and falls back to the common index.
// Safe for concurrent use: registration may run while other threads already
// create messages, and a factory object is read-only once made.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

class CAXReqBuffer;
class CAXRequest;
class CAXRequestResponse;

enum class AXMessageFamily : uint8_t {
    Connection,
    Logon,
    SessionService,
    RecordList,
    ValueList,
    CustomField,
    FieldLabel,
    Defect,
    Attachment,
    UserCustomerGroup,
    FilterSearch,
    Report,
    ImportExportMail,
    ProjectOptions,
    WorkflowConfig,
    RuleManager,
};

const char* GetMessageFamilyName(AXMessageFamily family);

// The name of the plain response in the index's response column.
inline constexpr const char kAXPlainResponseClass[] = "CAXRequestResponse";

struct AXMessageIndexEntry {
    uint16_t typeId;
    // Null: the id has no request class (such a request gives no object).
    const char* requestClass;
    // kAXPlainResponseClass: answered by the plain response.
    const char* responseClass;
    AXMessageFamily family;

    bool HasRequestClass() const { return requestClass != nullptr; }
    bool HasOwnResponseClass() const;
};

// The whole index, ordered by type id.
const AXMessageIndexEntry* GetMessageIndex(size_t& count);
// The entry of a type id, or null when the index does not list it.
const AXMessageIndexEntry* FindMessageIndexEntry(uint16_t typeId);

// Creators return a new object (null when it cannot be had).
using AXRequestCreator = CAXRequest* (*)();
using AXResponseCreator = CAXRequestResponse* (*)();

template <class T>
CAXRequest* AXCreateRequest() {
    return new T();
}
template <class T>
CAXRequestResponse* AXCreateResponse() {
    return new T();
}

// Registers the classes of an indexed type id; a null creator leaves that side
// as it is (pass null for a "none" request and for a plain response). False,
// and nothing registered, when the index does not list the id or names no
// class of its own for a side that a creator was given for.
bool RegisterMessageClasses(uint16_t typeId, AXRequestCreator request, AXResponseCreator response);

// One class that the index names but that is not registered yet.
struct AXMissingMessageClass {
    const AXMessageIndexEntry* entry;
    bool response;  // false: the request class is missing
    const char* ClassName() const { return response ? entry->responseClass : entry->requestClass; }
};
// Every class of the index that no family has registered yet.
std::vector<AXMissingMessageClass> ListMissingMessageClasses();

// Reads flags and type id from the header (0 each below 11 bytes) and makes
// the request or response object of that type id, filled by FromBuffer. A
// response of an id without a response class of its own (or not registered)
// is a plain CAXRequestResponse that reads only the response prefix; a
// request of an id without a request class gives null. A body that its
// class refuses (a count beyond the bytes that remain) and a failed
// allocation give null as well. refused, when given, is set only for the
// refused body: the socket records an error for it, but not for a request
// that has no class. The caller owns the result.
std::unique_ptr<CAXRequest> CreateMessageFromBuffer(CAXReqBuffer& buffer, bool* refused = nullptr);

// A program's message factory. The base is the common factory over the
// index; a derived factory names classes of its own and the response types
// that it reads as the plain response, and falls back to the common index for
// everything else.
class CAXMessageFactory {
public:
    virtual ~CAXMessageFactory() = default;

    // The factory of the index alone.
    static const CAXMessageFactory& Common();

    // As CreateMessageFromBuffer, with this factory's classes first.
    std::unique_ptr<CAXRequest> CreateMessage(CAXReqBuffer& buffer, bool* refused = nullptr) const;

protected:
    // A new object of this program's own class for the type id, or null to
    // fall back to the common index.
    virtual CAXRequest* CreateOwnRequest(uint16_t typeId) const;
    virtual CAXRequestResponse* CreateOwnResponse(uint16_t typeId) const;
    // True for a response type that this program reads as the plain response
    // even where the common index has a class for it.
    virtual bool IsPlainResponse(uint16_t typeId) const;
    // False for a program that knows its own classes alone: a request of
    // another type gives no object and a response of another type is the
    // plain response.
    virtual bool UsesCommonIndex() const;
};

// One row of a program's own table: a type id and its classes (null: none of
// its own on that side).
struct AXOwnMessageClasses {
    uint16_t typeId;
    AXRequestCreator request;
    AXResponseCreator response;
};

// An inclusive range of response type ids that come out plain.
struct AXTypeIdRange {
    uint16_t first;
    uint16_t last;
};

// A factory made of fixed tables: the program's own classes and its plain
// response ranges, on top of the common index; or, exact, the own classes
// alone (the admin utility's factory).
class CAXMessageTableFactory : public CAXMessageFactory {
public:
    CAXMessageTableFactory(std::vector<AXOwnMessageClasses> own, std::vector<AXTypeIdRange> plainResponses = {},
                           bool exact = false);

protected:
    CAXRequest* CreateOwnRequest(uint16_t typeId) const override;
    CAXRequestResponse* CreateOwnResponse(uint16_t typeId) const override;
    bool IsPlainResponse(uint16_t typeId) const override;
    bool UsesCommonIndex() const override;

private:
    const AXOwnMessageClasses* Find(uint16_t typeId) const;

    std::vector<AXOwnMessageClasses> m_own;
    std::vector<AXTypeIdRange> m_plainResponses;
    bool m_exact = false;
};
