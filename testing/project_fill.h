// Contents written straight into a project database before the product
// server opens it, for the fillProject of tests that drive the real servers
// (two_servers.h): events that go into release notes, change history of
// defects, e-mail templates with the project's notification template,
// tool-bar pictures of the workflow's events, filters and an event's custom
// field.
// Each returns true, or false with *why. One thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CEmailTemplateList;
class CFilter;

namespace ax::testing {

// Defect i (in record order, from 1) gets one event of the first kind of the
// workflow that goes into release notes: release version versions[i - 1],
// dated today, notes "Note of defect i" followed by extras[i - 1] where
// extras has an entry (stored as given: Windows-1252 bytes). There must be
// as many defects as versions.
bool AddReleaseNoteEvents(const std::string& projectFolder, const std::vector<std::string>& versions,
                          std::string* why, const std::vector<std::string>& extras = {});

// One entry of a defect's change history, by the administrator, at noon of the day.
struct DefectHistoryEntry {
    int32_t defect = 1;  // in record order, from 1
    int16_t year = 2020, month = 1, day = 1;
    std::string text;
};
bool AddDefectHistory(const std::string& projectFolder, const std::vector<DefectHistoryEntry>& entries,
                      std::string* why);

// Stores the templates (each gets its record id); with firstNotifies the
// first becomes the template of the project's notification mail.
bool AddEmailTemplates(const std::string& projectFolder, CEmailTemplateList& templates, bool firstNotifies,
                       std::string* why);

// Every event of the workflow gets the bitmap file as its tool-bar picture,
// as a project whose administrator gave its events pictures has (a new
// project has none where no pictures lie beside the program that made it).
bool GiveEventsIcons(const std::string& projectFolder, const std::string& bitmapFile, std::string* why);
// Stores the filter with its rows; it gets its record id.
bool AddFilter(const std::string& projectFolder, CFilter& filter, std::string* why);
// The first event of the workflow gets a custom edit-box field of that name
// and field code (without its "%" marks).
bool AddFirstEventField(const std::string& projectFolder, const std::string& name, const std::string& code,
                        std::string* why);

// Adds the defect custom fields "Module" (an edit box), "Colour" (a pop-up
// menu with the values "red" and "blue") and "Build" (an edit box), in that
// order, and shows the first mainWindowCount (0 to 2) of them on the defect
// window's main page, as an administrator leaves them with Tools > Custom
// Fields; the others are on its Custom Fields page.
bool AddDefectCustomFields(const std::string& projectFolder, int mainWindowCount, std::string* why);
// Adds the defect custom fields "Count" (an edit box of whole numbers),
// "Cost" (of decimal numbers), "Due" (a date) and "Done" (a check box), in
// that order, the first mainWindowCount (0 to 2) on the main page.
bool AddTypedDefectCustomFields(const std::string& projectFolder, int mainWindowCount, std::string* why);

}  // namespace ax::testing
