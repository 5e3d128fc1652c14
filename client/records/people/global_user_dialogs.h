// The dialogs of global people (the directory's persons, shared by every
// project): "Add Global Users to Current Database" offers the directory's
// users (or customers) that the project does not have yet and adds the
// chosen ones; "Promote to Global User" turns one local person into a
// global one, new or an existing directory person. User-interface thread
// only.
#pragma once

#include <cstdint>

#include "client/shell/framework/help_dialog.h"

class CDBDoc;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
namespace ax::client {
struct PromoteUserChoice;
}

class CAddGlobalUsersDlg : public CHelpDialog {
public:
    static constexpr int kTemplate = 442;
    static constexpr int kList = 2722;

    // kind: 'cust' offers the directory's customers, anything else its users.
    CAddGlobalUsersDlg(CDBDoc* document, int32_t kind, QWidget* parent = nullptr);

    // kIdOk once the chosen people were added, kIdCancel otherwise.
    int DoModal();
    // Adds the selected rows; the dialog stays open with the server's
    // message when it refuses.
    void OnAdd();
    QTreeWidget* List() const { return list_; }

private:
    void Fill();
    void UpdateAdd();

    CDBDoc* document_;
    int32_t kind_;
    QTreeWidget* list_ = nullptr;
    QPushButton* add_ = nullptr;
};

class CPromoteUserDialog : public CHelpDialog {
public:
    static constexpr int kTemplate = 435;
    static constexpr int kUsername = 1629;
    static constexpr int kPromoteAs = 1023;

    CPromoteUserDialog(ax::client::PromoteUserChoice& choice, QWidget* parent = nullptr);

    // kIdOk with the choice's login name and chosen global id set.
    int DoModal();
    void OnOk();

private:
    ax::client::PromoteUserChoice& choice_;
    QLineEdit* username_ = nullptr;
    QComboBox* promoteAs_ = nullptr;
};
