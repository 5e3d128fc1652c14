/*
 * Draws the defect list, builds its row and column menus, follows lookup changes and takes in
 * dropped report files. The row delegate reads flags and cell texts from the list data at each
 * paint, so it keeps no copy that could go stale. Rights, field security and workflow are reached
 * through the owner window's document, and a missing owner or document is tolerated. Columns
 * beyond the fixed tables get their command ids from their place in a computed list, which the
 * menu and the command lookup both build anew and which must agree between them. List rows and
 * column positions count from 1 in the model and from 0 in Qt.
 */
#include "client/records/defects/defect_list_view.h"

#include <algorithm>
#include <fstream>

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QUrl>

#include "client/shell/document/db_doc.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/list_window.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "model/defect_workflow.h"
#include "model/display_settings.h"
#include "model/field_definition.h"
#include "model/field_security.h"
#include "model/lookup.h"
#include "model/project_options.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/session_rights.h"
#include "model/workflow.h"

using namespace ax::client;

namespace {

// Bits of the row flags that GetRowFlags returns; RowIcons turns them into pictures and
// IsRowGreyed tests the closed bit.
constexpr uint32_t kFlagIconA = 0x1000;
constexpr uint32_t kFlagIconB = 0x2000;
constexpr uint32_t kFlagClosed = 0x4000;
constexpr uint32_t kFlagAssignedToMe = 0x8000;

// Keys that RowIcons hands to IconPixmap. They must stay different from 0, which stands for no
// picture.
constexpr int kIconNewReport = 164;
constexpr int kIconOther = 245;
constexpr int kIconClosed = 187;
constexpr int kIconAssigned = 150;

// Bulk changes need both of these rights as well as the right to edit defects.
constexpr int32_t kRightBulkChange = 28;
constexpr int32_t kRightImportXml = 106;

// The small pictures of the icon column, drawn once.
const QPixmap& IconPixmap(int icon) {
    // Filled on first use rather than at program start, because a QPixmap can only be painted once
    // the Qt application object exists.
    static QPixmap pictures[4];
    // A number other than the first three falls into slot 3, matching the default branch of the
    // switch below. A new picture needs its own slot as well as its own case, or it would share
    // the triangle's.
    const int slot = icon == kIconNewReport ? 0 : icon == kIconOther ? 1 : icon == kIconClosed ? 2 : 3;
    QPixmap& picture = pictures[slot];
    if (!picture.isNull()) return picture;
    picture = QPixmap(12, 12);
    // A new pixmap has undefined contents, so it is cleared before drawing; the transparent ground
    // lets the row's selection colour show through.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (icon) {
        case kIconNewReport:
            painter.setBrush(QColor(40, 110, 210));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QRect(2, 2, 8, 8));
            break;
        case kIconOther:
            painter.setBrush(QColor(60, 160, 70));
            painter.setPen(Qt::NoPen);
            painter.drawRect(QRect(2, 2, 8, 8));
            break;
        case kIconClosed:
            painter.setPen(QPen(QColor(110, 110, 110), 2));
            painter.drawLine(QPoint(2, 6), QPoint(5, 9));
            painter.drawLine(QPoint(5, 9), QPoint(10, 2));
            break;
        default:
            painter.setBrush(QColor(230, 140, 20));
            painter.setPen(Qt::NoPen);
            painter.drawPolygon(QPolygon({QPoint(2, 1), QPoint(10, 6), QPoint(2, 11)}));
            break;
    }
    return picture;
}

}  // namespace

// ---------------------------------------------------------------- row drawing

class CDefectListView::RowDelegate : public QStyledItemDelegate {
public:
    // The view is passed as parent because setItemDelegate does not take ownership; the delegate
    // is then deleted with the view, so view_ stays valid for the delegate's whole life.
    explicit RowDelegate(CDefectListView* view) : QStyledItemDelegate(view), view_(view) {}

    // Replaces the standard item drawing completely: background, icons or text, and the focus
    // frame. The data pointer is fetched anew for each cell because the document may exchange the
    // list data between paints.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int row = index.row();
        const CAXRecordListRow* values =
            view_->GetListData() != nullptr && view_->GetListData()->m_list != nullptr
                ? view_->GetListData()->m_list->GetRowAt(row + 1)
                : nullptr;
        // A row without values is not drawn.
        if (values == nullptr || values->GetCellCount() == 0) return;
        // From here on the painter's state is changed, so each path must reach the restore at the
        // end. The early return above comes before the save and needs none.
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        const QPalette& palette = option.palette;
        painter->save();
        painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
        QColor text = palette.color(QPalette::Text);
        // Selection wins over greying: a selected closed defect gets the highlight text colour,
        // since disabled text could be unreadable on the highlight background.
        if (selected)
            text = palette.color(QPalette::HighlightedText);
        else if (view_->IsRowGreyed(row))
            text = palette.color(QPalette::Disabled, QPalette::Text);
        const CRecordListColumn* column = view_->GetColumnRecord(index.column() + 1);
        const QRect cell = option.rect.adjusted(2, 0, -2, 0);
        // Field -1 marks the icon column, which has pictures and no text.
        if (column != nullptr && column->field == -1) {
            const auto [left, right] = view_->RowIcons(row);
            if (left != 0) painter->drawPixmap(option.rect.left() + 2, option.rect.top() + 2, IconPixmap(left));
            // The pictures are 12 pixels wide, so the second starts at 2 + 12 = 14. It keeps that
            // place even when the first is absent, which keeps each kind of picture in line down
            // the column.
            if (right != 0) painter->drawPixmap(option.rect.left() + 14, option.rect.top() + 2, IconPixmap(right));
        } else {
            const QString shown = FromAnsi(view_->CellText(row, index.column()));
            Qt::Alignment align = Qt::AlignLeft;
            // Formats 130 and 131 align right and centred; others stay left. The text is cut with
            // an ellipsis to the cell's inner width, two pixels in from each side.
            if (column != nullptr && column->format == 130) align = Qt::AlignRight;
            if (column != nullptr && column->format == 131) align = Qt::AlignHCenter;
            painter->setPen(text);
            painter->drawText(cell, static_cast<int>(align | Qt::AlignVCenter | Qt::TextSingleLine),
                              option.fontMetrics.elidedText(shown, Qt::ElideRight, cell.width()));
        }
        // Just the first column carries the focus mark, so a row with focus shows one dotted frame
        // and not one per cell. The rectangle is a pixel smaller each way because drawRect with a
        // one-pixel pen paints one pixel beyond the given width and height.
        if ((option.state & QStyle::State_HasFocus) != 0 && index.column() == 0) {
            QPen pen(text, 1, Qt::DotLine);
            painter->setPen(pen);
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }

private:
    CDefectListView* view_;
};

// ---------------------------------------------------------------- the control

CDefectListView::CDefectListView() {
    setItemDelegate(new RowDelegate(this));
    setAcceptDrops(true);
    // Drag events of a scroll area arrive at its viewport, so that must accept drops too. The
    // indicator is turned off because files are dropped on the list as a whole and not between two
    // rows.
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    // The base class gets pairs of field and command, the reverse of the order in ColumnCommand.
    // Both fixed tables go in, so the base FindFieldForCommand can resolve their commands; the
    // extra columns are left to the override here.
    std::vector<std::pair<int32_t, int>> table;
    for (const ColumnCommand& c : GeneralCommands()) table.emplace_back(c.field, c.command);
    for (const ColumnCommand& c : ReportedByCommands()) table.emplace_back(c.field, c.command);
    SetCommandTable(std::move(table));
}

CDefectListView::~CDefectListView() = default;

// Each entry holds the command id, the menu text and the field number. The order is that of the
// General submenu, and the constructor uses the same table for command lookup, so an entry added
// here becomes both visible and working.
const std::vector<CDefectListView::ColumnCommand>& CDefectListView::GeneralCommands() {
    static const std::vector<ColumnCommand> commands = {
        {32844, "No.", 1},
        {32845, "Summary", 2},
        {32847, "Type", 4},
        {32848, "Priority", 5},
        {32849, "Status", 6},
        {32890, "Disposition", 43},
        {32846, "Product", 3},
        {32869, "Component", 24},
        {32870, "Reference", 25},
        {32878, "Severity", 33},
        {32873, "Entered By", 28},
        {32872, "Date Entered", 27},
        {32892, "Attachments?", 45},
        {33068, "Has SCC files?", 35},
        {34187, "Has ReleaseNotes?", 88},
        {32879, "Has Workaround?", 34},
        {32896, "Workaround", 55},
        {32905, "Date Created", 50},
        {32883, "Created By", 51},
        {32906, "Creation Method", 52},
        {32882, "Date Last Modified", 37},
        {32884, "Last Modified By", 53},
        // Field security never removes these.
        {34186, "State Attribute", 100},
        {34181, "Currently Assigned To", 101},
        {34182, "Current Assignment Date", 103},
        {34183, "Current Assignment By", 102},
        {34184, "Closed By", 104},
        {34185, "Closed Date", 105},
    };
    return commands;
}

const std::vector<CDefectListView::ColumnCommand>& CDefectListView::ReportedByCommands() {
    static const std::vector<ColumnCommand> commands = {
        {32852, "Found By", 9},       {32891, "Found By Group", 44},       {32886, "Company", 39},
        {32851, "Date Found", 8},     {32855, "Version Found", 12},        {32895, "Description", 54},
        {32854, "Reproduced", 11},    {32899, "Steps to Reproduce", 58},   {32856, "Computer Config", 13},
        {33046, "Other Hardware/Software", 64}, {32871, "How Many", 26},
    };
    return commands;
}

// Answers false when the owner, document or security record is missing, so commands that depend on
// a right are refused until a session is in place.
bool CDefectListView::HasRight(int32_t right) const {
    const CRecordToTrackBaseWindow* owner = GetOwner();
    const CDBDoc* document = owner != nullptr ? owner->GetDocument() : nullptr;
    return document != nullptr && document->GetSecurity() != nullptr && document->GetSecurity()->HasRight(right);
}

// The default is the opposite of HasRight: without a document or field security nothing counts as
// hidden. The field may be a plain number or an event id and part packed together, as ExtraColumns
// makes them.
bool CDefectListView::IsHidden(int32_t field) const {
    const CRecordToTrackBaseWindow* owner = GetOwner();
    const CDBDoc* document = owner != nullptr ? owner->GetDocument() : nullptr;
    return document != nullptr && document->GetFieldSecurity() != nullptr &&
           document->GetFieldSecurity()->GetFieldSecurity(field, kFieldSecurityEdit) == kFieldHidden;
}

// Decides by right alone; whether a row is selected is not tested here.
bool CDefectListView::CanEditSelection() {
    return HasRight(kRightEditDefects);
}

bool CDefectListView::CanViewSelection() {
    return HasRight(kRightViewDefects);
}

// Greying needs both the closed bit on the row and the user's greyClosed setting. The row comes in
// counted from 0 and the list counts from 1, hence row + 1.
bool CDefectListView::IsRowGreyed(int row) const {
    if (GetListData() == nullptr || GetListData()->m_list == nullptr) return false;
    if ((GetListData()->m_list->GetRowFlags(row + 1) & kFlagClosed) == 0) return false;
    const CRecordToTrackBaseWindow* owner = GetOwner();
    const CDBDoc* document = owner != nullptr ? owner->GetDocument() : nullptr;
    const CUserDisplaySettings* settings = document != nullptr ? document->GetUserDisplaySettings() : nullptr;
    return settings != nullptr && settings->greyClosed != 0;
}

// Returns the left and right picture numbers, 0 for none. Within each side the first matching flag
// wins: flags 0xD000 hold 0x1000, 0x4000 and 0x8000 and give {164, 187}, so a closed defect never
// shows the assigned picture.
std::pair<int, int> CDefectListView::RowIcons(int row) const {
    if (GetListData() == nullptr || GetListData()->m_list == nullptr) return {0, 0};
    const uint32_t flags = GetListData()->m_list->GetRowFlags(row + 1);
    int left = 0, right = 0;
    if ((flags & kFlagIconA) != 0)
        left = kIconNewReport;
    else if ((flags & kFlagIconB) != 0)
        left = kIconOther;
    if ((flags & kFlagClosed) != 0)
        right = kIconClosed;
    else if ((flags & kFlagAssignedToMe) != 0)
        right = kIconAssigned;
    return {left, right};
}

// ---------------------------------------------------------------- menus

std::vector<const CEventDefinition*> CDefectListView::MenuEvents(const CWorkflow* workflow) {
    // The returned pointers belong to the workflow and must not be kept beyond it. A missing
    // workflow or event list gives an empty result through the loop's condition.
    const CEventDefinitionList* events = workflow != nullptr ? workflow->GetEvents() : nullptr;
    std::vector<const CEventDefinition*> ordered;
    for (int32_t i = 1; events != nullptr && i <= events->GetCount(); ++i)
        if (const CEventDefinition* e = events->GetEvent(i); e != nullptr && e->m_Active != 0 && e->m_deleted == 0)
            ordered.push_back(e);
    // Sorted by m_order because the command id of an event is built from that same number, so ids
    // rise down the menu.
    std::sort(ordered.begin(), ordered.end(),
              [](const CEventDefinition* a, const CEventDefinition* b) { return a->m_order < b->m_order; });
    return ordered;
}

// Adds the defect commands below what the menu already holds, then lets the command handlers
// reword the items. The order matters: an item added after the final loop would keep its raw text.
void CDefectListView::OnBuildContextMenu(QMenu* menu) {
    CRecordToTrackBaseWindow* owner = GetOwner();
    CDBDoc* document = owner != nullptr ? owner->GetDocument() : nullptr;
    // Qt shows the part after the tab as the shortcut at the right edge of the item; WithTerms
    // replaces the percent-marked tokens with the project's own words.
    AddCommand(menu, kCmdMergeDefects, FromAnsi(WithTerms(document, "Merge %DFUP_L%\tCtrl+M")));
    AddCommand(menu, kCmdReplyToSubmitter, QStringLiteral("&Reply to Submitter..."));
    menu->addSeparator();
    // From position 6 on: the active events of the workflow, in order.
    for (const CEventDefinition* e : MenuEvents(document != nullptr ? document->GetDefectWorkflow() : nullptr))
        if (kCmdEventBase + e->m_order <= kCmdLastEvent)
            AddCommand(menu, kCmdEventBase + e->m_order, FromAnsi(StdString(e->m_Name)));
    menu->addSeparator();
    QAction* bulk = AddCommand(menu, kCmdBulkFieldChanges, QStringLiteral("Bulk Field Changes..."));
    AddCommand(menu, kCmdAssignNumbers, FromAnsi(WithTerms(document, "Assign %DFUS_L% Numbers")));
    AddCommand(menu, kCmdRenumber, FromAnsi(WithTerms(document, "Ren&umber %DFUP_L%...")));
    // Enabled only with a selection and all three rights. The loop below carries over texts alone,
    // so this state remains as set here.
    bulk->setEnabled(HasSelection() && HasRight(kRightBulkChange) && HasRight(kRightEditDefects) &&
                     HasRight(kRightImportXml));
    // The window's update handlers give the items their texts.
    for (QAction* action : menu->actions()) {
        const int id = CommandOf(action);
        // Entries without a command id, such as separators, have no handler to ask.
        if (id == 0) continue;
        CCmdUI ui(id);
        // The handler sees the present text as its template, and the item changes only when the
        // command was routed and a text came back.
        ui.SetMenuTemplate(action->text());
        if (RouteCommand(id, &ui) && ui.GetText().has_value()) action->setText(*ui.GetText());
    }
}

// Lists the columns that depend on the project: custom defect fields first, then the fields of
// each workflow event in event order. The place in this list fixes the command id, so filters and
// sorting must give the same result when the menu is built and when the chosen command is
// resolved.
std::vector<CDefectListView::ExtraColumn> CDefectListView::ExtraColumns() {
    std::vector<ExtraColumn> out;
    CRecordToTrackBaseWindow* owner = GetOwner();
    CDBDoc* document = owner != nullptr ? owner->GetDocument() : nullptr;
    CAXLookup* lookup = document != nullptr ? document->GetLookup() : nullptr;
    const CAXFieldDefinitionList* definitions = lookup != nullptr ? lookup->m_fieldDefinitions.list : nullptr;
    if (definitions == nullptr) return out;
    int command = kCmdFirstExtraColumn;
    auto add = [&](int32_t field, const std::string& submenu, const std::string& text) {
        // Once the id range is used up, further columns are dropped, so no id can run into
        // commands beyond it. Ids are spent only on columns that are really added: a hidden field
        // leaves no gap.
        if (command > kCmdLastExtraColumn) return;
        out.push_back(ExtraColumn{command++, field, submenu, text});
    };
    const std::string customTitle = WithTerms(document, "%CFTB_L%");
    for (int32_t i = 1; i <= definitions->GetCount(); ++i) {
        const CAXFieldDefinition* d = definitions->GetDefinition(i);
        // An m_EntityRID of 0 selects fields of the defect itself; fields of an event carry that
        // event's record id and are taken in the second pass.
        if (d == nullptr || d->m_EntityType != kRecordKindDefect || d->m_EntityRID != 0 ||
            d->m_FieldID <= kFirstCustomFieldId || d->m_deleted != 0)
            continue;
        if (IsHidden(d->m_FieldID)) continue;
        add(d->m_FieldID, customTitle, StdString(d->m_ShortName));
    }
    // The document cannot be null here, since the definitions were reached through it.
    const CWorkflow* workflow = document->GetDefectWorkflow();
    const CEventDefinitionList* events = workflow != nullptr ? workflow->GetEvents() : nullptr;
    const CAXDbOptions* options = document->GetDbOptionsRecord();
    // Unlike the context menu, columns can also cover inactive events when the project option asks
    // for them, while deleted events stay out in both.
    const bool inactiveToo = options != nullptr && options->m_showInactiveStates != 0;
    std::vector<const CEventDefinition*> ordered;
    for (int32_t i = 1; events != nullptr && i <= events->GetCount(); ++i)
        if (const CEventDefinition* e = events->GetEvent(i);
            e != nullptr && e->m_deleted == 0 && (e->m_Active != 0 || inactiveToo))
            ordered.push_back(e);
    std::sort(ordered.begin(), ordered.end(),
              [](const CEventDefinition* a, const CEventDefinition* b) { return a->m_order < b->m_order; });
    for (const CEventDefinition* e : ordered) {
        const int32_t eventId = e->GetRecordId();
        for (int32_t i = 1; i <= definitions->GetCount(); ++i) {
            const CAXFieldDefinition* d = definitions->GetDefinition(i);
            if (d == nullptr || d->m_EntityType != kRecordKindDefect || d->m_EntityRID != eventId ||
                d->m_deleted != 0)
                continue;
            const int32_t part = d->m_FieldID;
            // Parts that the event's settings do not use get no column. The resulting state, for
            // example, is offered only when the event has at least two of them to choose from.
            if ((part == CEventDefinition::kPartHours && e->m_TimeTrk == 0) ||
                (part == CEventDefinition::kPartAssignTo && e->m_AssignEff != kAssignNew) ||
                (part == CEventDefinition::kPartReleaseVersion && e->m_EvtIncRel == 0) ||
                (part == CEventDefinition::kPartResultingState && e->m_RsltStates.GetCount() <= 1))
                continue;
            // Packs event and part into one number: event 3 with part 6 gives 3 * 65536 + 6 =
            // 196614. NeedsRepaint takes it apart again with the mask 0xFFFF, so a part must fit
            // in 16 bits.
            const int32_t field = (eventId << 16) | part;
            if (IsHidden(field)) continue;
            add(field, StdString(e->m_Name), StdString(d->m_ShortName));
        }
    }
    return out;
}

void CDefectListView::OnBuildColumnMenu(QMenu* menu) {
    const CRecordListColumn* current = GetColumnRecord(GetContextColumn());
    // With no column under the pointer this is 0, which matches no entry, so no item gets a check
    // mark.
    const int32_t currentField = current != nullptr ? current->field : 0;
    // The flat field items of the base go; the submenus take their place.
    for (QAction* action : menu->actions()) {
        const int id = CommandOf(action);
        // The insert and remove commands lie in the same id range and have to be spared. The loop
        // runs over the copy that actions() returns, so removing items does not disturb it.
        if (id >= 32840 && id != kCmdInsertColumn && id != kCmdRemoveColumn) {
            menu->removeAction(action);
            action->deleteLater();
        }
    }
    auto fill = [&](QMenu* sub, const std::vector<ColumnCommand>& commands, bool secured) {
        for (const ColumnCommand& c : commands) {
            // Security is asked only for fields below 100, which keeps the entries from 100 up in
            // the menu whatever IsHidden would say.
            if (secured && c.field < 100 && IsHidden(c.field)) continue;
            QAction* action = AddCommand(sub, c.command, QString::fromLatin1(c.text));
            action->setCheckable(true);
            action->setChecked(c.field == currentField);
        }
    };
    QMenu* general = menu->addMenu(QStringLiteral("General"));
    fill(general, GeneralCommands(), true);
    QMenu* reported = menu->addMenu(QStringLiteral("Reported By"));
    fill(reported, ReportedByCommands(), true);
    // Empty submenus go.
    for (QMenu* sub : {general, reported})
        if (sub->actions().isEmpty()) {
            // Taking the action out hides the submenu at once; deleteLater alone would leave an
            // empty entry until control returns to the event loop.
            menu->removeAction(sub->menuAction());
            sub->deleteLater();
        }
    CRecordToTrackBaseWindow* owner = GetOwner();
    CDBDoc* document = owner != nullptr ? owner->GetDocument() : nullptr;
    CAXLookup* lookup = document != nullptr ? document->GetLookup() : nullptr;
    const std::vector<ExtraColumn> extras = ExtraColumns();
    // The custom fields submenu stands whenever the project has custom fields.
    const bool hasCustom = lookup != nullptr && lookup->CountCustomFields(kRecordKindDefect, 0) > 0;
    const std::string customTitle = WithTerms(document, "%CFTB_L%");
    // The object name lets the loop below find this submenu again. It is added even if field
    // security hides every custom field, and is then empty.
    if (hasCustom) menu->addMenu(FromAnsi(customTitle))->setObjectName(QStringLiteral("CustomFieldColumns"));
    QMenu* sub = nullptr;
    std::string subTitle;
    for (const ExtraColumn& extra : extras) {
        if (extra.submenu == customTitle && hasCustom) {
            // Custom fields go into the submenu made above; other columns open a new submenu
            // whenever the title changes. This works because ExtraColumns delivers the columns of
            // one event next to each other.
            sub = menu->findChild<QMenu*>(QStringLiteral("CustomFieldColumns"));
        } else if (sub == nullptr || extra.submenu != subTitle) {
            sub = menu->addMenu(FromAnsi(extra.submenu));
        }
        subTitle = extra.submenu;
        QAction* action = AddCommand(sub, extra.command, FromAnsi(extra.text));
        action->setCheckable(true);
        action->setChecked(extra.field == currentField);
    }
}

bool CDefectListView::FindFieldForCommand(int command, int32_t* field) {
    // Ids below the extra range belong to the fixed tables given to the base class. For the others
    // the list is computed again and searched, so the third entry answers to kCmdFirstExtraColumn
    // + 2. A null field just asks whether the command is known.
    if (command < kCmdFirstExtraColumn) return CRecordListView::FindFieldForCommand(command, field);
    for (const ExtraColumn& extra : ExtraColumns())
        if (extra.command == command) {
            if (field != nullptr) *field = extra.field;
            return true;
        }
    return false;
}

// ---------------------------------------------------------------- columns

void CDefectListView::RebuildColumns() {
    // The base must build the columns first, because the hidden state is set on the header
    // sections it leaves.
    CRecordListView::RebuildColumns();
    for (int position = 1; position <= GetColumnCount(); ++position) {
        const CRecordListColumn* column = GetColumnRecord(position);
        const bool hidden = column != nullptr && column->field > 0 && IsHidden(column->field);
        // Hidden columns stay in the header as hidden sections, so positions and cell indexes do
        // not shift. The state is set both ways, which brings a column back once its field is
        // allowed again. Columns without a positive field, such as the icons, are always shown.
        GetHeader()->setSectionHidden(position - 1, hidden);
    }
}

bool CDefectListView::IsColumnShown(int position) const {
    // The range is tested first, so the header is asked only about sections that exist.
    return position >= 1 && position <= GetColumnCount() && !GetHeader()->isSectionHidden(position - 1);
}

// ---------------------------------------------------------------- lookup changes

bool CDefectListView::NeedsRepaint(uint32_t bits) const {
    // Looks for one column whose values come from a lookup named in the change bits and stops at
    // the first. With bits 0x40, a list with field 5 among its columns repaints, and one showing
    // only numbers and summaries does not. Hidden columns count as well.
    for (int position = 1; position <= GetColumnCount(); ++position) {
        const CRecordListColumn* column = GetColumnRecord(position);
        if (column == nullptr || column->field <= 0) continue;
        const int32_t field = column->field;
        const int32_t part = field & 0xFFFF;
        // A number above 0xFFFF has an event id in its upper half and is judged by its part;
        // 196614 is checked as part 6.
        const bool eventField = field > 0xFFFF;
        bool hit = false;
        if (eventField) {
            hit = (part == 1 || part == 6) ? (bits & (0x4 | (1u << 29))) != 0
                  : part > kFirstCustomFieldId ? (bits & 0x2000) != 0
                                               : false;
        } else if (field > kFirstCustomFieldId) {
            hit = (bits & 0x2000) != 0;
        } else {
            switch (field) {
                case 3: hit = (bits & 0x80) != 0; break;
                case 4: hit = (bits & 0x10) != 0; break;
                case 5: hit = (bits & 0x40) != 0; break;
                case 6: hit = (bits & 0x1000) != 0; break;
                case 11: hit = (bits & 0x100) != 0; break;
                case 24: hit = (bits & 0x200) != 0; break;
                case 33: hit = (bits & 0x400) != 0; break;
                case 43: hit = (bits & (0x800 | (1u << 30))) != 0; break;
                case 44: hit = (bits & 0x2) != 0; break;
                case 9:
                case 28:
                case 51:
                case 53:
                case 86:
                case 101:
                case 102:
                case 104: hit = (bits & (0x4 | (1u << 29))) != 0; break;
                default: break;
            }
        }
        if (hit) return true;
    }
    return false;
}

void CDefectListView::OnLookupChange(uint32_t changeBits) {
    // Columns are rebuilt before the repaint test, so that test looks at the new set. Bit 0x80000
    // matches no field in NeedsRepaint and by itself does not raise the repaint counter.
    if ((changeBits & 0x80000) != 0) RebuildColumns();
    if (NeedsRepaint(changeBits)) {
        ++repaints_;
        viewport()->update();
    }
}

// ---------------------------------------------------------------- dropped files

bool CDefectListView::IsReporterFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    unsigned char head[6];
    // A file shorter than six bytes fails the read and counts as foreign.
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
    // Both numbers are put together from the highest byte down, so the result does not depend on
    // the machine's byte order: the bytes 00 01 give version 1.
    const uint32_t magic = (uint32_t{head[0]} << 24) | (uint32_t{head[1]} << 16) | (uint32_t{head[2]} << 8) | head[3];
    const uint16_t version = static_cast<uint16_t>((head[4] << 8) | head[5]);
    return version == 1 && (magic == AXFourCC("FNKR") || magic == AXFourCC("fnkr"));
}

void CDefectListView::DropFiles(const std::vector<std::string>& paths) {
    CRecordToTrackBaseWindow* owner = GetOwner();
    CDBDoc* document = owner != nullptr ? owner->GetDocument() : nullptr;
    // One check covers the whole drop, before any file is opened. HasRight is also false without a
    // document, so the import below has one to work with.
    if (!HasRight(kRightAddDefects)) {
        ShowMessage("You do not have permission to import Fennick files.", kMbOk | kMbIconWarning);
        return;
    }
    // Foreign files are counted and reported once at the end, so a mixed drop still imports the
    // files that fit.
    int foreign = 0;
    for (const std::string& path : paths) {
        if (IsReporterFile(path) && document != nullptr)
            document->ImportFennickFile(nullptr, path.c_str());
        else if (!IsReporterFile(path))
            ++foreign;
    }
    if (foreign == 0) return;
    // Brought to the front before the message, since the files may come from another program's
    // window that still covers this one.
    if (QMainWindow* frame = GetMainFrame()) {
        frame->raise();
        frame->activateWindow();
    }
    MessageBoxWithTerms(foreign == 1 ? "One of the files you dropped on the %DFLS_L% list was not a Fennick file."
                                     : "Some of the files you dropped on the %DFLS_L% list were not Fennick files.",
                        kMbOk);
}

void CDefectListView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData() != nullptr && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

// Qt asks again while the pointer moves, so the test of dragEnterEvent is repeated here; the base
// class would otherwise judge the position by its own rules for items.
void CDefectListView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData() != nullptr && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CDefectListView::dropEvent(QDropEvent* event) {
    if (event->mimeData() == nullptr || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    std::vector<std::string> paths;
    // Links to remote places are passed over without a message; only local paths go on, in the
    // system's 8-bit encoding that the file stream expects.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toLocal8Bit().toStdString());
    event->acceptProposedAction();
    DropFiles(paths);
}
