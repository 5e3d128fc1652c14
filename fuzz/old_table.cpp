// Feeds the input as one table of an old project database to the
// conversion's reader of old tables: the first byte chooses the format and
// the table, the next four (little-endian) the length of the data file's
// image, which follows; what is left is the memo file. The table opens as
// the conversion opens it (read-only, the declared tags built from the rows,
// another program's index files never read), or is refused with a reason;
// then every row is walked, every declared column read the way the readers
// read its type, and every row sought again by its record id. A value that
// cannot be read must read empty, whatever the reason the log gives.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "convert/conversion_log.h"
#include "convert/old_tables_v5.h"
#include "foundation/values/ax_datetime.h"
#include "server/db/cb_db_connection.h"

namespace {

// Swallows the conversion's log lines and answers no question.
class QuietHost : public CConversionHost {
public:
    void AddLogLine(int32_t, const char*, int32_t, const char*, const char*) override {}
    void SetProgressText(const char*) override {}
    int32_t ResolveUserConflicts(CNVUserConflictManager&, CNVUserList&) override { return 0; }
    int32_t SelectMergeAction(int32_t&, uint8_t&) override { return 0; }
    bool SelectDirectoryDatabaseFolder(const std::string&, std::string&) override { return false; }
    void ShowMessage(const char*, const char*) override {}
};

// Any old table by its declaration, every declared column bound.
class AnyOldTable : public CCbDbConversionTblGeneric {
public:
    explicit AnyOldTable(const OldTableDeclaration& declaration)
        : CCbDbConversionTblGeneric(declaration, HasMemo(declaration)) {
        for (const FIELD4INFO* field = declaration.fields; field->name != nullptr; ++field) {
            if (std::strcmp(field->name, "idRecord") == 0) continue;
            if (field->type == 'M')
                columns.push_back({field, std::make_unique<CAXField4Memo>()});
            else
                columns.push_back({field, std::make_unique<CAXField4>()});
        }
    }
    bool InitFieldsAndTags() override {
        bool all = true;
        for (Column& column : columns)
            if (!BindField(*column.field, column.info->name)) all = false;
        return all;
    }

    struct Column {
        const FIELD4INFO* info;
        std::unique_ptr<CAXField4> field;
    };
    std::vector<Column> columns;

private:
    static bool HasMemo(const OldTableDeclaration& declaration) {
        for (const FIELD4INFO* field = declaration.fields; field->name != nullptr; ++field)
            if (field->type == 'M') return true;
        return false;
    }
};

// Reads every column of the current row as the readers read its type.
void ReadRow(AnyOldTable& table) {
    CAXString text;
    CNVBaseDateTime when;
    for (AnyOldTable::Column& column : table.columns) {
        CAXField4& field = *column.field;
        switch (column.info->type) {
            case 'N':
            case 'F': {
                const bool unreadable = !UnreadableCellReason(table.GetDataHandle() != nullptr
                                                                   ? d4field(table.GetDataHandle(), column.info->name)
                                                                   : nullptr,
                                                               true)
                                             .empty();
                const int32_t whole = field.GetLong();
                if (unreadable && whole != 0) std::abort();
                field.GetDouble();
                break;
            }
            case 'T':
                field.GetDateTime(when);
                field.GetDate(when);
                break;
            case 'L': field.GetBool(); break;
            case 'M': static_cast<CAXField4Memo&>(field).GetString(text); break;
            default: field.GetString(text); break;
        }
    }
}

struct Scratch {
    std::string folder;
    Scratch() {
        char name[] = "/tmp/ax_fuzz_old_table.XXXXXX";
        if (::mkdtemp(name) != nullptr) folder = std::string(name) + "/";
    }
    ~Scratch() {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
};

void WriteFile(const std::string& path, const uint8_t* bytes, size_t length) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return;
    if (length > 0) std::fwrite(bytes, 1, length, out);
    std::fclose(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || size > (1u << 20)) return 0;
    static const Scratch scratch;
    if (scratch.folder.empty()) return 0;
    const std::vector<OldTableDeclaration>& tables = OldFormatTableDeclarations(2 + (data[0] >> 6));
    if (tables.empty()) return 0;
    const OldTableDeclaration& declaration = tables[(data[0] & 63) % tables.size()];
    size_t dataLength = size_t(data[1]) | size_t(data[2]) << 8 | size_t(data[3]) << 16 | size_t(data[4]) << 24;
    if (dataLength > size - 5) dataLength = size - 5;
    const std::string base = scratch.folder + declaration.name;
    for (const char* extension : {".AXT", ".FPT", ".AXI"}) ::unlink((base + extension).c_str());
    WriteFile(base + ".AXT", data + 5, dataLength);
    if (size - 5 > dataLength) WriteFile(base + ".FPT", data + 5 + dataLength, size - 5 - dataLength);

    QuietHost host;
    CRunningConversion running(&host);
    CCbDbConnection connection;
    connection.SetScratchFolder(scratch.folder.c_str());
    if (!connection.Initialize(scratch.folder.c_str(), true)) return 0;
    {
        AnyOldTable table(declaration);
        if (table.InitTableDefinition(&connection) && table.OpenTable(kDbAccessKeep)) {
            table.RowCountProblem();
            std::vector<int32_t> ids;
            for (bool more = table.First(); more; more = table.Next()) {
                ReadRow(table);
                ids.push_back(table.m_idRecord.GetLong());
            }
            for (const int32_t id : ids) {
                bool found = false;
                if (!table.SeekRecordId(table.m_tagRecordId, id, found)) break;
                while (found) {
                    if (table.m_idRecord.GetLong() != id) std::abort();
                    ReadRow(table);
                    if (!table.SeekNextRecordId(id, found)) break;
                }
            }
        }
        table.CloseTable();
        table.ResetTableDefinition();
    }
    connection.CloseConnection();
    return 0;
}
