// The base of window tests on one database document: the offscreen MDI
// frame (mdi_frame_fixture.h) with a host whose documents get the real
// window manager, the document the test opens (document_), a verb that
// closes it and verbs on its window manager. The derived fixture opens the
// document its own way and calls CloseDocument in its TearDown before it
// stops what the document talked to. One thread at a time.
#pragma once

#include <memory>
#include <vector>

#include "client/shell/document/db_doc.h"
#include "client/shell/framework/list_window.h"
#include "client/shell/framework/window_manager.h"
#include "model/display_settings.h"
#include "testing/qt/mdi_frame_fixture.h"

namespace ax::testing {

// A recording host whose documents get the real window manager.
class WindowManagerHost : public RecordingHost {
public:
    std::unique_ptr<ax::client::CWindowManager> CreateWindowManager(CDBDoc& document) override {
        return std::make_unique<CAXWindowManager>(&document);
    }
};

// The record windows of class W the manager keeps that are not closing,
// oldest first.
template <class W = TWindow>
std::vector<W*> OpenRecordWindows(const CAXWindowManager& manager) {
    std::vector<W*> out;
    for (TWindow* window : manager.GetRegisteredWindows())
        if (auto* w = dynamic_cast<W*>(window); w != nullptr && !w->IsClosing()) out.push_back(w);
    return out;
}

class DocumentFrameBase : public MdiFrameTest {
protected:
    // The frame with a host of the given kind in place of the recording one.
    template <class Host = WindowManagerHost>
    void SetUpFrame() {
        MdiFrameTest::SetUp();
        host_.reset();
        host_ = std::make_unique<Host>();
    }

    // Closes the document, if one is open, and lets its windows go.
    void CloseDocument() {
        if (document_ != nullptr) document_->CloseDocument();
        Settle();
        host_->openDocument = nullptr;
        document_.reset();
        Settle();
    }

    // The display settings of a test's log-on: field 1 of every kind shown,
    // sorted by it.
    static CUserDisplaySettings* FieldOneDisplaySettings() {
        auto* settings = new CUserDisplaySettings();
        for (int32_t kind : CUserDisplaySettings::kKinds) {
            CListWindowAttribute* attribute = settings->GetWindowAttribute(kind);
            attribute->m_columns.AddColumn(1, 120);
            attribute->m_primarySort = 1;
        }
        return settings;
    }

    CAXWindowManager* Manager() const { return dynamic_cast<CAXWindowManager*>(document_->GetWindowManager()); }
    CRecordToTrackBaseWindow* List(int32_t kind) const { return Manager()->GetListWindow(kind); }
    // The record windows the manager keeps that are not closing, oldest first.
    template <class W = TWindow>
    std::vector<W*> RecordWindows() const {
        return OpenRecordWindows<W>(*Manager());
    }

    std::unique_ptr<CDBDoc> document_;
};

}  // namespace ax::testing
