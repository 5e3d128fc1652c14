// The readers of the four old formats against generated folders, without a
// conversion: which tables each format opens and binds, the damaged layouts
// each refuses, and what the older formats read their own way (reports,
// settings, list windows, the automatic assignments in the project options).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "convert/conversion_test_helpers.h"
#include "convert/old_readers.h"
#include "model/column_attributes.h"
#include "model/column_format.h"
#include "model/group.h"
#include "model/record_kinds.h"
#include "model/relational_field.h"
#include "model/report.h"
#include "testing/old_project_db.h"
#include "testing/temp_folder.h"

namespace ax::testing {
namespace {

// A folder of one format, written by a scenario (and damaged when asked),
// and its reader opened on it.
class OpenedOldFolder {
public:
    // Nothing is asserted here, because the fatal gtest assertions cannot be used in a
    // constructor. The outcome goes into written, why and opened, and each test checks those
    // itself.
    OpenedOldFolder(int32_t format, void (*fill)(OldProjectBuilder&),
                    const std::function<void(OldProjectBuilder&)>& damage = nullptr)
        : reader(MakeOldFormatReader(format)), running(&host) {
        OldProjectBuilder builder(temp.PathOf("old"), format);
        fill(builder);
        // Damage runs after the fill, so it can drop columns or add rows on tables that the
        // scenario has already set up. An empty std::function must be skipped, since calling one
        // throws.
        if (damage) damage(builder);
        written = builder.Write(&why);
        // The chain stops at the first failure, so the reader is not pointed at a folder that
        // could not be written. Opened is true only if writing, Initialize and opening the tables
        // all succeeded.
        opened = written && reader->Initialize(temp.PathOf("old").c_str()) && reader->OpenDatabaseTables();
    }
    ~OpenedOldFolder() {
        // Runs before any member is destroyed, so the tables are closed while the host and the
        // temporary folder still exist. It also runs when opening failed or was not reached.
        reader->CloseDatabaseTables();
        reader->UnitializeDatabaseTables();
    }

    // The declaration order matters: running takes the address of host and so must come after it.
    // Destruction goes the other way, with running and reader gone before host and temp.
    TempFolder temp{"ax_old_readers"};
    RecordingConversionHost host;
    std::unique_ptr<COldFormatReader> reader;
    CRunningConversion running;
    std::string why;
    bool written = false;
    bool opened = false;
};

// Gives the rich scenario the plain function signature that the fill parameter of OpenedOldFolder
// takes.
void FillRich(OldProjectBuilder& builder) {
    FillRichOldProject(builder);
}

TEST(OldReaderLayoutTest, EachFormatOpensOnlyItsOwnTablesAndBindsEveryColumnItDeclares) {
    struct Case {
        int32_t format;
        // The totals add up from format to format: 0 for 2.0u, 0 + 4 = 4 for 3.0e, 4 + 5 = 9 for
        // 4.0 and 9 + 3 = 12 for 5.0.
        size_t optionalTables;
    };
    // 3.0e adds versions, change log, defaults and filter rows to 2.0u; 4.0
    // fixed resolutions, relationships, source files and projects and
    // labels; 5.0 rules, charts and formats.
    for (const Case& c : {Case{2, 0}, Case{3, 4}, Case{4, 9}, Case{5, 12}}) {
        SCOPED_TRACE(c.format);
        OpenedOldFolder folder(c.format, FillRich);
        ASSERT_TRUE(folder.written) << folder.why;
        ASSERT_TRUE(folder.opened) << folder.host.AllLines();
        // A successful open must also be a silent one; a message about a single table would show
        // up here even though opened is true.
        EXPECT_EQ(folder.host.AllLines(), "");
        EXPECT_STREQ(folder.reader->GetVersionString(), OldFormatVersionText(c.format).c_str());
        EXPECT_EQ(folder.reader->OptionalTables().size(), c.optionalTables);
        // A local list, so that the optional tables can be appended and both groups go through the
        // same check of their bound columns.
        std::vector<CCbDbConversionTblGeneric*> tables = folder.reader->MandatoryTables();
        for (CCbDbConversionTblGeneric* table : folder.reader->OptionalTables()) tables.push_back(table);
        for (CCbDbConversionTblGeneric* table : tables)
            EXPECT_EQ(table->DeclaredColumnsNotBound(), std::vector<std::string>()) << table->GetTableName();
    }
}

// The four cases that drop a column expect a refusal, and the two that add one expect the folder
// to open. NeedVerify in FIXED appears on both sides: 2.0u ignores it as an extra column, while
// 3.0e cannot open without it.
TEST(OldReaderLayoutTest, EachFormatRefusesATableThatLacksOneOfItsColumnsAndIgnoresLaterOnes) {
    struct Case {
        const char* name;
        int32_t format;
        std::function<void(OldProjectBuilder&)> damage;
        // Holds the whole expectation: null means opened must be true, and a name means opened
        // must be false and the log must blame that table.
        const char* refusedTable;  // null: the folder opens
    };
    const Case cases[] = {
        {"2.0u COLINFO without ColOrder, the key of its own tag tOrder", 2,
         [](OldProjectBuilder& b) { b.DropColumn("COLINFO", "ColOrder"); }, "COLINFO"},
        {"2.0u FILTER without Restrict", 2, [](OldProjectBuilder& b) { b.DropColumn("FILTER", "Restrict"); }, "FILTER"},
        {"2.0u FIXED with a NeedVerify column", 2,
         [](OldProjectBuilder& b) { b.AddColumn("FIXED", {"NeedVerify", 'C', 1, 0}); }, nullptr},
        {"3.0e FIXED without NeedVerify", 3, [](OldProjectBuilder& b) { b.DropColumn("FIXED", "NeedVerify"); },
         "FIXED"},
        {"3.0e DEFECTS with the 5.0 idTicket", 3,
         [](OldProjectBuilder& b) { b.AddColumn("DEFECTS", {"idTicket", 'N', 10, 0}); }, nullptr},
        {"4.0 RPTREND without idFilter", 4, [](OldProjectBuilder& b) { b.DropColumn("RPTREND", "idFilter"); },
         "RPTREND"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenedOldFolder folder(c.format, FillMinimalOldProject, c.damage);
        ASSERT_TRUE(folder.written) << folder.why;
        EXPECT_EQ(folder.opened, c.refusedTable == nullptr) << folder.host.AllLines();
        // Checking the message as well as the failure makes sure the folder was refused for the
        // damaged table and not for some other reason.
        if (c.refusedTable != nullptr)
            EXPECT_TRUE(folder.host.Logged(std::string("Unable to open the ") + c.refusedTable +
                                           " table due to the following error: An error occurred initializing the "
                                           "field and tag objects."))
                << folder.host.AllLines();
    }
}

// The row of a report table with that id as the table's current row.
bool Position(CCbDbConversionTblGeneric& table, int32_t id) {
    // Stops on the first match and leaves the table there, which the Read calls after it depend on
    // because they take the current row. An empty table or an unknown id ends the loop and gives
    // false, so callers wrap this in ASSERT_TRUE.
    for (bool more = table.First(); more; more = table.Next())
        if (table.m_idRecord.GetLong() == id) return true;
    return false;
}

// Each part moves one report table to its row in the rich project (detail 1, distribution 2, list
// 3, trend 4) and reads it into a new report. Values the old format did not store are compared
// with a fixed default or with a freshly constructed report.
TEST(OldReaderReportTest, ReportsBefore50TakeTheDefaultsOfTheirKind) {
    for (int32_t format : {4, 3}) {
        SCOPED_TRACE(format);
        OpenedOldFolder folder(format, FillRich);
        ASSERT_TRUE(folder.opened) << folder.host.AllLines();
        COldFormatReader& reader = *folder.reader;

        ASSERT_TRUE(Position(reader.m_tRpDetl, 1));
        CDetailReport detail;
        ASSERT_TRUE(reader.ReadDetailReport(detail));
        EXPECT_STREQ(detail.m_styleSheet.m_name.GetCString(), "DefectDetailReport.xslt");
        EXPECT_EQ(detail.m_styleSheet.m_dataProvider, 0);  // the record type, defects
        // Comparing with a new report rather than a literal keeps the test valid if the default
        // sort field changes.
        EXPECT_EQ(detail.m_sorting.m_primaryField, CDetailReport().m_sorting.m_primaryField);

        // The grid lines became the border of the body area.
        ASSERT_TRUE(Position(reader.m_tRpList, 3));
        CListReport list;
        ASSERT_TRUE(reader.ReadListReport(list));
        const CReportColumnFormat* body = list.m_columnFormats.FindByArea(kAreaDetailTable);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->m_borderSize, 1);
        EXPECT_EQ(list.m_shadeAlternateRows, 0);
        // The list, distribution and trend reports expect -1 as data provider, unlike the detail
        // report above, which expects 0.
        EXPECT_EQ(list.m_styleSheet.m_dataProvider, -1);
        // The table of report formats came with 5.0, so there is nothing to read here, and that
        // must count as success and not as an error.
        EXPECT_TRUE(reader.ReadReportFormat(list));

        ASSERT_TRUE(Position(reader.m_tRpDist, 2));
        CDistribReport distribution;
        ASSERT_TRUE(reader.ReadDistributionReport(distribution));
        const CDistribReport fresh;
        EXPECT_EQ(distribution.m_xAxisField, fresh.m_xAxisField);
        EXPECT_EQ(distribution.m_recordsPerPage, fresh.m_recordsPerPage);
        EXPECT_EQ(distribution.m_styleSheet.m_dataProvider, -1);
        // Charts also came with 5.0: the call succeeds and leaves the list of charts empty.
        EXPECT_TRUE(reader.ReadReportCharts(distribution));
        EXPECT_EQ(distribution.m_charts.GetCount(), 0);

        // 4.0 kept the trend report's filter, 3.0e did not.
        ASSERT_TRUE(Position(reader.m_tRpTrend, 4));
        CTrendReport trend;
        ASSERT_TRUE(reader.ReadTrendReport(trend));
        // The rich project gives the report filter 1; in 3.0e it has to read as 0, meaning the
        // value was not carried over.
        EXPECT_EQ(trend.m_filter, format == 4 ? 1 : 0);
        EXPECT_EQ(trend.m_styleSheet.m_dataProvider, -1);
    }
}

TEST(OldReaderSettingsTest, OlderFormatsReadTheSettingsTheyHadAndLeaveTheRest) {
    const RichOldProject rich;
    // Supplies the expected value for settings that an old format did not have, so that the test
    // follows the defaults of the class.
    const CConversionUserDisplaySettings fresh;
    for (int32_t format : {4, 3, 2}) {
        SCOPED_TRACE(format);
        OpenedOldFolder folder(format, FillRich);
        ASSERT_TRUE(folder.opened) << folder.host.AllLines();
        COldFormatReader& reader = *folder.reader;
        ASSERT_TRUE(Position(reader.m_tUserSet, rich.aliceId));
        CConversionUserDisplaySettings settings;
        ASSERT_TRUE(reader.ReadUserSettings(settings));
        EXPECT_EQ(settings.m_recordsPerPage, 50);
        // The source-control login came with 4.0.
        EXPECT_STREQ(settings.m_sccUserName.GetCString(), format == 4 ? "alice" : "");
        if (format == 2) {
            // One notification filter for all three; the 2.0u bits 0x1 and 0x2.
            EXPECT_EQ(settings.m_assignFilter, rich.aliceNotifyFilter);
            EXPECT_EQ(settings.m_addFilter, rich.aliceNotifyFilter);
            EXPECT_EQ(settings.m_changeFilter, rich.aliceNotifyFilter);
            // The three parts make 0x3009001. The 0x8000 is what the translation gives even for 0,
            // 0x1 stays 0x1, and 0x2 brings in 0x3001000.
            EXPECT_EQ(settings.m_mailFlags, 0x8000u | 0x1u | 0x3001000u);
        } else {
            EXPECT_EQ(settings.m_changeFilter, 1);
            // The later formats keep one setting per flag. These four bits are the ones
            // SetSettingFromText knows as MLAS, MLMS, MLED and MLDC, 0x41003 together.
            EXPECT_EQ(settings.m_mailFlags, 0x1u | 0x2u | 0x1000u | 0x40000u);
        }

        // Fills in the same settings object as ReadUserSettings, but is given the user id instead
        // of relying on the current row of the user table.
        ASSERT_TRUE(reader.ReadListWindowSettings(rich.aliceId, settings));
        const CListWindowAttribute* defects = settings.GetWindowAttribute(kRecordKindDefect);
        ASSERT_NE(defects, nullptr);
        EXPECT_EQ(defects->m_filter, 1);
        // No format before 5.0 kept quick links.
        EXPECT_EQ(defects->m_listSetting, fresh.GetWindowAttribute(kRecordKindDefect)->m_listSetting);
        std::vector<int32_t> columns;
        // The column list counts from 1, so the loop includes GetCount itself.
        for (int32_t i = 1; i <= defects->m_columns.GetCount(); ++i)
            columns.push_back(defects->m_columns.GetColumn(i)->m_column);
        // 2.0u's column 203 is the later formats' 57.
        const std::vector<int32_t> expected = format == 2 ? std::vector<int32_t>{2, 7, 57} : std::vector<int32_t>{2, 7};
        EXPECT_EQ(columns, expected);

        // 2.0u groups had no customer pop-up flag and no field security.
        ASSERT_TRUE(Position(reader.m_tUserGrp, 2));
        CUserGroup customers;
        ASSERT_TRUE(reader.ReadUserGroup(customers));
        // For 2.0u the flag must equal that of a new group; for the later formats it must be the 1
        // stored for this group.
        EXPECT_EQ(customers.InCstPopup, format == 2 ? CUserGroup().InCstPopup : 1);
        ASSERT_TRUE(Position(reader.m_tUserGrp, 1));
        CUserGroup developers;
        ASSERT_TRUE(reader.ReadUserGroup(developers));
        EXPECT_EQ(developers.GetFieldSec().GetCount(), format == 2 ? 0 : 2);
    }
}

// TranslateMailFlags is static, so no folder is needed. Input 0 still gives 0x8000, 0x20 adds
// nothing to that, and 0x8 becomes 0x8000 | 0x2000 | 0x20 | 0x2 = 0xA022. The input 0x1F checks
// that five bits combine.
TEST(OldReaderSettingsTest, The20uNotificationBitsBecomeTheLaterOnes) {
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0x0, 0x8000}, {0x1F, 0x300F073}, {0x2, 0x3009000}, {0x20, 0x8000}, {0x8, 0xA022}};
    for (const auto& [old, later] : cases) EXPECT_EQ(CVer20AmbrixProDB::TranslateMailFlags(old), later) << old;
}

// Renumbering depends on what the report lists: column 203 becomes 57 in a defect list (203 - 200
// = 3, 54 + 3 = 57), but stays 203 in a list of users.
TEST(OldReaderReportTest, A20uDefectListReportNumbersItsColumnsAsTheLaterFormats) {
    const RichOldProject rich;
    OpenedOldFolder folder(2, FillRich);
    ASSERT_TRUE(folder.opened) << folder.host.AllLines();
    ASSERT_TRUE(Position(folder.reader->m_tRpList, 3));
    CListReport defects;
    ASSERT_TRUE(folder.reader->ReadListReport(defects));
    ASSERT_EQ(defects.m_columns.GetCount(), 3);
    EXPECT_EQ(defects.m_columns.GetValueAt(3), 57);
    // The column formats follow the renumbered columns.
    EXPECT_TRUE(defects.m_columnFormats.HasColumnFormats(57));
    ASSERT_TRUE(Position(folder.reader->m_tRpList, rich.userListReportId));
    CListReport users;
    ASSERT_TRUE(folder.reader->ReadListReport(users));
    ASSERT_EQ(users.m_columns.GetCount(), 1);
    EXPECT_EQ(users.m_columns.GetValueAt(1), 203);
}

// 4.0 kept its relationships in its own field numbers: one whose field has
// no current number is left out with one message, and the reading fails.
TEST(OldReaderRelationshipTest, A40RelationshipWithoutACurrentFieldIsLeftOut) {
    // Row 1 uses fields that can be converted and row 2 does not, so one reading shows both the
    // record that is kept and the one that is left out.
    OpenedOldFolder folder(4, FillMinimalOldProject, [](OldProjectBuilder& builder) {
        builder.AddRow("FIELDREL", OldRow().Set("idRecord", 1).Set("idParent", 3).Set("idChild", 24).Set("Rules", "1(2)"));
        // Old field 59 became a field of the current format that no relationship may name.
        builder.AddRow("FIELDREL", OldRow().Set("idRecord", 2).Set("idParent", 59).Set("idChild", 3).Set("Rules", ""));
    });
    ASSERT_TRUE(folder.opened) << folder.host.AllLines();
    CRelationalFieldRecordList relationships;
    // A false result does not mean an empty list: the relationships that could be converted are
    // still in it, as the next checks show.
    EXPECT_FALSE(folder.reader->ReadFieldRelationships(relationships));
    ASSERT_EQ(relationships.GetCount(), 1);
    EXPECT_EQ(relationships.GetRecord(1)->m_recordId, 1);
    const std::string message =
        "Error: Unable to read the list of field relationships from the database because Converting field "
        "relationships failed due to an error reading from the database\r\n";
    // Compares whole log lines, including the final line break, and wants exactly one, so a
    // message repeated for the same failure would be caught.
    EXPECT_EQ(std::count(folder.host.lines.begin(), folder.host.lines.end(), message), 1);
}

// The automatic assignments that the formats before 5.0 kept in their
// project options, one default rule per defect action.
TEST(OldReaderAssignmentTest, ProjectOptionsBecomeOneDefaultRulePerDefectAction) {
    struct Expected {
        int32_t type;
        int32_t user;
    };
    struct Case {
        const char* name;
        int32_t format;
        // Rows of the project options as number and stored text, set on top of the minimal
        // project. An empty list leaves that project's options as they are.
        std::vector<std::pair<int32_t, const char*>> options;
        // Indexed by defect action, with 0 for a new defect. The checking loop runs up to
        // kActionCount, so the size here must keep up with that constant.
        Expected actions[8];
    };
    // In the 4.0 case rows 6 and 7 hold type and user of action 0, and rows 40 and 41 those of
    // action 1, two further for each next action, so 52 is the type of action 7. In 2.0u rows 8
    // and 9 serve actions 1 to 7 together: stored "3" and "6" give {6, 6} seven times. Without
    // rows, 2.0u expects user -1 for those seven, and 3.0e expects 0.
    const Case cases[] = {
        {"3.0e without the rows", 3, {}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {"2.0u without the rows", 2, {}, {{0, 0}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}}},
        // Stored 3 is 0 for a new defect and 6 for the others; stored 1 is 2 and 1.
        {"4.0 rows of their own",
         4,
         {{6, "3"}, {7, "5"}, {40, "1"}, {41, "6"}, {42, "3"}, {43, "7"}, {52, "2"}},
         {{0, 5}, {1, 6}, {6, 7}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {2, 0}}},
        {"2.0u shared rows", 2, {{6, "1"}, {7, "5"}, {8, "3"}, {9, "6"}},
         {{2, 5}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Capturing the case by reference works because the damage function is called inside the
        // constructor and is not kept.
        OpenedOldFolder folder(c.format, FillMinimalOldProject, [&](OldProjectBuilder& builder) {
            for (const auto& [number, value] : c.options) builder.SetOption(number, value);
        });
        ASSERT_TRUE(folder.opened) << folder.host.AllLines();
        CDefectActionRules rules;
        ASSERT_TRUE(folder.reader->ReadAutoAssignRules(rules, folder.reader->GetOldOptionsTable()));
        for (int32_t action = 0; action < CDefectActionRules::kActionCount; ++action) {
            SCOPED_TRACE(action);
            const CAssignRuleList* list = rules.GetList(action);
            ASSERT_NE(list, nullptr);
            // The default rule is held apart from the ordered rules and is not counted, so a list
            // with only a default has count 0.
            EXPECT_EQ(list->GetCount(), 0);
            const CAssignRule* rule = list->GetDefaultRule();
            ASSERT_NE(rule, nullptr);
            EXPECT_EQ(rule->m_assignType, c.actions[action].type);
            EXPECT_EQ(rule->m_userId, c.actions[action].user);
            // The rule is made from options and not from a stored rule row, so it has no place in
            // the order, no filter and no record id; all three are expected as -1.
            EXPECT_EQ(rule->m_order, -1);
            EXPECT_EQ(rule->m_filterId, -1);
            EXPECT_EQ(rule->m_recordId, -1);
            EXPECT_STREQ(rule->m_name.GetCString(), "Default");
        }
    }
}

}  // namespace
}  // namespace ax::testing
