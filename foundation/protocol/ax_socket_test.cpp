/*
 * Exercises the session cipher, the framed message protocol and the file payloads that travel
 * behind a message, over local socket pairs. Byte-level helpers build frames that a test may
 * damage, while linked pairs let one protocol socket send what another receives, often from a
 * second thread because a large message cannot fit in the kernel's buffer. A frame has a 16-byte
 * head, the body and a 12-byte tail; an edit to the body needs its checksums written again, or the
 * reader stops at the checksum before it gets to the edited field. Enciphered cases first run the
 * connect exchange, which switches both ends to a session key. Negative cases check the error kind
 * as well as the refusal, and often that the next frame is still received in step.
 */
#include "foundation/protocol/ax_socket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_crypt.h"
#include "foundation/protocol/ax_request.h"
#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_file.h"
#include "foundation/values/ax_req_buffer.h"
#include "platform/net/ax_net.h"
#include "testing/env.h"
#include "testing/file_size_limit.h"
#include "testing/loopback_server.h"
#include "testing/temp_folder.h"

namespace net = ax::platform::net;

namespace {

// Two protocol sockets joined by a socket pair; `raw` writes straight into
// the stream that `reader` receives.
struct SocketPair {
    // Takes over one end of the pair in the constructor. The destructor closes just `raw`, so the
    // other descriptor is left to this socket.
    CAXSocket reader;
    // Minus one means there is no writing end to close, either because none was made or because
    // CloseWriter has run.
    int raw = -1;
    SocketPair() {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        reader.AttachHandle(fds[0], true);
        // With a non-blocking handle the waiting is done by the socket's own timeouts, which the
        // tests set per receive.
        reader.SetBlocking(false);
        raw = fds[1];
    }
    ~SocketPair() {
        if (raw >= 0) close(raw);
    }
    // Writes in one call and from the calling thread, so the bytes must fit in the kernel's buffer
    // when no other thread is reading. A failed assertion here returns from this helper, not from
    // the test that called it.
    void Write(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(write(raw, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Ends the stream, so a reader that still expects bytes sees the end at once and need not run
    // into its timeout. Resetting `raw` keeps the destructor from closing a descriptor number that
    // may belong to something else by then.
    void CloseWriter() {
        close(raw);
        raw = -1;
    }
};

// Little-endian, whatever the host's byte order: 5000 (0x1388) is stored as 88 13 00 00. The
// vector must already reach to at + 4, since nothing is appended.
void PutU32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int k = 0; k < 4; ++k) v[at + k] = static_cast<uint8_t>(x >> (8 * k));
}

// The body's checksum as the frame carries it.
uint32_t BodyChecksum(const std::vector<uint8_t>& f) {
    uint32_t checksum = 0;
    // Adds up the lowest bit of each body byte, so an edit that keeps those bits goes unnoticed by
    // the checksum. The frame must hold at least its 28 bytes of head and tail; below 12 the
    // unsigned subtraction would wrap round.
    for (size_t k = 16; k < f.size() - 12; ++k) checksum += f[k] & 1;
    return checksum;
}

// Puts the body's checksum into head and tail again after a test edited it.
void Refresh(std::vector<uint8_t>& f) {
    // The same sum goes to offset 8 in the head and to the middle field of the tail, 8 bytes
    // before the end. The length field is left alone, so a test that resizes the body must set
    // that itself.
    PutU32(f, 8, BodyChecksum(f));
    PutU32(f, f.size() - 8, BodyChecksum(f));
}

// A well-formed frame around a message buffer.
std::vector<uint8_t> FrameBytes(const CAXReqBuffer& buffer) {
    const uint32_t length = buffer.GetLength();
    // 16 bytes of head, the body, 12 bytes of tail. An empty body gives a frame of 28 bytes.
    std::vector<uint8_t> f(16 + length + 12);
    // Head layout: the first magic at 0, the length at 4, the checksum at 8, the second magic at
    // 12. The tail repeats the pattern in lower case, without a length.
    std::memcpy(f.data(), "AMBX", 4);
    PutU32(f, 4, length);
    std::memcpy(f.data() + 12, "RIXQ", 4);
    std::memcpy(f.data() + 16, buffer.GetData(), length);
    std::memcpy(f.data() + 16 + length, "ambx", 4);
    std::memcpy(f.data() + 16 + length + 8, "rixq", 4);
    // Comes last because the checksum is summed over the body bytes copied in above.
    Refresh(f);
    return f;
}

// The buffer that ToBuffer returns lives until the full expression ends, which is long enough for
// FrameBytes to copy it. Sub-requests are not part of these bytes; tests that need them append
// their frames separately.
std::vector<uint8_t> Frame(CAXRequest& message) {
    return FrameBytes(*message.ToBuffer());
}

// Two protocol sockets joined by a socket pair: what `sender` sends,
// `reader` receives.
struct LinkedSockets {
    CAXSocket sender;
    CAXSocket reader;
    // Both ends are protocol sockets here, so a test can send in either direction. Several tests
    // use `sender` as the client and `reader` as the server, and let the server send.
    LinkedSockets() {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        sender.AttachHandle(fds[0], true);
        reader.AttachHandle(fds[1], true);
        sender.SetBlocking(false);
        reader.SetBlocking(false);
    }
};

// The shortest frame the tests use: a body of 15 bytes, 43 in all. Offsets such as 16 + 15
// elsewhere rely on this header size.
std::vector<uint8_t> HandshakeFrame(uint32_t sequence) {
    CAXRequestHandshake h;
    h.SetSequence(sequence);
    return Frame(h);
}

}  // namespace

// ------------------------------------------------------------------ cipher

TEST(SessionCipher, ModPowEdges) {
    // An exponent of zero gives one, and a base of zero gives zero. The third case is 1024 mod
    // 1000 = 24.
    EXPECT_EQ(ModPow(7, 0, kAXKeyModulus), 1u);
    EXPECT_EQ(ModPow(0, 5, kAXKeyModulus), 0u);
    EXPECT_EQ(ModPow(2, 10, 1000), 24u);
    // The largest residues still multiply within 32 bits.
    EXPECT_EQ(ModPow(kAXKeyModulus - 1, 2, kAXKeyModulus), 1u);
}

TEST(SessionCipher, TwoEndsAgreeAndRefuseOutOfRangeValues) {
    CNVCrypt client, server;
    const uint32_t c = client.GetLocalValue();
    EXPECT_EQ(client.GetLocalValue(), c);  // made once
    const uint32_t s = server.GetLocalValue();
    // Each end takes in the value the other one made. Neither sends its secret exponent, yet both
    // arrive at the same shared value, since raising to both exponents gives the same result in
    // either order.
    ASSERT_TRUE(server.AgreeKey(c));
    ASSERT_TRUE(client.AgreeKey(s));
    EXPECT_NE(client.GetSharedValue(), 0u);
    EXPECT_EQ(client.GetSharedValue(), server.GetSharedValue());
    ASSERT_EQ(client.GetKeyBytes().GetSize(), 4u);
    // The four key bytes are the shared value with the lowest byte first.
    EXPECT_EQ(client.GetKeyBytes().GetData()[0], client.GetSharedValue() & 0xFF);

    CNVCrypt other;
    // A peer's value must lie from 1 to the modulus less 2. Zero and the modulus less one would
    // make the shared value predictable: zero stays zero, and -1 gives only 1 or -1. The last line
    // shows that the upper bound itself is accepted.
    EXPECT_FALSE(other.AgreeKey(0));
    EXPECT_FALSE(other.AgreeKey(kAXKeyModulus - 1));
    EXPECT_TRUE(other.AgreeKey(kAXKeyModulus - 2));
}

TEST(SessionCipher, LocalValueAlwaysLiesInThePeersRange) {
    // With the primitive root 2 one exponent gives modulus - 1, which a peer
    // refuses; the draw must never hand that value out.
    ASSERT_EQ(ModPow(kAXKeyGenerator, (kAXKeyModulus - 1) / 2, kAXKeyModulus), kAXKeyModulus - 1);
    // The draw is random, so one pass proves little; a new object per round is needed because an
    // object makes its value once and then keeps it.
    for (int k = 0; k < 200000; ++k) {
        CNVCrypt crypt;
        const uint32_t v = crypt.GetLocalValue();
        ASSERT_GE(v, 1u);
        ASSERT_LE(v, kAXKeyModulus - 2);
    }
}

TEST(SessionCipher, ApplyRestartsTheKeyStream) {
    CNVCrypt crypt;
    // Sets a key directly, so the cipher can be tested without a second end to agree with.
    crypt.SetKeyFromValue(0x12345678);
    CAXReqBuffer a, b;
    a.Reset();
    a.WriteText("the same plain body");
    b.Reset();
    b.WriteText("the same plain body");
    // A copy taken before enciphering, as Apply changes the buffer in place.
    const CAXReqBuffer plain(a);
    // Equal plain texts giving equal cipher texts shows that the second call does not continue the
    // first one's key stream. For the same reason a further call on `a` undoes the first: XOR with
    // the same stream twice gives the plain text back.
    crypt.Apply(a, 0);
    crypt.Apply(b, 0);
    EXPECT_TRUE(a.Equals(b));
    EXPECT_FALSE(a.Equals(plain));
    crypt.Apply(a, 0);
    EXPECT_TRUE(a.Equals(plain));

    // n beyond the length covers the whole length, and nothing past it.
    CAXBuffer raw;
    raw.AppendBytes("abcd", 4);
    crypt.Apply(raw, 100);
    // A count of zero also stands for the whole length: this call takes back what the call with
    // 100 did to all four bytes.
    crypt.Apply(raw, 0);
    EXPECT_EQ(std::memcmp(raw.GetData(), "abcd", 4), 0);
}

// A peer deciphers with its own RC4: the key stream must be RC4's to the byte,
// at the start (the published vector of key 01 02 03 04 05), far into a message
// and whatever lengths a message is deciphered in.
TEST(SessionCipher, KeyStreamIsRc4sAtEveryOffsetAndInPiecesOfAnyLength) {
    CNVCrypt crypt;
    CAXBuffer key;
    key.AppendBytes("\x01\x02\x03\x04\x05", 5);
    crypt.SetSessionKey(key);
    // XOR with zeros leaves the key stream itself in the array, so it can be compared with the
    // expected bytes directly.
    uint8_t start[32] = {};
    crypt.ApplyBytes(start, sizeof start, 0);
    const uint8_t published[32] = {0xb2, 0x39, 0x63, 0x05, 0xf0, 0x3d, 0xc0, 0x27, 0xcc, 0xc3, 0x52,
                                   0x4a, 0x0a, 0x11, 0x18, 0xa8, 0x69, 0x82, 0x94, 0x4f, 0x18, 0xfc,
                                   0x82, 0xd5, 0x89, 0xc4, 0x03, 0xa4, 0x7a, 0x0d, 0x09, 0x19};
    EXPECT_EQ(std::memcmp(start, published, sizeof start), 0);

    crypt.SetKeyFromValue(0x12345678);
    // Long enough to pass offset 1024, where the 256-entry state has been walked four times, and
    // not a multiple of eight, so a tail shorter than a word is left over.
    std::vector<uint8_t> whole(1100, 0);
    crypt.ApplyBytes(whole.data(), static_cast<uint32_t>(whole.size()), 0);
    const uint8_t at1024[16] = {0x32, 0x71, 0xf5, 0x36, 0x40, 0x79, 0x45, 0x83,
                                0x50, 0x92, 0x55, 0x3f, 0x1d, 0x54, 0xb7, 0x20};
    EXPECT_EQ(std::memcmp(whole.data() + 1024, at1024, sizeof at1024), 0);

    // Lengths around eight bytes test any step that works on whole words, and odd ones make later
    // pieces start at unaligned offsets. With 13, there are 84 full pieces and a last one of 8
    // bytes; with 1099, the last piece is a single byte.
    for (const uint32_t piece : {1u, 3u, 7u, 8u, 9u, 13u, 64u, 1099u}) {
        std::vector<uint8_t> pieces(whole.size(), 0);
        // Started once per piece length and then left running: XorKeyStream carries on where the
        // previous piece stopped, unlike ApplyBytes, which starts the stream again.
        crypt.InitKeyStream();
        for (uint32_t at = 0; at < pieces.size(); at += piece)
            crypt.XorKeyStream(pieces.data() + at, std::min<uint32_t>(piece, static_cast<uint32_t>(pieces.size()) - at));
        EXPECT_EQ(pieces, whole) << "pieces of " << piece;
    }
}

// The key schedule is RC4's for keys of every length a session may hold: none
// (a connection whose key was never set mixes the permutation alone), the
// agreed value's four bytes, the 64 random bytes of a session key, and keys
// longer than the permutation (only their first 256 bytes count).
TEST(SessionCipher, KeyScheduleIsRc4sForKeysOfEveryLength) {
    // RC4 as published, one byte at a time.
    auto reference = [](const std::vector<uint8_t>& key, size_t n) {
        uint8_t s[256];
        for (int k = 0; k < 256; ++k) s[k] = static_cast<uint8_t>(k);
        for (int k = 0, j = 0; k < 256; ++k) {
            // An empty key adds nothing, and the test for it also keeps the modulo from dividing
            // by zero. A key of 300 bytes is indexed by k below 256, so its last 44 bytes are not
            // used.
            j = (j + s[k] + (key.empty() ? 0 : key[static_cast<size_t>(k) % key.size()])) & 0xFF;
            std::swap(s[k], s[j]);
        }
        std::vector<uint8_t> stream(n);
        // The index moves before it is used, so the first output byte comes from entry 1 of the
        // permutation, not from entry 0.
        for (size_t k = 0, i = 0, j = 0; k < n; ++k) {
            i = (i + 1) & 0xFF;
            j = (j + s[i]) & 0xFF;
            std::swap(s[i], s[j]);
            stream[k] = s[(s[i] + s[j]) & 0xFF];
        }
        return stream;
    };
    for (const size_t length : {0u, 1u, 4u, 64u, 255u, 256u, 300u}) {
        std::vector<uint8_t> key(length);
        // As 37 is odd, the pattern has no repeated byte within 256 positions: it starts 11, 48,
        // 85. A key byte taken from the wrong position therefore changes the schedule.
        for (size_t k = 0; k < length; ++k) key[k] = static_cast<uint8_t>(k * 37 + 11);
        CNVCrypt crypt;
        // For length zero no key is set at all, which tests the state of a fresh object and not a
        // call with an empty key.
        if (length > 0) {
            CAXBuffer bytes;
            bytes.AppendBytes(key.data(), static_cast<uint32_t>(length));
            crypt.SetSessionKey(bytes);
        }
        std::vector<uint8_t> stream(3000, 0);
        crypt.ApplyBytes(stream.data(), static_cast<uint32_t>(stream.size()), 0);
        EXPECT_EQ(stream, reference(key, stream.size())) << "key of " << length << " bytes";
        // The next message starts the same stream again.
        std::vector<uint8_t> again(3000, 0);
        crypt.ApplyBytes(again.data(), static_cast<uint32_t>(again.size()), 0);
        EXPECT_EQ(again, stream) << "key of " << length << " bytes";
    }
}

TEST(SessionCipher, RandomKeyBytes) {
    CAXBuffer key;
    // The size is given in bits: 512 gives 64 bytes.
    CNVCrypt::MakeRandomKey(key, 512);
    ASSERT_EQ(key.GetSize(), 64u);
    // The value 255 is left out of the keys; the bytes run from 0 to 254.
    for (uint32_t k = 0; k < 64; ++k) EXPECT_LT(key.GetData()[k], 255);
    CAXBuffer other;
    CNVCrypt::MakeRandomKey(other, 512);
    EXPECT_NE(std::memcmp(key.GetData(), other.GetData(), 64), 0);
    // Fewer than eight bits still give one byte, and the 64 bytes from before are replaced, not
    // added to.
    CNVCrypt::MakeRandomKey(key, 4);
    EXPECT_EQ(key.GetSize(), 1u);
}

// ----------------------------------------------------------- raw socket

TEST(Socket, WinSockTexts) {
    // The cases cover the forms of the text: a sentence of its own for some codes, a description
    // or the constant's name after "WSAError: " for others, and the bare number for a code without
    // an entry.
    struct {
        int code;
        const char* text;
    } cases[] = {
        {net::WSAECONNREFUSED, "The attempt to connect was rejected."},
        {net::WSAEINVAL, "Invalid host address."},
        {net::WSAENETDOWN, "WSAError: Network is down."},
        {net::WSAEWOULDBLOCK, "WSAError: WSAEWOULDBLOCK"},
        {net::WSAEDISCON, "WSAError: WSAEDISCON"},
        {10999, "WSAError=10999"},
    };
    for (const auto& c : cases) {
        CAXString text;
        GetWinSockErrorTextFor(c.code, text);
        EXPECT_STREQ(text.GetCString(), c.text);
    }
}

TEST(Socket, SetErrorKeepsTheFirstErrorOfATransfer) {
    CAXSocket socket;
    socket.SetError(CAXSocketInd::kErrTimeout, "Receiving: ");
    // Ignored, because an error is already set. The first failure is the cause, and those that
    // follow from it would hide it.
    socket.SetError(CAXSocketInd::kErrChecksum);
    EXPECT_EQ(socket.GetErrorKind(), CAXSocketInd::kErrTimeout);
    EXPECT_STREQ(socket.GetErrorText().GetCString(), "Receiving: Timeout");
    // Needed before another error can be recorded. The number 42 has no text of its own and so
    // gets the general one.
    socket.ClearError();
    socket.SetError(42);
    EXPECT_STREQ(socket.GetErrorText().GetCString(), "Unknown CAXSocket Error");
}

TEST(Socket, ZeroTimeoutWithNothingWaitingReturnsAtOnce) {
    SocketPair p;
    uint8_t b[4];
    // The last argument is how long to wait. With zero and an empty stream the call gives up at
    // once, returns -1 and reports this as a timeout, not as a closed connection.
    EXPECT_EQ(p.reader.ReceiveBytes(b, 4, 0, 0), -1);
    EXPECT_EQ(p.reader.GetErrorKind(), CAXSocketInd::kErrTimeout);
    EXPECT_STREQ(p.reader.GetErrorText().GetCString(), "Timeout");
}

TEST(Socket, ReceiveWaitsForBytesThatComeLater) {
    SocketPair p;
    uint8_t b[6];
    int got = 0;
    // One call asks for all six bytes, so it has to put the two writes together. `got` and `b`
    // belong to this thread until the join.
    std::thread reader([&] { got = p.reader.ReceiveBytes(b, 6, 0, 60); });
    p.Write({'a', 'b', 'c'});
    // The rest comes only once the reader has taken the first part and waits.
    while (p.reader.BytesAvailable() > 0) std::this_thread::yield();
    p.Write({'d', 'e', 'f'});
    reader.join();
    EXPECT_EQ(got, 6);
    EXPECT_EQ(std::memcmp(b, "abcdef", 6), 0);
    EXPECT_FALSE(p.reader.HasError());
}

// --------------------------------------------------------------- frames

TEST(Frame, HostileFramesAreRefusedWithTheirErrorKind) {
    // Each case starts from a good handshake frame and damages one thing. `closeAfter` is set
    // where the frame promises more bytes than it has, so the reader meets the end of the stream.
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        bool closeAfter;
        int32_t kind;  // 0: refused without an error kind
    };
    // Worked out from the frame as it stands, so it follows any change in size. For the untouched
    // frame it is 43 - 28 = 15.
    const auto bodyLength = [](const std::vector<uint8_t>& f) { return f.size() - 28; };
    // For the 15-byte body the tail starts at 31 and its checksum at 35. Flipping the low bit at
    // 28 makes the body's sum differ by one from head and tail, which still agree with each other.
    // A length of 0xFFFFFFF0 plus the 28 bytes around a body would wrap to 12 in 32 bits, so the
    // length has to be checked before it is added to. The 60000000 case is expected to fail at the
    // tail, so that length must lie within the cap.
    const std::vector<Case> cases = {
        {"tail checksum differs", [&](auto& f) { f[16 + bodyLength(f) + 4] ^= 1; }, false,
         CAXSocketInd::kErrTailChecksum},
        {"tail magic wrong", [&](auto& f) { f[16 + bodyLength(f)] = 'x'; }, false,
         CAXSocketInd::kErrTailChecksum},
        {"body checksum wrong", [&](auto& f) { f[16 + 12] ^= 0x01; }, false, CAXSocketInd::kErrChecksum},
        {"format byte not g",
         [&](auto& f) {
             // 'e' has the same lowest bit as 'g': the checksums stay right.
             f[16] = 'e';
         },
         false, CAXSocketInd::kErrFormat},
        {"body longer than the cap", [&](auto& f) { PutU32(f, 4, CAXSocket::kMaxBodyLength + 1); }, false,
         CAXSocketInd::kErrFormat},
        {"length near 4 GiB", [&](auto& f) { PutU32(f, 4, 0xFFFFFFF0u); }, false, CAXSocketInd::kErrFormat},
        {"body shorter than a header",
         [&](auto& f) {
             // Keeps five bytes of the body and the whole tail. The length then agrees with the
             // bytes present, so the refusal must come from the body being too short for a message
             // header.
             f.erase(f.begin() + 16 + 5, f.begin() + 16 + bodyLength(f));
             PutU32(f, 4, 5);
         },
         false, CAXSocketInd::kErrFormat},
        {"truncated body", [&](auto& f) { f.erase(f.end() - 14, f.end()); }, true,
         CAXSocketInd::kErrTailChecksum},
        {"length announces more than comes", [&](auto& f) { PutU32(f, 4, 60000000); }, true,
         CAXSocketInd::kErrTailChecksum},
        {"head magic wrong", [&](auto& f) { f[0] = 'Q'; }, false, 0},
        {"nothing at all", [&](auto& f) { f.clear(); }, true, CAXSocketInd::kErrClosed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SocketPair p;
        std::vector<uint8_t> f = HandshakeFrame(9);
        c.damage(f);
        if (!f.empty()) p.Write(f);
        if (c.closeAfter) p.CloseWriter();
        std::unique_ptr<CAXRequest> message;
        // The third argument is false, so a bad head ends the call and no search for the next one
        // begins.
        EXPECT_FALSE(p.reader.ReceiveMessage(message, 1, false));
        EXPECT_EQ(message, nullptr);
        EXPECT_EQ(p.reader.GetErrorKind(), c.kind);
        // A wrong head magic is refused without recording an error; callers have to look at the
        // return value, not at HasError alone.
        if (c.kind == 0) {
            EXPECT_FALSE(p.reader.HasError());
        }
    }
}

TEST(Frame, CountsBeyondTheBodyAreRefused) {
    // A test response whose drop-down count promises far more than follows.
    CAXRequestTestingResp response;
    // Empty data rather than none: this makes the body end with a count and a selection, four
    // bytes each, and so puts a count at a known place.
    response.SetDropdownData(std::make_unique<CAXDropdownData>());
    std::unique_ptr<CAXReqBuffer> buffer = response.ToBuffer();
    const uint32_t length = buffer->GetLength();
    // The drop-down data's count is the last field but one (count, selection).
    uint8_t* count = buffer->GetData() + length - 8;
    // Still positive as a signed 32-bit number, so a check for negative counts would let it
    // through; it has to be compared with the bytes that remain.
    const uint32_t huge = 0x7FFFFFF0u;
    std::memcpy(count, &huge, 4);

    SocketPair p;
    // The count was changed before framing, so both checksums match the altered body and the
    // message reaches the parser.
    p.Write(FrameBytes(*buffer));
    std::unique_ptr<CAXRequest> message;
    EXPECT_FALSE(p.reader.ReceiveMessage(message, 1, false));
    EXPECT_EQ(p.reader.GetErrorKind(), CAXSocketInd::kErrFormat);
    EXPECT_STREQ(p.reader.GetErrorText().GetCString(), "Unrecognized Buffer Format");
}

namespace {

// Sends the message on one socket while the other receives it: the testing
// response that arrived, null when none did (a failed send fails the test).
std::unique_ptr<CAXRequestTestingResp> Exchange(CAXSocket& sending, CAXSocket& receiving, CAXRequest& message) {
    // Handed to the receiving thread by reference and read again after the join, which makes its
    // writes visible here.
    std::unique_ptr<CAXRequest> got;
    bool received = false;
    // The receiver runs on its own thread so that a message larger than the kernel's buffer can
    // drain while it is being sent.
    std::thread reader([&] { received = receiving.ReceiveMessage(got, 30, false); });
    EXPECT_TRUE(sending.SendMessage(&message));
    reader.join();
    if (!received || dynamic_cast<CAXRequestTestingResp*>(got.get()) == nullptr) return nullptr;
    // The type was checked just above, so the static cast holds. Release hands the object from one
    // unique_ptr to the other, and it is deleted once.
    return std::unique_ptr<CAXRequestTestingResp>(static_cast<CAXRequestTestingResp*>(got.release()));
}

}  // namespace

TEST(Frame, BodyOfSeveralGrowthStepsArrivesWhole) {
    // A body of a few MiB is taken in several pieces, the tail with the last.
    std::string text(3 * 1024 * 1024 + 777, 'x');
    // Scattered letters make a piece that arrives twice, out of order or shifted differ from the
    // original, which a run of one letter would not show.
    for (size_t k = 0; k < text.size(); k += 4099) text[k] = static_cast<char>('a' + k % 26);
    CAXRequestTestingResp response;
    response.SetSequence(77);
    response.SetTestText(text.c_str());
    LinkedSockets link;
    std::unique_ptr<CAXRequestTestingResp> copy = Exchange(link.sender, link.reader, response);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetSequence(), 77u);
    // Compares the characters up to the terminating zero; the pattern contains no zero byte. A
    // mismatch is reported as a plain false and does not print megabytes.
    EXPECT_TRUE(copy->GetTestText().GetCString() == text);
}

namespace {

// Shared bytes as a list's rows are: one pattern for every receiver, with
// each receiver's own bytes laid over it at some offsets as they are copied.
class OverlaidBytes : public CAXSplicedBytes {
public:
    // Overlays must lie inside the base. One that ran past the end would lengthen Whole() but not
    // Size(), and the announced length would no longer match.
    OverlaidBytes(std::string base, std::vector<std::pair<uint32_t, std::string>> overlays)
        : m_base(std::move(base)), m_overlays(std::move(overlays)) {}
    std::string Whole() const {
        std::string whole = m_base;
        // Applied in list order, as CopyOut does, so a later overlay wins over an earlier one at
        // the same offset in both.
        for (const auto& [at, bytes] : m_overlays) whole.replace(at, bytes.size(), bytes);
        return whole;
    }
    uint32_t Size() const override { return static_cast<uint32_t>(m_base.size()); }
    uint32_t Checksum() const override {
        uint32_t sum = 0;
        // Summed over the bytes with the overlays in place, by the same lowest-bit rule as a
        // frame's checksum. It has to describe what CopyOut delivers, otherwise the receiver
        // refuses the frame.
        for (char c : Whole()) sum += static_cast<uint8_t>(c) & 1u;
        return sum;
    }
    // May be called for any stretch, so an overlay can be split between two calls. With offset
    // 262144, an overlay of six bytes at 262141 has its first three skipped here and the other
    // three written to out[0] to out[2]; the call for the stretch before writes the first three.
    void CopyOut(uint32_t offset, uint8_t* out, uint32_t n) const override {
        std::memcpy(out, m_base.data() + offset, n);
        for (const auto& [at, bytes] : m_overlays)
            for (uint32_t k = 0; k < bytes.size(); ++k)
                if (at + k >= offset && at + k < offset + n)
                    out[at + k - offset] = static_cast<uint8_t>(bytes[k]);
    }

private:
    std::string m_base;
    std::vector<std::pair<uint32_t, std::string>> m_overlays;
};

// The testing response with its text as shared bytes: the text's count, then
// the bytes by reference, then the response's own bytes again.
class SplicedTestingResp : public CAXRequestTestingResp {
public:
    explicit SplicedTestingResp(std::shared_ptr<const CAXSplicedBytes> text) : m_text(std::move(text)) {}
    bool Write(CAXReqBuffer& buffer) override {
        // Calls the response's Write directly and passes over CAXRequestTestingResp's own, then
        // writes the same fields in the order the receiver reads them. The count goes before the
        // shared bytes because the reader takes the text's length from it.
        CAXRequestResponse::Write(buffer);
        buffer.WriteInt(GetValue());
        buffer.WriteInt(static_cast<int32_t>(m_text->Size()));
        buffer.WriteSpliced(m_text);
        buffer.WriteDropdownData(GetDropdownData());
        return true;
    }

protected:
    // Lets the text go (the image made before holds it).
    void LetTextGo() { m_text.reset(); }

private:
    // Shared, because the message and any image made from it refer to the same bytes and the last
    // holder frees them.
    std::shared_ptr<const CAXSplicedBytes> m_text;
};

// Client and server sockets that agreed a session key as a log-on does.
void AgreeSessionKey(LinkedSockets& link) {
    // Leaves the key value unset: sending fills in the client's own, as the connect test further
    // down checks.
    CAXRequestConnect connect;
    connect.SetClientKind(1);
    ASSERT_TRUE(link.sender.SendMessage(&connect));
    std::unique_ptr<CAXRequest> request;
    ASSERT_TRUE(link.reader.ReceiveMessage(request, 5, false));
    auto* received = dynamic_cast<CAXRequestConnect*>(request.get());
    ASSERT_NE(received, nullptr);
    CAXRequestConnectResp response;
    response.CopyHeaderFrom(*received);
    // The server agrees on the key with the client's value before it answers, because sending the
    // answer is what makes it use the session key it carries.
    response.SetKeyValue(link.reader.AgreeAndGetLocalValue(received->GetKeyValue()));
    CNVCrypt::MakeRandomKey(response.KeyBytes(), 512);
    ASSERT_TRUE(link.reader.SendMessage(&response));
    std::unique_ptr<CAXRequest> answer;
    ASSERT_TRUE(link.sender.ReceiveMessage(answer, 5, false));
    ASSERT_TRUE(link.sender.IsEnciphering() && link.reader.IsEnciphering());
}

}  // namespace

TEST(Frame, SharedBytesArriveInPlaceWithTheSendersOwnOverThem) {
    // Larger than the pieces the sender copies shared bytes in, with overlays
    // at the start, across a piece's end and at the very end.
    std::string base(600 * 1024 + 13, 'r');
    for (size_t k = 0; k < base.size(); k += 7) base[k] = static_cast<char>('a' + k % 23);
    const uint32_t size = static_cast<uint32_t>(base.size());
    auto shared = std::make_shared<OverlaidBytes>(
        base, std::vector<std::pair<uint32_t, std::string>>{
                  {0, "FIRST"}, {256 * 1024 - 3, "ACROSS"}, {size - 4, "LAST"}});
    for (const bool cipher : {false, true}) {
        SCOPED_TRACE(cipher ? "enciphered" : "plain");
        LinkedSockets link;
        if (cipher) AgreeSessionKey(link);
        // The helper's assertions do not end the test by themselves.
        if (HasFatalFailure()) return;
        SplicedTestingResp response(shared);
        response.SetSequence(5);
        response.SetValue(42);
        response.SetStatus(3);
        response.PrebuildBuffer();  // as a server's handler leaves its answer
        // The server's end sends and the client's receives, which is the direction of an answer.
        std::unique_ptr<CAXRequestTestingResp> copy = Exchange(link.reader, link.sender, response);
        ASSERT_NE(copy, nullptr) << "the frame's length and checksum hold the shared bytes";
        EXPECT_EQ(copy->GetValue(), 42);
        EXPECT_EQ(copy->GetStatus(), 3);
        EXPECT_TRUE(copy->GetTestText().GetCString() == shared->Whole());
        EXPECT_EQ(copy->GetDropdownData(), nullptr) << "the own bytes behind the shared ones follow them";

        // Taken for anything but sending, the image is whole.
        response.PrebuildBuffer();
        std::unique_ptr<CAXReqBuffer> image = response.ToBuffer();
        EXPECT_TRUE(image->GetSplices().empty());
        CAXRequestTestingResp read;
        ASSERT_TRUE(read.FromBuffer(*image));
        EXPECT_TRUE(read.GetTestText().GetCString() == shared->Whole());
    }
}

// ------------------------------------------------------------ held frames

namespace {

// Shared bytes that tell when the last holder lets them go.
class WatchedBytes : public OverlaidBytes {
public:
    WatchedBytes(std::string base, std::promise<void>& gone) : OverlaidBytes(std::move(base), {}), m_gone(gone) {}
    // Runs when the last shared_ptr lets go. A promise can be set once, so each one serves a
    // single object, and it must outlive that object because it is held by reference.
    ~WatchedBytes() override { m_gone.set_value(); }

private:
    std::promise<void>& m_gone;
};

// The testing response whose shared text the response itself lets go once
// its image is made, as a list answer lets its rows go.
class ReleasingResp : public SplicedTestingResp {
public:
    using SplicedTestingResp::SplicedTestingResp;
    // The order matters: building the image reads the text, and only afterwards may the response
    // drop it. From then on the image is what keeps the bytes alive.
    void Prebuild() {
        PrebuildBuffer();
        LetTextGo();
    }
};

std::string Pattern(size_t size) {
    std::string text(size, 'p');
    for (size_t k = 0; k < size; k += 11) text[k] = static_cast<char>('a' + k % 19);
    return text;
}

// The sender's kernel buffer kept small, so that a frame of a few hundred
// kilobytes always finds its reader behind.
void SmallSendBuffer(CAXSocket& socket) {
    const int bytes = 32 * 1024;
    // The system may grant another size than the one asked for; Linux doubles it. The frames used
    // with this are far larger either way.
    setsockopt(socket.GetHandle(), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

}  // namespace

TEST(HeldFrames, ASlowReadersAnswerLeavesMemoryBeforeItIsRead) {
    // The reader reads nothing until the answer's shared bytes are gone:
    // held in memory, they would go only once the reader had it all.
    const std::string text = Pattern(3 * 1024 * 1024 + 5);
    for (const bool cipher : {false, true}) {
        SCOPED_TRACE(cipher ? "enciphered" : "plain");
        ax::testing::TempFolder folder("ax_held");
        LinkedSockets link;
        if (cipher) AgreeSessionKey(link);
        if (HasFatalFailure()) return;
        link.reader.SetPayloadFolder(folder.Path());
        // A bound of 256 KiB for one frame against 3 MiB of text, and no effective bound on the
        // total, so the frame's own size decides.
        link.reader.SetHeldFrameLimit(256 * 1024, UINT64_MAX);
        SmallSendBuffer(link.reader);
        std::promise<void> gone;
        std::future<void> released = gone.get_future();
        // The shared bytes are created inside the call, so the test holds no reference that would
        // keep them alive. The promise is declared earlier and is therefore destroyed later than
        // the response.
        ReleasingResp response(std::make_shared<WatchedBytes>(text, gone));
        response.SetSequence(9);
        response.Prebuild();
        bool sent = false;
        // Has to be a thread of its own: the send can finish only after this thread reads, and
        // this thread first waits for the bytes to be let go.
        std::thread sender([&] { sent = link.reader.SendMessage(&response); });
        const bool before = released.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        // An expectation and not an assertion, so that the receive below still drains the stream
        // and the sender thread can be joined.
        EXPECT_TRUE(before) << "the answer's bytes stayed in memory for its reader";
        std::unique_ptr<CAXRequest> got;
        const bool received = link.sender.ReceiveMessage(got, 30, false);
        // Joined before any assertion can leave the scope, since destroying a thread that is still
        // joinable ends the program.
        sender.join();
        EXPECT_TRUE(sent);
        ASSERT_TRUE(received);
        auto* copy = dynamic_cast<CAXRequestTestingResp*>(got.get());
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->GetTestText().GetCString() == text);
        // Says that most of the answer went through the file. The exact figure depends on how much
        // the kernel took before the frame was moved there.
        EXPECT_GT(link.reader.GetSpooledBytes(), text.size() / 2);
        EXPECT_TRUE(std::filesystem::is_empty(folder.Path())) << "the waiting bytes' file has no name";
    }
}

TEST(HeldFrames, EachBoundDecidesWhetherAWaitingFrameGoesToAFile) {
    // A frame of 2 MiB that its reader takes as it can, under each bound.
    struct Case {
        const char* name;
        uint32_t frameBytes;
        uint64_t totalBytes;
        bool toFile;
    };
    // The frame is a little over 2 MiB. 512 KiB per frame is exceeded, and so is a total of 1 MiB,
    // though in that case the frame's own bound of 64 MiB is not. Two zeros turn the bounds off
    // and do not mean that everything goes to a file.
    const Case cases[] = {
        {"no bound", 0, 0, false},
        {"beyond the frame's bound", 512 * 1024, UINT64_MAX, true},
        {"beyond the total", 64u << 20, 1u << 20, true},
        {"within both", 64u << 20, 64u << 20, false},
    };
    const std::string text = Pattern(2 * 1024 * 1024);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ax::testing::TempFolder folder("ax_held");
        LinkedSockets link;
        AgreeSessionKey(link);
        if (HasFatalFailure()) return;
        link.reader.SetPayloadFolder(folder.Path());
        link.reader.SetHeldFrameLimit(c.frameBytes, c.totalBytes);
        SmallSendBuffer(link.reader);
        CAXRequestTestingResp response;
        response.SetSequence(4);
        response.SetTestText(text.c_str());
        std::unique_ptr<CAXRequestTestingResp> copy = Exchange(link.reader, link.sender, response);
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->GetTestText().GetCString() == text);
        EXPECT_EQ(link.reader.GetSpooledBytes() > 0, c.toFile);
        // The count is shared by the sockets of the process, so a frame that was sent but still
        // counted would use up the total for other connections.
        EXPECT_EQ(CAXSocket::TotalHeldBytes(), 0u) << "a frame sent counts no more";
    }
}

TEST(HeldFrames, AFullDiskSendsTheRestFromMemory) {
    // The file fills at 300 KiB: what it took goes first, then the rest of
    // the frame from memory, under one key stream.
    const std::string text = Pattern(2 * 1024 * 1024 + 7);
    ax::testing::TempFolder folder("ax_held");
    LinkedSockets link;
    AgreeSessionKey(link);
    if (HasFatalFailure()) return;
    link.reader.SetPayloadFolder(folder.Path());
    link.reader.SetHeldFrameLimit(64 * 1024, UINT64_MAX);
    SmallSendBuffer(link.reader);
    // Both kinds of body go over the same link, one after the other, so the second also shows that
    // the key stream is in order after a file that filled up.
    for (const bool spliced : {false, true}) {
        SCOPED_TRACE(spliced ? "shared bytes" : "own bytes");
        // The counter runs on over the life of the socket, so the bytes of this round are the
        // difference.
        const uint64_t before = link.reader.GetSpooledBytes();
        SplicedTestingResp sharedText(std::make_shared<OverlaidBytes>(text, std::vector<std::pair<uint32_t, std::string>>{}));
        CAXRequestTestingResp ownText;
        ownText.SetTestText(text.c_str());
        CAXRequest& response = spliced ? static_cast<CAXRequest&>(sharedText) : ownText;
        response.SetSequence(6);
        response.PrebuildBuffer();
        std::unique_ptr<CAXRequestTestingResp> copy;
        {
            // The scope ends right after the exchange, so the limit applies to this transfer and
            // not to the rest of the test.
            ax::testing::FileSizeLimit full(300 * 1024);
            copy = Exchange(link.reader, link.sender, response);
        }
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->GetTestText().GetCString() == text);
        const uint64_t spooled = link.reader.GetSpooledBytes() - before;
        // More than zero proves that the file was used, and at most 307200 that it stopped at the
        // limit. As the whole text arrived, the rest must have come from memory.
        EXPECT_GT(spooled, 0u);
        EXPECT_LE(spooled, 300u * 1024u);
    }
}

TEST(Frame, ResynchronisesAfterGarbage) {
    struct Case {
        std::vector<uint8_t> garbage;
        bool resync;
        uint32_t expected;  // sequence of the frame received, 0: none
        int notices;        // bad heads reported before the search
    };
    const std::vector<uint8_t> noise16(16, 'z');
    std::vector<uint8_t> noise18(18, 'z');
    noise18[4] = 'A';  // an "A" alone does not stop the search
    // Sixteen stray bytes are exactly what is read as a head, so the good frame starts right
    // behind them. With eighteen, two are left over and one step of the search reaches the head.
    // Without the search the first bad head ends the call, and no notice is given.
    const std::vector<Case> cases = {
        {noise16, true, 1, 1},
        {noise18, true, 1, 1},
        {noise16, false, 0, 0},
        {{}, true, 1, 0},
    };
    for (const Case& c : cases) {
        SocketPair p;
        std::vector<uint8_t> stream = c.garbage;
        const std::vector<uint8_t> f = HandshakeFrame(1);
        stream.insert(stream.end(), f.begin(), f.end());
        p.Write(stream);
        int notices = 0;
        // Counts the bad heads reported. A stream that begins with a good head must report none,
        // even with the search allowed.
        p.reader.SetInvalidHeadNotice([&notices] { ++notices; });
        std::unique_ptr<CAXRequest> message;
        const bool ok = p.reader.ReceiveMessage(message, 1, c.resync);
        if (c.expected) {
            ASSERT_TRUE(ok);
            EXPECT_EQ(message->GetSequence(), c.expected);
        } else {
            EXPECT_FALSE(ok);
        }
        EXPECT_EQ(notices, c.notices);
    }
}

TEST(Frame, AHeadInsideTheDroppedBytesIsLost) {
    // Five stray bytes shift the first frame: the 16 bytes read as a head hold
    // its start, so it is lost. The search runs in steps of two from there and
    // finds the next frame, which starts an even distance (5 + 43 - 16) behind.
    SocketPair p;
    std::vector<uint8_t> stream = {'x', 'y', 'z', 'w', 'v'};
    const std::vector<uint8_t> first = HandshakeFrame(1);
    const std::vector<uint8_t> second = HandshakeFrame(2);
    // The size decides the outcome: the search starts at byte 16 and the second frame at 5 + 43 =
    // 48, which is 16 steps of two. A first frame of even size would put it at an odd distance,
    // out of the search's reach.
    ASSERT_EQ(first.size(), 43u);
    stream.insert(stream.end(), first.begin(), first.end());
    stream.insert(stream.end(), second.begin(), second.end());
    p.Write(stream);
    std::unique_ptr<CAXRequest> message;
    ASSERT_TRUE(p.reader.ReceiveMessage(message, 1, true));
    EXPECT_EQ(message->GetSequence(), 2u);
}

TEST(Frame, ConnectResponseWithoutKeyValueIsDeliveredUnchanged) {
    SocketPair p;
    CAXRequestConnectResp response;
    response.SetSequence(5);
    response.SetWelcomeText("hello");
    // Key bytes without a key value mean that no agreement took place, so they are handed on as
    // they came and the connection stays in plain text.
    response.KeyBytes().AppendBytes("xyz", 3);
    p.Write(Frame(response));
    std::unique_ptr<CAXRequest> message;
    ASSERT_TRUE(p.reader.ReceiveMessage(message, 1, false));
    auto* got = dynamic_cast<CAXRequestConnectResp*>(message.get());
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got->GetWelcomeText().GetCString(), "hello");
    ASSERT_EQ(got->GetKeyBytes().GetSize(), 3u);
    EXPECT_EQ(std::memcmp(got->GetKeyBytes().GetData(), "xyz", 3), 0);
    EXPECT_FALSE(p.reader.IsEnciphering());
}

TEST(Frame, WrappedBlockShorterThanAHeaderLeavesTheOuterResponse) {
    SocketPair p;
    CAXRequestConnectResp response;
    response.SetWelcomeText("outer");
    response.SetKeyValue(5);
    // With a key value present, the key bytes are taken as a wrapped inner response. Five bytes
    // cannot hold a 15-byte header, so the outer response is delivered in its place.
    response.KeyBytes().AppendBytes("short", 5);
    p.Write(Frame(response));
    std::unique_ptr<CAXRequest> message;
    ASSERT_TRUE(p.reader.ReceiveMessage(message, 1, false));
    auto* got = dynamic_cast<CAXRequestConnectResp*>(message.get());
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got->GetWelcomeText().GetCString(), "outer");
    EXPECT_TRUE(p.reader.IsEnciphering());  // the agreement itself succeeded
}

TEST(Frame, WrappedConnectResponseSwitchesBothEndsToTheSessionKey) {
    LinkedSockets link;
    CAXSocket& client = link.sender;
    CAXSocket& server = link.reader;

    CAXRequestConnect connect;
    connect.SetClientKind(1);
    connect.SetSequence(11);
    ASSERT_TRUE(client.SendMessage(&connect));
    std::unique_ptr<CAXRequest> request;
    ASSERT_TRUE(server.ReceiveMessage(request, 1, false));
    auto* received = dynamic_cast<CAXRequestConnect*>(request.get());
    ASSERT_NE(received, nullptr);
    // The test never set this value; the client's socket put its own into the request while
    // sending it.
    EXPECT_EQ(received->GetKeyValue(), client.GetCrypt().GetLocalValue());

    CAXRequestConnectResp response;
    response.CopyHeaderFrom(*received);
    response.SetWelcomeText("inner");
    // The agreement comes before the send, as the answer carries the server's value for the client
    // to agree with.
    response.SetKeyValue(server.AgreeAndGetLocalValue(received->GetKeyValue()));
    CNVCrypt::MakeRandomKey(response.KeyBytes(), 512);
    ASSERT_TRUE(server.SendMessage(&response));
    EXPECT_TRUE(server.IsEnciphering());

    std::unique_ptr<CAXRequest> answer;
    ASSERT_TRUE(client.ReceiveMessage(answer, 1, false));
    auto* inner = dynamic_cast<CAXRequestConnectResp*>(answer.get());
    ASSERT_NE(inner, nullptr);
    // The welcome text was set on the response before sending, so its arrival shows that the
    // client unpacked the inner message and not just the key.
    EXPECT_STREQ(inner->GetWelcomeText().GetCString(), "inner");
    EXPECT_EQ(inner->GetSequence(), 11u);
    EXPECT_TRUE(client.IsEnciphering());
    ASSERT_EQ(client.GetCrypt().GetKeyBytes().GetSize(), 64u);
    EXPECT_EQ(
        std::memcmp(client.GetCrypt().GetKeyBytes().GetData(), server.GetCrypt().GetKeyBytes().GetData(), 64),
        0);

    // Both ends now encipher with the session key.
    CAXRequestHandshake handshake;
    handshake.SetSequence(12);
    ASSERT_TRUE(client.SendMessage(&handshake));
    // Replaces the connect request held in `request`, so `received` points to a deleted object
    // from here on.
    ASSERT_TRUE(server.ReceiveMessage(request, 1, false));
    EXPECT_EQ(request->GetSequence(), 12u);
}

TEST(Frame, SubMessagesArriveWholeOrNotAtAll) {
    // The outer message has sequence 100 and its sub-requests 101, 102 and so on, so that each can
    // be told apart on arrival.
    const auto withSubs = [](int count) {
        auto outer = std::make_unique<CAXRequestHandshake>();
        outer->SetSequence(100);
        outer->AddFlags(CAXRequest::kFlagSubMessages);
        for (int k = 1; k <= count; ++k) {
            auto sub = std::make_unique<CAXRequestHandshake>();
            sub->SetSequence(100 + k);
            outer->AddSubRequest(std::move(sub));
        }
        return outer;
    };
    {
        LinkedSockets link;
        CAXSocket& sender = link.sender;
        CAXSocket& reader = link.reader;
        auto outer = withSubs(2);
        ASSERT_TRUE(sender.SendMessage(outer.get()));
        std::unique_ptr<CAXRequest> got;
        ASSERT_TRUE(reader.ReceiveMessage(got, 1, false));
        ASSERT_EQ(got->GetSubRequestCount(), 2);
        // Sub-requests are numbered from one: the second is number 2 and has sequence 102.
        EXPECT_EQ(got->GetSubRequest(2)->GetSequence(), 102u);
    }
    {
        // The count promises 1000 sub-requests; two come, then the stream ends.
        SocketPair p;
        auto outer = withSubs(2);
        // Holds the outer message alone, already announcing its two sub-requests. Their frames are
        // appended below, as they follow it on the wire.
        std::vector<uint8_t> stream = Frame(*outer);
        PutU32(stream, 16 + 15, 1000);  // the count behind the session id
        Refresh(stream);
        for (uint32_t seq : {101u, 102u}) {
            const std::vector<uint8_t> sub = HandshakeFrame(seq);
            stream.insert(stream.end(), sub.begin(), sub.end());
        }
        p.Write(stream);
        p.CloseWriter();
        std::unique_ptr<CAXRequest> got;
        EXPECT_FALSE(p.reader.ReceiveMessage(got, 1, false));
        // The outer message and the two that came are dropped together; the caller does not get a
        // part of it.
        EXPECT_EQ(got, nullptr);
    }
    {
        // Sub-messages nested deeper than the reader takes.
        LinkedSockets link;
        CAXSocket& sender = link.sender;
        CAXSocket& reader = link.reader;
        std::unique_ptr<CAXRequest> chain = std::make_unique<CAXRequestHandshake>();
        // Wraps one handshake in a parent per round, which makes one level more than the limit.
        // Sending is not limited in this way, so the refusal comes from the reader.
        for (int level = 0; level < CAXSocket::kMaxNesting + 1; ++level) {
            auto parent = std::make_unique<CAXRequestHandshake>();
            parent->AddFlags(CAXRequest::kFlagSubMessages);
            parent->AddSubRequest(std::move(chain));
            chain = std::move(parent);
        }
        ASSERT_TRUE(sender.SendMessage(chain.get()));
        std::unique_ptr<CAXRequest> got;
        EXPECT_FALSE(reader.ReceiveMessage(got, 1, false));
        EXPECT_EQ(got, nullptr);
        EXPECT_EQ(reader.GetErrorKind(), CAXSocketInd::kErrFormat);
    }
}

namespace {

// File-carrying messages of types that the receiver has no class for.
class UnknownFileRequest : public CAXRequestFileTransfer {
public:
    UnknownFileRequest() : CAXRequestFileTransfer(9998) {}
};

class UnknownFileResponse : public CAXRequestFileTransferResponse {
public:
    UnknownFileResponse() : CAXRequestFileTransferResponse(9999) {}
};

// A test's own temporary folder for the files that the socket receives.
class PayloadTest : public ax::testing::TempFolderTest {
protected:
    // The base class goes first because it creates the folder that TMPDIR is then pointed at.
    // Files received without a folder of their own are created there and can be counted.
    void SetUp() override {
        TempFolderTest::SetUp();
        tmpdir_ = std::make_unique<ax::testing::ScopedEnv>("TMPDIR", dir_.c_str());
        ax::testing::RegisterTestMessages();
    }
    // In reverse order: the variable is put back before the folder it names is removed.
    void TearDown() override {
        tmpdir_.reset();
        TempFolderTest::TearDown();
    }
    // A file of n bytes outside the folder that receives payloads.
    std::string Source(size_t n) {
        // Created at first use and kept apart from the receiving folder, so that a source file is
        // not counted among the files left behind. The running number gives each call a file of
        // its own.
        if (!source_) source_ = std::make_unique<ax::testing::TempFolder>("ax_payload_source");
        return source_->Put("payload" + std::to_string(sources_++), std::string(n, 'p'));
    }
    // The temporary files that the socket left in the folder.
    size_t FilesLeft() const {
        size_t n = 0;
        for (const std::string& name : Entries())
            if (name.rfind("AXf", 0) == 0) ++n;
        return n;
    }

    std::unique_ptr<ax::testing::ScopedEnv> tmpdir_;
    std::unique_ptr<ax::testing::TempFolder> source_;
    int sources_ = 0;
};

}  // namespace

TEST_F(PayloadTest, AFileThatShrankIsPaddedAndFailsItsCrc) {
    const std::string path = Source(5000);
    ax::testing::TestFileRequest request;
    request.SetLocalPath(path.c_str());
    // Records the size to announce, so the file is cut only after this. From then on the announced
    // 5000 bytes and the 3000 on disk disagree.
    ASSERT_TRUE(request.PrepareForSend());
    ASSERT_EQ(request.GetAnnouncedSize(), 5000u);
    ASSERT_EQ(truncate(path.c_str(), 3000), 0);

    LinkedSockets link;
    // Succeeds, as the sender fills up the missing 2000 bytes. The stream keeps its announced
    // length, and it is the check value that tells the receiver about the change.
    EXPECT_TRUE(link.sender.SendMessage(&request));
    std::unique_ptr<CAXRequest> got;
    EXPECT_FALSE(link.reader.ReceiveMessage(got, 1, false));
    // A failed payload still hands over the message that announced it, unlike a damaged frame, so
    // the caller can see which request it was.
    ASSERT_NE(got, nullptr);
    auto* received = static_cast<ax::testing::TestFileRequest*>(got.get());
    EXPECT_EQ(received->GetReceivedChecksum(), 1u);
    EXPECT_EQ(link.reader.GetErrorKind(), CAXSocketInd::kErrFileTransfer);
    EXPECT_STREQ(link.reader.GetErrorText().GetCString(), "File Transfer Error");
    // A request's failed payload is deleted.
    EXPECT_FALSE(CanOpenForRead(received->GetLocalPath().GetCString()));
    EXPECT_EQ(FilesLeft(), 0u);
}

TEST_F(PayloadTest, AFileMessageWithoutPayloadNamesNoLocalFile) {
    // The sender's local path must not reach the receiver as a path of its
    // own: the peer would choose a file there to be read, replaced or deleted.
    const CAXString victim(Source(10).c_str());
    ax::testing::TestFileRequest request;
    ax::testing::TestFileResponse response;
    for (CAXFileTransferPayload* payload :
         {static_cast<CAXFileTransferPayload*>(&request), static_cast<CAXFileTransferPayload*>(&response)}) {
        payload->SetFileName("name.txt");
        payload->SetLocalPath(victim.GetCString());
    }
    // Without this flag no file follows the frame, yet the path is still set on the sender's
    // object.
    request.ClearFlags(CAXRequest::kFlagFilePayload);
    response.ClearFlags(CAXRequest::kFlagFilePayload);
    // Inside a message refused for a missing sub-message as well.
    CAXRequestHandshake outer;
    outer.AddFlags(CAXRequest::kFlagSubMessages);
    outer.AddSubRequest(std::make_unique<ax::testing::TestFileRequest>());
    outer.GetSubRequest(1)->ClearFlags(CAXRequest::kFlagFilePayload);
    static_cast<ax::testing::TestFileRequest*>(outer.GetSubRequest(1))->SetLocalPath(victim.GetCString());
    std::vector<uint8_t> cut = Frame(outer);
    // The count is raised from 1 to 2 while a single sub-message follows, so the whole message is
    // refused when the stream ends.
    PutU32(cut, 16 + 15, 2);
    Refresh(cut);
    const std::vector<uint8_t> sub = Frame(*outer.GetSubRequest(1));
    cut.insert(cut.end(), sub.begin(), sub.end());

    SocketPair p;
    // The two complete messages go first and the cut one last, since the closed stream is what
    // makes that one fail.
    p.Write(Frame(request));
    p.Write(Frame(response));
    p.Write(cut);
    p.CloseWriter();
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        std::unique_ptr<CAXRequest> got;
        ASSERT_TRUE(p.reader.ReceiveMessage(got, 1, false));
        CAXFileTransferPayload* payload = GetFileTransferPayload(got.get());
        ASSERT_NE(payload, nullptr);
        EXPECT_STREQ(payload->GetFileName().GetCString(), "name.txt");
        EXPECT_TRUE(payload->GetLocalPath().IsEmpty());
    }
    std::unique_ptr<CAXRequest> got;
    EXPECT_FALSE(p.reader.ReceiveMessage(got, 1, false));
    EXPECT_EQ(got, nullptr);
    // Checked after the refused message has been dropped: clearing away its sub-message must not
    // touch the sender's file.
    EXPECT_TRUE(CanOpenForRead(victim.GetCString()));
}

// ---------------------------------------------------- program factories and payloads

TEST(Frame, AProgramsOwnFactoryReceivesTypesOutsideTheIndex) {
    ax::testing::DirectoryLogon logon;
    logon.SetSequence(12);
    logon.name.Assign("directory");
    LinkedSockets link;
    ASSERT_TRUE(link.sender.SendMessage(&logon));
    std::unique_ptr<CAXRequest> got;
    // The common factory knows no type 2050: the request comes as its header, to be answered.
    ASSERT_TRUE(link.reader.ReceiveMessage(got, 5, false));
    ASSERT_NE(dynamic_cast<CAXRequestUnknownType*>(got.get()), nullptr);
    EXPECT_EQ(got->GetType(), 2050);
    EXPECT_EQ(got->GetSequence(), 12u);
    // A request of unknown type is a message to be answered, not a transfer error, so the
    // connection stays usable.
    EXPECT_EQ(link.reader.GetErrorKind(), CAXSocketInd::kErrNone);

    link.reader.SetMessageFactory(&ax::testing::DirectoryAwareFactory());
    ASSERT_TRUE(link.sender.SendMessage(&logon));
    ASSERT_TRUE(link.reader.ReceiveMessage(got, 5, false));
    auto* received = dynamic_cast<ax::testing::DirectoryLogon*>(got.get());
    ASSERT_NE(received, nullptr);
    EXPECT_STREQ(received->name.GetCString(), "directory");
    EXPECT_EQ(received->GetSequence(), 12u);

    // The common messages still arrive through it.
    CAXRequestHandshake handshake;
    ASSERT_TRUE(link.sender.SendMessage(&handshake));
    ASSERT_TRUE(link.reader.ReceiveMessage(got, 5, false));
    EXPECT_EQ(got->GetType(), kAXTypeHandshake);
    // Null puts the common factory back; it does not leave the socket without one.
    link.reader.SetMessageFactory(nullptr);
    EXPECT_EQ(&link.reader.GetMessageFactory(), &CAXMessageFactory::Common());
}

TEST_F(PayloadTest, APayloadThatNoClassTakesIsReadPast) {
    // Odd sizes: a search for the next head in steps of two would miss it.
    UnknownFileResponse response;
    // Status and text belong to every response, so they can be read even though the type has no
    // class.
    response.SetStatus(16);
    response.SetMessageText("report attached");
    response.SetLocalPath(Source(1001).c_str());
    ASSERT_TRUE(response.PrepareForSend());
    UnknownFileRequest request;
    request.SetLocalPath(Source(333).c_str());
    ASSERT_TRUE(request.PrepareForSend());
    ASSERT_EQ(request.GetAnnouncedSize(), 333u);

    LinkedSockets link;
    // Three messages are sent without a pause. The two after the first can arrive properly only if
    // the reader skips exactly the payload bytes in front of them.
    std::thread sender([&] {
        link.sender.SendMessage(&response);
        link.sender.SendMessage(&request);
        CAXRequestHandshake handshake;
        handshake.SetSequence(77);
        link.sender.SendMessage(&handshake);
    });
    std::unique_ptr<CAXRequest> got;
    ASSERT_TRUE(link.reader.ReceiveMessage(got, 5, false));
    ASSERT_TRUE(got->IsResponse());
    EXPECT_EQ(got->GetType(), 9999);
    EXPECT_EQ(static_cast<CAXRequestResponse*>(got.get())->GetStatus(), 16);
    EXPECT_STREQ(static_cast<CAXRequestResponse*>(got.get())->GetText().GetCString(), "report attached");
    EXPECT_FALSE(got->HasFlags(CAXRequest::kFlagFilePayload)) << "no file reaches the caller";
    // A request without a class comes as its header alone, its file read past.
    ASSERT_TRUE(link.reader.ReceiveMessage(got, 5, false));
    EXPECT_NE(dynamic_cast<CAXRequestUnknownType*>(got.get()), nullptr);
    EXPECT_FALSE(got->HasFlags(CAXRequest::kFlagFilePayload));
    EXPECT_EQ(link.reader.GetErrorKind(), CAXSocketInd::kErrNone);
    ASSERT_TRUE(link.reader.ReceiveMessage(got, 5, false)) << link.reader.GetErrorText().GetCString();
    EXPECT_EQ(got->GetType(), kAXTypeHandshake);
    EXPECT_EQ(got->GetSequence(), 77u);
    sender.join();
    EXPECT_EQ(FilesLeft(), 0u);
}

TEST_F(PayloadTest, APayloadAboveTheLimitIsRefusedAndReadPast) {
    EXPECT_EQ(CAXSocket().GetPayloadLimit(), 2147483648u);
    ax::testing::TestFileRequest request;
    // Keeps the payload at its plain 5000 bytes, so the limit is tested to the byte.
    request.SetDoNotCompress(true);
    request.SetLocalPath(Source(5000).c_str());
    ASSERT_TRUE(request.PrepareForSend());
    LinkedSockets link;
    link.reader.SetPayloadLimit(4999);
    std::thread sender([&] {
        link.sender.SendMessage(&request);
        CAXRequestHandshake handshake;
        link.sender.SendMessage(&handshake);
    });
    std::unique_ptr<CAXRequest> got;
    EXPECT_FALSE(link.reader.ReceiveMessage(got, 5, false));
    EXPECT_EQ(link.reader.GetErrorKind(), CAXSocketInd::kErrFileTransfer);
    EXPECT_STREQ(link.reader.GetErrorText().GetCString(),
                 "A file of 5000 bytes is above the limit of 4999 bytes. File Transfer Error");
    // The refused file's message is still delivered, with an empty path, so the caller can answer
    // it.
    ASSERT_NE(got, nullptr);
    EXPECT_TRUE(GetFileTransferPayload(got.get())->GetLocalPath().IsEmpty());
    EXPECT_EQ(FilesLeft(), 0u) << "nothing of the refused file is stored";
    ASSERT_TRUE(link.reader.ReceiveMessage(got, 5, false));
    EXPECT_EQ(got->GetType(), kAXTypeHandshake);
    sender.join();

    // At the limit the file is taken.
    link.reader.SetPayloadLimit(5000);
    ASSERT_TRUE(link.sender.SendMessage(&request));
    ASSERT_TRUE(link.reader.ReceiveMessage(got, 5, false)) << link.reader.GetErrorText().GetCString();
    EXPECT_EQ(Slurp(GetFileTransferPayload(got.get())->GetLocalPath().GetCString()), std::string(5000, 'p'));
}

TEST_F(PayloadTest, AFullDiskStopsTheFileAndLeavesNothingBehind) {
    ax::testing::TestFileRequest request;
    request.SetDoNotCompress(true);
    request.SetLocalPath(Source(200000).c_str());
    ASSERT_TRUE(request.PrepareForSend());
    LinkedSockets link;
    // Output still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(nullptr);
    // A child does the receiving because the size limit and the signal setting apply to a whole
    // process. It also reads while the parent sends, so no thread is needed.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The receiver's disk holds 100000 bytes of files.
        struct rlimit limit {
            100000, 100000
        };
        // By default the signal ends the process at the limit. Ignored, the write fails with an
        // error, which the socket can then report.
        std::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
        std::unique_ptr<CAXRequest> got;
        // Each check has a bit of its own, so the exit status names every one that failed: 2 and 8
        // together give 10. The child leaves with _exit, so the fixture's clean-up runs in the
        // parent alone.
        int failures = 0;
        if (link.reader.ReceiveMessage(got, 30, false)) failures |= 1;
        if (link.reader.GetErrorKind() != CAXSocketInd::kErrFileTransfer) failures |= 2;
        if (std::string(link.reader.GetErrorText().GetCString()).find("File too large") == std::string::npos)
            failures |= 4;
        if (FilesLeft() != 0) failures |= 8;
        // Twice the disk's size was sent. Receiving the handshake shows that the part which could
        // not be stored was read all the same.
        if (!link.reader.ReceiveMessage(got, 30, false) || got->GetType() != kAXTypeHandshake) failures |= 16;
        ::_exit(failures);
    }
    EXPECT_TRUE(link.sender.SendMessage(&request));
    CAXRequestHandshake handshake;
    EXPECT_TRUE(link.sender.SendMessage(&handshake));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1 received, 2 error kind, 4 error text, 8 a file was left, 16 out of step";
}

// ---------------------------------------------------- what a receiver takes

TEST_F(PayloadTest, APayloadNotAcceptedIsReadPastWithoutAFile) {
    // A server takes no file from a peer that has not logged on.
    ax::testing::TestFileRequest request;
    request.SetDoNotCompress(true);
    request.SetLocalPath(Source(3 * 1024 * 1024).c_str());
    ASSERT_TRUE(request.PrepareForSend());
    LinkedSockets link;
    link.reader.SetPayloadsAccepted(false);
    std::thread sender([&] {
        link.sender.SendMessage(&request);
        CAXRequestHandshake handshake;
        link.sender.SendMessage(&handshake);
    });
    std::unique_ptr<CAXRequest> got;
    // Unlike a file above the limit, this is no failure: the receive succeeds and the empty path
    // says that no file was kept.
    ASSERT_TRUE(link.reader.ReceiveMessage(got, 5, false)) << link.reader.GetErrorText().GetCString();
    EXPECT_TRUE(GetFileTransferPayload(got.get())->GetLocalPath().IsEmpty());
    EXPECT_EQ(FilesLeft(), 0u);
    ASSERT_TRUE(link.reader.ReceiveMessage(got, 5, false)) << "the next frame follows in step";
    EXPECT_EQ(got->GetType(), kAXTypeHandshake);
    sender.join();
}

TEST_F(PayloadTest, ACompressedPayloadUnpacksOnlyWithinTheLimitAndIntoItsFolder) {
    // Sixteen megabytes of one byte travel as a few kilobytes of codes.
    ax::testing::TestFileRequest request;
    request.SetLocalPath(Source(16 * 1024 * 1024).c_str());
    ASSERT_TRUE(request.PrepareForSend());
    // Allows the sender to compress; the check below that it did so keeps the cases from passing
    // on a plain transfer.
    request.AddFlags(CAXRequest::kFlagCompressAllowed);
    LinkedSockets link;
    const std::string folder = PathOf("received");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    link.reader.SetPayloadFolder(folder);
    const struct {
        uint32_t limit;
        rlim_t disk;  // the size a file may reach on the receiver's disk
        const char* refused;
    } cases[] = {
        {1024u * 1024u, RLIM_INFINITY,
         "The received file could not be unpacked within the limit of 1048576 bytes. File Transfer Error"},
        // A disk that takes the codes but not the file says so, not the limit.
        {32u * 1024u * 1024u, 1024u * 1024u,
         "The received file could not be written (File too large). File Transfer Error"},
        {32u * 1024u * 1024u, RLIM_INFINITY, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + " " + std::to_string(c.disk));
        link.reader.SetPayloadLimit(c.limit);
        std::thread sender([&] { link.sender.SendMessage(&request); });
        std::unique_ptr<CAXRequest> got;
        bool ok = false;
        {
            ax::testing::FileSizeLimit disk(c.disk);
            ok = link.reader.ReceiveMessage(got, 30, false);
        }
        // Joined before the assertions, and before the request is asked whether it was compressed,
        // since the other thread is using it until then.
        sender.join();
        ASSERT_NE(got, nullptr);
        ASSERT_TRUE(request.IsCompressed());
        const std::string path = GetFileTransferPayload(got.get())->GetLocalPath().GetCString();
        if (c.refused != nullptr) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(link.reader.GetErrorKind(), CAXSocketInd::kErrFileTransfer);
            EXPECT_STREQ(link.reader.GetErrorText().GetCString(), c.refused);
            // An error stays until it is cleared, and a later one does not replace it, so the next
            // case has to start without one.
            link.reader.ClearError();
            EXPECT_TRUE(path.empty());
            EXPECT_TRUE(std::filesystem::is_empty(folder)) << "neither the codes nor a part of the file stay";
        } else {
            ASSERT_TRUE(ok) << link.reader.GetErrorText().GetCString();
            // Searching backwards from position zero can match only at the start, which makes this
            // a test for the folder as prefix.
            EXPECT_EQ(path.rfind(folder + "/", 0), 0u) << path;
            EXPECT_EQ(std::filesystem::file_size(path), 16u * 1024u * 1024u);
            DeleteReceivedFiles(got.get());
            EXPECT_TRUE(std::filesystem::is_empty(folder));
        }
    }
}

TEST(Frame, SubMessagesBeyondTheBudgetRefuseTheMessage) {
    const auto withSubs = [](int count, size_t text) {
        auto outer = std::make_unique<CAXRequestHandshake>();
        outer->AddFlags(CAXRequest::kFlagSubMessages);
        for (int k = 0; k < count; ++k) {
            auto sub = std::make_unique<ax::testing::TestFileRequest>();
            // The type is used just for its file name, whose length sets the size of the
            // sub-message; no payload follows it.
            sub->ClearFlags(CAXRequest::kFlagFilePayload);
            sub->SetFileName(std::string(text, 'n').c_str());
            outer->AddSubRequest(std::move(sub));
        }
        return outer;
    };
    struct Case {
        const char* name;
        int count;
        size_t text;
        bool taken;
    } cases[] = {
        {"at the count", 8, 10, true},
        {"one more", 9, 10, false},
        {"within the bytes", 2, 400, true},
        {"beyond the bytes", 3, 400, false},
    };
    ax::testing::RegisterTestMessages();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkedSockets link;
        // At most 8 sub-messages and 1000 bytes. Two names of 400 make 800 bytes and leave room
        // for the headers, three make 1200. Eight short ones stay within both bounds, and the
        // ninth breaks the count alone.
        link.reader.SetSubMessageBudget(8, 1000);
        auto outer = withSubs(c.count, c.text);
        std::thread sender([&] { link.sender.SendMessage(outer.get()); });
        std::unique_ptr<CAXRequest> got;
        const bool ok = link.reader.ReceiveMessage(got, 5, false);
        sender.join();
        EXPECT_EQ(ok, c.taken);
        // Tells this refusal apart from other format errors, which have the same error kind.
        EXPECT_EQ(link.reader.ExceededSubMessageBudget(), !c.taken);
        if (c.taken) {
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(got->GetSubRequestCount(), c.count);
        } else {
            EXPECT_EQ(got, nullptr);
            EXPECT_EQ(link.reader.GetErrorKind(), CAXSocketInd::kErrFormat);
            EXPECT_STREQ(link.reader.GetErrorText().GetCString(),
                         "Too many sub-messages. Unrecognized Buffer Format");
        }
    }
}

TEST(Frame, AFrameTrickledInFailsAtTheArrivalLimit) {
    // Every byte comes well within the wait for it, the whole frame never
    // within the limit.
    CAXRequestTestingResp big;
    // Makes the frame longer than 228 bytes. At one byte every 100 milliseconds it would take more
    // than 20 seconds, while the limit is one second.
    big.SetMessageText(std::string(200, 't').c_str());
    SocketPair p;
    p.reader.SetArrivalLimit(1);
    const std::vector<uint8_t> frame = FrameBytes(*big.ToBuffer());
    // Lets the test end the slow writer as soon as the receive has failed, without waiting for the
    // remaining bytes.
    std::atomic<bool> stop{false};
    std::atomic<size_t> written{0};
    std::thread dripper([&] {
        for (size_t k = 0; k < frame.size() && !stop.load(); ++k) {
            if (write(p.raw, &frame[k], 1) != 1) return;
            written.store(k + 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::unique_ptr<CAXRequest> got;
    // The wait of 5 is never used up, as the next byte comes after a tenth of a second. It is the
    // limit on the whole frame that ends the call.
    EXPECT_FALSE(p.reader.ReceiveMessage(got, 5, false));
    // Read before the writer is told to stop, so it shows how far the frame had come when the
    // receive gave up.
    const size_t when = written.load();
    stop.store(true);
    dripper.join();
    EXPECT_TRUE(p.reader.ArrivalLimitPassed());
    EXPECT_LT(when, frame.size()) << "the frame was read to its end";
    EXPECT_EQ(got, nullptr);

    // A frame that comes whole is taken, the limit notwithstanding.
    SocketPair whole;
    whole.reader.SetArrivalLimit(1);
    whole.Write(frame);
    ASSERT_TRUE(whole.reader.ReceiveMessage(got, 5, false)) << whole.reader.GetErrorText().GetCString();
    EXPECT_FALSE(whole.reader.ArrivalLimitPassed());
}

TEST(Frame, SilenceAfterAnAnswerIsATimeoutOfTheReceive) {
    // A server answers and then waits for the next request, which does not
    // come: the time-out belongs to that wait, not to the answer sent before.
    SocketPair p;
    // Far longer than the wait of 1 below, so a limit on the arrival of a frame cannot be what
    // ends this receive.
    p.reader.SetArrivalLimit(120);
    CAXRequestResponse answer;
    answer.PrepareForSend();
    ASSERT_TRUE(p.reader.SendMessage(&answer));
    // The state before the receive, without which the last check would not show a change. The
    // answer itself stays unread in the pair's other end.
    ASSERT_EQ(p.reader.GetActivityKind(), CAXSocketInd::kActivitySend);
    std::unique_ptr<CAXRequest> got;
    EXPECT_FALSE(p.reader.ReceiveMessage(got, 1, true));
    EXPECT_EQ(p.reader.GetErrorKind(), CAXSocketInd::kErrTimeout);
    EXPECT_EQ(p.reader.GetActivityKind(), CAXSocketInd::kActivityReceive);
}
