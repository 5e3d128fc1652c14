/*
 * Holds the decisions and texts behind the admin dialogs as functions that keep no state between
 * calls. The checks return an empty string for a pass and otherwise the message to show, so a
 * caller only tests for emptiness. Folder checks hand the character test to
 * ProjectFolderCharactersPass and choose the wording here, while the numeric helpers clamp or
 * shift a stored value into what a field or combo can show.
 */
#include "adminutility/core/admin_rules.h"

#include "foundation/values/ax_datetime.h"
#include "messages/admin/project_folder_rules.h"

namespace ax::admin {

const char kCreateFullPathNote[] =
    "Please specify the name of the subdirectory to be created for this database.  You may enter a "
    "subdirectory name, or a fully qualified path name.";
const char kAddFullPathNote[] =
    "Please specify the subdirectory name or the fully qualified pathname of the database.";

// Strips from the end one character at a time, so "sales. ." becomes "sales" while dots inside the
// name stay. A text of only dots and spaces ends up empty, which CreateFolderProblem reports as a
// missing name.
std::string WithoutTrailingDotsAndSpaces(std::string text) {
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    return text;
}

std::string CreateFolderProblem(const std::string& text, int16_t osKind, bool fullPathAllowed) {
    if (text.empty()) return "You need to specify the directory name.";
    // The empty test must come first, because front() on an empty string is undefined.
    if (text.front() == ' ')
        return "The first character of the directory name cannot be a space. Please reenter the name.";
    if (ProjectFolderCharactersPass(text, osKind, fullPathAllowed)) return {};
    // From here on the text is already refused; the kind and the full path flag only select which
    // list of characters the message names.
    if ((osKind == 0 || osKind == 1) && fullPathAllowed)
        return "A path name cannot contain any of the following characters:\n \t / * ? \" < > |\n\nPlease "
               "reenter the path without one of these characters.";
    // Other kinds land here even when full paths are allowed, and their message names only the
    // slash.
    const char* characters = (osKind == 0 || osKind == 1) ? "\\ / : * ? \" < > |" : "/";
    return std::string("A directory name cannot contain any of the following characters:\n\t ") + characters +
           "\n\nPlease reenter the directory without one of these characters.";
}

std::string AddPathProblem(const std::string& text, int16_t osKind, bool fullPathAllowed) {
    if (ProjectFolderCharactersPass(text, osKind, fullPathAllowed)) return {};
    return "Please only enter the relative path name.";
}

// An empty list is passed as -1 and gives 1; a last order of 7 gives 8.
int32_t NewProjectOrder(int32_t lastOrder) {
    return lastOrder < 0 ? 1 : lastOrder + 1;
}

std::string DescriptionProblem(const std::string& description) {
    if (description.empty()) return "Please enter a description for this database.";
    if (description.front() == ' ')
        return "The first character of the description cannot be a space. Please reenter the description.";
    return {};
}

std::string ProjectSetUpReport(const std::string& location, bool added, bool fromTemplate, bool active) {
    std::string text =
        added ? "The existing database has been successfully added.  The database is located on the machine "
                "running the Ambrix Pro server application at the following location:\n\n\t"
              : "The new database has been successfully setup.  The database was created on the machine "
                "running the Ambrix Pro server application at the following location:\n\n\t";
    text += location;
    text += "\n\nIMPORTANT:\n1. It is recommended that you backup your database on a regular basis.  The "
            "database "
            "consists of the entire directory and any subdirectories.\n";
    text += active
                ? "2. You marked the database as active, so the database is now accessible from the Ambrix "
                  "Pro client application."
                : "2. You marked the database as inactive, so this database is not yet accessible from the "
                  "Ambrix Pro client application.  When you would like to make this database active, you "
                  "can do so by editing the database settings.";
    // The third point is for a new database made without a template, so it is left out when one
    // was added or copied from a template.
    if (!added && !fromTemplate)
        text += "\n3. You have been added to the administrator group for this new database.";
    return text;
}

std::string ProjectRemovedReport(const std::string& location) {
    return "The selected database has been removed from the Ambrix server's list of databases. This database "
           "is no longer accessible from the Ambrix client application.\n\nThe database files have not been "
           "physically deleted from the server for security reasons.  If you would like to delete (or "
           "archive) the database files, you can do so from your server computer. The database consists of a "
           "directory of files and subdirectories. The database resides on the computer running the Ambrix "
           "server application at the following location:\n\n\t" +
           location;
}

// Raises 3 to 5 and leaves 90 as it is; there is no upper limit, unlike the SOAP field.
int64_t WebMinutesOnLeave(int64_t minutes) {
    return minutes < 5 ? 5 : minutes;
}

// Keeps the value within 5 to 1440: 2 becomes 5, 60 stays, 2000 becomes 1440.
int64_t SoapMinutesOnLeave(int64_t minutes) {
    return minutes < 5 ? 5 : minutes > 1440 ? 1440 : minutes;
}

const char* LogLevelText(int32_t level) {
    switch (level) {
        case 1: return "Severe Error";
        case 2: return "Error";
        case 3: return "Warning";
        case 4: return "Unusual Activity";
        case 5: return "Information";
        default: return "";
    }
}

const char* MailTypeText(int32_t kind) {
    switch (kind) {
        case 1: return "Internet";
        case 2: return "MAPI";
        case 3: return "Other";
        default: return "Unknown";
    }
}

// State 1 gives an empty text, meaning there is nothing to explain. Any state without a case of
// its own, 4 included, gets the missing profile text.
const char* MapiStateText(int32_t state) {
    switch (state) {
        case 1: return "";
        case 2:
            return "MAPI options are disabled because the Ambrix server was unable to initialize the "
                   "MAPI32.DLL "
                   "library.  This usually means that MAPI is not installed on the Ambrix server.";
        case 3:
            return "MAPI options are disabled because the Ambrix server had an error getting the list of "
                   "MAPI "
                   "profiles.";
        case 5:
            return "MAPI options are disabled because the Ambrix server is not running on a Windows "
                   "platform.  "
                   "MAPI is only available on the Windows operating system.";
        default:
            return "MAPI options are disabled because the Ambrix server does not have access to a MAPI "
                   "profile.";
    }
}

std::string AboutVersionText(const std::string& fileVersion) {
    return "version " + (fileVersion.empty() ? std::string("6.0.3") : fileVersion);
}

// With 5 entries, 3 stays 3 and 9 becomes 4. An empty combo gives -1 whatever the value, since it
// has no last entry to clamp to.
int ClampedIndex(int32_t value, int count) {
    if (value < 0 || count <= 0) return -1;
    return value >= count ? count - 1 : value;
}

// Codes start at 1 and indexes at 0, so code 1 gives index 0 and code 8 gives 4, the last of five
// entries.
int RefreshCodeIndex(int32_t code) {
    if (code <= 0) return -1;
    return ClampedIndex(code - 1, 5);
}

// Reverses RefreshCodeIndex for codes 1 to 5; a larger code that was clamped comes back as 5.
int16_t RefreshCodeOf(int index) {
    return static_cast<int16_t>(index < 0 ? 0 : index + 1);
}

// The whole day is added before the conversion from local time and the second is taken off after
// it, so the result is tied to the next midnight rather than to a fixed count of seconds after the
// day's start.
CNVDateTime LastSecondOf(const CNVDate& day) {
    CNVBaseDateTime nextMidnight(day);
    nextMidnight.AddDays(1);
    CNVDateTime cutOff;
    cutOff.SetFromLocal(nextMidnight);
    cutOff.AddSeconds(-1);
    return cutOff;
}

// Both red limits are exclusive, so red runs from 65 to 191, and one of green or blue below 96 is
// enough. (128, 0, 200) gives true, the grey (128, 128, 128) false.
bool SmtpNoteInBlack(int red, int green, int blue) {
    return red > 64 && red < 192 && (green < 96 || blue < 96);
}

}  // namespace ax::admin
