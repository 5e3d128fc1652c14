// The fixture of the list windows whose rows carry the user's access bits
// (filters, reports) over the loopback test server: ten rows with ids 1..10
// named by the kind's letter ("F01".."F10"), the access bits given per id,
// the rights the logon denies, and verbs to select rows and read the buttons
// and menu commands. One thread at a time.
#pragma once

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <vector>

#include <QPushButton>

#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/list_window.h"
#include "client/shell/framework/record_list_view.h"
#include "foundation/values/ax_array.h"
#include "testing/qt/loopback_frame_fixture.h"

namespace ax::testing {

// The rights of the list but those granted: the logon denies the others.
inline std::vector<int32_t> RightsAllBut(const std::vector<int32_t>& all, std::initializer_list<int32_t> granted) {
    std::vector<int32_t> denied;
    for (int32_t right : all)
        if (std::find(granted.begin(), granted.end(), right) == granted.end()) denied.push_back(right);
    return denied;
}

template <class Window>
class AccessListWindowTest : public LoopbackFrameTest {
protected:
    // Rows of the kind named "<letter>NN", with allBits where the test gives none.
    AccessListWindowTest(int32_t kind, char letter, int32_t allBits) : kind_(kind), letter_(letter), allBits_(allBits) {}

    Window* Open(const std::map<int32_t, int32_t>& access, std::vector<int32_t> denied, Answer answer) {
        std::vector<Row> rows;
        for (int32_t id = 1; id <= 10; ++id) {
            char name[8];
            std::snprintf(name, sizeof name, "%c%02d", letter_, id);
            auto found = access.find(id);
            rows.push_back(Row{id, name, 0, static_cast<uint32_t>(found != access.end() ? found->second : allBits_)});
        }
        ServeList(kind_, TextList(rows));
        OpenDocument(answer, [&](CAXRequestLogonResp& logon) {
            for (int32_t right : denied) logon.m_payload.deniedRights.object->AppendValue(right);
        });
        EXPECT_EQ(Manager()->OpenListWindow(kind_), 1);
        Settle();
        return dynamic_cast<Window*>(List(kind_));
    }
    void Select(Window* window, std::initializer_list<int32_t> ids) {
        CAdvDynamicArray list;
        for (int32_t id : ids) list.AppendValue(id);
        window->GetListView()->SelectRecords(list, false);
        window->UpdateCommandButtons();
    }
    static bool Enabled(Window* window, int button) { return FindControl<QPushButton>(window, button)->isEnabled(); }
    static ax::client::CCmdUI State(Window* window, int id) {
        ax::client::CCmdUI ui(id);
        EXPECT_TRUE(window->OnCmdMsg(id, &ui));
        return ui;
    }

    // The four buttons and the record commands of the Edit menu (print is
    // the list's Print command).
    void ExpectRecordCommands(Window* window, bool add, bool view, bool edit, bool remove, bool duplicate,
                              bool print) {
        using namespace ax::client;
        EXPECT_EQ(Enabled(window, kCtlListAdd), add);
        EXPECT_EQ(Enabled(window, kCtlListView), view);
        EXPECT_EQ(Enabled(window, kCtlListEdit), edit);
        EXPECT_EQ(Enabled(window, kCtlListDelete), remove);
        EXPECT_EQ(State(window, kCmdViewSelected).IsEnabled(), view);
        EXPECT_EQ(State(window, kCmdEditSelected).IsEnabled(), edit);
        EXPECT_EQ(State(window, kCmdDeleteSelected).IsEnabled(), remove);
        EXPECT_EQ(State(window, kCmdDuplicate).IsEnabled(), duplicate);
        EXPECT_EQ(State(window, kCmdPrint).IsEnabled(), print);
    }

    // The Edit menu's texts of the record commands, named for the record
    // ("Filter": "&Edit Filter...\tCtrl+E", "Duplicate Filter(s)").
    static void ExpectRecordCommandTexts(Window* window, const QString& record) {
        using namespace ax::client;
        EXPECT_EQ(State(window, kCmdDeleteSelected).GetText(), "Delete " + record + "\tAlt+Del");
        EXPECT_EQ(State(window, kCmdViewSelected).GetText(), "&View " + record + "...\tAlt+Enter");
        EXPECT_EQ(State(window, kCmdEditSelected).GetText(), "&Edit " + record + "...\tCtrl+E");
        EXPECT_EQ(State(window, kCmdDuplicate).GetText(), "Duplicate " + record);
        EXPECT_EQ(window->GetMessageString(kCmdDuplicate), "Duplicate " + record.toStdString() + "(s)");
    }

private:
    int32_t kind_;
    char letter_;
    int32_t allBits_;
};

}  // namespace ax::testing
