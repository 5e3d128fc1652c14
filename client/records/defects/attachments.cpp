#include "client/records/defects/attachments.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeDatabase>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/records/defects/defect_controls.h"
#include "client/reports/bitmap_preview.h"
#include "client/reports/html_preview.h"
#include "client/shell/controls/basic_controls.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/text_preview.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "model/attachment.h"
#include "model/event.h"
#include "model/session_rights.h"

namespace ax::client {

const char kAttachmentIsProgram[] =
    "This attachment is a program or a script, so it was not opened. Open it yourself only if you trust it.";
const char kAttachmentNotSent[] = "The attachment \"%s\" could not be sent to the server, so nothing was saved.";
const char kNoProgramForType[] =
    "Unable to open this attachment.  There is no program available that can handle this type of file.\n\nDo you "
    "want to save it?";

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool EndsWith(const std::string& text, const char* ending) {
    const std::string e(ending);
    return text.size() >= e.size() && text.compare(text.size() - e.size(), e.size(), e) == 0;
}

// The endings of programs and scripts the desktop would run or install.
constexpr const char* kProgramEndings[] = {
    ".exe", ".com",  ".bat",  ".cmd", ".msi",  ".msp",  ".scr",      ".pif", ".cpl", ".vbs", ".vbe",
    ".js",  ".jse",  ".wsf",  ".wsh", ".hta",  ".ps1",  ".psm1",     ".reg", ".lnk", ".inf", ".sh",
    ".bash", ".csh", ".ksh",  ".zsh", ".fish", ".py",   ".pyw",      ".pl",  ".rb",  ".php", ".jar",
    ".class", ".desktop", ".appimage", ".run", ".bin", ".deb", ".rpm", ".apk", ".flatpakref", ".snap",
    ".command", ".out", ".elf", ".so", ".dll", ".jnlp", ".msc", ".application", ".gadget", ".vb",
};

// Content types that start programs or scripts.
bool IsProgramType(const QString& type) {
    static const char* const kTypes[] = {
        "application/x-executable",  "application/x-sharedlib",     "application/x-pie-executable",
        "application/x-shellscript", "application/x-desktop",       "application/x-ms-dos-executable",
        "application/x-msdownload",  "application/x-msi",           "application/x-perl",
        "application/x-ruby",        "text/x-python",               "text/x-python3",
        "application/x-php",         "application/javascript",      "application/x-java-archive",
        "application/x-java",        "application/vnd.debian.binary-package", "application/x-rpm",
        "application/x-executable-script", "text/x-csh",            "application/x-csh",
        "text/x-shellscript",        "application/x-appimage",      "application/vnd.appimage",
    };
    for (const char* known : kTypes)
        if (type == QLatin1String(known)) return true;
    return false;
}

}  // namespace

bool IsInternetExplorerInstalled() {
    return true;
}
bool IsWordInstalled() {
    return false;
}
bool IsExcelInstalled() {
    return false;
}
bool IsPowerPointInstalled() {
    return false;
}

bool IsViewableAttachment(const std::string& name) {
    const std::string lower = Lower(name);
    if (EndsWith(lower, ".bmp") || EndsWith(lower, ".txt")) return true;
    for (const char* ending : {".htm", ".html", ".jpg", ".jpeg", ".gif", ".png", ".tif", ".tiff"})
        if (EndsWith(lower, ending)) return IsInternetExplorerInstalled();
    if (EndsWith(lower, ".doc")) return IsInternetExplorerInstalled() && IsWordInstalled();
    if (EndsWith(lower, ".xls")) return IsInternetExplorerInstalled() && IsExcelInstalled();
    if (EndsWith(lower, ".ppt")) return IsInternetExplorerInstalled() && IsPowerPointInstalled();
    return false;
}

int ViewerOf(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return 0;
    const std::string type = Lower(name.substr(dot));
    if (type == ".bmp") return 1;
    if (type == ".txt") return 2;
    for (const char* ending : {".htm", ".html", ".doc", ".xls", ".jpg", ".jpeg", ".gif", ".png", ".ppt", ".tif", ".tiff"})
        if (type == ending) return 3;
    return 0;
}

bool IsRunnableFile(const std::string& path, std::string* why) {
    const std::string lower = Lower(path);
    for (const char* ending : kProgramEndings)
        if (EndsWith(lower, ending)) {
            if (why != nullptr) *why = std::string("its type ") + ending;
            return true;
        }
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) {
        if (why != nullptr) *why = "its execute permission";
        return true;
    }
    // A script whose first line names its interpreter.
    std::ifstream in(path, std::ios::binary);
    char head[2] = {};
    if (in.read(head, 2) && head[0] == '#' && head[1] == '!') {
        if (why != nullptr) *why = "its interpreter line";
        return true;
    }
    const QMimeDatabase types;
    const QString type = types.mimeTypeForFile(QString::fromLocal8Bit(path.c_str()), QMimeDatabase::MatchContent).name();
    if (IsProgramType(type)) {
        if (why != nullptr) *why = "its contents (" + type.toStdString() + ")";
        return true;
    }
    return false;
}

bool CopyLocalFile(const std::string& source, const std::string& target) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return false;
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    char piece[2048];
    while (in) {
        in.read(piece, sizeof piece);
        const std::streamsize n = in.gcount();
        if (n > 0) out.write(piece, n);
        if (!out) break;
    }
    const bool ok = !in.bad() && in.eof() && static_cast<bool>(out.flush());
    out.close();
    if (!ok || out.fail()) {
        std::remove(target.c_str());
        return false;
    }
    return true;
}

void ViewAttachment(CDBDoc& document, CFileAttachment& attachment, bool modal, const char* notFound) {
    const std::string name = BaseNameOf(StdString(attachment.m_fileName));
    const int viewer = ViewerOf(name);
    if (viewer == 0) return;
    std::string path;
    bool temporary = false;
    if (attachment.m_recordId == -1) {
        path = StdString(attachment.m_localPath);
    } else {
        // Said why already: the file never came, so it was not missing.
        if (!document.TempFolderReady()) return;
        attachment.SetLocalPath(CAXString(""));
        bool told = false;
        path = document.RetrieveArchivedFile(attachment.m_archivedName.GetCString(), &told);
        if (path.empty()) {
            if (!told) ShowMessage(notFound, kMbOk | kMbIconWarning);
            return;
        }
        attachment.SetLocalPath(CAXString(path.c_str()));
        temporary = true;
    }
    switch (viewer) {
        case 1:
            if (modal)
                ShowBitmapPreviewDialog(name, path, temporary);
            else
                ShowBitmapPreviewWindow(name, path, temporary);
            break;
        case 2:
            if (modal)
                ViewTextFileModal("Save attachment as:", name, path, temporary);
            else
                ViewTextFile("Save attachment as:", name, path, temporary);
            break;
        default:
            if (modal)
                ShowHtmlPreviewDialog(name, path, temporary, true);
            else
                ShowHtmlPreviewWindow(name, path, temporary, true);
            break;
    }
}

bool ExtractAttachment(CDBDoc& document, CFileAttachment& attachment, const char* title, std::string* path) {
    if (attachment.m_recordId == -1) return false;
    if (!document.TempFolderReady()) return false;
    FileChoice choice;
    choice.title = title != nullptr ? title : "Save extracted file as:";
    choice.defaultName = BaseNameOf(StdString(attachment.m_fileName));
    choice.filters = {{"All Files (*.*)", "*.*"}};
    std::string target;
    if (!ClientServices().files->ChooseToSave(choice, &target)) return false;
    const bool progress = document.GetHost()->ShowsTransferProgress();
    if (progress) ClientServices().progress->Show("Saving file...");
    attachment.SetLocalPath(CAXString(""));
    bool told = false;
    const std::string fetched = document.RetrieveArchivedFile(attachment.m_archivedName.GetCString(), &told);
    bool written = false;
    if (fetched.empty()) {
        if (!told) ShowMessage("File was not found on the server.", kMbOk | kMbIconWarning);
    } else {
        written = CopyLocalFile(fetched, target);
        // The fetched copy goes whatever happened.
        std::remove(fetched.c_str());
    }
    if (progress) ClientServices().progress->Close();
    if (written && path != nullptr) *path = target;
    return written;
}

bool OpenExtractedFile(const std::string& path) {
    if (IsRunnableFile(path)) {
        ShowMessage(kAttachmentIsProgram, kMbOk | kMbIconWarning);
        return false;
    }
    std::string why;
    if (!ClientServices().opener->Open(path, &why)) {
        ShowMessage("Unable to open this type of attachment.", kMbOk | kMbIconWarning);
        return false;
    }
    return true;
}

void OpenAttachment(CDBDoc& document, CFileAttachment& attachment) {
    // Without a program for its type the file is not fetched to be opened:
    // the user is told so and may save it.
    std::string why;
    if (!ClientServices().opener->CanOpen(BaseNameOf(StdString(attachment.m_fileName)), &why)) {
        if (ShowMessage(kNoProgramForType, kMbYesNo | kMbIconWarning) == kIdYes)
            ExtractAttachment(document, attachment, nullptr, nullptr);
        return;
    }
    std::string path;
    if (!ExtractAttachment(document, attachment, "Save and open extracted file as:", &path)) return;
    OpenExtractedFile(path);
}

bool UploadNewAttachments(CDBDoc& document, CFileAttachmentList& attachments, std::string* failedName) {
    for (int32_t i = attachments.GetCount(); i >= 1; --i) {
        CFileAttachment* attachment = attachments.GetAttachment(i);
        if (attachment == nullptr || attachment->m_deleted != 0 || !attachment->m_archivedName.IsEmpty()) continue;
        const std::string archive = document.ArchiveFile(attachment->m_localPath.GetCString());
        if (archive.empty()) {
            if (failedName != nullptr) *failedName = BaseNameOf(StdString(attachment->m_fileName));
            return false;
        }
        attachment->m_archivedName = archive.c_str();
        attachment->m_fileName = BaseNameOf(StdString(attachment->m_fileName)).c_str();
    }
    return true;
}

bool UploadEventAttachments(CDBDoc& document, CNVEvent& event, std::string* failedName) {
    return UploadNewAttachments(document, event.m_attachments, failedName);
}

}  // namespace ax::client

using namespace ax::client;

// ---------------------------------------------------------------- table

CFileAttachmentsTable::CFileAttachmentsTable() {
    setObjectName(ControlName(1080));
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setColumnCount(3);
    setHeaderLabels({QStringLiteral("FileName"), QStringLiteral("Last Modified"), QStringLiteral("Size")});
    setColumnWidth(0, 124);
    setColumnWidth(1, 80);
    setColumnWidth(2, 60);
    header()->setStretchLastSection(false);
    // No heading or text shows cut in the font this system draws with.
    WidenColumnsToTexts(this);
}

std::string CFileAttachmentsTable::RowText(const CFileAttachment& attachment, int column) {
    switch (column) {
        case 0: return BaseNameOf(StdString(attachment.m_fileName));
        case 1: {
            CAXString text;
            if (attachment.m_dateModified.IsSet()) attachment.m_dateModified.FormatLocalDate(text);
            return StdString(text);
        }
        case 2: return AttachmentSizeText(attachment.m_fileSize);
        default: return {};
    }
}

int CFileAttachmentsTable::AddAttachment(CFileAttachment* attachment) {
    auto* item = new QTreeWidgetItem(this);
    for (int c = 0; c < 3; ++c) item->setText(c, FromAnsi(RowText(*attachment, c)));
    item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(attachment)));
    WidenColumnsToTexts(this);
    return indexOfTopLevelItem(item);
}

CFileAttachment* CFileAttachmentsTable::AttachmentAt(int row) const {
    const QTreeWidgetItem* item = row >= 0 ? topLevelItem(row) : nullptr;
    return item != nullptr ? reinterpret_cast<CFileAttachment*>(item->data(0, Qt::UserRole).value<quintptr>())
                           : nullptr;
}

int CFileAttachmentsTable::FirstSelectedRow() const {
    int first = -1;
    for (QTreeWidgetItem* item : selectedItems()) {
        const int row = indexOfTopLevelItem(item);
        if (first < 0 || row < first) first = row;
    }
    return first;
}

// ---------------------------------------------------------------- tab

CFileAttachmentsTab::CFileAttachmentsTab() : table_(new CFileAttachmentsTable()) {
    setObjectName(ControlName(451));
    attach_ = Named(new QPushButton(QStringLiteral("Attach"), this), 1077);
    remove_ = Named(new QPushButton(QStringLiteral("Remove"), this), 1078);
    view_ = Named(new QPushButton(QStringLiteral("View"), this), 1618);
    extract_ = Named(new QPushButton(QStringLiteral("Extract..."), this), 1079);
    open_ = Named(new QPushButton(QStringLiteral("Open..."), this), 1393);
    auto* buttons = new QVBoxLayout();
    for (QPushButton* b : {attach_, remove_, view_, extract_, open_}) buttons->addWidget(b);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
    table_->setParent(this);
    connect(attach_, &QPushButton::clicked, this, [this] { OnAttach(); });
    connect(remove_, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(view_, &QPushButton::clicked, this, [this] { OnView(); });
    connect(extract_, &QPushButton::clicked, this, [this] { OnExtract(); });
    connect(open_, &QPushButton::clicked, this, [this] { OnOpen(); });
    connect(table_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(table_, &QTreeWidget::itemDoubleClicked, this, [this] { OnOpen(); });
}

QPushButton* CFileAttachmentsTab::Button(int id) const {
    switch (id) {
        case 1077: return attach_;
        case 1078: return remove_;
        case 1618: return view_;
        case 1079: return extract_;
        case 1393: return open_;
        default: return nullptr;
    }
}

bool CFileAttachmentsTab::HasRight(int32_t right) const {
    return document_ != nullptr && document_->GetSecurity() != nullptr && document_->GetSecurity()->HasRight(right);
}

void CFileAttachmentsTab::Setup(CFileAttachmentList* attachments, CDBDoc* document, bool readOnly,
                                int32_t attachRight, int32_t removeRight, int32_t viewRight) {
    attachments_ = attachments;
    document_ = document;
    readOnly_ = readOnly;
    attachRight_ = attachRight;
    removeRight_ = removeRight;
    viewRight_ = viewRight;
    FillList();
}

void CFileAttachmentsTab::FillList() {
    table_->clear();
    for (int32_t i = 1; attachments_ != nullptr && i <= attachments_->GetCount(); ++i) {
        CFileAttachment* attachment = attachments_->GetAttachment(i);
        if (attachment != nullptr && attachment->m_deleted == 0) table_->AddAttachment(attachment);
    }
    UpdateButtons();
}

bool CFileAttachmentsTab::HasTabBitmap() const {
    return attachments_ != nullptr && attachments_->CountLive() > 0;
}

CFileAttachment* CFileAttachmentsTab::Selected() const {
    return table_->AttachmentAt(table_->FirstSelectedRow());
}

void CFileAttachmentsTab::UpdateButtons() {
    attach_->setEnabled(HasRight(attachRight_) && !readOnly_);
    const CFileAttachment* selected = Selected();
    const bool mayView = selected != nullptr && HasRight(viewRight_);
    view_->setEnabled(mayView && IsViewableAttachment(StdString(selected->m_fileName)));
    extract_->setEnabled(mayView && selected->m_recordId != -1);
    open_->setEnabled(mayView && selected->m_recordId != -1);
    remove_->setEnabled(selected != nullptr && !readOnly_ && HasRight(removeRight_));
}

void CFileAttachmentsTab::AddFile(const std::string& path) {
    if (attachments_ == nullptr) return;
    auto* attachment = new CFileAttachment();
    attachment->m_recordId = -1;
    attachment->m_type = 2;
    attachment->SetPath(CAXString(path.c_str()));
    attachment->m_dateCreated.SetNowUtc();
    attachment->m_dateModified.SetNowUtc();
    struct stat status {};
    attachment->m_fileSize = stat(path.c_str(), &status) == 0 ? static_cast<int32_t>(std::min<off_t>(status.st_size, INT32_MAX)) : 0;
    attachments_->AppendItem(&attachment);
    table_->AddAttachment(attachment);
    UpdateButtons();
}

void CFileAttachmentsTab::OnAttach() {
    if (!attach_->isEnabled()) return;
    FileChoice choice;
    choice.title = "Attach File";
    choice.filters = {{"All Files (*.*)", "*.*"}};
    std::vector<std::string> paths;
    if (!ClientServices().files->ChooseToOpen(choice, &paths) || paths.empty()) return;
    AddFile(paths.front());
}

void CFileAttachmentsTab::OnRemove() {
    const int row = table_->FirstSelectedRow();
    CFileAttachment* attachment = table_->AttachmentAt(row);
    if (attachment == nullptr || attachments_ == nullptr || !remove_->isEnabled()) return;
    if (attachment->m_recordId == -1) {
        const int32_t index = attachments_->IndexOf(&attachment);
        if (index != 0) attachments_->RemoveItems(1, index);
        delete attachment;
    } else {
        attachment->m_deleted = 1;
    }
    delete table_->takeTopLevelItem(row);
    const int count = table_->topLevelItemCount();
    if (count > 0) {
        QTreeWidgetItem* next = table_->topLevelItem(std::min(row, count - 1));
        next->setSelected(true);
        table_->scrollToItem(next);
    }
    UpdateButtons();
}

void CFileAttachmentsTab::OnView() {
    if (CFileAttachment* attachment = Selected(); attachment != nullptr && document_ != nullptr && view_->isEnabled())
        ViewAttachment(*document_, *attachment, true, "The file was not found on the server.");
}

bool CFileAttachmentsTab::ExtractSelected(const char* title, std::string* path) {
    CFileAttachment* attachment = Selected();
    if (attachment == nullptr || document_ == nullptr || attachment->m_recordId == -1) return false;
    return ExtractAttachment(*document_, *attachment, title, path);
}

void CFileAttachmentsTab::OnExtract() {
    if (extract_->isEnabled()) ExtractSelected(nullptr, nullptr);
}

void CFileAttachmentsTab::OnOpen() {
    CFileAttachment* attachment = Selected();
    if (!open_->isEnabled() || attachment == nullptr || document_ == nullptr || attachment->m_recordId == -1) return;
    OpenAttachment(*document_, *attachment);
}
