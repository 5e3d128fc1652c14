/*
 * Asks for a browser path and a help folder, each typed in or picked with its own Browse button.
 * The constructor fills the fields with the caller's values, the two slots overwrite a field only
 * after a completed choice, and accept() lets the dialog close only with both filled. The caller
 * reads the results through the two getters after Run() returns 1, while the dialog object still
 * exists.
 */
#include "directory/adminutility/ds_help_settings_dlg.h"

#include <QBoxLayout>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "client/shell/framework/widget_services.h"
#include "directory/adminutility/ds_images.h"

CDSHelpSettingsDlg::CDSHelpSettingsDlg(const std::string& browser, const std::string& helpFolder, CDSAdminDoc* doc,
                                       QWidget* parent)
    : CDSDialog(doc, parent, "Help Settings") {
    // Undoes the size grip that the CDSDialog constructor turned on.
    setSizeGripEnabled(false);
    setWindowIcon(DSIcon(CDSImage::kWindow));
    m_peditBrowserPath = Named(new QLineEdit(QText(browser), this), "m_peditBrowserPath");
    m_peditHelpDir = Named(new QLineEdit(QText(helpFolder), this), "m_peditHelpDir");
    m_ppushBrowserPath = Named(new QPushButton(QStringLiteral("B&rowse..."), this), "m_ppushBrowserPath");
    m_ppushHelpDir = Named(new QPushButton(QStringLiteral("Brow&se..."), this), "m_ppushHelpDir");
    m_ppushOk = Named(new QPushButton(QStringLiteral("&OK"), this), "m_ppushOk");
    m_ppushOk->setDefault(true);
    m_ppushCancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), "m_ppushCancel");
    auto* browserLabel = Named(new QLabel(QStringLiteral("&Browser Path:"), this), "m_plabelBrowserPath");
    browserLabel->setBuddy(m_peditBrowserPath);
    auto* folderLabel = Named(new QLabel(QStringLiteral("&Help Directory:"), this), "m_plabelHelpDir");
    folderLabel->setBuddy(m_peditHelpDir);
    auto* grid = new QGridLayout;
    grid->addWidget(browserLabel, 0, 0);
    grid->addWidget(m_peditBrowserPath, 0, 1);
    grid->addWidget(m_ppushBrowserPath, 0, 2);
    grid->addWidget(folderLabel, 1, 0);
    grid->addWidget(m_peditHelpDir, 1, 1);
    grid->addWidget(m_ppushHelpDir, 1, 2);
    auto* buttons = ButtonRow({m_ppushOk, m_ppushCancel});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Named(
        new QLabel(QStringLiteral("Provide the following information in order to browse the help pages."), this),
        "m_plabelDescription"));
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // By creation order, Tab would visit both fields and then both Browse buttons. This chain puts
    // each button right after its own field, then OK and Cancel.
    setTabOrder(m_peditBrowserPath, m_ppushBrowserPath);
    setTabOrder(m_ppushBrowserPath, m_peditHelpDir);
    setTabOrder(m_peditHelpDir, m_ppushHelpDir);
    setTabOrder(m_ppushHelpDir, m_ppushOk);
    setTabOrder(m_ppushOk, m_ppushCancel);
    connect(m_ppushOk, &QPushButton::clicked, this, [this] { accept(); });
    connect(m_ppushCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ppushBrowserPath, &QPushButton::clicked, this, [this] { slotBrowserPath(); });
    connect(m_ppushHelpDir, &QPushButton::clicked, this, [this] { slotHelpDir(); });
}

void CDSHelpSettingsDlg::accept() {
    // Only emptiness is tested, so a single blank counts as input. Returning without
    // QDialog::accept() keeps the dialog open with the typed texts in place.
    if (m_peditBrowserPath->text().isEmpty() || m_peditHelpDir->text().isEmpty()) {
        ShowError("Help Settings", "Input not completed.");
        return;
    }
    QDialog::accept();
}

void CDSHelpSettingsDlg::slotBrowserPath() {
    ax::client::FileChoice choice;
    choice.title = "Choose a browser";
    choice.defaultName = GetBrowserPath();
    choice.filters = {{"All Files (*.*)", "*"}};
    std::vector<std::string> paths;
    // A cancelled choice leaves the field as it was. The test for an empty list has to come before
    // front(), and only the first path is used.
    if (ax::client::ClientServices().files->ChooseToOpen(choice, &paths) && !paths.empty())
        m_peditBrowserPath->setText(QText(paths.front()));
}

void CDSHelpSettingsDlg::slotHelpDir() {
    // The chooser starts from the folder now in the field, including one typed but not yet
    // accepted.
    QFileDialog dialog(this, QStringLiteral("Choose the Help Directory"), m_peditHelpDir->text());
    dialog.setObjectName(QStringLiteral("get help directory"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    // Qt heeds ShowDirsOnly only in the Directory file mode set above.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (ax::client::ExecDialog(&dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        m_peditHelpDir->setText(dialog.selectedFiles().first());
}

std::string CDSHelpSettingsDlg::GetBrowserPath() const {
    return TextOf(m_peditBrowserPath);
}

std::string CDSHelpSettingsDlg::GetHelpDirectory() const {
    return TextOf(m_peditHelpDir);
}
