// The date-time pickers of the client's record windows and dialogs:
// - CNVDateTimeCtrl shows a date, a time or both in the user's locale
//   formats (full day and month names shortened), or "<not set>" while it
//   holds no value; a calendar day (CNVDate) is shown as it is;
// - CNVCustDateTimeCtrl remembers the not-set state as a flag that, once
//   set, stays for the control's life, and exchanges whole date-times
//   (CNVDateTime, kept in UTC) converted to and from local time.
// The picker holds its value without time zone; conversions are the
// system's own (CNVBaseDateTime), so what is shown is exactly the local
// parts. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include <QDateTimeEdit>

#include "client/shell/controls/ax_location.h"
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

class CNVDateTimeCtrl : public QDateTimeEdit, public CAXLocation {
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
    // What the field reads.
    std::string GetShownText() const;

protected:
    // Shows the parts (no zone conversion); false when they make no date.
    bool ShowParts(int year, int month, int day, int hour, int minute, int second);
    void ApplyNotSetText();
    void mousePressEvent(QMouseEvent* event) override;

    int32_t m_formatMode = 0;

private:
    std::string m_shortDate;
    std::string m_time;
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
