/*
 * Lays out and runs a message dialog whose four button controls are fixed in place while the roles
 * OK, Cancel, Save As and Help are dealt out to them at the first showing. Setup and the other
 * setters only store values, so they have to be called before the dialog is shown; OnInitDialog
 * then fills the edit, packs the buttons and records the first size that later resizing is
 * measured from. A click carries the control's id, which OnCommand turns back into a role through
 * m_commands. Before the layout the message lives in m_text, afterwards in the edit.
 */
#include "client/shell/controls/scrollable_message.h"

#include <cerrno>
#include <cstdio>

#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>

#include "client/shell/controls/ellipsis_tab_button.h"
#include "client/shell/controls/marked_place.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "platform/common/errno_text.h"

using ax::client::FromAnsi;
using ax::client::ToAnsi;

namespace {

// Template 446: the message area above a row of four buttons at the right.
constexpr int kDialogWidth = 440;
constexpr int kDialogHeight = 280;
constexpr int kMargin = 10;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 24;
constexpr int kButtonGap = 6;

}  // namespace

// ---------------------------------------------------------------- the edit

CScrollableMessageEdit::CScrollableMessageEdit(QWidget* parent) : QPlainTextEdit(parent) {
    // Tab moves on to the buttons instead of typing a tab character, so the keyboard can leave the
    // edit.
    setTabChangesFocus(true);
    // Stays hidden until ReplaceStatic has given it a place in the dialog.
    hide();
}

// Only remembers the choice; ReplaceStatic applies it, so a call after that changes nothing on
// screen.
void CScrollableMessageEdit::SetScrollBars(bool horizontal, bool vertical) {
    m_horizontal = horizontal ? 1 : 0;
    m_vertical = vertical ? 1 : 0;
}

bool CScrollableMessageEdit::ReplaceStatic(int32_t id, QWidget* parent) {
    if (!TakeMarkedPlace(parent, id, this)) return false;
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // Without a horizontal scroll bar the lines wrap at the edit's edge.
    setLineWrapMode(m_horizontal != 0 ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(m_horizontal != 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(m_vertical != 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    show();
    return true;
}

// -------------------------------------------------------------- the dialog

CScrollableMessageDlg::CScrollableMessageDlg(QWidget* parent, bool horizontalScroll, bool verticalScroll)
    : QDialog(parent), m_edit(new CScrollableMessageEdit(this)) {
    setObjectName(QString::number(kTemplateId));
    m_edit->SetScrollBars(horizontalScroll, verticalScroll);
    resize(kDialogWidth, kDialogHeight);
    // Three margins are taken off: above the message, between it and the buttons, and below them.
    // That leaves 280 - 30 - 24 = 226.
    const int messageHeight = kDialogHeight - 3 * kMargin - kButtonHeight;
    // A placeholder that carries only the id and rectangle; ReplaceStatic puts the edit there at
    // the first showing.
    auto* mark = new QLabel(this);
    mark->setObjectName(QString::number(kMessageId));
    mark->setGeometry(kMargin, kMargin, kDialogWidth - 2 * kMargin, messageHeight);
    const int y = kDialogHeight - kMargin - kButtonHeight;
    for (int i = 0; i < 4; ++i) {
        auto* button = new CAXButton(this);
        button->setObjectName(QString::number(kButtonIds[i]));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then
        // press one of them.
        button->setAutoDefault(false);
        // Counts back from the right margin: control 3 starts at 440 - 10 - 80 = 350, and each one
        // to its left is 86 less, down to 92 for control 0.
        const int x = kDialogWidth - kMargin - kButtonWidth - (3 - i) * (kButtonWidth + kButtonGap);
        button->setGeometry(x, y, kButtonWidth, kButtonHeight);
        const int32_t id = kButtonIds[i];
        // The click passes the control's fixed id, not a role, because roles are assigned only
        // later, in OnInitDialog.
        QObject::connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
        m_buttons[i] = button;
    }
}

CScrollableMessageDlg::~CScrollableMessageDlg() = default;

void CScrollableMessageDlg::Setup(const std::string& text, bool showOk, bool showCancel, bool showSaveAs,
                                  bool showHelp, const std::string& caption, const std::string& helpTopic) {
    m_text = text;
    m_show[kOk] = showOk ? 1 : 0;
    m_show[kCancel] = showCancel ? 1 : 0;
    m_show[kSaveAs] = showSaveAs ? 1 : 0;
    m_show[kHelp] = showHelp ? 1 : 0;
    m_caption = caption;
    m_helpTopic = helpTopic;
}

void CScrollableMessageDlg::SetButtonTexts(const char* ok, const char* cancel, const char* saveAs, const char* help) {
    const char* texts[4] = {ok, cancel, saveAs, help};
    for (int i = 0; i < 4; ++i)
        if (texts[i] != nullptr) m_buttonTexts[i] = texts[i];
}

void CScrollableMessageDlg::SetSaveDialog(const char* title, const char* defaultFileName) {
    if (title != nullptr) m_saveTitle = title;
    if (defaultFileName != nullptr) m_saveName = defaultFileName;
}

int CScrollableMessageDlg::DoModal() {
    // Closing the dialog by any way other than OK, Escape included, counts as Cancel.
    return exec() == QDialog::Accepted ? ax::client::kIdOk : ax::client::kIdCancel;
}

void CScrollableMessageDlg::showEvent(QShowEvent* event) {
    if (!m_initialised) OnInitDialog();
    QDialog::showEvent(event);
}

void CScrollableMessageDlg::OnInitDialog() {
    if (m_initialised) return;
    m_initialised = true;
    // The message edit in place of the static text.
    if (m_edit->ReplaceStatic(kMessageId, this)) {
        QString shown = FromAnsi(m_text);
        // From here on the message has bare line feeds, so text read back from the edit no longer
        // has the "\r\n" that Setup was given.
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        m_edit->setPlainText(shown);
    }
    m_editOrigin = m_edit->pos();
    // The shown buttons, in their order, take the last controls of the row;
    // the controls before them are hidden.
    int hidden = 0;
    for (uint8_t shown : m_show) hidden += shown == 0 ? 1 : 0;
    for (int i = 0; i < hidden; ++i) m_buttons[i]->hide();
    int control = hidden;
    for (int button = 0; button < 4; ++button) {
        if (m_show[button] == 0) continue;
        m_buttons[control]->setText(FromAnsi(m_buttonTexts[button]));
        m_buttons[control]->show();
        // With only OK and Cancel shown, hidden is 2, so OK gets control 2 (2727) and Cancel
        // control 3 (1435). Roles that are not shown keep their default ids, here the same two.
        m_commands[button] = kButtonIds[control];
        ++control;
    }
    setWindowTitle(FromAnsi(m_caption));
    // Buttons follow the bottom-right corner from here; the dialog never
    // becomes smaller than this.
    m_firstSize = size();
    setMinimumSize(m_firstSize);
    for (CAXButton* button : m_buttons) button->Attach(button);
}

void CScrollableMessageDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Qt can deliver a resize before the first show event, when m_firstSize is still invalid and
    // the edit has no recorded origin.
    if (!m_initialised) return;
    const int w = width();
    const int h = height();
    const int left = m_editOrigin.x();
    const int top = m_editOrigin.y();
    // The edit keeps its top-left corner and equal side margins. kHelp serves here as the index of
    // the last control, which is always in use when any button is shown; all four have the same
    // height.
    m_edit->setGeometry(left, top, w - 2 * left, h - 3 * top - m_buttons[kHelp]->height());
    // The offsets are the whole growth since the first size, not the step since the last resize,
    // so returning to that size brings the buttons back to where they began.
    for (CAXButton* button : m_buttons)
        button->Move(w - m_firstSize.width(), h - m_firstSize.height(), true, true);
}

void CScrollableMessageDlg::keyPressEvent(QKeyEvent* event) {
    // F1 works even when the Help button is not shown.
    if (event->key() == Qt::Key_F1) {
        ShowHelp();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CScrollableMessageDlg::OnCommand(int32_t id) {
    // The order of these tests matters. A role that is not shown keeps its default id, which may
    // now belong to a shown control, but packing to the right only ever puts an earlier role
    // there, and that one is tested first.
    if (id == m_commands[kOk]) {
        accept();
    } else if (id == m_commands[kCancel]) {
        reject();
    } else if (id == m_commands[kSaveAs]) {
        SaveAs();
    } else {
        ShowHelp();
    }
}

void CScrollableMessageDlg::ShowHelp() {
    if (!m_helpTopic.empty()) ax::client::ClientServices().help->ShowTopic(m_helpTopic);
}

std::string CScrollableMessageDlg::GetText() const {
    return m_initialised ? ToAnsi(m_edit->toPlainText()) : m_text;
}

void CScrollableMessageDlg::SaveAs() {
    // The user's edits are what is saved.
    m_text = GetText();
    ax::client::FileChoice choice;
    choice.title = m_saveTitle;
    choice.defaultName = m_saveName.substr(0, 259);
    choice.filters = {{"Text Files (*.txt)", "*.txt"}, {"All Files (*.*)", "*.*"}};
    std::string path;
    if (!ax::client::ClientServices().files->ChooseToSave(choice, &path) || path.empty()) return;
    // A name typed without an extension gets the default one.
    const size_t slash = path.find_last_of('/');
    // Only the last part of the path is searched, so a dot in a folder name does not count:
    // "/a.b/saved" becomes "/a.b/saved.txt", while "/a/notes.md" stays as it is.
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.find('.') == std::string::npos) path += ".txt";
    // The file is for people to read: UTF-8 of what the box shows.
    const std::string text = m_initialised ? m_edit->toPlainText().toStdString() : ax::client::ToTextFile(m_text);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    int error = file == nullptr ? errno : 0;
    if (file != nullptr) {
        if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file) != text.size()) error = errno;
        // Buffered bytes may reach the disk only at the close, so a full disk can first show here.
        // An earlier write error is kept, as it is the first cause.
        if (std::fclose(file) != 0 && error == 0) error = errno;
    }
    if (error != 0 || file == nullptr) {
        ax::client::ShowMessage("The file " + path + " could not be saved: " + ax::platform::ErrnoText(error) + ".",
                                ax::client::kMbOk | ax::client::kMbIconWarning);
    }
}
