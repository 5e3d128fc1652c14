#include "client/records/filters/filter_list_window.h"

#include "client/shell/framework/command_ids.h"
#include "model/record_kinds.h"

namespace {

// The filter list's columns and the column menu's command of each.
constexpr int kColumnName = 32844;
constexpr int kColumnDescription = 32845;
constexpr int kColumnOwner = 32846;
constexpr int kColumnAccess = 32847;

const AccessListTerms kFilterTerms = {
    .noun = "Filter",
    .lowerNoun = "filter",
    .viewTemplate = CFilterListWindow::kViewTemplate,
    .helpTopic = "Filters.html",
    .placementName = "FilterListPos",
    .addRight = 18,
    .view = {19, 83},
    .edit = {20, 84},
    .remove = {21, 85},
    .duplicate = {53, 86},
    .printRight = 26,
    .duplicateSomeQuestion = "Not all of the selected filters will be duplicated because you don't have permission "
                             "to duplicate them. Are you sure you want to duplicate the others?",
    .ownerField = 3,
};

}  // namespace

CFilterListView::CFilterListView() : CAccessListView(kFilterTerms) {
    SetCommandTable({{1, kColumnName}, {2, kColumnDescription}, {3, kColumnOwner}, {4, kColumnAccess}});
}

CFilterListCtrlView::CFilterListCtrlView() {
    SetAccessListTips(*this, kFilterTerms);
}

CFilterListWindow::CFilterListWindow() : CAccessListWindow(kFilterTerms, kRecordKindDefectFilter) {}

int32_t CFilterListWindow::GetWindowCode() const {
    return ax::client::kWindowCodeFilters;
}
