/*
 * Tests the password rules, the password hashes and the message forms of directory records. The
 * rule tests share a fixture that holds one rule set and one password history. Each test switches
 * on the rules it needs, and a check gives 0 or the number of the failed rule. The wire tests
 * write an object into a request buffer, move the position back to the start of the body and read
 * from there. Hashing runs with a low iteration count, which has to be set before the first hash
 * is made.
 */
#include "messages/directory/ds_records.h"

#include <gtest/gtest.h>

#include "messages/directory/ds_password.h"
#include "foundation/values/ax_req_buffer.h"
#include "model/person.h"

namespace {

// GoogleTest builds a new fixture object for every test, so rules and history added in one test do
// not reach the next.
class PasswordRulesTest : public ::testing::Test {
protected:
    // Runs only for the tests of this fixture, which is why the separate hash test sets the count
    // again itself.
    static void SetUpTestSuite() { SetPasswordHashIterations(10); }
    int32_t Check(const char* pw, const char* login = "jsmith", const char* first = "John",
                  const char* last = "Smith", bool reuse = true) {
        return rules.Check(pw, login, first, last, &history, reuse);
    }
    // The history gets the hash of the password, not its text, so the reuse rules have to verify a
    // candidate against it. The age is counted back from the current UTC time.
    void AddHistory(const char* plain, int32_t daysAgo) {
        auto* old = new COldPassword();
        old->Password.Assign(HashPassword(plain).c_str());
        old->dtLastUsed.SetNowUtc();
        old->dtLastUsed.AddDays(-daysAgo);
        history.Append(old);
    }
    CAXPasswordOptions rules;
    COldPasswordList history;
};

TEST_F(PasswordRulesTest, NoRulesAcceptEveryPasswordEvenTheEmptyOne) {
    AddHistory("old", 1);
    for (const char* pw : {"", "x", "jsmith", "old"}) EXPECT_EQ(Check(pw), 0) << pw;
}

TEST_F(PasswordRulesTest, FirstFailedRuleDecidesTheResult) {
    struct Case {
        const char* name;
        void (*set)(CAXPasswordOptions&);
        const char* password;
        int32_t result;
    };
    // All cases but the last set a single rule, so the expected number is that rule's own. "abc1"
    // has one digit where two are asked for and gives 3; the space in "ab c" counts as an "other"
    // character and passes.
    const Case cases[] = {
        {"length", [](CAXPasswordOptions& r) { r.m_minLength = 6; }, "abcde", 1},
        {"length ok", [](CAXPasswordOptions& r) { r.m_minLength = 6; }, "abcdef", 0},
        {"letters", [](CAXPasswordOptions& r) { r.m_minLetters = 2; }, "a1234", 2},
        {"digits", [](CAXPasswordOptions& r) { r.m_minDigits = 2; }, "abc1", 3},
        {"others", [](CAXPasswordOptions& r) { r.m_minOthers = 1; }, "abc1", 4},
        {"others ok", [](CAXPasswordOptions& r) { r.m_minOthers = 1; }, "ab c", 0},
        {"login in capitals", [](CAXPasswordOptions& r) { r.m_notLoginName = 1; }, "JSMITH", 5},
        {"last name inside", [](CAXPasswordOptions& r) { r.m_noNamesInside = 1; }, "xxSMITHxx", 6},
        {"length before letters",
         [](CAXPasswordOptions& r) {
             // "12" breaks both rules, being too short and without letters; the result 1 shows
             // that length is judged before letters.
             r.m_minLength = 8;
             r.m_minLetters = 8;
         },
         "12", 1},
    };
    for (const auto& c : cases) {
        // Without this reset the rules of earlier cases would stay on and could decide the result.
        rules = CAXPasswordOptions();
        c.set(rules);
        EXPECT_EQ(Check(c.password), c.result) << c.name;
    }
}

// An empty string is contained in every text, so an empty first name has to be skipped or
// "anything" would be refused. The last name still counts: "aJSmithb" contains "Smith".
TEST_F(PasswordRulesTest, EmptyNameIsNeverFoundInside) {
    rules.m_noNamesInside = 1;
    EXPECT_EQ(Check("anything", "jsmith", "", "Smith"), 0);
    EXPECT_EQ(Check("aJSmithb", "jsmith", "", "Smith"), 6);
}

// The two ages sit on either side of the 30-day limit: a password used 29 days ago is still
// refused with 8, one used 30 days ago is accepted. Passing false for reuse lifts the refusal
// under option 1.
TEST_F(PasswordRulesTest, ReuseRulesLookAtTheHistoryIgnoringCase) {
    AddHistory("Secret", 29);
    AddHistory("Older", 30);
    rules.m_reuseOption = 1;
    EXPECT_EQ(Check("SECRET"), 7);
    EXPECT_EQ(Check("SECRET", "jsmith", "John", "Smith", false), 0);
    rules.m_reuseOption = 2;
    rules.m_reuseDays = 30;
    EXPECT_EQ(Check("secret"), 8);
    EXPECT_EQ(Check("older"), 0);
    EXPECT_EQ(Check("new"), 0);
}

TEST_F(PasswordRulesTest, MessageTextsCarryTheirNumbers) {
    rules.m_minLength = 6;
    rules.m_reuseDays = 30;
    CAXString text("stale");
    rules.GetMessageText(1, text);
    EXPECT_STREQ(text.GetCString(),
                 "Passwords entered in this database must be at least 6 character(s) long.");
    rules.GetMessageText(8, text);
    EXPECT_STREQ(text.GetCString(),
                 "The password has been used previously by this user and cannot be reused for 30 days.");
    // No message belongs to 9, so the text left from the call before must be emptied.
    rules.GetMessageText(9, text);
    EXPECT_TRUE(text.IsEmpty());
}

TEST_F(PasswordRulesTest, UserWithoutLoginNamePassesWhateverTheRules) {
    rules.m_minLength = 50;
    CNVUser user;
    CAXString message;
    EXPECT_TRUE(ValidateUserPassword(user, "x", rules, message));
    user.LoginName.Assign("bob");
    EXPECT_FALSE(ValidateUserPassword(user, "x", rules, message));
    EXPECT_FALSE(message.IsEmpty());
}

TEST_F(PasswordRulesTest, ExpiryAtLogonCountsTheDayItself) {
    rules.m_expiryDays = 90;
    CNVUser user;
    CNVDateTime now;
    now.SetNowUtc();
    user.dtPwdChg = now;
    // With a limit of 90 days, a change 89 days ago is still valid and one 90 days ago has
    // expired.
    user.dtPwdChg.AddDays(-89);
    EXPECT_FALSE(IsPasswordExpired(user, rules, now));
    user.dtPwdChg.AddDays(-1);
    EXPECT_TRUE(IsPasswordExpired(user, rules, now));
    user.dtPwdChg = now;
    // The flag forces expiry even though the password was changed just now.
    user.PwdMustChg = 1;
    EXPECT_TRUE(IsPasswordExpired(user, rules, now));
}

TEST(PasswordHashTest, VerifiesIgnoringCaseAndNeverStoresTheText) {
    SetPasswordHashIterations(10);
    const std::string hash = HashPassword("Tr0ub4dor");
    ASSERT_TRUE(IsPasswordHash(hash.c_str()));
    EXPECT_EQ(hash.find("Tr0ub4dor"), std::string::npos);
    EXPECT_LE(hash.size(), 89u);
    EXPECT_TRUE(VerifyPassword("tr0ub4dor", hash.c_str()));
    EXPECT_FALSE(VerifyPassword("tr0ub4do", hash.c_str()));
    EXPECT_NE(HashPassword("Tr0ub4dor"), hash);  // salted
    EXPECT_EQ(HashPassword(""), "");
    EXPECT_TRUE(VerifyPassword("", ""));
    // The empty password matches an empty hash, so these show that a malformed hash is not treated
    // like an empty one. The last count does not fit into 32 bits.
    for (const char* broken : {"$p$", "$p$10$", "$p$0$AAAA$AAAA", "$p$10$!!!!$????", "$p$99999999999$a$b"})
        EXPECT_FALSE(VerifyPassword("", broken)) << broken;
}

TEST(DSDbOptionsTest, RoundTripPutsThePasswordRulesLast) {
    CDSDbOptions options;
    options.m_dbLogLevel = 5;
    options.m_eventLogLevel = 2;
    options.m_startupLogDetail = 1;
    options.m_serviceWarning = 0;
    options.m_transactionEncryption = 0;
    options.m_port = 65000;
    options.m_commPassword.Assign("comm");
    options.m_adminPasswordWarning = 0;
    options.m_commPasswordWarning = 0;
    options.m_passwordRules.m_minLength = 7;
    options.m_passwordRules.m_reuseDays = -3;
    CAXReqBuffer buffer;
    options.Write(buffer);
    // 2+2+1+1+1+2 then the string (4 + 4) then 1+1: the rules start at body offset 19.
    buffer.SetPosition(CAXReqBuffer::kHeaderSize + 19);
    EXPECT_EQ(buffer.ReadInt(), 7);
    CDSDbOptions copy;
    copy.CopyFrom(options);
    CAXReqBuffer again;
    copy.Write(again);
    EXPECT_EQ(again.GetLength(), buffer.GetLength());
    // Comparing whole messages also catches a field that CopyFrom leaves at a differing default.
    EXPECT_EQ(0, memcmp(again.GetData(), buffer.GetData(), buffer.GetLength()));
    // 65000 is above 32767, so the port would come back negative if it were handled as a signed
    // 16-bit value.
    EXPECT_EQ(copy.m_port, 65000);
}

TEST(DSLogMessageListTest, MissingEmptyAndOversizedCounts) {
    CDSLogMessageList list;
    CAXReqBuffer missing;
    missing.WriteInt(-1);
    missing.SetPosition(CAXReqBuffer::kHeaderSize);
    EXPECT_FALSE(list.ReadFromBuffer(missing));
    EXPECT_EQ(list.GetCount(), 0);

    CAXReqBuffer huge;
    // No entries follow this count, so it has to be refused from the bytes that remain.
    huge.WriteInt(1000000);
    huge.SetPosition(CAXReqBuffer::kHeaderSize);
    EXPECT_FALSE(list.ReadFromBuffer(huge));

    CDSLogMessageList source;
    auto entry = std::make_unique<CDSLogMessage>();
    entry->m_kind = 4;
    entry->m_message.Assign("hello");
    entry->m_userName.Assign("me");
    source.Append(std::move(entry));
    CAXReqBuffer two;
    source.WriteToBuffer(two);
    two.SetPosition(CAXReqBuffer::kHeaderSize);
    // The same list has refused two messages before this, so the test also shows that it stays
    // usable.
    ASSERT_TRUE(list.ReadFromBuffer(two));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_STREQ(list.GetAt(1)->m_message.GetCString(), "hello");
    EXPECT_EQ(list.GetAt(1)->m_kind, 4);
}

}  // namespace
