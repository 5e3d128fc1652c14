/*
 * Shows local pages and pictures in a read-only browser control, inside either a modeless window
 * or a modal dialog. The Show functions hand web and mail addresses to the desktop, and otherwise
 * set up a shell and give the file to its view. The view's ShowFile puts the control in the place
 * of a marker widget, navigates to the file and passes later growth on to the control. Titles and
 * saving go back from the view to its shell through CHtmlPreviewOwner. ShowFile needs the template
 * built and the shell's title set beforehand; the view's destructor removes a temporary file.
 */
#include "client/reports/html_preview.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMdiArea>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include "client/reports/preview_placement.h"
#include "client/shell/controls/marked_place.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/frame_access.h"
#include "client/shell/framework/print_options.h"
#include "client/shell/framework/widget_services.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"

using namespace ax::client;

namespace {


// Dialog units of the template in pixels of the application font.
QRect DialogUnits(int x, int y, int w, int h) {
    // A horizontal unit is a quarter of the average character width, a vertical one an eighth of
    // the character height. With a font 8 wide and 16 high, (58, 3, 64, 14) becomes (116, 6, 128,
    // 28). Multiplying before dividing keeps the precision: 50 units at width 7 give 87 pixels,
    // where 7 / 4 first would give 50.
    const QFontMetrics m(QApplication::font());
    const int cx = std::max(1, m.averageCharWidth());
    const int cy = std::max(1, m.height());
    return QRect(x * cx / 4, y * cy / 8, w * cx / 4, h * cy / 8);
}

std::string Lower(std::string text) {
    // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
    // char can hold for bytes above 127.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool EndsWith(const std::string& text, const std::string& ending) {
    // The length is compared first, since the subtraction would wrap around for a text shorter
    // than the ending.
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

QString PathText(const std::string& path) {
    return QString::fromLocal8Bit(path.c_str());
}

// Copies the file shown to the chosen target; a source that does not exist
// (an address) is passed over without a word.
void CopyShownFile(const std::string& source, const std::string& target) {
    std::error_code error;
    // The error_code overloads report failure without throwing. An error while looking also counts
    // as "does not exist" and ends here silently.
    if (!std::filesystem::exists(source, error)) return;
    // An existing target is replaced; without overwrite_existing the copy would fail on it. A
    // target in a folder that does not exist fails and brings the message.
    if (!std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, error) ||
        error)
        ShowMessage("An error occurred while creating a copy of the file.", kMbOk | kMbIconWarning);
}

// The chosen path with the default extension when it has none.
std::string WithExtension(std::string path, const char* extension) {
    // Whatever follows the last dot counts as an extension: "copy" becomes "copy.html", while
    // "copy.txt" and "report.v2" stay as they are.
    if (QFileInfo(PathText(path)).suffix().isEmpty()) path += std::string(".") + extension;
    return path;
}

}  // namespace

namespace ax::client {

bool IsDesktopAddress(const std::string& address) {
    const std::string lower = Lower(address);
    // rfind with position 0 can match only at the start, so this is a prefix test. The colon is
    // part of the prefix, so a local file named "http.html" is not taken for an address.
    return lower.rfind("http:", 0) == 0 || lower.rfind("https:", 0) == 0 || lower.rfind("mailto:", 0) == 0;
}

bool IsPictureFile(const std::string& path) {
    const std::string lower = Lower(path);
    for (const char* ending : {".jpg", ".jpeg", ".gif", ".png", ".tif", ".tiff"})
        if (EndsWith(lower, ending)) return true;
    return false;
}

CHtmlPreviewWindow* ShowHtmlPreviewWindow(const std::string& title, const std::string& path, bool deleteOnClose,
                                          bool allowSave) {
    if (IsDesktopAddress(path)) {
        std::string why;
        ClientServices().opener->Open(path, &why);
        return nullptr;
    }
    auto* window = new CHtmlPreviewWindow();
    window->SetAllowSave(allowSave);
    if (!window->Initialize(title)) {
        // The view has not been given the path yet, so its destructor would not remove the
        // temporary file; it has to go here.
        if (deleteOnClose) std::remove(path.c_str());
        window->Close();
        return nullptr;
    }
    // Comes after Initialize, which builds the view's controls and sets the title that ShowFile
    // reads. It records the view's size at this point, so the change of size that follows reaches
    // the control as growth.
    window->View().ShowFile(path, deleteOnClose, allowSave);
    window->setGeometry(0, 0, kPreviewWidth, kPreviewHeight);
    window->ShowAndActivate();
    return window;
}

void ShowHtmlPreviewDialog(const std::string& title, const std::string& path, bool deleteOnClose, bool allowSave) {
    if (IsDesktopAddress(path)) {
        std::string why;
        ClientServices().opener->Open(path, &why);
        return;
    }
    CHtmlPreviewDialog dialog;
    dialog.SetAllowSave(allowSave);
    dialog.Initialize(title);
    // Only stores the path; the file is loaded in OnWindowCreated, so this has to come before
    // DoModal. The dialog lives on the stack, and a temporary file goes when its view is destroyed
    // at the end of this function.
    dialog.SetFile(path, deleteOnClose);
    dialog.DoModal();
}

}  // namespace ax::client

// ---------------------------------------------------------------- control

CHtmlCtrl::CHtmlCtrl() {
    setReadOnly(true);
    // Keeps QTextBrowser from navigating by itself on a click. It still emits anchorClicked, which
    // leaves the decision to FollowLink.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { FollowLink(url); });
}

CHtmlCtrl::~CHtmlCtrl() = default;

bool CHtmlCtrl::CreateFromStatic(int controlId, QWidget* parent) {
    if (!TakeMarkedPlace(parent, controlId, this)) return false;
    show();
    return true;
}

void CHtmlCtrl::Navigate(const std::string& path) {
    if (IsDesktopAddress(path)) {
        std::string why;
        ClientServices().opener->Open(path, &why);
        return;
    }
    const QFileInfo file(PathText(path));
    // A missing file or a folder empties the page without a message, so the previous page does not
    // stay on view.
    if (!file.isFile()) {
        clear();
        return;
    }
    const QUrl url = QUrl::fromLocalFile(file.absoluteFilePath());
    if (IsPictureFile(path)) {
        // A picture is shown in a page of its own.
        setSearchPaths({file.absolutePath()});
        // The address is escaped because it stands inside an attribute: an ampersand in a file
        // name would otherwise be read as the start of an entity.
        setHtml(QStringLiteral("<html><body><img src=\"%1\"></body></html>").arg(url.toString().toHtmlEscaped()));
        return;
    }
    // Naming the type makes the file load as HTML whatever its ending, and leads the load into the
    // HTML branch of loadResource.
    setSource(url, QTextDocument::HtmlResource);
}

void CHtmlCtrl::FollowLink(const QUrl& url) {
    const std::string address = url.toString().toStdString();
    // The first four characters are compared in small letters, but the text handed on keeps its
    // case: "app:openDefect?12" gives "openDefect?12". An address shorter than four characters
    // simply does not match.
    if (Lower(address.substr(0, 4)) == "app:") {
        OnAppCmd(address.substr(4));
        return;
    }
    if (IsDesktopAddress(address)) {
        std::string why;
        ClientServices().opener->Open(address, &why);
        return;
    }
    // An anchor of the page itself.
    if (url.scheme().isEmpty() && url.path().isEmpty() && url.hasFragment()) scrollToAnchor(url.fragment());
}

QVariant CHtmlCtrl::loadResource(int type, const QUrl& name) {
    const QString scheme = name.scheme().toLower();
    // An empty result tells the document there is no such resource, so a remote picture stays
    // unloaded. Names without a scheme pass, since relative names refer to files beside the page.
    if (!scheme.isEmpty() && scheme != QStringLiteral("file")) return {};
    // A page is read in its own encoding, as the print of a report reads it.
    if (type == QTextDocument::HtmlResource) {
        // A relative name is taken from the place of the current page. If the outcome is still no
        // local file, the name is tried as a path as it stands; if the file cannot be opened, the
        // base class gets its turn.
        const QUrl resolved = source().resolved(name);
        QFile page(resolved.isLocalFile() ? resolved.toLocalFile() : name.toString());
        if (page.open(QIODevice::ReadOnly)) return FromHtmlPage(page.readAll());
    }
    return QTextBrowser::loadResource(type, name);
}

void CHtmlCtrl::PrintPage(QPrinter* printer) {
    if (printer != nullptr) {
        print(printer);
        return;
    }
    // A variable that is set but empty counts as not set, and the print dialog is used.
    if (const char* pdf = std::getenv("AX_PRINT_TO_PDF"); pdf != nullptr && *pdf != '\0') {
        std::unique_ptr<QPrinter> toFile = MakeDefaultPrinter();
        if (toFile != nullptr) print(toFile.get());
        return;
    }
    // Made on first use and then kept. PageSetup works on the same printer, so the margins and
    // paper chosen there hold for later prints, and the print dialog's choices are remembered too.
    if (printer_ == nullptr) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer_.get(), this);
    if (ExecDialog(&dialog) == QDialog::Accepted) print(printer_.get());
}

void CHtmlCtrl::PageSetup() {
    if (printer_ == nullptr) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPageSetupDialog dialog(printer_.get(), this);
    ExecDialog(&dialog);
}

// ---------------------------------------------------------------- view

CHtmlPreviewView::CHtmlPreviewView() = default;

CHtmlPreviewView::~CHtmlPreviewView() {
    // A file already gone is no matter.
    if (deleteOnClose_ && !path_.empty()) std::remove(path_.c_str());
}

void CHtmlPreviewView::OnAttach(TFrame* window) {
    // Later calls cast this owner to CHtmlPreviewOwner to reach the title and SaveAs, so it must
    // be set before ShowFile.
    SetOwnerWindow(window);
}

bool CHtmlPreviewView::BuildTemplate(int, QSize* size) {
    auto* print = Named(new QPushButton(QStringLiteral("Print..."), this), kCtlHtmlPrint);
    print->setGeometry(DialogUnits(4, 3, 50, 14));
    auto* setup = Named(new QPushButton(QStringLiteral("Page Setup..."), this), kCtlHtmlPageSetup);
    setup->setGeometry(DialogUnits(58, 3, 64, 14));
    // Kept in a member, unlike the other two buttons, because ShowFile may have to hide it.
    saveAs_ = Named(new QPushButton(QStringLiteral("Save As..."), this), kCtlHtmlSaveAs);
    saveAs_->setGeometry(DialogUnits(126, 3, 50, 14));
    // A bare widget that only holds the place and id of the control; ShowFile lets the control
    // take it over.
    auto* mark = Named(new QWidget(this), kCtlHtmlArea);
    // The far edges of this area also give the template's size. QRect's right and bottom are the
    // last pixels inside, hence the 1 added below: at a font of 8 by 16 the area is (0, 40, 522,
    // 92) and the size 522 by 132.
    const QRect area = DialogUnits(0, 20, 261, 46);
    mark->setGeometry(area);
    connect(print, &QPushButton::clicked, this, [this] {
        // The buttons exist before the control does, and html_ stays null if its place was not
        // found.
        if (html_ != nullptr) html_->PrintPage();
    });
    connect(setup, &QPushButton::clicked, this, [this] {
        if (html_ != nullptr) html_->PageSetup();
    });
    connect(saveAs_, &QPushButton::clicked, this, [this] {
        if (auto* owner = dynamic_cast<CHtmlPreviewOwner*>(GetOwnerWindow())) owner->SaveAs();
    });
    *size = QSize(area.right() + 1, area.bottom() + 1);
    return true;
}

void CHtmlPreviewView::ShowFile(const std::string& path, bool deleteOnClose, bool allowSave) {
    deleteOnClose_ = deleteOnClose;
    allowSave_ = allowSave;
    if (html_ == nullptr) {
        auto* control = new CHtmlCtrl();
        // The control has no parent until it takes the marked place, so on failure nothing else
        // owns it and it is deleted here.
        if (control->CreateFromStatic(kCtlHtmlArea, this))
            html_ = control;
        else
            delete control;
    }
    if (html_ != nullptr) html_->Navigate(path);
    path_ = path;
    if (!allowSave && saveAs_ != nullptr) saveAs_->hide();
    if (auto* owner = dynamic_cast<CHtmlPreviewOwner*>(GetOwnerWindow()))
        if (GetOwnerWindow() != nullptr) GetOwnerWindow()->SetTitle(owner->GetTitleText());
    // The starting point from which resizeEvent measures growth.
    previous_ = size();
}

void CHtmlPreviewView::resizeEvent(QResizeEvent* event) {
    TView::resizeEvent(event);
    const QSize now = event->size();
    // Before the control exists a resize is only recorded. Afterwards the difference goes to the
    // control: a view going from 620 by 430 to 820 by 430 passes on 200 and 0. The size is
    // recorded on each event, so no growth is counted twice.
    if (html_ != nullptr && previous_.isValid()) {
        const QSize grow = now - previous_;
        GrowWindow(html_, grow.width(), grow.height());
    }
    previous_ = now;
}

bool CHtmlPreviewView::OnCmdMsg(int id, CCmdUI* ui) {
    switch (id) {
        case kCmdPrint:
        case kCtlHtmlPrint:
            // With a CCmdUI the call only asks whether the command is available; without one it
            // carries the command out. True means the command was dealt with here, even if there
            // was nothing to print.
            if (ui != nullptr)
                ui->Enable(true);
            else if (html_ != nullptr)
                html_->PrintPage();
            return true;
        case kCmdPageSetup:
        case kCtlHtmlPageSetup:
            if (ui != nullptr)
                ui->Enable(true);
            else if (html_ != nullptr)
                html_->PageSetup();
            return true;
        case kCtlHtmlSaveAs:
            if (ui != nullptr)
                ui->Enable(allowSave_);
            else if (auto* owner = dynamic_cast<CHtmlPreviewOwner*>(GetOwnerWindow()); owner != nullptr && allowSave_)
                owner->SaveAs();
            return true;
        default: return false;
    }
}

bool CHtmlDialogPreviewView::CreateFromTemplate(int templateId, QWidget* parent, int, int) {
    // The anchors passed in are ignored. Fixed ones leave the sizing to the dialog's layout, so
    // that the two do not both resize the view.
    return CHtmlPreviewView::CreateFromTemplate(templateId, parent, kAnchorFixed, kAnchorFixed);
}

// ---------------------------------------------------------------- window

CHtmlPreviewWindow::CHtmlPreviewWindow() {
    SetPlacementName("");
}

bool CHtmlPreviewWindow::Initialize(const std::string& text) {
    SetViewTemplate(kTemplateHtmlPreview);
    name_ = text;
    // Must be set before ShowFile, which copies it to the window's caption through GetTitleText.
    title_ = "View Html - " + text;
    return Create();
}

bool CHtmlPreviewWindow::OnFrameCmdMsg(int id, CCmdUI* ui) {
    if (id == kCmdHtmlSaveAs) {
        if (ui != nullptr)
            ui->Enable(allowSave_);
        else if (allowSave_)
            SaveAs();
        return true;
    }
    return TWindow::OnFrameCmdMsg(id, ui);
}

void CHtmlPreviewWindow::SaveAs() {
    FileChoice choice;
    choice.title = "Save Html File...";
    choice.defaultName = name_;
    choice.filters = {{"HTML Files (*.html)", "*.html"}};
    std::string target;
    // False means no target was chosen, and nothing is copied.
    if (!ClientServices().files->ChooseToSave(choice, &target)) return;
    CopyShownFile(view_.GetFilePath(), WithExtension(target, "html"));
}

// ---------------------------------------------------------------- dialog

CHtmlPreviewDialog::CHtmlPreviewDialog() {
    SetViewTemplate(kTemplateHtmlPreview);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
}

void CHtmlPreviewDialog::Initialize(const std::string& text) {
    SetViewTemplate(kTemplateHtmlPreview);
    name_ = text;
    title_ = "View Html - " + text;
    setObjectName(QStringLiteral("HtmlPreviewDialog"));
}

void CHtmlPreviewDialog::SetFile(const std::string& path, bool deleteOnClose) {
    path_ = path;
    deleteOnClose_ = deleteOnClose;
}

bool CHtmlPreviewDialog::OnWindowCreated(int32_t) {
    PlacePreview(*this);
    InitialUpdate();
    ShowViews();
    // Comes after the dialog has its size and the view its controls, and before the layout. The
    // layout then stretches the view to the dialog, and resizeEvent passes that growth on to the
    // page.
    view_.ShowFile(path_, deleteOnClose_, allowSave_);
    // The view takes the dialog's whole size, now and after every resize.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the view a child of the dialog, but it remains a member: it is destroyed
    // before the QWidget base, which takes it off the child list so that it is not deleted twice.
    layout->addWidget(&view_, 1);
    return true;
}

void CHtmlPreviewDialog::SaveAs() {
    FileChoice choice;
    choice.defaultName = name_;
    // Used for anything but the two endings tested below: "graph.JPG" is offered as an HTML file.
    // The ending affects just the chooser and the default extension; the bytes are copied
    // unchanged.
    const char* extension = "html";
    // The ending decides, letter case included.
    if (EndsWith(path_, ".jpg")) {
        choice.title = "Save Graphic File...";
        choice.filters = {{"JPEG Files (*.jpg)", "*.jpg"}};
        extension = "jpg";
    } else if (EndsWith(path_, ".gif")) {
        choice.title = "Save Graphic File...";
        choice.filters = {{"GIF Files (*.gif)", "*.gif"}};
        extension = "gif";
    } else {
        choice.title = "Save Html File...";
        choice.filters = {{"HTML Files (*.html)", "*.html"}};
    }
    std::string target;
    if (!ClientServices().files->ChooseToSave(choice, &target)) return;
    // Takes the dialog's own path_ and not the view's, so saving works from SetFile on, even
    // before the dialog is shown.
    CopyShownFile(path_, WithExtension(target, extension));
}
