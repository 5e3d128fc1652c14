/*
 * Runs and enables the commands that act on the rows selected in a defect list window. OnCmdMsg is
 * the way in: with a CCmdUI it sets the command's state from rights, row flags and workflow, and
 * without one it calls the handler. The handlers copy the selected record ids out of the window,
 * ask the user what they need to know, and send one request for the whole selection through the
 * window's CDBDoc. Nothing is kept between calls except the event dialog runner, a single static
 * that AskForEvent looks at each time. Event commands go further: files are uploaded first, and
 * the event is saved from inside the dialog's OK.
 */
#include "client/records/defects/defect_selection_commands.h"

#include <memory>

#include <QItemSelectionModel>

#include "client/records/defects/bulk_change_sheet.h"
#include "client/records/defects/event_dialog.h"
#include "client/records/defects/find_dialogs.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/document_dialogs.h"
#include "client/shell/document/term_tokens.h"
#include "client/shell/framework/command_ids.h"
#include "client/shell/framework/list_window.h"
#include "client/shell/framework/record_list_view.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"
#include "foundation/values/ax_array.h"
#include "model/attachment.h"
#include "model/bulk_change.h"
#include "model/defect.h"
#include "model/defect_workflow.h"
#include "model/event.h"
#include "model/lookup.h"
#include "model/project_options.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/reported_by.h"
#include "model/session_rights.h"
#include "model/user.h"
#include "model/workflow.h"

namespace ax::client {

namespace {

// Holds the one runner for the whole process. It is returned by reference so that
// SetEventDialogRunner can assign it in place, and an empty std::function tests false, which
// selects the real dialog.
CDefectSelectionCommands::EventDialogRunner& Runner() {
    static CDefectSelectionCommands::EventDialogRunner runner;
    return runner;
}

// A save of an event on several defects that some of them took (the
// others were locked or in another state): the server's status.
constexpr int32_t kStatusSomeTook = 18;

// The event for the selected defects, asked for in the record window's event
// dialog (or what a test put in front of it), with no defect of its own to
// check dates against; send enters it, from the dialog's OK, and answers
// whether the dialog may close.
int AskForEvent(CDBDoc& document, CDefectWorkflow* workflow, CDefectEvent* event, const std::function<bool()>& send) {
    // A runner has returned by the time send is called, so there is no dialog left to keep open: a
    // refusal by send is reported as kIdCancel. Any answer other than kIdOk leaves send uncalled.
    if (Runner()) return Runner()(document, workflow, event) == kIdOk && send() ? kIdOk : kIdCancel;
    CDefectEventDlg dialog;
    dialog.SetupEvent(&document, 0, workflow, event, false, nullptr);
    dialog.SetOnAccept(send);
    return dialog.DoModal() == QDialog::Accepted ? kIdOk : kIdCancel;
}

// A missing document or security record counts as a missing right, so commands that depend on one
// are disabled rather than run into a null pointer.
bool Has(CDBDoc* document, int32_t right) {
    return document != nullptr && document->GetSecurity() != nullptr && document->GetSecurity()->HasRight(right);
}

bool HasSelection(CRecordToTrackBaseWindow& window) {
    return window.GetListView() != nullptr && window.GetListView()->GetSelectedCount() != 0;
}

// Calls f with every selected row of the list data until it answers false;
// false when one did.
template <class F>
bool EverySelectedRow(CRecordToTrackBaseWindow& window, F&& f) {
    // A window without a view, list data or selection model answers true, as does an empty
    // selection. Callers that must not treat "no rows" as consent have to check the selection
    // themselves, as CanChangeSelected does first.
    CRecordListView* view = window.GetListView();
    const CAXRecordListData* data = view != nullptr ? view->GetListData() : nullptr;
    if (data == nullptr || data->m_list == nullptr || view->selectionModel() == nullptr) return true;
    // The view counts rows from 0 and the list data from 1: a range from 0 to 2 reads GetRowAt(1)
    // to GetRowAt(3). The check against GetRowCount cuts off a range that reaches past the rows,
    // and rows without data are skipped.
    for (const QItemSelectionRange& range : view->selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom() && row < view->GetRowCount(); ++row)
            if (const CAXRecordListRow* r = data->m_list->GetRowAt(row + 1); r != nullptr && !f(*r)) return false;
    return true;
}

// Needs both a way to send, MAPI or SMTP, and the project's own option to send mail. Either record
// missing means no mail.
bool MailEnabled(CDBDoc* document) {
    const CAXLookup* lookup = document != nullptr ? document->GetLookup() : nullptr;
    const CAXDbOptions* options = document != nullptr ? document->GetDbOptionsRecord() : nullptr;
    return lookup != nullptr && (lookup->m_mapiConfigured != 0 || lookup->m_smtpConfigured != 0) &&
           options != nullptr && options->m_sendMail != 0;
}

// Title and buttons are updated after the selection is restored, because the button states are
// worked out from the selected rows.
void Reselect(CRecordToTrackBaseWindow& window, const CAdvDynamicArray& ids) {
    if (window.GetListView() != nullptr) window.GetListView()->SelectRecords(ids, false);
    window.UpdateTitle();
    window.UpdateCommandButtons();
}

// Quotes a description: ">" before the first character and after every line
// break that more text follows.
std::string Quoted(const std::string& text) {
    // "a\r\nb\r\n" becomes ">a\r\n>b\r\n": the last break has nothing after it and gets no mark.
    // An empty text would still give a lone ">", so BuildReply leaves empty descriptions out
    // before calling this.
    std::string out = ">";
    for (size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (text[i] == '\n' && i + 1 < text.size()) out.push_back('>');
    }
    return out;
}

// Cuts after the last slash of either kind, so "logs\run/trace.log" gives "trace.log"; a path with
// no separator comes back whole.
std::string BaseName(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

void CDefectSelectionCommands::SetEventDialogRunner(EventDialogRunner runner) {
    Runner() = std::move(runner);
}

// Both rights are looked up once, then the rows are walked until the first one that fails. A
// single unsuitable row therefore blocks the whole selection: without right 117, one row assigned
// to the user and one not assigned give false.
bool CDefectSelectionCommands::CanChangeSelected(CRecordToTrackBaseWindow& window) {
    if (!HasSelection(window)) return false;
    CDBDoc* document = window.GetDocument();
    const bool anyone = Has(document, 117);
    const bool closed = Has(document, 39);
    return EverySelectedRow(window, [&](const CAXRecordListRow& row) {
        if (!anyone && (row.m_flags & kRowAssignedToUser) == 0) return false;
        if (!closed && (row.m_flags & kRowClosed) != 0) return false;
        return true;
    });
}

// Turns the command id into a number counted from 1 and looks for the event whose m_order equals
// it. The result can be null, for an id outside the range or a number beyond the list, and callers
// check for that.
CEventDefinition* CDefectSelectionCommands::EventOfCommand(CDBDoc& document, int id) {
    const CDefectWorkflow* workflow = document.GetDefectWorkflow();
    const CEventDefinitionList* events = workflow != nullptr ? workflow->GetEvents() : nullptr;
    if (events == nullptr || id < kCmdFirstEvent || id > kCmdLastEvent) return nullptr;
    // kCmdFirstEvent gives 1, the command after it 2. With two events of order 10 and 20, the
    // second command matches no m_order and falls through to the second event in the list.
    const int32_t order = id - (kCmdFirstEvent - 1);
    for (int32_t i = 1; i <= events->GetCount(); ++i)
        if (CEventDefinition* event = events->GetEvent(i); event != nullptr && event->m_order == order) return event;
    // The Activities menu numbers the events by their place in the list.
    return order <= events->GetCount() ? events->GetEvent(order) : nullptr;
}

// The answer says whether the id belongs here, not whether the command is enabled or did anything:
// a disabled command still gives true.
bool CDefectSelectionCommands::OnCmdMsg(CRecordToTrackBaseWindow& window, int id, CCmdUI* ui) {
    CDBDoc* document = window.GetDocument();
    const bool selected = HasSelection(window);
    // Uses ui without a check, so it may be called only after the branch for a null ui has
    // returned.
    auto state = [ui](bool enabled) {
        ui->Enable(enabled);
        return true;
    };
    switch (id) {
        case kCmdMergeDefects:
            if (ui == nullptr) {
                MergeSelected(window);
                return true;
            }
            // The menu text is rebuilt at each update because the word for defects comes from the
            // document's terms. The tab separates the label from its shortcut.
            ui->SetText(FromAnsi(WithTerms(document, "Merge %DFUP_L%\tCtrl+M")));
            return state(selected && Has(document, 47));
        case kCmdBulkFieldChanges:
            if (ui == nullptr) {
                OnBulkFieldChanges(window);
                return true;
            }
            return state(selected && Has(document, 130));
        case kCmdAssignNumbers:
            if (ui == nullptr) {
                OnAssignNumbers(window);
                return true;
            }
            // Every selected row must still lack a number. One numbered row among unnumbered ones
            // disables the command, while Renumber below accepts both kinds.
            return state(selected && Has(document, 62) &&
                         EverySelectedRow(window,
                                          [](const CAXRecordListRow& row) { return (row.m_flags & kRowNoNumber) != 0; }) &&
                         CanChangeSelected(window));
        case kCmdRenumber:
            if (ui == nullptr) {
                OnRenumber(window);
                return true;
            }
            return state(selected && Has(document, 63) && CanChangeSelected(window));
        case kCmdReplyToSubmitter:
            if (ui == nullptr) {
                OnReplyToSubmitter(window);
                return true;
            }
            return state(selected && MailEnabled(document));
        default: break;
    }
    // False leaves the id to whatever the caller tries next.
    if (id < kCmdFirstEvent || id > kCmdLastEvent) return false;
    if (ui == nullptr) {
        OnEventCommand(window, id);
        return true;
    }
    // The menu item takes the name of the workflow's event. When no event belongs to the id the
    // text stays as it was, and OnUpdateEventCommand disables the item.
    if (document != nullptr)
        if (const CEventDefinition* event = EventOfCommand(*document, id)) ui->SetText(FromAnsi(StdString(event->m_Name)));
    return state(OnUpdateEventCommand(window, id));
}

// Works in the order count, warning, request, so that nothing is sent until at least two defects
// are selected and the user has agreed to lose the originals.
void CDefectSelectionCommands::MergeSelected(CRecordToTrackBaseWindow& window) {
    CDBDoc* document = window.GetDocument();
    if (document == nullptr) return;
    CAdvDynamicArray ids;
    window.GetSelectedRecordIds(ids);
    if (ids.GetCount() == 0) return;
    if (ids.GetCount() < 2) {
        MessageBoxWithTerms("You must select two or more %DFLP_L% to merge.", kMbOk | kMbIconWarning);
        return;
    }
    // Cancel is the default button, so pressing Enter by reflex does not start a merge that
    // deletes records.
    if (MessageBoxWithTerms("Warning! The selected %DFLP_L% will be merged into the lowest numbered %DFLS_L%. "
                            "The original %DFLP_L% will be deleted.",
                            kMbOkCancel | kMbIconWarning | kMbDefButton2) != kIdOk)
        return;
    // MergeDefects fills in the id of the defect that remains. It is used below only after status
    // 24, the answer handled here as merged with conflicting fields; any other status ends the
    // command without a question or a refresh from here.
    int32_t resulting = -1;
    const int32_t status = document->MergeDefects(ids, &resulting);
    if (status != 24) return;
    if (MessageBoxWithTerms("%DFUP_L% were successfully merged but one or more of the fields (e.g., %TYPE_L%) "
                            "conflicted. Do you want to view the resulting %DFLS_L%?",
                            kMbYesNo | kMbIconQuestion | kMbDefButton2) == kIdYes) {
        auto* open = new CAdvDynamicArray();
        open->AppendValue(resulting);
        document->OpenRecordWindow(kRecordKindDefect, 2, open, 1, true, 0);
    } else {
        window.Refresh();
    }
}

void CDefectSelectionCommands::OnAssignNumbers(CRecordToTrackBaseWindow& window) {
    CDBDoc* document = window.GetDocument();
    if (document == nullptr) return;
    CAdvDynamicArray ids;
    window.GetSelectedRecordIds(ids);
    if (ids.GetCount() == 0) {
        ShowMessage("Numbering will not occur since zero items were selected", kMbOk | kMbIconWarning);
        return;
    }
    // Reached with at least one id; an empty selection has been explained to the user and no
    // request is made for it.
    document->NumberDefects(ids);
}

void CDefectSelectionCommands::OnRenumber(CRecordToTrackBaseWindow& window) {
    CDBDoc* document = window.GetDocument();
    if (document == nullptr) return;
    CAdvDynamicArray ids;
    window.GetSelectedRecordIds(ids);
    if (ids.GetCount() == 0) {
        MessageBoxWithTerms("Renumbering will not occur since zero items were selected", kMbOk | kMbIconWarning);
        return;
    }
    // The proposed first number comes from the document, and -1 means there is none, so the dialog
    // is not shown.
    const int32_t start = document->LoadRenumber();
    if (start == -1) return;
    CRenumberDefectsDlg dialog(document->GetLookup());
    // The document takes and gives the number as signed while the dialog holds it unsigned, hence
    // the cast here and the cast back below. What the user leaves in the dialog is what gets sent.
    dialog.number = static_cast<uint32_t>(start);
    if (dialog.DoModalIfReady() != kIdOk) return;
    document->RenumberDefects(ids, 1, static_cast<int32_t>(dialog.number));
}

void CDefectSelectionCommands::OnBulkFieldChanges(CRecordToTrackBaseWindow& window) {
    CDBDoc* document = window.GetDocument();
    if (document == nullptr) return;
    // The ids are taken before the sheet opens and are needed twice: copied into the change, and
    // used at the end to select the same rows again after the refresh.
    CAdvDynamicArray ids;
    window.GetSelectedRecordIds(ids);
    if (ids.GetCount() == 0) {
        MessageBoxWithTerms("You must select at least one %DFUS_L% to change.", kMbOk | kMbIconWarning);
    } else {
        BulkChangeSheet sheet(document);
        if (sheet.DoModal() == kIdOk) {
            // The change belongs to the sheet, so it must be saved while the sheet is still in
            // scope.
            CBulkFieldChange& change = sheet.GetChange();
            change.m_defectIds.CopyFrom(ids);
            if (ShowMessage("Are you sure you want to change the selected items? There is no undo available.",
                            kMbOkCancel | kMbIconWarning | kMbDefButton2) == kIdOk) {
                document->SaveBulkFieldChanges(&change);
                window.Refresh();
            }
        }
    }
    // Runs on every path past the document check, including a cancelled sheet, a declined warning
    // and an empty selection.
    Reselect(window, ids);
}

// Adds to recipients and body and overwrites subject, so the caller passes them in empty. Ids
// whose record cannot be had as a defect are passed over; if that is all of them, the three stay
// untouched.
void CDefectSelectionCommands::BuildReply(CDBDoc& document, const CAdvDynamicArray& ids, bool several,
                                          CAdvDynamicArray& recipients, std::string& subject, std::string& body) {
    const CAXLookup* lookup = document.GetLookup();
    bool first = true;
    for (int32_t i = 1; i <= ids.GetCount(); ++i) {
        auto* defect =
            dynamic_cast<CDefect*>(document.GetCachedRecord(kRecordKindDefect, ids.GetValueAt(i), 2, nullptr));
        if (defect == nullptr) continue;
        for (int32_t r = 1; r <= defect->GetReportedByCount(); ++r) {
            const CReportedByRecord* reported = defect->GetReportedByAt(r);
            if (reported == nullptr) continue;
            const int32_t user = reported->m_foundBy;
            // The ids -1 and 0 name no user and are not looked up. Without a lookup no recipient
            // can be found, but subject and body are still built.
            if (user == -1 || user == 0 || lookup == nullptr) continue;
            const CUser* found = lookup->FindUser(user);
            if (found == nullptr || !found->CanBeSentEmail(false)) continue;
            // Positions in the array count from 1 and 0 means not found, so a submitter of several
            // defects is added once.
            if (recipients.IndexOfValue(user) == 0) recipients.AppendValue(user);
        }
        // The flag, not i == 1, marks the first defect: if the first id could not be loaded, the
        // subject comes from the next one that was. With several set, a summary "Crash 1" gives
        // "Re: Crash 1, etc.".
        if (first) {
            subject = "Re: " + StdString(defect->m_summary) + (several ? ", etc." : "");
            first = false;
        }
        // All submitters become recipients, but just the first report's description is quoted.
        const CReportedByRecord* reported = defect->GetReportedByAt(1);
        if (reported != nullptr && !reported->m_description.IsEmpty())
            body += Quoted(StdString(reported->m_description)) + "\r\n\r\n";
    }
}

void CDefectSelectionCommands::OnReplyToSubmitter(CRecordToTrackBaseWindow& window) {
    CDBDoc* document = window.GetDocument();
    if (document == nullptr) return;
    CAdvDynamicArray ids;
    window.GetSelectedRecordIds(ids);
    // Counts the view's selected rows, which decides the ", etc." in the subject.
    const bool several = window.GetListView() != nullptr && window.GetListView()->GetSelectedCount() > 1;
    CAdvDynamicArray recipients;
    std::string subject, body;
    BuildReply(*document, ids, several, recipients, subject, body);
    if (recipients.GetCount() == 0)
        MessageBoxWithTerms("The selected %DFLS_L% does not have any submitters that can receive email.  You will "
                            "have to manually add recipients.",
                            kMbOk | kMbIconWarning);
    // The dialog gets pointers to all three, so the user's edits come back in them. It opens even
    // without recipients, since the warning tells the user to add some by hand.
    if (DocumentDialogs().RunSendMailDialog(*document, &recipients, &subject, &body) != kIdOk) return;
    // Counted again after the dialog, because the user may have added the first recipient there or
    // left none.
    if (recipients.GetCount() > 0) document->SendEmail(recipients, subject.c_str(), body.c_str());
}

bool CDefectSelectionCommands::OnUpdateEventCommand(CRecordToTrackBaseWindow& window, int id) {
    CDBDoc* document = window.GetDocument();
    if (document == nullptr || document->GetDefectWorkflow() == nullptr) return false;
    const CEventDefinition* event = EventOfCommand(*document, id);
    const CRecordListView* view = window.GetListView();
    if (event == nullptr || view == nullptr || view->GetRowCount() == 0) return false;
    // Must come before the row walk below: it refuses an empty selection, for which
    // EverySelectedRow would answer true.
    if (!CanChangeSelected(window)) return false;
    const CSecurity* security = document->GetSecurity();
    const CDefectWorkflow* workflow = document->GetDefectWorkflow();
    const int32_t eventId = event->GetId();
    // The event has to be allowed from each row's own state. If it is allowed in Open but not in
    // Fixed, selecting one row of each disables it.
    return EverySelectedRow(window, [&](const CAXRecordListRow& row) {
        return security != nullptr && security->IsNotRestricted(eventId) &&
               workflow->IsEventAllowed(eventId, row.m_state, (row.m_flags & kRowAssignedToUser) != 0);
    });
}

void CDefectSelectionCommands::OnEventCommand(CRecordToTrackBaseWindow& window, int id) {
    CDBDoc* document = window.GetDocument();
    if (document == nullptr) return;
    const CEventDefinition* definition = EventOfCommand(*document, id);
    if (definition == nullptr) return;
    // The event starts with the definition's values and stays owned here; the dialog and send work
    // on this same object, so what is typed is what is saved.
    auto event = std::make_unique<CDefectEvent>();
    event->CopyDefinitionValues(*definition);
    CAdvDynamicArray ids;
    window.GetSelectedRecordIds(ids);
    const auto eventId = static_cast<int16_t>(definition->GetId());
    // The event is sent from the dialog's OK. A refusal (the document shows
    // the server's text, or why nothing was sent) keeps the dialog open with
    // the event as typed; only a save that some of several defects took
    // closes it, since sending it again would enter it twice on those.
    auto send = [&] {
        // Files go first, so a failed upload or a "No" to missing files returns before any defect
        // has received the event.
        if (!PrepareEventAttachments(*document, *event)) return false;
        const int32_t status = document->SaveDefectAction(event.get(), eventId, ids);
        // With three defects selected, status 18 closes the dialog; with one selected the same
        // status keeps it open, since a repeat cannot enter the event twice on another defect.
        return status == 0 || (status == kStatusSomeTook && ids.GetCount() > 1);
    };
    // The answer is not needed: by the time the dialog closes with OK, send has already entered
    // the event.
    AskForEvent(*document, document->GetDefectWorkflow(), event.get(), send);
}

bool CDefectSelectionCommands::PrepareEventAttachments(CDBDoc& document, CDefectEvent& event) {
    CAXString message;
    CMissingAttachmentList missing;
    if (!event.CheckAttachedFilesExist(message, missing, 0)) {
        if (ShowMessage(StdString(message), kMbYesNo | kMbIconWarning) != kIdYes) return false;
        event.RemoveMissingAttachments(missing, 0);
    }
    // Goes from the last file to the first and stops at the first failure. With three files of
    // which the second fails, the third has its archived name, and the first has not been tried.
    for (int32_t i = event.GetAttachmentCount(); i >= 1; --i) {
        CFileAttachment* attachment = event.GetAttachmentAt(i);
        // A file that already has an archived name is not uploaded again, which matters when OK is
        // pressed a second time on the same event.
        if (attachment == nullptr || attachment->IsDeleted() || !attachment->m_archivedName.IsEmpty()) continue;
        CAXString local;
        attachment->GetLocalPath(local);
        const std::string archived = document.ArchiveFile(local.GetCString());
        if (archived.empty()) {
            // Dropping the file and entering the event anyway would lose it
            // without a word: the event waits until the file can be sent.
            ShowMessage("The file \"" + StdString(local) + "\" could not be uploaded to the server. The event was not entered.",
                        kMbOk | kMbIconWarning);
            return false;
        }
        // The archived name marks the file as uploaded. The local path is then cut to the bare
        // file name, so the folder on the user's machine does not stay in the event.
        attachment->m_archivedName.Assign(archived.c_str());
        attachment->SetLocalPath(CAXString(BaseName(StdString(local)).c_str()));
    }
    return true;
}

}  // namespace ax::client
