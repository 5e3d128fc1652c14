// What the mail and bug-reporter imports need of the project cache to make
// their defects: the name split, sequence numbers, the save of a new defect
// with the customer made for its reporter, and the removal of what a failed
// save leaves in the attachment archive. Safe for concurrent use (the cache locks itself).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/values/ax_string.h"

class CAmbrixDbCache;
class CDefect;
class CUser;

// Splits a full name: "Last, First" or "First Last..."; each part at most 32
// characters and trimmed. False (both empty) for an empty text, blanks only
// or "Unknown" in any case.
bool SplitFullName(const CAXString& text, CAXString& firstName, CAXString& lastName);
// The project's next sequence number, counted up; 0 when none could be had.
int32_t AllocateSequenceNumber(CAmbrixDbCache& cache);
// Gives back a sequence number whose defect was not saved, when it is still
// the last one handed out.
void ReturnSequenceNumber(CAmbrixDbCache& cache, int32_t number);
// Why the project cannot take the defect an import made, before anything
// of it is saved: its standard texts are first cut to their fields (as every
// import cuts them), then its values are held to what every save holds them
// to (DefectValueRefusal: no zero byte, users of the project). Empty when it
// may be saved. Takes the cache's read lock itself; "Unable to get a read
// lock from database cache." when it cannot.
std::string ImportedDefectRefusal(CAmbrixDbCache& cache, CDefect& defect);
// Saves a new defect for the user, with the customer made for its reporter
// when the project has nobody of the reporter's name or address (null: the
// defect alone). Both are stored or neither, also across a kill (the cache's
// SaveImportedDefectLine), the customer as the found by of the defect's first
// reported-by record. False when they could not be saved.
bool SaveImportedDefect(CAmbrixDbCache& cache, CDefect& defect, int32_t userId,
                        std::unique_ptr<CUser> newReporter = nullptr);
// Deletes the archive files of the defect's attachments (a save that failed
// must leave none behind).
void RemoveArchivedAttachments(CAmbrixDbCache& cache, const CDefect& defect);
