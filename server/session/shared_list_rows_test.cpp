/*
 * Checks that GetSharedRows builds rows once for an equal key and snapshot, also when two threads
 * ask together, and builds anew when either differs or no rows came out. The tests tell sharing by
 * comparing the returned pointers, so the rows' contents do not matter. The build and wait
 * counters belong to the whole process, so they are compared with values read beforehand.
 */
#include "server/session/shared_list_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using ax::server::session::CountSharedRowBuilds;
using ax::server::session::CountSharedRowWaits;
using ax::server::session::GetSharedRows;
using ax::server::session::SharedRows;
using ax::server::session::SharedRowsKey;
using Snapshot = CAmbrixDbCache::DefectSnapshot;

SharedRowsKey KeyOf(std::vector<int32_t> ids, std::vector<int32_t> fields = {1, 2}) {
    SharedRowsKey key;
    key.ids = std::make_shared<const std::vector<int32_t>>(std::move(ids));
    key.fields = std::move(fields);
    return key;
}

std::unique_ptr<SharedRows> Rows() {
    auto rows = std::make_unique<SharedRows>();
    rows->bytes = std::make_unique<CAXReqBuffer>();
    return rows;
}

TEST(SharedListRowsTest, ACallerArrivingWhileRowsAreBuiltWaitsForThemInsteadOfBuildingAgain) {
    auto snapshot = std::make_shared<const Snapshot>();
    const uint64_t waitsBefore = CountSharedRowWaits();
    std::atomic<bool> building{false};
    std::shared_ptr<const SharedRows> first, second;
    std::thread builder([&] {
        first = GetSharedRows(snapshot, KeyOf({1, 2, 3}), [&] {
            building = true;
            // Held until the other caller waits for these rows.
            while (CountSharedRowWaits() == waitsBefore) std::this_thread::yield();
            return Rows();
        });
    });
    while (!building) std::this_thread::yield();
    bool builtTwice = false;
    // The entry is listed before its build starts, so once building is set this call finds it. It
    // counts its wait before it blocks, which is what lets the builder's loop end.
    second = GetSharedRows(snapshot, KeyOf({1, 2, 3}), [&] {
        builtTwice = true;
        return Rows();
    });
    builder.join();
    EXPECT_FALSE(builtTwice);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
}

TEST(SharedListRowsTest, RowsAreSharedOnlyForAnEqualKeyOfTheSameLiveSnapshot) {
    auto snapshot = std::make_shared<const Snapshot>();
    const std::shared_ptr<const SharedRows> kept = GetSharedRows(snapshot, KeyOf({1, 2, 3}), Rows);
    struct Case {
        const char* name;
        SharedRowsKey key;
        bool shared;
    };
    SharedRowsKey otherDay = KeyOf({1, 2, 3});
    otherDay.day = 1;
    SharedRowsKey otherLimit = KeyOf({1, 2, 3});
    otherLimit.maxTextLength = 9;
    // The order matters, as only four lists are kept: the first one and the next three misses fill
    // them, and "another day" pushes the first out. A case expected to share must come before
    // that.
    const Case cases[] = {
        {"equal ids in another vector", KeyOf({1, 2, 3}), true},
        {"other rows", KeyOf({1, 2}), false},
        {"the same rows in another order", KeyOf({3, 2, 1}), false},
        {"other columns", KeyOf({1, 2, 3}, {2, 1}), false},
        {"another day", otherDay, false},
        {"another text limit", otherLimit, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetSharedRows(snapshot, c.key, Rows) == kept, c.shared);
    }

    // A snapshot that is gone matches nothing, even a new one at its address.
    const Snapshot* address = snapshot.get();
    snapshot.reset();
    auto next = std::make_shared<const Snapshot>();
    SCOPED_TRACE(next.get() == address ? "same address" : "another address");
    const uint64_t builds = CountSharedRowBuilds();
    // kept still holds the old rows, so new ones cannot have their address.
    EXPECT_NE(GetSharedRows(next, KeyOf({1, 2, 3}), Rows), kept);
    EXPECT_EQ(CountSharedRowBuilds(), builds + 1);

    // Rows that could not be made are asked for again by the next caller.
    EXPECT_EQ(GetSharedRows(next, KeyOf({7}), [] { return std::unique_ptr<SharedRows>(); }), nullptr);
    // A null result is dropped from the kept lists; otherwise this call would get the same null.
    EXPECT_NE(GetSharedRows(next, KeyOf({7}), Rows), nullptr);
}

}  // namespace
