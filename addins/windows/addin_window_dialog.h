// The dialog a client window runs in inside an IDE. There is no main frame
// and no MDI area there, so each list or record window of the client is
// made inside a small MDI area of its own, which fills a modal dialog owned
// by the IDE: the client window keeps its own code (views, commands, Enter
// and Escape, closing), while the dialog is what the user moves and sizes.
// While the dialog exists its area is the framework's MDI area (the one the
// client window is created in and its commands are routed through); the
// area that was registered before comes back when it goes, so a record
// window opened from a list window nests cleanly.
//
// The dialog's placement is the client's 22-byte placement value under the
// hosted window's placement name (t_window.h), written when the hosted
// window closes, with the dialog's own rectangle.
//
// A preview the client opens from the hosted window (a bitmap, HTML or text
// preview, a report body of a print preview) lands in the dialog's area;
// once the client's code that made it has returned it leaves the area and
// runs in a dialog of its own (RunAddInPreview), above the window it came
// from.
//
// Without the client's main frame, each dialog carries the part of its File
// menu that acts on the window in front: "&Print..." (Ctrl+P) and "Print
// Pre&view", each offered to the hosted window's command handlers, which
// decide whether it may run (greyed in the menu when not) and run it.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QDialog>
#include <QPointer>
#include <QSize>

class QMainWindow;
class QMdiArea;
class QMenuBar;
class TWindow;

namespace ax::client {
class CCmdUI;
}

namespace ax::addins {

// The size every add-in window falls back on, and the one previews open at.
constexpr int kAddInWindowWidth = 620;
constexpr int kAddInWindowHeight = 430;

class CAddInWindowDialog;

// Whether the client window is one of its previews (bitmap, HTML, text,
// report body).
bool IsAddInPreview(const TWindow* window);
// Runs the preview, made by the client in some MDI area, in a dialog of its
// own owned by owner: at 0,0 with 620 by 430 (wherever and however large
// the client placed it), its pop-ups shown, the content it was given kept.
// Returns when the user has closed it (the preview is deleted then).
void RunAddInPreview(TWindow* preview, QWidget* owner);
// Called with the preview's dialog once it is on screen, before its run
// waits for the user (tests act on it from here); null: nothing.
void SetOnAddInPreviewRunning(std::function<void(CAddInWindowDialog&)> hook);

class CAddInWindowDialog : public QDialog {
public:
    // owner: the IDE window the dialog belongs to (the active window when null).
    explicit CAddInWindowDialog(QWidget* owner = nullptr);
    // Puts the framework's previous MDI area back.
    ~CAddInWindowDialog() override;
    CAddInWindowDialog(const CAddInWindowDialog&) = delete;
    CAddInWindowDialog& operator=(const CAddInWindowDialog&) = delete;

    // The area the client window is created in.
    QMdiArea* Area() const { return area_; }
    // The dialog's menu bar ("AddInMenuBar"): File with Print and Print Preview.
    QMenuBar* MenuBar() const { return menuBar_; }
    // Offers the command to the hosted window while it is open: ui set asks
    // for its state, null runs it. False when no handler took it.
    bool OfferCommand(int id, ax::client::CCmdUI* ui);
    // Takes the client window made in Area(): it loses its own frame, fills
    // the dialog below the menu bar, and the dialog takes its title, icon and
    // size limits and sizes itself so that the window has its size there. The run ends when the window closes.
    void Host(TWindow* window);
    TWindow* Hosted() const { return hosted_; }
    // Whether the hosted window is there and has not closed.
    bool IsOpen() const { return hostedGuard_ != nullptr && !closed_; }

    // Size limits of the hosted window (-1: none); every size the dialog
    // takes keeps within them, with the menu bar's height on top.
    void SetSizeLimits(QSize minimum, QSize maximum);
    QSize MinimumLimit() const { return minimum_; }
    QSize MaximumLimit() const { return maximum_; }
    // Brings the dialog's size within the limits that are set (the hosted
    // window's, with the menu bar's height) and resizes without moving.
    void SetClampedSize(int width, int height);
    // The height the menu bar takes above the hosted window.
    int MenuBarHeight() const;
    // The stored placement of the hosted window: the dialog takes its
    // rectangle and is shown when its visible flag is set and hide is not
    // (hidden otherwise); the answer is the visible flag. Without a stored
    // value (or an unreadable one) and a default width above 0: the default
    // size within the limits, at 0,0, and true. The minimum and maximum
    // given are not used: the window's own limits apply.
    bool RestoreWindowPlacement(bool hide, QSize defaultSize, QSize minimum, QSize maximum);
    // Writes the dialog's placement under the hosted window's name; nothing
    // without a name or when the key cannot be opened.
    void SaveWindowPlacement();

    // Pop-up windows the window owns: ShowOwnedWindows shows each of them
    // and then sets the marker (when one is attached) to 1.
    void AddOwnedWindow(QWidget* window) { owned_.push_back(window); }
    void SetShownMarker(int32_t* marker) { shownMarker_ = marker; }
    void ShowOwnedWindows();

    // The hosted window's icon becomes the dialog's (its views had their
    // initial update when the framework created it).
    void InitialUpdate();

    // What OK (Enter that no control takes) and Cancel (Escape, the close
    // box) do; by default both ask the hosted window to close.
    void SetOkHandler(std::function<void()> handler) { ok_ = std::move(handler); }
    void SetCancelHandler(std::function<void()> handler) { cancel_ = std::move(handler); }

    // Runs until the hosted window has closed (at once when it has already).
    int Run();
    // The hosted window's own close path (a record window may stay open).
    void AskToClose();

    void accept() override;
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenu();
    // Runs the command when the hosted window allows it now.
    void RunCommand(int id);
    void FitHosted();
    void HostedClosed();
    // Runs the previews that came into the area, one after the other.
    void RunPreviews();

    QMdiArea* area_;
    QMenuBar* menuBar_ = nullptr;
    QPointer<QMainWindow> previousFrame_;
    QPointer<QMdiArea> previousArea_;
    TWindow* hosted_ = nullptr;
    QPointer<QWidget> hostedGuard_;
    bool closed_ = false;
    QSize minimum_{-1, -1};
    QSize maximum_{-1, -1};
    std::vector<QPointer<QWidget>> owned_;
    int32_t* shownMarker_ = nullptr;
    std::function<void()> ok_;
    std::function<void()> cancel_;
    std::vector<QPointer<TWindow>> previews_;
};

}  // namespace ax::addins
