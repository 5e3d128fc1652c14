// The base of every table class: ties a static table definition to a
// connection, creates, opens and packs the table's files, allocates record
// ids, finds rows by numeric key past deleted rows, and inserts, rewrites and
// deletes rows for record objects. CAXField4 and CAXField4Memo are the bound
// columns through which a table class reads and writes the current row;
// CCbDbListSorter hands rows out in another order. One thread at a time (the
// database object that owns the table serialises its use).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_string.h"
#include "platform/xbase/xbase.h"

class CCbDbConnection;
class CCbDbTblGeneric;
class CItemWithDBRecordId;
class CNVBaseDateTime;
class CNVDate;

// The rules by which a text reads back from the tables, which a saver
// applies to a record's texts before it checks and keeps them, so that the
// text a save acknowledges is the text the tables give back after a restart.
// A text column keeps the bytes up to its first zero byte, white space
// trimmed at both ends (the column pads a text with blanks); a memo of typed
// text (CAXField4Memo::GetText) keeps the bytes up to its first zero byte,
// white space and line ends included.
void TrimAsStored(CAXString& text);
void KeepAsStoredInMemo(CAXString& text);

// Unique setting of a tag definition.
inline constexpr short kTagUnique = -340;
inline constexpr short kTagNotUnique = 0;

// Why the current row's value of the column cannot be read as its type says
// (a number that is not one, or that does not fit the 32-bit whole number
// asked for with whole; a date-time of no calendar day; a logical of another
// letter), with the cell's bytes; empty when it can be read, a blank value
// too. Other column types are always readable.
std::string UnreadableCellReason(FIELD4* field, bool whole);

// A column of the current row. Every accessor on a column that is not bound
// throws the int 1; the row operations of the tables catch it. Setters mark
// the owning table modified. The columns of a table that checks its cells
// (CCbDbTblGeneric::CheckCellsOnRead) read a value that UnreadableCellReason
// refuses as empty (0, false, not set), and the table hears of it
// (CCbDbTblGeneric::OnUnreadableCell).
class CAXField4 {
public:
    CAXField4() = default;
    CAXField4(const CAXField4&) = delete;
    CAXField4& operator=(const CAXField4&) = delete;
    // Leaves its table's list of bound columns.
    virtual ~CAXField4();

    // The text trimmed at both ends, into out; returns out's text.
    const char* GetString(CAXString& out);
    // Stores the text (null: empty), cut to the column's width. True when accepted.
    bool SetString(const char* text);
    // True when the first character is 'T', 't', 'Y' or 'y'.
    bool GetBool();
    bool SetBool(bool value);  // "Y" / "N"
    int32_t GetInt();
    int32_t GetLong() {
        FIELD4* f = Raw();
        if (m_checked && Unreadable(f, true)) return 0;
        return static_cast<int32_t>(f4long(f));
    }
    bool SetLong(int32_t value);
    double GetDouble();
    bool SetDouble(double value);
    // A null column gives a value that is not set.
    void GetDateTime(CNVBaseDateTime& out);
    // The day of that value (midnight); not set for a null column.
    void GetDate(CNVBaseDateTime& out);
    bool SetDateTime(const CNVBaseDateTime& value);
    // GetString, then unscrambled with the key (the stored text stays scrambled).
    const char* GetUnscrambledString(CAXString& out, int32_t key);
    bool SetScrambledString(const char* text, int32_t minLength, int32_t key);

    bool IsBound() const { return m_bound; }
    uint32_t GetWidth();

protected:
    friend class CCbDbTblGeneric;
    // A bound column's bytes are always there (f4ptr is null only without a column).
    FIELD4* Raw() {
        if (!m_bound || m_field == nullptr) ThrowUnbound();
        return m_field;
    }
    [[noreturn]] void ThrowUnbound();
    void MarkModified();
    // A checked column's value that cannot be read: true, its table told.
    bool Unreadable(FIELD4* f, bool whole);

    CCbDbTblGeneric* m_table = nullptr;
    FIELD4* m_field = nullptr;
    bool m_bound = false;
    bool m_checked = false;  // bound to a table that checks its cells
};

// A memo column of the current row. A memo the engine cannot read (its
// reference lies past the end of the memo file, its block is damaged) reads
// as empty, and its table hears of it (CCbDbTblGeneric::OnUnreadableMemo).
class CAXField4Memo : public CAXField4 {
public:
    // The memo text trimmed at both ends: for memos that hold lists and
    // settings, whose white space means nothing.
    const char* GetString(CAXString& out);
    // The memo as it was typed and stored: its bytes up to the first zero
    // byte, white space at either end and line ends kept. For typed texts
    // (descriptions, notes, workarounds, mail bodies).
    const char* GetText(CAXString& out);
    bool SetString(const char* text);
    // Exactly length bytes (binary safe).
    bool SetBytes(uint32_t length, const void* bytes);
    // The memo's bytes as stored (not trimmed).
    bool GetBytes(CAXString& out);

private:
    // The memo's length once loaded (0 for one that cannot be read, which the table hears of).
    unsigned long LoadedLength(FIELD4* f);
};

// A table is bound to the connection of its folder and must be closed or
// destroyed before that connection is.
class CCbDbTblGeneric {
public:
    static constexpr uint32_t kMaxRecordId = 2147483647u;

    CCbDbTblGeneric();
    CCbDbTblGeneric(const CCbDbTblGeneric&) = delete;
    CCbDbTblGeneric& operator=(const CCbDbTblGeneric&) = delete;
    virtual ~CCbDbTblGeneric();

    // --- the table class's part
    virtual bool InitTableDefinition(CCbDbConnection* connection) = 0;
    virtual bool HasMemoFile() = 0;
    virtual bool InitFieldsAndTags() = 0;
    // Fill the current row from a record that belongs to an owner; false in the base.
    virtual bool WriteRecordFieldsWithOwner(CItemWithDBRecordId* record, int32_t ownerId, int32_t ownerKind);
    // Fill the current row from a record; the extra value belongs to the table class. False in the base.
    virtual bool WriteRecordFields(CItemWithDBRecordId* record, int32_t extra);
    // Further counters after opening or creating; true in the base.
    virtual bool InitNextAvailableValues();
    // A memo of the current row could not be read and reads as empty: the
    // column's name and the engine's reason. Nothing in the base.
    virtual void OnUnreadableMemo(const char* column, const char* why);
    // A value of the current row could not be read (UnreadableCellReason)
    // and reads as empty: the column's name and the reason. Nothing in the base.
    virtual void OnUnreadableCell(const char* column, const char* why);

    // --- definition and life
    // False when already defined.
    bool SetTableDefinition(CCbDbConnection* connection, const char* name, const FIELD4INFO* fields,
                            const TAG4INFO* tags);
    void ResetTableDefinition();
    // Writes what the table holds and closes it. False when the engine could not
    // write all of it (a full disk; committed changes then wait in the transaction
    // log for the repair of the next open), with the error text, code and
    // GetSystemError set; the table is closed in either case.
    bool CloseTable();
    // Opens data and index files (accessMode kDbAccessKeep: the connection's mode);
    // through a read-only connection the data file alone, the declared tags built
    // from its rows apart. False with the error text set.
    bool OpenTable(int32_t accessMode);
    // Creates the data and index files and leaves the table open. False with the error text set.
    bool CreateTable();
    // Removes deleted rows and compacts the memo file of a closed table.
    bool PackDatabaseTable();
    // A log that keeps its newest rows (appended last): once the open table
    // holds more than most + slack rows, deleted ones included, its first
    // rows are deleted until most are left and the table is packed, so its
    // file stays within most + slack rows. Outside a transaction only (true
    // and nothing done inside one); false with the error text when the
    // engine refused.
    bool KeepNewestRows(long most, long slack);
    // A deleted row keeps its keys in the tags until the table is packed: in
    // a table with unique keys beside the record id (a name, a place in a
    // list) it would refuse a new row with a key it held. Such a table's
    // deleted rows are removed (the table packed) when it has any; outside a
    // transaction only (true and nothing done inside one, where the commit's
    // caller calls it again). False with the error text when the engine refused.
    bool DropDeletedRowsHoldingUniqueKeys();
    // True when the data file or the index file exists.
    bool TableFilesExist();
    // d4flush when the table was modified; the engine's result (0 otherwise).
    int32_t FlushTable();
    // Rows not marked deleted.
    int32_t CountRecords();
    const char* GetTableName() const;
    // The tail of a sentence saying why the last operation failed; null when none.
    const char* GetErrorText() const;
    int32_t GetErrorCode() const { return m_errorCode; }
    // The system's error number (errno) behind the last failed close or index
    // build, 0 when none.
    int32_t GetSystemError() const { return m_systemError; }
    void ClearError();
    bool IsOpen() const { return m_open; }
    bool IsDefined() const { return m_defined; }
    CCbDbConnection* GetConnection() const { return m_connection; }
    DATA4* GetDataHandle() const { return m_data; }

    // --- binding
    // The columns bound from now on check every value they read (a table of
    // another program's files, whose cells may hold anything); off by default.
    void CheckCellsOnRead(bool on) { m_checksCells = on; }
    bool ChecksCells() const { return m_checksCells; }
    bool BindField(CAXField4& field, const char* name);
    bool BindMemoFieldByName(CAXField4Memo& field, const char* name);
    bool BindTag(TAG4*& tag, const char* name);
    bool SelectTag(TAG4* tag);
    bool InitAllFieldsAndTags();
    bool FinishOpening();

    // --- rows
    bool InitNextAvailableRecordId();
    // A new id: the next above the highest ever stored, or, once the counter
    // passed the maximum, the first free or deleted id (a deleted row is then
    // recalled and current, and recalled is set). False with the error text.
    bool GetNextAvailableRecordId(int32_t& id, bool* recalled);
    // Seeks a numeric key on a bound tag, passing over deleted rows. True unless
    // the seek failed; found says whether a live row is current.
    bool SeekRecordId(TAG4* tag, int32_t key, bool& found);
    bool SeekNextRecordId(int32_t key, bool& found);
    bool InsertRecordInDatabase(CItemWithDBRecordId* record, int32_t id, int32_t extra);
    bool InsertRecordInDatabase_WithOwner(CItemWithDBRecordId* record, int32_t id, int32_t ownerId,
                                          int32_t ownerKind);
    // Stores a new record (id -1) or rewrites an existing one; idOut receives
    // the id on success and -1 on failure. The record's own id is not changed.
    // A record whose id the table does not hold fails, unless the table keeps
    // given ids (SetInsertsMissingIds): it is then inserted under its own id,
    // and later new records take ids above it.
    bool WriteRecordToDatabase(CItemWithDBRecordId* record, int32_t* idOut, int32_t extra);
    bool WriteRecordToDatabase_WithOwner(CItemWithDBRecordId* record, int32_t* idOut, int32_t ownerId,
                                         int32_t ownerKind);
    // Marks the row of the id deleted. Outside a transaction the delete is
    // durable when this returns true (see MakeDurable).
    bool DeleteRecordFromDatabase(int32_t id);
    // Marks the current row deleted when it holds the id; durable as above.
    bool DeleteCurrentRecordIfId(int32_t id);
    // Marks the current row deleted, whatever it holds; durable as above.
    // Outside a transaction a table with unique keys beside the record id is
    // packed at once (DropDeletedRowsHoldingUniqueKeys): the cursor is then
    // on no row.
    bool DeleteCurrentRecord();
    // A change made outside a transaction (a delete, a single column set on
    // the current row) reaches the disk before the caller reports it done:
    // writes the current row and the table's pending work and syncs the log
    // (d4flush). Inside a transaction it does nothing: the commit is durable.
    // False with the error text and code when the engine refused.
    bool MakeDurable();

    // --- id lists in memo columns: unsigned decimals separated by blanks
    static CAdvDynamicArray* ParseIdList(const char* text, CAdvDynamicArray* array);
    // A new array of 4-byte items owned by the caller.
    static CAdvDynamicArray* ParseIdListIntoNewArray(const char* text);
    static void IdListToText(const CAdvDynamicArray* array, CAXString& out);

    // --- date-time columns
    void GetFieldDateTime(CAXField4& field, CNVBaseDateTime* out);
    void GetFieldDate(CAXField4& field, CNVDate& out);
    bool SetFieldDateTime(CAXField4& field, const CNVBaseDateTime& value);

    // A database converted from an old format keeps the old record ids: a
    // write of an id the table does not hold inserts it (off by default).
    void SetInsertsMissingIds(bool on) { m_insertsMissingIds = on; }
    bool InsertsMissingIds() const { return m_insertsMissingIds; }

    void SetModified() { m_modified = true; }
    bool IsModified() const { return m_modified; }
    uint32_t GetMaxRecordId() const { return m_maxRecordId; }
    uint32_t GetNextRecordIdCandidate() const { return m_nextRecordId; }

    // The current row's record id.
    CAXField4 m_idRecord;
    TAG4* m_tagRecordId = nullptr;

protected:
    void SetError(const char* text, const CAXString* path = nullptr);
    void SetMaxRecordId(uint32_t maximum) { m_maxRecordId = maximum; }
    // Whether the seeks pass over the current row, a live one whose key
    // matched, as they pass over a deleted one; false in the base.
    virtual bool SkipsFoundRow() { return false; }
    // Walk helpers for the readers: the first / next live row in the order of
    // the tag (null: record order). False at the end.
    bool FirstLiveRow(TAG4* tag);
    bool NextLiveRow();
    // Appends a blank row with the id; true when the append start and id write succeeded.
    bool StartRowWithId(int32_t id);
    bool FinishAppend();

private:
    template <class WriteFields>
    bool InsertWith(CItemWithDBRecordId* record, int32_t id, const char* place, WriteFields write);
    template <class WriteFields>
    bool WriteWith(CItemWithDBRecordId* record, int32_t* idOut, WriteFields write);
    bool CloseFiles();  // false when the engine could not write the table (error set)
    bool BuildDeclaredTags();
    void UnbindFields();
    friend class CAXField4;
    void ForgetField(CAXField4* field);

    CAXString m_errorText;
    int32_t m_errorCode = 0;
    int32_t m_systemError = 0;
    CCbDbConnection* m_connection = nullptr;
    DATA4* m_data = nullptr;
    INDEX4* m_index = nullptr;
    uint32_t m_openedUnderClose = 0;
    const FIELD4INFO* m_fields = nullptr;
    const TAG4INFO* m_tags = nullptr;
    bool m_defined = false;
    bool m_open = false;
    CAXString m_name;
    uint32_t m_nextRecordId = 0xFFFFFFFFu;
    uint32_t m_maxRecordId = kMaxRecordId;
    bool m_wrapped = false;
    bool m_modified = false;
    bool m_insertsMissingIds = false;
    bool m_checksCells = false;
    std::vector<CAXField4*> m_boundFields;
};

// One row collected for another order: the object (not owned), a key and a value.
class CCbDbListSortItem {
public:
    CCbDbListSortItem(void* object, uint32_t key, int32_t value)
        : m_object(object), m_key(key), m_value(value) {}
    void* m_object;
    uint32_t m_key;
    int32_t m_value;
};

// Items in ascending order of their keys (unsigned); equal keys keep their
// order of insertion. Owns the items, not their objects. Read by position 1..count.
class CCbDbListSorter : public USortedList {
public:
    CCbDbListSorter() = default;
    ~CCbDbListSorter() override;
    int32_t Add(void* object, uint32_t key, int32_t value);
    CCbDbListSortItem* GetAt(int32_t index) const;
    int32_t CompareItems(const void* a, const void* b) const override;
};
