/*
 * Collects the rows, options, attachments and table changes of an old project database in memory,
 * then writes them out through a Python program. The scenario functions fill an OldProjectBuilder
 * through SetOption and AddRow, and nothing reaches the disk until Write turns the lot into one
 * text description and hands its path to the writer. Values travel as text: the setters of OldRow
 * format them, AddRow gives ids to rows that lack one, and Write encodes them. Rows refer to one
 * another by plain id numbers that are not checked here, so a scenario has to keep them in step
 * itself.
 */
#include "testing/old_project_db.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "foundation/values/ax_string.h"
#include "foundation/values/ax_utils.h"
#include "model/record_kinds.h"
#include "testing/child_processes.h"

namespace ax::testing {

namespace {

// Every text of the description travels as hex, so that any byte passes.
std::string Hex(const std::string& bytes) {
    // Each byte becomes two digits, high half first: "5.0" gives "352e30". The loop reads bytes as
    // unsigned char because a signed one from 0x80 up would shift to a negative index into
    // kDigits.
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    // The extra one leaves the size above zero for an empty text; the "-" returned for it cannot
    // be mistaken for hex, as no digit is a dash.
    out.reserve(bytes.size() * 2 + 1);
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    // An empty text is one word too.
    return out.empty() ? std::string("-") : out;
}

// Gives the word for the "indexes" line of the description, so the words have to match those the
// Python writer reads.
const char* IndexKindWord(OldIndexFiles kind) {
    switch (kind) {
        case OldIndexFiles::kAbsent: return "absent";
        case OldIndexFiles::kEmpty: return "empty";
        case OldIndexFiles::kForeign: return "foreign";
    }
    // Reached for a value outside the three enumerators. With no default in the switch, a compiler
    // can warn when a new enumerator has no case.
    return "absent";
}

// Runs the writer on the description file; true when it wrote the folder,
// else false with what it said.
bool RunWriter(const std::string& description, std::string* why) {
    ChildProcesses children;
    int out = -1;
    // The interpreter is named by its full path, so PATH plays no part. AX_OLD_PROJECT_WRITER is a
    // macro that must be defined when this is compiled, and the description path is the script's
    // one argument.
    const pid_t pid = children.Start({"/usr/bin/python3", AX_OLD_PROJECT_WRITER, description}, &out, true);
    if (pid < 0) {
        *why = "cannot start /usr/bin/python3";
        return false;
    }
    std::string said;
    char buffer[4096];
    // Reads the output to its end before waiting for the child. In the other order, a writer that
    // prints more than a pipe holds would block on its output while this process blocks in Wait.
    for (;;) {
        const ssize_t n = ::read(out, buffer, sizeof buffer);
        // A signal that interrupts read is no end of output, so the read is tried again. A result
        // of 0 is the end, and other errors also stop the loop; the exit status then decides.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        said.append(buffer, size_t(n));
    }
    // Status 0 is the one success. With another status the text gathered in said, such as a Python
    // traceback, becomes part of the reason handed back.
    const int status = children.Wait(pid);
    if (status == 0) return true;
    *why = "the old database writer failed (" + std::to_string(status) + "): " + said;
    return false;
}

}  // namespace

// Stores the number as text with two decimals, so 2.5 becomes "2.50" and finer digits are rounded
// away.
OldRow& OldRow::SetReal(const std::string& column, double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return Set(column, std::string(text));
}

// Writes the date digits and the time with nothing between them: 2004, 3, 1, 8, 30, 0 gives
// "2004030108:30:00". The parts are not checked against the calendar, so a wrong day goes into the
// database as given, which a test of bad dates can use.
OldRow& OldRow::SetDate(const std::string& column, int year, int month, int day, int hour, int minute, int second) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d:%02d:%02d", year, month, day, hour, minute, second);
    return Set(column, std::string(stamp));
}

// Stores the scrambled form of plain, made with key. A reader gets the text back only with the key
// that belongs to the column; this code uses 6 for LoginName, 16 for Password and 14 for SCCIPwd.
// The text is passed as a C string, so it ends at its first zero byte.
OldRow& OldRow::SetScrambled(const std::string& column, const std::string& plain, int32_t key) {
    CAXString scrambled;
    ScrambleText(plain.c_str(), scrambled, 32, key);
    return Set(column, std::string(scrambled.GetCString()));
}

// Maps the format number to the version text that goes into the description. A number outside 2 to
// 5 gives an empty text, which Write sends as "-", so an unknown format is not refused here.
std::string OldFormatVersionText(int32_t format) {
    switch (format) {
        case 2: return "2.0u";
        case 3: return "3.0e";
        case 4: return "4.0";
        case 5: return "5.0";
        default: return "";
    }
}

OldProjectBuilder::OldProjectBuilder(std::string folder, int32_t format)
    : m_folder(std::move(folder)), m_format(format), m_version(OldFormatVersionText(format)) {
    // Makes the folder end in one slash, so that names can be appended directly: "/t/old" becomes
    // "/t/old/". The empty test has to come first, since back() on an empty string is undefined.
    if (m_folder.empty() || m_folder.back() != '/') m_folder += '/';
}

// A second call with the same number replaces the value, so a test can fill a scenario first and
// change single options afterwards.
void OldProjectBuilder::SetOption(int32_t number, const std::string& value) {
    m_options[number] = value;
}

// Adds the row to the table and returns its id, either the idRecord the caller set or the table's
// next free number. The row is taken by value, so the id filled in here does not appear in the
// caller's own object. Two rows given the same id are both kept.
int32_t OldProjectBuilder::AddRow(const std::string& table, OldRow row) {
    TableRows& rows = m_rows[table];
    int32_t id = rows.nextId;
    auto given = row.Values().find("idRecord");
    // The id was stored as text, so atoi turns it back into a number; a text that is not a number
    // counts as 0.
    if (given != row.Values().end()) id = std::atoi(given->second.c_str());
    else row.Set("idRecord", id);
    // Moves the counter past the given id but not backwards. After rows 7, 8 and 9 the next row
    // without an id gets 10, and a later row given id 3 leaves the counter where it was.
    rows.nextId = std::max(rows.nextId, id + 1);
    rows.rows.push_back(std::move(row));
    return id;
}

// Sets the content of one attachment file. The name has to equal the ArchvFile value of an
// ATTACHMT row for the row to lead to the file, and a second call with the same name replaces the
// bytes.
void OldProjectBuilder::AddAttachmentFile(const std::string& name, const std::string& bytes) {
    m_files[name] = bytes;
}

// Notes the change for the description. Rows already added to the table are kept and still written
// to the description, so it can name a table both as dropped and as having rows.
void OldProjectBuilder::DropTable(const std::string& table) {
    m_droppedTables.push_back(table);
}

void OldProjectBuilder::DropColumn(const std::string& table, const std::string& column) {
    m_droppedColumns[table].push_back(column);
}

// Describes an extra column by name, a one-letter type, a length and a number of decimals. Rows
// can then give it a value through AddRow like any other column.
void OldProjectBuilder::AddColumn(const std::string& table, const OldColumn& column) {
    m_addedColumns[table].push_back(column);
}

// Builds the description, stores it in a temporary file, runs the writer on it and removes the
// file. Returns true when the writer ended with status 0; otherwise why holds the reason, so it
// must not be null. The builder is left unchanged, so it can be written again.
bool OldProjectBuilder::Write(std::string* why) {
    // One item per line, split by spaces: a word first, then its arguments. Texts that may hold
    // spaces or line ends go through Hex; table and column names are written as they are and so
    // must hold neither.
    std::string text = "folder " + Hex(m_folder) + "\nformat " + std::to_string(m_format) + "\nversion " +
                       Hex(m_version) + "\nindexes " + IndexKindWord(m_indexFiles) + "\n";
    // Option 1 with the value "Rich" becomes "option 1 52696368".
    for (const auto& [number, value] : m_options) text += "option " + std::to_string(number) + " " + Hex(value) + "\n";
    for (const std::string& table : m_droppedTables) text += "droptable " + table + "\n";
    for (const auto& [table, columns] : m_droppedColumns)
        for (const std::string& column : columns) text += "dropcolumn " + table + " " + column + "\n";
    for (const auto& [table, columns] : m_addedColumns)
        for (const OldColumn& column : columns)
            text += "addcolumn " + table + " " + column.name + " " + std::string(1, column.type) + " " +
                    std::to_string(column.length) + " " + std::to_string(column.decimals) + "\n";
    for (const auto& [name, bytes] : m_files) text += "attach " + Hex(name) + " " + Hex(bytes) + "\n";
    // A rename line gives the file's name and the name it is to have instead, both in hex.
    for (const auto& [name, asNamed] : m_fileNames) text += "rename " + Hex(name) + " " + Hex(asNamed) + "\n";
    // The rows of one table go out in the order they were added, which matters to the scenarios
    // that store rows in a different order from their sort column.
    for (const auto& [table, rows] : m_rows) {
        for (const OldRow& row : rows.rows) {
            // The value and raw lines that follow belong to this row until the next row line, so
            // they must not be moved apart. The last digit is 1 for a deleted row and 0 for a live
            // one.
            text += "row " + table + (row.IsDeleted() ? " 1\n" : " 0\n");
            for (const auto& [column, value] : row.Values()) text += "value " + column + " " + Hex(value) + "\n";
            // Raw values are written under their own word, so that the writer can tell bytes meant
            // for the field as they stand from ordinary values.
            for (const auto& [column, bytes] : row.RawValues()) text += "raw " + column + " " + Hex(bytes) + "\n";
        }
    }
    // The description lies outside the folder, which holds the old files alone.
    const char* tmp = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset and gives /tmp.
    std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/ax_old_project_XXXXXX";
    // mkstemp creates the file and replaces the six X in place, so path names the real file from
    // here on. That is why it gets the writable data() and not c_str(). The descriptor is closed
    // at once, as the text is written through a stream.
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
        *why = "cannot make a description file in " + path;
        return false;
    }
    ::close(fd);
    bool ok = false;
    {
        // The inner block closes the stream before the writer opens the file. The explicit flush
        // shows a failed write, such as on a full disk, while its result can still be checked.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        ok = static_cast<bool>(out.flush());
    }
    if (!ok)
        *why = "cannot write the description file " + path;
    else
        ok = RunWriter(path, why);
    ::unlink(path.c_str());
    // The description is already removed here, after success and failure alike, so a failed run
    // leaves no file behind but also none to look at.
    return ok;
}

// ---------------------------------------------------------------- scenarios

namespace {

// Scramble keys of the old user columns.
constexpr int32_t kLoginKey = 6;
// The keys have to match those the reader of the old files uses for these two columns, or log-ons
// with the test users fail.
constexpr int32_t kPasswordKey = 16;

// Adds one row per name with FieldOrder 1, 2, 3 and so on. The ids come from AddRow in the same
// order, and other rows refer to the items by these ids, so a name inserted in the middle shifts
// the meaning of the references after it.
void AddPickList(OldProjectBuilder& builder, const char* table, std::initializer_list<const char*> names) {
    int order = 1;
    for (const char* name : names) builder.AddRow(table, OldRow().Set("FieldOrder", order++).Set("Descriptor", name));
}

// Adds a user with a fixed set of contact columns. The id also ends the phone number, so user 1
// gets "555-0101", and the notes carry the first name, which makes each user's values easy to tell
// apart in a check.
void AddUser(OldProjectBuilder& builder, int32_t id, const char* first, const char* last, const std::string& login,
             const std::string& password, const char* email, int32_t group, bool customer, int32_t config = 0) {
    OldRow row;
    row.Set("idRecord", id)
        .SetBool("Active", true)
        .Set("idUsrGroup", group)
        .Set("FirstName", first)
        .Set("LastName", last)
        .Set("PhoneType1", 1)
        .Set("PhoneNum1", std::string("555-010") + std::to_string(id))
        .Set("EMailType", 1)
        .Set("EMailAddr", email)
        .SetBool("IsCustomer", customer)
        .Set("idTestConf", config)
        .Set("Notes", std::string("Notes of ") + first);
    // Without a login both columns stay unset, password included; the customer of the rich project
    // is such a user.
    if (!login.empty()) row.SetScrambled("LoginName", login, kLoginKey).SetScrambled("Password", password, kPasswordKey);
    builder.AddRow("USERS", row);
}

// Adds one row to an event table such as ASSIGN or FIXED. The columns common to the events are set
// here, and row brings those of the one kind. The day falls in March 2004, and order is the place
// of the event in the defect's history across the tables, not within one table.
void AddEvent(OldProjectBuilder& builder, const char* table, int32_t defect, int32_t user, int day, int order,
              const char* notes, OldRow row = OldRow()) {
    row.Set("idDefRec", defect).Set("idUser", user).SetDate("dateEvent", 2004, 3, day).Set("OrderNum", order);
    row.Set("Notes", notes);
    builder.AddRow(table, row);
}

// What the formats before 5.0 keep their own way: the automatic
// assignments in the project options; in 2.0u the filters' "Restrict By"
// texts and the defect column numbers 200 to 209.
void AddOlderFormatRecords(OldProjectBuilder& builder, const RichOldProject& project) {
    const int32_t format = builder.Format();
    // A new defect goes to bob (stored 1: assignment type 2); a fix goes back
    // to whoever is named (stored 3: type 6), alice.
    builder.SetOption(6, "1");
    // Option 7 goes with option 6: one holds the kind of assignment, the other the user it names.
    builder.SetOption(7, std::to_string(project.bobId));
    // 2.0u keeps the pair for fixes under 8 and 9, formats 3 and 4 under 40 and 41, while the pair
    // for new defects has the same numbers in all three.
    builder.SetOption(format == 2 ? 8 : 40, "3");
    builder.SetOption(format == 2 ? 9 : 41, std::to_string(project.aliceId));
    // The rows below exist in 2.0u alone. FillRichOldProject has by now added the others, so the
    // ColOrder 3 that follows comes after the two columns it gave alice.
    if (format != 2) return;
    builder.AddRow("COLINFO", OldRow()
                                  .Set("idUser", project.aliceId)
                                  .Set("idList", kRecordKindDefect)
                                  .Set("ColOrder", 3)
                                  .Set("idItem", 203)
                                  .Set("Width", 60));
    // Defects numbered 101 to 102 whose product is "Editor"; then a text
    // whose second entry names a field 2.0u could not filter.
    builder.AddRow("FILTER", OldRow()
                                 .Set("idRecord", project.restrictFilterId)
                                 .Set("Type", 1)
                                 .Set("Name", "Early editor defects")
                                 .Set("idOwner", project.aliceId)
                                 .Set("AccessStat", 1)
                                 .Set("Restrict", "1,1,101,102&3,1,1&"));
    // The "&" ends an entry and commas split its parts, so this text holds "3,1,1", which is the
    // product entry used above, and "12,1", which is the one that cannot be converted. The filter
    // has no owner.
    builder.AddRow("FILTER", OldRow()
                                 .Set("idRecord", project.badRestrictFilterId)
                                 .Set("Type", 1)
                                 .Set("Name", "Damaged")
                                 .Set("AccessStat", 1)
                                 .Set("Restrict", "3,1,1&12,1&"));
}

}  // namespace

// Fills the smallest project used here: three options, three pick lists of one item and one user
// who can log on. It adds no group and no defect. The user has id 1, which AddOldDefects relies
// on.
void FillMinimalOldProject(OldProjectBuilder& builder) {
    builder.SetOption(1, "Minimal");
    builder.SetOption(2, "A project of one user");
    builder.SetOption(32, "1");
    AddPickList(builder, "FLDTYPE", {"Bug"});
    AddPickList(builder, "FLDRESOL", {"Fixed"});
    AddPickList(builder, "FLDFXRES", {"Code Change"});
    AddUser(builder, 1, "Mina", "Minimal", "mina", "mina-pw", "mina@example.org", 0, false);
}

// Adds a further user who is no customer and has group 0. The caller picks the id, which must be
// free among the users already added, since AddRow does not refuse a second row with the same one.
void AddOldProjectUser(OldProjectBuilder& builder, int32_t id, const char* first, const char* last,
                       const std::string& login, const std::string& password, const char* email) {
    AddUser(builder, id, first, last, login, password, email, 0, false);
}

// Fills a project with related records in nearly all the tables used here and returns the ids and
// log-ons a test needs to check them. The ids are fixed numbers, so call it once per builder; a
// second call would add rows with the same ids. Some rows depend on the builder's format, which
// must therefore be set before.
RichOldProject FillRichOldProject(OldProjectBuilder& builder) {
    RichOldProject project;
    const int32_t format = builder.Format();
    builder.SetOption(1, "Rich");
    builder.SetOption(2, "Every kind of record");
    // The stamp has the form SetDate writes: 8 July 1999, 09:10:11.
    builder.SetOption(3, "1999070809:10:11");
    builder.SetOption(32, "120");
    builder.SetOption(25, "T");
    builder.SetOption(26, "T");
    builder.SetOption(27, "F");
    builder.SetOption(57, "2");
    builder.SetOption(64, "T");

    AddPickList(builder, "FLDTYPE", {"Crash", "Cosmetic"});
    AddPickList(builder, "FLDPRIOR", {"High", "Low"});
    AddPickList(builder, "FLDSEVER", {"Severe", "Minor"});
    AddPickList(builder, "FLDPROD", {"Editor", "Viewer"});
    AddPickList(builder, "FLDCOMP", {"Core", "Help"});
    AddPickList(builder, "FLDDISPO", {"Accepted"});
    AddPickList(builder, "FLDREPRO", {"Always", "Sometimes"});
    AddPickList(builder, "FLDVERSN", {"1.0", "1.1"});
    // Two resolution values of one name: both old ids map to the first new item.
    AddPickList(builder, "FLDRESOL", {"Works As Designed", "Duplicate", "Duplicate"});
    AddPickList(builder, "FLDFXRES", {"Code Change", "Documentation"});

    // Custom fields: 1 a pop-up, 2 a date edit box, 10 a text edit box.
    builder.AddRow("CUSTMDEF", OldRow()
                                   .Set("idRecord", 1)
                                   .Set("Position", 1)
                                   .Set("FieldName", "Platform")
                                   .Set("ContrType", 1)
                                   .Set("ContrOpts", 1)
                                   .Set("MaxSize", 32));
    // Both edit boxes have ContrType 2; ContrOpts tells them apart, 4 for the date here and 1 for
    // the text field below.
    builder.AddRow("CUSTMDEF", OldRow()
                                   .Set("idRecord", 2)
                                   .Set("Position", 2)
                                   .Set("FieldName", "Due")
                                   .Set("ContrType", 2)
                                   .Set("ContrOpts", 4)
                                   .Set("MaxSize", 20));
    // The id 10 differs from Position 3, so code that takes one for the other gives a wrong field.
    // Values and items refer to the id.
    builder.AddRow("CUSTMDEF", OldRow()
                                   .Set("idRecord", 10)
                                   .Set("Position", 3)
                                   .Set("FieldName", "Ticket")
                                   .Set("ContrType", 2)
                                   .Set("ContrOpts", 1)
                                   .Set("MaxSize", 40));
    // Id and order run against each other: "Linux" has id 7 but FieldOrder 2, "Windows" has id 8
    // but FieldOrder 1. Sorted by FieldOrder the list reads Windows, Linux.
    builder.AddRow("FLDCUSTM", OldRow().Set("idRecord", 7).Set("idCustRec", 1).Set("FieldOrder", 2).Set("Descriptor",
                                                                                                         "Linux"));
    builder.AddRow("FLDCUSTM",
                   OldRow().Set("idRecord", 8).Set("idCustRec", 1).Set("FieldOrder", 1).Set("Descriptor", "Windows"));
    // An item of the text field belongs to no list.
    builder.AddRow("FLDCUSTM",
                   OldRow().Set("idRecord", 9).Set("idCustRec", 10).Set("FieldOrder", 1).Set("Descriptor", "Stray"));
    builder.AddRow("DEFLTFLD",
                   OldRow().Set("FieldCode", 67).Set("DefaultVal", 1).SetBool("AllowDeflt", true).SetBool("Required",
                                                                                                          false));
    builder.AddRow("DEFLTFLD",
                   OldRow().Set("FieldCode", 4).Set("DefaultVal", 1).SetBool("AllowDeflt", true).SetBool("Required",
                                                                                                         true));

    // FieldSec has two commas in a row. Split at commas it gives "12 1 0", an empty part and "15 2
    // 1", so a reader has to cope with the empty one.
    builder.AddRow("USERGRP", OldRow()
                                  .Set("idRecord", 1)
                                  .Set("Name", "Developers")
                                  .Set("Desc", "Those who fix")
                                  .SetBool("InUsrPopup", true)
                                  .Set("CommDenied", "31 3")
                                  .Set("FieldSec", "12 1 0,,15 2 1"));
    builder.AddRow("USERGRP", OldRow().Set("idRecord", 2).Set("Name", "Customers").SetBool("InCstPopup", true));

    builder.AddRow("SYSCONF", OldRow()
                                  .Set("idRecord", 1)
                                  .Set("ConfType", 0)
                                  .Set("SysName", "Lab PC")
                                  .Set("OSName", "Linux")
                                  .SetBool("HasCDROM", true)
                                  .Set("CDROMModel", "Drive 1"));
    // Configuration 2 is the customer's own, named by her user row below; configuration 1 is the
    // one the first report names.
    builder.AddRow("SYSCONF", OldRow().Set("idRecord", 2).Set("ConfType", 1).Set("SysName", "Customer box"));

    AddUser(builder, project.aliceId, "Alice", "Able", project.aliceLogin, project.alicePassword,
            "alice@example.org", 1, false);
    AddUser(builder, project.bobId, "Bob", "Baker", project.bobLogin, project.bobPassword, "bob@example.org", 1,
            false);
    AddUser(builder, project.customerId, "Carla", "Client", "", "", "carla@example.org", 2, true, 2);
    // The deleted row still takes id 4, so a user added later without an id gets a higher one.
    builder.AddRow("USERS", OldRow().Set("idRecord", 4).Set("FirstName", "Gone").Deleted());

    // The idRecord of a settings row is the id of its user, not a number of its own. The four mail
    // flags add up to 0x41003, which is 266243 in decimal.
    builder.AddRow("USERSET", OldRow()
                                  .Set("idRecord", project.aliceId)
                                  .Set("MailFlags", static_cast<int64_t>(0x1 | 0x2 | 0x1000 | 0x40000))
                                  .Set("idChgNtFlt", 1)
                                  .Set("idNotfFilt", project.aliceNotifyFilter)
                                  .Set("NameOrder", 0)
                                  .Set("RecPerPage", 50)
                                  .SetBool("GrayClosed", true)
                                  .Set("SCCIUname", "alice")
                                  .SetScrambled("SCCIPwd", "scc-secret", 14));
    // Most columns are left unset here, which shows what a reader makes of settings that were not
    // stored.
    builder.AddRow("USERSET", OldRow().Set("idRecord", project.bobId).Set("MailFlags", 0).Set("RecPerPage", 20));
    const int32_t defects = kRecordKindDefect;
    // Filter 1 is the FILTER row added further down. Rows may refer forward like this, as the
    // tables are written together and no reference is checked on the way.
    builder.AddRow("WININFO", OldRow()
                                  .Set("idUser", project.aliceId)
                                  .Set("idList", defects)
                                  .Set("PriSort", 7)
                                  .Set("SecSort", 9)
                                  .Set("SortOrder", 2)
                                  .Set("Filter", 1)
                                  .Set("QuickLinks", 0x1 | 0x4));
    // The two columns are stored in reverse: item 7 has ColOrder 2 and item 2, added next, has
    // ColOrder 1. A reader that keeps the stored order shows them the wrong way round.
    builder.AddRow("COLINFO", OldRow()
                                  .Set("idUser", project.aliceId)
                                  .Set("idList", defects)
                                  .Set("ColOrder", 2)
                                  .Set("idItem", 7)
                                  .Set("Width", 80));
    builder.AddRow("COLINFO", OldRow()
                                  .Set("idUser", project.aliceId)
                                  .Set("idList", defects)
                                  .Set("ColOrder", 1)
                                  .Set("idItem", 2)
                                  .Set("Width", 120));

    // Defects 1, 2 and 4; 3 is deleted.
    builder.AddRow("DEFECTS", OldRow()
                                  .Set("idRecord", 1)
                                  .SetDate("dateCreate", 2004, 3, 1, 8, 30, 0)
                                  .Set("idCreateBy", project.aliceId)
                                  .SetDate("dateModify", 2004, 3, 9, 17, 0, 0)
                                  .Set("idModifyBy", project.bobId)
                                  .Set("DefectNum", 101)
                                  .Set("Summary", "Crash when saving")
                                  .Set("Status", 5)
                                  .Set("idType", 1)
                                  .Set("idProduct", 1)
                                  .Set("idPriority", 1)
                                  .Set("idCompon", 1)
                                  .Set("idSeverity", 1)
                                  .Set("idDisposit", 1)
                                  .Set("Reference", "REF-1")
                                  .Set("idEnterBy", project.aliceId)
                                  .SetDate("dateEnter", 2004, 3, 1)
                                  .Set("Workaround", "Save twice")
                                  .Set("idTicket", 77)
                                  .Set("Notify", "1 2"));
    // Other tables point at a defect by idRecord, here 2, and not by DefectNum, here 102. Most
    // columns are left out, unlike defect 1, so this one shows how unset fields are read.
    builder.AddRow("DEFECTS", OldRow()
                                  .Set("idRecord", 2)
                                  .SetDate("dateCreate", 2004, 3, 2)
                                  .Set("DefectNum", 102)
                                  .Set("Summary", "Typo in help")
                                  .Set("Status", 9)
                                  .Set("idType", 2)
                                  .Set("idEnterBy", project.bobId));
    builder.AddRow("DEFECTS", OldRow().Set("idRecord", 3).Set("DefectNum", 103).Set("Summary", "Gone").Deleted());
    builder.AddRow("DEFECTS", OldRow()
                                  .Set("idRecord", 4)
                                  .SetDate("dateCreate", 2004, 3, 4)
                                  .Set("DefectNum", 104)
                                  .Set("Summary", "Open one")
                                  .Set("Status", 1)
                                  .Set("idEnterBy", project.customerId));

    // Defect 1: assigned, estimated, fixed (needs no verification: closed fixed),
    // released, commented, then closed with a resolution.
    AddEvent(builder, "ASSIGN", 1, project.bobId, 2, 1, "Take this", OldRow().Set("AsgnByUser", project.aliceId));
    // The events of defect 1 lie in six tables, and the fifth argument, 1 to 6, is what puts them
    // back into one history.
    AddEvent(builder, "ESTFIX", 1, project.bobId, 3, 2, "Two hours",
             OldRow().SetReal("EstHours", 2.5).Set("Version", "1.1").SetDate("dateComplt", 2004, 3, 20));
    // NeedVerify is a lower-case "n" here, while AddOldDefects writes an upper-case "Y", so both
    // cases of the letter occur in the test data.
    AddEvent(builder, "FIXED", 1, project.bobId, 4, 3, "Fixed it",
             OldRow()
                 .SetReal("HoursToFix", 3.0)
                 .SetBool("AffDoc", false)
                 .SetBool("AffTstPlan", true)
                 .Set("NeedVerify", "n")
                 .Set("Resolution", 2)
                 .Set("Version", "1.1"));
    AddEvent(builder, "RELEASE", 1, project.aliceId, 5, 4, "In the release", OldRow().Set("Version", "1.1"));
    AddEvent(builder, "COMMENT", 1, project.aliceId, 6, 5, "Looks good");
    // Resolution 3 is the third item of FLDRESOL, the second "Duplicate", and so tests the merging
    // of the two equal names.
    AddEvent(builder, "CLOSED", 1, project.aliceId, 9, 6, "Closing", OldRow().Set("Resolution", 3));
    // An event row of the deleted defect and a deleted event row are never read.
    AddEvent(builder, "COMMENT", 3, project.aliceId, 7, 1, "Of a deleted defect");
    // Added without AddEvent, because the row needs the deleted mark and no user, date or order.
    // The comment above it is the opposite case: a live row whose defect is deleted.
    builder.AddRow("COMMENT", OldRow().Set("idDefRec", 1).Set("Notes", "Deleted comment").Deleted());
    // Defect 2: assigned to nobody (user 0), released to customer testing,
    // customer-verified with a pass that needs the customer.
    AddEvent(builder, "ASSIGN", 2, 0, 3, 1, "Unassigned");
    // The value 2 in RelType, and in VerifyType below, makes the two events the customer's.
    AddEvent(builder, "RELTEST", 2, project.aliceId, 4, 2, "To the customer",
             OldRow().Set("RelType", 2).Set("Version", "1.0"));
    AddEvent(builder, "VERIFY", 2, project.customerId, 5, 3, "Customer checked",
             OldRow().Set("VerifyType", 2).Set("PassVerify", "C").Set("Version", "1.0"));
    // Defect 4: re-opened.
    AddEvent(builder, "REOPEN", 4, project.aliceId, 8, 1, "Again");

    // For the pop-up field the value is the id of the chosen item: 7 is "Linux", although that
    // item comes second in the list.
    builder.AddRow("CUSTMVAL", OldRow().Set("idRecord", 1).Set("idDefRec", 1).Set("idCustRec", 1).Set("CustValue", "7"));
    // The date is a plain text with dashes here, not the stamp SetDate writes, so custom dates
    // need a reading of their own.
    builder.AddRow("CUSTMVAL",
                   OldRow().Set("idRecord", 2).Set("idDefRec", 1).Set("idCustRec", 2).Set("CustValue", "2004-05-06"));
    // A text that is no date, in the same date field, tests what becomes of a value that cannot be
    // converted.
    builder.AddRow("CUSTMVAL", OldRow().Set("idRecord", 3).Set("idDefRec", 2).Set("idCustRec", 2).Set("CustValue",
                                                                                                      "not a date"));
    builder.AddRow("CUSTMVAL",
                   OldRow().Set("idRecord", 4).Set("idDefRec", 2).Set("idCustRec", 10).Set("CustValue", "T-77"));

    builder.AddRow("REPORTBY", OldRow()
                                   .Set("idRecord", 11)
                                   .Set("idDefRec", 1)
                                   .Set("idFoundBy", project.customerId)
                                   .SetDate("dateFound", 2004, 2, 28)
                                   .Set("OrderNum", 1)
                                   .Set("VersnFound", "1.0")
                                   .Set("Descrptn", "It crashes")
                                   .Set("idReprod", 1)
                                   .Set("ReproSteps", "Open, save")
                                   .Set("TstConType", 2)
                                   .Set("idConfig", 1)
                                   .Set("Contact", "carla@example.org"));
    // A report with little more than its finder and its order, next to the full report 11 above.
    builder.AddRow("REPORTBY", OldRow().Set("idRecord", 12).Set("idDefRec", 2).Set("idFoundBy", project.bobId).Set(
                                                                                                 "OrderNum", 1));
    // The attachment hangs on report 11, not directly on the defect. FileName is the name shown to
    // users, ArchvFile the name of the stored file.
    builder.AddRow("ATTACHMT", OldRow()
                                   .Set("idRecord", 21)
                                   .Set("idRepByRec", 11)
                                   .Set("Type", 2)
                                   .Set("FileName", "crash.log")
                                   .Set("FileSize", 11)
                                   .Set("ArchvFile", "A0000021.dat")
                                   .SetBool("Compressed", false)
                                   .SetDate("dateCreate", 2004, 2, 28, 10, 0, 0));
    // The name equals ArchvFile above, and the content is 11 bytes long, as FileSize says. Change
    // them together.
    builder.AddAttachmentFile("A0000021.dat", "crash trace");
    builder.AddRow("DEFLOG", OldRow()
                                 .Set("idRecord", 31)
                                 .Set("idDefRec", 1)
                                 .Set("idUser", project.aliceId)
                                 .SetDate("dateLog", 2004, 3, 9, 17, 0, 0)
                                 .Set("Notes", "Summary changed"));
    builder.AddRow("SCCFILE", OldRow()
                                  .Set("idRecord", 41)
                                  .Set("idDefRec", 1)
                                  .Set("FileName", "src/save.c")
                                  .Set("FixedRev", "1.7")
                                  .SetDate("dateFixed", 2004, 3, 4, 12, 0, 0));

    // A filter of two rows stored in the reverse order.
    builder.AddRow("FILTER", OldRow()
                                 .Set("idRecord", 1)
                                 .Set("Type", 1)
                                 .Set("Name", "Open crashes")
                                 .Set("Desc", "Crashes not yet fixed")
                                 .Set("idOwner", project.aliceId)
                                 .Set("AccessStat", 1));
    // In the database the text reads abc\,def, since the doubled backslash is C++ writing for one.
    // The backslash marks the comma after it as part of the search text, so the entry has five
    // parts and not six.
    builder.AddRow("FILTDISP", OldRow()
                                   .Set("FilterID", 1)
                                   .Set("Order", 3)
                                   .SetBool("Not", false)
                                   .Set("Type", 0)
                                   .Set("Restrict", "4,1,2,0,abc\\,def"));
    // Order 1 puts this row before the one above. The two orders, 1 and 3, leave a gap, so they
    // rank the rows and do not count them. The last part, "1 2 7", is a list split by spaces
    // inside a text split by commas.
    builder.AddRow("FILTDISP", OldRow()
                                   .Set("FilterID", 1)
                                   .Set("Order", 1)
                                   .SetBool("Not", false)
                                   .Set("OpenParen", 1)
                                   .Set("CloseParen", 1)
                                   .Set("Type", 2)
                                   .Set("Restrict", "9,0,4,0,1 2 7"));

    // RPIDS tells which table holds a report: type 1 leads to RPDETL, 2 to RPDIST, 3 to RPLIST and
    // 4 to RPTREND. The reports below have the same ids, 1 to 4, in those tables.
    builder.AddRow("RPIDS", OldRow().Set("idRecord", 1).Set("Type", 1));
    builder.AddRow("RPIDS", OldRow().Set("idRecord", 2).Set("Type", 2));
    builder.AddRow("RPIDS", OldRow().Set("idRecord", 3).Set("Type", 3));
    builder.AddRow("RPIDS", OldRow().Set("idRecord", 4).Set("Type", 4));
    builder.AddRow("RPDETL", OldRow()
                                 .Set("idRecord", 1)
                                 .Set("Name", "Details")
                                 .Set("Title", "All details")
                                 .Set("AccessStat", 1)
                                 .Set("TypeToShow", 0)
                                 .Set("ShowList", "1 2")
                                 .Set("SrtPrFldID", 7)
                                 .Set("SrtScFldID", 2)
                                 .Set("SrtPrOrder", 1)
                                 .Set("SrtScOrder", 2));
    builder.AddRow("RPDIST", OldRow()
                                 .Set("idRecord", 2)
                                 .Set("Name", "By type")
                                 .Set("UserAction", 2)
                                 .Set("ReprtByFld", 1)
                                 .Set("XAxisFldID", 4)
                                 .Set("YAxisFldID", 5)
                                 .Set("RecPerPg", 25));
    // ChrtRptID 2 ties the chart to the distribution report above; 51 is the chart's own id. Chart
    // 52 below belongs to the trend report 4 in the same way.
    builder.AddRow("RPCHRT", OldRow()
                                 .Set("idRecord", 51)
                                 .Set("ChrtRptID", 2)
                                 .Set("ChrtPos", 1)
                                 .Set("ChrtTyp", 3)
                                 .Set("Title", "Types")
                                 .Set("DataFldID", 4)
                                 .Set("DatPrvLst", "4 401"));
    // Before 5.0 the list's grid lines stand for its body border; 2.0u
    // numbers the defect column 57 as 203.
    builder.AddRow("RPLIST", OldRow()
                                 .Set("idRecord", 3)
                                 .Set("Name", "List")
                                 .Set("TypeToShow", 0)
                                 .Set("ShowList", format == 2 ? "1 7 203" : "1 7 2")
                                 .SetBool("GridLines", format < 5)
                                 .Set("SrtPrFldID", 1)
                                 .Set("RecPerPg", 40));
    // TypeToShow is 1 here and 0 in the defect list above, so this 203 is a column of the user
    // list and must not be renumbered to 57 as that one is.
    if (format == 2)
        builder.AddRow("RPLIST",
                       OldRow().Set("idRecord", project.userListReportId).Set("Name", "Users").Set("TypeToShow", 1).Set(
                           "ShowList", "203"));
    // The format row belongs to list report 3 through ChrtRptID, as the charts do, and names field
    // 7, one of the columns that report shows.
    builder.AddRow("RPFRMT", OldRow()
                                 .Set("idRecord", 61)
                                 .Set("ChrtRptID", 3)
                                 .Set("FntSz", 12)
                                 .Set("FrmtTyp", 0)
                                 .Set("PrntTyp", 3000)
                                 .Set("FrmtFldID", 7));
    builder.AddRow("RPTREND", OldRow()
                                  .Set("idRecord", 4)
                                  .Set("Name", "Trend")
                                  .Set("idFilter", 1)
                                  .Set("PerdUnits", 2)
                                  .Set("DefEvtRept", 2)
                                  .Set("SecndField", 26)
                                  .Set("RecPerPg", 15));
    builder.AddRow("RPCHRT", OldRow()
                                 .Set("idRecord", 52)
                                 .Set("ChrtRptID", 4)
                                 .Set("ChrtPos", 1)
                                 .Set("ChrtTyp", 9)
                                 .Set("DataFldID", 6)
                                 .Set("DatPrvLst", "1 5"));

    builder.AddRow("TASK", OldRow()
                               .Set("idRecord", 1)
                               .Set("TaskType", 1)
                               .Set("TaskStatus", 0)
                               .Set("Summary", "Write the release notes")
                               .Set("idAsgToUsr", project.bobId)
                               .Set("idAsgByUsr", project.aliceId)
                               .SetDate("dateDue", 2004, 4, 1)
                               .Set("Desc", "Before the release"));
    // The template mixes two codes between percent signs with two words that merely contain the
    // letters ASSB. A conversion that replaces the letters wherever they occur would damage
    // PASSBOOK and Z_ASSB. The column name is written with the capitals "SU", exactly as given
    // here.
    builder.AddRow("EMAILTMP", OldRow()
                                   .Set("idRecord", 1)
                                   .Set("Desc", "Assigned")
                                   .Set("SUbject", "You have a new defect")
                                   .Set("Template", "By %ASSB% on %ASSD%; PASSBOOK and Z_ASSB stay."));
    // Rules holds two groups, 1 with the list (1 2) and 2 with the list (2). Spaces stand both
    // between the groups and inside the brackets, so splitting at spaces alone would cut the first
    // group in two.
    builder.AddRow("FIELDREL", OldRow().Set("idRecord", 1).Set("idParent", 3).Set("idChild", 24).Set("Rules",
                                                                                                    "1(1 2) 2(2)"));
    builder.AddRow("SCCPROJ", OldRow().Set("idRecord", 1).Set("ProjPath", "$/Rich/src"));
    builder.AddRow("DISPNAME", OldRow().Set("idRecord", 26001).Set("Display", "Issue"));
    builder.AddRow("DISPNAME", OldRow().Set("idRecord", 25000).Set("Display", "Ignored"));
    // Auto-assignment: a fix default that kept the assignment, an "added" rule.
    builder.AddRow("AUTOASGN", OldRow()
                                   .Set("Order", -1)
                                   .Set("RuleName", "Fix default")
                                   .Set("AAType", 1)
                                   .Set("DAType", 1));
    // The rule picks defects through filter 1, the one for open crashes, and names bob as the
    // user.
    builder.AddRow("AUTOASGN", OldRow()
                                   .Set("Order", 1)
                                   .Set("RuleName", "New crashes to Bob")
                                   .Set("idFilter", 1)
                                   .Set("AAType", 6)
                                   .Set("idUser", project.bobId)
                                   .Set("DAType", 0));
    // Has to come after the rows above, which the older records add to, and before the builder is
    // written.
    if (format < 5) AddOlderFormatRecords(builder, project);
    return project;
}

// Adds count plain defects for load tests, with ids first to first + count - 1 that also serve as
// defect numbers. Each brings five rows: the defect, three events and a report, so 1000 defects
// make 5000 rows. User 1 and the first type and fix resolution must come from a fill made on the
// same builder, and the ids must not meet those of its defects, which are 1 to 4 in the rich
// project.
void AddOldDefects(OldProjectBuilder& builder, int32_t first, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = first + i;
        // Runs from 1 to 27 and starts again: i = 26 gives 27, i = 27 gives 1. Every value is a
        // valid day in January, used for the creation, and in March, which AddEvent uses, so the
        // events come after the defect.
        const int day = 1 + i % 27;
        builder.AddRow("DEFECTS", OldRow()
                                      .Set("idRecord", id)
                                      .SetDate("dateCreate", 2004, 1, day)
                                      .Set("DefectNum", id)
                                      .Set("Summary", "Defect " + std::to_string(id) + " of the load")
                                      .Set("Status", 2)
                                      .Set("idType", 1)
                                      .Set("idEnterBy", 1)
                                      .Set("Workaround", "None known"));
        AddEvent(builder, "ASSIGN", id, 1, day, 1, "Assigned", OldRow().Set("AsgnByUser", 1));
        AddEvent(builder, "FIXED", id, 1, day, 2, "Fixed",
                 OldRow().SetReal("HoursToFix", 1.5).Set("NeedVerify", "Y").Set("Resolution", 1).Set("Version", "1.0"));
        AddEvent(builder, "COMMENT", id, 1, day, 3, "A comment on the fix");
        // The report gets its id from AddRow, so the load can follow a fill that has reports
        // already: after the rich project's 11 and 12 the first one here is 13.
        builder.AddRow("REPORTBY", OldRow()
                                       .Set("idDefRec", id)
                                       .Set("idFoundBy", 1)
                                       .SetDate("dateFound", 2004, 1, day)
                                       .Set("OrderNum", 1)
                                       .Set("Descrptn", "How it was found"));
    }
}

}  // namespace ax::testing
