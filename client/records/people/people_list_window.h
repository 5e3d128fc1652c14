// The list windows of a project's people: customers (kind 'cust', strip
// template 261) and users (kind 'user', template 142). Both are lists of the
// same person record and offer the same commands with their own rights,
// texts and numbers; a table of each kind's values (PeopleListKind) drives
// one window class. Beyond the base's four buttons the strip has "Add
// Global" (1033) and "Promote" (1034), and the customer strip "Search"
// (1032). Inactive people (row flag 0x4000) are drawn in grey.
//
// The commands: view, edit, delete, duplicate, transfer to the other list
// (request 32), activate and inactivate (request 33, with the activation
// warning when a global person is among the selection), promote to a global
// person and add global people. Every command is enabled by the logged-on
// user's rights; the server checks the same rights again on each request.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QPixmap>
#include <QStyledItemDelegate>

#include "client/shell/framework/list_window.h"
#include "client/records/people/simple_list_window.h"
#include "client/shell/framework/record_list_view.h"

class CAdvDynamicArray;
class CUser;

// Row flag of an inactive person.
constexpr uint32_t kRowFlagInactive = 0x4000;

// What distinguishes the customer list from the user list, beyond what
// every kind list has ("Customer" / "User" as name in texts; "customer" /
// "user" in questions).
struct PeopleListKind : SimpleListKind {
    int32_t transferRight, activationRight;
    // Direction of the transfer (request 32): 0 makes users, 1 customers.
    uint8_t transferMakesCustomers;
    const char* transferText;
    const char* transferPrompt;
    int promoteCommand;
    int addGlobalCommand;
    // The statistics columns whose values change with change kind 5.
    int32_t statisticsColumns[2];
};

// Opens record windows for the list window's selection (mode 0 add, 1 edit,
// 2 view): one selected row steps through every row from it, several
// through the selection; add passes extra (1: new display settings may be
// edited) and no ids.
void OpenFromList(CRecordToTrackBaseWindow& window, int mode, int32_t addExtra);
// The default action's mode (double click, Enter): 1 edit with the edit
// right when double clicks edit, else 2 view with the view right; 0 opens
// nothing.
int DefaultOpenMode(CDBDoc* document, int32_t editRight, int32_t viewRight);

const PeopleListKind& CustomerListKind();
const PeopleListKind& UserListKind();

// Whether some selected row is inactive and whether some is active (both
// false without list data or rows).
struct ActivationState {
    bool someInactive = false;
    bool someActive = false;
};

// Draws the rows of a list view as its list data gives them: selection
// colours, grey text where greyed(row) holds, one line with an ellipsis, the
// column's alignment, the focus rectangle.
class CGreyRowDelegate : public QStyledItemDelegate {
public:
    CGreyRowDelegate(CRecordListView* view, std::function<bool(int row)> greyed);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A cell whose picture is not null shows it in place of its text (row
    // and column 0-based).
    void SetCellPicture(std::function<QPixmap(int row, int column)> picture) { picture_ = std::move(picture); }

private:
    CRecordListView* view_;
    std::function<bool(int row)> greyed_;
    std::function<QPixmap(int row, int column)> picture_;
};

class CPeopleListView : public CSimpleListView {
public:
    static constexpr uint32_t kBitNameOrder = 0x20000000;
    static constexpr uint32_t kBitGroups = 0x2;

    explicit CPeopleListView(const PeopleListKind& kind);

    // "Customer Actions" / "User Actions": the kind list's, then Transfer,
    // Activate, Inactivate, Promote and Add Global.
    void OnBuildContextMenu(QMenu* menu) override;
    // A name-order change redraws a list showing names; a group change one
    // showing groups.
    void OnLookupChange(uint32_t changeBits) override;

    ActivationState GetActivationState() const;
    bool IsRowInactive(int row) const;
    // Whether a column of the field is shown.
    bool ShowsColumn(int32_t field) const;

private:
    const PeopleListKind& kind_;
};

class CPeopleListCtrlView : public CRecordToTrackBaseView {
public:
    static constexpr int kSearchButton = 1032;
    static constexpr int kAddGlobalButton = 1033;
    static constexpr int kPromoteButton = 1034;

    explicit CPeopleListCtrlView(const PeopleListKind& kind);
    CRecordListView* GetListView() override { return &list_; }
    void OnInitialUpdate() override;
    QPushButton* GetExtraButton(int id) const;

protected:
    bool BuildTemplate(int templateId, QSize* size) override;

private:
    const PeopleListKind& kind_;
    CPeopleListView list_;
    QPushButton* search_ = nullptr;
    QPushButton* addGlobal_ = nullptr;
    QPushButton* promote_ = nullptr;
};

class CPeopleListWindow : public CKindListWindow {
public:
    static constexpr int kCommandPromote = 30004;
    static constexpr int kCommandAddGlobal = 30005;

    explicit CPeopleListWindow(const PeopleListKind& kind);

    // The kind list's buttons, and Add Global, Promote and Search.
    void UpdateCommandButtons() override;
    // 30004 promote, 30005 add global, then the kind list's codes.
    int HandleCommand(int code, int argument) override;
    // The kind list's commands, and Transfer, Activate, Inactivate, Promote
    // and Add Global.
    bool OnCmdMsg(int id, ax::client::CCmdUI* ui) override;
    void OnChangeNotifications(CChangeNotificationList* notices) override;
    void UpdateMenus() override;

    // After the kind's question (No the default).
    void DeleteSelected() override;
    void TransferSelected();
    void ActivateSelected() { ChangeActivation(true); }
    void InactivateSelected() { ChangeActivation(false); }
    void PromoteSelected();
    void AddGlobal();
    // Customers only: the Find Customer dialog, then the chosen customer.
    void FindAndOpen();
    void OpenRecordById(int mode, int32_t id);
    // The status-bar prompt of a command, term tokens replaced; empty when
    // the window has none of its own.
    std::string GetMessageString(int id) const;

    bool MayAdministerGlobalUsers() const;
    // The prompt of a command that needs the right to administer global
    // users: the command's text, or, without the right, why it is greyed and
    // where that right is given.
    std::string GlobalCommandPrompt(const std::string& command) const;
    // Promote: one row selected, the person in the lookup, local and active.
    bool MayPromoteSelection() const;
    const PeopleListKind& Kind() const { return kind_; }
    CPeopleListCtrlView& Strip() override { return view_; }

protected:
    std::vector<int> KindMenuCommands() const override;

private:
    void ChangeActivation(bool activate);
    CUser* FindPerson(int32_t id) const;

    const PeopleListKind& kind_;
    CPeopleListCtrlView view_;
};

class CCustomerListWindow : public CPeopleListWindow {
public:
    CCustomerListWindow() : CPeopleListWindow(CustomerListKind()) {}
};

class CUserListWindow : public CPeopleListWindow {
public:
    CUserListWindow() : CPeopleListWindow(UserListKind()) {}
};
