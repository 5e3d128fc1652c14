// The "Local Options" sheet of the Tools menu: the options of this machine
// (CLocalOptions, general_prefs.h) on the page "General" (template 106):
// whether the client starts with the server connection dialog or connects
// to the last server, whether it then logs the last user on by itself
// (only offered while it connects to the last server), and whether more
// than one copy of the client may run. With a database open, a second page
// "Stylesheets" (CReportFontPrefsPage) chooses the default report style
// sheets of this machine; without one the sheet has the General page only.
// The options are edited in place; a
// sheet that ends any way but OK puts back what they were, and Cancel after
// a change asks first. The application stores them with its preferences.
// User-interface thread only.
#pragma once

#include <string>

#include "client/shell/framework/help_dialog.h"

class CDBDoc;
class CLocalOptions;
class QButtonGroup;
class QCheckBox;

namespace ax::client {
class CReportFontPrefsPage;
}

namespace ax::client {

class CMachineOptionsSheet : public CHelpDialog {
public:
    static constexpr int kGeneralPage = 106;
    static constexpr int kShowConnectionDialog = 1018;
    static constexpr int kConnectLastServer = 1020;
    static constexpr int kAutoLogin = 1019;
    static constexpr int kMultipleInstances = 1021;

    // The options are not owned; document: the open one, or none.
    explicit CMachineOptionsSheet(CLocalOptions* options, CDBDoc* document = nullptr, QWidget* parent = nullptr);
    ~CMachineOptionsSheet() override;

    // 1 (OK: the options keep their new values) or 2 (they are put back);
    // 3 without options.
    int DoModal();

protected:
    void accept() override;
    void reject() override;

private:
    void Build();
    // The pages' controls into the options.
    void Store();
    void UpdateAutoLogin();

    CLocalOptions* options_;
    CDBDoc* document_;
    std::string snapshot_;
    QButtonGroup* connect_ = nullptr;
    QCheckBox* autoLogin_ = nullptr;
    QCheckBox* multiple_ = nullptr;
    CReportFontPrefsPage* styles_ = nullptr;
};

// Runs the sheet over the application's preferences (the Tools menu command).
void RunLocalOptions(CDBDoc* document);

}  // namespace ax::client
