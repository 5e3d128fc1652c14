/*
 * Shows and reads dates and times through Qt's date-time edit, in display formats translated from
 * the locale's strftime patterns. A mode picks the format from two stored pictures, so SetPictures
 * has to come before the SetFormatMode that should use them. Having no value is kept as the lowest
 * value of the range, which Qt shows as a special text, and the date getters ask IsNotSet first.
 * Typed text goes through validate at each change and dateTimeFromText turns it into a value; both
 * rely on ParseTyped. The custom picker adds a lasting flag and converts between UTC and local
 * time.
 */
#include "client/shell/controls/date_time_ctrl.h"

#include <langinfo.h>

#include <QCalendarWidget>
#include <QClipboard>
#include <QCoreApplication>
#include <QDate>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTime>

#include "client/shell/controls/basic_controls.h"
#include "client/shell/controls/number_box.h"
#include "client/shell/services/ansi_text.h"
#include "client/shell/services/client_services.h"

namespace ax::client {

namespace {

// Below every value the system keeps: the picker at this value holds none.
const QDateTime& NoValue() {
    // UTC here matches the time spec the picker is given, so comparing with this value involves no
    // zone shift.
    static const QDateTime none(QDate(1601, 1, 1), QTime(0, 0, 0), Qt::UTC);
    return none;
}

constexpr char kNotSetText[] = "<not set>";

// Letters are quoted because a bare one would be read as a field: the h of "%Hh%M" has to come out
// as 'h', giving HH'h'mm. A quote is doubled, which is how a picture writes a literal one.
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

// Walks the pattern once, copying plain characters through AppendLiteral and replacing each %
// field by picture letters. The depth counts how far %x and %X have led into the locale's own
// patterns.
std::string Convert(const std::string& pattern, int depth) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // A % that ends the pattern has no field letter after it and is kept as a plain character.
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            AppendLiteral(out, pattern[i]);
            continue;
        }
        size_t j = i + 1;
        bool unpadded = false;
        // Flags may stand in any number between the % and its letter. Those for no padding or
        // blank padding choose the one-letter form, so "%-d" gives d where "%d" gives dd; the
        // others are skipped without effect.
        while (j < pattern.size() && std::string("-_0^#").find(pattern[j]) != std::string::npos) {
            unpadded = unpadded || pattern[j] == '-' || pattern[j] == '_';
            ++j;
        }
        while (j < pattern.size() && (pattern[j] == 'E' || pattern[j] == 'O')) ++j;
        // The pattern ended among the flags or modifiers, as in "%-", so there is no field to add.
        if (j >= pattern.size()) break;
        const char letter = pattern[j];
        // The loop's own increment then steps past the field letter.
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
            // A two-digit year also becomes four digits, so "%m/%d/%y" gives MM/dd/yyyy and the
            // field shows the century.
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
                // The locale's format could itself contain %x or %X. The limit stops such a cycle:
                // depths 0 and 1 expand, depth 2 adds nothing.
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

// Quoted letters are literal text and do not count: in HH'h'mm the search for "h" finds nothing,
// while "H" is found.
bool HasAnyOf(const std::string& picture, const char* letters) {
    bool quoted = false;
    for (char c : picture) {
        if (c == '\'') quoted = !quoted;
        if (!quoted && std::string(letters).find(c) != std::string::npos) return true;
    }
    return false;
}

// The characters a text in the picture may show besides digits and blanks:
// its separators and quoted literals; *letters is set when it shows names
// (of days, of months) or AM/PM.
QString PictureCharacters(const QString& picture, bool* letters) {
    // The letters that stand for a field when unquoted. Anything else unquoted is a separator and
    // is collected as it is. The flag is raised but not lowered here, so the caller has to start
    // it at false.
    static const QString kSections = QStringLiteral("dMyhHmszAPapt");
    QString shown;
    bool quoted = false;
    // Three equal letters in a row mean a name: MMM raises the flag, while MM and dd stand for
    // digits and leave it alone.
    for (qsizetype i = 0; i < picture.size(); ++i) {
        const QChar c = picture.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (quoted || !kSections.contains(c)) {
            shown += c;
        } else if (c == QLatin1Char('A') || c == QLatin1Char('a') || c == QLatin1Char('P') ||
                   c == QLatin1Char('p') || c == QLatin1Char('t')) {
            *letters = true;
        } else if ((c == QLatin1Char('M') || c == QLatin1Char('d')) && picture.mid(i, 3) == QString(3, c)) {
            *letters = true;
        }
    }
    return shown;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contained the searched
    // text could not make the loop endless.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

std::string PictureOfStrftime(const std::string& pattern) {
    return Convert(pattern, 0);
}

std::string LocaleShortDatePicture() {
    // nl_langinfo answers for the C library's current locale. In the plain "C" locale the date
    // format is "%m/%d/%y", which gives MM/dd/yyyy.
    std::string picture = PictureOfStrftime(nl_langinfo(D_FMT));
    // A date picture without day, month or year could not name a whole date, so a fixed one takes
    // its place. The same applies when a field is there only as quoted text.
    if (!HasAnyOf(picture, "d") || !HasAnyOf(picture, "M") || !HasAnyOf(picture, "y")) picture = "MM/dd/yyyy";
    // At most 31 characters are kept; the time picture below has the same limit.
    return picture.substr(0, 31);
}

std::string LocaleTimePicture() {
    std::string picture = PictureOfStrftime(nl_langinfo(T_FMT));
    // Hours of either clock and minutes are required; a locale format without seconds is accepted
    // as it stands.
    if (!HasAnyOf(picture, "hH") || !HasAnyOf(picture, "m")) picture = "HH:mm:ss";
    return picture.substr(0, 31);
}

// Names are shortened in the date part, and the time picture passes through unchanged. The empty
// result for an unknown mode is what SetFormatMode takes as the sign to show no value.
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
    : CTypedTextSpinBox<QDateTimeEdit>(parent),
      m_shortDate(ax::client::LocaleShortDatePicture()),
      m_time(ax::client::LocaleTimePicture()) {
    // In UTC no hour is skipped or repeated by summer time, so any valid local parts can be held
    // exactly as given. It is set before the range and the value, which are both given in UTC.
    setTimeSpec(Qt::UTC);
    // The lower end has to be NoValue: Qt shows the special value text when the value equals the
    // minimum, and that is how the field comes to read "<not set>".
    setDateTimeRange(NoValue(), QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC));
    setSpecialValueText(QString::fromLatin1(ax::client::kNotSetText));
    setCalendarPopup(true);
    // The popup's calendar is watched for its showing.
    calendarWidget()->window()->installEventFilter(this);
    // The text is typed as a whole: the base's moving from section to
    // section would put the last value back over a text being typed.
    QObject::disconnect(lineEdit(), SIGNAL(cursorPositionChanged(int, int)), this, nullptr);
    // What the field refused is said where the user looks.
    connect(lineEdit(), &QLineEdit::inputRejected, this, [this] {
        ax::client::ShowInputRefusal(this, FieldNameForTexts() + " takes a date, such as " + ExampleText() + ".");
    });
    // A middle click pastes the selection as Ctrl+V pastes the clipboard.
    lineEdit()->installEventFilter(this);
    // A new picker shows now, as local parts.
    const QDateTime now = QDateTime::currentDateTime();
    // The local parts are handed over as numbers, so the UTC field shows the wall clock time
    // without a conversion.
    ShowParts(now.date().year(), now.date().month(), now.date().day(), now.time().hour(), now.time().minute(),
              now.time().second());
}

// Stores the pictures without touching the display; the display format follows at the next
// SetFormatMode.
void CNVDateTimeCtrl::SetPictures(const std::string& shortDate, const std::string& time) {
    m_shortDate = shortDate;
    m_time = time;
}

void CNVDateTimeCtrl::SetFormatMode(int32_t mode) {
    m_formatMode = mode;
    const std::string picture = ax::client::PictureForMode(mode, m_shortDate, m_time);
    if (picture.empty()) {
        // The mode is stored but the old display format stays. The non-virtual call leaves the
        // custom picker's flag alone, so an unknown mode does not mark that picker as not set for
        // good.
        ApplyNotSetText();
        return;
    }
    // The display format must not move the value: keep it across the change.
    const QDateTime value = dateTime();
    setDisplayFormat(FromAnsi(picture));
    // A time alone has no day to pick, so the popup is turned off, and the calendar is asked for
    // below only when there is one. Installing the same filter again does not make it run twice.
    setCalendarPopup(mode != kTime);
    if (mode != kTime) calendarWidget()->window()->installEventFilter(this);
    // Changing the display format can narrow the range, as with a format that shows only a time.
    // The full range has to be back before the kept value is set, or that value could be moved to
    // fit.
    setDateTimeRange(NoValue(), QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC));
    setDateTime(value);
}

bool CNVDateTimeCtrl::IsNotSet() const {
    // Compares the held value and not the text, so a typed text that has not become a date does
    // not count as not set.
    return dateTime() <= NoValue();
}

// Moves only the value. ShowNotSet is the virtual way in, which the custom picker extends with its
// flag.
void CNVDateTimeCtrl::ApplyNotSetText() {
    setDateTime(NoValue());
}

void CNVDateTimeCtrl::ShowNotSet() {
    ApplyNotSetText();
}

// Parts that make no date, such as February 31, or a value not above NoValue are refused before
// the field is touched. The comparison after setting catches a value that the range did not let
// through.
bool CNVDateTimeCtrl::ShowParts(int year, int month, int day, int hour, int minute, int second) {
    const QDateTime value(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
    if (!value.isValid() || value <= NoValue()) return false;
    setDateTime(value);
    return dateTime() == value;
}

void CNVDateTimeCtrl::GetDate(CNVDate& date) const {
    // The call is virtual, so the custom picker's flag also decides here, even when the method is
    // called through the base class.
    if (IsNotSet()) return;
    const QDate shown = dateTime().date();
    if (!shown.isValid()) {
        date.SetDate(-1, -1, -1);
        return;
    }
    date.SetDate(static_cast<int16_t>(shown.year()), static_cast<int16_t>(shown.month()),
                 static_cast<int16_t>(shown.day()));
}

// Without a shown value the new day stays as its constructor left it, because the other GetDate
// does not touch it.
CNVDate* CNVDateTimeCtrl::GetDate() const {
    auto* date = new CNVDate();
    GetDate(*date);
    return date;
}

// ShowParts may refuse a set value whose parts make no date; the field then keeps what it showed.
// On a custom picker an unset value raises the lasting flag, since ShowNotSet is virtual.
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

void CNVDateTimeCtrl::ShowValue(const CNVBaseDateTime& value) {
    if (!value.IsSet()) {
        ShowNotSet();
        return;
    }
    ShowParts(value.GetYear(), value.GetMonth(), value.GetDay(), value.GetHour(), value.GetMinute(),
              value.GetSecond());
}

bool CNVDateTimeCtrl::GetShownValue(CNVBaseDateTime& value) const {
    // Cleared first, so that a caller who ignores the result does not go on with old parts.
    value.Clear();
    if (IsNotSet()) return false;
    const QDateTime shown = dateTime();
    return value.Set(static_cast<int16_t>(shown.date().year()), static_cast<int16_t>(shown.date().month()),
                     static_cast<int16_t>(shown.date().day()), static_cast<int16_t>(shown.time().hour()),
                     static_cast<int16_t>(shown.time().minute()), static_cast<int16_t>(shown.time().second()));
}

// Tries a list of pictures in order and takes the first that reads the whole text. For MM/dd/yyyy
// the list is MM/dd/yyyy, M/d/yyyy, MM/dd/yy and M/d/yy.
QDateTime CNVDateTimeCtrl::ParseTyped(const QString& text) const {
    const QString typed = text.trimmed();
    if (typed.isEmpty()) return {};
    // The field's own picture (and the date alone of a date and time), then
    // each without leading zeros, each with a four-digit and a two-digit year.
    QStringList pictures{displayFormat()};
    if (m_formatMode == kDateAndTime)
        pictures << FromAnsi(ax::client::PictureForMode(kDate, m_shortDate, m_time));
    // The loop runs over a copy because its body appends to the list; the next loop does the same,
    // and so gives the unpadded pictures a short year too.
    for (const QString& picture : QStringList(pictures)) {
        QString unpadded = picture;
        pictures << unpadded.replace(QStringLiteral("dd"), QStringLiteral("d"))
                        .replace(QStringLiteral("MM"), QStringLiteral("M"));
    }
    for (const QString& picture : QStringList(pictures))
        if (picture.contains(QStringLiteral("yyyy"))) {
            QString shortYear = picture;
            pictures << shortYear.replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
        }
    // Qt reads a two-digit year as 19yy. "2/3/26" fails the four-digit pictures, is read as 1926
    // and moved to 2026, while "12/31/99" stays 1999. The border is 1950: 49 becomes 2049 and 50
    // stays 1950.
    for (const QString& picture : pictures) {
        QDateTime value = QDateTime::fromString(typed, picture);
        if (!value.isValid()) continue;
        if (picture.contains(QStringLiteral("yy")) && !picture.contains(QStringLiteral("yyyy")) &&
            value.date().year() < 1950)
            value = value.addYears(100);
        // Relabels the parsed parts as UTC without shifting them, to match the field's time spec.
        // Comparing with NoValue comes after this, so both sides are in UTC.
        value.setTimeSpec(Qt::UTC);
        if (value > NoValue()) return value;
    }
    return {};
}

bool CNVDateTimeCtrl::CouldBecomeDate(const QString& text) const {
    // The date picture is added only for the characters it brings; the length limit uses the
    // display format alone. MM/dd/yyyy has 10 characters, so up to 28 are let through and 29 are
    // refused.
    QString picture = displayFormat();
    if (m_formatMode == kDateAndTime)
        picture += FromAnsi(ax::client::PictureForMode(kDate, m_shortDate, m_time));
    // A picture's letter stands for at most two characters of the text, a
    // name for a few more: twice the picture and a margin hold every date.
    if (text.size() > 2 * displayFormat().size() + 8) return false;
    bool letters = false;
    const QString separators = ax::client::PictureCharacters(picture, &letters);
    for (const QChar c : text) {
        if (c.isDigit() || c == QLatin1Char(' ') || separators.contains(c)) continue;
        // Letters pass only if a picture shows names or AM/PM. With MM/dd/yyyy the F of "Feb" is
        // refused, with "ddd, MMM d, yyyy" it is accepted.
        if (letters && c.isLetter()) continue;
        return false;
    }
    return true;
}

// Built from the display format in force, so the example follows each change of mode or pictures.
std::string CNVDateTimeCtrl::ExampleText() const {
    return ax::client::ToAnsi(QDateTime::currentDateTime().toString(displayFormat()));
}

QValidator::State CNVDateTimeCtrl::validate(QString& input, int& pos) const {
    if (input == specialValueText() || ParseTyped(input).isValid()) return QValidator::Acceptable;
    // What may yet become a date stands while it is typed; it is checked when asked.
    (void)pos;
    // Intermediate lets the text stand without its being a date, as with "02/31/2026". Invalid
    // makes the line edit drop the change and send inputRejected, which brings up the tip
    // connected in the constructor.
    return CouldBecomeDate(input) ? QValidator::Intermediate : QValidator::Invalid;
}

// A text that names no date gives back the present value, so the value does not move while the
// wrong text stays in the field.
QDateTime CNVDateTimeCtrl::dateTimeFromText(const QString& text) const {
    if (text == specialValueText()) return NoValue();
    const QDateTime value = ParseTyped(text);
    return value.isValid() ? value : dateTime();
}

// Looks at the text in the field, not at the value, which may still be the last good date.
bool CNVDateTimeCtrl::HoldsValidText() const {
    const QString shown = text();
    return shown == specialValueText() || ParseTyped(shown).isValid();
}

bool CNVDateTimeCtrl::CheckTypedText() {
    if (HoldsValidText()) return true;
    const std::string typed = ax::client::ToAnsi(text().trimmed());
    // The field is named: the window may hold several dates.
    ax::client::ShowMessage("\"" + typed + "\" is not a date. " + FieldNameForTexts() + " takes a date, such as " +
                                ExampleText() + ".",
                            ax::client::kMbOk | ax::client::kMbIconWarning);
    // With the focus back and the whole text selected, the next typed character replaces the
    // refused text.
    setFocus(Qt::OtherFocusReason);
    selectAll();
    return false;
}

void CNVDateTimeCtrl::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (LeavesEnterToTheDialog(event)) return;
    if (event->matches(QKeySequence::SelectAll)) {
        lineEdit()->selectAll();
        event->accept();
        return;
    }
    // Home and End move in the text as typed, and select with Shift (the
    // base would jump between its sections).
    const Qt::KeyboardModifiers others = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    // Shift and the keypad mark are left out of the test, so Shift+Home and the keypad's Home
    // count as well. With Ctrl or Alt held the key goes on to the base.
    if ((key == Qt::Key_Home || key == Qt::Key_End) && others == 0) {
        QCoreApplication::sendEvent(lineEdit(), event);
        return;
    }
    // Typed characters go into the text as they come (the base would move
    // from section to section and fill each as it sees fit).
    const bool typing = !event->text().isEmpty() && event->text().at(0).isPrint() && others == 0;
    // Backspace and Delete are named because their text is not printable. Any modifier besides
    // Shift and the keypad mark keeps a key from counting as typing, so shortcuts reach the base.
    const bool editing = typing || key == Qt::Key_Backspace || key == Qt::Key_Delete;
    const bool paste = event->matches(QKeySequence::Paste);
    // "<not set>" is no text to type into: what comes replaces it.
    if ((editing || paste) && text() == specialValueText()) lineEdit()->selectAll();
    if (paste) {
        // Into the text as typed, checked as typing is.
        QCoreApplication::sendEvent(lineEdit(), event);
        return;
    }
    if (editing) {
        // Calls the spin box directly, passing over the date-time edit's handling by sections.
        QAbstractSpinBox::keyPressEvent(event);
        return;
    }
    // What is left, such as Up and Down, keeps the date-time edit's own behaviour.
    QDateTimeEdit::keyPressEvent(event);
}

std::string CNVDateTimeCtrl::FieldNameForTexts() const {
    return ax::client::FieldNameOf(this, m_fieldName);
}

// Watches two objects: the line edit for a middle click and the calendar's window for its showing.
// The release is what counts, because the line edit pastes at that moment.
bool CNVDateTimeCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton && !isReadOnly() &&
        QGuiApplication::clipboard()->supportsSelection() &&
        lineEdit()->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        // "<not set>" is no text to paste into: the selection replaces it,
        // checked as typing is (the line edit's own paste would insert it
        // beside "<not set>" and be refused whole).
        if (text() == specialValueText()) {
            lineEdit()->selectAll();
            // Inserting replaces the selection and runs the validator, so a text that could not
            // become a date leaves "<not set>" standing. Returning true then keeps the line edit
            // from pasting a second time.
            lineEdit()->insert(QGuiApplication::clipboard()->text(QClipboard::Selection));
            return true;
        }
    }
    // calendarPopup is asked before calendarWidget, since in time mode there is no calendar to
    // take a window from.
    if (event->type() == QEvent::Show && calendarPopup() && watched == calendarWidget()->window() && IsNotSet()) {
        const QDate today = QDate::currentDate();
        // Turns the page without selecting a day, so opening the calendar does not give the field
        // a value.
        calendarWidget()->setCurrentPage(today.year(), today.month());
    }
    return QDateTimeEdit::eventFilter(watched, event);
}

// ----------------------------------------------------------- custom picker

CNVCustDateTimeCtrl::CNVCustDateTimeCtrl(QWidget* parent) : CNVDateTimeCtrl(parent) {}

// Once the flag is set the new mode is stored, but the display format is left as it was and the
// text is put back to "<not set>".
void CNVCustDateTimeCtrl::SetFormatMode(int32_t mode) {
    if (m_notSet != 0) {
        m_formatMode = mode;
        ApplyNotSetText();
        return;
    }
    CNVDateTimeCtrl::SetFormatMode(mode);
}

// The flag wins over the held value: after ShowNotSet a later SetDate may put a day in the field,
// yet the picker still counts as not set.
bool CNVCustDateTimeCtrl::IsNotSet() const {
    return m_notSet != 0 || CNVDateTimeCtrl::IsNotSet();
}

void CNVCustDateTimeCtrl::ShowNotSet() {
    m_notSet = 1;
    CNVDateTimeCtrl::ShowNotSet();
}

// Hides the base's method of the same parameters and adds an answer. It is not virtual, so a call
// through the base class reaches the base's version.
bool CNVCustDateTimeCtrl::GetDate(CNVDate& date) const {
    if (IsNotSet()) return false;
    CNVDateTimeCtrl::GetDate(date);
    return true;
}

void CNVCustDateTimeCtrl::SetDate(CNVDate date) {
    // The test keeps an unset day from reaching the base, where it would raise the lasting flag.
    if (date.IsSet()) CNVDateTimeCtrl::SetDate(date);
}

bool CNVCustDateTimeCtrl::GetDateTime(CNVDateTime& dateTime) const {
    if (IsNotSet()) return false;
    // The parameter has the name of the picker's own method, hence the explicit this.
    const QDateTime shown = this->dateTime();
    CNVBaseDateTime local;
    local.Set(static_cast<int16_t>(shown.date().year()), static_cast<int16_t>(shown.date().month()),
              static_cast<int16_t>(shown.date().day()), static_cast<int16_t>(shown.time().hour()),
              static_cast<int16_t>(shown.time().minute()), static_cast<int16_t>(shown.time().second()));
    dateTime.SetFromLocal(local);
    return true;
}

// The value is turned into local parts before it is shown, the reverse of GetDateTime. It does not
// clear the not-set flag, so 1 means that the parts were shown, not that they can be read back.
int32_t CNVCustDateTimeCtrl::SetDateTime(CNVDateTime dateTime) {
    if (!dateTime.IsSet()) return 0;
    CNVBaseDateTime local;
    dateTime.ToLocal(local);
    return ShowParts(local.GetYear(), local.GetMonth(), local.GetDay(), local.GetHour(), local.GetMinute(),
                     local.GetSecond())
               ? 1
               : 0;
}
