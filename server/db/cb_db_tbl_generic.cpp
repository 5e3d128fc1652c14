/*
 * Opens, creates, packs and closes one xBase table, and reads and writes its rows through column
 * objects bound to the open data file. A table gets its definition first; an open or create then
 * binds the columns and tags and works out the next record id, and only then counts as open.
 * Columns and table point at each other, so closing a table or destroying either side has to cut
 * both links. Writers look a row up by record id, then change it in place or append a new one.
 * Failures come back as false, in many cases with a text, engine code and system error kept in the
 * table.
 */
#include "server/db/cb_db_tbl_generic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_utils.h"
#include "model/record_base.h"
#include "platform/common/file_names.h"
#include "server/db/cb_db_connection.h"

using namespace ax::platform::xbase;

// ---------------------------------------------------------------- bound columns

CAXField4::~CAXField4() {
    // The table keeps plain pointers to its bound columns. Without this call a later UnbindFields
    // would write into a destroyed object.
    if (m_table != nullptr) m_table->ForgetField(this);
}

// The setters call this before they call the engine, so an assignment that the engine refuses
// still counts as a change.
void CAXField4::MarkModified() {
    if (m_table != nullptr) m_table->SetModified();
}

uint32_t CAXField4::GetWidth() {
    return static_cast<uint32_t>(f4len(Raw()));
}

namespace {

// CAXString::Trim's white space (the C locale's isspace; the programs never set
// another locale).
bool IsBlank(char c) {
    // The range from tab to carriage return covers codes 9 to 13: tab, line feed, vertical tab,
    // form feed and carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The bytes up to the first zero byte, trimmed at both ends, into out in one copy.
const char* AssignTrimmed(CAXString& out, const char* bytes, size_t length) {
    // The cut at the zero byte comes before the trimming, so blanks that stood just in front of it
    // go as well: the bytes "  AB ", zero, "xy" give "AB".
    if (const void* zero = std::memchr(bytes, 0, length))
        length = static_cast<size_t>(static_cast<const char*>(zero) - bytes);
    // end points one past the last byte kept. Both backward loops stop at bytes, so a cell of
    // blanks only ends as an empty string, and the forward loop then has nothing left to do.
    const char* end = bytes + length;
    // A text column is padded with blanks to its width: those go eight at a time.
    while (end - bytes >= 8 && std::memcmp(end - 8, "        ", 8) == 0) end -= 8;
    while (end > bytes && IsBlank(end[-1])) --end;
    while (bytes < end && IsBlank(*bytes)) ++bytes;
    out.Assign(bytes, static_cast<int32_t>(end - bytes));
    return out.GetCString();
}

}  // namespace

// Brings a text in memory to the form CAXField4Memo::GetText would read back: cut at the first
// zero byte, with outer blanks kept. A null string is left alone.
void KeepAsStoredInMemo(CAXString& text) {
    const char* bytes = text.GetCString();
    if (bytes == nullptr) return;
    if (const void* zero = std::memchr(bytes, 0, static_cast<size_t>(text.GetLength())))
        text.Truncate(static_cast<int32_t>(static_cast<const char*>(zero) - bytes));
}

// Brings a text in memory to the form GetString would read back, cut at the first zero byte and
// then trimmed, so that it can be compared with a stored one. For example " ab " becomes "ab".
void TrimAsStored(CAXString& text) {
    const char* bytes = text.GetCString();
    const int32_t length = text.GetLength();
    if (bytes == nullptr || length <= 0) return;
    // Most texts keep every byte: they are left alone.
    if (!IsBlank(bytes[0]) && !IsBlank(bytes[length - 1]) && std::memchr(bytes, 0, static_cast<size_t>(length)) == nullptr)
        return;
    // bytes points into text itself, which AssignTrimmed overwrites. The copy keeps the source
    // apart from the target.
    const std::string copy(bytes, static_cast<size_t>(length));
    AssignTrimmed(text, copy.data(), copy.size());
}

const char* CAXField4::GetString(CAXString& out) {
    FIELD4* f = Raw();
    // A column may hold zero bytes; the text ends at the first.
    return AssignTrimmed(out, f4ptr(f), f4len(f));
}

// Null is stored like an empty text. A text wider than the column is cut without being reported:
// "ABCDEF" in a column of width 4 stores "ABCD" and still returns true when the engine takes it.
bool CAXField4::SetString(const char* text) {
    FIELD4* f = Raw();
    MarkModified();
    std::string value(text ? text : "");
    if (value.size() > f4len(f)) value.resize(f4len(f));
    return f4assign(f, value.c_str()) == 0;
}

namespace {

// The cell's bytes as a reader of the log can tell them: the text in quotes
// when it is printable, else the bytes in hexadecimal.
std::string ShownCell(const char* bytes, size_t length) {
    std::string text(bytes, length);
    // Only codes from the blank to the tilde count as printable. One byte outside that range, such
    // as a zero byte or an accented letter, sends the whole cell to the hexadecimal form.
    const bool printable = std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
    if (printable) {
        CAXString trimmed(text.c_str());
        trimmed.Trim();
        return std::string("\"") + trimmed.GetCString() + "\"";
    }
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex = "the bytes";
    // The bytes are taken as unsigned so that the shift yields an index from 0 to 15. The byte E9
    // gives 14 and 9, shown as "E9"; as a negative char it would index outside kDigits.
    for (unsigned char c : text) {
        hex += ' ';
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

// A number as xBase programs write one: blanks around an optional sign,
// digits with at most one decimal point, and an optional exponent.
bool IsNumberText(const char* p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\0')) ++p;
    while (end > p && (end[-1] == ' ' || end[-1] == '\0')) --end;
    // One sign at most, directly in front of the number: "-5" passes, while "--5" and "- 5" fail
    // because the next character is neither a digit nor a point.
    if (p < end && (*p == '+' || *p == '-')) ++p;
    // Set by a digit on either side of the decimal point, so ".5" and "5." both pass, while a lone
    // "." or "+" does not.
    bool digits = false;
    while (p < end && *p >= '0' && *p <= '9') ++p, digits = true;
    if (p < end && *p == '.') {
        ++p;
        while (p < end && *p >= '0' && *p <= '9') ++p, digits = true;
    }
    if (!digits) return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) ++p;
        // An exponent mark needs at least one digit after its optional sign: "1E5" and "1e-3"
        // pass, "1e" and "1E+" do not.
        if (p == end || *p < '0' || *p > '9') return false;
        while (p < end && *p >= '0' && *p <= '9') ++p;
    }
    // Anything left over makes the text no number, for example the second part of "1 2" or the
    // letter in "12A". Outer blanks and zero bytes were taken off at the start.
    return p == end;
}

// Builds the value byte by byte, so neither the machine's byte order nor the alignment of p
// matters. p must have four readable bytes; 01 02 00 00 gives 1 + 2 * 256 = 513.
uint32_t LittleEndian32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

}  // namespace

// Returns the reason a cell cannot be read as its column's type, or an empty string when it can. A
// null field gives no reason either. With whole set, a numeric cell must also fit a signed 32-bit
// integer without a fraction.
std::string UnreadableCellReason(FIELD4* field, bool whole) {
    if (field == nullptr) return "";
    const char* bytes = f4ptr(field);
    const size_t length = f4len(field);
    switch (f4type(field)) {
        case 'N':
        case 'F': {
            // A numeric cell of blanks or zero bytes is one that was never filled, not a damaged
            // one, so it gives no reason.
            if (std::all_of(bytes, bytes + length, [](char c) { return c == ' ' || c == '\0'; })) return "";
            if (!IsNumberText(bytes, bytes + length)) return ShownCell(bytes, length) + " is not a number";
            if (!whole) return "";
            const double value = f4double(field);
            // The test is on the value, not the text: "12.00" passes as 12, while "12.50" is
            // refused because 12.5 differs from its floor 12.
            if (value != std::floor(value)) return ShownCell(bytes, length) + " is not a whole number";
            // The limits are those of int32_t, both included. 2147483647 passes and 2147483648 is
            // refused before GetInt could ask the engine for it.
            if (value < -2147483648.0 || value > 2147483647.0)
                return ShownCell(bytes, length) + " is out of the range of a whole number";
            return "";
        }
        case 'T': {
            // A day number and the milliseconds of the day; a null stamp is blank or of day 0.
            if (f4null(field)) return "";
            // The cell is read as two four-byte numbers, the day first. Milliseconds must stay
            // below 24 * 60 * 60 * 1000 = 86400000, so the last one accepted is 86399999, just
            // before midnight.
            const uint32_t day = LittleEndian32(bytes);
            const uint32_t milliseconds = LittleEndian32(bytes + 4);
            // The days of the years 1 to 9999.
            if (day < 1721426u || day > 5373484u || milliseconds >= 86400000u)
                return ShownCell(bytes, length) + " are no date and time";
            return "";
        }
        case 'L':
            // A zero byte reads as blank, as other programs leave an unset logical.
            if (bytes[0] != '\0' && std::strchr("TtFfYyNn? ", bytes[0]) == nullptr)
                return ShownCell(bytes, length) + " is not a logical value";
            return "";
        // Other column types, text among them, are not examined here: whatever bytes they hold
        // give no reason.
        default: return "";
    }
}

// Reports an unreadable cell to the table by column name and reason, and tells the getter to
// return its neutral value instead. The getters come here only when m_checked is set, which
// BindField takes from the table.
bool CAXField4::Unreadable(FIELD4* f, bool whole) {
    const std::string why = UnreadableCellReason(f, whole);
    if (why.empty()) return false;
    if (m_table != nullptr) m_table->OnUnreadableCell(f4name(f), why.c_str());
    return true;
}

// T and Y in either case mean true. The remaining letters, a blank and a question mark all read as
// false, so an unset logical cannot be told from a stored "no" here.
bool CAXField4::GetBool() {
    FIELD4* f = Raw();
    if (m_checked && Unreadable(f, false)) return false;
    char c = f4ptr(f)[0];
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

// Writes a letter that GetBool reads back. SetString marks the table as modified, so this method
// need not.
bool CAXField4::SetBool(bool value) {
    return SetString(value ? "Y" : "N");
}

// Asks for the whole-number check, so a checked column holding 12.5 is reported and gives 0 rather
// than a shortened value. A returned 0 may therefore be a stored zero or an unreadable cell; only
// OnUnreadableCell tells which.
int32_t CAXField4::GetInt() {
    FIELD4* f = Raw();
    if (m_checked && Unreadable(f, true)) return 0;
    return f4int(f);
}

bool CAXField4::SetLong(int32_t value) {
    FIELD4* f = Raw();
    MarkModified();
    return f4assignLong(f, value) == 0;
}

double CAXField4::GetDouble() {
    FIELD4* f = Raw();
    if (m_checked && Unreadable(f, false)) return 0.0;
    return f4double(f);
}

bool CAXField4::SetDouble(double value) {
    FIELD4* f = Raw();
    MarkModified();
    return f4assignDouble(f, value) == 0;
}

namespace {

// A date-time column's value without its text: what the stamp reads as, for
// every year a value can hold (a stamp keeps only a year's last four digits:
// other years take the stamp's way); not set for a null column.
void ReadDateTime(FIELD4* f, CNVBaseDateTime& out, bool withTime) {
    int year = 0, month = 0, day = 0;
    long seconds = 0;
    // A return of 0 marks a null column. out is cleared so that it does not keep the value of a
    // row read before.
    if (f4dateTimeParts(f, &year, &month, &day, &seconds) == 0) {
        out.Clear();
        return;
    }
    // The quick way, taken when the year fits in four digits. Without withTime the seconds are
    // passed as 0, which leaves the day alone.
    if (year >= 1 && year <= 9999) {
        out.SetDateAndSeconds(static_cast<int16_t>(year), static_cast<int16_t>(month),
                              static_cast<int16_t>(day), withTime ? static_cast<uint32_t>(seconds) : 0u);
        return;
    }
    // The stamp is first parsed in full into a spare value, time included, and only a valid and
    // set result lets out be parsed with the caller's choice of withTime. If either parse fails,
    // out ends up cleared instead of half filled.
    CNVBaseDateTime value;
    if (!value.ParseStamp(f4dateTime(f), true) || !value.IsSet() || !out.ParseStamp(f4dateTime(f), withTime))
        out.Clear();
}

}  // namespace

// Marks the column as unbound and throws a plain int. Only a catch (...) or a catch of int stops
// it; the table's open, write and delete methods have the former and turn it into a false return.
void CAXField4::ThrowUnbound() {
    m_bound = false;
    throw 1;
}

// A null column and, when cells are checked, an unreadable one both leave out cleared. GetDate
// does the same but drops the time of day.
void CAXField4::GetDateTime(CNVBaseDateTime& out) {
    FIELD4* f = Raw();
    if (m_checked && Unreadable(f, false)) return out.Clear();
    ReadDateTime(f, out, true);
}

void CAXField4::GetDate(CNVBaseDateTime& out) {
    FIELD4* f = Raw();
    if (m_checked && Unreadable(f, false)) return out.Clear();
    ReadDateTime(f, out, false);
}

bool CAXField4::SetDateTime(const CNVBaseDateTime& value) {
    FIELD4* f = Raw();
    MarkModified();
    CAXString stamp;
    value.FormatStamp(stamp);
    // The null mark is lifted before the value goes in; otherwise a column that was null could
    // keep reading as null despite its new stamp.
    f4assignNotNull(f);
    return f4assignDateTime(f, stamp.GetCString()) == 0;
}

// Reads the stored text into a string of its own, so out only ever receives the unscrambled
// result. The stored text passes through GetString first and arrives trimmed.
const char* CAXField4::GetUnscrambledString(CAXString& out, int32_t key) {
    CAXString stored;
    GetString(stored);
    UnscrambleText(stored.GetCString(), out, key);
    return out.GetCString();
}

// It is the scrambled form that goes through SetString, so in a column of fixed width that form,
// and not the plain text, has to fit. Null is scrambled as an empty text.
bool CAXField4::SetScrambledString(const char* text, int32_t minLength, int32_t key) {
    CAXString scrambled;
    ScrambleText(text ? text : "", scrambled, minLength, key);
    return SetString(scrambled.GetCString());
}

// Gives the memo's length and tells the table when it could not be read. A length of 0 alone is
// ambiguous, because an empty memo has it too; the engine's error code separates the two cases.
unsigned long CAXField4Memo::LoadedLength(FIELD4* f) {
    CCbDbConnection* connection = m_table != nullptr ? m_table->GetConnection() : nullptr;
    CODE4* context = connection != nullptr ? connection->GetContext() : nullptr;
    // Clears any earlier engine error, so that the check below sees only what this memo's read
    // left behind.
    if (context != nullptr) error4set(context, 0);
    const unsigned long n = f4memoLen(f);
    // A context exists only when m_table is set, so the call through m_table needs no check of its
    // own.
    if (n == 0 && context != nullptr && error4code(context) == ax::platform::xbase::kErrMemo)
        m_table->OnUnreadableMemo(f4name(f), error4text(context));
    return n;
}

const char* CAXField4Memo::GetString(CAXString& out) {
    FIELD4* f = Raw();
    unsigned long n = LoadedLength(f);
    // Beyond a string's reach the copy is refused and out stays as it was, trimmed.
    if (n > CAXString::kMaxLength) {
        out.Assign(out.GetCString());
        out.Trim();
        return out.GetCString();
    }
    return AssignTrimmed(out, f4memoPtr(f), n);
}

// Differs from GetString in keeping blanks at both ends, for texts whose layout matters. Both end
// the text at the first zero byte.
const char* CAXField4Memo::GetText(CAXString& out) {
    FIELD4* f = Raw();
    unsigned long n = LoadedLength(f);
    // Beyond a string's reach the copy is refused and out stays as it was.
    if (n > CAXString::kMaxLength) return out.GetCString();
    const char* bytes = f4memoPtr(f);
    // The search is left out for an empty memo, since f4memoPtr may then have no bytes to point
    // at.
    if (const void* zero = n > 0 ? std::memchr(bytes, 0, n) : nullptr)
        n = static_cast<unsigned long>(static_cast<const char*>(zero) - bytes);
    out.Assign(bytes, static_cast<int32_t>(n));
    return out.GetCString();
}

// Keeps zero bytes and blanks, unlike GetString and GetText, and so suits binary content. An
// unreadable memo also gives an empty result and true; LoadedLength has told the table by then.
bool CAXField4Memo::GetBytes(CAXString& out) {
    FIELD4* f = Raw();
    unsigned long n = LoadedLength(f);
    if (n == 0) {
        out.Empty();
        return true;
    }
    return out.Assign(f4memoPtr(f), static_cast<int32_t>(n));
}

// A memo has no fixed width, so nothing is cut to a column size as in CAXField4::SetString. The
// text is handed over without a length and therefore ends at its first zero byte.
bool CAXField4Memo::SetString(const char* text) {
    FIELD4* f = Raw();
    MarkModified();
    return f4memoAssign(f, text ? text : "") == 0;
}

// Passes the length along, so zero bytes inside the data are stored too. This is the writing side
// of GetBytes.
bool CAXField4Memo::SetBytes(uint32_t length, const void* bytes) {
    FIELD4* f = Raw();
    MarkModified();
    return f4memoAssignN(f, static_cast<const char*>(bytes), length) == 0;
}

// ---------------------------------------------------------------- definition and life

CCbDbTblGeneric::CCbDbTblGeneric() = default;

// CloseTable returns at once when the table is not open, so the columns are unbound separately.
// Afterwards their m_table is null, and column members destroyed after this body no longer call
// ForgetField on a table that is going away.
CCbDbTblGeneric::~CCbDbTblGeneric() {
    CloseTable();
    UnbindFields();
}

// The default refuses. InsertWith then reports that the record values could not be written and
// does not append the row it had started.
bool CCbDbTblGeneric::WriteRecordFieldsWithOwner(CItemWithDBRecordId*, int32_t, int32_t) {
    return false;
}

bool CCbDbTblGeneric::WriteRecordFields(CItemWithDBRecordId*, int32_t) {
    return false;
}

// True means there is nothing further to prepare. FinishOpening treats false as a failed open and
// closes the files again.
bool CCbDbTblGeneric::InitNextAvailableValues() {
    return true;
}

// Does nothing by default: the reader that found the fault still returns its neutral value, and
// only a table that overrides this learns of it. The same holds for OnUnreadableCell.
void CCbDbTblGeneric::OnUnreadableMemo(const char*, const char*) {}

void CCbDbTblGeneric::OnUnreadableCell(const char*, const char*) {}

// Keeps the pointers to the connection, the fields and the tags without copying what they point
// at, so all three must outlive the definition. A second definition is refused until
// ResetTableDefinition has run.
bool CCbDbTblGeneric::SetTableDefinition(CCbDbConnection* connection, const char* name,
                                         const FIELD4INFO* fields, const TAG4INFO* tags) {
    if (m_defined) return false;
    m_open = false;
    m_connection = connection;
    m_name.Assign(name);
    m_fields = fields;
    m_tags = tags;
    m_defined = true;
    return true;
}

void CCbDbTblGeneric::ResetTableDefinition() {
    if (!m_defined) return;
    // Must come before the connection is dropped, because CloseFiles needs it to decide whether
    // the handles may still be closed.
    CloseTable();
    m_defined = false;
    m_open = false;
    m_connection = nullptr;
    m_name.Empty();
    m_fields = nullptr;
    m_tags = nullptr;
}

// Cuts the link on both sides: the columns forget the table and the list forgets the columns. The
// record id tag goes too, as it belongs to the files about to be closed and would dangle after
// them.
void CCbDbTblGeneric::UnbindFields() {
    for (CAXField4* f : m_boundFields) {
        f->m_bound = false;
        f->m_field = nullptr;
        f->m_table = nullptr;
    }
    m_boundFields.clear();
    m_tagRecordId = nullptr;
}

// Goes through the whole list instead of stopping at the first match, because binding a column
// again to the same table adds a second entry for it.
void CCbDbTblGeneric::ForgetField(CAXField4* field) {
    for (auto it = m_boundFields.begin(); it != m_boundFields.end();) {
        it = *it == field ? m_boundFields.erase(it) : it + 1;
    }
}

// Closes whatever is open and forgets the handles, also halfway through a failed open. The
// connection's close count is compared with the one noted at opening: if it differs, the handles
// are dropped without an engine call. False means only that closing the data file failed.
bool CCbDbTblGeneric::CloseFiles() {
    // Comes first because the columns hold pointers into the data file that is closed below.
    UnbindFields();
    // Handles opened before the connection was closed went with its context.
    bool alive = m_connection != nullptr && m_connection->GetCloseCount() == m_openedUnderClose;
    bool written = true;
    if (alive) {
        // The index is rebuilt from the rows when it was not finished; the rows count.
        if (m_index != nullptr) i4close(m_index);
        if (m_data != nullptr) {
            CODE4* context = m_connection->GetContext();
            // Whatever error is read after a failed close must come from the close itself, not
            // from an earlier call.
            error4set(context, 0);
            if (d4close(m_data) != 0) {
                written = false;
                // An earlier failure that is being reported keeps its text.
                m_connection->NoteSystemError(error4errno(context));
                if (m_errorText.IsEmpty()) {
                    m_errorText.Assign(error4text(context));
                    m_errorCode = error4code(context);
                    m_systemError = error4errno(context);
                }
            }
        }
    }
    // The handles are dropped even when the close failed, so no later call can close them a second
    // time.
    m_index = nullptr;
    m_data = nullptr;
    return written;
}

bool CCbDbTblGeneric::CloseTable() {
    if (!m_open) return true;
    m_open = false;
    // CloseFiles records its own failure only when no error text is present, so an old text must
    // be removed here for a failed close to be seen. The failure paths of OpenTable rely on the
    // opposite and call SetError before CloseFiles.
    ClearError();
    return CloseFiles();
}

void CCbDbTblGeneric::ClearError() {
    m_errorText.Empty();
    m_errorCode = 0;
    m_systemError = 0;
}

// Replaces the text but leaves m_errorCode and m_systemError alone, so callers may set the codes
// before or after it.
void CCbDbTblGeneric::SetError(const char* text, const CAXString* path) {
    m_errorText.Assign(text);
    if (path != nullptr) m_errorText += *path;
}

// Gives null, not an empty string, when there is no name, and GetErrorText does the same for its
// text. Callers have to test before using the result.
const char* CCbDbTblGeneric::GetTableName() const {
    return m_name.IsEmpty() ? nullptr : m_name.GetCString();
}

const char* CCbDbTblGeneric::GetErrorText() const {
    return m_errorText.IsEmpty() ? nullptr : m_errorText.GetCString();
}

namespace {

bool Exists(const CAXString& path) {
    return CheckFileAccess(path.GetCString(), 0, nullptr);
}

// The engine's last reason without the file name it starts with (the data
// file's path or name), which the caller's text names whole.
std::string EngineReason(CODE4* context, const std::string& dataPath) {
    std::string why = error4text(context);
    // When the path has no slash, find_last_of returns npos; adding 1 wraps it to 0, and the whole
    // path is taken as the name.
    const std::string name = dataPath.substr(dataPath.find_last_of('/') + 1);
    // Only one prefix is removed, the full path being tried first. With the path "/data/A.DBF",
    // both "/data/A.DBF: no memory" and "A.DBF: no memory" become "no memory".
    for (const std::string& named : {dataPath + ": ", name + ": "}) {
        if (why.compare(0, named.size(), named) == 0) {
            why.erase(0, named.size());
            break;
        }
    }
    return why;
}

// The path of an existing table file: older folders may name it in other letter
// case ("filter.fpt" for "FILTER.FPT"), which the engine finds as well.
void FindExisting(CAXString* path) {
    const std::string found = ax::platform::ExistingPathIgnoringCase(path->GetCString());
    if (found != path->GetCString()) path->Assign(found.c_str());
}

}  // namespace

// Checks the files before the engine touches them, so that each cause gets its own message, then
// opens the data file and the index. m_open becomes true only at the end of FinishOpening; each
// earlier failure leaves the table closed with an error text, and OpenTable may be tried again.
bool CCbDbTblGeneric::OpenTable(int32_t accessMode) {
    try {
        ClearError();
        if (!m_defined) {
            SetError("Unable to open table because CCbDbTblGeneric object was not initialized.");
            return false;
        }
        if (m_open) {
            SetError("Unable to open table because the table is already open.");
            return false;
        }
        bool readOnly = m_connection->IsReadOnly();
        CAXString dataPath;
        m_connection->GetDataFilePath(&dataPath, m_name.GetCString());
        FindExisting(&dataPath);
        if (!Exists(dataPath)) {
            SetError("Unable to find the data file ", &dataPath);
            return false;
        }
        if (readOnly && !CheckFileAccess(dataPath.GetCString(), 'r', nullptr)) {
            SetError("Lacking proper 'read' permission to open the data file ", &dataPath);
            return false;
        }
        if (!readOnly && !CheckFileAccess(dataPath.GetCString(), 'w', nullptr)) {
            SetError("Lacking proper 'write' permission to open the data file ", &dataPath);
            return false;
        }
        if (!m_connection->OpenDataFile(m_data, dataPath.GetCString(), accessMode)) {
            // The code and the reason are taken before anything else can change the engine's last
            // error.
            m_errorCode = m_connection->GetErrorCode();
            // The engine's reason says what is wrong, and whether with the memo file.
            const std::string why = EngineReason(m_connection->GetContext(), dataPath.GetCString());
            CAXString memoPath;
            BuildMemoFilePath(&memoPath, m_connection->GetFolder(), m_name.GetCString());
            FindExisting(&memoPath);
            const bool memo = HasMemoFile() && why.find("memo file") != std::string::npos;
            // The data file was seen above and is looked for once more here. If it is still there,
            // the file that was not found must be the memo file.
            if (m_errorCode == kErrFileNotFound && HasMemoFile() && Exists(dataPath)) {
                // The engine reports a missing memo file like a missing data file.
                SetError("Unable to find the memo file ", &memoPath);
            } else if (m_errorCode == kErrFileNotFound) {
                SetError("Unable to find the data file ", &dataPath);
            } else {
                SetError(memo ? "Unable to open the memo file " : "Unable to open the data file ",
                         memo ? &memoPath : &dataPath);
                if (!why.empty()) {
                    m_errorText += ": ";
                    m_errorText += why.c_str();
                }
            }
            // A failed open may still have left a handle. It is closed here directly, because
            // m_openedUnderClose is not yet set for this open and CloseFiles depends on it.
            if (m_data != nullptr) d4close(m_data);
            m_data = nullptr;
            return false;
        }
        // Noted as soon as the data file is open. Every CloseFiles from here on compares it with
        // the connection's current count.
        m_openedUnderClose = m_connection->GetCloseCount();
        if (readOnly) {
            if (!BuildDeclaredTags()) {
                CloseFiles();
                return false;
            }
            return FinishOpening();
        }
        CAXString indexPath;
        m_connection->GetIndexFilePath(&indexPath, m_name.GetCString());
        FindExisting(&indexPath);
        // Holds the first obstacle found with the index file. All of them leave through the one
        // exit below, which sets the text before CloseFiles so that the close cannot replace it.
        const char* failure = nullptr;
        if (!Exists(indexPath)) {
            failure = "Unable to find the index file ";
        } else if (readOnly && !CheckFileAccess(indexPath.GetCString(), 'r', nullptr)) {
            failure = "Lacking proper 'read' permission to open the index file ";
        } else if (!readOnly && !CheckFileAccess(indexPath.GetCString(), 'w', nullptr)) {
            failure = "Lacking proper 'write' permission to open the index file ";
        }
        if (failure == nullptr) {
            m_index = i4open(m_data, indexPath.GetCString());
            if (m_index == nullptr) {
                m_errorCode = m_connection->GetErrorCode();
                failure = m_errorCode == kErrFileNotFound ? "Unable to find the index file "
                                                          : "Unable to open the index file ";
            }
        }
        if (failure != nullptr) {
            SetError(failure, &indexPath);
            CloseFiles();
            return false;
        }
        return FinishOpening();
    } catch (...) {
        SetError("An unknown error occurred in CCbDbTblGeneric::OpenTable");
        CloseFiles();
        return false;
    }
}

// A read-only table leaves its folder's index file alone (another program's,
// in the old formats): the declared tags are built from the rows apart. A tag
// whose key column the file lacks is left out, so that the binding reports the
// missing column as it reports any other.
bool CCbDbTblGeneric::BuildDeclaredTags() {
    std::vector<TAG4INFO> tags;
    // The expression is looked up as a column name, so only tags keyed on a single existing column
    // are kept. The declared list ends at an entry with a null name.
    for (const TAG4INFO* tag = m_tags; tag != nullptr && tag->name != nullptr; ++tag)
        if (tag->expression != nullptr && d4field(m_data, tag->expression) != nullptr) tags.push_back(*tag);
    // The copied list needs the same closing entry as the declared one; without it i4build would
    // read past the end of the vector.
    tags.push_back({nullptr, nullptr, nullptr, 0, 0});
    m_index = i4build(m_data, tags.data());
    if (m_index != nullptr) return true;
    m_errorCode = m_connection->GetErrorCode();
    // The tags are built in scratch space, which may be full.
    const int systemError = error4errno(m_connection->GetContext());
    // The system error is saved before the calls that follow and put into m_systemError at the
    // end. The connection is told as well, so it can remember a full disk.
    m_connection->NoteSystemError(systemError);
    CAXString dataPath(d4fileName(m_data));
    SetError("Unable to build the index of the data file ", &dataPath);
    if (const char* why = error4text(m_connection->GetContext()); why != nullptr && *why != '\0') {
        m_errorText += " (";
        m_errorText += why;
        m_errorText += ")";
    }
    m_systemError = systemError;
    return false;
}

// The common end of an open and a create: bind the columns and tags and find the
// next ids; the files are closed again when any of it fails.
bool CCbDbTblGeneric::FinishOpening() {
    // The order matters: the search for the next id uses the tag and column that
    // InitAllFieldsAndTags binds. m_open is set last, so a failure in any step leaves a table that
    // counts as closed.
    if (!InitAllFieldsAndTags()) {
        m_errorCode = m_connection->GetErrorCode();
        SetError("An error occurred initializing the field and tag objects.");
    } else if (!InitNextAvailableRecordId()) {
        SetError("Unable to initialize the next available record ID.");
    } else if (!InitNextAvailableValues()) {
        SetError("Unable to initialize the next available values.");
    } else {
        m_open = true;
        return true;
    }
    CloseFiles();
    return false;
}

// Makes the data file and then the index from the declared fields and tags, and ends like an open.
// Unlike OpenTable it insists on a tag list, since the index file is built from it.
bool CCbDbTblGeneric::CreateTable() {
    try {
        ClearError();
        if (!m_defined) {
            SetError("Unable to create table because CCbDbTblGeneric object was not initialized.");
            return false;
        }
        if (m_open) {
            SetError("Unable to create table because the table is already open.");
            return false;
        }
        if (m_tags == nullptr) {
            SetError("No tag information was specified.");
            return false;
        }
        CODE4* context = m_connection->GetContext();
        CAXString dataPath;
        m_connection->GetDataFilePath(&dataPath, m_name.GetCString());
        // Success is judged below by the context's error code, so an error left from earlier work
        // would make a good create look failed.
        error4set(context, 0);
        // No tags are passed here. The index is made separately by i4create, at the path the
        // connection gives for it.
        m_data = d4create(context, dataPath.GetCString(), m_fields, nullptr);
        // A file that cannot be made or written says why (a full disk is
        // remembered by the connection).
        auto failed = [&](const char* text, const CAXString& path) {
            // The codes are copied before the reason is fetched and the text is put together, and
            // before the caller closes the files, which could overwrite them.
            m_errorCode = context->errorCode;
            m_systemError = error4errno(context);
            m_connection->NoteSystemError(m_systemError);
            SetError(text, &path);
            if (const std::string why = EngineReason(context, dataPath.GetCString()); !why.empty()) {
                m_errorText += ": ";
                m_errorText += why.c_str();
            }
        };
        if (context->errorCode != 0 || m_data == nullptr) {
            failed(m_data == nullptr && context->errorCode == 0
                       ? "Unable to create the data file (possibly a file descriptor error) "
                       : "Unable to create the data file ",
                   dataPath);
            // The engine may return a handle together with an error. It is closed here because
            // CloseFiles relies on the close count noted only after this point.
            if (m_data != nullptr) d4close(m_data);
            m_data = nullptr;
            return false;
        }
        m_openedUnderClose = m_connection->GetCloseCount();
        CAXString indexPath;
        m_connection->GetIndexFilePath(&indexPath, m_name.GetCString());
        m_index = i4create(m_data, indexPath.GetCString(), m_tags);
        if (m_index == nullptr) {
            failed("Unable to create the index file ", indexPath);
            CloseFiles();
            return false;
        }
        return FinishOpening();
    } catch (...) {
        SetError("An unknown error occurred in CCbDbTblGeneric::CreateTable");
        CloseFiles();
        return false;
    }
}

// Removes the rows marked as deleted and then the unused space of the memo file. It works on
// handles of its own and requires the table to be closed, so m_data, m_index and the bound columns
// are not touched.
bool CCbDbTblGeneric::PackDatabaseTable() {
    DATA4* data = nullptr;
    INDEX4* index = nullptr;
    auto closeBoth = [&]() {
        // The index is closed before the data file it belongs to. Both pointers are then cleared,
        // so a second call, as from the catch block, does nothing.
        if (index != nullptr) i4close(index);
        if (data != nullptr) d4close(data);
        index = nullptr;
        data = nullptr;
    };
    try {
        ClearError();
        if (m_open) {
            SetError("The table is already open.");
            return false;
        }
        if (!m_defined) {
            SetError("Unable to open table because CCbDbTblGeneric object was not initialized.");
            return false;
        }
        CAXString dataPath, indexPath;
        m_connection->GetDataFilePath(&dataPath, m_name.GetCString());
        m_connection->GetIndexFilePath(&indexPath, m_name.GetCString());
        FindExisting(&dataPath);
        FindExisting(&indexPath);
        if (!Exists(dataPath)) {
            SetError("Unable to find the data file ", &dataPath);
            return false;
        }
        if (!Exists(indexPath)) {
            SetError("Unable to find the index file ", &indexPath);
            return false;
        }
        if (!CheckFileAccess(dataPath.GetCString(), 'w', nullptr)) {
            SetError("Lacking proper 'write' permission to open the data file ", &dataPath);
            return false;
        }
        if (!CheckFileAccess(indexPath.GetCString(), 'w', nullptr)) {
            SetError("Lacking proper 'write' permission to open the index file ", &indexPath);
            return false;
        }
        CODE4* context = m_connection->GetContext();
        bool ok = false;
        // The file is opened with other writers shut out, since packing moves rows and a writer
        // elsewhere would be working with record numbers that no longer hold.
        if (!m_connection->OpenDataFile(data, dataPath.GetCString(), kDbAccessDenyWrite)) {
            // Held by another program, or damaged: the engine's reason tells which.
            SetError(context->errorCode == ax::platform::xbase::kErrInUse
                         ? "Unable to open the data file with an exclusive lock"
                         : "Unable to open the data file ",
                     context->errorCode == ax::platform::xbase::kErrInUse ? nullptr : &dataPath);
            const std::string why = EngineReason(context, dataPath.GetCString());
            if (!why.empty()) {
                m_errorText += ": ";
                m_errorText += why.c_str();
            } else if (context->errorCode == ax::platform::xbase::kErrInUse) {
                m_errorText += ".";
            }
        } else if ((index = i4open(data, indexPath.GetCString())) == nullptr) {
            SetError("Unable to open the index file ", &indexPath);
            const std::string why = EngineReason(context, indexPath.GetCString());
            if (!why.empty()) {
                m_errorText += ": ";
                m_errorText += why.c_str();
            }
        } else if (d4pack(data) != 0) {
            SetError("Unable to compress the data file.");
        } else if (d4memoCompress(data) != 0) {
            SetError("Unable to compress the memo file.");
        } else {
            ok = true;
        }
        // Read before closeBoth, whose engine calls could change the code.
        if (!ok) m_errorCode = context->errorCode;
        closeBoth();
        return ok;
    } catch (...) {
        SetError("An unknown error occurred in CCbDbTblGeneric::PackDatabaseTable");
        closeBoth();
        return false;
    }
}

// Keeps a growing table near a given size. slack avoids a pack for every few rows: with most 1000
// and slack 100, 1100 rows are left alone, while 1101 rows lose the first 101. True also means
// there was nothing to do; a most of zero or less never deletes.
bool CCbDbTblGeneric::KeepNewestRows(long most, long slack) {
    if (m_data == nullptr || most <= 0) return true;
    const long rows = d4recCount(m_data);
    if (rows <= most + std::max(0L, slack)) return true;
    // Packing rewrites the file and is not done inside a transaction. The surplus rows stay until
    // a call outside of one.
    if (code4tranStatus(m_connection->GetContext()) != 0) return true;
    ClearError();
    // Rows are appended: the first ones in record order are the oldest.
    for (long row = 1; row <= rows - most; ++row) {
        if (d4go(m_data, row) != 0) break;
        if (!d4deleted(m_data) && d4delete(m_data) != 0) {
            SetError("Unable to delete the oldest rows.");
            return false;
        }
    }
    // Packing takes out every row marked as deleted, also among the newest, so fewer than most
    // rows may remain. Records are renumbered, and a record number noted earlier is no longer
    // valid.
    if (d4pack(m_data) != 0) {
        SetError("Unable to compress the data file.");
        m_errorCode = m_connection->GetContext()->errorCode;
        return false;
    }
    return true;
}

// A row marked as deleted keeps its keys in the index, so a new row with the same unique key could
// be refused. This packs the table when that can happen. The scan moves the current record, so
// callers must not count on their position afterwards.
bool CCbDbTblGeneric::DropDeletedRowsHoldingUniqueKeys() {
    if (m_data == nullptr) return true;
    if (code4tranStatus(m_connection->GetContext()) != 0) return true;
    bool uniqueKeys = false;
    for (int j = 1; j <= d4numTags(m_data) && !uniqueKeys; ++j) {
        TAG4* tag = d4tagJ(m_data, j);
        // The record id tag does not count, because GetNextAvailableRecordId copes with deleted
        // rows by recalling them under their id.
        uniqueKeys = tag != m_tagRecordId && t4unique(tag) != 0;
    }
    if (!uniqueKeys) return true;
    const long rows = d4recCount(m_data);
    bool deleted = false;
    // Stops at the first deleted row: one is enough to make the pack worthwhile, and with none the
    // costly rewrite is spared.
    for (long row = 1; row <= rows && !deleted; ++row) deleted = d4go(m_data, row) == 0 && d4deleted(m_data);
    if (!deleted) return true;
    if (int rc = d4pack(m_data); rc != 0) {
        m_errorCode = rc;
        SetError("Unable to compress the data file.");
        return false;
    }
    return true;
}

bool CCbDbTblGeneric::TableFilesExist() {
    if (!m_defined) return false;
    CAXString dataPath, indexPath;
    m_connection->GetDataFilePath(&dataPath, m_name.GetCString());
    m_connection->GetIndexFilePath(&indexPath, m_name.GetCString());
    FindExisting(&dataPath);
    FindExisting(&indexPath);
    // One of the two files is enough, so a table with only its index left over still counts as
    // present.
    return Exists(dataPath) || Exists(indexPath);
}

// Returns 0 both for a successful flush and when there was nothing to write; other values are the
// engine's code.
int32_t CCbDbTblGeneric::FlushTable() {
    if (!m_modified || m_data == nullptr) return 0;
    return d4flush(m_data);
}

// Walks the rows in the order of the selected tag and leaves out those marked as deleted, which
// d4recCount would include. The walk moves the current record, and an engine error ends it with
// the count so far.
int32_t CCbDbTblGeneric::CountRecords() {
    if (m_data == nullptr) return 0;
    int32_t count = 0;
    for (int r = d4top(m_data); r == 0 && !d4eof(m_data); r = d4skip(m_data, 1)) {
        if (!d4deleted(m_data)) ++count;
    }
    return count;
}

// ---------------------------------------------------------------- binding

bool CCbDbTblGeneric::BindField(CAXField4& field, const char* name) {
    // A column belongs to one table at a time. Its former table must drop it, or that table's next
    // UnbindFields would cut the new binding.
    if (field.m_table != nullptr && field.m_table != this) field.m_table->ForgetField(&field);
    field.m_field = m_data != nullptr ? d4field(m_data, name) : nullptr;
    field.m_bound = field.m_field != nullptr;
    field.m_table = field.m_bound ? this : nullptr;
    // Copied from the table at binding time, so a later change of m_checksCells reaches a column
    // only when it is bound again.
    field.m_checked = field.m_bound && m_checksCells;
    if (field.m_bound) m_boundFields.push_back(&field);
    return field.m_bound;
}

bool CCbDbTblGeneric::BindMemoFieldByName(CAXField4Memo& field, const char* name) {
    return BindField(field, name);
}

bool CCbDbTblGeneric::BindTag(TAG4*& tag, const char* name) {
    tag = m_data != nullptr ? d4tag(m_data, name) : nullptr;
    return tag != nullptr;
}

bool CCbDbTblGeneric::SelectTag(TAG4* tag) {
    if (tag == nullptr) return false;
    return d4tagSelect(m_data, tag) == 0;
}

// Binds the table's own columns through InitFieldsAndTags, then the two that every table must
// have: the tag tRecordId and the column idRecord. An exception counts as a failed binding.
bool CCbDbTblGeneric::InitAllFieldsAndTags() {
    bool ok = false;
    try {
        ok = InitFieldsAndTags();
    } catch (...) {
        ok = false;
    }
    if (!ok) return false;
    return BindTag(m_tagRecordId, "tRecordId") && BindField(m_idRecord, "idRecord");
}

// ---------------------------------------------------------------- ids

bool CCbDbTblGeneric::InitNextAvailableRecordId() {
    m_nextRecordId = 0xFFFFFFFFu;
    m_wrapped = false;
    if (!SelectTag(m_tagRecordId)) return false;
    // In the order of the record id tag the last row holds the highest id, so one step to the
    // bottom replaces a scan of all rows.
    int result = d4bottom(m_data);
    if (result == kEof) {
        m_nextRecordId = 1;
        return true;
    }
    if (result != 0) return false;
    try {
        // A highest id of 41 makes 42 the next one. The sum is unsigned: a stored -1 is
        // 4294967295, wraps to 0 and is moved to 1 below, because 0 is not a valid id.
        m_nextRecordId = static_cast<uint32_t>(m_idRecord.GetLong()) + 1u;
    } catch (...) {
        return false;
    }
    if (m_nextRecordId == 0) m_nextRecordId = 1;
    // The ids have reached their limit. From now on GetNextAvailableRecordId searches for a gap,
    // beginning at 1.
    if (m_nextRecordId > m_maxRecordId) {
        m_wrapped = true;
        m_nextRecordId = 1;
    }
    return true;
}

// Hands out ids by counting up and, once the limit is reached, by searching for one no live row
// uses. With recalled set to true, the current record is a formerly deleted row that already
// carries the id, and the caller must write into it instead of appending.
bool CCbDbTblGeneric::GetNextAvailableRecordId(int32_t& id, bool* recalled) {
    if (recalled != nullptr) *recalled = false;
    if (!m_wrapped && m_nextRecordId <= m_maxRecordId) {
        id = static_cast<int32_t>(m_nextRecordId++);
        return true;
    }
    m_wrapped = true;
    if (m_nextRecordId > m_maxRecordId || m_nextRecordId == 0) m_nextRecordId = 1;
    uint32_t candidate = m_nextRecordId;
    // Remembers where the search began; coming back to it means every id is taken. With a limit of
    // 5, a start at 4 and live rows 4, 5 and 1, the search tries 4, 5, 1 and then hands out 2.
    uint32_t start = candidate;
    id = -1;
    if (!SelectTag(m_tagRecordId)) {
        SetError("Error seeking for the next available record ID");
        return false;
    }
    for (;;) {
        int result = d4seekDouble(m_data, static_cast<double>(candidate));
        if (result == kFound && !d4deleted(m_data)) {
            candidate = candidate >= m_maxRecordId ? 1 : candidate + 1;
            if (candidate == start) {
                SetError("the maximum number of records have been reached for this database table.");
                return false;
            }
            continue;
        }
        // Live rows were passed over above, so this one is marked as deleted. Recalling it reuses
        // both the row and its key, where appending would put a second row under the same id.
        if (result == kFound) {
            id = static_cast<int32_t>(candidate);
            m_nextRecordId = candidate + 1;
            SetModified();
            d4recall(m_data);
            if (recalled != nullptr) *recalled = true;
            return true;
        }
        if (result == kAfter || result == kEof || result == kNoEntry) {
            id = static_cast<int32_t>(candidate);
            // May step past the limit; the next call brings it back to 1 before it searches.
            m_nextRecordId = candidate + 1;
            return true;
        }
        SetError("Error seeking for the next available record ID");
        return false;
    }
}

// The return value tells whether the search itself worked, and found whether there is a row: true
// with found false means no such record. On success the row found is the current record, which the
// write and delete methods depend on.
bool CCbDbTblGeneric::SeekRecordId(TAG4* tag, int32_t key, bool& found) {
    found = false;
    if (!SelectTag(tag)) return false;
    int result = d4seekDouble(m_data, static_cast<double>(key));
    if (result == kAfter || result == kEof || result == kNoEntry) return true;
    if (result != kFound) return false;
    if (!d4deleted(m_data) && !SkipsFoundRow()) {
        found = true;
        return true;
    }
    // A first match that is deleted or skipped does not end the search, since a later row may hold
    // the same key.
    return SeekNextRecordId(key, found);
}

// Goes on from the current match to the next live row with the same key. The tag must still be
// selected and the position unchanged since the last seek; SeekRecordId sets up both.
bool CCbDbTblGeneric::SeekNextRecordId(int32_t key, bool& found) {
    found = false;
    for (bool first = true;; first = false) {
        int result = d4seekNextDouble(m_data, static_cast<double>(key));
        if (result == kFound) {
            if (d4deleted(m_data) || SkipsFoundRow()) continue;
            found = true;
            return true;
        }
        if (result == kAfter || result == kEof || result == kNoEntry) return true;
        // An unexpected engine code is a failure only on the very first step. Once a match has
        // been passed over, it ends the search as "no further row".
        return !first;
    }
}

// ---------------------------------------------------------------- rows

bool CCbDbTblGeneric::StartRowWithId(int32_t id) {
    SetModified();
    if (d4appendStart(m_data, 0) != 0) {
        SetError("AppendStart command failed");
        return false;
    }
    // The buffer may still hold an earlier row's values. Blanking it keeps them out of columns
    // that the writer leaves alone.
    d4blank(m_data);
    if (!m_idRecord.SetLong(id)) {
        SetError("Writing the record ID failed");
        return false;
    }
    return true;
}

bool CCbDbTblGeneric::FinishAppend() {
    if (d4append(m_data) != 0) {
        SetError("Append command failed");
        return false;
    }
    return true;
}

// The common course of both inserts: check the id, start the row, let write fill the columns,
// append. The counter moves past a given id: with 10 as the next id, inserting 25 makes it 26.
template <class WriteFields>
bool CCbDbTblGeneric::InsertWith(CItemWithDBRecordId* record, int32_t id, const char* place,
                                 WriteFields write) {
    try {
        if (record == nullptr) {
            SetError("No object information was specified.");
            return false;
        }
        if (id == -1) {
            SetError("an invalid record ID for an insert call");
            return false;
        }
        if (id == 0) {
            SetError("the Record ID is below the minimum allowed value");
            return false;
        }
        // Compared as unsigned, so a negative id counts as a large one: -5 is 4294967291.
        if (static_cast<uint32_t>(id) > kMaxRecordId) {
            SetError("the Record ID has exceeded the maximum value");
            return false;
        }
        if (!StartRowWithId(id)) return false;
        // A failed write returns before FinishAppend, so the half-filled row is never appended.
        if (!write()) {
            SetError("Writing the record values failed");
            return false;
        }
        if (!FinishAppend()) return false;
        // A row stored under a given id must not be handed out again by the counter.
        if (!m_wrapped && static_cast<uint32_t>(id) >= m_nextRecordId)
            m_nextRecordId = static_cast<uint32_t>(id) + 1;
        return true;
    } catch (...) {
        SetError(place);
        return false;
    }
}

bool CCbDbTblGeneric::InsertRecordInDatabase(CItemWithDBRecordId* record, int32_t id, int32_t extra) {
    return InsertWith(record, id, "An unknown error occurred in CCbDbTblGeneric::InsertRecordInDatabase",
                      [&] { return WriteRecordFields(record, extra); });
}

bool CCbDbTblGeneric::InsertRecordInDatabase_WithOwner(CItemWithDBRecordId* record, int32_t id,
                                                       int32_t ownerId, int32_t ownerKind) {
    return InsertWith(record, id, "An unknown error occurred in CCbDbTblGeneric::InsertRecordInDatabase",
                      [&] { return WriteRecordFieldsWithOwner(record, ownerId, ownerKind); });
}

// Chooses between changing a row and adding one. A record with id -1 gets the next id; one with an
// id is looked up and changed in place, or inserted under that id if the table allows it. write
// receives the id and whether the current record is already the row to fill.
template <class WriteFields>
bool CCbDbTblGeneric::WriteWith(CItemWithDBRecordId* record, int32_t* idOut, WriteFields write) {
    bool ok = false;
    int32_t id = -1;
    try {
        SetModified();
        if (record == nullptr) {
            SetError("No object information was specified.");
        } else if (record->GetRecordId() == -1) {
            bool recalled = false;
            if (GetNextAvailableRecordId(id, &recalled)) {
                // A recalled row already exists with this id, so it is filled in place; a fresh id
                // needs an insert.
                ok = recalled ? write(id, true) : write(id, false);
            }
        } else {
            id = record->GetRecordId();
            bool found = false;
            if (!SeekRecordId(m_tagRecordId, id, found)) {
                SetError("Error seeking for the record ID");
            } else if (!found && m_insertsMissingIds) {
                ok = write(id, false);
            } else if (!found) {
                SetError("Unable to find the record in the database");
            } else {
                ok = write(id, true);
            }
        }
    } catch (...) {
        SetError("An unknown error occurred in CCbDbTblGeneric::WriteRecordToDatabase");
        ok = false;
    }
    // idOut carries the id of the stored row, or -1 after any failure. This method does not put a
    // new id into the record, so the caller has to take it from here.
    if (idOut != nullptr) *idOut = ok ? id : -1;
    return ok;
}

bool CCbDbTblGeneric::WriteRecordToDatabase(CItemWithDBRecordId* record, int32_t* idOut, int32_t extra) {
    return WriteWith(record, idOut, [&](int32_t id, bool inPlace) {
        return inPlace ? WriteRecordFields(record, extra) : InsertRecordInDatabase(record, id, extra);
    });
}

bool CCbDbTblGeneric::WriteRecordToDatabase_WithOwner(CItemWithDBRecordId* record, int32_t* idOut,
                                                      int32_t ownerId, int32_t ownerKind) {
    return WriteWith(record, idOut, [&](int32_t id, bool inPlace) {
        return inPlace ? WriteRecordFieldsWithOwner(record, ownerId, ownerKind)
                       : InsertRecordInDatabase_WithOwner(record, id, ownerId, ownerKind);
    });
}

// The seek makes the row the current record, which DeleteCurrentRecord then acts on.
bool CCbDbTblGeneric::DeleteRecordFromDatabase(int32_t id) {
    try {
        if (id == -1) {
            SetError("Record ID was invalid.");
            return false;
        }
        bool found = false;
        if (!SeekRecordId(m_tagRecordId, id, found)) {
            SetError("Error seeking for the record ID");
            return false;
        }
        if (!found) {
            SetError("Unable to find the record in the database");
            return false;
        }
        return DeleteCurrentRecord();
    } catch (...) {
        SetError("An unknown error occurred in CCbDbTblGeneric::DeleteRecordFromDatabase");
        return false;
    }
}

// Spares the seek when the caller already stands on the row, for example during a walk. The id is
// compared first, so a moved position deletes nothing; a mismatch returns false without setting an
// error text.
bool CCbDbTblGeneric::DeleteCurrentRecordIfId(int32_t id) {
    try {
        if (m_data == nullptr || d4eof(m_data) || m_idRecord.GetLong() != id) return false;
        return DeleteCurrentRecord();
    } catch (...) {
        return false;
    }
}

// Marks the row, writes the mark to the disk and, if unique keys need it, packs the table. False
// can therefore also mean that the row was marked but a later step failed. A pack renumbers the
// rows, so the position must not be used afterwards.
bool CCbDbTblGeneric::DeleteCurrentRecord() {
    if (m_data == nullptr || d4eof(m_data)) return false;
    SetModified();
    if (int rc = d4delete(m_data); rc != 0) {
        m_errorCode = rc;
        SetError("Delete command failed");
        return false;
    }
    return MakeDurable() && DropDeletedRowsHoldingUniqueKeys();
}

// Flushes after a change, except inside a transaction, where the outcome is settled when the
// transaction ends. Unlike FlushTable it does not consult m_modified.
bool CCbDbTblGeneric::MakeDurable() {
    if (m_data == nullptr) return false;
    if (m_connection != nullptr && m_connection->IsTransactionActive()) return true;
    if (int rc = d4flush(m_data); rc != 0) {
        m_errorCode = rc;
        SetError("Writing the change to the disk failed");
        return false;
    }
    return true;
}

// Starts a walk in the order of tag, and NextLiveRow continues it. Between the two calls nothing
// may select another tag or move the record. False means either the end or an engine error.
bool CCbDbTblGeneric::FirstLiveRow(TAG4* tag) {
    if (m_data == nullptr) return false;
    d4tagSelect(m_data, tag);
    if (d4top(m_data) != 0) return false;
    while (!d4eof(m_data)) {
        if (!d4deleted(m_data)) return true;
        if (d4skip(m_data, 1) != 0) return false;
    }
    return false;
}

// Moves before it tests, so the current row is never returned twice. It relies on the tag
// FirstLiveRow selected.
bool CCbDbTblGeneric::NextLiveRow() {
    if (m_data == nullptr) return false;
    for (;;) {
        if (d4skip(m_data, 1) != 0 || d4eof(m_data)) return false;
        if (!d4deleted(m_data)) return true;
    }
}

// ---------------------------------------------------------------- id lists

CAdvDynamicArray* CCbDbTblGeneric::ParseIdList(const char* text, CAdvDynamicArray* array) {
    // Appends to what the array already holds. Only blanks separate ids, and a null text leaves
    // the array as it is.
    if (text == nullptr || array == nullptr) return array;
    const char* p = text;
    for (;;) {
        while (*p == ' ') ++p;
        if (*p == '\0') break;
        // Ids are written as unsigned 32-bit decimals; reading keeps their bits.
        long long value = std::strtoll(p, nullptr, 10);
        // strtoll returns 0 for a word that is no number, so a zero counts only when the text has
        // a digit 0 there: "12 abc 0" gives 12 and 0. "4294967295" is stored as -1, the same 32
        // bits.
        if (value != 0 || *p == '0') array->AppendValue(static_cast<int32_t>(static_cast<uint32_t>(value)));
        while (*p != ' ' && *p != '\0') ++p;
    }
    return array;
}

// The caller owns the returned array and must delete it. A null or empty text gives an empty
// array, not null.
CAdvDynamicArray* CCbDbTblGeneric::ParseIdListIntoNewArray(const char* text) {
    auto* array = new CAdvDynamicArray(4);
    ParseIdList(text, array);
    return array;
}

// The reverse of ParseIdList: items count from 1, and each is written as unsigned, so -1 becomes
// "4294967295". Items that cannot be fetched are left out without a doubled blank.
void CCbDbTblGeneric::IdListToText(const CAdvDynamicArray* array, CAXString& out) {
    out.Empty();
    if (array == nullptr) return;
    for (int32_t i = 1; i <= array->GetCount(); ++i) {
        int32_t value = 0;
        if (!array->GetItemAt(i, &value)) continue;
        if (!out.IsEmpty()) out += " ";
        out.AppendUInt(static_cast<uint32_t>(value));
    }
}

// ---------------------------------------------------------------- date-time columns

void CCbDbTblGeneric::GetFieldDateTime(CAXField4& field, CNVBaseDateTime* out) {
    if (out != nullptr) field.GetDateTime(*out);
}

void CCbDbTblGeneric::GetFieldDate(CAXField4& field, CNVDate& out) {
    // The day of the date-time that GetDateTime reads.
    field.GetDate(out);
}

bool CCbDbTblGeneric::SetFieldDateTime(CAXField4& field, const CNVBaseDateTime& value) {
    return field.SetDateTime(value);
}

// ---------------------------------------------------------------- row sorter

CCbDbListSorter::~CCbDbListSorter() {
    // The sorter owns the items that Add allocated, and positions run from 1 to the count.
    for (int32_t i = 1; i <= GetCount(); ++i) delete static_cast<CCbDbListSortItem*>(ItemAt(i));
}

// Returns the position the item took, or 0 when it was not inserted. In that case nothing else
// holds the new item, so it is deleted here.
int32_t CCbDbListSorter::Add(void* object, uint32_t key, int32_t value) {
    auto* item = new CCbDbListSortItem(object, key, value);
    int32_t index = InsertSorted(item);
    if (index == 0) delete item;
    return index;
}

CCbDbListSortItem* CCbDbListSorter::GetAt(int32_t index) const {
    return static_cast<CCbDbListSortItem*>(ItemAt(index));
}

int32_t CCbDbListSorter::CompareItems(const void* a, const void* b) const {
    // The keys are compared as unsigned and not subtracted: the difference of 1 and 4000000000
    // does not fit an int32_t and would come out with the wrong sign.
    uint32_t ka = static_cast<const CCbDbListSortItem*>(a)->m_key;
    uint32_t kb = static_cast<const CCbDbListSortItem*>(b)->m_key;
    return ka < kb ? -1 : (ka > kb ? 1 : 0);
}
