// The activation warning: asked when a global person is among the people a
// list window activates or inactivates. A user who may administer global
// users chooses "Current Database" or "All Databases"; anyone else only
// confirms the change for the current database with "OK". User-interface
// thread only.
#pragma once

#include <string>

#include "client/shell/framework/help_dialog.h"

class QPushButton;

class CActivationWarningDialog : public CHelpDialog {
public:
    static constexpr int kTemplate = 445;
    static constexpr int kCurrentDatabase = 3;
    static constexpr int kAllDatabases = 4;

    CActivationWarningDialog(bool mayAdminister, bool activating, QWidget* parent = nullptr);

    // kIdOk (the result mode chosen) or kIdCancel (mode 0).
    int DoModal();
    // 0 cancelled; 1 activate or 2 inactivate in this database; 3 activate
    // or 4 inactivate in all databases.
    int ResultMode() const { return mode_; }
    const std::string& Message() const { return message_; }

private:
    void End(int mode);

    bool activating_;
    int mode_ = 2;
    std::string message_;
};
