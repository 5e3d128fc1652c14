/*
 * Drives the mail import with raw messages and checks what comes out of it, first at the decoding
 * step and then at the saved defects. The first fixture swaps the two final steps of the import
 * for recorders, so a raw text goes through ProcessMessage and the test reads back subject,
 * sender, body and attachment bytes. The mailbox fixture puts mails on a local POP3 test server or
 * calls the real import class, and compares defects, customers and log lines in the project cache
 * before and after. The cache and the log recorder belong to the base fixture, and readers of the
 * cache take its read lock first. Two tests without a fixture check the parsing of sender fields
 * and full names on their own.
 */
#include "server/services/mail/importing_email.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/attachment.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/db/project/db_builder.h"
#include "server/services/mail/fennick_file_test_builder.h"
#include "server/services/mail/import_saves.h"
#include "server/services/mail/project_cache_test_helpers.h"
#include "server/services/mail/smtp_mail.h"
#include "model/defect.h"
#include "model/reported_by.h"
#include "model/user.h"
#include "server/cache/cache_locks.h"
#include "testing/log_recorder.h"
#include "testing/file_size_limit.h"
#include "testing/mail_servers.h"
#include "testing/temp_folder.h"

namespace {

// The mail handed to the defect step, as the decoders left it.
struct RecordedMail {
    // Plain copies of the texts, so a test can compare them after the import has finished with its
    // own objects.
    std::string subject, name, address, body;
    // Each attachment's name and the bytes of its file.
    std::vector<std::pair<std::string, std::string>> attachments;
};

// Replaces the two steps where a decoded mail would become a defect, so ProcessMessage runs its
// real decoding and ends in the vectors below. A mail lands in one of two places: mails for an
// ordinary mail, or reporterFiles and reporterBodies for an attachment that ImportBugReporterPart
// accepts.
class DecodingImport : public CAXImportingEmail {
public:
    using CAXImportingEmail::CAXImportingEmail;
    // Reads the attachment files during the call and keeps their bytes, so the record does not
    // depend on the files afterwards. Returning true tells the import that the mail was taken.
    bool AddEMailDefectToSystem(CAmbrixDbCache* cache, const CAXString& subject, const CAXString& name,
                                const CAXString& address, const char* body, int32_t length,
                                CFileAttachmentList* attachments) override {
        // strnlen ends the body at its first zero byte or at length, whichever comes first, so a
        // body without a closing zero is not read past its end. A null body is recorded as an
        // empty string.
        RecordedMail mail{subject.GetCString(), name.GetCString(), address.GetCString(),
                          body != nullptr ? std::string(body, ::strnlen(body, static_cast<size_t>(length))) : "",
                          {}};
        // The attachment list counts from 1, so the loop runs up to and with GetCount(); a null
        // list gives no attachments.
        for (int32_t i = 1; attachments != nullptr && i <= attachments->GetCount(); ++i) {
            CFileAttachment* a = attachments->GetAttachment(i);
            CAXString path;
            a->GetLocalPath(path);
            // An attachment with a local path is read from there; one without is looked up in the
            // project's attachment folder by its archived name.
            const std::string file = !path.IsEmpty() ? path.GetCString()
                                                     : cache->MakeAttachmentFilePath(a->m_archivedName.GetCString());
            mail.attachments.emplace_back(a->m_fileName.GetCString(), ax::testing::Slurp(file));
        }
        mails.push_back(mail);
        return true;
    }
    // Accepts a part by its content, not by its name: the file must start with the four bytes
    // "fnkr". Anything else gets false and stays an ordinary attachment.
    bool ImportBugReporterPart(const std::string& path, const std::string* body, const CFileAttachment*) override {
        const std::string bytes = ax::testing::Slurp(path);
        // rfind with position 0 can match only at the very start, so this is a prefix test; a file
        // shorter than four bytes fails it.
        if (bytes.rfind("fnkr", 0) != 0) return false;
        reporterFiles.push_back(bytes);
        reporterBodies.push_back(body != nullptr ? *body : "<none>");
        return true;
    }

    std::vector<RecordedMail> mails;
    // Kept in step with reporterBodies: entry i of one belongs to entry i of the other, since both
    // are pushed in the same call.
    std::vector<std::string> reporterFiles;
    std::vector<std::string> reporterBodies;
};

class AXImportingEmailTest : public mail_testing::ProjectCacheTest {
protected:
    void SetUp() override {
        ProjectCacheTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here; going on would build the import on a cache that may not be there.
        if (HasFatalFailure()) return;
        import_ = std::make_unique<DecodingImport>(cache_.get());
    }
    void TearDown() override {
        // The import was built on the raw cache pointer, so it goes before the base fixture takes
        // the cache down.
        import_.reset();
        ProjectCacheTest::TearDown();
    }
    // Gives the newest recorded mail, or an empty one when nothing was recorded. The reference
    // points into the mails vector, so the next Process call or a clear() may end it. If this
    // message is not recorded but an earlier one was, the earlier one comes back; a test that
    // sends several clears mails in between.
    const RecordedMail& Process(const std::string& raw) {
        import_->ProcessMessage(raw.c_str(), static_cast<int32_t>(raw.size()));
        static const RecordedMail none;
        return import_->mails.empty() ? none : import_->mails.back();
    }

    std::unique_ptr<DecodingImport> import_;
};

// Ends after the Subject line without the empty line that closes a header, so a caller can add
// more fields or close it with "\r\n". The blanks around the subject are there to be trimmed: the
// tests expect "Printing fails".
const char kHead[] =
    "From: \"Ann Lee\" <ann@example.com>\r\nTo: bugs@example.com\r\nSubject:  Printing fails  \r\n";

// The parts passed in have to begin with their own "--XX" line and end with a line break, because
// the closing "--XX--" counts as a boundary only at the start of a line.
std::string Multipart(const std::string& parts) {
    return std::string(kHead) + "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"XX\"\r\n\r\n" + parts +
           "--XX--\r\n";
}

// Covers a quoted name holding a comma, a bare name, an address alone, an address with the name in
// parentheses, and no From field. An address alone serves as the name too; a missing field leaves
// both texts empty.
TEST(MailAddressTest, FromFieldsGiveNameAndAddress) {
    struct Case {
        const char* raw;
        const char* name;
        const char* address;
    };
    const Case cases[] = {
        {"Subject: s\r\nFrom: \"Lee, Ann\" <ann@example.com>\r\n", "Lee, Ann", "ann@example.com"},
        {"Subject: s\r\nFrom: Ann Lee <ann@example.com>\r\n", "Ann Lee", "ann@example.com"},
        {"Subject: s\r\nFrom: ann@example.com\r\n", "ann@example.com", "ann@example.com"},
        {"Subject: s\r\nFrom: ann@example.com (Ann Lee)\r\n", "Ann Lee", "ann@example.com"},
        {"Subject: s\r\n", "", ""},
    };
    for (const Case& c : cases) {
        CAXString subject, name, address;
        // The raw text here is header lines alone with no empty line after them, so the parser has
        // to cope with a block that simply ends.
        CAXImportingEmail::ParseSubjectAndFrom(c.raw, subject, name, address);
        EXPECT_STREQ(subject.GetCString(), "s");
        EXPECT_STREQ(name.GetCString(), c.name) << c.raw;
        EXPECT_STREQ(address.GetCString(), c.address) << c.raw;
    }
}

// A comma turns the order round, so "Lee, Ann" and "Ann Lee" give the same result. Without a comma
// the first word is the first name and the rest is the last name, inner blanks included: "Ann  van
// Dyke" gives "Ann" and "van Dyke". "unknown" and a blank text are no names and leave both outputs
// empty.
TEST(MailAddressTest, FullNamesSplitIntoFirstAndLast) {
    struct Case {
        const char* text;
        bool ok;
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        {"Ann Lee", true, "Ann", "Lee"},        {"Lee, Ann", true, "Ann", "Lee"},
        {"Ann  van Dyke", true, "Ann", "van Dyke"}, {"Ann", true, "Ann", ""},
        {"unknown", false, "", ""},             {"   ", false, "", ""},
    };
    for (const Case& c : cases) {
        CAXString first, last;
        EXPECT_EQ(SplitFullName(CAXString(c.text), first, last), c.ok) << c.text;
        EXPECT_STREQ(first.GetCString(), c.first) << c.text;
        EXPECT_STREQ(last.GetCString(), c.last) << c.text;
    }
}

TEST_F(AXImportingEmailTest, APlainMailIsItsBody) {
    // This mail has neither a MIME field nor a "begin" line, so LoadMessage of both decoders
    // answers with an error. The body expected is therefore the raw text after the empty line,
    // with its last line break kept.
    const RecordedMail& mail = Process(std::string(kHead) + "\r\nThe printer\r\nstays silent.\r\n");
    EXPECT_EQ(mail.subject, "Printing fails");
    EXPECT_EQ(mail.name, "Ann Lee");
    EXPECT_EQ(mail.address, "ann@example.com");
    EXPECT_EQ(mail.body, "The printer\r\nstays silent.\r\n");
    EXPECT_TRUE(mail.attachments.empty());
}

// An HTML part never becomes the body; it is attached as Email.htm. Where a plain part exists it
// is the body, and its UTF-8 bytes C3 BC arrive as the single Windows-1252 byte FC. Without one, a
// fixed sentence stands in, whether the HTML came in a multipart or as the whole message.
TEST_F(AXImportingEmailTest, HtmlBodiesBecomeEmailHtm) {
    const std::string plain = "--XX\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nPlain words \xC3\xBC\r\n";
    const std::string html = "--XX\r\nContent-Type: text/html\r\n\r\n<p>Rich words</p>\r\n";
    struct Case {
        std::string raw;
        std::string body;
    };
    const Case cases[] = {
        {Multipart(plain + html), "Plain words \xFC"},
        {Multipart(html), "There was no plain/text portion of this imported email."},
        {std::string(kHead) + "MIME-Version: 1.0\r\nContent-Type: text/html\r\n\r\n<p>Rich words</p>\r\n",
         "There was no plain/text portion of this imported email.\nPlease refer to the Email.htm attachment for "
         "the html/text portion of the email."},
    };
    for (const Case& c : cases) {
        // Without this the size check below would count the mails of earlier cases, and Process
        // could hand back an old one.
        import_->mails.clear();
        const RecordedMail& mail = Process(c.raw);
        ASSERT_EQ(import_->mails.size(), 1u) << c.raw;
        // Only the beginning is compared, so a case may give just the first part of a longer body.
        EXPECT_EQ(mail.body.substr(0, c.body.size()), c.body);
        ASSERT_EQ(mail.attachments.size(), 1u);
        EXPECT_EQ(mail.attachments[0].first, "Email.htm");
        // Searches for the markup instead of comparing whole files, so text the import may put
        // around it does not matter.
        EXPECT_NE(mail.attachments[0].second.find("<p>Rich words</p>"), std::string::npos);
    }
}

// Sends one body and three attachments: a base64 part, a BinHex part and a part with no name. The
// BinHex part is not decoded; it keeps its content under the name with ".hqx" added, and the log
// says so. The nameless part is called "Unknown".
TEST_F(AXImportingEmailTest, PartsAreDecodedIntoNamedAttachments) {
    const RecordedMail& mail = Process(Multipart(
        "--XX\r\nContent-Type: text/plain\r\n\r\nSee the log.\r\n"
        "--XX\r\nContent-Type: application/octet-stream; name=\"log.bin\"\r\nContent-Transfer-Encoding: base64\r\n"
        "Content-Disposition: attachment; filename=\"log.bin\"\r\n\r\nAAECAwQ=\r\n"
        "--XX\r\nContent-Type: application/mac-binhex40; name=\"old.sit\"\r\n\r\n(This file must be converted)\r\n"
        "--XX\r\nContent-Type: application/octet-stream\r\n\r\nnameless\r\n"));
    // No line break at the end: the one before a boundary line belongs to the boundary, not to the
    // part.
    EXPECT_EQ(mail.body, "See the log.");
    ASSERT_EQ(mail.attachments.size(), 3u);
    EXPECT_EQ(mail.attachments[0].first, "log.bin");
    // "AAECAwQ=" is seven base64 characters and one padding sign, which makes five bytes, 0 to 4.
    // The length is given because the first byte is zero and the string would otherwise come out
    // empty.
    EXPECT_EQ(mail.attachments[0].second, std::string("\x00\x01\x02\x03\x04", 5));
    EXPECT_EQ(mail.attachments[1].first, "old.sit.hqx");
    EXPECT_EQ(mail.attachments[2].first, "Unknown");
    EXPECT_EQ(log_.Count("Decoding failed for this e-mail attachment: old.sit application/mac-binhex40"), 1);
}

// Wraps a generated reporter file as a base64 part. The import must offer the decoded file to
// ImportBugReporterPart along with the mail's plain text, and must not record the mail as a defect
// of its own.
TEST_F(AXImportingEmailTest, ABugReporterAttachmentIsItsOwnDefect) {
    const std::string report = ax::testing::FennickFileBuilder().Bug(1, "From the reporter").End().Bytes();
    // Base64 turns three bytes into four characters, so twice the size leaves room for the text;
    // the string is cut afterwards to the length the encoder reports.
    std::string encoded(report.size() * 2, '\0');
    int32_t length = 0;
    Base64Encode(reinterpret_cast<const uint8_t*>(report.data()), static_cast<int32_t>(report.size()),
                 encoded.data(), static_cast<int32_t>(encoded.size()), &length);
    encoded.resize(static_cast<size_t>(length));
    // The returned reference is of no use here, because mails is expected to stay empty.
    Process(Multipart("--XX\r\nContent-Type: text/plain\r\n\r\nMy report.\r\n"
                      "--XX\r\nContent-Type: application/octet-stream; name=\"bug.fnk\"\r\n"
                      "Content-Transfer-Encoding: base64\r\n\r\n" +
                      encoded + "\r\n"));
    EXPECT_TRUE(import_->mails.empty()) << "no defect for the mail itself";
    ASSERT_EQ(import_->reporterFiles.size(), 1u);
    // Compares the whole file, so a byte lost or changed in the base64 round trip shows.
    EXPECT_EQ(import_->reporterFiles[0], report);
    EXPECT_EQ(import_->reporterBodies[0], "My report.");
}

// In "#0V%T" the "#" stands for 35 - 32 = 3 bytes, and the four characters after it carry 16, 54,
// 5 and 52, which pack into 67, 97 and 116: "Cat". The "`" line has count 0 and closes the data.
// The text before and after the block remains as the body, without the block's own lines.
TEST_F(AXImportingEmailTest, UuencodedBlocksAreAttachments) {
    const RecordedMail& mail = Process(std::string(kHead) +
                                       "\r\nHere it is:\r\nbegin 644 cat.txt\r\n#0V%T\r\n`\r\nend\r\nBye\r\n");
    EXPECT_EQ(mail.body, "Here it is:\r\nBye\r\n");
    ASSERT_EQ(mail.attachments.size(), 1u);
    EXPECT_EQ(mail.attachments[0].first, "cat.txt");
    EXPECT_EQ(mail.attachments[0].second, "Cat");
}

// ---------------------------------------------------------------- a real mailbox

class MailboxImportTest : public AXImportingEmailTest {
protected:
    // Clones the defects while the read lock is held, so a test can go through them after the lock
    // is gone. Without the lock the result is empty. The list counts from 1.
    std::vector<std::unique_ptr<CDefect>> Defects() {
        std::vector<std::unique_ptr<CDefect>> out;
        CNVDbCacheLock lock(cache_.get());
        if (!lock.ObtainReadLock()) return out;
        for (int32_t i = 1; i <= cache_->GetDefects().GetCount(); ++i)
            out.emplace_back(static_cast<CDefect*>(cache_->GetDefects().GetDefect(i)->Clone()));
        return out;
    }
    // Packs the name and kind of a user into one text, such as "Ann|Lee|customer", so a single
    // comparison checks all three. The result is "" when no user has this id or the lock is not
    // obtained.
    std::string NameOf(int32_t userId) {
        CNVDbCacheLock lock(cache_.get());
        if (!lock.ObtainReadLock()) return "";
        for (int32_t i = 1; i <= cache_->GetUsers().GetCount(); ++i) {
            const CUser* user = cache_->GetUsers().GetUser(i);
            if (user != nullptr && user->m_recordId == userId)
                return std::string(user->FirstName.GetCString()) + "|" + user->LastName.GetCString() + "|" +
                       (user->IsCustomer != 0 ? "customer" : "user");
        }
        return "";
    }
};

// Takes three kinds of mail through a real POP3 session: plain text, multipart with an attachment,
// and HTML alone. It then checks that the mailbox is empty, that exactly three defects were added,
// and that a second run finds nothing.
TEST_F(MailboxImportTest, ThreeMailsOfARealMailboxBecomeDefectsAndTheMailboxEmpties) {
    ax::testing::Pop3TestServer server(dir_);
    ASSERT_TRUE(server.Start("support", "Pop-Pa55")) << server.Log();
    ASSERT_TRUE(server.Deliver("From: \"Ann Lee\" <ann@example.com>\r\nSubject: Printer jams\r\n\r\nIt jams.\r\n"));
    ASSERT_TRUE(server.Deliver(Multipart("--XX\r\nContent-Type: text/plain\r\n\r\nSee the log.\r\n"
                                         "--XX\r\nContent-Type: application/octet-stream; name=\"log.bin\"\r\n"
                                         "Content-Transfer-Encoding: base64\r\n\r\nAAECAwQ=\r\n")));
    ASSERT_TRUE(server.Deliver("From: bob@example.com\r\nSubject: Third\r\nMIME-Version: 1.0\r\n"
                               "Content-Type: text/html\r\n\r\n<p>Rich</p>\r\n"));
    // The project may hold defects already, so later counts are measured against this number and
    // not against zero.
    const size_t before = Defects().size();

    EXPECT_TRUE(ImportDefectsFromMailbox(cache_.get(), "127.0.0.1", server.Port(), "support", "Pop-Pa55", 1, 5))
        << log_.AllText();
    EXPECT_EQ(server.CountMails(), 0);
    auto defects = Defects();
    ASSERT_EQ(defects.size(), before + 3) << log_.AllText();
    std::map<std::string, const CDefect*> bySummary;
    // The map keeps bare pointers into defects, so that vector has to stay alive and unchanged
    // while they are used.
    for (const auto& defect : defects) bySummary[defect->m_summary.GetCString()] = defect.get();

    // operator[] adds a null pointer for a summary that is not there, which is why the null check
    // follows before the first use.
    const CDefect* jam = bySummary["Printer jams"];
    ASSERT_NE(jam, nullptr);
    EXPECT_EQ(jam->m_addLocation, 4);
    const CReportedByRecord* record = jam->GetReportedByAt(1);
    // The body is kept as it came, its last line break too.
    EXPECT_STREQ(record->m_description.GetCString(), "It jams.\r\n");
    EXPECT_STREQ(record->m_contact.GetCString(), "ann@example.com");
    EXPECT_EQ(NameOf(record->m_foundBy), "Ann|Lee|customer");

    const CDefect* printing = bySummary["Printing fails"];
    ASSERT_NE(printing, nullptr);
    ASSERT_EQ(printing->GetReportedByAt(1)->GetAttachmentCount(), 1);
    const CFileAttachment* log = printing->GetReportedByAt(1)->GetAttachmentAt(1);
    EXPECT_STREQ(log->m_fileName.GetCString(), "log.bin");
    // Its size and dates show as those of a file a user attached.
    EXPECT_EQ(log->m_fileSize, 5);
    EXPECT_TRUE(log->m_dateCreated.IsSet());
    EXPECT_TRUE(log->m_dateModified.IsSet());
    EXPECT_EQ(Slurp(cache_->MakeAttachmentFilePath(log->m_archivedName.GetCString())), std::string("\x00\x01\x02\x03\x04", 5));
    // The first two mails come from the same address, so the second has to reuse the customer made
    // for the first; equal ids prove that no second one was made.
    EXPECT_EQ(printing->GetReportedByAt(1)->m_foundBy, record->m_foundBy) << "the same sender is found again";

    const CDefect* third = bySummary["Third"];
    ASSERT_NE(third, nullptr);
    ASSERT_EQ(third->GetReportedByAt(1)->GetAttachmentCount(), 1);
    const CFileAttachment* page = third->GetReportedByAt(1)->GetAttachmentAt(1);
    // The expected size is taken from the stored file and not from the mail's markup, since the
    // import may write more than the markup. The check for more than zero below keeps two empty
    // results from passing.
    EXPECT_EQ(page->m_fileSize,
              static_cast<int32_t>(Slurp(cache_->MakeAttachmentFilePath(page->m_archivedName.GetCString())).size()));
    EXPECT_GT(page->m_fileSize, 0);
    EXPECT_TRUE(page->m_dateModified.IsSet());
    // The third mail gives an address and no name, so the whole address becomes the first name and
    // the last name stays empty.
    EXPECT_EQ(NameOf(third->GetReportedByAt(1)->m_foundBy), "bob@example.com||customer");

    // Nothing is left to take.
    EXPECT_FALSE(ImportDefectsFromMailbox(cache_.get(), "127.0.0.1", server.Port(), "support", "Pop-Pa55", 1, 5));
    EXPECT_EQ(Defects().size(), before + 3);
}

// The header of a mail is read as RFC 5322 reads it: fields found by their
// whole name without regard to case, values unfolded (folded by a blank or a
// tab, plain or in encoded words), encoded words decoded and a malformed one
// kept as it came; 8-bit text written straight in is UTF-8 where it reads so.
// A character the project cannot hold on a folded line, encoded or written
// straight in, refuses the mail, which is kept aside.
TEST_F(MailboxImportTest, HeaderFieldsAreFoundAndUnfoldedAsRfc5322ReadsThem) {
    ax::testing::Pop3TestServer server(dir_);
    ASSERT_TRUE(server.Start("support", "Pop-Pa55")) << server.Log();
    // Each row holds a header without its closing empty line, the summary it must give, and the
    // sender as NameOf writes it. Some byte strings are split in two, as in "\xDF" "e", because a
    // hex escape would otherwise take the following "e" as one more digit.
    const struct {
        std::string header;
        std::string summary;
        std::string foundBy;
    } mails[] = {
        {"From: Ann Lee <ann@example.com>\r\nSubject: The printer on the third floor prints every page of a long "
         "job\r\n twice and then jams on the last sheet, so that somebody has to open\r\n the tray, pull out the "
         "paper and start the whole job again\r\n",
         "The printer on the third floor prints every page of a long job twice and then jams on the last sheet, so "
         "that somebody has to open the tray, pull out the paper and start the whole job again",
         "Ann|Lee|customer"},
        {"From: Ann Lee <ann@example.com>\r\nSubject: Export to PDF\r\n\tloses the page numbers\r\n",
         "Export to PDF\tloses the page numbers", "Ann|Lee|customer"},
        {"From: Ann Lee <ann@example.com>\r\nSubject: =?UTF-8?Q?Caf=C3=A9_machine?=\r\n =?UTF-8?Q?_leaks_water?=\r\n",
         "Caf\xE9 machine leaks water", "Ann|Lee|customer"},
        {"X-Spam-Subject: SPAMMARK\r\nX-Original-From: Forged Person <forged@example.org>\r\nFrom: Real Sender "
         "<real@example.org>\r\nSubject: Real subject\r\n",
         "Real subject", "Real|Sender|customer"},
        {"from: Lower Case <lower@example.org>\r\nsubject: lower-case names\r\n", "lower-case names",
         "Lower|Case|customer"},
        {"From: Ann Lee <ann@example.com>\r\nSubject: =?UTF-8?B?!!!?= stays as it came\r\n",
         "=?UTF-8?B?!!!?= stays as it came", "Ann|Lee|customer"},
        // 8-bit text straight in the header: UTF-8 where it reads so, else its bytes.
        {"From: J\xC3\xBCrgen Meier <jm@example.org>\r\nSubject: Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln\r\n",
         "Gr\xFC\xDF" "e aus K\xF6ln", "J\xFCrgen|Meier|customer"},
        {"From: Ann Lee <ann@example.com>\r\nSubject: Stra\xDF" "e in Latin-1\r\n", "Stra\xDF" "e in Latin-1",
         "Ann|Lee|customer"},
    };
    for (const auto& mail : mails) ASSERT_TRUE(server.Deliver(mail.header + "\r\nBody.\r\n"));
    // "8J+Ygg==" decodes to F0 9F 98 82, the UTF-8 form of U+1F602. The next mail writes the same
    // four bytes straight in, so the encoded and the direct path are both made to refuse the
    // character.
    ASSERT_TRUE(server.Deliver("From: Ann Lee <ann@example.com>\r\nSubject: =?UTF-8?Q?A_fine_first_line?=\r\n "
                               "=?UTF-8?B?8J+Ygg==?=\r\n\r\nAn emoji on the second line.\r\n"));
    ASSERT_TRUE(server.Deliver("From: Ann Lee <ann@example.com>\r\nSubject: A fine first line\r\n "
                               "\xF0\x9F\x98\x82\r\n\r\nAn emoji written straight in.\r\n"));
    const size_t before = Defects().size();

    ImportDefectsFromMailbox(cache_.get(), "127.0.0.1", server.Port(), "support", "Pop-Pa55", 1, 5);
    std::map<std::string, std::string> foundBy;
    // The map is keyed by summary, so the size check below holds only as long as no two defects
    // share one; a new row in the table needs a summary of its own.
    for (const auto& defect : Defects())
        foundBy[defect->m_summary.GetCString()] = NameOf(defect->GetReportedByAt(1)->m_foundBy);
    // The two emoji mails are not counted: had one been accepted, the map would hold an extra
    // summary.
    EXPECT_EQ(foundBy.size(), before + std::size(mails)) << log_.AllText();
    for (const auto& mail : mails) {
        ASSERT_EQ(foundBy.count(mail.summary), 1u) << mail.header << log_.AllText();
        EXPECT_EQ(foundBy[mail.summary], mail.foundBy) << mail.header;
    }
    EXPECT_EQ(log_.Count("The email message could not become a defect: the character U+1F602 in the subject or "
                         "sender cannot be stored in the project's character set (Windows-1252)."),
              2)
        << log_.AllText();
    EXPECT_EQ(log_.Count("The email message could not be imported.  It was kept as "), 2) << log_.AllText();
}

// Makes the save fail while the mail is processed, then checks that the import undid what it had
// done before: no extra file in the attachment folder and no customer for the sender. It uses the
// real import class, because the recording one never saves.
TEST_F(MailboxImportTest, AMailWhoseDefectCannotBeSavedLeavesNoArchiveFileBehind) {
    const std::string folder = cache_->GetDirectory() + "Attach";
    auto archived = [&] {
        size_t n = 0;
        std::error_code error;
        // The error_code form does not throw when the folder is missing; the loop is then skipped
        // and the count is 0.
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            (void)entry;
            ++n;
        }
        return n;
    };
    const size_t before = archived();
    auto users = [this] {
        CNVDbCacheLock lock(cache_.get());
        // -1 marks a lock that was not obtained and cannot be taken for a real count.
        return lock.ObtainReadLock() ? cache_->GetUsers().GetCount() : -1;
    };
    const int32_t usersBefore = users();
    CAXImportingEmail import(cache_.get());
    const std::string raw = Multipart("--XX\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
                                      "--XX\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\n\r\nabc\r\n");
    {
        // The limit lives only inside this block, so it is over before the files and users are
        // counted.
        ax::testing::FileSizeLimit full(4096);
        import.ProcessMessage(raw.c_str(), static_cast<int32_t>(raw.size()));
    }
    EXPECT_EQ(archived(), before);
    EXPECT_EQ(users(), usersBefore) << "the sender's customer goes with the defect";
    EXPECT_GE(log_.Count("error occurred in AddEMailDefectToSystem."), 1) << log_.AllText();
}

// The mail's defect is held to what every save holds a defect to before
// its sender is made a customer: a refused mail leaves neither a defect nor
// a customer behind, and is kept aside.
TEST_F(MailboxImportTest, AMailWhoseDefectIsRefusedLeavesNoCustomerBehind) {
    auto users = [this] {
        CNVDbCacheLock lock(cache_.get());
        return lock.ObtainReadLock() ? cache_->GetUsers().GetCount() : -1;
    };
    const int32_t usersBefore = users();
    const size_t defectsBefore = Defects().size();
    CAXImportingEmail import(cache_.get());
    import.SetContext(-1, 4);
    // The length 11 is 3 for "Bad", 1 for the zero byte and 7 for "subject". It is given here and
    // again for CAXString, because reading up to the first zero would leave only "Bad", a subject
    // with nothing to refuse.
    const std::string subject("Bad\0subject", 11);
    const std::string body = "body";
    EXPECT_FALSE(import.AddEMailDefectToSystem(cache_.get(), CAXString(subject.data(), 11),
                                               CAXString("Nul Sender"), CAXString("nul@example.org"),
                                               body.c_str(), static_cast<int32_t>(body.size()), nullptr));
    EXPECT_EQ(Defects().size(), defectsBefore);
    EXPECT_EQ(users(), usersBefore) << "no customer is made for a refused mail";
    EXPECT_EQ(
        log_.Count("The email message could not become a defect: The Summary text holds a zero byte (NUL), "
                   "which the project cannot store."),
        1)
        << log_.AllText();
}

}  // namespace
