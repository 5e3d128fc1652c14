// The one record check on both real programs: every request type the
// server's message factory knows is either sent, aimed at a record, by
// users who may not see that record (each lacking one view right, or in a
// group that shows only its own defects or only those of a forced filter),
// or named here with the reason it reads and writes no record of a session.
// A record a session may not see is neither read (its marker text, its id
// or the act on it never reaches the client, in the answer or a file that
// comes with it) nor written (the record as the administrator reads it, the
// count of its kind and its lock stay as they were). The administrator,
// sending the same reads, sees each record: the probes aim where they say.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/protocol/ax_message_factory.h"
#include "messages/ax_all_messages.h"
#include "messages/ax_attachment_messages.h"
#include "messages/ax_config_messages.h"
#include "messages/ax_defect_messages.h"
#include "messages/ax_filter_messages.h"
#include "messages/ax_import_export_messages.h"
#include "messages/ax_message_fields.h"
#include "messages/ax_people_messages.h"
#include "messages/ax_record_list_messages.h"
#include "messages/ax_report_messages.h"
#include "messages/ax_rule_messages.h"
#include "messages/ax_session_messages.h"
#include "model/attachment.h"
#include "model/bulk_change.h"
#include "model/change_notification.h"
#include "model/defect.h"
#include "model/defect_filter.h"
#include "model/event.h"
#include "model/filter.h"
#include "model/group.h"
#include "model/history.h"
#include "model/record_kinds.h"
#include "model/record_list.h"
#include "model/report.h"
#include "model/report_data.h"
#include "model/reported_by.h"
#include "model/restriction.h"
#include "model/rule_manager.h"
#include "model/task.h"
#include "model/test_config.h"
#include "model/user.h"
#include "server/app/both_servers_test_helpers.h"
#include "server/db/project/project_database.h"
#include "testing/two_servers.h"

// A named namespace: the folder's tests are compiled together, and their
// unnamed namespaces with them.
namespace record_visibility_road {

using ax::testing::TrackerClient;
using ax::testing::TwoServersSetup;
using both_servers::Str;

// These short names serve as keys in the hidden-record map, the probe sets and the viewer rows.
// Users and customers stay two separate kinds here although both are stored as CUser, so a probe
// aimed at people has to name both.
constexpr int32_t kDefect = kRecordKindDefect;
constexpr int32_t kUser = kRecordKindUser;
constexpr int32_t kCustomer = kRecordKindCustomer;
constexpr int32_t kGroup = kRecordKindUserGroup;
constexpr int32_t kConfig = kRecordKindTestConfig;
constexpr int32_t kTask = kRecordKindTask;
constexpr int32_t kFilter = kRecordKindDefectFilter;
constexpr int32_t kReport = kRecordKindReport;
// Used by the probes whose request takes the eight kinds alike. A kind added here is not tested by
// that alone: the main test walks the viewers, so the kind also needs a viewer row, a hidden
// record from FillProject and a case in ChangeText.
const std::set<int32_t> kEveryKind = {kDefect, kUser, kCustomer, kGroup, kConfig, kTask, kFilter, kReport};
// A new project's workflow: Fix is allowed in the open state; Release Notes
// puts its notes into the release notes.
constexpr int32_t kAssignEvent = 1;
// Probes 27 and 29 enter this event on the hidden defect, which the fill leaves in kOpenState. A
// refusal there should come from the record check and not from a workflow that does not offer the
// event.
constexpr int32_t kFix = 3;
constexpr int32_t kReleaseNotes = 10;
constexpr int32_t kOpenState = 1;
// One name ties three places together: the file written into the Attach folder, the archived name
// of the hidden defect's attachment, and the name probe 54 asks for. They must stay equal.
constexpr const char* kArchiveName = "00000077.dat";
constexpr int32_t kSummaryField = 2;
constexpr int32_t kDescriptionField = 54;
// The user whose group hides the summary and the description.
constexpr const char* kBlind = "blind";

// The text only the record of the kind holds (in a field that no pop-up or
// list of names shows, short enough for every such field).
std::string Mark(int32_t kind) {
    // The kind is taken apart into its four bytes, highest first, and closed with a zero. A kind
    // of 0x41424344 gives the bytes 0x41 0x42 0x43 0x44, so the mark reads "hid:ABCD", eight
    // characters long.
    const char code[5] = {static_cast<char>(kind >> 24), static_cast<char>(kind >> 16),
                          static_cast<char>(kind >> 8), static_cast<char>(kind), '\0'};
    return std::string("hid:") + code;
}

// A user of the test: every right but the denied ones (and the desktop log-on,
// 112, always), directory right 1, and the group's restriction of defects.
struct Viewer {
    // The login is also the key into Made::users, part of the group's name and the name the client
    // logs on with, so it must be unique among the rows.
    const char* login;
    std::set<int32_t> denied;
    // Becomes the group's OnlyMyAdd. The viewer then holds every view right but should meet just
    // the defects it reported itself.
    bool ownRecordsOnly;
    // Makes the group carry the id of the "Visible only" filter as its idDefFilt; the other
    // viewers' groups get 0 there.
    bool forcedFilter;
    // The kind of the record the user may not see.
    int32_t kind;
};
// Built once on the first call and shared by the project fill, the fixture's set-up and the main
// test. A new row therefore creates its group, its project user and its directory log-on, and
// sends it through the probes of its kind without further changes.
const std::vector<Viewer>& Viewers() {
    static const std::vector<Viewer> viewers = {
        {"mine", {}, true, false, kDefect},        {"forced", {}, false, true, kDefect},
        {"no2", {2}, false, false, kDefect},       {"no6", {6}, false, false, kUser},
        {"no57", {57}, false, false, kCustomer},   {"no10", {10}, false, false, kGroup},
        {"no15", {15}, false, false, kConfig},     {"no43", {43}, false, false, kTask},
        {"no19", {19, 20}, false, false, kFilter}, {"no23", {23, 24}, false, false, kReport},
    };
    return viewers;
}

// What the fill made, by name.
struct Made {
    std::map<std::string, int32_t> users;
    int32_t admin = 0;
    int32_t adminGroup = 0;
    int32_t visible = 0;                // the defect "mine" reported, which "forced"'s filter matches
    // TargetOf looks the kind up with at(), which throws when the kind is absent, so each viewer's
    // kind needs an entry here before the probes start.
    std::map<int32_t, int32_t> hidden;  // the record of each kind the viewers of the kind may not see
    // The number users see, as opposed to the record id. Probes 26 and 182 search by it, and the
    // id they get back is compared with the hidden record's id.
    int32_t hiddenNumber = 0;
};

// Writes the project straight through the database classes. The order matters: the forced filter
// comes first because a group stores its id, then the viewers, because the task is assigned to one
// of them and the visible defect is reported by another. The ok flag carries a failure past the
// later blocks to the close calls at the end.
bool FillProject(const std::string& folder, Made& made) {
    CAmbrixDatabase db;
    int32_t status = 1;
    bool repair = false;
    if (!db.Initialize(folder.c_str(), &status, true) || !db.OpenDatabaseTables(&repair)) return false;
    bool ok = true;
    CUserList users;
    ok = db.ReadAllUsersIntoUserList(&users, nullptr) && users.GetCount() > 0;
    if (ok) {
        // These lists count from 1, so this is the first user in the table, taken as the
        // administrator. Its id becomes the owner, creator or finder of the hidden records, and
        // its group takes in the hidden user.
        const auto* admin = static_cast<const CUser*>(users.GetItem(1));
        made.admin = admin->m_recordId;
        made.adminGroup = admin->idUsrGroup;
    }
    // The forced filter: the defects whose summary holds "Visible".
    int32_t visibleOnly = -1;
    // The filter has one row, "summary contains Visible". It matches "Visible defect" and not
    // "Hidden defect hid:...", which is the whole difference between what "forced" may and may not
    // see. New summaries must keep that split.
    if (ok) {
        InstallDefectRestrictionFactory();
        CDefectFilter filter;
        filter.m_name.Assign("Visible only");
        filter.m_type = kFilterTypeDefect;
        filter.m_accessStatus = kFilterShared;
        filter.m_owner = made.admin;
        auto* contains =
            static_cast<CStringContainsRestriction*>(filter.CreateRestriction(kRestrictionStringContains));
        contains->m_fieldId = 2;
        contains->m_search.Assign("Visible");
        auto* row = new FilterRow();
        row->m_restriction = contains;
        filter.InsertRow(1, row);
        // The new id goes into the group of "forced" in the loop below. It stays at -1 when an
        // earlier step failed, but then the loop breaks before any group is built.
        visibleOnly = db.SaveFilterRecord(&filter);
        ok = visibleOnly > 0;
    }
    // One group per viewer, so that each of them differs from full rights in a single respect.
    // When a probe fails, the viewer's name then tells which restriction was not applied.
    for (const Viewer& viewer : Viewers()) {
        if (!ok) break;
        CUserGroup group;
        group.Name.Assign((std::string("Group of ") + viewer.login).c_str());
        // The list is set even when it is empty, as for "mine" and "forced", who lose no right and
        // are held back by the two settings below alone.
        auto* denied = new CAdvDynamicArray();
        for (int32_t right : viewer.denied) denied->AppendValue(right);
        group.SetDeniedRights(denied);
        // For "mine" this gives OnlyMyAdd 1 and filter 0, for "forced" OnlyMyAdd 0 and the
        // filter's id, and for the viewers who lack a right 0 and 0.
        group.OnlyMyAdd = viewer.ownRecordsOnly ? 1 : 0;
        group.idDefFilt = viewer.forcedFilter ? visibleOnly : 0;
        made.users[viewer.login] = both_servers::AddUserInGroup(db, group, viewer.login, "Viewer", "2");
        ok = made.users[viewer.login] > 0;
    }
    // "blind": every right, in a group that hides the defects' summary and description.
    if (ok) {
        // This user is not among the Viewers, so the probe loop passes it by. It serves the export
        // test, which checks hidden fields of defects the user may otherwise see.
        CUserGroup group;
        group.Name.Assign("Group of blind");
        group.SetDeniedRights(new CAdvDynamicArray());
        // Both fields have to be hidden together: the fill stores the same text as the summary and
        // as the description of the first found-by record. With one of them left open, "Visible
        // defect" would still turn up in the exports.
        for (int32_t field : {kSummaryField, kDescriptionField})
            group.GetFieldSec().SetFieldSecurity(field, 2, 2);
        made.users[kBlind] = both_servers::AddUserInGroup(db, group, kBlind, "Viewer", "2");
        ok = made.users[kBlind] > 0;
    }
    // One record of each kind besides the defects, each with its mark.
    if (ok) {
        // The mark sits in the notes and not in the name, because a name may rightly appear in
        // lists that people without the view right still get. The last name "Target" is what the
        // person find of probe 197 searches for.
        CUser person;
        person.FirstName.Assign("Tara");
        person.LastName.Assign("Target");
        person.Notes.Assign(Mark(kUser).c_str());
        person.idUsrGroup = made.adminGroup;
        made.hidden[kUser] = db.SaveUserRecord(&person, true);
        // A customer goes through the same save call as a user and differs by IsCustomer. It is
        // kept under its own kind, since the right to see customers (57) is denied apart from the
        // right to see users (6).
        CUser customer;
        customer.IsCustomer = 1;
        customer.FirstName.Assign("Carla");
        customer.LastName.Assign("Customer");
        customer.Company.Assign("Buyers Ltd");
        customer.Notes.Assign(Mark(kCustomer).c_str());
        made.hidden[kCustomer] = db.SaveUserRecord(&customer, true);
        CUserGroup group;
        group.Name.Assign("Guarded");
        group.Desc.Assign(Mark(kGroup).c_str());
        made.hidden[kGroup] = db.SaveUserGroupRecord(&group);
        CSystem config;
        config.m_name.Assign("Bench rig");
        config.m_model.Assign(Mark(kConfig).c_str());
        made.hidden[kConfig] = db.SaveTestConfigRecord(&config);
        // The task is assigned to "no43", the very viewer who must not see it. A probe can then
        // not pass merely because the task belongs to somebody else: what stands in the way is the
        // denied right 43.
        CTask task;
        task.m_itemKind = kTaskReminder;
        task.m_creator = made.admin;
        task.SetAssignee(made.users["no43"]);
        task.m_date.SetToday();
        task.m_text.Assign(Mark(kTask).c_str());
        made.hidden[kTask] = db.SaveTaskRecord(&task);
        // Shared, as is the report below, so its being the administrator's private property is not
        // what keeps it from the viewer. That leaves the denied rights, 19 and 20 for filters, 23
        // and 24 for reports.
        CDefectFilter filter;
        filter.m_name.Assign("Shared filter");
        filter.m_description.Assign(Mark(kFilter).c_str());
        filter.m_type = kFilterTypeDefect;
        filter.m_accessStatus = kFilterShared;
        filter.m_owner = made.admin;
        made.hidden[kFilter] = db.SaveFilterRecord(&filter);
        CListReport report;
        report.m_name.Assign("Shared report");
        report.m_title.Assign(Mark(kReport).c_str());
        report.m_owner = made.admin;
        report.m_accessStatus = kReportShared;
        report.m_columns.AppendValue(2);
        made.hidden[kReport] = db.SaveReportRecord(&report);
        // One check after the saves: a single id that is not positive turns ok false, and the
        // defects are then not written. The defect's own entry is added later and checked there.
        for (const auto& [kind, id] : made.hidden) ok = ok && id > 0;
    }
    // The visible defect, reported by "mine"; the hidden one, reported by the
    // administrator and assigned to him, with its mark in its summary, its
    // description, an attached archive file, release notes and its history.
    auto defect = [&](const char* summary, int32_t finder) {
        CDefect defect;
        defect.m_summary.Assign(summary);
        // Both defects are entered by the administrator, so the finder below is what makes one of
        // them count as reported by "mine". Entering the visible defect under that user as well
        // would blur what OnlyMyAdd is tested on.
        defect.m_enteredBy = made.admin;
        defect.m_type = ax::testing::FirstDefectTypeId(db);
        defect.m_addLocation = 1;
        defect.m_initialStateId = kOpenState;
        defect.m_stateId = kOpenState;
        auto* found = new CReportedByRecord();
        found->m_foundBy = finder;
        found->m_description.Assign(summary);
        defect.AddReportedBy(found, true);
        // The finder doubles as the switch between the two defects: the one found by the
        // administrator gets the marked attachment, events and history. Calling this lambda with
        // the administrator as finder a second time would also overwrite hiddenNumber and the
        // archive file.
        if (finder == made.admin) {
            // The path is put together by plain concatenation, so the folder has to end in a
            // separator. The stream is a temporary and closes at the end of its statement, which
            // puts the mark on disk before the attachment refers to it.
            std::filesystem::create_directories(folder + "Attach");
            std::ofstream(folder + "Attach/" + kArchiveName, std::ios::binary) << Mark(kDefect);
            auto* attachment = new CFileAttachment();
            attachment->m_archivedName.Assign(kArchiveName);
            attachment->SetPath(CAXString("hidden.txt"));
            found->AddAttachment(attachment);
            // The event whose notes probe 162 collects. It carries the mark in its notes, so
            // generated release notes that include the hidden defect give themselves away by their
            // text.
            auto* notes = new CDefectEvent();
            notes->m_definitionId = kReleaseNotes;
            notes->m_byUser = made.admin;
            notes->m_date.SetToday();
            notes->m_notes.Assign(Mark(kDefect).c_str());
            notes->m_releaseText.Assign("1.0");
            defect.AddEvent(notes, true, nullptr);
            // The assignment is written twice, as an event and in the defect's own list of
            // assignees further down. Probe 174 asks for the defects assigned to the administrator
            // and relies on it.
            auto* assign = new CDefectEvent();
            assign->m_definitionId = kAssignEvent;
            assign->m_byUser = made.admin;
            assign->m_date.SetToday();
            assign->m_assignees.AppendValue(made.admin);
            defect.AddEvent(assign, true, nullptr);
            auto* history = new CDefectHistoryEvent();
            history->m_userId = made.admin;
            history->m_date.SetNowUtc();
            history->m_text.Assign(Mark(kDefect).c_str());
            defect.AddHistoryEvent(history);
            defect.m_assignees.AppendValue(made.admin);
        }
        defect.SyncFirstReportedBy();
        const int32_t id = db.SaveDefectRecord(&defect, true);
        // Nothing here sets the number beforehand, so it is read from the object after the save.
        if (finder == made.admin) made.hiddenNumber = defect.m_number;
        return id;
    };
    if (ok) {
        made.visible = defect("Visible defect", made.users["mine"]);
        // Probe 182 builds this summary again, word for word, to find the defect by its text. The
        // two must change together.
        made.hidden[kDefect] = defect(("Hidden defect " + Mark(kDefect)).c_str(), made.admin);
        ok = made.visible > 0 && made.hidden[kDefect] > 0;
    }
    // The steps above steer by ok and do not return early, so a fill that fails halfway also comes
    // through here.
    db.CloseDatabaseTables();
    db.UnitializeDatabaseTables();
    return ok;
}

// What a probe saw: the bytes of every answer (and of the files and progress
// texts that came with them), the record ids the answers named, and whether
// the request acted on the record.
struct Outcome {
    // The answers of one probe are joined without separators. Shows looks for the mark in the raw
    // bytes, so the text counts wherever in an answer it stands, even in a field the probe knows
    // nothing about.
    std::string seen;
    std::vector<int32_t> ids;
    // Set by probes whose success alone means that the record was reached, even if the answer
    // names neither its id nor its mark.
    bool acted = false;
    // The answer (of the last request the probe sent), the status -1 when none came.
    int status = -1;

    // The status is replaced with each answer while the bytes pile up. A probe that sends several
    // requests and needs the status of an earlier one must save it before it asks again.
    void Take(std::unique_ptr<CAXRequestResponse>& answer) {
        status = answer ? answer->GetStatus() : -1;
        if (!answer) return;
        // The answer is turned back into its wire form, so that the search covers each field it
        // would carry to a client and not just those a probe picks out.
        const std::unique_ptr<CAXReqBuffer> bytes = answer->ToBuffer();
        seen.append(reinterpret_cast<const char*>(bytes->GetData()), bytes->GetLength());
        // Some answers bring a file along, such as an archive, an export or a report page. Its
        // content is read from the local path and searched like the answer itself; with an empty
        // path there is nothing to add.
        if (CAXFileTransferPayload* file = GetFileTransferPayload(answer.get()))
            if (!file->GetLocalPath().IsEmpty()) seen += ax::testing::Slurp(Str(file->GetLocalPath()));
    }
    template <class T>
    T* Ask(TrackerClient& client, CAXRequest& request, std::unique_ptr<CAXRequestResponse>& answer) {
        // The caller supplies the holder of the answer because the returned pointer points into
        // it, and so do the lists read from it. The result is null both when no answer came and
        // when the answer is of another class, so callers need one test for the two.
        std::vector<std::string> progress;
        answer = client.Ask(request, progress);
        for (const std::string& text : progress) seen += text;
        Take(answer);
        return dynamic_cast<T*>(answer.get());
    }
    // For requests where the bytes and the status are enough. The answer is destroyed on return,
    // after Take has copied what counts.
    void Ask(TrackerClient& client, CAXRequest& request) {
        std::unique_ptr<CAXRequestResponse> answer;
        Ask<CAXRequestResponse>(client, request, answer);
    }
    void TakeRows(const CAXRecordList* rows) {
        // Rows are numbered from 1 up to and including the count. A null list, as in an answer
        // that was refused, adds no ids.
        for (int32_t row = 1; rows != nullptr && row <= rows->GetRowCount(); ++row)
            ids.push_back(rows->GetRowRecordId(row));
    }
    void TakeRecords(const CItemToTrackList* records) {
        for (int32_t i = 1; records != nullptr && i <= records->GetCount(); ++i)
            ids.push_back(records->GetItem(i)->GetRecordId());
    }
};

// Where a probe aims.
struct Target {
    int32_t kind;
    int32_t id;
    // Another record of the kind the sender sees (0: none).
    int32_t other;
    // Points to the fixture's own Made, so a target must not outlive the test it was built in.
    const Made* made;
    // The administrator's client.
    TrackerClient* admin;
    // Where a connection of another client kind logs on as the sender.
    int port;
    int32_t databaseId;
    std::string login, password;
    // The stored record as the administrator reads it (a copy for saves).
    std::unique_ptr<CItemToTrack> Stored() const {
        // Reads through the administrator because the viewer should not get the record at all, yet
        // the save probe needs a complete one to send. The record is cloned since the answer that
        // owns it dies on return. The result is null if the read failed.
        CAXRequestGetItemToTrack read;
        read.m_kind = kind;
        read.m_recordId = id;
        auto answer = admin->Ask(read);
        auto* item = dynamic_cast<CAXRequestGetItemToTrackResp*>(answer.get());
        if (item == nullptr || item->GetStatus() != 0 || item->m_record.object == nullptr) return nullptr;
        return std::unique_ptr<CItemToTrack>(item->m_record.object->Clone());
    }
};

using ProbeRun = std::function<void(TrackerClient&, const Target&, Outcome&)>;
struct Probe {
    // The defaults are needed because the probes are stored with operator[], which first builds an
    // empty Probe and then assigns. An empty one names no kinds, so the main loop would skip it.
    Probe(std::set<int32_t> aimedAt = {}, ProbeRun send = {}, std::set<int32_t> seenBy = {},
          bool changes = false)
        : kinds(std::move(aimedAt)), run(std::move(send)), control(std::move(seenBy)),
          changesRecord(changes) {}
    std::set<int32_t> kinds;
    // Gets the sender's client, the target and the outcome to fill. The same function runs once as
    // the viewer and, for the kinds in control, once as the administrator, so it must not assume
    // who is sending.
    ProbeRun run;
    // The administrator, sending it, sees the record of these kinds.
    std::set<int32_t> control;
    // The probe has the administrator change the record itself.
    bool changesRecord;
};

// Request 62 for the record, to view or to edit.
void Aim(CAXRequestGetItemToTrack& request, int32_t kind, int32_t id, bool edit) {
    // With edit set the request also asks for the record's lock. Callers that do so send an unlock
    // afterwards, because a lock left behind would fail the check that follows the probe.
    request.m_kind = kind;
    request.m_recordId = id;
    request.m_forEditing = edit ? 1 : 0;
}

// Gives a copy of a record a new text in a field that it shows whole.
void ChangeText(CItemToTrack& record, int32_t kind) {
    // The casts trust the kind and are not checked at run time, so it must be the kind the copy
    // was read as. The field changed is the one that holds the mark (for a defect, the summary),
    // so a save that got through would alter the stored bytes. Kinds not listed leave the record
    // as it is.
    const CAXString changed("Changed by the sender");
    switch (kind) {
        case kDefect: static_cast<CDefect&>(record).m_summary = changed; break;
        case kUser:
        case kCustomer: static_cast<CUser&>(record).Notes = changed; break;
        case kGroup: static_cast<CUserGroup&>(record).Desc = changed; break;
        case kConfig: static_cast<CSystem&>(record).m_model = changed; break;
        case kTask: static_cast<CTask&>(record).m_text = changed; break;
        case kFilter: static_cast<CFilter&>(record).m_description = changed; break;
        case kReport: static_cast<CReport&>(record).m_title = changed; break;
        default: break;
    }
}

// The web edit's road of the kinds that have one: load for editing, the
// page's value, save, and the edit given up.
void WebEdit(TrackerClient& client, const Target& t, Outcome& o) {
    // Sends its steps one after the other whatever the earlier answers were. A refused load is
    // still followed by the update and the save, so each of them has to leave the hidden record
    // alone by itself.
    std::unique_ptr<CAXRequest> load;
    // The tag names the page's field that gets the new text. This value is the one used for
    // groups; the other kinds replace it in their case.
    int32_t tag = AXFourCC("NAME");
    switch (t.kind) {
        case kUser:
        case kCustomer: {
            auto* person = t.kind == kUser ? new CAXRequestLoadEditUser() : new CAXRequestLoadEditCustomer();
            person->m_recordId = t.id;
            person->m_loadMode = 1;
            load.reset(person);
            tag = AXFourCC("FNAM");
            break;
        }
        case kGroup: {
            auto* group = new CAXRequestLoadEditUserGroup();
            group->m_recordId = t.id;
            group->m_loadMode = 1;
            load.reset(group);
            break;
        }
        case kConfig: {
            auto* config = new CAXRequestLoadEditSystemConfig();
            config->m_recordId = t.id;
            config->m_loadMode = 1;
            load.reset(config);
            tag = AXFourCC("BRND");
            break;
        }
        case kTask: {
            auto* task = new CAXRequestLoadEditToDo();
            task->m_recordId = t.id;
            task->m_loadMode = 1;
            load.reset(task);
            tag = AXFourCC("TODO");
            break;
        }
        // A kind without a web edit sends nothing, which leaves the outcome empty with status -1.
        default: return;
    }
    o.Ask(client, *load);
    CAXRequestUpdateRecord update;
    update.m_recordId = t.id;
    update.m_checkId = 1;
    update.m_kind = t.kind;
    update.m_page = 1;
    AXAddTaggedValue(*update.m_values.object, tag, "Changed by the sender");
    o.Ask(client, update);
    // The save carries the record id in m_value, not in a field named for it, and applies to the
    // kind given beside it.
    CAXRequestSaveEditRecord save;
    save.m_value = t.id;
    save.m_kind = t.kind;
    o.Ask(client, save);
    // Sent through the client and not through the outcome, so its answer is not searched and does
    // not replace the status. It ends the edit, since the same client goes on to the next probe
    // and the administrator then tests the record's lock.
    CAXRequestCancelEditRecord cancel;
    cancel.m_kind = t.kind;
    cancel.m_recordId = t.id;
    client.Ask(cancel);
}

// The request types that read or write a record for a session, each aimed at
// a record of the kinds it takes.
std::map<uint16_t, Probe> Probes() {
    // The keys are the request types, and the main test runs them in rising order because the map
    // is sorted. A request type new to the factory needs an entry here or in Unaimed, and the test
    // fails if it has none or both.
    std::map<uint16_t, Probe> probes;
    // 7: the list window's rows (filters and reports list by their sharing
    // alone, for the rights of their own commands).
    probes[kAXTypeGetRecordList] = {{kDefect, kUser, kCustomer, kGroup, kConfig, kTask},
                                    [](TrackerClient& c, const Target& t, Outcome& o) {
                                        // The kind is the only thing asked for, so the rows that
                                        // come back are what the sender may list. Tasks are probed
                                        // like the others, but have no administrator's control
                                        // here.
                                        CAXRequestGetRecordList list;
                                        list.m_kind = t.kind;
                                        std::unique_ptr<CAXRequestResponse> answer;
                                        if (auto* rows = o.Ask<CAXRequestGetRecordListResp>(c, list, answer))
                                            o.TakeRows(rows->m_recordList.object);
                                    },
                                    {kDefect, kUser, kCustomer, kGroup, kConfig}};
    // 8: the defect page, viewed and for editing; and the web edit's save (8, 9, 17).
    probes[kAXTypeLoadEditDefect] = {{kDefect},
                                     [](TrackerClient& c, const Target& t, Outcome& o) {
                                         for (uint8_t mode : {2, 1}) {
                                             CAXRequestLoadEditDefect load;
                                             load.m_defectId = t.id;
                                             load.m_mode = mode;
                                             load.m_reportedBy = 1;
                                             o.Ask(c, load);
                                         }
                                         // Gives up the edit that mode 1 may have begun, so that
                                         // the administrator finds the defect unlocked after the
                                         // probe.
                                         CAXRequestCancelEditDefect cancel;
                                         c.Ask(cancel);
                                     },
                                     {kDefect}};
    probes[kAXTypeUpdateDefect] = {{kDefect}, [](TrackerClient& c, const Target& t, Outcome& o) {
                                       CAXRequestLoadEditDefect load;
                                       load.m_defectId = t.id;
                                       load.m_mode = 1;
                                       load.m_reportedBy = 1;
                                       o.Ask(c, load);
                                       // Sent even when the load before it was refused, and the
                                       // save likewise. Had one of them gone through, the stored
                                       // defect would no longer equal the bytes read before the
                                       // probe.
                                       CAXRequestUpdateDefect update;
                                       update.m_defectId = t.id;
                                       update.m_editFlag = 1;
                                       update.m_reportedBy = 1;
                                       update.m_mode = 2;
                                       update.m_values.object->InsertAt(-1, 2, "Changed by the sender");
                                       o.Ask(c, update);
                                       CAXRequestSaveEditRecord save;
                                       save.m_value = t.id;
                                       save.m_kind = kDefect;
                                       o.Ask(c, save);
                                       CAXRequestCancelEditDefect cancel;
                                       c.Ask(cancel);
                                   }};
    // 11, 14, 12, 34, 43 with 15 and 17: the web edit of the other kinds.
    const Probe webEdit{
        {kUser, kCustomer, kGroup, kConfig, kTask}, WebEdit, {kUser, kCustomer, kGroup, kConfig}};
    // The seven types share one function. A viewer of groups, say, runs the whole group edit under
    // each of the seven numbers, also under the one for users: the key says which type is
    // accounted for, while the target's kind decides what is sent.
    for (uint16_t type :
         {kAXTypeLoadEditUser, kAXTypeLoadEditCustomer, kAXTypeLoadEditUserGroup, kAXTypeLoadEditSystemConfig,
          kAXTypeLoadEditToDo, kAXTypeUpdateRecord, kAXTypeSaveEditRecord})
        probes[type] = webEdit;
    // 18 and 31: deleted or copied by id (a filter or report goes by its own
    // delete and copy rights, which these users hold).
    probes[kAXTypeDeleteRecords] = {{kDefect, kUser, kCustomer, kGroup, kConfig, kTask},
                                    [](TrackerClient& c, const Target& t, Outcome& o) {
                                        // No control is given, because the administrator's request
                                        // would really delete the record that later probes still
                                        // aim at. A deletion by the viewer shows twice: the stored
                                        // record reads as "none" and the count of its kind drops
                                        // by one.
                                        CAXRequestDeleteRecords request;
                                        request.m_kind = t.kind;
                                        request.m_recordIds.AppendValue(t.id);
                                        o.Ask(c, request);
                                    }};
    probes[kAXTypeDuplicateRecords] = {{kDefect, kUser, kCustomer, kGroup, kConfig, kTask},
                                       [](TrackerClient& c, const Target& t, Outcome& o) {
                                           // A copy would leave the original untouched, so here
                                           // the count of the kind is the check that matters: it
                                           // would rise by one.
                                           CAXRequestDuplicateRecords request;
                                           request.m_kind = t.kind;
                                           request.m_recordIds.AppendValue(t.id);
                                           o.Ask(c, request);
                                       }};
    // 26: the jump to a number.
    probes[kAXTypeDefectNumberToRecordNumber] = {
        {kDefect},
        [](TrackerClient& c, const Target& t, Outcome& o) {
            CAXRequestDefectNumberToRecordNumber request;
            // The request holds the number and the answer a record id. Learning the id that
            // belongs to a hidden number already counts as seeing the record.
            request.m_value = t.made->hiddenNumber;
            std::unique_ptr<CAXRequestResponse> answer;
            if (auto* found = o.Ask<CAXRequestDefectNumberToRecordNumberResp>(c, request, answer))
                o.ids.push_back(found->m_recordId);
        },
        {kDefect}};
    // 27 and 29: an event prepared for, and entered on, the defect.
    probes[kAXTypeLoadAddDefectAction] = {{kDefect},
                                          [](TrackerClient& c, const Target& t, Outcome& o) {
                                              CAXRequestLoadAddDefectAction request;
                                              request.m_eventDefinitionId = kFix;
                                              request.m_defectIds.AppendValue(t.id);
                                              o.Ask(c, request);
                                              // Success is taken as the act itself, since a
                                              // prepared event means the defect was accepted even
                                              // if the answer does not repeat its text. It is read
                                              // before the cancel, which does not pass through the
                                              // outcome.
                                              o.acted = o.status == 0;
                                              CAXRequestCancelAddEditDefectAction cancel;
                                              c.Ask(cancel);
                                          },
                                          {kDefect}};
    probes[kAXTypeSaveDefectAction] = {{kDefect}, [](TrackerClient& c, const Target& t, Outcome& o) {
                                           auto* event = new CDefectEvent();
                                           event->m_definitionId = kFix;
                                           event->m_notes.Assign("Fixed by the sender");
                                           // The helper hands back a status and a text and not the
                                           // answer object, so the outcome is filled by hand. No
                                           // ids are noted; an event that was saved would show in
                                           // the defect's stored bytes.
                                           const both_servers::Answer answer =
                                               both_servers::SaveDefectEvent(c, t.id, event);
                                           o.status = answer.status;
                                           o.seen += answer.text;
                                       }};
    // 32 and 33: a person made the other kind, deactivated.
    probes[kAXTypeToggleUserCustomer] = {{kUser, kCustomer},
                                         [](TrackerClient& c, const Target& t, Outcome& o) {
                                             CAXRequestToggleUserCustomer request;
                                             // Asks for the opposite of what the person is: 1 for
                                             // a user, 0 for a customer. A change that went
                                             // through would take the record out of the count of
                                             // its kind.
                                             request.m_makeCustomers = t.kind == kUser ? 1 : 0;
                                             request.m_recordIds.AppendValue(t.id);
                                             o.Ask(c, request);
                                         }};
    probes[kAXTypeChangeActivation] = {{kUser, kCustomer}, [](TrackerClient& c, const Target& t, Outcome& o) {
                                           CAXRequestChangeActivation request;
                                           request.m_kind = t.kind;
                                           request.m_activation = 2;
                                           request.m_recordIds.AppendValue(t.id);
                                           o.Ask(c, request);
                                       }};
    // 37, 118, 115: a find, and the list it leaves.
    probes[kAXTypeFindDefects] = {{kDefect},
                                  [](TrackerClient& c, const Target& t, Outcome& o) {
                                      CAXRequestFindDefects find;
                                      // Searches for the mark itself, which stands in the hidden
                                      // defect's summary, description and notes. Its rows are then
                                      // read with a list request, because the find acts on the
                                      // session's list.
                                      find.m_searchKind = 1;
                                      find.m_text.Assign(Mark(kDefect).c_str());
                                      o.Ask(c, find);
                                      CAXRequestGetRecordList list;
                                      list.m_kind = kDefect;
                                      std::unique_ptr<CAXRequestResponse> answer;
                                      if (auto* rows = o.Ask<CAXRequestGetRecordListResp>(c, list, answer))
                                          o.TakeRows(rows->m_recordList.object);
                                      // The find changes which defects this session lists. The
                                      // client is used again for the later probes, so the list is
                                      // put back with an empty filter request before the function
                                      // ends.
                                      CAXRequestUseFilter none;
                                      c.Ask(none);
                                  },
                                  {kDefect}};
    // 38 and 39: a filter and a report viewed.
    probes[kAXTypeLoadEditFilter] = {{kFilter},
                                     [](TrackerClient& c, const Target& t, Outcome& o) {
                                         CAXRequestLoadEditFilter load;
                                         load.m_filterId = t.id;
                                         load.m_loadMode = 2;
                                         o.Ask(c, load);
                                         // (A desktop client gets the filter in the editing slot.)
                                         o.acted = o.status == 0;
                                     },
                                     {kFilter}};
    probes[kAXTypeLoadEditReport] = {{kReport},
                                     [](TrackerClient& c, const Target& t, Outcome& o) {
                                         CAXRequestLoadEditReport load;
                                         load.m_reportId = t.id;
                                         load.m_mode = 2;
                                         o.Ask(c, load);
                                         o.acted = o.status == 0;
                                     },
                                     {kReport}};
    // 44, 45, 47: merged, numbered, renumbered.
    probes[kAXTypeMergeDefects] = {{kDefect}, [](TrackerClient& c, const Target& t, Outcome& o) {
                                       CAXRequestMergeDefects merge;
                                       // For "mine" and "forced" the request mixes a defect they
                                       // see with one they do not. Turning down just those lists
                                       // that are hidden as a whole would not be enough to pass.
                                       merge.m_ids.AppendValue(t.made->visible);
                                       merge.m_ids.AppendValue(t.id);
                                       o.Ask(c, merge);
                                   }};
    probes[kAXTypeNumberDefects] = {{kDefect}, [](TrackerClient& c, const Target& t, Outcome& o) {
                                        CAXRequestNumberDefects number;
                                        number.m_ids.AppendValue(t.id);
                                        o.Ask(c, number);
                                    }};
    probes[kAXTypeRenumberDefects] = {{kDefect}, [](TrackerClient& c, const Target& t, Outcome& o) {
                                          CAXRequestRenumberDefects renumber;
                                          renumber.m_defectIds.AppendValue(t.id);
                                          // A renumbering that got through would give the hidden
                                          // defect the number 900 in place of its own, which the
                                          // comparison of the stored bytes catches.
                                          renumber.m_firstNumber = 900;
                                          renumber.m_conflictCheck = 1;
                                          o.Ask(c, renumber);
                                      }};
    // 54: the archive file of the defect's attachment.
    probes[kAXTypeRetrieveArchivedFile] = {{kDefect},
                                           [](TrackerClient& c, const Target&, Outcome& o) {
                                               // The request holds a file name and no defect, so
                                               // the server itself has to find out which defect the
                                               // file belongs to. The archive's content is the
                                               // mark, which Take reads from the file that comes
                                               // with the answer.
                                               CAXRequestRetrieveArchivedFile request;
                                               request.m_archiveName.Assign(kArchiveName);
                                               o.Ask(c, request);
                                           },
                                           {kDefect}};
    // 62 and 63: read (to view, to edit) and saved as a desktop client does.
    probes[kAXTypeGetItemToTrack] = {kEveryKind,
                                     [](TrackerClient& c, const Target& t, Outcome& o) {
                                         for (bool edit : {false, true}) {
                                             CAXRequestGetItemToTrack read;
                                             Aim(read, t.kind, t.id, edit);
                                             o.Ask(c, read);
                                         }
                                         CAXRequestUnlockItemToTrack unlock;
                                         unlock.m_kind = t.kind;
                                         unlock.m_recordId = t.id;
                                         c.Ask(unlock);
                                     },
                                     {kDefect, kUser, kCustomer, kGroup, kConfig, kTask, kFilter, kReport}};
    // As a desktop client saves: the record read for editing, then saved.
    probes[kAXTypeSaveItemToTrack] = {kEveryKind, [](TrackerClient& c, const Target& t, Outcome& o) {
                                          // Without a copy there is nothing to send and the
                                          // outcome stays empty. The copy comes from the
                                          // administrator, so the viewer's save holds a
                                          // well-formed record and differs from the stored one in
                                          // the changed text.
                                          std::unique_ptr<CItemToTrack> copy = t.Stored();
                                          if (!copy) return;
                                          CAXRequestGetItemToTrack lock;
                                          Aim(lock, t.kind, t.id, true);
                                          o.Ask(c, lock);
                                          ChangeText(*copy, t.kind);
                                          CAXRequestSaveItemToTrack save;
                                          save.m_kind = t.kind;
                                          // Point lends the record to the request: the unique_ptr
                                          // above stays its owner and must live until the answer
                                          // is back.
                                          save.m_record.Point(copy.get());
                                          o.Ask(c, save);
                                          CAXRequestUnlockItemToTrack unlock;
                                          unlock.m_kind = t.kind;
                                          unlock.m_recordId = t.id;
                                          c.Ask(unlock);
                                      }};
    // 64: records of a kind, whole (asked by id and all of them).
    probes[kAXTypeGetItemToTrackList] = {
        kEveryKind,
        [](TrackerClient& c, const Target& t, Outcome& o) {
            for (bool byId : {true, false}) {
                CAXRequestGetItemToTrackList request;
                request.m_kind = t.kind;
                // The first pass names the record, the second leaves the list empty and so asks
                // for the whole kind. The two may take different ways through the server, and the
                // hidden record must be missing from both.
                if (byId) request.m_recordIds.AppendValue(t.id);
                std::unique_ptr<CAXRequestResponse> answer;
                if (auto* list = o.Ask<CAXRequestGetItemToTrackListResp>(c, request, answer))
                    o.TakeRecords(list->m_list.object);
            }
        },
        {kDefect, kUser, kCustomer, kGroup, kConfig, kTask, kFilter, kReport}};
    // 68: the notice of a change the administrator saves meanwhile.
    // (Filters and reports are told by their sharing, as their lists show them.)
    probes[kAXTypeGetChangeNotifications] = {
        {kDefect, kUser, kCustomer, kGroup, kConfig, kTask},
        [](TrackerClient& c, const Target& t, Outcome& o) {
            // The administrator saves the record as it stands, under its lock.
            CAXRequestGetItemToTrack lock;
            // The viewer's client has been logged on since before this save, so the change happens
            // during its session. The administrator locks, saves the unchanged copy and unlocks,
            // and then the viewer fetches its notices.
            Aim(lock, t.kind, t.id, true);
            auto locked = t.admin->Ask(lock);
            auto* read = dynamic_cast<CAXRequestGetItemToTrackResp*>(locked.get());
            if (read == nullptr || read->m_record.object == nullptr) return;
            std::unique_ptr<CItemToTrack> copy(read->m_record.object->Clone());
            CAXRequestSaveItemToTrack save;
            save.m_kind = t.kind;
            // The stamp from the locked read goes back with the save, so both speak of the same
            // state of the record.
            save.m_stamp = read->m_stamp;
            save.m_record.Point(copy.get());
            auto saved = t.admin->Ask(save);
            // Without a save that worked there would be no change to tell of, and the viewer's
            // empty answer would prove nothing.
            EXPECT_TRUE(saved && saved->GetStatus() == 0) << t.admin->StatusText();
            CAXRequestUnlockItemToTrack unlock;
            unlock.m_kind = t.kind;
            unlock.m_recordId = t.id;
            t.admin->Ask(unlock);
            CAXRequestGetChangeNotifications fetch;
            std::unique_ptr<CAXRequestResponse> answer;
            auto* notices = o.Ask<CAXRequestGetChangeNotificationsResp>(c, fetch, answer);
            const CChangeNotificationList* list =
                notices != nullptr ? notices->m_notifications.object : nullptr;
            // A person may be announced under either of the two kinds, so for a user or a customer
            // both are accepted. For the other kinds the notice must match exactly, because an
            // equal id of another kind is a different record.
            const bool person = t.kind == kUser || t.kind == kCustomer;
            for (int32_t i = 1; list != nullptr && i <= list->GetCount(); ++i) {
                const CChangeNotification* n = list->GetItem(i);
                if (n->m_recordKind == t.kind ||
                    (person && (n->m_recordKind == kUser || n->m_recordKind == kCustomer)))
                    o.ids.push_back(n->m_recordId);
            }
        },
        {},
        true};
    // 101: the text export's rows.
    probes[kAXTypeGetExportRecordList] = {
        kEveryKind,
        [](TrackerClient& c, const Target& t, Outcome& o) {
            for (bool byId : {true, false}) {
                CAXRequestGetExportRecordList request;
                request.m_recordKind = t.kind;
                request.m_columns.AppendValue(1);
                request.m_columns.AppendValue(2);
                // As with request 64, the rows are asked for by id and then for the whole kind.
                // The row's record id is noted as well as the text, so a hidden row is caught even
                // if its two columns do not hold the mark.
                if (byId) request.m_recordIds.AppendValue(t.id);
                std::unique_ptr<CAXRequestResponse> answer;
                if (auto* rows = o.Ask<CAXRequestGetExportRecordListResp>(c, request, answer))
                    o.TakeRows(rows->m_records.object);
            }
        },
        {kDefect, kUser, kCustomer, kGroup, kConfig, kTask, kFilter, kReport}};
    // 106 and 107: the record selected, and the cursor moved to it.
    const Probe selection{kEveryKind,
                          [](TrackerClient& c, const Target& t, Outcome& o) {
                              CAXRequestSaveSelectedList select;
                              select.m_kind = t.kind;
                              select.m_purpose = 2;
                              // The selection holds nothing but the target, entered twice, so a
                              // cursor that lands on either entry names the target's id. Ids the
                              // sender may not see should not survive in the stored selection.
                              select.m_recordIds.AppendValue(t.id);
                              select.m_recordIds.AppendValue(t.id);
                              o.Ask(c, select);
                              CAXRequestGetNextPrevSelected move;
                              move.m_kind = t.kind;
                              move.m_recordId = -1;
                              std::unique_ptr<CAXRequestResponse> answer;
                              if (auto* at = o.Ask<CAXRequestGetNextPrevSelectedResp>(c, move, answer))
                                  o.ids.push_back(at->m_recordId);
                          },
                          {kDefect, kUser, kCustomer, kGroup, kConfig, kTask, kFilter, kReport}};
    probes[kAXTypeSaveSelectedList] = selection;
    probes[kAXTypeGetNextPrevSelected] = selection;
    // 108: a report on the fly of the defect.
    probes[kAXTypeDynamicReportHTML] = {{kDefect},
                                        [](TrackerClient& c, const Target& t, Outcome& o) {
                                            CAXRequestDynamicReportHTML request;
                                            request.m_recordKind = kDefect;
                                            request.m_reportKind = kReportTypeDetail;
                                            request.m_recordIds.AppendValue(t.id);
                                            o.Ask(c, request);
                                        },
                                        {kDefect}};
    // 122: the XML export of the selected record.
    probes[kAXTypeExportRecords] = {{kDefect, kUser, kCustomer, kConfig},
                                    [](TrackerClient& c, const Target& t, Outcome& o) {
                                        // The second pass switches the selection off but still
                                        // sends the id, so it asks for the whole table. The hidden
                                        // record must be left out of that export too.
                                        for (bool selected : {true, false}) {
                                            CAXRequestExportRecords request;
                                            request.m_tables.object = new CAdvDynamicArray();
                                            request.m_tables.object->AppendValue(t.kind);
                                            request.m_selectedOnly = selected ? 1 : 0;
                                            request.m_records.object = new CAdvDynamicArray();
                                            request.m_records.object->AppendValue(t.id);
                                            o.Ask(c, request);
                                        }
                                    },
                                    {kDefect, kUser, kCustomer, kConfig}};
    // 123: the defect's history deleted, by id and as every defect's.
    probes[kAXTypeDeleteDefectHistoryLog] = {{kDefect}, [](TrackerClient& c, const Target& t, Outcome& o) {
                                                 for (int16_t scope : {1, 3}) {
                                                     CAXRequestDeleteDefectHistoryLog request;
                                                     request.m_scope = scope;
                                                     request.m_defectIds.AppendValue(t.id);
                                                     o.Ask(c, request);
                                                 }
                                             }};
    // 162: release notes of the defect's events.
    probes[kAXTypeGenerateReleaseNotes] = {{kDefect},
                                           [](TrackerClient& c, const Target& t, Outcome& o) {
                                               for (uint8_t selected : {1, 0}) {
                                                   CAXRequestGenerateReleaseNotes request;
                                                   request.m_selectedOnly = selected;
                                                   request.m_recordIds.AppendValue(t.id);
                                                   o.Ask(c, request);
                                               }
                                           },
                                           {kDefect}};
    // 181, 182, 197: finds by summary, number and name.
    probes[kAXTypeFindTaskBySummary] = {{kTask}, [](TrackerClient& c, const Target&, Outcome& o) {
                                            CAXRequestFindTaskBySummary find;
                                            find.m_summary.Assign(Mark(kTask).c_str());
                                            o.Ask(c, find);
                                        }};
    probes[kAXTypeFindDefectBySummaryOrID] = {
        {kDefect},
        [](TrackerClient& c, const Target& t, Outcome& o) {
            for (bool byNumber : {true, false}) {
                CAXRequestFindDefectBySummaryOrID find;
                // The number is tried first. In the second pass it is 0, so the summary has to
                // find the defect.
                find.m_number = byNumber ? t.made->hiddenNumber : 0;
                find.m_summary.Assign(("Hidden defect " + Mark(kDefect)).c_str());
                // Asks for the lock along with the defect, which is why the unlock stands inside
                // the loop: each of the two finds may take it.
                find.m_lock = 1;
                std::unique_ptr<CAXRequestResponse> answer;
                if (auto* found = o.Ask<CAXRequestFindDefectBySummaryOrIDResp>(c, find, answer))
                    if (found->m_defect.object != nullptr)
                        o.ids.push_back(found->m_defect.object->m_recordId);
                CAXRequestUnlockItemToTrack unlock;
                unlock.m_kind = kDefect;
                unlock.m_recordId = t.id;
                c.Ask(unlock);
            }
        },
        {kDefect}};
    probes[kAXTypeFindCustomer] = {{kUser, kCustomer},
                                   [](TrackerClient& c, const Target& t, Outcome& o) {
                                       CAXReqFindCustomer find;
                                       // The fill gave the user the last name "Target" and the
                                       // customer "Customer". Both include flags are set, so what
                                       // keeps a person out of the answer is the viewer's rights
                                       // and not the search.
                                       find.m_lastName.Assign(t.kind == kUser ? "Target" : "Customer");
                                       find.m_includeUsers = 1;
                                       find.m_includeCustomers = 1;
                                       o.Ask(c, find);
                                   },
                                   {kUser, kCustomer}};
    // 195 and 196: a list report of the defects run, its page fetched.
    probes[kAXTypeRunReportHTMLFiles] = {
        {kDefect},
        [](TrackerClient& c, const Target&, Outcome& o) {
            // The report is built in the request and is not a stored one, so no stored report's
            // rights come into play. Its single column is field 2, the summary, which holds the
            // mark for the hidden defect.
            auto* report = new CListReport();
            report->m_recordType = kReportRecordDefect;
            report->m_columns.AppendValue(2);
            report->m_styleSheet.m_name.Assign("all.xslt");
            report->m_styleSheet.m_reportType = kReportTypeList;
            report->m_styleSheet.m_scope = kStyleScopeLocal;
            auto* data = new CAXItemListReportData();
            data->SetReport(report, true);
            // The style sheet writes out the text of the whole document it is given. Whatever
            // defect data reaches the page therefore ends up in it, and nothing can hide behind a
            // layout that leaves it out.
            data->m_reportText.Assign(
                "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                "<xsl:template match=\"/\"><p><xsl:value-of "
                "select=\".\"/></p></xsl:template></xsl:stylesheet>");
            CAXRequestRunReportHTMLFiles run;
            run.m_data.object = data;
            run.m_graphicAddress.Assign("CLIENT/");
            std::unique_ptr<CAXRequestResponse> answer;
            auto* ran = o.Ask<CAXRequestRunReportHTMLFilesResp>(c, run, answer);
            // The run answers with the paths of its pages, and their text arrives with these
            // fetches. Take appends each fetched file, so the mark is looked for in the pages as
            // well.
            for (int32_t i = 1; ran != nullptr && i <= ran->m_htmlFiles.GetCount(); ++i) {
                CAXRequestReportResultFile fetch;
                fetch.m_serverPath.Assign(ran->m_htmlFiles.GetAt(i)->GetCString());
                fetch.m_fileName.Assign("C:/client/");
                o.Ask(c, fetch);
            }
        },
        {kDefect}};
    // The run above already sends request 196 for its pages, so the same probe stands for both
    // types. This copy must stay below the assignment it reads from, or an empty probe would be
    // stored.
    probes[kAXTypeReportResultFile] = probes[kAXTypeRunReportHTMLFiles];
    // 201: a bulk change of the defect.
    probes[kAXTypeSaveEditBulkFieldChanges] = {{kDefect}, [](TrackerClient& c, const Target& t, Outcome& o) {
                                                   auto change = std::make_unique<CBulkFieldChange>();
                                                   change->m_defectIds.AppendValue(t.id);
                                                   change->m_general->m_text = " [changed by the sender]";
                                                   // The text is added to what the defect holds. A
                                                   // change that got through would show in the stored
                                                   // bytes, which is why no id or text is taken from
                                                   // the answer here.
                                                   change->m_general->m_append = 1;
                                                   CAXRequestSaveEditBulkFieldChanges save;
                                                   save.m_change.object = change.release();
                                                   // The request becomes the owner of the change
                                                   // released from the unique_ptr, and the flag tells
                                                   // it so.
                                                   save.m_change.owns = 1;
                                                   o.Ask(c, save);
                                               }};
    // 208 and 209: the person promoted to a global user.
    probes[kAXTypeLoadEditPromoteUser] = {{kUser, kCustomer},
                                          [](TrackerClient& c, const Target& t, Outcome& o) {
                                              CAXRequestLoadEditPromoteUser load;
                                              load.m_userId = t.id;
                                              load.m_recordKind = t.kind;
                                              o.Ask(c, load);
                                          },
                                          {kUser, kCustomer}};
    probes[kAXTypePromoteUser] = {{kUser, kCustomer}, [](TrackerClient& c, const Target& t, Outcome& o) {
                                      CAXRequestPromoteUser promote;
                                      promote.m_userId = t.id;
                                      // The two kinds ask for different login names, so neither
                                      // can be turned down simply because the other has taken the
                                      // name.
                                      promote.m_loginName.Assign(t.kind == kUser ? "promoted" : "promotedc");
                                      o.Ask(c, promote);
                                  }};
    // 243 and 244: the person's own notification rules, for editing and saved.
    probes[kAXTypeGetNotifyRulesManagerForEdit] = {{kUser, kCustomer},
                                                   [](TrackerClient& c, const Target& t, Outcome& o) {
                                                       CAXReqGetNotifyRulesManagerForEdit edit;
                                                       edit.m_lockId = t.id;
                                                       o.Ask(c, edit);
                                                       // Must be read here, because the next request
                                                       // replaces the status with its own.
                                                       o.acted = o.status == 0;
                                                       CAXReqEndEditOfNotifyRulesManager end;
                                                       end.m_lockId = t.id;
                                                       // Sent even if the edit was refused. It hands in a
                                                       // new, empty set of rules owned by the target
                                                       // person, so accepting it would write to somebody
                                                       // the viewer may not see.
                                                       end.m_save = 1;
                                                       end.m_manager.object = new CNotifyRulesManager();
                                                       end.m_manager.object->m_ownerId = t.id;
                                                       end.m_manager.owns = 1;
                                                       o.Ask(c, end);
                                                   },
                                                   {kUser, kCustomer}};
    probes[kAXTypeEndEditOfNotifyRulesManager] = probes[kAXTypeGetNotifyRulesManagerForEdit];
    // 174, 175, 1025: the source-control server logged on as the sender: the
    // defects assigned to the administrator, a file linked to the defect, a
    // detail report of the record.
    auto scm = [](const Target& t) {
        // Opens a second connection with the viewer's own login, as another kind of client. The
        // probes capture this lambda by value, because they run after Probes has returned. The
        // client passed to them by the main loop is not used.
        auto client = std::make_unique<TrackerClient>(t.port);
        EXPECT_EQ(both_servers::LogOnSourceControl(*client, t.databaseId, t.login, t.password), 0);
        return client;
    };
    probes[kAXTypeServerFetchLimitedDefectDataByAssignment] = {
        {kDefect},
        [scm](TrackerClient&, const Target& t, Outcome& o) {
            auto client = scm(t);
            CAXRequestServerFetchLimitedDefectDataByAssignment fetch;
            // The name is the administrator's login, and the hidden defect is assigned to him. The
            // answer lists record ids, so those are what the outcome collects.
            fetch.m_userName.Assign("jdoe");
            std::unique_ptr<CAXRequestResponse> answer;
            if (auto* found =
                    o.Ask<CAXRequestServerFetchLimitedDefectDataByAssignmentResp>(*client, fetch, answer))
                o.ids.insert(o.ids.end(), found->m_recordIds.begin(), found->m_recordIds.end());
        },
        {kDefect}};
    probes[kAXTypeServerAttachSCMFileToDefectActions] = {
        {kDefect}, [scm](TrackerClient&, const Target& t, Outcome& o) {
            auto client = scm(t);
            CAXRequestServerAttachSCMFileToDefectActions attach;
            auto* item = new CAttachSCMFileToDefect();
            item->m_filePath.Assign("src/changed.c");
            item->m_version = 2;
            // Links a file to the hidden defect. A link that was accepted would change the stored
            // defect, which the comparison after the probe notices.
            item->m_defectIds.AppendValue(t.id);
            attach.m_references.AppendIfNotNull(item);
            o.Ask(*client, attach);
        }};
    probes[kAXTypeServerDetailReport] = {{kDefect, kUser, kCustomer, kGroup, kConfig},
                                         [scm](TrackerClient&, const Target& t, Outcome& o) {
                                             auto client = scm(t);
                                             CAXRequestServerDetailReport report;
                                             // The kind travels in m_value. Five kinds are aimed
                                             // at, but the administrator's control is for the
                                             // defect alone.
                                             report.m_value = t.kind;
                                             report.m_recordIds.AppendValue(t.id);
                                             o.Ask(*client, report);
                                         },
                                         {kDefect}};
    return probes;
}

// Every other request type the server reads, with why it reads and writes no
// record for a session.
std::map<uint16_t, const char*> Unaimed() {
    // The test compares the keys and does not read the texts, which are there for whoever changes
    // the table. The reasons are string literals, so the pointers in the returned map stay valid.
    const char* connection = "the connection, the log-on and the session itself";
    const char* labels =
        "the label context: the names the client's pop-ups list, and the session's own rights";
    const char* configuration =
        "a project configuration object (options, value lists, custom fields, labels, "
        "field relationships, required fields, mail templates, workflow, rules), no record";
    const char* settings = "the session's own list and window settings";
    const char* own = "the session's own person record only (preferences, password)";
    // This reason leans on the load probes: it holds as long as the loads that fill the slot are
    // themselves aimed at a hidden record. Moving such a load into this table would take the
    // ground from under these entries.
    const char* slot =
        "acts on the editing slot (or the pending event), which holds only a record a load through "
        "the check put there (the loads are aimed at)";
    const char* adds = "adds new records (or a new archive file), reading none";
    const char* filter =
        "sets the session's defect filter; the list it then builds is request 7's (aimed at)";
    const char* directory = "the directory's global users, no record of the project";
    const char* run =
        "runs a stored report by its run rights and its kind's view right; the defects of a run pass "
        "the check in the run (aimed at through 195)";
    const char* ids = "answers which of the client's own report ids use fields hidden from it";
    const char* soap = "served to SOAP sessions alone: request 7's list (aimed at)";
    // Holds just as long as the server does not handle the type. Once it gets a handler, the entry
    // needs another reason or a probe.
    const char* none = "no handler (answered as unhandled)";
    const char* mail = "mails the sender's own text to users it names";
    const char* number = "the project's next defect number";
    const char* locks = "gives back a lock the session holds";
    return {
        {1, connection},
        {2, connection},
        {3, connection},
        {4, connection},
        {5, connection},
        {55, labels},
        {56, labels},
        {93, connection},
        {94, connection},
        {121, connection},
        {179, labels},
        {180, connection},
        {262, own},
        {263, connection},
        {1024, connection},
        {56797, connection},
        {6, none},
        {59, configuration},
        {60, configuration},
        {65, configuration},
        {66, configuration},
        {69, configuration},
        {70, configuration},
        {96, configuration},
        {97, configuration},
        {99, configuration},
        {100, configuration},
        {125, configuration},
        {127, configuration},
        {128, configuration},
        {129, configuration},
        {130, configuration},
        {131, configuration},
        {132, configuration},
        {133, configuration},
        {134, configuration},
        {135, configuration},
        {136, configuration},
        {137, configuration},
        {138, configuration},
        {139, configuration},
        {140, configuration},
        {141, configuration},
        {142, configuration},
        {143, configuration},
        {151, configuration},
        {152, configuration},
        {153, configuration},
        {154, configuration},
        {155, configuration},
        {156, configuration},
        {157, configuration},
        {158, configuration},
        {159, configuration},
        {161, configuration},
        {163, configuration},
        {164, configuration},
        {165, configuration},
        {166, configuration},
        {167, configuration},
        {168, configuration},
        {169, configuration},
        {170, configuration},
        {171, configuration},
        {172, configuration},
        {173, configuration},
        {176, configuration},
        {177, configuration},
        {178, configuration},
        {203, configuration},
        {204, configuration},
        {205, configuration},
        {206, configuration},
        {207, configuration},
        {215, configuration},
        {216, configuration},
        {221, configuration},
        {222, configuration},
        {223, configuration},
        {225, configuration},
        {226, configuration},
        {228, configuration},
        {229, configuration},
        {232, configuration},
        {233, configuration},
        {234, configuration},
        {236, configuration},
        {238, configuration},
        {239, configuration},
        {240, configuration},
        {241, configuration},
        {249, configuration},
        {251, configuration},
        {252, configuration},
        {253, configuration},
        {255, configuration},
        {257, configuration},
        {258, configuration},
        {260, configuration},
        {19, settings},
        {21, settings},
        {22, settings},
        {23, settings},
        {57, settings},
        {58, settings},
        {124, settings},
        {149, settings},
        {35, own},
        {36, own},
        {259, own},
        {10, slot},
        {13, slot},
        {16, slot},
        {24, slot},
        {25, slot},
        {28, slot},
        {30, slot},
        {40, slot},
        {41, slot},
        {50, slot},
        {51, slot},
        {52, slot},
        {111, slot},
        {112, slot},
        {113, slot},
        {114, slot},
        {116, slot},
        {117, slot},
        {199, slot},
        {200, slot},
        {202, slot},
        {245, slot},
        {246, slot},
        {247, slot},
        {248, slot},
        {48, adds},
        {49, adds},
        {53, adds},
        {102, adds},
        {103, adds},
        {104, adds},
        {105, adds},
        {120, adds},
        {214, adds},
        {1026, adds},
        {20, filter},
        {115, filter},
        {118, filter},
        {210, directory},
        {213, directory},
        {42, run},
        {71, run},
        {198, run},
        {160, ids},
        {183, soap},
        {95, mail},
        {46, number},
        {67, locks},
    };
}

// Each test starts with freshly filled servers, so what one test changes does not reach the other.
// The probes within the main test do share one project, one after the other.
class RecordVisibilityRoadTest : public both_servers::BothServersTest {
protected:
    void SetUp() override {
        both_servers::BothServersTest::SetUp();
        TwoServersSetup setup;
        // The administrator administers global users too (directory right 1).
        setup.loginDenied = "2";
        // The viewers exist twice, as log-ons here and as project users in FillProject. Both come
        // from Viewers(), which keeps the names the same.
        for (const Viewer& viewer : Viewers()) {
            setup.otherUsers.push_back(viewer.login);
            setup.otherUsersDenied[viewer.login] = "2";
        }
        setup.otherUsers.push_back(kBlind);
        // Runs inside StartServers, so made_ is filled by the time a test body logs its first
        // client on. A failed fill is reported here and also handed back to the start-up.
        setup.fillProject = [this](const std::string& folder) {
            projectFolder_ = folder;
            const bool ok = FillProject(folder, made_);
            EXPECT_TRUE(ok) << "the project could not be filled";
            return ok;
        };
        StartServers(setup);
        made_.users["jdoe"] = made_.admin;
    }
    // The administrator's password is kept apart from those of the other users, hence the choice
    // by login.
    std::unique_ptr<TrackerClient> As(const std::string& login) {
        return login == servers_->Login() ? LogOn(login, servers_->Password())
                                          : LogOn(login, servers_->PasswordOf(login));
    }
    // The record as the administrator reads it, byte for byte; "none" when it is gone.
    static std::string StoredBytes(TrackerClient& admin, int32_t kind, int32_t id) {
        // Read without asking for the lock, so that this check leaves no trace on the record. A
        // deleted record gives "none", which differs from the bytes read before the probe and so
        // fails the comparison.
        CAXRequestGetItemToTrack read;
        Aim(read, kind, id, false);
        auto answer = admin.Ask(read);
        auto* item = dynamic_cast<CAXRequestGetItemToTrackResp*>(answer.get());
        if (item == nullptr || item->GetStatus() != 0 || item->m_record.object == nullptr) return "none";
        CAXReqBuffer bytes;
        item->m_record.object->WriteToBuffer(bytes);
        return std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetLength());
    }
    // The number of stored records of the kind.
    static int32_t Count(TrackerClient& admin, int32_t kind) {
        // No ids are given, so the answer covers the whole kind. A failed request gives -1, which
        // cannot be mistaken for an empty kind.
        CAXRequestGetItemToTrackList request;
        request.m_kind = kind;
        auto answer = admin.Ask(request);
        auto* list = dynamic_cast<CAXRequestGetItemToTrackListResp*>(answer.get());
        return list != nullptr && list->m_list.object != nullptr ? list->m_list.object->GetCount() : -1;
    }
    // Whether another session holds the record's lock (the administrator's try lets it go again).
    static bool LockedByOther(TrackerClient& admin, int32_t kind, int32_t id) {
        CAXRequestGetItemToTrack lock;
        Aim(lock, kind, id, true);
        auto answer = admin.Ask(lock);
        auto* item = dynamic_cast<CAXRequestGetItemToTrackResp*>(answer.get());
        // A lock object in the answer means that somebody else holds the record. The unlock below
        // is sent in either case, because a try that succeeded has just taken the lock for the
        // administrator.
        const bool held = item != nullptr && item->m_lock.object != nullptr;
        CAXRequestUnlockItemToTrack unlock;
        unlock.m_kind = kind;
        unlock.m_recordId = id;
        admin.Ask(unlock);
        return held;
    }
    Target TargetOf(int32_t kind, TrackerClient& admin, const std::string& login) {
        // The values follow the order of Target's fields, so a field added in the middle there has
        // to be added here in the same place. The login and password are used by the probes that
        // open their own connection.
        Target t{kind,
                 made_.hidden.at(kind),
                 0,
                 &made_,
                 &admin,
                 servers_->ServerPort(),
                 servers_->ProjectId(),
                 login,
                 login == servers_->Login() ? servers_->Password() : servers_->PasswordOf(login)};
        return t;
    }

    Made made_;
};

// Whether the outcome shows the target: its mark, its id, or the act on it.
bool Shows(const Outcome& o, const Target& t) {
    // One sign is enough. The mark belongs to the target's kind and not to a single record, so
    // other test records must not carry it, or they would be taken for the hidden one.
    return o.acted || o.seen.find(Mark(t.kind)) != std::string::npos ||
           std::find(o.ids.begin(), o.ids.end(), t.id) != o.ids.end();
}

TEST_F(RecordVisibilityRoadTest, EveryRequestThatReadsOrWritesARecordPassesTheOneCheck) {
    const std::map<uint16_t, Probe> probes = Probes();
    const std::map<uint16_t, const char*> unaimed = Unaimed();
    // Every request type of the server's factory is aimed at a record or
    // named with its reason, and none both.
    ASSERT_TRUE(RegisterAllMessages());
    // The factory's index is the measure of completeness, which is why registration is asserted
    // first: an incomplete index would let missing types slip through. Entries without a request
    // class are answers and the like, and are left out.
    std::set<uint16_t> types;
    size_t count = 0;
    const AXMessageIndexEntry* index = GetMessageIndex(count);
    for (size_t i = 0; i < count; ++i)
        if (index[i].HasRequestClass()) types.insert(index[i].typeId);
    // Types that the administration program has for itself need neither a probe nor a reason. One
    // that is listed in either table is still held to the rule of exactly one.
    std::set<uint16_t> admin;
    for (const AXOwnMessageClasses& own : AdminMessageClasses())
        if (own.request != nullptr) admin.insert(own.typeId);
    for (uint16_t type : types) {
        if (admin.count(type) != 0 && probes.count(type) == 0 && unaimed.count(type) == 0) continue;
        // The two counts add up to 0 for a type that was forgotten, to 2 for one both aimed at and
        // named, and to 1 when the tables agree with the factory.
        EXPECT_EQ(probes.count(type) + unaimed.count(type), 1u)
            << "request type " << type << " is "
            << (probes.count(type) != 0 ? "aimed at and named" : "neither aimed at nor named");
    }
    // The other direction: a reason given for a number that is no longer a request type fails, so
    // the table cannot keep dead entries.
    for (const auto& [type, reason] : unaimed)
        EXPECT_EQ(types.count(type), 1u) << type << " is no request type";

    // One administrator's session serves the whole test. It reads the state before and after each
    // probe, makes the change for probe 68 and sends the controls.
    auto administrator = As(servers_->Login());
    // The viewers see their own side: "mine" and "forced" the visible
    // defect, each the kinds it holds the view right of.
    for (const char* login : {"mine", "forced"}) {
        // Needed so that the probes mean something. If these two users saw no defects at all, the
        // hidden one would stay hidden for the wrong reason. The set must hold exactly the visible
        // defect, neither more nor less.
        auto client = As(login);
        EXPECT_NE(both_servers::FetchRecord<CDefect>(*client, kDefect, made_.visible, false), nullptr)
            << login;
        EXPECT_EQ(both_servers::DefectIdSet(*client), std::set<int32_t>{made_.visible}) << login;
    }

    // Remembers by request type which kinds the administrator has already been sent for. Three
    // viewers are aimed at the defect, but its control runs once per type.
    std::map<uint16_t, std::set<int32_t>> controlled;
    for (const Viewer& viewer : Viewers()) {
        // The viewer keeps one session through its probes, so what a probe leaves in it, such as a
        // filter, a selection or an open edit, meets the next one. That is why the probes clean up
        // after themselves.
        auto client = As(viewer.login);
        const Target t = TargetOf(viewer.kind, *administrator, viewer.login);
        for (const auto& [type, probe] : probes) {
            if (probe.kinds.count(viewer.kind) == 0) continue;
            SCOPED_TRACE(std::string(viewer.login) + " sends " + std::to_string(type));
            // Read anew for each probe and not once per viewer, because the controls and probe 68
            // have the administrator write to the record in between.
            const std::string before = StoredBytes(*administrator, t.kind, t.id);
            const int32_t records = Count(*administrator, t.kind);
            Outcome outcome;
            probe.run(*client, t, outcome);
            EXPECT_FALSE(Shows(outcome, t)) << "status " << outcome.status;
            // Probe 68 is the one that skips this comparison, since its own save may change the
            // stored bytes. Its count and lock are still checked.
            if (!probe.changesRecord)
                EXPECT_EQ(StoredBytes(*administrator, t.kind, t.id), before) << "stored";
            EXPECT_EQ(Count(*administrator, t.kind), records) << "records of the kind";
            // Checked last, because the try itself takes and gives back the lock. It covers
            // requests that are refused but keep the lock they asked for.
            EXPECT_FALSE(LockedByOther(*administrator, t.kind, t.id)) << "left locked";
            // The administrator's same read shows the record: the probe aims where it says.
            if (probe.control.count(viewer.kind) != 0 && controlled[type].insert(viewer.kind).second) {
                SCOPED_TRACE("the administrator's control");
                Outcome control;
                // Runs after the viewer's checks, so its effects cannot be blamed on the viewer.
                // The target is built with the administrator's login, which the source-control
                // probes need to log on as him; kind and id are the same as the viewer's.
                probe.run(*administrator, TargetOf(viewer.kind, *administrator, servers_->Login()), control);
                EXPECT_TRUE(Shows(control, t)) << "status " << control.status;
            }
        }
    }
}

// Field security is the record check's too: the text export's rows and the
// XML export leave out the defect fields the group hides, whatever columns
// and tables the request names.
TEST_F(RecordVisibilityRoadTest, TheExportsLeaveOutTheDefectFieldsTheGroupHides) {
    // Gives back the number of columns and the raw bytes of the answer. With no rows in the answer
    // the column count is -1, which matches neither expected value.
    auto rowsOf = [&](TrackerClient& client) {
        CAXRequestGetExportRecordList request;
        request.m_recordKind = kDefect;
        for (int32_t field : {1, kSummaryField, kDescriptionField}) request.m_columns.AppendValue(field);
        Outcome o;
        std::unique_ptr<CAXRequestResponse> answer;
        auto* rows = o.Ask<CAXRequestGetExportRecordListResp>(client, request, answer);
        EXPECT_TRUE(rows != nullptr && rows->m_records.object != nullptr) << client.StatusText();
        const int32_t columns = rows != nullptr && rows->m_records.object != nullptr
                                    ? rows->m_records.object->GetColumnCount()
                                    : -1;
        return std::make_pair(columns, o.seen);
    };
    auto xmlOf = [&](TrackerClient& client) { return both_servers::ExportDefects(client); };
    auto administrator = As(servers_->Login());
    // The administrator goes first to show that the text is there to be found. Without that, its
    // absence from the answer to "blind" could just as well mean that the export is broken.
    const auto [allColumns, allRows] = rowsOf(*administrator);
    EXPECT_EQ(allColumns, 3);
    EXPECT_NE(allRows.find("Visible defect"), std::string::npos);
    EXPECT_NE(xmlOf(*administrator).find("Visible defect"), std::string::npos);

    auto blind = As(kBlind);
    // Three columns are asked for and two of them are hidden, so one remains. The hidden columns
    // are expected to be gone from the rows, not sent with empty values.
    const auto [columns, rows] = rowsOf(*blind);
    EXPECT_EQ(columns, 1) << "the number alone";
    EXPECT_EQ(rows.find("Visible defect"), std::string::npos);
    const std::string xml = xmlOf(*blind);
    // An empty export would pass the next check as well. The defects must be there, and it is
    // their hidden text that must not.
    EXPECT_NE(xml.find("<defect"), std::string::npos) << "the defects are exported";
    EXPECT_EQ(xml.find("Visible defect"), std::string::npos) << xml.substr(0, 2000);
}

}  // namespace record_visibility_road
