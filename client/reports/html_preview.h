// The client's HTML previews: pages from attachments, hyperlink fields,
// workflow graphs and reports, and the pictures such pages can show, inside
// the client's own windows through one HTML control (CHtmlCtrl, a
// QTextBrowser). Two shells carry it: a modeless MDI preview window
// (CHtmlPreviewWindow, ShowHtmlPreviewWindow) and a modal preview dialog
// (CHtmlPreviewDialog, ShowHtmlPreviewDialog), each with a view of three
// buttons above the page: "Print...", "Page Setup..." and "Save As...".
//
// What a page may do: the control runs no scripts and fetches nothing from
// the network; a link is never followed inside the control. A click on a
// link whose address starts with "app:" (any case) goes to the control's
// OnAppCmd; "http", "https" and "mailto" links are handed to the desktop
// through the client's file-opener service (an argument vector, never a
// shell); a link to an anchor of the page scrolls there; every other link
// (file:, javascript:, relative paths ...) is ignored.
//
// A preview may own a temporary file: with delete-on-close set, the file
// shown is removed when its view goes.
// User-interface thread only.
#pragma once

#include <memory>
#include <string>

#include <QTextBrowser>

#include "client/shell/framework/t_window.h"

class CHtmlPreviewWindow;
class QPrinter;
class QPushButton;

namespace ax::client {

// The view template of both previews and the ids of its controls.
constexpr int kTemplateHtmlPreview = 364;
constexpr int kCtlHtmlArea = 2268;
constexpr int kCtlHtmlPrint = 1303;
constexpr int kCtlHtmlPageSetup = 1304;
constexpr int kCtlHtmlSaveAs = 1307;
// The commands of the preview window.
constexpr int kCmdPageSetup = 57606;
constexpr int kCmdHtmlSaveAs = 390;

// Opens a modeless preview of the page or address, 620 by 430 pixels at the
// MDI area's corner. An address of the web or of mail ("http:", "https:",
// "mailto:") is handed to the desktop instead, since the control fetches
// nothing from the network. Returns the window, or null when none was
// opened (no MDI area, or an address handed on).
CHtmlPreviewWindow* ShowHtmlPreviewWindow(const std::string& title, const std::string& path, bool deleteOnClose,
                                          bool allowSave);
// The same in a modal dialog; returns when the user closes it.
void ShowHtmlPreviewDialog(const std::string& title, const std::string& path, bool deleteOnClose, bool allowSave);

// Whether the address is one the desktop opens (http, https, mailto).
bool IsDesktopAddress(const std::string& address);
// Whether the page's ending makes it a picture the control shows in a page
// of its own (".jpg", ".jpeg", ".gif", ".png", ".tif", ".tiff", ".bmp", any case).
bool IsPictureFile(const std::string& path);

}  // namespace ax::client

// The HTML control: a read-only browser over one page.
class CHtmlCtrl : public QTextBrowser {
public:
    CHtmlCtrl();
    ~CHtmlCtrl() override;

    // Takes the place and the id of the child of parent that marks where
    // the control goes (controlId), which goes. False when it is not there.
    bool CreateFromStatic(int controlId, QWidget* parent);
    // Shows the page of a local file (a picture in a page of its own). An
    // address the desktop opens is handed on; nothing else is navigated to.
    void Navigate(const std::string& path);
    // The link rules of the header. The application's own links reach
    // OnAppCmd with the text after "app:".
    void FollowLink(const QUrl& url);
    virtual void OnAppCmd(const std::string& command) {}
    // Prints the page: to the printer given, else to the default one after
    // the print dialog (no dialog when AX_PRINT_TO_PDF names a file).
    void PrintPage(QPrinter* printer = nullptr);
    void PageSetup();
    // Only resources of local files are loaded; nothing comes from a network.
    QVariant loadResource(int type, const QUrl& name) override;

private:
    std::unique_ptr<QPrinter> printer_;
};

// The view of both shells (template 364): the buttons above the control.
class CHtmlPreviewView : public TView {
public:
    CHtmlPreviewView();
    // A temporary file it was told to delete goes now.
    ~CHtmlPreviewView() override;

    void OnAttach(TFrame* window) override;
    // Creates the control in the marked area, navigates, hides "Save As..."
    // unless saving is allowed and gives the owner its title.
    void ShowFile(const std::string& path, bool deleteOnClose, bool allowSave);
    std::string GetFilePath() const { return path_; }
    CHtmlCtrl* GetHtmlCtrl() const { return html_; }
    bool OnCmdMsg(int id, ax::client::CCmdUI* ui) override;

protected:
    bool BuildTemplate(int templateId, QSize* size) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CHtmlCtrl* html_ = nullptr;
    QPushButton* saveAs_ = nullptr;
    std::string path_;
    bool deleteOnClose_ = false;
    bool allowSave_ = false;
    QSize previous_;
};

// The dialog's view. The dialog's layout gives it the dialog's whole size,
// so the frame's anchoring leaves it where the layout puts it.
class CHtmlDialogPreviewView : public CHtmlPreviewView {
public:
    bool CreateFromTemplate(int templateId, QWidget* parent, int horizontalAnchor, int verticalAnchor) override;
};

// What the two shells share: the texts and the save operation.
class CHtmlPreviewOwner {
public:
    virtual ~CHtmlPreviewOwner() = default;
    virtual void SaveAs() = 0;
    virtual std::string GetTitleText() const = 0;
};

class CHtmlPreviewWindow : public TWindow, public CHtmlPreviewOwner {
public:
    CHtmlPreviewWindow();

    // Name text = text; title "View Html - " + text; creates the window hidden.
    bool Initialize(const std::string& text);
    void SetAllowSave(bool allow) { allowSave_ = allow; }
    bool GetAllowSave() const { return allowSave_; }
    // The save dialog, then a copy of the file shown.
    void SaveAs() override;
    std::string GetTitleText() const override { return title_; }
    TView* GetView() override { return &view_; }
    CHtmlPreviewView& View() { return view_; }

protected:
    bool OnFrameCmdMsg(int id, ax::client::CCmdUI* ui) override;

private:
    CHtmlPreviewView view_;
    std::string name_;
    std::string title_;
    bool allowSave_ = false;
};

class CHtmlPreviewDialog : public TDialogWindow, public CHtmlPreviewOwner {
public:
    CHtmlPreviewDialog();

    void Initialize(const std::string& text);
    void SetAllowSave(bool allow) { allowSave_ = allow; }
    void SetFile(const std::string& path, bool deleteOnClose);
    // 620 by 430, centred over the main window; then the file is shown, in
    // a view that fills the dialog at every size.
    bool OnWindowCreated(int32_t word) override;
    // The save dialog by the ending of the path (".jpg" and ".gif" save
    // graphics), then a copy of the file.
    void SaveAs() override;
    std::string GetTitleText() const override { return title_; }
    TView* GetView() override { return &view_; }
    CHtmlDialogPreviewView& View() { return view_; }

private:
    CHtmlDialogPreviewView view_;
    std::string name_;
    std::string title_;
    std::string path_;
    bool deleteOnClose_ = false;
    bool allowSave_ = false;
};
