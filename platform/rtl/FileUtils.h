// File and path routines of the class library. Names are Windows style AnsiString text and go through the
// path service (PathMap.h) before they reach the file system.
//
// The name routines (Extract*, ChangeFileExt, *TrailingPathDelimiter) work on the text alone, with Windows
// rules: "\" and ":" delimit, "/" is accepted as "\", and a trail byte of a double-byte character is never
// taken for a delimiter.
#pragma once

#include "platform/rtl/SysUtils.h"

#include <cstdio>
#include <memory>
#include <string_view>

constexpr char PathDelim = '\\';
constexpr char DriveDelim = ':';
constexpr char PathSep = ';';

AnsiString ExtractFilePath(const AnsiString& fileName); // up to and including the last delimiter
AnsiString ExtractFileDir(const AnsiString& fileName);  // the same without the trailing "\" (a root keeps it)
AnsiString ExtractFileName(const AnsiString& fileName);
AnsiString ExtractFileExt(const AnsiString& fileName);   // with the ".", empty when there is none
AnsiString ExtractFileDrive(const AnsiString& fileName); // "C:" or "\\server\share", else empty
AnsiString ChangeFileExt(const AnsiString& fileName, const AnsiString& extension);
bool IsPathDelimiter(const AnsiString& text, size_t index); // 1-based index, as the class library counts
AnsiString IncludeTrailingPathDelimiter(const AnsiString& path);
AnsiString IncludeTrailingBackslash(const AnsiString& path);
AnsiString ExcludeTrailingPathDelimiter(const AnsiString& path);
AnsiString ExcludeTrailingBackslash(const AnsiString& path);
// "." and ".." resolved and a relative name put under the current folder; no link or case resolution.
// A name with a drive keeps Windows form; others come back in Linux form.
AnsiString ExpandFileName(const AnsiString& fileName);

bool FileExists(const AnsiString& fileName); // false for folders
bool DirectoryExists(const AnsiString& directory);
// Creates the folder and every missing parent; raises EInOutError for an empty name.
bool ForceDirectories(const AnsiString& directory);
bool CreateDir(const AnsiString& directory);
bool RemoveDir(const AnsiString& directory);
bool DeleteFile(const AnsiString& fileName);
// As Windows: fails when the new name already exists (unless it is the same file spelled in another case).
bool RenameFile(const AnsiString& oldName, const AnsiString& newName);
AnsiString GetCurrentDir(); // Linux form
bool SetCurrentDir(const AnsiString& directory);

// Last write time: DOS date-time (local time), -1 when the file is missing; or as TDateTime.
Integer FileAge(const AnsiString& fileName);
bool FileAge(const AnsiString& fileName, TDateTime& fileDateTime);

constexpr Integer faReadOnly = 0x01;  // nobody may write
constexpr Integer faHidden = 0x02;    // a name starting with "."
constexpr Integer faSysFile = 0x04;
constexpr Integer faVolumeID = 0x08;
constexpr Integer faDirectory = 0x10;
constexpr Integer faArchive = 0x20;   // every regular file, as Windows marks new files
constexpr Integer faSymLink = 0x400;
constexpr Integer faAnyFile = 0x3F;

struct TSearchState;

struct TSearchRec {
    Integer Time = 0;        // DOS date-time, local time
    TDateTime TimeStamp = 0; // the same as TDateTime
    Int64 Size = 0;
    Integer Attr = 0;
    AnsiString Name;         // the file's name without folder
    Integer ExcludeAttr = 0;
    std::shared_ptr<TSearchState> FindHandle;
};

// Lists the entries of a folder matching the last component of path ("*" any run, "?" one character, no
// regard to case; "*.*" matches every name). Entries carrying faHidden, faSysFile or faDirectory come only
// when attr asks for them; "." and ".." come with faDirectory, as on Windows. Order: names compared as the
// Windows file system does. Answers 0 with the first entry in f, else an errno value (ENOENT when nothing
// matches). The listing is taken at FindFirst.
Integer FindFirst(const AnsiString& path, Integer attr, TSearchRec& f);
Integer FindNext(TSearchRec& f);
void FindClose(TSearchRec& f);

// True when name matches a Windows wildcard pattern, as FindFirst compares.
bool MatchesFileMask(const AnsiString& name, const AnsiString& mask);

// Whole files as bytes; failures raise EInOutError (ErrorCode = errno).
AnsiString LoadFileToString(const AnsiString& fileName);
void SaveStringToFile(const AnsiString& fileName, std::string_view bytes);
// Writes a new copy beside the file and renames it over the old one, so a failure leaves the old contents.
void ReplaceFileContents(const AnsiString& fileName, std::string_view bytes);
// The same on Linux paths (UTF-8), for the platform's own files.
AnsiString LoadSystemFile(const std::string& utf8Path);
void ReplaceSystemFile(const std::string& utf8Path, std::string_view bytes);
bool ForceSystemDirectories(const std::string& utf8Path);

// A text file opened for one direction: Rewrite (create or empty), Append (existing file; add at the end),
// Reset (read). Lines end in CR LF when written; ReadLn accepts CR LF, LF and a lone CR.
// Every failure raises EInOutError: ErrorCode is errno (or the run-time codes 102 to 105 for misuse),
// the message says what failed and names the file. The destructor closes quietly.
class TTextFile {
public:
    TTextFile() = default;
    explicit TTextFile(const AnsiString& fileName) : m_fileName(fileName) {}
    ~TTextFile();
    TTextFile(const TTextFile&) = delete;
    TTextFile& operator=(const TTextFile&) = delete;

    void AssignFile(const AnsiString& fileName);
    const AnsiString& FileName() const { return m_fileName; }
    bool IsOpen() const { return m_file != nullptr; }

    void Rewrite();
    void Append();
    void Reset();
    void Write(std::string_view text);
    void WriteLn(std::string_view text = {});
    AnsiString ReadLn();
    bool Eof();
    void Flush();
    void CloseFile();

private:
    enum class Mode { Closed, Input, Output };
    enum class How { Read, Rewrite, Append };
    void Open(How how);
    void RequireMode(Mode mode) const;

    AnsiString m_fileName;
    std::FILE* m_file = nullptr;
    Mode m_mode = Mode::Closed;
};

// The EInOutError for a failed operation on fileName with errno value code.
EInOutError InOutError(Integer code, const AnsiString& fileName);

// The message for an operator at a terminal, in UTF-8: a file error also names the Linux file behind the
// program's (Windows) name.
std::string OperatorMessage(const Exception& e);
