/*
 * Runs a document's list and record windows as modal windows, at most one of each per manager.
 * Makers are kept by record kind in maps shared by the whole process; opening a window asks the
 * application for the document, finds the maker and blocks in Run until the window ends. Meanwhile
 * list_ or record_ points at the running window, which is how broadcasts and close requests made
 * during the modal run reach it. A lost log-on is acted on only after the window has been deleted.
 */
#include "addins/core/addin_window_manager.h"

#include <map>
#include <utility>

#include "client/shell/document/db_doc.h"
#include "foundation/values/ax_array.h"
#include "model/change_notification.h"
#include "model/display_settings.h"
#include "model/record_kinds.h"
#include "model/report_data.h"
#include "model/session_rights.h"

namespace ax::addins {

namespace {

// A static inside a function is built at the first call, so makers can be registered even while
// other files' static objects are being set up.
std::map<int32_t, AddInListWindowMaker>& AddInListMakers() {
    static std::map<int32_t, AddInListWindowMaker> makers;
    return makers;
}

std::map<int32_t, AddInRecordWindowMaker>& AddInRecordMakers() {
    static std::map<int32_t, AddInRecordWindowMaker> makers;
    return makers;
}

// Hands the old maker back so that the caller can restore it later. An empty maker is never
// stored, so an entry found in a map can be called without a check.
template <class Maker>
Maker ReplaceAddInMaker(std::map<int32_t, Maker>& makers, int32_t kind, Maker maker) {
    Maker before;
    if (auto it = makers.find(kind); it != makers.end()) {
        before = std::move(it->second);
        makers.erase(it);
    }
    if (maker) makers[kind] = std::move(maker);
    return before;
}

// Any one of the rights opens the list of the kind.
bool MayOpenAddInList(const CDBDoc& document, int32_t kind) {
    static const int32_t kDefectRights[] = {2, 1, 3, 4};
    static const int32_t kTaskRights[] = {43, 42, 44, 45};
    const CSecurity* security = document.GetSecurity();
    if (security == nullptr) return false;
    // A kind other than defect or task has no table and is refused, even if a maker is registered
    // for it.
    const int32_t* rights = kind == kRecordKindDefect ? kDefectRights : (kind == kRecordKindTask ? kTaskRights : nullptr);
    if (rights == nullptr) return false;
    for (int i = 0; i < 4; ++i)
        if (security->HasRight(rights[i])) return true;
    return false;
}

}  // namespace

AddInListWindowMaker RegisterAddInListWindow(int32_t kind, AddInListWindowMaker maker) {
    return ReplaceAddInMaker(AddInListMakers(), kind, std::move(maker));
}

AddInRecordWindowMaker RegisterAddInRecordWindow(int32_t kind, AddInRecordWindowMaker maker) {
    return ReplaceAddInMaker(AddInRecordMakers(), kind, std::move(maker));
}

CAXAddInWindowManager::CAXAddInWindowManager(CDBDoc* document, CAddInApplicationLink& application)
    : document_(document), application_(application) {}

CAXAddInWindowManager::~CAXAddInWindowManager() = default;

bool CAXAddInWindowManager::CloseAllWindows() {
    // Taken before the windows are asked. Asking does not delete them: that happens in Run, once
    // the modal run has returned.
    const bool none = list_ == nullptr && record_ == nullptr;
    // The record window comes first, because one opened from the list runs nested inside the
    // list's modal run and must end before it.
    if (record_ != nullptr) record_->AskToClose();
    if (list_ != nullptr) list_->AskToClose();
    return none;
}

int CAXAddInWindowManager::OpenListWindow(int32_t kind) {
    CDBDoc* document = application_.GetConnectedDocument();
    if (document == nullptr || list_ != nullptr) return 0;
    if (!MayOpenAddInList(*document, kind)) return 0;
    auto maker = AddInListMakers().find(kind);
    if (maker == AddInListMakers().end()) return 0;
    std::unique_ptr<CAddInWindow> window = maker->second(*document, kind);
    if (!window) return 0;
    // Set before Run, because IsDefectListVisible and BroadcastLookupChange read it while the
    // window is up. Afterwards the old value stays and means nothing while list_ is null.
    listKind_ = kind;
    Run(std::move(window), &list_);
    CloseIfLogOnLost(*document);
    return 1;
}

int CAXAddInWindowManager::OpenRecordWindow(int32_t kind, int32_t mode, CAdvDynamicArray* navigation,
                                            int32_t index, bool ownsList, CItemToTrack* record, int32_t extra) {
    // A list handed over that no window takes is deleted here.
    auto dropList = [&] {
        // With ownsList false the array remains the caller's and is left alone.
        if (ownsList) delete navigation;
        return 0;
    };
    CDBDoc* document = application_.GetConnectedDocument();
    if (document == nullptr || record_ != nullptr) return dropList();
    if (kind != kRecordKindDefect && kind != kRecordKindTask) return dropList();
    auto maker = AddInRecordMakers().find(kind);
    if (maker == AddInRecordMakers().end()) return dropList();
    const CUserDisplaySettings* settings = document->GetUserDisplaySettings();
    if (mode == 0 && settings != nullptr && settings->afterAddAction == 2) mode = 3;
    // From this call on dropList must not be used: the maker has been given the list, and a second
    // delete could follow.
    std::unique_ptr<CAddInWindow> window =
        maker->second(*document, CAddInRecordArgs{kind, mode, navigation, index, ownsList, record, extra});
    if (!window) return 0;  // the maker had the arguments, the list among them
    recordKind_ = kind;
    Run(std::move(window), &record_);
    CloseIfLogOnLost(*document);
    return 1;
}

void CAXAddInWindowManager::Run(std::unique_ptr<CAddInWindow> window, CAddInWindow** slot) {
    *slot = window.get();
    // Blocks until the window closes; nested calls to the manager arrive during this line and find
    // *slot set.
    window->RunModal();
    window.reset();
    *slot = nullptr;
}

void CAXAddInWindowManager::CloseIfLogOnLost(CDBDoc& document) {
    // Called after Run, so the database is not closed under a window that was made with a
    // reference to its document.
    if (document.IsSessionLost()) application_.CloseDatabase();
}

void CAXAddInWindowManager::BroadcastLookupChange(uint32_t changeBits) {
    if (list_ != nullptr) {
        // The defect list refills its filters before it hears of the change; a task list gets the
        // change alone.
        if (listKind_ == kRecordKindDefect) list_->RefillFilters();
        list_->LookupChanged(changeBits);
    }
    if (record_ != nullptr) record_->LookupChanged(changeBits);
}

void CAXAddInWindowManager::BroadcastChangeNotifications(CChangeNotificationList* notices) {
    if (notices == nullptr || notices->GetCount() == 0) return;
    // Both windows get the same list one after the other, so neither may delete it.
    if (list_ != nullptr) list_->ChangeNotifications(notices);
    if (record_ != nullptr) record_->ChangeNotifications(notices);
}

void CAXAddInWindowManager::AddReportWindow(CAXReportData* data) { delete data; }

int32_t CAXAddInWindowManager::CountRecordWindows(int32_t kind) {
    return record_ != nullptr && recordKind_ == kind ? 1 : 0;
}

bool CAXAddInWindowManager::IsDefectListVisible() {
    return list_ != nullptr && listKind_ == kRecordKindDefect;
}

}  // namespace ax::addins
