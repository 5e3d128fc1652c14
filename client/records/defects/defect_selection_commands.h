// The commands of the defect list window that act on its selected defects
// beyond what every list window offers: Merge (32788), Bulk Field Changes
// (400), Assign Numbers (32957), Renumber (32958), Reply to Submitter
// (32946) and the workflow event commands (33076 to 34075) that enter one
// event on every selected defect. Each has its update rule (selection,
// rights, the selected rows' flags 0x0800 no number yet, 0x4000 closed,
// 0x8000 assigned to the user, and for events the rows' states) and sends
// its request through the document. The defect list window hands its
// commands to OnCmdMsg with itself.
//
// An event command asks for its event in the record window's event dialog;
// a test can put its own runner in front of it (SetEventDialogRunner).
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "client/shell/framework/commands.h"

class CAdvDynamicArray;
class CDBDoc;
class CDefectEvent;
class CDefectWorkflow;
class CEventDefinition;
class CRecordToTrackBaseWindow;

namespace ax::client {

constexpr int kCmdMergeDefects = 32788;
constexpr int kCmdBulkFieldChanges = 400;
constexpr int kCmdReplyToSubmitter = 32946;

// Row flags of the defect list data.
constexpr uint32_t kRowNoNumber = 0x0800;
constexpr uint32_t kRowClosed = 0x4000;
constexpr uint32_t kRowAssignedToUser = 0x8000;

class CDefectSelectionCommands {
public:
    // Replaces the event dialog (add mode over a new event of the workflow:
    // 1 OK, 2 Cancel); null gives the dialog back.
    using EventDialogRunner = std::function<int(CDBDoc& document, CDefectWorkflow* workflow, CDefectEvent* event)>;
    static void SetEventDialogRunner(EventDialogRunner runner);

    // Runs (ui null) or states (ui set) one of the commands above for the
    // window; false for any other id.
    static bool OnCmdMsg(CRecordToTrackBaseWindow& window, int id, CCmdUI* ui);

    // The selection may be changed: rows assigned to the user without right
    // 117, no closed row without right 39; false without a selection.
    static bool CanChangeSelected(CRecordToTrackBaseWindow& window);
    static void MergeSelected(CRecordToTrackBaseWindow& window);
    static void OnAssignNumbers(CRecordToTrackBaseWindow& window);
    static void OnRenumber(CRecordToTrackBaseWindow& window);
    static void OnBulkFieldChanges(CRecordToTrackBaseWindow& window);
    static void OnReplyToSubmitter(CRecordToTrackBaseWindow& window);
    static bool OnUpdateEventCommand(CRecordToTrackBaseWindow& window, int id);
    static void OnEventCommand(CRecordToTrackBaseWindow& window, int id);
    // Missing files asked about (Yes drops them), then every file not yet
    // archived uploaded. False when the user refused to go on without the
    // missing files, or when a file could not be uploaded (a message names
    // it): the event is then not entered.
    static bool PrepareEventAttachments(CDBDoc& document, CDefectEvent& event);

    // The reply's subject and quoted body for the defects (in order) and
    // the recipients (first appearance first); what OnReplyToSubmitter sends.
    static void BuildReply(CDBDoc& document, const CAdvDynamicArray& ids, bool several, CAdvDynamicArray& recipients,
                           std::string& subject, std::string& body);
    // The event definition of an event command; null when the workflow has none.
    static CEventDefinition* EventOfCommand(CDBDoc& document, int id);
};

}  // namespace ax::client
