// What a defect save writes down: the change history entries the server adds
// to a saved defect (one per added, changed or deleted part, stamped with the
// saving user and the save time) and the change text that compares the
// stored defect with the new one for the "%CHNG%" token of notification
// mail. Texts use the project's labels from the lookup; history entries hold
// no line breaks, change-text lines end in CR (event blocks in CR LF). No
// text is ever cut short. These functions keep no state; they read the
// lookup and workflow, so callers hold the cache's lock while they run.
#pragma once

#include <cstdint>

#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_string.h"

class CAXLookup;
class CDefect;
class CWorkflow;

// The name of a pick-list value of the list; display name 24710 ("<not
// set>") when the list does not hold the id.
CAXString GetPickListValueText(CAXLookup& lookup, int32_t listCode, int32_t valueId);
// The short-date text, or display name 24710 when the date is not set.
CAXString GetDateText(CAXLookup& lookup, const CNVBaseDateTime& date);

// A new defect: "Added <event> action (<user> - <date>)" per event, the
// source files, "Added reported by record (...)" per record after the first.
// False (the entries made so far stay) when an event is missing from its list.
bool LogNewDefectHistory(CAXLookup& lookup, CDefect& defect, int32_t userId, const CNVDateTime& saveTime,
                         const CWorkflow& workflow);
bool LogNewDefectSourceFiles(CAXLookup& lookup, CDefect& defect, int32_t userId, const CNVDateTime& saveTime);

// A changed defect: the new defect's history becomes the stored one's, its
// entries shared with the stored defect (always: clients never send
// history; the caller holds the write lock); with historyOn, entries for
// the changed fields, reported-by records, source files and events follow.
// True.
bool LogChangedDefectHistory(CAXLookup& lookup, CDefect& newDefect, const CDefect& oldDefect, int32_t userId,
                             const CNVDateTime& saveTime, bool historyOn, const CWorkflow& workflow);
bool LogChangedDefectSourceFiles(CAXLookup& lookup, CDefect& newDefect, const CDefect& oldDefect,
                                 int32_t userId, const CNVDateTime& saveTime);

// The change text of the old and new versions (text is emptied first); true
// when it is not empty.
bool BuildDefectChangeText(CAXLookup& lookup, const CDefect& oldDefect, const CDefect& newDefect,
                           CAXString& text, const CWorkflow& workflow);
