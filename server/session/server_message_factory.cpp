#include "server/session/server_message_factory.h"

#include "messages/admin/admin_messages.h"
#include "messages/ax_all_messages.h"
#include "foundation/protocol/ax_message_factory.h"

const CAXMessageFactory& ServerMessageFactory() {
    static const bool registered = RegisterAllMessages();
    (void)registered;
    static const CAXMessageTableFactory factory(
        AdminMessageClasses(),
        // Responses read as the plain response even where the client programs
        // have a class for them.
        {{81, 81}, {85, 86}, {90, 90}, {92, 92}, {118, 118}, {158, 263}});
    return factory;
}
