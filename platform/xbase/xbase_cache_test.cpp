// The page cache on real files: which misses it keeps, what it reads, the order
// pages leave it in, dirty pages written back, and the bytes it gives after
// writes, against a plain copy of the file.
#include "platform/xbase/xbase_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/xbase/xbase.h"
#include "platform/xbase/xbase_file.h"
#include "testing/temp_folder.h"

namespace xb = ax::platform::xbase;
using xb::PageCache;

namespace {

constexpr size_t kPage = PageCache::kPageSize;

class PageCacheTest : public ax::testing::TempFolderTest {
protected:
    void TearDown() override {
        xb::CloseFile(fd_);
        TempFolderTest::TearDown();
    }
    // A file of pages whose every byte tells its place; open for reading and writing.
    void MakeFile(size_t pages) {
        bytes_.resize(pages * kPage);
        for (size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = char((i * 31 + i / kPage) & 0xFF);
        Put("F", bytes_);
        fd_ = xb::OpenFile(PathOf("F"), O_RDWR);
        ASSERT_GE(fd_, 0);
    }
    std::string Read(PageCache& cache, uint64_t off, size_t len) {
        std::string out(len, '\0');
        EXPECT_TRUE(cache.Read(file_, fd_, off, out.data(), len)) << off;
        return out;
    }
    // Bytes the engine read from files during work().
    template <class Work>
    static unsigned long long BytesReadBy(Work work) {
        const auto before = xb::ioCounters().bytesRead;
        work();
        return xb::ioCounters().bytesRead - before;
    }

    int fd_ = -1;
    uint32_t file_ = 1;
    std::string bytes_;
};

TEST_F(PageCacheTest, ARandomReadTakesOnlyItsBytesAndASecondOrAWalkKeepsThePage) {
    MakeFile(64);
    PageCache cache(1 << 20);
    file_ = cache.NewFileId();
    // Pages touched once, far apart: only the bytes asked for are read, nothing is kept.
    for (uint64_t page : {40u, 7u, 55u, 20u}) {
        const uint64_t off = page * kPage + 100;
        EXPECT_EQ(BytesReadBy([&] { EXPECT_EQ(Read(cache, off, 300), bytes_.substr(off, 300)); }), 300u);
    }
    EXPECT_EQ(cache.PagesHeld(), 0u);
    // The same page again: now it is kept, and a third read costs nothing.
    const uint64_t off = 7 * kPage + 2000;
    EXPECT_EQ(BytesReadBy([&] { EXPECT_EQ(Read(cache, off, 50), bytes_.substr(off, 50)); }), kPage);
    EXPECT_EQ(BytesReadBy([&] { EXPECT_EQ(Read(cache, off + 60, 50), bytes_.substr(off + 60, 50)); }), 0u);
    EXPECT_EQ(cache.PagesHeld(), 1u);
    // A walk through the file in order keeps the pages it crosses after the first.
    for (uint64_t at = 10 * kPage; at + 700 <= 14 * kPage; at += 700)
        EXPECT_EQ(Read(cache, at, 700), bytes_.substr(at, 700));
    EXPECT_EQ(cache.PagesHeld(), 5u);
    // A read across a page end, half held.
    const uint64_t across = 14 * kPage - 10;
    EXPECT_EQ(Read(cache, across, 30), bytes_.substr(across, 30));
    // Held bytes are handed out in place; others are not read for it.
    const char* held = cache.HeldBytes(file_, 11 * kPage + 5, 20);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(std::string(held, 20), bytes_.substr(11 * kPage + 5, 20));
    EXPECT_EQ(cache.HeldBytes(file_, 11 * kPage + kPage - 5, 20), nullptr);  // runs into the next page
    EXPECT_EQ(cache.HeldBytes(file_, 30 * kPage, 20), nullptr);
}

TEST_F(PageCacheTest, TheEndOfTheFileEndsAReadAndWritesShowThroughHeldPages) {
    MakeFile(3);
    bytes_.resize(3 * kPage - 1000);
    ASSERT_TRUE(xb::TruncateFile(fd_, bytes_.size()));
    PageCache cache(1 << 20);
    file_ = cache.NewFileId();
    for (int pass = 0; pass < 2; ++pass) {  // the first reads the file, the second the held page
        std::string out(2000, '\0');
        EXPECT_EQ(cache.ReadUpTo(file_, fd_, bytes_.size() - 500, out.data(), out.size()), 500);
        EXPECT_EQ(out.substr(0, 500), bytes_.substr(bytes_.size() - 500));
        EXPECT_FALSE(cache.Read(file_, fd_, bytes_.size() - 500, out.data(), 501));
        EXPECT_EQ(cache.ReadUpTo(file_, fd_, bytes_.size() + 10, out.data(), 10), 0);
    }
    EXPECT_EQ(cache.PagesHeld(), 1u);
    // The file grows and changes under held pages: each write patches them.
    const std::string more(1500, 'm');
    ASSERT_TRUE(xb::WriteAt(fd_, more.data(), more.size(), bytes_.size()));
    cache.Patch(file_, bytes_.size(), more.data(), more.size());
    bytes_ += more;
    const std::string change(100, 'c');
    ASSERT_TRUE(xb::WriteAt(fd_, change.data(), change.size(), 2 * kPage + 50));
    cache.Patch(file_, 2 * kPage + 50, change.data(), change.size());
    bytes_.replace(2 * kPage + 50, change.size(), change);
    EXPECT_EQ(Read(cache, 2 * kPage, bytes_.size() - 2 * kPage), bytes_.substr(2 * kPage));
    // A write that leaves a gap after a held page's bytes (page 3 holds 500)
    // drops the page.
    ASSERT_EQ(bytes_.size(), 3 * kPage + 500);
    ASSERT_TRUE(xb::WriteAt(fd_, "z", 1, 3 * kPage + 1000));
    bytes_ += std::string(500, '\0') + "z";
    cache.Patch(file_, 3 * kPage + 1000, "z", 1);
    EXPECT_EQ(Read(cache, 3 * kPage, 1001), bytes_.substr(3 * kPage, 1001));
}

TEST_F(PageCacheTest, TheLeastRecentlyUsedPageLeavesFirstAndDirtyPagesAreWrittenBack) {
    MakeFile(40);
    PageCache cache(16 * kPage);  // the smallest cache
    file_ = cache.NewFileId();
    const std::string written(kPage, 'w');
    for (uint64_t page = 0; page < 16; ++page) ASSERT_TRUE(cache.Put(file_, fd_, page, written.data()));
    EXPECT_EQ(cache.PagesHeld(), 16u);
    ASSERT_NE(cache.Peek(file_, fd_, 0), nullptr);  // page 0 is now the most recent
    // Page 20 pushes out page 1, the least recently used, which reaches the file.
    const char* p20 = cache.Peek(file_, fd_, 20);
    ASSERT_NE(p20, nullptr);
    EXPECT_EQ(std::string(p20, kPage), bytes_.substr(20 * kPage, kPage));
    std::string onDisk(kPage, '\0');
    ASSERT_TRUE(xb::ReadAt(fd_, onDisk.data(), kPage, 1 * kPage));
    EXPECT_EQ(onDisk, written);
    ASSERT_TRUE(xb::ReadAt(fd_, onDisk.data(), kPage, 0));
    EXPECT_EQ(onDisk, bytes_.substr(0, kPage));  // still held, not yet written
    EXPECT_NE(cache.PeekHeld(file_, 0), nullptr);
    EXPECT_EQ(cache.PeekHeld(file_, 1), nullptr);
    EXPECT_EQ(cache.PagesHeld(), 16u);
    // A change in place, then every dirty page to the file.
    char* p3 = cache.Mutable(file_, fd_, 3);
    ASSERT_NE(p3, nullptr);
    p3[7] = 'X';
    ASSERT_TRUE(cache.FlushFile(file_));
    for (uint64_t page : {0u, 2u, 3u, 15u}) {
        ASSERT_TRUE(xb::ReadAt(fd_, onDisk.data(), kPage, page * kPage));
        std::string want = written;
        if (page == 3) want[7] = 'X';
        EXPECT_EQ(onDisk, want) << page;
    }
    // Forgotten pages are dropped unwritten.
    ASSERT_TRUE(cache.Put(file_, fd_, 30, written.data()));
    cache.Forget(file_);
    EXPECT_EQ(cache.PagesHeld(), 0u);
    ASSERT_TRUE(xb::ReadAt(fd_, onDisk.data(), kPage, 30 * kPage));
    EXPECT_EQ(onDisk, bytes_.substr(30 * kPage, kPage));
}

// Long random runs of whole-page changes, reads, forgets and capacity changes on
// two files, against a plain copy of what each file must hold: every page that
// comes and goes through the table and the list lands where it belongs.
TEST_F(PageCacheTest, RandomPageTrafficMatchesAPlainCopy) {
    constexpr uint64_t kPages = 300;
    MakeFile(kPages);
    Put("G", bytes_);
    const int fdG = xb::OpenFile(PathOf("G"), O_RDWR);
    ASSERT_GE(fdG, 0);
    PageCache cache(64 * kPage);
    const uint32_t fileF = cache.NewFileId(), fileG = cache.NewFileId();
    struct Side {
        uint32_t id;
        int fd;
        std::map<uint64_t, std::string> pages;  // what each page must read as
    } sides[2] = {{fileF, fd_, {}}, {fileG, fdG, {}}};
    auto expected = [&](Side& s, uint64_t page) {
        auto it = s.pages.find(page);
        return it != s.pages.end() ? it->second : bytes_.substr(page * kPage, kPage);
    };
    std::mt19937 rng(99);
    for (int step = 0; step < 20000; ++step) {
        Side& s = sides[rng() % 2];
        const uint64_t page = rng() % 16 == 0 ? rng() % kPages : rng() % 90;  // a hot set and a cold rest
        switch (rng() % 8) {
            case 0:
            case 1: {
                std::string bytes(kPage, char('A' + step % 26));
                bytes[0] = char(step & 0xFF);
                ASSERT_TRUE(cache.Put(s.id, s.fd, page, bytes.data()));
                s.pages[page] = bytes;
                break;
            }
            case 2: {
                char* p = cache.Mutable(s.id, s.fd, page);
                ASSERT_NE(p, nullptr);
                std::string bytes = expected(s, page);
                ASSERT_EQ(std::string(p, kPage), bytes) << step;
                p[step % kPage] = bytes[step % kPage] = char(step);
                s.pages[page] = bytes;
                break;
            }
            case 3:
                if (rng() % 50 == 0) {
                    ASSERT_TRUE(cache.FlushFile(s.id));
                    cache.Forget(s.id);
                    s.id = cache.NewFileId();
                } else if (rng() % 50 == 0) {
                    cache.SetCapacity((16 + rng() % 200) * kPage);
                }
                break;
            default: {
                const char* p = cache.Peek(s.id, s.fd, page);
                ASSERT_NE(p, nullptr);
                ASSERT_EQ(std::string(p, kPage), expected(s, page)) << "step " << step << " page " << page;
            }
        }
    }
    for (Side& s : sides) {
        ASSERT_TRUE(cache.FlushFile(s.id));
        for (uint64_t page = 0; page < kPages; ++page) {
            std::string onDisk(kPage, '\0');
            ASSERT_TRUE(xb::ReadAt(s.fd, onDisk.data(), kPage, page * kPage));
            ASSERT_EQ(onDisk, expected(s, page)) << page;
        }
    }
    xb::CloseFile(fdG);
}

}  // namespace
