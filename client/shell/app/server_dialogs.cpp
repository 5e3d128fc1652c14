/*
 * Three modal dialogs for the list of servers: one enters or changes a single entry, one manages
 * the list, and one picks the server to connect to. They work on a CServerEntryList passed in by
 * the caller as a plain pointer, and the setup dialog changes it at once, so closing that dialog
 * undoes nothing. The connection dialog opens the setup dialog on the same list and refills its
 * combo box afterwards. Rows and combo items carry the entry's list index as item data, and every
 * call back into the list uses that index, not the row.
 */
#include "client/shell/app/server_dialogs.h"

#include <cstdio>
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/shell/document/client_host.h"
#include "client/shell/document/general_prefs.h"
#include "client/shell/document/server_entry.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_dropdown.h"

using namespace ax::client;

namespace {

constexpr int kCtlServerCombo = 1412;
constexpr int kCtlSetup = 1413;
constexpr int kCtlAlways = 1019;
constexpr int kServerCtlPrompt = 1468;
constexpr int kCtlServerList = 1466;
constexpr int kCtlUp = 1435;
constexpr int kCtlAdd = 1436;
constexpr int kCtlEdit = 1437;
constexpr int kCtlDown = 1464;
constexpr int kCtlDelete = 1465;
constexpr int kCtlName = 1460;
constexpr int kCtlAddress = 1461;
constexpr int kCtlPort = 1462;
constexpr int kCtlHelp = 1522;
// The longest name or address accepted, in bytes of the converted ANSI text: 254 passes and 255 is
// refused. The warning in CheckFields spells the number out, so change both together.
constexpr int kMaxServerText = 254;

std::string Trimmed(const QString& text) {
    return ToAnsi(text.trimmed());
}

QPushButton* Button(QWidget* parent, int id, const char* text) {
    auto* b = Named(new QPushButton(QString::fromLatin1(text), parent), id);
    // Without auto-default, Enter pressed while such a button has the focus goes to the dialog's
    // default button instead of clicking this one.
    b->setAutoDefault(false);
    return b;
}

// Each server of the list, in the list's order: its index in the list and
// its shown name.
template <class Add>
void ForEachServer(CServerEntryList& list, Add add) {
    CAXDropdownData names;
    list.FillChoices(names);
    // Positions in the drop-down data run from 1 to GetCount() inclusive; the index handed to add
    // is the one stored with the name, not i.
    for (int32_t i = 1; i <= names.GetCount(); ++i) {
        int32_t index = 0;
        CAXString name;
        names.GetAt(i, &index, &name);
        add(index, FromAnsi(name.GetCString()));
    }
}

// Expects a pattern with a single %s. The buffer holds pattern and value with 16 bytes to spare:
// "%s is blank." with "Address" gets 12 + 7 + 16 = 35 bytes, snprintf reports 17, and the resize
// cuts off the unused zeros. A formatting error gives an empty string.
std::string Format(const char* pattern, const std::string& value) {
    std::string out(std::string(pattern).size() + value.size() + 16, '\0');
    const int n = std::snprintf(out.data(), out.size(), pattern, value.c_str());
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

}  // namespace

// ---------------------------------------------------------------- one entry

CAddEditServer::CAddEditServer(int mode, QWidget* parent)
    : CHelpDialog(293, QString(), parent), mode(mode) {
    // Modes other than 0 and 1 get the combined title and otherwise behave like adding, as the
    // rest of the class tests for mode 1 alone.
    setWindowTitle(mode == 0   ? QStringLiteral("Add Ambrix Pro Server")
                   : mode == 1 ? QStringLiteral("Edit Ambrix Pro Server")
                               : QStringLiteral("Add/Edit Ambrix Pro Server"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    name_ = Named(new QLineEdit(this), kCtlName);
    address_ = Named(new QLineEdit(this), kCtlAddress);
    port_ = Named(new QLineEdit(this), kCtlPort);
    // An existing entry keeps its name, which is why OnEdit neither checks for duplicates nor
    // copies the name back.
    name_->setEnabled(mode != 1);
    form->addRow(QStringLiteral("Server name:"), name_);
    form->addRow(QStringLiteral("Address:"), address_);
    form->addRow(QStringLiteral("Port:"), port_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    QPushButton* help = Button(this, kCtlHelp, "Help");
    buttons->addButton(help, QDialogButtonBox::HelpRole);
    layout->addWidget(buttons);
    // OK closes the dialog only when CheckFields passes; otherwise it stays open with the focus in
    // the field that was refused.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (CheckFields()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] { ShowHelp(); });
    setMinimumWidth(380);
}

std::string CAddEditServer::HelpTopic() const {
    return mode == 1 ? "Deleting_connection.html#wp1064410" : "Deleting_connection.html#wp1064438";
}

// Stops at the first bad field, in the order name, address, port, with one warning. The public
// members are written after the last check, so a refused attempt leaves their earlier values
// intact.
bool CAddEditServer::CheckFields() {
    const struct {
        QLineEdit* edit;
        const char* label;
        std::string* value;
    } texts[] = {{name_, "Server name", &name}, {address_, "Address", &address}};
    for (const auto& t : texts) {
        // Blanks at both ends are dropped first, so a field holding only spaces counts as blank
        // and they do not add to the length.
        const std::string text = Trimmed(t.edit->text());
        if (text.empty()) {
            ShowWarning(Format("%s is blank.", t.label));
            t.edit->setFocus();
            return false;
        }
        if (text.size() > static_cast<size_t>(kMaxServerText)) {
            ShowWarning(Format("%s is longer than 254 characters.", t.label));
            t.edit->setFocus();
            return false;
        }
    }
    bool ok = false;
    const QString portText = port_->text().trimmed();
    // Parsed as 64 bits so that a number such as 70000 reaches the range check whole instead of
    // being cut down to a valid port. Text that is not a number, or is too large even for 64 bits,
    // clears ok.
    const qlonglong number = portText.toLongLong(&ok);
    if (portText.isEmpty() || !ok || number < 1 || number > 65535) {
        ShowWarning("Please enter a port value between 1 and 65535.");
        port_->setFocus();
        return false;
    }
    name = Trimmed(name_->text());
    address = Trimmed(address_->text());
    port = static_cast<uint32_t>(number);
    return true;
}

// Loads the fields from the members on every call, so a caller can preset them, and showing the
// same object again brings back what was last accepted. The focus goes to the address in mode 1
// because the name field is disabled there.
int CAddEditServer::DoModal() {
    name_->setText(FromAnsi(name));
    address_->setText(FromAnsi(address));
    port_->setText(QString::number(port));
    (mode == 1 ? address_ : name_)->setFocus();
    return RunModal();
}

// ---------------------------------------------------------------- setup

CAddEditServerDialog::CAddEditServerDialog(CServerEntryList* list, QWidget* parent)
    : CHelpDialog(294, QStringLiteral("Setup Server Configurations"), parent), list_(list) {
    auto* layout = new QVBoxLayout(this);
    auto* prompt = Named(new QLabel(QStringLiteral("Use this dialog to add, edit, delete or re-order entries in the list "
                                                   "of Ambrix Pro servers."),
                                    this),
                         kServerCtlPrompt);
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
    auto* row = new QHBoxLayout();
    entries_ = Named(new QListWidget(this), kCtlServerList);
    row->addWidget(entries_, 1);
    auto* side = new QVBoxLayout();
    QPushButton* add = Button(this, kCtlAdd, "&Add...");
    edit_ = Button(this, kCtlEdit, "&Edit...");
    delete_ = Button(this, kCtlDelete, "&Delete");
    up_ = Button(this, kCtlUp, "Move &Up");
    down_ = Button(this, kCtlDown, "Move D&own");
    for (QPushButton* b : {add, edit_, delete_, up_, down_}) side->addWidget(b);
    side->addStretch(1);
    row->addLayout(side);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    layout->addWidget(buttons);
    // Qt gives the Close button the reject role; it is mapped to accept because the changes have
    // already been made to the list.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(edit_, &QPushButton::clicked, this, [this] { OnEdit(); });
    connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(up_, &QPushButton::clicked, this, [this] { OnUp(); });
    connect(down_, &QPushButton::clicked, this, [this] { OnDown(); });
    connect(entries_, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    connect(entries_, &QListWidget::itemDoubleClicked, this, [this] { OnEdit(); });
    setMinimumSize(420, 280);
}

// The delete topic applies only while OnDelete has helpMode_ set.
std::string CAddEditServerDialog::HelpTopic() const {
    return helpMode_ ? "Deleting_connection.html#wp1064422" : "Deleting_connection.html#wp1064438";
}

// Rebuilds every row because a swap, removal or addition can shift the indexes stored in the
// items. The selection is lost, so callers follow up with SelectRow.
void CAddEditServerDialog::Fill() {
    entries_->clear();
    ForEachServer(*list_, [this](int32_t index, const QString& name) {
        auto* item = new QListWidgetItem(name, entries_);
        item->setData(Qt::UserRole, index);
    });
}

// A row out of range, such as -1 or row 0 of an empty list, selects nothing. The buttons are
// refreshed explicitly because Qt sends no row change when the row is already current or none is
// set.
void CAddEditServerDialog::SelectRow(int row) {
    if (row >= 0 && row < entries_->count()) entries_->setCurrentRow(row);
    UpdateButtons();
}

// Gives -1 unless the current item is also selected, since Qt can keep a current item that is not
// highlighted.
int CAddEditServerDialog::SelectedRow() const {
    return entries_->currentItem() != nullptr && entries_->currentItem()->isSelected() ? entries_->currentRow()
                                                                                        : -1;
}

// With three entries, row 0 allows only Move Down, row 1 both moves and row 2 only Move Up; a
// single entry can be edited or deleted but not moved.
void CAddEditServerDialog::UpdateButtons() {
    const int row = SelectedRow();
    const int count = entries_->count();
    const bool any = count > 0 && row >= 0;
    edit_->setEnabled(any);
    delete_->setEnabled(any);
    up_->setEnabled(any && row > 0 && count > 1);
    down_->setEnabled(any && row < count - 1 && count > 1);
}

int CAddEditServerDialog::DoModal() {
    // Fill dereferences the list, so a null one returns 3 before anything is shown.
    if (list_ == nullptr) return 3;
    Fill();
    SelectRow(0);
    return RunModal();
}

// Swaps the list indexes stored in the two neighbouring rows, then selects the row above so that
// repeated presses keep moving the same entry: from row 2 it goes to 1, then to 0, where the call
// does nothing.
void CAddEditServerDialog::OnUp() {
    const int row = SelectedRow();
    if (row <= 0) return;
    const int a = entries_->item(row)->data(Qt::UserRole).toInt();
    const int b = entries_->item(row - 1)->data(Qt::UserRole).toInt();
    list_->Swap(a, b);
    Fill();
    SelectRow(row - 1);
}

void CAddEditServerDialog::OnDown() {
    const int row = SelectedRow();
    if (row < 0 || row >= entries_->count() - 1) return;
    const int a = entries_->item(row)->data(Qt::UserRole).toInt();
    const int b = entries_->item(row + 1)->data(Qt::UserRole).toInt();
    list_->Swap(a, b);
    Fill();
    SelectRow(row + 1);
}

void CAddEditServerDialog::OnDelete() {
    const int row = SelectedRow();
    if (row < 0) return;
    // Set just around the question so that HelpTopic() yields the delete topic for it, and reset
    // whatever the answer is.
    helpMode_ = true;
    const int answer = ShowMessage("Are you sure that you want to delete the selected item?  There is no undo available.",
                                   kMbYesNo | kMbIconQuestion, HelpTopic());
    helpMode_ = false;
    if (answer != kIdYes) return;
    list_->RemoveAt(entries_->item(row)->data(Qt::UserRole).toInt());
    Fill();
    // Keeps the same row, which now shows the next entry, or steps back if the last row went:
    // deleting row 2 of three selects row 1. Deleting the only entry passes -1, which just
    // disables the buttons.
    SelectRow(row < entries_->count() ? row : entries_->count() - 1);
}

void CAddEditServerDialog::OnAdd() {
    // Declared outside the loop so that after a duplicate name the dialog reopens with the text
    // already typed; Cancel leaves the list untouched.
    CAddEditServer add(0, this);
    for (;;) {
        if (add.DoModal() != kIdOk) return;
        if (!list_->Exists(add.name.c_str())) break;
        ShowWarning(Format("There is already a server entry %s.", add.name));
    }
    auto entry = std::make_unique<CServerEntry>(add.name.c_str());
    entry->address.Assign(add.address.c_str());
    entry->port = add.port;
    // Ownership of the entry passes to the list here, so entry must not be used afterwards.
    list_->Add(std::move(entry));
    Fill();
    SelectRow(entries_->count() - 1);
}

void CAddEditServerDialog::OnEdit() {
    const int row = SelectedRow();
    if (row < 0) return;
    const int index = entries_->item(row)->data(Qt::UserRole).toInt();
    CServerEntry* entry = list_->GetAt(index);
    if (entry == nullptr) return;
    CAddEditServer edit(1, this);
    edit.name = entry->name.GetCString();
    edit.address = entry->address.GetCString();
    edit.port = entry->port;
    if (edit.DoModal() != kIdOk) return;
    // The entry is changed in place and must hold the new values before SaveEntryAt is called. The
    // rows show only names, which an edit cannot change, so no refill is needed.
    entry->address.Assign(edit.address.c_str());
    entry->port = edit.port;
    list_->SaveEntryAt(index);
    SelectRow(row);
}

// ---------------------------------------------------------------- connection

CServerConnectDialog::CServerConnectDialog(CServerEntryList* list, QWidget* parent)
    : CHelpDialog(283, QStringLiteral("Server Connection"), parent), list_(list) {
    SetHelpTopic("Starting Ambrix Pro.html");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout();
    grid->addWidget(new QLabel(QStringLiteral("Ambrix Pro server:"), this), 0, 0);
    servers_ = Named(new QComboBox(this), kCtlServerCombo);
    servers_->setMinimumWidth(240);
    grid->addWidget(servers_, 0, 1);
    QPushButton* setup = Button(this, kCtlSetup, "&Setup...");
    grid->addWidget(setup, 0, 2);
    always_ = Named(new QCheckBox(QStringLiteral("Always connect to this server"), this), kCtlAlways);
    grid->addWidget(always_, 1, 1, 1, 2);
    layout->addLayout(grid);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* connectButton = Named(new QPushButton(QStringLiteral("Connect"), this), 1);
    connectButton->setDefault(true);
    buttons->addButton(connectButton, QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    QPushButton* help = Button(this, 9, "Help");
    buttons->addButton(help, QDialogButtonBox::HelpRole);
    layout->addWidget(buttons);
    connect(connectButton, &QPushButton::clicked, this, [this] { OnConnect(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] { ShowHelp(); });
    connect(setup, &QPushButton::clicked, this, [this] {
        CAddEditServerDialog dialog(list_, this);
        dialog.DoModal();
        // Refilled however the setup dialog ended, since its changes are already in the list; the
        // choice returns to the first server.
        Fill();
    });
}

void CServerConnectDialog::Fill() {
    servers_->clear();
    ForEachServer(*list_, [this](int32_t index, const QString& name) { servers_->addItem(name, index); });
    if (servers_->count() > 0) servers_->setCurrentIndex(0);
}

// With no server to choose the dialog stays open. Otherwise chosenIndex receives the list index
// for the caller to use, and the preference is saved only if the box was offered and ticked;
// without preferences the dialog still accepts.
void CServerConnectDialog::OnConnect() {
    alwaysConnect = always_->isChecked();
    if (servers_->currentIndex() < 0) return;
    chosenIndex = servers_->currentData().toInt();
    if (showAlwaysBox && alwaysConnect) {
        if (CGeneralPrefs* prefs = GetClientHost()->GetPrefs()) {
            prefs->options.ConnectLastServer = 1;
            prefs->options.Save();
        }
    }
    accept();
}

// The options are applied here, not in the constructor, so that a caller can set them on the
// finished object before showing it.
int CServerConnectDialog::DoModal() {
    if (list_ == nullptr) return 3;
    if (offerToAdd && list_->GetCount() == 0) {
        // No check for a duplicate name is needed, as this runs only on an empty list. Cancelling
        // goes on to the connection dialog with nothing to choose.
        CAddEditServer add(0, this);
        if (add.DoModal() == kIdOk) {
            auto entry = std::make_unique<CServerEntry>(add.name.c_str());
            entry->address.Assign(add.address.c_str());
            entry->port = add.port;
            list_->Add(std::move(entry));
            alwaysConnect = true;
        }
    }
    Fill();
    always_->setVisible(showAlwaysBox);
    // Set even when the box is hidden, because OnConnect reads alwaysConnect back from it; the
    // caller's value thus survives unchanged.
    always_->setChecked(alwaysConnect);
    return RunModal();
}
