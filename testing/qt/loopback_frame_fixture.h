// The fixture of window tests whose windows talk to a server: the offscreen
// MDI frame (mdi_frame_fixture.h), a host whose documents get the real window
// manager, and a database document logged on through a real connection to
// the loopback test server (testing/loopback_server.h). The server answers
// request 7 with the record lists the test gave for each kind (an empty
// list for the others) and every other request through the test's answer,
// which runs in the server's child process: it refuses what it did not
// expect with an error whose text says why, so a wrong request shows up as a
// warning box of the recording services. One thread at a time.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/shell/document/ax_cache.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/framework/list_window.h"
#include "client/shell/framework/window_manager.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/values/ax_array.h"
#include "messages/ax_all_messages.h"
#include "messages/ax_logon_messages.h"
#include "messages/ax_record_list_messages.h"
#include "model/defect_filter.h"
#include "model/display_settings.h"
#include "model/lookup.h"
#include "model/record_list.h"
#include "testing/loopback_client.h"
#include "testing/loopback_server.h"
#include "testing/qt/document_frame_fixture.h"

namespace ax::testing {

// A response of class R to the request, status 0.
template <class R>
std::unique_ptr<R> ReplyTo(CAXRequest& request) {
    auto reply = std::make_unique<R>();
    reply->CopyHeaderFrom(request);
    reply->SetStatus(0);
    return reply;
}

// An error response whose text says why (shown by the client as a warning).
inline std::unique_ptr<CAXRequest> RefuseWith(CAXRequest& request, const std::string& why) {
    auto reply = ReplyTo<CAXRequestResponse>(request);
    reply->SetStatus(11);
    reply->SetFlags(reply->GetFlags() | CAXRequest::kFlagError);
    reply->SetMessageText(why.c_str());
    return reply;
}

class LoopbackFrameTest : public DocumentFrameBase {
public:
    using Answer = std::function<std::unique_ptr<CAXRequest>(CAXRequest&)>;

protected:

    void SetUp() override {
        SetUpFrame();
        RegisterAllMessages();
        InstallDefectRestrictionFactory();
    }
    void TearDown() override {
        CloseDocument();
        connection_.reset();
        server_.reset();
        for (auto& [kind, list] : lists_) delete list;
        lists_.clear();
        MdiFrameTest::TearDown();
    }

    // The rows request 7 answers for the kind (the fixture owns the list).
    void ServeList(int32_t kind, CAXRecordList* list) {
        delete lists_[kind];
        list->m_listKind = kind;
        lists_[kind] = list;
    }
    // One text column (field 1) with rows of (id, text, access bits, flags, state).
    struct Row {
        int32_t id;
        std::string text;
        int32_t access = 0;
        uint32_t flags = 0;
        int32_t state = 0;
    };
    static CAXRecordList* TextList(const std::vector<Row>& rows) {
        auto* list = new CAXRecordList();
        list->AddColumn(1, 2);
        for (const Row& row : rows) {
            auto* cells = new LList(sizeof(AXRecordListCell), 1);
            AXRecordListCell cell = reinterpret_cast<AXRecordListCell>(new CAXString(row.text.c_str()));
            cells->AppendItem(&cell);
            list->AddRow(row.id, row.flags, cells, true, row.access, row.state);
        }
        return list;
    }

    // Starts the loopback server and opens the document through it. prepare
    // fills the log-on response further (lookup, rights, workflow ...); the
    // display settings show field 1 of every kind, sorted by it.
    void OpenDocument(Answer answer, const std::function<void(CAXRequestLogonResp&)>& prepare = {}) {
        TestServerOptions options;
        options.encipher = false;
        std::map<int32_t, CAXRecordList*> lists = lists_;
        options.answer = [lists, answer](CAXRequest& request) -> std::unique_ptr<CAXRequest> {
            if (request.GetType() == kAXTypeGetRecordList) {
                auto& ask = static_cast<CAXRequestGetRecordList&>(request);
                auto reply = ReplyTo<CAXRequestGetRecordListResp>(request);
                auto found = lists.find(ask.m_kind);
                reply->m_recordList.object = found != lists.end() ? found->second->Clone() : new CAXRecordList();
                reply->m_recordList.object->m_listKind = ask.m_kind;
                reply->m_rowCount = reply->m_recordList.object->GetRowCount();
                reply->m_totalCount = reply->m_rowCount;
                return reply;
            }
            if (answer) return answer(request);
            return nullptr;
        };
        server_ = std::make_unique<TestServer>(options);
        ASSERT_TRUE(server_->Start());
        connection_ = std::make_unique<CAXBackendServer>();
        ASSERT_TRUE(ConnectLoggedOn(*connection_, server_->Port()));
        CAXRequestLogonResp logon;
        logon.m_value = 7;
        logon.m_payload.lookup.object = new CAXLookup();
        logon.m_payload.displaySettings.object = FieldOneDisplaySettings();
        logon.m_payload.deniedRights.object = new CAdvDynamicArray();
        if (prepare) prepare(logon);
        document_ = std::make_unique<CDBDoc>();
        host_->openDocument = document_.get();
        document_->OpenDocument(1, &logon, connection_.get());
        Settle();
        services_->boxes.clear();
    }

    std::map<int32_t, CAXRecordList*> lists_;
    std::unique_ptr<TestServer> server_;
    std::unique_ptr<CAXBackendServer> connection_;
};

}  // namespace ax::testing
