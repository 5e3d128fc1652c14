// The record window base: an MDI child (CItemDlgBase) holding one record
// view (CItemDlgView) in which a record is added, edited or viewed. Modes: 0
// add and keep the window for the next record, 1 edit, 2 view, 3 add and
// close. The base keeps what every record window shares: the captions and
// tool tips of each mode, the edit lock (who holds it, "Locked By?", taking
// the lock when another session lets it go), Next and Previous through the
// records the window was opened from, the changes-made question on closing,
// saving, the Edit commands on the focused edit control, and the reaction to
// change notices and lookup changes. The record classes of the other
// subsystems fill in the pure operations (values between record and
// controls, validation, change detection, pick lists, control states, new
// records, printing).
//
// The view owns a copy of the record it shows; the record cache keeps its
// own. A navigation list the window was given with owns-list set is deleted
// with the view. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/shell/framework/t_window.h"

class CAdvDynamicArray;
class CChangeNotificationList;
class CDBDoc;
class CItemDlgView;
class CItemToTrack;
class QPushButton;
class QTabWidget;

// The record's wire form (without the buffer header): two records are the
// same when these bytes are.
std::string RecordWireForm(const CItemToTrack& record);

class CItemDlgBase : public TWindow {
public:
    explicit CItemDlgBase(CDBDoc* document);
    // Leaves the window manager's list of record windows.
    ~CItemDlgBase() override;

    virtual void ShowWindow() { show(); }
    virtual void OnLookupChange(uint32_t changeBits);
    virtual void OnChangeNotifications(CChangeNotificationList* notices);
    virtual void OnActivateView(bool activate);

    // The saved placement (centred without one), shown, the focus to the
    // view's first control.
    void ShowAndActivate() override;
    // Saves the placement; closes only when the view agrees (QueryClose).
    void Close() override;

    CItemDlgView* GetItemView();
    CDBDoc* GetDocument() const { return document_; }
    // The document goes before the window: the window forgets it.
    void DetachDocument() { document_ = nullptr; }

protected:
    void OnMDIActivate(bool activate) override;

    CDBDoc* document_;
};

class CItemDlgView : public TView {
public:
    CItemDlgView();
    ~CItemDlgView() override;

    // --- slots
    virtual void AttachControls() = 0;
    // Releases the edit lock; true.
    virtual bool CancelEdit();
    virtual QWidget* GetFirstFocusControl() { return nullptr; }
    // Stores the arguments, shows or hides Next and Previous, sets the
    // captions and tool tips of the mode, the lock state and the title.
    virtual void SetupForItem(CDBDoc* document, int32_t mode, CAdvDynamicArray* navigation, int32_t index,
                              bool ownsList, int32_t extra);
    // "Add " (modes 0 and 3), "Edit " (1), "View " (2); classes add the name.
    virtual std::string GetTitle(int32_t mode);
    // Shows the current record, takes the snapshot and clears the changed flag.
    virtual void LoadControls() = 0;
    virtual void StoreControls(CItemToTrack* record) = 0;
    virtual void ResetControls() = 0;
    virtual void ClearControls() = 0;
    virtual bool Validate() = 0;
    // The record now differs from the snapshot.
    virtual bool IsModified() = 0;
    virtual void PrepareNextAdd() {}
    virtual void FillPickLists() = 0;
    virtual void UpdateControlStates() = 0;
    // Controls into the record, validate, save through the document. A field
    // holding a typed text the window cannot read (a date, a number) stops
    // it first, saying so and naming the field (number_box.h), as it stops
    // OK, Next and Previous: the window stays with the text as typed.
    virtual bool Save();
    virtual void CreateNewRecord() = 0;
    virtual void OnChangeNotifications(CChangeNotificationList* notices);
    virtual void OnLookupChange(uint32_t changeBits) {}
    virtual void Refresh();
    virtual void RemoveFromNavigationList(int32_t recordId);
    virtual void AfterNavigate() {}
    virtual void SetExtra(int32_t value) { extra_ = value; }
    virtual void Print() = 0;
    // File > Print Preview: a view whose Print offers a preview opens it
    // without asking (Preview); the command follows Print's rule.
    virtual bool CanPreview() const { return false; }
    virtual void Preview() {}
    virtual void SaveAs() = 0;

    // --- operations
    // The record the window was opened for (the view keeps a copy);
    // SetupForItem shows it in modes 1 and 2.
    void SetInitialRecord(const CItemToTrack* record);
    // Mode 2: true. Otherwise asks "Changes have been made.\nDo you want the
    // changes to be saved?" when the record was changed or a field holds a
    // typed text the window cannot read; releases a lock it no longer needs.
    // False when the user chose Cancel or the save failed.
    bool QueryClose();
    // False also reloads the controls from the record.
    void SetChanged(bool changed);
    bool IsHoldingLockFor(int32_t kind, int32_t id) const;
    // After the document's session was resumed (a lost connection made
    // again): an edit window that held the record's edit lock takes it again
    // in the new session; the controls keep what was typed. When another
    // session holds the lock now, or changed the record since the window
    // read it, the window's saves are refused (MaySaveOverStored) until the
    // lock is back, or until the user loads the stored version.
    void RetakeEditLock();
    bool IsEditing(int32_t kind, int32_t id) const;
    int32_t GetRecordKind() const { return recordKind_; }
    int32_t GetRecordId() const { return recordId_; }
    bool IsReadOnly() const;
    void FetchCurrentListItem();
    // Activated, the window gives the focus back to the control that had it
    // (else ControlToFocus()); deactivated, it remembers that control.
    void ActivateFocus(bool activate);
    // The control the window focuses when it shows: the first focus control
    // when it can take the focus, else the next one in tab order that can
    // (a window that edits nothing has its fields disabled), else the view.
    // The frame's focus so stays in this window, and the frame activates it
    // again whenever it comes back from a dialog or box.
    QWidget* ControlToFocus();
    void SelectTab(int index);
    // A page of the tab control (1036) from a view template; the first page
    // is shown and enabled, later ones hidden and disabled.
    QWidget* InsertPropertyPageTab(int templateId, const std::string& label, QWidget* page = nullptr);
    void UpdateLockState();
    // The window's title: GetTitle of the mode, and for a record another
    // session edits " - read-only: being edited by NAME".
    void ShowTitle();
    void Next();
    void Previous();
    void OnOkAdd();
    void OnCancelClose();
    void OnLockedBy();

    void OnAttach(TFrame* window) override;
    void OnInitialUpdate() override;
    bool OnCmdMsg(int id, ax::client::CCmdUI* ui) override;

    int32_t GetMode() const { return mode_; }
    int32_t GetIndex() const { return index_; }
    const CAdvDynamicArray* GetNavigationList() const { return navigation_; }
    CItemToTrack* GetCurrentRecord() const { return record_.get(); }
    bool HoldsLock() const { return holdsLock_ != 0; }
    bool IsLockedElsewhere() const { return lockedElsewhere_ != 0; }
    bool IsSaved() const { return saved_ != 0; }
    bool IsChanged() const { return changed_ != 0; }
    int32_t GetExtra() const { return extra_; }
    QPushButton* GetButton(int id) const;
    // The template's tab control holds pages laid out by Qt: where they need
    // more room than the template gave the control (their own smallest
    // size), the window's smallest size grows by that much, and the window
    // with it, so that no page shows its controls squeezed or cut. The
    // window calls it before it shows.
    void GiveTabsTheirRoom();

protected:
    // Makes the template's five frame buttons ("<", ">", "Locked By?",
    // Cancel, OK) along the bottom of a view of the size, "<" and ">" at the
    // left margin; the framework moves them as the view grows.
    void PlaceFrameButtons(int width, int height, int margin);
    // The template's buttons (1046, 1047, 1037, 1038, 1039) and the tab
    // control 1036 when the template has them.
    void FindControls();
    void resizeEvent(QResizeEvent* event) override;
    // Escape closes the window as Cancel/Close does (asking about changes);
    // Enter presses the default button (OK/Add, or OK of a view-mode window)
    // where the focused control leaves it (a text of several lines keeps it).
    void keyPressEvent(QKeyEvent* event) override;
    // A tab page that goes out of sight with the focus inside (a tab clicked,
    // Ctrl+Tab) hands the focus to its tab bar, and the page that comes gets
    // it; Qt would pass it on to the next field of the whole window and
    // select that field's text, where the next keys would replace it.
    bool focusNextPrevChild(bool next) override;
    // The button Enter presses; null when none may be pressed.
    QPushButton* DefaultButton() const;
    // Replaces the current record by a copy of record.
    void SetCurrentRecord(const CItemToTrack* record);
    void TakeSnapshot(const CItemToTrack& record);
    bool DiffersFromSnapshot(const CItemToTrack& record) const;
    // The snapshot of the record as the controls give it back (StoreControls
    // into a copy), so that values the controls normalise are no change.
    void SnapshotThroughControls();
    // Whether the controls, stored into a copy of the record, differ from
    // the snapshot.
    bool ControlsDifferFromSnapshot();
    // Called by a save just before it sends the record: false, with the
    // reason told, when the save would store over a version another session
    // saved since this window read the record, or while another session holds
    // the lock this window lost with a connection. A lost session is resumed
    // first (the window takes its lock again). The user may then load the
    // stored version (the window holds the lock again) or keep the typed
    // text to copy or to save once the other session let the record go.
    bool MaySaveOverStored();
    // The print command of a view that prints its stored record: enabled,
    // and run, in view mode only. False for another command.
    bool HandleViewModePrint(int id, ax::client::CCmdUI* ui);
    void CloseWindow();
    CItemDlgBase* Window() const { return window_; }
    // The edit control that has the focus inside the view, or null.
    QWidget* FocusedEdit() const;

    CDBDoc* document_ = nullptr;
    CItemDlgBase* window_ = nullptr;
    CAdvDynamicArray* navigation_ = nullptr;
    int32_t index_ = 1;
    std::unique_ptr<CItemToTrack> record_;
    int32_t recordKind_ = 0;
    int32_t recordId_ = -1;
    std::string snapshot_;
    int32_t extra_ = 0;
    int16_t mode_ = 2;
    uint8_t ownsList_ = 0;
    uint8_t holdsLock_ = 0;
    uint8_t lockedElsewhere_ = 0;
    uint8_t saved_ = 0;
    uint8_t changed_ = 0;
    QPushButton* cancelClose_ = nullptr;
    QPushButton* okAdd_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* previous_ = nullptr;
    QPushButton* lockedBy_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QRect initialRects_[6];
    // What GiveTabsTheirRoom added to the window's smallest size.
    QSize tabsGrowth_{0, 0};
    QWidget* lastFocus_ = nullptr;
    // Who holds the edit lock of a record locked elsewhere ("being edited by ...").
    std::string lockHolder_;
    // The record as this window read it from the server (its wire form, as
    // compared): a lock taken again is only good for a save while the stored
    // record is still this one.
    std::string readForm_;
    // The edit lock went with a lost session and is not held again yet; the
    // name of whoever holds it now, when known.
    uint8_t lockLost_ = 0;
    std::string lostLockHolder_;
    // The stored record, when another session saved it after this window
    // read it (the lock was lost meanwhile); null otherwise.
    std::unique_ptr<CItemToTrack> storedSinceRead_;
    // A resumed session found the record changed since this window read it:
    // the change was made while the window's connection was lost.
    uint8_t changedWhileLost_ = 0;
    // The user this window last found holding the record's lock since it
    // read it (-1: none): who changed a record that does not name its editor.
    int32_t otherEditor_ = -1;
    // Who saved the stored record that this window found changed since it
    // read it, as the server named him (0: not named).
    int32_t storedSavedBy_ = 0;
    // The change stamp the server gave with the record this window read (a
    // group's; 0 for other kinds): its save is refused over a newer one.
    int32_t stampRead_ = 0;

private:
    // Takes the edit lock through the current session and compares the
    // stored record with what the window read; atResumption as the
    // document's session has just come back.
    void TakeLockAgain(bool atResumption);
    // The record as the texts name it ("Defect #12", "This user").
    std::string RecordNameForTexts();
    // A user as the texts name one: "you, in another window or session" for
    // the current user, the formatted name, or "another user".
    std::string UserNameForTexts(int32_t userId);
};
