/*
 * Shows the saved server connections for re-ordering, editing and deleting, and lets the user add
 * new ones by hand or from a network search. The setup dialog opens the other two, and the search
 * dialog opens the edit dialog as well, so both ways of adding end in the same checks. All three
 * work on the document's one saved list, which writes each change to the registry at once; closing
 * a dialog therefore neither commits nor undoes earlier changes. Rows in the setup list count from
 * 0 and positions in the saved list from 1, with position 0 meaning a new connection.
 */
#include "directory/adminutility/ds_server_dlgs.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "client/shell/controls/ax_edit.h"
#include "client/shell/controls/number_box.h"
#include "client/shell/services/ansi_text.h"
#include "directory/adminutility/ds_admin_doc.h"
#include "directory/adminutility/ds_admin_registry.h"
#include "directory/adminutility/ds_images.h"
#include "directory/adminutility/ds_widgets.h"

using namespace ax::client;


// ---------------------------------------------------------------- setup dialog

CDSSetupServerDlg::CDSSetupServerDlg(CDSAdminDoc* doc, QWidget* parent)
    : CDSDialog(doc, parent, "Setup Directory Servers") {
    SetHelpPage("Add_server.html");
    auto* description = Named(
        new QLabel(QStringLiteral("Use this dialog to add, edit, delete or re-order directory &servers."), this),
        "m_labelDescription");
    m_listServers = Named(new QListWidget(this), "m_listServers");
    // Makes the label's Alt+S shortcut move the focus to the list, which has no caption of its
    // own.
    description->setBuddy(m_listServers);
    m_buttonUp = MakeButton(this, "m_buttonUp", "&Up");
    m_buttonDown = MakeButton(this, "m_buttonDown", "Dow&n");
    m_buttonAdd = MakeButton(this, "m_buttonAdd", "&Add");
    m_buttonEdit = MakeButton(this, "m_buttonEdit", "&Edit");
    m_buttonDelete = MakeButton(this, "m_buttonDelete", "&Delete");
    m_buttonFind = MakeButton(this, "m_buttonFind", "&Find");
    m_buttonClose = MakeButton(this, "m_buttonClose", "&Close");
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {m_buttonUp, m_buttonDown, m_buttonAdd, m_buttonEdit, m_buttonDelete, m_buttonFind})
        buttons->addWidget(b);
    // The stretch takes up the spare height and so keeps Close at the bottom, apart from the
    // buttons that act on the list.
    buttons->addStretch();
    buttons->addWidget(m_buttonClose);
    auto* body = new QHBoxLayout;
    body->addWidget(m_listServers, 1);
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(description);
    layout->addLayout(body);
}

CDSSetupServerDlg::~CDSSetupServerDlg() = default;

// Order matters here: the buttons borrow their icons from the actions, so these are created first.
// The list is filled and row 0 selected before the signals are connected, so no slot runs on a
// half-built dialog; UpdateControls is called by hand for that reason.
void CDSSetupServerDlg::InitDialog() {
    m_actions = new CDSSetupServerActions(this);
    m_actions->CreateActions(this);
    m_menu = std::make_unique<CDSPopupMenu>();
    CDSPopupMenu::AddActions(CDSPopupMenu::kSetupServer, m_actions, m_menu.get());
    m_buttonAdd->setIcon(m_actions->m_add->icon());
    m_buttonEdit->setIcon(m_actions->m_edit->icon());
    m_buttonDelete->setIcon(m_actions->m_delete->icon());
    FillServerList();
    Select(0);
    UpdateControls();
    connect(m_buttonAdd, &QPushButton::clicked, this, [this] { slotAddServer(); });
    connect(m_buttonEdit, &QPushButton::clicked, this, [this] { slotEditServer(); });
    connect(m_buttonDelete, &QPushButton::clicked, this, [this] { slotDeleteServer(); });
    connect(m_buttonUp, &QPushButton::clicked, this, [this] { slotMoveUpServer(); });
    connect(m_buttonDown, &QPushButton::clicked, this, [this] { slotMoveDownServer(); });
    connect(m_buttonFind, &QPushButton::clicked, this, [this] { slotFindServers(); });
    connect(m_buttonClose, &QPushButton::clicked, this, [this] { slotClose(); });
    connect(m_listServers, &QListWidget::itemSelectionChanged, this, [this] { slotChangeSelection(); });
    connect(m_listServers, &QListWidget::itemDoubleClicked, this, [this] { slotEditServer(); });
    m_listServers->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives the point relative to the list's viewport, while the menu is placed in
    // screen coordinates, hence the mapping.
    connect(m_listServers, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_menu->popup(m_listServers->viewport()->mapToGlobal(at)); });
}

// Rebuilds the rows in position order, so that row r shows position r + 1; the slots rely on this.
// Clearing also drops the selection, so callers note their row beforehand and call Select and
// UpdateControls afterwards.
void CDSSetupServerDlg::FillServerList() {
    m_listServers->clear();
    CDSSavedConnectionList& saved = m_doc->GetSavedConnections();
    for (int32_t i = 1; i <= saved.GetCount(); ++i) m_listServers->addItem(QText(saved.GetAt(i)->m_name));
}

// A row outside the list is ignored, which lets callers pass a row that may be gone: -1 when
// nothing was selected, 0 on an empty list, or the old last row after a deletion.
void CDSSetupServerDlg::Select(int row) {
    if (row >= 0 && row < m_listServers->count()) m_listServers->setCurrentRow(row);
}

// Goes by the selected item and not the current row, since Qt can have a current row that isn't
// selected. With three rows, row 0 allows only down (0 < 2), row 2 only up, and no selection (-1)
// turns off everything except adding, finding and closing.
void CDSSetupServerDlg::UpdateControls() {
    const int count = m_listServers->count();
    const QList<QListWidgetItem*> selected = m_listServers->selectedItems();
    const int row = selected.isEmpty() ? -1 : m_listServers->row(selected.front());
    const bool any = row >= 0;
    const bool up = any && row > 0;
    const bool down = any && row < count - 1;
    m_buttonUp->setEnabled(up);
    m_buttonDown->setEnabled(down);
    m_buttonEdit->setEnabled(any);
    m_buttonDelete->setEnabled(any);
    // The menu's actions follow the buttons' state. They exist only after InitDialog has created
    // them; m_add is tested on behalf of the whole set.
    if (m_actions != nullptr && m_actions->m_add != nullptr) {
        m_actions->m_moveUp->setEnabled(up);
        m_actions->m_moveDown->setEnabled(down);
        m_actions->m_edit->setEnabled(any);
        m_actions->m_delete->setEnabled(any);
    }
}

void CDSSetupServerDlg::slotAddServer() {
    CDSEditServerDlg edit(m_doc, 0, this);
    if (edit.Run() != 1) return;
    FillServerList();
    // A new connection gets the highest order key and so stands last. After a cancel the slot has
    // already returned, and list and selection are untouched.
    Select(m_listServers->count() - 1);
    UpdateControls();
}

void CDSSetupServerDlg::slotEditServer() {
    const int row = m_listServers->currentRow();
    if (row < 0) return;
    CDSEditServerDlg edit(m_doc, row + 1, this);
    if (edit.Run() != 1) return;
    FillServerList();
    // Editing changes neither order key nor position, so the same row is still the right one.
    Select(row);
    UpdateControls();
}

void CDSSetupServerDlg::slotDeleteServer() {
    const int row = m_listServers->currentRow();
    if (row < 0) return;
    if (ShowBox("Delete Directory Server",
                "Are you sure you want to delete the server connection? \nThere is no undo available.",
                kMbYesNo | kMbIconWarning) != kIdYes)
        return;
    // The rows are refilled from the saved list whatever Remove returns, so a removal that failed
    // simply shows the entry again. Afterwards the same row number selects the entry that moved
    // up; if the last row was deleted, Select ignores the number and no row is chosen.
    m_doc->GetSavedConnections().Remove(row + 1);
    FillServerList();
    Select(row);
    UpdateControls();
}

// Moves the row in the widget and the entry in the saved list in step, without a refill. From row
// 2, the item goes to row 1 and Swap(3, 2) exchanges the matching positions. The guard stops both
// the first row and -1 for no row.
void CDSSetupServerDlg::slotMoveUpServer() {
    const int row = m_listServers->currentRow();
    if (row < 1) return;
    // takeItem hands the item over to the caller, and insertItem gives it back to the list. Taking
    // it out also shifts the current row, so the moved row is selected again below.
    QListWidgetItem* item = m_listServers->takeItem(row);
    m_listServers->insertItem(row - 1, item);
    m_doc->GetSavedConnections().Swap(row + 1, row);
    Select(row - 1);
    UpdateControls();
}

// The counterpart of moving up: from row 0, the item goes to row 1 and Swap(1, 2) follows. The
// last row has no position after it and is stopped by the guard.
void CDSSetupServerDlg::slotMoveDownServer() {
    const int row = m_listServers->currentRow();
    if (row < 0 || row >= m_listServers->count() - 1) return;
    QListWidgetItem* item = m_listServers->takeItem(row);
    m_listServers->insertItem(row + 1, item);
    m_doc->GetSavedConnections().Swap(row + 1, row + 2);
    Select(row + 1);
    UpdateControls();
}

void CDSSetupServerDlg::slotFindServers() {
    const int row = m_listServers->currentRow();
    CDSAvailableServersDlg find(m_doc, this);
    find.Run();
    // Refilled without looking at the result, because the search dialog saves its additions and
    // edits as they are made, however it is closed afterwards.
    FillServerList();
    Select(row);
    UpdateControls();
}

// The result tells the caller whether there is a connection to work with: accepted with at least
// one row, rejected with none. Nothing is saved or undone here.
void CDSSetupServerDlg::slotClose() {
    if (m_listServers->count() > 0)
        accept();
    else
        reject();
}

// ---------------------------------------------------------------- edit dialog

CDSEditServerDlg::CDSEditServerDlg(CDSAdminDoc* doc, int32_t position, QWidget* parent,
                                   const CDSFoundDirectoryServerList*, QTreeWidgetItem* row)
    : CDSDialog(doc, parent, "Edit Directory Server"), m_position(position), m_row(row) {
    SetHelpPage("Edit_server.html");
    m_lineeditName = Named(new QLineEdit(this), "m_lineeditName");
    m_lineeditAddress = Named(new QLineEdit(this), "m_lineeditAddress");
    m_lineeditPort = Named(new CAXEdit(this), "m_lineeditPort");
    // The rule is what ReadNumber in accept judges the text by: a whole number from 1 to 65535,
    // with an empty field counting as a fault.
    m_lineeditPort->SetNumberRule(ax::client::NumberRule::Whole(1, 65535).Required());
    auto* grid = new QGridLayout;
    const char* labels[][2] = {{"m_labelName", "Server &Name:"},
                               {"m_labelAddress", "Server &Address:"},
                               {"m_labelPort", "&Port:"}};
    // Runs parallel to the labels above: the same index pairs a caption with its field, as grid
    // row and as target of the label's shortcut. A new field has to go into both arrays and into
    // the loop's limit.
    QLineEdit* edits[] = {m_lineeditName, m_lineeditAddress, m_lineeditPort};
    for (int i = 0; i < 3; ++i) {
        auto* label = Named(new QLabel(QString::fromLatin1(labels[i][1]), this), labels[i][0]);
        label->setBuddy(edits[i]);
        grid->addWidget(label, i, 0);
        grid->addWidget(edits[i], i, 1);
    }
    m_buttonOk = MakeButton(this, "m_buttonOk", "&OK");
    m_buttonOk->setDefault(true);
    m_buttonCancel = MakeButton(this, "m_buttonCancel", "&Cancel");
    // Goes to this class's accept, which checks the input and may leave the dialog open; Cancel
    // goes straight to reject and skips the checks.
    connect(m_buttonOk, &QPushButton::clicked, this, [this] { accept(); });
    connect(m_buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = ButtonRow({m_buttonOk, m_buttonCancel});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

void CDSEditServerDlg::InitDialog() {
    // The constructor gives the dialog its edit title in either case. Title and object name are
    // set again here because only the position tells adding from editing.
    const QString caption = m_position != 0 ? QStringLiteral("Edit Directory Server")
                                            : QStringLiteral("Add Directory Server");
    setWindowTitle(caption);
    setObjectName(caption);
    if (m_position == 0 && m_row != nullptr) {
        // A server found keeps its address and port; only its name is typed.
        m_lineeditAddress->setEnabled(false);
        m_lineeditPort->setEnabled(false);
    }
    m_lineeditName->clear();
    m_lineeditAddress->clear();
    m_lineeditPort->clear();
    // A row from the search has priority over the saved entry: its columns are address, port and
    // name. For a new connection (position 0) the name stays empty for the user to type. Without a
    // row, a position loads the saved entry, and position 0 leaves all three fields empty.
    if (m_row != nullptr) {
        if (m_position != 0) m_lineeditName->setText(m_row->text(2));
        m_lineeditAddress->setText(m_row->text(0));
        m_lineeditPort->setText(m_row->text(1));
    } else if (m_position != 0) {
        if (const CDSSavedConnection* entry = m_doc->GetSavedConnections().GetAt(m_position)) {
            m_lineeditName->setText(QText(entry->m_name));
            m_lineeditAddress->setText(QText(entry->m_address));
            // Shown as unsigned, so a negative stored port appears as a large number, -1 as
            // 4294967295, which is beyond the field's range.
            m_lineeditPort->setText(QString::number(static_cast<uint32_t>(entry->m_port)));
        }
    }
}

// An entry being edited may keep its name: without the exception, editing only the port of "Local"
// would find "Local" itself and be refused. For a new connection (position 0) there is no such
// exception and the whole list is searched.
bool CDSEditServerDlg::IsNameInUse(const std::string& name) const {
    const CDSSavedConnectionList& saved = m_doc->GetSavedConnections();
    const CDSSavedConnection* entry = saved.GetAt(m_position);
    if (m_position != 0 && entry != nullptr && entry->m_name == name) return false;
    return saved.NameExists(name);
}

// Checks name, address and port in this order and reports only the first problem, leaving the
// dialog open with the input as typed. Neither the saved list nor the search row is touched until
// all checks have passed.
void CDSEditServerDlg::accept() {
    const std::string name = TextOf(m_lineeditName);
    const std::string address = TextOf(m_lineeditAddress);
    const std::string portText = TextOf(m_lineeditPort);
    const ax::client::NumberReading port = m_lineeditPort->ReadNumber();
    const char* problem = nullptr;
    // These strings stay in scope until the error is shown, because problem only points into their
    // text; declared inside a branch, they would be gone by then.
    std::string inUse;
    std::string noPort;
    if (name.empty()) {
        problem = "Server name is required!";
    } else if (IsNameInUse(name)) {
        inUse = "Server name " + name + " already exists. Use another name!";
        problem = inUse.c_str();
    } else if (address.empty()) {
        problem = "Server address is required!";
    } else if (port.empty || (port.fault == ax::client::NumberFault::kOutOfRange && port.value <= 0)) {
        // An empty port, 0 and -3 come here, the latter two as out of range with a value not above
        // 0. 99999 is out of range too but positive, so it falls through to the next branch and
        // gets the text about the allowed range.
        problem = "Server port must be a positive number!";
    } else if (!port.Readable()) {
        // "1,5", "5e3", a port beyond 65535: no port, said as such.
        noPort = ax::client::NumberRefusalText(m_lineeditPort->FieldNameForTexts(), portText,
                                               m_lineeditPort->GetNumberRule(), port.fault);
        problem = noPort.c_str();
    }
    if (problem != nullptr) {
        ShowError("Input error", problem);
        return;
    }
    CDSSavedConnectionList& saved = m_doc->GetSavedConnections();
    // The search dialog's row is updated in place, so that dialog needs no refill. The name in
    // column 2 is also what marks the row as saved. For a new connection, address and port came
    // from the row and were locked, so only the name is written back.
    if (m_row != nullptr) {
        m_row->setText(2, m_lineeditName->text());
        if (m_position != 0) {
            m_row->setText(0, m_lineeditAddress->text());
            m_row->setText(1, QString::number(port.whole));
        }
    }
    if (m_position != 0) {
        // The entry is changed in place and then saved under its own registry index; order key and
        // index stay, so it keeps its place in the list.
        if (CDSSavedConnection* entry = saved.GetAt(m_position)) {
            entry->m_name = name;
            entry->m_address = address;
            entry->m_port = static_cast<int32_t>(port.whole);
            saved.Save(m_position);
        }
    } else {
        // Order and index are passed as 0 because Add assigns the order key and the registry
        // append the index.
        saved.Add(std::make_unique<CDSSavedConnection>(name, address, static_cast<int32_t>(port.whole), 0, 0));
    }
    // The base class is named on purpose: a plain accept() would start these checks again without
    // end. This closes the dialog with result 1, which the callers wait for.
    QDialog::accept();
}

// ---------------------------------------------------------------- discovery dialog

CDSAvailableServersDlg::CDSAvailableServersDlg(CDSAdminDoc* doc, QWidget* parent)
    : CDSDialog(doc, parent, "Available Directory Servers") {
    auto* group = Named(new QGroupBox(this), "groupBox109");
    m_listviewServers = Named(new QTreeWidget(group), "m_listviewServers");
    // The column order is a contract: FillList, slotSelectionChanged and the edit dialog all read
    // and write address, port and name as columns 0, 1 and 2.
    m_listviewServers->setHeaderLabels({QStringLiteral("IP Address"), QStringLiteral("Port #"), QStringLiteral("Name")});
    m_listviewServers->setRootIsDecorated(false);
    m_listviewServers->setAllColumnsShowFocus(true);
    m_buttonAdd = MakeButton(group, "m_buttonAdd", "&Add");
    m_buttonClose = MakeButton(this, "m_buttonClose", "&Close");
    connect(m_buttonClose, &QPushButton::clicked, this, &QDialog::close);
    auto* inside = new QHBoxLayout(group);
    inside->addWidget(m_listviewServers, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(m_buttonAdd);
    side->addStretch();
    inside->addLayout(side);
    auto* buttons = ButtonRow({m_buttonClose});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    resize(480, 300);
}

// Searches first, with the dialog's start waiting for it, then fills the list from the answers.
// The search is not repeated while the dialog is open; the answers are kept in m_found.
void CDSAvailableServersDlg::InitDialog() {
    std::vector<CDiscoveryAnswer> answers;
    {
        // The inner block limits the wait cursor to the search: it ends together with the finder,
        // before the list is filled.
        CNVChangeCursor wait(Qt::WaitCursor);
        CUdpServerFinder finder(m_doc->DiscoverySettings());
        finder.FindServers(&answers, 1);
    }
    m_found = std::make_unique<CDSFoundDirectoryServerList>();
    for (const CDiscoveryAnswer& answer : answers)
        m_found->push_back({answer.address, static_cast<int32_t>(answer.Port())});
    FillList();
    if (m_listviewServers->topLevelItemCount() > 0)
        m_listviewServers->setCurrentItem(m_listviewServers->topLevelItem(0));
    // Called by hand since the selection signal is connected only below, and needed even when
    // nothing was found: this is what disables the button then.
    slotSelectionChanged();
    connect(m_buttonAdd, &QPushButton::clicked, this, [this] { slotAddEditServer(); });
    connect(m_listviewServers, &QTreeWidget::itemDoubleClicked, this, [this] { slotAddEditServer(); });
    connect(m_listviewServers, &QTreeWidget::itemSelectionChanged, this, [this] { slotSelectionChanged(); });
}

// Compares each server found with the saved list by address and port together, so a second port on
// the same host counts as another server. The name column shows the saved name or stays empty,
// which later decides between Add and Edit.
void CDSAvailableServersDlg::FillList() {
    m_listviewServers->clear();
    if (!m_found) return;
    for (const CDSFoundDirectoryServer& server : *m_found) {
        const CDSSavedConnection* saved =
            m_doc->GetSavedConnections().FindByAddressAndPort(server.address, server.port);
        // Creating the item with the tree as its parent both appends it and hands it over to the
        // tree, so the pointer isn't kept.
        new QTreeWidgetItem(m_listviewServers, {QText(server.address), QString::number(server.port),
                                                saved != nullptr ? QText(saved->m_name) : QString()});
    }
}

// Turns the one button into Add or Edit, depending on whether the selected row has a name. Without
// a selection it is disabled and reads Add. The text is more than a label: slotAddEditServer reads
// it to choose what to do.
void CDSAvailableServersDlg::slotSelectionChanged() {
    const QList<QTreeWidgetItem*> selected = m_listviewServers->selectedItems();
    const bool named = !selected.isEmpty() && !selected.front()->text(2).isEmpty();
    m_buttonAdd->setEnabled(!selected.isEmpty());
    m_buttonAdd->setText(named ? QStringLiteral("&Edit") : QStringLiteral("&Add"));
    m_buttonAdd->setIcon(DSIcon(named ? CDSImage::kEdit : CDSImage::kAdd));
}

// Serves the button and a double click alike. Position 0 opens the edit dialog for a new
// connection with address and port locked; for Edit, the position is looked up by the row's name.
// IndexOfName gives 0 for a name no longer saved, which then counts as adding too.
void CDSAvailableServersDlg::slotAddEditServer() {
    const QList<QTreeWidgetItem*> selected = m_listviewServers->selectedItems();
    if (selected.isEmpty()) return;
    QTreeWidgetItem* row = selected.front();
    const int32_t position = m_buttonAdd->text() == QStringLiteral("&Add")
                                 ? 0
                                 : m_doc->GetSavedConnections().IndexOfName(ax::client::ToAnsi(row->text(2)));
    CDSEditServerDlg edit(m_doc, position, this, m_found.get(), row);
    // The dialog has written the name into the row but the selection hasn't changed, so no signal
    // comes; without this call the button would still read Add for a server now saved.
    if (edit.Run() == 1) slotSelectionChanged();
}
