// The contract between the client and a source-control provider module: a
// shared library that the client loads at run time (dlopen) from the path the
// machine registry names for the provider ("SCCServerPath", see
// client/scc/settings/scc_local_settings.h) and whose functions it finds by
// name (dlsym) at each use. Only SccInitialize is needed to load a module;
// a function the module lacks makes that one operation fail.
//
// Every function has C linkage and answers an SCC return code (0 success,
// 1 to 7 success with a note, negative values failures; the codes below).
// Texts are NUL-ended 8-bit strings. Buffers the client hands over have the
// sizes given here (including the final NUL); a module never writes past
// them, and the client never copies a longer text into them (it refuses it
// with a message instead). File names are local paths ("/"); the own
// library's are "branch::/repository/path", optionally followed by "::" and
// the local folder of the file.
//
// The owner window is the client's parent widget (a QWidget*) or null; a
// module that shows a window of its own parents it there.
//
// Text output (the callback given to SccOpenProject): the module reports
// what it did and what went wrong as kSccMsgInfo/kSccMsgError texts. A
// module without windows of its own reports a file's history (SccHistory)
// as one kSccMsgHistory text per revision, newest first: version, user,
// date, action and comment separated by tabs (tabs and line breaks inside
// the comment replaced by blanks); the client shows them in its history
// window.
//
// The own library (provider "Wexmoor SCM SCCI") offers eight functions more
// (the end of this file) and takes, as the user of SccOpenProject and
// SccGetProjPath, the text its ConstructUsernamePasswordFormattedString
// made (512-byte buffer).
// Thread rule: a module is used from the client's user-interface thread only.
#pragma once

#include <stdint.h>

// --- return codes
constexpr int32_t kSccOk = 0;
constexpr int32_t kSccCancelled = 2;          // the user cancelled (counts as success)
constexpr int32_t kSccReloadFile = 5;         // SccHistory: the caller must reload the file
constexpr int32_t kSccFileDiffers = 6;        // SccDiff: the local copy differs
constexpr int32_t kSccErrInitializeFailed = -1;
constexpr int32_t kSccErrUnknownProject = -2;
constexpr int32_t kSccErrCouldNotCreateProject = -3;
constexpr int32_t kSccErrNotCheckedOut = -4;
constexpr int32_t kSccErrAlreadyCheckedOut = -5;
constexpr int32_t kSccErrFileIsLocked = -6;
constexpr int32_t kSccErrFileOutExclusive = -7;
constexpr int32_t kSccErrAccessFailure = -8;
constexpr int32_t kSccErrCheckinConflict = -9;
constexpr int32_t kSccErrFileAlreadyExists = -10;
constexpr int32_t kSccErrFileNotControlled = -11;
constexpr int32_t kSccErrNonspecificError = -13;
constexpr int32_t kSccErrOpNotSupported = -14;
constexpr int32_t kSccErrOpNotPerformed = -15;
constexpr int32_t kSccErrTypeNotSupported = -16;
constexpr int32_t kSccErrDiffFailed = -17;
constexpr int32_t kSccErrInvalidUser = -21;  // unable to log in
constexpr int32_t kSccErrProjectNotOpen = -25;
constexpr int32_t kSccErrNotAuthorized = -26;
constexpr int32_t kSccErrFileNotExist = -28;  // not found locally
constexpr int32_t kSccErrInvalidPassword = -29;

// --- capability bits (SccInitialize)
constexpr int32_t kSccCapRemove = 0x1;
constexpr int32_t kSccCapDiff = 0x4;
constexpr int32_t kSccCapHistory = 0x8;
constexpr int32_t kSccCapQueryInfo = 0x80;
constexpr int32_t kSccCapPopulateList = 0x2000000;
// Perforce's own: the module reports its errors in its return codes.
constexpr int32_t kSccCapPerforceErrors = 0x10000000;

// --- status bits (SccQueryInfo)
constexpr int32_t kSccStatusControlled = 0x1;
constexpr int32_t kSccStatusCheckedOut = 0x2;     // by the current user, to this path
constexpr int32_t kSccStatusOutOther = 0x4;       // by another user
constexpr int32_t kSccStatusOutExclusive = 0x8;
constexpr int32_t kSccStatusOutOfDate = 0x20;
constexpr int32_t kSccStatusDeleted = 0x40;
constexpr int32_t kSccStatusModified = 0x800;
constexpr int32_t kSccStatusOutByUser = 0x1000;   // by the current user, somewhere

// --- options
constexpr int32_t kSccOpenSilent = 2;         // SccOpenProject: no dialog
constexpr int32_t kSccKeepCheckedOut = 0x1000;  // SccCheckin
constexpr int32_t kSccDiffQuick = 0x10;       // SccDiff: compare contents only

// --- text output kinds
constexpr int32_t kSccMsgInfo = 1;
constexpr int32_t kSccMsgWarning = 2;
constexpr int32_t kSccMsgError = 3;
constexpr int32_t kSccMsgHistory = 4;

// --- buffer sizes (bytes, with the final NUL)
constexpr int32_t kSccNameBufferSize = 261;        // provider name, project, local and auxiliary paths
constexpr int32_t kSccUserBufferSize = 32;         // the SCC API's user
constexpr int32_t kSccLibraryUserBufferSize = 512;  // the own library's user text
constexpr int32_t kSccCheckoutUserBufferSize = 128;  // GetFileCheckoutUsername
constexpr int32_t kSccLibraryTextBufferSize = 1024;  // the own library's other texts

extern "C" {

typedef int32_t (*SccTextOutProc)(const char* text, int32_t kind);
// Called once per listed item; answers 1 to go on, 0 to stop.
typedef int32_t (*SccListCallback)(void* callerData, int32_t add, int32_t status, const char* name);

typedef int32_t (*SccInitializeFn)(void** context, void* window, const char* callerName, char* providerName,
                                     int32_t* capabilities, char* auxPathLabel, int32_t* checkoutCommentLength,
                                     int32_t* commentLength);
typedef int32_t (*SccUninitializeFn)(void* context);
typedef int32_t (*SccOpenProjectFn)(void* context, void* window, char* user, char* projectName,
                                      const char* localProjectPath, char* auxProjectPath, const char* comment,
                                      SccTextOutProc textOut, int32_t flags);
typedef int32_t (*SccCloseProjectFn)(void* context);
typedef int32_t (*SccGetProjPathFn)(void* context, void* window, char* user, char* projectName, char* localPath,
                                      char* auxProjectPath, int32_t allowChangePath, int32_t* isNew);
typedef int32_t (*SccGetFn)(void* context, void* window, int32_t fileCount, const char** fileNames, int32_t options,
                              void* commandOptions);
typedef int32_t (*SccCheckoutFn)(void* context, void* window, int32_t fileCount, const char** fileNames,
                                   const char* comment, int32_t options, void* commandOptions);
typedef int32_t (*SccCheckinFn)(void* context, void* window, int32_t fileCount, const char** fileNames,
                                  const char* comment, int32_t options, void* commandOptions);
typedef int32_t (*SccUncheckoutFn)(void* context, void* window, int32_t fileCount, const char** fileNames,
                                     int32_t options, void* commandOptions);
typedef int32_t (*SccDiffFn)(void* context, void* window, const char* fileName, int32_t options,
                               void* commandOptions);
typedef int32_t (*SccHistoryFn)(void* context, void* window, int32_t fileCount, const char** fileNames,
                                  int32_t options, void* commandOptions);
typedef int32_t (*SccQueryInfoFn)(void* context, int32_t fileCount, const char** fileNames, int32_t* status);
typedef int32_t (*SccPopulateListFn)(void* context, int32_t command, int32_t nameCount, const char** names,
                                        SccListCallback callback, void* callerData, int32_t* status,
                                        int32_t options);
// With commandOptions null: 1 when the command has options of the module's own.
typedef int32_t (*SccGetCommandOptionsFn)(void* context, void* window, int32_t command, void** commandOptions);

// --- the own library's functions (non-zero answers mean success)
typedef int32_t (*GetFileCheckoutUsernameFn)(void* context, const char* fileName, char* user);
typedef int32_t (*GetFileCheckoutUsernameInBunchFn)(void* context, const char** fileNames, int32_t count,
                                                      char** users);
typedef int32_t (*GetWorkingDir1Fn)(void* context, const char* repositoryDirectory, char* folder);
typedef int32_t (*GetWorkingDir2Fn)(void* context, const char* branch, const char* repositoryDirectory,
                                      char* folder);
typedef int32_t (*ConstructUsernamePasswordFn)(const char* user, const char* scrambledPassword, char* text);
typedef int32_t (*DestructUsernamePasswordFn)(char* user, char* scrambledPassword, const char* text);
typedef int32_t (*ConstructBranchRepositoryFn)(const char* branch, const char* repository, char* text);
typedef int32_t (*DestructBranchRepositoryFn)(char* branch, char* repository, const char* text);

}  // extern "C"

// The own library's populate-list options.
constexpr int32_t kSccListPaths = 3;
constexpr int32_t kSccListBranches = 4;
constexpr int32_t kSccListFiles = 8;

// The own library's user text: the user name, the character 0x1F and the
// password as ScrambleText (foundation/values/ax_utils.h) makes it with
// these parameters.
constexpr char kSccLibraryUserSeparator = '\x1f';
constexpr int32_t kSccLibraryScrambleMinLength = 16;
constexpr int32_t kSccLibraryScrambleStrength = 7;
