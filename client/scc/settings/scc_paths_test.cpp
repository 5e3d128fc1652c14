// Provider names and types, splitting provider paths, and the client's list
// of provider files grouped by directory.
#include "client/scc/settings/scc_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/scc/settings/scc_provider.h"
#include "client/scc/settings/scc_source_file_list.h"
#include "foundation/values/ax_string_list.h"

namespace {

std::vector<std::string> SccPathTexts(const CAXStringList& list) {
    std::vector<std::string> texts;
    for (int32_t i = 1; i <= list.GetCount(); ++i) texts.emplace_back(list.GetAt(i)->GetCString());
    return texts;
}

TEST(SccProviderTest, NamesMapToTypesIgnoringCaseButNothingElse) {
    struct Case {
        const char* name;
        int32_t type;
    };
    for (const Case& c : {Case{"CVS", kSccCvs}, Case{"cvs", kSccCvs}, Case{"Perforce SCM", kSccPerforce},
                          Case{"microsoft visual sourcesafe", kSccSourceSafe}, Case{"Wexmoor SCM SCCI", kSccWexmoor},
                          Case{"CVS ", kSccNoProvider}, Case{"Perforce", kSccNoProvider}, Case{"", kSccNoProvider}})
        EXPECT_EQ(SccProviderTypeFromName(CAXString(c.name)), c.type) << c.name;
    // The round trip through both functions ties each type number to its name, so a name put in
    // the wrong place or left out of the lookup order fails here.
    for (int32_t type = 0; type < kSccProviderTypeCount; ++type)
        EXPECT_EQ(SccProviderTypeFromName(SccProviderNameFromType(type)), type);
    // One value below the range and one just above it, as the valid types run from 0 to 8.
    EXPECT_TRUE(SccProviderNameFromType(-1).IsEmpty());
    EXPECT_TRUE(SccProviderNameFromType(9).IsEmpty());

    // Bit 0x4 alone is a check-out, but not by the current user. Bits 0x1 and 0x8 are no check-out
    // at all, so 0x2 | 0x1 counts through 0x2 alone.
    EXPECT_TRUE(IsCheckedOutStatus(0x4));
    EXPECT_FALSE(IsCheckedOutByMeStatus(0x4));
    EXPECT_TRUE(IsCheckedOutByMeStatus(0x1000));
    EXPECT_TRUE(IsCheckedOutByMeStatus(0x2 | 0x1));
    EXPECT_FALSE(IsCheckedOutStatus(0x1 | 0x8));
}

TEST(SplitFilenameTest, SplitsAtTheLaterSeparator) {
    struct Case {
        const char* path;
        const char* directory;
        const char* name;
    };
    // The cases mix both separators: in "C:\x/y\z" the "\" at index 6 is the later one, so
    // "C:\x/y" is the directory, while in "/a\b/c.txt" the "\" belongs to a folder's name.
    for (const Case& c : {Case{"/a\\b/c.txt", "/a\\b", "c.txt"}, Case{"$/a/b\\c.txt", "$/a/b", "c.txt"},
                          Case{"C:\\x/y\\z", "C:\\x/y", "z"}, Case{"/src/", "/src", ""},
                          Case{"readme", "readme", ""}, Case{"/readme", "/readme", ""}, Case{"", "", ""},
                          // In a path of this machine "\" is a character of a name.
                          Case{"/wc/back\\slash.c", "/wc", "back\\slash.c"}, Case{"/wc/odd\\", "/wc", "odd\\"},
                          Case{"C:\\wc\\back", "C:\\wc", "back"}}) {
        // Both outputs start with old text, so a case that expects an empty string also proves
        // that the split clears what was there.
        CAXString directory("old"), name("old");
        SplitFilename3(CAXString(c.path), directory, name);
        EXPECT_STREQ(directory.GetCString(), c.directory) << c.path;
        EXPECT_STREQ(name.GetCString(), c.name) << c.path;
    }
    struct Parts {
        const char* path;
        const char* base;
        const char* extension;
    };
    // The last two files give empty parts for different reasons: ".bashrc" has its dot at the
    // first character, "readme" has none. In neither case does the base name receive the whole
    // file name.
    for (const Parts& c : {Parts{"/w/main.cpp", "main", "cpp"}, Parts{"/w/a.b.c", "a.b", "c"},
                           Parts{"/w/.bashrc", "", ""}, Parts{"/w/readme", "", ""}}) {
        CAXString directory, base, extension;
        SplitFilename4(CAXString(c.path), directory, base, extension);
        EXPECT_STREQ(base.GetCString(), c.base) << c.path;
        EXPECT_STREQ(extension.GetCString(), c.extension) << c.path;
    }
}

// Paths of this machine are the same only as the same text; those of the
// old Windows stores count "/" and "\" alike.
TEST(SplitFilenameTest, TwoPathsNameOneFileByTheSameRule) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // The first and third cases differ in the same way, "\" against "/", and get opposite answers
    // because of how the paths begin. The last pair differs in length, which settles it before any
    // character is compared.
    for (const Case& c : {Case{"/wc/back\\slash.c", "/wc/back/slash.c", false}, Case{"/wc/a.c", "/wc/a.c", true},
                          Case{"C:\\wc\\a.c", "C:\\wc/a.c", true}, Case{"$/p\\a.c", "$/p/b.c", false},
                          Case{"/wc/a.c", "/wc/a.cc", false}}) {
        EXPECT_EQ(SccSamePath(c.a, c.b), c.same) << c.a << " " << c.b;
    }
}

TEST(CSCCSourceFileListTest, GroupsFilesByDirectoryWithOneSeparator) {
    CSCCSourceFileList list;
    // An empty path is refused and adds no entry, so the entry numbers below start with the first
    // real path.
    EXPECT_FALSE(list.AddPath(CAXString()));
    list.AddPath(CAXString("C:\\work\\src\\a.c"));  // backslashes only: "\"
    list.AddPath(CAXString("$/proj\\sub/b.c"));     // the first "/" before the first "\": "\"
    list.AddPath(CAXString("C:\\work/src\\c.c"));   // "/" after "\": "/"
    list.AddPath(CAXString("/home/u/wc/d.c"));
    list.AddPath(CAXString("/home/u/wc/back\\slash.c"));  // a file of the folder, not a folder "back"
    // Entries count from 1. The directory is rewritten with the entry's one separator, so the
    // third path, "C:\work/src\c.c", comes out under "C:/work/src".
    EXPECT_EQ(list.GetEntry(1)->GetSeparator(), '\\');
    EXPECT_STREQ(list.GetEntry(1)->GetDirectory().GetCString(), "C:\\work\\src");
    EXPECT_STREQ(list.GetEntry(2)->GetDirectory().GetCString(), "$\\proj\\sub") << "mixed separators normalised";
    EXPECT_EQ(list.GetEntry(3)->GetSeparator(), '/');
    EXPECT_STREQ(list.GetEntry(3)->GetDirectory().GetCString(), "C:/work/src");

    CAXStringList directories;
    list.GetDirectories(directories);
    // Five files give four directories, in the order they first appeared, because the last two
    // share "/home/u/wc". "C:\work\src" and "C:/work/src" stay separate, as their separators
    // differ.
    EXPECT_EQ(SccPathTexts(directories),
              (std::vector<std::string>{"C:\\work\\src", "$\\proj\\sub", "C:/work/src", "/home/u/wc"}));

    CAXStringList names;
    list.GetFileNamesInDirectory(CAXString("/home/u/wc/"), names);
    EXPECT_EQ(SccPathTexts(names), (std::vector<std::string>{"d.c", "back\\slash.c"}))
        << "a trailing separator is ignored";
    // The list still holds two names from the call before, so a count of 0 shows that an empty
    // directory matches nothing and that the output is cleared.
    list.GetFileNamesInDirectory(CAXString(), names);
    EXPECT_EQ(names.GetCount(), 0);

    CSCCSourceFileList more;
    more.AddPath(CAXString("/x/f.c"));
    // The entries move rather than being copied: the source ends empty, and its one file follows
    // the five already there as entry 6.
    list.TakeAllFrom(more);
    EXPECT_EQ(more.GetCount(), 0);
    EXPECT_EQ(list.GetCount(), 6);
    EXPECT_STREQ(list.GetEntry(6)->GetName().GetCString(), "f.c");
}

}  // namespace
