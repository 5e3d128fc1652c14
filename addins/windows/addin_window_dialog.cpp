#include "addins/windows/addin_window_dialog.h"

#include <algorithm>
#include <string>

#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "client/reports/bitmap_preview.h"
#include "client/reports/html_preview.h"
#include "client/shell/document/client_registry.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/print_options.h"
#include "client/shell/framework/server_wait.h"
#include "client/shell/framework/t_window.h"
#include "client/shell/framework/text_preview.h"
#include "platform/registry/registry.h"

namespace ax::addins {

namespace {

// The IDE's window a dialog belongs to: the active window, or, when that is
// a floating tool window (a command bar), the window the bar belongs to, so
// that the dialog is placed over the IDE and not at the bar.
QWidget* AddInDialogOwner(QWidget* owner) {
    if (owner != nullptr) return owner;
    QWidget* active = QApplication::activeWindow();
    while (active != nullptr && active->windowType() == Qt::Tool && active->parentWidget() != nullptr)
        active = active->parentWidget()->window();
    return active;
}

std::function<void(CAddInWindowDialog&)>& PreviewRunningHook() {
    static std::function<void(CAddInWindowDialog&)> hook;
    return hook;
}

}  // namespace

bool IsAddInPreview(const TWindow* window) {
    return dynamic_cast<const CBMPPreviewWindow*>(window) != nullptr ||
           dynamic_cast<const CHtmlPreviewWindow*>(window) != nullptr ||
           dynamic_cast<const CTextPreviewWindow*>(window) != nullptr;
}

void SetOnAddInPreviewRunning(std::function<void(CAddInWindowDialog&)> hook) {
    PreviewRunningHook() = std::move(hook);
}

void RunAddInPreview(TWindow* preview, QWidget* owner) {
    if (preview == nullptr) return;
    CAddInWindowDialog dialog(owner);
    if (QMdiArea* from = preview->mdiArea()) from->removeSubWindow(preview);
    dialog.Area()->addSubWindow(preview);
    dialog.Host(preview);
    // Inside an IDE a preview always opens at the screen's corner at its
    // first size, whatever the client's code gave it.
    dialog.move(0, 0);
    dialog.resize(kAddInWindowWidth, kAddInWindowHeight);
    dialog.InitialUpdate();
    dialog.ShowOwnedWindows();
    preview->show();
    dialog.Area()->setActiveSubWindow(preview);
    if (PreviewRunningHook())
        ax::client::RunOutsideServerWaits(&dialog, [&dialog] {
            if (PreviewRunningHook()) PreviewRunningHook()(dialog);
        });
    dialog.Run();
}

CAddInWindowDialog::CAddInWindowDialog(QWidget* owner)
    : QDialog(AddInDialogOwner(owner)),
      area_(new QMdiArea(this)),
      previousFrame_(ax::client::GetMainFrame()),
      previousArea_(ax::client::GetMdiArea()) {
    setObjectName(QStringLiteral("AddInWindowDialog"));
    setSizeGripEnabled(true);
    area_->setObjectName(QStringLiteral("AddInWindowArea"));
    area_->setFrameShape(QFrame::NoFrame);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area_);
    BuildMenu();
    layout->setMenuBar(menuBar_);
    area_->setBackground(palette().window());
    // The window follows the area's inside, which the layout sizes after the dialog.
    area_->viewport()->installEventFilter(this);
    ax::client::SetMainFrame(previousFrame_.data(), area_);
}

CAddInWindowDialog::~CAddInWindowDialog() {
    area_->viewport()->removeEventFilter(this);
    if (hostedGuard_ != nullptr) hostedGuard_->removeEventFilter(this);
    // The hosted window goes with the area; a deletion it asked for is moot.
    delete hostedGuard_.data();
    ax::client::SetMainFrame(previousFrame_.data(), previousArea_.data());
}

void CAddInWindowDialog::BuildMenu() {
    using namespace ax::client;
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(QStringLiteral("AddInMenuBar"));
    QMenu* file = menuBar_->addMenu(QStringLiteral("&File"));
    for (const auto& [id, text] : {std::pair<int, const char*>{kCmdPrint, "&Print...\tCtrl+P"},
                                   std::pair<int, const char*>{kCmdPrintPreview, "Print Pre&view"}}) {
        QAction* action = AddCommand(file, id, QString::fromLatin1(text));
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    }
    // The items show what the window allows as the menu opens; closed, they
    // stay enabled so that a key always reaches the window's own test.
    connect(file, &QMenu::aboutToShow, this, [this, file] {
        for (QAction* action : file->actions()) {
            if (action->isSeparator()) continue;
            CCmdUI ui(CommandOf(action));
            action->setEnabled(OfferCommand(ui.GetId(), &ui) && ui.IsEnabled());
        }
    });
    connect(file, &QMenu::aboutToHide, this, [file] {
        for (QAction* action : file->actions()) action->setEnabled(true);
    });
}

bool CAddInWindowDialog::OfferCommand(int id, ax::client::CCmdUI* ui) {
    if (hostedGuard_ == nullptr || closed_ || hosted_->IsClosing()) return false;
    return hosted_->OnCmdMsg(id, ui);
}

void CAddInWindowDialog::RunCommand(int id) {
    ax::client::CCmdUI now(id);
    if (OfferCommand(id, &now) && now.IsEnabled()) OfferCommand(id, nullptr);
}

void CAddInWindowDialog::Host(TWindow* window) {
    hosted_ = window;
    hostedGuard_ = window;
    if (window == nullptr) return;
    window->setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint);
    window->installEventFilter(this);
    setWindowTitle(window->windowTitle());
    if (!window->windowIcon().isNull()) setWindowIcon(window->windowIcon());
    connect(window, &QWidget::windowTitleChanged, this, [this](const QString& title) { setWindowTitle(title); });
    QSize minimum, maximum;
    window->GetMinMaxTrackSize(&minimum, &maximum);
    SetSizeLimits(minimum, maximum);
    // The window fills the dialog below its menu bar: the dialog takes the
    // window's size and the bar's height.
    const QSize size = window->size().expandedTo(QSize(1, 1));
    resize(size.width(), size.height() + MenuBarHeight());
    FitHosted();
}

int CAddInWindowDialog::MenuBarHeight() const {
    return menuBar_ != nullptr ? menuBar_->sizeHint().height() : 0;
}

void CAddInWindowDialog::SetSizeLimits(QSize minimum, QSize maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    // The limits hold for every size the dialog takes, a drag of its border
    // among them: the window it hosts below the menu bar never lies cut
    // below or beside it.
    const int bar = MenuBarHeight();
    setMinimumSize(std::max(0, minimum.width()), std::max(0, minimum.height()) + bar);
    setMaximumSize(maximum.width() >= 0 ? maximum.width() : QWIDGETSIZE_MAX,
                   maximum.height() >= 0 ? maximum.height() + bar : QWIDGETSIZE_MAX);
}

void CAddInWindowDialog::SetClampedSize(int width, int height) {
    const int bar = MenuBarHeight();
    if (minimum_.width() != -1) width = std::max(width, minimum_.width());
    if (maximum_.width() != -1) width = std::min(width, maximum_.width());
    if (minimum_.height() != -1) height = std::max(height, minimum_.height() + bar);
    if (maximum_.height() != -1) height = std::min(height, maximum_.height() + bar);
    resize(width, height);
}

bool CAddInWindowDialog::RestoreWindowPlacement(bool hide, QSize defaultSize, QSize /*minimum*/,
                                                QSize /*maximum*/) {
    const char* name = hosted_ != nullptr ? hosted_->GetPlacementName() : "";
    ax::platform::registry::Key key;
    std::string bytes;
    ax::client::WindowPlacement placement;
    if (*name != '\0' && ax::client::CreateClientKey(&key) == 0 && key.ReadBinary(name, &bytes) == 0 &&
        !bytes.empty() && ax::client::DecodePlacement(bytes, &placement)) {
        setGeometry(placement.normal);
        if (placement.visible != 0 && !hide)
            show();
        else
            QDialog::hide();
        return placement.visible != 0;
    }
    if (defaultSize.width() > 0) {
        SetClampedSize(defaultSize.width(), defaultSize.height());
        move(0, 0);
    }
    return true;
}

void CAddInWindowDialog::SaveWindowPlacement() {
    const char* name = hosted_ != nullptr ? hosted_->GetPlacementName() : "";
    ax::platform::registry::Key key;
    if (*name == '\0' || ax::client::CreateClientKey(&key) != 0) return;
    ax::client::WindowPlacement placement;
    placement.visible = 1;
    placement.normal = geometry();
    key.WriteBinary(name, ax::client::EncodePlacement(placement));
}

void CAddInWindowDialog::ShowOwnedWindows() {
    if (!owned_.empty())
        for (const QPointer<QWidget>& window : owned_)
            if (window != nullptr) window->show();
    if (shownMarker_ != nullptr) *shownMarker_ = 1;
}

void CAddInWindowDialog::InitialUpdate() {
    if (hosted_ == nullptr) return;
    if (!hosted_->windowIcon().isNull()) setWindowIcon(hosted_->windowIcon());
}

int CAddInWindowDialog::Run() {
    if (closed_ || hostedGuard_ == nullptr) return QDialog::Rejected;
    return exec();
}

void CAddInWindowDialog::AskToClose() {
    if (hostedGuard_ != nullptr && !closed_)
        hosted_->CloseFromFrame();
    else
        done(QDialog::Rejected);
}

void CAddInWindowDialog::accept() {
    if (ok_)
        ok_();
    else
        AskToClose();
}

void CAddInWindowDialog::reject() {
    if (cancel_)
        cancel_();
    else
        AskToClose();
}

void CAddInWindowDialog::closeEvent(QCloseEvent* event) {
    // The hosted window's close path decides; it ends the run when it closes.
    event->ignore();
    if (!closed_) AskToClose();
}

bool CAddInWindowDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == hostedGuard_ && event->type() == QEvent::Hide && hosted_->IsClosing()) HostedClosed();
    if (watched == area_->viewport() && event->type() == QEvent::Resize) FitHosted();
    if (watched == area_->viewport() && event->type() == QEvent::ChildAdded) {
        // The client's code that opens a preview goes on with it after
        // adding it here (it fetches the report, says why it failed and
        // closes it then): the preview's own run waits until that is done,
        // back in this window's event loop, never inside the wait for the
        // report or the box that tells of its failure.
        auto* window = dynamic_cast<TWindow*>(static_cast<QChildEvent*>(event)->child());
        if (window != nullptr && window != hosted_ && IsAddInPreview(window)) {
            previews_.emplace_back(window);
            ax::client::RunWhenThisEventIsDone(this, [this] { RunPreviews(); });
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CAddInWindowDialog::RunPreviews() {
    while (!previews_.empty()) {
        const QPointer<TWindow> preview = previews_.front();
        previews_.erase(previews_.begin());
        if (preview != nullptr && preview != hosted_ && !preview->IsClosing() && preview->mdiArea() == area_)
            RunAddInPreview(preview, this);
    }
}

void CAddInWindowDialog::HostedClosed() {
    if (closed_) return;
    closed_ = true;
    SaveWindowPlacement();
    done(QDialog::Accepted);
}

void CAddInWindowDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FitHosted();
}

void CAddInWindowDialog::FitHosted() {
    if (hostedGuard_ == nullptr || closed_) return;
    const QSize inside = area_->viewport()->size();
    hosted_->setGeometry(QRect(QPoint(0, 0), inside.isEmpty() ? size() : inside));
}

}  // namespace ax::addins
