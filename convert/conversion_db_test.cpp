// The conversion's database layer: records keep their old ids, the builder
// shapes the new database by the old version and options, and a generated
// old table reads as declared with an independent xBase reader.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "convert/conversion_test_helpers.h"
#include "model/defect.h"
#include "model/defect_workflow.h"
#include "model/field_definition.h"
#include "model/record_kinds.h"
#include "model/task.h"
#include "testing/old_project_db.h"
#include "testing/run_program.h"
#include "testing/temp_folder.h"

namespace ax::testing {
namespace {

// Builds a new database in a temporary folder and opens it the way a conversion does. A test calls
// Open first, with the old version it wants to imitate, and then works through db.
class ConversionDbTest : public ::testing::Test {
protected:
    // An ASSERT that fails in here leaves Open only; the calling test carries on after it.
    void Open(int32_t version, const CConversionDbOptions* options = nullptr) {
        {
            // The builder holds the new database's lock until it goes.
            CConversionDbBuilder builder;
            ASSERT_EQ(builder.CreateDatabaseForConversionWithWorkflow(folder.c_str(), version, options), 0);
        }
        ASSERT_TRUE(db.InitializeForConversion(folder.c_str()));
        bool repair = false;
        ASSERT_TRUE(db.OpenDatabaseTables(&repair));
    }
    // Runs after a failed assertion too. The tables are closed before the database lets go of
    // them.
    void TearDown() override {
        db.CloseDatabaseTables();
        db.UnitializeDatabaseTables();
    }
    int32_t SaveTask(int32_t id, const char* text) {
        CTask task;
        // An id of -1 asks the database for a new one; any other value is to be kept. The saved id
        // comes back as the result.
        task.m_recordId = id;
        task.m_text = text;
        return db.SaveTaskRecord(&task);
    }

    // Members are destroyed in reverse order, so db is gone before temp, which owns the folder its
    // files lie in.
    TempFolder temp{"ax_convert_db"};
    std::string folder = temp.PathOf("new");
    CConversionAmbrixDatabase db;
};

TEST_F(ConversionDbTest, RecordsKeepTheirOldIdsAndNewOnesComeAfterTheHighest) {
    Open(5);
    // The ids arrive out of order on purpose: 3 after 7 must neither be renumbered nor pull the
    // counter down. After 12 the next new id is 13.
    EXPECT_EQ(SaveTask(7, "seven"), 7);
    EXPECT_EQ(SaveTask(3, "three"), 3);
    EXPECT_EQ(SaveTask(12, "twelve"), 12);
    EXPECT_EQ(SaveTask(-1, "new"), 13);
    // An id the table holds is rewritten, and the counter stays.
    EXPECT_EQ(SaveTask(3, "three again"), 3);
    EXPECT_EQ(SaveTask(-1, "newer"), 14);
    CTaskList tasks;
    ASSERT_TRUE(db.ReadAllTasksIntoTaskList(&tasks));
    // Six saves leave five tasks (3, 7, 12, 13 and 14), because the second save of 3 replaced its
    // row instead of adding one.
    EXPECT_EQ(tasks.GetCount(), 5);
    EXPECT_STREQ(dynamic_cast<CTask*>(tasks.FindById(3))->m_text.GetCString(), "three again");
}

TEST_F(ConversionDbTest, ADefectKeepsItsNumberAndStamps) {
    Open(5);
    CDefect defect;
    // Record id and defect number differ, so a mix-up of the two would show.
    defect.SetRecordId(40);
    defect.m_number = 400;
    defect.m_createdBy = 2;
    // Past years that differ from each other reveal both a stamp replaced by the time of saving
    // and two stamps exchanged.
    defect.m_dateCreated.SetDateTime(2001, 2, 3, 4, 5, 6);
    defect.m_dateModified.SetDateTime(2002, 3, 4, 5, 6, 7);
    ASSERT_EQ(db.SaveDefectRecord(&defect, false), 40);
    CDefectWorkflow workflow;
    // The workflow is read first because reading the defects takes it as an argument.
    ASSERT_TRUE(db.ReadWorkflowDefinition(workflow));
    CDefectList defects;
    ASSERT_TRUE(db.ReadAllDefectsIntoDefectList(&defects, &workflow));
    ASSERT_EQ(defects.GetCount(), 1);
    const CDefect* read = defects.GetDefect(1);
    EXPECT_EQ(read->m_number, 400);
    EXPECT_EQ(read->m_createdBy, 2);
    EXPECT_EQ(read->m_dateCreated.GetYear(), 2001);
    EXPECT_EQ(read->m_dateModified.GetYear(), 2002);
}

TEST_F(ConversionDbTest, ANewerOldVersionGetsNeitherFieldDefinitionsNorAWorkflow) {
    // 6 is the first version past the builder's limit of 5, so only tables and default options are
    // made.
    Open(6);
    CAXFieldDefinitionList fields;
    ASSERT_TRUE(db.ReadFieldDefinitionList(&fields));
    EXPECT_EQ(fields.GetCount(), 0);
    CDefectWorkflow workflow;
    // The result is not checked here; what counts is that no states were read.
    db.ReadWorkflowDefinition(workflow);
    EXPECT_EQ(workflow.GetStates()->GetCount(), 0);
}

TEST_F(ConversionDbTest, TheOldStagesShapeTheWorkflowAndTheResolutionListsStartEmpty) {
    CConversionDbOptions options;
    // Only one switch is set, so the stage expected to be off below also shows that the switches
    // do not spill into each other.
    options.m_releaseToTesting = 1;
    Open(5, &options);
    CDefectWorkflow workflow;
    ASSERT_TRUE(db.ReadWorkflowDefinition(workflow));
    EXPECT_EQ(workflow.GetStates()->FindByName(CAXString("Released to Testing"))->m_Active, 1);
    EXPECT_EQ(workflow.GetStates()->FindByName(CAXString("Needs Customer Verification"))->m_Active, 0);
    CAXFieldDefinitionList fields;
    ASSERT_TRUE(db.ReadFieldDefinitionList(&fields));
    // The definition is looked up by the event's record id, so that id is taken from the workflow
    // by name rather than assumed.
    const int32_t fix = workflow.GetEvents()->FindByName(CAXString("Fix"))->m_recordId;
    const CAXFieldDefinition* resolution = fields.Find(kRecordKindDefect, fix, 303);
    ASSERT_NE(resolution, nullptr);
    EXPECT_STREQ(resolution->m_ShortName.GetCString(), "Resolution");
    // A missing value list and one without entries both count as empty.
    EXPECT_TRUE(resolution->m_valueList == nullptr || resolution->m_valueList->GetCount() == 0);
}

// python3-dbfread (scripts/install-deps) reads a generated old table as the
// reader's class declares it, deleted row and memo included.
TEST(OldTableLayoutTest, AnIndependentReaderReadsAGeneratedOldTableAsDeclared) {
    TempFolder temp("ax_convert_dbfread");
    OldProjectBuilder builder(temp.PathOf("old"));
    // Neither row sets idRecord. The writer numbers them in order, the deleted one included, which
    // is why the expected output has 1 and 2.
    builder.AddRow("EMAILTMP", OldRow().Set("Desc", "First").Set("SUbject", "Hello").Set("Template", "Body one"));
    builder.AddRow("EMAILTMP", OldRow().Set("Desc", "Gone").Deleted());
    std::string why;
    ASSERT_TRUE(builder.Write(&why)) << why;
    // The script prints one line with name, type and length of every column, then an L line for
    // each live row and a D line for each deleted one.
    const std::string script =
        "import sys\n"
        "from dbfread import DBF\n"
        "t = DBF(sys.argv[1], encoding='cp1252', load=True)\n"
        "print(' '.join('%s:%s:%d' % (f.name, f.type, f.length) for f in t.fields))\n"
        "for r in t.records: print('L', r['idRecord'], r['Desc'], r['SUbject'], r['Template'])\n"
        "for r in t.deleted: print('D', r['idRecord'], r['Desc'])\n";
    std::string out;
    ASSERT_EQ(RunProgram({"/usr/bin/python3", "-c", script, temp.PathOf("old") + "/EMAILTMP.AXT"}, &out), 0) << out;
    std::string declared;
    // The declaration ends with an entry whose name is null, so no count is needed.
    for (const FIELD4INFO* f = FindOldTableDeclaration(5, "EMAILTMP")->fields; f->name != nullptr; ++f) {
        if (!declared.empty()) declared += ' ';
        declared += std::string(f->name) + ":" + static_cast<char>(f->type) + ":" + std::to_string(f->len);
    }
    EXPECT_EQ(out, declared + "\nL 1 First Hello Body one\nD 2 Gone\n");
}

// The old tables as the conversion declares them and as the fixture writer
// (which keeps its own copy of every format) writes them, read back by
// python3-dbfread: two transcriptions of each format that must agree, table
// for table and column for column.
TEST(OldTableLayoutTest, EveryTableOfEveryFormatIsWrittenAsTheConversionDeclaresIt) {
    // Prints one line per table, its name without the extension and then its columns. The lock and
    // option tables are left out of the comparison.
    const std::string script =
        "import os, sys\n"
        "from dbfread import DBF\n"
        "for name in sorted(os.listdir(sys.argv[1])):\n"
        "    if not name.endswith('.AXT') or name in ('OWNERLCK.AXT', 'AXDBOPTN.AXT'): continue\n"
        "    t = DBF(os.path.join(sys.argv[1], name), encoding='cp1252')\n"
        "    columns = ['%s:%s:%d.%d' % (f.name, f.type, f.length, f.decimal_count) for f in t.fields]\n"
        "    print(name[:-4], ' '.join(columns))\n";
    for (int32_t format : {5, 4, 3, 2}) {
        SCOPED_TRACE(OldFormatVersionText(format));
        TempFolder temp("ax_convert_layouts");
        OldProjectBuilder builder(temp.PathOf("old"), format);
        std::string why;
        // No rows are added, since only the column layout is compared.
        ASSERT_TRUE(builder.Write(&why)) << why;
        std::string out;
        ASSERT_EQ(RunProgram({"/usr/bin/python3", "-c", script, temp.PathOf("old")}, &out), 0) << out;
        // The map orders tables by name, which has to match the script's sorted listing, because
        // the two texts are compared as a whole.
        std::map<std::string, std::string> declared;
        for (const OldTableDeclaration& table : OldFormatTableDeclarations(format)) {
            std::string line = std::string(table.name) + " ";
            for (const FIELD4INFO* f = table.fields; f->name != nullptr; ++f) {
                if (f != table.fields) line += ' ';
                // Decimals are compared as well, in the script's form name:type:length.decimals.
                line += std::string(f->name) + ":" + static_cast<char>(f->type) + ":" + std::to_string(f->len) + "." +
                        std::to_string(f->dec);
            }
            declared[table.name] = line + "\n";
        }
        std::string expected;
        for (const auto& [name, line] : declared) expected += line;
        // Comparing the full text also catches a table that exists on one side only, not just a
        // column that differs.
        EXPECT_EQ(out, expected);
    }
}

}  // namespace
}  // namespace ax::testing
