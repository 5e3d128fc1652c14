/*
 * Turns dates, date-times and the kinds of phone numbers and e-mail addresses into the words of
 * the XML files and back, and passes written text on to a sink. The writing and reading halves
 * must agree: a kind is the position of its word in the reading table plus one, and the writing
 * switch uses the same numbers.
 */
#include "server/services/xml/ax_xml_format.h"

#include <cstdlib>
#include <cstring>

void FormatXmlDate(const CNVBaseDateTime& date, CAXString& text) {
    text.Empty();
    if (!date.IsSet()) return;
    text.Format(32, "%d/%d/%d", date.GetMonth(), date.GetDay(), date.GetYear());
}

void FormatXmlDateTime(const CNVBaseDateTime& value, CAXString& text) {
    text.Empty();
    if (!value.IsSet()) return;
    text.Format(48, "%d/%d/%d %d:%02d:%02d", value.GetMonth(), value.GetDay(), value.GetYear(), value.GetHour(),
                value.GetMinute(), value.GetSecond());
}

bool ParseXmlDate(const char* text, CNVBaseDateTime& date) {
    if (text == nullptr) return false;
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') ++text;
    int part[3] = {0, 0, 0};
    const char* p = text;
    for (int i = 0; i < 3; ++i) {
        if (*p < '0' || *p > '9') return false;
        char* end = nullptr;
        const long value = std::strtol(p, &end, 10);
        // At most four digits a part, so the largest value is 9999 and the casts to 16 bits below
        // lose nothing. "3/7/2004 10:15:00" gives 3, 7 and 2004 and stops at the blank.
        if (end - p > 4 || value < 0) return false;
        part[i] = static_cast<int>(value);
        p = end;
        if (i < 2) {
            if (*p != '/') return false;
            ++p;
        }
    }
    // Only white space or a time may follow.
    if (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
    // Built apart from the caller's date, which therefore keeps its value when Set refuses a day
    // such as 2/30.
    CNVBaseDateTime parsed;
    if (part[2] < 1 || !parsed.Set(static_cast<int16_t>(part[2]), static_cast<int16_t>(part[0]),
                                   static_cast<int16_t>(part[1]), 0, 0, 0))
        return false;
    date.Copy(parsed);
    return true;
}

const char* PhoneTypeXmlName(int32_t kind) {
    switch (kind) {
        case 2: return "fax";
        case 3: return "home";
        case 4: return "pager";
        case 5: return "mobile";
        default: return "work";
    }
}

const char* EmailTypeXmlName(int32_t kind) {
    switch (kind) {
        case 2: return "mapi";
        case 3: return "other";
        default: return "internet";
    }
}

int32_t PhoneTypeFromXmlName(const char* word) {
    static const char* const names[] = {"work", "fax", "home", "pager", "mobile"};
    for (int32_t i = 0; word != nullptr && i < 5; ++i)
        if (std::strcmp(word, names[i]) == 0) return i + 1;
    return 0;
}

int32_t EmailTypeFromXmlName(const char* word) {
    static const char* const names[] = {"internet", "mapi", "other"};
    for (int32_t i = 0; word != nullptr && i < 3; ++i)
        if (std::strcmp(word, names[i]) == 0) return i + 1;
    return 0;
}

void CAXXMLSink::Write(const char* text) {
    if (text != nullptr) Write(text, std::strlen(text));
}

void CAXXMLFileSink::Write(const char* text, size_t length) {
    if (length == 0 || m_file == nullptr) return;
    // Never set back, so one short write marks the whole output as failed.
    if (std::fwrite(text, 1, length, m_file) != length) m_failed = true;
}
