// What a save stores is what was checked, on both real programs
// (norvane-dirserver and ambrix-server on 127.0.0.1): records that a careless
// or hostile client sends (custom values that name no custom field of their
// owner, pick-list values that name no item, required texts of blanks) are
// refused with their status and text and leave nothing behind; texts read
// back after a restart as the save acknowledged them; and a project's records
// with custom values on defects and events come back field by field from an
// export imported into a second project.
#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messages/ax_attachment_messages.h"
#include "messages/ax_defect_messages.h"
#include "messages/ax_import_export_messages.h"
#include "messages/ax_record_list_messages.h"
#include "model/custom_value.h"
#include "model/defect.h"
#include "model/event.h"
#include "model/field_definition.h"
#include "model/field_item_name.h"
#include "model/record_kinds.h"
#include "model/reported_by.h"
#include "model/user.h"
#include "server/app/both_servers_test_helpers.h"
#include "server/db/project/project_database.h"
#include "testing/file_size_limit.h"
#include "testing/temp_folder.h"
#include "testing/two_servers.h"

namespace {

using ax::testing::TrackerClient;
using ax::testing::TwoServersSetup;
using both_servers::Str;

// A new project's workflow: Estimate carries the custom fields "Version" and
// "Completion Date", Fix the required pop-up "Resolution".
constexpr int32_t kFreshOpenState = 1;

// The ids the fill gave the project's custom fields.
struct ProjectFields {
    int32_t type = 0;           // the first defect type
    int32_t build = 0;          // the defect's text field "Build"
    int32_t colour = 0;         // the defect's pop-up "Colour"
    int32_t red = 0;            // its item "red"
    int32_t estimate = 0;       // the event definition Estimate
    int32_t estimateVersion = 0;
    int32_t fixResolution = 0;  // Fix's pop-up: another event's field
    int32_t count = 0;          // the defect's number field "Count"
    int32_t reviewed = 0;       // the defect's check box "Reviewed"
    int32_t due = 0;            // the defect's date field "Due"
};

// A project with the defect custom fields "Build" and "Colour" (red, blue),
// and "Count", "Reviewed" and "Due" (a number, a check box and a date, each
// with a default for new defects, as "Colour" has too), and two defects,
// each with a "Build" value and an Estimate event with its version; the
// second has values of the other four fields, the first none. Their texts
// hold line breaks (CR LF, lone CR and lone LF), tabs, "<not set>", the
// characters 0x80-0x9F of the project's encoding (euro sign, curly quotes,
// dashes) and the control characters 0x01-0x1F.
bool FillStoredAsCheckedProject(const std::string& folder, int defects, ProjectFields* out) {
    CAmbrixDatabase db;
    int32_t status = 1;
    bool repair = false;
    if (!db.Initialize(folder.c_str(), &status, true) || !db.OpenDatabaseTables(&repair)) return false;
    ProjectFields ids;
    ids.type = ax::testing::FirstDefectTypeId(db);
    CAXFieldDefinitionList added;
    auto* build = new CAXFieldDefinition();
    build->m_EntityType = kRecordKindDefect;
    build->m_FieldID = 301;
    build->m_FieldType = kFieldTypeEditBox;
    build->m_FieldOpts = 0;
    build->m_MaxSize = 64;
    build->m_ShortName = "Build";
    build->m_LongName = "Build";
    added.AddItem(build);
    auto* colour = new CAXFieldDefinition();
    colour->m_EntityType = kRecordKindDefect;
    colour->m_FieldID = 302;
    colour->m_FieldType = kFieldTypePopup;
    colour->m_ShortName = "Colour";
    colour->m_LongName = "Colour";
    colour->AddValue(new CFieldItemName(-1, "red", 1));
    colour->AddValue(new CFieldItemName(-1, "blue", 2));
    colour->m_AllowDeflt = 1;
    colour->m_DefaultVal = 0;
    added.AddItem(colour);
    const struct {
        int16_t number;
        int16_t type;
        int16_t options;
        int32_t defaultValue;
        const char* name;
    } withDefaults[] = {{303, kFieldTypeEditBox, kFieldOptsInteger, 0, "Count"},
                        {304, kFieldTypeCheckBox, 0, 0, "Reviewed"},
                        {305, kFieldTypeDate, 0, 1, "Due"}};
    for (const auto& f : withDefaults) {
        auto* field = new CAXFieldDefinition();
        field->m_EntityType = kRecordKindDefect;
        field->m_FieldID = f.number;
        field->m_FieldType = f.type;
        field->m_FieldOpts = f.options;
        field->m_MaxSize = 16;
        field->m_AllowDeflt = 1;
        field->m_DefaultVal = f.defaultValue;
        field->m_ShortName = f.name;
        field->m_LongName = f.name;
        added.AddItem(field);
    }
    bool ok = ids.type != 0 && db.SaveCustomFieldDefsList(kRecordKindDefect, &added, -1, 1 | 2 | 16, nullptr);
    CAXFieldDefinitionList stored;
    ok = ok && db.ReadFieldDefinitionList(&stored);
    for (int32_t i = 1; ok && i <= stored.GetCount(); ++i) {
        const CAXFieldDefinition* field = stored.GetDefinition(i);
        if (field == nullptr || field->m_EntityType != kRecordKindDefect || !field->IsCustomField()) continue;
        const std::string name = Str(field->m_ShortName);
        if (field->m_EntityRID == 0 && name == "Build") ids.build = field->GetRecordId();
        if (field->m_EntityRID == 0 && name == "Colour") {
            ids.colour = field->GetRecordId();
            for (int32_t k = 1; field->m_valueList != nullptr && k <= field->m_valueList->GetCount(); ++k)
                if (Str(field->m_valueList->GetName(k)->m_Descriptor) == "red")
                    ids.red = field->m_valueList->GetName(k)->GetRecordId();
        }
        if (field->m_EntityRID == 0 && name == "Count") ids.count = field->GetRecordId();
        if (field->m_EntityRID == 0 && name == "Reviewed") ids.reviewed = field->GetRecordId();
        if (field->m_EntityRID == 0 && name == "Due") ids.due = field->GetRecordId();
        if (name == "Completion Date") ids.estimate = field->m_EntityRID;
        if (name == "Resolution" && field->m_FieldType == kFieldTypePopup) ids.fixResolution = field->GetRecordId();
    }
    for (int32_t i = 1; ok && i <= stored.GetCount(); ++i) {
        const CAXFieldDefinition* field = stored.GetDefinition(i);
        if (field != nullptr && field->m_EntityRID == ids.estimate && ids.estimate != 0 &&
            Str(field->m_ShortName) == "Version")
            ids.estimateVersion = field->GetRecordId();
    }
    ok = ok && ids.build && ids.colour && ids.red && ids.estimate && ids.estimateVersion &&
         ids.fixResolution && ids.count && ids.reviewed && ids.due;
    for (int i = 1; i <= defects && ok; ++i) {
        CDefect defect;
        defect.m_summary.Assign(("Defect " + std::to_string(i) +
                                 " costs \x80"
                                 "5, \x93quoted\x94 \x96 dashed, bell\x07 tab\t unit\x1F end")
                                    .c_str());
        defect.m_reference.Assign(i == 1 ? "<not set>" : "ref\twith a tab\x01");
        defect.m_enteredBy = 1;
        defect.m_dateEntered.SetDate(2024, 5, 6);
        defect.m_type = ids.type;
        defect.m_addLocation = 1;
        defect.m_initialStateId = kFreshOpenState;
        defect.m_stateId = kFreshOpenState;
        auto* found = new CReportedByRecord();
        found->m_foundBy = 1;
        found->m_dateFound.SetDate(2024, 5, 6);
        found->m_description.Assign("First line\r\n    indented\tsecond line\x0C\r\n\r\n\x02last line "
                                    "\x85\rafter a lone CR\nafter a lone LF");
        found->m_steps.Assign(i == 1 ? "<not set>" : "1. open\r\n2. crash\x1B[0m");
        defect.AddReportedBy(found, true);
        defect.SyncFirstReportedBy();
        defect.m_customValues.AddValue(
            new CCustomValue(ids.build, CAXString(("b" + std::to_string(i) + "\x0Bmid\x99").c_str())));
        if (i > 1) {
            defect.m_customValues.AddValue(
                new CCustomValue(ids.colour, CAXString(std::to_string(ids.red).c_str())));
            defect.m_customValues.AddValue(new CCustomValue(ids.count, CAXString("7")));
            defect.m_customValues.AddValue(new CCustomValue(ids.reviewed, CAXString("Y")));
            CNVDateTime due;
            due.Set(2024, 5, 8, 0, 0, 0);
            CAXString stamp;
            due.FormatStamp(stamp);
            defect.m_customValues.AddValue(new CCustomValue(ids.due, stamp));
        }
        auto* estimate = new CDefectEvent();
        estimate->m_definitionId = ids.estimate;
        estimate->m_byUser = 1;
        estimate->m_date = CNVDate(2024, 5, 7);
        estimate->m_notes.Assign("Estimated \x91soon\x92\r\nsecond\x03 line\n\nthird\r\rfourth");
        estimate->m_customValues.AddValue(new CCustomValue(ids.estimateVersion, CAXString("4.2\x80")));
        defect.AddEvent(estimate, true, nullptr);
        ok = db.SaveDefectRecord(&defect, true) != -1;
    }
    db.CloseDatabaseTables();
    db.UnitializeDatabaseTables();
    *out = ids;
    return ok;
}

class StoredAsCheckedTest : public both_servers::BothServersTest {
protected:
    void Start(const char* folder = "servers", int defects = 2) {
        if (servers_) StopServers();
        client_.reset();
        TwoServersSetup setup;
        setup.fillProject = [this, defects](const std::string& project) {
            projectFolder_ = project;
            const bool ok = FillStoredAsCheckedProject(project, defects, &fields_);
            EXPECT_TRUE(ok) << "the project could not be filled";
            return ok;
        };
        StartServers(setup, folder);
        if (HasFatalFailure()) return;
        client_ = LogOn(servers_->Login(), servers_->Password());
    }

    using Answer = both_servers::Answer;
    static Answer Of(const std::unique_ptr<CAXRequestResponse>& response) { return both_servers::AnswerOf(response); }

    // A new defect as a desktop client makes it: summary, type, found by.
    std::unique_ptr<CDefect> NewDefect(const char* summary) const {
        auto defect = std::make_unique<CDefect>();
        defect->m_summary.Assign(summary);
        defect->m_enteredBy = 1;
        defect->m_dateEntered.SetToday();
        defect->m_type = fields_.type;
        defect->m_addLocation = 1;
        auto* found = new CReportedByRecord();
        found->m_foundBy = 1;
        found->m_dateFound.SetToday();
        defect->AddReportedBy(found, true);
        defect->SyncFirstReportedBy();
        return defect;
    }
    Answer Save(CDefect& defect) { return both_servers::SaveDefect(*client_, defect); }
    // Request 29: the event entered on the defect (as on a selection of the list).
    Answer SaveEvent(int32_t defectId, CDefectEvent* event) {
        return both_servers::SaveDefectEvent(*client_, defectId, event);
    }
    CDefectEvent* NewEstimate(const char* notes) const {
        auto* event = new CDefectEvent();
        event->m_definitionId = fields_.estimate;
        event->m_byUser = 1;
        event->m_date.SetToday();
        event->m_notes.Assign(notes);
        return event;
    }
    std::set<int32_t> DefectIds() { return both_servers::DefectIdSet(*client_); }
    std::unique_ptr<CDefect> Fetch(int32_t id) {
        return both_servers::FetchRecord<CDefect>(*client_, kRecordKindDefect, id, false);
    }
    int32_t IdOfSummary(const std::string& summary) {
        for (int32_t id : DefectIds())
            if (auto defect = Fetch(id); defect && Str(defect->m_summary) == summary) return id;
        return 0;
    }
    // The product server stopped and started again on its files; the client logs on again.
    void Restart() {
        client_.reset();
        ASSERT_EQ(servers_->StopServerWithin(120), 0);
        std::string why;
        ASSERT_TRUE(servers_->RestartServer(&why)) << why;
        client_ = LogOn(servers_->Login(), servers_->Password());
    }

    // Request 122: the project's defects as an XML data file; empty when refused.
    std::string ExportDefects() { return both_servers::ExportDefects(*client_); }
    // Request 120 with the numbers of the file; the server's report.
    Answer ImportFile(const std::string& bytes) {
        CAXRequestImportXMLFile request;
        request.SetLocalPath(Put("import.xml", bytes).c_str());
        request.SetFileName("import.xml");
        request.m_importNumbers = 1;
        return Of(client_->Ask(request));
    }
    // Every defect of the project by number.
    std::map<int32_t, std::unique_ptr<CDefect>> DefectsByNumber() {
        std::map<int32_t, std::unique_ptr<CDefect>> out;
        for (int32_t id : DefectIds())
            if (auto defect = Fetch(id)) out[defect->m_number] = std::move(defect);
        return out;
    }

    ProjectFields fields_;
    std::unique_ptr<TrackerClient> client_;
};

// The parts of a defect a data file carries, as text lines to compare.
std::vector<std::string> CarriedFields(const CDefect& d) {
    std::vector<std::string> out = {
        "summary=" + Str(d.m_summary), "reference=" + Str(d.m_reference), "type=" + std::to_string(d.m_type),
        "entered=" + std::to_string(d.m_dateEntered.GetYear()) + "-" +
            std::to_string(d.m_dateEntered.GetMonth()) + "-" + std::to_string(d.m_dateEntered.GetDay())};
    auto values = [&out](const char* owner, const CCustomValueList& list) {
        std::map<int32_t, std::string> sorted;
        // An empty value reads as no value; a value the source did not have
        // ("0", "N" or a date from a default) shows.
        for (int32_t i = 1; i <= list.GetCount(); ++i)
            if (!list.GetValue(i)->m_text.IsEmpty()) sorted[list.GetValue(i)->m_fieldId] = Str(list.GetValue(i)->m_text);
        for (const auto& [field, text] : sorted) out.push_back(std::string(owner) + std::to_string(field) + "=" + text);
    };
    values("custom ", d.m_customValues);
    for (int32_t r = 1; r <= d.GetReportedByCount(); ++r) {
        const CReportedByRecord* found = d.GetReportedByAt(r);
        out.push_back("description=" + Str(found->m_description));
        out.push_back("steps=" + Str(found->m_steps));
    }
    for (int32_t e = 1; e <= d.GetEventCount(); ++e) {
        const CNVEvent* event = d.GetEventAt(e);
        out.push_back("event " + std::to_string(event->m_definitionId) + " notes=" + Str(event->m_notes));
        values("event value ", event->m_customValues);
    }
    return out;
}

TEST_F(StoredAsCheckedTest, AnExportImportsIntoASecondProjectFieldByField) {
    Start("first");
    const std::string file = ExportDefects();
    ASSERT_FALSE(file.empty());
    // The characters 0x80-0x9F of the project's code page are written as the
    // characters they are, which the declared encoding names rightly.
    EXPECT_NE(file.find("costs &#8364;5, &#8220;quoted&#8221; &#8211; dashed"), std::string::npos) << file;
    EXPECT_EQ(file.find("&#128;"), std::string::npos);
    EXPECT_EQ(file.find("&#147;"), std::string::npos);
    // A control character is written as a character XML carries (U+E000
    // plus its number), which the import reads back as the byte, as the file
    // says; so is each carriage return of a text, which a parser would
    // otherwise read as a line feed.
    EXPECT_NE(file.find("<?ambrix-texts control-characters=\"U+E000\" line-ends=\"exact\"?>\r\n<AmbrixData>"),
              std::string::npos)
        << file;
    EXPECT_NE(file.find("bell&#57351; tab\t unit&#57375; end"), std::string::npos) << file;
    EXPECT_NE(file.find("last line &#8230;&#13;after a lone CR\nafter a lone LF</description>"),
              std::string::npos)
        << file;
    // An empty check box, number or date is not written as a value.
    EXPECT_EQ(file.find("field-value=\"false\""), std::string::npos) << file;
    const auto before = DefectsByNumber();
    ASSERT_EQ(before.size(), 2u);

    Start("second", 0);
    const Answer imported = ImportFile(file);
    EXPECT_EQ(imported.status, 0);
    EXPECT_EQ(imported.text, "") << "a clean file imports without a word";
    const auto after = DefectsByNumber();
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [number, defect] : before) {
        ASSERT_EQ(after.count(number), 1u) << number;
        EXPECT_EQ(CarriedFields(*after.at(number)), CarriedFields(*defect)) << "defect " << number;
    }
}

TEST_F(StoredAsCheckedTest, ValuesThatNameNothingTheProjectHoldsAreRefusedAndNothingIsStored) {
    Start();
    const std::set<int32_t> before = DefectIds();
    ASSERT_EQ(before.size(), 2u);
    const int32_t target = *before.begin();
    const std::unique_ptr<CDefect> original = Fetch(target);
    ASSERT_NE(original, nullptr);
    const auto noField = [](int32_t id) {
        return "A custom value names no custom field of the project (field id " + std::to_string(id) + ").";
    };
    const std::string noColour = "A custom value names no item of its field's list (field id " +
                                 std::to_string(fields_.colour) + ", value id 99999).";

    // Request 63: a new defect that carries the value.
    constexpr int32_t kNoValue = INT32_MIN;
    const struct {
        const char* what;
        int32_t field;  // kNoValue: no custom value; the edit below makes the case
        std::string value;
        std::function<void(CDefect&)> edit;
        int status;
        std::string text;
    } saves[] = {
        {"id 0", 0, "x", nullptr, 11, noField(0)},
        {"id -1", -1, "x", nullptr, 11, noField(-1)},
        {"the built-in Number", 1, "7", nullptr, 11, noField(1)},
        {"a field number", 302, "x", nullptr, 11, noField(302)},
        {"no such id", 999999, "x", nullptr, 11, noField(999999)},
        {"an event's field", fields_.estimateVersion, "1.0", nullptr, 11, noField(fields_.estimateVersion)},
        {"a pop-up item that does not exist", fields_.colour, "99999", nullptr, 11, noColour},
        {"a type that does not exist", kNoValue, "", [](CDefect& d) { d.m_type = 99; }, 11,
         "The Type value names no item of its list (value id 99)."},
        {"a summary of blanks", kNoValue, "", [](CDefect& d) { d.m_summary.Assign("   "); }, 23,
         "The following field(s) are required:\nSummary"},
        {"a summary of white space", kNoValue, "", [](CDefect& d) { d.m_summary.Assign("\t\r\n"); }, 23,
         "The following field(s) are required:\nSummary"},
    };
    for (const auto& c : saves) {
        std::unique_ptr<CDefect> defect = NewDefect("Refused save");
        if (c.field != kNoValue) defect->m_customValues.AppendIfNotNull(new CCustomValue(c.field, CAXString(c.value.c_str())));
        if (c.edit) c.edit(*defect);
        const Answer answer = Save(*defect);
        EXPECT_EQ(answer.status, c.status) << c.what;
        EXPECT_EQ(answer.text, c.text) << c.what;
    }
    EXPECT_EQ(DefectIds(), before) << "no refused defect was stored";

    // Request 29: an Estimate entered on a stored defect with the value.
    const struct {
        const char* what;
        int32_t field;
        std::string text;
    } events[] = {
        {"id 0", 0, noField(0)},
        {"a field number", 302, noField(302)},
        {"no such id", 999999, noField(999999)},
        {"the built-in Number", 1, noField(1)},
        {"the defect's own field", fields_.build, noField(fields_.build)},
        {"another event's field", fields_.fixResolution, noField(fields_.fixResolution)},
    };
    for (const auto& c : events) {
        CDefectEvent* event = NewEstimate("Refused estimate");
        event->m_customValues.AppendIfNotNull(new CCustomValue(c.field, CAXString("1")));
        const Answer answer = SaveEvent(target, event);
        EXPECT_EQ(answer.status, 11) << c.what;
        EXPECT_EQ(answer.text, c.text) << c.what;
    }
    const std::unique_ptr<CDefect> after = Fetch(target);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->GetEventCount(), original->GetEventCount()) << "no refused event was stored";
    EXPECT_EQ(after->m_customValues.GetCount(), original->m_customValues.GetCount());

    // A sound event still goes in.
    CDefectEvent* sound = NewEstimate("Estimated again");
    sound->m_customValues.AddValue(new CCustomValue(fields_.estimateVersion, CAXString("5.0")));
    EXPECT_EQ(SaveEvent(target, sound).status, 0);
    EXPECT_EQ(Fetch(target)->GetEventCount(), original->GetEventCount() + 1);
}

TEST_F(StoredAsCheckedTest, TheAcknowledgedTextIsTheTextAfterARestart) {
    Start();
    std::unique_ptr<CDefect> trailing = NewDefect("W5 trail   ");
    trailing->GetReportedByAt(1)->m_description.Assign("  two blanks before, a line break after\r\n");
    trailing->m_customValues.AddValue(new CCustomValue(fields_.build, CAXString(" b7 ")));
    ASSERT_EQ(Save(*trailing).status, 0);
    const int32_t id = IdOfSummary("W5 trail");
    ASSERT_NE(id, 0) << "the summary is acknowledged as the files keep it";
    auto read = [&](const char* when) {
        const std::unique_ptr<CDefect> defect = Fetch(id);
        ASSERT_NE(defect, nullptr) << when;
        EXPECT_EQ(Str(defect->m_summary), "W5 trail") << when;
        // A typed text keeps its white space and line ends; a text column is trimmed.
        EXPECT_EQ(Str(defect->GetReportedByAt(1)->m_description), "  two blanks before, a line break after\r\n")
            << when;
        EXPECT_STREQ(defect->m_customValues.GetValueText(fields_.build), "b7") << when;
    };
    read("before the restart");
    Restart();
    read("after the restart");
}

// The largest file below the folder now.
uintmax_t LargestFileIn(const std::string& folder) {
    uintmax_t largest = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file(error)) largest = std::max(largest, entry.file_size(error));
    return largest;
}

TEST_F(StoredAsCheckedTest, AFullDiskIsToldAsTheReasonTheChangeWasNotStored) {
    Start();
    const int32_t target = *DefectIds().begin();
    // The product server starts again with no file of it growing beyond a
    // size a little above its largest file now: the disk is full for it.
    client_.reset();
    ASSERT_EQ(servers_->StopServerWithin(120), 0);
    const uintmax_t room = LargestFileIn(servers_->Folder()) + (1u << 20);
    {
        ax::testing::FileSizeLimit full(room);
        std::string why;
        ASSERT_TRUE(servers_->RestartServer(&why)) << why;
    }
    client_ = LogOn(servers_->Login(), servers_->Password());
    const std::string big(static_cast<size_t>(room) + (1u << 20), 'd');
    const std::string notStored =
        "The server could not store the change: its disk is full. The server's log names the cause.";

    // A record save (63).
    std::unique_ptr<CDefect> defect = NewDefect("Too big to store");
    defect->GetReportedByAt(1)->m_description.Assign(big.c_str());
    const Answer saved = Save(*defect);
    EXPECT_EQ(saved.status, 12);
    EXPECT_EQ(saved.text, notStored);
    // The user reads the status's sentence and the server's reason.
    EXPECT_NE(client_->StatusText().find(notStored), std::string::npos) << client_->StatusText();
    EXPECT_EQ(IdOfSummary("Too big to store"), 0);

    // An event entered on a defect (29).
    CDefectEvent* event = NewEstimate(big.c_str());
    const Answer entered = SaveEvent(target, event);
    EXPECT_EQ(entered.status, 18);
    EXPECT_EQ(entered.text, notStored);

    // A file uploaded for an attachment: its received copy cannot be written.
    CAXRequestArchiveFile upload;
    upload.SetFileName("C:\\logs\\huge.log");
    upload.SetLocalPath(Put("huge.log", big).c_str());
    const Answer uploaded = Of(client_->Ask(upload));
    EXPECT_NE(uploaded.status, 0);
    EXPECT_NE(uploaded.text.find("disk is full"), std::string::npos) << uploaded.text;
    for (const Answer& answer : {saved, entered, uploaded})
        EXPECT_EQ(answer.text.find("eSaveResult"), std::string::npos) << answer.text;

    // A text-import line (102) naming a new type and a new person whose
    // defect then does not fit: the line is one change, so neither the type
    // nor the user it names is stored, also after a restart, and the answer
    // says that the disk is full. The server
    // starts again with room for every table and the transaction log's
    // small records, but not for a description of 3 MiB.
    client_.reset();
    ASSERT_EQ(servers_->StopServerWithin(120), 0);
    {
        ax::testing::FileSizeLimit full(2u << 20);
        std::string why;
        ASSERT_TRUE(servers_->RestartServer(&why)) << why;
    }
    client_ = LogOn(servers_->Login(), servers_->Password());
    const std::string description(3u << 20, 'd');
    CAXRequestImportDefect line;
    for (int32_t column : {4, 9, 2, 54}) line.m_columns.AppendValue(column);
    const std::string text = "Full disk type,\"Diskfull, Dana\",Too big to import," + description;
    line.m_line.Assign(text.c_str(), static_cast<int32_t>(text.size()));
    line.m_separator = ',';
    line.m_quoteMode = 1;
    const Answer imported = Of(client_->Ask(line));
    EXPECT_EQ(imported.status, 16);
    EXPECT_EQ(imported.text,
              "The server could not store the change: its disk is full. The server's log names the cause.");
    client_.reset();
    ASSERT_EQ(servers_->StopServerWithin(120), 0);
    CAmbrixDatabase db;
    int32_t status = 1;
    bool repair = false;
    ASSERT_TRUE(db.Initialize(projectFolder_.c_str(), &status, true) && db.OpenDatabaseTables(&repair));
    CFieldItemNameList types(AXFourCC("type"), 0);
    EXPECT_TRUE(db.ReadFieldItemsIntoItemList(&types, db.GetFieldItemTable(AXFourCC("type"))));
    for (int32_t i = 1; i <= types.GetCount(); ++i)
        EXPECT_NE(Str(types.GetName(i)->m_Descriptor), "Full disk type");
    CUserList users;
    EXPECT_TRUE(db.ReadAllUsersIntoUserList(&users, nullptr));
    EXPECT_GT(users.GetCount(), 0);
    for (int32_t i = 1; i <= users.GetCount(); ++i) EXPECT_NE(Str(users.GetUser(i)->LastName), "Diskfull");
    db.CloseDatabaseTables();
    db.UnitializeDatabaseTables();
}

}  // namespace
