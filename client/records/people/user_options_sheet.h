// The User Options sheet: the logged-on user's own display settings
// ("General": new-assignment notices, what a double-click opens, the order
// of names, the status column, grey closed %DFLP_L%, the relationship
// warning, what follows an add) and, on "Email", the user's own
// notification rules (with right 81) and the reason the user cannot be
// sent e-mail. The user's record is locked on the server while the
// sheet is open; another session's lock makes the sheet read only with a
// single "OK". A change is saved with the record and applied to the open
// windows; no change only lets the lock go. User-interface thread only.
#pragma once

#include <memory>
#include <string>

#include "client/shell/framework/help_dialog.h"

class CDBDoc;
class CUser;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
namespace ax::client {
class CRuleConfigSelEventSubDlg;
}

class CUserOptionsSheet : public CHelpDialog {
public:
    static constexpr int kGeneralPage = 286;
    static constexpr int kEmailPage = 287;
    static constexpr int kPlaySound = 1019;
    static constexpr int kShowDialog = 1021;
    static constexpr int kOpensEdit = 1018;
    static constexpr int kOpensView = 1020;
    static constexpr int kFirstLast = 1353;
    static constexpr int kLastFirst = 1354;
    static constexpr int kStatusOnly = 1410;
    static constexpr int kStatusAndAssignment = 1411;
    static constexpr int kGreyClosed = 1026;
    static constexpr int kWarnRelationships = 2124;
    static constexpr int kAfterAdd[3] = {1634, 1635, 1636};
    static constexpr int kEmailText = 1524;

    explicit CUserOptionsSheet(CDBDoc* document, QWidget* parent = nullptr);
    ~CUserOptionsSheet() override;

    // Runs the sheet; 3 without a document or without the user's record.
    int DoModal();
    bool IsReadOnly() const { return readOnly_; }
    ax::client::CRuleConfigSelEventSubDlg* NotifyRulesPanel() const { return notify_; }

private:
    void Build();
    void Load();
    // The controls into the copy's display settings (editable sheets only).
    void Store();
    bool Changed();
    void OnCancel();
    // OK with changes saves them here, so that a save that did not go keeps
    // the sheet open with them: the connection is checked first, and a lock
    // that went with a session made again since is taken again.
    void OnOk();
    bool TakeLockAgain();

    CDBDoc* document_;
    std::unique_ptr<CUser> copy_;
    // The change stamp read with the user's record; the save brings it back.
    int32_t stamp_ = 0;
    std::string snapshot_;
    bool readOnly_ = true;
    bool saved_ = false;
    // The document's count of resumed sessions when the lock was last taken.
    uint32_t resumed_ = 0;
    QCheckBox* playSound_ = nullptr;
    QCheckBox* showDialog_ = nullptr;
    QButtonGroup* doubleClick_ = nullptr;
    QButtonGroup* nameOrder_ = nullptr;
    QButtonGroup* status_ = nullptr;
    QCheckBox* greyClosed_ = nullptr;
    QCheckBox* warn_ = nullptr;
    QButtonGroup* afterAdd_ = nullptr;
    QLabel* emailText_ = nullptr;
    ax::client::CRuleConfigSelEventSubDlg* notify_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
