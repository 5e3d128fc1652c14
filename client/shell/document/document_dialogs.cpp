/*
 * Routes each request for a dialog to the CDocumentDialogs object installed at the moment, and
 * supplies the answers used when none is. The base class methods mostly report the dialog's title
 * and answer kIdCancel or false. Forwarding objects form a chain: Install() keeps the object that
 * was in front as next_ and takes its place, and a method that a subsystem does not override
 * passes along Next() until an object handles it or the defaults answer. The front of the chain is
 * one shared pointer with no locking, so installing and calling must stay on one thread.
 */
#include "client/shell/document/document_dialogs.h"

#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"

namespace ax::client {

// The save callback is never run here, so a caller that gets kIdCancel knows that nothing was
// saved and that its edit object is as it was.
int CDocumentDialogs::RunWorkflowDialog(CDBDoc&, int, CDefectWorkflowEditObj*, const SaveOnOk&) {
    ShowNotPartOfThisBuild("Workflow Rules");
    return kIdCancel;
}

int CDocumentDialogs::RunRulesDialog(CDBDoc&, int kind, CFilterRulesManager*, const SaveOnOk&) {
    // Only kind 1 gets the auto-assignment title; 2 and every other value get the notification
    // title.
    ShowNotPartOfThisBuild(kind == 1 ? "Auto-Assignment Rules" : "System Notification Rules");
    return kIdCancel;
}

// The count is not written, so the caller may use it only after an OK.
int CDocumentDialogs::RunCustomFieldsDialog(CDBDoc&, int32_t, CAXFieldDefinitionListEditObj*, bool, bool, int32_t,
                                            int32_t*, const SaveCustomFieldsOnOk&) {
    ShowNotPartOfThisBuild("Custom Fields");
    return kIdCancel;
}

int CDocumentDialogs::RunFindDefectDialog(CDBDoc&, FindDefectChoice*) {
    ShowNotPartOfThisBuild("Find");
    return kIdCancel;
}

int CDocumentDialogs::RunPromoteUserDialog(CDBDoc&, PromoteUserChoice*) {
    ShowNotPartOfThisBuild("Promote User");
    return kIdCancel;
}

int CDocumentDialogs::RunMissingStyleSheetDialog(CDBDoc&, const std::string&, int16_t, int32_t, CStyleSheet*) {
    ShowNotPartOfThisBuild("Choose Style Sheet");
    return kIdCancel;
}

// The id list remains the caller's and is not freed, unlike the one given to the XML export.
int CDocumentDialogs::RunTextExportDialog(CDBDoc&, const CAdvDynamicArray*, int32_t) {
    ShowNotPartOfThisBuild("Text File Export");
    return kIdCancel;
}

int CDocumentDialogs::RunXmlExportDialog(CDBDoc&, CAdvDynamicArray* ids, int32_t) {
    // The id list belongs to the dialog from the moment of the call, so it must be freed even when
    // no dialog opens. Deleting null does nothing, and the caller must not touch the list
    // afterwards.
    delete ids;
    ShowNotPartOfThisBuild("XML Export");
    return kIdCancel;
}

int CDocumentDialogs::RunGoToNumberDialog(CDBDoc&, int32_t*) {
    ShowNotPartOfThisBuild("Go To Number");
    return kIdCancel;
}

int CDocumentDialogs::RunSendMailDialog(CDBDoc&, CAdvDynamicArray*, std::string*, std::string*) {
    ShowNotPartOfThisBuild("Send Mail");
    return kIdCancel;
}

// The text is itself what the user needs to see, so the default shows it as a warning instead of
// reporting an absent dialog.
void CDocumentDialogs::ShowImportXMLMessages(const std::string& text) {
    ShowWarning(text);
}

void CDocumentDialogs::ShowBulkChangeMessages(const std::string& text) {
    ShowWarning(text);
}

bool CDocumentDialogs::OpenAdvancedFindWindow(CDBDoc&, const CDefectFilter*) {
    ShowNotPartOfThisBuild("Advanced Find");
    return false;
}

namespace {

// Returns a reference to the pointer, so the same call serves for reading the front of the chain
// and for replacing it.
CDocumentDialogs*& InstalledDialogs() {
    static CDocumentDialogs* dialogs = nullptr;
    return dialogs;
}

}  // namespace

// Takes no ownership: the installed object must outlive its installation. The old pointer is read
// before it is overwritten so that the caller can put it back later; null means that the defaults
// were answering.
CDocumentDialogs* SetDocumentDialogs(CDocumentDialogs* dialogs) {
    CDocumentDialogs* before = InstalledDialogs();
    InstalledDialogs() = dialogs;
    return before;
}

// The front is looked up at every call, so a new installation takes effect at once. Do not keep
// the reference across an installation or the end of the installed object.
CDocumentDialogs& DocumentDialogs() {
    static CDocumentDialogs defaults;
    return InstalledDialogs() != nullptr ? *InstalledDialogs() : defaults;
}

// ---------------------------------------------------------------- forwarding

CForwardingDocumentDialogs::~CForwardingDocumentDialogs() {
    // Only the object in front may move the front back. Destroy in reverse order of installation:
    // with A installed and then B, B's destructor puts A in front again and A's then restores what
    // preceded it.
    if (installed_ && InstalledDialogs() == this) InstalledDialogs() = next_;
}

void CForwardingDocumentDialogs::Install() {
    // A second installation would store this object as its own next_ when it is already in front,
    // and a forwarded call would then never end.
    if (installed_) return;
    next_ = SetDocumentDialogs(this);
    installed_ = true;
}

// next_ is null before Install() and also when nothing was installed earlier; in both cases the
// base class answers.
CDocumentDialogs& CForwardingDocumentDialogs::Next() {
    static CDocumentDialogs defaults;
    return next_ != nullptr ? *next_ : defaults;
}

// Forwarding goes through Next() and not through the base class method, which would answer at once
// and skip the subsystems installed earlier.
void CForwardingDocumentDialogs::ShowLockHolder(CDBDoc& document, const CRecordLock& lock) {
    Next().ShowLockHolder(document, lock);
}
int CForwardingDocumentDialogs::RunWorkflowDialog(CDBDoc& document, int mode, CDefectWorkflowEditObj* edit,
                                                  const SaveOnOk& save) {
    return Next().RunWorkflowDialog(document, mode, edit, save);
}
int CForwardingDocumentDialogs::RunRulesDialog(CDBDoc& document, int kind, CFilterRulesManager* manager,
                                               const SaveOnOk& save) {
    return Next().RunRulesDialog(document, kind, manager, save);
}
int CForwardingDocumentDialogs::RunCustomFieldsDialog(CDBDoc& document, int32_t kind,
                                                      CAXFieldDefinitionListEditObj* list, bool canRestructure,
                                                      bool windowsOpen, int32_t limit, int32_t* count,
                                                      const SaveCustomFieldsOnOk& save) {
    return Next().RunCustomFieldsDialog(document, kind, list, canRestructure, windowsOpen, limit, count, save);
}
int CForwardingDocumentDialogs::RunFindDefectDialog(CDBDoc& document, FindDefectChoice* choice) {
    return Next().RunFindDefectDialog(document, choice);
}
int CForwardingDocumentDialogs::RunPromoteUserDialog(CDBDoc& document, PromoteUserChoice* choice) {
    return Next().RunPromoteUserDialog(document, choice);
}
int CForwardingDocumentDialogs::RunMissingStyleSheetDialog(CDBDoc& document, const std::string& message,
                                                           int16_t reportType, int32_t recordKind,
                                                           CStyleSheet* chosen) {
    return Next().RunMissingStyleSheetDialog(document, message, reportType, recordKind, chosen);
}
int CForwardingDocumentDialogs::RunTextExportDialog(CDBDoc& document, const CAdvDynamicArray* ids, int32_t kind) {
    return Next().RunTextExportDialog(document, ids, kind);
}
int CForwardingDocumentDialogs::RunXmlExportDialog(CDBDoc& document, CAdvDynamicArray* ids, int32_t kind) {
    // Ownership of the ids travels with the call, so nothing may be freed here: the object that
    // finally handles the export does it.
    return Next().RunXmlExportDialog(document, ids, kind);
}
int CForwardingDocumentDialogs::RunGoToNumberDialog(CDBDoc& document, int32_t* number) {
    return Next().RunGoToNumberDialog(document, number);
}
int CForwardingDocumentDialogs::RunSendMailDialog(CDBDoc& document, CAdvDynamicArray* ids, std::string* subject,
                                                  std::string* body) {
    return Next().RunSendMailDialog(document, ids, subject, body);
}
void CForwardingDocumentDialogs::ShowImportXMLMessages(const std::string& text) {
    Next().ShowImportXMLMessages(text);
}
void CForwardingDocumentDialogs::ShowBulkChangeMessages(const std::string& text) {
    Next().ShowBulkChangeMessages(text);
}
bool CForwardingDocumentDialogs::OpenAdvancedFindWindow(CDBDoc& document, const CDefectFilter* filter) {
    return Next().OpenAdvancedFindWindow(document, filter);
}
bool CForwardingDocumentDialogs::ShowDefectListFilter(CDBDoc& document, int32_t filterId) {
    return Next().ShowDefectListFilter(document, filterId);
}

}  // namespace ax::client
