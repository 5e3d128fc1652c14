// The fixture of the framework's window tests: the offscreen MDI frame
// (testing/qt/mdi_frame_fixture.h), a host whose documents get the real
// window manager, and a database document opened from a log-on response
// made here (an empty lookup, the user's display settings, the rights the
// test denies), with the list data of chosen kinds already in its record
// cache so that opening a list window needs no server.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/shell/document/ax_cache.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/framework/list_window.h"
#include "client/shell/framework/record_list_view.h"
#include "client/shell/framework/window_manager.h"
#include "foundation/values/ax_array.h"
#include "messages/ax_logon_messages.h"
#include "model/display_settings.h"
#include "model/field_security.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "testing/qt/document_frame_fixture.h"

namespace ax::testing {

// The real window manager, which also answers the list windows' order.
class FrameworkHost : public WindowManagerHost {
public:
    std::vector<int32_t> ListWindowCodesBottomFirst() override {
        auto* manager = openDocument != nullptr
                            ? dynamic_cast<CAXWindowManager*>(openDocument->GetWindowManager())
                            : nullptr;
        return manager != nullptr ? manager->ListWindowCodesBottomFirst() : std::vector<int32_t>{};
    }
};

class DocumentFrameTest : public DocumentFrameBase {
protected:
    void SetUp() override { SetUpFrame<FrameworkHost>(); }
    void TearDown() override {
        CloseDocument();
        MdiFrameTest::TearDown();
    }

    // One column (field 1, text) per row: (record id, text).
    using Rows = std::vector<std::pair<int32_t, std::string>>;
    static CAXRecordListData* ListData(int32_t kind, const Rows& rows) {
        auto* list = new CAXRecordList();
        list->m_listKind = kind;
        list->AddColumn(1, 2);
        for (const auto& [id, text] : rows) {
            auto* cells = new LList(sizeof(AXRecordListCell), 1);
            AXRecordListCell cell = reinterpret_cast<AXRecordListCell>(new CAXString(text.c_str()));
            cells->AppendItem(&cell);
            list->AddRow(id, 0, cells, true, 0, 0);
        }
        auto* data = new CAXRecordListData(nullptr, nullptr, nullptr, 0, 0, 0, 0);
        delete data->m_list;
        data->m_list = list;
        return data;
    }

    // Opens the document with the list data of the kinds in the cache and
    // the project options given (none by default). The display settings
    // show field 1 of every kind, sorted by it.
    void OpenDocument(std::vector<std::pair<int32_t, Rows>> lists, std::vector<int32_t> denied = {},
                      const std::string& windowState = {}, CAXDbOptions* options = nullptr) {
        document_ = std::make_unique<CDBDoc>();
        for (const auto& [kind, rows] : lists) document_->GetCache()->SetListData(kind, ListData(kind, rows));
        if (!windowState.empty()) host_->prefs.SetWindowState(windowState.data(), static_cast<uint32_t>(windowState.size()));
        CAXRequestLogonResp logon;
        logon.m_value = 7;
        logon.m_payload.lookup.object = new CAXLookup();
        logon.m_payload.displaySettings.object = FieldOneDisplaySettings();
        auto* deniedRights = new CAdvDynamicArray();
        for (int32_t right : denied) deniedRights->AppendValue(right);
        logon.m_payload.deniedRights.object = deniedRights;
        logon.m_payload.fieldSecurity.object = new CFieldSecurityList();
        logon.m_payload.options.object = options;
        host_->openDocument = document_.get();
        document_->OpenDocument(1, &logon, nullptr);
        Settle();
    }

    CRecordListView* ListView(int32_t kind) const {
        CRecordToTrackBaseWindow* list = List(kind);
        return list != nullptr ? list->GetListView() : nullptr;
    }
    // The texts of the list's first data column, top to bottom.
    std::vector<std::string> Column(int32_t kind, int column = 0) const {
        std::vector<std::string> texts;
        CRecordListView* view = ListView(kind);
        for (int row = 0; view != nullptr && row < view->GetItemCount(); ++row)
            texts.push_back(view->CellText(row, column));
        return texts;
    }
};

}  // namespace ax::testing
