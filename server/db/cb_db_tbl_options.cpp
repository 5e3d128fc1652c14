/*
 * Keeps settings in a CodeBase table, one row for each option number. The typed setters turn their
 * value into text and end in SetOption; the getters bring it back, with the caller's default as
 * fallback. Both directions go through FindOption, which positions the table, so the field members
 * then work on the row it found. The project table adds no storage logic: AX_PROJECT_OPTIONS is
 * expanded here four times, to build the accessors, write the creation values, save a whole
 * options object and load one. The table must be open first; otherwise setters return false and
 * getters give defaults.
 */
#include "server/db/cb_db_tbl_options.h"

#include <memory>

#include "foundation/values/ax_utils.h"
#include "model/project_options.h"
#include "server/db/cb_db_connection.h"
#include "server/db/db_log.h"

namespace {

// The widths of OptDesc and OptValue must stay equal to kNameWidth (32) and kValueWidth (255),
// because SetScrambledOption tests against the constant, not the column. The null entry ends the
// list.
const FIELD4INFO kOptionFields[] = {
    {"idRecord", 'N', 10, 0, 0},
    {"OptDesc", 'C', 32, 0, 0},
    {"OptValue", 'C', 255, 0, 0},
    {nullptr, 0, 0, 0, 0},
};

// The unique tag on idRecord backs the rule of one row per option number.
const TAG4INFO kOptionTags[] = {
    {"tRecordId", "idRecord", nullptr, kTagUnique, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

void LogError(const char* text) {
    DbLogMessage(kLogError, text, 0, nullptr, nullptr);
}

}  // namespace

bool CCbDbTblOptionsGeneric::InitTableDefinition(CCbDbConnection* connection, const char* tableName) {
    return SetTableDefinition(connection, tableName, kOptionFields, kOptionTags);
}

// Both binds run before the results are combined, so a failure of the first does not skip the
// second.
bool CCbDbTblOptionsGeneric::InitFieldsAndTags() {
    bool desc = BindField(m_optDesc, "OptDesc");
    bool value = BindField(m_optValue, "OptValue");
    return desc && value;
}

// The return value and found answer different questions: false means the table could not be
// searched, while a missing row is true with found false. Callers must test both before they touch
// a field. forWriting only selects the log text.
bool CCbDbTblOptionsGeneric::FindOption(int32_t number, bool& found, bool forWriting) {
    // Cleared first so that found is defined on the early returns too.
    found = false;
    if (!IsOpen()) {
        LogError(forWriting ? "Could not set option value because table was not open."
                            : "Could not get option value because table was not open.");
        return false;
    }
    if (!SeekRecordId(m_tagRecordId, number, found)) {
        LogError(forWriting ? "Could not set option value because seek failed."
                            : "Could not get option value because seek failed.");
        return false;
    }
    return true;
}

// Updates or appends depending on the seek. For an existing row only the value changes, so a new
// name passed for a known number is not stored.
bool CCbDbTblOptionsGeneric::SetOption(int32_t number, const char* value, const char* name) {
    try {
        bool found = false;
        if (!FindOption(number, found, true)) return false;
        if (found) return m_optValue.SetString(value);
        SetModified();
        // The 0 tells CodeBase not to carry memo entries over from the current record.
        if (d4appendStart(GetDataHandle(), 0) != 0) {
            LogError("Could not set option value because AppendStart failed.");
            return false;
        }
        // d4appendStart leaves the old contents in the record buffer, so it is blanked before the
        // three fields are filled; otherwise data of another row could end up in the new one.
        d4blank(GetDataHandle());
        m_idRecord.SetLong(number);
        m_optValue.SetString(value);
        m_optDesc.SetString(name);
        // Any nonzero result counts as failure, which includes CodeBase's positive codes such as
        // the one for a duplicate unique key.
        if (d4append(GetDataHandle()) != 0) {
            LogError("Could not set option value because Append failed.");
            return false;
        }
        return true;
    } catch (...) {
        // No exception leaves this method; callers see only false, and the log has the reason.
        DbLogUnexpectedError(kLogError, "CCbDbTblOptionsGeneric::SetOption", 0, nullptr, nullptr);
        return false;
    }
}

// The letter written here must be one that GetBoolOption accepts as true or false.
bool CCbDbTblOptionsGeneric::SetBoolOption(int32_t number, bool value, const char* name) {
    return SetOption(number, value ? "Y" : "N", name);
}

bool CCbDbTblOptionsGeneric::SetIntOption(int32_t number, int32_t value, const char* name) {
    CAXString text;
    text.SetInt(value);
    return SetOption(number, text.GetCString(), name);
}

// The scrambled text is stored like any other value, so it can only be read through
// GetUnscrambledOption with the same key. The width test stands here because SetOption has none:
// 255 characters pass, 256 are refused and the old row stays as it was.
bool CCbDbTblOptionsGeneric::SetScrambledOption(int32_t number, const char* text, const char* name,
                                                int32_t minLength, int32_t key) {
    CAXString scrambled;
    ScrambleText(text ? text : "", scrambled, minLength, key);
    // A cut scrambled text could never be read back: refuse it instead.
    if (static_cast<uint32_t>(scrambled.GetLength()) > kValueWidth) {
        LogError("Could not set option value because the text is too long.");
        return false;
    }
    return SetOption(number, scrambled.GetCString(), name);
}

// The stamp format is shared with GetDateTimeOption, which parses this text; change both together.
bool CCbDbTblOptionsGeneric::SetDateTimeOption(int32_t number, const CNVBaseDateTime& value,
                                               const char* name) {
    CAXString stamp;
    value.FormatStamp(stamp);
    return SetOption(number, stamp.GetCString(), name);
}

// WriteDefaultOptions passes a null list through here, so IdListToText has to accept null.
bool CCbDbTblOptionsGeneric::SetIdListOption(int32_t number, const CAdvDynamicArray* ids, const char* name) {
    CAXString text;
    IdListToText(ids, text);
    return SetOption(number, text.GetCString(), name);
}

// The returned pointer belongs to out and lasts only while out exists unchanged. The default
// applies only without a row or on failure; a stored value replaces it.
const char* CCbDbTblOptionsGeneric::GetStringOption(int32_t number, const char* defaultValue,
                                                    CAXString& out) {
    out.Assign(defaultValue);
    try {
        bool found = false;
        if (FindOption(number, found, false) && found) m_optValue.GetString(out);
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CCbDbTblOptionsGeneric::GetStringOption", 0, nullptr, nullptr);
        // The exception may have come after out was already changed, so the default is put back.
        out.Assign(defaultValue);
    }
    return out.GetCString();
}

// The default travels as "Y" or "N" so that stored and default values share one test. A stored
// value starting with any other letter reads as false, even when the default is true.
bool CCbDbTblOptionsGeneric::GetBoolOption(int32_t number, bool defaultValue) {
    CAXString text;
    GetStringOption(number, defaultValue ? "Y" : "N", text);
    char c = text.GetAt(0);
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

// Lets the field convert its own text to a number, so no string is needed. A missing row, a failed
// seek and an exception all end at the default.
int32_t CCbDbTblOptionsGeneric::GetLongOption(int32_t number, int32_t defaultValue) {
    try {
        bool found = false;
        if (FindOption(number, found, false) && found) return m_optValue.GetLong();
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CCbDbTblOptionsGeneric::GetLongOption", 0, nullptr, nullptr);
    }
    return defaultValue;
}

int16_t CCbDbTblOptionsGeneric::GetIntOption(int32_t number, int16_t defaultValue) {
    // The cast keeps the low 16 bits. Values written by the Short setters fit, but a row holding
    // 70000 would read as 4464.
    return static_cast<int16_t>(GetLongOption(number, defaultValue));
}

// Does not build on GetStringOption, because the default is plain text and must not be
// unscrambled; only a stored value is.
const char* CCbDbTblOptionsGeneric::GetUnscrambledOption(int32_t number, const char* defaultValue,
                                                         CAXString& out, int32_t key) {
    out.Assign(defaultValue);
    try {
        bool found = false;
        if (FindOption(number, found, false) && found) m_optValue.GetUnscrambledString(out, key);
    } catch (...) {
        DbLogUnexpectedError(kLogError, "CCbDbTblOptionsGeneric::GetUnscrambledOption", 0, nullptr, nullptr);
        out.Assign(defaultValue);
    }
    return out.GetCString();
}

// The default is turned into a stamp and parsed back, so both cases take one path. Text that does
// not parse gives a cleared date, not the default.
void CCbDbTblOptionsGeneric::GetDateTimeOption(int32_t number, CNVBaseDateTime& out,
                                               const CNVBaseDateTime& defaultValue) {
    CAXString stamp, text;
    defaultValue.FormatStamp(stamp);
    GetStringOption(number, stamp.GetCString(), text);
    if (!out.ParseStamp(text.GetCString(), true)) out.Clear();
}

// The default is a list in its text form, parsed just like a stored one.
CAdvDynamicArray* CCbDbTblOptionsGeneric::GetIdListOption(int32_t number, const char* defaultValue) {
    CAXString text;
    GetStringOption(number, defaultValue, text);
    return ParseIdListIntoNewArray(text.GetCString());
}

// ---------------------------------------------------------------- project options

bool CCbDbTblAmbrixDbOptions::InitTableDefinition(CCbDbConnection* connection) {
    // The qualification is needed: the one-argument override hides the base's two-argument
    // overload.
    return CCbDbTblOptionsGeneric::InitTableDefinition(connection, "AXDBOPTN");
}

namespace {

CNVDateTime NowUtc() {
    CNVDateTime now;
    now.SetNowUtc();
    return now;
}

}  // namespace

// One macro per value form, each defining a getter and setter pair. The missing value reaches only
// the getter and the stored name only the setter. A new form needs a macro here and in the
// accessor, default, write and read families.
#define AX_OPTION_DEFINE_Text(number, Name, stored, missing)                                                 \
    const char* CCbDbTblAmbrixDbOptions::Get##Name(CAXString& out) {                                         \
        return GetStringOption(number, missing, out);                                                        \
    }                                                                                                        \
    bool CCbDbTblAmbrixDbOptions::Set##Name(const char* value) {                                             \
        return SetOption(number, value, stored);                                                             \
    }
#define AX_OPTION_DEFINE_Scrambled(number, Name, stored, missing)                                            \
    const char* CCbDbTblAmbrixDbOptions::Get##Name(CAXString& out) {                                         \
        return GetUnscrambledOption(number, missing, out, kBrennetPasswordKey);                              \
    }                                                                                                        \
    bool CCbDbTblAmbrixDbOptions::Set##Name(const char* value) {                                             \
        return SetScrambledOption(number, value, stored, kScrambleMinLength, kBrennetPasswordKey);           \
    }
#define AX_OPTION_DEFINE_Bool(number, Name, stored, missing)                                                 \
    bool CCbDbTblAmbrixDbOptions::Get##Name() {                                                              \
        return GetBoolOption(number, missing);                                                               \
    }                                                                                                        \
    bool CCbDbTblAmbrixDbOptions::Set##Name(bool value) {                                                    \
        return SetBoolOption(number, value, stored);                                                         \
    }
#define AX_OPTION_DEFINE_Short(number, Name, stored, missing)                                                \
    int16_t CCbDbTblAmbrixDbOptions::Get##Name() {                                                           \
        return GetIntOption(number, missing);                                                                \
    }                                                                                                        \
    bool CCbDbTblAmbrixDbOptions::Set##Name(int16_t value) {                                                 \
        return SetIntOption(number, value, stored);                                                          \
    }
#define AX_OPTION_DEFINE_Long(number, Name, stored, missing)                                                 \
    int32_t CCbDbTblAmbrixDbOptions::Get##Name() {                                                           \
        return GetLongOption(number, missing);                                                               \
    }                                                                                                        \
    bool CCbDbTblAmbrixDbOptions::Set##Name(int32_t value) {                                                 \
        return SetIntOption(number, value, stored);                                                          \
    }
// Ignores the table's missing value and uses the current time, so while the row is absent each
// call gives a later date.
#define AX_OPTION_DEFINE_DateTime(number, Name, stored, missing)                                             \
    void CCbDbTblAmbrixDbOptions::Get##Name(CNVBaseDateTime& out) {                                          \
        GetDateTimeOption(number, out, NowUtc());                                                            \
    }                                                                                                        \
    bool CCbDbTblAmbrixDbOptions::Set##Name(const CNVBaseDateTime& value) {                                  \
        return SetDateTimeOption(number, value, stored);                                                     \
    }
#define AX_OPTION_DEFINE_IdList(number, Name, stored, missing)                                               \
    CAdvDynamicArray* CCbDbTblAmbrixDbOptions::Get##Name() {                                                 \
        return GetIdListOption(number, missing);                                                             \
    }                                                                                                        \
    bool CCbDbTblAmbrixDbOptions::Set##Name(const CAdvDynamicArray* ids) {                                   \
        return SetIdListOption(number, ids, stored);                                                         \
    }
// Picks the form by token pasting. Option 15 has form Short and missing value 10, so it becomes
// GetImportMailInterval, returning GetIntOption(15, 10), and SetImportMailInterval.
#define AX_OPTION_DEFINE(number, Name, stored, Form, missing, created, member)                               \
    AX_OPTION_DEFINE_##Form(number, Name, stored, missing)
AX_PROJECT_OPTIONS(AX_OPTION_DEFINE)
#undef AX_OPTION_DEFINE

int32_t CCbDbTblAmbrixDbOptions::GetChangeStampToken() {
    // 0 also comes back when the table is closed or the seek fails, so it does not prove that the
    // row is absent.
    return GetLongOption(kChangeStampTokenNumber, 0);
}

bool CCbDbTblAmbrixDbOptions::SetChangeStampToken(int32_t token) {
    return SetIntOption(kChangeStampTokenNumber, token, "Change stamps saved");
}

// Overwrites rows that already exist. The creation value can differ from the missing one: option
// 74 is created as true but reads as false in a table without its row. Setter results are dropped
// here, so failures show only in the log.
void CCbDbTblAmbrixDbOptions::WriteDefaultOptions() {
#define AX_OPTION_DEFAULT_Text(Name, created) Set##Name(created);
#define AX_OPTION_DEFAULT_Scrambled(Name, created) Set##Name(created);
#define AX_OPTION_DEFAULT_Bool(Name, created) Set##Name(created);
#define AX_OPTION_DEFAULT_Short(Name, created) Set##Name(created);
#define AX_OPTION_DEFAULT_Long(Name, created) Set##Name(created);
// The date and list forms ignore the created column, whose 0 and "" are not of the type their
// setters take.
#define AX_OPTION_DEFAULT_DateTime(Name, created) Set##Name(NowUtc());
#define AX_OPTION_DEFAULT_IdList(Name, created) Set##Name(nullptr);
// Options 87 and 88 get no row here, so their getters return the missing values 1 and 20 until
// WriteAllOptions stores them.
#define AX_OPTION_DEFAULT(number, Name, stored, Form, missing, created, member)                              \
    if (number != 87 && number != 88) {                                                                      \
        AX_OPTION_DEFAULT_##Form(Name, created)                                                              \
    }
    AX_PROJECT_OPTIONS(AX_OPTION_DEFAULT)
#undef AX_OPTION_DEFAULT
}

bool CCbDbTblAmbrixDbOptions::WriteAllOptions(const CAXDbOptions& options) {
    bool ok = true;
// The setter stands left of && so that it runs even when ok is already false; the other order
// would skip every write after the first failure.
#define AX_OPTION_WRITE_Text(Name, member) ok = Set##Name(options.member.GetCString()) && ok;
#define AX_OPTION_WRITE_Scrambled(Name, member) ok = Set##Name(options.member.GetCString()) && ok;
#define AX_OPTION_WRITE_Bool(Name, member) ok = Set##Name(options.member != 0) && ok;
#define AX_OPTION_WRITE_Short(Name, member) ok = Set##Name(options.member) && ok;
#define AX_OPTION_WRITE_Long(Name, member) ok = Set##Name(options.member) && ok;
// The creation date is written once, when the project is created.
#define AX_OPTION_WRITE_DateTime(Name, member)
// For lists the member column is a name suffix, not a field: PardellNoScriptFields gives
// GetPardellNoScriptFields. That getter must return a reference, since its address is taken.
#define AX_OPTION_WRITE_IdList(Name, member) ok = Set##Name(&options.Get##member()) && ok;
#define AX_OPTION_WRITE(number, Name, stored, Form, missing, created, member)                                \
    AX_OPTION_WRITE_##Form(Name, member)
    AX_PROJECT_OPTIONS(AX_OPTION_WRITE)
#undef AX_OPTION_WRITE
    return ok;
}

// Row failures do not show in the result: with a closed table the options are filled with defaults
// and only the log tells.
bool CCbDbTblAmbrixDbOptions::ReadAllOptions(CAXDbOptions& options) {
#define AX_OPTION_READ_Text(Name, member) Get##Name(options.member);
#define AX_OPTION_READ_Scrambled(Name, member) Get##Name(options.member);
#define AX_OPTION_READ_Bool(Name, member) options.member = Get##Name() ? 1 : 0;
#define AX_OPTION_READ_Short(Name, member) options.member = Get##Name();
#define AX_OPTION_READ_Long(Name, member) options.member = Get##Name();
#define AX_OPTION_READ_DateTime(Name, member) Get##Name(options.member);
#define AX_OPTION_READ_IdList(Name, member) options.Set##member(Get##Name());
#define AX_OPTION_READ(number, Name, stored, Form, missing, created, member)                                 \
    AX_OPTION_READ_##Form(Name, member)
    // This also loads rows 19 and 21 into the two reporter folder members, so the fixed names must
    // be assigned after it. A later WriteAllOptions with this object stores those names in the
    // rows.
    AX_PROJECT_OPTIONS(AX_OPTION_READ)
#undef AX_OPTION_READ
    // The reporter folders are not taken from the table.
    options.m_reporterDirectory.Assign("Fennick_In");
    options.m_reporterMoveDirectory.Assign("Fennick_Out");
    return true;
}
