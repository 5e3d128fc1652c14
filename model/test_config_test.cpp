/*
 * Checks test configurations from the outside: their wire bytes, field values, import codes,
 * validation, sorting and HTML detail table. Workstation supplies a filled record that several
 * tests start from, and each call builds a new one, so changes made by one test do not reach
 * another. FakeLookup answers for the project with fixed words, and Html collects the written
 * table in memory so that it can be compared as a string. Wire expectations are spelled out as raw
 * bytes where the layout itself matters and are round trips elsewhere.
 */
#include "model/test_config.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/values/ax_file.h"
#include "foundation/values/ax_req_buffer.h"
#include "model/field_display_name.h"
#include "testing/null_lookup.h"
#include "testing/wire.h"

namespace {

using ax::testing::RoundTrips;
using ax::testing::WrittenBody;

// Display names and one label, as a project would have them; formatting
// shows the kind beside the value so that tests see which kind was asked for.
class FakeLookup : public ax::testing::NullLookup {
public:
    CAXString GetDisplayNameText(int32_t key) override {
        switch (key) {
            case kDisplayNameYes: return CAXString("Yes");
            case kDisplayNameNo: return CAXString("No");
            case kDisplayNameNone: return CAXString("None");
            default: return CAXString("???");
        }
    }
    // Only %HWSW_L% is replaced; another token in a label would stay in the output and make the
    // exact comparison of the table fail.
    bool ReplaceTerms(CAXString& text) override { return text.Replace("%HWSW_L%", m_hwswLabel.GetCString()); }
    // Prints value.text and leaves value.number out, so number fields show nothing after the
    // colon: the multiple-monitors flag gives "5:", while the CPU speed gives "14:500".
    bool FormatValue(CAXString& text, const AXFieldValue& value, int32_t kind, bool) override {
        text.Format(200, "%d:%s", kind, value.text != nullptr ? value.text->GetCString() : "");
        return true;
    }

    CAXString m_hwswLabel{"Other HW/SW"};
};

// The modem has a text but a clear flag, so tests can tell that the flag, and not the text,
// decides whether a peripheral shows. The texts that are set all differ, which makes swapped
// fields visible.
std::unique_ptr<CSystem> Workstation() {
    auto system = std::make_unique<CSystem>();
    system->m_recordId = 12;
    system->m_name = "Build box";
    system->m_further = "kept";
    system->m_model = "T7";
    system->m_brand = "Acme";
    system->m_cpuType = "Pentium";
    system->m_cpuSpeed = "500";
    system->m_hardDiskType = "SCSI";
    system->m_hardDiskSize = "20";
    system->m_ram = "256";
    system->m_rom = "1";
    system->m_os = "Windows XP";
    system->m_osVersion = "5.1";
    system->m_videoController = "VGA";
    system->m_multipleMonitors = 1;
    system->m_cdRom = {1, "52x"};
    system->m_modem = {0, "ignored"};
    system->m_printer = {1, "Laser"};
    system->m_otherHardwareSoftware = "Tape drive";
    return system;
}

// The explicit length from GetEnd keeps the result independent of a terminator in the memory file,
// and a WriteHtml that writes nothing gives an empty string.
std::string Html(const CSystem& system, CNVLookup* lookup) {
    CAXMemFile file;
    file.Open(kAXFileEmpty);
    system.WriteHtml(&file, lookup, 0, nullptr);
    return std::string(reinterpret_cast<const char*>(file.GetData()), file.GetEnd());
}

// Runs a filled and a default record through the wire. The text checked last on the copy is also
// the last on the wire, so it would come out wrong if an earlier read got out of step.
TEST(TestConfigTest, RecordsRoundTrip) {
    const std::unique_ptr<CSystem> full = Workstation();
    const std::unique_ptr<CSystem> empty = std::make_unique<CSystem>();
    for (const CSystem* system : {full.get(), empty.get()}) {
        CSystem copy;
        EXPECT_TRUE(RoundTrips(*system, copy));
        EXPECT_STREQ(copy.m_name.GetCString(), system->m_name.GetCString());
        EXPECT_EQ(copy.m_printer.m_present, system->m_printer.m_present);
        EXPECT_STREQ(copy.m_otherHardwareSoftware.GetCString(), system->m_otherHardwareSoftware.GetCString());
    }
    CSystemBase brief;
    brief.m_name = "brief";
    EXPECT_TRUE(RoundTrips(brief));

    std::unique_ptr<CItemToTrack> clone(full->Clone());
    // The cast fails if Clone built just the brief form; comparing the written bytes then covers
    // each field the wire carries without listing them.
    auto* cloned = dynamic_cast<CSystem*>(clone.get());
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(WrittenBody(*cloned), WrittenBody(*full));
}

// Pins the byte layout, which a round trip alone cannot do, because a writer and a reader changed
// together would still agree. Numbers are little-endian and a text is a four-byte length followed
// by its characters, so "c" becomes 1, 0, 0, 0, 'c'.
TEST(TestConfigTest, WireOrderPutsMonitorsBeforePeripherals) {
    CSystem system;
    system.m_multipleMonitors = 1;
    system.m_cdRom = {1, "c"};
    system.m_otherHardwareSoftware = "o";
    std::vector<uint8_t> expected = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};  // base record, empty name
    // Twelve empty texts, from the further text to the video controller, each just a zero length
    // of four bytes.
    for (int i = 0; i < 12; ++i) expected.insert(expected.end(), {0, 0, 0, 0});
    expected.push_back(1);                                  // multiple monitors
    expected.insert(expected.end(), {1, 1, 0, 0, 0, 'c'});  // CD-ROM
    // Scanner, modem and printer are absent and have no text: a flag byte and a zero length make
    // five bytes each.
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), {0, 0, 0, 0, 0});
    expected.insert(expected.end(), {1, 0, 0, 0, 'o'});
    EXPECT_EQ(WrittenBody(system), expected);
}

TEST(TestConfigTest, BriefListFromFullRecordsReadsBackAsBriefItems) {
    CSystemList full(3);
    full.Add(Workstation().release());
    auto second = std::make_unique<CSystem>();
    second->m_recordId = 4;
    second->m_name = "Alpha";
    second->m_changed = 1;
    full.Add(second.release());

    CAXReqBuffer buffer;
    WriteSystemBaseList(&full, buffer);
    // Reading has to start behind the request header, where the written list begins.
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    CSystemBaseList brief;
    ASSERT_TRUE(brief.ReadFromBuffer(buffer));
    EXPECT_EQ(buffer.GetRemaining(), 0u);
    EXPECT_EQ(brief.m_recordKind, CSystemBaseList::kRecordKind);
    EXPECT_EQ(brief.m_contextValue, 3);
    ASSERT_EQ(brief.GetCount(), 2);
    // Items count from 1, and sorting by name puts "Alpha" before "Build box" although it was
    // added second.
    const auto* first = dynamic_cast<const CSystemBase*>(brief.GetItem(1));
    ASSERT_NE(first, nullptr);
    // The failed cast to the full type shows that reading created brief items.
    EXPECT_EQ(dynamic_cast<const CSystem*>(first), nullptr);
    EXPECT_EQ(first->m_recordId, 4);
    EXPECT_EQ(first->m_changed, 1);
    EXPECT_STREQ(first->m_name.GetCString(), "Alpha");

    CSystemList fullCopy;
    EXPECT_TRUE(RoundTrips(full, fullCopy));
    // The brief list read back must write the same bytes as the brief writer produces from the
    // full records.
    EXPECT_EQ(WrittenBody(brief), [&] {
        CAXReqBuffer again;
        WriteSystemBaseList(&full, again);
        return ax::testing::Body(again);
    }());
    CAXReqBuffer missing;
    // The body is just the four bytes of -1; no kind or context value goes with it.
    WriteSystemBaseList(nullptr, missing);
    EXPECT_EQ(ax::testing::Body(missing), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
}

// Each field is read through the fake lookup, so one expectation covers the value and the kind
// chosen for it: field 8 gives "15:256", the RAM text under kind 15.
TEST(TestConfigTest, FieldValuesCarryTheirKinds) {
    std::unique_ptr<CSystem> system = Workstation();
    FakeLookup lookup;
    const struct {
        int32_t field;
        const char* expected;  // kind:text as the fake lookup shows it
    } cases[] = {
        {1, "2:Build box"}, {2, "2:Acme"}, {3, "2:T7"}, {5, "14:500"}, {7, "2:5.1"}, {8, "15:256"},
        {9, "15:1"},        {11, "15:20"}, {13, "5:"},  {14, "2:52x"}, {16, "20:"},  // a modem that is not present has no value
        {17, "2:Laser"},
    };
    for (const auto& c : cases) {
        CAXString text;
        EXPECT_TRUE(system->GetFieldText(c.field, text, &lookup)) << c.field;
        EXPECT_STREQ(text.GetCString(), c.expected) << c.field;
    }
    AXFieldValue value;
    int32_t kind = 0;
    // GetFieldValue answers without a lookup, while GetFieldText at the end of this test fails
    // without one.
    EXPECT_TRUE(system->GetFieldValue(13, value, kind, nullptr));
    EXPECT_EQ(value.number, 1);
    // Fields run from 1 to 17, so 0 and 18 probe both edges.
    for (int32_t field : {0, 18, 23456}) EXPECT_FALSE(system->GetFieldValue(field, value, kind, nullptr));
    CAXString text;
    EXPECT_FALSE(system->GetFieldText(1, text, nullptr));
}

// The codes are applied in turn to one record, so their order counts: SCCK sets the scanner flag
// with "1" and then clears it with an empty text, which is reported as 3 yet still stored.
TEST(TestConfigTest, ImportCodesSetFieldsAndFlags) {
    CSystem system;
    const struct {
        int32_t code;
        const char* text;
        int32_t result;
    } cases[] = {
        {AXFourCC("NAME"), "Lab PC", 0},    {AXFourCC("CPUS"), "733", 0},
        {AXFourCC("HWSW"), "Zip drive", 0}, {AXFourCC("PRMD"), "Inkjet", 0},
        {AXFourCC("PRCK"), "1", 0},         {AXFourCC("MMON"), "yes", 0},  // only a leading "1" sets a flag
        {AXFourCC("SCCK"), "1", 0},         {AXFourCC("SCCK"), "", 3},
        {AXFourCC("BRND"), "", 3},          {AXFourCC("XXXX"), "1", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(system.SetFieldFromText(c.code, CAXString(c.text)), c.result) << c.text;
    EXPECT_STREQ(system.m_name.GetCString(), "Lab PC");
    EXPECT_STREQ(system.m_cpuSpeed.GetCString(), "733");
    EXPECT_STREQ(system.m_otherHardwareSoftware.GetCString(), "Zip drive");
    EXPECT_EQ(system.m_printer.m_present, 1);
    EXPECT_STREQ(system.m_printer.m_text.GetCString(), "Inkjet");
    EXPECT_EQ(system.m_multipleMonitors, 0);
    EXPECT_EQ(system.m_scanner.m_present, 0);

    // Set by hand so that clearing the peripherals tab can be seen to leave the monitors flag
    // alone.
    system.m_multipleMonitors = 1;
    system.ClearTabCheckBoxes(CSystem::kPeripheralsTab);
    EXPECT_EQ(system.m_printer.m_present, 0);
    EXPECT_EQ(system.m_multipleMonitors, 1);
    system.ClearTabCheckBoxes(CSystem::kDisplayTab);
    EXPECT_EQ(system.m_multipleMonitors, 0);
}

TEST(TestConfigTest, ValidationWantsAName) {
    CSystem system;
    CAXString message;
    EXPECT_FALSE(system.Validate(message));
    EXPECT_STREQ(message.GetCString(),
                 "Please enter a unique name for this test configuration to distinguish it "
                 "from other configurations.");
    system.m_name = "x";
    // A successful check must leave the message as it was, so a known text is put there first.
    message = "untouched";
    EXPECT_TRUE(system.Validate(message));
    EXPECT_STREQ(message.GetCString(), "untouched");
}

TEST(TestConfigTest, SortsByFieldWithNumbersAndFlags) {
    auto make = [](const char* name, const char* speed, uint8_t printer, const char* printerText) {
        auto* system = new CSystem();
        system->m_name = name;
        system->m_cpuSpeed = speed;
        system->m_printer = {printer, printerText};
        return system;
    };
    CSystemList list;
    // Chosen before the records are added, since the first check runs without a call to Sort and
    // already expects the order by speed.
    list.m_primaryField = kSystemCpuSpeed;
    list.Add(make("b", "500", 1, "Zeta"));
    list.Add(make("a", "90", 0, ""));
    list.Add(make("c", "", 1, "alpha"));
    auto names = [&list] {
        std::string out;
        for (int32_t i = 1; i <= list.GetCount(); ++i)
            out += static_cast<CSystem*>(list.GetItem(i))->m_name.GetCString();
        return out;
    };
    EXPECT_EQ(names(), "cab");  // empty first, then 90 before 500

    // In the printer cases "a" has a clear flag; "alpha" then precedes "Zeta", which holds only
    // when case is ignored, as 'Z' has the smaller character code. Descending turns the whole
    // order round, the flag included.
    const struct {
        int32_t field;
        int16_t direction;
        const char* expected;
    } cases[] = {
        {kSystemPrinter, CItemToTrackList::kAscending, "acb"},  // clear first, then by text
        {kSystemPrinter, CItemToTrackList::kDescending, "bca"},
        {kSystemName, CItemToTrackList::kAscending, "abc"},
        {kSystemVideo, CItemToTrackList::kAscending, "abc"},  // all equal: by name
    };
    for (const auto& c : cases) {
        list.m_primaryField = c.field;
        list.m_primaryDirection = c.direction;
        list.Sort();
        EXPECT_EQ(names(), c.expected) << c.field;
    }

    CSystemBase named;
    named.m_name = "X";
    EXPECT_EQ(CompareSystemsByName(nullptr, &named), -1);
    EXPECT_EQ(CompareSystemsByName(&named, nullptr), 1);
    EXPECT_EQ(CompareSystemsByName(nullptr, nullptr), 0);
}

// Compares the whole table character by character, so a change of markup or row order must be made
// here as well. Units come from the table and not from the record: "500" is shown as 500MHz. The
// modem reads None in spite of its text, because its flag is clear.
TEST(TestConfigTest, HtmlTableShowsEveryField) {
    std::unique_ptr<CSystem> system = Workstation();
    FakeLookup lookup;
    const std::string expected =
        "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=4 WIDTH=100%>\n"
        "<TR BGCOLOR=#FFFFFF><TD COLSPAN=2><B>Name:</B> Build box</TD>"
        "</TR>\n<TR BGCOLOR=#FFFFFF><TD><B>Model:</B> T7</TD><TD><B>Brand:</B> Acme</TD>"
        "</TR>\n<TR BGCOLOR=#FFFFFF><TD><B>Operating System:</B> Windows XP</TD><TD><B>Version:</B> 5.1</TD>"
        "</TR>\n<TR BGCOLOR=#FFFFFF><TD><B>CPU Type:</B> Pentium</TD><TD><B>CPU Speed:</B> 500MHz</TD>"
        "</TR>\n<TR BGCOLOR=#FFFFFF><TD><B>RAM:</B> 256MB</TD><TD><B>ROM:</B> 1MB</TD>"
        "</TR>\n<TR BGCOLOR=#FFFFFF><TD><B>Video Controller:</B> VGA</TD><TD><B>Multiple Monitors:</B> "
        "Yes</TD>"
        "</TR>\n<TR BGCOLOR=#FFFFFF><TD><B>Hard Disk Type:</B> SCSI</TD><TD><B>Hard Disk Size:</B> 20</TD>"
        "</TR>\n<TR BGCOLOR=#FFFFFF><TD><B>CD-ROM:</B> 52x</TD><TD><B>Printer:</B> Laser</TD>"
        "</TR>\n<TR BGCOLOR=#FFFFFF><TD><B>Modem:</B> None</TD><TD><B>Scanner:</B> None</TD>"
        "</TR>\n<TR BGCOLOR=#FFFFFF><TD COLSPAN=2><B>Other HW/SW:</B> Tape drive</TD>"
        "</TR>\n<TR BGCOLOR=#FFFFFF><TD WIDTH=200>&nbsp;</TD><TD WIDTH=200>&nbsp;</TD></TR></TABLE>\n";
    EXPECT_EQ(Html(*system, &lookup), expected);
    EXPECT_EQ(Html(*system, nullptr), "");
    system->WriteHtml(nullptr, &lookup, 0, nullptr);  // no file: nothing to do, no crash
}

TEST(TestConfigTest, HtmlEscapesRecordTextAndLimitsTheLongCell) {
    std::unique_ptr<CSystem> system = Workstation();
    system->m_name = "<script>x</script>";
    system->m_printer.m_text = "A&B";
    // The 600 characters become 2400 once each '<' is written as "&lt;", far more than one cell
    // may hold.
    system->m_otherHardwareSoftware = std::string(600, '<').c_str();
    FakeLookup lookup;
    lookup.m_hwswLabel = "Extras & more";
    const std::string html = Html(*system, &lookup);
    EXPECT_NE(html.find("<B>Name:</B> &lt;script&gt;x&lt;/script&gt;</TD>"), std::string::npos);
    EXPECT_NE(html.find("<B>Printer:</B> A&amp;B</TD>"), std::string::npos);
    EXPECT_EQ(html.find("<script>"), std::string::npos);

    const std::string prefix = "<TD COLSPAN=2><B>Extras &amp; more:</B> ";
    const size_t start = html.find(prefix);
    ASSERT_NE(start, std::string::npos);
    const size_t end = html.find("</TD>", start);
    ASSERT_NE(end, std::string::npos);
    const std::string cell = html.substr(start, end + 5 - start);
    // The prefix takes 40 characters and the closing tag 5, which leaves 467 of 512 for the value.
    // That fits 116 whole entities, or 464 characters, so the cell ends at 509. Stopping at a
    // whole entity costs at most three characters; the lower bound catches a cut that takes away
    // more than needed.
    EXPECT_LE(cell.size(), 512u);
    EXPECT_GT(cell.size(), 505u);
    const std::string value = cell.substr(prefix.size(), cell.size() - prefix.size() - 5);
    EXPECT_EQ(value.size() % 4, 0u);  // whole "&lt;" entities only
    EXPECT_EQ(value.find_first_not_of("&lt;"), std::string::npos);
}

}  // namespace
