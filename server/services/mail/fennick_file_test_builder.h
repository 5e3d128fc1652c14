// Writes bug-reporter files for the tests, element by element (big-endian,
// as the bug reporter writes them), with verbs for the usual blocks.
#pragma once

#include <cstdint>
#include <string>

namespace ax::testing {

// Builds a bug-reporter file in memory by appending to one string, so the order of the calls is
// the order of the bytes in the file. The constructor writes the four magic bytes and the version,
// the block verbs are put together from the element verbs, and End closes the file. Each verb
// returns the builder so that calls chain, and no verb checks whether a block is complete or comes
// at the right place.
class FennickFileBuilder {
public:
    // A file that begins with the magic and version.
    explicit FennickFileBuilder(const char* magic = "fnkr", int16_t version = 1) {
        bytes_ += magic;
        Short(version);
    }
    // Copies exactly four bytes, so the tag must have at least four characters.
    FennickFileBuilder& Tag(const char* tag) {
        bytes_.append(tag, 4);
        return *this;
    }
    // High byte first: 300 is written as 0x01 0x2C.
    FennickFileBuilder& Short(int16_t v) {
        bytes_ += static_cast<char>((v >> 8) & 0xFF);
        bytes_ += static_cast<char>(v & 0xFF);
        return *this;
    }
    // The shift runs 24, 16, 8, 0, so 1000 becomes 00 00 03 E8.
    FennickFileBuilder& Long(uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes_ += static_cast<char>((v >> shift) & 0xFF);
        return *this;
    }
    // The length takes one byte, so the text must not exceed 255 bytes. A zero byte inside the
    // text is counted and written like the others.
    FennickFileBuilder& Text(const std::string& text) {
        bytes_ += static_cast<char>(text.size());
        bytes_ += text;
        return *this;
    }
    FennickFileBuilder& LongText(const std::string& text) {
        Short(static_cast<int16_t>(text.size()));
        bytes_ += text;
        return *this;
    }
    FennickFileBuilder& Raw(const std::string& bytes) {
        bytes_ += bytes;
        return *this;
    }
    // A "binf" block of the version with the usual texts.
    FennickFileBuilder& Bug(int16_t version, const std::string& summary, const std::string& type = "Crash",
                            const std::string& description = "It crashed.\nTwice.",
                            const std::string& component = "Editor",
                            const std::string& dateFound = "2026-01-02") {
        Tag("binf").Short(version).Text(dateFound).Text(summary).Text("Ambrix").Text("6.0").Text(type);
        Text("Critical").Text("Always").LongText(description);
        // Later versions only add at the end: version 1 stops after the description, 2 adds the
        // steps, 3 adds the component as well.
        if (version >= 2) LongText("1. Open\n2. Crash");
        if (version >= 3) Text(component);
        return *this;
    }
    FennickFileBuilder& Computer() {
        Tag("cinf").Short(1);
        for (const char* t : {"Model T", "Brand B", "x86", "3 GHz", "SSD", "512 GB", "16 GB", "Linux", "6.1", "VGA"})
            Text(t);
        // The entry with a zero Short still gets its empty Text, which keeps the number of
        // elements fixed.
        Short(1).Short(1).Text("CD-X").Short(0).Text("").Short(1).Text("Modem M").Short(1).Text("Printer P");
        Text("Joystick").Short(0);
        return *this;
    }
    FennickFileBuilder& Person(const std::string& first, const std::string& last, int16_t mailKind,
                               const std::string& mail) {
        Tag("pinf").Short(1).Text(first).Text(last).Text("Acme").Text("1 Road");
        Short(1).Text("555-1").Short(2).Text("555-2").Short(mailKind).Text(mail);
        return *this;
    }
    FennickFileBuilder& Attachment(const std::string& name, const std::string& data, int16_t type = 0) {
        Tag("ainf").Text(name).Short(type).Short(0).Long(0x54455854).Long(0x74747874);
        // The real data size is written twice, and the data follows without padding.
        Long(0).Long(0xFFFFFFFFu).Long(static_cast<uint32_t>(data.size())).Long(static_cast<uint32_t>(data.size()));
        bytes_ += data;
        return *this;
    }
    FennickFileBuilder& End() { return Tag("****"); }
    // The reference lives as long as the builder, so a chain on a temporary must copy it or use it
    // within the same expression.
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

}  // namespace ax::testing
