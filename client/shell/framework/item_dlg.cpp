/*
 * Runs the windows that add, edit and view one record. CItemDlgBase is the frame: it passes
 * notices, activation and closing on to its CItemDlgView, which keeps its own clone of the record,
 * moves values between it and the controls, and steps through a navigation list. SetupForItem sets
 * the mode: 0 adds and resets, 1 edits, 2 views, 3 adds and closes. Save passes the typed-field
 * check, Validate and MaySaveOverStored before the document is asked to store anything. The flags
 * holdsLock_, lockedElsewhere_ and lockLost_ carry the state of the edit lock between all these
 * steps.
 */
#include "client/shell/framework/item_dlg.h"

#include <algorithm>
#include <cctype>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

#include "client/shell/controls/number_box.h"
#include "client/shell/document/ax_cache.h"
#include "client/shell/document/client_strings.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/document_dialogs.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/edit_commands.h"
#include "client/shell/framework/window_manager.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "foundation/values/ax_req_buffer.h"
#include "model/change_notification.h"
#include "model/defect.h"
#include "model/lookup.h"
#include "model/record_base.h"
#include "model/record_lock.h"

using namespace ax::client;

namespace {

// Null stands both for a missing document and for a manager of another type, so callers have one
// pointer to test.
CAXWindowManager* ManagerOf(CDBDoc* document) {
    return document != nullptr ? dynamic_cast<CAXWindowManager*>(document->GetWindowManager()) : nullptr;
}

std::string StringOf(int32_t id) {
    CAXString text;
    LoadClientString(id, text);
    return std::string(text.GetCString(), static_cast<size_t>(text.GetLength()));
}

}  // namespace

// Writes the record out and drops the buffer's header, leaving only the record's own bytes. The
// snapshot and the check for a newer stored version both compare these strings, so a record counts
// as changed exactly when it would be written differently.
std::string RecordWireForm(const CItemToTrack& record) {
    CAXReqBuffer buffer;
    record.WriteToBuffer(buffer);
    const uint32_t length = buffer.GetLength();
    // Also keeps the unsigned subtraction below from wrapping round when nothing follows the
    // header.
    if (length <= CAXReqBuffer::kHeaderSize) return {};
    return std::string(reinterpret_cast<const char*>(buffer.GetData()) + CAXReqBuffer::kHeaderSize,
                       length - CAXReqBuffer::kHeaderSize);
}

// ---------------------------------------------------------------- window

CItemDlgBase::CItemDlgBase(CDBDoc* document) : document_(document) {}

// Covers a window that is destroyed without having gone through Close.
CItemDlgBase::~CItemDlgBase() {
    if (CAXWindowManager* manager = ManagerOf(document_)) manager->RemoveWindow(this);
}

CItemDlgView* CItemDlgBase::GetItemView() {
    return dynamic_cast<CItemDlgView*>(GetView());
}

// Passed on only once the view holds a record; OnChangeNotifications keeps the same rule.
void CItemDlgBase::OnLookupChange(uint32_t changeBits) {
    CItemDlgView* view = GetItemView();
    if (view != nullptr && view->GetCurrentRecord() != nullptr) view->OnLookupChange(changeBits);
}

void CItemDlgBase::OnChangeNotifications(CChangeNotificationList* notices) {
    CItemDlgView* view = GetItemView();
    if (view != nullptr && view->GetCurrentRecord() != nullptr) view->OnChangeNotifications(notices);
}

void CItemDlgBase::OnActivateView(bool activate) {
    if (CItemDlgView* view = GetItemView()) view->ActivateFocus(activate);
}

void CItemDlgBase::ShowAndActivate() {
    // Comes first so that a raised minimum size is already in force when the saved placement is
    // applied.
    if (CItemDlgView* view = GetItemView()) view->GiveTabsTheirRoom();
    RestoreWindowPlacement(false, QSize(0, 0), QSize(-1, -1), QSize(-1, -1));
    TWindow::ShowAndActivate();
    if (CItemDlgView* view = GetItemView())
        view->ControlToFocus()->setFocus();
}

// The placement is saved before the view is asked, so it is kept even when the user then cancels.
// If QueryClose refuses, the window stays registered and attached to its document.
void CItemDlgBase::Close() {
    SaveWindowPlacement();
    CItemDlgView* view = GetItemView();
    if (view != nullptr && !view->QueryClose()) return;
    // Registered record windows leave the manager's list with their window;
    // the object itself goes later, perhaps after the document.
    if (CAXWindowManager* manager = ManagerOf(document_)) manager->RemoveWindow(this);
    DetachDocument();
    TWindow::Close();
}

void CItemDlgBase::OnMDIActivate(bool activate) {
    TWindow::OnMDIActivate(activate);
    OnActivateView(activate);
}

// ---------------------------------------------------------------- view

CItemDlgView::CItemDlgView() = default;

// The arrows are placed from the left margin, the other three from the right edge. With a width of
// 600, Locked By? covers 310 to 400, Cancel 410 to 495 and OK 505 to 590; the row starts 34 pixels
// above the bottom and is 24 high.
void CItemDlgView::PlaceFrameButtons(int width, int height, int margin) {
    const struct {
        int id;
        const char* text;
        int x;
        int w;
    } frame[] = {{kCtlPrevious, "<", margin, 30},
                 {kCtlNext, ">", margin + 34, 30},
                 {kCtlLockedBy, "Locked By?", width - 290, 90},
                 {kCtlCancelClose, "Cancel", width - 190, 85},
                 {kCtlOkAdd, "OK", width - 95, 85}};
    for (const auto& b : frame)
        Named(new QPushButton(QString::fromLatin1(b.text), this), b.id)->setGeometry(b.x, height - 34, b.w, 24);
}

// The navigation list is deleted only if SetupForItem handed over its ownership. No unlock is sent
// from here; QueryClose does that while the window is closing.
CItemDlgView::~CItemDlgView() {
    holdsLock_ = 0;
    if (ownsList_ != 0) delete navigation_;
}

void CItemDlgView::OnAttach(TFrame* window) {
    window_ = dynamic_cast<CItemDlgBase*>(window);
}

QPushButton* CItemDlgView::GetButton(int id) const {
    switch (id) {
        case kCtlCancelClose: return cancelClose_;
        case kCtlOkAdd: return okAdd_;
        case kCtlNext: return next_;
        case kCtlPrevious: return previous_;
        case kCtlLockedBy: return lockedBy_;
        default: return nullptr;
    }
}

void CItemDlgView::FindControls() {
    cancelClose_ = FindControl<QPushButton>(this, kCtlCancelClose);
    okAdd_ = FindControl<QPushButton>(this, kCtlOkAdd);
    next_ = FindControl<QPushButton>(this, kCtlNext);
    previous_ = FindControl<QPushButton>(this, kCtlPrevious);
    lockedBy_ = FindControl<QPushButton>(this, kCtlLockedBy);
    tabs_ = FindControl<QTabWidget>(this, kCtlPageTabs);
}

void CItemDlgView::OnInitialUpdate() {
    if (window_ != nullptr) document_ = window_->GetDocument();
    FindControls();
    TView::OnInitialUpdate();
    if (next_ != nullptr) next_->setToolTip(QStringLiteral("Next Record"));
    if (previous_ != nullptr) previous_->setToolTip(QStringLiteral("Previous Record"));
    if (lockedBy_ != nullptr) lockedBy_->setToolTip(QStringLiteral("Locked By?"));
    // The order fixes each control's index in initialRects_, which resizeEvent and
    // GiveTabsTheirRoom rely on: 0 is the tab widget, 1 to 3 the buttons that follow the right
    // edge, 4 next and 5 previous. Change it only together with them.
    QWidget* anchored[6] = {tabs_, cancelClose_, okAdd_, lockedBy_, next_, previous_};
    for (int i = 0; i < 6; ++i)
        if (anchored[i] != nullptr) initialRects_[i] = anchored[i]->geometry();
    if (cancelClose_ != nullptr) connect(cancelClose_, &QPushButton::clicked, this, [this] { OnCancelClose(); });
    if (okAdd_ != nullptr) connect(okAdd_, &QPushButton::clicked, this, [this] { OnOkAdd(); });
    if (next_ != nullptr) connect(next_, &QPushButton::clicked, this, [this] { Next(); });
    if (previous_ != nullptr) connect(previous_, &QPushButton::clicked, this, [this] { Previous(); });
    if (lockedBy_ != nullptr) connect(lockedBy_, &QPushButton::clicked, this, [this] { OnLockedBy(); });
    if (tabs_ != nullptr)
        connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
            // Disabling the hidden pages keeps their controls from taking the focus.
            for (int i = 0; i < tabs_->count(); ++i) tabs_->widget(i)->setEnabled(i == index);
        });
    AttachControls();
}

// Raises the window's minimum size when the tabs, or the whole layout, need more room than the
// design gave them. It may be called repeatedly: an unchanged need returns early.
void CItemDlgView::GiveTabsTheirRoom() {
    if (tabs_ == nullptr || window_ == nullptr || okAdd_ == nullptr) return;
    // A view whose layout places its controls: its whole smallest size
    // against the size it was made for.
    const QSize need = layout() != nullptr ? minimumSizeHint() : tabs_->minimumSizeHint();
    const QSize room = layout() != nullptr ? GetInitialSize() : initialRects_[0].size();
    // Each axis counts only its shortfall: a need of 420 by 300 against a room of 400 by 320 gives
    // a growth of 20 by 0.
    const QSize growth(std::max(0, need.width() - room.width()), std::max(0, need.height() - room.height()));
    if (growth == tabsGrowth_) return;
    QSize minimum, maximum;
    window_->GetMinMaxTrackSize(&minimum, &maximum);
    // tabsGrowth_ is what earlier calls already added, so only the difference is applied: going
    // from 20 to 50 raises the minimum by 30.
    minimum += growth - tabsGrowth_;
    tabsGrowth_ = growth;
    window_->SetMinMaxTrackSize(minimum, maximum);
    window_->resize(window_->size().expandedTo(minimum));
}

void CItemDlgView::resizeEvent(QResizeEvent* event) {
    TView::resizeEvent(event);
    // A view whose controls a layout places needs no moving by hand.
    if (okAdd_ == nullptr || layout() != nullptr) return;
    // Measured from the initial size, not from the previous one, so repeated resizing adds up no
    // error. A view 40 wider and 10 taller moves OK by (40, 10) and the arrows by (0, 10), and
    // stretches the tabs by both.
    const QSize grow = event->size() - GetInitialSize();
    const int dx = grow.width(), dy = grow.height();
    if (tabs_ != nullptr) tabs_->setGeometry(initialRects_[0].adjusted(0, 0, dx, dy));
    QWidget* moving[3] = {cancelClose_, okAdd_, lockedBy_};
    for (int i = 0; i < 3; ++i)
        if (moving[i] != nullptr) moving[i]->move(initialRects_[i + 1].topLeft() + QPoint(dx, dy));
    if (next_ != nullptr) next_->move(initialRects_[4].topLeft() + QPoint(0, dy));
    if (previous_ != nullptr) previous_->move(initialRects_[5].topLeft() + QPoint(0, dy));
}

// Releases the lock in the document but leaves holdsLock_ alone. A caller that goes on to close
// must clear the flag itself, or QueryClose would unlock once more.
bool CItemDlgView::CancelEdit() {
    if (document_ != nullptr) document_->UnlockItem(recordKind_, recordId_);
    return true;
}

void CItemDlgView::SetInitialRecord(const CItemToTrack* record) {
    SetCurrentRecord(record);
}

// Makes a record the window's new starting point. The controls later write into the clone, not
// into the caller's object, while readForm_ and stampRead_ keep what was read, for
// MaySaveOverStored to judge by. Findings about the former record's lost lock are dropped. A null
// record, or a clone that fails, leaves everything as it was.
void CItemDlgView::SetCurrentRecord(const CItemToTrack* record) {
    if (record == nullptr) return;
    CItemToTrack* copy = record->Clone();
    if (copy == nullptr) return;
    record_.reset(copy);
    recordId_ = record_->m_recordId;
    readForm_ = RecordWireForm(*record);
    // Needs the recordId_ set just above; without a document the stamp is 0, which
    // MaySaveOverStored reads as no stamp.
    stampRead_ = document_ != nullptr ? document_->RecordStampRead(recordKind_, recordId_) : 0;
    storedSinceRead_.reset();
    changedWhileLost_ = 0;
    otherEditor_ = -1;
    storedSavedBy_ = 0;
}

// Puts the view into its mode. For edit and view it only takes the id from the list; the record
// itself arrives through SetCurrentRecord. Captions, buttons and lock state all depend on the
// mode, so they are set after it.
void CItemDlgView::SetupForItem(CDBDoc* document, int32_t mode, CAdvDynamicArray* navigation, int32_t index,
                                bool ownsList, int32_t extra) {
    document_ = document;
    mode_ = static_cast<int16_t>(mode);
    // Passing the same list again must not delete it, hence the comparison.
    if (ownsList_ != 0 && navigation_ != navigation) delete navigation_;
    navigation_ = navigation;
    index_ = index;
    ownsList_ = ownsList ? 1 : 0;
    extra_ = extra;
    if (mode == 0 || mode == 3) {
        CreateNewRecord();
        // -1 marks a record that has no stored id yet; RetakeEditLock leaves such a window alone.
        recordId_ = -1;
        index_ = 1;
    } else {
        FetchCurrentListItem();
    }
    const int count = navigation_ != nullptr ? navigation_->GetCount() : 0;
    if (next_ != nullptr && previous_ != nullptr) {
        next_->setVisible(count > 1);
        previous_->setVisible(count > 1);
        // Positions count from 1: in a list of three, index 1 disables previous and index 3
        // disables next.
        previous_->setEnabled(index_ != 1);
        next_->setEnabled(index_ != count);
    }
    struct Captions {
        const char* cancel;
        const char* cancelTip;
        const char* ok;
        const char* okTip;
    };
    // Indexed by mode. A null ok caption hides that button and makes the other one the default,
    // which is why in mode 2 the cancel button reads "OK".
    static const Captions kCaptions[4] = {{"Close", "Close (no save)", "Add", "Add & Reset"},
                                          {"Cancel", "Cancel Edit", "OK", "Save & Close"},
                                          {"OK", "", nullptr, nullptr},
                                          {"Cancel", "Cancel Add", "Add", "Add & Close"}};
    if (mode >= 0 && mode <= 3) {
        const Captions& c = kCaptions[mode];
        if (cancelClose_ != nullptr) {
            cancelClose_->setText(QString::fromLatin1(c.cancel));
            cancelClose_->setToolTip(QString::fromLatin1(c.cancelTip));
        }
        if (okAdd_ != nullptr) {
            okAdd_->setVisible(c.ok != nullptr);
            if (c.ok != nullptr) {
                okAdd_->setText(QString::fromLatin1(c.ok));
                okAdd_->setToolTip(QString::fromLatin1(c.okTip));
            }
        }
        // UpdateLockState decides about this button in edit mode only, so the other modes have to
        // hide it here.
        if (lockedBy_ != nullptr && mode != 1) lockedBy_->hide();
        // The button Enter presses looks it.
        if (okAdd_ != nullptr) okAdd_->setDefault(c.ok != nullptr);
        if (cancelClose_ != nullptr) cancelClose_->setDefault(c.ok == nullptr);
    }
    UpdateLockState();
    ShowTitle();
}

std::string CItemDlgView::GetTitle(int32_t mode) {
    switch (mode) {
        case 0:
        case 3: return StringOf(kStrModeAdd);
        case 1: return StringOf(kStrModeEdit);
        case 2: return StringOf(kStrModeView);
        default: return {};
    }
}

void CItemDlgView::ShowTitle() {
    if (window_ == nullptr) return;
    std::string title = GetTitle(mode_);
    // A record another session edits says why the window is read-only.
    if (mode_ == 1 && lockedElsewhere_ != 0) title += " - read-only: " + lockHolder_;
    window_->SetTitle(title);
}

// In edit mode a lock found in the cache makes the window read-only, even if the same user holds
// it in another window; OnLockedBy tells those cases apart. No lock found means this window counts
// as the holder. The controls are reloaded in every mode. ShowTitle has to come afterwards, since
// it reads lockHolder_.
void CItemDlgView::UpdateLockState() {
    if (mode_ == 1) {
        CRecordLock* lock = document_ != nullptr && document_->GetCache() != nullptr
                                ? document_->GetCache()->FindRecordLock(recordKind_, recordId_)
                                : nullptr;
        if (lock != nullptr) {
            lockedElsewhere_ = 1;
            holdsLock_ = 0;
            if (lockedBy_ != nullptr) lockedBy_->show();
            if (okAdd_ != nullptr) okAdd_->setEnabled(false);
            lockHolder_ = "being edited by " + UserNameForTexts(lock->m_userId);
        } else {
            holdsLock_ = 1;
            lockedElsewhere_ = 0;
            if (lockedBy_ != nullptr) lockedBy_->hide();
            if (okAdd_ != nullptr) okAdd_->setEnabled(true);
        }
    }
    LoadControls();
}

void CItemDlgView::TakeSnapshot(const CItemToTrack& record) {
    snapshot_ = RecordWireForm(record);
}

bool CItemDlgView::DiffersFromSnapshot(const CItemToTrack& record) const {
    return RecordWireForm(record) != snapshot_;
}

// Records what the controls give back for the loaded record, not the record itself. A control that
// rounds or trims a value would otherwise make an untouched record look edited. The values go into
// a clone, so record_ stays as it was.
void CItemDlgView::SnapshotThroughControls() {
    if (record_ == nullptr) return;
    std::unique_ptr<CItemToTrack> readBack(record_->Clone());
    if (readBack == nullptr) return;
    StoreControls(readBack.get());
    TakeSnapshot(*readBack);
}

// Makes the same round trip as SnapshotThroughControls, so only what changed since then shows up.
// Without a record or a clone the answer is no change.
bool CItemDlgView::ControlsDifferFromSnapshot() {
    if (record_ == nullptr) return false;
    std::unique_ptr<CItemToTrack> current(record_->Clone());
    if (current == nullptr) return false;
    StoreControls(current.get());
    return DiffersFromSnapshot(*current);
}

// With a ui object the call only asks whether printing is possible; without one it prints. Either
// way kCmdPrint counts as handled, even in a mode that does not print.
bool CItemDlgView::HandleViewModePrint(int id, CCmdUI* ui) {
    if (id != kCmdPrint) return false;
    if (ui != nullptr)
        ui->Enable(mode_ == 2);
    else if (mode_ == 2)
        Print();
    return true;
}

// Stores the window's record and returns true only if the document took it. By the time Validate
// or MaySaveOverStored refuses, record_ already holds the typed values. After a success saved_ is
// 1, which tells QueryClose that no lock is left to give back.
bool CItemDlgView::Save() {
    if (record_ == nullptr || document_ == nullptr) return false;
    // A typed value the window cannot read is refused, never saved as another one.
    if (!CheckTypedFields(this)) {
        saved_ = 0;
        return false;
    }
    StoreControls(record_.get());
    if (!Validate() || !MaySaveOverStored()) {
        saved_ = 0;
        return false;
    }
    // A local copy takes whatever the call writes, so extra_ keeps its value across a save.
    int32_t extra = extra_;
    const bool ok = document_->SaveItemToTrack(recordKind_, record_.get(), stampRead_, &extra);
    // Has to run before SetChanged(false), which reloads the controls and should find the next
    // record prepared.
    if (ok && mode_ == 0) PrepareNextAdd();
    if (!ok) {
        saved_ = 0;
        return false;
    }
    SetChanged(false);
    saved_ = 1;
    return true;
}

// Clearing the flag also empties and reloads the controls; setting it touches nothing else.
void CItemDlgView::SetChanged(bool changed) {
    changed_ = changed ? 1 : 0;
    if (!changed) {
        ClearControls();
        LoadControls();
    }
}

void CItemDlgView::CloseWindow() {
    if (window_ == nullptr || window_->IsCloseBlocked() != 0) return;
    window_->Close();
}

void CItemDlgView::OnOkAdd() {
    // What the window cannot read is said, naming the field, before anything
    // else: an edit that reads as unchanged would otherwise close without it.
    if (mode_ != 2 && !CheckTypedFields(this)) return;
    // Mode 0 stays open for the next record, and modes 1 and 3 close only after a successful save.
    // An edit without changes is not sent at all; it just gives its lock back.
    switch (mode_) {
        case 0: Save(); return;
        case 1:
            if (IsModified()) {
                if (!Save()) return;
            } else {
                CancelEdit();
                // The lock is let go; closing must not ask for it again.
                holdsLock_ = 0;
            }
            CloseWindow();
            return;
        case 2: CloseWindow(); return;
        case 3:
            if (!Save()) return;
            CloseWindow();
            return;
        default: return;
    }
}

void CItemDlgView::OnCancelClose() {
    CloseWindow();
}

// Qt also asks for the next focus widget when the focused one is being hidden, as happens on a
// change of tab. The focus would then leave the tabs for some other control, so that case is
// caught here and the tab bar takes it.
bool CItemDlgView::focusNextPrevChild(bool next) {
    QWidget* focused = QApplication::focusWidget();
    // From the focused field outwards: the tab widget whose page is being
    // hidden while the tab widget itself stays in sight.
    for (QWidget* child = focused; child != nullptr && child != this; child = child->parentWidget()) {
        // QTabWidget keeps its pages in an inner stacked widget, so the tab widget is two parents
        // above a page.
        auto* stack = child->parentWidget();
        auto* tabs = stack != nullptr ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs == nullptr || tabs->indexOf(child) < 0 || child->isVisible() || !tabs->isVisible()) continue;
        // The coming page takes the focus once it shows (QStackedLayout gives
        // it to its first field); it must be enabled for that.
        if (QWidget* coming = tabs->widget(tabs->tabBar()->currentIndex())) coming->setEnabled(true);
        tabs->tabBar()->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return TView::focusNextPrevChild(next);
}

// The first of the two buttons that is visible decides. If it is disabled the answer is null, not
// the other button: in an edit window whose OK is greyed by a foreign lock, Enter does nothing
// instead of closing it.
QPushButton* CItemDlgView::DefaultButton() const {
    for (QPushButton* button : {okAdd_, cancelClose_})
        if (button != nullptr && button->isVisibleTo(this)) return button->isEnabled() ? button : nullptr;
    return nullptr;
}

void CItemDlgView::keyPressEvent(QKeyEvent* event) {
    // Enter on the number pad carries the keypad modifier and must still count as plain.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == 0;
    if (plain && event->key() == Qt::Key_Escape) {
        OnCancelClose();
        return;
    }
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (QPushButton* button = DefaultButton()) button->click();
        return;
    }
    TView::keyPressEvent(event);
}

// Tells whether the window may close, and settles the edit lock on the way. True lets
// CItemDlgBase::Close go on; false keeps the window open.
bool CItemDlgView::QueryClose() {
    if (mode_ == 2) return true;
    if (record_ != nullptr) StoreControls(record_.get());
    // A typed value the window cannot read counts as a change: it is asked
    // about, and saving it says what is wrong with it.
    if (IsModified() || HoldsUnreadableText(this)) {
        switch (ShowMessage("Changes have been made.\nDo you want the changes to be saved?",
                            kMbYesNoCancel | kMbIconQuestion)) {
            // A refused save returns false, so the window stays open with what was typed.
            case kIdYes: return Save();
            case kIdNo:
                CancelEdit();
                holdsLock_ = 0;
                return true;
            default: return false;
        }
    }
    // A successful save has set saved_ to 1; this branch is for an edit that ends without one.
    if (saved_ == 0 && holdsLock_ != 0) {
        CancelEdit();
        holdsLock_ = 0;
    } else if (lockedElsewhere_ != 0) {
        CAXWindowManager* manager = ManagerOf(document_);
        // Close takes this window off the manager's list only after this answer, so a count of 1
        // can be this window itself. With more than one, another window still relies on the cached
        // lock.
        if (manager != nullptr && manager->CountEditingWindows(recordKind_, recordId_) <= 1)
            document_->ForgetRecordLock(recordId_, recordKind_);
    }
    return true;
}

// Concerns only an edit window that held its lock or already knows it lost it; one that was
// read-only because of somebody else's lock has nothing to take back.
void CItemDlgView::RetakeEditLock() {
    if (mode_ != kModeEdit || (holdsLock_ == 0 && lockLost_ == 0) || document_ == nullptr || recordId_ == -1)
        return;
    TakeLockAgain(true);
}

// Assumes the lock lost and takes that back only when proven otherwise. There are three outcomes:
// no answer leaves lockLost_ set and the holder's name empty; a foreign lock leaves it set with a
// name; success clears it and keeps a clone of a stored version that has changed.
// MaySaveOverStored reads exactly these. record_ is not touched, so the typed values survive.
void CItemDlgView::TakeLockAgain(bool atResumption) {
    holdsLock_ = 0;
    lockLost_ = 1;
    lostLockHolder_.clear();
    int32_t extra = extra_;
    CItemToTrack* stored = document_->GetCachedRecord(recordKind_, recordId_, kModeEdit, &extra);
    // No answer (the connection went again): the next save tries again.
    if (stored == nullptr || document_->GetCache() == nullptr) return;
    // Compared with the form as it was read, since record_ may already hold the user's own
    // changes.
    const bool changed = RecordWireForm(*stored) != readForm_;
    if (changed) storedSavedBy_ = document_->RecordSavedBy(recordKind_, recordId_);
    // Already changed as the session comes back: changed while this
    // window's connection was lost.
    if (atResumption && changed) changedWhileLost_ = 1;
    if (const CRecordLock* lock = document_->GetCache()->FindRecordLock(recordKind_, recordId_)) {
        lostLockHolder_ = UserNameForTexts(lock->m_userId);
        otherEditor_ = lock->m_userId;
        return;
    }
    holdsLock_ = 1;
    lockLost_ = 0;
    if (changed) storedSinceRead_.reset(stored->Clone());
}

std::string CItemDlgView::UserNameForTexts(int32_t userId) {
    return document_ != nullptr ? document_->UserNameForTexts(userId) : std::string("another user");
}

// Turns the window's title into the subject of a sentence. If the edit prefix is "Edit ", the
// title "Edit User Group" becomes "This user group", while "Edit Defect #12" becomes "Defect #12"
// because a title with a number sign keeps its case.
std::string CItemDlgView::RecordNameForTexts() {
    std::string name = GetTitle(mode_);
    const std::string prefix = StringOf(kStrModeEdit);
    if (name.rfind(prefix, 0) == 0) name.erase(0, prefix.size());
    if (name.empty()) return "This record";
    if (name.find('#') != std::string::npos) return name;
    // Inside a sentence the kind's title is lower case: "This user group".
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "This " + name;
}

// True lets Save go ahead. The order matters: the session is checked first, then a lost lock is
// tried again, and only then is a newer stored version considered, because each step can set the
// flags that the next one reads.
bool CItemDlgView::MaySaveOverStored() {
    if (document_ == nullptr) return true;
    // A server restarted unnoticed is found, and the session comes back,
    // before anything is sent: the windows take their locks again, this one
    // among them. Still lost, nothing is sent, and the user hears so.
    if (!document_->FindLossBeforeSave()) {
        ShowMessage(CNVDoc::kSaveNotSentLostText, kMbOk | kMbIconWarning);
        return false;
    }
    if (mode_ != kModeEdit) return true;
    // The other user may have closed the record since the last try. Passing false keeps a change
    // found only now from being described as made during the lost connection.
    if (lockLost_ != 0) TakeLockAgain(false);
    const std::string name = RecordNameForTexts();
    if (lockLost_ != 0) {
        // Not answered for another reason: the server's refusal of the save says why.
        if (lostLockHolder_.empty()) return true;
        ShowMessage(
            name + " is being edited by " + lostLockHolder_ +
                ": the lock this window held went with the connection to the server, and was taken "
                "meanwhile. Your changes were not saved; they are still in this window. Keep typing or "
                "copy them, and press OK again once " +
                name + " is closed there.",
            kMbOk | kMbIconWarning);
        return false;
    }
    if (storedSinceRead_ == nullptr) return true;
    // A defect names who saved it last; for another record the server does,
    // else (an older server) the one this window found holding its lock
    // meanwhile, when it met him.
    const auto* defect = dynamic_cast<const CDefect*>(storedSinceRead_.get());
    // The first positive id wins: with no defect, a storedSavedBy_ of 12 and an otherEditor_ of 7,
    // the answer is 12. otherEditor_ starts at -1, so the result can also be nobody.
    const int32_t changedBy = defect != nullptr && defect->m_modifiedBy > 0 ? defect->m_modifiedBy
                              : storedSavedBy_ > 0                          ? storedSavedBy_
                                                                            : otherEditor_;
    // A record the server keeps a change stamp for (a group's rights) goes
    // with the stamp this window read: the server refuses it with a text that
    // names who saved it and when, which this window cannot know.
    if (changedBy <= 0 && stampRead_ != 0) return true;
    const std::string who = changedBy > 0 ? UserNameForTexts(changedBy) : std::string("another user");
    // "While the connection was lost" only when the session found the change
    // as it came back; a change made later is told without it.
    const std::string when = changedWhileLost_ != 0
                                 ? " while the connection to the server was lost, after this window read it."
                                 : " after this window read it.";
    const int answer = ShowMessage(
        name + " was changed by " + who + when +
            " Your changes were not saved, so that they do not overwrite the newer version; they are still "
            "in this window.\n\nDo you want to load the saved version into this window now? Yes replaces "
            "what you typed; No keeps it here for you to copy.",
        kMbYesNo | kMbIconWarning);
    if (answer == kIdYes) {
        // Moved out first because SetCurrentRecord resets storedSinceRead_, which would destroy
        // the record it is about to copy.
        std::unique_ptr<CItemToTrack> stored = std::move(storedSinceRead_);
        SetCurrentRecord(stored.get());
        changed_ = 0;
        UpdateLockState();
        ShowTitle();
    }
    // The save is refused after either answer. After No, storedSinceRead_ is still set, so the
    // next attempt asks again.
    return false;
}

bool CItemDlgView::IsHoldingLockFor(int32_t kind, int32_t id) const {
    return kind == recordKind_ && id == recordId_ && holdsLock_ != 0;
}

// Also true for an edit window that is read-only; IsHoldingLockFor is the stricter question.
bool CItemDlgView::IsEditing(int32_t kind, int32_t id) const {
    return mode_ == 1 && kind == recordKind_ && id == recordId_;
}

bool CItemDlgView::IsReadOnly() const {
    return mode_ == 2 || (mode_ == 1 && lockedElsewhere_ != 0);
}

// The list counts from 1. An index outside it leaves recordId_ as it was.
void CItemDlgView::FetchCurrentListItem() {
    if (navigation_ != nullptr && index_ >= 1 && index_ <= navigation_->GetCount())
        recordId_ = navigation_->GetValueAt(index_);
}

// On leaving, only a widget inside this view is remembered; anything else stores null, and the
// next activation starts at ControlToFocus.
void CItemDlgView::ActivateFocus(bool activate) {
    if (activate) {
        if (lastFocus_ != nullptr && isAncestorOf(lastFocus_) && lastFocus_->isEnabled())
            lastFocus_->setFocus();
        else
            ControlToFocus()->setFocus();
        return;
    }
    QWidget* focused = QApplication::focusWidget();
    lastFocus_ = focused != nullptr && isAncestorOf(focused) ? focused : nullptr;
}

// The result is never null, so callers set the focus without a test: if no control can take it,
// the view itself is returned. The search starts at the preferred control even when that one is
// unusable, so its nearest usable successor is chosen. The focus chain is a ring, hence the stop
// at start.
QWidget* CItemDlgView::ControlToFocus() {
    const auto takesFocus = [this](QWidget* w) {
        return w != nullptr && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) != 0 && w->isVisibleTo(this);
    };
    QWidget* first = GetFirstFocusControl();
    if (takesFocus(first)) return first;
    QWidget* start = first != nullptr && isAncestorOf(first) ? first : this;
    for (QWidget* w = start->nextInFocusChain(); w != nullptr && w != start; w = w->nextInFocusChain())
        if (isAncestorOf(w) && takesFocus(w)) return w;
    return this;
}

void CItemDlgView::SelectTab(int index) {
    if (tabs_ != nullptr && tabs_->currentIndex() != index) tabs_->setCurrentIndex(index);
}

// Uses the given page, or builds one from the template; an unknown template gives an empty page.
// The tab widget becomes the page's parent. Without a tab widget the result is null and a given
// page stays with the caller.
QWidget* CItemDlgView::InsertPropertyPageTab(int templateId, const std::string& label, QWidget* page) {
    if (tabs_ == nullptr) return nullptr;
    if (page == nullptr) {
        page = new QWidget();
        if (const ViewTemplate* t = FindViewTemplate(templateId)) {
            if (t->build) t->build(page);
            page->resize(t->size);
        }
    }
    page->setObjectName(ControlName(templateId));
    tabs_->addTab(page, FromAnsi(label));
    // Only the first page starts enabled, as it is the current one; the currentChanged handler
    // does the switching from then on.
    page->setEnabled(tabs_->count() == 1);
    return page;
}

// A held edit is settled before the window moves on: unreadable text or a refused save stops the
// move, and an unchanged record gives its lock back. Previous follows the same steps the other
// way.
void CItemDlgView::Next() {
    const int count = navigation_ != nullptr ? navigation_->GetCount() : 0;
    if (index_ >= count) return;
    if (mode_ == 1 && holdsLock_ != 0) {
        if (!CheckTypedFields(this)) return;
        if (IsModified()) {
            if (!Save()) return;
        } else {
            CancelEdit();
        }
    }
    ++index_;
    FetchCurrentListItem();
    int32_t extra = extra_;
    CItemToTrack* record = document_ != nullptr ? document_->GetCachedRecord(recordKind_, recordId_, mode_, &extra)
                                                : nullptr;
    if (record == nullptr) {
        // Index and id are put back together, so they name the record that is still shown.
        --index_;
        FetchCurrentListItem();
        return;
    }
    SetExtra(extra);
    SetCurrentRecord(record);
    saved_ = 0;
    // Painting is held back so that the emptied controls are not seen between the two records.
    setUpdatesEnabled(false);
    ClearControls();
    AfterNavigate();
    if (next_ != nullptr) next_->setEnabled(index_ < count);
    if (previous_ != nullptr) previous_->setEnabled(count > 1 && index_ != 1);
    // Also reloads the controls emptied above, so it has to follow the change of record.
    UpdateLockState();
    ShowTitle();
    setUpdatesEnabled(true);
}

void CItemDlgView::Previous() {
    if (index_ <= 1) return;
    const int count = navigation_ != nullptr ? navigation_->GetCount() : 0;
    if (mode_ == 1 && holdsLock_ != 0) {
        if (!CheckTypedFields(this)) return;
        if (IsModified()) {
            if (!Save()) return;
        } else {
            CancelEdit();
        }
    }
    --index_;
    FetchCurrentListItem();
    int32_t extra = extra_;
    CItemToTrack* record = document_ != nullptr ? document_->GetCachedRecord(recordKind_, recordId_, mode_, &extra)
                                                : nullptr;
    if (record == nullptr) {
        ++index_;
        FetchCurrentListItem();
        return;
    }
    SetExtra(extra);
    SetCurrentRecord(record);
    saved_ = 0;
    ClearControls();
    AfterNavigate();
    if (previous_ != nullptr) previous_->setEnabled(index_ != 1);
    if (next_ != nullptr) next_->setEnabled(index_ < count);
    UpdateLockState();
    ShowTitle();
}

void CItemDlgView::OnLockedBy() {
    if (document_ == nullptr) return;
    CRecordLock* lock =
        document_->GetCache() != nullptr ? document_->GetCache()->FindRecordLock(recordKind_, recordId_) : nullptr;
    if (lock == nullptr) {
        ShowMessage("Lock information could not be found", kMbOk | kMbIconWarning);
        return;
    }
    // User and session must both match: the same user signed in through a second session is shown
    // as a foreign holder, since that window cannot be reached from here.
    if (lock->m_userId != document_->GetCurrentUserId() || lock->m_session != document_->GetSessionId()) {
        DocumentDialogs().ShowLockHolder(*document_, *lock);
        return;
    }
    CAXWindowManager* manager = ManagerOf(document_);
    CItemDlgBase* holder = manager != nullptr ? manager->FindEditingWindow(recordKind_, recordId_) : nullptr;
    if (holder == nullptr) {
        ShowMessage("The edit window could not be found", kMbOk | kMbIconWarning);
        return;
    }
    if (ShowMessage("You are editing this item in another window. Do you want to go there?",
                    kMbOkCancel | kMbIconQuestion) == kIdOk) {
        holder->show();
        holder->BringToTop();
        holder->setEnabled(true);
        if (holder->mdiArea() != nullptr) holder->mdiArea()->setActiveSubWindow(holder);
    }
}

// Does two things: entries named by notices of change type 3 leave the navigation list, and an
// edit window that was read-only tries to take over once the foreign lock is gone.
void CItemDlgView::OnChangeNotifications(CChangeNotificationList* notices) {
    if (notices == nullptr) return;
    for (int32_t i = 1; i <= notices->GetCount(); ++i) {
        const CChangeNotification* n = notices->GetItem(i);
        if (n != nullptr && n->m_recordKind == recordKind_ && n->m_changeType == 3)
            RemoveFromNavigationList(n->m_recordId);
    }
    if (mode_ != 1 || lockedElsewhere_ == 0 || document_ == nullptr || document_->GetCache() == nullptr) return;
    if (document_->GetCache()->FindRecordLock(recordKind_, recordId_) != nullptr) return;
    int32_t extra = extra_;
    CItemToTrack* record = document_->GetCachedRecord(recordKind_, recordId_, 1, &extra);
    SetExtra(extra);
    // Looked up a second time because the fetch may bring back a lock that somebody else took
    // first; the window then stays read-only.
    if (document_->GetCache()->FindRecordLock(recordKind_, recordId_) != nullptr || record == nullptr) return;
    holdsLock_ = 1;
    lockedElsewhere_ = 0;
    if (lockedBy_ != nullptr) lockedBy_->hide();
    if (okAdd_ != nullptr) okAdd_->setEnabled(true);
    // The fetched record replaces the old one, so editing starts from what the former holder left
    // stored.
    SetCurrentRecord(record);
    UpdateLockState();
    ShowTitle();
}

void CItemDlgView::RemoveFromNavigationList(int32_t recordId) {
    if (navigation_ == nullptr) return;
    int32_t at = 0;
    for (int32_t i = 1; i <= navigation_->GetCount(); ++i)
        if (navigation_->GetValueAt(i) == recordId) {
            at = i;
            break;
        }
    if (at == 0) return;
    navigation_->RemoveItems(1, at);
    if (navigation_->GetCount() > 0) {
        // Keeps the position right as entries move up. In 10, 20, 30 at index 3, removing 20 gives
        // index 2, still 30. Removing the current 20 at index 2 gives index 1, so Next leads to
        // 30. Removing the first entry while it is current gives 0, and Next then goes to the new
        // first one.
        if (index_ >= at) --index_;
        if (index_ == 0 && previous_ != nullptr) previous_->setEnabled(false);
        if (index_ >= navigation_->GetCount() && next_ != nullptr) next_->setEnabled(false);
        return;
    }
    if (ownsList_ != 0) delete navigation_;
    // Cleared so that neither the destructor nor Next touches a deleted list.
    navigation_ = nullptr;
    if (next_ != nullptr) next_->hide();
    if (previous_ != nullptr) previous_->hide();
}

// Limited to view mode, because SetCurrentRecord would replace what a user has typed in the
// others. If nothing comes back, the shown record stays.
void CItemDlgView::Refresh() {
    if (mode_ != 2 || document_ == nullptr) return;
    int32_t extra = extra_;
    CItemToTrack* record = document_->GetCachedRecord(recordKind_, recordId_, 2, &extra);
    SetExtra(extra);
    if (record == nullptr) return;
    SetCurrentRecord(record);
    UpdateLockState();
}

QWidget* CItemDlgView::FocusedEdit() const {
    return FocusedEditIn(this);
}

bool CItemDlgView::OnCmdMsg(int id, CCmdUI* ui) {
    if (id == kCmdRefresh) {
        if (ui != nullptr)
            ui->Enable(mode_ == 2);
        else
            Refresh();
        return true;
    }
    // The base offers no printing, yet answers the command as handled; a view that prints has to
    // answer kCmdPrint before coming here, for which HandleViewModePrint can serve.
    if (id == kCmdPrint) {
        if (ui != nullptr) ui->Enable(false);
        return true;
    }
    if (id == kCmdPrintPreview) {
        CCmdUI print(kCmdPrint);
        // Preview is offered only where printing is: the view puts the print question to itself
        // with a probe object and reads the answer from it.
        const bool may = CanPreview() && OnCmdMsg(kCmdPrint, &print) && print.IsEnabled();
        if (ui != nullptr)
            ui->Enable(may);
        else if (may)
            Preview();
        return true;
    }
    return HandleEditCommand(this, id, ui);
}
