// The project's sequence numbers (reference texts of imported defects).
#include "server/db/project/project_database.h"

// Both setters hand ChangeDurably a lambda that changes m_options, along with the opening words of
// the error message, so a failure is reported with its own context.
bool CAmbrixDatabase::SaveNextSequenceNumber(int32_t next) {
    return ChangeDurably("Unable to save the next sequence number because ",
                         [&] { return m_options.SetNextSequenceNumber(next); });
}

bool CAmbrixDatabase::SaveChangeStampToken(int32_t token) {
    return ChangeDurably("Unable to save the change stamps because ",
                         [&] { return m_options.SetChangeStampToken(token); });
}
