// Small utilities in six groups: C-string text (trimming, quoting, numbers,
// byte copies, line ends, font names), source-control paths
// ("server::path"), file access and attributes, the handheld time stamps
// (1904 epoch), the short strings of settings files, and the password
// scrambler. Safe for concurrent use (the scrambler's key is an atomic
// setting).
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

#include "foundation/values/ax_string.h"
#include "foundation/values/ax_warning.h"  // ShowWarningMessage

class CAXFile;
class CNVBaseDateTime;

// ---------------------------------------------------------------- text

// Removes trailing blanks in place (not tabs); a text of blanks keeps its
// first blank. Returns the position of the last kept character, -1 for a null
// or empty text.
// -1, 0 or 1 as the value is negative, zero or positive: a comparison's result
// in the form sorting callers expect.
inline int32_t CompareSign(int64_t value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

int32_t TrimRightSpaces(char* text);
// Removes leading blanks in place.
void TrimLeftSpaces(char* text);
// Both sides; a text of blanks becomes empty.
void TrimText(char* text);
// Removes a leading double quote and then a trailing one, when it starts with one.
void UnquoteText(char* text);
// out = 0, then reads a signed decimal number ("%ld" rules, clamped to 32
// bits). Returns the number of fields read (0 or 1).
int32_t ParseIntText(const char* text, int32_t* out);
// The number in decimal; the buffer holds capacity bytes (12 suffice).
void IntToText(int32_t value, char* buffer, size_t capacity);
// n bytes; the areas may overlap.
void CopyBytes(const void* source, void* destination, size_t n);
void CopyItemBytes(const void* source, void* destination, size_t n);
void SwapBytes16(void* value);
void SwapBytes32(void* value);
// Every CR not followed by LF becomes CR LF.
void ConvertLoneCrToCrLf(CAXString& text);
// Every CR LF becomes CR.
void ConvertCrLfToCr(CAXString& text);

// Face names of the font kinds: 1 "Helv", 2 "Times New Roman",
// 3 "MS Sans Serif", other "System".
void GetFontFaceName(int32_t kind, CAXString& out);

// ---------------------------------------------------------------- source-control paths ("::")

bool SplitAtDoubleColon(const CAXString& text, CAXString& before, CAXString& after);
// False (out unchanged) when either part is empty.
bool JoinWithDoubleColon(const CAXString& first, const CAXString& second, CAXString& out);
bool SplitDoubleColonPath(const CAXString& text, CAXString& before, CAXString& directory, CAXString& name);
// Appends first "::" second to out (out is not cleared).
bool JoinDoubleColonPath(const CAXString& first, const CAXString& second, CAXString& out);

// ---------------------------------------------------------------- files

// Mode letter: r/R read, w/W write (the file's read-only state counts even
// for root), x/X read, anything else existence. With a status record it is
// filled first (a trailing "\" dropped unless after ":"); a failing status
// call gives false.
bool CheckFileAccess(const char* path, char mode, struct stat* status);
bool IsFileReadOnly(const char* path);
// Clears every write permission bit; 0 or -1.
int MakeFileReadOnly(const char* path);
// Gives the owner write permission; 0 or -1.
int MakeFileWritable(const char* path);
// Copies contents, permissions and modification time.
bool CopyFileTo(const char* source, const char* target, bool failIfExists);
// Access and modification time both to the value's seconds since 1970.
bool SetFileTimes(const char* path, const CNVBaseDateTime& when);

// ---------------------------------------------------------------- handheld time stamps (1904 epoch)

// Seconds since 1904-01-01; 0xFFFFFFFF for a value out of range, 0 past 49710 days.
uint32_t MakeSeconds1904(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                         int32_t second);
void GetLocalTimeSeconds1904(uint32_t* out);
// Milliseconds of uptime x 6 / 100 in 32-bit arithmetic (sixtieths of a second).
uint32_t GetTicks60();

// ---------------------------------------------------------------- short strings

// A length byte (clamped to 255) and that many characters. The keep-going
// flag is kept for callers; failures are results either way.
bool WriteShortString(CAXFile& file, const char* text, bool keepGoing);
// Reads into buffer, which holds capacity bytes including the terminating
// zero; false when the stored text does not fit or the file ends early. Zero
// bytes among the characters become blanks.
bool ReadShortString(CAXFile& file, char* buffer, int16_t capacity, bool keepGoing);

// ---------------------------------------------------------------- password scrambler

// The scrambler's key is a setting (the caller loads it at start-up); texts
// scrambled under one key read back only under the same key.
constexpr uint32_t kDefaultScrambleKey = 0x5A3C9E17u;
void SetScrambleKey(uint32_t key);
uint32_t GetScrambleKey();

// Reversible scrambling of a text padded with blanks to minLength, under a
// strength clamped to 1..20 and a random salt. A padded length of 32 gives 89
// characters, 64 gives 177. Returns false (out empty) for an empty padded text
// and when the system gives no random bytes for the salt.
bool ScrambleText(const char* text, CAXString& out, int32_t minLength, int32_t strength);
// The inverse for the same strength and key, trimmed at both ends. Returns
// false (out empty) for a text that is not a scrambled one.
bool UnscrambleText(const char* text, CAXString& out, int32_t strength);
