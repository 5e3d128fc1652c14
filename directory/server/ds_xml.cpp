/*
 * Writes the directory's users and customers to an XML file and reads such a file back into the
 * cache. On import, ImportXMLFile runs the parser over the file, and a handler builds one CNVUser
 * per record from the start tag, text and end tag callbacks, then saves or merely checks it at the
 * record's end tag. An import that saves is preceded by a validating pass that must end without an
 * error. The handlers append their messages to one shared string, and any text left in it decides
 * the final status. On export, WriteProlog, WriteUsers and WriteEnd must be called in that order,
 * as they write to the same open file.
 */
#include "directory/server/ds_xml.h"

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/AttributeList.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cstdarg>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "messages/directory/ds_password.h"
#include "directory/server/ds_cache.h"
#include "foundation/values/ax_utils.h"
#include "model/person.h"
#include "server/db/db_log.h"

XERCES_CPP_NAMESPACE_USE

namespace {

constexpr int32_t kPasswordScrambleLength = 32;
// Used for scrambling on export and for unscrambling on import. Changing it makes the passwords in
// files exported earlier unreadable.
constexpr int32_t kPasswordScrambleKey = 16;
// An element's text is collected up to this many characters; the fields
// that keep it are far shorter.
constexpr size_t kMaxElementText = 65536;
// Handed to the parser's security manager, so that entities nested in one another cannot turn a
// small file into an enormous text.
constexpr XMLSize_t kEntityExpansionLimit = 1000;

// Parse throws these and ImportXMLFile turns them into text; kImportReported adds none there,
// because the handler has already written its message. The values must not be negative, since
// m_stop uses -1 for a parse that is still running.
enum XMLImportErrors { kImportOutOfMemory = 0, kImportInvalidElement = 4, kImportReported = 5 };

// Text of the parser in 8-bit form: characters above 255 become '?'.
std::string Narrow(const XMLCh* text, XMLSize_t length = static_cast<XMLSize_t>(-1)) {
    std::string out;
    if (text == nullptr) return out;
    // The default length converts to the largest XMLSize_t, so without a length the text runs to
    // its terminating zero. Characters 128 to 255 keep their value as one byte, which fits the
    // iso-8859-1 that the export declares.
    for (XMLSize_t i = 0; i < length && text[i] != 0; ++i)
        out += text[i] < 256 ? static_cast<char>(text[i]) : '?';
    return out;
}

// The attribute lets the compiler check the arguments against the format. It stands on a separate
// declaration because GCC does not take it on a function definition.
std::string Printf(size_t max, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string Printf(size_t max, const char* format, ...) {
    // One more byte than max, for the terminator: with max 256, a text of 300 characters comes
    // back as its first 256.
    std::vector<char> buffer(max + 1);
    va_list args;
    va_start(args, format);
    vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    return buffer.data();
}

const char* Kind(bool customer) {
    return customer ? "Customer" : "User";
}

// Resolves the product's DTD from the program folder and everything else to nothing.
InputSource* ResolveOnlyOwnDtd(const std::string& programFolder, const XMLCh* systemId) {
    // The match is exact, so a system id that puts a folder or a URL in front of the DTD's name
    // gets the empty source below.
    if (Narrow(systemId) == kDirectoryDtdName) {
        const std::string path = programFolder + "/" + kDirectoryDtdName;
        XMLCh* wide = XMLString::transcode(path.c_str());
        // The input source copies the path, so the transcoded string can be released at once. The
        // source itself is deleted by the parser that asked for it.
        auto* source = new LocalFileInputSource(wide);
        XMLString::release(&wide);
        return source;
    }
    // A length of 0 makes the entity read as empty text instead of being fetched. The final false
    // tells the source not to free the static buffer.
    static const XMLByte kNothing[] = {0};
    return new MemBufInputSource(kNothing, 0, "nothing", false);
}

// The error handling both passes share.
class CImportHandlerBase : public HandlerBase {
public:
    // The errors string is held by reference and must outlive the handler; the names are copied,
    // with null taken as empty.
    CImportHandlerBase(const std::string& programFolder, const char* fileName, const char* localPath,
                       bool errorsEndImport, CAXString& errors)
        : m_programFolder(programFolder), m_fileName(fileName ? fileName : ""),
          m_localPath(localPath ? localPath : ""), m_errorsEndImport(errorsEndImport), m_errors(errors) {}

    InputSource* resolveEntity(const XMLCh* const, const XMLCh* const systemId) override {
        return ResolveOnlyOwnDtd(m_programFolder, systemId);
    }
    // Warnings pass false to Add, so they neither end the parse nor get the text about a bad
    // declaration.
    void warning(const SAXParseException& e) override { Add("Warning in file ", e, false); }
    void error(const SAXParseException& e) override { Add("Error in file ", e, true); }
    void fatalError(const SAXParseException& e) override { Add("Fatal Error in file ", e, true); }

protected:
    void Add(const char* what, const SAXParseException& e, bool isError) {
        // Before the first start tag only the declarations have been read, so an error there gets
        // one general text instead of the parser's position and message.
        if (isError && !m_elementSeen) {
            m_errors +=
                Printf(2048,
                       "File \"%s\" has an invalid XML or DOCTYPE declaration. Please see documentation.\r\n",
                       m_fileName.c_str())
                    .c_str();
        } else {
            const std::string system = Narrow(e.getSystemId());
            const bool inFile =
                system.empty() || system == m_localPath ||
                (system.size() >= m_localPath.size() &&
                 system.compare(system.size() - m_localPath.size(), m_localPath.size(), m_localPath) == 0);
            std::string text = what;
            text += inFile ? m_fileName : system;
            text += ", line " + std::to_string(static_cast<unsigned long>(e.getLineNumber()));
            text += ", char " + std::to_string(static_cast<unsigned long>(e.getColumnNumber()));
            const std::string message = Narrow(e.getMessage());
            if (!message.empty()) text += "\r\n  Message: " + message;
            text += "\r\n";
            m_errors += text.c_str();
        }
        // Only the validating pass sets m_errorsEndImport and so ends at its first error. The
        // other pass reads on after a validation error and collects further messages.
        if (isError && m_errorsEndImport) Stop(kImportReported);
    }

public:
    // Ends the parse at the next token instead of throwing through the parser,
    // which does not unwind foreign exceptions cleanly.
    void Stop(XMLImportErrors code) {
        // The first code is kept; a later Stop does not replace it.
        if (m_stop < 0) m_stop = code;
    }
    // The handlers test this at the start of their callbacks, because the token being parsed can
    // still deliver some after Stop: an empty element reports its start and its end together.
    bool Stopped() const { return m_stop >= 0; }
    XMLImportErrors StopCode() const { return static_cast<XMLImportErrors>(m_stop); }

protected:
    int m_stop = -1;

    std::string m_programFolder;
    std::string m_fileName;
    std::string m_localPath;
    bool m_errorsEndImport;
    CAXString& m_errors;
    // Set by the startElement of the derived handlers. Add words its errors by it, so a new
    // handler has to set it too.
    bool m_elementSeen = false;
};

// Handler of the pass that runs before anything is saved. It has no access to the cache and notes
// only that elements have begun; the messages and the stop come from the base class.
class CDirectoryServerValidationHandler : public CImportHandlerBase {
public:
    using CImportHandlerBase::CImportHandlerBase;
    void startElement(const XMLCh* const, AttributeList&) override {
        if (!Stopped()) m_elementSeen = true;
    }
};

// One entry of a record already accepted in validate-only mode.
struct CUserNameAndLoginName {
    std::string first, last, login;
    bool customer;
};

// Follows the file by depth: 1 is the root, 2 a user or customer, 3 a field of it, and 4 the names
// inside the full name. m_user exists only between a record's start and end tags, and callbacks
// outside a record leave the cache alone.
class CDirectoryServerBaseHandler : public CImportHandlerBase {
public:
    // Passes false for errorsEndImport, so this pass goes on after validation errors. The cache
    // and the progress function are held by reference and must outlive the handler.
    CDirectoryServerBaseHandler(CDirectoryServerDbCache& cache, const std::string& programFolder,
                                const char* fileName, const char* localPath, bool validateOnly,
                                CAXString& errors, const std::function<void(const char*)>& progress)
        : CImportHandlerBase(programFolder, fileName, localPath, false, errors), m_cache(cache),
          m_validateOnly(validateOnly), m_progress(progress) {}

    void startElement(const XMLCh* const rawName, AttributeList& attributes) override {
        if (Stopped()) return;
        m_elementSeen = true;
        const std::string name = Narrow(rawName);
        ++m_depth;
        // Text that precedes a child element, such as line breaks and tabs, is dropped here so
        // that it does not end up in the child's value.
        m_text.clear();
        if (m_depth == 1) return;  // the root
        if (m_depth == 2) {
            if (name != "user" && name != "customer") {
                // Ends the parse with the invalid element message. Records saved before this one
                // remain in the cache.
                Stop(kImportInvalidElement);
                return;
            }
            const bool customer = name == "customer";
            // Users and customers are numbered separately, which suits files that list the users
            // first, as the export does. After users 1 to 3 the first customer is number 1 again,
            // not 4. The restart happens once: a user placed after two customers would be number
            // 3.
            if (customer && m_firstCustomer) {
                m_firstCustomer = false;
                m_recordNumber = 1;
            }
            m_user = std::make_unique<CNVUser>();
            m_user->IsCustomer = customer ? 1 : 0;
            m_user->m_recordId = -1;
            m_user->Enabled = 1;
            // A record without a password element would otherwise keep the answer of the record
            // before it, which goes to SaveUser.
            m_passwordIsHash = false;
            return;
        }
        if (!m_user) return;
        if (m_depth == 3) {
            if (name == "active") {
                const std::string value = Attribute(attributes, "value");
                // Without a value attribute the record stays enabled, as set at its start. With
                // one, only the exact word no disables it.
                if (!value.empty() || HasAttribute(attributes, "value"))
                    m_user->Enabled = value == "no" ? 0 : 1;
            } else if (name == "password") {
                m_encrypted = Attribute(attributes, "encrypted") == "yes";
            } else if (name == "primary-telephone-number" || name == "secondary-telephone-number") {
                // The attributes come with the start tag only, so the type is kept here until
                // EndChild has the element's text.
                m_typeCode = PhoneCode(Attribute(attributes, "type"));
            } else if (name == "email-address") {
                m_typeCode = EmailCode(Attribute(attributes, "type"));
            }
        }
    }

    void characters(const XMLCh* const chars, const XMLSize_t length) override {
        if (Stopped() || m_text.size() >= kMaxElementText) return;
        // The parser may deliver one element's text in several pieces, so they are joined. With
        // 65000 characters held and 1000 arriving, 464 are cut off.
        m_text += Narrow(chars, length);
        if (m_text.size() > kMaxElementText) m_text.resize(kMaxElementText);
    }

    void endElement(const XMLCh* const rawName) override {
        if (Stopped()) return;
        const std::string name = Narrow(rawName);
        // The decrement comes after the read, so depth is that of the element being closed: 2 for
        // a record, although m_depth is then already 1.
        const int depth = m_depth--;
        if (!m_user) return;
        if (depth == 2) {
            ProcessRecord(*m_user);
            ++m_progressCount;
            // Counts users and customers together, while the text shows the number within the
            // kind: with 12 users ahead of the customers, the twentieth record reports Customer
            // #8.
            if (m_progressCount % 10 == 0 && m_progress)
                m_progress(Printf(256, "Processed %s #%u", Kind(m_user->IsCustomer), m_recordNumber).c_str());
            m_user.reset();
            ++m_recordNumber;
            return;
        }
        CAXString text(m_text.c_str());
        if (depth == 4) {
            // Trimmed before it is cut, so leading blanks do not use up the 32 characters.
            text.Trim();
            text.Truncate(32);
            if (name == "last-name") m_user->LastName = text;
            if (name == "first-name") m_user->FirstName = text;
        } else if (depth == 3) {
            EndChild(name, text);
        }
        m_text.clear();
    }

private:
    // Tells a missing attribute from an empty one; Attribute gives an empty string for both.
    static bool HasAttribute(AttributeList& attributes, const char* name) {
        return attributes.getValue(name) != nullptr;
    }
    static std::string Attribute(AttributeList& attributes, const char* name) {
        return Narrow(attributes.getValue(name));
    }
    // The code is the position in the list plus one, so fax is 2. PhoneTypeName is the reverse and
    // has to keep the same order. A missing or unknown type gives 0, and EndChild then drops the
    // number.
    static int32_t PhoneCode(const std::string& type) {
        const char* names[] = {"work", "fax", "home", "pager", "mobile"};
        for (int32_t i = 0; i < 5; ++i)
            if (type == names[i]) return i + 1;
        return 0;
    }
    // Numbered like the telephone types, mapi being 2, and paired with EmailTypeName.
    static int32_t EmailCode(const std::string& type) {
        const char* names[] = {"internet", "mapi", "other"};
        for (int32_t i = 0; i < 3; ++i)
            if (type == names[i]) return i + 1;
        return 0;
    }

    void EndChild(const std::string& name, CAXString& text) {
        if (name == "login-name") {
            text.Trim();
            text.Truncate(32);
            m_user->LoginName = text;
        } else if (name == "password") {
            // A scrambled password may hold a hash or a plain password. The unscrambled text is
            // tested for that, and the result tells SaveUser which of the two it gets. It keeps
            // its full length, unlike the plain password below.
            if (m_encrypted) {
                CAXString plain;
                UnscrambleText(text.GetCString(), plain, kPasswordScrambleKey);
                m_passwordIsHash = IsPasswordHash(plain.GetCString());
                m_user->Password = plain;
            } else {
                // Exactly 32 characters pass unchanged. A longer password is cut and the record is
                // still processed, but the message makes the whole import end with status 255.
                if (text.GetLength() > 32) {
                    text.Truncate(32);
                    m_errors +=
                        Printf(
                            512,
                            "The Password for the %s #%u in the XML file is too long and has been truncated "
                            "to a max length of %u.\r\n",
                            Kind(m_user->IsCustomer), m_recordNumber, 32u)
                            .c_str();
                }
                m_passwordIsHash = false;
                m_user->Password = text;
            }
        } else if (name == "notes") {
            // XML parsers hand over each line break as a single line feed, whatever the file
            // holds, so the fields with several lines are normalized before they are stored.
            text.NormalizeLineEnds();
            m_user->Notes = text;
        } else if (name == "company-address") {
            text.NormalizeLineEnds();
            m_user->Address = text;
        } else if (name == "company-name") {
            m_user->Company = text;
        } else if (name == "primary-telephone-number" || name == "secondary-telephone-number") {
            // Primary and secondary numbers go into one list in the order of the file. The export
            // takes position 1 as the primary and position 2 as the secondary, so the order
            // matters.
            if (m_typeCode != 0) {
                auto* phone = new CPhoneNumber();
                phone->TypeID = m_typeCode;
                phone->Number = text;
                m_user->GetPhoneNumbers().Append(phone);
            }
        } else if (name == "email-address") {
            if (m_typeCode != 0) {
                auto* email = new CEmail();
                email->TypeID = m_typeCode;
                email->Address = text;
                m_user->GetEmails().Append(email);
            }
        }
    }

    static const char* ResultText(int32_t result) {
        switch (result) {
            case kDSLoginInUse:
                return "The specified login name is already in use by another user or customer.";
            case kDSNameMissing: return "The Name field is a required field.";
            case kDSNameInUse: return "A user or customer already exists with the same first and last name.";
            case kDSLoginMissing: return "A username must be specified.";
            default: return "General error in saving result.";
        }
    }

    // Hides the base class's Add inside this class. The base's warning and error callbacks still
    // use their own.
    void Add(const std::string& line) { m_errors += line.c_str(); }

    void ProcessRecord(CNVUser& user) {
        const char* kind = Kind(user.IsCustomer);
        // A record that cannot be saved is reported, and the import goes on with the next one.
        if (!m_validateOnly) {
            const int32_t result = m_cache.SaveUser(&user, nullptr, m_passwordIsHash);
            if (result != 0)
                Add(Printf(
                    256,
                    "%s #%u, \"%s, %s\", in the XML file could not be imported.  Error message is \"%s\"\r\n",
                    kind, m_recordNumber, user.LastName.GetCString(), user.FirstName.GetCString(),
                    ResultText(result)));
            return;
        }
        // Validate-only mode saves nothing, so duplicates within the file cannot show up in the
        // cache; they are looked for among the records accepted so far. The login name is compared
        // first and wins over a match of the names.
        const CUserNameAndLoginName* clash = nullptr;
        bool loginClash = false;
        // Records without a login name are not compared by it, or any two of them would clash.
        if (!user.LoginName.IsEmpty()) {
            for (const auto& entry : m_accepted)
                if (entry.login == user.LoginName.GetCString()) {
                    clash = &entry;
                    loginClash = true;
                    break;
                }
        }
        if (clash == nullptr) {
            for (const auto& entry : m_accepted)
                if (entry.first == user.FirstName.GetCString() && entry.last == user.LastName.GetCString()) {
                    clash = &entry;
                    break;
                }
        }
        const int32_t result = m_cache.ValidateNewUser(&user);
        const char* last = user.LastName.GetCString();
        const char* first = user.FirstName.GetCString();
        const char* login = user.LoginName.GetCString();
        // Adds a second message when a record that conflicts with the database also repeats one
        // from the file. The format must take the kind, number, last name, first name and the
        // other record's kind, in that order.
        auto addClash = [&](const char* nameFormat) {
            if (clash == nullptr) return;
            if (loginClash)
                Add(Printf(
                    512,
                    "%s #%u in the XML file has a conflicting Login Name of \"%s\" with a %s already defined "
                    "within the XML file.\r\n",
                    kind, m_recordNumber, login, Kind(clash->customer)));
            else
                Add(Printf(512, nameFormat, kind, m_recordNumber, last, first, Kind(clash->customer)));
        };
        // Also called for records that conflict with the database, so that a later repeat within
        // the file is still noticed.
        auto accept = [&]() { m_accepted.push_back({first, last, login, user.IsCustomer != 0}); };
        switch (result) {
            case kDSSaveOk:
                if (clash == nullptr)
                    accept();
                else
                    Add(Printf(512,
                               "%s #%u, \"%s, %s\", in the XML file has already been defined previously "
                               "within the XML "
                               "file and will not be imported.\r\n",
                               kind, m_recordNumber, last, first));
                break;
            case kDSNameMissing:
                Add(Printf(512, "%s #%u in the XML file will not be imported because the name is blank.\r\n",
                           kind, m_recordNumber));
                break;
            case kDSLoginInUse:
                Add(Printf(512,
                           "%s #%u in the XML file has a conflicting Login Name of \"%s\" with a User or "
                           "Customer already "
                           "in the database.\r\n",
                           kind, m_recordNumber, login));
                if (clash == nullptr)
                    accept();
                else
                    addClash("%s #%u has a conflicting name \"%s, %s\" with a %s already defined within the "
                             "XML file.\r\n");
                break;
            case kDSNameInUse:
                Add(Printf(512,
                           "%s #%u in the XML file has a conflicting name \"%s, %s\" with a User or Customer "
                           "already in "
                           "the database.\r\n",
                           kind, m_recordNumber, last, first));
                if (clash == nullptr)
                    accept();
                else
                    addClash("%s #%u has a conflicting name \"%s, %s\" with a %s already already defined "
                             "within the XML "
                             "file.\r\n");
                break;
            default: break;
        }
    }

    CDirectoryServerDbCache& m_cache;
    bool m_validateOnly;
    const std::function<void(const char*)>& m_progress;
    int m_depth = 0;
    uint32_t m_recordNumber = 1;
    uint32_t m_progressCount = 0;
    bool m_firstCustomer = true;
    std::unique_ptr<CNVUser> m_user;
    std::string m_text;
    bool m_encrypted = false;
    bool m_passwordIsHash = false;
    int32_t m_typeCode = 0;
    std::vector<CUserNameAndLoginName> m_accepted;
};

void Parse(CImportHandlerBase& handler, const char* localPath) {
    SAXParser parser;
    SecurityManager security;
    security.setEntityExpansionLimit(kEntityExpansionLimit);
    parser.setSecurityManager(&security);
    // Each document is checked against a DTD, so a file without a DOCTYPE yields errors as well.
    parser.setValidationScheme(SAXParser::Val_Always);
    parser.setDoNamespaces(false);
    parser.setExitOnFirstFatalError(true);
    // Keeps the parser from opening an entity by itself; what it reads beyond the file comes from
    // resolveEntity.
    parser.setDisableDefaultEntityResolution(true);
    parser.setDocumentHandler(&handler);
    parser.setErrorHandler(&handler);
    parser.setEntityResolver(&handler);
    parser.setDTDHandler(&handler);
    XMLPScanToken token;
    // parseFirst reads the declarations and parseNext one token per call, which gives Stop a point
    // between tokens at which to take effect.
    if (parser.parseFirst(localPath, token)) {
        while (!handler.Stopped() && parser.parseNext(token)) {}
    }
    parser.parseReset(token);
    // Thrown only after the parser has been reset and no callback is running, so the exception
    // does not pass through the parser's code.
    if (handler.Stopped()) throw handler.StopCode();
}

}  // namespace

// The library is started once per process, on the first call. The exception is caught inside the
// lambda, so call_once counts a failed start as done too, and later calls return false without
// another attempt.
bool StartXmlLibrary() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, []() {
        try {
            XMLPlatformUtils::Initialize();
            started = true;
        } catch (...) {
            started = false;
        }
    });
    return started;
}

// ---------------------------------------------------------------- export

CDSXMLOutputFile::CDSXMLOutputFile(FILE* file, const CNVUserList& users, bool scramblePasswords,
                                   Selection selected)
    : m_file(file), m_users(users), m_scramble(scramblePasswords), m_selected(std::move(selected)) {}

// The declared encoding has one byte per character, as the strings are written byte by byte. No
// line break follows the root tag, because Line puts one in front of each element.
void CDSXMLOutputFile::WriteProlog() {
    std::fputs("<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\"?>\r\n", m_file);
    std::fprintf(m_file, "<!DOCTYPE NorvaneDirectoryServerData SYSTEM \"%s\">\r\n", kDirectoryDtdName);
    std::fputs("<NorvaneDirectoryServerData>", m_file);
}

void CDSXMLOutputFile::WriteEnd() {
    std::fputs("</NorvaneDirectoryServerData>", m_file);
}

int32_t CDSXMLOutputFile::WriteUsers() {
    int32_t written = 0;
    // The first pass writes the users, the second the customers. The import numbers its records by
    // that order.
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t i = 1; i <= m_users.GetCount(); ++i) {
            const CNVUser* user = m_users.GetUser(i);
            // The list is counted from 1. In pass 0 a customer gives true against false and is
            // skipped; in pass 1 a user is. An empty selection lets each record through.
            if (user == nullptr || (user->IsCustomer != 0) != (pass == 1)) continue;
            if (m_selected && !m_selected(*user)) continue;
            WriteUser(*user);
            ++written;
        }
    }
    return written;
}

// Reverse of PhoneCode. Codes outside 2 to 5 are written as work and so come back from an import
// as 1.
const char* CDSXMLOutputFile::PhoneTypeName(int32_t type) {
    switch (type) {
        case 2: return "fax";
        case 3: return "home";
        case 4: return "pager";
        case 5: return "mobile";
        default: return "work";
    }
}

// Reverse of EmailCode; codes other than 2 and 3 are written as internet.
const char* CDSXMLOutputFile::EmailTypeName(int32_t type) {
    switch (type) {
        case 2: return "mapi";
        case 3: return "other";
        default: return "internet";
    }
}

void CDSXMLOutputFile::Line() {
    std::fputs("\r\n", m_file);
    for (int16_t i = 0; i < m_depth; ++i) std::fputc('\t', m_file);
}

void CDSXMLOutputFile::OpenElement(const char* name) {
    Line();
    std::fprintf(m_file, "<%s>", name);
    ++m_depth;
}

// Needs an OpenElement before it, or the indentation drifts. No line break is written, so the end
// tag follows the last child directly.
void CDSXMLOutputFile::CloseElement(const char* name) {
    --m_depth;
    std::fprintf(m_file, "</%s>", name);
}

bool CDSXMLOutputFile::WriteElement(const char* name, const char* content, const char* attribute,
                                    const char* value) {
    Line();
    std::fprintf(m_file, "<%s", name);
    // The attribute value is written as it is; the callers here pass fixed words that need no
    // escaping.
    if (attribute != nullptr) std::fprintf(m_file, " %s=\"%s\"", attribute, value ? value : "");
    // Null content gives a single closed tag, while an empty string gives a start and an end tag.
    // Content is not escaped here, so plain text has to go through WriteTextElement.
    if (content == nullptr) {
        std::fputs("/>", m_file);
        return true;
    }
    std::fprintf(m_file, ">%s</%s>", content, name);
    return true;
}

bool CDSXMLOutputFile::WriteTextElement(const char* name, const CAXString& text, const char* attribute,
                                        const char* value) {
    CAXString escaped(text);
    escaped.EscapeXml();
    return WriteElement(name, escaped.GetCString(), attribute, value);
}

void CDSXMLOutputFile::WriteUser(const CNVUser& user) {
    const char* record = user.IsCustomer ? "customer" : "user";
    try {
        OpenElement(record);
        CAXString last(user.LastName), first(user.FirstName);
        last.EscapeXml();
        first.EscapeXml();
        // The names are escaped one by one and then joined with their tags. Passing the joined
        // text to WriteTextElement would escape the tags too.
        const std::string fullName = "<last-name>" + std::string(last.GetCString()) +
                                     "</last-name><first-name>" + first.GetCString() + "</first-name>";
        WriteElement("full-name", fullName.c_str());
        if (!user.LoginName.IsEmpty()) WriteTextElement("login-name", user.LoginName);
        // The store keeps only a hash: scrambled, it can travel to another
        // directory; unscrambled, nothing is written.
        CAXString password;
        if (m_scramble && !user.Password.IsEmpty())
            ScrambleText(user.Password.GetCString(), password, kPasswordScrambleLength, kPasswordScrambleKey);
        // Written even when the password is empty. The attribute tells the import whether to
        // unscramble the text.
        WriteTextElement("password", password, "encrypted", m_scramble ? "yes" : "no");
        WriteElement("active", nullptr, "value", user.Enabled ? "yes" : "no");
        if (!user.Notes.IsEmpty()) WriteTextElement("notes", user.Notes);
        if (!user.Company.IsEmpty()) WriteTextElement("company-name", user.Company);
        if (!user.Address.IsEmpty()) WriteTextElement("company-address", user.Address);
        // Positions count from 1 and a missing entry gives no element. At most two telephone
        // numbers and one e-mail address are written per record.
        if (const CPhoneNumber* phone = user.GetPhoneNumbers().GetAt(1))
            WriteTextElement("primary-telephone-number", phone->Number, "type", PhoneTypeName(phone->TypeID));
        if (const CPhoneNumber* phone = user.GetPhoneNumbers().GetAt(2))
            WriteTextElement("secondary-telephone-number", phone->Number, "type",
                             PhoneTypeName(phone->TypeID));
        if (const CEmail* email = user.GetEmails().GetAt(1))
            WriteTextElement("email-address", email->Address, "type", EmailTypeName(email->TypeID));
        CloseElement(record);
    } catch (...) {
        // An exception skips CloseElement and leaves the depth raised, which would indent the
        // records that follow too far.
        m_depth = 0;
        DbLogUnexpectedError(kLogSevere, "CDSXMLOutputFile::WriteUser", 0, nullptr, nullptr);
    }
}

// ---------------------------------------------------------------- import

CDSXmlImportResult ImportXMLFile(CDirectoryServerDbCache& cache, const std::string& programFolder,
                                 const char* fileName, const char* localPath, bool validateOnly, bool allowed,
                                 const std::function<void(const char*)>& progress) {
    CDSXmlImportResult result;
    if (!StartXmlLibrary()) {
        result.status = 16;
        result.errors.Assign("XML Import library failed initialization. Please contact your administrator.");
        return result;
    }
    const std::string dtd = programFolder + "/" + kDirectoryDtdName;
    // Tested before parsing because both passes validate against this file, which the resolver
    // opens from the program folder.
    if (!CheckFileAccess(dtd.c_str(), 'r', nullptr)) {
        result.status = 16;
        result.errors.Assign(("The Norvane Directory Server DTD definition file, " + dtd +
                              " was not found.  Please contact your Norvane Directory Server Administrator.")
                                 .c_str());
        return result;
    }
    if (!allowed) {
        result.status = 5;
        return result;
    }
    const char* shown = fileName ? fileName : "";
    // Only a file that came with the request is read: a request without its
    // payload names no local file.
    if (localPath == nullptr || *localPath == '\0') {
        result.status = 16;
        result.errors.Assign("The XML file did not arrive with the import request.");
        return result;
    }
    try {
        // The whole file is checked before the first record is saved. An error makes Parse throw,
        // so the saving pass does not start. Validate-only mode needs no such pass, as it changes
        // nothing.
        if (!validateOnly) {
            CDirectoryServerValidationHandler validation(programFolder, shown, localPath, true,
                                                         result.errors);
            Parse(validation, localPath);
            // Only warnings can be left here, and the second pass reports them again.
            result.errors.Empty();
        }
        CDirectoryServerBaseHandler import(cache, programFolder, shown, localPath, validateOnly,
                                           result.errors, progress);
        Parse(import, localPath);
    } catch (const XMLException& e) {
        result.status = 16;
        std::string text = "An error occurred: " + std::string(shown) +
                           "\r\nException message is: " + Narrow(e.getMessage()).substr(0, 1023);
        result.errors += text.c_str();
    } catch (const OutOfMemoryException&) {
        result.errors += "Memory allocation error occurred while processing XML file\r\n";
    } catch (XMLImportErrors code) {
        if (code == kImportOutOfMemory)
            result.errors += "Memory allocation error occurred while processing XML file\r\n";
        else if (code == kImportInvalidElement)
            result.errors += "An invalid element was found in the XML file.\r\n";
    } catch (...) {
        result.errors += "An unknown error has occurred while importing.\r\n";
    }
    // Any text counts, even a warning or a note about a shortened password, so 255 does not mean
    // that nothing was saved.
    if (!result.errors.IsEmpty()) result.status = 255;
    // The local copy is deleted after validate-only runs too, so an import that follows needs the
    // file to be supplied again.
    if (localPath != nullptr) std::remove(localPath);
    return result;
}
