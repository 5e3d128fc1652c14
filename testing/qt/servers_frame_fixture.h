// The fixture of end-to-end window tests: the offscreen MDI frame
// (mdi_frame_fixture.h), a host whose documents get the real window manager,
// both real server programs on 127.0.0.1 in the test's folder
// (two_servers.h) with a project of defects, and the project's
// administrator logged on through the client's own log-on, so that every
// window talks to the real ambrix-server. Modal dialogs are answered through
// the services' dialog hook: each shown dialog takes the next scripted
// action (none: it is cancelled). The programs' paths come from the test's
// AX_SERVER_BINARY, AX_DIRSERVER_BINARY and AX_DIRECTORY_DTD. One thread at
// a time.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QTimer>

#include "client/shell/document/ax_cache.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/logon.h"
#include "client/shell/framework/list_window.h"
#include "client/shell/framework/widget_services.h"
#include "client/shell/framework/window_manager.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/values/ax_dropdown.h"
#include "messages/ax_all_messages.h"
#include "model/defect_filter.h"
#include "model/display_settings.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "testing/qt/dialog_script.h"
#include "testing/qt/document_frame_fixture.h"
#include "testing/two_servers.h"

namespace ax::testing {

class ServersFrameTest : public DocumentFrameBase, public DialogScript {
protected:
    void SetUp() override {
        SetUpFrame();
        RegisterAllMessages();
        InstallDefectRestrictionFactory();
        StartDialogScript();
    }
    void TearDown() override {
        StopDialogScript();
        CloseDocument();
        if (servers_) EXPECT_TRUE(servers_->Stop()) << "both servers stop in order";
        servers_.reset();
        MdiFrameTest::TearDown();
    }

    // Starts both programs with a project of that many defects ("Defect N
    // of the test project", numbered 1 to N) and logs on as its administrator.
    void StartAndLogOn(int defects) {
        TwoServersSetup setup;
        setup.fillProject = [defects](const std::string& folder) {
            std::string why;
            const bool ok = AddDefects(folder, defects, &why);
            EXPECT_TRUE(ok) << why;
            return ok;
        };
        StartAndLogOn(setup);
    }
    // The same with the project filled as the setup says.
    void StartAndLogOn(const TwoServersSetup& setup) {
        servers_ = std::make_unique<TwoServers>(PathOf("servers"),
                                                ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
        std::string why;
        ASSERT_TRUE(servers_->Start(setup, &why)) << why;
        document_ = LogOnThrough(connection_, servers_->ServerPort(), servers_->Login(), servers_->Password());
        ASSERT_NE(document_, nullptr) << ::testing::PrintToString(services_->Texts());
        host_->openDocument = document_.get();
        Settle();
    }

    // The defect list as the server builds it through the user's filter
    // (0 none, -2 the find results, else a saved filter): the filter stored
    // as the user's, the list fetched anew.
    CAXRecordListData* DefectListThrough(int32_t filterId) {
        document_->GetUserDisplaySettings()->GetWindowAttribute(kRecordKindDefect)->m_filter = filterId;
        document_->SaveDisplaySettings(kRecordKindDefect);
        return document_->GetRecordList(kRecordKindDefect, nullptr, true, false);
    }
    // The ids of the list data's rows, in order.
    static std::vector<int32_t> RowIds(const CAXRecordListData* data) {
        std::vector<int32_t> ids;
        for (int32_t r = 1; data != nullptr && data->m_list != nullptr && r <= data->m_list->GetRowCount(); ++r)
            ids.push_back(data->m_list->GetRowRecordId(r));
        return ids;
    }

    std::unique_ptr<TwoServers> servers_;
    CAXBackendServer connection_;
};

}  // namespace ax::testing
