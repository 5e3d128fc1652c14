#pragma once

// The message factory: turns a received message buffer into the object of
// the message's class. The index below lists every type id of the protocol
// with its request class, its response class and the family that defines
// them. Each family offers one function that registers its classes through
// RegisterMessageClasses, and a program calls those of the families it links
// before it receives messages; the connection messages of this library are
// registered from the start. Registration is safe to run while other threads
// already create messages.

#include <cstddef>
#include <cstdint>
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
