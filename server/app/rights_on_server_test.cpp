// Rights on both real programs, the way a hostile client tries them: project
// users with a few rights send the requests their desktop client would never
// send (saves of users with directory rights, passwords and login names of
// their choosing, imports into the administrators' group, other users'
// private filters and reports, archive files by name) and read what the
// answers carry. The server decides from the stored records and the session's
// rights: a refused request stores nothing.
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/protocol/ax_backend_server.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "messages/admin/admin_messages.h"
#include "messages/ax_attachment_messages.h"
#include "messages/ax_defect_messages.h"
#include "messages/ax_import_export_messages.h"
#include "messages/ax_logon_messages.h"
#include "messages/ax_message_fields.h"
#include "messages/ax_people_messages.h"
#include "messages/ax_record_list_messages.h"
#include "messages/ax_report_messages.h"
#include "messages/ax_session_messages.h"
#include "messages/directory/ds_messages.h"
#include "model/attachment.h"
#include "model/defect.h"
#include "model/display_settings.h"
#include "model/filter.h"
#include "model/group.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/report.h"
#include "model/report_data.h"
#include "model/reported_by.h"
#include "model/test_config.h"
#include "model/user.h"
#include "server/app/both_servers_test_helpers.h"
#include "server/db/project/project_database.h"
#include "testing/temp_folder.h"
#include "testing/two_servers.h"

namespace {

using ax::testing::TrackerClient;
using ax::testing::TwoServersSetup;

constexpr const char* kArchiveName = "00000001.dat";
constexpr const char* kSccSecret = "scc-secret-of-jdoe";

// A project user of the test: a directory user too, in a group of its own
// that grants only these rights (and the desktop log-on, 112).
struct RightsTestUser {
    std::string login;
    std::set<int32_t> granted;
    // The directory rights the user is denied ("2": may administer global users).
    std::string denied = "1,2";
    // The group shows each user only the defects it reported.
    bool ownRecordsOnly = false;
};

// What the fill made, by name.
struct RightsTestRecords {
    std::map<std::string, int32_t> users;
    int32_t adminGroup = 0;
    int32_t privateFilter = 0;
    int32_t privateReport = 0;
    // The administrator's report shared with everyone.
    int32_t sharedReport = 0;
    // Each limited user's own private report, by login.
    std::map<std::string, int32_t> ownReports;
    int32_t defect = 0;
};

bool FillRightsProject(const std::string& folder, const std::vector<RightsTestUser>& limited,
                       RightsTestRecords& made) {
    CAmbrixDatabase db;
    int32_t status = 1;
    bool repair = false;
    if (!db.Initialize(folder.c_str(), &status, true) || !db.OpenDatabaseTables(&repair)) return false;
    bool ok = true;
    CUserList users;
    ok = db.ReadAllUsersIntoUserList(&users, nullptr) && users.GetCount() > 0;
    CUser* admin = ok ? static_cast<CUser*>(users.GetItem(1)) : nullptr;
    if (ok) {
        made.users["jdoe"] = admin->m_recordId;
        made.adminGroup = admin->idUsrGroup;
        // The administrator's own source-control password.
        admin->GetDisplaySettings()->m_sccPassword.Assign(kSccSecret);
        ok = db.SaveUserRecord(admin, true) != -1;
    }
    // "victim": an administrator of the project, global, whose password the directory keeps.
    if (ok) {
        std::unique_ptr<CUser> victim(static_cast<CUser*>(admin->Clone()));
        victim->m_recordId = -1;
        victim->LoginName.Assign("victim");
        victim->FirstName.Assign("Victor");
        victim->LastName.Assign("Victim");
        victim->IsGlobal = 1;
        victim->CommDenied.Assign("1,2");
        victim->GetDisplaySettings()->m_recordId = -1;
        victim->GetDisplaySettings()->m_sccPassword.Empty();
        made.users["victim"] = db.SaveUserRecord(victim.get(), true);
        ok = made.users["victim"] > 0;
    }
    for (const RightsTestUser& who : limited) {
        if (!ok) break;
        CUserGroup group;
        group.Name.Assign(("Only " + who.login).c_str());
        auto* denied = new CAdvDynamicArray();
        for (int32_t right = 1; right <= 131; ++right)
            if (right != 112 && who.granted.count(right) == 0) denied->AppendValue(right);
        group.SetDeniedRights(denied);
        group.OnlyMyAdd = who.ownRecordsOnly ? 1 : 0;
        made.users[who.login] = both_servers::AddUserInGroup(db, group, who.login, "Limited", who.denied.c_str());
        ok = made.users[who.login] > 0;
    }
    // The administrator's private filter and report.
    if (ok) {
        CDefectFilter filter;
        filter.m_name.Assign("Admin's own filter");
        filter.m_owner = made.users["jdoe"];
        filter.m_accessStatus = 3;
        made.privateFilter = db.SaveFilterRecord(&filter);
        CListReport report;
        report.m_name.Assign("Admin's own report");
        report.m_owner = made.users["jdoe"];
        report.m_accessStatus = kReportPrivate;
        made.privateReport = db.SaveReportRecord(&report);
        ok = made.privateFilter > 0 && made.privateReport > 0;
    }
    // The administrator's shared report and each limited user's private one.
    if (ok) {
        CListReport report;
        report.m_name.Assign("Admin's shared report");
        report.m_title.Assign("Shared as stored");
        report.m_owner = made.users["jdoe"];
        report.m_accessStatus = kReportShared;
        report.m_columns.AppendValue(2);
        made.sharedReport = db.SaveReportRecord(&report);
        ok = made.sharedReport > 0;
        for (const RightsTestUser& who : limited) {
            if (!ok) break;
            CListReport own;
            own.m_name.Assign((who.login + "'s own report").c_str());
            own.m_title.Assign("Own as stored");
            own.m_owner = made.users[who.login];
            own.m_accessStatus = kReportPrivate;
            own.m_columns.AppendValue(2);
            made.ownReports[who.login] = db.SaveReportRecord(&own);
            ok = made.ownReports[who.login] > 0;
        }
    }
    // A defect found by the administrator with an archived attachment.
    if (ok) {
        std::filesystem::create_directories(folder + "Attach");
        std::ofstream(folder + "Attach/" + kArchiveName) << "the archived bytes";
        CDefect defect;
        defect.m_summary.Assign("A defect with an attachment");
        defect.m_enteredBy = made.users["jdoe"];
        auto* found = new CReportedByRecord();
        found->m_foundBy = made.users["jdoe"];
        auto* attachment = new CFileAttachment();
        attachment->m_archivedName.Assign(kArchiveName);
        attachment->SetPath(CAXString("notes.txt"));
        found->AddAttachment(attachment);
        defect.AddReportedBy(found, true);
        made.defect = ok ? db.SaveDefectRecord(&defect, true) : -1;
        ok = made.defect > 0;
    }
    db.CloseDatabaseTables();
    db.UnitializeDatabaseTables();
    return ok;
}

class RightsOnServerTest : public both_servers::BothServersTest {
protected:
    // Sample holds victim and the limited users; each login of otherProjectAdmins
    // is a directory user too, and an administrator of the second project "ProjB".
    void Start(std::vector<RightsTestUser> limited, const std::vector<std::string>& otherProjectAdmins = {}) {
        TwoServersSetup setup;
        setup.otherUsers = {"victim"};
        for (const RightsTestUser& who : limited) {
            setup.otherUsers.push_back(who.login);
            setup.otherUsersDenied[who.login] = who.denied;
        }
        for (const std::string& login : otherProjectAdmins)
            if (std::find(setup.otherUsers.begin(), setup.otherUsers.end(), login) == setup.otherUsers.end())
                setup.otherUsers.push_back(login);
        if (!otherProjectAdmins.empty()) setup.moreProjects = {"ProjB"};
        setup.fillProject = [this, limited, otherProjectAdmins](const std::string& folder) {
            if (folder.size() > 6 && folder.compare(folder.size() - 6, 6, "ProjB/") == 0) {
                std::string why;
                const bool ok = ax::testing::AddProjectUsers(folder, otherProjectAdmins, 0, &why);
                EXPECT_TRUE(ok) << why;
                return ok;
            }
            projectFolder_ = folder;
            const bool ok = FillRightsProject(folder, limited, made_);
            EXPECT_TRUE(ok) << "the project could not be filled";
            return ok;
        };
        StartServers(setup);
    }
    // The status of a log-on to the product server's administration (as
    // ambrix-admin makes it); then, when it succeeded, then runs with the
    // logged-on client.
    uint8_t ServerAdminLogOn(const std::string& login, const std::string& password,
                             const std::function<void(TrackerClient&)>& then = {}) {
        TrackerClient client(servers_->ServerPort());
        EXPECT_NE(client.Connect(4), nullptr);
        CAXRequestAdminLogon logon;
        logon.m_loginName.Assign(login.c_str());
        logon.m_password.Assign(password.c_str());
        auto answer = client.Ask(logon);
        const uint8_t status = answer ? answer->GetStatus() : 255;
        if (status != 0) return status;
        client.Connection().SetSessionId(answer->GetSessionId());
        if (then) then(client);
        CAXRequestAdminLogoff logoff;
        client.Ask(logoff);
        return status;
    }
    // The product server's administrators become these (through its local administrator).
    void SetServerAdministrators(const std::vector<std::string>& logins) {
        EXPECT_EQ(ServerAdminLogOn("", servers_->LocalAdminPassword(),
                                   [&](TrackerClient& local) {
                                       CAXRequestSaveCancelAdminUsers save;
                                       save.m_admins = std::make_unique<CNVUserList>();
                                       for (const std::string& login : logins) {
                                           auto* admin = new CNVUser();
                                           admin->LoginName.Assign(login.c_str());
                                           save.m_admins->Add(admin);
                                       }
                                       auto saved = local.Ask(save);
                                       EXPECT_TRUE(saved && saved->GetStatus() == 0);
                                   }),
                  0);
    }
    std::unique_ptr<TrackerClient> As(const std::string& login) {
        return login == servers_->Login() ? LogOn(login, servers_->Password())
                                          : LogOn(login, servers_->PasswordOf(login));
    }
    // The status of a project log-on with that password (the client logged off again).
    uint8_t ProjectLogOn(const std::string& login, const std::string& password,
                         const std::string& project = {}) {
        TrackerClient client(servers_->ServerPort());
        EXPECT_NE(client.Connect(), nullptr);
        auto answer = client.LogOn(project.empty() ? servers_->ProjectId() : servers_->ProjectIdOf(project),
                                   login, password);
        if (answer && answer->GetStatus() == 0) client.LogOff();
        return answer ? answer->GetStatus() : 255;
    }
    // The status of a log-on to the directory's own administration.
    uint8_t DirectoryAdminLogOn(const std::string& login, const std::string& password) {
        CAXBackendServer backend;
        backend.SetMessageFactory(&DirectoryMessageFactory());
        EXPECT_TRUE(backend.CreateSocket(true));
        EXPECT_TRUE(backend.Connect("127.0.0.1", servers_->DirectoryPort()));
        CAXRequestConnect connect;
        connect.SetClientKind(22);
        std::unique_ptr<CAXRequestResponse> answer;
        EXPECT_TRUE(backend.Transact(&connect, answer) && answer && answer->GetStatus() == 0);
        CDSRequestAdminLogon logon;
        logon.m_loginName.Assign(login.c_str());
        logon.m_password.Assign(password.c_str());
        answer.reset();
        backend.Transact(&logon, answer);
        return answer ? answer->GetStatus() : 255;
    }

    // What the directory keeps of a user, as a product server reads it there
    // (logged on with the communication password): the record's wire form
    // but for the last log-off, which every log-off of the tests moves.
    std::string DirectoryRecord(const std::string& login, CNVDateTime* passwordChanged = nullptr) {
        CAXBackendServer backend;
        backend.SetMessageFactory(&DirectoryMessageFactory());
        EXPECT_TRUE(backend.CreateSocket(true));
        EXPECT_TRUE(backend.Connect("127.0.0.1", servers_->DirectoryPort()));
        CAXRequestConnect connect;
        connect.SetClientKind(23);
        connect.SetSessionId(-1);
        std::unique_ptr<CAXRequestResponse> answer;
        EXPECT_TRUE(backend.Transact(&connect, answer) && answer && answer->GetStatus() == 0);
        CDSRequestServerLogon logon;
        logon.m_commPassword.Assign(servers_->CommunicationPassword().c_str());
        answer.reset();
        EXPECT_TRUE(backend.Transact(&logon, answer) && answer && answer->GetStatus() == 0)
            << "the directory takes the communication password";
        if (answer) backend.SetSessionId(answer->GetSessionId());
        CDSRequestGetUserList list;
        answer.reset();
        EXPECT_TRUE(backend.Transact(&list, answer));
        auto* users = dynamic_cast<CDSRequestGetUserListResp*>(answer.get());
        const CNVUserList* all = users != nullptr ? users->m_users.Get() : nullptr;
        const CNVUser* user = all != nullptr ? all->FindByLoginName(CAXString(login.c_str())) : nullptr;
        if (user == nullptr) return "none";
        if (passwordChanged != nullptr) *passwordChanged = user->dtPwdChg;
        std::unique_ptr<CNVUser> copy(static_cast<CNVUser*>(user->Clone()));
        copy->dateLogout.Clear();
        copy->GetPhoneNumbers().DeleteAll();
        copy->GetEmails().DeleteAll();
        CAXReqBuffer bytes;
        copy->WriteToBuffer(bytes);
        std::string record(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetLength());
        // The phone numbers and addresses by what they hold (a project's
        // record brings its empty slots along, which hold nothing).
        for (int32_t i = 1; i <= user->GetPhoneNumbers().GetCount(); ++i)
            if (const CPhoneNumber* phone = user->GetPhoneNumbers().GetAt(i); !phone->Number.IsEmpty())
                record += "|phone " + std::to_string(phone->TypeID) + " " + phone->Number.GetCString();
        for (int32_t i = 1; i <= user->GetEmails().GetCount(); ++i)
            if (const CEmail* email = user->GetEmails().GetAt(i); !email->Address.IsEmpty())
                record += "|mail " + std::to_string(email->TypeID) + " " + email->Address.GetCString();
        return record;
    }
    static std::unique_ptr<CAXRequestGetItemToTrackResp> Fetch(TrackerClient& client, int32_t kind, int32_t id,
                                                               bool lock) {
        return both_servers::FetchItem(client, kind, id, lock);
    }
    template <class T>
    static std::unique_ptr<T> FetchRecord(TrackerClient& client, int32_t kind, int32_t id) {
        return both_servers::FetchRecord<T>(client, kind, id, true);
    }
    static uint8_t Save(TrackerClient& client, int32_t kind, CItemToTrack& record, std::string* text = nullptr) {
        CAXRequestSaveItemToTrack request;
        request.m_kind = kind;
        request.m_record.Point(&record);
        auto answer = client.Ask(request);
        if (text != nullptr && answer) *text = ax::testing::Str(answer->GetText());
        return answer ? answer->GetStatus() : 255;
    }
    // The ids of the records of a kind the client gets whole (request 64).
    static std::set<int32_t> WholeList(TrackerClient& client, int32_t kind) {
        CAXRequestGetItemToTrackList request;
        request.m_kind = kind;
        auto answer = client.Ask(request);
        std::set<int32_t> ids;
        auto* list = dynamic_cast<CAXRequestGetItemToTrackListResp*>(answer.get());
        for (int32_t i = 1; list != nullptr && list->m_list.object && i <= list->m_list.object->GetCount(); ++i)
            ids.insert(list->m_list.object->GetItem(i)->GetRecordId());
        return ids;
    }
    // Whether the project knows a person of that login (as its administrator sees the users).
    bool ProjectHasLogin(const std::string& login) {
        auto admin = As(servers_->Login());
        CAXRequestGetItemToTrackList request;
        request.m_kind = kRecordKindUser;
        auto answer = admin->Ask(request);
        auto* list = dynamic_cast<CAXRequestGetItemToTrackListResp*>(answer.get());
        for (int32_t i = 1; list != nullptr && list->m_list.object && i <= list->m_list.object->GetCount(); ++i)
            if (static_cast<CUser*>(list->m_list.object->GetItem(i))->LoginName.CompareText(login.c_str()) == 0)
                return true;
        return false;
    }
    static std::unique_ptr<CUser> NewGlobalUser(const char* login, const char* password, int32_t group) {
        auto user = std::make_unique<CUser>();
        user->FirstName.Assign(login);
        user->LastName.Assign("New");
        user->LoginName.Assign(login);
        user->Password.Assign(password);
        user->IsGlobal = 1;
        user->idUsrGroup = group;
        return user;
    }

    RightsTestRecords made_;
};

TEST_F(RightsOnServerTest, UserSavesGiveNoDirectoryRightsAndSetNoPasswordWithoutTheirRights) {
    // "adder" may add users and administer global users (directory right 1),
    // with logins and groups; "editor" may view and edit users, nothing more.
    Start({{"adder", {5, 6, 7, 38, 122}, "2"}, {"editor", {6, 7}}});
    auto adder = As("adder");

    // A new global user who would administer the directory.
    auto intruder = NewGlobalUser("intruder", "Intrude#2026", made_.adminGroup);
    intruder->CommDenied.Empty();
    EXPECT_EQ(Save(*adder, kRecordKindUser, *intruder), 5);
    EXPECT_FALSE(ProjectHasLogin("intruder"));
    EXPECT_EQ(DirectoryAdminLogOn("intruder", "Intrude#2026"), 3) << "the directory never heard of it";
    // The same user without directory rights is the adder's to make.
    auto newcomer = NewGlobalUser("newcomer", "Newcomer#2026", made_.adminGroup);
    EXPECT_EQ(Save(*adder, kRecordKindUser, *newcomer), 0);
    EXPECT_EQ(ProjectLogOn("newcomer", "Newcomer#2026"), 0);
    EXPECT_EQ(DirectoryAdminLogOn("newcomer", "Newcomer#2026"), 135);
    // A person of the project's own has no password anywhere (only the
    // directory keeps them, and it never hears of this one): one given is
    // refused, saying why; without it the person is added, and cannot log on.
    auto local = NewGlobalUser("lou", "Lou#2026x", made_.adminGroup);
    local->IsGlobal = 0;
    std::string why;
    EXPECT_EQ(Save(*adder, kRecordKindUser, *local, &why), 23);
    EXPECT_EQ(why, "A password is kept only for a global user or customer. Leave the password of this local record "
                   "empty, or promote it to a global one first.");
    EXPECT_FALSE(ProjectHasLogin("lou"));
    local->Password.Empty();
    EXPECT_EQ(Save(*adder, kRecordKindUser, *local), 0);
    EXPECT_TRUE(ProjectHasLogin("lou"));
    EXPECT_NE(ProjectLogOn("lou", "Lou#2026x"), 0);
    EXPECT_NE(ProjectLogOn("lou", ""), 0);

    // The editor gives the project's administrator "victim" a password of its own choosing.
    auto editor = As("editor");
    auto victim = FetchRecord<CUser>(*editor, kRecordKindUser, made_.users["victim"]);
    ASSERT_NE(victim, nullptr) << editor->StatusText();
    victim->Password.Assign("Chosen#2026x");
    EXPECT_EQ(Save(*editor, kRecordKindUser, *victim), 5);
    EXPECT_NE(ProjectLogOn("victim", "Chosen#2026x"), 0);
    EXPECT_EQ(ProjectLogOn("victim", servers_->PasswordOf("victim")), 0);

    // Nor its own password, without the old one (that is what 262 is for).
    auto self = FetchRecord<CUser>(*editor, kRecordKindUser, made_.users["editor"]);
    ASSERT_NE(self, nullptr) << editor->StatusText();
    self->Password.Assign("Mine#2026x");
    EXPECT_EQ(Save(*editor, kRecordKindUser, *self), 5);
    EXPECT_NE(ProjectLogOn("editor", "Mine#2026x"), 0);

    // The adder renames victim's login to the directory's own Administrator,
    // with a password: refused as a login that names another user.
    auto renamed = FetchRecord<CUser>(*adder, kRecordKindUser, made_.users["victim"]);
    ASSERT_NE(renamed, nullptr) << adder->StatusText();
    renamed->LoginName.Assign("Administrator");
    renamed->Password.Assign("Taken#2026x");
    std::string text;
    EXPECT_EQ(Save(*adder, kRecordKindUser, *renamed, &text), 23);
    EXPECT_EQ(text, "The specified username is already in use by another user or customer.  Please enter a unique "
                    "username.");
    EXPECT_EQ(DirectoryAdminLogOn("Administrator", "Taken#2026x"), 4);
    EXPECT_EQ(DirectoryAdminLogOn("Administrator", ""), 0) << "the directory's own password still holds";
    EXPECT_EQ(ProjectLogOn("victim", servers_->PasswordOf("victim")), 0);
}

TEST_F(RightsOnServerTest, AnImportGivesNoGroupOrLogInItsImporterCouldNotGiveByHand) {
    Start({{"importer", {106}}});
    auto importer = As("importer");
    CAXRequestImportXMLFile request;
    request.SetLocalPath(Put("import.xml",
                             "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\"?>\r\n"
                             "<!DOCTYPE AmbrixData SYSTEM \"AmbrixData.dtd\">\r\n<AmbrixData><user>"
                             "<full-name><last-name>Mole</last-name><first-name>Max</first-name></full-name>"
                             "<login-name>mole</login-name>"
                             "<password>Mole#2026x</password><user-group-name>Administration</user-group-name>"
                             "<global-user value=\"yes\"/></user></AmbrixData>\r\n")
                             .c_str());
    request.SetFileName("import.xml");
    auto answer = importer->Ask(request);
    ASSERT_NE(answer, nullptr) << importer->StatusText();
    const std::string text = ax::testing::Str(answer->GetText());
    EXPECT_NE(text.find("could not be imported"), std::string::npos) << text;
    EXPECT_NE(text.find("security rights"), std::string::npos) << text;
    EXPECT_NE(ProjectLogOn("mole", "Mole#2026x"), 0);
    EXPECT_FALSE(ProjectHasLogin("mole"));
    EXPECT_EQ(DirectoryAdminLogOn("mole", "Mole#2026x"), 3);
}

TEST_F(RightsOnServerTest, AnotherUsersPrivateFilterAndReportAreNeitherSentNorLockedNorSaved) {
    Start({{"fay", {18, 22, 83, 84, 88, 89, 91}}});
    auto fay = As("fay");
    const int32_t fayId = made_.users["fay"];
    struct Case {
        int32_t kind;
        int32_t id;
    };
    for (const Case& c : {Case{kRecordKindDefectFilter, made_.privateFilter}, Case{kRecordKindReport, made_.privateReport}}) {
        SCOPED_TRACE(c.kind);
        for (bool lock : {false, true}) {
            auto answer = Fetch(*fay, c.kind, c.id, lock);
            ASSERT_NE(answer, nullptr);
            EXPECT_EQ(answer->GetStatus(), 5);
            EXPECT_EQ(answer->m_record.object, nullptr);
        }
        EXPECT_EQ(WholeList(*fay, c.kind).count(c.id), 0u);
        if (c.kind == kRecordKindReport) {
            CAXRequestGetReportData data;
            data.m_reportId = c.id;
            auto answer = fay->Ask(data);
            ASSERT_NE(answer, nullptr);
            EXPECT_EQ(answer->GetStatus(), 5) << "nor its data for a run";
        }
        // The administrator still holds no lock of fay's, and has the record to copy.
        auto admin = As(servers_->Login());
        auto theirs = Fetch(*admin, c.kind, c.id, true);
        ASSERT_TRUE(theirs && theirs->GetStatus() == 0 && theirs->m_record.object != nullptr);
        EXPECT_EQ(theirs->m_lock.object, nullptr) << "fay never locked it";
        std::unique_ptr<CItemToTrack> copy(theirs->m_record.object->Clone());
        CAXRequestUnlockItemToTrack unlock;
        unlock.m_kind = c.kind;
        unlock.m_recordId = c.id;
        admin->Ask(unlock);
        // Saved with fay's own id as its owner.
        if (auto* filter = dynamic_cast<CFilterBase*>(copy.get())) {
            filter->m_owner = fayId;
            filter->m_name.Assign("Taken over");
        } else {
            auto* report = static_cast<CReport*>(copy.get());
            report->m_owner = fayId;
            report->m_name.Assign("Taken over");
        }
        EXPECT_EQ(Save(*fay, c.kind, *copy), 5);
        auto after = Fetch(*admin, c.kind, c.id, false);
        ASSERT_TRUE(after && after->m_record.object != nullptr);
        CAXString name;
        after->m_record.object->GetName(name);
        EXPECT_STRNE(name.GetCString(), "Taken over");
    }
}

// A report run (request 195) is decided by what the server holds: the stored
// owner and sharing of a report the request names, whatever owner and
// sharing the request claims, and for a definition sent whole the sender's
// own rights. Each report right is denied in turn. A run the rights let go
// on reaches the style sheet, which is missing here (status 101), so that no
// report program runs; a refused one ends with status 5.
TEST_F(RightsOnServerTest, AReportRunIsDecidedByTheStoredReportAndTheSendersRightsNotByWhatTheRequestClaims) {
    const std::set<int32_t> reportRights = {2, 22, 23, 24, 25, 26, 54, 87, 88, 89, 90, 91, 92};
    const std::pair<const char*, int32_t> deniedRights[] = {
        {"runner", 0}, {"no91", 91}, {"no26", 26}, {"no22", 22}, {"no24", 24}, {"no87", 87}, {"no89", 89}};
    std::vector<RightsTestUser> users;
    for (const auto& [login, right] : deniedRights) {
        std::set<int32_t> granted = reportRights;
        granted.erase(right);
        users.push_back({login, granted});
    }
    Start(users);
    const int32_t admin = made_.users["jdoe"];

    auto sheet = [](CReport& report, int16_t kind) {
        report.m_styleSheet.m_name.Assign("Missing.xslt");
        report.m_styleSheet.m_reportType = kind;
        report.m_styleSheet.m_scope = kStyleScopeServer;
    };
    auto list = [&](int32_t id, int32_t owner, int16_t access) -> CAXReportData* {
        auto* report = new CListReport();
        report->m_recordId = id;
        report->m_owner = owner;
        report->m_accessStatus = access;
        report->m_columns.AppendValue(2);
        sheet(*report, kReportTypeList);
        auto* data = new CAXItemListReportData();
        data->SetReport(report, true);
        return data;
    };
    // A record window's print: an unsaved detail report that carries its defect.
    auto print = [&]() -> CAXReportData* {
        auto* report = new CDetailReport();
        report->SetRecordTypeFromKind(kRecordKindDefect);
        sheet(*report, kReportTypeDetail);
        auto* defects = new CDefectList();
        auto* defect = new CDefect();
        defect->m_recordId = made_.defect;
        defects->Add(defect);
        auto* data = new CAXItemDetailReportData();
        data->SetItemList(defects, true);
        data->SetReport(report, true);
        return data;
    };
    // What a case needs of the runner's rights.
    enum Needs { kRunOwn, kRunShared, kNothingLetsIt, kRunOwnAndAdd, kRunOwnOrShared, kNoSuchReport };
    struct Case {
        const char* name;
        std::function<CAXReportData*(const std::string& login, int32_t self)> data;
        Needs needs;
    };
    const Case cases[] = {
        {"own private report as stored",
         [&](const std::string& login, int32_t self) {
             return list(made_.ownReports[login], self, kReportPrivate);
         },
         kRunOwn},
        {"own private report claimed as nobody's and shared",
         [&](const std::string& login, int32_t) { return list(made_.ownReports[login], 0, kReportShared); },
         kRunOwn},
        {"another's shared report as stored",
         [&](const std::string&, int32_t) { return list(made_.sharedReport, admin, kReportShared); },
         kRunShared},
        {"another's shared report claimed as own",
         [&](const std::string&, int32_t self) { return list(made_.sharedReport, self, kReportPrivate); },
         kRunShared},
        {"another's private report claimed as own",
         [&](const std::string&, int32_t self) { return list(made_.privateReport, self, kReportPrivate); },
         kNothingLetsIt},
        {"another's private report claimed as shared",
         [&](const std::string&, int32_t) { return list(made_.privateReport, admin, kReportShared); },
         kNothingLetsIt},
        {"unsaved definition claimed as nobody's and shared",
         [&](const std::string&, int32_t) { return list(-1, 0, kReportShared); }, kRunOwnAndAdd},
        {"unsaved definition as the sender's own",
         [&](const std::string&, int32_t self) { return list(-1, self, kReportPrivate); }, kRunOwnAndAdd},
        {"a record window's print", [&](const std::string&, int32_t) { return print(); }, kRunOwnOrShared},
        {"a report that is not stored",
         [&](const std::string&, int32_t self) { return list(999999, self, kReportShared); }, kNoSuchReport},
    };
    for (const auto& [login, right] : deniedRights) {
        auto client = As(login);
        ASSERT_NE(client, nullptr) << login;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(login) + ": " + c.name);
            bool allowed = false;
            switch (c.needs) {
                case kRunOwn: allowed = right != 91; break;
                case kRunShared: allowed = right != 26; break;
                case kNothingLetsIt: allowed = false; break;
                case kRunOwnAndAdd: allowed = right != 91 && right != 22; break;
                case kRunOwnOrShared: allowed = true; break;
                case kNoSuchReport: allowed = false; break;
            }
            CAXRequestRunReportHTMLFiles run;
            run.m_data.object = c.data(login, made_.users[login]);
            run.m_graphicAddress.Assign("CLIENT/");
            auto answer = client->Ask(run);
            ASSERT_NE(answer, nullptr) << client->StatusText();
            EXPECT_EQ(answer->GetStatus(), c.needs == kNoSuchReport ? 6 : allowed ? 101 : 5);
        }
    }

    // Without the rights to edit, a definition sent under a stored report's
    // id runs as stored: the sender's changes (here its title) are not run.
    constexpr const char* kTitleSheet =
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:template match=\"/\"><p><xsl:value-of "
        "select=\"(//Title)[1]\"/></p></xsl:template></xsl:stylesheet>";
    const struct {
        const char* login;
        int32_t report;
        const char* stored;
    } edits[] = {{"no89", made_.ownReports["no89"], "Own as stored"},
                 {"no24", made_.sharedReport, "Shared as stored"}};
    for (const auto& e : edits) {
        SCOPED_TRACE(e.login);
        auto client = As(e.login);
        CAXReportData* data = list(e.report, made_.users[e.login], kReportShared);
        data->GetReport()->m_title.Assign("Changed by the sender");
        data->GetReport()->m_styleSheet.m_scope = kStyleScopeLocal;
        data->GetReport()->m_styleSheet.m_name.Assign("title.xslt");
        data->m_reportText.Assign(kTitleSheet);
        CAXRequestRunReportHTMLFiles run;
        run.m_data.object = data;
        run.m_graphicAddress.Assign("CLIENT/");
        auto answer = client->Ask(run);
        auto* ran = dynamic_cast<CAXRequestRunReportHTMLFilesResp*>(answer.get());
        ASSERT_TRUE(ran != nullptr && ran->GetStatus() == 0 && ran->m_htmlFiles.GetCount() > 0)
            << client->StatusText();
        CAXRequestReportResultFile fetch;
        fetch.m_serverPath.Assign(ran->m_htmlFiles.GetAt(1)->GetCString());
        fetch.m_fileName.Assign("C:/client/");
        auto fetched = client->Ask(fetch);
        auto* file = dynamic_cast<CAXRequestReportResultFileResp*>(fetched.get());
        ASSERT_TRUE(file != nullptr && file->GetStatus() == 0);
        const std::string page = Slurp(file->GetLocalPath().GetCString());
        EXPECT_NE(page.find(e.stored), std::string::npos) << page;
        EXPECT_EQ(page.find("Changed by the sender"), std::string::npos) << page;
    }
}

TEST_F(RightsOnServerTest, NoSessionReceivesAnotherUsersSourceControlPassword) {
    Start({{"eve", {6}}});
    auto findJdoe = [&](const CAXLookup* lookup) -> const CUser* {
        const CUserList* users = lookup != nullptr ? lookup->m_users.list : nullptr;
        return users != nullptr ? static_cast<const CUser*>(users->FindById(made_.users["jdoe"])) : nullptr;
    };
    TrackerClient eve(servers_->ServerPort());
    ASSERT_NE(eve.Connect(), nullptr);
    auto logon = eve.LogOn(servers_->ProjectId(), "eve", servers_->PasswordOf("eve"));
    ASSERT_TRUE(logon && logon->GetStatus() == 0) << eve.StatusText();
    const CUser* jdoe = findJdoe(logon->m_payload.lookup.object);
    ASSERT_NE(jdoe, nullptr);
    ASSERT_NE(jdoe->GetDisplaySettings(), nullptr);
    EXPECT_STRNE(jdoe->GetDisplaySettings()->m_sccPassword.GetCString(), kSccSecret);

    CAXRequestGetLookupObject lookup;
    auto answer = eve.Ask(lookup);
    auto* typed = dynamic_cast<CAXRequestGetLookupObjectResp*>(answer.get());
    ASSERT_NE(typed, nullptr) << eve.StatusText();
    jdoe = findJdoe(typed->m_lookup.object);
    ASSERT_TRUE(jdoe != nullptr && jdoe->GetDisplaySettings() != nullptr);
    EXPECT_STRNE(jdoe->GetDisplaySettings()->m_sccPassword.GetCString(), kSccSecret);

    // The administrator's own lookup carries his own.
    auto admin = As(servers_->Login());
    auto own = admin->Ask(lookup);
    typed = dynamic_cast<CAXRequestGetLookupObjectResp*>(own.get());
    ASSERT_NE(typed, nullptr) << admin->StatusText();
    jdoe = findJdoe(typed->m_lookup.object);
    ASSERT_TRUE(jdoe != nullptr && jdoe->GetDisplaySettings() != nullptr);
    EXPECT_STREQ(jdoe->GetDisplaySettings()->m_sccPassword.GetCString(), kSccSecret);
}

TEST_F(RightsOnServerTest, AnArchiveFileGoesOnlyToAUserWhoSeesADefectItBelongsTo) {
    // "nina" may see attachments but no defects; "otto" only the defects he reported.
    Start({{"nina", {96, 129}}, {"otto", {2, 96}, "1,2", true}});
    auto fetch = [&](TrackerClient& client) {
        CAXRequestRetrieveArchivedFile request;
        request.m_archiveName.Assign(kArchiveName);
        auto answer = client.Ask(request);
        return answer ? answer->GetStatus() : 255;
    };
    auto nina = As("nina");
    EXPECT_EQ(fetch(*nina), 5);
    auto otto = As("otto");
    EXPECT_EQ(fetch(*otto), 5);
    auto admin = As(servers_->Login());
    EXPECT_EQ(fetch(*admin), 0) << admin->StatusText();
}

// What the directory keeps of a global user (password, login name, names,
// activation, kind) holds for every project and for the server's own
// administration, so only an administrator of global users (directory right
// 1 or 2) changes it: a project's user editor, with all of the project's
// rights or only 5, 6, 7 and 38, neither takes over victim (a server
// administrator) nor badmin (ProjB's administrator) through any request that
// changes a user or a group, nor gives anyone rights in ProjB or a server
// administrator's standing.
TEST_F(RightsOnServerTest, AProjectsUserEditorChangesNothingTheDirectoryKeepsOfAGlobalUser) {
    std::set<int32_t> all;
    for (int32_t right = 1; right <= 131; ++right) all.insert(right);
    Start({{"padmin", all}, {"editor", {5, 6, 7, 38}}, {"badmin", {6}}, {"gadmin", {6, 7, 38}, "2"}},
          {"badmin"});
    SetServerAdministrators({"victim"});
    std::string victimName;
    {
        auto admin = As(servers_->Login());
        auto victim = Fetch(*admin, kRecordKindUser, made_.users["victim"], false);
        ASSERT_TRUE(victim && victim->m_record.object != nullptr);
        victimName = static_cast<CUser*>(victim->m_record.object)->FirstName.GetCString();
    }
    const std::string victimOwn = servers_->PasswordOf("victim");
    const std::string badminOwn = servers_->PasswordOf("badmin");
    const std::string padminOwn = servers_->PasswordOf("padmin");
    ASSERT_EQ(ServerAdminLogOn("victim", victimOwn), 0);
    ASSERT_EQ(ServerAdminLogOn("padmin", padminOwn), 3) << "padmin administers no server";
    // The rights badmin's group in ProjB denies him, as his session there hears them.
    auto deniedInProjB = [&]() -> std::vector<int32_t> {
        TrackerClient client(servers_->ServerPort());
        EXPECT_NE(client.Connect(), nullptr);
        auto logon = client.LogOn(servers_->ProjectIdOf("ProjB"), "badmin", badminOwn);
        EXPECT_TRUE(logon && logon->GetStatus() == 0) << client.StatusText();
        CAXRequestGetSessionSecurityList rights;
        auto answer = client.Ask(rights);
        auto* typed = dynamic_cast<CAXRequestGetSessionSecurityListResp*>(answer.get());
        EXPECT_TRUE(typed != nullptr && typed->GetStatus() == 0) << client.StatusText();
        std::vector<int32_t> denied{-1};
        if (typed != nullptr && typed->m_deniedRights.object != nullptr) {
            denied.clear();
            for (int32_t i = 1; i <= typed->m_deniedRights.object->GetCount(); ++i)
                denied.push_back(typed->m_deniedRights.object->GetValueAt(i));
        }
        client.LogOff();
        return denied;
    };
    const std::vector<int32_t> badminDenied = deniedInProjB();

    // Each change of a person record, through the desktop save (63) and the
    // web edit (11 load for edit, 15 the page's values, 17 save); the web
    // page has no field for the directory activation or the password-change flag.
    struct Change {
        const char* name;
        std::function<void(CUser&)> change;
        std::vector<std::pair<int32_t, const char*>> page;
    };
    const Change changes[] = {
        {"password", [](CUser& u) { u.Password.Assign("Chosen#2026x"); }, {{AXFourCC("PWRD"), "Chosen#2026x"}}},
        {"password and login name",
         [](CUser& u) {
             u.LoginName.Assign("taken");
             u.Password.Assign("Chosen#2026x");
         },
         {{AXFourCC("UNAM"), "taken"}, {AXFourCC("PWRD"), "Chosen#2026x"}}},
        {"directory activation", [](CUser& u) { u.Enabled = 0; }, {}},
        {"password change at next log-on", [](CUser& u) { u.PwdMustChg = 1; }, {}},
        {"name", [](CUser& u) { u.FirstName.Assign("Mallory"); }, {{AXFourCC("FNAM"), "Mallory"}}},
        {"e-mail address", [](CUser& u) { u.SetPrimaryEmailAddress(CAXString("mallory@example.com")); },
         {{AXFourCC("EADR"), "mallory@example.com"}}},
    };
    auto desktopSave = [](TrackerClient& client, int32_t id, const Change& c) -> uint8_t {
        auto user = FetchRecord<CUser>(client, kRecordKindUser, id);
        if (user == nullptr) return 255;
        c.change(*user);
        const uint8_t status = Save(client, kRecordKindUser, *user);
        // The desktop client lets the record go when its save is refused.
        CAXRequestUnlockItemToTrack unlock;
        unlock.m_kind = kRecordKindUser;
        unlock.m_recordId = id;
        client.Ask(unlock);
        return status;
    };
    auto webSave = [](TrackerClient& client, int32_t id, const Change& c) -> uint8_t {
        CAXRequestLoadEditUser load;
        load.m_recordId = id;
        load.m_loadMode = 1;
        auto loaded = client.Ask(load);
        if (!loaded || loaded->GetStatus() != 0) return 254;
        CAXRequestUpdateRecord update;
        update.m_recordId = id;
        update.m_kind = kRecordKindUser;
        update.m_page = 1;
        for (const auto& [tag, text] : c.page) AXAddTaggedValue(*update.m_values.object, tag, text);
        auto updated = client.Ask(update);
        if (!updated || updated->GetStatus() != 0) return 253;
        CAXRequestSaveEditRecord save;
        save.m_value = id;
        save.m_kind = kRecordKindUser;
        auto saved = client.Ask(save);
        const uint8_t status = saved ? saved->GetStatus() : 255;
        // A refused save keeps the record open for a sound one; the editor gives up.
        CAXRequestCancelEditRecord cancel;
        cancel.m_kind = kRecordKindUser;
        cancel.m_recordId = id;
        client.Ask(cancel);
        return status;
    };
    const struct {
        const char* name;
        std::function<uint8_t(TrackerClient&, int32_t, const Change&)> save;
        bool web;
    } roads[] = {{"63", desktopSave, false}, {"11, 15, 17", webSave, true}};
    for (const char* login : {"padmin", "editor"}) {
        auto client = As(login);
        for (const char* target : {"victim", "badmin"}) {
            for (const auto& road : roads) {
                for (const auto& c : changes) {
                    if (road.web && c.page.empty()) continue;
                    SCOPED_TRACE(std::string(login) + " changes " + target + "'s " + c.name + " by " + road.name);
                    EXPECT_EQ(road.save(*client, made_.users[target], c), 5);
                }
            }
        }
    }

    // Every other request that changes a user, a group or who administers
    // the server, sent by padmin (all project rights, no directory rights)
    // or by editor (no group rights).
    auto status = [](std::unique_ptr<CAXRequestResponse> answer) -> uint8_t {
        return answer ? answer->GetStatus() : 255;
    };
    int32_t heldGroup = -1;
    const struct {
        const char* what;
        const char* login;
        std::function<uint8_t(TrackerClient&)> send;
        uint8_t expected;
    } requests[] = {
        {"33 deactivates victim in the directory", "padmin",
         [&](TrackerClient& c) {
             CAXRequestChangeActivation r;
             r.m_kind = kRecordKindUser;
             r.m_recordIds.AppendValue(made_.users["victim"]);
             r.m_activation = 4;
             return status(c.Ask(r));
         },
         5},
        {"32 makes badmin a customer", "padmin",
         [&](TrackerClient& c) {
             CAXRequestToggleUserCustomer r;
             r.m_recordIds.AppendValue(made_.users["badmin"]);
             return status(c.Ask(r));
         },
         5},
        {"35, 15 (own name, login name, e-mail), 36 saves padmin's own preferences", "padmin",
         [&](TrackerClient& c) {
             CAXRequestLoadEditPrefs load;
             load.m_ownRecord = 1;
             if (status(c.Ask(load)) != 0) return uint8_t{254};
             CAXRequestUpdateRecord update;
             update.m_recordId = made_.users["padmin"];
             update.m_kind = kRecordKindUser;
             update.m_page = 1;
             AXAddTaggedValue(*update.m_values.object, AXFourCC("FNAM"), "Mallory");
             AXAddTaggedValue(*update.m_values.object, AXFourCC("UNAM"), "victim2");
             AXAddTaggedValue(*update.m_values.object, AXFourCC("EADR"), "mallory@example.com");
             if (status(c.Ask(update)) != 0) return uint8_t{253};
             CAXRequestSaveEditPrefs prefs;
             prefs.m_recordsPerPage = 77;
             return status(c.Ask(prefs));
         },
         0},
        {"208 promotes the project's administrator under victim's login", "padmin",
         [&](TrackerClient& c) {
             CAXRequestPromoteUser r;
             r.m_userId = made_.users["jdoe"];
             r.m_loginName.Assign("victim");
             return status(c.Ask(r));
         },
         5},
        {"214 adds a global user", "padmin",
         [&](TrackerClient& c) {
             CAXRequestSaveAddGlobalUsers r;
             r.m_globalUserIds.AppendValue(1);
             return status(c.Ask(r));
         },
         5},
        {"212 makes padmin a server administrator", "padmin",
         [&](TrackerClient& c) {
             CAXRequestSaveCancelAdminUsers r;
             r.m_admins = std::make_unique<CNVUserList>();
             auto* admin = new CNVUser();
             admin->LoginName.Assign("padmin");
             r.m_admins->Add(admin);
             return status(c.Ask(r));
         },
         16},
        {"120 imports a global victim with a password (the record is refused)", "padmin",
         [&](TrackerClient& c) {
             CAXRequestImportXMLFile r;
             r.SetLocalPath(Put("victim.xml",
                                "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\"?>\r\n"
                                "<!DOCTYPE AmbrixData SYSTEM \"AmbrixData.dtd\">\r\n<AmbrixData><user>"
                                "<full-name><last-name>Victim</last-name><first-name>Mallory</first-name>"
                                "</full-name><login-name>victim</login-name><password>Chosen#2026x</password>"
                                "<global-user value=\"yes\"/></user></AmbrixData>\r\n")
                                .c_str());
             r.SetFileName("victim.xml");
             auto answer = c.Ask(r);
             const std::string text = answer ? ax::testing::Str(answer->GetText()) : "";
             EXPECT_NE(text.find("security rights"), std::string::npos) << text;
             return status(std::move(answer));
         },
         kXmlImportRefusedStatus},
        {"63 saves a group by a user without group rights", "editor",
         [&](TrackerClient& c) {
             CUserGroup group;
             group.Name.Assign("Editor's own");
             group.AddMemberId(made_.users["editor"]);
             return Save(c, kRecordKindUserGroup, group);
         },
         5},
        {"12 opens the administrators' group by a user without group rights", "editor",
         [&](TrackerClient& c) {
             CAXRequestLoadEditUserGroup r;
             r.m_recordId = made_.adminGroup;
             r.m_loadMode = 1;
             return status(c.Ask(r));
         },
         5},
        // A group is the project's own: padmin may deny victim and badmin
        // every right in Sample, and that reaches neither ProjB nor the
        // server's administration.
        {"63 saves a group of victim and badmin that denies every right", "padmin",
         [&](TrackerClient& c) {
             CUserGroup group;
             group.Name.Assign("Held");
             auto* denied = new CAdvDynamicArray();
             for (int32_t right = 1; right <= CUserGroup::kLastRight; ++right) denied->AppendValue(right);
             group.SetDeniedRights(denied);
             group.AddMemberId(made_.users["victim"]);
             group.AddMemberId(made_.users["badmin"]);
             return Save(c, kRecordKindUserGroup, group);
         },
         0},
        {"12, 13, 17 adds editor to that group", "padmin",
         [&](TrackerClient& c) {
             const std::set<int32_t> groups = WholeList(c, kRecordKindUserGroup);
             if (groups.empty()) return uint8_t{252};
             heldGroup = *groups.rbegin();
             CAXRequestLoadEditUserGroup load;
             load.m_recordId = heldGroup;
             load.m_loadMode = 1;
             if (status(c.Ask(load)) != 0) return uint8_t{254};
             CAXRequestAddRemoveUsers add;
             add.m_userIds.Assign(std::to_string(made_.users["editor"]).c_str());
             if (status(c.Ask(add)) != 0) return uint8_t{253};
             CAXRequestSaveEditRecord save;
             save.m_value = heldGroup;
             save.m_kind = kRecordKindUserGroup;
             return status(c.Ask(save));
         },
         0},
    };
    for (const auto& r : requests) {
        SCOPED_TRACE(std::string(r.login) + ": " + r.what);
        auto client = As(r.login);
        EXPECT_EQ(r.send(*client), r.expected);
    }

    // Nothing the directory keeps changed, nor who administers the server,
    // nor badmin's rights in ProjB.
    EXPECT_EQ(ServerAdminLogOn("victim", "Chosen#2026x"), 4);
    EXPECT_EQ(ServerAdminLogOn("victim", victimOwn), 0) << "victim's own password still holds";
    EXPECT_EQ(ServerAdminLogOn("padmin", padminOwn), 3);
    EXPECT_NE(ProjectLogOn("badmin", "Chosen#2026x", "ProjB"), 0);
    EXPECT_EQ(deniedInProjB(), badminDenied);
    EXPECT_NE(ProjectLogOn("taken", "Chosen#2026x"), 0);
    EXPECT_NE(ProjectLogOn("victim2", padminOwn), 0);
    EXPECT_EQ(ProjectLogOn("padmin", padminOwn), 0);
    auto padmin = As("padmin");
    auto stored = FetchRecord<CUser>(*padmin, kRecordKindUser, made_.users["victim"]);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->FirstName.GetCString(), victimName);
    EXPECT_EQ(stored->Enabled, 1);
    EXPECT_EQ(stored->IsCustomer, 0);
    EXPECT_EQ(stored->idUsrGroup, heldGroup) << "the group save is the project's own";
    auto self = FetchRecord<CUser>(*padmin, kRecordKindUser, made_.users["padmin"]);
    ASSERT_NE(self, nullptr);
    EXPECT_STREQ(self->FirstName.GetCString(), "padmin");
    EXPECT_STREQ(self->LoginName.GetCString(), "padmin");
    EXPECT_EQ(self->GetDisplaySettings()->m_recordsPerPage, 77) << "36 saved the preferences it carries";
    padmin.reset();

    // An administrator of global users (directory right 1) still changes them.
    auto gadmin = As("gadmin");
    auto badmin = FetchRecord<CUser>(*gadmin, kRecordKindUser, made_.users["badmin"]);
    ASSERT_NE(badmin, nullptr) << gadmin->StatusText();
    badmin->Password.Assign("Given#2026x");
    EXPECT_EQ(Save(*gadmin, kRecordKindUser, *badmin), 0) << gadmin->StatusText();
    EXPECT_EQ(ProjectLogOn("badmin", "Given#2026x", "ProjB"), 0);
}

// A record read (62) and a report run give only records of a kind the
// session may view: with each view right denied in turn (and every other
// right held), a record of that kind is neither read for viewing nor listed
// by a report the user made; the other kinds are.
TEST_F(RightsOnServerTest, ARecordReadOrReportRunGivesOnlyTheKindsTheSessionMayView) {
    const struct {
        int32_t kind;
        int32_t viewRight;
        int16_t reportType;
    } kinds[] = {{kRecordKindDefect, 2, kReportRecordDefect},
                 {kRecordKindUser, 6, kReportRecordUser},
                 {kRecordKindUserGroup, 10, kReportRecordUserGroup},
                 {kRecordKindTestConfig, 15, kReportRecordTestConfig},
                 {kRecordKindCustomer, 57, kReportRecordCustomer}};
    std::vector<RightsTestUser> users;
    for (const auto& k : kinds) {
        std::set<int32_t> granted;
        for (int32_t right = 1; right <= 131; ++right)
            if (right != k.viewRight) granted.insert(right);
        users.push_back({"no" + std::to_string(k.viewRight), granted});
    }
    Start(users);
    // A customer and a test configuration, made by the administrator.
    {
        auto admin = As(servers_->Login());
        CUser customer;
        customer.IsCustomer = 1;
        customer.FirstName.Assign("Carla");
        customer.LastName.Assign("Customer");
        customer.Company.Assign("Buyers Ltd");
        ASSERT_EQ(Save(*admin, kRecordKindCustomer, customer), 0) << admin->StatusText();
        CSystem config;
        config.m_name.Assign("Bench rig");
        ASSERT_EQ(Save(*admin, kRecordKindTestConfig, config), 0) << admin->StatusText();
    }
    std::map<int32_t, int32_t> recordOf = {{kRecordKindDefect, made_.defect},
                                           {kRecordKindUser, made_.users["victim"]},
                                           {kRecordKindUserGroup, made_.adminGroup}};
    {
        auto admin = As(servers_->Login());
        for (int32_t kind : {kRecordKindCustomer, kRecordKindTestConfig}) {
            const std::set<int32_t> ids = WholeList(*admin, kind);
            ASSERT_FALSE(ids.empty());
            recordOf[kind] = *ids.rbegin();  // the one just made
        }
    }
    for (const auto& denied : kinds) {
        const std::string login = "no" + std::to_string(denied.viewRight);
        auto client = As(login);
        for (const auto& k : kinds) {
            SCOPED_TRACE(login + " reads and reports kind of right " + std::to_string(k.viewRight));
            const bool may = k.viewRight != denied.viewRight;
            auto read = Fetch(*client, k.kind, recordOf[k.kind], false);
            ASSERT_NE(read, nullptr) << client->StatusText();
            EXPECT_EQ(read->GetStatus(), may ? 0 : 5);
            EXPECT_EQ(read->m_record.object != nullptr, may);

            auto* report = new CListReport();
            report->m_recordType = k.reportType;
            report->m_owner = made_.users[login];
            report->m_columns.AppendValue(2);
            report->m_styleSheet.m_name.Assign("Missing.xslt");
            report->m_styleSheet.m_reportType = kReportTypeList;
            report->m_styleSheet.m_scope = kStyleScopeServer;
            auto* data = new CAXItemListReportData();
            data->SetReport(report, true);
            CAXRequestRunReportHTMLFiles run;
            run.m_data.object = data;
            run.m_graphicAddress.Assign("CLIENT/");
            auto answer = client->Ask(run);
            ASSERT_NE(answer, nullptr) << client->StatusText();
            // 101: the run got as far as its (missing) style sheet.
            EXPECT_EQ(answer->GetStatus(), may ? 101 : 5);
        }
    }
}

// Saving one's preferences (36 after 35) changes the password only with right
// 110 and the settings only with right 111: a new password without 110, or a
// save by a session with neither right, is refused and leaves the record as
// stored; settings sent without 111 are not taken.
TEST_F(RightsOnServerTest, PreferencesChangeOnlyWhatTheSessionsRightsLetIt) {
    Start({{"viewer", {2}}, {"pwonly", {110}}, {"setonly", {111}}});
    const struct {
        const char* login;
        uint8_t withPassword, settingsOnly;
        bool passwordTaken, settingsTaken;
    } cases[] = {
        {"viewer", 5, 5, false, false},
        {"pwonly", 0, 0, true, false},
        {"setonly", 5, 0, false, true},
    };
    auto save = [](TrackerClient& client, const char* password) -> uint8_t {
        CAXRequestLoadEditPrefs load;
        load.m_ownRecord = 1;
        auto loaded = client.Ask(load);
        if (!loaded || loaded->GetStatus() != 0) return 255;
        CAXRequestSaveEditPrefs prefs;
        prefs.m_password.Assign(password);
        prefs.m_recordsPerPage = 77;
        auto answer = client.Ask(prefs);
        return answer ? answer->GetStatus() : 255;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login);
        const int32_t self = made_.users[c.login];
        int16_t before = 0;
        {
            auto client = As(c.login);
            auto own = FetchRecord<CUser>(*client, kRecordKindUser, self);
            ASSERT_NE(own, nullptr);
            before = own->GetDisplaySettings()->m_recordsPerPage;
            ASSERT_NE(before, 77);
            EXPECT_EQ(save(*client, "Newpass#2026x"), c.withPassword);
            EXPECT_EQ(save(*client, ""), c.settingsOnly);
            own = FetchRecord<CUser>(*client, kRecordKindUser, self);
            ASSERT_NE(own, nullptr) << "a refused save let the own record go";
            EXPECT_EQ(own->GetDisplaySettings()->m_recordsPerPage, c.settingsTaken ? 77 : before);
        }
        EXPECT_EQ(ProjectLogOn(c.login, "Newpass#2026x") == 0, c.passwordTaken);
        EXPECT_EQ(ProjectLogOn(c.login, servers_->PasswordOf(c.login)) == 0, !c.passwordTaken);
    }
}

// A refusal reaches a client built on the message classes as the response
// of its request, with the status it reads: the global users' list (210)
// without directory rights, the deletion of defect history (123) without
// right 108.
TEST_F(RightsOnServerTest, RefusalsReachTheClientAsTheirRequestsResponses) {
    Start({{"plain", {2, 6}}});
    auto client = As("plain");
    CAXRequestDSUserList list;
    auto answer = client->Ask(list);
    ASSERT_NE(answer, nullptr) << "210: " << client->StatusText();
    EXPECT_NE(dynamic_cast<CAXRequestDSUserListResp*>(answer.get()), nullptr);
    EXPECT_EQ(answer->GetStatus(), 5);
    EXPECT_EQ(client->Status(), 5u);
    EXPECT_EQ(static_cast<CAXRequestDSUserListResp*>(answer.get())->m_users.object, nullptr);

    CAXRequestDeleteDefectHistoryLog history;
    history.m_scope = 1;
    history.m_defectIds.AppendValue(made_.defect);
    answer = client->Ask(history);
    ASSERT_NE(answer, nullptr) << "123: " << client->StatusText();
    EXPECT_EQ(answer->GetStatus(), 5);
    EXPECT_EQ(client->Status(), 5u);
    // The connection goes on.
    EXPECT_NE(client->Handshake(), nullptr) << client->StatusText();
}

// Every field the directory keeps of a global user, changed in turn (the
// password-change date among them), by a project's user editor (rights 5, 6,
// 7 and 38 only) on a server administrator, by a project administrator on
// himself, and by a user without right 7 on his own record: the directory
// keeps what it kept, and a new password-change date is refused. An administrator of global
// users (directory right 1) changes the fields a person's record holds, but
// the password-change date stays the directory's to set.
TEST_F(RightsOnServerTest,
       AUserEditorChangesNoFieldTheDirectoryKeepsOfAGlobalUserThePasswordChangeDateIncluded) {
    std::set<int32_t> all;
    for (int32_t right = 1; right <= 131; ++right) all.insert(right);
    Start({{"uadm", {5, 6, 7, 38}}, {"padmin", all}, {"viewer", {2, 6}}, {"gadmin", {6, 7, 38}, "2"}});
    SetServerAdministrators({"victim"});
    const CNVDateTime y2001(CNVDate(2001, 1, 1));
    const CNVDateTime y2099(CNVDate(2099, 12, 31));
    const struct {
        const char* field;
        std::function<void(CUser&)> change;
    } fields[] = {
        {"password-change date, back", [&](CUser& u) { u.dtPwdChg = y2001; }},
        {"password-change date, ahead", [&](CUser& u) { u.dtPwdChg = y2099; }},
        {"first name", [](CUser& u) { u.FirstName.Assign("Mallory"); }},
        {"last name", [](CUser& u) { u.LastName.Assign("Mallory"); }},
        {"login name", [](CUser& u) { u.LoginName.Assign("mallory"); }},
        {"password", [](CUser& u) { u.Password.Assign("Chosen#2026x"); }},
        {"notes", [](CUser& u) { u.Notes.Assign("Mallory's"); }},
        {"company", [](CUser& u) { u.Company.Assign("Mallory Ltd"); }},
        {"address", [](CUser& u) { u.Address.Assign("1 Mallory Road"); }},
        {"kind", [](CUser& u) { u.IsCustomer = 1; }},
        {"LDAP", [](CUser& u) { u.IsLDAP = 1; }},
        {"directory activation", [](CUser& u) { u.Enabled = 0; }},
        {"password change at next log-on", [](CUser& u) { u.PwdMustChg = 1; }},
        {"phone number", [](CUser& u) { u.SetPhoneNumber(0, CAXString("555 0199")); }},
        {"e-mail address", [](CUser& u) { u.SetPrimaryEmailAddress(CAXString("mallory@example.com")); }},
    };
    const std::pair<const char*, const char*> saves[] = {
        {"uadm", "victim"}, {"padmin", "victim"}, {"padmin", "padmin"}, {"viewer", "viewer"}};
    for (const auto& [login, target] : saves) {
        auto client = As(login);
        const std::string kept = DirectoryRecord(target);
        ASSERT_NE(kept, "none") << target;
        for (const auto& f : fields) {
            SCOPED_TRACE(std::string(login) + " changes " + target + "'s " + f.field);
            auto user = FetchRecord<CUser>(*client, kRecordKindUser, made_.users[target]);
            ASSERT_NE(user, nullptr) << client->StatusText();
            f.change(*user);
            // (A field the session may not change of its own record and
            // cannot show, such as its activation, is set back silently.)
            const uint8_t status = Save(*client, kRecordKindUser, *user);
            if (std::string(f.field).rfind("password-change date", 0) == 0) EXPECT_EQ(status, 5);
            CAXRequestUnlockItemToTrack unlock;
            unlock.m_kind = kRecordKindUser;
            unlock.m_recordId = made_.users[target];
            client->Ask(unlock);
            EXPECT_EQ(DirectoryRecord(target), kept) << "the directory keeps what it kept";
        }
    }
    // An administrator of global users changes the person's names; the
    // password-change date the save carries is not the directory's new one.
    CNVDateTime before;
    DirectoryRecord("victim", &before);
    auto gadmin = As("gadmin");
    auto victim = FetchRecord<CUser>(*gadmin, kRecordKindUser, made_.users["victim"]);
    ASSERT_NE(victim, nullptr) << gadmin->StatusText();
    victim->FirstName.Assign("Victoria");
    victim->dtPwdChg = y2001;
    std::string why;
    EXPECT_EQ(Save(*gadmin, kRecordKindUser, *victim, &why), 0) << why;
    CNVDateTime after;
    const std::string stored = DirectoryRecord("victim", &after);
    EXPECT_NE(stored.find("Victoria"), std::string::npos);
    EXPECT_EQ(after.Compare(before, true), 0) << "the password-change date stays the directory's";
    EXPECT_EQ(ServerAdminLogOn("victim", servers_->PasswordOf("victim")), 0);
}

}  // namespace
