/*
 * Tests that attachment messages survive being written and read again, and that preparing a
 * request settles whether a file goes with it. The first test builds one filled message per maker
 * and runs them all through the same round-trip check. The second looks at the payload flag and
 * the announced size after PrepareForSend, for no file, a missing file and a real one. Both work
 * in the temporary folder of the fixture.
 */
#include "messages/ax_attachment_messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "messages/ax_all_messages.h"
#include "messages/message_samples_test_fixture.h"
#include "testing/message_wire.h"
#include "testing/temp_folder.h"

namespace {

using ax::testing::MessageRoundTrips;
using defect_fixture::Str;
using namespace msg_samples;

class AttachmentMessagesTest : public ax::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // Registration has to come before a message can be made from its type number; doing it for
        // each test lets a test run alone, and repeating it does no harm.
        RegisterAllMessages();
    }
};

TEST_F(AttachmentMessagesTest, FilledMessagesRoundTripByteForByte) {
    // The file must exist before the makers run, because PrepareForSend looks at it. The makers
    // hold path by reference and are called while it is still in scope.
    const std::string path = Put("shot.png", std::string(700, 'x'));
    using Maker = std::function<std::unique_ptr<CAXRequest>()>;
    const std::vector<Maker> makers = {
        [&] {
            auto r = std::make_unique<CAXRequestAddAttachment>();
            r->SetFileName("shot.png");
            r->SetLocalPath(path.c_str());
            r->m_defectId = 5;
            r->m_reportedBy = 2;
            r->PrepareForSend();
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestRemoveAttachment>();
            r->m_defectId = 5;
            r->m_reportedBy = 2;
            r->m_position = 1;
            return r;
        },
        [&] {
            auto r = std::make_unique<CAXRequestDownloadAttachmentResp>();
            r->SetFileName("shot.png");
            r->SetLocalPath(path.c_str());
            // Set by hand to the 700 bytes put into the file, as this response is not run through
            // PrepareForSend.
            r->SetAnnouncedSize(700);
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestArchiveFileResp>();
            r->m_archiveName = "A0000017.dat";
            return r;
        },
        [] {
            auto r = std::make_unique<CAXRequestRetrieveArchivedFile>();
            r->m_archiveName = "A0000017.dat";
            return r;
        },
        [&] {
            auto r = std::make_unique<CAXRequestAddEventAttachment>();
            r->SetFileName("shot.png");
            r->SetLocalPath(path.c_str());
            r->m_values.object->InsertAt(-1, 87, "see the picture");
            r->PrepareForSend();
            return r;
        },
        [] {
            // Covers the Write and Read inherited from the removal request under type 248;
            // m_unused stays 0.
            auto r = std::make_unique<CAXRequestDownloadEventAttachment>();
            r->m_position = 2;
            return r;
        },
    };
    for (const Maker& make : makers) {
        std::unique_ptr<CAXRequest> original = make();
        // Adds the type number to a failure text, since all makers share the one check below.
        SCOPED_TRACE(original->GetType());
        std::unique_ptr<CAXRequest> copy;
        EXPECT_TRUE(MessageRoundTrips(*original, copy));
    }
}

TEST_F(AttachmentMessagesTest, FileRequestsWithoutAFileGoWithoutPayload) {
    // No local path is set, so the request carries only its values; that must count as success,
    // not as a failure to prepare.
    CAXRequestAddEventAttachment values;
    values.m_values.object->InsertAt(-1, 87, "only the values");
    ASSERT_TRUE(values.PrepareForSend());
    EXPECT_FALSE(values.HasFlags(CAXRequest::kFlagFilePayload));
    EXPECT_EQ(values.GetAnnouncedSize(), 0u);

    CAXRequestAddAttachment gone;
    gone.SetLocalPath(PathOf("missing.txt").c_str());
    // A wrong size on purpose: PrepareForSend has to replace the 50 with 0 when the file is not
    // there.
    gone.SetAnnouncedSize(50);
    ASSERT_TRUE(gone.PrepareForSend());
    EXPECT_FALSE(gone.HasFlags(CAXRequest::kFlagFilePayload));
    EXPECT_EQ(gone.GetAnnouncedSize(), 0u);

    // The text is 12 characters long, the size expected below, and nobody sets that size by hand.
    const std::string path = Put("notes.txt", "twelve bytes");
    CAXRequestArchiveFile archive;
    archive.SetLocalPath(path.c_str());
    ASSERT_TRUE(archive.PrepareForSend());
    EXPECT_TRUE(archive.HasFlags(CAXRequest::kFlagFilePayload));
    EXPECT_EQ(archive.GetAnnouncedSize(), 12u);
}

}  // namespace
