// The directory server's settings record (CDSDbOptions with its password
// rules CAXPasswordOptions) and its message-log entries (CDSLogMessage,
// CDSLogMessageList), with their wire forms. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string.h"
#include "model/record_base.h"

class CAXReqBuffer;
class CNVUser;
class COldPasswordList;

// The password rules. Wire form: i32 minimum length, letters, digits,
// others, u8 not-the-login-name, u8 no-names-inside, i16 expiry days, i16
// reuse option, i16 reuse days.
class CAXPasswordOptions {
public:
    virtual ~CAXPasswordOptions() = default;
    virtual void Write(CAXReqBuffer& buffer) const;
    virtual void Read(CAXReqBuffer& buffer);

    // 0 when the password passes, else the number of the first failed rule
    // (1..8). history holds stored password hashes; null is an empty history.
    int32_t Check(const char* password, const char* loginName, const char* firstName, const char* lastName,
                  const COldPasswordList* history, bool applyReuse) const;
    // The text of a result; empty for 0 and for any number outside 1..8.
    void GetMessageText(int32_t result, CAXString& out) const;

    static int32_t CountLetters(const char* text);
    static int32_t CountDigits(const char* text);
    static int32_t CountOthers(const char* text);

    int32_t m_minLength = 0;
    int32_t m_minLetters = 0;
    int32_t m_minDigits = 0;
    int32_t m_minOthers = 0;
    uint8_t m_notLoginName = 0;
    uint8_t m_noNamesInside = 0;
    int16_t m_expiryDays = 0;
    int16_t m_reuseOption = 0;
    int16_t m_reuseDays = 0;
};

// Whole days from earlier to later (cut towards zero); 0 when either is not set.
int32_t WholeDaysBetween(const CNVBaseDateTime& earlier, const CNVBaseDateTime& later);

// Applies the rules (reuse included) to the plain new password of the user.
// A user without a login name is valid. False with the rule's text in message.
bool ValidateUserPassword(const CNVUser& user, const char* plainPassword, const CAXPasswordOptions& rules,
                          CAXString& message);
// Whether the plain password matches an entry of the history (ignoring case);
// days receives the whole days since the first match stopped being used (0 when none).
bool FindOldPassword(const COldPasswordList& history, const char* plainPassword, int32_t& days);
bool FindOldPassword(const COldPasswordList& history, const char* plainPassword, int32_t& days,
                     const CNVBaseDateTime& now);
// The logon expiry test: the must-change flag, or expiry days reached.
bool IsPasswordExpired(const CNVUser& user, const CAXPasswordOptions& rules, const CNVBaseDateTime& now);

// Every setting of the directory server. The password rules come last on the
// wire although they stand before the communication password here.
class CDSDbOptions {
public:
    CDSDbOptions() = default;
    virtual ~CDSDbOptions() = default;
    void Write(CAXReqBuffer& buffer) const;
    void Read(CAXReqBuffer& buffer);
    // Copies through a message buffer, as the cache hands out copies.
    void CopyFrom(const CDSDbOptions& other);

    int16_t m_dbLogLevel = 0;
    int16_t m_eventLogLevel = 0;
    uint8_t m_startupLogDetail = 0;
    uint8_t m_serviceWarning = 1;
    uint8_t m_transactionEncryption = 1;
    uint16_t m_port = 0;
    CAXPasswordOptions m_passwordRules;
    CAXString m_commPassword;
    uint8_t m_adminPasswordWarning = 1;
    uint8_t m_commPasswordWarning = 1;
};

// One entry of the message log. Wire form: the base record, date-time, i16
// kind, string message, i32 error number, string user name.
class CDSLogMessage : public CItemWithDBRecordId {
public:
    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;

    CNVDateTime m_date;
    int16_t m_kind = 0;
    CAXString m_message;
    int32_t m_errorNumber = 0;
    CAXString m_userName;
};

// The log entries in the order read; owns them. Wire form: i32 count (-1
// for no list), then every entry.
class CDSLogMessageList {
public:
    int32_t GetCount() const { return static_cast<int32_t>(m_items.size()); }
    // 1-based; null outside the list.
    CDSLogMessage* GetAt(int32_t index) const;
    void Append(std::unique_ptr<CDSLogMessage> entry);
    void DeleteAll() { m_items.clear(); }
    void WriteToBuffer(CAXReqBuffer& buffer) const;
    // Empties the list, then reads. False for a missing list (-1) and for a
    // count the remaining bytes cannot hold (the list stays empty then).
    bool ReadFromBuffer(CAXReqBuffer& buffer);
    // Writes a missing list as -1.
    static void WriteList(const CDSLogMessageList* list, CAXReqBuffer& buffer);

private:
    std::vector<std::unique_ptr<CDSLogMessage>> m_items;
};
