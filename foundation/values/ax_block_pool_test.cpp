#include "foundation/values/ax_block_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using ax::BlockPool;

namespace {

class BlockPoolTest : public ::testing::Test {
protected:
    void SetUp() override { BlockPool::Drain(); }
    void TearDown() override { BlockPool::Drain(); }
};

}  // namespace

// A large block given back is the one the next answer gets, on another
// thread too; a small one, one that would waste most of a kept block and
// one beyond the kept size are never kept.
TEST_F(BlockPoolTest, LargeBlocksComeBackOnAnyThreadAndOthersGoStraightToTheHeap) {
    void* first = BlockPool::Take(800u << 10);
    std::memset(first, 0xA5, 800u << 10);
    BlockPool::Give(first);
    EXPECT_EQ(BlockPool::KeptBlocks(), 1u);
    const uint64_t reused = BlockPool::ReusedBlocks();
    void* again = nullptr;
    std::thread([&] { again = BlockPool::Take(700u << 10); }).join();
    EXPECT_EQ(again, first);
    EXPECT_EQ(BlockPool::ReusedBlocks(), reused + 1);
    BlockPool::Give(again);

    void* tiny = BlockPool::Take(100u << 10);  // a quarter of 800 KiB would waste the rest
    EXPECT_NE(tiny, first);
    BlockPool::Give(tiny);
    BlockPool::Give(BlockPool::Take(1000));
    BlockPool::Give(BlockPool::Take(BlockPool::kKeptBlockBytes + 1));
    EXPECT_EQ(BlockPool::KeptBlocks(), 2u);  // the 800 KiB and the 100 KiB blocks
}

// However many blocks come back at once, the pool keeps no more than its
// count and its bytes.
TEST_F(BlockPoolTest, KeepsNoMoreThanItsCountAndBytes) {
    struct Case {
        size_t blocks, bytes, kept;
    } cases[] = {
        {BlockPool::kKeptBlocks + 10, 256u << 10, BlockPool::kKeptBlocks},
        {20, BlockPool::kKeptBlockBytes, BlockPool::kKeptBytes / BlockPool::kKeptBlockBytes},
    };
    for (const Case& c : cases) {
        BlockPool::Drain();
        std::vector<void*> blocks;
        for (size_t i = 0; i < c.blocks; ++i) blocks.push_back(BlockPool::Take(c.bytes));
        for (void* block : blocks) BlockPool::Give(block);
        EXPECT_EQ(BlockPool::KeptBlocks(), c.kept) << c.bytes;
    }
}

// Threads taking and giving blocks at once each get a block of their own
// (their patterns survive) and leave the pool within its bounds; run under
// ThreadSanitizer as well.
TEST_F(BlockPoolTest, ThreadsTakingAndGivingAtOnceNeverShareABlock) {
    std::vector<std::thread> threads;
    std::vector<int> faults(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &faults] {
            for (int round = 0; round < 20; ++round) {
                ax::PooledVector<int> rows(static_cast<size_t>(20000 + round * 1000), t);
                for (size_t i = 0; i < rows.size(); i += 997) rows[i] = t;
                std::this_thread::yield();
                for (size_t i = 0; i < rows.size(); i += 499)
                    if (rows[i] != t) ++faults[static_cast<size_t>(t)];
            }
        });
    for (auto& thread : threads) thread.join();
    for (int f : faults) EXPECT_EQ(f, 0);
    EXPECT_LE(BlockPool::KeptBlocks(), BlockPool::kKeptBlocks);
    EXPECT_GT(BlockPool::ReusedBlocks(), 0u);
}
