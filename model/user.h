// A project's users and customers: the person record plus the project's
// data about the person (group, activity, own test configuration, display
// settings, notification rules, usage statistics), with the field numbers,
// import tags, validation and HTML detail of the record windows, and the
// user list. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string.h"
#include "model/display_settings.h"
#include "model/person.h"
#include "model/rule_manager.h"
#include "model/test_config.h"

class CAXFile;
class CAXReqBuffer;
class CFieldSecurityList;
class CNVLookup;

// Value kinds that only person records return.
enum AXPersonValueKind : int32_t {
    kValueEmailKind = 6,
    // The value's object is the CPhoneNumber (kind name, ": ", number).
    kValuePhone = 7,
    kValueGlobalFlag = 40,
    kValueUserStatus = 41,
};

// Field numbers of a user or customer.
enum CUserField : int32_t {
    kUserFieldName = 1,
    kUserFieldGroup = 2,
    kUserFieldPhone1 = 3,
    kUserFieldPhone2 = 4,
    kUserFieldCompany = 5,
    kUserFieldAddress = 6,
    kUserFieldBetaSite = 7,
    kUserFieldEmailKind = 8,
    kUserFieldEmailAddress = 9,
    kUserFieldReported = 10,
    kUserFieldAssigned = 11,
    kUserFieldStatus = 12,
    kUserFieldGlobal = 13,
};

// Values of field 12.
constexpr int32_t kUserStatusActive = 1;
constexpr int32_t kUserStatusInactive = 2;
constexpr int32_t kUserStatusGloballyInactive = 4;

// Counts the server fills when it sends a user.
class CUserStats {
public:
    CUserStats() = default;
    virtual ~CUserStats();

    // Defects in the project: the base of every percentage.
    int32_t m_total = 0;
    int32_t m_reported = 0;
    int32_t m_assigned = 0;
    int32_t m_fixed = 0;
    double m_hoursFixing = 0.0;
    int32_t m_verified = 0;
    int32_t m_closed = 0;
    int32_t m_reopened = 0;
    // Not set: never.
    CNVDateTime m_lastLoggedIn;
    CNVDate m_lastReported;
};

// A project user, or a customer (IsCustomer set; a customer has no login
// name and needs no group). Wire form: the person record, u8 BetaSite,
// i32 idUsrGroup, u8 Active, the test configuration, the display settings,
// i32 total, reported, assigned, fixed, the 8 bytes of the hours fixing,
// i32 verified, closed, re-opened, date-time last logged in, date last
// reported, the notification rules.
class CUser : public CNVUser {
public:
    static constexpr int32_t kRecordKind = AXFourCC("user");

    // Two phone slots and a primary e-mail entry, display settings with
    // their default columns, an empty test configuration.
    CUser();
    ~CUser() override;

    bool WriteToBuffer(CAXReqBuffer& buffer) const override;
    // Reads into the owned objects; false when a part was refused.
    bool ReadFromBuffer(CAXReqBuffer& buffer) override;
    CItemToTrack* Clone() const override;

    // The value of GetFieldValue formatted by the lookup; false without a
    // lookup or for a number that is not a field.
    bool FormatFieldText(int32_t field, CAXString& text, CNVLookup* lookup) const override;
    bool GetFieldValue(int32_t field, AXFieldValue& value, int32_t& kind, CNVLookup* lookup) const override;
    // 0 done, 1 a tag neither the user nor its test configuration knows,
    // 2 an invalid value (the field unchanged), 3 an empty text.
    int32_t SetFieldFromText(int32_t fieldCode, const CAXString& text) override;
    void ClearTabCheckBoxes(int32_t tab) override;
    // The name in the last-first order.
    const char* GetSortName(CAXString& text) const override;
    // The full first-last name.
    const char* GetName(CAXString& text) const override;
    // The detail table; nothing without an output file or a lookup. Record
    // texts are escaped for HTML.
    void WriteHtml(CAXFile* output, CNVLookup* lookup, int32_t option,
                   const CFieldSecurityList* fieldSecurity) const override;

    // One name is enough; a user with a login name needs a group.
    bool Validate(CAXString& message) const override;
    // As the person's, except that the last-first form puts ", " after a
    // non-empty last name even without a first name.
    void FormatName(CAXString& text, int32_t order) const override;

    // Phone slots are 0-based (slot n is list entry n + 1). A missing slot
    // reads as the empty number and kind 1; the setters append an entry for it.
    void GetPhoneNumber(int32_t slot, CAXString& text) const;
    void SetPhoneNumber(int32_t slot, const CAXString& number);
    int32_t GetPhoneType(int32_t slot) const;
    void SetPhoneType(int32_t slot, int32_t type);
    // Active, enabled, a mailable primary kind (1 or 2) and an address
    // (unless allowEmptyAddress).
    bool CanBeSentEmail(bool allowEmptyAddress) const;
    // Field 12: 4 when globally inactive, else 1 active or 2 inactive.
    int32_t GetStatus() const;

    // Server side, global users. Copies what the user directory also keeps
    // (names, login texts, personal texts, both phone entries, the primary
    // e-mail entry, the person flags, the password history); nothing for null.
    void CopyGlobalUserData(const CNVUser* global);
    // True when a shared field differs (record id, the three name texts, the
    // primary e-mail kind and address, the denied directory rights, the
    // customer flag); true for null.
    bool DiffersFromGlobalUser(const CNVUser* global) const;
    // Server side: the person as a reader may see it: a password becomes
    // passwordMarker, and a source-control password (when one is set) the
    // unchanged marker unless the reader is this person (readerId).
    void HideSecretsFrom(int32_t readerId, const char* passwordMarker);
    // Whether HideSecretsFrom would change anything for that reader.
    bool HasSecretsFor(int32_t readerId, const char* passwordMarker) const;
    // Exchanges the two users' display settings objects. With keepOwnValues
    // the objects stay where they are: this user's settings take the other's
    // option values and then its columns.
    void SwapDisplaySettings(CUser& other, bool keepOwnValues);

    CSystem* GetTestConfig() const { return m_testConfig.get(); }
    CUserDisplaySettings* GetDisplaySettings() const { return m_displaySettings.get(); }
    CNotifyRulesManager& GetNotifyRules() { return m_notifyRules; }
    const CNotifyRulesManager& GetNotifyRules() const { return m_notifyRules; }
    CUserStats& GetStats() { return m_stats; }
    const CUserStats& GetStats() const { return m_stats; }

    uint8_t BetaSite = 0;
    // 0: no group.
    int32_t idUsrGroup = 0;
    // 0: inactive in this project (cannot log in, receive mail or be assigned).
    uint8_t Active = 1;

private:
    // Entry slot + 1, created (with the ones before it) when missing.
    CPhoneNumber& PhoneSlot(int32_t slot);

    std::unique_ptr<CSystem> m_testConfig;
    std::unique_ptr<CUserDisplaySettings> m_displaySettings;
    CNotifyRulesManager m_notifyRules;
    CUserStats m_stats;
    // Takes the writes meant for a phone slot while the phone list refuses
    // insertions (a locked list); never written.
    CPhoneNumber m_unlistedPhone;
};

// Compares two users by their FormatName texts in the order, ignoring case;
// a missing user sorts first.
int32_t CompareUsersByName(const CUser* a, const CUser* b, int32_t order);

// Users and customers (kind 'user'), sorted by name; owns them.
class CUserList : public CAXItemToTrackList {
public:
    explicit CUserList(int32_t contextValue = 0);
    ~CUserList() override;

    CItemToTrack* CreateItem() const override;
    CItemToTrackList* CreateEmptyList() const override;
    // 1 name in the lookup's order (last-first without one), 2 group name,
    // 3, 4, 8 field texts, 5, 6 texts, 7 flag, 9 address, 10, 11 counts,
    // 12 Active then Enabled, 23456 record id; others equal.
    int32_t CompareByField(int32_t field, const CItemToTrack* a, const CItemToTrack* b) const override;

    // The first user not flagged deleted whose login name equals the text
    // ignoring case; none when absent.
    CUser* FindByLoginName(const CAXString& loginName) const;
    // A new empty list with this list's context value (users or customers).
    CUserList* CreateSameKind() const;
    CUser* GetUser(int32_t index) const { return static_cast<CUser*>(GetItem(index)); }
};
