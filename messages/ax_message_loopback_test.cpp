// A sample of every family crosses a real connection on 127.0.0.1 with the
// session cipher on: a child process serves the requests with the sample
// answers, and both sides compare what arrived with what was meant, byte for
// byte. File-carrying messages move their files both ways.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <string>

#include "messages/ax_all_messages.h"
#include "messages/ax_attachment_messages.h"
#include "messages/message_samples_test_fixture.h"
#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_crypt.h"
#include "foundation/protocol/ax_socket.h"
#include "platform/net/ax_net.h"
#include "testing/temp_folder.h"

namespace {

using ax::testing::Slurp;
using defect_fixture::Str;

// Compressible text, so that a payload above 512 bytes travels compressed.
std::string Pattern(size_t size, char seed) {
    // Whole lines are appended until the size is reached and the last one is cut by resize. Each
    // line carries the offset at which it starts: the first for seed 'u' ends in "u 0" and is 22
    // bytes long, so the second ends in "u 22". The same size and seed give the same text, so
    // either process can rebuild what it expects, and a lost or moved block shows up in the
    // comparison.
    std::string text;
    while (text.size() < size)
        text += std::string("line of the trace ") + seed + " " + std::to_string(text.size()) + "\n";
    text.resize(size);
    return text;
}

constexpr size_t kUploadSize = 20000;
constexpr size_t kDownloadSize = 9000;
// The status in an answer whose request did not arrive as meant, so the client learns of it in the
// exchange itself and not only from the exit code.
constexpr uint8_t kMismatch = 99;

// Compares the serialised messages, so header fields count as well: callers first bring those that
// vary per exchange into line.
bool SameBytes(CAXRequest& a, CAXRequest& b) {
    return a.ToBuffer()->Equals(*b.ToBuffer());
}

// The child's side: answers until the client disconnects. Exit code 0 when
// every request arrived as meant.
int Serve(CAXSocket& listener, const std::string& downloadPath) {
    RegisterAllMessages();
    CAXSocket socket;
    if (!listener.Accept(socket)) return 1;
    socket.SetBlocking(false);
    // Holds 4 (wrong attachment fields) or 6 (request differs from its sample) while serving goes
    // on, so the client still gets its answers; a later mismatch replaces an earlier one. The
    // codes 1, 2, 3 and 5 end the loop at once.
    int code = 0;
    for (;;) {
        if (ax::platform::net::WaitReadable(socket.GetHandle(), 60000) <= 0) return 2;
        std::unique_ptr<CAXRequest> request;
        socket.ReceiveMessage(request, 30, false);
        // With the socket closed the client is gone and the findings so far stand; no message on a
        // socket that is still open is a failure of its own.
        if (!request) return socket.IsOpen() ? 3 : code;
        switch (request->GetType()) {
            case kAXTypeConnect: {
                auto& connect = static_cast<CAXRequestConnect&>(*request);
                CAXRequestConnectResp response;
                response.CopyHeaderFrom(connect);
                // The answer's key value comes from the agreement with the client's value, so this
                // has to happen before the response is sent.
                response.SetKeyValue(socket.AgreeAndGetLocalValue(connect.GetKeyValue()));
                CNVCrypt::MakeRandomKey(response.KeyBytes(), 512);
                socket.SendMessage(&response);
                break;
            }
            case kAXTypeDisconnect: return code;
            case kAXTypeAddAttachment:
            case kAXTypeArchiveFile: {
                auto* file = GetFileTransferPayload(request.get());
                // The received copy is read before the unlink below removes it.
                const bool whole = Slurp(file->GetLocalPath().GetCString()) == Pattern(kUploadSize, 'u');
                unlink(file->GetLocalPath().GetCString());
                // Null for an archive request, which has no defect fields to check and is answered
                // with the archive response; an attachment gets the plain one.
                auto* add = dynamic_cast<CAXRequestAddAttachment*>(request.get());
                if (add != nullptr && (add->m_defectId != 5 || add->m_reportedBy != 2)) code = 4;
                CAXRequestArchiveFileResp archived;
                CAXRequestResponse plain;
                CAXRequestResponse& response = add != nullptr ? plain : archived;
                archived.m_archiveName = "A0000017.dat";
                response.CopyHeaderFrom(*request);
                if (!whole || Str(file->GetFileName()) != "trace.log") response.SetStatus(kMismatch);
                socket.SendMessage(&response);
                break;
            }
            case kAXTypeDownloadAttachment: {
                CAXRequestDownloadAttachmentResp response;
                response.CopyHeaderFrom(*request);
                response.SetFileName("screen.txt");
                response.SetLocalPath(downloadPath.c_str());
                response.PrepareForSend();
                socket.SendMessage(&response);
                break;
            }
            default: {
                std::unique_ptr<CAXRequest> meant = msg_samples::SampleRequest(request->GetType());
                std::unique_ptr<CAXRequestResponse> response = msg_samples::SampleResponse(*request);
                if (!meant || !response) return 5;
                // Sequence, flags and session id belong to this exchange and not to the sample;
                // taken over from the request, they leave the rest of the message to decide the
                // comparison.
                meant->SetSequence(request->GetSequence());
                meant->SetFlags(request->GetFlags());
                meant->SetSessionId(request->GetSessionId());
                if (!SameBytes(*meant, *request)) {
                    code = 6;
                    response->SetStatus(kMismatch);
                }
                socket.SendMessage(response.get());
                break;
            }
        }
    }
}

// Each test gets its own child process, connection and sequence numbers. A test that ends with
// Finish collects the child's verdict; otherwise TearDown kills the child.
class MessageLoopbackTest : public ax::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        RegisterAllMessages();
        downloadPath_ = Put("download.txt", Pattern(kDownloadSize, 'd'));
        uploadPath_ = Put("trace.log", Pattern(kUploadSize, 'u'));
        CAXSocket listener;
        // Port 0 lets the system pick a free port, which is read back below. Listening starts
        // before the fork, so the client's connect cannot come too early.
        ASSERT_TRUE(listener.CreateAndBind(0, ax::platform::net::StreamType(), "127.0.0.1"));
        ASSERT_TRUE(listener.Listen(1));
        const int port = listener.GetLocalPort();
        // Output still buffered at the fork would be copied into the child and could appear twice.
        std::fflush(nullptr);
        child_ = fork();
        ASSERT_GE(child_, 0);
        // _exit ends the child with Serve's result as its status, without returning into the test
        // runner or running the exit handlers inherited from the parent.
        if (child_ == 0) _exit(Serve(listener, downloadPath_));
        ASSERT_TRUE(client_.Open("127.0.0.1", port));
        client_.SetBlocking(false);

        CAXRequestConnect connect;
        connect.SetClientKind(1);
        connect.SetSequence(Next());
        std::unique_ptr<CAXRequest> answer = Exchange(connect);
        ASSERT_NE(dynamic_cast<CAXRequestConnectResp*>(answer.get()), nullptr);
        // Without this check the tests could pass over a connection that never turned its cipher
        // on.
        ASSERT_TRUE(client_.IsEnciphering());
    }

    void TearDown() override {
        // Finish sets child_ to -1 once the child is reaped. The test matters because kill with -1
        // would signal every process this user may signal.
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        TempFolderTest::TearDown();
    }

    // The child's exit code after the client said goodbye.
    int Finish() {
        // The disconnect makes Serve return its code, which waitpid then collects. The result is
        // -1 when waiting fails or the child died from a signal, so it cannot pass for the 0 of a
        // clean run.
        CAXRequestDisconnect bye;
        bye.SetSequence(Next());
        client_.SendMessage(&bye);
        int status = 0;
        if (waitpid(child_, &status, 0) != child_) return -1;
        child_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Null when the send fails or nothing arrives, so callers check the answer before using it.
    std::unique_ptr<CAXRequest> Exchange(CAXRequest& request) {
        std::unique_ptr<CAXRequest> answer;
        if (!client_.SendMessage(&request)) return answer;
        client_.ReceiveMessage(answer, 30, false);
        return answer;
    }

    uint32_t Next() { return ++sequence_; }

    CAXSocket client_;
    pid_t child_ = -1;
    uint32_t sequence_ = 0;
    std::string downloadPath_;
    std::string uploadPath_;
};

TEST_F(MessageLoopbackTest, ASampleOfEveryFamilyArrivesAsMeantBothWays) {
    const uint16_t types[] = {kAXTypeGetSessionSecurityList,
                              kAXTypeGetItemToTrack,
                              kAXTypeGetFieldItemNameEditObjList,
                              kAXTypeGetCustomFieldDefinitionEditObjList,
                              kAXTypeGetFieldRelationships,
                              kAXTypeLoadEditDefect,
                              kAXTypeServerDefectAdd};
    for (uint16_t type : types) {
        SCOPED_TRACE(type);
        std::unique_ptr<CAXRequest> request = msg_samples::SampleRequest(type);
        request->SetSequence(Next());
        std::unique_ptr<CAXRequest> answer = Exchange(*request);
        auto* response = dynamic_cast<CAXRequestResponse*>(answer.get());
        ASSERT_NE(response, nullptr);
        EXPECT_TRUE(response->IsResponseTo(*request)) << "status " << int(response->GetStatus());
        std::unique_ptr<CAXRequestResponse> meant = msg_samples::SampleResponse(*request);
        // The flags are taken from the answer itself, so this comparison says nothing about them.
        meant->SetFlags(response->GetFlags());
        EXPECT_TRUE(SameBytes(*meant, *response));
    }
    // Brings in what only the child saw, such as code 6 for a request that differed from its
    // sample.
    EXPECT_EQ(Finish(), 0);
}

TEST_F(MessageLoopbackTest, FilesTravelWithTheirMessagesBothWays) {
    CAXRequestAddAttachment add;
    add.SetSequence(Next());
    add.SetFileName("trace.log");
    add.SetLocalPath(uploadPath_.c_str());
    add.m_defectId = 5;
    add.m_reportedBy = 2;
    // Only this upload sets the flag; its 20000 bytes are well above the 512 from which a payload
    // is compressed, which IsCompressed confirms after the exchange.
    add.AddFlags(CAXRequest::kFlagCompressAllowed);
    ASSERT_TRUE(add.PrepareForSend());
    std::unique_ptr<CAXRequest> answer = Exchange(add);
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(static_cast<CAXRequestResponse&>(*answer).IsResponseTo(add));
    EXPECT_TRUE(add.IsCompressed());

    CAXRequestArchiveFile archive;
    archive.SetSequence(Next());
    archive.SetFileName("trace.log");
    archive.SetLocalPath(uploadPath_.c_str());
    ASSERT_TRUE(archive.PrepareForSend());
    answer = Exchange(archive);
    auto* archived = dynamic_cast<CAXRequestArchiveFileResp*>(answer.get());
    ASSERT_NE(archived, nullptr);
    EXPECT_TRUE(archived->IsResponseTo(archive));
    EXPECT_EQ(Str(archived->m_archiveName), "A0000017.dat");

    CAXRequestDownloadAttachment download;
    download.SetSequence(Next());
    download.m_defectId = 5;
    download.m_reportedBy = 1;
    download.m_position = 1;
    // The assignment frees the archive response, so the pointer archived must not be used from
    // here on.
    answer = Exchange(download);
    auto* file = dynamic_cast<CAXRequestDownloadAttachmentResp*>(answer.get());
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->IsResponseTo(download));
    EXPECT_EQ(Str(file->GetFileName()), "screen.txt");
    EXPECT_EQ(file->GetAnnouncedSize(), kDownloadSize);
    // The client rebuilds the 9000 bytes from size and seed and compares them with the file named
    // by the answer, which is removed only afterwards.
    EXPECT_EQ(Slurp(file->GetLocalPath().GetCString()), Pattern(kDownloadSize, 'd'));
    unlink(file->GetLocalPath().GetCString());

    EXPECT_EQ(Finish(), 0);
}

}  // namespace
