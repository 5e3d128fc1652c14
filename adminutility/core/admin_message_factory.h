// The admin utility's message factory: it knows exactly the messages of the
// admin protocol that the utility exchanges with a server's admin session
// (the connection messages and the admin family), nothing else. A response
// of a type outside its table comes out as the plain response with its
// status and text; a request of such a type gives no object. Safe for
// concurrent use (the factory is read-only once made).
#pragma once

#include <cstdint>
#include <memory>

class CAXMessageFactory;
class CAXReqBuffer;
class CAXRequest;

// The factory the utility's connection hands its socket.
const CAXMessageFactory& AdminMessageFactory();

// A new message object read from the buffer (flags, type id, session id,
// fields), or null; the caller owns it.
std::unique_ptr<CAXRequest> CreateAdminMessage(CAXReqBuffer& buffer);
