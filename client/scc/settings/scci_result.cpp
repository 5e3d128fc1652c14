/*
 * Turns result codes into English texts in two stages. BuildMessage stores a general text in the
 * record, using only the record's own fields; FormatForProvider later derives the text for the
 * user, either passing the stored message on or composing a new one with names from the settings.
 * SetResult runs the first stage itself, while the single-field setters do not, so after them the
 * stored message can belong to an earlier state. The lookup helpers report "no text for this code"
 * by false or null, which lets BuildMessage try them one after another.
 */
#include "client/scc/settings/scci_result.h"

#include <string>

#include "client/scc/settings/scc_local_settings.h"
#include "client/scc/settings/scc_provider.h"
#include "client/shell/services/client_services.h"

namespace {

// Fills the "%s" markers of a text in order (the values are never read as
// formats themselves).
std::string Fill(const std::string& text, std::initializer_list<std::string> values) {
    std::string out;
    size_t from = 0;
    auto value = values.begin();
    for (;;) {
        const size_t at = text.find("%s", from);
        // Stops at whichever runs out first. Spare values are ignored, and markers without a value
        // stay as they are: "%s in %s" with the single value "x" gives "x in %s".
        if (at == std::string::npos || value == values.end()) break;
        out.append(text, from, at - from);
        out += *value++;
        // The search goes on in the template behind the marker, not in the output, so a "%s"
        // inside an inserted value is copied as plain text.
        from = at + 2;
    }
    out.append(text, from, std::string::npos);
    return out;
}

// The second text must hold exactly one "%s", because BuildMessage passes a single value for it.
struct DetailTexts {
    const char* shortText;
    const char* withDetail;
};

// Codes whose message has a short form and a form with the provider's detail.
bool DetailRow(int32_t code, DetailTexts* texts) {
    // The return value tells whether the code belongs here; the output is written only then. A new
    // row must not reuse a code from the other tables, since BuildMessage asks this one first and
    // would not reach them.
    switch (code) {
    case 4:
        *texts = {"This operation is not support by the current provider.",
                  "This operation is not support by the current provider: \n%s"};
        return true;
    case 5:
        *texts = {"Unable to lock SCC file.", "Unable to lock SCC file: \n%s"};
        return true;
    case 6:
        *texts = {"Unable to use invalid SCC object.", "Unable to use invalid SCC object: \n%s"};
        return true;
    case 7:
        *texts = {"Parameter in SCC method call is invalid", "Parameter in SCC method call is invalid: \n%s"};
        return true;
    case 31:
        *texts = {"File is not checked out", "File is not checked out: \n%s"};
        return true;
    case 62:
        *texts = {"File sharing violation has occurred!", "File sharing violation has occurred: \n%s"};
        return true;
    case 66:
        *texts = {"Unable to check in file because you do not have the required permissions to do the check in.",
                  "Unable to check in file because you do not have the required permissions: \n%s"};
        return true;
    // Both codes share one stored text, but FormatForProvider tells them apart: 103 speaks of a
    // project that could not be opened, 108 of permission denied.
    case 103:
    case 108:
        *texts = {"SCC project has not been successfully opened",
                  "SCC project has not been successfully opened: \n%s"};
        return true;
    // The stored text does not say which part of the log-in failed. FormatForProvider gives 105,
    // 106 and 107 their own wording and treats 110 and 113 like 103.
    case 105:
    case 106:
    case 107:
    case 110:
    case 113:
        *texts = {"Unable to log into SCC provider", "Unable to log into SCC provider: \n%s"};
        return true;
    case 114:
        *texts = {"Provider API Dll has not been successfully loaded",
                  "Provider API Dll has not been successfully loaded: %s"};
        return true;
    case 124:
        *texts = {"Unable to retrieve files from the SCC provider. Make sure that the provider is working properly, "
                  "and that you have configured it properly in Ambrix.",
                  "Unable to retrieve files from the SCC provider: \n%s"};
        return true;
    default:
        return false;
    }
}

// The initialisation-file rows, shown inside text 206.
const char* IniFileText(int32_t code) {
    // These are fragments, not whole messages: BuildMessage puts them into a sentence naming the
    // file. Null for any other code lets it go on to the plain texts.
    switch (code) {
    case 85: return "Initialization variable cannot be found.";
    case 86: return "Too many environment strings.";
    case 87: return "Initialization variable must be set to \"Yes\" or \"No\".";
    case 88: return "Initialization variable is set to an invalid path.";
    case 89: return "Initialization variable is set to an invalid number.";
    case 90: return "Initialization variable is set to an invalid value.";
    case 91: return "Invalid syntax encountered.";
    case 92: return "Initialization variable is outside the valid range of numbers.";
    default: return nullptr;
    }
}

// Fixed texts without markers, assigned as they stand. Null means that the code has no text here;
// as this is the last table asked, BuildMessage then leaves the message alone.
const char* PlainText(int32_t code) {
    switch (code) {
    case 1: return "The SCC call completed with warning";
    case 2: return "Unknown failure while using the source code provider.";
    case 3: return "SCC functionality is not yet implemented";
    case 10:
        return "\"Class not registered\" error has been returned from the SCC provider. You will most likely "
               "need to reinstall the provider to fix this error.";
    case 11: return "Unable to complete the operation because the disk is full.";
    case 12: return "An out of memory error occurred while trying to access the scc provider.";
    case 14:
        return "An error has occurred because of an invalid Date/Time string being sent to the SCC provider.";
    case 15: return "Cannot complete scc action because a History operation is still in progress.";
    case 16: return "A collision occurred while trying to access the scc provider database. Please try again.";
    case 30: return "Error occurred; file is checked out exclusively";
    case 32: return "File does not exist in the SCC provider";
    case 33: return "The SCC file cannot be found locally";
    case 34: return "File has not been modified";
    case 35: return "The file path was invalid.";
    case 36: return "Error occurred; file is checked out";
    case 37: return "File is already checked out by you.";
    case 38:
        return "Unable to uncheckout file(s) because it has been checked out to the same local path multiple "
               "times by the same user. You must resolve this from within the SCC provider.";
    case 39: return "File cannot be checked out. It is binary and already checked out.";
    case 40: return "Timeout occurred while trying to lock the file.";
    case 41: return "File may be corrupt.";
    case 42: return "Unable to read from file.";
    case 43: return "Unable to write to file.";
    case 44: return "Access has been denied to the file.";
    case 45: return "SCC provider error occurred; invalid handle.";
    case 46: return "Scc provider error occurred; invalid access parameter.";
    case 52:
        return "The file is checked out. You cannot modify the properties of a file that is checked out.";
    case 58: return "Too many scc file handles are open. Close some of these, and try again.";
    case 61: return "File name is invalid. You cannot have a '$' in scc filenames.";
    case 64: return "File has been modified.";
    case 65: return "Cannot check in file, it is out of date.";
    case 100: return "SCC provider has not been successfully initialized";
    case 102: return "The SCC provider version you have currently configured is not supported.";
    case 104: return "Connection succeeded!";
    case 109:
    // The two automation values are negative as int32_t (0x80004002 is -2147467262), so they lie
    // outside the numeric ranges used below and have to be named one by one.
    case SCCIResult::kUnsupportedVersion:
        return "You are attempting to connect to an unsupported SCC provider version. Connection has failed.";
    case 111: return "You do not have sufficient scc provider rights to perform this operation.";
    case 112: return "Project has been locked by the administrator. You cannot access it at this time.";
    case 115: return "Provider method cannot be located in the API Dll";
    case 123:
        return "The Cvs server you are connecting to does not support the use of absolute paths in some "
               "commands. If you are connecting through a pserver, try changing the connection parameters to "
               "connect directly to the repository.";
    case 126:
        return "The Update operation is available only in snapshot views.  You are using a dynamic view.  "
               "Therefore, the Update command is not applicable.\n";
    case 127:
        return "No files found in the project you have configured. Make sure that the project is setup "
               "correctly, and that there are files in the project.";
    case SCCIResult::kPinnedFile: return "Cannot Check Out file because it is pinned in Visual SourceSafe";
    default: return nullptr;
    }
}

bool InList(int32_t code, std::initializer_list<int32_t> codes) {
    for (int32_t c : codes)
        if (c == code) return true;
    return false;
}

// Both ends belong to the range: 8 to 12 covers 8 and 12 themselves.
bool InRange(int32_t code, int32_t low, int32_t high) {
    return code >= low && code <= high;
}

}  // namespace

void SCCIResult::SetResult(SCCIResult* result, int32_t code, int32_t providerCode, const CAXString& where,
                           const char* detail) {
    if (result == nullptr) return;
    // All four fields must be set before BuildMessage, which reads the code, the provider code,
    // the where text and the detail. The old message is not cleared first, so a code without a
    // text keeps it; a caller with its own wording for such a code calls SetMessage.
    result->m_code = code;
    result->m_providerCode = providerCode;
    result->m_where.AssignString(where);
    result->m_detail.Assign(detail);
    BuildMessage(result);
}

void SCCIResult::SetResultCode(SCCIResult* result, int32_t code) {
    // The message is not rebuilt. Until BuildMessage runs, the record still holds the text of the
    // previous code, and FormatForProvider passes that text on for many codes.
    if (result != nullptr) result->m_code = code;
}

void SCCIResult::SetProviderCode(SCCIResult* result, int32_t providerCode) {
    if (result != nullptr) result->m_providerCode = providerCode;
}

void SCCIResult::SetWhere(SCCIResult* result, const CAXString& where) {
    // A message already built for code 8 or 9 still names the old place, because the where text
    // was copied into it.
    if (result != nullptr) result->m_where.AssignString(where);
}

void SCCIResult::SetMessage(SCCIResult* result, const CAXString& message) {
    // The text lasts until the next SetResult or BuildMessage with a code that has a text or
    // empties the message, so set it after those calls.
    if (result != nullptr) result->m_message.AssignString(message);
}

CAXString SCCIResult::GetProviderCodeText() const {
    // The number is signed: an automation value such as 0x80004002 reads "-2147467262", not as
    // hexadecimal.
    return CAXString(std::to_string(m_providerCode).c_str());
}

void SCCIResult::BuildMessage(SCCIResult* result) {
    if (result == nullptr) return;
    // The groups below share no code, so a code matches at most one branch.
    const int32_t code = result->m_code;
    DetailTexts detail{};
    // Emptying keeps a success from carrying the text of an earlier failure. For 101, 116, 121 and
    // 125 the wording depends on the settings and is composed in FormatForProvider; 55 and 60 show
    // nothing unless the caller sets a message afterwards.
    if (InList(code, {0, 55, 60, 101, 116, 121, 125})) {
        result->m_message.Empty();
    } else if (code == 8 || code == 9) {
        // The values go in by position, place first and provider code second. Code 8 with where
        // "Checkout" and provider code -11 gives "An unhandled error has occurred in Checkout,
        // with a result code of -11."
        const char* text = code == 8 ? "An unhandled error has occurred in %s, with a result code of %s."
                                     : "An unknown error has occurred in %s, with a result code of %s. ";
        result->m_message.Assign(
            Fill(text, {result->m_where.GetCString(), result->GetProviderCodeText().GetCString()}).c_str());
    } else if (DetailRow(code, &detail)) {
        // Without this test an empty detail would leave a text ending in a bare colon.
        if (result->m_detail.IsEmpty())
            result->m_message.Assign(detail.shortText);
        else
            result->m_message.Assign(Fill(detail.withDetail, {result->m_detail.GetCString()}).c_str());
    } else if (const char* ini = IniFileText(code)) {
        result->m_message.Assign(Fill("The following error was encountered in the ss.ini file. %s", {ini}).c_str());
    } else if (const char* plain = PlainText(code)) {
        result->m_message.Assign(plain);
    }
    // Any other code keeps the message the caller set.
}

CAXString SCCIResult::FormatForProvider(const SCCIResult& result, const CSccLocalSettings* settings) {
    const int32_t code = result.m_code;
    // Without settings the type is "no provider" and the names are empty, so the general wording
    // is used with gaps where the names would stand.
    const int32_t type = settings != nullptr ? settings->GetProviderType() : kSccNoProvider;
    const std::string providerName = settings != nullptr ? settings->GetProviderName().GetCString() : "";
    const std::string dllPath = settings != nullptr ? settings->GetProviderDllPath().GetCString() : "";
    const std::string projectName = settings != nullptr ? settings->GetProjectName().GetCString() : "";
    const std::string location = settings != nullptr ? settings->GetProjectLocationDisplay().GetCString() : "";
    const std::string displayPath = settings != nullptr ? settings->GetProjectDisplayPath().GetCString() : "";
    // Joined with "\" whatever the provider: location "srv" and display path "proj" give
    // "srv\proj". Only the Pvcs and Perforce texts use it.
    const std::string composite = location + "\\" + displayPath;
    const std::string message = result.m_message.GetCString();
    // Selects the wording that names a server instead of a project, and the length limit at the
    // end.
    const bool own = type == kSccWexmoor;

    std::string shown;
    // Codes 3, 6 and 7 do have a stored message, but it is held back from the user; it can still
    // be read from the record.
    if (InList(code, {0, 3, 6, 7})) {
        shown.clear();
    } else if (InList(code, {1, 2, 4, 5, 30, 31, 32, 33, 34, 52, 55, 58, 60, 61, 62, 64, 104, 111, 112, 117, 118,
                             119, 120, 122, 123}) ||
               InRange(code, 8, 12) || InRange(code, 14, 16) || InRange(code, 36, 46) || InRange(code, 85, 92)) {
        // The stored message is shown unchanged, so for these codes a text given through
        // SetMessage reaches the user.
        shown = message;
    } else if (code == 35) {
        // Fixed here and for 65, so a message the caller has set for these codes is not shown.
        shown = "The file path was invalid.";
    } else if (code == 65) {
        shown = "Cannot check in file, it is out of date.";
    } else if (code == 66 || code == 124 || code == 126 || code == 127 || code == kPinnedFile) {
        // The text is built afresh from code and detail, so a message replaced by SetMessage does
        // not show. The work is done on a copy because the record is const; the copy carries the
        // detail, which 66 and 124 append.
        SCCIResult copy = result;
        BuildMessage(&copy);
        shown = copy.m_message.GetCString();
    } else if (code == 100) {
        // The stored text for 100 names no provider, so it is replaced rather than extended.
        shown = Fill("Unable to properly initialize %s provider. Please check that it is installed and configured "
                     "properly.",
                     {providerName});
    } else if (code == 101) {
        // BuildMessage leaves the message empty for 101, so this is the only text the code gets.
        shown = Fill("The %s provider is not currently supported.", {providerName});
    } else if (code == 102) {
        shown = "The SCC provider version you have currently configured is not supported.";
    } else if (code == 103 || code == 110 || code == 113) {
        // Perforce is the one provider here whose stored message is shown, behind a heading. The
        // others get a sentence built from the settings; in it Pvcs is named by location and path,
        // the rest by location alone.
        if (type == kSccPerforce)
            shown = "Unable to use the Perforce integration because of the following Perforce error:\n\n" + message;
        else if (own)
            // The library's own word on the repository (that the folder is none) follows.
            shown = Fill("The Wexmoor SCM server at %s could not be found.", {location}) +
                    (result.m_detail.IsEmpty() ? std::string() : "\n" + std::string(result.m_detail.GetCString()));
        else
            shown = Fill("The %s project in the %s provider could not be opened.",
                         {type == kSccPvcs ? composite : location, providerName});
    } else if (InRange(code, 105, 108)) {
        // Unlike for 103, 110 and 113, Perforce is named by the joined path here too.
        const std::string project = type == kSccPvcs || type == kSccPerforce ? composite : location;
        switch (code) {
        case 105:
            shown = own ? Fill("Could not connect to  the Wexmoor SCM server at %s because of an unknown/invalid "
                               "database.",
                               {location})
                        : Fill("Could not open the %s project in the %s provider because of an unknown/invalid "
                               "database.",
                               {project, providerName});
            break;
        case 106:
            shown = own ? Fill("Could not connect to  the Wexmoor SCM server at %s because of an unknown/invalid "
                               "username.",
                               {location})
                        : Fill("Could not open the %s project in the %s provider because of an unknown/invalid "
                               "username.",
                               {project, providerName});
            break;
        case 107:
            shown = own ? Fill("Could not connect to  the Wexmoor SCM server at %s because of an invalid password.",
                               {location})
                        : Fill("Could not open the %s project in the %s provider because of an invalid password.",
                               {project, providerName});
            break;
        // Only 108 can arrive here, since the enclosing range ends there and 105 to 107 have their
        // own cases. The text for other providers names no project, as the refusal concerns the
        // connection.
        default:
            shown = own ? Fill("Unable to connect to the Wexmoor SCM server at %s. Permission to connect was denied.",
                               {location})
                        : Fill("Unable to connect to the %s provider. Permission to connect was denied by the SCC "
                               "provider.",
                               {providerName});
            break;
        }
    } else if (code == 109 || code == kUnsupportedVersion) {
        shown = "You are attempting to connect to an unsupported SCC provider version. Connection has failed.";
    } else if (code == 114) {
        // Composed from the detail and not from the stored message, because that message lacks the
        // module's path. The path must come first in both value lists to match the markers.
        shown = result.m_detail.IsEmpty()
                    ? Fill("The provider Dll, %s could not be loaded.", {dllPath})
                    : Fill("The provider Dll, %s could not be loaded: \n%s.", {dllPath, result.m_detail.GetCString()});
    } else if (code == 115) {
        shown = Fill("There was an error accessing the provider dll, %s.", {dllPath});
    } else if (code == 116) {
        // An empty path list has a different remedy by provider: for Pvcs the list is read from
        // the provider, for the others the user is sent to the settings dialog.
        shown = type == kSccPvcs ? "Unable to read project path list, or provider database does not contain any "
                                   "projects."
                                 : "You have not configured any project paths. Go to the Project Paths tab in the "
                                   "Configure SCC Integration dialog to do this.";
    } else if (code == 121) {
        // For 121 and 125 the configured project name stands for the repository root or the depot,
        // so that is the setting these texts show.
        shown = Fill("Unable to find the repository root, %s. Please make sure you have setup a repository root in "
                     "the SCCI Configuration dialog.",
                     {projectName});
    } else if (code == 125) {
        shown = Fill("Unable to find the depot, %s. Please make sure you have setup the Perforce integration "
                     "correctly.",
                     {projectName});
    } else {
        // Codes claimed by no branch above, such as 17, end here. The text uses the where field
        // and not the stored message.
        shown = Fill("An unknown error has occurred in module %s.", {result.m_where.GetCString()});
    }
    // The own product's texts are formatted into at most 1024 characters.
    if (own && (InRange(code, 105, 108) || code == 103 || code == 110 || code == 113) && shown.size() > 1024)
        shown.resize(1024);
    // The limit is applied after the provider's detail was appended, so a long detail loses its
    // end while the sentence before it stays.
    return CAXString(shown.c_str());
}

void SCCIResult::ShowMessage(const SCCIResult& result, const CSccLocalSettings* settings) {
    const CAXString text = FormatForProvider(result, settings);
    // Besides success and codes 3, 6 and 7, a code that passes its message on, such as 55, opens
    // no box while that message is empty.
    if (!text.IsEmpty()) ax::client::ShowMessage(text.GetCString(), ax::client::kMbOk);
}
