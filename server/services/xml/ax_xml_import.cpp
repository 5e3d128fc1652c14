/*
 * Reads a project's XML data file with the Xerces SAX parser in two kinds of pass.
 * ValidateXmlDataFile checks the file against its document type, stops at the first error and
 * counts records. RunXmlImportPass builds one record at a time from the parser's events and stores
 * it or, when only validating, says what would happen. Both go through Parse with a handler
 * derived from CImportHandler, which gathers message lines and carries the wish to stop; Finish
 * must follow the parse, since it moves those lines to the caller's text. StartXmlImportLibrary
 * has to succeed before either pass.
 */
#include "server/services/xml/ax_xml_import.h"

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/AttributeList.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/values/ax_utils.h"
#include "model/custom_value.h"
#include "model/defect.h"
#include "model/display_settings.h"
#include "model/email_template.h"
#include "model/event.h"
#include "model/field_definition.h"
#include "model/field_display_name.h"
#include "model/field_item_name.h"
#include "model/group.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/record_value_check.h"
#include "model/reported_by.h"
#include "model/rule.h"
#include "model/rule_manager.h"
#include "model/scc_file.h"
#include "model/test_config.h"
#include "model/user.h"
#include "model/workflow.h"
#include "platform/common/windows_1252.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/services/xml/ax_xml_format.h"

XERCES_CPP_NAMESPACE_USE

namespace {

// 1048576 bytes for the text of one element. The characters handler drops what lies beyond without
// a message.
constexpr size_t kMaxElementText = 1 << 20;
// Entities may refer to other entities, so a few short declarations could otherwise expand into an
// enormous text.
constexpr XMLSize_t kEntityExpansionLimit = 1000;
constexpr int32_t kScrambleStrength = 16;
// The width of a list item's name in the tables.
constexpr int32_t kMaxListItemName = 255;

// The parser's text in the project's code page (Windows-1252). Characters
// up to 255 keep their number as their byte, as files of older exports
// wrote every byte, but for U+0080-U+009F, which are no characters of the
// code page: only the five bytes it leaves undefined are written so (and
// read back); the code page's own characters of 0x80-0x9F (the euro
// sign, curly quotes ...) become their bytes; with standIns (a file this
// system wrote, ax_xml_format.h) the stand-ins of control bytes the bytes
// they stand for; any other character is "?", and the first of them in
// unheld (when given and still 0).
std::string Narrow(const XMLCh* text, XMLSize_t length = static_cast<XMLSize_t>(-1), bool standIns = false,
                   char32_t* unheld = nullptr) {
    std::string out;
    if (text == nullptr) return out;
    // Two ends are needed. The default length is the largest number there is, so a terminated
    // string ends at its zero, while the parser's character data comes with a length and need not
    // be terminated.
    for (XMLSize_t i = 0; i < length && text[i] != 0; ++i) {
        const XMLCh c = text[i];
        // The same number in both sets: U+00E9 becomes byte 0xE9. U+0080 to U+009F are left out
        // here and go on to the code page look-up.
        if (c < 0x80 || (c >= 0xA0 && c < 256)) {
            out += static_cast<char>(c);
            continue;
        }
        if (standIns && c > kXmlControlStandIn && c < kXmlControlStandIn + 0x20 &&
            IsXmlControlByte(static_cast<unsigned char>(c - kXmlControlStandIn))) {
            out += static_cast<char>(c - kXmlControlStandIn);
            continue;
        }
        const int byte = ax::platform::Windows1252Byte(c);
        if (byte >= 0) {
            out += static_cast<char>(byte);
            continue;
        }
        out += '?';
        char32_t character = c;
        // A character beyond the basic plane is one "?", not two.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // The usual surrogate arithmetic: for D83D DE00, 0x3D << 10 is 0xF400, plus 0x200 is
            // 0xF600, plus 0x10000 is U+1F600. The second half is skipped so that it does not
            // become another question mark.
            character = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        // Kept at the first character found, also over several calls, because the parser may
        // deliver one element's text in pieces.
        if (unheld != nullptr && *unheld == 0) *unheld = character;
    }
    return out;
}

// Formats into 4096 bytes; a longer text is cut but still terminated. The attribute lets the
// compiler check the arguments against the format. A label token in a format needs doubled percent
// signs: "%%DFUS_L%%" comes out as %DFUS_L%, which ReplaceLabels later turns into the project's
// word.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
    std::vector<char> buffer(4096);
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    return buffer.data();
}

// Replaces the label tokens of a text: the lower-case forms ("%PRIO_LL%")
// first, then the project's labels as they stand.
void ReplaceLabels(CAXLookup& lookup, CAXString& text) {
    // For each code the lower-case token is derived from the normal one: %PRIO_L% is looked up,
    // say as "Priority", made lower case and put in place of %PRIO_LL%. A code whose lower-case
    // token does not occur in the text costs no look-up.
    static const char* const codes[] = {"TYPE", "PRIO", "SEVR", "PROD", "COMP", "REPR", "DISP", "FNDV",
                                        "STAT", "DFUS", "DFUP", "DFLS", "DFLP", "VERS"};
    for (const char* code : codes) {
        const std::string lower = std::string("%") + code + "_LL%";
        if (!text.Find(lower.c_str(), nullptr, false)) continue;
        CAXString label((std::string("%") + code + "_L%").c_str());
        lookup.ReplaceTerms(label);
        label.MakeLower();
        text.Replace(lower.c_str(), label.GetCString());
    }
    lookup.ReplaceTerms(text);
}

const char* Kind(bool customer) {
    return customer ? "Customer" : "User";
}

// Trims before it cuts, so leading blanks do not use up the width. A max of 0 means no cut.
CAXString Trimmed(const std::string& text, int32_t max) {
    CAXString out(text.c_str());
    out.Trim();
    if (max > 0) out.Truncate(max);
    return out;
}

// The error handling, the entity resolution and the early stop both passes share.
class CImportHandler : public HandlerBase {
public:
    // With errorsStop set, the first validation error ends the pass; without it errors are only
    // told and reading goes on. The request and the text are kept by reference and must outlive
    // the handler.
    CImportHandler(const AXXmlImportRequest& request, CAXString& text, bool errorsStop)
        : m_request(request), m_text(text), m_errorsStop(errorsStop) {}

    // Only the product's own document type resolves; any other entity is empty.
    InputSource* resolveEntity(const XMLCh* const, const XMLCh* const systemId) override {
        // The name is compared as a whole, and the file opened is the server's own copy at
        // dtdPath, wherever the data file claims its document type lies. The parser takes over the
        // returned source; the transcoded path is ours and is released once the source has copied
        // it.
        if (Narrow(systemId) == kXmlDataDtdName) {
            XMLCh* wide = XMLString::transcode(m_request.dtdPath.c_str());
            auto* source = new LocalFileInputSource(wide);
            XMLString::release(&wide);
            return source;
        }
        // An empty source makes the reference read as no text. The buffer is static and not
        // adopted, so it outlives the source and nothing tries to free it.
        static const XMLByte kNothing[] = {0};
        return new MemBufInputSource(kNothing, 0, "nothing", false);
    }
    void warning(const SAXParseException& e) override { Add("Warning in file ", e, false); }
    // An error before the first element can only concern the declarations, so it gets its own
    // wording without a position. Later errors go through Add, which gives line and column and
    // does the stopping itself, hence the early return.
    void error(const SAXParseException& e) override {
        m_reported = true;
        if (!m_elementSeen) {
            Say(Printf("File \"%s\" has an invalid XML or DOCTYPE declaration. Please see documentation.\r\n",
                       m_request.fileName.c_str()));
        } else {
            Add("Error in file ", e, true);
            return;
        }
        if (m_errorsStop) Stop(kImportReported);
    }
    void fatalError(const SAXParseException& e) override {
        Add("Fatal Error in file ", e, true);
        m_fatal = true;
        if (m_errorsStop) Stop(kImportReported);
    }

    // The parser gave up without reporting through the handler (it threw,
    // or it could not begin the document): said as a fatal error of the file.
    void FatalWithoutReport(const std::string& message) {
        Say(Printf("Fatal Error in file %s\r\n  Message: %s\r\n", m_request.fileName.c_str(),
                   message.substr(0, 1023).c_str()));
        m_fatal = true;
        if (m_errorsStop) Stop(kImportReported);
    }

    // The first code wins. A look-up that fails after the pass was told to stop cannot change the
    // reason that is handed back.
    void Stop(int32_t code) {
        if (m_stop < 0) m_stop = code;
    }
    bool Stopped() const { return m_stop >= 0; }
    int32_t StopCode() const { return m_stop; }
    bool Fatal() const { return m_fatal; }
    bool Reported() const { return m_reported; }

protected:
    void Add(const char* prefix, const SAXParseException& e, bool isError) {
        m_reported = true;
        const std::string system = Narrow(e.getSystemId());
        const bool inFile = system.empty() || system == m_request.localPath ||
                            (system.size() >= m_request.localPath.size() &&
                             system.compare(system.size() - m_request.localPath.size(), m_request.localPath.size(),
                                            m_request.localPath) == 0);
        std::string line = prefix;
        // Another file is one of the server's own (the document type): its name, not where it lies.
        line += inFile ? m_request.fileName : system.substr(system.find_last_of('/') + 1);
        line += ", line " + std::to_string(static_cast<unsigned long>(e.getLineNumber()));
        line += ", char " + std::to_string(static_cast<unsigned long>(e.getColumnNumber()));
        const std::string message = Narrow(e.getMessage());
        if (!message.empty()) line += "\r\n  Message: " + message.substr(0, 1023);
        line += "\r\n";
        Say(line);
        if (isError && m_errorsStop) Stop(kImportReported);
    }

public:
    // A line of the answer: listed while the lines so far take less than
    // kMostAnswerText bytes, else only counted.
    // always: the line is listed whatever came before (how the pass ended).
    void Say(const std::string& line, bool always = false) {
        // The check counts the new line too, so the listed text stays within the limit except for
        // lines that must always appear. After a long line was only counted, a shorter one may
        // still fit and be listed.
        if (always || m_said.size() + line.size() <= kMostAnswerText)
            m_said += line;
        else
            ++m_unsaid;
    }
    // The lines said, and a last one that counts those not listed, appended to the text.
    void Finish() {
        // Appends to whatever the caller's text holds. The lines and the count are then cleared,
        // so a second call adds nothing.
        m_text += m_said.c_str();
        if (m_unsaid > 0) m_text += Printf("%u more message(s) are not listed.\r\n", m_unsaid).c_str();
        m_said.clear();
        m_unsaid = 0;
    }

protected:
    const AXXmlImportRequest& m_request;
    CAXString& m_text;
    std::string m_said;
    uint32_t m_unsaid = 0;
    // True for the validation pass, false for the import pass.
    bool m_errorsStop;
    // Set by the derived handlers at their first start tag; error uses it to tell a fault in the
    // declarations from one in the content.
    bool m_elementSeen = false;
    bool m_fatal = false;
    // Tells Parse that a reason has already been given, so it does not add a general one.
    bool m_reported = false;
    // -1 while the pass may go on, otherwise the code given to Stop.
    int32_t m_stop = -1;
};

// The handler of the validation pass. It keeps nothing of the content: errors come from the
// parser, and this class counts the records and asks after each one whether the client wants to
// stop.
class CAmbrixValidationHandler : public CImportHandler {
public:
    CAmbrixValidationHandler(const AXXmlImportRequest& request, CAXString& text, AXXmlPassControl* control)
        : CImportHandler(request, text, true), m_control(control) {}
    void startElement(const XMLCh* const, AttributeList&) override {
        m_elementSeen = true;
        ++m_depth;
    }
    // The depth is lowered in the first test of the chain, so it goes down at each end tag
    // whatever the other tests say. With the root and one record open it is 2: that record is
    // counted and 1 is left.
    void endElement(const XMLCh* const) override {
        // A record is an element right below the root.
        if (m_depth-- != 2 || m_control == nullptr || Stopped()) return;
        ++m_control->records;
        if (m_control->stop && m_control->stop()) {
            m_control->stopped = true;
            Stop(kImportCancelled);
        }
    }

private:
    // May be null; then nothing is counted and nobody is asked about stopping.
    AXXmlPassControl* m_control;
    int m_depth = 0;
};

// Parses the file with the handler, stopping at the handler's request.
void Parse(CImportHandler& handler, const std::string& path) {
    SAXParser parser;
    SecurityManager security;
    // The parser keeps a pointer to this object, so it has to live through the whole parse.
    security.setEntityExpansionLimit(kEntityExpansionLimit);
    parser.setSecurityManager(&security);
    // Validates even when the file names no document type, in which case its elements are reported
    // as errors instead of passing unchecked.
    parser.setValidationScheme(SAXParser::Val_Always);
    // Names arrive as they are written in the file, which is what the handlers compare them with.
    parser.setDoNamespaces(false);
    parser.setExitOnFirstFatalError(true);
    // Without this the parser would itself open what the resolver leaves unresolved; now
    // resolveEntity alone decides what is read beside the file.
    parser.setDisableDefaultEntityResolution(true);
    parser.setDocumentHandler(&handler);
    parser.setErrorHandler(&handler);
    parser.setEntityResolver(&handler);
    // Ties the calls of a step-by-step scan together, which allows the loop below to leave between
    // two steps instead of parsing to the end.
    XMLPScanToken token;
    try {
        // A document that cannot even begin (an empty or unreadable file, a
        // broken declaration) has its reason from the parser already; the
        // token is of no use then, not even to reset.
        if (!parser.parseFirst(path.c_str(), token)) {
            if (!handler.Reported())
                handler.FatalWithoutReport("The file could not be read as an XML document.");
            return;
        }
        // The wish to stop is seen between steps only. One step can raise several events, an empty
        // element its start and its end, so the import handler's methods also look at Stopped
        // themselves.
        while (!handler.Stopped() && parser.parseNext(token)) {}
        // A scan left before the document's end closes what it had open.
        if (handler.Stopped()) parser.parseReset(token);
    } catch (const XMLException& e) {
        // The parser's two exception classes have no common base, so each needs its own handler.
        // Both end as a fatal error of the file.
        handler.FatalWithoutReport(Narrow(e.getMessage()));
    } catch (const SAXException& e) {
        handler.FatalWithoutReport(Narrow(e.getMessage()));
    }
}

// --------------------------------------------------------------------- the import pass

struct PersonEntry {
    // A person met by a validate-only pass, either as a record of its own or by name in a defect.
    // In the second case the login is empty and customer is false.
    std::string first, last, login;
    bool customer = false;
};

// The value lists by the handlers' index.
struct ListInfo {
    // The list's code in the cache, the defect field whose default replaces an unknown value (0
    // where there is none) and the word used in messages.
    int32_t code;
    int32_t defaultField;
    const char* word;
};
// The order is fixed, because the handlers pass bare positions to FindListValue: 0 type, 3
// priority, 4 severity, 5 product, 6 component, 7 reproduced, 8 disposition, 9 version. Positions
// 1 and 2 have no default field and are refused there. The words may be label tokens, which are
// replaced once the pass is over.
const ListInfo kLists[10] = {
    {AXFourCC("type"), 4, "%TYPE_LL%"},      {AXFourCC("reso"), 0, "close resolution"},
    {AXFourCC("fres"), 0, "fix resolution"}, {AXFourCC("prio"), 5, "%PRIO_LL%"},
    {AXFourCC("sevr"), 33, "%SEVR_LL%"},     {AXFourCC("prod"), 3, "%PROD_LL%"},
    {AXFourCC("comp"), 24, "%COMP_LL%"},     {AXFourCC("rpro"), 11, "%REPR_LL%"},
    {AXFourCC("usta"), 43, "%DISP_LL%"},     {AXFourCC("vrsn"), 12, "%FNDV_LL%"},
};

// The handler of the import pass. The element depth steers it: 1 is the root, 2 a record, and what
// lies deeper is a part of that record. StartRecord creates one of m_config, m_user and m_defect,
// child events go to whichever is set, and EndRecord stores or checks it and clears it. A reason
// in m_refusal makes the rest of the record be skipped and its line be written at its end.
class CAmbrixBaseHandler : public CImportHandler {
public:
    // Passes false for errorsStop, so a validation error is listed and the import goes on. The
    // caller's text is emptied here, before any message. The progress function is held by
    // reference and must live as long as the handler.
    CAmbrixBaseHandler(const AXXmlImportRequest& request, CAmbrixDbCache& cache, CAXLookup& lookup,
                       CAXImportStore* store, CAXString& text, const std::function<void(const char*)>& progress,
                       AXXmlPassControl* control)
        : CImportHandler(request, text, false), m_cache(cache), m_lookup(lookup), m_store(store),
          m_progress(progress), m_control(control) {
        m_text.Empty();
    }

    // The mark of a file this system wrote, before its first element.
    void processingInstruction(const XMLCh* const target, const XMLCh* const data) override {
        // A mark counts only before the root element, since the texts that follow are read
        // according to it.
        if (Stopped() || m_elementSeen || m_markSeen || Narrow(target) != kXmlExactTextsTarget) return;
        // Only the first mark counts; its words are read as attributes.
        m_markSeen = true;
        const std::map<std::string, std::string> words = MarkAttributes(Narrow(data));
        auto says = [&words](const char* name, const char* value) {
            const auto found = words.find(name);
            return found != words.end() && found->second == value;
        };
        // The two promises are judged apart, and each needs its exact value. With another value
        // for control-characters, U+E001 stays an ordinary character, which the code page cannot
        // hold and which therefore refuses its record.
        m_standIns = says("control-characters", "U+E000");
        m_exactLineEnds = says("line-ends", "exact");
    }

    // The name="value" (or name='value') pairs of a mark, each name's first;
    // empty when the text is not made of such pairs.
    static std::map<std::string, std::string> MarkAttributes(const std::string& text) {
        // Walks the text pair by pair: a="1" b='2' gives a as 1 and b as 2. A missing equals sign,
        // quote or blank between pairs returns an empty map, so a damaged mark promises nothing
        // rather than half of what it says.
        std::map<std::string, std::string> out;
        size_t at = 0;
        auto blank = [&text](size_t i) {
            return i < text.size() && std::strchr(" \t\r\n", text[i]) != nullptr;
        };
        while (true) {
            while (blank(at)) ++at;
            if (at >= text.size()) return out;
            const size_t nameStart = at;
            while (at < text.size() && !blank(at) && text[at] != '=') ++at;
            const std::string name = text.substr(nameStart, at - nameStart);
            while (blank(at)) ++at;
            if (name.empty() || at >= text.size() || text[at] != '=') return {};
            ++at;
            while (blank(at)) ++at;
            if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) return {};
            const char quote = text[at++];
            // The closing quote must be the kind that opened the value, so the other kind may
            // stand inside it.
            const size_t end = text.find(quote, at);
            if (end == std::string::npos) return {};
            // Emplace does not overwrite, which is how the first value of a repeated name is the
            // one that stays.
            out.emplace(name, text.substr(at, end - at));
            at = end + 1;
            if (at < text.size() && !blank(at)) return {};
        }
    }

    // The name goes onto the path before any of the early returns, because endElement takes one
    // off for each end tag; skipping that for an ignored element would shift the depth of
    // everything after it.
    void startElement(const XMLCh* const rawName, AttributeList& attributes) override {
        if (Stopped()) return;
        m_elementSeen = true;
        const std::string name = Narrow(rawName);
        m_path.push_back(name);
        // An element's text starts empty at its own tag. As the buffer is also cleared at each end
        // tag, a parent is left with just the text after its last child.
        m_buffer.clear();
        m_bufferUnheld = 0;
        const size_t depth = m_path.size();
        if (depth == 1) return;
        if (depth == 2) {
            StartRecord(name);
            return;
        }
        // The rest of a record refused for its text is not read.
        if (!m_refusal.empty() || RefusesAttributes(name, attributes)) return;
        // A missing attribute reads as an empty text, because Narrow returns that for null. Where
        // missing and empty must differ, the has check is used.
        auto attribute = [&](const char* key) {
            return Narrow(attributes.getValue(key), static_cast<XMLSize_t>(-1), m_standIns);
        };
        auto has = [&](const char* key) { return attributes.getValue(key) != nullptr; };
        // Without this a person element that lacks a name part would take it over from the person
        // read before.
        if (IsPerson(name)) {
            m_first.clear();
            m_last.clear();
        }
        if (m_config) {
            StartConfigChild(*m_config, name, attribute);
        } else if (m_user) {
            StartUserChild(name, attribute, has);
        } else if (m_defect) {
            StartDefectChild(name, attribute);
        }
    }

    // The parser may split one text over several calls, so the pieces are joined here. A piece
    // that crosses the limit is cut at it, and later ones are ignored.
    void characters(const XMLCh* const chars, const XMLSize_t length) override {
        if (Stopped() || m_buffer.size() >= kMaxElementText) return;
        m_buffer += Narrow(chars, length, m_standIns, &m_bufferUnheld);
        if (m_buffer.size() > kMaxElementText) m_buffer.resize(kMaxElementText);
    }

    void endElement(const XMLCh* const rawName) override {
        if (Stopped()) return;
        const std::string name = Narrow(rawName);
        // Taken before the path is shortened, so it is the depth of the element that ends: 2 for a
        // record.
        const size_t depth = m_path.size();
        // The text is moved out and the buffer cleared before anything is handled, so the parent
        // does not find its child's text in the buffer.
        const std::string text = m_buffer;
        const char32_t unheld = m_bufferUnheld;
        m_buffer.clear();
        m_bufferUnheld = 0;
        if (!m_path.empty()) m_path.pop_back();
        if (depth == 1) {
            EndRoot();
            return;
        }
        if (depth > 2) {
            // A text the project cannot hold refuses its record, unless the
            // import does not read it; a name's part counts as the person.
            const bool part = name == "last-name" || name == "first-name";
            // The path is already one shorter here, so its last entry is the element around a
            // first or last name. A bad character in a last name inside found-by is told as
            // found-by, and one inside created-by refuses nothing, because that element is not
            // read.
            const std::string& field = part && !m_path.empty() ? m_path.back() : name;
            if (unheld != 0 && kUnreadElements.count(field) == 0) Refuse(unheld, "\"" + field + "\"");
            if (!m_refusal.empty()) return;
        }
        // Name parts are only kept here; the end of the person element that encloses them comes
        // later and uses m_first and m_last.
        if (name == "last-name") {
            m_last = Trimmed(text, 32).GetCString();
            return;
        }
        if (name == "first-name") {
            m_first = Trimmed(text, 32).GetCString();
            return;
        }
        // Reached for a refused record as well, since the return above is for deeper elements.
        // EndRecord has to run so that the refusal gets its line and the counters move on.
        if (depth == 2) {
            EndRecord(name);
            return;
        }
        // The last argument says that the configuration stands alone, so its name element is read.
        // A user's own configuration passes false.
        if (m_config) {
            EndConfigChild(*m_config, name, text, true);
        } else if (m_user) {
            EndUserChild(name, text);
        } else if (m_defect) {
            EndDefectChild(name, text);
        }
    }

private:
    static bool IsPerson(const std::string& name) {
        // The elements that contain a first and a last name. An element missing from this set
        // would start with the previous person's name still in place.
        static const std::set<std::string> names = {"full-name",      "entered-by",       "found-by",
                                                    "notify-user",    "event-author",     "assigned-to-user",
                                                    "created-by",     "last-modified-by", "currently-assigned-to"};
        return names.count(name) != 0;
    }

    void Add(const std::string& line) { Say(line); }
    // The line of a record the file holds that is not imported (or, when
    // validating, would not be); the pass counts them for its answer.
    void NotImported(const std::string& line) {
        Add(line);
        ++m_notImported;
        // Written at each change, so the caller's figure is right even if the pass ends early or
        // throws.
        if (m_control != nullptr) m_control->notImported = m_notImported;
    }

    // The elements of the format that the import does not read.
    inline static const std::set<std::string> kUnreadElements = {"defect-status",
                                                                 "created-by",
                                                                 "date-created",
                                                                 "creation-method",
                                                                 "last-modified-by",
                                                                 "date-last-modified",
                                                                 "historical-event",
                                                                 "attachment",
                                                                 "currently-assigned-to",
                                                                 "last-logged-in",
                                                                 "defects-reported",
                                                                 "date-last-defect-reported",
                                                                 "history",
                                                                 "defects-currently-assigned",
                                                                 "defects-fixed",
                                                                 "defects-verified",
                                                                 "defects-closed",
                                                                 "defects-reopened",
                                                                 "time-spent-fixing-defects"};

    // The record at hand is not imported: a text of its field holds a
    // character the project's code page cannot hold (the first one says why).
    void Refuse(char32_t character, const std::string& field) {
        // The first reason is kept: the answer gives one line for a refused record, however many
        // faults it has.
        if (!m_refusal.empty()) return;
        char code[16];
        // At least four digits, as in U+0416, and more where needed, as in U+1F600; eight digits
        // with the prefix still fit the sixteen bytes.
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
        std::string where;
        if (m_defect && m_eventOpen)
            where = " of Event " + std::to_string(m_eventNumber);
        else if (m_defect && m_reportedBy)
            where = " of Reported By Record " + std::to_string(m_reportedByNumber);
        m_refusal = std::string("the character ") + code + " in " + field + where +
                    " cannot be stored in the project's character set (Windows-1252).";
    }

    // The record at hand is not imported: a value of its field cannot be
    // read as what the field holds (why says which and why).
    void RefuseValue(const std::string& why) {
        if (m_refusal.empty()) m_refusal = why;
    }

    // A standard date of the record: a text that names no day refuses the
    // record, naming the field; an empty one leaves the date as it is.
    void ReadDate(const std::string& text, int32_t field, const char* fallback, CNVBaseDateTime& date) {
        // Works on a trimmed copy, while the refusal quotes up to 40 bytes of the text as the file
        // has it. The event or reported-by number is put in front, because a defect can hold many
        // dates of the same name.
        CAXString kept(text.c_str());
        kept.Trim();
        if (kept.IsEmpty() || ReadDateText(kept.GetCString(), date)) return;
        std::string where;
        if (m_defect && m_eventOpen)
            where = "Event " + std::to_string(m_eventNumber) + ": ";
        else if (m_defect && m_reportedBy)
            where = "Reported By Record " + std::to_string(m_reportedByNumber) + ": ";
        RefuseValue(where + DateRefusal(&m_lookup, field, fallback, text.substr(0, 40)));
    }

    // Whether an attribute the import reads holds a character the project
    // cannot hold, which refuses the record.
    bool RefusesAttributes(const std::string& element, AttributeList& attributes) {
        if (kUnreadElements.count(element) != 0) return false;
        for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
            // Starts at 0 for each attribute, so the character told belongs to the attribute
            // named. The narrowed text itself is thrown away here; the handlers read it again.
            char32_t unheld = 0;
            Narrow(attributes.getValue(i), static_cast<XMLSize_t>(-1), m_standIns, &unheld);
            if (unheld == 0) continue;
            // The value of a custom field is told under that field's name, because the attribute's
            // own name is the same for all custom fields and would not help the reader find it.
            const std::string key = Narrow(attributes.getName(i));
            if (element == "custom-field-value" && key == "field-value")
                Refuse(unheld, "Custom Field \"" + Narrow(attributes.getValue("field-name")) + "\"");
            else
                Refuse(unheld, "\"" + key + "\" of \"" + element + "\"");
            return true;
        }
        return false;
    }

    // True, with the record's line, when the record at hand was refused.
    bool Refused(const std::string& record) {
        // Writes the line and clears the reason in one go, so EndRecord can use it as the
        // condition for saving: false means that nothing stands against the record.
        if (m_refusal.empty()) return false;
        NotImported(record + " in the XML file " + (m_request.validateOnly ? "will not be" : "was not") +
                    " imported: " + m_refusal + "\r\n");
        m_refusal.clear();
        return true;
    }

    // A multi-line text: as the file has it when this system wrote the file,
    // else with its line ends made CR LF.
    void MultiLine(CAXString& value) const {
        if (!m_exactLineEnds) value.NormalizeLineEnds();
    }

    // ------------------------------------------------------------ records

    void StartRecord(const std::string& name) {
        // A record refused part way may have left its parts open.
        m_refusal.clear();
        m_reportedBy.reset();
        m_event.reset();
        m_eventOpen = false;
        m_scc.reset();
        m_rule.reset();
        m_listAccepted = false;
        if (name == "test-config") {
            m_config = std::make_unique<CSystem>();
        } else if (name == "user" || name == "customer") {
            // Users and customers share one counter. It starts again at 1 with the first customer,
            // so messages count both kinds from 1 as long as the file lists its users before its
            // customers.
            const bool customer = name == "customer";
            if (customer && m_firstCustomer) {
                m_firstCustomer = false;
                m_userNumber = 1;
            }
            m_user = std::make_unique<CUser>();
            m_user->IsCustomer = customer ? 1 : 0;
            // Settings stay null unless the file has them, and CheckAndSaveUser then leaves the
            // user's own as they are.
            m_settings.reset();
            m_encrypted = false;
        } else if (name == "defect") {
            m_defect = std::make_unique<CDefect>();
            m_defect->ApplyNewDefectDefaults(&m_lookup, m_request.userId, false, &m_cache.GetWorkflow());
            // The file names every custom value the defect has (the export
            // leaves out empty ones): none comes from the project's defaults.
            m_defect->m_customValues.DeleteAll();
            // Who entered it is the person the file names, or nobody: never
            // the one who imports it.
            m_defect->m_enteredBy = -1;
            m_defect->m_addLocation = 7;
            // These three count within one defect; the defect's own number runs through the whole
            // file.
            m_eventNumber = m_reportedByNumber = m_notifyNumber = 1;
        } else {
            // An unknown element below the root ends the whole pass, not just this record. Stop
            // comes first, so the events that still arrive are ignored.
            Stop(kImportInvalidElement);
            Say(ImportErrorText(kImportInvalidElement));
        }
    }

    // For all three kinds the record is stored or checked first, then released, then reported as
    // progress. The counters go up for refused records too, so a number in a message is the
    // record's place in the file and not among those imported.
    void EndRecord(const std::string& name) {
        if (name == "test-config" && m_config) {
            if (!Refused(Printf("Test Config #%u", m_configNumber))) CheckAndSaveTestConfig(*m_config);
            m_config.reset();
            Progress(Printf("Processed Test Configuration #%u", m_configNumber));
            ++m_configNumber;
        } else if ((name == "user" || name == "customer") && m_user) {
            if (!Refused(Printf("%s #%u", Kind(m_user->IsCustomer != 0), m_userNumber)))
                CheckAndSaveUser(*m_user);
            // Read before the user is released, because the progress text below still needs it.
            const bool customer = m_user->IsCustomer != 0;
            m_user.reset();
            m_settings.reset();
            Progress(Printf("Processed %s #%u", Kind(customer), m_userNumber));
            ++m_userNumber;
        } else if (name == "defect" && m_defect) {
            // A defect of the mail and bug-reporter imports may have a blank
            // summary; every defect a project holds has a summary or a
            // reported-by record.
            CAXString summary = m_defect->m_summary;
            // A copy is trimmed for the test; the defect keeps its summary as the file has it. If
            // another reason stands already, the refusal below changes nothing.
            summary.Trim();
            if (summary.IsEmpty() && m_defect->GetReportedByCount() == 0)
                RefuseValue("its %SUMM_L% is blank and it has no Reported By Record.");
            if (!Refused(Printf("%%DFUS_L%% %u", m_defectNumber))) {
                // Called once, when the file's events have all been added to the defect.
                m_defect->UpdateWorkflowState(m_cache.GetWorkflow());
                CheckAndSaveDefect(*m_defect);
            }
            // Has to follow the save, which reads these lists, and has to precede the next defect,
            // which may use the same provisional ids again.
            ForgetNewOfRecord();
            m_defect.reset();
            m_event.reset();
            Progress(Printf("Processed %%DFUS_L%% #%u", m_defectNumber));
            ++m_defectNumber;
        }
    }

    // After each record: the progress text of every fifth, then the stop
    // the client may have asked for (while records remain).
    void Progress(const std::string& text) {
        // Refused records count as well, so the figure can reach the total. With a total of 12,
        // the tenth record sends its text with "(10 of 12 records)".
        ++m_progressCount;
        const uint32_t total = m_control != nullptr ? m_control->total : 0;
        if (m_control != nullptr) m_control->records = m_progressCount;
        if (m_progressCount % 5 == 0 && m_progress) {
            CAXString line(text.c_str());
            if (total > 0) line += Printf(" (%u of %u records)", m_progressCount, total).c_str();
            m_lookup.ReplaceTerms(line);
            m_progress(line.GetCString());
        }
        // After the last record a stop would change nothing, so none is taken and the pass ends as
        // complete. A total of 0 means that it is not known, and then the question is asked after
        // each record.
        if (m_control == nullptr || (total > 0 && m_progressCount >= total)) return;
        // The server's shutdown is looked at first; when it is set, the client is not asked and
        // the message names the shutdown as the cause.
        const bool server = m_control->serverStopping && m_control->serverStopping();
        if (!server && !(m_control->stop && m_control->stop())) return;
        m_control->stopped = true;
        m_control->stoppedByServer = server;
        // The flags in the control tell the caller why, and this code ends the parse. The closing
        // line is then said with always set, so it is listed even when the answer is already full.
        Stop(kImportCancelled);
        const std::string of = total > 0 ? Printf(" of %u", total) : std::string();
        const char* how = server ? "stopped" : "cancelled";
        const char* why = server ? " because the server is shutting down" : "";
        if (m_request.validateOnly)
            Say(Printf(
                    "The validation was %s after record %u%s%s: the records after it were not checked.\r\n",
                    how, m_progressCount, of.c_str(), why),
                true);
        else
            Say(Printf("The import was %s after record %u%s%s: the records after it were not imported.\r\n",
                       how, m_progressCount, of.c_str(), why),
                true);
    }

    void EndRoot() {
        // Only when validating: a real import reports the persons it adds as it stores them. A
        // pass that was stopped never gets here, so its additions are not listed.
        if (m_request.validateOnly) ReportAdditions();
    }

    // ------------------------------------------------------------ test configurations

    template <class Attribute>
    void StartConfigChild(CSystem& config, const std::string& name, Attribute attribute) {
        // The comparison is with "no", so a missing or unknown value counts as yes.
        if (name == "has-multiple-monitors") config.m_multipleMonitors = attribute("value") != "no" ? 1 : 0;
        if (name == "cdrom") config.m_cdRom.m_present = attribute("present") != "no" ? 1 : 0;
        if (name == "modem") config.m_modem.m_present = attribute("present") != "no" ? 1 : 0;
        if (name == "printer") config.m_printer.m_present = attribute("present") != "no" ? 1 : 0;
        if (name == "scanner") config.m_scanner.m_present = attribute("present") != "no" ? 1 : 0;
    }

    void EndConfigChild(CSystem& config, const std::string& name, const std::string& text, bool standAlone) {
        CAXString value(text.c_str());
        // Inside a user record the name is not read, and the user's own configuration keeps the
        // one it has.
        if (name == "name" && standAlone) config.m_name = Trimmed(text, 32);
        else if (name == "model") config.m_model = value;
        else if (name == "brand") config.m_brand = value;
        else if (name == "operating-system") config.m_os = value;
        else if (name == "os-version") config.m_osVersion = value;
        else if (name == "cpu-type") config.m_cpuType = value;
        else if (name == "processor-clock-speed-in-mhz") config.m_cpuSpeed = value;
        else if (name == "ram-in-mb") config.m_ram = value;
        else if (name == "rom-in-mb") config.m_rom = value;
        else if (name == "video-controller") config.m_videoController = value;
        else if (name == "hard-disk-type") config.m_hardDiskType = value;
        else if (name == "hard-disk-size-in-mb") config.m_hardDiskSize = value;
        else if (name == "cdrom") config.m_cdRom.m_text = value;
        else if (name == "modem") config.m_modem.m_text = value;
        else if (name == "printer") config.m_printer.m_text = value;
        else if (name == "scanner") config.m_scanner.m_text = value;
        else if (name == "other-hardware-and-software") {
            // The one field of a configuration that may run over several lines, hence the one
            // whose line ends are looked at.
            MultiLine(value);
            config.m_otherHardwareSoftware = value;
        }
    }

    // At a start tag the path already contains the element itself; at an end tag it has been taken
    // off. So this is true at the start of base-test-config but false at its end, which is why
    // EndUserChild also tests for that name.
    bool InConfigOfUser() const {
        for (const auto& p : m_path)
            if (p == "base-test-config") return true;
        return false;
    }

    // ------------------------------------------------------------ users

    template <class Attribute, class Has>
    void StartUserChild(const std::string& name, Attribute attribute, Has has) {
        CUser& user = *m_user;
        // Checked before the user's own elements, so that nothing inside the configuration is
        // taken for a field of the user.
        if (InConfigOfUser()) {
            if (user.GetTestConfig() != nullptr) StartConfigChild(*user.GetTestConfig(), name, attribute);
            return;
        }
        if (name == "password") {
            m_encrypted = attribute("encrypted") == "yes";
        } else if (name == "primary-telephone-number" || name == "secondary-telephone-number") {
            const int32_t kind = PhoneTypeFromXmlName(attribute("type").c_str());
            // The first letter tells primary from secondary, which are slots 0 and 1. An unknown
            // type word gives 0 and leaves the slot's type as it was; the number itself follows at
            // the end tag.
            if (kind != 0) user.SetPhoneType(name[0] == 'p' ? 0 : 1, kind);
        } else if (name == "email-address") {
            // Kept until the end tag, when the address is known. A word that is no type sets 0,
            // which also clears the kind of an earlier address.
            m_emailKind = EmailTypeFromXmlName(attribute("type").c_str());
        } else if (name == "beta-test-site") {
            user.BetaSite = attribute("value") != "no" ? 1 : 0;
        } else if (name == "global-user") {
            user.IsGlobal = attribute("value") != "no" ? 1 : 0;
        } else if (name == "display-settings") {
            m_settings = std::make_unique<CUserDisplaySettings>();
            CUserDisplaySettings& s = *m_settings;
            auto flag = [&](const char* key, uint8_t& target) {
                // A missing attribute leaves the default of a new settings object. A present one
                // is on for "true" and off for anything else.
                if (has(key)) target = attribute(key) == "true" ? 1 : 0;
            };
            flag("when-assigned-play-sound", s.playSound);
            flag("when-assigned-display-dialog", s.showDialog);
            flag("double-click-edits", s.doubleClickEdits);
            flag("include-assignment-in-status", s.statusWithAssignment);
            flag("grey-out-closed-defects", s.greyClosed);
            flag("warn-of-change-due-to-fld-relation", s.warnOnRelationshipChange);
            if (has("display-names-as")) s.nameOrder = attribute("display-names-as") == "first-last" ? 0 : 1;
            if (has("action-after-add-defect")) {
                const std::string v = attribute("action-after-add-defect");
                // 0 for setting the defaults, 2 for closing the window, and 1 for any other word.
                s.afterAddAction = v == "set-all-fields-to-defaults" ? 0 : (v == "close-window" ? 2 : 1);
            }
            if (has("records-per-page")) {
                const int value = std::atoi(attribute("records-per-page").c_str());
                // A text that is no number reads as 0 and is ignored, so the default number of
                // records stays.
                if (value > 0) s.m_recordsPerPage = static_cast<int16_t>(value);
            }
            if (has("scc-username")) s.m_sccUserName = attribute("scc-username").c_str();
            if (has("scc-project-name")) s.m_sccProjectName = attribute("scc-project-name").c_str();
            if (has("scc-db-path")) s.m_sccDbPath = attribute("scc-db-path").c_str();
            if (has("scc-password") && !attribute("scc-password").empty()) {
                if (attribute("scc-password-encrypted") == "yes") {
                    CAXString plain;
                    UnscrambleText(attribute("scc-password").c_str(), plain, kScrambleStrength);
                    s.m_sccPassword = plain;
                } else {
                    s.m_sccPassword = attribute("scc-password").c_str();
                }
            }
            if (has("timezone-option")) {
                const std::string v = attribute("timezone-option");
                // 1 for GMT, 2 for a fixed offset and 0 for any other word. The offset is read on
                // its own, whatever the option says.
                s.m_timeZoneOption = v == "use-gmt-timezone" ? 1 : (v == "use-timezone-offset" ? 2 : 0);
            }
            if (has("timezone-offset")) s.m_timeZoneOffset = std::atoi(attribute("timezone-offset").c_str());
        } else if (name == "notifyrulelist") {
            StartRuleList(attribute("notifyrulelisttype"), attribute("notifyrulelisttypeoption"));
        } else if (name == "notifyrule") {
            // In a list that was not accepted no rule is made. The later branches all test m_rule,
            // so the contents of such a rule are passed over without a message for each.
            if (m_listAccepted) {
                m_rule = std::make_unique<CNotifyRule>();
                m_rule->m_triggerType = m_listType;
                m_rule->m_triggerValue = m_listOption;
            }
        } else if (name == "onlynotifyifassigned" && m_rule) {
            m_rule->m_onlyIfAssigned = attribute("value") == "true" ? 1 : 0;
        } else if (name == "notifyofownchanges" && m_rule) {
            m_rule->m_notifyOnOwnChanges = attribute("value") == "true" ? 1 : 0;
        } else if (name == "notifyrulefilter" && m_rule) {
            // Decided by the attribute at the start tag, used with the text at the end tag. For a
            // rule marked as not filtered the filter is -1 and the element's text is ignored.
            m_ruleFiltered = attribute("notifyrulenotfiltered") != "true";
            if (!m_ruleFiltered) m_rule->m_filterId = -1;
        }
    }

    void StartRuleList(const std::string& typeText, const std::string& optionText) {
        // Cleared first, so each early return below leaves the list's rules out.
        m_listAccepted = false;
        m_listOption = 0;
        const CAXString type = Trimmed(typeText, 0);
        if (type.IsEmpty()) return;
        m_listType = type.ToInt();
        if (m_listType == 0) return;
        // Type 1 depends on a workflow state. The option names it, and the rules get the id of
        // that state; a name that is not found drops the whole list with one line. A blank option
        // is accepted and stays 0, as it does for the other types.
        if (m_listType == 1) {
            const CAXString option = Trimmed(optionText, 0);
            if (!option.IsEmpty()) {
                const CStateDefinitionList* states = m_cache.GetWorkflow().GetStates();
                const CStateDefinition* found = nullptr;
                for (int32_t i = 1; states != nullptr && i <= states->GetCount() && found == nullptr; ++i) {
                    const CStateDefinition* state = states->GetState(i);
                    if (state != nullptr && state->m_Name.Compare(option) == 0) found = state;
                }
                if (found == nullptr) {
                    Add(std::string("The state \"") + option.GetCString() +
                        "\" could not be found.  Rules associated with this state will not be imported.\r\n");
                    return;
                }
                m_listOption = found->GetRecordId();
            }
        }
        m_listAccepted = true;
    }

    void EndUserChild(const std::string& name, const std::string& text) {
        CUser& user = *m_user;
        if (InConfigOfUser() || name == "base-test-config") {
            if (name != "base-test-config" && user.GetTestConfig() != nullptr)
                EndConfigChild(*user.GetTestConfig(), name, text, false);
            return;
        }
        CAXString value(text.c_str());
        if (name == "full-name") {
            // Takes the parts that the first-name and last-name end tags left behind; they end
            // before this element does.
            user.FirstName = m_first.c_str();
            user.LastName = m_last.c_str();
        } else if (name == "login-name") {
            user.LoginName = Trimmed(text, 32);
        } else if (name == "password") {
            if (m_encrypted) {
                CAXString plain;
                UnscrambleText(text.c_str(), plain, kScrambleStrength);
                user.Password = plain;
            } else {
                if (value.GetLength() > 32) {
                    value.Truncate(32);
                    Add(Printf("The Password for the %s #%u in the XML file is too long and has been truncated to a "
                               "max length of %u.\r\n",
                               Kind(user.IsCustomer != 0), m_userNumber, 32u));
                }
                user.Password = value;
            }
        } else if (name == "user-group-name") {
            user.idUsrGroup = FindUserGroup(text, user.IsCustomer != 0);
        } else if (name == "primary-telephone-number") {
            user.SetPhoneNumber(0, value);
        } else if (name == "secondary-telephone-number") {
            user.SetPhoneNumber(1, value);
        } else if (name == "email-address") {
            // The list counts from 1. An address is created when the user has none, and otherwise
            // the first is filled, so a second address in the file would replace the first one.
            if (user.GetEmails().GetCount() == 0) user.GetEmails().Append(new CEmail());
            if (CEmail* email = user.GetEmails().GetAt(1)) {
                email->Address = value;
                if (m_emailKind != 0) email->TypeID = m_emailKind;
            }
        } else if (name == "company-name") {
            user.Company = value;
        } else if (name == "company-address") {
            MultiLine(value);
            user.Address = value;
        } else if (name == "notes") {
            MultiLine(value);
            user.Notes = value;
        } else if (name == "notifyrulename" && m_rule) {
            m_rule->m_name = Trimmed(text, 100);
        } else if (name == "notifyrulefilter" && m_rule && m_ruleFiltered) {
            // The filter is looked up for the owner's name, so the user's full name has to stand
            // before the rules in the file.
            m_rule->m_filterId = FindFilter(Trimmed(text, 32), user);
        } else if (name == "emailtemplate" && m_rule) {
            m_rule->m_emailTemplateId = FindEmailTemplate(Trimmed(text, 0));
        } else if (name == "notifyrule" && m_rule) {
            // The finished rule passes to the user's list, and releasing it leaves m_rule empty
            // until the next rule starts.
            user.GetNotifyRules().AddRule(m_rule.release());
        } else if (name == "notifyrulelist") {
            // Closes the list, so a rule outside any list would not take over this one's type and
            // option.
            m_listAccepted = false;
            m_listType = 0;
            m_listOption = 0;
        }
    }

    // ------------------------------------------------------------ defects

    template <class Attribute>
    void StartDefectChild(const std::string& name, Attribute attribute) {
        CDefect& defect = *m_defect;
        if (name == "custom-field-value") {
            // A custom value stands wholly in its attributes, so it is dealt with at the start tag
            // and has no branch at the end.
            const std::string field = attribute("field-name");
            const std::string value = attribute("field-value");
            if (field.empty() && value.empty()) return;
            // Values inside an event never go to the defect. If the event was dropped because its
            // name is unknown, its custom values are dropped with it.
            if (InEvent()) {
                if (m_event) AddEventCustomValue(*m_event, field, value);
            } else {
                AddDefectCustomValue(defect, field, value);
            }
        } else if (name == "reported-by-record") {
            m_reportedBy = std::make_unique<CReportedByRecord>();
        } else if (name == "computer-config" && m_reportedBy) {
            // Kind 1 is the user's own configuration. Anything else is 2, a named test
            // configuration, whose name is the element's text and is read at the end tag.
            m_reportedBy->m_configKind = attribute("type") == "users" ? 1 : 2;
        } else if (name == "scc-file") {
            m_scc = std::make_unique<SCCFileRecord>();
            // Revision and time come from attributes now, the file name from the text at the end.
            // A time that cannot be read leaves the record's date untouched.
            m_scc->m_version = attribute("revision-fixed").c_str();
            CNVDateTime stamp;
            if (stamp.ParseStamp(attribute("date-time-fixed").c_str(), true)) m_scc->m_date = stamp;
        } else if (name == "defect-event") {
            m_event = std::make_unique<CDefectEvent>();
            // Set beside m_event, because the event object can be dropped while its element is
            // still open.
            m_eventOpen = true;
        }
    }

    // Asks for the open element, not for the object: after an event was dropped, its notes and the
    // like must still be seen as the event's and not as the defect's.
    bool InEvent() const { return m_eventOpen; }

    void EndDefectChild(const std::string& name, const std::string& text) {
        CDefect& defect = *m_defect;
        CAXString value(text.c_str());
        const bool inReportedBy = m_reportedBy != nullptr;
        // Children of an event or of a reported-by record are sent on first, because the names
        // further down would otherwise be read as fields of the defect. The end tags of the two
        // containers themselves pass through and are handled below.
        if (InEvent() && name != "defect-event") {
            EndEventChild(name, text);
            return;
        }
        if (inReportedBy && name != "reported-by-record") {
            EndReportedByChild(name, text);
            return;
        }
        if (name == "defect-number") {
            if (!m_request.importNumbers) return;
            // Digits alone, from 1 to the highest number: "1e3" or a number
            // beyond it is none (never read in part or wrapped around).
            CAXString digits(text.c_str());
            digits.Trim();
            const std::string t = digits.GetCString() != nullptr ? digits.GetCString() : "";
            // Leading zeros do not count towards the ten digits: "0042" has its first other digit
            // at 2 and gives 42. Ten digits reach at most 9999999999, which 64 bits hold, so the
            // conversion cannot overflow and the range test below sees the true number. "000" has
            // no such digit and stays 0, which is told.
            const size_t first = t.find_first_not_of('0');
            int64_t number = 0;
            if (!t.empty() && t.find_first_not_of("0123456789") == std::string::npos &&
                first != std::string::npos && t.size() - first <= 10)
                number = std::stoll(t.substr(first));
            if (number < 1 || number > kHighestDefectNumber)
                Add(Printf("%%DFUS_L%% %u in the XML file has either a %%DFUS_L%% Number equal to zero or the string "
                           "representing the number could not be converted successfully to a number.  The database "
                           "will assign a %%DFLS_L%% number.\r\n",
                           m_defectNumber));
            else
                defect.m_number = static_cast<int32_t>(number);
        } else if (name == "summary") {
            value.Truncate(255);
            defect.m_summary = value;
        } else if (name == "date-entered") {
            ReadDate(text, 27, "Date Entered", defect.m_dateEntered);
        } else if (name == "entered-by") {
            // With a blank name the value of -1 set by StartRecord stays, so the defect is not put
            // down to the importing user.
            if (m_first.empty() && m_last.empty())
                Add(Printf("Entered By User for %%DFUS_L%% %u in the XML file is blank.\r\n", m_defectNumber));
            else
                defect.m_enteredBy = FindOrAddUser(m_first, m_last);
        } else if (name == "type") {
            // FindListValue gives the id of the item, a provisional id for one that is still to be
            // made, or the fallback. The number is the position in kLists.
            defect.SetType(FindListValue(0, text));
        } else if (name == "product") {
            defect.SetProduct(FindListValue(5, text));
        } else if (name == "disposition") {
            defect.SetDisposition(FindListValue(8, text));
        } else if (name == "priority") {
            defect.SetPriority(FindListValue(3, text));
        } else if (name == "component") {
            defect.SetComponent(FindListValue(6, text));
        } else if (name == "severity") {
            defect.SetSeverity(FindListValue(4, text));
        } else if (name == "reference") {
            defect.m_reference = value;
        } else if (name == "workaround") {
            MultiLine(value);
            defect.SetWorkaround(value);
        } else if (name == "reported-by-record" && m_reportedBy) {
            // The defect takes the record over. With m_reportedBy empty again, the elements that
            // follow are read as the defect's own.
            defect.AddReportedBy(m_reportedBy.release(), true);
            ++m_reportedByNumber;
        } else if (name == "notify-user") {
            if (m_first.empty() && m_last.empty()) {
                Add(Printf("On Notify User %u, on %%DFUS_L%% %u, the Notify User is blank.\r\n", m_notifyNumber,
                           m_defectNumber));
            } else {
                const int32_t id = FindOrAddUser(m_first, m_last);
                // 0 is returned for a person who is not in the project when only validating, or
                // when the look-up failed; such an id is not put into the list.
                if (id != 0) defect.m_notifyList.AppendValue(id);
            }
            ++m_notifyNumber;
        } else if (name == "scc-file" && m_scc) {
            // An entry without a file name is dropped. The reset below then frees it, and does
            // nothing when the defect has already taken it.
            if (!value.IsEmpty()) {
                m_scc->m_fileName = value;
                defect.AddSCCFile(m_scc.release());
            }
            m_scc.reset();
        } else if (name == "defect-event") {
            if (m_event && m_event->m_definitionId <= 0) {
                // No event of the workflow: nothing a defect could hold.
                Add(Printf(
                    "On Event %u in %%DFUS_L%% %u, the event has no event name.  This event will not be "
                    "added to the defect.\r\n",
                    m_eventNumber, m_defectNumber));
                m_event.reset();
            }
            // Too many events refuse the whole defect instead of storing it with some of them
            // missing.
            if (m_event && defect.GetEventCount() >= kMostEventsOfADefect) {
                RefuseValue(TooManyEventsText());
                m_event.reset();
            }
            if (m_event) {
                try {
                    // Ownership passes only on success: the pointer is released after the call, so
                    // an event that was refused or that threw is still ours and is freed in the
                    // handler. The throw sends a plain refusal down the same path as an exception.
                    if (!defect.AddEvent(m_event.get(), true, &m_cache.GetWorkflow())) throw 0;
                    m_event.release();
                } catch (...) {
                    Add(Printf("On Event %u in %%DFUS_L%% %u, an exception occurred attempting to add the event.  "
                               "This event will not be added to the defect.\r\n",
                               m_eventNumber, m_defectNumber));
                    m_event.reset();
                }
            }
            // Done for dropped events too. The element is over, and the number counts the events
            // in the file, not those that were added.
            m_eventOpen = false;
            ++m_eventNumber;
        }
    }

    void EndReportedByChild(const std::string& name, const std::string& text) {
        CReportedByRecord& record = *m_reportedBy;
        CAXString value(text.c_str());
        if (name == "found-by") {
            if (m_first.empty() && m_last.empty())
                Add(Printf("On Reported By Record %u on %%DFUS_L%% %u in the XML file, the Found By User is blank.\r\n",
                           m_reportedByNumber, m_defectNumber));
            else
                record.m_foundBy = FindOrAddUser(m_first, m_last);
        } else if (name == "date-found") {
            ReadDate(text, 8, "Date Found", record.m_dateFound);
        } else if (name == "version-found") {
            record.m_versionFound = value;
            // The record keeps the version as text, so the result is not needed. The call is made
            // for its effect: it adds a missing version to the list, or reports the addition or
            // the default used.
            FindListValue(9, text);
        } else if (name == "description") {
            MultiLine(value);
            record.m_description = value;
        } else if (name == "steps-to-reproduce") {
            MultiLine(value);
            record.m_steps = value;
        } else if (name == "other-hardware-and-software") {
            MultiLine(value);
            record.m_otherHwSw = value;
        } else if (name == "reproduced") {
            record.m_reproducedId = FindListValue(7, text);
        } else if (name == "computer-config" && record.m_configKind == 2) {
            // Only for a named test configuration; for the user's own the text is ignored.
            record.m_configId = FindOrAddTestConfig(Trimmed(text, 32));
        }
    }

    void EndEventChild(const std::string& name, const std::string& text) {
        // The event was dropped earlier, so the rest of its children have nowhere to go.
        if (!m_event) return;
        CDefectEvent& event = *m_event;
        CAXString value(text.c_str());
        // The name has to come first in the element: the date, the hours and the custom values
        // below depend on the definition it finds. Deleted definitions are passed over.
        if (name == "event-name") {
            const CEventDefinitionList* events = m_cache.GetWorkflow().GetEvents();
            const CEventDefinition* found = nullptr;
            for (int32_t i = 1; events != nullptr && i <= events->GetCount() && found == nullptr; ++i) {
                const CEventDefinition* definition = events->GetEvent(i);
                if (definition != nullptr && !definition->IsDeleted() && definition->m_Name.Compare(value) == 0)
                    found = definition;
            }
            if (found == nullptr) {
                Add(Printf("On Event %u in %%DFUS_L%% %u, the event name %s has no matching event is this database.  "
                           "This event will not be added to the defect.\r\n",
                           m_eventNumber, m_defectNumber, text.c_str()));
                m_event.reset();
                return;
            }
            event.m_definitionId = found->GetRecordId();
            // The definition's defaults come first and what the file says is read over them. The
            // custom values are emptied again, so the event has only those the file names.
            event.ApplyEventDefaults(&m_lookup, m_request.userId, found);
            event.m_customValues.DeleteAll();
        } else if (name == "event-date") {
            // The field number given for the refusal packs the event definition into the upper 16
            // bits and the part into the lower: for definition 5 it is 327680 plus the number of
            // the date part.
            ReadDate(text, (event.m_definitionId << 16) | CEventDefinition::kPartDate, "Date", event.m_date);
        } else if (name == "event-author") {
            if (m_first.empty() && m_last.empty()) {
                event.m_byUser = -2;
                Add(Printf("On Event %u in %%DFUS_L%% %u, the Event Author Name is blank.  The System User will be "
                           "used instead.\r\n",
                           m_eventNumber, m_defectNumber));
            } else {
                event.m_byUser = FindOrAddUser(m_first, m_last);
            }
        } else if (name == "notes") {
            MultiLine(value);
            event.m_notes = value;
        } else if (name == "release-notes-version") {
            MultiLine(value);
            event.m_releaseText = value;
        } else if (name == "time-spent") {
            // The limit for a quoted text is 40 bytes here as in ReadDate. A text that is no
            // number of hours refuses the whole defect, not just its event.
            double hours = -1.0;
            // "-1" is no hours where this system wrote the file (its mark
            // says so); elsewhere it is no number of hours, as in a text import.
            if (ReadHoursText(value, hours, m_markSeen))
                event.m_timeSpent = hours;
            else
                RefuseValue("Event " + std::to_string(m_eventNumber) + ": " +
                            HoursRefusal(&m_lookup, event.m_definitionId, text.substr(0, 40)));
        } else if (name == "state-name") {
            const CStateDefinitionList* states = m_cache.GetWorkflow().GetStates();
            const CStateDefinition* found = nullptr;
            for (int32_t i = 1; states != nullptr && i <= states->GetCount() && found == nullptr; ++i) {
                const CStateDefinition* state = states->GetState(i);
                if (state != nullptr && !state->IsDeleted() && state->m_Name.Compare(value) == 0) found = state;
            }
            // An unknown state drops the event but not the defect, and the children that follow
            // are ignored.
            if (found == nullptr) {
                Add(Printf("On Event %u in %%DFUS_L%% %u, the state with name %s has no matching state is this "
                           "database.  This event will not be added to the defect.\r\n",
                           m_eventNumber, m_defectNumber, text.c_str()));
                m_event.reset();
                return;
            }
            event.m_resultState = found->GetRecordId();
        } else if (name == "assigned-to-user") {
            if (m_first.empty() && m_last.empty())
                Add(Printf("On Event %u in %%DFUS_L%% %u, the Assigned To User %s %s is not defined in this "
                           "database.\r\n",
                           m_eventNumber, m_defectNumber, "<Unknown User>", " "));
            else
                event.m_assignees.AppendValue(FindOrAddUser(m_first, m_last));
        }
    }

    // ------------------------------------------------------------ services

    // Runs a cache look-up; its failure to take its lock ends the import.
    void Require(bool ok) {
        // Nothing is thrown, so the caller's code runs on after a failed look-up. Callers test
        // Stopped before they take an id of 0 to mean that there is no such record.
        if (!ok) {
            Say(ImportErrorText(kImportGeneralError));
            Stop(kImportGeneralError);
        }
    }

    int32_t FindOrAddUser(const std::string& first, const std::string& last) {
        int32_t id = 0;
        // The project's own users come first; only a person it lacks goes further.
        Require(m_cache.AttemptToFindUserIdByNameOrEmail(CAXString(first.c_str()), CAXString(last.c_str()), nullptr,
                                                         id));
        if (id != 0 || Stopped()) return id;
        if (m_request.validateOnly) {
            bool known = false;
            // Each missing person is announced once in the pass. The list is shared with
            // CheckAndSaveUser, so a person whose user record was accepted earlier in the file is
            // known and not announced.
            for (const auto& p : m_persons) known = known || (p.first == first && p.last == last);
            if (!known) {
                m_persons.push_back({first, last, std::string(), false});
                Add(Printf("User \"%s, %s\" will be added to the database.\r\n", last.c_str(), first.c_str()));
            }
            return 0;
        }
        // Made with the defect, when it is stored; one person as the
        // project's users match them (case ignored).
        for (const NewPerson& person : m_newPeople)
            if (CompareTextNoCase(person.first.c_str(), first.c_str()) == 0 &&
                CompareTextNoCase(person.last.c_str(), last.c_str()) == 0)
                return person.id;
        // The same unknown person as finder and as author in one defect gives one entry with one
        // provisional id, which SaveWithNew replaces by the stored id.
        m_newPeople.push_back({first, last, NextProvisionalId()});
        return m_newPeople.back().id;
    }

    std::string SaveText(int32_t code) {
        // These codes have a wording for imports; for the others the store is asked. Code 13 is
        // also what CheckAndSaveUser uses for a global user when there is no store.
        switch (code) {
            case 5: return "The specified login name is already in use by another user or customer.";
            case 6: return "The specified name is already in use by another item.";
            case 7: return "The Name field is a required field.";
            case 11: return "A user or customer already exists with the same first and last name.";
            case 13: return "Saving data to the Directory Server failed.";
            case 14: return "The specified username is already in use by another user or customer in the directory server.\r\n";
            default: return m_store != nullptr ? m_store->SaveErrorText(code) : "General server error.";
        }
    }

    int32_t FindListValue(int32_t index, const std::string& text) {
        // The two resolution lists have no element that a defect could fill, so asking for them
        // means that the handler itself is at fault, and the pass ends.
        if (index == 1 || index == 2) {
            Stop(kImportGeneralError);
            return 0;
        }
        // Cut before the comparison: a longer name then finds the item that an earlier cut name
        // made. Versions are held to 32, the other lists to 255.
        const CAXString name = Trimmed(text, index == 9 ? 32 : 255);
        if (name.IsEmpty()) return 0;
        const ListInfo& list = kLists[index];
        const std::unordered_map<std::string, int32_t>* names = ListNames(list.code);
        // Null means that no read lock could be had; ListNames has already given the message and
        // stopped the pass.
        if (names == nullptr) return 0;
        if (const auto found = names->find(name.GetCString()); found != names->end()) return found->second;
        if (m_request.addMissingItems) {
            if (m_request.validateOnly) {
                auto& added = m_newItems[index];
                // The order of the two tests matters. A name already gathered is passed over
                // before MayAddItem is asked, so a repeated name uses up no allowance and cannot
                // refuse a record.
                if (std::find(added.begin(), added.end(), name.GetCString()) == added.end() && MayAddItem())
                    added.push_back(name.GetCString());
                return 0;
            }
            return NewValue(list.code, 0, name);
        }
        CFieldItemNameList* items = nullptr;
        // From here on the value is unknown and may not be added, so the defect field's own
        // default stands in for it, or 0 where the field has none.
        const CAXFieldDefinition* definition =
            m_cache.GetFieldDefinitions().FindPacked(kRecordKindDefect, list.defaultField);
        if (definition == nullptr) {
            Stop(kImportGeneralError);
            Say(ImportErrorText(kImportGeneralError));
            return 0;
        }
        const int32_t fallback = definition->m_DefaultVal > 0 ? definition->m_DefaultVal : 0;
        CAXString fallbackName = "<not set>";
        if (fallback != 0) {
            // The lock is needed only to name the default in the message. If it cannot be had, the
            // message says that it is not set, while the default id is still the one returned.
            CNVDbCacheLock read(&m_cache);
            if (read.ObtainReadLock() && m_cache.GetFieldItemList(items, list.code) != nullptr &&
                items != nullptr)
                if (const auto* item = dynamic_cast<const CFieldItemName*>(items->FindById(fallback)))
                    fallbackName = item->m_Descriptor;
        }
        // Built with the label tokens still in it: for an unknown "Urgent" in the third defect the
        // line reads, after ReplaceLabels, that defect 3 will use the priority of "Low" instead of
        // "Urgent".
        std::string line = Printf("%%DFUS_L%% %u in the XML file will use the ", m_defectNumber);
        line += std::string(list.word) + " of \"" + fallbackName.GetCString() + "\" instead of \"" + name.GetCString() +
                "\"";
        if (index == 7) line += " for Reported By Record " + std::to_string(m_reportedByNumber);
        line += ".\r\n";
        Add(line);
        return fallback;
    }

    // The names of a pick list (each to the id of its first item not
    // deleted), read from the cache once in the pass; the pass's own
    // additions join them as they are stored. None (the pass stopped) when
    // no read lock could be had.
    const std::unordered_map<std::string, int32_t>* ListNames(int32_t listCode) {
        if (const auto known = m_listNames.find(listCode); known != m_listNames.end()) return &known->second;
        std::unordered_map<std::string, int32_t> names;
        {
            // The inner block ends the read lock before the names are put into the pass's own map.
            CNVDbCacheLock read(&m_cache);
            if (!read.ObtainReadLock()) {
                Say("Unable to get a read lock from database cache.");
                Say(ImportErrorText(kImportReadLockError));
                Stop(kImportReadLockError);
                return nullptr;
            }
            CFieldItemNameList* items = nullptr;
            m_cache.GetFieldItemList(items, listCode);
            // Lists count from 1. Emplace keeps the first id for a name that occurs twice.
            for (int32_t i = 1; items != nullptr && i <= items->GetCount(); ++i) {
                const auto* item = dynamic_cast<const CFieldItemName*>(items->GetItem(i));
                if (item != nullptr && !item->IsDeleted())
                    names.emplace(item->m_Descriptor.GetCString(), item->GetRecordId());
            }
        }
        // The address stays good when further lists are added, since a std::map does not move its
        // entries.
        return &m_listNames.emplace(listCode, std::move(names)).first->second;
    }

    // Whether the import may add one more list value or pop-up item than
    // it has (or, validating, would have); otherwise the record is refused.
    bool MayAddItem() {
        // An import counts what is already stored plus what the defect at hand still brings. A
        // validation stores nothing, so it adds up the names it has gathered in both collections.
        size_t would = m_itemsAdded + m_newValues.size();
        if (m_request.validateOnly) {
            would = 0;
            for (const auto& names : m_newItems) would += names.size();
            for (const auto& [field, items] : m_newCustomItems) would += items.size();
        }
        if (would < kMostNewItemsOfAnImport) return true;
        RefuseValue(
            Printf("it would add more than the %u new list values and custom pop-up items one import may "
                   "add.",
                   kMostNewItemsOfAnImport));
        return false;
    }

    // Gives the current number and then lowers it: the first new thing of a defect gets
    // kFirstProvisionalImportId, the next one less. Values, persons and configurations draw from
    // the same row, so an id is unique within the defect.
    int32_t NextProvisionalId() { return m_nextProvisional--; }

    // A value of a pick list (listCode) or a custom pop-up item (fieldKey)
    // that the defect at hand brings: its provisional id, 0 (the record
    // refused) past the import's limit.
    int32_t NewValue(int32_t listCode, int32_t fieldKey, const CAXString& name) {
        // The two numbers stand first, so a slash in the name cannot make two keys alike. Item
        // "Red" of custom field 12 gives "0/12/Red".
        const std::string key =
            std::to_string(listCode) + "/" + std::to_string(fieldKey) + "/" + name.GetCString();
        if (const auto known = m_newValueIds.find(key); known != m_newValueIds.end()) return known->second;
        if (!MayAddItem()) return 0;
        const int32_t id = NextProvisionalId();
        // The vector keeps what SaveWithNew will store, the map finds it again by key; both must
        // be filled together.
        m_newValues.push_back({listCode, fieldKey, name, id});
        m_newValueIds.emplace(key, id);
        return id;
    }

    // The record at hand is over: what it brought and was not stored goes.
    void ForgetNewOfRecord() {
        m_newValues.clear();
        m_newValueIds.clear();
        m_newPeople.clear();
        m_newConfigs.clear();
        m_newValueFields.clear();
        // The ids can start again, because those of the last defect were either replaced by stored
        // ids or dropped with it.
        m_nextProvisional = kFirstProvisionalImportId;
    }

    // A custom field as the pass reads it: a copy of its definition, taken
    // under the cache's read lock once in the pass, and the names of its
    // items (each to the id of its first item not deleted), which the pass's
    // own additions join as they are stored.
    struct CustomField {
        std::unique_ptr<CAXFieldDefinition> definition;
        std::unordered_map<std::string, int32_t> items;
    };

    // The custom field of that long name among the defect's fields (owner 0)
    // or an event definition's; none when there is none (or the pass stopped).
    CustomField* FindCustomField(const CAXString& name, int32_t owner) {
        const auto key = std::make_pair(owner, std::string(name.GetCString()));
        // A hit may hold a null pointer: a field that was looked for and not found is remembered
        // as well, so a name repeated in thousands of defects is searched once. A failed lock is
        // not remembered, as it ends the pass.
        if (const auto known = m_customFields.find(key); known != m_customFields.end())
            return known->second.get();
        CNVDbCacheLock read(&m_cache);
        if (!read.ObtainReadLock()) {
            Say(ImportErrorText(kImportReadLockError));
            Stop(kImportReadLockError);
            return nullptr;
        }
        std::unique_ptr<CustomField> found;
        CAXFieldDefinitionList& definitions = m_cache.GetFieldDefinitions();
        for (int32_t i = 1; i <= definitions.GetCount() && !found; ++i) {
            const CAXFieldDefinition* d = definitions.GetDefinition(i);
            if (d != nullptr && !d->IsDeleted() && d->m_EntityType == kRecordKindDefect &&
                d->m_EntityRID == owner && d->IsCustomField() && d->m_LongName.Compare(name) == 0) {
                found = std::make_unique<CustomField>();
                found->definition = std::make_unique<CAXFieldDefinition>();
                // Copied, with its item list, so that the pass can go on reading it after the lock
                // is given back and others may change the cache.
                found->definition->CopyFrom(*d);
                const CFieldItemNameList* list = found->definition->m_valueList;
                for (int32_t v = 1; list != nullptr && v <= list->GetCount(); ++v) {
                    const auto* item = dynamic_cast<const CFieldItemName*>(list->GetItem(v));
                    if (item != nullptr && !item->IsDeleted())
                        found->items.emplace(item->m_Descriptor.GetCString(), item->GetRecordId());
                }
            }
        }
        return m_customFields.emplace(key, std::move(found)).first->second.get();
    }

    // The custom value of a field for a text, or false (with its message) when none is made.
    bool MakeCustomValue(CustomField& custom, const CAXString& text, const char* eventName,
                         CAXString& stored) {
        const CAXFieldDefinition& field = *custom.definition;
        // An empty value stays empty, whatever the field's kind and default.
        if (text.IsEmpty()) return false;
        // The field's kind decides how the text is read: 1 is a pop-up, 2 and 5 are texts, 3 a
        // check box, 4 a date. True means that stored holds a value to be attached; false that
        // there is none, with a refusal where the text was wrong.
        switch (field.m_FieldType) {
            case 1: {
                // The item's name as its list keeps it: one cut to the list's
                // width finds the item an earlier import added for it.
                CAXString itemName = text;
                itemName.Truncate(kMaxListItemName);
                if (const auto found = custom.items.find(itemName.GetCString());
                    found != custom.items.end()) {
                    stored.SetInt(found->second);
                    return true;
                }
                if (m_request.addMissingItems) {
                    if (m_request.validateOnly) {
                        const std::string key = std::string(field.m_LongName.GetCString());
                        auto& items = m_newCustomItems[key];
                        if (std::find(items.begin(), items.end(), itemName.GetCString()) == items.end() &&
                            MayAddItem())
                            items.push_back(itemName.GetCString());
                        return false;
                    }
                    // Made with the defect, when it is stored.
                    const int32_t id = NewValue(0, field.m_EntityRID * 65536 + field.m_FieldID, itemName);
                    if (id == 0) return false;
                    // Notes that this field's value is still a provisional id; the set goes along
                    // with the defect to the store.
                    m_newValueFields.insert(field.GetRecordId());
                    stored.SetInt(id);
                    return true;
                }
                // Not found and not to be added: the field's default is used and named in the
                // answer. Without a default the value becomes 0 and is still attached.
                const int32_t fallback = field.m_DefaultVal > 0 ? field.m_DefaultVal : 0;
                CAXString fallbackName = "<not set>";
                if (fallback != 0 && field.m_valueList != nullptr)
                    if (const auto* item = dynamic_cast<const CFieldItemName*>(field.m_valueList->FindById(fallback)))
                        fallbackName = item->m_Descriptor;
                Add(Printf("%%DFUS_L%% %u in the XML file will use a default of \"%s\" for Custom Field \"%s\" instead "
                           "of \"%s\".\r\n",
                           m_defectNumber, fallbackName.GetCString(), field.m_LongName.GetCString(), text.GetCString()));
                stored.SetInt(fallback);
                return true;
            }
            case 2:
            case 5:
                stored = text;
                // A text that is too long is cut to the field's width without a message.
                stored.Truncate(field.TextLimit());
                return true;
            case 3:
                if (ReadCheckBoxText(text, stored)) return true;
                // Refuses the whole defect and quotes at most 40 bytes of the text. The event's
                // number is added when the field belongs to one.
                RefuseValue(
                    "Custom Field \"" + std::string(field.m_LongName.GetCString()) + "\"" +
                    (eventName != nullptr ? std::string(" of Event ") + std::to_string(m_eventNumber)
                                          : std::string()) +
                    ": " +
                    field.ValueRefusalText(CAXString(std::string(text.GetCString()).substr(0, 40).c_str()),
                                           FieldValueFault::kNotACheckBox));
                return false;
            case 4: {
                // The day, and a time of day after it when there is one
                // (H:MM or H:MM:SS on 24 hours); what is no such date and
                // time refuses the defect, naming the field.
                CNVDateTime date;
                int h = 0, m = 0, s = 0;
                bool ok = ReadDateText(text.GetCString(), date);
                if (ok) {
                    // ReadDateText has taken the day; the time is what follows the first blank,
                    // trimmed at both ends. With no blank, or with only blanks after the day,
                    // there is no time and it stays at midnight.
                    const char* blank = std::strchr(text.GetCString(), ' ');
                    std::string time = blank != nullptr ? blank + 1 : "";
                    time.erase(0, time.find_first_not_of(" \t"));
                    time.erase(time.find_last_not_of(" \t\r\n") + 1);
                    // The %n stores how much was read, and comparing it with the length rejects
                    // trailing text. "9:05" fails the three-part form, the seconds are set back to
                    // 0, and the two-part form gives 9 and 5 with 4 of 4 characters used; "9:05x"
                    // uses 4 of 5 and is refused. The first character must be a digit, because %2d
                    // alone would accept a sign.
                    int used = 0;
                    if (!time.empty())
                        ok = (std::sscanf(time.c_str(), "%2d:%2d:%2d%n", &h, &m, &s, &used) == 3 ||
                              (s = 0, std::sscanf(time.c_str(), "%2d:%2d%n", &h, &m, &used) == 2)) &&
                             used == static_cast<int>(time.size()) && time[0] >= '0' && time[0] <= '9' &&
                             h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 60;
                }
                if (!ok) {
                    RefuseValue("Custom Field \"" + std::string(field.m_LongName.GetCString()) + "\"" +
                                (eventName != nullptr
                                     ? std::string(" of Event ") + std::to_string(m_eventNumber)
                                     : std::string()) +
                                ": " +
                                field.ValueRefusalText(
                                    CAXString(std::string(text.GetCString()).substr(0, 40).c_str()),
                                    FieldValueFault::kNotADate));
                    return false;
                }
                // Only a field with this option keeps the time. For the others a wrong time still
                // refuses the defect, but a right one is dropped.
                if (field.m_FieldOpts == 3)
                    date.Set(static_cast<int16_t>(date.GetYear()), static_cast<int16_t>(date.GetMonth()),
                             static_cast<int16_t>(date.GetDay()), static_cast<int16_t>(h),
                             static_cast<int16_t>(m), static_cast<int16_t>(s));
                field.StoredDateStamp(date, stored);
                return true;
            }
            default: return false;
        }
    }

    void AddDefectCustomValue(CDefect& defect, const std::string& fieldName, const std::string& valueText) {
        const CAXString name = Trimmed(fieldName, 32);
        const CAXString text = Trimmed(valueText, 0);
        CustomField* field = FindCustomField(name, 0);
        // Has to come before the null test: a failed lock also returns null, and would otherwise
        // be told as a field that does not exist.
        if (Stopped()) return;
        if (field == nullptr) {
            Add(Printf("%%DFUS_L%% %u contains a Custom Field named \"%s\" that does not exist in the database and "
                       "will not be imported.\r\n",
                       m_defectNumber, name.GetCString()));
            return;
        }
        // Nothing is attached when no value was made, so an empty text in the file leaves the
        // defect without one.
        CAXString stored;
        if (MakeCustomValue(*field, text, nullptr, stored))
            defect.m_customValues.AddValue(new CCustomValue(field->definition->GetRecordId(), stored));
    }

    void AddEventCustomValue(CDefectEvent& event, const std::string& fieldName, const std::string& valueText) {
        const CAXString name = Trimmed(fieldName, 64);
        const CAXString text = Trimmed(valueText, 0);
        const CEventDefinition* definition = m_cache.GetWorkflow().FindEvent(event.m_definitionId);
        // Searched among the fields of this event's definition, so a field of the same name on the
        // defect or on another event is not found here.
        CustomField* field = FindCustomField(name, event.m_definitionId);
        if (Stopped()) return;
        const std::string eventName = definition != nullptr ? definition->m_Name.GetCString() : "unknown";
        if (field == nullptr) {
            Add(Printf("%%DFUS_L%% %u contains a Custom Field named \"%s\" on the %s event that does not "
                       "exist in the "
                       "database and will not be imported.\r\n",
                       m_defectNumber, name.GetCString(), eventName.c_str()));
            return;
        }
        CAXString stored;
        if (MakeCustomValue(*field, text, eventName.c_str(), stored))
            event.m_customValues.AddValue(new CCustomValue(field->definition->GetRecordId(), stored));
    }

    int32_t FindOrAddTestConfig(const CAXString& name) {
        if (name.IsEmpty()) {
            Add(Printf("Reported By Record %u in %%DFUS_L%% %u in the XML file has a blank Test Config name.  The Test "
                       "Config will be set to <not set>.\r\n",
                       m_reportedByNumber, m_defectNumber));
            return 0;
        }
        int32_t id = 0;
        Require(m_cache.FindTestConfigIdByName(name, id));
        if (id != 0 || Stopped()) return id;
        if (m_request.validateOnly) {
            // The names are shared with CheckAndSaveTestConfig, so a configuration that an earlier
            // record of the file will add is not announced again.
            if (m_configNames.count(name.GetCString()) == 0) {
                m_configNames.insert(name.GetCString());
                Add(Printf("Test Config %s will be added to the database.\r\n", name.GetCString()));
            }
            return 0;
        }
        // Made with the defect, when it is stored; names match ignoring case.
        for (const NewConfig& config : m_newConfigs)
            if (config.name.Compare(name, true) == 0) return config.id;
        // Reported-by records of one defect that name the same missing configuration share this
        // entry and its provisional id.
        m_newConfigs.push_back({name, NextProvisionalId()});
        return m_newConfigs.back().id;
    }

    int32_t FindUserGroup(const std::string& text, bool customer) {
        const CAXString name = Trimmed(text, 32);
        // A missing user group is never created, unlike persons and test configurations: blank or
        // unknown, the user gets 0 and a line says so.
        if (name.IsEmpty()) {
            Add(Printf("%s #%u in the XML file has a User Group name that was blank, default of <not set> will be "
                       "used.\r\n",
                       Kind(customer), m_userNumber));
            return 0;
        }
        int32_t id = 0;
        Require(m_cache.FindUserGroupIdByName(name, id));
        if (id == 0 && !Stopped())
            Add(Printf("The User Group \"%s\" for %s #%u in the XML file was not found, default of <not set> will be "
                       "used.\r\n",
                       name.GetCString(), Kind(customer), m_userNumber));
        return id;
    }

    int32_t FindFilter(const CAXString& name, const CUser& owner) {
        if (name.IsEmpty()) return -1;
        int32_t id = 0;
        Require(m_cache.FindFilterIdByName(name, owner.FirstName, owner.LastName, owner.IsCustomer != 0, id));
        // -1 stands for no filter, as in a rule marked as not filtered. The line is left out when
        // the look-up itself failed, because Require has already told that.
        if (id == 0) {
            if (!Stopped()) Add(Printf("The Filter \"%s\" could not be found.\r\n", name.GetCString()));
            return -1;
        }
        return id;
    }

    int32_t FindEmailTemplate(const CAXString& name) {
        CEmailTemplateList& templates = m_cache.GetEmailTemplates();
        for (int32_t i = 1; i <= templates.GetCount(); ++i) {
            const auto* t = dynamic_cast<const CEmailTemplateBase*>(templates.GetItem(i));
            // The first template of that exact name that is not deleted.
            if (t != nullptr && !t->IsDeleted() && t->m_name.Compare(name) == 0) return t->GetRecordId();
        }
        Add(Printf("The email template \"%s\" could not be found.\r\n", name.GetCString()));
        return -1;
    }

    void CheckAndSaveTestConfig(CSystem& config) {
        if (config.m_name.IsEmpty()) {
            NotImported(Printf("Test Config #%u in the XML file has no name.\r\n", m_configNumber));
            return;
        }
        if (!m_request.validateOnly) {
            int32_t id = 0;
            // Without a store the save counts as failed with code 1, so the record is told as not
            // imported instead of being lost silently.
            const int32_t result = m_store != nullptr ? m_store->SaveTestConfig(config, id) : 1;
            if (result != 0)
                NotImported(Printf(
                    "Test Config #%u with name \"%s\" could not be imported. Error message is \"%s\"\r\n",
                    m_configNumber, config.m_name.GetCString(), SaveText(result).c_str()));
            return;
        }
        int32_t id = 0;
        Require(m_cache.FindTestConfigIdByName(config.m_name, id));
        const bool inDatabase = id != 0;
        const bool inList = m_configNames.count(config.m_name.GetCString()) != 0;
        const char* name = config.m_name.GetCString();
        // Two answers decide: is the name in the database, and did this file bring it before. A
        // name found only in the database is remembered too, so a second record with it gets the
        // line that speaks of both. A name found in neither place is noted and gives no line.
        if (inDatabase && !inList) {
            NotImported(Printf(
                "Test Config #%u in the XML file has the same name, \"%s\", as another Test Config(s) in the "
                "database and will not be imported\r\n",
                m_configNumber, name));
            m_configNames.insert(name);
        } else if (inDatabase && inList) {
            NotImported(Printf("Test Config #%u in the XML file has the same name, \"%s\", as another Test "
                               "Config already in "
                               "the database and within the XML file and will not be imported.\r\n",
                               m_configNumber, name));
        } else if (!inList) {
            m_configNames.insert(name);
        } else {
            NotImported(Printf("Test Config #%u in the XML file has the same name, \"%s\", as another Test "
                               "Config(s) in the XML "
                               "file and will not be imported\r\n",
                               m_configNumber, name));
        }
    }

    void CheckAndSaveUser(CUser& user) {
        const char* kind = Kind(user.IsCustomer != 0);
        const char* last = user.LastName.GetCString();
        const char* first = user.FirstName.GetCString();
        if (m_request.validateOnly) {
            // Asked first, since a login already taken in the directory refuses the record
            // whatever its name. Without a store the question is skipped.
            if (user.IsGlobal != 0 && !user.LoginName.IsEmpty() && m_store != nullptr &&
                m_store->IsGlobalLoginTaken(user.LoginName)) {
                NotImported(Printf("%s #%u in the XML file has a conflicting name \"%s, %s\" with a User or "
                                   "Customer already "
                                   "entered into the Directory Server.\r\n",
                                   kind, m_userNumber, last, first));
                return;
            }
            const PersonEntry* clash = nullptr;
            bool byLogin = false;
            // A shared login is the stronger clash and is looked for first; names are compared
            // only when no login matches. byLogin later picks the wording.
            if (!user.LoginName.IsEmpty())
                for (const auto& p : m_persons)
                    if (p.login == user.LoginName.GetCString()) {
                        clash = &p;
                        byLogin = true;
                        break;
                    }
            if (clash == nullptr)
                for (const auto& p : m_persons)
                    if (p.first == first && p.last == last) {
                        clash = &p;
                        break;
                    }
            const int32_t result = m_cache.ValidateUserRecordForSave(user);
            auto accept = [&] { m_persons.push_back({first, last, user.LoginName.GetCString(), user.IsCustomer != 0}); };
            // Adds a second line about a clash within the file to a record already refused for the
            // database. It uses Add and not NotImported, so the record is counted once. Without
            // such a clash the person is remembered, so that a later record with the same name is
            // told of it.
            auto clashLine = [&](const char* nameFormat) {
                if (clash == nullptr) {
                    accept();
                    return;
                }
                if (byLogin)
                    Add(Printf("%s #%u in the XML file has a conflicting Login Name of \"%s\" with a %s already "
                               "defined within the XML file.\r\n",
                               kind, m_userNumber, user.LoginName.GetCString(), Kind(clash->customer)));
                else
                    Add(Printf(nameFormat, kind, m_userNumber, last, first, Kind(clash->customer)));
            };
            switch (result) {
                case kUserSaveValid:
                    // The project would take the user, but an earlier record of the file has the
                    // same login or name, so this one would fail when imported.
                    if (clash != nullptr)
                        NotImported(Printf("%s #%u, \"%s, %s\", in the XML file has already been defined "
                                           "previously within the "
                                           "XML file and will not be imported.\r\n",
                                           kind, m_userNumber, last, first));
                    else
                        accept();
                    break;
                case kUserSaveNameEmpty:
                    NotImported(
                        Printf("%s #%u in the XML file will not be imported because the name is blank.\r\n",
                               kind, m_userNumber));
                    break;
                case kUserSaveLoginInUse:
                    NotImported(Printf("%s #%u in the XML file has a conflicting Login Name of \"%s\" with a "
                                       "User or Customer "
                                       "already in the database.\r\n",
                                       kind, m_userNumber, user.LoginName.GetCString()));
                    clashLine("%s #%u has a conflicting name \"%s, %s\" with a %s already defined within the XML "
                              "file.\r\n");
                    break;
                case kUserSaveNamePairInUse:
                    NotImported(Printf(
                        "%s #%u in the XML file has a conflicting name \"%s, %s\" with a User or Customer "
                        "already in the database.\r\n",
                        kind, m_userNumber, last, first));
                    clashLine("%s #%u has a conflicting name \"%s, %s\" with a %s already already defined within the "
                              "XML file.\r\n");
                    break;
                default: break;
            }
            return;
        }
        // Only when the file had display settings; otherwise those of the new user stay.
        if (m_settings && user.GetDisplaySettings() != nullptr) user.GetDisplaySettings()->CopyValues(*m_settings);
        int32_t result = 0;
        if (user.IsGlobal != 0) {
            // A global user goes to the directory first, and the project's record is saved only if
            // that worked.
            result = m_store != nullptr ? m_store->SaveGlobalUser(user) : 13;
        } else {
            // A local user keeps no log-in of the file's.
            user.LoginName.Empty();
            user.Password.Empty();
        }
        int32_t id = 0;
        // Skipped when the directory refused the user, so its error code is the one that is told.
        if (result == 0) result = m_store != nullptr ? m_store->SaveUser(user, id) : 1;
        if (result != 0)
            NotImported(Printf(
                "%s #%u, \"%s, %s\", in the XML file could not be imported.  Error message is \"%s\"\r\n",
                kind, m_userNumber, last, first, SaveText(result).c_str()));
    }

    void CheckAndSaveDefect(CDefect& defect) {
        if (!m_request.validateOnly) {
            bool exists = false;
            // Looked up before anything is stored, so that a number in use gets its own clear
            // line. The store can still refuse it below, when another writer was faster.
            Require(m_cache.DoesDefectNumberExist(defect.m_number, exists));
            if (Stopped()) return;
            const auto sameNumber = [&] {
                NotImported(Printf(
                    "%%DFUS_L%% %u in the XML file could not be imported because it has the same %%DFLS_L%% "
                    "number, %u, as a %%DFLS_L%% already in the database.\r\n",
                    m_defectNumber, static_cast<unsigned>(defect.m_number)));
            };
            if (exists) {
                sameNumber();
                return;
            }
            // An import cuts a standard text to what its field holds, as the tables would.
            CutDefectTextsToFit(defect);
            int32_t id = 0;
            // Without a store the result is 1. A defect that brings new values, persons or
            // configurations is stored together with them; a plain one goes directly.
            const int32_t result = m_store == nullptr ? 1
                                   : BringsNew()      ? SaveWithNew(defect, id)
                                                      : m_store->SaveDefect(defect, id);
            // Another writer stored the number since the look above.
            if (result == kCacheSaveNumberInUse)
                sameNumber();
            else if (result != 0)
                NotImported(
                    Printf("%%DFUS_L%% %u in the XML file could not be imported. Error message is \"%s\"\r\n",
                           m_defectNumber, SaveText(result).c_str()));
            return;
        }
        // Validation has only the number left to check. A defect without one, or a file whose
        // numbers are not imported, cannot clash.
        if (!m_request.importNumbers || defect.m_number < 1) return;
        bool inDatabase = false;
        Require(m_cache.DoesDefectNumberExist(defect.m_number, inDatabase));
        const bool inList = m_defectNumbers.count(defect.m_number) != 0;
        const unsigned number = static_cast<unsigned>(defect.m_number);
        // The same four cases as for test configurations: a number that is only in the database is
        // remembered, so that a repeat of it is told as being in both places.
        if (inDatabase && !inList) {
            NotImported(Printf("%%DFUS_L%% %u in the XML file with a %%DFLS_L%% number of %u already exists "
                               "in the database and "
                               "will not be imported.\r\n",
                               m_defectNumber, number));
            m_defectNumbers.insert(defect.m_number);
        } else if (inDatabase && inList) {
            NotImported(Printf("%%DFUS_L%% %u in the XML file with a %%DFLS_L%% number of %u already exists "
                               "in the database and "
                               "within the XML file and will not be imported.\r\n",
                               m_defectNumber, number));
        } else if (!inList) {
            m_defectNumbers.insert(defect.m_number);
        } else {
            NotImported(Printf("%%DFUS_L%% %u in the XML file has the same %%DFLS_L%% number, %u, as another "
                               "%%DFLM_L%% in the "
                               "XML file and will not be imported.\r\n",
                               m_defectNumber, number));
        }
    }

    // True when the defect refers to something by a provisional id, which the plain save would
    // store as if it were real.
    bool BringsNew() const { return !m_newValues.empty() || !m_newPeople.empty() || !m_newConfigs.empty(); }

    // The defect with what it brings, stored as one change; the names the
    // pass knows take the values stored, and the persons made are reported.
    int32_t SaveWithNew(const CDefect& defect, int32_t& id) {
        CImportedDefectLine line;
        // Each entry carries its provisional id along, so that the store can put the real id
        // wherever the defect has the provisional one.
        for (const NewValueEntry& value : m_newValues)
            line.values.push_back({value.listCode, value.fieldKey, value.name, value.id});
        for (const NewPerson& person : m_newPeople) {
            auto user = std::make_unique<CUser>();
            user->FirstName = person.first.c_str();
            user->LastName = person.last.c_str();
            line.people.push_back({std::move(user), person.id});
        }
        for (const NewConfig& config : m_newConfigs) {
            auto made = std::make_unique<CSystem>();
            made->m_name = config.name;
            line.configs.push_back({std::move(made), config.id});
        }
        // A copy, because the line owns its defect while the caller still holds the original and
        // names its number in the messages.
        line.defect.reset(static_cast<CDefect*>(defect.Clone()));
        if (!line.defect) return 1;
        line.pendingValueFields = m_newValueFields;
        // The caller has already dealt with a missing store. On a failure nothing below runs, so
        // neither the name maps nor the count take over something that was not stored.
        const int32_t result = m_store->SaveDefectLine(line, id);
        if (result != 0) return result;
        // The stored ids are found by the provisional ones. If "Urgent" was stored as 57, it joins
        // the priority names as 57, and the next defect with that word finds it at once and adds
        // nothing. A value without a stored id is not counted.
        for (const NewValueEntry& value : m_newValues) {
            const auto stored = line.storedIds.find(value.id);
            if (stored == line.storedIds.end()) continue;
            ++m_itemsAdded;
            if (value.listCode != 0) {
                if (const auto names = m_listNames.find(value.listCode); names != m_listNames.end())
                    names->second.emplace(value.name.GetCString(), stored->second);
                continue;
            }
            // A pop-up item joins the field whose owner and number give the same key. Fields
            // remembered as missing are null and are passed over.
            for (auto& [key, field] : m_customFields)
                if (field &&
                    field->definition->m_EntityRID * 65536 + field->definition->m_FieldID == value.fieldKey)
                    field->items.emplace(value.name.GetCString(), stored->second);
        }
        for (const NewPerson& person : m_newPeople)
            if (line.storedIds.count(person.id) != 0)
                Add(Printf("Added \"%s, %s\" as a User in the database.\r\n", person.last.c_str(),
                           person.first.c_str()));
        return 0;
    }

    void ReportAdditions() {
        // Writes one line of names joined by commas. The heading said before has no line end, so
        // the names follow on the same line after a blank, as in "name(s) will be added: High,
        // Low".
        auto names = [&](const std::vector<std::string>& list) {
            std::string line = " ";
            for (size_t i = 0; i < list.size(); ++i) line += (i == 0 ? "" : ", ") + list[i];
            Add(line + "\r\n");
        };
        for (int32_t i = 0; i <= 8; ++i) {
            if (m_newItems[i].empty()) continue;
            Add(std::string("The following ") + kLists[i].word + " name(s) will be added:");
            names(m_newItems[i]);
        }
        if (!m_newItems[9].empty()) {
            Add(std::string("The following ") + kLists[9].word + " name(s) will be added:");
            names(m_newItems[9]);
        }
        // Custom fields come in the order of their names, since the collection is a sorted map.
        for (const auto& [field, items] : m_newCustomItems) {
            Add("The following popup item(s) will be added to the " + field + " custom field definition:");
            names(items);
        }
    }

    CAmbrixDbCache& m_cache;
    CAXLookup& m_lookup;
    // May be null; the saving methods then report a failure instead of storing.
    CAXImportStore* m_store;
    const std::function<void(const char*)>& m_progress;
    // May be null, which means no totals, no stop requests and no counts for the caller.
    AXXmlPassControl* m_control;

    // The names of the open elements, the root first. Its size is the depth that steers the
    // handler.
    std::vector<std::string> m_path;
    std::string m_buffer;
    // The first character of the element's text the project cannot hold.
    char32_t m_bufferUnheld = 0;
    // What the file's mark says (ax_xml_format.h).
    bool m_standIns = false;
    bool m_exactLineEnds = false;
    // Set by the first mark even when its words cannot be read, and also used when hours are read.
    bool m_markSeen = false;
    // Why the record at hand is not imported; empty while it is.
    std::string m_refusal;
    // The name parts of the person read last; they are valid until the next person element starts.
    std::string m_first, m_last;

    // At most one of m_config, m_user and m_defect is set, from the start tag of a record to its
    // end tag.
    std::unique_ptr<CSystem> m_config;
    std::unique_ptr<CUser> m_user;
    std::unique_ptr<CUserDisplaySettings> m_settings;
    bool m_encrypted = false;
    int32_t m_emailKind = 0;
    std::unique_ptr<CNotifyRule> m_rule;
    bool m_ruleFiltered = true;
    // Whether the rules of the open list are taken; m_listType and m_listOption are copied into
    // each of them.
    bool m_listAccepted = false;
    int32_t m_listType = 0;
    int32_t m_listOption = 0;
    std::unique_ptr<CDefect> m_defect;
    std::unique_ptr<CReportedByRecord> m_reportedBy;
    std::unique_ptr<CDefectEvent> m_event;
    // True from the start tag of an event to its end tag, also after m_event was dropped.
    bool m_eventOpen = false;
    std::unique_ptr<SCCFileRecord> m_scc;

    // Places in the file, counted from 1 and used in messages.
    uint32_t m_configNumber = 1, m_userNumber = 1, m_defectNumber = 1;
    uint32_t m_eventNumber = 1, m_reportedByNumber = 1, m_notifyNumber = 1;
    uint32_t m_progressCount = 0;
    uint32_t m_notImported = 0;
    bool m_firstCustomer = true;

    // What the defect at hand brings that the project lacks (ForgetNewOfRecord),
    // by provisional ids counting down from kFirstProvisionalImportId.
    struct NewValueEntry {
        // Exactly one of listCode and fieldKey is used; the other is 0.
        int32_t listCode;  // 0: a custom pop-up item
        int32_t fieldKey;
        CAXString name;
        int32_t id;
    };
    struct NewPerson {
        std::string first, last;
        int32_t id;
    };
    struct NewConfig {
        CAXString name;
        int32_t id;
    };
    std::vector<NewValueEntry> m_newValues;
    std::unordered_map<std::string, int32_t> m_newValueIds;  // "code/field/name"
    std::vector<NewPerson> m_newPeople;
    std::vector<NewConfig> m_newConfigs;
    std::set<int32_t> m_newValueFields;  // custom fields whose value is a new item
    int32_t m_nextProvisional = kFirstProvisionalImportId;
    // New list values and pop-up items the import stored so far.
    size_t m_itemsAdded = 0;
    // The names the pass looks values up in (ListNames, FindCustomField).
    std::map<int32_t, std::unordered_map<std::string, int32_t>> m_listNames;
    // Keyed by owner and long name. A null pointer records that there is no such field.
    std::map<std::pair<int32_t, std::string>, std::unique_ptr<CustomField>> m_customFields;

    // The tracking of a validate-only run.
    std::set<int32_t> m_defectNumbers;
    std::set<std::string> m_configNames;
    std::vector<PersonEntry> m_persons;
    // One list of names for each position of kLists.
    std::vector<std::string> m_newItems[10];
    std::map<std::string, std::vector<std::string>> m_newCustomItems;
};

}  // namespace

const char* ImportErrorText(int32_t code) {
    switch (code) {
        case kImportOutOfMemory: return "Memory allocation error occurred while processing XML file\r\n";
        case kImportGeneralError: return "General error occurred while processing XML file\r\n";
        case kImportReadLockError: return "Error getting database read lock.\r\n";
        case kImportWriteLockError: return "Error getting database write lock.\r\n";
        case kImportInvalidElement: return "An invalid element was found in the XML file.\r\n";
        // These two ends have already been explained by lines of their own, so no general text is
        // added.
        case kImportReported:
        case kImportCancelled: return "";
        default: return "An unknown error has occurred while importing.\r\n";
    }
}

bool StartXmlImportLibrary() {
    static std::once_flag once;
    static bool started = false;
    // Tried once in the life of the process: a failure is remembered and not tried again. Threads
    // that arrive meanwhile wait here, so the result they read below is complete.
    std::call_once(once, [] {
        try {
            XMLPlatformUtils::Initialize();
            started = true;
        } catch (...) {
            started = false;
        }
    });
    return started;
}

bool ValidateXmlDataFile(const AXXmlImportRequest& request, CAXString& text, AXXmlPassControl* control) {
    CAmbrixValidationHandler handler(request, text, control);
    Parse(handler, request.localPath);
    handler.Finish();
    // True only for a file that was read to its end without an error. A cancelled pass also gives
    // false; the control's stopped flag tells the two apart.
    return !handler.Stopped() && !handler.Fatal();
}

int32_t RunXmlImportPass(const AXXmlImportRequest& request, CAmbrixDbCache& cache, CAXLookup& lookup,
                         CAXImportStore* store, CAXString& text, const std::function<void(const char*)>& progress,
                         AXXmlPassControl* control) {
    CAmbrixBaseHandler handler(request, cache, lookup, store, text, progress, control);
    int32_t ended = -1;
    try {
        Parse(handler, request.localPath);
        // The stop code, or -1 when nothing asked the pass to stop. An exception gives -2, so the
        // caller can tell the three apart.
        ended = handler.Stopped() ? handler.StopCode() : -1;
    } catch (...) {
        handler.Say(ImportErrorText(-1));
        ended = -2;
    }
    // The order matters: Finish puts the gathered lines into the text, and the labels are then
    // replaced in all of them at once. It also runs after an exception, so the lines said up to
    // then are not lost.
    handler.Finish();
    ReplaceLabels(lookup, text);
    return ended;
}
