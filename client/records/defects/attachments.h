// What the defect windows do with file attachments (of reported-by records
// and of workflow events): which files the client can show, viewing one in a
// preview (a stored one fetched from the server first, into a temporary
// copy the preview deletes), extracting one to a file of the user's choice,
// opening an extracted file with the desktop's program, uploading the new
// attachments of a record before it is saved, and the attachments tab of the
// event dialog (CFileAttachmentsTab) with its list (CFileAttachmentsTable).
//
// Opening never runs a program: a file whose type is a program or a script
// (by its ending or its contents) or that carries an execute permission is
// refused with kAttachmentIsProgram; any other file goes to the client's
// file-opener service, which starts "xdg-open" with an argument vector.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include <QTreeWidget>
#include <QWidget>

class CDBDoc;
class CFileAttachment;
class CFileAttachmentList;
class CNVEvent;
class QLabel;
class QPushButton;

namespace ax::client {

// The message of a refused opening.
extern const char kAttachmentIsProgram[];
// The message of an upload that failed: "%s" is the file's name.
extern const char kAttachmentNotSent[];
// The question when no program of the desktop handles the attachment's type.
extern const char kNoProgramForType[];

// The client shows pages and pictures with its own HTML control, which
// stands for the browser; there is no word processor, spreadsheet or
// presentation program to show documents of those kinds.
bool IsInternetExplorerInstalled();
bool IsWordInstalled();
bool IsExcelInstalled();
bool IsPowerPointInstalled();
// Whether View may show the file, by the ending of its name (any case).
bool IsViewableAttachment(const std::string& name);
// The viewer kind of a name: 1 bitmap, 2 text, 3 HTML preview, 0 none.
int ViewerOf(const std::string& name);

// Whether the file is a program or a script (by ending or contents) or has
// an execute permission; *why says which.
bool IsRunnableFile(const std::string& path, std::string* why = nullptr);
// Copies in 2048-byte pieces; a failure removes the target. True when copied.
bool CopyLocalFile(const std::string& source, const std::string& target);

// Shows the attachment in the preview of its kind (modal: the dialogs, else
// the MDI windows). A stored one is fetched first; when the server has no
// file, notFound is shown and nothing else happens.
void ViewAttachment(CDBDoc& document, CFileAttachment& attachment, bool modal, const char* notFound);
// Asks for a target (title, else "Save extracted file as:"), fetches the
// stored attachment under the progress window "Saving file..." (when the
// document's host shows one) and copies it
// there. True with *path when a file was written.
bool ExtractAttachment(CDBDoc& document, CFileAttachment& attachment, const char* title, std::string* path);
// Extracts with "Save and open extracted file as:", then opens the file
// unless it could run a program. When the desktop has no program for its
// type, says so first (kNoProgramForType) and, on Yes, extracts it only.
void OpenAttachment(CDBDoc& document, CFileAttachment& attachment);
// Opens a file that is already on disk, with the same refusal.
bool OpenExtractedFile(const std::string& path);

// Uploads every attachment of the list that is not marked deleted and has no
// archive name yet, from the last to the first; each success keeps the
// archive name and reduces the file name to the text after the last
// separator. The first failure stops with false and *failedName (the
// attachment stays in the list, unsent).
bool UploadNewAttachments(CDBDoc& document, CFileAttachmentList& attachments, std::string* failedName);
// The same for an event's attachments.
bool UploadEventAttachments(CDBDoc& document, CNVEvent& event, std::string* failedName);

}  // namespace ax::client

// The attachment list of the event dialog's tab: "FileName", "Last Modified"
// and "Size"; each row's data is its attachment.
class CFileAttachmentsTable : public QTreeWidget {
public:
    CFileAttachmentsTable();
    // Adds a row for the attachment; the row, 0-based.
    int AddAttachment(CFileAttachment* attachment);
    CFileAttachment* AttachmentAt(int row) const;
    // The first selected row; -1 for none.
    int FirstSelectedRow() const;
    // The texts of a row: file name, date, size.
    static std::string RowText(const CFileAttachment& attachment, int column);
};

// The attachments tab of the event dialog (template 451): it edits the
// event's attachment list in memory and sends nothing itself.
class CFileAttachmentsTab : public QWidget {
public:
    CFileAttachmentsTab();

    // Keeps the list (not owned) and the rights, fills the list and sets the buttons.
    void Setup(CFileAttachmentList* attachments, CDBDoc* document, bool readOnly, int32_t attachRight,
               int32_t removeRight, int32_t viewRight);
    void FillList();
    void UpdateButtons();
    // The tab shows its picture while a live attachment is in the list.
    bool HasTabBitmap() const;
    // A new attachment of the local file, appended.
    void AddFile(const std::string& path);
    // The commands of the buttons.
    void OnAttach();
    void OnRemove();
    void OnView();
    void OnExtract();
    void OnOpen();
    bool ExtractSelected(const char* title, std::string* path);

    CFileAttachmentsTable* Table() const { return table_; }
    QPushButton* Button(int id) const;

private:
    bool HasRight(int32_t right) const;
    CFileAttachment* Selected() const;

    CFileAttachmentList* attachments_ = nullptr;
    CDBDoc* document_ = nullptr;
    bool readOnly_ = false;
    int32_t attachRight_ = 0, removeRight_ = 0, viewRight_ = 0;
    CFileAttachmentsTable* table_;
    QPushButton* attach_;
    QPushButton* remove_;
    QPushButton* view_;
    QPushButton* extract_;
    QPushButton* open_;
};
