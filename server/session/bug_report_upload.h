// The user session's import of an uploaded bug-reporter file (request 103):
// with the right to add defects, the file the client sent becomes a defect of
// the session's project (and a customer for an unknown reporter); the
// received file is deleted afterwards. Safe for concurrent use (each session
// runs its own requests).
#pragma once

// Installs the handler for every user session (at start-up).
void RegisterBugReportUploadHandler();
