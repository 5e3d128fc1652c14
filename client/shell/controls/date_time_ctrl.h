// The date-time pickers of the client's record windows and dialogs:
// - CNVDateTimeCtrl shows a date, a time or both in the user's locale
//   formats (full day and month names shortened), or "<not set>" while it
//   holds no value; a calendar day (CNVDate) is shown as it is;
// - CNVCustDateTimeCtrl remembers the not-set state as a flag that, once
//   set, stays for the control's life, and exchanges whole date-times
//   (CNVDateTime, kept in UTC) converted to and from local time.
// The picker holds its value without time zone; conversions are the
// system's own (CNVBaseDateTime), so what is shown is exactly the local
// parts. A date is typed as the field shows it, or in the machine's short
// date form (a two-digit year means 1950 to 2049, days and months with or
// without their leading zero); a typed text that names no date ("02/31/2026")
// is never turned into another date: it stays as typed until the owner asks
// CheckTypedText, which says so. What no date of the field's pictures can
// become (a letter where the pictures show none, a text longer than any
// date) is refused as it is typed or pasted, and a tool tip by the field
// says what it takes. Typing, pasting or deleting in a field that reads
// "<not set>" replaces that text. The calendar of a field without a value
// opens at this month. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include <QDateTimeEdit>

#include "client/shell/controls/ax_location.h"
#include "client/shell/controls/typed_text_spin_box.h"
#include "foundation/values/ax_datetime.h"

namespace ax::client {

// The picture of a strftime pattern in the pickers' letters (d, M, y, h, H,
// m, s, AP; literal letters quoted); the year always with four digits.
std::string PictureOfStrftime(const std::string& pattern);
// The user's short date and time pictures (from the C library's locale).
std::string LocaleShortDatePicture();
std::string LocaleTimePicture();
// The picture of a format mode (1 date, 2 time, 3 date, one blank, time)
// from the two locale pictures, full day and month names shortened; empty
// for any other mode.
std::string PictureForMode(int32_t mode, const std::string& shortDate, const std::string& time);

}  // namespace ax::client

class CNVDateTimeCtrl : public CTypedTextSpinBox<QDateTimeEdit>, public CAXLocation {
public:
    static constexpr int32_t kDate = 1;
    static constexpr int32_t kTime = 2;
    static constexpr int32_t kDateAndTime = 3;

    explicit CNVDateTimeCtrl(QWidget* parent = nullptr);

    // Stores the mode and shows the value in its format; any other mode
    // shows "<not set>".
    virtual void SetFormatMode(int32_t mode);
    virtual int32_t GetFormatMode() const { return m_formatMode; }
    // True while the picker holds no value.
    virtual bool IsNotSet() const;
    // The picker holds no value and reads "<not set>".
    virtual void ShowNotSet();
    // While set, date gets the shown day; untouched otherwise.
    void GetDate(CNVDate& date) const;
    // A new day the caller owns: the shown day, or not set.
    virtual CNVDate* GetDate() const;
    // A set value shows its day at 00:00:00; an unset one shows "<not set>".
    virtual void SetDate(const CNVBaseDateTime& value);

    // The pictures this control shows its modes in (the locale's by default).
    void SetPictures(const std::string& shortDate, const std::string& time);
    // The field's name in the texts that say what it takes; while none is
    // given, the text of the label whose buddy the field is (without its
    // shortcut mark and colon), else "This field".
    void SetFieldName(const std::string& name) { m_fieldName = name; }
    std::string FieldNameForTexts() const;
    // What the field reads.
    std::string GetShownText() const;
    // Shows the value's parts as they stand (no zone conversion); an unset
    // value shows "<not set>".
    void ShowValue(const CNVBaseDateTime& value);
    // The shown parts; false (value cleared) while not set.
    bool GetShownValue(CNVBaseDateTime& value) const;
    // Whether the field reads a date (or "<not set>"): false while it holds
    // a typed text that names none.
    bool HoldsValidText() const;
    // A typed text that names no date is kept as typed when the field is
    // left, hidden or shown again (typed_text_spin_box.h).
    bool KeepsTypedText() const override { return !HoldsValidText(); }
    // With a typed text that names no date: says so, selects the text, takes
    // the focus and answers false. True otherwise.
    bool CheckTypedText();

protected:
    // Shows the parts (no zone conversion); false when they make no date.
    bool ShowParts(int year, int month, int day, int hour, int minute, int second);
    void ApplyNotSetText();
    // A typed text is a date when one of the accepted pictures reads it
    // whole; one that no typing can make a date of is refused.
    QValidator::State validate(QString& input, int& pos) const override;
    QDateTime dateTimeFromText(const QString& text) const override;
    // Enter on a text that names no date goes on to the dialog; Ctrl+A
    // selects the whole text, Home and End (with Shift to select) move in
    // the text as typed.
    void keyPressEvent(QKeyEvent* event) override;
    // The calendar of a field without a value opens at this month; a middle
    // click on a field that reads "<not set>" pastes the selection in its
    // place.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The date and time a text names in one of the accepted pictures; an
    // invalid QDateTime when none reads it.
    QDateTime ParseTyped(const QString& text) const;
    // Whether typing on could make a date of the text: no longer than a
    // date of the pictures, and only characters they show.
    bool CouldBecomeDate(const QString& text) const;
    // The current date and time as the field shows them, for the texts.
    std::string ExampleText() const;

    int32_t m_formatMode = 0;

private:
    std::string m_shortDate;
    std::string m_time;
    std::string m_fieldName;
};

class CNVCustDateTimeCtrl : public CNVDateTimeCtrl {
public:
    explicit CNVCustDateTimeCtrl(QWidget* parent = nullptr);

    void SetFormatMode(int32_t mode) override;
    bool IsNotSet() const override;
    void ShowNotSet() override;

    // False while not set; otherwise date gets the shown day.
    bool GetDate(CNVDate& date) const;
    CNVDate* GetDate() const override { return CNVDateTimeCtrl::GetDate(); }
    // A set date is shown; an unset one changes nothing. (The picker's own
    // SetDate of any value stays, with its not-set text for an unset one.)
    using CNVDateTimeCtrl::SetDate;
    void SetDate(CNVDate date);
    // False while not set; otherwise the shown local date and time, in UTC.
    bool GetDateTime(CNVDateTime& dateTime) const;
    // A set value is shown in local time (1, or 0 when the picker refused
    // it); an unset one changes nothing and gives 0.
    int32_t SetDateTime(CNVDateTime dateTime);

private:
    uint8_t m_notSet = 0;
};
