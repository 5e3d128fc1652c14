/*
 * Calls the attachment handlers directly with a session and a filled-in request, then checks the
 * response status, the files on disk and the records. One test follows an attachment through a
 * defect under edit, the next sends a file into the archive and back and tries sessions with fewer
 * rights, and the last checks file names alone. Records, sessions and folders come from the
 * fixture base class.
 */
#include "server/session/attachment_handlers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "messages/ax_attachment_messages.h"
#include "model/attachment.h"
#include "model/defect.h"
#include "model/reported_by.h"
#include "server/session/record_handlers_test_fixture.h"

namespace {

using namespace ax::server::session::testing;

// Statuses the tests expect: 0 done, 5 not permitted, 6 no such reported-by record or attachment,
// 7 the defect is not under edit, 12 unusable archive name, 16 archive file error.
class AttachmentHandlersTest : public RecordHandlersTest {
protected:
    std::unique_ptr<CAXRequestResponse> Add(CAXUserSession& session, int32_t defect, int32_t reportedBy,
                                            const std::string& sender, const std::string& bytes,
                                            std::string* receivedPath = nullptr) {
        CAXRequestAddAttachment request;
        request.m_defectId = defect;
        request.m_reportedBy = reportedBy;
        Carry(request, sender, bytes);
        // The path is read before the handler runs, because the handler moves or deletes that
        // file; the caller can then check that nothing is left there.
        if (receivedPath != nullptr) *receivedPath = Text(request.GetLocalPath());
        return HandleAddAttachmentRequest(session, request);
    }
    std::unique_ptr<CAXRequestResponse> Download(CAXUserSession& session, int32_t defect, int32_t position) {
        CAXRequestDownloadAttachment request;
        request.m_defectId = defect;
        request.m_reportedBy = 1;
        request.m_position = position;
        return HandleDownloadAttachmentRequest(session, request);
    }
    uint8_t Remove(CAXUserSession& session, int32_t defect, int32_t reportedBy, int32_t position) {
        CAXRequestRemoveAttachment request;
        request.m_defectId = defect;
        request.m_reportedBy = reportedBy;
        request.m_position = position;
        return HandleRemoveAttachmentRequest(session, request)->GetStatus();
    }
    std::unique_ptr<CAXRequestArchiveFileResp> Archive(CAXUserSession& session, const std::string& bytes,
                                                       std::string* receivedPath = nullptr) {
        CAXRequestArchiveFile request;
        Carry(request, "D:\\up\\load.bin", bytes);
        if (receivedPath != nullptr) *receivedPath = Text(request.GetLocalPath());
        return RoundTrip<CAXRequestArchiveFileResp>(*HandleArchiveFileRequest(session, request));
    }
    std::unique_ptr<CAXRequestResponse> Retrieve(CAXUserSession& session, const std::string& name) {
        CAXRequestRetrieveArchivedFile request;
        request.m_archiveName = name.c_str();
        return HandleRetrieveArchivedFileRequest(session, request);
    }
    // Yields an empty string both when the response carries no file payload and when the file is
    // empty, so compare it only with content that is not empty.
    static std::string Sent(const CAXRequestResponse& response) {
        auto* payload = GetFileTransferPayload(const_cast<CAXRequestResponse*>(&response));
        return payload != nullptr ? ReadFile(Text(payload->GetLocalPath())) : "";
    }
};

TEST_F(AttachmentHandlersTest, ReportedByAttachmentsFollowTheDefectUnderEdit) {
    const int32_t id = AddDefect("Attach here");
    CAXUserSession& session = NewSession(adminId_);

    std::string received;
    EXPECT_EQ(Add(session, id, 1, "a.txt", "x", &received)->GetStatus(), 7) << "no defect under edit";
    EXPECT_FALSE(std::filesystem::exists(received)) << "a refused upload leaves no file";
    // This pointer is to the session's own working copy: what the handlers add shows up through
    // it, and changes made through it below reach the handlers without a save.
    CDefect* copy = Edit(session, id);
    EXPECT_EQ(Add(session, id, 2, "a.txt", "x", &received)->GetStatus(), 6) << "no second reported-by record";
    EXPECT_FALSE(std::filesystem::exists(received));

    ASSERT_EQ(Add(session, id, 1, "C:\\Users\\ann\\trace.log", "trace bytes", &received)->GetStatus(), 0);
    EXPECT_FALSE(std::filesystem::exists(received));
    const CFileAttachment* attachment = copy->GetReportedByAt(1)->GetAttachmentAt(1);
    ASSERT_NE(attachment, nullptr);
    EXPECT_EQ(Text(attachment->m_fileName), "trace.log");
    EXPECT_EQ(attachment->m_fileSize, 11);
    EXPECT_EQ(Archived(*attachment), "trace bytes");
    EXPECT_EQ(cache_->GetDefects().FindById(id)->IsDeleted(), false);
    EXPECT_EQ(static_cast<const CDefect*>(cache_->GetDefects().FindById(id))
                  ->GetReportedByAt(1)
                  ->GetAttachmentCount(),
              0)
        << "the cached defect waits for the save";

    auto file = Download(session, id, 1);
    ASSERT_EQ(file->GetStatus(), 0);
    EXPECT_EQ(Sent(*file), "trace bytes");
    EXPECT_EQ(Text(GetFileTransferPayload(file.get())->GetFileName()), "trace.log");
    EXPECT_EQ(Remove(session, id, 1, 1), 0);
    // Removal only marks the attachment, so position 1 still finds it on the second call, and the
    // pointer taken above stays valid for the IsDeleted check.
    EXPECT_EQ(Remove(session, id, 1, 1), 0) << "removing twice is no error";
    EXPECT_TRUE(attachment->IsDeleted());
    EXPECT_EQ(Download(session, id, 1)->GetStatus(), 0) << "a marked attachment still downloads";
    // One attachment exists, so position 2 and reported-by 3 give 6; the id of another defect
    // gives 7 because the session is not editing that one.
    EXPECT_EQ(Remove(session, id, 1, 2), 6);
    EXPECT_EQ(Remove(session, id, 3, 1), 6);
    EXPECT_EQ(Remove(session, id + 1, 1, 1), 7);
    EXPECT_EQ(Download(session, id, 2)->GetStatus(), 6);

    // An archive file that went missing answers with the system's reason.
    std::filesystem::remove(folder_ + "Attach/" + Text(attachment->m_archivedName));
    file = Download(session, id, 1);
    EXPECT_EQ(file->GetStatus(), 16);
    const std::string text = Text(file->GetText());
    EXPECT_EQ(text.rfind("Archive file error: No such file or directory [", 0), 0u) << text;
    EXPECT_NE(text.find(Text(attachment->m_archivedName) + " ]"), std::string::npos) << text;

    // A record whose attachment names a file outside the archive gets nothing.
    CFileAttachment* forged = copy->GetReportedByAt(1)->GetAttachmentAt(1);
    // The forged name goes straight into the working copy, so the handler has to check names it
    // reads from records as well as names from requests. The cases cover both separators, a
    // leading dot and the empty name.
    for (const char* name : {"../../AXServDb.dbf", "/etc/passwd", ".hidden", "..\\x.dat", ""}) {
        SCOPED_TRACE(name);
        forged->m_archivedName = name;
        file = Download(session, id, 1);
        EXPECT_EQ(file->GetStatus(), 12);
        EXPECT_EQ(Text(file->GetText()), "Invalid/empty filename.");
        EXPECT_TRUE(Text(GetFileTransferPayload(file.get())->GetLocalPath()).empty());
    }
}

TEST_F(AttachmentHandlersTest, ArchivedFilesComeBackByteForByteAndOnlyFromTheArchive) {
    CAXUserSession& session = NewSession(adminId_);
    std::string bytes;
    // The byte values cover 0 to 250 and repeat every 251 bytes: i = 1 gives 7, i = 36 gives 252 %
    // 251 = 1. Zero bytes are among them, so a copy that stopped at the first zero would fail the
    // comparison below.
    for (int i = 0; i < 70000; ++i) bytes += static_cast<char>(i * 7 % 251);
    std::string received;
    auto stored = Archive(session, bytes, &received);
    ASSERT_EQ(stored->GetStatus(), 0);
    EXPECT_FALSE(std::filesystem::exists(received));
    const std::string name = Text(stored->m_archiveName);
    EXPECT_TRUE(IsArchiveFileName(name.c_str())) << name;
    EXPECT_EQ(Retrieve(session, name)->GetStatus(), 5) << "a file of no defect goes to nobody";
    // Saved with a defect, it goes to those who see that defect.
    const int32_t holder = AddDefect("Holds the archive file");
    {
        std::unique_ptr<CDefect> copy(static_cast<CDefect*>(Cached(holder)->Clone()));
        auto* attachment = new CFileAttachment();
        attachment->m_archivedName = name.c_str();
        copy->GetReportedByAt(1)->AddAttachment(attachment);
        ASSERT_TRUE(cache_->ObtainRecordLock(holder, kRecordKindDefect, adminId_, 1, nullptr));
        int32_t saved = holder;
        ASSERT_EQ(cache_->SaveDefect(*copy, adminId_, 1, saved), kCacheSaveDone);
    }
    auto back = Retrieve(session, name);
    ASSERT_EQ(back->GetStatus(), 0);
    EXPECT_EQ(Sent(*back), bytes);
    EXPECT_EQ(Text(GetFileTransferPayload(back.get())->GetFileName()), "");

    // Names that would leave the attachment folder.
    std::filesystem::create_directories(folder_ + "secret");
    for (const char* hostile :
         {"../AXDbOpts.dbf", "..", "../secret", "/etc/passwd", "sub\\..\\..\\x", ".profile", ""}) {
        // Each name gets 12 and not the 5 given above to a file no defect holds, so a bad name is
        // reported ahead of a missing holder.
        SCOPED_TRACE(hostile);
        auto refused = Retrieve(session, hostile);
        EXPECT_EQ(refused->GetStatus(), 12);
        EXPECT_EQ(Text(refused->GetText()), "Invalid/empty filename.");
    }

    // The rights of the attachment tabs: archiving needs an add right,
    // fetching a view right (of reported-by records or of events).
    CAXUserSession& noAdd = NewSession(adminId_, {94, 127});
    std::string refusedPath;
    // The braces list the rights taken away from the session. Without 94 and 127 archiving is
    // refused, while losing 94 alone still leaves the event right, 127, which is enough.
    EXPECT_EQ(Archive(noAdd, "x", &refusedPath)->GetStatus(), 5);
    EXPECT_FALSE(std::filesystem::exists(refusedPath));
    EXPECT_TRUE(Archive(NewSession(adminId_, {94}), "x")->GetStatus() == 0) << "the event right suffices";
    // Losing both view rights, 96 and 129, refuses the file and losing 129 alone does not; losing
    // right 2 refuses it even with both view rights in place.
    EXPECT_EQ(Retrieve(NewSession(adminId_, {96, 129}), name)->GetStatus(), 5);
    EXPECT_EQ(Retrieve(NewSession(adminId_, {129}), name)->GetStatus(), 0);
    EXPECT_EQ(Retrieve(NewSession(adminId_, {2}), name)->GetStatus(), 5) << "nor without seeing defects";
    CAXUserSession& noView = NewSession(adminId_, {96});
    const int32_t id = AddDefect("Rights");
    Edit(noView, id);
    EXPECT_EQ(Add(noView, id, 1, "a", "b")->GetStatus(), 0);
    EXPECT_EQ(Download(noView, id, 1)->GetStatus(), 5);
    CAXUserSession& noRemove = NewSession(adminId_, {94, 95});
    noRemove.SetEditingRecord(kRecordKindDefect, std::unique_ptr<CItemToTrack>(Cached(id)->Clone()));
    EXPECT_EQ(Add(noRemove, id, 1, "a", "b")->GetStatus(), 5);
    // The clone comes from the cached defect, which did not receive the attachment added to the
    // other session's copy. Position 1 is therefore empty, and 5 instead of 6 shows that the
    // missing right is reported first.
    EXPECT_EQ(Remove(noRemove, id, 1, 1), 5);
}

TEST(AttachmentNamesTest, SenderPathsBecomeBaseNames) {
    struct Case {
        const char* sender;
        const char* base;
    };
    // The part after the last separator is kept and then its leading dots go: "dir/../../x" gives
    // "x", ".bashrc" loses its dot, and "..." has nothing left. A colon is no separator, so
    // "c:report" stays whole.
    const Case cases[] = {
        {"C:\\dir\\report.txt", "report.txt"},
        {"report.txt", "report.txt"},
        {"/home/u/a.b", "a.b"},
        {"..\\..\\win.ini", "win.ini"},
        {"dir/../../x", "x"},
        {".bashrc", "bashrc"},
        {"...", ""},
        {"a\\", ""},
        {"", ""},
        {"c:report", "c:report"},
    };
    for (const Case& c : cases) EXPECT_EQ(AttachmentBaseName(c.sender), c.base) << c.sender;
}

}  // namespace
