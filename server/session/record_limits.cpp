/*
 * Compares the text fields of a record with the widths of their columns and words the refusal for
 * the first one that is too long. CheckTextLengths finds out the class of the record, then runs
 * its fields through a Check, which remembers whether one has failed. The message is written on
 * failure and left untouched otherwise.
 */
#include "server/session/record_limits.h"

#include <string>

#include "model/filter.h"
#include "model/group.h"
#include "model/nv_lookup.h"
#include "model/record_kinds.h"
#include "model/record_value_check.h"
#include "model/report.h"
#include "model/task.h"
#include "model/test_config.h"
#include "model/user.h"

namespace {

// Column widths of the project tables.
constexpr int32_t kShortText = 32;
constexpr int32_t kContactText = 63;
constexpr int32_t kLongText = 255;

// Goes through the fields of one record and stops caring after the first failure, so the message
// names the first field that does not fit in the order of the calls. The message is a reference to
// the caller's string.
struct Check {
    CNVLookup* lookup;
    int32_t recordKind;
    CAXString& message;
    bool ok = true;

    // The field's label from the lookup, else the fallback.
    void Field(const CAXString& text, int32_t limit, int32_t field, const char* fallback) {
        // A text of exactly the limit still fits: with kShortText, 32 characters pass and 33 are
        // refused.
        if (!ok || text.GetLength() <= limit) return;
        CAXString name;
        // Without a lookup, with field number 0 or when the lookup has no name to give, the
        // fallback is shown, so the message does not end up without a field name.
        if (lookup == nullptr || field == 0 || !lookup->GetFieldName(recordKind, field, name, false) ||
            name.IsEmpty())
            name.Assign(fallback);
        FormatOversizedFieldText(name, limit, message);
        ok = false;
    }
};

}  // namespace

void FormatOversizedFieldText(const CAXString& fieldName, int32_t limit, CAXString& text) {
    text.Assign(
        OversizedTextRefusal(fieldName.GetCString() != nullptr ? fieldName.GetCString() : "", limit).c_str());
}

bool CheckTextLengths(const CItemToTrack& record, CNVLookup* lookup, CAXString& message) {
    // Users and customers are one class, and IsCustomer decides under which kind the labels are
    // looked up.
    if (const auto* user = dynamic_cast<const CUser*>(&record)) {
        Check c{lookup, user->IsCustomer != 0 ? kRecordKindCustomer : kRecordKindUser, message};
        c.Field(user->FirstName, kShortText, 0, "First Name");
        c.Field(user->LastName, kShortText, 0, "Last Name");
        c.Field(user->LoginName, kShortText, 0, "Login Name");
        c.Field(user->Company, kContactText, 0, "Company");
        c.Field(user->Address, kLongText, 0, "Address");
        c.Field(user->Notes, kLongText, 0, "Notes");
        CAXString email;
        user->GetPrimaryEmailAddress(email);
        c.Field(email, kContactText, 0, "E-mail Address");
        // A person is checked for two phone numbers, in slots 0 and 1.
        for (int32_t slot = 0; slot < 2; ++slot) {
            CAXString phone;
            user->GetPhoneNumber(slot, phone);
            c.Field(phone, kShortText, 0, "Phone Number");
        }
        return c.ok;
    }
    if (const auto* group = dynamic_cast<const CUserGroup*>(&record)) {
        Check c{lookup, kRecordKindUserGroup, message};
        c.Field(group->Name, kShortText, 0, "Name");
        c.Field(group->Desc, kLongText, 0, "Description");
        return c.ok;
    }
    if (const auto* configuration = dynamic_cast<const CSystem*>(&record)) {
        Check c{lookup, kRecordKindTestConfig, message};
        c.Field(configuration->m_name, kShortText, 0, "Name");
        return c.ok;
    }
    if (const auto* task = dynamic_cast<const CTask*>(&record)) {
        Check c{lookup, kRecordKindTask, message};
        c.Field(task->m_text, kLongText, 0, "Summary");
        c.Field(task->m_dueVersion, kShortText, 0, "Version Due");
        return c.ok;
    }
    if (const auto* filter = dynamic_cast<const CFilterBase*>(&record)) {
        Check c{lookup, kRecordKindDefectFilter, message};
        c.Field(filter->m_name, kShortText, 0, "Name");
        return c.ok;
    }
    if (const auto* report = dynamic_cast<const CReport*>(&record)) {
        Check c{lookup, kRecordKindReport, message};
        c.Field(report->m_name, kShortText, 0, "Name");
        c.Field(report->m_title, kLongText, 0, "Title");
        return c.ok;
    }
    // Records of other classes are not measured here and pass.
    return true;
}
