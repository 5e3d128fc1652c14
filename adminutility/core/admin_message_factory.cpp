/*
 * Builds one table from message type ids to the functions that create their objects, and serves
 * both public entry points from it. The connection's factory and a direct CreateAdminMessage call
 * therefore know the same set of messages.
 */
#include "adminutility/core/admin_message_factory.h"

#include <vector>

#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_message_factory.h"
#include "foundation/values/ax_req_buffer.h"
#include "messages/admin/admin_messages.h"

namespace {

// The connection's own messages, then the admin family; nothing else.
std::vector<AXOwnMessageClasses> Classes() {
    std::vector<AXOwnMessageClasses> classes = {
        {kAXTypeConnect, AXCreateRequest<CAXRequestConnect>, AXCreateResponse<CAXRequestConnectResp>},
        {kAXTypeDisconnect, AXCreateRequest<CAXRequestDisconnect>, nullptr},
        {kAXTypeHandshake, AXCreateRequest<CAXRequestHandshake>, nullptr},
        {kAXTypeGetAboutText, AXCreateRequest<CAXRequestGetAboutText>,
         AXCreateResponse<CAXRequestGetAboutTextResp>},
        {kAXTypeVerifyDirectoryServerConnection, AXCreateRequest<CAXRequestVerifyDirectoryServerConnection>,
         nullptr},
    };
    // Appended after the connection's own entries, so a message added to the admin family reaches
    // this table without a change here.
    for (const AXOwnMessageClasses& admin : AdminMessageClasses()) classes.push_back(admin);
    return classes;
}

// The local static is built on the first call, once even if several threads arrive together, and
// the returned reference stays valid until the program ends.
const CAXMessageTableFactory& Table() {
    static const CAXMessageTableFactory table(Classes(), {}, /*exact=*/true);
    return table;
}

}  // namespace

const CAXMessageFactory& AdminMessageFactory() {
    return Table();
}

std::unique_ptr<CAXRequest> CreateAdminMessage(CAXReqBuffer& buffer) {
    return Table().CreateMessage(buffer);
}
