// Every write path holds each value to what its field can hold, on both real
// programs (norvane-dirserver and ambrix-server on 127.0.0.1): the record save
// (63), the web save (17), the event save (29), the bulk change (201), the text
// import (102), the XML import (120), the bug-submission page (48), the
// source-control server's defect add (1026), a bug-reporter file (103) and the
// mail import get, for each field kind (integer, decimal, date, date-time,
// check box, pop-up menu, version menu, text with a maximum, user, and the
// standard pick lists, texts and required fields), the values a careless
// client, a script or a user's spreadsheet produces and the sound ones. A
// refused value answers its status and text and changes nothing; an accepted
// one reads back as acknowledged, again after a restart of the product server
// and in a second project after an XML export of the first is imported there,
// where every defect of the first arrives. The bulk change's texts go in
// front of or after the old ones, with and without search and replace, on
// every text it changes. The stored date stamps are what the list sorts and a
// saved filter matches by.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "messages/ax_config_messages.h"
#include "messages/ax_defect_messages.h"
#include "messages/ax_filter_messages.h"
#include "messages/ax_import_export_messages.h"
#include "messages/ax_message_fields.h"
#include "messages/ax_record_list_messages.h"
#include "model/bulk_change.h"
#include "model/column_attributes.h"
#include "model/custom_value.h"
#include "model/defect.h"
#include "model/defect_filter.h"
#include "model/event.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/filter.h"
#include "model/project_options.h"
#include "model/record_kinds.h"
#include "model/reported_by.h"
#include "model/user.h"
#include "model/workflow.h"
#include "server/app/both_servers_test_helpers.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/db/project/project_database.h"
#include "server/services/mail/fennick_file_test_builder.h"
#include "server/services/mail/importing_email.h"
#include "testing/custom_field_kinds.h"
#include "testing/temp_folder.h"
#include "testing/two_servers.h"

namespace {

using ax::testing::TrackerClient;
using ax::testing::TwoServersSetup;
using both_servers::Str;

constexpr char kSecondProject[] = "Second";
constexpr int32_t kNobody = 999999;
// The refusal of a number field's text, naming the field ("Count" holds
// whole numbers, "Ratio" decimals).
std::string InvalidNumber(const std::string& field, const std::string& text) {
    return "One or more custom fields are invalid: the custom field \"" + field + "\" holds " +
           (field == "Ratio" ? "a number" : "a whole number") + ", written out; \"" + text + "\" is none.";
}
constexpr char kInvalidUser[] = "Invalid user record.";
constexpr char kZeroByteEnd[] = " holds a zero byte (NUL), which the project cannot store.";
const std::string kHoursEnd = " is no number of hours from 0 to 999999999.";

// Every byte of the text, zero bytes too.
CAXString Bytes(const std::string& text) {
    return CAXString(text.data(), static_cast<int32_t>(text.size()));
}

// The custom fields of each kind that the fill gives the defect and the
// event Estimate, by name.
// The code is the defect field's, by which the source-control server names it.
using FieldKind = ax::testing::CustomFieldKind;
const FieldKind kKinds[] = {
    {"Count", kFieldTypeEditBox, kFieldOptsInteger, 0, "Z_CT"},
    {"Ratio", kFieldTypeEditBox, kFieldOptsDecimal, 0, "Z_RT"},
    {"Due", kFieldTypeDate, 0, 0, "Z_DU"},
    {"Stamp", kFieldTypeDate, kFieldOptsDateTime, 0, "Z_ST"},
    {"Checked", kFieldTypeCheckBox, 0, 0, "Z_CK"},
    {"Colour", kFieldTypePopup, 0, 0, "Z_CL"},
    {"Code", kFieldTypeEditBox, kFieldOptsString, 20, "Z_CD"},
    {"Release", kFieldTypeVersionPopup, 0, 32, "Z_RL"},
};

// What the fill made in one project: ids by name and names by id.
struct Project {
    int32_t type = 0;
    std::string typeName;                                      // the first defect type's
    int32_t estimate = 0;                                      // the event definition Estimate
    std::map<std::string, int32_t> defectField, eventField;    // definition ids ("Version" the event's own)
    std::map<std::string, int16_t> defectNumber, eventNumber;  // field numbers
    std::map<int32_t, std::string> fieldName;                  // definition id -> name
    std::map<std::string, std::string> eventLongName;          // name -> long name (what XML files give)
    std::map<std::string, int32_t> item;                       // "red", "blue" of the defect's Colour
    std::map<int32_t, std::string> itemName;                   // item id of either Colour -> name
    std::map<int32_t, std::string> userName;                   // "First Last"
    std::map<int32_t, std::string> typeNames;                  // the defect types by id
    std::map<std::string, int32_t> version;                    // "1.2", "2.0" of the version list
    int32_t admin = 0, olga = 0, gone = 0;                     // gone: a deleted user's id
    int32_t dora = 0;                                          // a user a test deletes
};

// A project with a custom field of each kind on the defect and on Estimate,
// the versions "1.2" and "2.0", Type required (without a default), the users
// "Olga Other", "Dora Doomed" and a deleted one, and count defects (summary
// "Stored n", a description, steps and other hardware, an Estimate event).
bool FillFieldValuesProject(const std::string& folder, int count, Project* out) {
    CAmbrixDatabase db;
    int32_t status = 1;
    bool repair = false;
    if (!db.Initialize(folder.c_str(), &status, true) || !db.OpenDatabaseTables(&repair)) return false;
    Project p;
    p.type = ax::testing::FirstDefectTypeId(db);
    CFieldItemNameList types(AXFourCC("type"), 0);
    if (db.ReadFieldItemsIntoItemList(&types, db.GetFieldItemTable(AXFourCC("type"))) && types.GetCount() > 0)
        p.typeName = Str(static_cast<const CFieldItemName*>(types.GetItem(1))->m_Descriptor);
    for (int32_t i = 1; i <= types.GetCount(); ++i) {
        const auto* item = static_cast<const CFieldItemName*>(types.GetItem(i));
        p.typeNames[item->GetRecordId()] = Str(item->m_Descriptor);
    }
    CAXFieldDefinitionList stored;
    bool ok = p.type != 0 && db.ReadFieldDefinitionList(&stored);
    for (int32_t i = 1; ok && i <= stored.GetCount(); ++i)
        if (const CAXFieldDefinition* d = stored.GetDefinition(i); Str(d->m_ShortName) == "Completion Date")
            p.estimate = d->m_EntityRID;
    ok = ok && p.estimate != 0 && ax::testing::AddCustomFieldsOfKinds(db, kKinds, std::size(kKinds), p.estimate);
    stored.DeleteAll();
    ok = ok && db.ReadFieldDefinitionList(&stored);
    for (int32_t i = 1; ok && i <= stored.GetCount(); ++i) {
        const CAXFieldDefinition* d = stored.GetDefinition(i);
        if (!d->IsCustomField() || (d->m_EntityRID != 0 && d->m_EntityRID != p.estimate)) continue;
        const std::string name = Str(d->m_ShortName);
        (d->m_EntityRID == 0 ? p.defectField : p.eventField)[name] = d->GetRecordId();
        (d->m_EntityRID == 0 ? p.defectNumber : p.eventNumber)[name] = d->m_FieldID;
        p.fieldName[d->GetRecordId()] = name;
        if (d->m_EntityRID != 0) p.eventLongName[name] = Str(d->m_LongName);
        for (int32_t k = 1; d->m_valueList != nullptr && k <= d->m_valueList->GetCount(); ++k) {
            const CFieldItemName* item = d->m_valueList->GetName(k);
            p.itemName[item->GetRecordId()] = Str(item->m_Descriptor);
            if (d->m_EntityRID == 0) p.item[Str(item->m_Descriptor)] = item->GetRecordId();
        }
    }
    ok = ok && p.defectField.size() == std::size(kKinds) && p.eventField.count("Version") == 1 &&
         p.eventField.size() == std::size(kKinds) + 2;
    int16_t order = 1;
    for (const char* name : {"1.2", "2.0"}) {
        CFieldItemName item(-1, name, order++);
        ok = ok && db.SaveFieldItemNameRecord(&item, AXFourCC("vrsn"));
        p.version[name] = item.GetRecordId();
    }
    // Type is required, with no default: a path that needs no required field
    // stores a defect without one.
    for (int32_t i = 1; ok && i <= stored.GetCount(); ++i) {
        CAXFieldDefinition* d = stored.GetDefinition(i);
        if (d->m_EntityType != kRecordKindDefect || d->m_EntityRID != 0 || d->m_FieldID != 4) continue;
        d->m_Required = 1;
        d->m_DefaultVal = 0;
    }
    ok = ok && db.SaveCustomFieldDefsList(kRecordKindDefect, &stored, -1, 2, nullptr);

    for (auto [first, last, id] : {std::tuple{"Olga", "Other", &p.olga}, std::tuple{"Gone", "Away", &p.gone},
                                   std::tuple{"Dora", "Doomed", &p.dora}}) {
        CUser user;
        user.FirstName = first;
        user.LastName = last;
        *id = ok ? db.SaveUserRecord(&user, true) : -1;
        ok = *id > 0;
    }
    ok = ok && db.DeleteUserRecord(p.gone);
    CUserList users;
    ok = ok && db.ReadAllUsersIntoUserList(&users, nullptr) && users.GetCount() == 3;
    for (int32_t i = 1; ok && i <= users.GetCount(); ++i) {
        const auto* user = static_cast<const CUser*>(users.GetItem(i));
        p.userName[user->GetRecordId()] = Str(user->FirstName) + " " + Str(user->LastName);
        if (user->GetRecordId() != p.olga && user->GetRecordId() != p.dora) p.admin = user->GetRecordId();
    }
    for (int i = 1; ok && i <= count; ++i) {
        CDefect defect;
        defect.m_summary.Assign(("Stored " + std::to_string(i)).c_str());
        defect.m_enteredBy = p.admin;
        defect.m_dateEntered.SetDate(2024, 5, 6);
        defect.m_type = p.type;
        defect.m_addLocation = 1;
        defect.m_initialStateId = 1;
        defect.m_stateId = 1;
        auto* found = new CReportedByRecord();
        found->m_foundBy = p.admin;
        found->m_dateFound.SetDate(2024, 5, 6);
        found->m_description.Assign("big free description");
        found->m_steps.Assign("open, free");
        found->m_otherHwSw.Assign("big box");
        defect.AddReportedBy(found, true);
        defect.SyncFirstReportedBy();
        auto* estimate = new CDefectEvent();
        estimate->m_definitionId = p.estimate;
        estimate->m_byUser = p.admin;
        estimate->m_date = CNVDate(2024, 5, 7);
        estimate->m_notes.Assign(("estimate " + std::to_string(i)).c_str());
        defect.AddEvent(estimate, true, nullptr);
        ok = db.SaveDefectRecord(&defect, true) != -1;
    }
    db.CloseDatabaseTables();
    db.UnitializeDatabaseTables();
    *out = p;
    return ok;
}

// A value the test expects on a defect (found by its summary), by the key
// Portable gives it.
struct Kept {
    std::string summary;
    std::string key;
    std::string value;
};

class FieldValuesRoadTest : public both_servers::BothServersTest {
protected:
    // Both servers with the project "Sample" of `defects` defects and the
    // empty project "Second", each with the same fields and users; the
    // client logs on to "Sample".
    void Start(int defects = 2) {
        StartWithSecondProject({}, kSecondProject, [this, defects](const std::string& folder, bool second) {
            return FillFieldValuesProject(folder, second ? 0 : defects, second ? &second_ : &first_) &&
                   (second || !alsoFill_ || alsoFill_(folder));
        });
        if (HasFatalFailure()) return;
        client_ = LogOnTo(servers_->ProjectId());
    }

    using Answer = both_servers::Answer;
    static Answer Of(const std::unique_ptr<CAXRequestResponse>& response) { return both_servers::AnswerOf(response); }

    // A new defect as a desktop client makes it: summary, type, entered and found by.
    std::unique_ptr<CDefect> NewDefect(const std::string& summary) const {
        auto defect = std::make_unique<CDefect>();
        defect->m_summary.Assign(summary.c_str());
        defect->m_enteredBy = first_.admin;
        defect->m_dateEntered.SetToday();
        defect->m_type = first_.type;
        defect->m_addLocation = 1;
        auto* found = new CReportedByRecord();
        found->m_foundBy = first_.admin;
        found->m_dateFound.SetToday();
        defect->AddReportedBy(found, true);
        defect->SyncFirstReportedBy();
        return defect;
    }
    CDefectEvent* NewEstimate(const std::string& notes) const {
        auto* event = new CDefectEvent();
        event->m_definitionId = first_.estimate;
        event->m_byUser = first_.admin;
        event->m_date.SetToday();
        event->m_notes.Assign(notes.c_str());
        return event;
    }
    Answer Save(CDefect& defect) { return both_servers::SaveDefect(*client_, defect); }
    // Request 29: the event entered on the defect.
    Answer SaveEvent(int32_t defectId, CDefectEvent* event) {
        return both_servers::SaveDefectEvent(*client_, defectId, event);
    }
    // Request 201 from a desktop client: the whole change for the defects.
    Answer Bulk(std::unique_ptr<CBulkFieldChange> change, const std::set<int32_t>& ids) {
        for (int32_t id : ids) change->m_defectIds.AppendValue(id);
        CAXRequestSaveEditBulkFieldChanges request;
        request.m_change.object = change.release();
        request.m_change.owns = 1;
        return Of(client_->Ask(request));
    }
    // Request 102: one line of a comma-separated file, quoted fields allowed.
    Answer ImportLine(const std::vector<int32_t>& columns, const std::string& line) {
        CAXRequestImportDefect request;
        for (int32_t c : columns) request.m_columns.AppendValue(c);
        request.m_line.Assign(line.data(), static_cast<int32_t>(line.size()));
        request.m_separator = ',';
        request.m_quoteMode = 1;
        return Of(client_->Ask(request));
    }
    // Request 120 with the numbers of the file, through the client.
    static Answer ImportXml(TrackerClient& client, const std::string& path) {
        CAXRequestImportXMLFile request;
        request.SetLocalPath(path.c_str());
        request.SetFileName("values import.xml");
        request.m_importNumbers = 1;
        return Of(client.Ask(request));
    }
    std::string ExportDefects() { return both_servers::ExportDefects(*client_); }

    static std::set<int32_t> DefectIds(TrackerClient& client) { return both_servers::DefectIdSet(client); }
    std::set<int32_t> DefectIds() { return DefectIds(*client_); }
    static std::unique_ptr<CDefect> Fetch(TrackerClient& client, int32_t id, bool lock = false) {
        return both_servers::FetchRecord<CDefect>(client, kRecordKindDefect, id, lock);
    }
    std::unique_ptr<CDefect> Fetch(int32_t id, bool lock = false) { return Fetch(*client_, id, lock); }
    void Unlock(int32_t id) {
        CAXRequestUnlockItemToTrack request;
        request.m_kind = kRecordKindDefect;
        request.m_recordId = id;
        client_->Ask(request);
    }
    // Every defect of the project by summary.
    static std::map<std::string, std::unique_ptr<CDefect>> BySummary(TrackerClient& client) {
        std::map<std::string, std::unique_ptr<CDefect>> out;
        for (int32_t id : DefectIds(client))
            if (auto defect = Fetch(client, id)) out[Str(defect->m_summary)] = std::move(defect);
        return out;
    }
    // The Estimate event of the defect with those notes; null when none.
    static const CNVEvent* EventWithNotes(const CDefect& defect, const std::string& notes) {
        for (int32_t e = 1; e <= defect.GetEventCount(); ++e)
            if (Str(defect.GetEventAt(e)->m_notes) == notes) return defect.GetEventAt(e);
        return nullptr;
    }
    // The portable value of a custom field of the stored defect; "" for none.
    std::string ValueNow(int32_t id, const std::string& field) {
        std::unique_ptr<CDefect> defect = Fetch(id);
        if (!defect) return "<no defect>";
        const auto values = Portable(*defect, first_);
        const auto found = values.find(field);
        return found != values.end() ? found->second : "";
    }

    // The defect's values in words that mean the same in every project of
    // the fill: texts as they are, pop-up items and users by name, custom
    // values by field name ("Count"; an event's: "Estimate <notes>: Count").
    static std::map<std::string, std::string> Portable(const CDefect& d, const Project& p) {
        std::map<std::string, std::string> out;
        auto user = [&p](int32_t id) {
            const auto found = p.userName.find(id);
            return found != p.userName.end() ? found->second : "#" + std::to_string(id);
        };
        auto values = [&](const std::string& prefix, const CCustomValueList& list) {
            for (int32_t i = 1; i <= list.GetCount(); ++i) {
                const CCustomValue* v = list.GetValue(i);
                const auto name = p.fieldName.find(v->m_fieldId);
                if (v->m_text.IsEmpty() || name == p.fieldName.end()) continue;
                std::string text = Str(v->m_text);
                if (name->second == "Colour") {
                    const auto item = p.itemName.find(v->GetLong());
                    text = item != p.itemName.end() ? item->second : "#" + text;
                }
                out[prefix + name->second] = text;
            }
        };
        out["summary"] = Str(d.m_summary);
        out["entered by"] = user(d.m_enteredBy);
        const auto type = p.typeNames.find(d.m_type);
        out["type"] = type != p.typeNames.end() ? type->second : "#" + std::to_string(d.m_type);
        if (const CReportedByRecord* found = d.GetReportedByAt(1)) {
            out["found by"] = user(found->m_foundBy);
            out["description"] = Str(found->m_description);
            out["steps"] = Str(found->m_steps);
            out["other"] = Str(found->m_otherHwSw);
            out["version found"] = Str(found->m_versionFound);
        }
        values("", d.m_customValues);
        for (int32_t e = 1; e <= d.GetEventCount(); ++e) {
            const CNVEvent* event = d.GetEventAt(e);
            const std::string prefix = "Estimate " + Str(event->m_notes) + ": ";
            if (event->m_definitionId != p.estimate) continue;
            out[prefix + "by"] = user(event->m_byUser);
            if (event->m_timeSpent != -1.0) {
                char hours[64];
                std::snprintf(hours, sizeof hours, "%.15g", event->m_timeSpent);
                out[prefix + "hours"] = hours;
            }
            values(prefix, event->m_customValues);
        }
        return out;
    }
    static void ExpectValues(const std::map<std::string, std::unique_ptr<CDefect>>& defects, const Project& p,
                             const std::vector<Kept>& kept, const char* when) {
        for (const Kept& k : kept) {
            const auto defect = defects.find(k.summary);
            ASSERT_NE(defect, defects.end()) << when << ": no defect \"" << k.summary << "\"";
            const auto values = Portable(*defect->second, p);
            const auto value = values.find(k.key);
            EXPECT_EQ(value != values.end() ? value->second : "<none>", k.value)
                << when << ": \"" << k.summary << "\" " << k.key;
        }
    }
    // The kept values read back now, after a restart of the product server,
    // and in the second project after the first one's export was imported
    // there, where every defect of the first arrives (a person the first
    // project names nobody, as a user deleted since, is only noted blank).
    void ExpectKeptEverywhere(const std::vector<Kept>& kept) {
        ExpectValues(BySummary(*client_), first_, kept, "as saved");
        client_.reset();
        ASSERT_EQ(servers_->StopServerWithin(120), 0);
        std::string why;
        ASSERT_TRUE(servers_->RestartServer(&why)) << why;
        client_ = LogOnTo(servers_->ProjectId());
        const auto firstDefects = BySummary(*client_);
        ExpectValues(firstDefects, first_, kept, "after a restart");

        const std::string file = ExportDefects();
        ASSERT_FALSE(file.empty());
        auto second = LogOnTo(servers_->ProjectIdOf(kSecondProject));
        const Answer imported = ImportXml(*second, Put("export of Sample.xml", file));
        EXPECT_EQ(imported.status, 0) << imported.text;
        std::string notes;
        for (size_t at = 0; at < imported.text.size();) {
            const size_t end = std::min(imported.text.find("\r\n", at), imported.text.size());
            const std::string line = imported.text.substr(at, end - at);
            // A person the project no longer names, or one the second project did not have yet.
            if (line.find(" is blank.") == std::string::npos &&
                line.find(" as a User in the database.") == std::string::npos)
                notes += line + "\n";
            at = end + 2;
        }
        EXPECT_EQ(notes, "") << "every defect of the export goes into the second project";
        const auto secondDefects = BySummary(*second);
        std::set<std::string> firstSummaries, secondSummaries;
        for (const auto& [summary, defect] : firstDefects) firstSummaries.insert(summary);
        for (const auto& [summary, defect] : secondDefects) secondSummaries.insert(summary);
        EXPECT_EQ(secondSummaries, firstSummaries) << "every defect of the first project arrives";
        ExpectValues(secondDefects, second_, kept, "in the second project");
    }

    Project first_, second_;
    std::unique_ptr<TrackerClient> client_;
    // More of the first project's fill, before the servers start (may be empty).
    std::function<bool(const std::string& folder)> alsoFill_;
};

// The refusals of values the fields cannot hold, as each path words them.
std::string DateRefusal(const char* field, const std::string& text, bool withTime) {
    return std::string("The custom field \"") + field +
           (withTime ? "\" holds a date and time; \"" : "\" holds a date; \"") + text + "\" is none.";
}
std::string CheckBoxRefusal(const char* field, const std::string& text) {
    return std::string("The custom field \"") + field + "\" is a check box: it holds \"Y\" or \"N\", not \"" +
           text + "\".";
}
std::string LengthRefusal(const char* field, int limit, size_t length) {
    return std::string("The custom field \"") + field + "\" holds at most " + std::to_string(limit) +
           " characters; the value has " + std::to_string(length) + ".";
}
std::string NoItemRefusal(int32_t field, int32_t item) {
    return "A custom value names no item of its field's list (field id " + std::to_string(field) +
           ", value id " + std::to_string(item) + ").";
}

// One custom value and what becomes of it: refused with the text (a suffix
// of it when it starts with "..."), or kept as the given text ("" for the
// text sent).
struct ValueCase {
    const char* field;
    std::string text;
    std::string refusal;
    std::string kept;
};

bool Matches(const std::string& text, const std::string& expected) {
    if (expected.rfind("...", 0) == 0)
        return text.size() >= expected.size() - 3 &&
               text.compare(text.size() - (expected.size() - 3), std::string::npos, expected, 3,
                            std::string::npos) == 0;
    // "text..." matches what starts so.
    if (expected.size() >= 3 && expected.compare(expected.size() - 3, 3, "...") == 0)
        return text.compare(0, expected.size() - 3, expected, 0, expected.size() - 3) == 0;
    return text == expected;
}

constexpr char kNoItemEnd[] = " value names no item of its list (value id 99999).";
constexpr char kRequiredType[] = "The following field(s) are required:\nType";

// The custom values a record save and an event save refuse and keep: the
// same for the defect's fields and Estimate's.
std::vector<ValueCase> StoredFormCases(const Project& p, bool event) {
    const auto& ids = event ? p.eventField : p.defectField;
    // The defect's own pop-up items: on the event they name no item of its list.
    const int32_t red = p.item.at("red");
    std::string nul("ab");
    nul += '\0';
    nul += "cd";
    std::vector<ValueCase> cases = {
        {"Count", "abc", InvalidNumber("Count", "abc"), ""},
        {"Count", "12abc", InvalidNumber("Count", "12abc"), ""},
        {"Count", "99999999999", InvalidNumber("Count", "99999999999"), ""},
        {"Count", "1e3", InvalidNumber("Count", "1e3"), ""},
        {"Count", "42", "", ""},
        {"Count", "-7", "", ""},
        {"Ratio", "abc", InvalidNumber("Ratio", "abc"), ""},
        {"Ratio", "2.5x", InvalidNumber("Ratio", "2.5x"), ""},
        {"Ratio", "2.5", "", ""},
        {"Ratio", "12345678", "", ""},
        {"Due", "2024-02-31", DateRefusal("Due", "2024-02-31", false), ""},
        {"Due", "not a date", DateRefusal("Due", "not a date", false), ""},
        {"Due", "2024023100:00:00", DateRefusal("Due", "2024023100:00:00", false), ""},
        {"Due", "2024050600:00:00", "", ""},
        {"Stamp", "2024050625:00:00", DateRefusal("Stamp", "2024050625:00:00", true), ""},
        {"Stamp", "2024050612:30:45", "", ""},
        {"Checked", "maybe", CheckBoxRefusal("Checked", "maybe"), ""},
        {"Checked", "Y", "", ""},
        {"Checked", "N", "", ""},
        {"Colour", "abc", "The custom field \"Colour\" holds an item of its list; \"abc\" names none.", ""},
        {"Colour", "99999", NoItemRefusal(ids.at("Colour"), 99999), ""},
        {"Code", std::string(21, 'x'), LengthRefusal("Code", 20, 21), ""},
        {"Code", std::string(255, 'y'), LengthRefusal("Code", 20, 255), ""},
        {"Code", nul, std::string("The custom field \"Code\"") + kZeroByteEnd, ""},
        {"Code", std::string(20, 'z'), "", ""},
        // Each value has one form: a day without a time, a number written
        // out, an item id without leading zeros.
        {"Due", "2024050612:30:45",
         "The custom field \"Due\" holds a date without a time of day; \"2024050612:30:45\" has one.", ""},
        {"Ratio", "1e+20", InvalidNumber("Ratio", "1e+20"), ""},
        {"Ratio", "-0", InvalidNumber("Ratio", "-0"), ""},
        {"Ratio", "100000000000000000000", "", ""},
        {"Colour", "0" + std::to_string(red),
         "The custom field \"Colour\" holds an item of its list; \"0" + std::to_string(red) +
             "\" names none.",
         ""},
        // A version menu keeps the version's name.
        {"Release", "1.2", "", ""},
        {"Release", std::string(33, 'r'), LengthRefusal("Release", 32, 33), ""},
    };
    if (event) {
        cases.push_back({"Colour", std::to_string(red), NoItemRefusal(ids.at("Colour"), red), ""});
        cases.push_back({"Colour", std::to_string(p.itemName.rbegin()->first), "", "blue"});
        cases.push_back({"Version", std::string(100, 'v'), LengthRefusal("Version", 32, 100), ""});
        cases.push_back({"Version", std::string(32, 'w'), "", ""});
    } else {
        cases.push_back({"Colour", std::to_string(red), "", "red"});
    }
    return cases;
}

TEST_F(FieldValuesRoadTest, TheRecordSaveRefusesWhatAFieldCannotHoldOnANewDefectAndOnAnEdit) {
    Start();
    const std::set<int32_t> before = DefectIds();
    ASSERT_EQ(before.size(), 2u);
    const int32_t target = *before.begin();
    const std::string originalSummary = Str(Fetch(target)->m_summary);
    std::vector<Kept> kept;
    int n = 0;
    for (const ValueCase& c : StoredFormCases(first_, false)) {
        const std::string what = std::string(c.field) + " \"" + c.text.substr(0, 24) + "\"";
        // A new defect that carries the value.
        const std::string summary = "New " + std::to_string(++n);
        std::unique_ptr<CDefect> defect = NewDefect(summary);
        defect->m_customValues.AddValue(new CCustomValue(first_.defectField.at(c.field), Bytes(c.text)));
        const Answer added = Save(*defect);
        // The same value into the stored defect, under its lock.
        const std::string was = ValueNow(target, c.field);
        std::unique_ptr<CDefect> edit = Fetch(target, true);
        ASSERT_NE(edit, nullptr) << client_->StatusText();
        edit->m_customValues.SetValueText(first_.defectField.at(c.field), Bytes(c.text));
        const Answer edited = Save(*edit);
        Unlock(target);
        for (const Answer& answer : {added, edited}) {
            EXPECT_EQ(answer.status, c.refusal.empty() ? 0 : 11) << what << ": " << answer.text;
            if (!c.refusal.empty())
                EXPECT_TRUE(Matches(answer.text, c.refusal)) << what << ": " << answer.text;
        }
        const std::string value = c.kept.empty() ? c.text : c.kept;
        if (c.refusal.empty()) kept.push_back({summary, c.field, value});
        EXPECT_EQ(ValueNow(target, c.field), c.refusal.empty() ? value : was) << what;
    }

    // Users that name nobody of the project, a text with a zero byte.
    std::string nul("Summary ");
    nul += '\0';
    nul += "cut";
    // Standard fields: pick-list ids, required fields and texts beyond their fields.
    const std::string longSummary = "Refused: " + std::string(CDefect::kSummaryMax - 8, 's');
    const struct {
        const char* what;
        std::function<void(CDefect&)> change;
        std::string refusal;
        int status = 11;
    } others[] = {
        {"a type that names nothing", [](CDefect& d) { d.m_type = 99999; },
         std::string("The Type") + kNoItemEnd},
        {"a priority that names nothing", [](CDefect& d) { d.m_priority = 99999; },
         std::string("...") + kNoItemEnd},
        {"a reproduced value that names nothing",
         [](CDefect& d) { d.GetReportedByAt(1)->m_reproducedId = 99999; }, std::string("...") + kNoItemEnd},
        {"a computer configuration that names nothing",
         [](CDefect& d) {
             d.GetReportedByAt(1)->SetConfigKind(kConfigStored);
             d.GetReportedByAt(1)->SetConfigId(99999);
         },
         std::string("...") + kNoItemEnd},
        {"no type where Type is required", [](CDefect& d) { d.m_type = 0; }, kRequiredType, 23},
        {"a summary longer than its field", [&longSummary](CDefect& d) { d.m_summary = longSummary.c_str(); },
         "The Summary field is too long.  It may hold at most 255 characters."},
        {"a version found longer than its field",
         [](CDefect& d) { d.GetReportedByAt(1)->m_versionFound = std::string(33, 'v').c_str(); },
         "...field is too long.  It may hold at most 32 characters."},
        {"entered by nobody", [](CDefect& d) { d.m_enteredBy = kNobody; }, kInvalidUser},
        {"entered by a deleted user", [this](CDefect& d) { d.m_enteredBy = first_.gone; }, kInvalidUser},
        {"found by nobody", [](CDefect& d) { d.GetReportedByAt(1)->m_foundBy = kNobody; }, kInvalidUser},
        {"found by a deleted user", [this](CDefect& d) { d.GetReportedByAt(1)->m_foundBy = first_.gone; },
         kInvalidUser},
        {"assigned to nobody", [](CDefect& d) { d.m_assignees.AppendValue(kNobody); }, kInvalidUser},
        {"notified nobody", [](CDefect& d) { d.m_notifyList.AppendValue(kNobody); }, kInvalidUser},
        {"a summary with a zero byte", [&nul](CDefect& d) { d.m_summary.AssignString(Bytes(nul)); },
         std::string("The Summary text") + kZeroByteEnd},
        {"a description with a zero byte",
         [&nul](CDefect& d) { d.GetReportedByAt(1)->m_description.AssignString(Bytes(nul)); },
         std::string("The Description text") + kZeroByteEnd},
    };
    for (const auto& c : others) {
        std::unique_ptr<CDefect> defect = NewDefect(std::string("Refused: ") + c.what);
        c.change(*defect);
        const Answer added = Save(*defect);
        std::unique_ptr<CDefect> edit = Fetch(target, true);
        ASSERT_NE(edit, nullptr);
        c.change(*edit);
        const Answer edited = Save(*edit);
        Unlock(target);
        for (const Answer& answer : {added, edited}) {
            EXPECT_EQ(answer.status, c.status) << c.what;
            EXPECT_TRUE(Matches(answer.text, c.refusal)) << c.what << ": " << answer.text;
        }
    }
    std::unique_ptr<CDefect> olga = NewDefect("Entered and found by Olga");
    olga->m_enteredBy = first_.olga;
    olga->GetReportedByAt(1)->m_foundBy = first_.olga;
    EXPECT_EQ(Save(*olga).status, 0);
    kept.push_back({"Entered and found by Olga", "entered by", "Olga Other"});
    kept.push_back({"Entered and found by Olga", "found by", "Olga Other"});

    const auto now = BySummary(*client_);
    for (const auto& [summary, defect] : now)
        EXPECT_TRUE(summary.rfind("Refused", 0) != 0 && summary.find("cut") == std::string::npos)
            << "a refused defect was stored: " << summary;
    EXPECT_EQ(Str(Fetch(target)->m_summary), originalSummary);
    ExpectKeptEverywhere(kept);
}

TEST_F(FieldValuesRoadTest, TheEventSaveRefusesWhatItsFieldsCannotHoldAndUsersThatDoNotExist) {
    Start();
    const int32_t target = *DefectIds().begin();
    const int32_t events = Fetch(target)->GetEventCount();
    const std::string summary = Str(Fetch(target)->m_summary);
    std::vector<Kept> kept;
    int n = 0;
    int added = 0;
    for (const ValueCase& c : StoredFormCases(first_, true)) {
        const std::string notes = "Estimate value " + std::to_string(++n);
        CDefectEvent* event = NewEstimate(notes);
        event->m_customValues.AddValue(new CCustomValue(first_.eventField.at(c.field), Bytes(c.text)));
        const Answer answer = SaveEvent(target, event);
        const std::string what = std::string(c.field) + " \"" + c.text.substr(0, 24) + "\"";
        EXPECT_EQ(answer.status, c.refusal.empty() ? 0 : 11) << what << ": " << answer.text;
        if (!c.refusal.empty()) {
            EXPECT_TRUE(Matches(answer.text, c.refusal)) << what << ": " << answer.text;
        } else {
            ++added;
            kept.push_back({summary, "Estimate " + notes + ": " + c.field, c.kept.empty() ? c.text : c.kept});
        }
        ASSERT_EQ(Fetch(target)->GetEventCount(), events + added) << what;
    }

    std::string nul("Notes ");
    nul += '\0';
    nul += "cut";
    const struct {
        const char* what;
        std::function<void(CDefectEvent&)> change;
        std::string refusal;
    } others[] = {
        {"by nobody", [](CDefectEvent& e) { e.m_byUser = kNobody; }, kInvalidUser},
        {"by a deleted user", [this](CDefectEvent& e) { e.m_byUser = first_.gone; }, kInvalidUser},
        {"assigned to nobody", [](CDefectEvent& e) { e.m_assignees.AppendValue(kNobody); }, kInvalidUser},
        {"notes with a zero byte", [&nul](CDefectEvent& e) { e.m_notes.AssignString(Bytes(nul)); },
         std::string("...") + kZeroByteEnd},
        {"hours below zero", [](CDefectEvent& e) { e.m_timeSpent = -4.0; }, "...value \"-4\"" + kHoursEnd},
        {"hours of 1e308", [](CDefectEvent& e) { e.m_timeSpent = 1e308; }, "...value \"1e+308\"" + kHoursEnd},
    };
    for (const auto& c : others) {
        CDefectEvent* event = NewEstimate(std::string("Refused: ") + c.what);
        c.change(*event);
        const Answer answer = SaveEvent(target, event);
        EXPECT_EQ(answer.status, 11) << c.what;
        EXPECT_TRUE(Matches(answer.text, c.refusal)) << c.what << ": " << answer.text;
    }
    EXPECT_EQ(Fetch(target)->GetEventCount(), events + added) << "no refused event was stored";
    CDefectEvent* olga = NewEstimate("Estimated by Olga");
    olga->m_byUser = first_.olga;
    olga->m_timeSpent = 2.5;
    EXPECT_EQ(SaveEvent(target, olga).status, 0);
    kept.push_back({summary, "Estimate Estimated by Olga: by", "Olga Other"});
    kept.push_back({summary, "Estimate Estimated by Olga: hours", "2.5"});
    ExpectKeptEverywhere(kept);
}

// The texts a bulk change adds, in front or behind, with and without search
// and replace: every text field it changes, on every selected defect.
TEST_F(FieldValuesRoadTest, BulkTextChangesPrependOrAppendThenReplaceOnEveryTextTheyChange) {
    Start(3);
    const std::set<int32_t> all = DefectIds();
    ASSERT_EQ(all.size(), 3u);
    const std::set<int32_t> selected = {*all.begin(), *std::next(all.begin())};
    const int32_t untouched = *all.rbegin();
    const auto original = BySummary(*client_);

    auto change = std::make_unique<CBulkFieldChange>();
    change->m_general->m_text = "PRE ";  // prepend: the append flag is clear
    change->m_reportedBy->m_text = " and more";
    change->m_reportedBy->m_append = 1;
    change->m_reportedBy->m_search = "big";
    change->m_reportedBy->m_replacement = "large";
    change->m_steps->m_text = "close, ";
    change->m_steps->m_search = ", open";  // only where the new text meets the old one
    change->m_steps->m_replacement = " then open";
    change->m_config->m_search = "big";
    change->m_config->m_replacement = "small";
    CDefectEventBulkChange* entry = change->m_eventChanges.FindOrCreate(first_.estimate);
    entry->m_definitionId = first_.estimate;
    entry->m_applyToAll = 1;
    entry->m_text = "Seen: ";
    const Answer answer = Bulk(std::move(change), selected);
    ASSERT_EQ(answer.status, 0) << answer.text;

    const auto after = BySummary(*client_);
    ASSERT_EQ(after.size(), 3u);
    std::vector<Kept> kept;
    for (const auto& [summary, defect] : original) {
        const bool changed = selected.count(defect->GetRecordId()) != 0;
        const std::string now = changed ? "PRE " + summary : summary;
        ASSERT_EQ(after.count(now), 1u) << now;
        const auto values = Portable(*after.at(now), first_);
        const std::string estimate = "estimate " + summary.substr(summary.rfind(' ') + 1);
        const std::string noted = changed ? "Seen: " + estimate : estimate;
        EXPECT_EQ(values.at("description"),
                  changed ? "large free description and more" : "big free description");
        EXPECT_EQ(values.at("steps"), changed ? "close then open, free" : "open, free");
        EXPECT_EQ(values.at("other"), changed ? "small box" : "big box");
        EXPECT_NE(EventWithNotes(*after.at(now), noted), nullptr) << now;
        if (changed) {
            kept.push_back({now, "description", "large free description and more"});
            kept.push_back({now, "steps", "close then open, free"});
            kept.push_back({now, "other", "small box"});
        }
    }
    EXPECT_EQ(Str(Fetch(untouched)->m_summary), Str(original.rbegin()->second->m_summary));

    // Appended, with a replacement over the whole summary.
    auto append = std::make_unique<CBulkFieldChange>();
    append->m_general->m_text = " POST";
    append->m_general->m_append = 1;
    append->m_general->m_search = "PRE Stored";
    append->m_general->m_replacement = "Kept";
    ASSERT_EQ(Bulk(std::move(append), selected).status, 0);
    const auto last = BySummary(*client_);
    EXPECT_EQ(last.count("Kept 1 POST") + last.count("Kept 2 POST") + last.count("Stored 3"), 3u);
    ExpectKeptEverywhere(
        {{"Kept 1 POST", "summary", "Kept 1 POST"}, {"Kept 2 POST", "steps", "close then open, free"}});
}

TEST_F(FieldValuesRoadTest, TheBulkChangeRefusesWhatAFieldCannotHoldBeforeAnyDefectChanges) {
    Start(2);
    const std::set<int32_t> ids = DefectIds();
    auto snapshot = [this] {
        std::map<std::string, std::map<std::string, std::string>> out;
        for (const auto& [summary, defect] : BySummary(*client_)) out[summary] = Portable(*defect, first_);
        return out;
    };
    const auto before = snapshot();
    auto custom = [this](const char* field, std::function<void(CCustomFieldBulkChange&)> set) {
        return [this, field, set](CBulkFieldChange& change) {
            auto* c = new CCustomFieldBulkChange();
            c->m_recordId = first_.defectField.at(field);
            for (const FieldKind& kind : kKinds)
                if (std::string(kind.name) == field) {
                    c->m_fieldType = kind.type;
                    c->m_subtype = static_cast<int16_t>(kind.opts);
                }
            set(*c);
            change.AddCustomChange(c);
        };
    };
    auto text = [custom](const char* field, std::string value) {
        return custom(field, [value](CCustomFieldBulkChange& c) { c.m_value = value.c_str(); });
    };
    // A text for a field of another kind, as a script sends it.
    auto asText = [custom](const char* field, std::string value) {
        return custom(field, [value](CCustomFieldBulkChange& c) {
            c.m_fieldType = kFieldTypeEditBox;
            c.m_subtype = kFieldOptsString;
            c.m_value = value.c_str();
        });
    };
    auto entry = [this](std::function<void(CDefectEventBulkChange&)> set) {
        return [this, set](CBulkFieldChange& change) {
            CDefectEventBulkChange* e = change.m_eventChanges.FindOrCreate(first_.estimate);
            e->m_definitionId = first_.estimate;
            e->m_text = "Bulk estimate";
            set(*e);
        };
    };
    auto entryValue = [this, entry](const char* field, std::string value) {
        return entry([this, field, value](CDefectEventBulkChange& e) {
            e.m_customValues.SetValueText(first_.eventField.at(field), CAXString(value.c_str()));
        });
    };
    std::string nul("PRE ");
    nul += '\0';
    const struct {
        const char* what;
        std::function<void(CBulkFieldChange&)> change;
        std::string refusal;
        int status = 11;
    } refused[] = {
        // What a record save refuses in a standard field, refused before any defect changes.
        {"Type 99999", [](CBulkFieldChange& c) { c.m_general->m_type = 99999; },
         std::string("The Type") + kNoItemEnd},
        {"Priority 99999", [](CBulkFieldChange& c) { c.m_general->m_priority = 99999; },
         std::string("...") + kNoItemEnd},
        {"Reproduced 99999", [](CBulkFieldChange& c) { c.m_steps->m_reproduced = 99999; },
         std::string("...") + kNoItemEnd},
        {"Computer Config 99999", [](CBulkFieldChange& c) { c.m_config->m_configId = 99999; },
         std::string("...") + kNoItemEnd},
        {"Version Found 99999", [](CBulkFieldChange& c) { c.m_reportedBy->m_versionFound = 99999; },
         std::string("...") + kNoItemEnd},
        {"Type 0 where Type is required", [](CBulkFieldChange& c) { c.m_general->m_type = 0; }, kRequiredType,
         23},
        {"an event's resulting state 999", entry([](CDefectEventBulkChange& e) { e.m_resultState = 999; }),
         "The following field(s) are required:...", 23},
        {"an event's hours abc", entry([](CDefectEventBulkChange& e) { e.m_timeSpent = "abc"; }),
         "...value \"abc\" is no number."},
        {"an event's hours 1e3", entry([](CDefectEventBulkChange& e) { e.m_timeSpent = "1e3"; }),
         "...value \"1e3\"" + kHoursEnd},
        {"an event's hours -1", entry([](CDefectEventBulkChange& e) { e.m_timeSpent = "-1"; }),
         "...value \"-1\"" + kHoursEnd},
        {"a version that names nothing",
         custom("Release", [](CCustomFieldBulkChange& c) { c.m_listValue = 99999; }),
         "The custom field \"Release\" names no item of its list (value id 99999)."},
        {"Count abc", text("Count", "abc"), InvalidNumber("Count", "abc")},
        {"Count 12abc", text("Count", "12abc"), InvalidNumber("Count", "12abc")},
        {"Ratio abc", text("Ratio", "abc"), InvalidNumber("Ratio", "abc")},
        {"Code of 21", text("Code", std::string(21, 'x')), LengthRefusal("Code", 20, 21)},
        {"Due sent as the text abc", asText("Due", "abc"), DateRefusal("Due", "abc", false)},
        {"Stamp sent as the text 2024050625:00:00", asText("Stamp", "2024050625:00:00"),
         DateRefusal("Stamp", "2024050625:00:00", true)},
        {"Checked sent as the text maybe", asText("Checked", "maybe"), CheckBoxRefusal("Checked", "maybe")},
        {"Release sent as a text of 33", asText("Release", std::string(33, 'r')),
         LengthRefusal("Release", 32, 33)},
        {"Colour 99999", custom("Colour", [](CCustomFieldBulkChange& c) { c.m_listValue = 99999; }),
         NoItemRefusal(first_.defectField.at("Colour"), 99999)},
        {"entered by nobody", [](CBulkFieldChange& c) { c.m_general->m_enteredBy = kNobody; }, kInvalidUser},
        {"entered by a deleted user", [this](CBulkFieldChange& c) { c.m_general->m_enteredBy = first_.gone; },
         kInvalidUser},
        {"found by nobody", [](CBulkFieldChange& c) { c.m_reportedBy->m_foundBy = kNobody; }, kInvalidUser},
        {"an event by nobody", entry([](CDefectEventBulkChange& e) { e.m_byUser = kNobody; }), kInvalidUser},
        {"an event assigned to nobody", entry([](CDefectEventBulkChange& e) {
             e.m_keepAssignees = 0;
             e.m_assignees.AppendValue(kNobody);
         }),
         kInvalidUser},
        {"an event's Due not a date", entryValue("Due", "not a date"),
         DateRefusal("Due", "not a date", false)},
        {"an event's Checked maybe", entryValue("Checked", "maybe"), CheckBoxRefusal("Checked", "maybe")},
        {"an event's Count 1e3", entryValue("Count", "1e3"), InvalidNumber("Count", "1e3")},
        {"an event's Version of 100", entryValue("Version", std::string(100, 'v')),
         LengthRefusal("Version", 32, 100)},
        {"a summary text with a zero byte",
         [&nul](CBulkFieldChange& c) { c.m_general->m_text.AssignString(Bytes(nul)); },
         std::string("The Summary text") + kZeroByteEnd},
    };
    for (const auto& c : refused) {
        auto change = std::make_unique<CBulkFieldChange>();
        change->m_general->m_text = "Changed ";
        c.change(*change);
        const Answer answer = Bulk(std::move(change), ids);
        EXPECT_EQ(answer.status, c.status) << c.what;
        EXPECT_TRUE(Matches(answer.text, c.refusal)) << c.what << ": " << answer.text;
        ASSERT_EQ(snapshot(), before) << c.what << ": no defect changed";
    }

    // Sound values of every kind go into every selected defect.
    auto change = std::make_unique<CBulkFieldChange>();
    change->m_general->m_text = "Bulk ";
    change->m_general->m_enteredBy = first_.olga;
    text("Count", "42")(*change);
    text("Ratio", "12345678")(*change);
    text("Code", std::string(20, 'z'))(*change);
    custom("Colour", [this](CCustomFieldBulkChange& c) { c.m_listValue = first_.item.at("blue"); })(*change);
    custom("Checked", [](CCustomFieldBulkChange& c) { c.m_checkChoice = 1; })(*change);
    custom("Due", [](CCustomFieldBulkChange& c) { c.m_date.SetDate(2024, 5, 6); })(*change);
    custom("Stamp", [](CCustomFieldBulkChange& c) { c.m_dateTime.Set(2024, 5, 6, 12, 30, 45); })(*change);
    // The version "2.0" chosen from the list the page offers: its id is sent, its name kept.
    custom("Release",
           [this](CCustomFieldBulkChange& c) { c.m_listValue = first_.version.at("2.0"); })(*change);
    entry([this](CDefectEventBulkChange& e) {
        e.m_byUser = first_.olga;
        e.m_timeSpent = "1.5";
        e.m_customValues.SetValueText(first_.eventField.at("Due"), CAXString("2024050600:00:00"));
        e.m_customValues.SetValueText(first_.eventField.at("Checked"), CAXString("N"));
    })(*change);
    const Answer answer = Bulk(std::move(change), ids);
    ASSERT_EQ(answer.status, 0) << answer.text;
    std::vector<Kept> kept;
    for (const auto& [summary, values] : before) {
        const std::string now = "Bulk " + summary;
        for (const auto& [key, value] :
             std::map<std::string, std::string>{{"entered by", "Olga Other"},
                                                {"Count", "42"},
                                                {"Ratio", "12345678"},
                                                {"Code", std::string(20, 'z')},
                                                {"Colour", "blue"},
                                                {"Checked", "Y"},
                                                {"Due", "2024050600:00:00"},
                                                {"Stamp", "2024050612:30:45"},
                                                {"Release", "2.0"},
                                                {"Estimate Bulk estimate: by", "Olga Other"},
                                                {"Estimate Bulk estimate: hours", "1.5"},
                                                {"Estimate Bulk estimate: Due", "2024050600:00:00"},
                                                {"Estimate Bulk estimate: Checked", "N"}})
            kept.push_back({now, key, value});
    }

    // Prepended to a summary of 250 characters, the text grows beyond its
    // field: refused, naming the field, before any defect changes.
    const std::string longest(250, 'l');
    ASSERT_EQ(Save(*NewDefect(longest)).status, 0);
    const auto withLongest = snapshot();
    std::set<int32_t> both = {*ids.begin()};
    for (const auto& [summary, defect] : BySummary(*client_))
        if (summary == longest) both.insert(defect->GetRecordId());
    auto prepend = std::make_unique<CBulkFieldChange>();
    prepend->m_general->m_text = "Changed ";
    const Answer tooLong = Bulk(std::move(prepend), both);
    EXPECT_EQ(tooLong.status, 11);
    EXPECT_EQ(tooLong.text, "The Summary field is too long.  It may hold at most 255 characters.");
    EXPECT_EQ(snapshot(), withLongest) << "no defect changed";
    kept.push_back({longest, "summary", longest});
    ExpectKeptEverywhere(kept);
}

// The bulk change enters an event only in defects whose state the workflow
// lets take it (as the event pages offer and the event save allows): on two
// open defects and a closed one, Re-Open, or Estimate and Assign, change
// none of them; Re-Open of the closed one alone opens it again. A value sent
// as text for a version menu is kept by its name.
TEST_F(FieldValuesRoadTest, TheBulkChangeEntersAnEventOnlyWhereTheDefectsStateTakesIt) {
    constexpr int32_t kAssign = 1, kReopen = 9, kClosed = 8, kOpenReopened = 3;
    alsoFill_ = [](const std::string& folder) {
        CAmbrixDatabase db;
        int32_t status = 1;
        bool repair = false;
        if (!db.Initialize(folder.c_str(), &status, true) || !db.OpenDatabaseTables(&repair)) return false;
        CDefect defect;
        defect.m_summary.Assign("Force closed");
        defect.m_enteredBy = 1;
        defect.m_type = ax::testing::FirstDefectTypeId(db);
        defect.m_addLocation = 1;
        defect.m_initialStateId = 1;
        defect.m_stateId = kClosed;
        defect.m_closed = 1;
        auto* close = new CDefectEvent();
        close->m_definitionId = 8;
        close->m_byUser = 1;
        close->m_date = CNVDate(2025, 3, 4);
        close->m_resultState = kClosed;
        defect.AddEvent(close, true, nullptr);
        const bool ok = db.SaveDefectRecord(&defect, true) != -1;
        db.CloseDatabaseTables();
        db.UnitializeDatabaseTables();
        return ok;
    };
    Start(2);
    const std::set<int32_t> ids = DefectIds();
    int32_t closed = 0;
    for (const auto& [summary, defect] : BySummary(*client_))
        if (summary == "Force closed") closed = defect->GetRecordId();
    ASSERT_NE(closed, 0);
    auto states = [this, &ids] {
        std::map<int32_t, std::pair<int32_t, int32_t>> out;  // id -> (state, events)
        for (int32_t id : ids)
            if (auto defect = Fetch(id)) out[id] = {defect->m_stateId, defect->GetEventCount()};
        return out;
    };
    const auto before = states();
    auto entries = [](std::vector<int32_t> events) {
        auto change = std::make_unique<CBulkFieldChange>();
        for (int32_t event : events) {
            CDefectEventBulkChange* e = change->m_eventChanges.FindOrCreate(event);
            e->m_definitionId = event;
            e->m_text = "Bulk event";
        }
        return change;
    };
    for (const auto& [what, events] : std::vector<std::pair<const char*, std::vector<int32_t>>>{
             {"Re-Open", {kReopen}}, {"Estimate and Assign", {first_.estimate, kAssign}}}) {
        const Answer answer = Bulk(entries(events), ids);
        EXPECT_EQ(answer.status, 11) << what;
        EXPECT_TRUE(Matches(answer.text, "Action not valid for selected ...")) << what << ": " << answer.text;
        EXPECT_EQ(states(), before) << what << ": no defect changed";
    }
    const Answer reopened = Bulk(entries({kReopen}), {closed});
    ASSERT_EQ(reopened.status, 0) << reopened.text;
    auto after = before;
    after[closed] = {kOpenReopened, before.at(closed).second + 1};
    EXPECT_EQ(states(), after);

    // A version sent as its name, as a script sends a text.
    auto change = std::make_unique<CBulkFieldChange>();
    auto* version = new CCustomFieldBulkChange();
    version->m_recordId = first_.defectField.at("Release");
    version->m_fieldType = kFieldTypeEditBox;
    version->m_value = "1.2";
    change->AddCustomChange(version);
    const Answer named = Bulk(std::move(change), {closed});
    ASSERT_EQ(named.status, 0) << named.text;
    EXPECT_EQ(ValueNow(closed, "Release"), "1.2");
}

// The text import reads each column as every import does (a check box as
// Y, yes, true, 1 or their opposites, a date in the server's locale, a text
// cut to its field's maximum); what then cannot be held is refused and the
// line stores nothing.
TEST_F(FieldValuesRoadTest, TheTextImportRefusesWhatAFieldCannotHoldAndKeepsWhatItReads) {
    Start(0);
    const struct {
        const char* field;
        bool event;
        std::string column;
        std::string refusal;
        std::string kept;
    } cases[] = {
        {"Count", false, "abc", InvalidNumber("Count", "abc"), ""},
        {"Count", false, "12abc", InvalidNumber("Count", "12abc"), ""},
        {"Count", false, "99999999999", InvalidNumber("Count", "99999999999"), ""},
        {"Count", false, "1e3", InvalidNumber("Count", "1e3"), ""},
        {"Count", false, "42", "", "42"},
        {"Ratio", false, "abc", InvalidNumber("Ratio", "abc"), ""},
        {"Ratio", false, "2.5", "", "2.5"},
        {"Due", false, "2024-05-06", "", "2024050600:00:00"},
        // A date field keeps the day of a column that gives a time too.
        {"Due", false, "2024-05-07 12:30:45", "", "2024050700:00:00"},
        {"Stamp", false, "2024-05-06 12:30:45", "", "2024050612:30:45"},
        // A check box reads one way on every road; what it cannot read is refused naming it.
        {"Checked", false, "yes", "", "Y"},
        {"Checked", false, "TRUE", "", "Y"},
        {"Checked", false, "0", "", "N"},
        {"Checked", false, "maybe", CheckBoxRefusal("Checked", "maybe"), ""},
        {"Colour", false, "blue", "", "blue"},
        {"Code", false, std::string(20, 'z'), "", std::string(20, 'z')},
        {"Code", false, std::string(25, 'c'), "", std::string(20, 'c')},
        {"Count", true, "abc", InvalidNumber("Count", "abc"), ""},
        {"Count", true, "7", "", "7"},
        {"Version", true, std::string(100, 'v'), "", std::string(32, 'v')},
        // A time without a day is no date, nor is a text that reads as none.
        {"Stamp", false, "13:30", DateRefusal("Stamp", "13:30", true), ""},
        {"Due", false, "not a date", DateRefusal("Due", "not a date", false), ""},
    };
    std::vector<Kept> kept;
    int n = 0;
    for (const auto& c : cases) {
        const int32_t column = c.event ? first_.estimate * 65536 + first_.eventNumber.at(c.field)
                                       : first_.defectNumber.at(c.field);
        // An event column makes the event; its date and author go with it.
        const int32_t eventDate = first_.estimate * 65536 + CEventDefinition::kPartDate;
        const int32_t eventBy = first_.estimate * 65536 + CEventDefinition::kPartBy;
        const std::string summary = "Line " + std::to_string(++n);
        const std::set<int32_t> before = DefectIds();
        const Answer answer =
            ImportLine({2, 4, 9, eventDate, eventBy, column},
                       summary + "," + first_.typeName + ",\"Other, Olga\"," +
                           (c.event ? "2024-05-07,\"Other, Olga\"" : ",") + ",\"" + c.column + "\"");
        const std::string what = std::string(c.field) + " \"" + c.column.substr(0, 24) + "\"";
        if (!c.refusal.empty()) {
            EXPECT_EQ(answer.status, 16) << what;
            EXPECT_EQ(answer.text, c.refusal) << what;
            EXPECT_EQ(DefectIds(), before) << what << ": a refused line stores nothing";
            continue;
        }
        EXPECT_EQ(answer.status, 0) << what << ": " << answer.text;
        kept.push_back({summary, "found by", "Olga Other"});
        if (c.event) {
            // The event of the line: entered for the importing user, without notes.
            kept.push_back({summary, std::string("Estimate : ") + c.field, c.kept});
        } else {
            kept.push_back({summary, c.field, c.kept});
        }
    }
    std::string line = "Zero byte ";
    line += '\0';
    line += " here," + first_.typeName + ",\"Other, Olga\",1";
    const std::set<int32_t> before = DefectIds();
    const Answer zero = ImportLine({2, 4, 9, first_.defectNumber.at("Count")}, line);
    EXPECT_EQ(zero.status, 16);
    EXPECT_EQ(zero.text, "The line holds a zero byte (NUL), which the project cannot store.");
    EXPECT_EQ(DefectIds(), before);

    // An Estimate's hours: a number of hours, or the line is refused naming them.
    const int32_t hoursColumn = first_.estimate * 65536 + CEventDefinition::kPartHours;
    const std::vector<int32_t> hoursColumns = {2,
                                               4,
                                               9,
                                               first_.estimate * 65536 + CEventDefinition::kPartDate,
                                               first_.estimate * 65536 + CEventDefinition::kPartBy,
                                               hoursColumn};
    auto hoursLine = [this](const std::string& hours) {
        return "Hours " + hours + "," + first_.typeName + ",\"Other, Olga\",2024-05-07,\"Other, Olga\"," +
               hours;
    };
    for (const char* hours : {"1e3", "-1", "nan"}) {
        const Answer refused = ImportLine(hoursColumns, hoursLine(hours));
        EXPECT_EQ(refused.status, 16) << hours;
        EXPECT_TRUE(Matches(refused.text, std::string("...value \"") + hours + "\"" + kHoursEnd))
            << hours << ": " << refused.text;
    }
    EXPECT_EQ(DefectIds(), before);
    // An event the new defect's state does not take (Re-Open of an open defect) refuses the line.
    const Answer reopened =
        ImportLine({2, 4, 9, 9 * 65536 + CEventDefinition::kPartNotes},
                   "Reopened on import," + first_.typeName + ",\"Other, Olga\",Opened again");
    EXPECT_EQ(reopened.status, 16);
    EXPECT_TRUE(Matches(reopened.text, "Action not valid for selected ...")) << reopened.text;
    EXPECT_EQ(DefectIds(), before);
    const Answer hoursKept = ImportLine(hoursColumns, hoursLine("1.5"));
    ASSERT_EQ(hoursKept.status, 0) << hoursKept.text;
    kept.push_back({"Hours 1.5", "Estimate : hours", "1.5"});
    // A line that adds a pop-up item and holds, in a number field, the
    // number that stands for that item until it is made: the number stays.
    const Answer added =
        ImportLine({2, 4, 9, first_.defectNumber.at("Colour"), first_.defectNumber.at("Count")},
                   "New green," + first_.typeName + ",\"Other, Olga\",green,-1000000");
    ASSERT_EQ(added.status, 0) << added.text;
    kept.push_back({"New green", "Count", "-1000000"});
    ExpectKeptEverywhere(kept);
}

// The XML import reads each value as every import does ("true" for a
// checked box as the format writes it, or yes, Y, 1; dates as M/D/YYYY,
// texts cut to their field's maximum); what then cannot be held is refused
// and the defect is left out.
TEST_F(FieldValuesRoadTest, TheXmlImportRefusesWhatAFieldCannotHoldAndKeepsWhatItReads) {
    Start(0);
    const struct {
        const char* field;
        bool event;
        std::string value;
        std::string refusal;
        std::string kept;
    } cases[] = {
        {"Count", false, "abc", InvalidNumber("Count", "abc"), ""},
        {"Count", false, "12abc", InvalidNumber("Count", "12abc"), ""},
        {"Count", false, "1e3", InvalidNumber("Count", "1e3"), ""},
        {"Count", false, "42", "", "42"},
        {"Ratio", false, "abc", InvalidNumber("Ratio", "abc"), ""},
        {"Ratio", false, "-0.125", "", "-0.125"},
        {"Due", false, "5/6/2024", "", "2024050600:00:00"},
        {"Stamp", false, "5/6/2024 12:30:45", "", "2024050612:30:45"},
        {"Checked", false, "true", "", "Y"},
        {"Checked", false, "Yes", "", "Y"},
        {"Checked", false, "1", "", "Y"},
        {"Checked", false, "false", "", "N"},
        {"Checked", false, "maybe", CheckBoxRefusal("Checked", "maybe"), ""},
        {"Colour", false, "red", "", "red"},
        {"Code", false, std::string(25, 'c'), "", std::string(20, 'c')},
        {"Count", true, "12abc", InvalidNumber("Count", "12abc"), ""},
        {"Count", true, "-7", "", "-7"},
        {"Version", true, std::string(40, 'v'), "", std::string(32, 'v')},
    };
    std::string file = "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\"?>\r\n"
                       "<!DOCTYPE AmbrixData SYSTEM \"AmbrixData.dtd\">\r\n<AmbrixData>\r\n";
    int n = 0;
    for (const auto& c : cases) {
        const std::string field = c.event ? first_.eventLongName.at(c.field) : std::string(c.field);
        const std::string value =
            "<custom-field-value field-name=\"" + field + "\" field-value=\"" + c.value + "\"/>";
        const std::string number = std::to_string(++n);
        file +=
            "<defect><defect-number>" + number + "</defect-number><summary>Xml " + number +
            "</summary><entered-by><last-name>Other</last-name><first-name>Olga</first-name></"
            "entered-by><date-entered>5/6/2024</date-entered><type>" +
            first_.typeName + "</type>" + (c.event ? "" : value) +
            "<reported-by-record><found-by><last-name>Other</last-name><first-name>Olga</first-name></"
            "found-by>"
            "<date-found>5/6/2024</date-found></reported-by-record>" +
            (c.event
                 ? "<defect-event><event-name>Estimate</event-name><event-date>5/7/2024</event-date>"
                   "<event-author><last-name>Other</last-name><first-name>Olga</first-name></event-author>"
                   "<notes>xml</notes>" +
                       value + "</defect-event>"
                 : std::string()) +
            "</defect>\r\n";
    }
    // A pop-up value without a value, on the defect and on its event: the
    // import adds missing items (the request's default), but an empty name
    // is none to add, and the field stays empty.
    file += "<defect><defect-number>99</defect-number><summary>Xml no value</summary><entered-by><last-name>"
            "Other</last-name><first-name>Olga</first-name></entered-by><date-entered>5/6/2024</date-entered>"
            "<type>" +
            first_.typeName +
            "</type><custom-field-value field-name=\"Colour\"/><reported-by-record><found-by><last-name>"
            "Other</last-name><first-name>Olga</first-name></found-by><date-found>5/6/2024</date-found>"
            "</reported-by-record><defect-event><event-name>Estimate</event-name><event-date>5/7/2024"
            "</event-date><event-author><last-name>Other</last-name><first-name>Olga</first-name>"
            "</event-author><notes>xml</notes><custom-field-value field-name=\"" +
            first_.eventLongName.at("Colour") + "\"/></defect-event></defect>\r\n";
    // Entered by nobody, as an export writes a deleted user's defect: nobody
    // it stays, on import and in the second project, never the importer.
    file +=
        "<defect><defect-number>98</defect-number><summary>Xml entered by nobody</summary><entered-by>"
        "<last-name></last-name><first-name></first-name></entered-by><date-entered>5/6/2024</date-entered>"
        "<type>" +
        first_.typeName + "</type><defect-event/></defect>\r\n";
    // Hours of an Estimate: kept as written, or the defect is refused naming them.
    const char* const hours[] = {"2.5", "1e308", "nan", "-4"};
    for (const char* h : hours)
        file += "<defect><summary>Xml hours " + std::string(h) +
                "</summary><entered-by><last-name>Other"
                "</last-name><first-name>Olga</first-name></entered-by><type>" +
                first_.typeName +
                "</type><defect-event><event-name>Estimate</event-name><event-date>5/7/2024</event-date>"
                "<event-author><last-name>Other</last-name><first-name>Olga</first-name></event-author>"
                "<notes>xml</notes><time-spent>" +
                h + "</time-spent></defect-event></defect>\r\n";
    // Date-times: a time without seconds is kept; one that is none refuses the defect.
    const char* const stamps[] = {"2/29/2024 13:30", "13:30", "2/29/2024 25:00",
                                  "2/29/2024 99999:99999:99999"};
    for (const char* stamp : stamps)
        file += "<defect><summary>Xml stamp " + std::string(stamp) +
                "</summary><entered-by><last-name>Other"
                "</last-name><first-name>Olga</first-name></entered-by><type>" +
                first_.typeName + "</type><custom-field-value field-name=\"Stamp\" field-value=\"" + stamp +
                "\"/></defect>\r\n";
    // Numbers that are none: the project gives the defect a number of its own, and says so.
    for (const char* number : {"99999999999", "1e3"})
        file += "<defect><defect-number>" + std::string(number) + "</defect-number><summary>Xml number " +
                number +
                "</summary><entered-by><last-name>Other</last-name><first-name>Olga</first-name></"
                "entered-by><type>" +
                first_.typeName + "</type></defect>\r\n";
    // Defects no path could make: none at all, and one whose summary is blank
    // without a reported-by record.
    file += "<defect/>\r\n<defect><summary> \t </summary><type>" + first_.typeName + "</type></defect>\r\n";
    file += "</AmbrixData>\r\n";
    const Answer imported = ImportXml(*client_, Put("values \"to\" import.xml", file));
    EXPECT_EQ(imported.status, kXmlImportRefusedStatus) << imported.text;
    const std::string blankLine =
        " in the XML file was not imported: its Summary is blank and it has no Reported By Record.\r\n";
    const size_t blank = imported.text.find(blankLine);
    ASSERT_NE(blank, std::string::npos) << imported.text;
    EXPECT_NE(imported.text.find(blankLine, blank + 1), std::string::npos) << imported.text;
    EXPECT_EQ(imported.text.find("Colour"), std::string::npos) << imported.text;
    const auto defects = BySummary(*client_);
    for (const char* stamp : {"13:30", "2/29/2024 25:00", "2/29/2024 99999:99999:99999"}) {
        EXPECT_EQ(defects.count(std::string("Xml stamp ") + stamp), 0u) << stamp;
        EXPECT_NE(imported.text.find("was not imported: Custom Field \"Stamp\": " +
                                     DateRefusal("Stamp", stamp, true)),
                  std::string::npos)
            << stamp << ": " << imported.text;
    }
    for (const char* number : {"99999999999", "1e3"}) {
        const auto found = defects.find(std::string("Xml number ") + number);
        ASSERT_NE(found, defects.end()) << number;
        EXPECT_NE(found->second->m_number, 1215752191) << number;
        EXPECT_NE(found->second->m_number, 1) << number;
    }
    size_t unread = 0;
    for (size_t at = imported.text.find("could not be converted"); at != std::string::npos;
         at = imported.text.find("could not be converted", at + 1))
        ++unread;
    EXPECT_EQ(unread, 2u) << imported.text;
    ASSERT_EQ(defects.count("Xml entered by nobody"), 1u) << imported.text;
    EXPECT_EQ(defects.at("Xml entered by nobody")->GetEventCount(), 0) << "an event of no definition is none";
    for (const char* h : {"1e308", "nan", "-4"}) {
        EXPECT_EQ(defects.count(std::string("Xml hours ") + h), 0u) << h;
        EXPECT_NE(imported.text.find(std::string("was not imported: Event 1: The ")), std::string::npos)
            << imported.text;
        EXPECT_NE(imported.text.find(std::string(" value \"") + h + "\"" + kHoursEnd), std::string::npos)
            << h << ": " << imported.text;
    }
    std::vector<Kept> kept = {{"Xml no value", "Colour", "<none>"},
                              {"Xml no value", "Estimate xml: Colour", "<none>"},
                              {"Xml no value", "Estimate xml: by", "Olga Other"},
                              {"Xml entered by nobody", "entered by", "#-1"},
                              {"Xml hours 2.5", "Estimate xml: hours", "2.5"},
                              {"Xml stamp 2/29/2024 13:30", "Stamp", "2024022913:30:00"}};
    n = 0;
    for (const auto& c : cases) {
        const std::string summary = "Xml " + std::to_string(++n);
        const std::string what = std::string(c.field) + " \"" + c.value.substr(0, 24) + "\"";
        if (!c.refusal.empty()) {
            EXPECT_EQ(defects.count(summary), 0u) << what;
            EXPECT_NE(imported.text.find(c.refusal), std::string::npos) << what << ": " << imported.text;
            continue;
        }
        ASSERT_EQ(defects.count(summary), 1u) << what << ": " << imported.text;
        kept.push_back(
            {summary, c.event ? std::string("Estimate xml: ") + c.field : std::string(c.field), c.kept});
    }
    ExpectKeptEverywhere(kept);
}

// An XML file from another program whose defects name pop-up items the
// project's lists lack, with adding them on (the client's default): each new
// item is added once and every defect of the file is stored, the server
// answering throughout; a name longer than a list item holds is added cut,
// and the same file again finds the items it added before.
TEST_F(FieldValuesRoadTest, TheXmlImportAddsTheListItemsItsDefectsNameAndStoresEveryDefect) {
    Start(0);
    const std::string longName(300, 'p');
    auto defect = [this](const std::string& summary, const std::string& inside, const std::string& event) {
        return "<defect><summary>" + summary +
               "</summary><entered-by><last-name>Other</last-name><first-name>Olga"
               "</first-name></entered-by><date-entered>5/6/2024</date-entered><type>" +
               first_.typeName + "</type>" + inside +
               "<reported-by-record><found-by><last-name>Other</last-name><first-name>Olga</first-name></"
               "found-by>"
               "<date-found>5/6/2024</date-found><version-found>9.9 new</version-found><reproduced>Now and "
               "then"
               "</reproduced></reported-by-record>"
               "<defect-event><event-name>Estimate</event-name><event-date>5/7/2024</"
               "event-date><event-author>"
               "<last-name>Other</last-name><first-name>Olga</first-name></event-author><notes>xml</notes>" +
               event + "</defect-event></defect>\n";
    };
    auto colour = [](const std::string& field, const std::string& value) {
        return "<custom-field-value field-name=\"" + field + "\" field-value=\"" + value + "\"/>";
    };
    const std::string eventColour = first_.eventLongName.at("Colour");
    const std::string file =
        "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<!DOCTYPE AmbrixData SYSTEM \"AmbrixData.dtd\">\n"
        "<AmbrixData>\n" +
        defect("Before the new items", "", "") +
        defect("Purple",
               "<product>New product</product><priority>New priority</priority><component>New part"
               "</component><severity>New severity</severity><disposition>New disposition</disposition>" +
                   colour("Colour", "Purple"),
               colour(eventColour, "Mauve")) +
        defect("Long", colour("Colour", longName), colour(eventColour, longName)) +
        defect("After the new items", colour("Colour", "Purple"), "") + "</AmbrixData>\n";
    const std::string path = Put("new items from elsewhere.xml", file);
    auto import = [&] {
        CAXRequestImportXMLFile request;
        request.SetLocalPath(path.c_str());
        request.SetFileName("new items from elsewhere.xml");
        ASSERT_EQ(request.m_addMissingItems, 1);
        const Answer answer = Of(client_->Ask(request));
        EXPECT_EQ(answer.status, 0) << answer.text;
    };
    import();
    const auto once = BySummary(*client_);
    for (const char* summary : {"Before the new items", "Purple", "Long", "After the new items"})
        EXPECT_EQ(once.count(summary), 1u) << summary;
    ASSERT_EQ(once.count("Purple"), 1u);
    ASSERT_EQ(once.count("Long"), 1u);
    const int32_t field = first_.defectField.at("Colour"), eventField = first_.eventField.at("Colour");
    auto value = [](const CCustomValueList& list, int32_t id) {
        const CCustomValue* v = list.FindByFieldId(id);
        return v != nullptr ? v->GetLong() : 0;
    };
    auto eventValue = [&](const CDefect& d) {
        const CNVEvent* event = EventWithNotes(d, "xml");
        return event != nullptr ? value(event->m_customValues, eventField) : 0;
    };
    const int32_t purple = value(once.at("Purple")->m_customValues, field);
    const int32_t mauve = eventValue(*once.at("Purple"));
    const int32_t longItem = value(once.at("Long")->m_customValues, field);
    const int32_t longEventItem = eventValue(*once.at("Long"));
    for (int32_t id : {purple, mauve, longItem, longEventItem}) EXPECT_GT(id, 0);
    EXPECT_EQ(value(once.at("After the new items")->m_customValues, field), purple) << "added once";
    std::set<int32_t> known;
    for (const auto& [id, name] : first_.itemName) known.insert(id);
    EXPECT_EQ(known.count(purple) + known.count(mauve), 0u);

    // The same file again: the items it added are found, none is added twice.
    import();
    std::map<std::string, int> copies;
    for (int32_t id : DefectIds()) {
        auto d = Fetch(id);
        ASSERT_TRUE(d);
        const std::string summary = Str(d->m_summary);
        ++copies[summary];
        if (summary == "Purple") {
            EXPECT_EQ(value(d->m_customValues, field), purple);
            EXPECT_EQ(eventValue(*d), mauve);
        } else if (summary == "Long") {
            EXPECT_EQ(value(d->m_customValues, field), longItem);
            EXPECT_EQ(eventValue(*d), longEventItem);
        }
    }
    EXPECT_EQ(copies,
              (std::map<std::string, int>{
                  {"After the new items", 2}, {"Before the new items", 2}, {"Long", 2}, {"Purple", 2}}));
}

// The web save (17) of a new defect, whose page sets each field from its
// text (request 9): what a field cannot hold is refused with the text a
// record save gives, a standard text longer than its field is refused naming
// it, a missing required field is named, and a version menu keeps the
// version's name.
TEST_F(FieldValuesRoadTest, TheWebSaveHoldsEachFieldToWhatItCanHoldAndKeepsAVersionByItsName) {
    Start(0);
    auto off = client_->LogOff();
    ASSERT_TRUE(off && off->GetStatus() == 0) << client_->StatusText();
    TrackerClient web(servers_->ServerPort());
    auto greeting = web.Connect(both_servers::kWebGateway);
    ASSERT_TRUE(greeting && greeting->GetStatus() == 0) << web.StatusText();
    auto logon = web.LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password());
    ASSERT_TRUE(logon && logon->GetStatus() == 0) << web.StatusText();
    // A new defect's page, its fields set from their texts, then saved.
    auto save = [&web](const std::vector<std::pair<int32_t, std::string>>& values) {
        CAXRequestLoadEditDefect load;
        load.m_defectId = -1;
        load.m_reportedBy = 1;
        load.m_mode = 0;
        EXPECT_EQ(Of(web.Ask(load)).status, 0) << web.StatusText();
        CAXRequestUpdateDefect update;
        update.m_defectId = -1;
        update.m_reportedBy = 1;
        update.m_mode = 1;
        for (const auto& [field, text] : values) update.m_values.object->InsertAt(-1, field, text.c_str());
        EXPECT_EQ(Of(web.Ask(update)).status, 0) << web.StatusText();
        CAXRequestSaveEditRecord saveRecord;
        saveRecord.m_value = -1;
        saveRecord.m_kind = kRecordKindDefect;
        return Of(web.Ask(saveRecord));
    };
    const std::string admin = std::to_string(first_.admin);
    const struct {
        const char* field;  // a custom field, or "Summary", "Type", "Found by"
        std::string text;
        int status;
        std::string refusal;
        std::string kept;  // "" for the text sent
    } cases[] = {
        {"Count", "abc", 11, InvalidNumber("Count", "abc"), ""},
        {"Count", "42", 0, "", ""},
        {"Ratio", "1e+20", 11, InvalidNumber("Ratio", "1e+20"), ""},
        {"Ratio", "-0.125", 0, "", ""},
        {"Due", "2024-05-06", 0, "", "2024050600:00:00"},
        {"Stamp", "2024-05-06 12:30:45", 0, "", "2024050612:30:45"},
        {"Checked", "Y", 0, "", ""},
        {"Colour", "blue", 0, "", ""},
        {"Code", std::string(21, 'x'), 11, LengthRefusal("Code", 20, 21), ""},
        {"Release", "1.2", 0, "", ""},
        {"Release", std::string(33, 'r'), 11, LengthRefusal("Release", 32, 33), ""},
        {"Summary", "Web " + std::string(CDefect::kSummaryMax, 's'), 11,
         "The Summary field is too long.  It may hold at most 255 characters.", ""},
        {"Type", "", 23, "The following field(s) are required: <BR> Type", ""},
        {"Found by", std::to_string(kNobody), 11, kInvalidUser, ""},
    };
    std::vector<Kept> kept;
    int n = 0;
    for (const auto& c : cases) {
        const std::string summary = "Web " + std::to_string(++n);
        const std::string field = c.field;
        const std::string what = field + " \"" + c.text.substr(0, 24) + "\"";
        std::vector<std::pair<int32_t, std::string>> values = {{2, summary}, {28, admin}, {9, admin}};
        if (field != "Type") values.push_back({4, first_.typeName});
        if (field == "Summary")
            values.push_back({2, c.text});
        else if (field == "Found by")
            values.push_back({9, c.text});
        else if (first_.defectNumber.count(field) != 0)
            values.push_back({first_.defectNumber.at(field), c.text});
        const size_t before = DefectIds(web).size();
        const Answer answer = save(values);
        EXPECT_EQ(answer.status, c.status) << what << ": " << answer.text;
        if (c.status != 0) {
            EXPECT_EQ(answer.text, c.refusal) << what;
            EXPECT_EQ(DefectIds(web).size(), before) << what << ": nothing stored";
            continue;
        }
        kept.push_back({summary, field, c.kept.empty() ? c.text : c.kept});
    }
    auto away = web.LogOff();
    ASSERT_TRUE(away && away->GetStatus() == 0) << web.StatusText();
    client_ = LogOnTo(servers_->ProjectId());
    ExpectKeptEverywhere(kept);
}

// The paths that make defects from outside hold what they bring to the same
// rules and keep a version menu's version by its name: the bug-submission
// page (48), the source-control server (1026), a bug-reporter file a client
// uploads (103) and the mail import (here run on the project before the
// servers start). Each applies the required fields and defaults its own way:
// with the page's required-field check off, none of them needs the
// project's required Type. A defect whose users are deleted after its save
// keeps its place. Every defect of the project arrives in a second project
// through an XML export and import.
TEST_F(FieldValuesRoadTest, DefectsOfEveryPathKeepTheirValuesAndArriveInASecondProject) {
    alsoFill_ = [](const std::string& folder) {
        {
            CAmbrixDatabase db;
            int32_t status = 1;
            bool repair = false;
            if (!db.Initialize(folder.c_str(), &status, true) || !db.OpenDatabaseTables(&repair))
                return false;
            CAXDbOptions options;
            bool ok = db.ReadAXDbOptions(options);
            options.m_pardellEnabled = 1;
            options.m_pardellRequiredFields = 0;
            ok = ok && db.SaveAXDbOptions(options);
            db.CloseDatabaseTables();
            db.UnitializeDatabaseTables();
            if (!ok) return false;
        }
        CAmbrixDbCache cache;
        if (!cache.Initialize(5, folder.c_str(), false)) return false;
        CAXImportingEmail mail(&cache);
        mail.SetContext(-1, 4);
        const std::string raw = "From: Mia Mail <mia@example.org>\r\nSubject: Mailed in\r\n\r\nBy mail.\r\n";
        mail.ProcessMessage(raw.data(), static_cast<int32_t>(raw.size()));
        // Encoded words are decoded; a text the project cannot hold refuses the mail.
        for (const std::string& more :
             {std::string("From: =?UTF-8?Q?J=C3=BCrgen_Mail?= <jm@example.org>\r\nSubject: "
                          "=?UTF-8?Q?Caf=C3=A9_mailed?=\r\n\r\nEncoded.\r\n"),
              std::string(
                  "From: Chen <c@example.org>\r\nSubject: Wide\r\nMIME-Version: 1.0\r\nContent-Type: "
                  "text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\nCJK \xE4\xB8\xAD "
                  "here.\r\n"),
              std::string(
                  "From: Chen <c@example.org>\r\nSubject: =?UTF-8?B?5Lit?=\r\n\r\nWide subject.\r\n")})
            mail.ProcessMessage(more.data(), static_cast<int32_t>(more.size()));
        cache.CloseDatabase();
        return true;
    };
    Start(0);
    // A mail's body is kept as it came, its last line end too.
    std::vector<Kept> kept = {{"Mailed in", "description", "By mail.\r\n"},
                              {"Mailed in", "type", "#0"},
                              {"Caf\xE9 mailed", "description", "Encoded.\r\n"}};
    ASSERT_EQ(DefectIds().size(), 2u) << "the mails whose texts the project holds became defects";

    // The bug-submission page.
    auto report = [this](const std::vector<std::pair<int32_t, std::string>>& values) {
        std::unique_ptr<CAXRequestConnectResp> greeting;
        auto page = both_servers::BugSubmissionPage(servers_->ServerPort(), &greeting);
        CAXRequestReportBug request;
        request.m_value = servers_->ProjectId();
        for (const auto& [field, text] : values) AXAddTaggedValue(request.m_fieldValues, field, text.c_str());
        AXAddTaggedValue(request.m_details, AXFourCC("FNAM"), "Pat");
        AXAddTaggedValue(request.m_details, AXFourCC("LNAM"), "Poster");
        AXAddTaggedValue(request.m_details, AXFourCC("EMAL"), "pat@example.org");
        return Of(page->Ask(request));
    };
    const int16_t count = first_.defectNumber.at("Count");
    const int16_t release = first_.defectNumber.at("Release");
    Answer answer = report({{2, "Posted"}, {54, "On the page"}, {count, "42"}, {release, "1.2"}});
    EXPECT_EQ(answer.status, 0) << answer.text;
    kept.push_back({"Posted", "Release", "1.2"});
    kept.push_back({"Posted", "Count", "42"});
    const struct {
        const char* what;
        std::vector<std::pair<int32_t, std::string>> values;
        std::string refusal;
    } refusedReports[] = {
        {"a count that is no number", {{2, "Posted badly"}, {count, "abc"}}, InvalidNumber("Count", "abc")},
        {"a summary longer than its field",
         {{2, "Posted " + std::string(CDefect::kSummaryMax, 's')}},
         "The Summary field is too long.  It may hold at most 255 characters."},
    };
    for (const auto& r : refusedReports) {
        const size_t before = DefectIds().size();
        answer = report(r.values);
        EXPECT_EQ(answer.status, 11) << r.what;
        EXPECT_EQ(answer.text, r.refusal) << r.what;
        EXPECT_EQ(DefectIds().size(), before) << r.what;
    }

    // The source-control server: its answer carries the error flag alone.
    TrackerClient scm(servers_->ServerPort());
    ASSERT_EQ(
        both_servers::LogOnSourceControl(scm, servers_->ProjectId(), servers_->Login(), servers_->Password()),
        0);
    auto add = [&scm](const std::vector<std::pair<const char*, std::string>>& values) {
        CAXRequestServerDefectAdd request;
        for (const auto& [code, text] : values) {
            char tag[5] = {};
            std::copy_n(code, 4, tag);
            request.AddFieldValue(AXFourCC(tag), text.c_str());
        }
        auto response = scm.Ask(request);
        EXPECT_NE(response, nullptr) << scm.StatusText();
        return response != nullptr && !response->HasFlags(CAXRequest::kFlagError);
    };
    EXPECT_TRUE(add({{"SUMM", "Checked in"}, {"Z_CT", "-7"}, {"Z_RL", "1.2"}}));
    kept.push_back({"Checked in", "Release", "1.2"});
    kept.push_back({"Checked in", "Count", "-7"});
    for (const auto& refused : std::vector<std::vector<std::pair<const char*, std::string>>>{
             {{"SUMM", "Checked in badly"}, {"Z_CT", "12abc"}},
             {{"SUMM", "Checked in " + std::string(CDefect::kSummaryMax, 's')}},
             {{"SUMM", "Checked in long"}, {"Z_RL", std::string(33, 'r')}}}) {
        const size_t before = DefectIds().size();
        EXPECT_FALSE(add(refused)) << refused[0].second.substr(0, 24);
        EXPECT_EQ(DefectIds().size(), before);
    }

    // A bug-reporter file a client uploads.
    const std::string file = Put("-report \"$1\"; f.fnk", ax::testing::FennickFileBuilder()
                                                              .Bug(2, "Reported by file", first_.typeName)
                                                              .Person("Fay", "Filer", 1, "fay@example.org")
                                                              .End()
                                                              .Bytes());
    CAXRequestImportFennickFile upload;
    upload.SetLocalPath(file.c_str());
    upload.SetFileName("report.fnk");
    answer = Of(client_->Ask(upload));
    EXPECT_EQ(answer.status, 0) << answer.text;
    kept.push_back({"Reported by file", "type", first_.typeName});
    kept.push_back({"Reported by file", "version found", "6.0"});

    // A defect entered and found by a user who is then deleted: it keeps
    // nobody in her place, and its place in the project.
    std::unique_ptr<CDefect> doomed = NewDefect("Found by Dora");
    doomed->m_enteredBy = first_.dora;
    doomed->GetReportedByAt(1)->m_foundBy = first_.dora;
    ASSERT_EQ(Save(*doomed).status, 0);
    CAXRequestDeleteRecords remove;
    remove.m_kind = kRecordKindUser;
    remove.m_recordIds.AppendValue(first_.dora);
    ASSERT_EQ(Of(client_->Ask(remove)).status, 0);
    const auto now = BySummary(*client_);
    ASSERT_EQ(now.count("Found by Dora"), 1u);
    EXPECT_EQ(Portable(*now.at("Found by Dora"), first_).at("found by"), "#-1");
    EXPECT_EQ(now.size(), 6u)
        << "the two mails', the page's, the source-control server's, the file's and Dora's";
    ExpectKeptEverywhere(kept);
}

// Custom date values are stored as stamps, and read as stamps where the
// list sorts by them (a web client's list, sorted on the server, by clicking
// the column) and where a saved filter's date range tests them.
TEST_F(FieldValuesRoadTest, CustomDateColumnsSortAndFilterByTheDatesTheyHold) {
    Start(0);
    const struct {
        const char* summary;
        const char* due;
        const char* stamp;
    } dated[] = {
        {"Dated 1", "2024031000:00:00", "2024031012:00:00"},
        {"Dated 2", "2023123100:00:00", "2024031011:59:59"},
        {"Dated 3", "", "2024022912:00:00"},
        {"Dated 4", "2024022900:00:00", ""},
        {"Dated 5", "2024030100:00:00", "2025010100:00:01"},
    };
    for (const auto& d : dated) {
        std::unique_ptr<CDefect> defect = NewDefect(d.summary);
        if (*d.due != '\0')
            defect->m_customValues.AddValue(new CCustomValue(first_.defectField.at("Due"), CAXString(d.due)));
        if (*d.stamp != '\0')
            defect->m_customValues.AddValue(
                new CCustomValue(first_.defectField.at("Stamp"), CAXString(d.stamp)));
        const Answer saved = Save(*defect);
        ASSERT_EQ(saved.status, 0) << d.summary << ": " << saved.text;
    }
    std::map<int32_t, std::string> summaryOf;
    for (const auto& [summary, defect] : BySummary(*client_)) summaryOf[defect->GetRecordId()] = summary;
    ASSERT_EQ(summaryOf.size(), 5u);

    // Saved filters with a date range on either field, used by the desktop
    // client: each selects exactly the defects whose value lies in it.
    const struct {
        const char* name;
        const char* field;
        CNVDate from, through;
        std::set<std::string> selected;
    } ranges[] = {
        {"Due 1 February to 1 March",
         "Due",
         CNVDate(2024, 2, 1),
         CNVDate(2024, 3, 1),
         {"Dated 4", "Dated 5"}},
        {"Due from March on", "Due", CNVDate(2024, 3, 1), CNVDate(), {"Dated 1", "Dated 5"}},
        {"Stamp up to 10 March", "Stamp", CNVDate(), CNVDate(2024, 3, 10), {"Dated 1", "Dated 2", "Dated 3"}},
        {"Stamp on 10 March", "Stamp", CNVDate(2024, 3, 10), CNVDate(2024, 3, 10), {"Dated 1", "Dated 2"}},
    };
    auto filterIds = [this] {
        std::set<int32_t> ids;
        auto list = client_->List(kRecordKindDefectFilter);
        const CAXRecordList* rows = list ? list->m_recordList.object : nullptr;
        for (int32_t row = 1; rows != nullptr && row <= rows->GetRowCount(); ++row)
            ids.insert(rows->GetRowRecordId(row));
        return ids;
    };
    for (const auto& r : ranges) {
        CDefectFilter filter;
        filter.m_name.Assign(r.name);
        filter.m_type = kFilterTypeDefect;
        filter.m_accessStatus = kFilterShared;
        auto* range = new CDefectFilterDateRangeRestriction();
        range->m_fieldId = first_.defectNumber.at(r.field);
        range->SetFixedDates(r.from, r.through);
        auto* row = new FilterRow();
        row->m_restriction = range;
        filter.InsertRow(1, row);
        const std::set<int32_t> before = filterIds();
        CAXRequestSaveItemToTrack save;
        save.m_kind = kRecordKindDefectFilter;
        save.m_record.Point(&filter);
        const Answer saved = Of(client_->Ask(save));
        ASSERT_EQ(saved.status, 0) << r.name << ": " << saved.text;
        std::set<int32_t> added;
        for (int32_t id : filterIds())
            if (before.count(id) == 0) added.insert(id);
        ASSERT_EQ(added.size(), 1u) << r.name;
        CAXRequestUseFilter use;
        use.m_filterId = *added.begin();
        ASSERT_EQ(Of(client_->Ask(use)).status, 0) << r.name;
        std::set<std::string> selected;
        for (int32_t id : DefectIds()) selected.insert(summaryOf[id]);
        EXPECT_EQ(selected, r.selected) << r.name;
    }
    CAXRequestUseFilter none;
    ASSERT_EQ(Of(client_->Ask(none)).status, 0);
    ASSERT_EQ(DefectIds().size(), 5u);

    // The same user on the web shows the number, the summary, Due and
    // Stamp, sorted by Due; then clicks Stamp, and Stamp once more.
    auto off = client_->LogOff();
    ASSERT_TRUE(off && off->GetStatus() == 0) << client_->StatusText();
    TrackerClient web(servers_->ServerPort());
    auto greeting = web.Connect(3);
    ASSERT_TRUE(greeting && greeting->GetStatus() == 0) << web.StatusText();
    auto logon = web.LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password());
    ASSERT_TRUE(logon && logon->GetStatus() == 0) << web.StatusText();
    CAXRequestSaveColumnHeadings columns;
    columns.m_kind = kRecordKindDefect;
    for (int32_t field : {1, 2, static_cast<int32_t>(first_.defectNumber.at("Due")),
                          static_cast<int32_t>(first_.defectNumber.at("Stamp"))})
        columns.m_columns.AddColumn(field, 100);
    columns.m_primarySort = 3;
    columns.m_secondarySort = -1;
    ASSERT_EQ(Of(web.Ask(columns)).status, 0);
    auto order = [&web, &summaryOf] {
        std::vector<std::string> out;
        auto list = web.List(kRecordKindDefect);
        EXPECT_TRUE(list && list->GetStatus() == 0) << web.StatusText();
        const CAXRecordList* rows = list ? list->m_recordList.object : nullptr;
        for (int32_t row = 1; rows != nullptr && row <= rows->GetRowCount(); ++row)
            out.push_back(summaryOf[rows->GetRowRecordId(row)]);
        return out;
    };
    auto click = [&web](int16_t column) {
        CAXRequestSortOnColumn sort;
        sort.m_kind = kRecordKindDefect;
        sort.m_column = column;
        return Of(web.Ask(sort)).status;
    };
    EXPECT_EQ(order(), (std::vector<std::string>{"Dated 3", "Dated 2", "Dated 4", "Dated 5", "Dated 1"}))
        << "by Due, a defect without a date first";
    ASSERT_EQ(click(4), 0);
    EXPECT_EQ(order(), (std::vector<std::string>{"Dated 4", "Dated 3", "Dated 2", "Dated 1", "Dated 5"}))
        << "by Stamp, to the second";
    ASSERT_EQ(click(4), 0);
    EXPECT_EQ(order(), (std::vector<std::string>{"Dated 5", "Dated 1", "Dated 2", "Dated 3", "Dated 4"}))
        << "by Stamp, latest first";
}

}  // namespace
