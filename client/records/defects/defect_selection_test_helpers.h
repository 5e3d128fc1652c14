// Verbs of the tests of the commands on selected defects: selecting records
// in a defect list window and asking the commands whether one is enabled.
// A fixture inherits them beside its frame fixture. GUI thread only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "client/records/defects/defect_selection_commands.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/list_window.h"
#include "client/shell/framework/record_list_view.h"
#include "foundation/values/ax_array.h"

namespace ax::client {

class DefectSelectionVerbs {
protected:
    // Selects exactly the records of those ids in the list window.
    static void Select(CRecordToTrackBaseWindow* list, const std::vector<int32_t>& ids) {
        CAdvDynamicArray selection;
        for (int32_t id : ids) selection.AppendValue(id);
        list->GetListView()->SelectRecords(selection, false);
    }
    // Whether the command is enabled for the list's selection; the commands
    // must claim it.
    static bool Enabled(CRecordToTrackBaseWindow* list, int id) {
        CCmdUI ui(id);
        EXPECT_TRUE(CDefectSelectionCommands::OnCmdMsg(*list, id, &ui));
        return ui.IsEnabled();
    }
};

}  // namespace ax::client
