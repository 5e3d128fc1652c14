// The admin utility's rules and texts that need no window: the checks of a
// typed project folder, the new project's order, the reports after a
// project is set up or removed, the rules of the server page's minutes
// fields on leaving, the texts of log levels, mail kinds and MAPI states, the
// refresh choice of the directory page and the cut-off of a log deletion.
// Texts are the system's bytes. Any thread.
#pragma once

#include <cstdint>
#include <string>

class CNVDate;
class CNVDateTime;

namespace ax::admin {

// --- project folders
// The text without its trailing run of dots and spaces.
std::string WithoutTrailingDotsAndSpaces(std::string text);
// The create dialog's check of a folder text (already without its trailing
// dots and spaces): empty when it passes, else the message to show.
std::string CreateFolderProblem(const std::string& text, int16_t osKind, bool fullPathAllowed);
// The add dialog's check of a path text: empty, or the message.
std::string AddPathProblem(const std::string& text, int16_t osKind, bool fullPathAllowed);
// The explanations of both dialogs when full paths are allowed.
extern const char kCreateFullPathNote[];
extern const char kAddFullPathNote[];

// --- project settings
// The list order of a new project: the last row's order + 1, or 1 for an
// empty list (lastOrder < 0).
int32_t NewProjectOrder(int32_t lastOrder);
// The settings dialog's check of a description: empty, or the message.
std::string DescriptionProblem(const std::string& description);
// What is said once a new or added project's settings are saved.
std::string ProjectSetUpReport(const std::string& location, bool added, bool fromTemplate, bool active);
// What is said once a project is taken off the list.
std::string ProjectRemovedReport(const std::string& location);

// --- the server page's minutes fields
// Where a whole number of minutes goes when its field is left: web minutes
// below 5 to 5; SOAP minutes below 5 to 5 and above 1440 to 1440. (A text
// that is no whole number stays as typed: the page's check refuses it.)
int64_t WebMinutesOnLeave(int64_t minutes);
int64_t SoapMinutesOnLeave(int64_t minutes);

// --- texts
// "Severe Error" .. "Information" for 1 to 5; empty otherwise.
const char* LogLevelText(int32_t level);
// "Internet", "MAPI", "Other" for 1 to 3; "Unknown" otherwise.
const char* MailTypeText(int32_t kind);
// Why the MAPI options are disabled, by the server's MAPI state.
const char* MapiStateText(int32_t state);
// The about box's text: "version " and the file version, "6.0.3" without one.
std::string AboutVersionText(const std::string& fileVersion);

// --- choices
// The selected index of a combo of count entries for a stored value,
// clamped to the last entry; -1 for a negative value.
int ClampedIndex(int32_t value, int count);
// The directory page's refresh choice: code - 1 clamped to "1 hour", -1
// (no selection) for 0; and the code of a selected index (0 for none).
int RefreshCodeIndex(int32_t code);
int16_t RefreshCodeOf(int index);

// --- log deletion
// The last second of the day: the day's start, one day on, one second back.
CNVDateTime LastSecondOf(const CNVDate& day);

// --- the SMTP note's colour on a background
// Black in place of dark red on a reddish, dark background.
bool SmtpNoteInBlack(int red, int green, int blue);

}  // namespace ax::admin
