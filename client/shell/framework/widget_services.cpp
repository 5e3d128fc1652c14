/*
 * Implements the client's user-interface services with Qt widgets. Public calls run their work
 * through RunOnUserInterfaceThread, so a worker blocks until the answer is there, and the lambdas
 * may therefore capture the caller's arguments by reference. Message boxes, the password prompt
 * and the file choosers pass through ExecDialog and its hook, while progress boxes are made by
 * ShowProgressDialog and kept in progress_. That pointer is used on the user-interface thread,
 * which is why it has no lock. Install must come before clients can reach the object through the
 * service set, and the destructor puts the earlier set back.
 */
#include "client/shell/framework/widget_services.h"

#include <cstdio>

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "client/shell/framework/commands.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/paste_guard.h"
#include "client/shell/framework/progress_dialog.h"
#include "client/shell/services/ansi_text.h"

namespace ax::client {

const char kAppTitle[] = "Ambrix Pro";

namespace {

// Returns a reference to the stored pointer, so SetMessageBoxCaption can assign through it and the
// next box picks up the change. Being a local static, it is set up on first use, whatever the
// order in which other globals start.
const char*& Caption() {
    static const char* caption = kAppTitle;
    return caption;
}

WidgetServices::DialogHook& Hook() {
    static WidgetServices::DialogHook hook;
    return hook;
}

// False both without an application object and with a plain QCoreApplication, in which creating a
// widget would abort the program.
bool HaveWidgets() {
    return dynamic_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// An open modal dialog comes first, so that a box raised from inside it belongs to that dialog and
// not to the frame it blocks. The result can be null when no window is active, which gives a box
// without a parent.
QWidget* DialogParent() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* frame = GetMainFrame()) return frame;
    // A program without the client's frame (the directory admin program).
    return QApplication::activeWindow();
}

QMessageBox::Icon IconOf(uint32_t type) {
    switch (type & kMbIconMask) {
        case kMbIconError: return QMessageBox::Critical;
        case kMbIconQuestion: return QMessageBox::Question;
        case kMbIconWarning: return QMessageBox::Warning;
        case kMbIconInformation: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

// The Qt filter list of a choice: each label, with its pattern added when
// the label does not show one.
QString FilterText(const FileChoice& choice) {
    QStringList filters;
    for (const auto& [label, pattern] : choice.filters) {
        // A label "Images" with the pattern "*.bmp" becomes "Images (*.bmp)". "Text Files (*.txt)"
        // from the text preview already has a bracket and is used as it stands, so its separate
        // pattern is not read. The order of choice.filters is kept, and ChooseToSaveFiltered
        // relies on that for its index.
        const QString text = FromAnsi(label);
        filters << (text.contains(QLatin1Char('(')) ? text : text + QStringLiteral(" (") + FromAnsi(pattern) + ")");
    }
    return filters.join(QStringLiteral(";;"));
}

// The two-step new-password prompt of a log-on that the server demanded a
// password change for.
class NewPasswordDialog : public QDialog {
public:
    explicit NewPasswordDialog(QWidget* parent) : QDialog(parent) {
        setWindowTitle(QStringLiteral("Change Password"));
        setObjectName(QStringLiteral("471"));
        auto* layout = new QVBoxLayout(this);
        auto* prompt = new QLabel(QStringLiteral("Your password must be changed. Please type a new password."), this);
        prompt->setWordWrap(true);
        layout->addWidget(prompt);
        auto* form = new QFormLayout();
        first_ = Named(new QLineEdit(this), 1016);
        second_ = Named(new QLineEdit(this), 1017);
        for (QLineEdit* edit : {first_, second_}) {
            edit->setEchoMode(QLineEdit::Password);
            edit->setMaxLength(32);
        }
        form->addRow(QStringLiteral("New password:"), first_);
        form->addRow(QStringLiteral("Confirm new password:"), second_);
        layout->addLayout(form);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        layout->addWidget(buttons);
        // OK closes the dialog only when both fields agree, so an Accepted result means that
        // Password() holds the confirmed text. After a mismatch both fields are emptied, because
        // hidden characters do not show which one was mistyped.
        connect(buttons, &QDialogButtonBox::accepted, this, [this] {
            if (first_->text() != second_->text()) {
                ShowMessage("Passwords must match.", kMbOk | kMbIconWarning);
                first_->clear();
                second_->clear();
                first_->setFocus();
                return;
            }
            accept();
        });
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }
    std::string Password() const { return ToAnsi(first_->text()); }

private:
    QLineEdit* first_;
    QLineEdit* second_;
};

}  // namespace

void SetMessageBoxCaption(const char* caption) {
    Caption() = caption != nullptr ? caption : kAppTitle;
}

// The hook has to run first because exec does not return until the dialog is closed. An answer
// given by the hook must therefore be queued, to arrive while exec runs its event loop. An empty
// hook is skipped.
int ExecDialog(QDialog* dialog) {
    if (Hook()) Hook()(dialog);
    return dialog->exec();
}

void WidgetServices::SetDialogHook(DialogHook hook) {
    Hook() = std::move(hook);
}

WidgetServices::WidgetServices() : opener_(std::make_unique<XdgFileOpener>()) {}

WidgetServices::~WidgetServices() {
    // The earlier services go back before any member is destroyed, so the service set no longer
    // points here when opener_ is freed. Without a call to Install, previous_ was never filled and
    // must not be installed.
    if (installed_) InstallClientServices(previous_);
    delete progress_;
}

void WidgetServices::Install() {
    // The set holds plain pointers to this object and to opener_ and owns neither, so this object
    // has to stay alive for as long as it is installed.
    previous_ = InstallClientServices(ServiceSet{this, this, this, this, this, opener_.get()});
    installed_ = true;
    if (pasteGuard_ == nullptr) pasteGuard_ = std::make_unique<PasteGuard>();
}

int WidgetServices::Show(const std::string& text, uint32_t type, const std::string& helpTopic) {
    return RunOnUserInterfaceThread([&] { return ShowOnUserInterfaceThread(Caption(), text, type, helpTopic); });
}

int WidgetServices::ShowCaptioned(const std::string& caption, const std::string& text, uint32_t type) {
    return RunOnUserInterfaceThread([&] { return ShowOnUserInterfaceThread(caption, text, type, {}); });
}

// Shows one message box and returns the id of the button chosen. Without widgets the text goes to
// stderr and the answer is the default for the type, so callers get a usable id either way.
int WidgetServices::ShowOnUserInterfaceThread(const std::string& caption, const std::string& text,
                                              uint32_t type, const std::string& helpTopic) {
    if (!HaveWidgets()) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return DefaultAnswer(type);
    }
    // Pressing Help ends exec like any other button, so each round builds a new box and asks the
    // same question again until a real answer comes.
    for (;;) {
        QMessageBox box(IconOf(type), FromAnsi(caption), FromAnsi(text), QMessageBox::NoButton,
                        DialogParent());
        box.setObjectName(QStringLiteral("MessageBox"));
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QList<QMessageBox::StandardButton> order;
        switch (type & kMbButtonMask) {
            case kMbOkCancel: order = {QMessageBox::Ok, QMessageBox::Cancel}; break;
            case kMbYesNoCancel: order = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}; break;
            case kMbYesNo: order = {QMessageBox::Yes, QMessageBox::No}; break;
            default: order = {QMessageBox::Ok}; break;
        }
        for (QMessageBox::StandardButton b : order) box.addButton(b);
        // The index counts in the order the buttons are listed above: kMbYesNo with kMbDefButton2
        // gives 1, which is No. A third button asked of a two-button box is out of range and
        // leaves NoButton, so Qt picks the default.
        const int defaultIndex = (type & kMbDefButton3) != 0 ? 2 : (type & kMbDefButton2) != 0 ? 1 : 0;
        if (defaultIndex < order.size()) defaultButton = order[defaultIndex];
        box.setDefaultButton(defaultButton);
        // Escape or closing the window counts as Cancel where there is one, else as OK. A Yes/No
        // box has neither button, so its escape button is left to Qt.
        if ((type & kMbButtonMask) != kMbYesNo) box.setEscapeButton(order.contains(QMessageBox::Cancel)
                                                                         ? QMessageBox::Cancel
                                                                         : QMessageBox::Ok);
        QPushButton* help = nullptr;
        if (!helpTopic.empty() || (type & kMbHelp) != 0) help = box.addButton(QMessageBox::Help);
        ExecDialog(&box);
        QAbstractButton* clicked = box.clickedButton();
        if (help != nullptr && clicked == help) {
            // The Help button opens the page and leaves the question standing.
            if (!helpTopic.empty()) ClientServices().help->ShowTopic(helpTopic);
            continue;
        }
        // If no button was recorded, clicked is null and standardButton gives NoButton, which ends
        // in the default answer.
        switch (box.standardButton(clicked)) {
            case QMessageBox::Ok: return kIdOk;
            case QMessageBox::Yes: return kIdYes;
            case QMessageBox::No: return kIdNo;
            case QMessageBox::Cancel: return kIdCancel;
            default: return DefaultAnswer(type);
        }
    }
}

bool WidgetServices::AskNewPassword(std::string* password) {
    return RunOnUserInterfaceThread([&] {
        if (!HaveWidgets()) return false;
        NewPasswordDialog dialog(DialogParent());
        // On cancel the caller's string stays untouched, so the return value has to be checked
        // before the password is used.
        if (ExecDialog(&dialog) != QDialog::Accepted) return false;
        if (password != nullptr) *password = dialog.Password();
        return true;
    });
}

bool WidgetServices::ChooseToOpen(const FileChoice& choice, std::vector<std::string>* paths) {
    return RunOnUserInterfaceThread([&] {
        if (!HaveWidgets()) return false;
        QFileDialog dialog(DialogParent(), FromAnsi(choice.title), QString(), FilterText(choice));
        dialog.setObjectName(QStringLiteral("OpenFileDialog"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // A folder choice takes precedence: when both folder and several are set, one directory is
        // chosen.
        dialog.setFileMode(choice.folder     ? QFileDialog::Directory
                           : choice.several ? QFileDialog::ExistingFiles
                                            : QFileDialog::ExistingFile);
        if (choice.folder) dialog.setOption(QFileDialog::ShowDirsOnly);
        if (!choice.defaultName.empty()) dialog.selectFile(FromAnsi(choice.defaultName));
        if (ExecDialog(&dialog) != QDialog::Accepted) return false;
        // The list is cleared only after the dialog was accepted, so a cancelled choice keeps what
        // the caller had. Paths leave as UTF-8, unlike the titles and labels, which come in
        // through FromAnsi; callers must turn them back with fromStdString, as the text preview
        // does.
        if (paths != nullptr) {
            paths->clear();
            for (const QString& file : dialog.selectedFiles()) paths->push_back(file.toStdString());
        }
        return !dialog.selectedFiles().isEmpty();
    });
}

bool WidgetServices::ChooseToSave(const FileChoice& choice, std::string* path) {
    return ChooseToSaveFiltered(choice, path, nullptr);
}

bool WidgetServices::ChooseToSaveFiltered(const FileChoice& choice, std::string* path, size_t* filter) {
    return RunOnUserInterfaceThread([&] {
        if (!HaveWidgets()) return false;
        QFileDialog dialog(DialogParent(), FromAnsi(choice.title), QString(), FilterText(choice));
        dialog.setObjectName(QStringLiteral("SaveFileDialog"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt adds this suffix to a typed name that has none. The text preview does not set it and
        // appends its own ending after the choice.
        if (!choice.defaultExtension.empty()) dialog.setDefaultSuffix(FromAnsi(choice.defaultExtension));
        if (!choice.defaultName.empty()) dialog.selectFile(FromAnsi(choice.defaultName));
        if (ExecDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        if (path != nullptr) *path = dialog.selectedFiles().first().toStdString();
        if (filter != nullptr) {
            // Gives the position in choice.filters, so the second of three filters reports 1. A
            // filter that is not found reports 0, and so does picking the first.
            const qsizetype chosen = dialog.nameFilters().indexOf(dialog.selectedNameFilter());
            *filter = chosen < 0 ? 0 : static_cast<size_t>(chosen);
        }
        return true;
    });
}

void WidgetServices::ShowTopic(const std::string& topic) {
    RunOnUserInterfaceThread([&] {
        // "Page.html#anchor": the page is a file of the help folder.
        const QString text = QString::fromStdString(topic);
        // For "Setup.html#users" the mark is at 10, so the page is "Setup.html" and the fragment
        // "users". Without a mark the whole text is the page.
        const qsizetype hash = text.indexOf(QLatin1Char('#'));
        const QString page = hash >= 0 ? text.left(hash) : text;
        const QString folder = QString::fromStdString(HelpFolder());
        // Only the file name of the page is kept, so "guide/Setup.html" is looked up as
        // "Setup.html" directly in the help folder.
        const QString file = folder + QLatin1Char('/') + QFileInfo(page).fileName();
        // Without the help pages (none are built yet) the user is told so.
        if (!QFileInfo(file).isFile()) {
            ShowNotPartOfThisBuild("Help");
            return;
        }
        QUrl url = QUrl::fromLocalFile(file);
        // The fragment is set apart from the path because fromLocalFile would take a "#" as part
        // of the file name.
        if (hash >= 0) url.setFragment(text.mid(hash + 1));
        if (!QDesktopServices::openUrl(url))
            ShowMessage("The help page " + ToAnsi(page) + " could not be opened: no program to show it was found.",
                        kMbOk | kMbIconWarning);
    });
}

void WidgetServices::ShowIndex() {
    ShowTopic("index.html");
}

// The three sound calls all end in the same system beep and stay silent without widgets.
void WidgetServices::PlayAssignmentSound() {
    RunOnUserInterfaceThread([] {
        if (HaveWidgets()) QApplication::beep();
    });
}

void WidgetServices::PlayAsterisk() {
    RunOnUserInterfaceThread([] {
        if (HaveWidgets()) QApplication::beep();
    });
}

void WidgetServices::PlayWarning() {
    RunOnUserInterfaceThread([] {
        if (HaveWidgets()) QApplication::beep();
    });
}

// This overload opens the progress box; the one that takes a type shows a message box. There is
// one progress box at a time, so an earlier one is deleted first. It has no stop option, and
// StopAsked answers false for it.
void WidgetServices::Show(const std::string& text) {
    RunOnUserInterfaceThread([&] {
        if (!HaveWidgets()) return;
        delete progress_;
        progress_ = ShowProgressDialog(text);
    });
}

void WidgetServices::ShowStoppable(const std::string& text) {
    RunOnUserInterfaceThread([&] {
        if (!HaveWidgets()) return;
        delete progress_;
        progress_ = ShowProgressDialog(text, nullptr, true);
        // Shown on the screen now, not only when the work next asks.
        ServerWait(progress_).TakeInput();
    });
}

// The work has to call this repeatedly, since a press on the box's stop control is taken in here.
bool WidgetServices::StopAsked() {
    return RunOnUserInterfaceThread([&] {
        // Only a stoppable box takes input in the middle of its work (also
        // while its request waits for the server): it alone, so no other
        // window starts a command and nothing queued runs meanwhile.
        if (progress_ == nullptr || !progress_->IsStoppable()) return false;
        ServerWait(progress_).TakeInput();
        // Handling input can lead to Close, which sets progress_ to null, so the pointer is tested
        // again.
        return progress_ != nullptr && progress_->StopAsked();
    });
}

void WidgetServices::SetText(const std::string& text) {
    RunOnUserInterfaceThread([&] {
        if (progress_ != nullptr) progress_->SetMessage(text);
    });
}

// Setting the pointer to null lets Close be called twice, and makes later SetText and StopAsked
// calls find no box and do nothing.
void WidgetServices::Close() {
    RunOnUserInterfaceThread([&] {
        delete progress_;
        progress_ = nullptr;
    });
}

}  // namespace ax::client
