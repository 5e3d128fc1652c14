#include "adminutility/core/admin_message_factory.h"

#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_message_factory.h"
#include "foundation/values/ax_req_buffer.h"
#include "messages/admin/admin_messages.h"

namespace {

template <class T>
CAXRequest* Req() {
    return new T();
}
template <class T>
CAXRequestResponse* Resp() {
    return new T();
}

// Type id, request class, response class (null: the plain response).
const CAXMessageTableFactory& Table() {
    static const CAXMessageTableFactory table(
        {
            {kAXTypeConnect, Req<CAXRequestConnect>, Resp<CAXRequestConnectResp>},
            {kAXTypeDisconnect, Req<CAXRequestDisconnect>, nullptr},
            {kAXTypeHandshake, Req<CAXRequestHandshake>, nullptr},
            {kAXTypeAdminLogon, Req<CAXRequestAdminLogon>, Resp<CAXRequestAdminLogonResp>},
            {kAXTypeAdminLogoff, Req<CAXRequestAdminLogoff>, nullptr},
            {kAXTypeUserList, Req<CAXRequestUserList>, Resp<CAXRequestUserListResp>},
            {kAXTypeLogList, Req<CAXRequestLogList>, Resp<CAXRequestLogListResp>},
            {kAXTypeDeleteLog, Req<CAXRequestDeleteLog>, nullptr},
            {kAXTypeDataBaseList, Req<CAXRequestDataBaseList>, Resp<CAXRequestDataBaseListResp>},
            {kAXTypeAddEditDataBase, Req<CAXRequestAddEditDataBase>, Resp<CAXRequestAddEditDataBaseResp>},
            {kAXTypeDeleteDataBase, Req<CAXRequestDeleteDataBase>, Resp<CAXRequestAddEditDataBaseResp>},
            {kAXTypeSwapDataBase, Req<CAXRequestSwapDataBase>, nullptr},
            {kAXTypeCreateDataBase, Req<CAXRequestCreateDataBase>, nullptr},
            {kAXTypeServerDbOptions, Req<CAXRequestServerDbOptions>, Resp<CAXRequestServerDbOptionsResp>},
            {kAXTypeServerMAPIOptions, Req<CAXRequestServerMAPIOptions>,
             Resp<CAXRequestServerMAPIOptionsResp>},
            {kAXTypeServerOSType, Req<CAXRequestServerOSType>, Resp<CAXRequestServerOSTypeResp>},
            {kAXTypeSaveServerDbOptions, Req<CAXRequestSaveServerDbOptions>, nullptr},
            {kAXTypeMailList, Req<CAXRequestMailList>, Resp<CAXRequestMailListResp>},
            {kAXTypeMailProcess, Req<CAXRequestMailProcess>, nullptr},
            {kAXTypeAddDBList, Req<CAXRequestAddDBList>, Resp<CAXRequestAddDBListResp>},
            {kAXTypeAdminUserWithNoPassword, Req<CAXRequestAdminUserWithNoPassword>,
             Resp<CAXRequestAdminUserWithNoPasswordResp>},
            {kAXTypeGetAboutText, Req<CAXRequestGetAboutText>, Resp<CAXRequestGetAboutTextResp>},
            {kAXTypeAdminLoadEditServerDbOptions, Req<CAXRequestAdminLoadEditServerDbOptions>,
             [] {
                 return static_cast<CAXRequestResponse*>(
                     new CAXRequestServerDbOptionsResp(kAXTypeAdminLoadEditServerDbOptions));
             }},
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
            {kAXTypeVerifyDirectoryServerConnection, Req<CAXRequestVerifyDirectoryServerConnection>, nullptr},
        },
        {}, /*exact=*/true);
    return table;
}

}  // namespace

const CAXMessageFactory& AdminMessageFactory() {
    return Table();
}

std::unique_ptr<CAXRequest> CreateAdminMessage(CAXReqBuffer& buffer) {
    return Table().CreateMessage(buffer);
}
