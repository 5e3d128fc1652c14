#include "server/session/server_message_factory.h"

#include "messages/admin/admin_messages.h"
#include "messages/ax_all_messages.h"
#include "foundation/protocol/ax_message_factory.h"

namespace {

template <class T>
CAXRequest* Req() {
    return new T();
}
template <class T>
CAXRequestResponse* Resp() {
    return new T();
}

}  // namespace

const CAXMessageFactory& ServerMessageFactory() {
    static const bool registered = RegisterAllMessages();
    (void)registered;
    static const CAXMessageTableFactory factory(
        {
            {kAXTypeAdminLogon, Req<CAXRequestAdminLogon>, Resp<CAXRequestAdminLogonResp>},
            {kAXTypeAdminLogoff, Req<CAXRequestAdminLogoff>, nullptr},
            {kAXTypeUserList, Req<CAXRequestUserList>, Resp<CAXRequestUserListResp>},
            {kAXTypeLogList, Req<CAXRequestLogList>, nullptr},
            {kAXTypeDataBaseList, Req<CAXRequestDataBaseList>, nullptr},
            {kAXTypeMailList, Req<CAXRequestMailList>, nullptr},
            {kAXTypeDeleteLog, Req<CAXRequestDeleteLog>, nullptr},
            {kAXTypeAddEditDataBase, Req<CAXRequestAddEditDataBase>, Resp<CAXRequestAddEditDataBaseResp>},
            {kAXTypeServerMAPIOptions, Req<CAXRequestServerMAPIOptions>,
             Resp<CAXRequestServerMAPIOptionsResp>},
            // The answer to a database delete has the add/edit layout under its own id.
            {kAXTypeDeleteDataBase, Req<CAXRequestDeleteDataBase>, Resp<CAXRequestAddEditDataBaseResp>},
            {kAXTypeSwapDataBase, Req<CAXRequestSwapDataBase>, nullptr},
            {kAXTypeCreateDataBase, Req<CAXRequestCreateDataBase>, nullptr},
            {kAXTypeServerDbOptions, Req<CAXRequestServerDbOptions>, Resp<CAXRequestServerDbOptionsResp>},
            {kAXTypeSaveServerDbOptions, Req<CAXRequestSaveServerDbOptions>, nullptr},
            {kAXTypeAdminLoadEditServerDbOptions, Req<CAXRequestAdminLoadEditServerDbOptions>,
             [] {
                 return static_cast<CAXRequestResponse*>(
                     new CAXRequestServerDbOptionsResp(kAXTypeAdminLoadEditServerDbOptions));
             }},
            {kAXTypeServerOSType, Req<CAXRequestServerOSType>, Resp<CAXRequestServerOSTypeResp>},
            {kAXTypeMailProcess, Req<CAXRequestMailProcess>, nullptr},
            {kAXTypeAddDBList, Req<CAXRequestAddDBList>, Resp<CAXRequestAddDBListResp>},
            {kAXTypeAdminUserWithNoPassword, Req<CAXRequestAdminUserWithNoPassword>,
             Resp<CAXRequestAdminUserWithNoPasswordResp>},
            {kAXTypeAdminUpdateEditServerDbOptions, Req<CAXRequestAdminUpdateEditServerDbOptions>, nullptr},
            {kAXTypeAdminCancelEditServerDbOptions, Req<CAXRequestAdminCancelEditServerDbOptions>, nullptr},
            {kAXTypeAdminSaveEditServerDbOptions, Req<CAXRequestAdminSaveEditServerDbOptions>, nullptr},
            {kAXTypeAdminFilteredLogList, Req<CAXRequestAdminFilteredLogList>,
             Resp<CAXRequestAdminFilteredLogListResp>},
            {kAXTypeAdminServerStartupStatus, Req<CAXRequestAdminServerStartupStatus>,
             Resp<CAXRequestAdminServerStartupStatusResp>},
            {kAXTypeAddRemoveAdminUsers, Req<CAXRequestAddRemoveAdminUsers>, nullptr},
            {kAXTypeSaveCancelAdminUsers, Req<CAXRequestSaveCancelAdminUsers>, nullptr},
            {kAXTypeAdminCheckSuperUserPassword, Req<CAXRequestAdminCheckSuperUserPassword>, nullptr},
            {kAXTypeAdminIsSuperUser, Req<CAXRequestAdminIsSuperUser>, nullptr},
            {kAXTypeAdminTestConnection, Req<CAXRequestAdminTestConnection>, nullptr},
            {kAXTypeAdminFindDirectoryServers, Req<CAXRequestAdminFindDirectoryServers>,
             Resp<CAXRequestAdminFindDirectoryServersResp>},
            {kAXTypeAdminUserChangePassword, Req<CAXRequestAdminUserChangePassword>,
             Resp<CAXRequestAdminUserChangePasswordResp>},
        },
        // Responses read as the plain response even where the client programs
        // have a class for them.
        {{81, 81}, {85, 86}, {90, 90}, {92, 92}, {118, 118}, {158, 263}});
    return factory;
}
