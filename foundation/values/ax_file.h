#pragma once

// Files: the CRC-32 convention, the file object over a POSIX descriptor and
// its twin over a memory block, temporary names and the path functions.
// One thread at a time per object; range locks coordinate processes.

#include <cstddef>
#include <cstdint>

#include "foundation/values/ax_buffer.h"
#include "foundation/values/ax_string.h"

class CAXMemFile;
class CNVBaseDateTime;

// Open mode bits, as callers pass them to CAXFile::Open.
constexpr uint32_t kAXFileRead = 0x4;    // read only, an existing file
constexpr uint32_t kAXFileKeep = 0x2;    // with write: no truncation
constexpr uint32_t kAXFileEmpty = 0x10;  // memory file: empty it
constexpr uint32_t kAXFileText = 0x800;  // CR LF <-> LF translation

// Running CRC-32 (ISO 3309 / ITU-T V.42, the zlib one). "Not started" is kept
// apart from the value, so that a piece whose finished CRC happens to be
// 0xFFFFFFFF does not restart the sum: the CRC of a payload never depends on
// where it was split. A CRC that was never fed reads 0xFFFFFFFF.
class Crc32State {
public:
    Crc32State() = default;
    // Continues from a finished CRC of earlier data.
    static Crc32State Continue(uint32_t finished);

    uint32_t Value() const { return m_started ? m_value : 0xFFFFFFFFu; }
    bool IsStarted() const { return m_started; }
    void Reset() {
        m_started = false;
        m_value = 0;
    }

    // Feeds n bytes and returns the finished CRC so far. Zero bytes still
    // start the sum (the CRC of nothing is 0).
    uint32_t Update(const void* block, size_t n);

private:
    bool m_started = false;
    uint32_t m_value = 0;
};

uint32_t Crc32Update(const void* block, size_t n, Crc32State& crc);
uint32_t Crc32UpdateBuffer(const CAXBuffer& buffer, uint32_t n, Crc32State& crc);
uint32_t Crc32UpdateByte(uint8_t byte, Crc32State& crc);

// The system's file object over a POSIX descriptor. Failures are results:
// false, -1 or a short count, with the C library's message in the error text.
class CAXFile {
public:
    CAXFile();
    explicit CAXFile(const char* path);
    CAXFile(const CAXFile&) = delete;
    CAXFile& operator=(const CAXFile&) = delete;
    virtual ~CAXFile();

    // Closes the file, then takes the path (nullptr: no path).
    virtual void SetPath(const char* path);
    virtual void Close();
    virtual bool OpenPath(const CAXString& path, uint32_t mode);
    // 0x4 read only; otherwise write only, created when missing and truncated
    // unless 0x2; 0x800 translates line ends. False when already open.
    virtual bool Open(uint32_t mode);
    virtual bool CreatePath(const CAXString& path);
    // Opens an existing file for reading and writing, binary, no truncation.
    virtual bool Create();
    virtual bool Exists();
    // Closes and removes the file; true for an empty path.
    virtual bool Delete();
    virtual bool Seek(int64_t offset);
    virtual bool SeekToStart();
    virtual bool SeekFromEnd(int64_t offset);
    // Moves the file. With replace, an existing target is replaced and its
    // owner, group and permissions carry over to the moved file; without it,
    // an existing target makes the move fail. A move to another file system
    // copies the file beside the target, syncs it, puts it in place and then
    // removes the source (keeping the source's mode and times); a failed copy
    // leaves the source and the target as they were. True on success; false
    // with the system's error text otherwise, the path unchanged.
    virtual bool RenameTo(const CAXString& newPath, bool replace);
    // Writes the memory file's contents over this file.
    virtual bool LoadFromMemFile(CAXMemFile& memFile, uint32_t* crcOut);
    // Copies the source file here (8 KB blocks); false when either cannot be
    // opened or a read or write fails.
    virtual bool CopyFrom(CAXFile& source, uint32_t* crcOut);
    // A new unique empty file in the directory (nullptr: the temporary folder).
    virtual bool CreateTempFile(const char* directory);
    virtual int32_t ReadIntoBuffer(CAXBuffer& buffer, uint32_t n);
    virtual int32_t Read(void* destination, uint32_t n);
    virtual int32_t WriteBuffer(const CAXBuffer& buffer, uint32_t n);
    virtual int32_t Write(const void* source, uint32_t n);
    virtual int64_t GetLength();
    virtual uint32_t GetCrc32();
    virtual const char* GetPath(CAXString& out);
    // nullptr for an empty path.
    virtual const char* GetPathText();
    virtual int32_t WriteString(const CAXString& text, int32_t width);
    // Writes the text, then blanks up to width.
    virtual int32_t WriteTextPadded(const char* text, int32_t width);
    virtual bool IsInMemory() const;
    virtual int Flush();
    // Exclusive lock of length bytes from offset, whatever the open mode (a
    // file open for reading locks through a second, read-write descriptor of
    // its own, so a reader that may not write cannot lock); tries ten times a
    // second apart. The lock belongs to this open file, so two objects on the
    // same file exclude each other, and closing drops it. 0 or -1.
    virtual int LockRange(int64_t offset, int64_t length);
    virtual int UnlockRange(int64_t offset, int64_t length);
    virtual int64_t Tell();
    virtual bool SetFileTime(const CNVBaseDateTime& when);

    // 1 empties the error text, 2 takes strerror(errno).
    void SetErrorText(int kind);
    // One line with its line feed (if any); returns the length of out.
    int32_t ReadLine(CAXString& out);
    void GetFileName(CAXString& out) const;
    // Replaces every occurrence of search in the text file's lines and writes
    // the result back; true only when something was replaced and written.
    bool ReplaceText(const char* search, const char* replacement);

    bool IsOpen() const { return m_handle >= 0; }
    bool IsEndOfFile() const { return m_endOfFile; }
    const CAXString& GetErrorText() const { return m_errorText; }

protected:
    // The pause between two attempts of LockRange: one second. Tests that
    // count the attempts replace it.
    virtual void WaitBeforeLockRetry();

    int m_handle = -1;
    CAXString m_path;
    CAXString m_errorText;
    bool m_endOfFile = false;

private:
    // open(2) with close-on-exec, EINTR retried; stores the descriptor.
    bool OpenDescriptor(int flags, bool textMode);
    // The descriptor that range locks go through; -1 with the error text set
    // when a read-only file cannot be opened for writing.
    int LockDescriptor();
    // The cross-file-system half of RenameTo.
    bool MoveAcross(const char* from, const char* to, bool replace);
    int32_t ReadText(uint8_t* destination, uint32_t n);
    int32_t WriteText(const uint8_t* source, uint32_t n);
    int NextTextByte();
    void DropTextBuffer();

    bool m_textMode = false;
    bool m_writable = false;
    // A read-write descriptor of a file opened for reading, for range locks.
    int m_lockHandle = -1;
    // Read-ahead of a text-mode reader (needed to see the LF behind a CR).
    uint8_t* m_textBuffer = nullptr;
    uint32_t m_textCount = 0;
    uint32_t m_textIndex = 0;
};

// The same interface over a growable memory block. It never opens a handle.
class CAXMemFile : public CAXFile {
public:
    CAXMemFile();
    ~CAXMemFile() override;

    void SetPath(const char* path) override;
    void Close() override;
    bool OpenPath(const CAXString& path, uint32_t mode) override;
    bool Open(uint32_t mode) override;
    bool Exists() override;
    bool Delete() override;
    bool Seek(int64_t offset) override;
    bool SeekToStart() override;
    bool CopyFrom(CAXFile& source, uint32_t* crcOut) override;
    int32_t Read(void* destination, uint32_t n) override;
    int32_t Write(const void* source, uint32_t n) override;
    int64_t GetLength() override;
    uint32_t GetCrc32() override;
    const char* GetPath(CAXString& out) override;
    const char* GetPathText() override;
    bool IsInMemory() const override;
    int64_t Tell() override;

    // Empties this file and reads the disk file into it (32 KB blocks).
    bool LoadFromFile(CAXFile& diskFile, uint32_t* crcOut);

    // The first GetEnd() bytes are the contents.
    const uint8_t* GetData() const { return m_contents.GetData(); }
    uint32_t GetEnd() const { return m_end; }

private:
    CAXBuffer m_contents;
    uint32_t m_position = 0;
    uint32_t m_end = 0;
    uint32_t m_growStep = 512;
};

// A new unique empty file "AXf......" in the directory (nullptr: $TMPDIR, else
// /tmp, else "."), made with mkstemp; out gets its full name.
bool MakeTempFileName(CAXString& out, const char* directory);
bool CanOpenForRead(const char* path);

// Paths: the separators are "/", ":" and "\"; searches run from the end.
// With a separator character (not 0) it is appended to out unless already
// there; with 0 a trailing "\" or "/" is removed.
void SplitPathDirectory(const char* path, CAXString& out, char separator);
void GetFileNamePart(const char* path, CAXString& out);
// directory, then the separator (0: "/") unless the directory is empty or ends
// with it, then the name.
void JoinPath(const char* directory, const char* name, CAXString& out, char separator);
void ReplaceWithFileName(CAXString& path);
