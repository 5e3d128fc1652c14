/*
 * Builds and runs the modal dialogs for the about box, the project information and a list item's
 * name. Callers set the public fields after construction, and DoModal copies them into the widgets
 * just before the modal loop starts. The about box paints its own picture and lays its controls
 * out by hand, while the other two use layouts. The name dialog alone hands a result back, in its
 * name field, and loops until Validate accepts it. Text crosses between std::string and Qt through
 * FromAnsi and ToAnsi.
 */
#include "client/shell/app/small_dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLinearGradient>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/shell/document/db_doc.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/widget_services.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "model/project_options.h"
#include "model/record_base.h"

using namespace ax::client;

namespace {

// The program carries no version resource: the version text is the default.
constexpr const char kFileVersion[] = "6.0.3";

}  // namespace

std::string ProgramVersionLine() {
    return std::string("version ") + kFileVersion;
}

// ---------------------------------------------------------------- transparent text

void CTransparentText::paintEvent(QPaintEvent*) {
    // The base class's painting is not called and nothing is filled, so what the parent painted
    // stays visible behind the text. The label's own font counts only when it has no parent.
    QPainter painter(this);
    painter.setFont(parentWidget() != nullptr ? parentWidget()->font() : font());
    painter.setPen(palette().color(QPalette::WindowText));
    // Only the horizontal part of the label's alignment is honoured, with centre winning over
    // right; the text sits at the top whatever the vertical setting.
    Qt::Alignment horizontal = Qt::AlignLeft;
    if (alignment() & Qt::AlignRight) horizontal = Qt::AlignRight;
    if (alignment() & Qt::AlignHCenter) horizontal = Qt::AlignHCenter;
    painter.drawText(rect(), static_cast<int>(horizontal | Qt::AlignTop), text());
}

// ---------------------------------------------------------------- about box

QPixmap CAboutDlg::ProductBitmap() {
    QPixmap picture(420, 250);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, 250);
    sky.setColorAt(0, QColor(26, 58, 110));
    sky.setColorAt(1, QColor(88, 140, 200));
    // A new pixmap starts with undefined pixels, so the gradient has to cover the whole rectangle
    // before anything else is drawn.
    painter.fillRect(picture.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 190, 40));
    painter.drawEllipse(QPoint(70, 90), 34, 34);
    painter.setPen(Qt::white);
    // This is a copy, so the new point size does not reach the font that SharedFont returned.
    QFont title = SharedFont(5);
    title.setPointSize(26);
    painter.setFont(title);
    painter.drawText(QRect(120, 55, 290, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Ambrix Pro"));
    QFont subtitle = SharedFont(3);
    subtitle.setPointSize(11);
    painter.setFont(subtitle);
    painter.drawText(QRect(122, 102, 290, 24), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Defect tracking for software teams"));
    painter.setFont(SharedFont(2));
    painter.drawText(QRect(12, 222, 396, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Norvane Software"));
    return picture;
}

CAboutDlg::CAboutDlg(bool showButtonRow, QWidget* parent)
    : CHelpDialog(100, QStringLiteral("About Ambrix Pro"), parent), showButtonRow(showButtonRow) {
    QFont arial(QStringLiteral("Arial"), 8);
    arial.setStyleHint(QFont::SansSerif);
    setFont(arial);
    bitmap_ = ProductBitmap();
    version_ = Named(new CTransparentText(this), 1314);
    version_->setAlignment(Qt::AlignRight);
    QPalette white = version_->palette();
    // CTransparentText takes its pen from this palette role, so this is what makes the version
    // text white on the picture.
    white.setColor(QPalette::WindowText, Qt::white);
    version_->setPalette(white);
    ok_ = Named(new QPushButton(QStringLiteral("OK"), this), 1);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    // This is only the default; InitDialog copies the field into the label, so a caller may
    // replace it before then.
    versionText = ProgramVersionLine();
}

void CAboutDlg::InitDialog() {
    version_->setText(FromAnsi(versionText));
    // With the 420 pixel wide picture the text spans x 208 to 408, which leaves 12 pixels to the
    // right edge.
    version_->setGeometry(bitmap_.width() - 212, 132, 200, 20);
    ok_->resize(80, 26);
    // For the 420 by 250 picture the button lands at x 328 and y 250, its top exactly on the
    // picture's lower edge. It ends at 276, inside the 286 pixels of the box with its row; the
    // splash stops at 250.
    ok_->move(bitmap_.width() - ok_->width() - 12, bitmap_.height() - ok_->height() - 6 + 32);
    ok_->setVisible(showButtonRow);
    // The button row lies below the picture; the splash cuts it off.
    setFixedSize(bitmap_.width(), showButtonRow ? bitmap_.height() + 4 + 32 : bitmap_.height());
    // Centring comes after setFixedSize because it needs the final width and height: the 420 by
    // 250 splash goes 210 left of and 125 above the frame's centre. Without a visible main window
    // the position is left alone.
    if (QMainWindow* frame = GetMainFrame(); frame != nullptr && frame->isVisible()) {
        const QPoint centre = frame->geometry().center();
        move(centre - QPoint(width() / 2, height() / 2));
    }
}

int CAboutDlg::DoModal() {
    InitDialog();
    return RunModal();
}

void CAboutDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The white shows only in the strip below the picture, where the button row lies.
    painter.fillRect(rect(), Qt::white);
    painter.drawPixmap(0, 0, bitmap_);
}

// ---------------------------------------------------------------- project information

CProjectInfoDialog::CProjectInfoDialog(CDBDoc* document, QWidget* parent)
    : CHelpDialog(289, QStringLiteral("Project Information"), parent), document_(document) {
    SetHelpTopic("View_project.html");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    name_ = Named(new QLineEdit(this), 1439);
    description_ = Named(new QPlainTextEdit(this), 1068);
    date_ = Named(new QLineEdit(this), 1441);
    // Read-only fields, unlike disabled ones, still let the user select and copy their text.
    name_->setReadOnly(true);
    description_->setReadOnly(true);
    date_->setReadOnly(true);
    form->addRow(QStringLiteral("Project name:"), name_);
    form->addRow(QStringLiteral("Description:"), description_);
    form->addRow(QStringLiteral("Created:"), date_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    setMinimumWidth(400);
}

// Reads the document at the time of the call, so the unowned pointer given to the constructor must
// still be valid here. Without a document or an options record the three strings keep what they
// held and are shown as they are.
int CProjectInfoDialog::DoModal() {
    if (const CAXDbOptions* options = document_ != nullptr ? document_->GetDbOptionsRecord() : nullptr) {
        projectName = StdString(options->m_projectName);
        // A project whose options hold no name of their own is the database it is.
        if (projectName.empty()) projectName = document_->GetDatabaseName();
        description = StdString(options->m_projectDescription);
        CAXString created;
        options->m_creationDate.FormatLocal(created, true, true, false, false, false);
        creationDate = StdString(created);
    }
    name_->setText(FromAnsi(projectName));
    description_->setPlainText(FromAnsi(description));
    date_->setText(FromAnsi(creationDate));
    return RunModal();
}

// ---------------------------------------------------------------- add/edit a name

CAddEditNameDialog::CAddEditNameDialog(QWidget* parent)
    : CHelpDialog(229, QStringLiteral("Add/Edit List Item"), parent) {
    auto* layout = new QVBoxLayout(this);
    prompt_ = Named(new QLabel(this), 1280);
    prompt_->setWordWrap(true);
    layout->addWidget(prompt_);
    edit_ = Named(new QLineEdit(this), 1272);
    layout->addWidget(edit_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setMinimumWidth(320);
}

// Trims name in place before any check, so a refused name comes back trimmed when DoModal shows it
// again.
bool CAddEditNameDialog::Validate() {
    std::string trimmed = name;
    // For a name of blanks only, find_last_not_of returns npos, and npos + 1 wraps to 0, so the
    // whole string is erased. The next statement then meets an empty string and erases nothing.
    trimmed.erase(trimmed.find_last_not_of(" \t\r\n") + 1);
    trimmed.erase(0, trimmed.find_first_not_of(" \t\r\n") == std::string::npos
                         ? trimmed.size()
                         : trimmed.find_first_not_of(" \t\r\n"));
    name = trimmed;
    if (name.empty()) {
        ShowWarning("Blank items and items that are all spaces are not permitted.");
        return false;
    }
    // List positions run from 1 up to and including the count. Without a list the uniqueness check
    // is skipped and only blank names are refused.
    for (int32_t i = 1; list != nullptr && i <= list->GetCount(); ++i) {
        const CItemToTrack* record = list->GetItem(i);
        // Passing over editedItem lets a record keep its own name; otherwise OK on an unchanged
        // name would be refused as a duplicate.
        if (record == nullptr || record->IsDeleted() || record == editedItem) continue;
        CAXString other;
        record->GetName(other);
        if (StdString(other) == name) {
            ShowWarning("An item with that name already exists, please enter a unique name.");
            return false;
        }
    }
    return true;
}

// An empty caption keeps the title set by the constructor. Callers should read name only after
// kIdOk, since a cancel that follows a refused entry leaves the refused text in it.
int CAddEditNameDialog::DoModal() {
    if (!caption.empty()) setWindowTitle(FromAnsi(caption));
    for (;;) {
        prompt_->setText(FromAnsi(prompt));
        // The limit is set before the text, because the line edit cuts text longer than its limit.
        edit_->setMaxLength(maxLength);
        edit_->setText(FromAnsi(name));
        // Each round selects the whole text, so typing replaces a refused name at once.
        edit_->selectAll();
        edit_->setFocus();
        const int answer = RunModal();
        if (answer != kIdOk) return answer;
        name = ToAnsi(edit_->text());
        if (Validate()) return kIdOk;
    }
}
