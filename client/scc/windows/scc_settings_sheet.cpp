/*
 * Builds the tabbed dialog that sets up source control: the provider, the login and project, the
 * project paths, the check-in template and the fix event. The pages edit one working
 * CSccLocalSettings held by the sheet, and a temporary controller tries the provider out on it.
 * Prepare() copies the document's settings, asks for the project lock and adds the pages that the
 * rights, the lock and the provider allow. Changing tabs stores the page being left before the
 * next one is filled. OK compares the working copy with a snapshot and saves it if it differs;
 * Cancel reads the earlier values back.
 */
#include "client/scc/windows/scc_settings_sheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/scc/controllers/nvscc_controller.h"
#include "client/scc/controllers/scc_controller_factory.h"
#include "client/scc/controllers/scc_module.h"
#include "client/scc/controllers/sccapi_controller.h"
#include "client/scc/controllers/scci_controller_base.h"
#include "client/scc/modules/scc_module_api.h"
#include "client/scc/settings/scc_local_settings.h"
#include "client/scc/settings/scc_provider.h"
#include "client/scc/settings/scci_result.h"
#include "client/scc/tools/sos_api.h"
#include "client/scc/windows/scc_defect_tab.h"
#include "client/scc/windows/scc_dialogs.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/edit_lock_across_resumption.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/widget_services.h"
#include "client/shell/framework/window_installation.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_string_list.h"
#include "model/defect_workflow.h"
#include "model/record_lock.h"
#include "model/scc_file.h"
#include "model/session_rights.h"
#include "model/workflow.h"

using namespace ax::client;

namespace {

constexpr int kHelpButton = 57670;
const char kHelpTopic[] = "Configure_SCC_user.html";
// These two rights only choose the warning on the user page. Which pages exist is decided by the
// configure rights that the sheet asks for.
constexpr int32_t kRightSccTabView = 102;
constexpr int32_t kRightSccWork = 104;

// Copies by length, so a NUL inside the text is kept. SheetAx() goes through c_str() and ends at
// the first one.
std::string SheetText(const CAXString& s) { return std::string(s.GetCString(), static_cast<size_t>(s.GetLength())); }
CAXString SheetAx(const QString& text) { return CAXString(ToAnsi(text).c_str()); }
QString SheetQt(const CAXString& s) { return FromAnsi(SheetText(s)); }

const char kUnknownProvider[] =
    "You are trying to use an unknown provider type. Please make sure that you have configured the SCC "
    "integration correctly.";

// Whether the client drives the provider through a module it loads.
bool NeedsProviderModule(int32_t type) {
    // The range test keeps a type that is not in the provider table from being asked for a module.
    return type != kSccSourceSafe && type != kSccSourceOffSite && type != kSccCvs && type >= 0 &&
           type < kSccProviderTypeCount;
}

// The provider's own text of a result, or the text of its code.
std::string ResultText(const SCCIResult& result, const CSccLocalSettings* settings) {
    return SheetText(SCCIResult::FormatForProvider(result, settings));
}

}  // namespace

const char ConfigureSCCISheet::kChangesMade[] = "Changes have been made.\r\nDo you want the changes to be saved?";
const char ConfigureSCCISheet::kSaveFailed[] =
    "The SCC integration settings could not be saved. Open Configure SCC Integration again to enter them once "
    "more.";
const char ConfigureSCCIUserPage::kCvsNote[] =
    "The \"Project working path\" should point to the local absolute path, where the CVS project you want to use "
    "is checked out.";
const char ConfigureSCCIUserPage::kCvsPasswordTwice[] =
    "You currently have the CVS password in both the connect string and the password field. The connection will "
    "probably fail if you do not remove it from one of those two places.";

// ====================================================================== page base

ConfigureSCCIPageBase::ConfigureSCCIPageBase(int templateId, const char* caption, ConfigureSCCISheet* sheet)
    : m_sheet(sheet), m_templateId(templateId), m_caption(caption) {
    // The template id doubles as the object name; Page() and AddPage() go by the same number
    // through TemplateId().
    setObjectName(QString::number(templateId));
}

// The sheet calls this before the next page's OnSetActive(), so that page already reads settings
// with these edits in them.
void ConfigureSCCIPageBase::OnKillActive() {
    SccWaitCursor wait;
    Apply();
}

// The settings pointer is null once the integration was switched off, and then the type reads as
// no provider.
int32_t ConfigureSCCIPageBase::ProviderType() const {
    return m_settings != nullptr ? m_settings->GetProviderType() : kSccNoProvider;
}

CDBDoc* ConfigureSCCIPageBase::Document() const { return m_sheet != nullptr ? m_sheet->Document() : nullptr; }

// Null without a sheet, and also when no controller could be made for the provider, so each caller
// tests the result.
CSCCIControllerBase* ConfigureSCCIPageBase::TemporaryController() const {
    return m_sheet != nullptr ? m_sheet->TemporaryController() : nullptr;
}

// ====================================================================== local page

ConfigureSCCILocalPage::ConfigureSCCILocalPage(ConfigureSCCISheet* sheet)
    : ConfigureSCCIPageBase(343, "Local Options", sheet) {
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Available Providers:"), this), 0, 0);
    m_providers = Named(new QListWidget(this), 2094);
    layout->addWidget(m_providers, 1, 0, 3, 1);
    m_makeCurrent = Named(new QPushButton(QStringLiteral("Make Current"), this), 2102);
    m_disable = Named(new QPushButton(QStringLiteral("Disable SCC Integration"), this), 2213);
    layout->addWidget(m_makeCurrent, 1, 1);
    layout->addWidget(m_disable, 2, 1);
    layout->addWidget(new QLabel(QStringLiteral("Current:"), this), 4, 0, 1, 2);
    m_current = Named(new QLineEdit(this), 1629);
    m_current->setReadOnly(true);
    layout->addWidget(m_current, 5, 0, 1, 2);
    layout->setRowStretch(3, 1);
    connect(m_makeCurrent, &QPushButton::clicked, this, [this] { OnMakeCurrent(); });
    connect(m_disable, &QPushButton::clicked, this, [this] { OnDisable(); });
}

void ConfigureSCCILocalPage::Fill() {
    SccWaitCursor wait;
    // Without working settings an empty object takes their place, so the installed providers are
    // still listed.
    CSccLocalSettings empty;
    CSccLocalSettings* settings = m_settings != nullptr ? m_settings : &empty;
    CAXStringList names;
    settings->ListProviders(names);
    m_providers->clear();
    // CAXStringList counts from 1, unlike the Qt widgets filled from it.
    for (int32_t i = 1; i <= names.GetCount(); ++i) m_providers->addItem(SheetQt(*names.GetAt(i)));
    // If nothing can be loaded, the current provider is shown as blank.
    m_current->setText(settings->Load(false) ? SheetQt(settings->GetProviderName()) : QString());
}

bool ConfigureSCCILocalPage::OnSetActive() {
    UpdateDisableButton();
    return true;
}

void ConfigureSCCILocalPage::UpdateDisableButton() {
    m_disable->setEnabled(m_settings != nullptr && m_settings->GetProviderType() != kSccNoProvider);
}

// Tests the chosen provider first and changes the settings only when it can be used: it has to be
// available here and, if it needs a module, that module has to pass CheckSccModule(). Every early
// return leaves the provider in use as it was.
void ConfigureSCCILocalPage::OnMakeCurrent() {
    SccWaitCursor wait;
    QListWidgetItem* item = m_providers->currentItem();
    if (m_sheet == nullptr || item == nullptr) return;
    const CAXString name = SheetAx(item->text());
    const int32_t type = SccProviderTypeFromName(name);
    if (!IsSccProviderAvailable(type)) {
        // SourceSafe's automation server exists only on Windows.
        ShowMessage(kSccProviderNotAvailable, kMbOk | kMbIconWarning);
        return;
    }
    // A provider module that cannot be used is said at once, not when a defect opens.
    if (NeedsProviderModule(type)) {
        std::string why;
        if (!CheckSccModule(SheetText(CSccLocalSettings().FindProviderModule(name)), &why)) {
            ShowMessage("The provider " + SheetText(name) + " cannot be made current. " + why, kMbOk | kMbIconWarning);
            return;
        }
    }
    // Read before the selection, which changes the type; afterwards there would be nothing to
    // compare with.
    const int32_t before = m_settings != nullptr ? m_settings->GetProviderType() : kSccNoProvider;
    const bool selected = m_settings != nullptr && m_settings->SelectProviderByName(name, false);
    // Clears only on a move from one provider to a different one. Choosing the current provider
    // again, or a first one after none, keeps the project and login.
    if (selected && before != kSccNoProvider && type != before) {
        // The project, location and login of the provider before mean
        // nothing to this one, and its password is not this one's to show.
        m_settings->SetProjectName(CAXString());
        // The location and login belong to the user settings, so they are touched only once those
        // are attached.
        if (m_settings->AttachUserSettings()) {
            m_settings->SetSccProjectLocation(CAXString());
            m_settings->SetSccUserName(CAXString());
            m_settings->SetSccPassword(CAXString());
        }
    }
    if (selected || m_settings == nullptr) {
        // Gives the sheet a controller of the new type, adds the pages that now apply and
        // activates the visible page again.
        m_sheet->CreateController(type, false);
    } else if (type != m_settings->GetProviderType()) {
        // Shown only if the type really was to change; a failed attempt to select the current
        // provider again says nothing.
        ShowMessage("Unable to change provider type. Ensure that the new provider is installed and configured "
                    "properly.",
                    kMbOk);
    }
    if (m_sheet->ControllerCreated() && m_settings != nullptr) m_current->setText(SheetQt(m_settings->GetProviderName()));
    UpdateDisableButton();
}

// Unlike the other edits on this sheet, this one is saved at once and not on OK. That is why
// Cancel is switched off with it: there is no way back from here.
void ConfigureSCCILocalPage::OnDisable() {
    const int answer = ShowMessage(
        "If you disable SCC integration, there will not be a \"current\" SCC provider.\r\nAmbrix Pro will not be "
        "able to interact with any SCC application on this computer.\r\n\r\nAre you sure you want to disable SCC "
        "integration?",
        kMbYesNo | kMbIconQuestion);
    if (answer != kIdYes || m_sheet == nullptr) return;
    m_current->clear();
    // Takes away the pages that need a provider or a controller and disables Cancel, which also
    // stops reject().
    m_sheet->CreateController(kSccNoProvider, true);
    if (CSccLocalSettings* settings = m_sheet->WorkingSettings()) {
        settings->SelectProvider(kSccNoProvider, true);
        // Only the machine's choice changes: the project's part needs the lock.
        settings->KeepProjectPartUnchanged();
        if (!settings->SaveAll()) ShowMessage(ConfigureSCCISheet::kSaveFailed, kMbOk | kMbIconWarning);
    }
    m_disable->setEnabled(false);
    // With the working settings gone, IsChanged() is false, so a later OK releases the lock and
    // closes without a second save.
    m_sheet->DropWorkingSettings();
}

// ====================================================================== user page

ConfigureSCCIUserPage::ConfigureSCCIUserPage(ConfigureSCCISheet* sheet)
    : ConfigureSCCIPageBase(344, "User Options", sheet) {
    auto* layout = new QGridLayout(this);
    m_serverLabel = Named(new QLabel(QStringLiteral("Server:"), this), 2202);
    m_server = Named(new QLineEdit(this), 2201);
    m_portLabel = Named(new QLabel(QStringLiteral("Port:"), this), 2203);
    m_port = Named(new QLineEdit(this), 1018);
    layout->addWidget(m_serverLabel, 0, 0);
    layout->addWidget(m_server, 0, 1);
    layout->addWidget(m_portLabel, 1, 0);
    layout->addWidget(m_port, 1, 1);
    m_databaseLabel = Named(new QLabel(QStringLiteral("Project Database:"), this), 2174);
    m_database = Named(new QLineEdit(this), 1629);
    m_database->setReadOnly(true);
    m_projects = Named(new QComboBox(this), 1022);
    m_browse = Named(new QPushButton(QStringLiteral("Browse..."), this), 1008);
    layout->addWidget(m_databaseLabel, 2, 0);
    layout->addWidget(m_database, 2, 1);
    layout->addWidget(m_projects, 3, 1);
    layout->addWidget(m_browse, 0, 2);
    m_group = Named(new QGroupBox(QStringLiteral("User login information for SCC application"), this), 2112);
    auto* login = new QGridLayout(m_group);
    m_userLabel = Named(new QLabel(QStringLiteral("SCC Username:"), m_group), 2098);
    m_user = Named(new QLineEdit(m_group), 2100);
    m_passwordLabel = Named(new QLabel(QStringLiteral("SCC Password:"), m_group), 2099);
    m_password = Named(new QLineEdit(m_group), 2101);
    m_password->setEchoMode(QLineEdit::Password);
    m_validate = Named(new QPushButton(QStringLiteral("Validate Connection"), m_group), 1435);
    login->addWidget(m_userLabel, 0, 0);
    login->addWidget(m_user, 0, 1);
    login->addWidget(m_passwordLabel, 1, 0);
    login->addWidget(m_password, 1, 1);
    login->addWidget(m_validate, 2, 1, Qt::AlignRight);
    layout->addWidget(m_group, 4, 0, 1, 3);
    m_rightsWarning = Named(new QLabel(this), 2165);
    m_rightsWarning->setWordWrap(true);
    m_rightsWarning->hide();
    layout->addWidget(m_rightsWarning, 5, 0, 1, 3);
    m_cvsNote = Named(new QLabel(QString::fromLatin1(kCvsNote), this), 2207);
    m_cvsNote->setWordWrap(true);
    layout->addWidget(m_cvsNote, 6, 0, 1, 3);
    layout->setRowStretch(7, 1);
    layout->setColumnStretch(1, 1);
    // These rows belong to certain providers only. They stay hidden until Relayout() knows the
    // type, and Relayout() does nothing without a controller.
    for (QWidget* w : std::initializer_list<QWidget*>{m_serverLabel, m_server, m_portLabel, m_port, m_projects})
        w->hide();
    connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(m_validate, &QPushButton::clicked, this, [this] { OnValidate(); });
    // A changed login logs in afresh at the next validation.
    auto closeProject = [this] {
        if (CSCCIControllerBase* controller = TemporaryController()) controller->CloseProject(nullptr);
    };
    // textEdited comes from typing only, not from setText(), so filling the fields in
    // OnSetActive() does not close the project.
    connect(m_user, &QLineEdit::textEdited, this, closeProject);
    connect(m_password, &QLineEdit::textEdited, this, closeProject);
    // The limits of the provider type configured when the page opens.
    const int32_t type = sheet != nullptr && sheet->WorkingSettings() != nullptr
                             ? sheet->WorkingSettings()->GetProviderType()
                             : kSccNoProvider;
    const uint16_t limit = GetSccUserFieldLimit(type);
    // A limit of 0 leaves the fields at Qt's own maximum.
    if (limit > 0) {
        m_user->setMaxLength(limit);
        m_password->setMaxLength(limit);
    }
}

// Nothing to do when the page is added: OnSetActive() fills the fields each time the page is
// shown, as the provider may have changed in between.
void ConfigureSCCIUserPage::Fill() {}

// Asks the server for its databases with the login as typed, not as stored, so the fields have to
// be filled before this is called.
void ConfigureSCCIUserPage::FillProjectList() {
    m_projects->clear();
    const std::string server = ToAnsi(m_server->text());
    const std::string port = ToAnsi(m_port->text());
    // Both parts are needed for the address: "srv" and "8080" make "srv:8080". With one missing
    // the list just stays empty.
    if (server.empty() || port.empty()) return;
    CAXSosApi sos(CAXString((server + ":" + port).c_str()), CAXString(), CAXString(port.c_str()),
                  SheetAx(m_user->text()), SheetAx(m_password->text()));
    CAXStringList databases;
    sos.GetDatabases(CAXString((server + ":" + port).c_str()), databases, nullptr);
    for (int32_t i = 1; i <= databases.GetCount(); ++i) m_projects->addItem(SheetQt(*databases.GetAt(i)));
}

// Returning false makes the sheet go back to the tab it came from, so without user settings this
// page never becomes the active one.
bool ConfigureSCCIUserPage::OnSetActive() {
    if (m_settings == nullptr || !m_settings->AttachUserSettings()) return false;
    const int32_t type = ProviderType();
    m_user->setText(SheetQt(m_settings->GetSccUserName()));
    m_password->setText(SheetQt(m_settings->GetSccPassword()));
    switch (type) {
        case kSccSourceOffSite: {
            const std::string project = SheetText(m_settings->GetProjectName());
            const size_t colon = project.find(':');
            // The stored project is "server:port", cut at the first colon: "srv:8080" gives "srv"
            // and "8080". A text without a colon, or with one in front as in ":8080", leaves both
            // fields empty.
            const bool split = colon != std::string::npos && colon > 0;
            m_server->setText(split ? FromAnsi(project.substr(0, colon)) : QString());
            m_port->setText(split ? FromAnsi(project.substr(colon + 1)) : QString());
            FillProjectList();
            // findText() gives -1 for a database that is not in the list, and the box then shows
            // no choice.
            m_projects->setCurrentIndex(m_projects->findText(SheetQt(m_settings->GetSccProjectLocation())));
            break;
        }
        case kSccPvcs: {
            const std::string location = SheetText(m_settings->GetProjectLocationDisplay());
            const std::string path = SheetText(m_settings->GetProjectDisplayPath());
            // For display only, and only when both parts are known. StoreFields() does not read
            // this field back for PVCS.
            m_database->setText(!location.empty() && !path.empty() ? FromAnsi(location + "\\" + path) : QString());
            break;
        }
        case kSccCvs:
            // For CVS the project name holds the local working path and the location holds the
            // connection string, so the server field shows a path here.
            m_server->setText(SheetQt(m_settings->GetProjectName()));
            m_database->setText(SheetQt(m_settings->GetSccProjectLocation()));
            break;
        case kSccComponentRcs:
            m_database->setText(SheetQt(m_settings->GetSccProjectLocation()));
            // This provider has no login. StoreFields() writes both values as empty too, so one
            // left from before does not linger.
            m_user->clear();
            m_password->clear();
            break;
        default: m_database->setText(SheetQt(m_settings->GetSccProjectLocation())); break;
    }
    Relayout();
    const CSecurity* rights = Document() != nullptr ? Document()->GetSecurity() : nullptr;
    // The missing view right is reported first, since without it the right to work with files does
    // not matter. The warning blocks nothing on the page.
    const bool view = rights != nullptr && rights->HasRight(kRightSccTabView);
    const bool work = rights != nullptr && rights->HasRight(kRightSccWork);
    if (!view || !work) {
        m_rightsWarning->setText(QString::fromLatin1(
            !view ? "Your Ambrix user does not have security access to see SCC information in any defect record."
                  : "Your Ambrix user has security access to view SCC information, but does not have security "
                    "access to perform SCC operations."));
        m_rightsWarning->setEnabled(true);
        m_rightsWarning->show();
    } else {
        m_rightsWarning->hide();
    }
    return true;
}

// Shows the rows that fit the provider. Without a controller the layout stays as it was, because
// the Perforce case has to ask the controller's module.
void ConfigureSCCIUserPage::Relayout() {
    CSCCIControllerBase* controller = TemporaryController();
    if (controller == nullptr) return;
    const int32_t type = ProviderType();
    const bool cvs = type == kSccCvs;
    const bool sos = type == kSccSourceOffSite;
    // Layout B (no login) for ComponentSoftware RCS, StarTeam and ClearCase;
    // Perforce shows its user only when the module reports its own errors.
    bool perforceUser = false;
    // Without the capability, or with a controller of another class, the Perforce user stays
    // hidden and Browse is disabled.
    if (type == kSccPerforce)
        if (auto* api = dynamic_cast<CSCCIMasterController_SCCAPI*>(controller))
            perforceUser = api->Detail().HasCapability(kSccCapPerforceErrors);
    const bool noLogin = type == kSccComponentRcs || type == kSccStarTeam || type == kSccClearCase;
    // CVS gets a password but no user row. Perforce with the capability gets a user row but no
    // password. PVCS gets both, and StarTeam gets neither.
    const bool showUser = !noLogin && !cvs && (type != kSccPerforce || perforceUser);
    const bool showPassword = !noLogin && type != kSccPerforce;
    m_serverLabel->setVisible(sos || cvs);
    m_server->setVisible(sos || cvs);
    m_portLabel->setVisible(sos);
    m_port->setVisible(sos);
    m_projects->setVisible(sos);
    m_database->setVisible(!sos);
    m_serverLabel->setText(QString::fromLatin1(cvs ? "Project working path:" : "Server:"));
    m_databaseLabel->setText(QString::fromLatin1(cvs ? "Repository connection string: " : "Project Database:"));
    // Only the CVS connection string is typed; other locations come from Browse.
    m_database->setReadOnly(!cvs);
    m_database->setEnabled(cvs);
    m_browse->setEnabled(type != kSccPerforce || perforceUser);
    m_userLabel->setVisible(showUser);
    m_user->setVisible(showUser);
    // The Perforce user can be seen but not typed; it is filled from what Browse returns.
    m_user->setEnabled(type != kSccPerforce);
    m_passwordLabel->setVisible(showPassword);
    m_password->setVisible(showPassword);
    m_cvsNote->setVisible(cvs);
    // The constructor installed a QGridLayout, which this cast relies on.
    auto* layout = static_cast<QGridLayout*>(this->layout());
    // CVS: Browse beside the working path; every other type: beside the project database.
    layout->removeWidget(m_browse);
    // SourceOffSite also takes row 0, beside the server, because its project database row is
    // hidden. Taking the button out first keeps it from sitting in two cells of the grid.
    layout->addWidget(m_browse, cvs || sos ? 0 : 2, 2);
    layout->activate();
}

// Warns once per page object and changes nothing, so the caller goes on to store the fields either
// way.
void ConfigureSCCIUserPage::CheckCvsPassword() {
    if (ProviderType() != kSccCvs || m_cvsWarned) return;
    std::string root = ToAnsi(m_database->text());
    // Only the part before "@" counts, as the path after the host brings colons of its own.
    // ":pserver:user:pw@host:/cvs" is cut to ":pserver:user:pw", whose three colons mean a
    // password; ":pserver:user@host:/cvs" leaves two, and no warning.
    const size_t at = root.find('@');
    if (at != std::string::npos) root.resize(at);
    if (std::count(root.begin(), root.end(), ':') == 3 && !m_password->text().isEmpty()) {
        ShowMessage(kCvsPasswordTwice, kMbOk);
        m_cvsWarned = true;
    }
}

// The counterpart of OnSetActive(): each type has to write the same settings that it shows there.
// A change to one switch needs the matching change in the other.
void ConfigureSCCIUserPage::StoreFields() {
    if (m_settings == nullptr) return;
    const CAXString user = SheetAx(m_user->text());
    const CAXString password = SheetAx(m_password->text());
    switch (ProviderType()) {
        case kSccSourceOffSite:
            // The colon is written even when both fields are empty. OnSetActive() reads the
            // resulting ":" as no server and no port.
            m_settings->SetProjectName(SheetAx(m_server->text() + QLatin1Char(':') + m_port->text()));
            // Index -1 means that no database is chosen, which is stored as an empty location.
            m_settings->SetSccProjectLocation(m_projects->currentIndex() >= 0 ? SheetAx(m_projects->currentText())
                                                                              : CAXString());
            m_settings->SetSccUserName(user);
            m_settings->SetSccPassword(password);
            break;
        case kSccPvcs:
            // The project and location of PVCS come from Browse alone, so only the login is stored
            // here.
            m_settings->SetSccUserName(user);
            m_settings->SetSccPassword(password);
            break;
        case kSccComponentRcs:
            m_settings->SetSccProjectLocation(SheetAx(m_database->text()));
            m_settings->SetSccUserName(CAXString());
            m_settings->SetSccPassword(CAXString());
            break;
        case kSccCvs:
            // A blank at either end would become part of the path or connection string, so both
            // are trimmed.
            m_settings->SetProjectName(SheetAx(m_server->text().trimmed()));
            m_settings->SetSccProjectLocation(SheetAx(m_database->text().trimmed()));
            m_settings->SetSccUserName(user);
            m_settings->SetSccPassword(password);
            break;
        default:
            m_settings->SetSccProjectLocation(SheetAx(m_database->text()));
            m_settings->SetSccUserName(user);
            m_settings->SetSccPassword(password);
            break;
    }
}

void ConfigureSCCIUserPage::Apply() {
    CheckCvsPassword();
    StoreFields();
}

void ConfigureSCCIUserPage::RememberFirstValues() {
    // Only the first call records anything; later ones keep the values from before the first
    // validation or browse.
    if (m_remembered || m_settings == nullptr) return;
    m_remembered = true;
    m_firstProject = m_settings->GetProjectName();
    m_firstLocation = m_settings->GetSccProjectLocation();
    m_firstUser = m_settings->GetSccUserName();
    m_firstPassword = m_settings->GetSccPassword();
}

// Logs in with the fields as they stand now. They go into the working settings, the temporary
// controller drops its session, and opening the project then shows whether the login works.
bool ConfigureSCCIUserPage::OnValidate() {
    SccWaitCursor wait;
    CheckCvsPassword();
    SCCIResult result;
    // Set beforehand so that the failure text has a code to go by when there is no controller to
    // fill the result in.
    SCCIResult::SetResultCode(&result, 110);
    bool succeeded = false;
    if (m_settings == nullptr) {
        SCCIResult::SetResultCode(&result, 6);
    } else {
        RememberFirstValues();
        if (ProviderType() >= kSccProviderTypeCount) {
            ShowMessage(kUnknownProvider, kMbOk);
            return false;
        }
        // The controller works on these same settings, so the fields have to be stored before it
        // opens the project.
        StoreFields();
        if (CSCCIControllerBase* controller = TemporaryController()) {
            // Without both calls a project still open from an earlier login could answer for the
            // new one.
            controller->CloseProject(nullptr);
            controller->UninitializeProvider(nullptr);
            succeeded = controller->OpenProject(this, &result);
        }
    }
    if (succeeded) {
        ShowMessage("Your username and password have been validated!", kMbOk | kMbIconInformation);
        return true;
    }
    const std::string text = ResultText(result, m_settings);
    if (!text.empty()) ShowMessage(text, kMbOk | kMbIconWarning);
    return false;
}

// What Browse does depends on the provider: a file, a folder, a list of databases or the
// provider's own dialog. Whatever it finds goes into the field or the working settings only, and
// is saved with OK.
void ConfigureSCCIUserPage::OnBrowse() {
    const int32_t type = ProviderType();
    if (type >= kSccProviderTypeCount) {
        ShowMessage(kUnknownProvider, kMbOk);
        return;
    }
    if (m_settings == nullptr) return;
    CSCCIControllerBase* controller = TemporaryController();
    SCCIResult result;
    switch (type) {
        case kSccSourceSafe: {
            FileChoice choice;
            choice.title = "Locate SourceSafe database";
            choice.filters = {{"SourceSafe Database (*.ini)", "*.ini"}, {"All Files (*.*)", "*.*"}};
            std::vector<std::string> chosen;
            // Only the field changes here; the path reaches the settings with the next
            // StoreFields().
            if (ClientServices().files->ChooseToOpen(choice, &chosen) && !chosen.empty())
                m_database->setText(FromAnsi(chosen.front()));
            return;
        }
        case kSccSourceOffSite: {
            RememberFirstValues();
            // Server and port go into the settings first, because the prompt takes no address of
            // its own and its five strings are passed in empty. Their values are not used
            // afterwards either: the user picks from the list that opens.
            m_settings->SetProjectName(SheetAx(m_server->text() + QLatin1Char(':') + m_port->text()));
            CAXString none1, none2, none3, none4, none5;
            if (controller != nullptr &&
                controller->PromptUserForProjectData(this, none1, none2, none3, none4, none5, &result)) {
                FillProjectList();
                m_projects->showPopup();
            } else {
                // The message carried by the result comes first; the text for its code is used
                // only if there is none.
                std::string text = SheetText(result.m_message);
                if (text.empty()) text = ResultText(result, m_settings);
                if (!text.empty()) ShowMessage(text, kMbOk);
            }
            return;
        }
        case kSccCvs: {
            FileChoice choice;
            choice.folder = true;
            std::vector<std::string> chosen;
            // A cancelled chooser and an empty choice both leave the working path as it is.
            if (!ClientServices().files->ChooseToOpen(choice, &chosen) || chosen.empty() || chosen.front().empty())
                return;
            m_settings->SetProjectName(CAXString(chosen.front().c_str()));
            m_server->setText(SheetQt(m_settings->GetProjectName()));
            return;
        }
        case kSccWexmoor: {
            if (controller == nullptr) return;
            if (!controller->InitializeProvider(&result)) {
                SCCIResult::ShowMessage(result, m_settings);
                return;
            }
            // The login as typed is stored first, so the prompt starts from it and not from the
            // last one saved.
            m_settings->SetSccUserName(SheetAx(m_user->text()));
            m_settings->SetSccPassword(SheetAx(m_password->text()));
            CAXString user = m_settings->GetSccUserName(), password = m_settings->GetSccPassword();
            CAXString project = m_settings->GetProjectName(), location = m_settings->GetSccProjectLocation();
            CAXString unused;
            // All four strings go in with the present values and come back with the chosen ones.
            // If the prompt is cancelled, they are thrown away.
            if (controller->PromptUserForProjectData(this, user, password, project, location, unused, &result)) {
                m_settings->SetSccUserName(user);
                m_settings->SetSccPassword(password);
                m_settings->SetProjectName(project);
                m_settings->SetSccProjectLocation(location);
                m_user->setText(SheetQt(user));
                m_password->setText(SheetQt(password));
                m_database->setText(SheetQt(m_settings->GetSccProjectLocation()));
                // Tells the project paths page that its tree belongs to another project and has to
                // be read again.
                m_sheet->SetProjectChanged(true);
            }
            return;
        }
        default: {
            if (controller == nullptr) return;
            if (!controller->InitializeProvider(&result)) {
                SCCIResult::ShowMessage(result, m_settings);
                return;
            }
            CAXString user, password, project, localPath, auxiliary;
            if (!controller->PromptUserForProjectData(this, user, password, project, localPath, auxiliary, &result))
                return;
            m_settings->SetProjectName(project);
            // Only these two take the user name from the prompt. For the others the one typed on
            // the page stays.
            if (type == kSccStarTeam || type == kSccPerforce) {
                m_settings->SetSccUserName(user);
                m_user->setText(SheetQt(user));
            }
            // The location comes from a different output of the prompt for each group of
            // providers. A type in neither group keeps the location it had.
            if (type == kSccStarTeam || type == kSccPvcs || type == kSccComponentRcs)
                m_settings->SetSccProjectLocation(auxiliary);
            else if (type == kSccClearCase || type == kSccPerforce)
                m_settings->SetSccProjectLocation(localPath);
            m_database->setText(SheetQt(m_settings->GetSccProjectLocation()));
            m_sheet->SetProjectChanged(true);
            return;
        }
    }
}

// ====================================================================== project paths page

class ConfigureSCCIDBPage::TreeAdapter : public SccTreeWidgetControl {
public:
    using SccTreeWidgetControl::SccTreeWidgetControl;
};

namespace {
// Lets the tree controller fill a Qt combo box through the SccComboBox interface. It only borrows
// the widget, which has to outlive it.
class BranchCombo : public SccComboBox {
public:
    explicit BranchCombo(QComboBox* combo) : combo_(combo) {}
    void AddString(const CAXString& text) override { combo_->addItem(SheetQt(text)); }

private:
    QComboBox* combo_;
};
}  // namespace

ConfigureSCCIDBPage::ConfigureSCCIDBPage(ConfigureSCCISheet* sheet)
    : ConfigureSCCIPageBase(345, "Project Paths", sheet) {
    // Columns of their own, so that the hidden branch row leaves no gap.
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout();
    m_branchLabel = Named(new QLabel(QStringLiteral("Branch:"), this), 2413);
    m_branches = Named(new QComboBox(this), 1023);
    left->addWidget(m_branchLabel);
    left->addWidget(m_branches);
    left->addWidget(new QLabel(QStringLiteral("Project Tree:"), this));
    m_tree = Named(new QTreeWidget(this), 2096);
    m_tree->setHeaderHidden(true);
    m_message = Named(new QLabel(this), 2142);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->hide();
    left->addWidget(m_tree, 1);
    left->addWidget(m_message, 1);
    auto* buttons = new QVBoxLayout();
    m_add = Named(new QPushButton(QStringLiteral("Add >>"), this), 2101);
    m_remove = Named(new QPushButton(QStringLiteral("<< Remove"), this), 2102);
    buttons->addStretch(1);
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    auto* right = new QVBoxLayout();
    right->addWidget(new QLabel(QStringLiteral("Selected Paths :"), this));
    m_paths = Named(new QListWidget(this), 2097);
    // The list sorts itself, so Apply() stores the paths in sorted order and not in the order they
    // were added.
    m_paths->setSortingEnabled(true);
    m_paths->setSelectionMode(QAbstractItemView::ExtendedSelection);
    right->addWidget(m_paths, 1);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
    layout->addLayout(right, 1);
    // Made after the tree it wraps. The controllers fill the tree through this adapter and never
    // see the Qt widget.
    m_adapter = std::make_unique<TreeAdapter>(m_tree);
    connect(m_add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(m_branches, &QComboBox::activated, this, [this] { OnBranchSelected(); });
    // Folders are read when they are opened, not all at the start. The null result means that an
    // error here shows nothing.
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        CSCCIControllerBase* controller = TemporaryController();
        CSourceTreeControllerBase* trees = controller != nullptr ? controller->GetTreeController() : nullptr;
        if (trees == nullptr) return;
        SccWaitCursor wait;
        trees->PopulateLeaves(m_adapter.get(), SccTreeWidgetControl::Handle(item), nullptr);
    });
}

// Defined here because TreeAdapter is only complete in this source, and the unique_ptr needs the
// whole type to delete it.
ConfigureSCCIDBPage::~ConfigureSCCIDBPage() = default;

void ConfigureSCCIDBPage::Relayout() {
    const bool own = ProviderType() == kSccWexmoor;
    m_branchLabel->setVisible(own);
    m_branches->setVisible(own);
    layout()->activate();
}

void ConfigureSCCIDBPage::ShowEmptyMessage(const SCCIResult& result) {
    m_tree->setEnabled(false);
    m_paths->setEnabled(false);
    // Makes the next visit to the page read the tree again instead of keeping the message.
    m_populated = false;
    std::string text = ResultText(result, m_settings);
    if (text.empty() && m_settings != nullptr) {
        // Used only when the result has no text of its own. The placeholder is replaced by hand
        // with the location shown to the user.
        text = "No files or paths found for the project %s, which you currently have configured.";
        text.replace(text.find("%s"), 2, SheetText(m_settings->GetProjectLocationDisplay()));
    }
    m_message->setText(FromAnsi(text));
    // The message takes the tree's place.
    m_tree->hide();
    m_message->show();
}

// Returns true on every path, so the tab can always be opened. A project that does not open leaves
// m_listFilled as it was, and with it the stored paths.
bool ConfigureSCCIDBPage::OnSetActive() {
    if (m_settings == nullptr || !m_settings->AttachDatabaseOptions()) return true;
    CSCCIControllerBase* controller = TemporaryController();
    SCCIResult result;
    const int32_t type = ProviderType();
    if (controller == nullptr) return true;
    SccWaitCursor wait;
    // A first attempt, made before anything is cleared, so a failure leaves the tree and the list
    // as they were. Only SourceOffSite explains it on the page.
    if (!controller->OpenProject(this, &result)) {
        if (type == kSccSourceOffSite) ShowEmptyMessage(result);
        return true;
    }
    if (m_sheet->ControllerCreated()) Relayout();
    // A tree that is already filled for the same project is kept, and so are the paths added or
    // removed but not saved yet.
    if (!m_sheet->ProjectChanged() && m_populated) return true;
    m_tree->clear();
    m_paths->clear();
    if (m_sheet->ProjectChanged()) {
        // The open session still belongs to the project before. It is ended here so that the
        // OpenProject() below starts on the new one, and the flag is cleared so that this happens
        // once.
        controller->CloseProject(nullptr);
        controller->UninitializeProvider(nullptr);
        m_sheet->SetProjectChanged(false);
    }
    if (controller->OpenProject(this, &result)) {
        m_tree->setEnabled(true);
        m_paths->setEnabled(true);
        m_message->hide();
        m_tree->show();
        if (CSourceTreeControllerBase* trees = controller->GetTreeController()) {
            if (type == kSccWexmoor) {
                m_branches->clear();
                BranchCombo combo(m_branches);
                if (auto* own = dynamic_cast<CSourceTreeController_NVSccApi*>(trees))
                    m_populated = own->PopulateBranches(&combo, &result);
                // A single branch is chosen for the user. setCurrentIndex() does not emit
                // activated, so the handler is called directly.
                if (m_branches->count() == 1) {
                    m_branches->setCurrentIndex(0);
                    OnBranchSelected();
                }
            } else if (type == kSccSourceSafe || type == kSccPerforce) {
                // These two have one visible root, "$" or "//", and the first level goes below it.
                // The other types put their folders straight at the top of the tree.
                const CAXString root(type == kSccSourceSafe ? "$" : "//");
                trees->SetRoot(root);
                const SccTreeItem top = m_adapter->InsertItem(root, kSccTreeTop);
                m_populated = trees->PopulateLeaves(m_adapter.get(), top, &result);
            } else {
                if (type == kSccPvcs) trees->SetRoot(m_settings->GetProjectDisplayPath());
                if (type == kSccCvs) trees->SetRoot(m_settings->GetProjectName());
                m_populated = trees->PopulateLeaves(m_adapter.get(), kSccTreeTop, &result);
            }
        }
        bool capabilityBit = false;
        if (auto* api = dynamic_cast<CSCCIMasterController_SCCAPI*>(controller))
            capabilityBit = api->Detail().HasCapability(kSccCapPerforceErrors);
        // The provider with branches is left out, as its tree stays empty until a branch is
        // chosen.
        if (m_tree->topLevelItemCount() == 0 && type != kSccWexmoor) {
            ShowEmptyMessage(result);
        } else if (type == kSccPerforce && result.m_code != 0 && capabilityBit) {
            // The root "//" is in the tree even when reading below it failed, so the count above
            // does not catch this case and the result code has to.
            m_tree->clear();
            ShowEmptyMessage(result);
        }
        // The chosen paths come from the settings and not from the provider, so they are listed
        // even when the tree is empty.
        if (const SCCIProjectPathRecordList* paths = m_settings->GetProjectPaths())
            for (int32_t i = 1; i <= paths->GetCount(); ++i)
                if (const SCCIProjectPathRecord* record = paths->GetPath(i))
                    m_paths->addItem(SheetQt(record->m_path));
        // From now on Apply() may replace the stored paths with this list, even if it is empty.
        m_listFilled = true;
    }
    return true;
}

void ConfigureSCCIDBPage::OnBranchSelected() {
    CSCCIControllerBase* controller = TemporaryController();
    // Null for any provider without branches, and also without a controller, so the call then does
    // nothing.
    auto* own = controller != nullptr ? dynamic_cast<CSourceTreeController_NVSccApi*>(controller->GetTreeController())
                                      : nullptr;
    if (own == nullptr) return;
    SccWaitCursor wait;
    own->FillRepositoryTree(m_adapter.get(), SheetAx(m_branches->currentText()));
}

void ConfigureSCCIDBPage::OnAdd() {
    QTreeWidgetItem* item = m_tree->currentItem();
    CSCCIControllerBase* controller = TemporaryController();
    CSourceTreeControllerBase* trees = controller != nullptr ? controller->GetTreeController() : nullptr;
    if (item == nullptr || trees == nullptr) return;
    const int32_t type = ProviderType();
    std::string path = SheetText(trees->GetItemPath(m_adapter.get(), SccTreeWidgetControl::Handle(item)));
    if (type == kSccWexmoor) {
        // The branch is part of the stored path: branch "main" and item "src/a" give
        // "main::src/a".
        const std::string branch = ToAnsi(m_branches->currentText());
        path = branch.empty() || path.empty() ? std::string() : branch + "::" + path;
    }
    // Local-path providers name their top folders without this machine's leading "/".
    if ((type == kSccCvs || type == kSccComponentRcs) && !path.empty() && path.front() != '/') path = "/" + path;
    if (!m_paths->findItems(FromAnsi(path), Qt::MatchExactly).isEmpty()) return;
    if (type == kSccPvcs) path = "/" + path;
    m_paths->addItem(FromAnsi(path));
}

void ConfigureSCCIDBPage::OnRemove() {
    // selectedItems() returns a list of its own, so deleting the items does not disturb the loop.
    // Deleting a QListWidgetItem also takes it out of the widget.
    const QList<QListWidgetItem*> chosen = m_paths->selectedItems();
    for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) delete *it;
}

void ConfigureSCCIDBPage::Apply() {
    if (m_settings == nullptr || !m_settings->AttachDatabaseOptions()) return;
    // A project that could not be opened leaves the stored paths as they are.
    if (!m_listFilled) return;
    // Cleared first, as AddProjectPath() would otherwise add the rows to the paths already there.
    m_settings->ClearProjectPaths();
    for (int i = 0; i < m_paths->count(); ++i) m_settings->AddProjectPath(SheetAx(m_paths->item(i)->text()));
}

// ====================================================================== template page

ConfigureSCCICheckinTemplatePage::ConfigureSCCICheckinTemplatePage(ConfigureSCCISheet* sheet)
    : ConfigureSCCIPageBase(348, "Database Options", sheet) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Template for check in comments:"), this));
    m_template = Named(new QPlainTextEdit(this), 1629);
    layout->addWidget(m_template, 1);
    CAXString hint("Use field codes to add %DFLS_L%-specific information automatically.\n(eg. %DNUM% equals "
                   "%DFLS_L% number.)");
    // Replaces the tokens in the string itself, so it has to run before the label takes its copy
    // of the text.
    SubstituteTermTokens(sheet != nullptr ? sheet->Document() : nullptr, hint);
    m_hint = Named(new QLabel(SheetQt(hint), this), 2267);
    m_hint->setWordWrap(true);
    layout->addWidget(m_hint);
    m_perforce = Named(new QGroupBox(QStringLiteral("Perforce File Attach Options"), this), 2173);
    auto* radios = new QVBoxLayout(m_perforce);
    m_allAtOnce = Named(new QRadioButton(QStringLiteral("Retrieve all files at once"), m_perforce), 1018);
    m_byDirectory = Named(new QRadioButton(QStringLiteral("Retrieve files by directory"), m_perforce), 1019);
    radios->addWidget(m_allAtOnce);
    radios->addWidget(m_byDirectory);
    layout->addWidget(m_perforce);
    m_perforce->hide();
    // 255 characters at most: longer text is cut as it is typed or pasted.
    connect(m_template, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_template->toPlainText();
        if (text.size() <= 255) return;
        // setPlainText() would emit textChanged again from inside its own handler. It also puts
        // the cursor at the start, so the next line moves it back to the end for the typing to go
        // on.
        const QSignalBlocker block(m_template);
        m_template->setPlainText(text.left(255));
        m_template->moveCursor(QTextCursor::End);
    });
}

void ConfigureSCCICheckinTemplatePage::Relayout() { m_perforce->setVisible(ProviderType() == kSccPerforce); }

bool ConfigureSCCICheckinTemplatePage::OnSetActive() {
    if (m_settings == nullptr || !m_settings->AttachDatabaseOptions()) return true;
    // Once Apply() has seen a difference, the page shows its own copy of the text and no longer
    // the one in the settings.
    m_template->setPlainText(SheetQt(m_edited ? m_editedText : m_settings->GetCheckinTemplate()));
    m_allAtOnce->setChecked(m_settings->GetRetrieveMode() == 0);
    m_byDirectory->setChecked(m_settings->GetRetrieveMode() == 1);
    if (m_sheet->ControllerCreated()) Relayout();
    return true;
}

void ConfigureSCCICheckinTemplatePage::Apply() {
    if (m_settings == nullptr) return;
    const CAXString text = SheetAx(m_template->toPlainText());
    // Compared before the new text is stored; afterwards the two would be equal each time.
    if (text.Compare(m_settings->GetCheckinTemplate()) != 0) m_edited = true;
    m_editedText = text;
    m_settings->SetCheckinTemplate(text);
    // With neither button chosen, the stored mode stays as it is.
    if (m_allAtOnce->isChecked())
        m_settings->SetRetrieveMode(0);
    else if (m_byDirectory->isChecked())
        m_settings->SetRetrieveMode(1);
}

// ====================================================================== check-in options page

ConfigureSCCICheckinOptionsPage::ConfigureSCCICheckinOptionsPage(ConfigureSCCISheet* sheet)
    : ConfigureSCCIPageBase(454, "Check In Options", sheet) {
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Check in and Fix"), this);
    auto* inner = new QGridLayout(group);
    m_fixOptions = Named(new QCheckBox(QStringLiteral("Include options to enter fix event on check in"), group), 1019);
    inner->addWidget(m_fixOptions, 0, 0, 1, 2);
    inner->addWidget(new QLabel(QStringLiteral("Event to use:"), group), 1, 0);
    m_events = Named(new QComboBox(group), 1022);
    inner->addWidget(m_events, 1, 1);
    inner->setColumnStretch(1, 1);
    layout->addWidget(group);
    layout->addStretch(1);
}

bool ConfigureSCCICheckinOptionsPage::OnSetActive() {
    if (m_settings == nullptr || !m_settings->AttachDatabaseOptions()) return true;
    // After a first Apply() the page goes by its own values, so coming back to the tab shows what
    // was chosen last.
    const int32_t wanted = m_edited ? m_editedEvent : m_settings->GetFixEvent();
    m_events->clear();
    m_events->addItem(QStringLiteral("<none>"), -1);
    // -1 stands for "not found yet". The wish for no event is met at once by the first row, so it
    // never leads to the warning below.
    int selected = wanted == -1 ? 0 : -1;
    const CDefectWorkflow* workflow = Document() != nullptr ? Document()->GetDefectWorkflow() : nullptr;
    const CEventDefinitionList* events = workflow != nullptr ? workflow->GetEvents() : nullptr;
    for (int32_t i = 1; events != nullptr && i <= events->GetCount(); ++i) {
        const CEventDefinition* event = events->GetEvent(i);
        // Deleted and inactive events are not offered. If the stored fix event is one of them,
        // selected stays -1.
        if (event == nullptr || event->IsDeleted() || event->m_Active == 0) continue;
        m_events->addItem(SheetQt(event->m_Name), event->GetId());
        if (event->GetId() == wanted) selected = m_events->count() - 1;
    }
    m_events->setCurrentIndex(selected >= 0 ? selected : 0);
    if (selected < 0) ShowMessage("The event defined as the fix event has been disabled or deleted.", kMbOk | kMbIconWarning);
    m_fixOptions->setChecked((m_edited ? m_editedOptions : m_settings->GetFixOptionsOnCheckin()) != 0);
    return true;
}

void ConfigureSCCICheckinOptionsPage::Apply() {
    if (m_settings == nullptr) return;
    // Set without comparing, because the sheet calls Apply() only for a page that has been shown
    // and so holds real values.
    m_edited = true;
    m_editedOptions = m_fixOptions->isChecked() ? 1 : 0;
    m_editedEvent = m_events->currentIndex() >= 0 ? m_events->currentData().toInt() : -1;
    m_settings->SetFixOptionsOnCheckin(m_editedOptions);
    m_settings->SetFixEvent(m_editedEvent);
}

// ====================================================================== sheet

ConfigureSCCISheet::ConfigureSCCISheet(CDBDoc* document, QWidget* parent)
    : CHelpDialog(0, QStringLiteral("Configure SCC Integration"), parent), m_document(document) {
    setObjectName(QStringLiteral("ConfigureSCCISheet"));
    SetHelpTopic(kHelpTopic);
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    // The property sheet's tab control.
    m_tabs->setObjectName(QStringLiteral("12320"));
    layout->addWidget(m_tabs);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = Named(buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole), 1);
    ok->setDefault(true);
    m_cancel = Named(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), 2);
    QPushButton* help = Named(buttons->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole), kHelpButton);
    layout->addWidget(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    // Goes through the same reject() that QDialog calls for Esc, so both ask about changes.
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(help, &QPushButton::clicked, this, [this] { ShowHelp(); });
    // Every change of page runs through this signal. Code that adds or removes tabs blocks it, so
    // that no page is activated halfway through.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) { OnCurrentChanged(index); });
    resize(660, 480);
}

ConfigureSCCISheet::~ConfigureSCCISheet() {
    // The pages go first, as they reach the controller and the settings through this sheet.
    DeletePages();
    m_controller.reset();
}

bool ConfigureSCCISheet::HasRight(int32_t right) const {
    return m_document != nullptr && m_document->GetSecurity() != nullptr && m_document->GetSecurity()->HasRight(right);
}

// Null if the page is not there at present; pages come and go with the rights, the lock and the
// provider.
ConfigureSCCIPageBase* ConfigureSCCISheet::Page(int templateId) const {
    for (int i = 0; i < m_tabs->count(); ++i)
        if (auto* page = dynamic_cast<ConfigureSCCIPageBase*>(m_tabs->widget(i)); page != nullptr &&
                                                                                  page->TemplateId() == templateId)
            return page;
    return nullptr;
}

void ConfigureSCCISheet::DeletePages() {
    // Removing the current tab makes another one current. Without the block that would activate a
    // page that is about to be deleted.
    const QSignalBlocker block(m_tabs);
    while (m_tabs->count() > 0) {
        QWidget* page = m_tabs->widget(0);
        m_tabs->removeTab(0);
        // removeTab() takes the page out of the widget but does not delete it.
        delete page;
    }
    m_localPage = nullptr;
    m_userPage = nullptr;
    m_pathsPage = nullptr;
    m_templatePage = nullptr;
    m_optionsPage = nullptr;
    m_activePage = nullptr;
    m_shown.clear();
}

// Pages keep the order local, user, project paths, template, check-in options.
void ConfigureSCCISheet::AddPage(ConfigureSCCIPageBase* page) {
    static const int kOrder[] = {343, 344, 345, 348, 454};
    // An id that is not in the table ranks last. With pages 343 and 345 present, 344 has rank 1
    // and stops in front of 345, so it goes in at index 1.
    auto rank = [](int id) {
        for (int i = 0; i < 5; ++i)
            if (kOrder[i] == id) return i;
        return 5;
    };
    int at = 0;
    while (at < m_tabs->count() &&
           rank(static_cast<ConfigureSCCIPageBase*>(m_tabs->widget(at))->TemplateId()) < rank(page->TemplateId()))
        ++at;
    // The first tab added to an empty widget becomes current at once. Activation is left to
    // ActivateCurrent(), when the settings and the controller are in place.
    const QSignalBlocker block(m_tabs);
    // The settings are set before Fill(), which reads them.
    page->SetSettings(m_settings.get());
    m_tabs->insertTab(at, page, QString::fromLatin1(page->Caption()));
    page->Fill();
}

void ConfigureSCCISheet::RemovePage(ConfigureSCCIPageBase* page) {
    if (page == nullptr) return;
    const QSignalBlocker block(m_tabs);
    if (m_activePage == page) m_activePage = nullptr;
    // A pointer left in this set could match a later page made at the same address, which would
    // then count as seen before the user had opened it.
    m_shown.erase(page);
    m_tabs->removeTab(m_tabs->indexOf(page));
    delete page;
}

void ConfigureSCCISheet::UpdateUserPage() {
    // This page needs the right to configure one's own settings and a chosen provider, but not the
    // project lock.
    if (!HasRight(kRightSccConfigureOwn) || m_userPage != nullptr || m_settings == nullptr ||
        m_settings->GetProviderType() == kSccNoProvider)
        return;
    m_userPage = new ConfigureSCCIUserPage(this);
    m_settings->AttachUserSettings();
    AddPage(m_userPage);
}

void ConfigureSCCISheet::RemoveUserPage() {
    RemovePage(m_userPage);
    m_userPage = nullptr;
}

void ConfigureSCCISheet::UpdateTemplatePage() {
    if (!HasRight(kRightSccConfigureProject)) return;
    // Depends on the provider type and not on the controller, so Prepare() can add this page
    // before a controller exists.
    if (m_hasLock && m_settings != nullptr && m_settings->GetProviderType() != kSccNoProvider) {
        if (m_templatePage == nullptr) {
            m_templatePage = new ConfigureSCCICheckinTemplatePage(this);
            AddPage(m_templatePage);
        }
        return;
    }
    if (m_settings != nullptr) m_settings->ClearCheckinTemplate();
    RemovePage(m_templatePage);
    m_templatePage = nullptr;
}

void ConfigureSCCISheet::UpdateProjectPathsPage() {
    if (!HasRight(kRightSccConfigureProject)) return;
    // Needs the controller, so the call in Prepare() adds nothing yet on a first run; the page
    // comes with CreateController().
    if (m_controller != nullptr && m_hasLock) {
        if (m_pathsPage == nullptr) {
            m_pathsPage = new ConfigureSCCIDBPage(this);
            AddPage(m_pathsPage);
        }
        return;
    }
    RemovePage(m_pathsPage);
    m_pathsPage = nullptr;
}

void ConfigureSCCISheet::UpdateCheckinOptionsPage() {
    if (!HasRight(kRightSccConfigureProject)) return;
    if (m_controller != nullptr && m_hasLock) {
        if (m_optionsPage == nullptr) {
            m_optionsPage = new ConfigureSCCICheckinOptionsPage(this);
            AddPage(m_optionsPage);
        }
        return;
    }
    RemovePage(m_optionsPage);
    m_optionsPage = nullptr;
}

// Sets the sheet up in a fixed order: snapshot and working copy, the first pages, the read from
// the server with the lock, the second snapshot, the buffer for Cancel, and the controller last,
// since it activates a page that reads all of these.
void ConfigureSCCISheet::Prepare() {
    DeletePages();
    m_hasSnapshot = false;
    m_snapshot.Reset();
    CSCCIControllerBase* live = m_document != nullptr ? m_document->GetSccController() : nullptr;
    if (live != nullptr && live->GetConfigurationController() != nullptr) {
        CSccLocalSettings* settings = live->GetConfigurationController();
        settings->SetDocument(m_document);
        settings->LoadAll(true);
        settings->WriteToBuffer(m_snapshot);
        m_hasSnapshot = true;
        // The pages edit this copy. The live controller keeps its own settings object, which OK
        // replaces through a new controller.
        m_settings = std::make_unique<CSccLocalSettings>(*settings);
    } else {
        m_settings = std::make_unique<CSccLocalSettings>();
        m_settings->SetDocument(m_document);
    }
    m_localPage = new ConfigureSCCILocalPage(this);
    AddPage(m_localPage);
    UpdateUserPage();
    CRecordLock* holder = nullptr;
    // Reads the project's settings and asks for the lock in one step. A holder that comes back
    // means that someone else has the lock; the stamp is handed to SaveAll() later.
    const bool loaded = m_document != nullptr && m_document->GetSccConfiguration(true, &holder, &m_stamp);
    // Loaded again because the read above may have brought newer project values than the copy was
    // made from.
    m_settings->LoadAll(true);
    // What a change is measured against: the settings as the server has them
    // now, not as the document held them before this read (another user's
    // save since would count as this user's change).
    if (m_hasSnapshot) {
        CSccLocalSettings* settings = live->GetConfigurationController();
        settings->LoadAll(true);
        m_snapshot.Reset();
        settings->WriteToBuffer(m_snapshot);
    }
    m_hasLock = loaded && holder == nullptr;
    m_editLock.reset();
    if (m_hasLock)
        m_editLock = std::make_unique<EditLockAcrossResumption>(
            *m_document, "the source-control settings", [this](std::unique_ptr<CRecordLock>* other) {
                // The lock alone: the paths and options this sheet edits stay as typed.
                CRecordLock* raw = nullptr;
                const bool given = m_document->GetSccConfiguration(true, &raw, nullptr, false);
                // A copy is handed out for the caller to own; the pointer received here is not
                // passed on.
                if (raw != nullptr) other->reset(new CRecordLock(*raw));
                return given;
            });
    // The copy shares the document's path list and the user's login: Cancel puts them back from here.
    m_restore.Reset();
    m_settings->WriteToBuffer(m_restore);
    if (loaded) {
        UpdateTemplatePage();
        UpdateProjectPathsPage();
        UpdateCheckinOptionsPage();
    }
    CreateController(m_settings->GetProviderType(), false);
}

// Replaces the temporary controller and brings the pages in line with it. If none can be made for
// a real provider, the pages stay as they are.
void ConfigureSCCISheet::CreateController(int32_t type, bool disableCancel) {
    if (m_document == nullptr) return;
    m_controller.reset();
    m_controller = CreateSccMasterController(type);
    if (m_controller != nullptr) {
        // False here means that the sheet keeps the settings. OnOK() passes true together with
        // release(), where the live controller takes them over.
        m_controller->SetConfigurationController(m_settings.get(), false);
        UpdateUserPage();
        UpdateTemplatePage();
        UpdateProjectPathsPage();
        UpdateCheckinOptionsPage();
        m_controllerCreated = true;
        for (int i = 0; i < m_tabs->count(); ++i)
            static_cast<ConfigureSCCIPageBase*>(m_tabs->widget(i))->SetSettings(m_settings.get());
        // Without this OnCurrentChanged() would see the same page and return early. Cleared, it
        // fills the visible page again for the new provider, and does not store the old fields
        // first.
        m_activePage = nullptr;
        ActivateCurrent();
    } else if (type == kSccNoProvider) {
        // Without a controller the paths and check-in options pages go, and the user page with
        // them.
        UpdateTemplatePage();
        UpdateProjectPathsPage();
        UpdateCheckinOptionsPage();
        RemoveUserPage();
    }
    if (disableCancel) m_cancel->setEnabled(false);
}

void ConfigureSCCISheet::SetProjectChanged(bool changed) {
    m_projectChanged = changed;
    // For PVCS the tree controller is reset as well. For the other types the flag is enough: the
    // paths page opens the project again when it is next shown.
    if (changed && m_settings != nullptr && m_settings->GetProviderType() == kSccPvcs && m_controller != nullptr)
        if (CSourceTreeControllerBase* trees = m_controller->GetTreeController()) trees->Reset();
}

void ConfigureSCCISheet::ReleaseLock() {
    // The configuration lock is one for the whole project: its id is 0. A
    // lock that went with an old session is not the current one's to let go.
    if (m_hasLock && m_document != nullptr && (m_editLock == nullptr || m_editLock->Held()))
        m_document->UnlockItem(AXFourCC("scpp"), 0);
    m_hasLock = false;
}

void ConfigureSCCISheet::DropWorkingSettings() {
    // The pages and the controller hold plain pointers to the settings, so these are cleared
    // before the object is destroyed.
    for (int i = 0; i < m_tabs->count(); ++i) static_cast<ConfigureSCCIPageBase*>(m_tabs->widget(i))->SetSettings(nullptr);
    if (m_controller != nullptr) m_controller->SetConfigurationController(nullptr, false);
    m_settings.reset();
}

// Only a page the user has seen holds values of its own.
void ConfigureSCCISheet::ApplyAll() {
    for (int i = 0; i < m_tabs->count(); ++i) {
        auto* page = static_cast<ConfigureSCCIPageBase*>(m_tabs->widget(i));
        if (m_shown.count(page) != 0) page->Apply();
    }
}

// Not a plain query: it stores the fields of all seen pages first, so the comparison covers edits
// on the page still open. Both sides are compared in the form that WriteToBuffer() gives.
bool ConfigureSCCISheet::IsChanged(bool forCancel) {
    ApplyAll();
    if (m_settings == nullptr) return false;
    // Without a live controller there is nothing to put back, so Cancel closes without asking.
    if (forCancel && (m_document == nullptr || m_document->GetSccController() == nullptr)) return false;
    CAXReqBuffer now;
    m_settings->WriteToBuffer(now);
    return !now.Equals(m_snapshot);
}

void ConfigureSCCISheet::Finish(int result) {
    // The controller goes before the settings it points to.
    m_controller.reset();
    m_settings.reset();
    done(result);
}

void ConfigureSCCISheet::OnOK() {
    ApplyAll();
    // Nothing to save, or no working settings any more after the integration was switched off: the
    // lock is given back and the sheet closes.
    if (!IsChanged(false)) {
        ReleaseLock();
        Finish(QDialog::Accepted);
        return;
    }
    // Without the lock the project's part is not this user's to save.
    if (!m_hasLock) m_settings->KeepProjectPartUnchanged();
    // The project's part goes under the lock, taken again first through a
    // session made again meanwhile; else the sheet stays open with it.
    const bool projectPart = m_settings->ProjectPathsChanged() || m_settings->TemplateChanged() ||
                             m_settings->CheckinOptionsChanged();
    // MaySave() is asked only if a project part changed; settings of the machine or the user alone
    // need no lock.
    if (projectPart && m_editLock != nullptr && !m_editLock->MaySave()) return;
    bool refused = false;
    if (m_settings->SaveAll(m_stamp, &refused)) {
        // The server ended the lock with the save.
        m_hasLock = false;
        // The document gets a new live controller of the chosen type, and the working settings are
        // loaded again before they are handed to it.
        CreateSccController(*m_document, m_settings->GetProviderType());
        m_settings->LoadAll(true);
        if (CSCCIControllerBase* controller = m_document->GetSccController()) {
            // The temporary controller points to the same settings, so it goes before their owner
            // changes.
            m_controller.reset();
            controller->SetConfigurationController(m_settings.release(), true);
        }
    } else if (refused) {
        // The server did not store them and its reason was shown (another
        // user's save named): they stay here, for OK again or Cancel.
        return;
    } else {
        // This failure closes the sheet, unlike a refusal by the server, so the lock has to be
        // given back here.
        ReleaseLock();
        ShowMessage(kSaveFailed, kMbOk | kMbIconWarning);
    }
    // allWidgets() covers every window, so the source-control tabs of all open defects pick up the
    // new settings.
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* tab = dynamic_cast<CSCCIDefectTab*>(widget)) tab->Refresh();
    SetSccConnectionAllowed(true);
    Finish(QDialog::Accepted);
}

void ConfigureSCCISheet::reject() {
    // Cancel is disabled once the integration was switched off.
    if (!m_cancel->isEnabled()) return;
    // Asked before anything is put back, as restoring the values would hide the difference.
    const bool changed = IsChanged(true);
    if (changed) {
        const int answer = ShowMessage(kChangesMade, kMbYesNoCancel | kMbIconWarning | kMbDefButton3);
        if (answer == kIdYes) {
            // OnOK() may leave the sheet open if the save is refused, so nothing may follow it
            // here.
            OnOK();
            return;
        }
        // Cancel in the question, which is its default button, returns to the sheet with the lock
        // still held.
        if (answer != kIdNo) return;
    }
    ReleaseLock();
    if (m_settings != nullptr) {
        // The buffer was left at its end by writing. Reading starts behind the header, where the
        // values begin.
        m_restore.SetPosition(CAXReqBuffer::kHeaderSize);
        m_settings->ReadFromBuffer(m_restore);
    }
    if (changed && m_document != nullptr)
        if (CSCCIControllerBase* live = m_document->GetSccController())
            if (CSccLocalSettings* settings = live->GetConfigurationController()) {
                // The live settings are brought up to date first, and the snapshot is then read
                // over them. Without changes they are left alone.
                settings->LoadAll(true);
                m_snapshot.SetPosition(CAXReqBuffer::kHeaderSize);
                settings->ReadFromBuffer(m_snapshot);
            }
    Finish(QDialog::Rejected);
}

void ConfigureSCCISheet::OnCurrentChanged(int index) {
    // Going back to the refused page's neighbour below emits this signal again; the flag ends that
    // second call at once.
    if (m_switching) return;
    auto* page = dynamic_cast<ConfigureSCCIPageBase*>(m_tabs->widget(index));
    if (page == m_activePage) return;
    ConfigureSCCIPageBase* previous = m_activePage;
    // The old page is stored before the new one reads the settings. If the new one then refuses,
    // those values stay stored.
    if (previous != nullptr) previous->OnKillActive();
    if (page != nullptr && !page->OnSetActive()) {
        // The page refused: the one before stays.
        m_switching = true;
        if (previous != nullptr) m_tabs->setCurrentWidget(previous);
        m_switching = false;
        return;
    }
    m_activePage = page;
    // From here on ApplyAll() includes this page. One never opened has empty fields, and storing
    // them would wipe the settings.
    if (page != nullptr) m_shown.insert(page);
}

void ConfigureSCCISheet::ActivateCurrent() { OnCurrentChanged(m_tabs->currentIndex()); }

int ConfigureSCCISheet::DoModal() {
    Prepare();
    // Prepare() activates a page only if it made a controller. This covers the other case, so the
    // first tab is active before the sheet opens.
    m_activePage = nullptr;
    ActivateCurrent();
    const int result = ExecDialog(this);
    return result == QDialog::Accepted ? kIdOk : kIdCancel;
}

// ====================================================================== command

namespace ax::client {
void InstallSccSettingsCommand(WindowInstallation& installation) {
    installation.CommandAction(kCmdSccIntegration, [](CDBDoc* document) {
        // One sheet for each command, on the stack: its pages and any controller left are gone
        // when DoModal() has returned and the block ends.
        ConfigureSCCISheet sheet(document, QApplication::activeWindow());
        sheet.DoModal();
    });
}
}  // namespace ax::client
