// A fixture for the table classes: a logged connection on a temporary folder
// and verbs to store a record and to make a stored row current. One thread at a time.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "server/db/db_fixture_test_helpers.h"

namespace ax::server::db::testing {

class TableTest : public DbFolderTest {
protected:
    void SetUp() override {
        DbFolderTest::SetUp();
        Connect();
    }
    // Creates (or opens) the table. Tables are locals of a test, so they
    // close before the fixture's connection goes.
    template <class Table>
    Table& Use(Table& table) {
        CreateOrOpen(table);
        return table;
    }
    // Stores a record (new or existing) and returns its id (-1 on failure).
    static int32_t Store(CCbDbTblGeneric& table, CItemWithDBRecordId& record, int32_t extra = 0) {
        int32_t id = -1;
        EXPECT_TRUE(table.WriteRecordToDatabase(&record, &id, extra))
            << (table.GetErrorText() ? table.GetErrorText() : "");
        return id;
    }
    // Makes the live row of the id current; false when there is none.
    static bool Seek(CCbDbTblGeneric& table, int32_t id) {
        bool found = false;
        return table.SeekRecordId(table.m_tagRecordId, id, found) && found;
    }
    // The ids of the live rows holding key on the tag, in row order.
    static std::vector<int32_t> RowsFor(CCbDbTblGeneric& table, TAG4* tag, int32_t key) {
        std::vector<int32_t> ids;
        bool found = false;
        if (!table.SeekRecordId(tag, key, found)) return ids;
        while (found) {
            ids.push_back(table.m_idRecord.GetLong());
            if (!table.SeekNextRecordId(key, found)) break;
        }
        return ids;
    }
};

}  // namespace ax::server::db::testing
