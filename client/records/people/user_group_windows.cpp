/*
 * Edits a user group: its name, notes and members and, with the right to see them, the commands,
 * events and fields it may use. The security tabs are built only with that right, and code using
 * their controls checks that they exist. The command list shows one category at a time over marks
 * kept for all of them, so the visible marks must be read back before the list is refilled or the
 * record stored. Members and field levels go straight into the working record, while the other
 * controls are copied on storing. The record holds denials, so loading starts with everything
 * allowed.
 */
#include "client/records/people/user_group_windows.h"

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/records/defects/defect_controls.h"
#include "client/records/people/record_view_parts.h"
#include "client/records/people/people_list_window.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/print_options.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "foundation/values/ax_dropdown.h"
#include "model/defect_workflow.h"
#include "model/field_security.h"
#include "model/group.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/session_rights.h"
#include "model/user.h"
#include "model/workflow.h"

using namespace ax::client;

namespace {

constexpr int kPageUsers = 199;
constexpr int kPageCommands = 200;
constexpr int kPageDefects = 272;
constexpr int kPageFields = 306;
constexpr int kGroupPageNotes = 201;
// The same number stands in the last place of the User Groups row in CategoryRights, so this
// editor can itself grant or deny access to its security tabs.
constexpr int kRightSecurityTabs = 13;
// Arrives in the change bits of OnLookupChange, where it refills the member lists because their
// entries show formatted names.
constexpr uint32_t kLookupNameOrder = 0x20000000;

// The order must match the rows in CategoryRights: the name at index 0 belongs to category 1. The
// fourth entry is the one to which ShowCategory adds the workflow events.
const char* const kCategoryNames[11] = {"General",   "Administration",      "%DFUP_L%", "%DFUS_L% Events",
                                        "Customers", "Users",               "User Groups",
                                        "Test Configurations", "Filters",   "Reports",  "Workbook"};

QString GroupShown(const CAXString& text) {
    // Builds the string from the stored length, so the text is not cut at a zero byte inside it.
    return FromAnsi(std::string(text.GetCString(), static_cast<size_t>(text.GetLength())));
}

const char* LevelText(int16_t level) {
    // Level 0 and any unknown level read as "Read/Write". The level buttons send 0, 1 and 2 in the
    // order Read/Write, Read Only, Hidden, so kFieldHidden has to agree with the last one.
    return level == kFieldHidden ? "Hidden" : level == 1 ? "Read Only" : "Read/Write";
}

}  // namespace

const std::vector<int32_t>& CategoryRights(int category) {
    // The order of the numbers in a row is the order of the commands on screen, and ShowMarks and
    // ReadMarks find a right by its row there. Every number must stay within the 132 entries of
    // the granted array.
    static const std::vector<int32_t> kRows[11] = {
        {62, 63, 81, 110, 111, 112, 113, 114, 115, 116},
        {28, 29, 93, 105, 119, 118, 125, 123, 126, 120, 103, 108, 30, 75, 71, 72, 106, 107, 121},
        {1, 2, 3, 4, 49, 39, 117, 47, 76, 77, 78, 79, 80, 102, 101, 94, 95, 96, 97, 98, 99, 100, 104, 130, 131},
        {127, 128, 129},
        {56, 57, 58, 59, 55, 66, 74},
        {5, 6, 7, 8, 50, 38, 122, 65, 73},
        {9, 10, 11, 12, 51, 13},
        {14, 15, 16, 17, 52},
        {18, 82, 124, 83, 19, 84, 20, 85, 21, 86, 53},
        {22, 87, 88, 23, 89, 24, 90, 25, 92, 54, 91, 26},
        {42, 43, 44, 45}};
    static const std::vector<int32_t> kNone;
    // Categories count from 1, so 11 gives 42, 43, 44, 45. Anything outside 1 to 11, such as the 0
    // that LoadControls sets for "none shown", gives an empty row. The references stay valid
    // because the vectors are static.
    return category >= 1 && category <= 11 ? kRows[category - 1] : kNone;
}

// With all rights granted except 5 and 9, and 5, 7 and 200 stored, the result is 5, 9, 200: 7 is
// dropped because it is now granted, and 200 is kept because it lies beyond the known rights.
std::vector<int32_t> DeniedRightsToSave(const bool granted[132], const std::vector<int32_t>& stored) {
    std::vector<int32_t> denied;
    // Index 0 of the array is unused, as rights count from 1. kLastRight must not exceed 131, the
    // last index.
    for (int32_t right = 1; right <= CUserGroup::kLastRight; ++right)
        if (!granted[right]) denied.push_back(right);
    // Denials with numbers this editor cannot show are carried over, since saving would otherwise
    // silently grant them. The search keeps a number from being added twice.
    for (int32_t right : stored)
        if ((right < 1 || right > CUserGroup::kLastRight) && std::find(denied.begin(), denied.end(), right) == denied.end())
            denied.push_back(right);
    return denied;
}

// ---------------------------------------------------------------- list window

namespace {

// A missing document or security object counts as not having the right.
bool GroupRight(CDBDoc* document, int32_t right) {
    const CSecurity* security = document != nullptr ? document->GetSecurity() : nullptr;
    return security != nullptr && security->HasRight(right);
}

// Static, so the reference handed to the list window's base class stays valid. The numbers 9, 10,
// 11, 12 and 51 are the first five rights of the User Groups row in CategoryRights.
const SimpleListKind& UserGroupListKind() {
    static const SimpleListKind kind{kRecordKindUserGroup, kWindowCodeUserGroups, "User Groups", "UserGroupListPos",
                                     "About_groups.html", "User Group", 9, 10, 11, 12, 51,
                                     {{1, 32844}, {2, 32845}, {3, 32846}, {4, 32847}}};
    return kind;
}

}  // namespace

CUserGroupListWindow::CUserGroupListWindow() : CSimpleListWindow(UserGroupListKind()) {}

// ---------------------------------------------------------------- record view

CUserGroupView::CUserGroupView() {
    recordKind_ = kRecordKindUserGroup;
}

// Asks for the rights of the current session, not for those of the group being edited, which are
// in granted_.
bool CUserGroupView::HasRight(int32_t right) const {
    return GroupRight(document_, right);
}

bool CUserGroupView::HasSecurityTabs() const {
    // AttachControls creates the category list together with the other controls of the three
    // security tabs, so this one pointer answers for them all.
    return categories_ != nullptr;
}

CUserGroup* CUserGroupView::Group() const {
    // Null while no record is loaded or if it is of another kind; callers test for that.
    return dynamic_cast<CUserGroup*>(record_.get());
}

QWidget* CUserGroupView::Page(int templateId) const {
    return TabPage(tabs_, templateId);
}

bool CUserGroupView::BuildTemplate(int, QSize* size) {
    auto* layout = new QVBoxLayout(this);
    auto* header = new QGridLayout();
    name_ = Named(new QLineEdit(this), kName);
    name_->setMaxLength(32);
    description_ = Named(new QLineEdit(this), kDescription);
    description_->setMaxLength(255);
    header->addWidget(new QLabel(QStringLiteral("Name:"), this), 0, 0);
    header->addWidget(name_, 0, 1);
    header->addWidget(new QLabel(QStringLiteral("Description:"), this), 1, 0);
    header->addWidget(description_, 1, 1);
    layout->addLayout(header);
    // The tab widget starts empty; AttachControls adds its pages later.
    layout->addWidget(Named(new QTabWidget(this), kCtlPageTabs), 1);
    layout->addLayout(RecordButtonRow(this));
    *size = QSize(620, 540);
    return true;
}

// Builds the tab pages and connects their controls. Users and Notes are added in every case, the
// three security pages between them only with the right.
void CUserGroupView::AttachControls() {
    if (tabs_ == nullptr) return;
    // Users.
    {
        auto* page = new QWidget();
        auto* grid = new QGridLayout(page);
        available_ = Named(new QListWidget(page), 1127);
        members_ = Named(new QListWidget(page), 1128);
        for (QListWidget* list : {available_, members_}) {
            list->setSelectionMode(QAbstractItemView::ExtendedSelection);
            // The lists sort themselves, so a moved user lands in its alphabetical place and row
            // numbers must not be remembered across an insertion.
            list->setSortingEnabled(true);
        }
        add_ = Named(new QPushButton(QStringLiteral(">> Add >>"), page), 1129);
        remove_ = Named(new QPushButton(QStringLiteral("Remove"), page), 1130);
        usersInPopups_ = Named(new QCheckBox(QStringLiteral("Include users in pop-up menus"), page), 1131);
        customersInPopups_ = Named(new QCheckBox(QStringLiteral("Include customers in pop-up menus"), page), 1019);
        grid->addWidget(new QLabel(QStringLiteral("Available Users:"), page), 0, 0);
        grid->addWidget(new QLabel(QStringLiteral("Users in Group:"), page), 0, 2);
        grid->addWidget(available_, 1, 0, 3, 1);
        grid->addWidget(add_, 1, 1);
        grid->addWidget(remove_, 2, 1);
        grid->addWidget(members_, 1, 2, 3, 1);
        grid->addWidget(usersInPopups_, 4, 0, 1, 3);
        grid->addWidget(customersInPopups_, 5, 0, 1, 3);
        grid->setRowStretch(3, 1);
        connect(add_, &QPushButton::clicked, this, [this] { AddMembers(); });
        connect(remove_, &QPushButton::clicked, this, [this] { RemoveMembers(); });
        connect(available_, &QListWidget::itemSelectionChanged, this, [this] {
            // Clearing the other list's selection fires that list's own handler with nothing
            // selected. Without this return the two handlers would clear each other's selection
            // and switch off the button just enabled.
            if (available_->selectedItems().isEmpty()) return;
            members_->clearSelection();
            add_->setEnabled(!IsReadOnly());
            remove_->setEnabled(false);
        });
        connect(members_, &QListWidget::itemSelectionChanged, this, [this] {
            if (members_->selectedItems().isEmpty()) return;
            available_->clearSelection();
            remove_->setEnabled(!IsReadOnly());
            add_->setEnabled(false);
        });
        InsertPropertyPageTab(kPageUsers, "Users", page);
    }
    // HasRight says no while document_ is null, so the document has to be known before the pages
    // are attached, or these tabs are left out.
    if (HasRight(kRightSecurityTabs)) {
        // Command Security.
        auto* page = new QWidget();
        auto* grid = new QGridLayout(page);
        categories_ = Named(new QListWidget(page), kCategories);
        commands_ = Named(new QListWidget(page), kCommands);
        enableAll_ = Named(new QPushButton(QStringLiteral("Enable All"), page), kEnableAll);
        disableAll_ = Named(new QPushButton(QStringLiteral("Disable All"), page), kDisableAll);
        grid->addWidget(new QLabel(QStringLiteral("Category:"), page), 0, 0);
        grid->addWidget(new QLabel(QStringLiteral("Command:"), page), 0, 1);
        grid->addWidget(categories_, 1, 0);
        grid->addWidget(commands_, 1, 1, 1, 2);
        grid->addWidget(enableAll_, 2, 1);
        grid->addWidget(disableAll_, 2, 2);
        grid->setColumnStretch(1, 1);
        grid->setColumnStretch(2, 1);
        connect(categories_, &QListWidget::currentRowChanged, this, [this](int row) {
            // Clearing the category list reports row -1, which is not a category. Row 0 is
            // category 1.
            if (row >= 0) ShowCategory(row + 1);
        });
        connect(enableAll_, &QPushButton::clicked, this, [this] { SetAllMarks(true); });
        connect(disableAll_, &QPushButton::clicked, this, [this] { SetAllMarks(false); });
        InsertPropertyPageTab(kPageCommands, "Command Security", page);
        // Defect Security.
        auto* defects = new QWidget();
        auto* box = new QGridLayout(defects);
        auto* filterLabel = Named(new QLabel(defects), 2181);
        // The property keeps the text with its placeholder, and SetupForItem turns it into the
        // visible text once the document is known; until then the label is empty.
        filterLabel->setProperty("terms", QStringLiteral("Members only work with %DFLP_L% that pass this filter:"));
        workFilter_ = Named(new QComboBox(defects), 1391);
        onlyReported_ = Named(new QCheckBox(defects), 1019);
        onlyReported_->setProperty("terms", QStringLiteral("Members only work with %DFLP_L% they reported"));
        box->addWidget(filterLabel, 0, 0);
        box->addWidget(workFilter_, 0, 1);
        box->addWidget(onlyReported_, 1, 0, 1, 2);
        box->setRowStretch(2, 1);
        box->setColumnStretch(1, 1);
        InsertPropertyPageTab(kPageDefects, "%DFUS_L% Security", defects);
        // Field Security.
        auto* fields = new QWidget();
        auto* fgrid = new QGridLayout(fields);
        fieldGroups_ = Named(new QComboBox(fields), kFieldGroups);
        previousGroup_ = Named(new QPushButton(QStringLiteral("<"), fields), 1616);
        nextGroup_ = Named(new QPushButton(QStringLiteral(">"), fields), 1617);
        auto* groupRow = new QHBoxLayout();
        groupRow->addWidget(fieldGroups_, 1);
        groupRow->addWidget(previousGroup_);
        groupRow->addWidget(nextGroup_);
        fgrid->addLayout(groupRow, 0, 0, 1, 2);
        const char* captions[2] = {"Add Privileges", "Edit Privileges"};
        const int listIds[2] = {kAddList, kEditList};
        const char* levelTexts[3] = {"Read/Write", "Read Only", "Hidden"};
        // k is 0 for adding and 1 for editing, which the field security calls know as kinds 1 and
        // 2. Buttons are numbered k * 3 + l, so Hidden for editing is 1 * 3 + 2 = 5.
        for (int k = 0; k < 2; ++k) {
            fgrid->addWidget(Named(new QLabel(QString::fromLatin1(captions[k]), fields), k == 0 ? 1613 : 1614), 1, k);
            fieldLists_[k] = Named(new QTreeWidget(fields), listIds[k]);
            fieldLists_[k]->setColumnCount(2);
            fieldLists_[k]->setHeaderHidden(true);
            fieldLists_[k]->setRootIsDecorated(false);
            fieldLists_[k]->setSelectionMode(QAbstractItemView::ExtendedSelection);
            // The field name and its level at their own widths; the list does not stretch them.
            fieldLists_[k]->header()->setStretchLastSection(false);
            fieldLists_[k]->setColumnWidth(0, 126);
            fieldLists_[k]->setColumnWidth(1, 76);
            fgrid->addWidget(fieldLists_[k], 2, k);
            auto* row = new QHBoxLayout();
            for (int l = 0; l < 3; ++l) {
                levels_[k * 3 + l] = Named(new QPushButton(QString::fromLatin1(levelTexts[l]), fields), kLevelButtons[k * 3 + l]);
                row->addWidget(levels_[k * 3 + l]);
                // Copies made for each turn of the loop and captured by value, because k and l no
                // longer exist when a button is clicked.
                const int16_t kind = static_cast<int16_t>(k + 1);
                const int16_t level = static_cast<int16_t>(l);
                connect(levels_[k * 3 + l], &QPushButton::clicked, this, [this, kind, level] { ApplyLevel(kind, level); });
            }
            fgrid->addLayout(row, 3, k);
        }
        fgrid->setRowStretch(2, 1);
        // activated reports choices made by the user only, so the setCurrentIndex inside
        // ShowFieldGroup does not call back into this handler.
        connect(fieldGroups_, qOverload<int>(&QComboBox::activated), this, [this](int index) { ShowFieldGroup(index); });
        connect(previousGroup_, &QPushButton::clicked, this, [this] {
            if (fieldGroups_->currentIndex() > 0) ShowFieldGroup(fieldGroups_->currentIndex() - 1);
        });
        connect(nextGroup_, &QPushButton::clicked, this, [this] {
            if (fieldGroups_->currentIndex() < fieldGroups_->count() - 1) ShowFieldGroup(fieldGroups_->currentIndex() + 1);
        });
        InsertPropertyPageTab(kPageFields, "Field Security", fields);
    }
    auto* notesPage = new QWidget();
    auto* notesBox = new QVBoxLayout(notesPage);
    notes_ = Named(new QPlainTextEdit(notesPage), 1132);
    notesBox->addWidget(notes_);
    InsertPropertyPageTab(kGroupPageNotes, "Notes", notesPage);
    // Opens on the Users page whichever tabs were added.
    tabs_->setCurrentIndex(0);
}

QWidget* CUserGroupView::GetFirstFocusControl() {
    return name_;
}

std::string CUserGroupView::GetTitle(int32_t mode) {
    return CItemDlgView::GetTitle(mode) + "User Group";
}

// Collects the active workflow events in their defined order. Each starts as allowed, until
// LoadControls applies the group's denials. Without a workflow the list stays empty.
void CUserGroupView::BuildEventCommands() {
    events_.clear();
    const CDefectWorkflow* workflow = document_ != nullptr ? document_->GetDefectWorkflow() : nullptr;
    const CEventDefinitionList* events = workflow != nullptr ? workflow->GetEvents() : nullptr;
    if (events == nullptr) return;
    for (int32_t order = 1; order <= events->GetCount(); ++order) {
        const auto* event = dynamic_cast<const CEventDefinition*>(events->FindByOrder(order));
        // An order number may yield nothing or an object of another type; those and inactive
        // events get no row.
        if (event == nullptr || event->m_Active == 0) continue;
        events_.push_back({event->GetRecordId(), event->m_Name.GetCString(), true});
    }
}

void CUserGroupView::SetupForItem(CDBDoc* document, int32_t mode, CAdvDynamicArray* navigation, int32_t index,
                                  bool ownsList, int32_t extra) {
    document_ = document;
    mode_ = static_cast<int16_t>(mode);
    // Must run before the record is loaded, because LoadControls sets the allowed flag on the
    // entries built here.
    BuildEventCommands();
    if (tabs_ != nullptr)
        for (int i = 0; i < tabs_->count(); ++i)
            tabs_->setTabText(i, FromAnsi(WithTerms(document, ToAnsi(tabs_->tabText(i)))));
    // Only widgets carrying the property are touched. The raw text stays in the property, so a
    // later call with another document starts from the placeholder again.
    for (QWidget* w : findChildren<QWidget*>())
        if (w->property("terms").isValid()) {
            const QString text = FromAnsi(WithTerms(document, ToAnsi(w->property("terms").toString())));
            if (auto* label = qobject_cast<QLabel*>(w)) label->setText(text);
            if (auto* check = qobject_cast<QCheckBox*>(w)) check->setText(text);
        }
    if (window_ != nullptr)
        window_->SetHelpTopic(mode == 0 || mode == 3 ? "Add_group.html" : mode == 2 ? "View_group.html" : "Edit_group.html");
    // The field groups have to be in the combo box before LoadControls shows the current one.
    FillPickLists();
    CItemDlgView::SetupForItem(document, mode, navigation, index, ownsList, extra);
}

void CUserGroupView::FillPickLists() {
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    // Both lists filled here belong to the security tabs; without those the pointers are null.
    if (lookup == nullptr || !HasSecurityTabs()) return;
    CAXDropdownData groups;
    lookup->FillFieldGroups(&groups, document_->GetDefectWorkflow());
    FillComboFromDropdown(fieldGroups_, groups);
    // Prefers the field group with id 1 and falls back to the first entry.
    if (!SelectComboId(fieldGroups_, 1)) fieldGroups_->setCurrentIndex(0);
    categories_->clear();
    for (const char* name : kCategoryNames) categories_->addItem(FromAnsi(WithTerms(document_, name)));
}

void CUserGroupView::CreateNewRecord() {
    auto* group = new CUserGroup();
    // -1 marks a group that has not been saved yet. The reset below takes ownership and frees the
    // previous record.
    group->m_recordId = -1;
    record_.reset(group);
    recordId_ = -1;
}

// Rebuilds both lists from the member ids in the record, so it also serves after users or the name
// order change. Members added but not yet saved survive, as they are already in that record.
void CUserGroupView::FillMembers() {
    CUserGroup* group = Group();
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    available_->clear();
    members_->clear();
    if (group == nullptr || lookup == nullptr) return;
    const CAdvDynamicArray& ids = group->GetMemberIds();
    for (int32_t i = 1; i <= ids.GetCount(); ++i) {
        const int32_t id = ids.GetValueAt(i);
        if (id == -1) continue;
        CAXString name;
        lookup->FormatUserName(name, id);
        auto* item = new QListWidgetItem(GroupShown(name), members_);
        // The user id travels with the entry, since the text is only a formatted name and the
        // sorted row says nothing about the user.
        item->setData(Qt::UserRole, id);
    }
    CAXDropdownData people;
    lookup->FillUserDropdown(people, true, true, false, -1, false, false);
    for (int32_t i = 1; i <= people.GetCount(); ++i) {
        int32_t id = 0;
        CAXString name;
        people.GetAt(i, &id, &name);
        // IndexOfValue counts from 1 and gives 0 for "not found", so anything else means the user
        // is already a member.
        if (ids.IndexOfValue(id) != 0) continue;
        const CUser* person = lookup->FindUser(id);
        // Inactive or disabled users are not offered, yet those who are already members still
        // appear in the other list, which has no such test.
        if (person == nullptr || person->Active == 0 || person->Enabled == 0) continue;
        auto* item = new QListWidgetItem(GroupShown(name), available_);
        item->setData(Qt::UserRole, id);
    }
    // The refill removed any selection, so neither button has anything to act on.
    add_->setEnabled(false);
    remove_->setEnabled(false);
}

void CUserGroupView::AddMembers() {
    CUserGroup* group = Group();
    if (group == nullptr || IsReadOnly()) return;
    // Goes from the last row to the first, because taking out a row moves the later ones up and a
    // forward loop would skip entries.
    for (int row = available_->count() - 1; row >= 0; --row) {
        QListWidgetItem* item = available_->item(row);
        if (!item->isSelected()) continue;
        const int32_t id = item->data(Qt::UserRole).toInt();
        // The record changes at once; StoreControls does not gather the members from the list.
        group->GetMemberIds().AppendValue(id);
        auto* moved = new QListWidgetItem(item->text(), members_);
        moved->setData(Qt::UserRole, id);
        // takeItem hands the entry to the caller, which must delete it. Its text and id have been
        // copied by then.
        delete available_->takeItem(row);
    }
    add_->setEnabled(false);
}

void CUserGroupView::RemoveMembers() {
    CUserGroup* group = Group();
    if (group == nullptr || IsReadOnly()) return;
    for (int row = members_->count() - 1; row >= 0; --row) {
        QListWidgetItem* item = members_->item(row);
        if (!item->isSelected()) continue;
        const int32_t id = item->data(Qt::UserRole).toInt();
        CAdvDynamicArray& ids = group->GetMemberIds();
        // The position found is 1-based and 0 means absent, in which case only the lists change.
        if (const int32_t at = ids.IndexOfValue(id); at != 0) ids.RemoveItems(1, at);
        auto* moved = new QListWidgetItem(item->text(), available_);
        moved->setData(Qt::UserRole, id);
        delete members_->takeItem(row);
    }
    remove_->setEnabled(false);
}

// ---------------------------------------------------------------- command security

void CUserGroupView::ShowCategory(int category) {
    if (commands_ == nullptr) return;
    // The count test matters: LoadControls and ClearControls empty the list to force a refill even
    // for the category already shown.
    if (category == category_ && commands_->count() > 0) return;
    // Must come before category_ changes, since ReadMarks uses it to tell which right each visible
    // row stands for. Otherwise the old marks would be saved under the rights of the new category.
    ReadMarks();
    category_ = category;
    commands_->setUpdatesEnabled(false);
    commands_->clear();
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    for (int32_t right : CategoryRights(category)) {
        CAXString name;
        // Without a lookup the name stays empty, but the row is still added, so rows and rights
        // keep matching.
        if (lookup != nullptr) lookup->GetDisplayText(name, 24900, right);
        auto* item = new QListWidgetItem(FromAnsi(WithTerms(document_, name.GetCString())), commands_);
        item->setData(Qt::UserRole, right);
    }
    // Category 4 shows its three fixed rights first and the events after them, so the first event
    // is in row 3. ShowMarks and ReadMarks count on this order.
    if (category == 4)
        for (const GroupEventCommand& event : events_) {
            auto* item = new QListWidgetItem(FromAnsi(event.name), commands_);
            item->setData(Qt::UserRole, event.id);
        }
    ShowMarks();
    commands_->setUpdatesEnabled(true);
    if (categories_->currentRow() != category - 1) {
        // Moves the highlight when the call did not come from the list itself. With signals
        // blocked, the change does not call ShowCategory again.
        const QSignalBlocker quiet(categories_);
        categories_->setCurrentRow(category - 1);
    }
}

void CUserGroupView::ShowMarks() {
    const std::vector<int32_t>& rights = CategoryRights(category_);
    const bool editable = !IsReadOnly();
    for (int i = 0; i < commands_->count(); ++i) {
        QListWidgetItem* item = commands_->item(i);
        const size_t at = static_cast<size_t>(i);
        // Rows beyond the fixed rights are events. In category 4, row 4 lies past the three rights
        // and reads events_[4 - 3], the second event. The list must have been filled from the same
        // events_.
        const bool on = at < rights.size() ? granted_[rights[at]] : events_[at - rights.size()].allowed;
        // Without the user-checkable flag the box is still drawn but cannot be clicked, so a
        // viewer can see the marks.
        item->setFlags(editable ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable)
                                : (Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

// Copies the visible marks back by row position, the reverse of ShowMarks. An empty list changes
// nothing, which is why clearing it first discards the marks on screen.
void CUserGroupView::ReadMarks() {
    if (commands_ == nullptr) return;
    const std::vector<int32_t>& rights = CategoryRights(category_);
    for (int i = 0; i < commands_->count(); ++i) {
        const bool on = commands_->item(i)->checkState() == Qt::Checked;
        const size_t at = static_cast<size_t>(i);
        if (at < rights.size())
            granted_[rights[at]] = on;
        else if (at - rights.size() < events_.size())
            events_[at - rights.size()].allowed = on;
    }
}

// Changes the check boxes of the shown category only; granted_ and events_ follow at the next
// ReadMarks.
void CUserGroupView::SetAllMarks(bool on) {
    if (commands_ == nullptr || IsReadOnly()) return;
    for (int i = 0; i < commands_->count(); ++i) commands_->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// ---------------------------------------------------------------- field security

void CUserGroupView::ShowFieldGroup(int index) {
    // An index outside the list is ignored, which also covers an empty combo box.
    if (fieldGroups_ == nullptr || index < 0 || index >= fieldGroups_->count()) return;
    fieldGroups_->setCurrentIndex(index);
    // At the first and last group the matching arrow is switched off; with a single group both
    // are.
    previousGroup_->setEnabled(index > 0);
    nextGroup_->setEnabled(index < fieldGroups_->count() - 1);
    FillFieldList(fieldLists_[0], 1);
    FillFieldList(fieldLists_[1], 2);
}

void CUserGroupView::FillFieldList(QTreeWidget* list, int16_t kind) {
    list->clear();
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    const CUserGroup* group = Group();
    if (lookup == nullptr || group == nullptr) return;
    CAXListboxData fields;
    // Asks for the fields of the chosen group, or of group 1 if nothing is chosen.
    lookup->FillColumnNames(&fields, SelectedComboId(fieldGroups_, 1), document_->GetDefectWorkflow());
    for (int32_t i = 1; i <= fields.GetCount(); ++i) {
        int32_t id = 0;
        int16_t fixed = 0;
        CAXString name;
        fields.GetAt(i, &id, &fixed, &name);
        int16_t level = group->GetFieldSec().GetFieldSecurity(id, kind);
        // A field that is read-only by nature has no stored entry, so its level reads 0. It is
        // shown as Read Only, since it can never be written.
        if (level == 0 && fixed != 0) level = 1;
        auto* item = new QTreeWidgetItem(list, {FromAnsi(WithTerms(document_, name.GetCString())),
                                                QString::fromLatin1(LevelText(level))});
        // Field id and read-only flag share one number, so field ids must not use the flag's bit.
        // Going through an unsigned value into 64 bits keeps a high bit from turning it negative;
        // ApplyLevel takes it apart again.
        item->setData(0, Qt::UserRole, static_cast<qlonglong>(static_cast<uint32_t>(id) | (fixed != 0 ? kReadOnlyByNature : 0)));
    }
}

void CUserGroupView::ApplyLevel(int16_t kind, int16_t level) {
    CUserGroup* group = Group();
    if (group == nullptr || IsReadOnly() || kind < 1 || kind > 2) return;
    QTreeWidget* list = fieldLists_[kind - 1];
    // Refilling the list below loses the scroll position and the selection, so both are noted
    // first and put back at the end.
    const int scrolled = list->verticalScrollBar()->value();
    std::vector<int> rows;
    int refused = 0;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        if (!item->isSelected()) continue;
        rows.push_back(row);
        const uint32_t data = static_cast<uint32_t>(item->data(0, Qt::UserRole).toLongLong());
        const bool fixed = (data & kReadOnlyByNature) != 0;
        // Masking out the flag leaves the plain field id.
        const int32_t field = static_cast<int32_t>(data & ~kReadOnlyByNature);
        // A field read-only by nature cannot become read/write. It is counted and skipped, while
        // the other selected fields still get the new level.
        if (level == 0 && fixed) {
            ++refused;
            continue;
        }
        // A field that is read-only by nature needs no entry to be read only.
        group->GetFieldSec().SetFieldSecurity(field, kind, level == 1 && fixed ? 0 : level);
    }
    if (refused > 0) {
        // One selected and refused gives the first text, three of three refused the second, and
        // one of three the last.
        const char* text = rows.size() == 1                         ? "The selected item cannot be set to read/write"
                           : refused == static_cast<int>(rows.size()) ? "None of the selected items can be set to read/write"
                                                                     : "Some of the selected items cannot be set to read/write";
        ShowMessage(text, kMbOk);
    }
    FillFieldList(list, kind);
    // The entries are new objects after the refill, but the same fields come in the same order, so
    // the row numbers still fit.
    for (int row : rows)
        if (QTreeWidgetItem* item = list->topLevelItem(row)) item->setSelected(true);
    list->verticalScrollBar()->setValue(scrolled);
}

// ---------------------------------------------------------------- load and save

void CUserGroupView::FillFilters(int32_t selected) {
    // The combo box exists only with the security tabs.
    if (workFilter_ == nullptr) return;
    CAXLookup* lookup = document_ != nullptr ? document_->GetLookup() : nullptr;
    CAXDropdownData filters;
    if (lookup != nullptr) {
        // The choice of filters is made for the user working here, not for the group's members.
        const int32_t self = document_->GetCurrentUserId();
        lookup->FillFilterDropdown(filters, self, lookup->IsCustomer(self), selected, true);
    }
    FillComboFromDropdown(workFilter_, filters);
    // A filter that is no longer offered falls back to the first entry.
    if (!SelectComboId(workFilter_, selected)) workFilter_->setCurrentIndex(0);
}

void CUserGroupView::ClearControls() {
    name_->clear();
    description_->clear();
    notes_->clear();
    // A new group shows both pop-up flags ticked.
    usersInPopups_->setChecked(true);
    customersInPopups_->setChecked(true);
    members_->clear();
    // Nothing denied is the starting point for an empty form, for commands and events alike.
    std::fill(std::begin(granted_), std::end(granted_), true);
    for (GroupEventCommand& event : events_) event.allowed = true;
    if (HasSecurityTabs()) {
        FillFilters(0);
        onlyReported_->setChecked(false);
        // Emptied before ShowCategory, as otherwise its ReadMarks would copy the old check marks
        // over the fresh ones.
        commands_->clear();
        ShowCategory(1);
    }
    if (mode_ != 2) name_->setFocus();
}

void CUserGroupView::LoadControls() {
    CUserGroup* group = Group();
    if (group == nullptr) return;
    name_->setText(GroupShown(group->Name));
    description_->setText(GroupShown(group->Desc));
    notes_->setPlainText(GroupShown(group->Notes));
    usersInPopups_->setChecked(group->InUsrPopup != 0);
    customersInPopups_->setChecked(group->InCstPopup != 0);
    FillMembers();
    if (HasSecurityTabs()) {
        // The record lists denials only, so everything is first allowed and the denied numbers are
        // then switched off.
        std::fill(std::begin(granted_), std::end(granted_), true);
        const CAdvDynamicArray& denied = group->GetCommDenied();
        for (int32_t i = 1; i <= denied.GetCount(); ++i) {
            const int32_t right = denied.GetValueAt(i);
            // Numbers outside the known range would run past the array. They are not lost, because
            // StoreControls reads them from the record again.
            if (right >= 1 && right <= CUserGroup::kLastRight) granted_[right] = false;
        }
        for (GroupEventCommand& event : events_) event.allowed = group->GetEvtDenied().IndexOfValue(event.id) == 0;
        commands_->clear();
        // With the list empty and no category current, ShowCategory neither returns early nor
        // reads back marks of the previous group.
        category_ = 0;
        ShowCategory(1);
        onlyReported_->setChecked(group->OnlyMyAdd != 0);
        FillFilters(group->idDefFilt);
        // The current index is -1 when nothing is chosen; raising it to 0 shows the first group.
        ShowFieldGroup(std::max(0, fieldGroups_->currentIndex()));
    }
    if (mode_ != 2) {
        name_->setFocus();
        name_->selectAll();
    }
    UpdateControlStates();
    // Taken once all controls are filled, so that only later edits count as a difference.
    SnapshotThroughControls();
    changed_ = 0;
}

void CUserGroupView::StoreControls(CItemToTrack* record) {
    auto* group = dynamic_cast<CUserGroup*>(record);
    if (group == nullptr) return;
    group->Name = CAXString(ToAnsi(name_->text()).c_str());
    group->Desc = CAXString(ToAnsi(description_->text()).c_str());
    group->Notes = CAXString(ToAnsi(notes_->toPlainText()).c_str());
    group->InUsrPopup = usersInPopups_->isChecked() ? 1 : 0;
    group->InCstPopup = customersInPopups_->isChecked() ? 1 : 0;
    // Members and field security are edited in the working copy itself;
    // without the security tabs the rights, events and filter stay as loaded.
    if (!HasSecurityTabs()) return;
    // Marks of the category on screen may have changed since the last switch and are not in
    // granted_ yet.
    ReadMarks();
    std::vector<int32_t> stored;
    // The old denials are copied before SetDeniedRights replaces them, because DeniedRightsToSave
    // needs them to keep unknown numbers.
    for (int32_t i = 1; i <= group->GetCommDenied().GetCount(); ++i) stored.push_back(group->GetCommDenied().GetValueAt(i));
    auto* denied = new CAdvDynamicArray();
    for (int32_t right : DeniedRightsToSave(granted_, stored)) denied->AppendValue(right);
    // The array is allocated above and not deleted here; the group receives it.
    group->SetDeniedRights(denied);
    CAdvDynamicArray& events = group->GetEvtDenied();
    // Adjusts the existing list instead of rebuilding it, so denials of events not shown here,
    // such as inactive ones, remain.
    for (const GroupEventCommand& event : events_) {
        const int32_t at = events.IndexOfValue(event.id);
        if (event.allowed && at != 0) events.RemoveItems(1, at);
        if (!event.allowed && at == 0) events.AppendValue(event.id);
    }
    group->OnlyMyAdd = onlyReported_->isChecked() ? 1 : 0;
    const int32_t filter = SelectedComboId(workFilter_, 0);
    // No choice and the entry without a filter are both stored as 0.
    group->idDefFilt = filter > 0 ? filter : 0;
}

bool CUserGroupView::IsModified() {
    return ControlsDifferFromSnapshot();
}

void CUserGroupView::UpdateControlStates() {
    const bool editable = !IsReadOnly();
    name_->setReadOnly(!editable);
    description_->setReadOnly(!editable);
    notes_->setReadOnly(!editable);
    usersInPopups_->setEnabled(editable);
    customersInPopups_->setEnabled(editable);
    // The buttons are only switched off here. Enabling them is left to the selection handlers,
    // since they need a selected user as well.
    if (!editable) {
        add_->setEnabled(false);
        remove_->setEnabled(false);
    }
    if (!HasSecurityTabs()) return;
    enableAll_->setEnabled(editable);
    disableAll_->setEnabled(editable);
    onlyReported_->setEnabled(editable);
    workFilter_->setEnabled(editable);
    for (QPushButton* b : levels_) b->setEnabled(editable);
    // Sets the check boxes again from granted_ and events_ so that their flags match the mode;
    // marks on screen must have been read into those before this runs.
    ShowMarks();
}

void CUserGroupView::OnLookupChange(uint32_t changeBits) {
    // Passes on the current choice, so the refill keeps it if the filter still exists.
    if ((changeBits & kLookupFilters) != 0 && workFilter_ != nullptr) FillFilters(SelectedComboId(workFilter_, 0));
    // Names in both lists depend on the users and on the name order, so either change rebuilds
    // them.
    if ((changeBits & (kLookupUsers | kLookupNameOrder)) != 0) FillMembers();
}

void CUserGroupView::Print() {
    RunRecordPrint(document_, recordKind_, recordId_, record_.get(), "User Groups");
}

void CUserGroupView::Preview() {
    PreviewRecord(document_, recordKind_, recordId_, record_.get(), "User Groups");
}

bool CUserGroupView::OnCmdMsg(int id, CCmdUI* ui) {
    // Printing shows the stored record: only a window that edits nothing prints.
    return HandleViewModePrint(id, ui) || CItemDlgView::OnCmdMsg(id, ui);
}

CUserGroupViewWindow::CUserGroupViewWindow(CDBDoc* document) : CItemDlgBase(document) {
    SetViewTemplate(CUserGroupView::kTemplate);
    SetPlacementName("UserGroupViewPos");
}
