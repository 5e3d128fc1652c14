// The project's sequence numbers (reference texts of imported defects).
#include "server/db/project/project_database.h"

bool CAmbrixDatabase::SaveNextSequenceNumber(int32_t next) {
    const char* prefix = "Unable to save the next sequence number because ";
    if (!BeginSave(prefix, "CAmbrixDatabase is not initialized.")) return false;
    if (!m_options.SetNextSequenceNumber(next)) return FailSave(prefix, m_options);
    return CommitTransactionWithFileFlushing();
}
