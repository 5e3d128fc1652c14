// The saved server list in the registry stand-in, shared by programs.
#include "client/shell/document/server_entry.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "client/shell/document/client_registry.h"
#include "client/shell/document/client_test_fixture.h"
#include "foundation/values/ax_dropdown.h"

namespace {

namespace reg = ax::platform::registry;
using ax::testing::ClientTest;

// The helpers work on the registry keys directly, without CServerEntryList, so a test can compare
// what the list holds in memory with what is really stored.
class ServerEntryListTest : public ClientTest {
protected:
    // An entry written as another program would, without this code.
    static void Store(const std::string& name, const std::string& address, uint32_t port, uint32_t order) {
        reg::Key key;
        // The name goes into the path as it stands, so Store suits plain names; a backslash in it
        // would be read as a path separator.
        ASSERT_EQ(
            reg::Key::Create(reg::Root::User, std::string(ax::client::kServerListKey) + "\\" + name, &key),
            0);
        ASSERT_EQ(key.WriteString("Address", address), 0);
        ASSERT_EQ(key.WriteDword("Port", port), 0);
        ASSERT_EQ(key.WriteDword("Order", order), 0);
    }
    // Reads the stored value past the list. The key check is an EXPECT because gtest's ASSERT
    // macros return without a value and so cannot be used in a function that returns one.
    static uint32_t StoredOrder(const std::string& name) {
        reg::Key key;
        uint32_t order = 0;
        EXPECT_EQ(
            reg::Key::Open(reg::Root::User, std::string(ax::client::kServerListKey) + "\\" + name, &key), 0);
        key.ReadDword("Order", &order);
        return order;
    }
    // Names come in index order, so one comparison checks both which entries are listed and their
    // sequence.
    static std::vector<std::string> Names(const CServerEntryList& list) {
        std::vector<std::string> names;
        for (int32_t i = 0; i < list.GetCount(); ++i) names.push_back(list.GetAt(i)->name.GetCString());
        return names;
    }
    // The order is left unset here, since Add gives the entry its place at the end of the list.
    // The unique_ptr hands the entry over to the list.
    static std::unique_ptr<CServerEntry> Entry(const char* name, const char* address, uint32_t port) {
        auto entry = std::make_unique<CServerEntry>(name);
        entry->address.Assign(address);
        entry->port = port;
        return entry;
    }
};

// Memory and registry are meant to differ for a while: stored orders 2, 5, 9 become 1, 2, 3 in the
// list, and a stored value changes only once its entry is saved.
TEST_F(ServerEntryListTest, LoadsInOrderRenumbersInMemoryAndSavesOnlyWhatChanged) {
    Store("Five", "five.example", 5100, 5);
    Store("Two", "two.example", 5100, 2);
    Store("Nine", "nine.example", 5100, 9);
    CServerEntryList list;
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Two", "Five", "Nine"}));
    EXPECT_EQ(list.GetAt(2)->order, 3u);
    EXPECT_EQ(StoredOrder("Nine"), 9u) << "loading changes nothing stored";

    // Three entries are loaded as 1 to 3, so the new one gets 4. "Five" is already 2 in memory but
    // keeps its stored 5.
    ASSERT_TRUE(list.Add(Entry("Ten", "ten.example", 99)));
    EXPECT_EQ(StoredOrder("Ten"), 4u);
    EXPECT_EQ(StoredOrder("Five"), 5u) << "an addition saves only the new entry";

    // The arguments are 0-based positions: "Two" and "Five" change places and are both saved,
    // while "Nine", 3 in memory, stays 9 in the registry.
    ASSERT_TRUE(list.Swap(0, 1));
    EXPECT_EQ(StoredOrder("Five"), 1u);
    EXPECT_EQ(StoredOrder("Two"), 2u);
    EXPECT_EQ(StoredOrder("Nine"), 9u) << "a move saves the two moved entries";

    // Position 0 holds "Five" after the swap. The remaining entries close up to 1, 2, 3 and are
    // all written, which finally replaces the stored 9 of "Nine".
    ASSERT_TRUE(list.RemoveAt(0));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Two", "Nine", "Ten"}));
    EXPECT_EQ(StoredOrder("Nine"), 2u) << "a deletion saves all";
    // A second list starts from the registry alone, so it shows that the stored orders give the
    // same sequence.
    CServerEntryList again;
    EXPECT_EQ(Names(again), (std::vector<std::string>{"Two", "Nine", "Ten"}));
}

// The "Half" key gets an address and an order but no port. It must stay out of the list and still
// survive the list's own saving.
TEST_F(ServerEntryListTest, AnEntryWithoutItsPortOrOrderIsNotListedNorDeleted) {
    Store("Whole", "whole.example", 5100, 1);
    reg::Key half;
    ASSERT_EQ(reg::Key::Create(reg::Root::User, std::string(ax::client::kServerListKey) + "\\Half", &half),
              0);
    ASSERT_EQ(half.WriteString("Address", "half.example"), 0);
    ASSERT_EQ(half.WriteDword("Order", 2), 0);
    CServerEntryList list;
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Whole"}));
    // Removing an entry saves the whole remaining list, so this is the step at which an unlisted
    // key could be lost.
    ASSERT_TRUE(list.RemoveAt(0));
    EXPECT_EQ(reg::Key::Open(reg::Root::User, std::string(ax::client::kServerListKey) + "\\Half", &half), 0);
}

TEST_F(ServerEntryListTest, NamesAreTrimmedAndComparedExactly) {
    CServerEntryList list;
    ASSERT_TRUE(list.Add(Entry("Alpha", "a.example", 5100)));
    // The argument is trimmed before the comparison, but case still counts, and a name of blanks
    // matches nothing.
    EXPECT_TRUE(list.Exists(" Alpha "));
    EXPECT_FALSE(list.Exists("alpha"));
    EXPECT_FALSE(list.Exists("   "));
    EXPECT_FALSE(list.Add(Entry("   ", "b.example", 5100))) << "a blank name is not saved";
    EXPECT_FALSE(list.Add(Entry("Beta", " ", 5100))) << "a blank address is not saved";
    // The two refused entries must not stay in memory either.
    EXPECT_EQ(list.GetCount(), 1);
}

// The names hold characters that mean something in a key or file path (slash, backslash, leading
// dot, "..") and bytes that are not valid UTF-8.
TEST_F(ServerEntryListTest, AnyNameMakesOneKeyAndReadsBack) {
    CServerEntryList list;
    for (const char* name : {"Team/QA \\ north", ".hidden", "100% up", "..", "Ünïcode-ish \x80\xff"})
        ASSERT_TRUE(list.Add(Entry(name, "host.example", 5100))) << name;
    // Reloading must return the exact names, so whatever is done to a name to form its key has to
    // be undone on load.
    CServerEntryList again;
    EXPECT_EQ(Names(again), (std::vector<std::string>{"Team/QA \\ north", ".hidden", "100% up", "..",
                                                      "Ünïcode-ish \x80\xff"}));
    CAXDropdownData choices;
    again.FillChoices(choices);
    ASSERT_EQ(choices.GetCount(), 5);
    int32_t id = -1;
    CAXString text;
    // Dropdown positions count from 1 while the id is the entry's 0-based list index: the third
    // choice, "100% up", has id 2.
    ASSERT_TRUE(choices.GetAt(3, &id, &text));
    EXPECT_EQ(id, 2);
    EXPECT_STREQ(text.GetCString(), "100% up");
}

TEST_F(ServerEntryListTest, TwoProgramsReadingWhileOneWritesSeeWholeEntries) {
    CServerEntryList list;
    // The starting values already follow the rule the readers check, host number equal to port
    // minus 1000, so a read before the first save passes too.
    for (int i = 1; i <= 4; ++i)
        ASSERT_TRUE(list.Add(Entry(("Server " + std::to_string(i)).c_str(), "host-0.example", 1000)));
    // The writer saves every entry over and over with an address and a port
    // that belong together; the readers load the list and check each entry.
    constexpr int kRounds = 150;
    pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // The list is built after the fork, so the child works on its own load from the registry.
        CServerEntryList mine;
        for (int round = 1; round <= kRounds; ++round)
            for (int32_t i = 0; i < mine.GetCount(); ++i) {
                mine.GetAt(i)->address.Assign(("host-" + std::to_string(round) + ".example").c_str());
                mine.GetAt(i)->port = 1000 + static_cast<uint32_t>(round);
                // A child reports through its exit code, as a gtest failure recorded there would
                // not reach the parent. _exit also skips the exit handlers and buffers inherited
                // from the parent.
                if (!mine.SaveEntryAt(i)) _exit(2);
            }
        _exit(0);
    }
    // Returns a code instead of using EXPECT because it runs in a child as well: 0 for success, 3
    // for a wrong count, 4 for an address and port of different rounds.
    auto reader = [] {
        for (int pass = 0; pass < kRounds; ++pass) {
            CServerEntryList seen;
            // An entry that vanished for a moment during its rewriting would show here as a count
            // below 4.
            if (seen.GetCount() != 4) return 3;
            for (int32_t i = 0; i < seen.GetCount(); ++i) {
                const CServerEntry* e = seen.GetAt(i);
                // Port 1007 must come with "host-7.example"; any other pair mixes two saves.
                const std::string expected = "host-" + std::to_string(e->port - 1000) + ".example";
                if (expected != e->address.GetCString()) return 4;
            }
        }
        return 0;
    };
    pid_t second = ::fork();
    ASSERT_GE(second, 0);
    if (second == 0) _exit(reader());
    // The parent reads alongside the second child and keeps its result until both children have
    // been waited for.
    const int mine = reader();
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other reader: " << status;
    EXPECT_EQ(mine, 0);
}

}  // namespace
