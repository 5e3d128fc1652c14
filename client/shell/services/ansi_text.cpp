/*
 * Converts between Windows-1252 bytes and Qt strings, and chooses the decoding for text files and
 * HTML pages. The two basic directions map one character at a time through the platform's code
 * page functions. The readers of files and pages test for well-formed UTF-8 and fall back on
 * FromAnsi, which accepts every byte, so reading never fails.
 */
#include "client/shell/services/ansi_text.h"

#include <cstdint>
#include <cstring>

#include <QStringDecoder>

#include "platform/common/windows_1252.h"

namespace ax::client {

namespace {

QChar CharOf(uint8_t byte) {
    return QChar(static_cast<char16_t>(ax::platform::Windows1252Char(byte)));
}

char ByteOf(QChar c) {
    // A negative result means that the code page has no byte for the character.
    const int byte = ax::platform::Windows1252Byte(c.unicode());
    return byte >= 0 ? static_cast<char>(byte) : '?';
}

}  // namespace

QString FromAnsi(const std::string& text) {
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (char b : text) out.append(CharOf(static_cast<uint8_t>(b)));
    return out;
}

QString FromAnsi(const char* text) {
    return text != nullptr ? FromAnsi(std::string(text, std::strlen(text))) : QString();
}

std::string ToAnsi(const QString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A character outside the basic plane is one "?", not two.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
        // After the skip c still holds the high half, which has no Windows-1252 byte, so U+1F600
        // comes out as one "?".
        out.push_back(ByteOf(c));
    }
    return out;
}

std::string ToTextFile(const std::string& text) {
    return ax::platform::Windows1252ToUtf8(text);
}

QString FromTextFile(const std::string& bytes) {
    // Bytes that begin with the mark but are not well-formed UTF-8 fail both tests and reach
    // FromAnsi, mark included.
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0 && ax::platform::IsUtf8(bytes))
        return QString::fromUtf8(bytes.data() + 3, static_cast<qsizetype>(bytes.size() - 3));
    if (ax::platform::IsUtf8(bytes)) return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return FromAnsi(bytes);
}

QString FromHtmlPage(const QByteArray& page) {
    QStringDecoder decoder = QStringDecoder::decoderForHtml(page);
    const QByteArray name = QByteArray(decoder.isValid() ? decoder.name() : "").toLower();
    const std::string bytes(page.constData(), static_cast<size_t>(page.size()));
    // Qt also hands out a UTF-8 decoder when a page declares nothing, so that name alone proves
    // little and the bytes are checked.
    if (!decoder.isValid() || name == "iso-8859-1" || name == "us-ascii" || name == "windows-1252" ||
        (name == "utf-8" && !ax::platform::IsUtf8(bytes)))
        return FromAnsi(bytes);
    return decoder.decode(page);
}

}  // namespace ax::client
