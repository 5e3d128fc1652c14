#include "client/shell/framework/t_window.h"

#include <algorithm>
#include <map>

#include <QAction>
#include <QCloseEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

#include "client/shell/document/client_host.h"
#include "client/shell/document/client_registry.h"
#include "client/shell/document/general_prefs.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"

namespace reg = ax::platform::registry;
using namespace ax::client;

namespace ax::client {

namespace {

std::map<int, ViewTemplate>& Templates() {
    static std::map<int, ViewTemplate> templates;
    return templates;
}

void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t Get32(const std::string& in, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
    return v;
}

}  // namespace

void RegisterViewTemplate(int id, ViewTemplate viewTemplate) {
    Templates()[id] = std::move(viewTemplate);
}

const ViewTemplate* FindViewTemplate(int id) {
    auto it = Templates().find(id);
    return it != Templates().end() ? &it->second : nullptr;
}

std::string EncodePlacement(const WindowPlacement& p) {
    std::string out;
    Put32(out, p.visible);
    const auto state = static_cast<uint16_t>(p.state);
    out.push_back(static_cast<char>(state & 0xFF));
    out.push_back(static_cast<char>(state >> 8));
    Put32(out, static_cast<uint32_t>(std::max(0, p.normal.left())));
    Put32(out, static_cast<uint32_t>(std::max(0, p.normal.top())));
    Put32(out, static_cast<uint32_t>(p.normal.left() + p.normal.width()));
    Put32(out, static_cast<uint32_t>(p.normal.top() + p.normal.height()));
    return out;
}

bool DecodePlacement(const std::string& bytes, WindowPlacement* p) {
    if (bytes.size() != 22) return false;
    p->visible = Get32(bytes, 0);
    p->state = static_cast<int16_t>(static_cast<uint8_t>(bytes[4]) | (static_cast<uint8_t>(bytes[5]) << 8));
    const auto left = static_cast<int32_t>(Get32(bytes, 6));
    const auto top = static_cast<int32_t>(Get32(bytes, 10));
    const auto right = static_cast<int32_t>(Get32(bytes, 14));
    const auto bottom = static_cast<int32_t>(Get32(bytes, 18));
    p->normal = QRect(QPoint(left, top), QSize(right - left, bottom - top));
    return true;
}

}  // namespace ax::client

namespace {

// The cascade count shared by every window of the process.
int16_t g_cascadeCounter = 0;

// The record commands a list window adds to the Edit menu (removed on
// deactivation); the two with a separator behind them come first.
constexpr int kRecordCommands[] = {kCmdPromoteUser, kCmdPromoteCustomer, kCmdAddGlobalUser, kCmdAddGlobalCustomer,
                                   kCmdTransfer,    kCmdViewSelected,    kCmdEditSelected,  kCmdActivate,
                                   kCmdInactivate};

}  // namespace

void TWindow::RemoveRecordCommands() {
    QMenu* edit = FindTopMenu(QStringLiteral("&Edit"));
    if (edit == nullptr) return;
    // From the last item to the first, in the menu as it stands after each removal.
    for (qsizetype i = edit->actions().size() - 1; i >= 0; --i) {
        const QList<QAction*> actions = edit->actions();
        if (i >= actions.size()) continue;
        QAction* action = actions[i];
        const int id = CommandOf(action);
        const bool withSeparator = id == kCmdDuplicate || id == kCmdDeleteSelected;
        const bool plain =
            std::find(std::begin(kRecordCommands), std::end(kRecordCommands), id) != std::end(kRecordCommands);
        if (!withSeparator && !plain) continue;
        if (withSeparator && i + 1 < actions.size() && actions[i + 1]->isSeparator()) {
            QAction* separator = actions[i + 1];
            edit->removeAction(separator);
            separator->deleteLater();
        }
        edit->removeAction(action);
        action->deleteLater();
    }
}

// ---------------------------------------------------------------- TFrame

TFrame::TFrame() = default;
TFrame::~TFrame() = default;

void TFrame::SetSize(int cx, int cy) {
    if (minTrack_.width() >= 0) cx = std::max(cx, minTrack_.width());
    if (maxTrack_.width() >= 0) cx = std::min(cx, maxTrack_.width());
    if (minTrack_.height() >= 0) cy = std::max(cy, minTrack_.height());
    if (maxTrack_.height() >= 0) cy = std::min(cy, maxTrack_.height());
    GetFrameWidget()->resize(cx, cy);
}

void TFrame::SetMinMaxTrackSize(QSize minimum, QSize maximum) {
    minTrack_ = minimum;
    maxTrack_ = maximum;
    QWidget* frame = GetFrameWidget();
    frame->setMinimumSize(std::max(0, minimum.width()), std::max(0, minimum.height()));
    frame->setMaximumSize(maximum.width() >= 0 ? maximum.width() : QWIDGETSIZE_MAX,
                          maximum.height() >= 0 ? maximum.height() : QWIDGETSIZE_MAX);
}

void TFrame::GetMinMaxTrackSize(QSize* minimum, QSize* maximum) const {
    if (minimum != nullptr) *minimum = minTrack_;
    if (maximum != nullptr) *maximum = maxTrack_;
}

void TFrame::AddView(TView* view) {
    if (view == nullptr) return;
    views_.push_front(view);
    view->SetOwnerWindow(this);
}

void TFrame::BringToTop() {
    GetFrameWidget()->raise();
}

void TFrame::SetTitle(const std::string& text) {
    GetFrameWidget()->setWindowTitle(FromAnsi(text));
}

std::string TFrame::GetTitle() const {
    return ToAnsi(const_cast<TFrame*>(this)->GetFrameWidget()->windowTitle());
}

void TFrame::Redraw() {
    GetFrameWidget()->repaint();
}

bool TFrame::OnCmdMsg(int id, CCmdUI* ui) {
    for (TView* view : views_)
        if (view->OnCmdMsg(id, ui)) return true;
    return OnFrameCmdMsg(id, ui);
}

bool TFrame::OnFrameCmdMsg(int id, CCmdUI* ui) {
    if (id != kCmdHelp) return false;
    if (ui != nullptr)
        ui->Enable(true);
    else
        ShowHelp();
    return true;
}

void TFrame::ShowHelp() const {
    if (helpTopic_ != nullptr && *helpTopic_ != '\0')
        ClientServices().help->ShowTopic(helpTopic_);
    else
        ClientServices().help->ShowIndex();
}

bool TFrame::CreateMainView() {
    TView* view = GetView();
    if (view == nullptr) return false;
    const QSize border = BorderSize();
    if (!view->CreateFromTemplateId(viewTemplate_, GetClientArea(), 0, 0)) return false;
    view->OnAttach(this);
    const QSize size = view->GetClientSize() + border;
    SetMinMaxTrackSize(size, QSize(-1, -1));
    view->move(0, 0);
    AddView(view);
    GetFrameWidget()->resize(size);
    // The client area is the view's size; later sizes anchor from there.
    lastClient_ = view->GetClientSize();
    return true;
}

void TFrame::AnchorViews(int dx, int dy) {
    for (TView* view : views_) {
        QRect r = view->geometry();
        const QRect before = r;
        switch (view->GetHorizontalAnchor()) {
            case kAnchorGrow: r.setRight(r.right() + dx); break;
            case kAnchorMoveRight: r.translate(dx, 0); break;
            default: break;
        }
        switch (view->GetVerticalAnchor()) {
            case kAnchorGrow: r.setBottom(r.bottom() + dy); break;
            case kAnchorMoveDown: r.translate(0, dy); break;
            default: break;
        }
        if (r != before) view->setGeometry(r);
    }
}

// ---------------------------------------------------------------- TWindow

TWindow::TWindow() : client_(new QWidget()) {
    setWidget(client_);
    client_->installEventFilter(this);
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Ctrl+F4 is the frame's Window > Close, which closes the active window
    // as its Cancel does; the system menu's own would make the key ambiguous
    // (and Qt then runs neither).
    if (QMenu* system = systemMenu())
        for (QAction* action : system->actions()) action->setShortcuts({});
    hide();
    connect(this, &QMdiSubWindow::windowStateChanged, this,
            [this](Qt::WindowStates before, Qt::WindowStates now) {
                const bool was = (before & Qt::WindowActive) != 0;
                const bool is = (now & Qt::WindowActive) != 0;
                if (was != is) OnMDIActivate(is);
            });
}

TWindow::~TWindow() {
    closing_ = true;
    // The base's destruction changes the window state; this part is gone by then.
    QObject::disconnect(this, &QMdiSubWindow::windowStateChanged, nullptr, nullptr);
    client_->removeEventFilter(this);
    // Out of the area before the base goes. The area counts a window added
    // and never shown (a report run's) as the last one activated; left to
    // find it gone, it would activate its first window in place of the one
    // the user works in.
    if (QMdiArea* area = mdiArea()) area->removeSubWindow(this);
}

void TWindow::ResetCascadeCounter() {
    g_cascadeCounter = 0;
}

QSize TWindow::BorderSize() {
    const QMargins m = contentsMargins();
    QSize border(m.left() + m.right(), m.top() + m.bottom());
    if (layout() != nullptr) {
        const QMargins l = layout()->contentsMargins();
        border += QSize(l.left() + l.right(), l.top() + l.bottom());
    }
    return border;
}

bool TWindow::Create() {
    QMdiArea* area = GetMdiArea();
    if (area == nullptr) return false;
    // A new window starts below and right of the last one, as MDI children
    // always have, until its placement says otherwise.
    const int others = static_cast<int>(area->subWindowList().size());
    // The window current now is the one this one is opened from: a record
    // window that loads its record may take the focus (and with it the
    // area's activation) before it shows.
    if (opener_ == nullptr && area->currentSubWindow() != this) opener_ = area->currentSubWindow();
    area->addSubWindow(this);
    hide();
    move(24 * (others % 8), 24 * (others % 8));
    if (!icon_.isNull()) setWindowIcon(icon_);
    if (!CreateMainView()) return false;
    // Every view of the window gets its initial update.
    for (TView* view : ChildrenOf<TView>(client_)) view->OnInitialUpdate();
    return true;
}

void TWindow::ShowAndActivate() {
    QMdiArea* area = mdiArea();
    // The window the user opened this one from (the list whose Add was
    // pressed, the report list whose Preview was): it gets the focus back
    // when this one closes.
    if (area != nullptr && opener_ == nullptr && area->currentSubWindow() != this)
        opener_ = area->currentSubWindow();
    if (cascadeMode_ == 1 && !positioned_) {
        if (g_cascadeCounter != 0 && area != nullptr) {
            const QSize client = area->viewport()->size();
            const int x = client.width() > 0 ? (pos().x() + 24 * g_cascadeCounter) % client.width() : pos().x();
            const int y = client.height() > 0 ? (pos().y() + 24 * g_cascadeCounter) % client.height() : pos().y();
            move(x, y);
        }
        ++g_cascadeCounter;
        positioned_ = true;
    }
    CGeneralPrefs* prefs = GetClientHost()->GetPrefs();
    if (prefs != nullptr && prefs->lastMaximized != 0) {
        // Only the first window shown opens maximised.
        prefs->lastMaximized = 0;
        showMaximized();
    } else {
        show();
    }
    if (area != nullptr) area->setActiveSubWindow(this);
    for (TView* view : views_) view->show();
    SetOpenFlagValue(1);
}

void TWindow::Close() {
    SetOpenFlagValue(0);
    closing_ = true;
    QMdiArea* area = mdiArea();
    const bool wasCurrent = area != nullptr && area->currentSubWindow() == this;
    hide();
    deleteLater();
    // The area would activate the window on top of its own order, which
    // need not be the one this window came from.
    if (!wasCurrent || opener_ == nullptr || opener_->mdiArea() != area || !opener_->isVisible()) return;
    if (auto* opener = dynamic_cast<TWindow*>(opener_.data()); opener != nullptr && opener->IsClosing())
        return;
    area->setActiveSubWindow(opener_);
}

void TWindow::BringToTop() {
    if (isMinimized()) showNormal();
    raise();
}

bool TWindow::OnFrameCmdMsg(int id, CCmdUI* ui) {
    if (id == kCmdCloseWindow) {
        if (ui != nullptr)
            ui->Enable(true);
        else
            CloseFromFrame();
        return true;
    }
    return TFrame::OnFrameCmdMsg(id, ui);
}

void TWindow::closeEvent(QCloseEvent* event) {
    // The close box runs the window's own close, which decides.
    event->ignore();
    if (!closing_) CloseFromFrame();
}

void TWindow::moveEvent(QMoveEvent* event) {
    QMdiSubWindow::moveEvent(event);
    if (!isMaximized() && !isMinimized()) normal_ = geometry();
}

void TWindow::resizeEvent(QResizeEvent* event) {
    QMdiSubWindow::resizeEvent(event);
    if (!isMaximized() && !isMinimized()) normal_ = geometry();
}

bool TWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize) {
        const QSize size = client_->size();
        OnSize(isMinimized() ? 1 : isMaximized() ? 2 : 0, size.width(), size.height());
    }
    return QMdiSubWindow::eventFilter(watched, event);
}

void TWindow::OnSize(int sizeType, int cx, int cy) {
    // A minimised window keeps its views where they were, and so does its
    // restoring.
    if (sizeType == 1) {
        lastSizeType_ = 1;
        wasMinimized_ = true;
        return;
    }
    if (sizeType == 0 && wasMinimized_) {
        wasMinimized_ = false;
        lastSizeType_ = 0;
        if (cx == lastClient_.width() && cy == lastClient_.height()) return;
    }
    lastSizeType_ = sizeType;
    if (!views_.empty() && (lastClient_.width() != 0 || lastClient_.height() != 0))
        AnchorViews(cx - lastClient_.width(), cy - lastClient_.height());
    lastClient_ = QSize(cx, cy);
}

void TWindow::OnMDIActivate(bool activate) {
    mdiActive_ = activate;
    for (TView* view : views_) view->OnOwnerNcActivate(activate);
    if (!activate) RemoveRecordCommands();
}

void TWindow::SaveWindowPlacement() {
    reg::Key key;
    if (CreateClientKey(&key) != 0 || *placementName_ == '\0') return;
    WindowPlacement p;
    p.visible = isVisible() ? 1 : 0;
    p.state = static_cast<int16_t>(isMaximized() ? 1 : isMinimized() ? -1 : 0);
    p.normal = normal_.isValid() ? normal_ : geometry();
    key.WriteBinary(placementName_, EncodePlacement(p));
}

int TWindow::RestoreWindowPlacement(bool hide, QSize defaultSize, QSize minimum, QSize maximum) {
    reg::Key key;
    std::string bytes;
    WindowPlacement p;
    if (CreateClientKey(&key) == 0 && *placementName_ != '\0' && key.ReadBinary(placementName_, &bytes) == 0 &&
        DecodePlacement(bytes, &p)) {
        setGeometry(p.normal);
        normal_ = p.normal;
        if (hide || p.visible == 0)
            QMdiSubWindow::hide();
        else
            show();
        return static_cast<int>(p.visible);
    }
    if (defaultSize.width() < 1) {
        CenterInMDIClient(this);
        return 1;
    }
    SetMinMaxTrackSize(minimum, maximum);
    const QSize client = GetMDIClientSize();
    const QSize now = size();
    auto clamp = [](int current, int preferred, int available) {
        const int low = std::min(preferred, available);
        const int high = std::max(preferred, available);
        return std::clamp(current, low, high);
    };
    const int w = clamp(now.width(), defaultSize.width(), client.width());
    const int h = clamp(now.height(), defaultSize.height(), client.height());
    SetSize(w, h);
    return 1;
}

// ---------------------------------------------------------------- TDialogWindow

TDialogWindow::TDialogWindow(QWidget* parent) : QDialog(parent != nullptr ? parent : static_cast<QWidget*>(GetMainFrame())) {
    setWindowTitle(QStringLiteral("Dialog"));
    setSizeGripEnabled(true);
}

TDialogWindow::~TDialogWindow() = default;

int TDialogWindow::DoModal() {
    if (!CreateMainView()) return QDialog::Rejected;
    if (!OnWindowCreated(createWord_)) return QDialog::Rejected;
    return exec();
}

bool TDialogWindow::InitialUpdate() {
    for (TView* view : ChildrenOf<TView>(this)) view->OnInitialUpdate();
    if (!icon_.isNull()) setWindowIcon(icon_);
    return true;
}

void TDialogWindow::ShowViews() {
    for (TView* view : views_) view->show();
    SetOpenFlagValue(1);
}

void TDialogWindow::Close() {
    SetOpenFlagValue(0);
    done(QDialog::Rejected);
}

void TDialogWindow::reject() {
    Close();
}

void TDialogWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    CloseFromFrame();
}

void TDialogWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The views stand where CreateMainView laid them out for lastClient_;
    // every size from there on anchors them, the one the dialog shows with
    // (which it may have taken while hidden) included.
    const QSize size = event->size();
    if (lastClient_.width() != 0 || lastClient_.height() != 0)
        AnchorViews(size.width() - lastClient_.width(), size.height() - lastClient_.height());
    lastClient_ = size;
}

// ---------------------------------------------------------------- TView

TView::TView() {
    hide();
}

TView::~TView() = default;

bool TView::BuildTemplate(int templateId, QSize* size) {
    const ViewTemplate* found = FindViewTemplate(templateId);
    if (found == nullptr) return false;
    if (found->build) found->build(this);
    *size = found->size;
    return true;
}

bool TView::CreateFromTemplate(int templateId, QWidget* parent, int horizontalAnchor, int verticalAnchor) {
    setParent(parent);
    hide();
    QSize size;
    if (!BuildTemplate(templateId, &size)) {
        templateId_ = 0;
        return false;
    }
    templateId_ = templateId;
    setObjectName(ControlName(templateId));
    initialSize_ = size;
    resize(size);
    horizontalAnchor_ = horizontalAnchor;
    verticalAnchor_ = verticalAnchor;
    return true;
}

bool TView::CreateFromTemplateId(int templateId, QWidget* parent, int horizontalAnchor, int verticalAnchor) {
    return CreateFromTemplate(templateId, parent, horizontalAnchor, verticalAnchor);
}

void TView::OnInitialUpdate() {
    UpdateData(false);
}

void TView::Redraw() {
    repaint();
}

void TView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    OnDraw(painter);
}
