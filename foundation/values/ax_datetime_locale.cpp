// Dates and times as the user's locale writes and reads them: the LC_TIME
// locale, code-set conversion to our Windows-1252 text, strftime patterns,
// parsing typed dates (with the two-digit year window and the current year
// for a date typed without one) and the check of the short date format.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <time.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_datetime_detail.h"
#include "foundation/values/ax_string.h"
#include "platform/common/clock.h"

using namespace ax::datetime_detail;

namespace {

// The user's LC_TIME locale as the environment names it; made again when the
// environment changes; one per thread, so that the cache needs no lock.
class UserTimeLocale {
public:
    UserTimeLocale() = default;
    UserTimeLocale(const UserTimeLocale&) = delete;
    UserTimeLocale& operator=(const UserTimeLocale&) = delete;
    ~UserTimeLocale() {
        // Runs when the owning thread ends, since the only instance is thread-local. A zero handle
        // means Get never made a locale, and freelocale must not be given one.
        if (m_locale != locale_t(0)) freelocale(m_locale);
    }

    // Returns the locale for the current environment and remakes it only when one of the four
    // variables has changed. The object keeps ownership: callers must not free the handle, and
    // must not hold it across a later Get on the same thread, which may free it.
    locale_t Get() {
        std::string key;
        for (const char* name : {"LOCPATH", "LC_ALL", "LC_TIME", "LANG"}) {
            const char* value = getenv(name);
            key += value != nullptr ? value : "";
            // The line break after each value keeps the positions apart, so moving "de_DE" from
            // LANG to LC_ALL changes the key. An unset variable and an empty one give the same
            // key.
            key += '\n';
        }
        if (m_locale != locale_t(0) && key == m_key) return m_locale;
        // The character type category comes along for the code set of the names.
        locale_t made = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", locale_t(0));
        // newlocale fails when the environment names a locale that is not installed; the "C"
        // locale then stands in. The key is stored all the same, so the failed name is not tried
        // again until the environment changes.
        if (made == locale_t(0)) made = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", locale_t(0));
        if (m_locale != locale_t(0)) freelocale(m_locale);
        m_locale = made;
        m_key = key;
        return m_locale;
    }

private:
    std::string m_key;
    locale_t m_locale = locale_t(0);
};

thread_local UserTimeLocale t_userLocale;

// Our text is Windows-1252; the locale's names may come in another code set.
bool NeedsConversion(const char* codeset) {
    // "ANSI_X3.4-1968" is the C library's name for plain ASCII, which is a subset of Windows-1252,
    // so such text passes through as it is. A null or empty name also means no conversion.
    return codeset != nullptr && *codeset != 0 && strcmp(codeset, "ANSI_X3.4-1968") != 0 &&
           strcasecmp(codeset, "CP1252") != 0 && strcasecmp(codeset, "WINDOWS-1252") != 0;
}

// Converts by iconv in one buffer. Pure ASCII comes back unchanged without opening a converter,
// and so does text for which iconv knows no conversion between the two sets.
std::string ConvertCodeSet(const std::string& text, const char* from, const char* to) {
    bool ascii = true;
    for (unsigned char ch : text) {
        if (ch >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) return text;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return text;
    std::string out;
    // Four output bytes for each input byte, plus a little: 10 bytes of input get room for 56. A
    // Windows-1252 byte needs at most three bytes in UTF-8.
    std::vector<char> chunk(text.size() * 4 + 16);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* dest = chunk.data();
    size_t destLeft = chunk.size();
    while (inLeft > 0) {
        // iconv moves in and dest forward as it works, so after a failure everything converted so
        // far is kept and in stands at the byte that stopped it. Each pass either leaves the loop
        // or consumes at least one byte, so the loop ends.
        size_t rc = iconv(cd, &in, &inLeft, &dest, &destLeft);
        if (rc != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) break;  // room was sized for the worst case
        // A character the target cannot hold becomes "?".
        ++in;
        --inLeft;
        if (destLeft > 0) {
            *dest++ = '?';
            --destLeft;
        }
    }
    out.assign(chunk.data(), static_cast<size_t>(dest - chunk.data()));
    iconv_close(cd);
    return out;
}

// The way out: FormatTm passes strftime results through here. The //TRANSLIT suffix asks iconv for
// a similar character where Windows-1252 lacks the exact one.
std::string LocaleToText(const std::string& text, locale_t loc) {
    const char* codeset = nl_langinfo_l(CODESET, loc);
    if (!NeedsConversion(codeset)) return text;
    std::string target = "WINDOWS-1252//TRANSLIT";
    return ConvertCodeSet(text, codeset, target.c_str());
}

// The way in: ParseLocale converts typed text first, because strptime_l compares month and day
// names in the locale's own code set.
std::string TextToLocale(const std::string& text, locale_t loc) {
    const char* codeset = nl_langinfo_l(CODESET, loc);
    if (!NeedsConversion(codeset)) return text;
    return ConvertCodeSet(text, "WINDOWS-1252", codeset);
}

// One element of a strftime pattern: a conversion ("%-d", "%Ey") or literal text.
struct FormatToken {
    bool conversion = false;
    // The last character of the conversion, after flags, width and E or O; 0 for literal text.
    // "%-d" and "%d" both have 'd', which lets searches ignore the flags.
    char letter = 0;
    // The exact source text, percent sign and flags included, so that Join can put the format
    // together again.
    std::string text;
};

// Splits a format without losing a character: "%-d. %B" becomes the conversion "%-d", the literal
// ". " and the conversion "%B". "%%" counts as a conversion with the letter '%'.
std::vector<FormatToken> Tokenize(const std::string& format) {
    std::vector<FormatToken> tokens;
    size_t i = 0;
    while (i < format.size()) {
        if (format[i] == '%' && i + 1 < format.size()) {
            size_t j = i + 1;
            while (j < format.size() && strchr("-_0^#", format[j]) != nullptr) ++j;
            while (j < format.size() && isdigit(static_cast<unsigned char>(format[j]))) ++j;
            if (j < format.size() && (format[j] == 'E' || format[j] == 'O')) ++j;
            if (j >= format.size()) {
                // The format ends in the middle of a conversion, such as "%-"; the remainder is
                // kept as literal text.
                tokens.push_back({false, 0, format.substr(i)});
                break;
            }
            tokens.push_back({true, format[j], format.substr(i, j - i + 1)});
            i = j + 1;
            continue;
        }
        // Searching from i + 1 guarantees progress when the current character is itself a lone
        // percent sign at the end of the format. That sign then joins the literal in front of it,
        // if there is one.
        size_t j = format.find('%', i + 1);
        if (j == std::string::npos) j = format.size();
        if (!tokens.empty() && !tokens.back().conversion) {
            tokens.back().text += format.substr(i, j - i);
        } else {
            tokens.push_back({false, 0, format.substr(i, j - i)});
        }
        i = j;
    }
    return tokens;
}

std::string Join(const std::vector<FormatToken>& tokens) {
    std::string out;
    for (const FormatToken& token : tokens) out += token.text;
    return out;
}

// Replaces the composite conversions by their parts so that single fields can
// be found and changed.
std::string ExpandFormat(const std::string& format, locale_t loc, int depth = 0) {
    std::string out;
    for (const FormatToken& token : Tokenize(format)) {
        // The depth limit ends the recursion should a locale define a format in terms of itself;
        // conversions at that depth are copied unexpanded.
        if (!token.conversion || depth > 2) {
            out += token.text;
            continue;
        }
        switch (token.letter) {
            case 'D': out += "%m/%d/%y"; break;
            case 'F': out += "%Y-%m-%d"; break;
            case 'T': out += "%H:%M:%S"; break;
            case 'R': out += "%H:%M"; break;
            case 'x': out += ExpandFormat(nl_langinfo_l(D_FMT, loc), loc, depth + 1); break;
            case 'X': out += ExpandFormat(nl_langinfo_l(T_FMT, loc), loc, depth + 1); break;
            case 'r': {
                const char* ampm = nl_langinfo_l(T_FMT_AMPM, loc);
                // Locales without a 12-hour clock may leave this entry empty, so a plain 12-hour
                // pattern takes its place.
                out += ExpandFormat(ampm != nullptr && *ampm != 0 ? ampm : "%I:%M:%S %p", loc, depth + 1);
                break;
            }
            default: out += token.text; break;
        }
    }
    return out;
}

bool HasAny(const std::string& format, const char* letters) {
    for (const FormatToken& token : Tokenize(format)) {
        if (token.conversion && strchr(letters, token.letter) != nullptr) return true;
    }
    return false;
}

std::string ShortDatePattern(locale_t loc) {
    std::string format = ExpandFormat(nl_langinfo_l(D_FMT, loc), loc);
    // A pattern with no numeric day or month, or with no year, is of no use for reading dates
    // back. "%b %Y", for example, is replaced by month/day/year.
    if (!HasAny(format, "dem") || !HasAny(format, "yYC")) format = "%m/%d/%Y";
    return format;
}

// Order of the fields in the short date: 0 month first, 1 day first, 2 year first.
int32_t DateOrder(const std::string& format) {
    // The first day, month or year field decides: "%d.%m.%Y" gives 1 and "%Y-%m-%d" gives 2. Other
    // conversions, such as a weekday in front, are passed over.
    for (const FormatToken& token : Tokenize(format)) {
        if (!token.conversion) continue;
        if (strchr("mbBh", token.letter) != nullptr) return 0;
        if (strchr("de", token.letter) != nullptr) return 1;
        if (strchr("yYC", token.letter) != nullptr) return 2;
    }
    return 0;
}

// Replaces the conversions of one kind by another, keeping nothing else.
std::string ReplaceConversion(const std::string& format, char from, const char* to) {
    // The parameter to must be a percent sign followed by a letter, as the new letter is taken
    // from its second character. Flags of the replaced conversion are lost.
    std::vector<FormatToken> tokens = Tokenize(format);
    for (FormatToken& token : tokens) {
        if (token.conversion && token.letter == from) {
            token.text = to;
            token.letter = to[1];
        }
    }
    return Join(tokens);
}

// Four-digit years keep the short form readable back for every year.
std::string ShortDateFormat(locale_t loc) {
    // With "%y" the year 1925 would be written "25" and read back as 2025 by WindowYear.
    return ReplaceConversion(ShortDatePattern(loc), 'y', "%Y");
}

std::string LongDateFormat(locale_t loc) {
    // Only the field order comes from the locale's short date; the punctuation is fixed here.
    // "%-d" writes the day without a leading zero.
    switch (DateOrder(ShortDatePattern(loc))) {
        case 1: return "%A, %-d %B %Y";
        case 2: return "%A, %Y %B %-d";
        default: return "%A, %B %-d, %Y";
    }
}

// Edits the locale's time pattern token by token. Without seconds and with 24 hours, "%I:%M:%S %p"
// loses "%S" with the colon before it, then "%p" with its blank, and "%I" turns into "%H", which
// leaves "%H:%M".
std::string TimeFormat(locale_t loc, bool withSeconds, bool hours24) {
    std::string base = ExpandFormat(nl_langinfo_l(T_FMT, loc), loc);
    if (!HasAny(base, "HIkl") || !HasAny(base, "M")) base = "%H:%M:%S";
    std::vector<FormatToken> tokens = Tokenize(base);
    std::vector<FormatToken> out;
    for (size_t i = 0; i < tokens.size(); ++i) {
        FormatToken token = tokens[i];
        if (token.conversion && token.letter == 'S' && !withSeconds) {
            // The separator in front of the seconds goes with them.
            if (!out.empty() && !out.back().conversion) {
                // Only punctuation and blanks go with the seconds. Text holding a letter, a digit
                // or a byte from 0x80 up may be a unit belonging to the minutes, so it stays.
                bool separator = true;
                for (unsigned char ch : out.back().text) {
                    if (isalnum(ch) || ch >= 0x80) separator = false;
                }
                if (separator) out.pop_back();
            }
            continue;
        }
        if (token.conversion && (token.letter == 'p' || token.letter == 'P') && hours24) {
            // A marker behind the time takes the blanks before it along; a marker in front takes
            // the blanks after it. The latter edits tokens[i + 1] in place, which the next pass of
            // the loop then picks up.
            if (!out.empty() && !out.back().conversion) {
                std::string& before = out.back().text;
                while (!before.empty() && before.back() == ' ') before.pop_back();
                if (before.empty()) out.pop_back();
            } else if (i + 1 < tokens.size() && !tokens[i + 1].conversion) {
                std::string& after = tokens[i + 1].text;
                size_t blanks = after.find_first_not_of(' ');
                after.erase(0, blanks == std::string::npos ? after.size() : blanks);
            }
            continue;
        }
        if (token.conversion && hours24 && (token.letter == 'I' || token.letter == 'l')) {
            // The padding style survives: "%I" and "%H" pad with a zero, "%l" and "%k" with a
            // blank. Changing only the last character of the text keeps any flags.
            char letter = token.letter == 'I' ? 'H' : 'k';
            token.text.back() = letter;
            token.letter = letter;
        }
        if (!token.conversion && token.text.empty()) continue;
        out.push_back(token);
    }
    return Join(out);
}

std::string FormatTm(const std::string& format, const struct tm& value, locale_t loc) {
    // The same room as the system's formatting functions were given.
    char buffer[256];
    // strftime_l returns 0 when the result does not fit the buffer, so text that is too long comes
    // out empty, not cut off.
    size_t n = strftime_l(buffer, sizeof buffer, format.c_str(), &value, loc);
    return LocaleToText(std::string(buffer, n), loc);
}

// strptime takes no field flags; "%-d" reads as "%d".
std::string ParsePattern(const std::string& format) {
    // Only the letter is kept, so widths and the E and O modifiers vanish along with the flags:
    // "%Ey" also becomes "%y".
    std::vector<FormatToken> tokens = Tokenize(format);
    for (FormatToken& token : tokens) {
        if (token.conversion) token.text = std::string("%") + token.letter;
    }
    return Join(tokens);
}

struct ParseCandidate {
    std::string format;
    // When false, ParseLocale supplies its fixed day instead of the fields strptime left
    // untouched.
    bool hasDate;
    bool hasTime;
    int32_t yearDigits;  // 2 for "%y", 4 for "%Y", 0 without a year
};

// Removes the year conversion and the separator that joins it to the
// neighbouring field: "%m/%d/%Y" gives "%m/%d", "%Y-%m-%d" gives "%m-%d",
// "%B %d, %Y" gives "%B %d". Empty when the format has no year.
std::string WithoutYear(const std::string& format) {
    // Only the first year conversion goes. With literals on both sides the one in front is
    // dropped: "%A, %Y %B %d" gives "%A %B %d".
    std::vector<FormatToken> tokens = Tokenize(format);
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (!tokens[i].conversion || strchr("yYC", tokens[i].letter) == nullptr) continue;
        size_t from = i;
        size_t to = i + 1;
        if (i > 0 && !tokens[i - 1].conversion)
            from = i - 1;
        else if (to < tokens.size() && !tokens[to].conversion)
            ++to;
        tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(from),
                     tokens.begin() + static_cast<std::ptrdiff_t>(to));
        return Join(tokens);
    }
    return std::string();
}

// Not owned; null means the system clock. The atomic protects the pointer only, not the lifetime
// of the clock behind it.
std::atomic<const ax::platform::Clock*> g_parseClock{nullptr};

int32_t CurrentLocalYear() {
    const ax::platform::Clock* clock = g_parseClock.load();
    const time_t now = (clock != nullptr ? *clock : ax::platform::Clock::System()).WallSeconds();
    struct tm local {};
    // localtime_r need not look at the TZ variable itself, so tzset makes a changed time zone
    // count.
    tzset();
    if (now == static_cast<time_t>(-1) || localtime_r(&now, &local) == nullptr) return 1970;
    return local.tm_year + 1900;
}

// The window of two-digit years that users expect: 30-99 are 1930-1999,
// 00-29 are 2000-2029.
int64_t WindowYear(int64_t parsed) {
    // The inner remainder may be negative; adding 100 brings the result into 0-99. strptime reads
    // "45" as 2045, which gives 45 here and so 1945, while "29" stays 2029.
    const int64_t yy = ((parsed % 100) + 100) % 100;
    return yy < 30 ? 2000 + yy : 1900 + yy;
}

// Lists the patterns in the order ParseLocale tries them. The first one that reads the whole text
// wins, so the order decides what an ambiguous text means; moving an entry can change the result.
std::vector<ParseCandidate> ParseCandidates(locale_t loc) {
    std::string shortDate = ShortDatePattern(loc);
    std::vector<std::string> dates;
    auto addDate = [&dates](const std::string& format) {
        std::string pattern = ParsePattern(format);
        for (const std::string& known : dates) {
            if (known == pattern) return;
        }
        dates.push_back(pattern);
    };
    // The short date goes in with both year forms, whichever the locale uses; ParseLocale picks
    // between them by the digits typed.
    addDate(ReplaceConversion(shortDate, 'Y', "%y"));
    addDate(ReplaceConversion(shortDate, 'y', "%Y"));
    addDate(LongDateFormat(loc));
    addDate("%Y-%m-%d");
    switch (DateOrder(shortDate)) {
        case 1:
            addDate("%d %B %Y");
            addDate("%A %d %B %Y");
            break;
        default:
            addDate("%B %d %Y");
            addDate("%B %d, %Y");
            addDate("%A, %B %d %Y");
            break;
    }

    std::vector<std::string> times;
    auto addTime = [&times](const std::string& format) {
        std::string pattern = ParsePattern(format);
        for (const std::string& known : times) {
            if (known == pattern) return;
        }
        times.push_back(pattern);
    };
    // Passing false for hours24 keeps the locale's own AM/PM marker, if it has one, so text
    // written in that form reads back.
    addTime(TimeFormat(loc, true, false));
    addTime(TimeFormat(loc, false, false));
    addTime("%H:%M:%S");
    addTime("%H:%M");
    // A locale without AM/PM markers would let "%p" match nothing at all.
    const char* am = nl_langinfo_l(AM_STR, loc);
    if (am != nullptr && *am != 0) {
        addTime("%I:%M:%S %p");
        addTime("%I:%M %p");
        addTime("%I %p");
    }

    // Dates typed without a year come last, so a year that is there is read.
    const size_t withYear = dates.size();
    for (size_t i = 0; i < withYear; ++i) {
        const std::string shortened = WithoutYear(dates[i]);
        // Both a day and a month must remain once the year is removed.
        if (shortened.empty() || !HasAny(shortened, "de") || !HasAny(shortened, "mbBh")) continue;
        bool known = false;
        for (const std::string& date : dates) known = known || date == shortened;
        if (!known) dates.push_back(shortened);
    }

    std::vector<ParseCandidate> candidates;
    for (const std::string& date : dates) {
        // Each pattern has at most one kind of year here that matters: "%y" is checked first, then
        // "%Y", and 0 marks a pattern whose year the clock must supply.
        int32_t digits = HasAny(date, "y") ? 2 : HasAny(date, "Y") ? 4 : 0;
        candidates.push_back({date, true, false, digits});
        // The single blank matches the one FormatLocale puts between date and time.
        for (const std::string& time : times) candidates.push_back({date + " " + time, true, true, digits});
    }
    for (const std::string& time : times) candidates.push_back({time, false, true, 0});
    candidates.push_back({"%Y-%m-%dT%H:%M:%S", true, true, 4});
    return candidates;
}

// A run of three or more digits can only be a full year; without one the
// year has at most two digits. Choosing "%y" or "%Y" by this keeps "%y" from
// reading the first half of "2001" and "%Y" from reading "01" as year 1.
bool HasLongDigitRun(const std::string& text) {
    // "3.2.2001" and "20010203" give true; "03/02/01" and "12:30:00" give false, as each separator
    // resets the count.
    int32_t run = 0;
    for (unsigned char ch : text) {
        run = isdigit(ch) ? run + 1 : 0;
        if (run >= 3) return true;
    }
    return false;
}

bool OnlySpaceLeft(const char* rest) {
    while (*rest != 0 && isspace(static_cast<unsigned char>(*rest))) ++rest;
    // strptime stops happily once its pattern is used up, so "%m/%d" would accept the start of
    // "2/3 10:15". Demanding that nothing but white space follows rejects such partial matches.
    return *rest == 0;
}

}  // namespace

// ------------------------------------------------------------- locale text

void CNVBaseDateTime::FormatLocale(CAXString& text, bool withDate, bool withTime, bool longDate,
                                   bool withSeconds, bool hours24) const {
    // Emptied first, so a value that is not set gives an empty text.
    text.Empty();
    CNVDateParts parts;
    if (!Split(parts)) return;
    locale_t loc = t_userLocale.Get();
    // The locale calls need the C library's form, whose year counts from 1900, unlike the full
    // year in parts.
    struct tm value = PartsToTm(parts);
    std::string out;
    if (withDate) {
        if (parts.year <= 1600) {
            // The locale's own formats are not used for years this early.
            char buffer[40];
            // Month, day and year without padding, whatever longDate and the locale say: 3
            // February 1600 gives "2/3/1600". The month in parts counts from 0, hence the 1 added.
            snprintf(buffer, sizeof buffer, "%u/%u/%u", static_cast<unsigned>(parts.month + 1),
                     static_cast<unsigned>(parts.day), static_cast<unsigned>(parts.year));
            out = buffer;
        } else {
            out = FormatTm(longDate ? LongDateFormat(loc) : ShortDateFormat(loc), value, loc);
        }
    }
    if (withTime) {
        if (withDate) out += ' ';
        out += FormatTm(TimeFormat(loc, withSeconds, hours24), value, loc);
    }
    text.Assign(out.c_str());
}

void CNVBaseDateTime::FormatShortDate(CAXString& text) const {
    FormatLocale(text, true, false, false, false, false);
}

void CNVBaseDateTime::FormatTime(CAXString& text, bool withSeconds, bool hours24) const {
    FormatLocale(text, false, true, false, withSeconds, hours24);
}

void CNVBaseDateTime::FormatDateTime(CAXString& text, bool withSeconds, bool hours24) const {
    FormatLocale(text, true, true, false, withSeconds, hours24);
}

void CNVBaseDateTime::FormatLocal(CAXString& text, bool withDate, bool withTime, bool longDate,
                                  bool withSeconds, bool hours24) const {
    // Works on a temporary local copy; this value stays in UTC.
    LocalCopy(*this).FormatLocale(text, withDate, withTime, longDate, withSeconds, hours24);
}

void CNVBaseDateTime::FormatLocalDate(CAXString& text) const {
    FormatLocal(text, true, false, false, false, false);
}

void CNVBaseDateTime::FormatLocalTime(CAXString& text, bool withSeconds, bool hours24) const {
    FormatLocal(text, false, true, false, withSeconds, hours24);
}

void CNVBaseDateTime::FormatLocalDateTime(CAXString& text, bool withSeconds, bool hours24) const {
    FormatLocal(text, true, true, false, withSeconds, hours24);
}

void CNVBaseDateTime::FormatLocalLongDateTime(CAXString& text, bool withSeconds, bool hours24) const {
    FormatLocal(text, true, true, true, withSeconds, hours24);
}

void CNVBaseDateTime::FormatShifted(CAXString& text, int32_t shiftSeconds, bool withDate, bool withTime,
                                    bool longDate, bool withSeconds, bool hours24) const {
    CNVBaseDateTime shifted(*this);
    // Only the copy moves. A shift out of the valid range leaves it not set, and the text is then
    // empty.
    shifted.AddSeconds(shiftSeconds);
    shifted.FormatLocale(text, withDate, withTime, longDate, withSeconds, hours24);
}

void CNVBaseDateTime::FormatShiftedDateTime(CAXString& text, int32_t shiftSeconds, bool withSeconds,
                                            bool hours24) const {
    FormatShifted(text, shiftSeconds, true, true, false, withSeconds, hours24);
}

// Converts the text to the locale's code set, tries the candidate patterns in turn, and lets the
// first one that reads the whole text decide. If Set then refuses the date, as for "2/30/2001" in
// a month-first locale, no later pattern is tried.
bool CNVBaseDateTime::ParseLocale(uint32_t flags, const char* text) {
    // Clearing first makes each failing return below leave the value not set.
    Clear();
    if (text == nullptr) return false;
    locale_t loc = t_userLocale.Get();
    std::string input = TextToLocale(text, loc);
    size_t first = input.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return false;
    input.erase(0, first);
    bool fullYear = HasLongDigitRun(input);
    for (const ParseCandidate& candidate : ParseCandidates(loc)) {
        // "3/2/01" skips the four-digit patterns and "3/2/2001" the two-digit ones. Patterns
        // without a year are tried in either case.
        if ((candidate.yearDigits == 2 && fullYear) || (candidate.yearDigits == 4 && !fullYear)) continue;
        // A fresh structure for each candidate, since a failed strptime_l may have filled some
        // fields already.
        struct tm value {};
        const char* rest = strptime_l(input.c_str(), candidate.format.c_str(), &value, loc);
        if (rest == nullptr || !OnlySpaceLeft(rest)) continue;
        int64_t year = static_cast<int64_t>(value.tm_year) + 1900;
        if (candidate.yearDigits == 2) year = WindowYear(year);
        // Without a year in the pattern tm_year is still 0, which would read as 1900.
        if (candidate.hasDate && candidate.yearDigits == 0) year = CurrentLocalYear();
        int64_t month = value.tm_mon + 1;
        int64_t day = value.tm_mday;
        // The time-only flag discards a date even if one was typed: "2/3/2001 10:15" then gives
        // 10:15 on the fixed day.
        if (!candidate.hasDate || (flags & kParseTimeOnly) != 0) {
            // A time alone stands on the day the automation date type counts from.
            year = 1899;
            month = 12;
            day = 30;
        }
        int32_t hour = value.tm_hour;
        int32_t minute = value.tm_min;
        int32_t second = value.tm_sec;
        // The date-only flag drops a typed time in the same way, leaving midnight.
        if (!candidate.hasTime || (flags & kParseDateOnly) != 0) hour = minute = second = 0;
        // Checked before the cast below, which would otherwise wrap a year beyond 16 bits into a
        // different one.
        if (!FitsShort(year)) return false;
        return Set(static_cast<int16_t>(year), static_cast<int16_t>(month), static_cast<int16_t>(day),
                   static_cast<int16_t>(hour), static_cast<int16_t>(minute), static_cast<int16_t>(second));
    }
    return false;
}

bool CNVBaseDateTime::ParseVariant(const char* text) {
    try {
        // The same as ParseLocale without flags, except that running out of memory becomes false
        // and not set instead of an exception.
        return ParseLocale(0, text);
    } catch (const std::bad_alloc&) {
        Clear();
        return false;
    }
}

void SetDateParseClock(const ax::platform::Clock* clock) {
    // Stores the pointer alone; CurrentLocalYear reads the clock anew at each use.
    g_parseClock.store(clock);
}

bool CheckShortDateFormat(CAXString& message) {
    message.Empty();
    bool result = true;
    try {
        // Day, month and year all differ, so swapped fields show: 2001-02-03 read in the wrong
        // order becomes 2 March.
        CNVDate sample(2001, 2, 3);
        CAXString text;
        sample.FormatShortDate(text);
        CNVDate parsed;
        parsed.ParseLocaleDate(text.GetCString());
        // A failed parse leaves parsed not set, which also compares as different, so the result of
        // ParseLocaleDate need not be looked at.
        if (parsed.Compare(sample, true) != 0) {
            locale_t loc = t_userLocale.Get();
            std::string pattern = ShortDatePattern(loc);
            // The order code and the pattern, in the room the settings had.
            char order[3];
            // DateOrder returns 0, 1 or 2, so one digit and the terminator fit.
            snprintf(order, sizeof order, "%d", static_cast<int>(DateOrder(pattern)));
            std::string shortDate = pattern.substr(0, 80);
            message.Format(
                300,
                "There is a problem with the short date configuration.  The current iDate registry "
                "value is set to %s and the sShortDate registry value is set to %s.  Please modify "
                "these values to correspond with each other.",
                order, shortDate.c_str());
            result = false;
        }
    } catch (const std::bad_alloc&) {}
    // Running out of memory during the check does not count as a format problem: result is still
    // true then.
    return result;
}
