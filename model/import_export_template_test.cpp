#include "model/import_export_template.h"

#include <gtest/gtest.h>

#include "model/field_definition.h"
#include "model/lookup.h"
#include "model/record_kinds.h"

namespace {

// A lookup whose defect fields carry the import and export attribute bits.
class TemplateLookup : public CAXLookup {
public:
    TemplateLookup() {
        m_fieldDefinitions.Set(new CAXFieldDefinitionList(), true);
        AddField(0, 1, "Number", kFieldAttrImport | kFieldAttrExport | kFieldAttrExportSelected);
        AddField(0, 2, "Summary", kFieldAttrImport | kFieldAttrExport | kFieldAttrExportSelected |
                                      kFieldAttrImportSelected);
        AddField(0, 28, "Entered by", kFieldAttrExport);
        AddField(0, 301, "Build", kFieldAttrImport | kFieldAttrExport);
    }
    CAXFieldDefinition* AddField(int32_t owner, int16_t number, const char* name, int32_t flags) {
        auto* field = new CAXFieldDefinition();
        field->m_recordId = ++ids_;
        field->m_EntityType = kRecordKindDefect;
        field->m_EntityRID = owner;
        field->m_FieldID = number;
        field->m_ShortName = name;
        field->m_LongName = name;
        field->m_AttFlag = flags;
        m_fieldDefinitions.list->AddItem(field);
        return field;
    }

private:
    int32_t ids_ = 0;
};

ImportExportFields SkippedColumnsForTemplateTest(size_t count) {
    return ImportExportFields(count, ImportExportField{kSkippedColumnField, 0});
}

TEST(ImportExportTemplateTest, DefaultPeopleTemplatesFollowTheFixedLists) {
    TemplateLookup lookup;
    const CImportExportTemplate usersOut(kRecordKindUser, lookup, kTemplateExport);
    ASSERT_TRUE(usersOut.IsValid());
    EXPECT_EQ(usersOut.Fields(), (ImportExportFields{{1, 1}, {3, 1}, {4, 1}, {8, 1}, {9, 1}, {12, 1},
                                                     {2, 0}, {10, 0}, {11, 0}}));
    const CImportExportTemplate usersIn(kRecordKindUser, lookup, kTemplateImport);
    ImportExportFields expected{{1, 1}, {3, 1}, {4, 1}, {8, 1}, {9, 1}, {12, 1}};
    const ImportExportFields skipped = SkippedColumnsForTemplateTest(15);
    expected.insert(expected.end(), skipped.begin(), skipped.end());
    EXPECT_EQ(usersIn.Fields(), expected);
    const CImportExportTemplate customersOut(kRecordKindCustomer, lookup, kTemplateExport);
    EXPECT_EQ(customersOut.Fields().size(), 11u);
    EXPECT_EQ(customersOut.Fields()[3], (ImportExportField{5, 1}));
}

TEST(ImportExportTemplateTest, DefaultDefectTemplatesTakeTheFieldsOfTheirDirection) {
    TemplateLookup lookup;
    const CImportExportTemplate out(kRecordKindDefect, lookup, kTemplateExport);
    EXPECT_EQ(out.Fields(), (ImportExportFields{{1, 1}, {2, 1}, {28, 0}, {301, 0}}));
    const CImportExportTemplate in(kRecordKindDefect, lookup, kTemplateImport);
    ImportExportFields expected{{1, 0}, {2, 1}, {301, 0}};
    const ImportExportFields skipped = SkippedColumnsForTemplateTest(25);
    expected.insert(expected.end(), skipped.begin(), skipped.end());
    EXPECT_EQ(in.Fields(), expected);
}

TEST(ImportExportTemplateTest, OtherKindsTakeEveryFixedFieldAndUnservedKindsStayInvalid) {
    TemplateLookup lookup;
    const CImportExportTemplate groups(kRecordKindUserGroup, lookup, kTemplateExport);
    EXPECT_EQ(groups.Fields(), (ImportExportFields{{1, 1}, {2, 1}, {3, 1}, {4, 1}}));
    const CImportExportTemplate reports(kRecordKindReport, lookup, kTemplateImport);
    EXPECT_FALSE(reports.IsValid());
    EXPECT_EQ(reports.GetKind(), kRecordKindReport);
    EXPECT_TRUE(reports.Fields().empty());
    const CImportExportTemplate given(kRecordKindTask, kTemplateImport, {{1, 1}});
    EXPECT_FALSE(given.IsValid());
    CImportExportTemplate kept(kRecordKindTask, kTemplateExport, {{1, 1}});
    kept.ReplaceFields({});
    EXPECT_EQ(kept.Fields(), (ImportExportFields{{1, 1}})) << "an empty replacement changes nothing";
}

TEST(ImportExportTemplateTest, CustomFieldCheckRebuildsOnlyWhenTheProjectsFieldsChanged) {
    TemplateLookup lookup;
    CImportExportTemplate out(kRecordKindDefect, lookup, kTemplateExport);
    // The user's order and choice survive while the fields match.
    out.EditFields() = {{301, 1}, {28, 1}, {2, 0}, {1, 1}};
    EXPECT_FALSE(out.RefreshCustomFields(lookup));
    EXPECT_EQ(out.Fields(), (ImportExportFields{{301, 1}, {28, 1}, {2, 0}, {1, 1}}));
    // A new exportable custom field rebuilds the list.
    lookup.AddField(0, 302, "Platform", kFieldAttrExport);
    EXPECT_TRUE(out.RefreshCustomFields(lookup));
    EXPECT_EQ(out.Fields().size(), 5u);
    EXPECT_FALSE(out.RefreshCustomFields(lookup));
    // A field that may no longer be exported rebuilds it too.
    lookup.m_fieldDefinitions.list->FindPacked(kRecordKindDefect, 301)->m_AttFlag = kFieldAttrImport;
    EXPECT_TRUE(out.RefreshCustomFields(lookup));
    EXPECT_EQ(out.Fields(), (ImportExportFields{{1, 1}, {2, 1}, {28, 0}, {302, 0}}));
}

// The check once counted the skipped columns of a defect import template as
// missing fields and rebuilt it every time, losing the user's mapping.
TEST(ImportExportTemplateTest, DefectImportMappingSurvivesTheCustomFieldCheck) {
    TemplateLookup lookup;
    CImportExportTemplate in(kRecordKindDefect, lookup, kTemplateImport);
    ImportExportFields mapping{{2, 1}, {kSkippedColumnField, 0}, {301, 1}, {1, 1}};
    const ImportExportFields skipped = SkippedColumnsForTemplateTest(25);
    mapping.insert(mapping.end(), skipped.begin(), skipped.end());
    in.EditFields() = mapping;
    EXPECT_FALSE(in.RefreshCustomFields(lookup));
    EXPECT_EQ(in.Fields(), mapping);
    // An inactive field is neither offered nor counted.
    lookup.AddField(0, 303, "Old", kFieldAttrImport)->m_Active = 0;
    EXPECT_FALSE(in.RefreshCustomFields(lookup));
}

TEST(ImportExportTemplateTest, ObsoleteFieldsLoseOnlyTheirFirstEntry) {
    ImportExportFields defects{{1, 1}, {10, 1}, {2, 0}, {10, 0}};
    EXPECT_TRUE(RemoveObsoleteFields(defects, kRecordKindDefect));
    EXPECT_EQ(defects, (ImportExportFields{{1, 1}, {2, 0}, {10, 0}}));
    ImportExportFields configs{{18, 1}};
    EXPECT_TRUE(RemoveObsoleteFields(configs, kRecordKindTestConfig));
    EXPECT_TRUE(configs.empty());
    ImportExportFields users{{10, 1}};
    EXPECT_FALSE(RemoveObsoleteFields(users, kRecordKindUser));
}

TEST(ImportExportTemplateTest, TheListFindsTemplatesByKindAndOwnsThem) {
    TemplateLookup lookup;
    CImportExportTemplateList list(AXFourCC("xprt"));
    list.Add(new CImportExportTemplate(kRecordKindUser, lookup, kTemplateExport));
    list.Add(new CImportExportTemplate(kRecordKindDefect, lookup, kTemplateExport));
    ASSERT_NE(list.FindTemplate(kRecordKindDefect), nullptr);
    EXPECT_EQ(list.FindTemplate(kRecordKindDefect)->GetKind(), kRecordKindDefect);
    EXPECT_EQ(list.FindTemplate(kRecordKindTask), nullptr);
}

}  // namespace
