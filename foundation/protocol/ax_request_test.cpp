/*
 * Checks the message classes from two sides: the bytes that ToBuffer writes and FromBuffer reads
 * back, and the state that a message settles before it is sent. The RequestBase tests build
 * expected buffers by hand with MessageHeader and AppendInt, so a change in field order or width
 * shows up here. The file-transfer tests run in a private folder and follow the order set fields,
 * Prepare, then CompressPayload, because the later step relies on the size and file settled by the
 * earlier one. They count the folder's entries to show when temporary files come and go.
 */
#include "foundation/protocol/ax_request.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/protocol/ax_message_factory.h"
#include "foundation/values/ax_file.h"
#include "foundation/values/ax_lzw.h"
#include "foundation/values/ax_req_buffer.h"
#include "testing/env.h"
#include "testing/temp_folder.h"
#include "testing/wire.h"

namespace {

using ax::testing::AppendInt;
using ax::testing::Bytes;
using ax::testing::MessageHeader;

// A request with one field, to see the common prefix in front of it.
class ProbeRequest : public CAXRequest {
public:
    explicit ProbeRequest(uint16_t type) : CAXRequest(type) {}
    bool Reset() override {
        m_value = 0;
        return true;
    }
    // The result and the call count are open to the tests, so PrepareForSend can be checked both
    // for passing a failure on and for not getting this far at all.
    bool Prepare() override {
        ++prepareCalls;
        return prepareResult;
    }
    bool Write(CAXReqBuffer& buffer) override {
        buffer.WriteInt(m_value);
        return true;
    }
    bool Read(CAXReqBuffer& buffer) override {
        m_value = buffer.ReadInt();
        return true;
    }

    int32_t m_value = 0;
    int prepareCalls = 0;
    bool prepareResult = true;
};

// Adds nothing to its base but a type number, so its body is the session id followed directly by
// the payload fields.
class Upload : public CAXRequestFileTransfer {
public:
    Upload() : CAXRequestFileTransfer(50) {}
};

// The response counterpart: status, a second session id and the text stand between the first
// session id and the payload fields. The message factory has no class for 52, which
// PayloadFieldsOnTheWire uses.
class Download : public CAXRequestFileTransferResponse {
public:
    Download() : CAXRequestFileTransferResponse(52) {}
};

// A private temporary folder, which is also where the temporary files of
// compression go, so that leftovers show.
class TempFolder : public ax::testing::TempFolderTest {
protected:
    // The base class must run first, because TMPDIR is pointed at the dir_ it provides.
    void SetUp() override {
        TempFolderTest::SetUp();
        tmpdir_ = std::make_unique<ax::testing::ScopedEnv>("TMPDIR", dir_.c_str());
    }
    // Reverse order of SetUp: the TMPDIR override is released before the base class tears the
    // folder down.
    void TearDown() override {
        tmpdir_.reset();
        TempFolderTest::TearDown();
    }

    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        return Put(name, std::string(bytes.begin(), bytes.end()));
    }

    static std::vector<uint8_t> ReadFile(const std::string& path) {
        const std::string bytes = Slurp(path);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    // Repeats a 44-character phrase, which makes the bytes easy to compress. The sizeof also
    // counts the terminating zero, hence the -1: index 43 is the last space and index 44 starts
    // again at 't'.
    static std::vector<uint8_t> Text(size_t n) {
        static const char words[] = "the quick brown fox jumps over the lazy dog ";
        std::vector<uint8_t> bytes(n);
        for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(words[i % (sizeof(words) - 1)]);
        return bytes;
    }

    // The fixed seed gives the same bytes on each run, so the outcome of a compression attempt
    // does not vary. The size must be at least 2, since the first two bytes are overwritten
    // without a check.
    static std::vector<uint8_t> Noise(size_t n) {
        std::mt19937 random(42);
        std::vector<uint8_t> bytes(n);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        // Not the start of any packed format.
        bytes[0] = 'x';
        bytes[1] = 'y';
        return bytes;
    }

    std::unique_ptr<ax::testing::ScopedEnv> tmpdir_;
};

}  // namespace

TEST(RequestBase, DefaultsOfTheThreeBaseKinds) {
    ProbeRequest request(9);
    EXPECT_EQ(request.GetFlags(), 0u);
    EXPECT_EQ(request.GetSequence(), 0u);
    // A request that was given no session id holds -1, not 0. Compare ShortBodyReadsAsZeros, where
    // a missing id is read as 0.
    EXPECT_EQ(request.GetSessionId(), -1);
    EXPECT_EQ(request.GetMessageTextPtr(), nullptr);

    CAXRequestResponse response;
    EXPECT_EQ(response.GetFlags(), CAXRequest::kFlagResponse);
    EXPECT_EQ(response.GetStatus(), 0);
    EXPECT_EQ(response.GetMessageTextPtr(), &response.GetText());

    CAXRequestStatusResponse notice("12 of 40 KB");
    // The response bit 0x1 plus the bit 0x4, which the plain response above does not have.
    EXPECT_EQ(notice.GetFlags(), 0x5u);
    CAXString text;
    notice.GetMessageText(text);
    EXPECT_STREQ(text.GetCString(), "12 of 40 KB");
}

TEST(RequestBase, RequestBodyIsSessionIdThenFields) {
    ProbeRequest request(0x1234);
    request.SetSequence(0x01020304);
    request.SetSessionId(77);
    request.AddFlags(CAXRequest::kFlagCompressAllowed);
    request.m_value = -2;
    auto buffer = request.ToBuffer();

    // The header is built from sequence, type and flags, in that argument order; 0x40 is the
    // compression permission added above. The 4-byte session id follows, then the probe's own
    // field, where -2 appears as its two's complement 0xFFFFFFFE.
    std::vector<uint8_t> expected = MessageHeader(0x01020304, 0x1234, 0x40);
    AppendInt(expected, 77);
    AppendInt(expected, 0xFFFFFFFE);
    EXPECT_EQ(Bytes(*buffer), expected);

    // Built with type 0 so that the 0x1234 checked below can only have come from the buffer.
    ProbeRequest copy(0);
    EXPECT_TRUE(copy.FromBuffer(*buffer));
    EXPECT_EQ(copy.GetType(), 0x1234);
    EXPECT_EQ(copy.GetSequence(), 0x01020304u);
    EXPECT_EQ(copy.GetFlags(), 0x40u);
    EXPECT_EQ(copy.GetSessionId(), 77);
    EXPECT_EQ(copy.m_value, -2);
}

TEST(RequestBase, StatusResponseWritesTheBytesOfAnEmptyResponse) {
    CAXRequestStatusResponse notice;
    notice.SetSessionId(5);
    auto buffer = notice.ToBuffer();
    std::vector<uint8_t> expected = MessageHeader(0, 0, 0x5);
    // A response carries the session id twice: first in the prefix it shares with requests, then
    // again after the one-byte status. Both copies must stay, or the fields behind them shift for
    // the reader.
    AppendInt(expected, 5);
    expected.push_back(0);  // status
    AppendInt(expected, 5);
    AppendInt(expected, 0);  // empty text
    EXPECT_EQ(Bytes(*buffer), expected);
}

TEST(RequestBase, ErrorResponseRoundTripsWithStatusAndText) {
    CAXRequestResponse response;
    response.SetType(56);
    response.SetSequence(7);
    response.SetSessionId(31);
    response.SetStatus(16);
    response.SetMessageText("Socket closed");
    // The text was set after the status and leaves the error flag in place. On the wire the two
    // flags together are 0x80000001, the value checked on the copy.
    EXPECT_EQ(response.GetFlags(), CAXRequest::kFlagResponse | CAXRequest::kFlagError);
    auto buffer = response.ToBuffer();

    CAXRequestResponse copy;
    ASSERT_TRUE(copy.FromBuffer(*buffer));
    EXPECT_EQ(copy.GetFlags(), 0x80000001u);
    EXPECT_EQ(copy.GetStatus(), 16);
    EXPECT_EQ(copy.GetSessionId(), 31);
    EXPECT_STREQ(copy.GetText().GetCString(), "Socket closed");

    // A status of zero takes the error flag away again, so flag and status agree without a
    // separate call.
    copy.SetStatus(0);
    EXPECT_EQ(copy.GetFlags(), CAXRequest::kFlagResponse);
}

// A match needs equal type, equal sequence, the response flag set and the error flag clear; the
// extra bits 0x100 and 0x200 do not disturb it. An error response with the right type and sequence
// therefore answers false, and code waiting for a reply has to look for errors separately.
TEST(RequestBase, IsResponseTo) {
    ProbeRequest request(56);
    request.SetSequence(7);
    struct Case {
        uint16_t type;
        uint32_t sequence;
        uint32_t flags;
        bool expected;
    } cases[] = {
        {56, 7, 0x1, true},          {56, 7, 0x1 | 0x100 | 0x200, true},
        {56, 7, 0x80000001u, false},  // error flag
        {56, 8, 0x1, false},         {57, 7, 0x1, false},
        {56, 7, 0x0, false},  // not a response
    };
    for (const Case& c : cases) {
        CAXRequestResponse response;
        response.SetType(c.type);
        response.SetSequence(c.sequence);
        // SetFlags replaces the whole word, including the response flag from the constructor. The
        // last case depends on that to make an object that does not count as a response.
        response.SetFlags(c.flags);
        EXPECT_EQ(response.IsResponseTo(request), c.expected)
            << c.type << " " << c.sequence << " " << c.flags;
    }
}

TEST(RequestBase, CopyHeaderFromTakesCompressionPermissionOnly) {
    ProbeRequest request(44);
    request.SetSequence(99);
    request.SetSessionId(12);
    // Both flags describe the state of the request itself. If they were copied, the response would
    // claim to be prepared and to have a file payload before its own Prepare ran.
    request.SetFlags(CAXRequest::kFlagPrepared | CAXRequest::kFlagFilePayload);
    CAXRequestResponse plain;
    plain.CopyHeaderFrom(request);
    EXPECT_EQ(plain.GetType(), 44);
    EXPECT_EQ(plain.GetSequence(), 99u);
    EXPECT_EQ(plain.GetSessionId(), 12);
    EXPECT_EQ(plain.GetFlags(), CAXRequest::kFlagResponse);
    EXPECT_TRUE(plain.IsResponseTo(request));

    request.AddFlags(CAXRequest::kFlagCompressAllowed);
    CAXRequestResponse compressing;
    compressing.CopyHeaderFrom(request);
    EXPECT_EQ(compressing.GetFlags(), CAXRequest::kFlagResponse | CAXRequest::kFlagCompressAllowed);
}

TEST(RequestBase, PrepareForSend) {
    // Type 0 is refused before Prepare is called. The flag is set by hand first to show that a
    // refusal also clears a mark left from earlier.
    ProbeRequest typeless(0);
    typeless.AddFlags(CAXRequest::kFlagPrepared);
    EXPECT_FALSE(typeless.PrepareForSend());
    EXPECT_EQ(typeless.prepareCalls, 0);
    EXPECT_EQ(typeless.GetFlags() & CAXRequest::kFlagPrepared, 0u);

    ProbeRequest request(3);
    EXPECT_TRUE(request.PrepareForSend());
    EXPECT_NE(request.GetFlags() & CAXRequest::kFlagPrepared, 0u);

    // The same object succeeded just before, so this shows the prepared flag following the latest
    // attempt and not staying set after a failure.
    request.prepareResult = false;
    EXPECT_FALSE(request.PrepareForSend());
    EXPECT_EQ(request.GetFlags() & CAXRequest::kFlagPrepared, 0u);
}

TEST(RequestBase, PrebuiltBufferIsHandedOutOnce) {
    ProbeRequest request(8);
    request.m_value = 1;
    request.PrebuildBuffer();
    EXPECT_TRUE(request.HasPrebuiltBuffer());
    request.m_value = 2;
    request.PrebuildBuffer();  // replaces the first one
    request.m_value = 3;

    // The waiting buffer was written by the second PrebuildBuffer call, so it holds 2 although the
    // field is already 3. Taking it empties the slot, and the next ToBuffer writes the current
    // fields.
    auto prebuilt = request.ToBuffer();
    EXPECT_FALSE(request.HasPrebuiltBuffer());
    ProbeRequest copy(0);
    copy.FromBuffer(*prebuilt);
    EXPECT_EQ(copy.m_value, 2);

    auto fresh = request.ToBuffer();
    copy.FromBuffer(*fresh);
    EXPECT_EQ(copy.m_value, 3);
}

TEST(RequestBase, SubMessageListsAndTheirWireCount) {
    CAXRequestResponse response;
    response.SetType(40);
    // Sub-responses are numbered from 1. With two in the list, 1 and 2 are valid, while 0 and 3
    // give null.
    EXPECT_EQ(response.GetSubResponse(1), nullptr);
    response.AddSubResponse(std::make_unique<CAXRequestStatusResponse>("first"));
    response.AddSubResponse(std::make_unique<CAXRequestResponse>());
    EXPECT_EQ(response.GetSubResponseCount(), 2);
    EXPECT_STREQ(response.GetSubResponse(1)->GetText().GetCString(), "first");
    EXPECT_EQ(response.GetSubResponse(0), nullptr);
    EXPECT_EQ(response.GetSubResponse(3), nullptr);

    // Without the flag the count does not travel.
    EXPECT_EQ(response.ToBuffer()->GetLength(), 11u + 4 + 1 + 4 + 4);
    // The flag adds one 4-byte count to the body: 11 header bytes, 4 for the session id, 1 for the
    // status, 4 for the second id and 4 for the length of the empty text make 24, and the count
    // makes 28.
    response.AddFlags(CAXRequest::kFlagSubMessages);
    auto buffer = response.ToBuffer();
    EXPECT_EQ(buffer->GetLength(), 11u + 4 + 1 + 4 + 4 + 4);
    CAXRequestResponse copy;
    ASSERT_TRUE(copy.FromBuffer(*buffer));
    EXPECT_EQ(copy.GetSubResponseCount(), 2);
    EXPECT_EQ(copy.GetSubResponse(1), nullptr);  // the socket adds them

    ProbeRequest request(41);
    request.AddFlags(CAXRequest::kFlagSubMessages);
    request.AddSubRequest(std::make_unique<ProbeRequest>(42));
    // The count stands in front of the request's own fields. If reader and writer disagreed about
    // it, the value 5 would be read from the wrong place.
    request.m_value = 5;
    auto requestBuffer = request.ToBuffer();
    ProbeRequest requestCopy(0);
    ASSERT_TRUE(requestCopy.FromBuffer(*requestBuffer));
    EXPECT_EQ(requestCopy.GetSubRequestCount(), 1);
    EXPECT_EQ(requestCopy.m_value, 5);

    // A negative count is refused.
    CAXReqBuffer hostile;
    hostile.Reset();
    hostile.SetType(41);
    hostile.SetFlags(CAXRequest::kFlagSubMessages);
    // The first number fills the session id; the second, -7, lands where the flag makes the reader
    // expect the count.
    hostile.WriteInt(-1);
    hostile.WriteInt(-7);
    EXPECT_FALSE(requestCopy.FromBuffer(hostile));
}

// A buffer with a header but no body is accepted, and each missing field reads as zero or empty.
// The old status and text are set first to show that reading overwrites them and does not leave
// stale values.
TEST(RequestBase, ShortBodyReadsAsZeros) {
    CAXReqBuffer buffer;
    buffer.Reset();
    buffer.SetType(60);
    buffer.SetFlags(CAXRequest::kFlagResponse);
    CAXRequestResponse response;
    response.SetStatus(9);
    response.SetMessageText("old");
    EXPECT_TRUE(response.FromBuffer(buffer));
    EXPECT_EQ(response.GetStatus(), 0);
    EXPECT_EQ(response.GetSessionId(), 0);
    EXPECT_EQ(response.GetType(), 60);
    EXPECT_TRUE(response.GetText().IsEmpty());
}

TEST(BoundedCount, AgainstTheBytesThatRemain) {
    CAXReqBuffer buffer;
    buffer.Reset();
    // The count 3 is followed by 6 bytes. Items of 2 bytes need 3 x 2 = 6 and fit; items of 3
    // bytes need 9 and are refused; an item size of 0 turns the comparison with the remaining
    // bytes off.
    buffer.WriteInt(3);
    buffer.WriteBytes("abcdef", 6);
    struct Case {
        uint32_t itemBytes;
        bool allowNone;
        bool expected;
    } cases[] = {{2, false, true}, {3, false, false}, {0, false, true}};
    for (const Case& c : cases) {
        // The body starts at 11, right after the header, and each case has to read the count again
        // from there.
        buffer.SetPosition(11);
        int32_t count = 0;
        EXPECT_EQ(AXReadBoundedCount(buffer, c.itemBytes, c.allowNone, count), c.expected) << c.itemBytes;
        // The count is stored even when the answer is false, so a caller must test the result
        // before using it.
        EXPECT_EQ(count, 3);
    }

    CAXReqBuffer none;
    none.Reset();
    // A count of -1 is a separate value meaning no list. It passes only if the caller allows it,
    // and then count is left at -1, which must not be used as a size.
    none.WriteInt(-1);
    int32_t count = 0;
    none.SetPosition(11);
    EXPECT_TRUE(AXReadBoundedCount(none, 4, true, count));
    EXPECT_EQ(count, -1);
    none.SetPosition(11);
    EXPECT_FALSE(AXReadBoundedCount(none, 4, false, count));
}

// ---------------------------------------------------------------- file transfer

using FileTransfer = TempFolder;

TEST_F(FileTransfer, PayloadFieldsOnTheWire) {
    Download response;
    response.SetSequence(4);
    response.SetSessionId(9);
    response.SetFileName("a.txt");
    response.SetLocalPath("/x/y");
    response.SetAnnouncedSize(0x0A0B0C0D);
    response.SetStartOffset(2);
    response.SetDoNotCompress(true);
    response.SetCompressed(true);
    response.SetReceivedChecksum(0x11223344);  // not part of the body
    auto buffer = response.ToBuffer();

    // Flags 0x11 are the response bit and 0x10, which file-transfer messages carry; the upload at
    // the end of this test has 0x10 alone.
    std::vector<uint8_t> expected = MessageHeader(4, 52, 0x11);
    AppendInt(expected, 9);
    expected.push_back(0);
    AppendInt(expected, 9);
    AppendInt(expected, 0);
    // Strings travel as a 4-byte length and then the characters without a terminating zero, so
    // "a.txt" takes 4 + 5 bytes.
    AppendInt(expected, 5);
    for (char c : std::string("a.txt")) expected.push_back(static_cast<uint8_t>(c));
    AppendInt(expected, 4);
    for (char c : std::string("/x/y")) expected.push_back(static_cast<uint8_t>(c));
    AppendInt(expected, 0x0A0B0C0D);
    AppendInt(expected, 2);
    // One byte each, do-not-compress first and compressed second. Both are true here, so this test
    // would not notice the two being swapped.
    expected.push_back(1);
    expected.push_back(1);
    EXPECT_EQ(Bytes(*buffer), expected);

    auto message = CreateMessageFromBuffer(*buffer);
    ASSERT_NE(message, nullptr);  // unregistered id: the plain response reads the prefix
    EXPECT_EQ(GetFileTransferPayload(message.get()), nullptr);

    Download copy;
    ASSERT_TRUE(copy.FromBuffer(*buffer));
    EXPECT_STREQ(copy.GetFileName().GetCString(), "a.txt");
    EXPECT_STREQ(copy.GetLocalPath().GetCString(), "/x/y");
    EXPECT_EQ(copy.GetAnnouncedSize(), 0x0A0B0C0Du);
    EXPECT_EQ(copy.GetStartOffset(), 2u);
    EXPECT_TRUE(copy.GetDoNotCompress());
    EXPECT_TRUE(copy.IsCompressed());
    EXPECT_EQ(copy.GetReceivedChecksum(), 0u);
    // The cast gives the address of the payload part inside the message, which need not be the
    // address of the message itself.
    EXPECT_EQ(GetFileTransferPayload(&copy), static_cast<CAXFileTransferPayload*>(&copy));

    Upload request;
    request.SetFileName("b");
    auto requestBuffer = request.ToBuffer();
    // A request has no status, second session id or text, so the sum is 34: header 11, session id
    // 4, name 4 + 1, empty path 4, size 4, offset 4 and the two one-byte switches.
    EXPECT_EQ(requestBuffer->GetLength(), 11u + 4 + (4 + 1) + 4 + 4 + 4 + 1 + 1);
    EXPECT_EQ(requestBuffer->GetFlags(), 0x10u);
}

namespace {

// The path, size and offset go in before Prepare; payload and expectedSize are what must be found
// after it. The text in what names the case when a check fails.
struct PrepareCase {
    const char* what;
    std::string localPath;
    uint32_t size;
    uint32_t offset;
    bool payload;
    uint32_t expectedSize;
};

// Prepares a fresh message of each case and checks the payload flag, the
// announced size and the owned file object that Prepare settles.
template <class Message>
void CheckPrepare(const std::vector<PrepareCase>& cases) {
    for (const PrepareCase& c : cases) {
        Message message;
        message.SetLocalPath(c.localPath.c_str());
        message.SetAnnouncedSize(c.size);
        message.SetStartOffset(c.offset);
        // Preparing succeeds even for an empty path or a missing file. That there is nothing to
        // send shows only in the payload flag and the size.
        EXPECT_TRUE(message.PrepareForSend()) << c.what;
        EXPECT_EQ((message.GetFlags() & CAXRequest::kFlagFilePayload) != 0, c.payload) << c.what;
        EXPECT_EQ(message.GetAnnouncedSize(), c.expectedSize) << c.what;
        // A file object is expected in each case, also without a usable path. The ASSERT leaves
        // this helper at the first null, so the cases after it do not run.
        ASSERT_NE(message.GetFile(), nullptr) << c.what;
        EXPECT_TRUE(message.OwnsFile()) << c.what;
    }
}

}  // namespace

// The file's length is taken only when size and offset are both 0. With an offset of 10 the size
// stays 0 although the file has 1234 bytes, and for the missing file the announced 70 falls back
// to 0.
TEST_F(FileTransfer, RequestPrepareSettlesSizeAndPayloadFlag) {
    const std::string path = WriteFile("data.bin", Text(1234));
    CheckPrepare<Upload>({
        {"empty path", "", 0, 0, false, 0},
        {"missing file", dir_ + "/missing", 70, 0, false, 0},
        {"size from the file", path, 0, 0, true, 1234},
        {"size kept", path, 100, 0, true, 100},
        {"offset set, size kept at 0", path, 0, 10, true, 0},
    });
}

// For a missing file the response depends on what was set: with size and offset 0 the payload flag
// stays on with size 0, while a size of 50 is reset to 0 and the flag goes off.
TEST_F(FileTransfer, ResponsePrepareSettlesSizeAndPayloadFlag) {
    const std::string path = WriteFile("data.bin", Text(300));
    CheckPrepare<Download>({
        {"empty path", "", 0, 0, false, 0},
        {"size from the file", path, 0, 0, true, 300},
        // Nothing set: the length (0 for a missing file) becomes the size.
        {"missing file, nothing set", dir_ + "/missing", 0, 0, true, 0},
        {"missing file, size set", dir_ + "/missing", 50, 0, false, 0},
        {"size kept", path, 20, 0, true, 20},
        {"offset kept", path, 0, 5, true, 0},
    });
}

TEST_F(FileTransfer, AttachedFileGivesItsPath) {
    const std::string path = WriteFile("attached.txt", Text(50));
    CAXFile file(path.c_str());
    {
        Upload request;
        request.SetLocalPath("/somewhere/else");
        // Borrowed, so the message must not delete it. Its path wins over the local path set just
        // before, and the size of 50 comes from that file.
        request.SetFile(&file, false);
        EXPECT_TRUE(request.Prepare());
        EXPECT_STREQ(request.GetLocalPath().GetCString(), path.c_str());
        EXPECT_EQ(request.GetAnnouncedSize(), 50u);
        EXPECT_FALSE(request.OwnsFile());
    }
    // The borrowed file object outlives the message.
    EXPECT_TRUE(file.Exists());

    Upload owner;
    owner.SetFile(new CAXFile(path.c_str()), true);
    owner.SetFile(new CAXFile(path.c_str()), true);  // the first one is deleted
    EXPECT_TRUE(owner.Reset());
    EXPECT_EQ(owner.GetFile(), nullptr);
    EXPECT_FALSE(owner.OwnsFile());
}

TEST_F(FileTransfer, CompressionDecisions) {
    const std::string text400 = WriteFile("small.txt", Text(400));
    const std::string text10k = WriteFile("text.txt", Text(10000));
    const std::string noise10k = WriteFile("noise.bin", Noise(10000));
    std::vector<uint8_t> zip = Text(2000);
    // The text would shrink well, so poor compression cannot be the reason for the refusal; these
    // four leading bytes make the file look like a ZIP archive.
    zip[0] = 0x50, zip[1] = 0x4B, zip[2] = 0x03, zip[3] = 0x04;
    const std::string zip2k = WriteFile("packed.zip", zip);

    struct Case {
        const char* what;
        std::string path;
        bool doNotCompress;
        uint32_t offset;
        bool expected;
    } cases[] = {
        {"400 bytes", text400, false, 0, false},
        {"10000 bytes of text", text10k, false, 0, true},
        {"10000 bytes that do not shrink to 7500", noise10k, false, 0, false},
        {"a packed format", zip2k, false, 0, false},
        {"do-not-compress", text10k, true, 0, false},
        {"start offset", text10k, false, 100, false},
    };
    // Four source files exist at this point. The temporary files of compression land in the same
    // folder, so a higher count means one was left behind.
    const size_t before = Entries().size();
    for (const Case& c : cases) {
        // Declared inside the loop so that each message is destroyed before the next case. The
        // noise case follows a successful compression and would otherwise count that message's
        // temporary file.
        Download response;
        response.SetLocalPath(c.path.c_str());
        response.SetDoNotCompress(c.doNotCompress);
        response.SetStartOffset(c.offset);
        response.Prepare();
        // Taken after Prepare, which fills in the size, and before CompressPayload, which on
        // success replaces it with the length of the packed file.
        const uint32_t size = response.GetAnnouncedSize();
        EXPECT_EQ(response.CompressPayload(), c.expected) << c.what;
        EXPECT_EQ(response.IsCompressed(), c.expected) << c.what;
        EXPECT_EQ(response.GetCompressedFile() != nullptr, c.expected) << c.what;
        if (c.expected) {
            EXPECT_LT(response.GetAnnouncedSize(), size) << c.what;
            CAXString packedPath;
            response.GetCompressedFile()->GetPath(packedPath);
            EXPECT_EQ(ReadFile(packedPath.GetCString()).size(), response.GetAnnouncedSize());
        } else {
            EXPECT_EQ(response.GetAnnouncedSize(), size) << c.what;
            // A failed attempt leaves no temporary file behind.
            EXPECT_EQ(Entries().size(), before) << c.what;
        }
    }
    // The compressed temporary file goes with its message.
    EXPECT_EQ(Entries().size(), before);
}

TEST_F(FileTransfer, CompressedPayloadDecompressesToTheFileAndRunsOnce) {
    const std::vector<uint8_t> original = Text(20000);
    const std::string path = WriteFile("report.html", original);
    Upload request;
    request.SetLocalPath(path.c_str());
    ASSERT_TRUE(request.PrepareForSend());
    ASSERT_TRUE(request.CompressPayload());
    const uint32_t announced = request.GetAnnouncedSize();
    // The message keeps ownership of this object. The pointer is good for the comparison and the
    // decompression below, but not after Reset, which drops the compressed file.
    CAXFile* packed = request.GetCompressedFile();
    ASSERT_NE(packed, nullptr);

    // A second call only answers the first call's result.
    EXPECT_TRUE(request.CompressPayload());
    EXPECT_EQ(request.GetAnnouncedSize(), announced);
    EXPECT_EQ(request.GetCompressedFile(), packed);

    CAXFile out;
    ASSERT_TRUE(out.CreateTempFile(nullptr));
    CNVDecompressor decompressor;
    // Zero means success. The content is compared byte by byte, and the decompressor's checksum of
    // its output must also equal the checksum of the source file.
    ASSERT_EQ(decompressor.Decompress(*packed, out), 0);
    CAXString outPath;
    out.GetPath(outPath);
    EXPECT_EQ(ReadFile(outPath.GetCString()), original);
    CAXFile source(path.c_str());
    EXPECT_EQ(decompressor.GetOutputCrc(), source.GetCrc32());
    // The test's own output has to go before the folder is counted, or it could be taken for a
    // leftover of the message.
    out.Delete();

    // Reset drops the compressed file and allows a new attempt.
    EXPECT_TRUE(request.Reset());
    EXPECT_EQ(request.GetCompressedFile(), nullptr);
    EXPECT_FALSE(request.IsCompressed());
    EXPECT_EQ(request.GetAnnouncedSize(), 0u);
    EXPECT_EQ(Entries().size(), 1u);  // only the source file is left
}

TEST_F(FileTransfer, PartialPayloadIsNotCompressed) {
    const std::string path = WriteFile("big.txt", Text(10000));
    Upload request;
    request.SetLocalPath(path.c_str());
    request.SetAnnouncedSize(6000);  // only the first 6000 bytes go
    // Prepare keeps the 6000 because a size was set. The same 10000 bytes of text do compress in
    // CompressionDecisions when the whole file is sent, so the refusal here comes from the partial
    // size.
    request.Prepare();
    EXPECT_FALSE(request.CompressPayload());
    EXPECT_EQ(request.GetAnnouncedSize(), 6000u);
}
