/*
 * Edits this machine's start options in place on a live CLocalOptions object, with a byte snapshot
 * as the way back. DoModal takes the snapshot, builds the controls from the options and runs the
 * sheet. OK and Cancel both write the controls into the options first; Cancel then compares the
 * bytes with the snapshot to decide whether to ask. DoModal alone restores the snapshot, after any
 * result but OK, so the closing handlers only choose the result.
 */
#include "client/config/local_options_sheet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "client/config/config_texts.h"
#include "client/config/records/config_list_edit.h"
#include "client/reports/report_style_sheet_page.h"
#include "client/shell/document/client_host.h"
#include "client/shell/document/general_prefs.h"
#include "client/shell/framework/commands.h"
#include "client/shell/services/client_services.h"

namespace ax::client {

CMachineOptionsSheet::CMachineOptionsSheet(CLocalOptions* options, CDBDoc* document, QWidget* parent)
    : CHelpDialog(1011, QStringLiteral("Local Options"), parent), options_(options), document_(document) {
    SetHelpTopic("set_local.html");
}

CMachineOptionsSheet::~CMachineOptionsSheet() = default;

int CMachineOptionsSheet::DoModal() {
    // The snapshot and Build both dereference the options, so a missing object has to end here.
    if (options_ == nullptr) return 3;
    snapshot_ = WireBytes(*options_);
    Build();
    const int result = RunModal();
    if (result != kIdOk) ReadWireBytes(*options_, snapshot_);
    return result;
}

void CMachineOptionsSheet::Build() {
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    layout->addWidget(tabs, 1);
    auto* general = Named(new QWidget(), kGeneralPage);
    auto* rows = new QVBoxLayout(general);
    auto* start = new QGroupBox(QStringLiteral("When the application starts"), general);
    auto* startRows = new QVBoxLayout(start);
    connect_ = new QButtonGroup(this);
    connect_->addButton(Named(new QRadioButton(QStringLiteral("Show the Server Connection Dialog"), start),
                              kShowConnectionDialog),
                        0);
    connect_->addButton(Named(new QRadioButton(QStringLiteral("Always connect to the last Ambrix server"), start),
                              kConnectLastServer),
                        1);
    for (QAbstractButton* radio : connect_->buttons()) startRows->addWidget(radio);
    autoLogin_ = Named(new QCheckBox(QStringLiteral("Automatically log last user into last database"), start), kAutoLogin);
    // The automatic log-on belongs to the second choice.
    auto* indented = new QHBoxLayout();
    indented->addSpacing(20);
    indented->addWidget(autoLogin_);
    startRows->addLayout(indented);
    rows->addWidget(start);
    multiple_ = Named(new QCheckBox(QStringLiteral("Allow multiple instances of this application"), general),
                      kMultipleInstances);
    rows->addWidget(multiple_);
    rows->addStretch(1);
    tabs->addTab(general, QStringLiteral("General"));
    // The project's style sheets come from the open document's lookup.
    if (document_ != nullptr) {
        // Without a document styles_ stays null, which Store tests before it saves the page.
        styles_ = new CReportFontPrefsPage();
        styles_->SetOptions(options_);
        styles_->SetDocument(document_);
        styles_->LoadFromOptions();
        styles_->OnInitDialog();
        tabs->addTab(styles_, styles_->windowTitle());
    }

    connect_->button(options_->ConnectLastServer != 0 ? 1 : 0)->setChecked(true);
    autoLogin_->setChecked(options_->AutoLogin != 0);
    multiple_->setChecked(options_->MultipleInstances != 0);
    // idClicked reports clicks by the user, not the setChecked calls above, so the first state is
    // set by hand.
    UpdateAutoLogin();
    connect(connect_, &QButtonGroup::idClicked, this, [this] { UpdateAutoLogin(); });

    AddOkCancelHelpRow(layout);
}

void CMachineOptionsSheet::UpdateAutoLogin() {
    // Disabling the box keeps its tick, and Store reads the tick regardless: first choice selected
    // and box ticked gives ConnectLastServer 0 and AutoLogin 1.
    autoLogin_->setEnabled(connect_->checkedId() == 1);
}

void CMachineOptionsSheet::Store() {
    options_->ConnectLastServer = connect_->checkedId() == 1 ? 1 : 0;
    options_->AutoLogin = autoLogin_->isChecked() ? 1 : 0;
    options_->MultipleInstances = multiple_->isChecked() ? 1 : 0;
    if (styles_ != nullptr) styles_->SaveToOptions();
}

void CMachineOptionsSheet::accept() {
    Store();
    CHelpDialog::accept();
}

void CMachineOptionsSheet::reject() {
    // The options must hold the controls' values before the bytes are compared. Yes then closes
    // through the base class, as nothing is left to store. If the question leaves the sheet open,
    // snapshot_ is unchanged, so a later Cancel still compares with the values from before the
    // sheet.
    Store();
    if (WireBytes(*options_) == snapshot_) {
        CHelpDialog::reject();
        return;
    }
    AskToSaveChangesThen([this] { CHelpDialog::accept(); }, [this] { CHelpDialog::reject(); });
}

void RunLocalOptions(CDBDoc* document) {
    CGeneralPrefs* prefs = GetClientHost() != nullptr ? GetClientHost()->GetPrefs() : nullptr;
    // Without a host or preferences the sheet gets a null pointer, and DoModal returns 3 without
    // showing it.
    CMachineOptionsSheet sheet(prefs != nullptr ? &prefs->options : nullptr, document);
    // Stored at once: a client that ends without its usual exit keeps them.
    if (sheet.DoModal() == kIdOk && prefs != nullptr) prefs->options.Save();
}

}  // namespace ax::client
