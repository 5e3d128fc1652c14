// History entries and change texts of a stored and a new defect version,
// with the labels, pick lists and workflow of a new project.
#include "server/cache/change_history.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/attachment.h"
#include "model/defect.h"
#include "model/event.h"
#include "model/field_item_name.h"
#include "model/history.h"
#include "model/reported_by.h"
#include "model/scc_file.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/db/project/db_builder.h"
#include "server/db/project/project_fixture_test_helpers.h"
#include "testing/temp_folder.h"
#include "testing/values.h"

namespace {

using ax::testing::Str;

// The edited version is compared with stored_, a defect built in memory and not written to the
// project. The project on disk supplies the lookup lists and the workflow that turn ids into the
// names the expected texts contain.
class ChangeHistoryTest : public ax::testing::TempFolderTest {
protected:
    static constexpr int32_t kAdmin = 1;
    // This id has to name the event that the new project calls "Comment", because the deletion
    // test expects that word in the entry.
    static constexpr int32_t kComment = 11;

    void SetUp() override {
        TempFolderTest::SetUp();
        const std::string folder = dir_ + "/proj/";
        // A failed ASSERT in SetUp keeps the test body from running, so no test works on a project
        // that was not built or a cache that did not open. The folder has to be built first, as
        // Initialize opens it.
        ASSERT_EQ(ax::server::db::testing::MakeDefaultProject(dir_, folder), kCreateOk);
        ASSERT_TRUE(cache_.Initialize(1, folder.c_str(), false));
        // The stored version: one report, one comment, one history entry.
        stored_ = std::make_unique<CDefect>();
        stored_->m_recordId = 9;
        stored_->SetSummary(CAXString("Crash"));
        auto* report = new CReportedByRecord();
        report->m_recordId = 21;
        report->m_foundBy = kAdmin;
        report->m_dateFound = CNVDate(2025, 3, 4);
        report->m_versionFound = "v1.0";
        stored_->AddReportedBy(report, true);
        auto* comment = new CDefectEvent();
        comment->m_recordId = 31;
        comment->m_definitionId = kComment;
        comment->m_byUser = kAdmin;
        comment->m_date = CNVDate(2025, 3, 5);
        comment->m_notes = "A note.";
        stored_->AddEvent(comment, true, nullptr);
        auto* old = new CDefectHistoryEvent();
        old->m_recordId = 41;
        // NewEntries recognises the carried-over entry by exactly this text, so the two have to
        // change together.
        old->m_text = "Earlier entry";
        stored_->AddHistoryEvent(old);
    }
    void TearDown() override {
        cache_.CloseDatabase();
        TempFolderTest::TearDown();
    }
    // The caller owns the clone and may change it freely; stored_ stays the old side of the
    // comparison.
    std::unique_ptr<CDefect> Edited() {
        return std::unique_ptr<CDefect>(static_cast<CDefect*>(stored_->Clone()));
    }
    // The entries this change adds (the stored ones carried over are left out).
    std::vector<std::string> NewEntries(CDefect& edited, bool historyOn = true) {
        // The call writes the entries into edited's own history, which the loop below reads, so
        // this helper changes the defect it is given. Passing now_ keeps dated entries independent
        // of the day the test runs.
        EXPECT_TRUE(LogChangedDefectHistory(cache_.GetLookup(), edited, *stored_, kAdmin, now_, historyOn,
                                            cache_.GetWorkflow()));
        std::vector<std::string> texts;
        bool carried = false;
        for (int32_t i = 1; i <= edited.GetHistoryCount(); ++i) {
            const std::string text = Str(edited.GetHistoryAt(i)->m_text);
            if (text == "Earlier entry")
                carried = true;
            else
                texts.push_back(text);
        }
        EXPECT_TRUE(carried) << "the stored history is always carried over";
        return texts;
    }
    std::string ChangeText(const CDefect& edited) {
        CAXString text;
        // The return value and the text have to agree: true with a text, false with an empty one.
        const bool any =
            BuildDefectChangeText(cache_.GetLookup(), *stored_, edited, text, cache_.GetWorkflow());
        EXPECT_EQ(any, !text.IsEmpty());
        return Str(text);
    }
    // Uses the formatter of the date class rather than a written-out date, so the expected texts
    // follow its short format.
    static std::string Date(int y, int m, int d) {
        CAXString text;
        CNVDate(static_cast<int16_t>(y), static_cast<int16_t>(m), static_cast<int16_t>(d))
            .FormatShortDate(text);
        return Str(text);
    }
    // The array of five is a four-letter code with its terminator. The list must hold a value, as
    // the first item is used without a check.
    int32_t FirstValue(const char (&list)[5]) {
        return cache_.GetLookup().GetPickList(AXFourCC(list))->GetItem(1)->m_recordId;
    }

    CAmbrixDbCache cache_;
    std::unique_ptr<CDefect> stored_;
    CNVDateTime now_{2025, 4, 1, 12, 0, 0};
};

TEST_F(ChangeHistoryTest, AnUnchangedDefectGetsNoEntryAndNoChangeText) {
    std::unique_ptr<CDefect> edited = Edited();
    edited->GetReportedByAt(1)->m_versionFound = "V1.0";
    EXPECT_TRUE(NewEntries(*edited).empty()) << "the letter case of a version is no change";
    EXPECT_EQ(ChangeText(*edited), "");
}

TEST_F(ChangeHistoryTest, WithHistoryOffOnlyTheStoredEntriesComeBack) {
    std::unique_ptr<CDefect> edited = Edited();
    edited->SetSummary(CAXString("Other"));
    // With the edited history emptied, "Earlier entry" can come back only from the stored defect,
    // which NewEntries checks.
    edited->m_history.DeleteAll();
    EXPECT_TRUE(NewEntries(*edited, false).empty());
}

TEST_F(ChangeHistoryTest, AChangedReproducedValueIsTheOnlyFieldOfItsRecord) {
    std::unique_ptr<CDefect> edited = Edited();
    const int32_t value = FirstValue("rpro");
    edited->GetReportedByAt(1)->m_reproducedId = value;
    const std::string name = Str(cache_.GetLookup().GetPickListItem(AXFourCC("rpro"), value)->m_Descriptor);
    EXPECT_EQ(NewEntries(*edited), std::vector<std::string>{"Changed reported by record (Project Admin - " +
                                                            Date(2025, 3, 4) + ") fields:Reproduced"});
    // SetUp gives the report no reproduced value, so the old side reads "<not set>" while the new
    // side is the name of the picked value.
    EXPECT_EQ(ChangeText(*edited), "**** Changed reported by dated " + Date(2025, 3, 4) +
                                       " ****\rReproduced changed from [<not set>] to [" + name + "]\r\r\r");
}

TEST_F(ChangeHistoryTest, AttachmentsAndNotificationUsersAreCounted) {
    std::unique_ptr<CDefect> edited = Edited();
    auto* attachment = new CFileAttachment();
    attachment->SetPath(CAXString("trace.log"));
    edited->GetReportedByAt(1)->AddAttachment(attachment);
    edited->m_notifyList.AppendValue(kAdmin);
    // The history names the defect's own fields before the report's, while the change text below
    // puts the report first. Both orders are part of what is checked.
    EXPECT_EQ(NewEntries(*edited),
              (std::vector<std::string>{"Changed the following fields: Notification List",
                                        "Changed reported by record (Project Admin - " + Date(2025, 3, 4) +
                                            ") fields:File Attachments"}));
    EXPECT_EQ(ChangeText(*edited), "**** Changed reported by dated " + Date(2025, 3, 4) +
                                       " ****\rAdded 1 attachments\r\r"
                                       "1 name added to the notification list: Project Admin\r");
}

TEST_F(ChangeHistoryTest, ADeletedEventIsRecordedWithItsWholeText) {
    std::unique_ptr<CDefect> edited = Edited();
    edited->GetEventAt(1)->SetDeleted(true);
    EXPECT_EQ(NewEntries(*edited),
              std::vector<std::string>{"Deleted Comment action (Project Admin - " + Date(2025, 3, 5) + ")"});
    // The change text compares the saved version, from which the event is gone.
    edited->DeleteEventAt(1, false, nullptr);
    const std::string text = ChangeText(*edited);
    // rfind with position 0 can match at the start alone, so this checks that the text begins with
    // the heading.
    EXPECT_EQ(text.rfind("**** Deleted Comment dated " + Date(2025, 3, 5) + " ****\r", 0), 0u) << text;
    EXPECT_NE(text.find("A note.\r\n"), std::string::npos) << text;
}

TEST_F(ChangeHistoryTest, ASourceFileAddedAndRemovedInOneEditLeavesNoEntry) {
    std::unique_ptr<CDefect> edited = Edited();
    auto* file = new SCCFileRecord();
    file->m_fileName = "src/tmp.cpp";
    // The file is new and already marked deleted, so the stored version never had it and nothing
    // may be reported for it.
    file->SetDeleted(true);
    edited->AddSCCFile(file);
    auto* kept = new SCCFileRecord();
    kept->m_fileName = "src/save.cpp";
    edited->AddSCCFile(kept);
    CAXString day;
    now_.FormatLocalDate(day);
    EXPECT_EQ(NewEntries(*edited),
              std::vector<std::string>{"Modified source code control ( Project Admin - " + Str(day) +
                                       ") Attached file, src/save.cpp"});
}

}  // namespace
