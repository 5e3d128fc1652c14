// The client's own window framework. Every list window, record window,
// preview and report window stands on four classes:
// - TWindow: an MDI child of the frame's MDI area that hosts one or more
//   views;
// - TView: a child widget built from a view template (the controls with
//   their ids as object names), which holds the controls;
// - TDialogWindow and TDialogView: their twins for modal use.
// The framework builds each view inside its window, sizes the window around
// it, keeps the views anchored while the window is resized, enforces the
// minimum and maximum sizes, offers commands to the views first, opens the
// window's help page, saves and restores the window's placement in the
// registry stand-in, and takes the record commands out of the frame's Edit
// menu when a window is deactivated.
//
// A window's placement is the 22-byte binary value of its placement name
// under the client key: visible (u32), state (i16: 1 maximised, -1
// minimised, 0 otherwise), left, top, right, bottom (i32, MDI-area
// coordinates of the normal rectangle; negative left and top stored as 0),
// little-endian.
//
// Windows are deleted by the framework when they are closed (after the
// current event); a closed window is hidden at once.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include <QDialog>
#include <QIcon>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRect>
#include <QSize>

#include "client/shell/framework/commands.h"

class TView;
class QPainter;

namespace ax::client {

// A view template: the size of the view and what builds its controls.
struct ViewTemplate {
    QSize size;
    std::function<void(QWidget* view)> build;
};
// Registers a template under its id (replacing one of the same id).
void RegisterViewTemplate(int id, ViewTemplate viewTemplate);
// The template of an id; null when none is registered.
const ViewTemplate* FindViewTemplate(int id);

// The 22-byte placement value and its reading.
struct WindowPlacement {
    uint32_t visible = 0;
    int16_t state = 0;
    QRect normal;
};
std::string EncodePlacement(const WindowPlacement& placement);
// False for a value of another length.
bool DecodePlacement(const std::string& bytes, WindowPlacement* placement);

}  // namespace ax::client

// Anchors of a view: horizontal 0 grows with the window, 2 moves with its
// right edge; vertical 0 grows, 4 moves with its bottom; other values stay.
constexpr int kAnchorGrow = 0;
constexpr int kAnchorMoveRight = 2;
constexpr int kAnchorMoveDown = 4;
constexpr int kAnchorFixed = 1;

// What TWindow and TDialogWindow share: the views, the sizes, the flags,
// help and placement.
class TFrame : public ax::client::CCmdTarget {
public:
    TFrame();
    ~TFrame() override;
    TFrame(const TFrame&) = delete;
    TFrame& operator=(const TFrame&) = delete;

    // The window itself and the area its views lie in.
    virtual QWidget* GetFrameWidget() = 0;
    virtual QWidget* GetClientArea() = 0;

    // Closes the window (the open flag is cleared first).
    virtual void Close() = 0;
    // The close path of the window's close box and "Close Window".
    virtual void CloseFromFrame() { Close(); }
    // Clamps to the tracking sizes that are set, then resizes.
    virtual void SetSize(int cx, int cy);
    // -1 in a coordinate: not set.
    virtual void SetMinMaxTrackSize(QSize minimum, QSize maximum);
    virtual void GetMinMaxTrackSize(QSize* minimum, QSize* maximum) const;
    // Puts the view at the head of the views and tells it its owner.
    virtual void AddView(TView* view);
    virtual void BringToTop();
    virtual void SetTitle(const std::string& text);
    virtual std::string GetTitle() const;
    // The int the window sets to 1 when shown and to 0 when closed.
    virtual void SetOpenFlag(int* flag) { openFlag_ = flag; }
    virtual int IsCloseBlocked() const { return closeBlocked_; }
    virtual void SetCloseBlocked(int value) { closeBlocked_ = value; }
    virtual void Redraw();
    virtual void SetHelpTopic(const char* topic) { helpTopic_ = topic; }
    virtual const char* GetHelpTopic() const { return helpTopic_; }
    // Two words kept for subclasses (1 and 61472 after construction).
    virtual int32_t GetWord61472() const { return word61472_; }
    virtual void SetWord61472(int32_t value) { word61472_ = value; }
    virtual int32_t GetWord1() const { return word1_; }
    virtual void SetWord1(int32_t value) { word1_ = value; }
    // Command codes of the window (list windows: 1300 add, 30001 edit ...).
    virtual int HandleCommand(int code, int argument) { return 0; }
    // The window's main view.
    virtual TView* GetView() = 0;

    // Views first, from the head of the list; then the frame's own commands.
    bool OnCmdMsg(int id, ax::client::CCmdUI* ui) override;

    void SetPlacementName(const char* name) { placementName_ = name != nullptr ? name : ""; }
    const char* GetPlacementName() const { return placementName_; }
    void SetViewTemplate(int id) { viewTemplate_ = id; }
    int GetViewTemplate() const { return viewTemplate_; }
    void SetIcon(const QIcon& icon) { icon_ = icon; }
    const std::list<TView*>& GetViews() const { return views_; }
    // Opens the help topic, or the index without one.
    void ShowHelp() const;

protected:
    // The frame's own commands: Help (57670) and, in TWindow, Close Window.
    virtual bool OnFrameCmdMsg(int id, ax::client::CCmdUI* ui);
    // Creates the main view from the view template inside the client area,
    // attaches it, sizes the window around it and makes that the minimum
    // size. False when the template cannot be built.
    bool CreateMainView();
    // Moves the views by the change of the client size.
    void AnchorViews(int dx, int dy);
    // The extra size of the frame around the client area.
    virtual QSize BorderSize() = 0;
    void SetOpenFlagValue(int value) {
        if (openFlag_ != nullptr) *openFlag_ = value;
    }

    QSize minTrack_{-1, -1};
    QSize maxTrack_{-1, -1};
    std::list<TView*> views_;
    QSize lastClient_{0, 0};
    int* openFlag_ = nullptr;
    int closeBlocked_ = 0;
    int lastSizeType_ = 0;
    const char* helpTopic_ = nullptr;
    int32_t word1_ = 1;
    int32_t word61472_ = 61472;
    const char* placementName_ = "";
    int viewTemplate_ = 0;
    QIcon icon_;
};

class TWindow : public QMdiSubWindow, public TFrame {
public:
    TWindow();
    ~TWindow() override;

    QWidget* GetFrameWidget() override { return this; }
    QWidget* GetClientArea() override { return client_; }

    // Adds the window to the frame's MDI area (hidden), builds its main view
    // and initialises every view; the window current before it is
    // remembered as its opener. False when there is no MDI area or the view
    // cannot be built.
    virtual bool Create();
    // Places a cascading window, shows the window (maximised when the last
    // session's active window was), activates it and shows its views. The
    // window that was current before it is remembered as its opener.
    virtual void ShowAndActivate();
    // Clears the open flag and destroys the window; when it was the current
    // window and its opener is still shown, the opener becomes current.
    void Close() override;
    // Restores a minimised window and raises it.
    void BringToTop() override;

    // Writes the placement value; nothing when the key cannot be opened.
    void SaveWindowPlacement();
    // Restores the stored placement (returns its visible flag, hiding the
    // window when that is 0 or hide is set); without one sizes the window
    // from the default size (a default width below 1 centres it) and
    // returns 1.
    int RestoreWindowPlacement(bool hide, QSize defaultSize, QSize minimum, QSize maximum);

    // Cascade: 1 places the window 24 pixels further for each window the
    // process cascaded before, on its first showing.
    void SetCascadeMode(int mode) { cascadeMode_ = mode; }
    bool IsMDIActive() const { return mdiActive_; }
    // True once Close has run; the window is on its way out.
    bool IsClosing() const { return closing_; }
    // The normal rectangle in MDI-area coordinates.
    QRect GetNormalRect() const { return normal_; }

    // The cascade count of the process (tests reset it).
    static void ResetCascadeCounter();

protected:
    bool OnFrameCmdMsg(int id, ax::client::CCmdUI* ui) override;
    QSize BorderSize() override;
    // Activation: on deactivation the record commands leave the Edit menu.
    virtual void OnMDIActivate(bool activate);
    // Takes the record commands a list window put into the frame's Edit
    // menu (View, Edit, Delete, Duplicate and the kind's own) out of it.
    static void RemoveRecordCommands();
    // The client area's new size (anchoring).
    virtual void OnSize(int sizeType, int cx, int cy);

    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* client_;
    QPointer<QMdiSubWindow> opener_;
    int cascadeMode_ = 0;
    bool positioned_ = false;
    bool mdiActive_ = false;
    bool closing_ = false;
    bool wasMinimized_ = false;
    QRect normal_;
};

class TDialogWindow : public QDialog, public TFrame {
public:
    explicit TDialogWindow(QWidget* parent = nullptr);
    ~TDialogWindow() override;

    QWidget* GetFrameWidget() override { return this; }
    QWidget* GetClientArea() override { return this; }

    // Builds the views (as TWindow does), then OnWindowCreated, then runs
    // the dialog. QDialog::Rejected when the view cannot be built.
    int DoModal();
    // Called after the views are built with the word given to SetCreateWord.
    virtual bool OnWindowCreated(int32_t word) { return true; }
    // Initialises every view.
    virtual bool InitialUpdate();
    // Shows every view and sets the open flag.
    virtual void ShowViews();
    // Clears the open flag and ends the dialog with Cancel.
    void Close() override;
    void SetCreateWord(int32_t word) { createWord_ = word; }

protected:
    QSize BorderSize() override { return QSize(0, 0); }
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    int32_t createWord_ = 0;
};

class TView : public QWidget, public ax::client::CCmdTarget {
public:
    TView();
    ~TView() override;

    // Builds the controls of the template into this view as a child of
    // parent; false (name and id cleared) when there is no such template.
    virtual bool CreateFromTemplate(int templateId, QWidget* parent, int horizontalAnchor, int verticalAnchor);
    // The data exchange into the controls.
    virtual void OnInitialUpdate();
    virtual bool CreateFromTemplateId(int templateId, QWidget* parent, int horizontalAnchor,
                                      int verticalAnchor);
    virtual void SetOwnerWindow(TFrame* owner) { owner_ = owner; }
    virtual TFrame* GetOwnerWindow() const { return owner_; }
    virtual void OnDraw(QPainter& painter) {}
    virtual void Redraw();
    virtual QSize GetClientSize() const { return size(); }
    // The frame became active or inactive.
    virtual void OnOwnerNcActivate(bool active) {}
    // Called once after the view was built inside its window.
    virtual void OnAttach(TFrame* window) = 0;
    // Moves values between the controls and the view's members (save false:
    // into the controls). False when a value was refused.
    virtual bool UpdateData(bool save) { return true; }

    int GetTemplateId() const { return templateId_; }
    QSize GetInitialSize() const { return initialSize_; }
    int GetHorizontalAnchor() const { return horizontalAnchor_; }
    int GetVerticalAnchor() const { return verticalAnchor_; }

protected:
    // Builds the template's controls; the registered template's by default.
    virtual bool BuildTemplate(int templateId, QSize* size);
    void paintEvent(QPaintEvent* event) override;

private:
    int templateId_ = 0;
    int horizontalAnchor_ = 0;
    int verticalAnchor_ = 0;
    TFrame* owner_ = nullptr;
    QSize initialSize_;
};

// The dialog twin of TView: same behaviour, hosted by a TDialogWindow.
class TDialogView : public TView {};
