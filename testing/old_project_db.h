// Old-format project databases for the conversion's tests and benchmark,
// made at run time by a program other than this project's: OldProjectBuilder
// collects the rows of a folder of one old format (5.0, 4.0, 3.0e or 2.0u) by
// table and column name, with the ownership row of any version text, option
// rows, deleted rows and attachment files, and has testing/old_project_db.py
// (Debian's python3, nothing of ours) write the files byte by byte as the old
// server's xBase library did: the tables as the old formats declare them
// (that script keeps its own copy of every format's tables), FoxPro data and
// memo files, and the index files absent, empty or holding another program's
// compound-index header. Mutators make damaged databases (a table missing, a
// column dropped or added) and files named in other letter case. The named
// scenarios fill a builder of any format with a minimal and a rich project.
// No old file is ever stored or fetched. Failures are results with a reason,
// never assertions. One thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ax::testing {

// One row, its values by column name as texts: numbers in decimal, logicals
// "T" or "F", date-times as "CCYYMMDDhh:mm:ss" stamps, memos and texts as
// they are. Columns not given stay blank.
class OldRow {
public:
    OldRow& Set(const std::string& column, const std::string& value) {
        m_values[column] = value;
        return *this;
    }
    OldRow& Set(const std::string& column, const char* value) { return Set(column, std::string(value)); }
    OldRow& Set(const std::string& column, int64_t value) { return Set(column, std::to_string(value)); }
    OldRow& Set(const std::string& column, int value) { return Set(column, static_cast<int64_t>(value)); }
    OldRow& SetReal(const std::string& column, double value);
    OldRow& SetBool(const std::string& column, bool value) { return Set(column, value ? "T" : "F"); }
    // A date-time column; hour, minute and second default to midnight.
    OldRow& SetDate(const std::string& column, int year, int month, int day, int hour = 0, int minute = 0,
                    int second = 0);
    // A text the old formats kept scrambled (login names, passwords).
    OldRow& SetScrambled(const std::string& column, const std::string& plain, int32_t key);
    // A damaged cell: exactly these bytes, as wide as the column, whatever
    // its type (no old program wrote them).
    OldRow& SetRaw(const std::string& column, const std::string& bytes) {
        m_raw[column] = bytes;
        m_values.erase(column);
        return *this;
    }
    // The row is written and then marked deleted.
    OldRow& Deleted() {
        m_deleted = true;
        return *this;
    }

    const std::map<std::string, std::string>& Values() const { return m_values; }
    const std::map<std::string, std::string>& RawValues() const { return m_raw; }
    bool IsDeleted() const { return m_deleted; }

private:
    std::map<std::string, std::string> m_values;
    std::map<std::string, std::string> m_raw;
    bool m_deleted = false;
};

// A column the builder adds to a table (beside the declared ones).
struct OldColumn {
    std::string name;
    char type = 'C';
    unsigned length = 10;
    unsigned decimals = 0;
};

// What lies in each table's index file T.AXI: nothing (no file), an empty
// file, or the header of another program's compound index (which the old
// server's library kept there).
enum class OldIndexFiles { kAbsent, kEmpty, kForeign };

class OldProjectBuilder {
public:
    // The folder need not exist; Write makes it. format is the version
    // number of the tables written: 5 (5.0), 4 (4.0), 3 (3.0e) or 2 (2.0u).
    explicit OldProjectBuilder(std::string folder, int32_t format = 5);

    // The OWNERLCK version text (by default that of the format).
    void SetVersion(const std::string& version) { m_version = version; }
    // The index files (by default another program's).
    void SetIndexFiles(OldIndexFiles kind) { m_indexFiles = kind; }
    int32_t Format() const { return m_format; }
    // One row of the options table AXDBOPTN.
    void SetOption(int32_t number, const std::string& value);
    // Appends a row; the id is "idRecord" of the row when given, else the
    // next one of the table. Returns the id.
    int32_t AddRow(const std::string& table, OldRow row);
    // A file of the database's "Attach" folder.
    void AddAttachmentFile(const std::string& name, const std::string& bytes);

    // The damaged forms.
    void DropTable(const std::string& table);
    void DropColumn(const std::string& table, const std::string& column);
    void AddColumn(const std::string& table, const OldColumn& column);
    // The file written as name ("FILTER.FPT") is left as asNamed ("filter.fpt"),
    // as systems whose file names ignore letter case left some old databases.
    void NameFile(const std::string& name, const std::string& asNamed) { m_fileNames[name] = asNamed; }

    // Writes every table of the format (empty ones included, unless
    // dropped), OWNERLCK, AXDBOPTN and the attachment files. Rows of a table
    // the format lacks are left out, and so are values of a column it lacks,
    // so that one scenario fills every format; a table or column that no
    // format has fails. True, or false with *why.
    bool Write(std::string* why);

    const std::string& Folder() const { return m_folder; }

private:
    struct TableRows {
        std::vector<OldRow> rows;
        int32_t nextId = 1;
    };

    std::string m_folder;
    int32_t m_format;
    std::string m_version;
    std::map<int32_t, std::string> m_options;
    std::map<std::string, TableRows> m_rows;
    std::map<std::string, std::string> m_files;
    std::vector<std::string> m_droppedTables;
    std::map<std::string, std::vector<std::string>> m_droppedColumns;
    std::map<std::string, std::vector<OldColumn>> m_addedColumns;
    std::map<std::string, std::string> m_fileNames;
    OldIndexFiles m_indexFiles = OldIndexFiles::kForeign;
};

// ---------------------------------------------------------------- scenarios

// The version text of a format number ("2.0u" for 2 ...); empty for another.
std::string OldFormatVersionText(int32_t format);

// What the rich scenario holds, for the tests that check a conversion.
struct RichOldProject {
    // Users: two with login names (their passwords as the old database kept
    // them), one customer without one.
    std::string aliceLogin = "alice";
    std::string alicePassword = "Alice-Pw1";
    std::string bobLogin = "Bob";
    std::string bobPassword = "bob-pw-2";
    int32_t aliceId = 1;
    int32_t bobId = 2;
    int32_t customerId = 3;
    // Live defects (a deleted one lies between them).
    std::vector<int32_t> defectIds = {1, 2, 4};
    int32_t deletedDefectId = 3;
    // Before 5.0: the list report (id 3) has grid lines; 2.0u: a second list
    // report (id 5) of users, both with the old column 203.
    int32_t userListReportId = 5;
    // 2.0u: the "Restrict By" texts of the filters 2 to 4 and alice's one
    // notification filter.
    int32_t restrictFilterId = 2;
    int32_t badRestrictFilterId = 3;
    int32_t aliceNotifyFilter = 2;
};

// The smallest project of the builder's format that converts: its options,
// the resolutions and one user.
void FillMinimalOldProject(OldProjectBuilder& builder);
// One more user with a login name (group 0, not a customer) and one e-mail address.
void AddOldProjectUser(OldProjectBuilder& builder, int32_t id, const char* first, const char* last,
                       const std::string& login, const std::string& password, const char* email);
// A project of the builder's format with every kind of record the format
// has: pick lists, custom fields and defaults, groups with rights and field
// security, test configurations, users and a customer with settings and
// list windows, defects with events of every kind, custom values,
// reported-by records with attachments (and their files), change log and
// source files, filters (restriction texts in 5.0 to 3.0e, "Restrict By"
// texts in 2.0u), the four report kinds (charts and formats in 5.0), a task,
// e-mail templates, relationships, a project path, labels and the
// automatic assignments (a rule table in 5.0, project options before).
RichOldProject FillRichOldProject(OldProjectBuilder& builder);
// count defects (ids from first on), each with an assignment, a fix and a
// comment event and a reported-by record; for loads.
void AddOldDefects(OldProjectBuilder& builder, int32_t first, int32_t count);

}  // namespace ax::testing
