// The two mail decoders of the import: MIME through GMime 3 and our own
// uuencode reader.
#include <fcntl.h>
#include <gmime/gmime.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/windows_1252.h"
#include "server/services/mail/importing_email.h"

namespace {

// The decoders return these codes as plain int32_t values. kOk is the one that means success, so a
// caller compares with it.
constexpr int32_t kOk = 0;
// Also the answer of LoadMessage to a message that is not in the decoder's format, so it does not
// have to mean damaged input.
constexpr int32_t kGeneralError = 1;
constexpr int32_t kIndexOutOfRange = 39;
constexpr int32_t kCannotOpen = 81;
constexpr int32_t kCannotWrite = 83;
// Multiparts nested deeper than this are not walked.
constexpr int kMaxNesting = 32;

// The header block of a raw message, up to and with the line end before its
// first empty line (the whole message when it has none).
std::string HeaderBlock(const char* data, size_t length) {
    const std::string_view raw(data, length);
    // The first empty line: a line end right at the start, or two in a row.
    for (size_t at = 0; at < raw.size();) {
        const size_t end = raw.find('\n', at);
        if (end == std::string_view::npos) break;
        // Takes "\r\n" and a bare "\n" alike as line ends. In "A: b\r\n\r\nx" the first line has
        // length 5 - 0 - 1 = 4, the second starts at 6 and has length 0, so the first six bytes
        // are returned.
        const size_t lineLength = end - at - (end > at && raw[end - 1] == '\r' ? 1 : 0);
        if (lineLength == 0) return std::string(raw.substr(0, at));
        at = end + 1;
    }
    return std::string(raw);
}

// RFC 5322 unfolding: every line end followed by a blank or a tab goes (the
// blank or tab stays); the value's own last line end goes too.
std::string Unfolded(const char* folded) {
    std::string out;
    // A null value is read as an empty text.
    for (const char* p = folded != nullptr ? folded : ""; *p != '\0'; ++p) {
        if (*p == '\r' && p[1] == '\n') continue;
        // No look at the next character is needed as long as the input is the value of one field:
        // a line end inside it can only be a fold. "a\r\n\tb" becomes "a\tb". Text of more than
        // one field must not be passed in.
        if (*p == '\n' || *p == '\r') continue;
        out += *p;
    }
    return out;
}

// The header functions and the decoder's constructor all come through here, so the library is
// ready whichever is used first. call_once makes threads that arrive together wait until the one
// call has finished.
void InitGMime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// ---------------------------------------------------------------- RFC 2047

bool IsBase64Character(char c) {
    // "=" is left out on purpose: DecodeWordText allows it only as padding and counts it apart.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Takes both cases of the letters; -1 marks a character that is no hex digit.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The bytes of an encoded word's text: base64 whole groups of four with the
// padding only at the end, or Q with "_" for a blank and "=XX" for a byte.
// False for a text of neither form.
bool DecodeWordText(char encoding, std::string_view text, std::string& bytes) {
    bytes.clear();
    if (encoding == 'B' || encoding == 'b') {
        // "QQ==" passes with padding 2, so only its first two characters are checked. "Q==="
        // fails, because its third character is outside the padding and is no base64 character.
        if (text.size() % 4 != 0) return false;
        const size_t padding = text.size() >= 2 && text.substr(text.size() - 2) == "==" ? 2
                               : !text.empty() && text.back() == '=' ? 1
                                                                      : 0;
        // g_base64_decode skips characters it does not know instead of failing, so a malformed
        // word has to be caught before the call.
        for (size_t i = 0; i < text.size() - padding; ++i)
            if (!IsBase64Character(text[i])) return false;
        guchar* decoded = nullptr;
        gsize length = 0;
        // The view ends somewhere inside the header and has no closing zero, which g_base64_decode
        // needs; hence the copy.
        const std::string copy(text);
        decoded = g_base64_decode(copy.c_str(), &length);
        if (decoded == nullptr && !text.empty()) return false;
        bytes.assign(reinterpret_cast<const char*>(decoded), length);
        // The buffer comes from GLib and has to go back through g_free, after its bytes have been
        // copied.
        g_free(decoded);
        return true;
    }
    if (encoding != 'Q' && encoding != 'q') return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            bytes += ' ';
        } else if (c == '=') {
            // Both digits must lie inside the text: "=C3" at the end is accepted, "=C" is refused.
            if (i + 2 >= text.size()) return false;
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) return false;
            // "=C3" gives 12 * 16 + 3 = 195, the byte C3. The result is a byte of the word's own
            // character set, not yet a character.
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (c > ' ' && c < 0x7F) {
            // Only printable ASCII gets here; blanks, control characters and 8-bit bytes make the
            // whole word malformed.
            bytes += c;
        } else {
            return false;
        }
    }
    return true;
}

// An encoded word (RFC 2047: "=?" charset ["*" language] "?" B or Q "?"
// text "?=") at the start of text, decoded into UTF-8; its length in
// length. False, with nothing taken, for anything that is not a whole,
// well-formed word of a character set the system knows.
bool DecodeEncodedWord(std::string_view text, std::string& utf8, size_t& length) {
    // For "=?UTF-8?Q?Caf=C3=A9_machine?=" the "?" after the character set is at 7, the encoding at
    // 8, the text starts at 10, its end is found at 27, and the length comes out as 29.
    if (text.substr(0, 2) != "=?") return false;
    const size_t charsetEnd = text.find('?', 2);
    if (charsetEnd == std::string_view::npos || charsetEnd == 2) return false;
    if (charsetEnd + 2 >= text.size() || text[charsetEnd + 2] != '?') return false;
    const char encoding = text[charsetEnd + 1];
    const size_t textStart = charsetEnd + 3;
    // The search starts at the text and not earlier, because a Q text may begin with "=": in
    // "?Q?=C3" the "?" before the text together with that "=" would look like the end of the word.
    const size_t end = text.find("?=", textStart);
    if (end == std::string_view::npos) return false;
    std::string_view charset = text.substr(2, charsetEnd - 2);
    // "UTF-8*en" becomes "UTF-8". Without a "*", find gives npos and the whole name stays.
    charset = charset.substr(0, charset.find('*'));
    const std::string_view encoded = text.substr(textStart, end - textStart);
    for (char c : charset)
        if (c <= ' ' || c >= 0x7F || c == '(' || c == ')' || c == '"' || c == '=') return false;
    // A blank or "?" inside the text means the "?=" found does not close a well-formed word, so
    // the word is refused and the caller keeps its characters.
    for (char c : encoded)
        if (c <= ' ' || c >= 0x7F || c == '?') return false;
    std::string bytes;
    if (charset.empty() || !DecodeWordText(encoding, encoded, bytes)) return false;
    gsize written = 0;
    GError* error = nullptr;
    const std::string from(charset);
    // Fails for a character set the system does not know and for bytes that are not valid in it.
    // That includes a character split over two encoded words, since each word is converted by
    // itself.
    gchar* converted = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", from.c_str(), nullptr,
                                 &written, &error);
    if (error != nullptr) g_error_free(error);
    // The outputs are set only past this point, so a failed word leaves utf8 and length untouched.
    if (converted == nullptr) return false;
    utf8.assign(converted, written);
    g_free(converted);
    length = end + 2;
    return true;
}

// Loops because write may take fewer bytes than it was given. The caller keeps the handle and
// closes it on either result.
bool WriteAll(int fd, const std::string& bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

// UTF-8 text in the system's character set; characters it lacks become
// "?", and the first of them is kept in unheld (when still 0).
std::string ToSystemText(const char* utf8, char32_t& unheld) {
    std::vector<ax::platform::UnheldCharacter> lacking;
    std::string text = ax::platform::Utf8ToWindows1252(utf8 != nullptr ? utf8 : "", &lacking);
    // An unheld already set by an earlier call is kept, so one variable passed through several
    // calls ends up with the first character met. Entries with broken bytes are passed over, as
    // they name no character.
    if (unheld == 0)
        for (const auto& c : lacking)
            if (c.broken.empty()) {
                unheld = c.character;
                break;
            }
    return text;
}

}  // namespace

// Works in two stages: 8-bit text written straight in goes to the system's character set first,
// then encoded words are decoded and converted one at a time. The order works because encoded
// words are pure ASCII and pass the first stage unchanged. unheld is never cleared here, so the
// caller starts it at 0 and can pass it on to the next field.
std::string DecodeMailHeaderText(const std::string& header, char32_t& unheld) {
    // 8-bit text written straight into the header is UTF-8 where it reads as
    // UTF-8 (RFC 6532); other bytes are kept as they came.
    const bool eightBit = std::any_of(header.begin(), header.end(), [](char c) { return (c & 0x80) != 0; });
    const std::string raw = eightBit && g_utf8_validate(header.data(), static_cast<gssize>(header.size()), nullptr)
                                ? ToSystemText(header.c_str(), unheld)
                                : header;
    // Only a text with an encoded word is decoded further.
    if (raw.find("=?") == std::string::npos) return raw;
    InitGMime();
    std::string out;
    // White space between two encoded words is no part of the text (RFC 2047, 6.2).
    std::string blanks;
    bool afterWord = false;
    for (size_t at = 0; at < raw.size();) {
        if (raw[at] == ' ' || raw[at] == '\t') {
            blanks += raw[at++];
            continue;
        }
        std::string utf8;
        size_t length = 0;
        // Tried at every position that is not a blank, so a word standing directly behind other
        // text, as after "(", is decoded too.
        if (DecodeEncodedWord(std::string_view(raw).substr(at), utf8, length)) {
            const size_t next = at + length;
            const bool wordAlone = next == raw.size() || raw[next] == ' ' || raw[next] == '\t';
            // In "=?UTF-8?Q?Caf=C3=A9_machine?= =?UTF-8?Q?_leaks_water?=" the blank between the
            // words is dropped, and the one in the result comes from the "_" of the second word.
            if (!afterWord) out += blanks;
            blanks.clear();
            out += ToSystemText(utf8.c_str(), unheld);
            afterWord = wordAlone;
            at = next;
            continue;
        }
        // Anything else, a malformed encoded word too, stays as it came.
        out += blanks;
        blanks.clear();
        afterWord = false;
        // Takes one byte only, so the next round looks for an encoded word again right behind it.
        out += raw[at++];
    }
    // Blanks at the end have no word after them and are kept.
    return out + blanks;
}

// Gives the first field with this name, unfolded but with its encoded words still in place;
// DecodeMailHeaderText is the step for those. value is emptied first, so it is "" on every false
// return.
bool FindMailHeader(const char* data, size_t length, const char* name, std::string& value) {
    value.clear();
    if (data == nullptr || name == nullptr) return false;
    InitGMime();
    std::string headers = HeaderBlock(data, length);
    // The parser sees the header block alone, ended by an empty line.
    headers += "\r\n";
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(headers.data(), headers.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    // Parser and stream are released before the null check, so the early return leaves neither
    // behind.
    g_object_unref(parser);
    g_object_unref(stream);
    if (message == nullptr) return false;
    bool found = false;
    GMimeHeaderList* list = g_mime_object_get_header_list(GMIME_OBJECT(message));
    const int count = list != nullptr ? g_mime_header_list_get_count(list) : 0;
    for (int i = 0; i < count && !found; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(list, i);
        const char* headerName = header != nullptr ? g_mime_header_get_name(header) : nullptr;
        // Compares the whole name without regard to ASCII case, so "subject" matches "Subject" and
        // "X-Spam-Subject" does not.
        if (headerName == nullptr || g_ascii_strcasecmp(headerName, name) != 0) continue;
        // Copied into value while the message is still alive, because the header's text belongs to
        // the message released below.
        value = Unfolded(g_mime_header_get_raw_value(header));
        found = true;
    }
    g_object_unref(message);
    return found;
}

namespace {

// ---------------------------------------------------------------- MIME

class CAXMimeDecoder : public CAXMailDecoder {
public:
    CAXMimeDecoder() { InitGMime(); }
    ~CAXMimeDecoder() override { Reset(); }

    // Drops the former message first, so one decoder can be loaded again. A mail with neither a
    // MIME-Version nor a Content-Type field is turned away with kGeneralError, although the parser
    // could read it as plain text, which leaves it to another way of reading.
    int32_t LoadMessage(const char* data, int32_t length) override {
        Reset();
        if (data == nullptr || length <= 0) return kGeneralError;
        std::string ignored;
        const size_t size = static_cast<size_t>(length);
        if (!FindMailHeader(data, size, "MIME-Version", ignored) && !FindMailHeader(data, size, "Content-Type", ignored))
            return kGeneralError;
        GMimeStream* stream = g_mime_stream_mem_new_with_buffer(data, static_cast<size_t>(length));
        GMimeParser* parser = g_mime_parser_new_with_stream(stream);
        message_ = g_mime_parser_construct_message(parser, nullptr);
        g_object_unref(parser);
        g_object_unref(stream);
        if (message_ == nullptr) return kGeneralError;
        // The body is borrowed from message_ and needs no release of its own.
        GMimeObject* body = g_mime_message_get_mime_part(message_);
        if (body == nullptr) return kGeneralError;
        // Remembered for ExtractPlainText, which judges a missing plain part differently in a
        // multipart and in a single-part message.
        multipart_ = GMIME_IS_MULTIPART(body);
        Collect(body, 0);
        return kOk;
    }

    // Takes the first text/plain part that has no name; a named one counts as an attachment. The
    // part is removed from parts_, so the indexes behind it move down: with body and log.bin,
    // log.bin goes from 1 to 0. Call it before using part indexes, and not twice, since a second
    // call would take the next plain part.
    int32_t ExtractPlainText(std::string& text) override {
        text.clear();
        for (size_t i = 0; i < parts_.size(); ++i) {
            GMimeObject* part = parts_[i];
            if (!GMIME_IS_PART(part) || !NameOf(part).empty() || TypeOf(part) != "text/plain") continue;
            if (GMIME_IS_TEXT_PART(part)) {
                gchar* utf8 = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
                if (utf8 != nullptr) {
                    // The one place that sets unheld_, so UnheldCharacter has an answer only after
                    // the text was extracted.
                    text = ToSystemText(utf8, unheld_);
                    g_free(utf8);
                }
            }
            parts_.erase(parts_.begin() + static_cast<std::ptrdiff_t>(i));
            return kOk;
        }
        // A single-part message without a plain part has an empty body.
        return multipart_ ? kGeneralError : kOk;
    }

    // 0 means that no such character was met; characters replaced in file names are not reported
    // here.
    char32_t UnheldCharacter() const override { return unheld_; }

    int32_t GetPartCount() override { return static_cast<int32_t>(parts_.size()); }

    int32_t GetPartInfo(int32_t index, std::string& name, std::string& type) override {
        // Indexes count from 0. On a bad index, name and type stay as they were.
        if (index < 0 || index >= GetPartCount()) return kIndexOutOfRange;
        name = NameOf(parts_[static_cast<size_t>(index)]);
        type = TypeOf(parts_[static_cast<size_t>(index)]);
        return kOk;
    }

    // Undoes the part's transfer encoding, such as base64, while writing. The file must exist
    // already, because it is opened without O_CREAT, and its old content is cut off at once, so a
    // failed write does not bring it back.
    int32_t DecodePartToFile(int32_t index, const std::string& path) override {
        if (index < 0 || index >= GetPartCount()) return kIndexOutOfRange;
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) return kCannotOpen;
        // The stream owns the handle from here on.
        GMimeStream* stream = g_mime_stream_fs_new(fd);
        GMimeObject* part = parts_[static_cast<size_t>(index)];
        // Starts as a failure, so an object that is neither a part nor an attached message ends in
        // kCannotWrite. A part without content counts as 0 bytes written, which is a good, empty
        // file.
        ssize_t written = -1;
        if (GMIME_IS_PART(part)) {
            GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
            written = content != nullptr ? g_mime_data_wrapper_write_to_stream(content, stream) : 0;
        } else if (GMIME_IS_MESSAGE_PART(part)) {
            GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
            // An attached mail is written whole, its header included, and not just its body.
            written = inner != nullptr ? g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, stream) : 0;
        }
        // Flushed by hand because g_object_unref, which closes the handle, reports no error; a
        // full disk would go unnoticed otherwise.
        const bool flushed = g_mime_stream_flush(stream) == 0;
        g_object_unref(stream);
        return written >= 0 && flushed ? kOk : kCannotWrite;
    }

private:
    // The parts are pointers into the message, so both go together: clearing only the message
    // would leave parts_ pointing at freed objects.
    void Reset() {
        parts_.clear();
        if (message_ != nullptr) g_object_unref(message_);
        message_ = nullptr;
        unheld_ = 0;
    }
    // The leaf parts in order; the parts stay owned by the message.
    void Collect(GMimeObject* object, int depth) {
        // The body starts at depth 0, so objects down to depth 32 are taken and anything deeper is
        // left out without an error. This bounds the recursion for a mail that nests multiparts
        // without end.
        if (depth > kMaxNesting) return;
        if (GMIME_IS_MULTIPART(object)) {
            GMimeMultipart* multipart = GMIME_MULTIPART(object);
            const int count = g_mime_multipart_get_count(multipart);
            // Walks the children in the order of the mail, which becomes the order of the part
            // indexes.
            for (int i = 0; i < count; ++i) Collect(g_mime_multipart_get_part(multipart, i), depth + 1);
        } else if (GMIME_IS_PART(object) || GMIME_IS_MESSAGE_PART(object)) {
            parts_.push_back(object);
        }
    }
    // Tries the part's own file name, then the "filename" of the disposition, then the "name" of
    // the content type. An attached message is no GMime part and starts at the second step. An
    // empty result marks a part as nameless, which ExtractPlainText relies on.
    static std::string NameOf(GMimeObject* object) {
        const char* name = nullptr;
        if (GMIME_IS_PART(object)) name = g_mime_part_get_filename(GMIME_PART(object));
        if (name == nullptr) name = g_mime_object_get_content_disposition_parameter(object, "filename");
        if (name == nullptr) name = g_mime_object_get_content_type_parameter(object, "name");
        // A file name the character set lacks a character of keeps "?" there.
        char32_t ignored = 0;
        return name != nullptr ? ToSystemText(name, ignored) : std::string();
    }
    static std::string TypeOf(GMimeObject* object) {
        GMimeContentType* type = g_mime_object_get_content_type(object);
        // A part that states no type counts as plain text, the MIME default.
        if (type == nullptr) return "text/plain";
        gchar* text = g_mime_content_type_get_mime_type(type);
        std::string result = text != nullptr ? text : "";
        g_free(text);
        // Lower case, so that "Text/Plain" still equals the "text/plain" that ExtractPlainText
        // compares with.
        for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return result;
    }

    // The one reference this class holds; it is released in Reset.
    GMimeMessage* message_ = nullptr;
    bool multipart_ = false;
    // The first character of the plain text the project cannot hold.
    char32_t unheld_ = 0;
    std::vector<GMimeObject*> parts_;
};

// ---------------------------------------------------------------- uuencode

class CAXUUDecoder : public CAXMailDecoder {
public:
    int32_t LoadMessage(const char* data, int32_t length) override {
        blocks_.clear();
        text_.clear();
        if (data == nullptr || length <= 0) return kGeneralError;
        const std::string raw(data, static_cast<size_t>(length));
        size_t bodyStart = raw.find("\r\n\r\n");
        // Without an empty line the whole message is read as body.
        bodyStart = bodyStart == std::string::npos ? 0 : bodyStart + 4;
        std::vector<std::string> lines;
        for (size_t start = bodyStart; start < raw.size();) {
            size_t end = raw.find('\n', start);
            if (end == std::string::npos) end = raw.size();
            std::string line = raw.substr(start, end - start);
            // Lines are kept without their line end, so "end" can be compared as a whole line. The
            // text gets "\r\n" back after every line, even where the mail had a bare "\n" or
            // nothing.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            start = end + 1;
        }
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string name;
            if (!IsBegin(lines[i], name)) {
                text_ += lines[i] + "\r\n";
                continue;
            }
            size_t end = i + 1;
            while (end < lines.size() && lines[end] != "end") ++end;
            // No "end" up to the last line: the "begin" line is ordinary text, and the lines after
            // it are looked at in turn.
            if (end == lines.size()) {
                text_ += lines[i] + "\r\n";
                continue;
            }
            Block block;
            block.name = name;
            block.lines.assign(lines.begin() + static_cast<std::ptrdiff_t>(i + 1),
                               lines.begin() + static_cast<std::ptrdiff_t>(end));
            blocks_.push_back(std::move(block));
            // Moves to the "end" line; the loop's own step then goes past it.
            i = end;
        }
        return blocks_.empty() ? kGeneralError : kOk;
    }
    int32_t ExtractPlainText(std::string& text) override {
        text = text_;
        return kOk;
    }
    int32_t GetPartCount() override { return static_cast<int32_t>(blocks_.size()); }
    int32_t GetPartInfo(int32_t index, std::string& name, std::string& type) override {
        if (index < 0 || index >= GetPartCount()) return kIndexOutOfRange;
        name = blocks_[static_cast<size_t>(index)].name;
        // Uuencode carries a name but no type, so every block gets the general one.
        type = "application/octet-stream";
        return kOk;
    }
    // Decodes the whole block in memory before opening the file, so malformed data leaves the file
    // as it was. Like the MIME decoder, it needs a file that exists already.
    int32_t DecodePartToFile(int32_t index, const std::string& path) override {
        if (index < 0 || index >= GetPartCount()) return kIndexOutOfRange;
        std::string bytes;
        for (const std::string& line : blocks_[static_cast<size_t>(index)].lines) {
            if (line.empty()) continue;
            // The first character gives the number of bytes in the line: "#" is 35 - 32 = 3. The
            // mask turns "`", 96 - 32 = 64, into 0, the same as a blank; a count of 0 ends the
            // data.
            const int count = (line[0] - 32) & 63;
            if (count == 0) break;
            std::string decoded;
            // Stops as soon as count bytes are there, so extra characters at the end of a line are
            // not read.
            for (size_t at = 1; at < line.size() && static_cast<int>(decoded.size()) < count; at += 4) {
                int v[4];
                for (int k = 0; k < 4; ++k) {
                    // Characters missing at the end of a line are read as blanks, which carry the
                    // value 0, so a line that lost its trailing blanks still decodes.
                    const char c = at + k < line.size() ? line[at + k] : ' ';
                    if (c < 32 || c > 96) return -1;
                    v[k] = (c - 32) & 63;
                }
                // Four values of six bits make three bytes: 16, 54, 5, 52 give 16 * 4 + 3 = 67,
                // then 6 * 16 + 1 = 97, then 1 * 64 + 52 = 116, which is "Cat".
                decoded += static_cast<char>((v[0] << 2) | (v[1] >> 4));
                decoded += static_cast<char>(((v[1] & 15) << 4) | (v[2] >> 2));
                decoded += static_cast<char>(((v[2] & 3) << 6) | v[3]);
            }
            // The line holds fewer characters than its count asks for, as when a count of 45 is
            // followed by only four characters, which make three bytes.
            if (static_cast<int>(decoded.size()) < count) return 33;
            // A group always makes three bytes, so a count that is no multiple of three leaves one
            // or two to cut off.
            bytes.append(decoded, 0, static_cast<size_t>(count));
        }
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) return kCannotOpen;
        const bool ok = WriteAll(fd, bytes);
        // close stands first in the condition, so the handle is closed even when writing failed,
        // and an error from close counts as a failed write.
        return ::close(fd) == 0 && ok ? kOk : kCannotWrite;
    }

private:
    struct Block {
        std::string name;
        std::vector<std::string> lines;
    };
    // "begin", a blank, three or four octal digits, a blank, the name.
    static bool IsBegin(const std::string& line, std::string& name) {
        // In "begin 644 cat.txt" the digits run from 6 to 8, the blank is at 9 and the name starts
        // at 10. The strict form keeps a sentence such as "begin here" in the text. The name runs
        // to the end of the line and may hold blanks.
        if (line.rfind("begin ", 0) != 0) return false;
        size_t at = 6;
        size_t digits = 0;
        while (at < line.size() && line[at] >= '0' && line[at] <= '7') {
            ++at;
            ++digits;
        }
        if (digits < 3 || digits > 4 || at >= line.size() || line[at] != ' ') return false;
        name = line.substr(at + 1);
        return !name.empty();
    }

    std::vector<Block> blocks_;
    // The body without its blocks, built up in LoadMessage and handed out unchanged by
    // ExtractPlainText.
    std::string text_;
};

}  // namespace

// The decoder is returned empty; LoadMessage has to succeed before its text and parts mean
// anything.
std::unique_ptr<CAXMailDecoder> MakeMimeDecoder() {
    return std::make_unique<CAXMimeDecoder>();
}

// This decoder copies the text's bytes without converting them, so it has no unheld character of
// its own to report and keeps the base class's UnheldCharacter.
std::unique_ptr<CAXMailDecoder> MakeUUDecoder() {
    return std::make_unique<CAXUUDecoder>();
}
