/*
 * Tests the log-on messages first in memory and then over a real connection. Fill builds one
 * response with every optional object set, and both tests use it: the first writes it, reads it
 * back and compares the bytes, the second has a forked child send it to the parent. The parent
 * then takes the objects out of the message, destroys the message and checks that the data is
 * still usable. The numbers set in Fill are the ones checked at the end, so they have to be
 * changed together.
 */
#include "messages/ax_logon_messages.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <unistd.h>

#include <memory>
#include <vector>

#include "foundation/protocol/ax_socket.h"
#include "model/defect_workflow.h"
#include "model/display_settings.h"
#include "model/field_display_name.h"
#include "model/field_security.h"
#include "model/lookup_test_fixture.h"
#include "model/project_options.h"
#include "model/scc_file.h"
#include "model/session_rights.h"
#include "platform/net/ax_net.h"
#include "testing/wire.h"

namespace {

using ax::testing::LookupFixture;
using ax::testing::Str;

constexpr int32_t kSessionId = 7301;

// A full log-on response: the fixture project's lookup, options, rights,
// field security, display settings, workflow and the rest.
class LogonMessagesTest : public LookupFixture {
protected:
    // The plain pointers stored here become the response's property, because a holder owns its
    // object unless told otherwise.
    void Fill(CAXRequestLogonResp& response) {
        response.SetSessionId(kSessionId);
        response.m_sessionFlags = 3;
        response.m_value = 99;
        auto* lookup = new CAXLookup();
        LookupFixture::Fill(*lookup);
        response.m_payload.lookup.object = lookup;
        response.m_payload.options.object = new CAXDbOptions();
        auto* paths = new SCCIProjectPathRecordList();
        auto* path = new SCCIProjectPathRecord();
        path->m_path = "$/project/src";
        paths->AddPath(path);
        response.m_payload.sccPaths.object = paths;
        response.m_payload.displaySettings.object = new CUserDisplaySettings();
        // Right 39 is denied and 40 is not; the connection test asks for both.
        response.m_payload.deniedRights.object = Array({39, 117});
        response.m_payload.deniedExtraRights.object = Array({2});
        auto* security = new CFieldSecurityList();
        // Makes field 9 hidden, which the receiver checks after the transfer.
        security->SetFieldSecurity(9, kFieldSecurityEdit, kFieldHidden);
        response.m_payload.fieldSecurity.object = security;
        response.m_text1 = "first";
        response.m_text2 = "second";
        response.m_displayNameLookup.object = new CFieldDisplayNameLookupList();
        auto* workflow = new CDefectWorkflow();
        auto* state = static_cast<CStateDefinition*>(workflow->GetStates()->CreateItem());
        state->m_recordId = 1;
        state->m_Name = "New";
        workflow->GetStates()->AddItem(state);
        auto* entry = new CTransition();
        entry->m_recordId = 101;
        // The transition and the default state both refer to the state with record id 1 created
        // above, so the workflow is consistent in itself.
        entry->m_StateRecID = 1;
        workflow->GetTransitions()->AddItem(entry);
        workflow->SetDefaultState(1);
        response.m_payload.workflow.object = workflow;
        response.m_restrictions.object = Array({13});
    }
    // The caller owns the array; in this class it goes straight into a holder.
    static CAdvDynamicArray* Array(std::vector<int32_t> values) {
        auto* array = new CAdvDynamicArray();
        for (int32_t v : values) array->AppendValue(v);
        return array;
    }
    static std::vector<uint8_t> Bytes(CAXRequest& message) {
        CAXReqBuffer buffer;
        buffer.Reset();
        message.Write(buffer);
        return ax::testing::Body(buffer);
    }
    // Puts the body where a received one would lie, behind the header space, and reads from there.
    // Success also requires that no byte is left over, so a Read that skips a trailing field fails
    // here.
    static bool ReadBack(const std::vector<uint8_t>& body, CAXRequest& message) {
        CAXReqBuffer buffer;
        buffer.Reset();
        buffer.WriteBytes(body.data(), static_cast<uint32_t>(body.size()));
        buffer.SetPosition(CAXReqBuffer::kHeaderSize);
        return message.Read(buffer) && buffer.GetRemaining() == 0;
    }
};

TEST_F(LogonMessagesTest, FullResponseRoundTripsAndMissingObjectsAreOneZeroByte) {
    CAXRequestLogonResp response;
    Fill(response);
    const std::vector<uint8_t> body = Bytes(response);
    CAXRequestLogonResp copy;
    ASSERT_TRUE(ReadBack(body, copy));
    // Comparing the second encoding with the first covers all transmitted fields without naming
    // them one by one.
    EXPECT_EQ(Bytes(copy), body);

    CAXRequestLogonResp empty;
    const std::vector<uint8_t> emptyBody = Bytes(empty);
    CAXRequestLogonResp emptyCopy;
    ASSERT_TRUE(ReadBack(emptyBody, emptyCopy));
    EXPECT_EQ(emptyCopy.m_payload.lookup.object, nullptr);
    CAXRequestLogonResp withLookup;
    withLookup.m_payload.lookup.object = new CAXLookup();
    // The presence byte is there in both bodies, only with a different value. The whole difference
    // in size is therefore the lookup's own data, which must be more than one byte.
    EXPECT_GT(Bytes(withLookup).size(), emptyBody.size() + 1);  // the lookup replaces a single 0 byte

    CAXRequestLogon logon;
    logon.m_databaseId = 3;
    logon.m_userName = "ann";
    logon.m_password = "secret";
    logon.m_clientText = "desk";
    CAXRequestLogon logonCopy;
    ASSERT_TRUE(ReadBack(Bytes(logon), logonCopy));
    EXPECT_EQ(logonCopy.m_value, 4);
    EXPECT_EQ(Str(logonCopy.m_password), "secret");

    CAXRequestSoapInfoResp soap;
    // Only the workflow is set, so the reader has to pass seven 0 bytes of absent payload objects
    // before it finds it.
    soap.m_payload.workflow.object = new CDefectWorkflow();
    CAXRequestSoapInfoResp soapCopy;
    ASSERT_TRUE(ReadBack(Bytes(soap), soapCopy));
    EXPECT_NE(soapCopy.m_payload.workflow.object, nullptr);

    // A body cut inside the lookup is refused.
    std::vector<uint8_t> cut(body.begin(), body.begin() + static_cast<long>(body.size() / 2));
    // Objects read before the cut belong to this message and are freed with it.
    CAXRequestLogonResp partial;
    EXPECT_FALSE(ReadBack(cut, partial));
}

// The server side runs in a child process on 127.0.0.1: it answers one Logon
// with the full response and ends.
TEST_F(LogonMessagesTest, FullResponseCrossesALoopbackConnectionAndIsTakenOver) {
    // Done before the fork, so that parent and child both have the classes needed to build
    // received messages.
    RegisterLogonMessages();
    CAXSocket listener;
    // Port 0 lets the system pick a free one, which is read back below for the client.
    ASSERT_TRUE(listener.CreateAndBind(0, ax::platform::net::StreamType(), "127.0.0.1"));
    // Listening starts before the fork, so the parent can connect even if the child has not
    // reached Accept yet.
    ASSERT_TRUE(listener.Listen(1));
    const int port = listener.GetLocalPort();
    // Empties the output buffers, otherwise the child would inherit a copy of pending text that
    // could be printed twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CAXSocket socket;
        // The exit code tells the parent what happened: 1 when accepting, receiving or the user
        // name check failed, 2 when sending failed, 0 for success.
        int code = 1;
        if (listener.Accept(socket)) {
            socket.SetBlocking(false);
            std::unique_ptr<CAXRequest> request;
            // Points into the request, which keeps the ownership, so it is valid only as long as
            // request is.
            auto* logon = socket.ReceiveMessage(request, 30, false)
                              ? dynamic_cast<CAXRequestLogon*>(request.get())
                              : nullptr;
            if (logon != nullptr && Str(logon->m_userName) == "ann") {
                CAXRequestLogonResp response;
                response.CopyHeaderFrom(*logon);
                // Comes after the header copy, so the session id set by Fill is the one that is
                // sent.
                Fill(response);
                code = socket.SendMessage(&response) ? 0 : 2;
            }
        }
        // Leaves at once, without running the test framework's exit handlers or the destructors of
        // objects that the parent also has.
        _exit(code);
    }
    // The child ends after its one answer; a failed exchange must not leave it waiting.
    struct ChildGuard {
        pid_t pid;
        ~ChildGuard() {
            // A pid of -1 would make kill address every process it may signal, and 0 the whole
            // process group.
            if (pid <= 0) return;
            kill(pid, SIGKILL);
            // Collects the killed child so that it does not remain as a zombie.
            waitpid(pid, nullptr, 0);
        }
    } guard{child};

    CAXSocket client;
    ASSERT_TRUE(client.Open("127.0.0.1", port));
    client.SetBlocking(false);
    CAXRequestLogon logon;
    logon.m_databaseId = 1;
    logon.m_userName = "ann";
    ASSERT_TRUE(client.SendMessage(&logon));
    std::unique_ptr<CAXRequest> received;
    ASSERT_TRUE(client.ReceiveMessage(received, 30, false));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child has been collected and its number may be given to another process, so the guard
    // must no longer act on it.
    guard.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    auto* response = dynamic_cast<CAXRequestLogonResp*>(received.get());
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->GetSessionId(), kSessionId);
    // TakeOver gives up ownership but leaves the pointer in the message. From here the unique_ptr
    // alone deletes the object.
    std::unique_ptr<CAXLookup> lookup(response->m_payload.lookup.TakeOver());
    std::unique_ptr<CAXDbOptions> options(response->m_payload.options.TakeOver());
    std::unique_ptr<SCCIProjectPathRecordList> paths(response->m_payload.sccPaths.TakeOver());
    std::unique_ptr<CUserDisplaySettings> display(response->m_payload.displaySettings.TakeOver());
    std::unique_ptr<CFieldSecurityList> security(response->m_payload.fieldSecurity.TakeOver());
    std::unique_ptr<CDefectWorkflow> workflow(response->m_payload.workflow.TakeOver());
    CSecurity rights;
    // This array is not taken over and disappears with the message on the next line. The checks of
    // rights 39 and 40 below run after that, so they depend on CSecurity no longer needing the
    // array.
    rights.SetDeniedRights(response->m_payload.deniedRights.object);
    // Destroying the message before the checks shows that the objects taken over do not depend on
    // it.
    received.reset();

    ASSERT_NE(lookup, nullptr);
    CAXString name;
    lookup->FormatUserName(name, 3);
    EXPECT_FALSE(name.IsEmpty());
    ASSERT_NE(lookup->m_fieldDefinitions.list, nullptr);
    EXPECT_NE(options, nullptr);
    ASSERT_NE(paths, nullptr);
    // The only path added by Fill is found at 1, so positions in this list start at 1.
    EXPECT_EQ(Str(paths->GetPath(1)->m_path), "$/project/src");
    EXPECT_NE(display, nullptr);
    ASSERT_NE(security, nullptr);
    EXPECT_TRUE(security->IsFieldHidden(9));
    ASSERT_NE(workflow, nullptr);
    EXPECT_EQ(workflow->GetDefaultStateId(), 1);
    EXPECT_FALSE(rights.HasRight(39));
    EXPECT_TRUE(rights.HasRight(40));
}

}  // namespace
