// The list control of the defect list window (CDefectListView on the record
// list view): defect rows drawn from the cached list data with their state
// icons and greyed closed rows, a column menu that also offers the defect
// custom fields and the fields of every workflow event while leaving out
// what the user's field security hides, the workflow events in the row menu,
// repainting on lookup changes, and bug-reporter files dropped onto the list.
//
// Row flags read here: 0x1000 and 0x2000 pick the first icon, 0x4000 (closed)
// the second icon and the grey text, 0x8000 (assigned to the current user)
// the second icon when 0x4000 is clear.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "client/records/defects/defect_selection_commands.h"
#include "client/shell/framework/record_list_view.h"

class CEventDefinition;
class CWorkflow;
class QMenu;

// The commands of the column menu.
namespace ax::client {
// The first id of the custom and event field items; ids stop after 65534.
constexpr int kCmdFirstExtraColumn = 55535;
constexpr int kCmdLastExtraColumn = 65534;
// Row menu commands of the selected defects.
// The first workflow event command: 33075 + the event's order number.
constexpr int kCmdEventBase = 33075;
// The rights the list control tests.
constexpr int32_t kRightAddDefects = 1;
constexpr int32_t kRightViewDefects = 2;
constexpr int32_t kRightEditDefects = 3;
}  // namespace ax::client

class CDefectListView : public CRecordListView {
public:
    // The column commands of the General and Reported By submenus: (command,
    // menu text, field).
    struct ColumnCommand {
        int command;
        const char* text;
        int32_t field;
    };
    static const std::vector<ColumnCommand>& GeneralCommands();
    static const std::vector<ColumnCommand>& ReportedByCommands();

    CDefectListView();
    ~CDefectListView() override;

    // The fixed icon column has no setting of its own.
    int MapColumnIndex(int position) override { return position - 1; }
    // Right 3, and right 2 (the row menu's default item).
    bool CanEditSelection() override;
    bool CanViewSelection() override;
    // The row menu: the commands on the selected defects and one item per
    // active workflow event.
    void OnBuildContextMenu(QMenu* menu) override;
    // The events the row menu offers, in workflow order: the active ones not
    // deleted (none without a workflow).
    static std::vector<const CEventDefinition*> MenuEvents(const CWorkflow* workflow);
    // The column menu: General and Reported By, the custom fields and each
    // event's fields, each without what field security hides.
    void OnBuildColumnMenu(QMenu* menu) override;
    // Standard commands through the table; ids from 55535 count through the
    // custom fields, then each event's usable fields, as the menu numbers them.
    bool FindFieldForCommand(int command, int32_t* field) override;
    // Repaints when a shown column depends on a changed value list; bit
    // 0x80000 rebuilds the columns.
    void OnLookupChange(uint32_t changeBits) override;
    // The columns of the user's settings; a column of a field the user's
    // group hides is not shown.
    void RebuildColumns() override;
    bool IsColumnShown(int position) const;

    // The extra column items in menu order: (command, field, submenu title,
    // item text). Custom fields under the custom fields title, event fields
    // under their event's name.
    struct ExtraColumn {
        int command;
        int32_t field;
        std::string submenu;
        std::string text;
    };
    std::vector<ExtraColumn> ExtraColumns();

    // Bug-reporter files dropped onto the list: without right 1 the user is
    // told and nothing is sent; otherwise every reporter file goes to the
    // server and the others are named in one message.
    void DropFiles(const std::vector<std::string>& paths);
    // A big-endian 32-bit magic 'FNKR' or 'fnkr' and the 16-bit version 1;
    // false for anything else or a file that cannot be read.
    static bool IsReporterFile(const std::string& path);

    // Whether the row is drawn grey (closed, and the user greys closed rows).
    bool IsRowGreyed(int row) const;
    // The icons of a row (0 none): the left one (164 or 245), the right one (187 or 150).
    std::pair<int, int> RowIcons(int row) const;
    // Whether a change of the lookup by these bits repaints the shown columns.
    bool NeedsRepaint(uint32_t changeBits) const;
    // Repaints counted, for the tests of lookup changes.
    int GetRepaintCount() const { return repaints_; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool HasRight(int32_t right) const;
    bool IsHidden(int32_t field) const;

    class RowDelegate;
    int repaints_ = 0;
};
