// The walk of a tag's stored keys (t4storedKeys): the index file's entries as
// they lie on disk, against rows changed behind the index and trees damaged
// by hand (python3 writes the bytes, from the layouts in README.md).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/xbase/xbase.h"
#include "testing/dbf_bytes.h"
#include "testing/run_program.h"
#include "testing/temp_folder.h"

namespace xb = ax::platform::xbase;

namespace {

constexpr long kKeyedRows = 800;  // more than two leaves of an 8-byte key (340 entries each)

const FIELD4INFO kKeyedFields[] = {
    {"ID", 'N', 6, 0, 0},
    {"NAME", 'C', 6, 0, 0},
    {"WHEN", 'T', 8, 0, 0},
    {nullptr, 0, 0, 0, 0},
};
const TAG4INFO kKeyedTags[] = {
    {"tId", "ID", nullptr, xb::kErrUnique, 0},
    {"tName", "NAME", nullptr, 0, 0},
    {"tWhen", "WHEN", nullptr, 0, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

// Damages the tree of the index file's first tag, reading its root from the
// header page (root, key length, height at 424) and going down child 0 (at 16)
// to the first leaf; prints the page it damaged.
const char* const kDamageTree = R"(
import struct, sys
path, how = sys.argv[1], sys.argv[2]
P = 4096
with open(path, 'r+b') as f:
    data = bytearray(f.read())
    root, key_len, height = struct.unpack_from('<IHH', data, 424)
    page = root
    for _ in range(height - 1):
        page = struct.unpack_from('<I', data, page * P + 16)[0]
    first = page
    second = struct.unpack_from('<I', data, first * P + 4)[0]
    e = key_len + 4
    if how == 'kind':
        data[second * P] = 9; hit = second
    elif how == 'count':
        struct.pack_into('<H', data, second * P + 2, 0xFFFF); hit = second
    elif how == 'past':
        struct.pack_into('<I', data, first * P + 4, 0x7FFFFFF0); hit = 0x7FFFFFF0
    elif how == 'loop':
        struct.pack_into('<H', data, second * P + 2, 0)
        struct.pack_into('<I', data, second * P + 4, second); hit = second
    elif how == 'order':
        at = second * P + 16
        a, b = data[at:at + e], data[at + e:at + 2 * e]
        data[at:at + e], data[at + e:at + 2 * e] = b, a; hit = second
    f.seek(0)
    f.write(data)
print(hit, struct.unpack_from('<H', data, first * P + 2)[0])
)";

class XbaseStoredKeysTest : public ax::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // The rows written and closed cleanly: the index file is complete.
        CODE4 c;
        ASSERT_EQ(code4initLow(&c, nullptr, xb::kInterfaceVersion, 0, 0), 0);
        c.accessMode = xb::kAccessDenyAll;
        DATA4* d = d4create(&c, PathOf("T.AXT").c_str(), kKeyedFields, kKeyedTags);
        ASSERT_NE(d, nullptr) << error4text(&c);
        for (long n = 1; n <= kKeyedRows; ++n) {
            ASSERT_EQ(d4appendStart(d, 0), 0);
            ASSERT_EQ(d4blank(d), 0);
            f4assignLong(d4field(d, "ID"), n);
            f4assign(d4field(d, "NAME"), n % 2 ? "odd" : "even");
            f4assignDateTime(d4field(d, "WHEN"), n == 1 ? "" : "2024030411:22:33");
            ASSERT_EQ(d4append(d), 0) << error4text(&c);
        }
        ASSERT_EQ(code4initUndo(&c), 0);
    }

    void Python(const char* script, const std::vector<std::string>& args, std::string* out = nullptr) {
        std::vector<std::string> argv = {"/usr/bin/python3", "-c", script};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string said;
        ASSERT_EQ(ax::testing::RunProgram(argv, &said), 0) << said;
        if (out) *out = said;
    }

    // Opens the table for reading; deny-write: the engine uses a sound index file.
    DATA4* Open(int mode) {
        c_.readOnly = 1;
        c_.accessMode = mode;
        DATA4* d = d4open(&c_, PathOf("T.AXT").c_str());
        EXPECT_NE(d, nullptr) << error4text(&c_);
        if (d != nullptr) EXPECT_NE(i4open(d, PathOf("T.AXI").c_str()), nullptr) << error4text(&c_);
        return d;
    }

    void TearDown() override {
        if (c_.state) code4initUndo(&c_);
        TempFolderTest::TearDown();
    }

    CODE4 c_;
    bool started_ = code4initLow(&c_, nullptr, xb::kInterfaceVersion, 0, 0) == 0;
};

TEST_F(XbaseStoredKeysTest, TheWalkGivesTheIndexFilesKeysWhereTheEngineUsesThemAndSaysWhereRowsDisagree) {
    ASSERT_TRUE(started_);
    // Behind the index: row 2's id, row 3's name, row 4's date-time made empty.
    Python(ax::testing::kSetDbfColumnScript, {PathOf("T.AXT"), "2", "ID", "777"});
    Python(ax::testing::kSetDbfColumnScript, {PathOf("T.AXT"), "3", "NAME", "bad"});
    Python(ax::testing::kSetDbfColumnScript, {PathOf("T.AXT"), "4", "WHEN", std::string(8, ' ')});
    struct Case {
        const char* tag;
        long changedRow;
        std::string storedKey;  // the changed row's entry, as the file keeps it
    };
    const Case cases[] = {{"tId", 2, "2"}, {"tName", 3, "odd   "}, {"tWhen", 4, "2024030411:22:33"}};
    for (int mode : {xb::kAccessDenyWrite, xb::kAccessShared}) {
        SCOPED_TRACE(mode);
        DATA4* d = Open(mode);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d4go(d, 5), 0);
        for (const Case& k : cases) {
            SCOPED_TRACE(k.tag);
            std::vector<xb::StoredKey> keys;
            int fromFile = -1;
            ASSERT_EQ(t4storedKeys(d4tag(d, k.tag), &keys, &fromFile), 0) << error4text(&c_);
            ASSERT_EQ(keys.size(), size_t(kKeyedRows));
            // Shared: the engine built its own tree from the rows, which agrees.
            EXPECT_EQ(fromFile, mode == xb::kAccessShared ? 0 : 1);
            std::vector<long> disagree;
            for (const xb::StoredKey& key : keys) {
                if (!key.matchesRow) disagree.push_back(key.row);
                if (key.row == k.changedRow && mode != xb::kAccessShared) EXPECT_EQ(key.key, k.storedKey);
            }
            EXPECT_EQ(disagree,
                      (mode == xb::kAccessShared ? std::vector<long>{} : std::vector<long>{k.changedRow}));
        }
        // Keys in their order as text: an empty date-time first, equal names by row.
        std::vector<xb::StoredKey> when;
        int fromFile = 0;
        ASSERT_EQ(t4storedKeys(d4tag(d, "tWhen"), &when, &fromFile), 0);
        EXPECT_EQ(when[0].key, std::string(16, ' '));
        EXPECT_EQ(when[0].row, 1);
        std::vector<xb::StoredKey> ids;
        ASSERT_EQ(t4storedKeys(d4tag(d, "tId"), &ids, &fromFile), 0);
        EXPECT_EQ(ids.back().key, "800");
        // The handle's row and record order are as they were.
        EXPECT_EQ(d4recNo(d), 5);
        EXPECT_EQ(d4tagSelected(d), nullptr);
        ASSERT_EQ(d4close(d), 0);
    }
}

TEST_F(XbaseStoredKeysTest, ADamagedTreeIsNamedByTagAndPageWithTheKeysReadBeforeIt) {
    ASSERT_TRUE(started_);
    const std::string clean = PathOf("clean.AXI");
    Python("import shutil, sys; shutil.copyfile(sys.argv[1], sys.argv[2])", {PathOf("T.AXI"), clean});
    struct Case {
        const char* how;
        const char* said;
    };
    const Case cases[] = {
        {"kind", "is not a leaf of the tag's tree"}, {"count", "is not a leaf of the tag's tree"},
        {"past", "lies outside the file"},           {"loop", "closes a loop of the leaves' chain"},
        {"order", "holds a key out of order"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.how);
        Python("import shutil, sys; shutil.copyfile(sys.argv[1], sys.argv[2])", {clean, PathOf("T.AXI")});
        std::string printed;
        Python(kDamageTree, {PathOf("T.AXI"), k.how}, &printed);
        const std::string page = printed.substr(0, printed.find(' '));
        const long firstLeaf = std::stol(printed.substr(printed.find(' ') + 1));
        DATA4* d = Open(xb::kAccessDenyWrite);
        ASSERT_NE(d, nullptr);
        std::vector<xb::StoredKey> keys;
        int fromFile = 0;
        EXPECT_EQ(t4storedKeys(d4tag(d, "tId"), &keys, &fromFile), xb::kErrFormat);
        EXPECT_EQ(fromFile, 1);
        EXPECT_EQ(std::string(error4text(&c_)),
                  "T.AXT: tag tId: the index file is damaged: page " + page + " " + k.said);
        // The first leaf's entries came before the damage.
        ASSERT_GE(keys.size(), size_t(firstLeaf));
        EXPECT_EQ(keys[0].row, 1);
        EXPECT_TRUE(keys[0].matchesRow);
        // The other tags' trees are whole.
        EXPECT_EQ(t4storedKeys(d4tag(d, "tName"), &keys, &fromFile), 0) << error4text(&c_);
        EXPECT_EQ(keys.size(), size_t(kKeyedRows));
        ASSERT_EQ(d4close(d), 0);
    }
}

}  // namespace
