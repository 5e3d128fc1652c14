// What the rule dialogs share: the owner of a personal rule set, the rule
// list control (disabled rules grey, rules that failed their check red),
// the combo and user-tree fillers, the problem box and the question asked
// before changes are dropped, and the assignment controls that the
// auto-assignment list dialog (its default action) and the rule editor
// both carry. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QWidget>

#include "client/shell/controls/custom_list.h"

class CAXDropdownData;
class CAXLookup;
class CAXString;
class CAXStringList;
class CAdvDynamicArray;
class CDBDoc;
class CFilterRule;
class CFilterRuleList;
class CMultiUserComboBox;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ax::client {

class CRuleListCtrl;

// The person whose personal notification rules are edited (rule set kinds
// 3 and 4): the user's record id, the group whose e-mail templates the
// user may choose, and whether the user's filters are those of a customer.
struct RuleSetOwner {
    int32_t userId = 0;
    int32_t templateKind = 0;
    bool customerFilters = false;
};
// The owner values of a user as the lookup knows the user (zeros without one).
RuleSetOwner RuleSetOwnerOf(const CAXLookup* lookup, int32_t userId);

// A push button of the control id that is never the default.
QPushButton* RuleDialogButton(QWidget* parent, int id, const char* text);
// The OK (1, the default) and Cancel (2) row at the foot of the layout,
// wired to accept and reject.
void AddRuleOkCancel(QDialog* dialog, QBoxLayout* layout, QPushButton** ok, QPushButton** cancel);
// The "Rule Name:" (1629) and "Rule Filter:" (1022) lines at the head of a rule editor.
void AddRuleNameAndFilter(QWidget* dialog, QBoxLayout* layout, QLineEdit** name, QComboBox** filter);
// The Add (1004), Edit (1435), Delete (1436) and Activate (1437) row under a
// rule list, Activate before Delete with activateBeforeDelete.
void AddRuleListButtons(QWidget* group, QBoxLayout* layout, bool activateBeforeDelete, QPushButton** add,
                        QPushButton** edit, QPushButton** remove, QPushButton** activate);
// A double-click on a row runs edit when a row is selected; a change of the selection runs update.
void ConnectRuleListRows(QObject* context, CRuleListCtrl* rows, const std::function<void()>& edit,
                         const std::function<void()>& update);
// The columns "Rule Name" (45% of the list), "Filter" (20%) and the third
// one; without a third column "Filter" takes the rest.
void InsertRuleListColumns(CRuleListCtrl* rows, const char* third);
// Activate reads "Inactivate" for a selected active rule; Edit is enabled
// with a selection, Delete and Activate with a selection when editable, Add
// when editable. The selected row; -1 when none.
int UpdateRuleListButtons(CRuleListCtrl* rows, bool editable, QPushButton* add, QPushButton* edit,
                          QPushButton* remove, QPushButton* activate);
// The selected row's rule deleted from the list; the row, or -1 when no rule is selected.
int DeleteSelectedRule(CRuleListCtrl* rows, CFilterRuleList* list);
// The selected row's rule switched between active and inactive; the row, or -1 when no rule is selected.
int ToggleSelectedRule(CRuleListCtrl* rows);
// A dialog that only shows: OK hidden, Cancel reads "OK".
void ShowRuleDialogForViewing(QPushButton* ok, QPushButton* cancel);
// A new rule of the list's trigger, with filter 0.
void StartRuleOfList(CFilterRule& rule, const CFilterRuleList& list);
// OK in a rule editor once the rule holds the controls' values and has been
// checked: false after the problem box when the check failed; else true, and
// a new rule (owned) goes to the end of the list, which then owns it.
bool KeepCheckedRule(CDBDoc* document, bool passed, const CAXStringList& messages, CFilterRuleList* list,
                     CFilterRule* rule, bool* owned);
// Cancel in a rule editor once the rule holds the controls' values: close
// when the rule's wire form equals the snapshot; else the save question:
// Yes runs save, No puts a rule of the list back as the snapshot holds it
// and runs close.
void CloseRuleEditor(CFilterRule* rule, bool owned, const std::string& snapshot, const std::function<void()>& save,
                     const std::function<void()>& close);
// The text of a CAXString.
std::string RuleText(const CAXString& text);
// Empties the combo and fills it with the entries (id as item data); selects id when present, else the first.
void FillRuleCombo(QComboBox* combo, const CAXDropdownData& entries, int32_t id);
// The item data of the selected entry; 0 when nothing is selected.
int32_t RuleComboId(const QComboBox* combo);
// The tree of the project's users (and customers) with the ids ticked.
void FillRuleUsers(CMultiUserComboBox* tree, CAXLookup* lookup, const CAdvDynamicArray* ticked,
                   bool customers);
// The heading, then "\r\n\r\n * " before the first message and "\r\n * "
// before each further one, in an error box with term tokens replaced.
void ShowRuleProblems(CDBDoc* document, const char* heading, const CAXStringList& messages);
// An error box with term tokens replaced.
void ShowRuleError(CDBDoc* document, const char* text);
// The trigger's "Action: ..." line: the state's name for type 1 with a
// state, the rule set kind for type 8. False (text empty) when the state
// is missing from the workflow.
bool DescribeRuleListTrigger(CDBDoc* document, const CFilterRuleList& list, int32_t ruleSetKind,
                             std::string* text);

// A rule list: row n's item data is the 1-based list index of its rule;
// disabled rules are drawn grey, and rules whose valid flag is 0 red.
class CRuleListCtrl : public CCustomListCtrl {
public:
    explicit CRuleListCtrl(QWidget* parent = nullptr);
    void SetRuleList(const CFilterRuleList* list) { list_ = list; }
    // The rule of a row; null when none.
    CFilterRule* RuleOfRow(int row) const;

protected:
    void DrawItem(QPainter* painter, const QStyleOptionViewItem& option, int row) override;

private:
    const CFilterRuleList* list_ = nullptr;
};

// The assignment choices of an auto-assignment rule (action type 1):
// 1026 make unassigned (kind 1), 1027 the entered-by user (kind 2), 1021
// with 1025 found-by users (kind 3), 1023 with 2421 the last users of an
// event (kind 4), 1024 with 2781 the listed users (kind 5), and the assign
// event 2767 (2780 its label).
class CAssignActionControls : public QWidget {
public:
    explicit CAssignActionControls(QWidget* parent = nullptr);

    // The choices of the lookup; the assign events are those allowed in the state.
    void Fill(CAXLookup* lookup, int32_t stateId);
    // The controls from the rule's actions not flagged deleted and its assign event.
    void SetFromRule(const CFilterRule& rule);
    // The rule's actions and assign event from the controls.
    void GetIntoRule(CFilterRule& rule) const;
    // "Make it unassigned" ticked: the other choices cleared (the listed
    // users too with clearListed) and disabled, the assign event disabled;
    // clear: all enabled again.
    void ApplyUnassigned(bool clearListed);
    void SetReadOnly();

    // The list dialog's default action also clears the listed users when
    // "Make it unassigned" is ticked.
    bool clearsListed = false;
    QCheckBox* unassign = nullptr;
    QCheckBox* enteredBy = nullptr;
    QCheckBox* foundBy = nullptr;
    QComboBox* foundByChoice = nullptr;
    QCheckBox* lastOfEvent = nullptr;
    QComboBox* eventChoice = nullptr;
    QCheckBox* listed = nullptr;
    CMultiUserComboBox* users = nullptr;
    QLabel* assignEventLabel = nullptr;
    QComboBox* assignEvent = nullptr;

private:
    CAXLookup* lookup_ = nullptr;
};

}  // namespace ax::client
