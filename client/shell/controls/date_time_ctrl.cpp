#include "client/shell/controls/date_time_ctrl.h"

#include <langinfo.h>

#include <QCalendarWidget>
#include <QDate>
#include <QMouseEvent>
#include <QTime>

#include "client/shell/services/ansi_text.h"

namespace ax::client {

namespace {

// Below every value the system keeps: the picker at this value holds none.
const QDateTime& NoValue() {
    static const QDateTime none(QDate(1601, 1, 1), QTime(0, 0, 0), Qt::UTC);
    return none;
}

constexpr char kNotSetText[] = "<not set>";

void AppendLiteral(std::string& out, char c) {
    if (c == '\'') {
        out += "''";
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        out += '\'';
        out += c;
        out += '\'';
    } else {
        out += c;
    }
}

std::string Convert(const std::string& pattern, int depth) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            AppendLiteral(out, pattern[i]);
            continue;
        }
        size_t j = i + 1;
        bool unpadded = false;
        while (j < pattern.size() && std::string("-_0^#").find(pattern[j]) != std::string::npos) {
            unpadded = unpadded || pattern[j] == '-' || pattern[j] == '_';
            ++j;
        }
        while (j < pattern.size() && (pattern[j] == 'E' || pattern[j] == 'O')) ++j;
        if (j >= pattern.size()) break;
        const char letter = pattern[j];
        i = j;
        switch (letter) {
            case 'a': out += "ddd"; break;
            case 'A': out += "dddd"; break;
            case 'b':
            case 'h': out += "MMM"; break;
            case 'B': out += "MMMM"; break;
            case 'd': out += unpadded ? "d" : "dd"; break;
            case 'e': out += "d"; break;
            case 'm': out += unpadded ? "M" : "MM"; break;
            case 'y':
            case 'Y':
            case 'G': out += "yyyy"; break;
            case 'H': out += unpadded ? "H" : "HH"; break;
            case 'k': out += "H"; break;
            case 'I': out += unpadded ? "h" : "hh"; break;
            case 'l': out += "h"; break;
            case 'M': out += unpadded ? "m" : "mm"; break;
            case 'S': out += unpadded ? "s" : "ss"; break;
            case 'p': out += "AP"; break;
            case 'P': out += "ap"; break;
            case 'D': out += "MM/dd/yyyy"; break;
            case 'F': out += "yyyy-MM-dd"; break;
            case 'T': out += "HH:mm:ss"; break;
            case 'R': out += "HH:mm"; break;
            case 'r': out += "hh:mm:ss AP"; break;
            case 'x':
                if (depth < 2) out += Convert(nl_langinfo(D_FMT), depth + 1);
                break;
            case 'X':
                if (depth < 2) out += Convert(nl_langinfo(T_FMT), depth + 1);
                break;
            case 'n':
            case 't': out += ' '; break;
            case '%': out += '%'; break;
            default: break;  // a field the pickers cannot show
        }
    }
    return out;
}

bool HasAnyOf(const std::string& picture, const char* letters) {
    bool quoted = false;
    for (char c : picture) {
        if (c == '\'') quoted = !quoted;
        if (!quoted && std::string(letters).find(c) != std::string::npos) return true;
    }
    return false;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

std::string PictureOfStrftime(const std::string& pattern) {
    return Convert(pattern, 0);
}

std::string LocaleShortDatePicture() {
    std::string picture = PictureOfStrftime(nl_langinfo(D_FMT));
    if (!HasAnyOf(picture, "d") || !HasAnyOf(picture, "M") || !HasAnyOf(picture, "y")) picture = "MM/dd/yyyy";
    return picture.substr(0, 31);
}

std::string LocaleTimePicture() {
    std::string picture = PictureOfStrftime(nl_langinfo(T_FMT));
    if (!HasAnyOf(picture, "hH") || !HasAnyOf(picture, "m")) picture = "HH:mm:ss";
    return picture.substr(0, 31);
}

std::string PictureForMode(int32_t mode, const std::string& shortDate, const std::string& time) {
    std::string date = shortDate;
    ReplaceAll(date, "MMMM", "MMM");
    ReplaceAll(date, "dddd", "ddd");
    switch (mode) {
        case CNVDateTimeCtrl::kDate: return date;
        case CNVDateTimeCtrl::kTime: return time;
        case CNVDateTimeCtrl::kDateAndTime: return date + " " + time;
        default: return {};
    }
}

}  // namespace ax::client

using ax::client::FromAnsi;
using ax::client::NoValue;

// ------------------------------------------------------------- base picker

CNVDateTimeCtrl::CNVDateTimeCtrl(QWidget* parent)
    : QDateTimeEdit(parent),
      m_shortDate(ax::client::LocaleShortDatePicture()),
      m_time(ax::client::LocaleTimePicture()) {
    setTimeSpec(Qt::UTC);
    setDateTimeRange(NoValue(), QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC));
    setSpecialValueText(QString::fromLatin1(ax::client::kNotSetText));
    setCalendarPopup(true);
    // A new picker shows now, as local parts.
    const QDateTime now = QDateTime::currentDateTime();
    ShowParts(now.date().year(), now.date().month(), now.date().day(), now.time().hour(), now.time().minute(),
              now.time().second());
}

void CNVDateTimeCtrl::SetPictures(const std::string& shortDate, const std::string& time) {
    m_shortDate = shortDate;
    m_time = time;
}

void CNVDateTimeCtrl::SetFormatMode(int32_t mode) {
    m_formatMode = mode;
    const std::string picture = ax::client::PictureForMode(mode, m_shortDate, m_time);
    if (picture.empty()) {
        ApplyNotSetText();
        return;
    }
    // The display format must not move the value: keep it across the change.
    const QDateTime value = dateTime();
    setDisplayFormat(FromAnsi(picture));
    setCalendarPopup(mode != kTime);
    setDateTimeRange(NoValue(), QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC));
    setDateTime(value);
}

bool CNVDateTimeCtrl::IsNotSet() const {
    return dateTime() <= NoValue();
}

void CNVDateTimeCtrl::ApplyNotSetText() {
    setDateTime(NoValue());
}

void CNVDateTimeCtrl::ShowNotSet() {
    ApplyNotSetText();
}

bool CNVDateTimeCtrl::ShowParts(int year, int month, int day, int hour, int minute, int second) {
    const QDateTime value(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
    if (!value.isValid() || value <= NoValue()) return false;
    setDateTime(value);
    return dateTime() == value;
}

void CNVDateTimeCtrl::GetDate(CNVDate& date) const {
    if (IsNotSet()) return;
    const QDate shown = dateTime().date();
    if (!shown.isValid()) {
        date.SetDate(-1, -1, -1);
        return;
    }
    date.SetDate(static_cast<int16_t>(shown.year()), static_cast<int16_t>(shown.month()),
                 static_cast<int16_t>(shown.day()));
}

CNVDate* CNVDateTimeCtrl::GetDate() const {
    auto* date = new CNVDate();
    GetDate(*date);
    return date;
}

void CNVDateTimeCtrl::SetDate(const CNVBaseDateTime& value) {
    if (!value.IsSet()) {
        ShowNotSet();
        return;
    }
    ShowParts(value.GetYear(), value.GetMonth(), value.GetDay(), 0, 0, 0);
}

std::string CNVDateTimeCtrl::GetShownText() const {
    return ax::client::ToAnsi(text());
}

void CNVDateTimeCtrl::mousePressEvent(QMouseEvent* event) {
    const bool wasNotSet = IsNotSet();
    QDateTimeEdit::mousePressEvent(event);
    // A calendar opened on a field without a value starts at this month.
    if (wasNotSet && calendarPopup() && calendarWidget() != nullptr) {
        const QDate today = QDate::currentDate();
        calendarWidget()->setCurrentPage(today.year(), today.month());
    }
}

// ----------------------------------------------------------- custom picker

CNVCustDateTimeCtrl::CNVCustDateTimeCtrl(QWidget* parent) : CNVDateTimeCtrl(parent) {}

void CNVCustDateTimeCtrl::SetFormatMode(int32_t mode) {
    if (m_notSet != 0) {
        m_formatMode = mode;
        ApplyNotSetText();
        return;
    }
    CNVDateTimeCtrl::SetFormatMode(mode);
}

bool CNVCustDateTimeCtrl::IsNotSet() const {
    return m_notSet != 0 || CNVDateTimeCtrl::IsNotSet();
}

void CNVCustDateTimeCtrl::ShowNotSet() {
    m_notSet = 1;
    CNVDateTimeCtrl::ShowNotSet();
}

bool CNVCustDateTimeCtrl::GetDate(CNVDate& date) const {
    if (IsNotSet()) return false;
    CNVDateTimeCtrl::GetDate(date);
    return true;
}

void CNVCustDateTimeCtrl::SetDate(CNVDate date) {
    if (date.IsSet()) CNVDateTimeCtrl::SetDate(date);
}

bool CNVCustDateTimeCtrl::GetDateTime(CNVDateTime& dateTime) const {
    if (IsNotSet()) return false;
    const QDateTime shown = this->dateTime();
    CNVBaseDateTime local;
    local.Set(static_cast<int16_t>(shown.date().year()), static_cast<int16_t>(shown.date().month()),
              static_cast<int16_t>(shown.date().day()), static_cast<int16_t>(shown.time().hour()),
              static_cast<int16_t>(shown.time().minute()), static_cast<int16_t>(shown.time().second()));
    dateTime.SetFromLocal(local);
    return true;
}

int32_t CNVCustDateTimeCtrl::SetDateTime(CNVDateTime dateTime) {
    if (!dateTime.IsSet()) return 0;
    CNVBaseDateTime local;
    dateTime.ToLocal(local);
    return ShowParts(local.GetYear(), local.GetMonth(), local.GetDay(), local.GetHour(), local.GetMinute(),
                     local.GetSecond())
               ? 1
               : 0;
}
