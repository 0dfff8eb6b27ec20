#include "platform/rtl/FileUtils.h"

#include "platform/rtl/PathMap.h"
#include "platform/rtl/Windows.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <vector>

struct TSearchState {
    std::vector<TSearchRec> entries;
    size_t next = 0;
};

namespace {

constexpr std::string_view kLineBreak = "\r\n";

// Run-time error codes for a text file used the wrong way.
constexpr Integer kNotAssigned = 102;
constexpr Integer kNotOpen = 103;
constexpr Integer kNotOpenForInput = 104;
constexpr Integer kNotOpenForOutput = 105;

bool IsLeadByte(char c) { return IsDBCSLeadByte(static_cast<Byte>(c)); }

// 0-based index of the last single-byte delimiter of text (never the trail byte of a double-byte character).
size_t LastPathDelimiter(const AnsiString& text, const char* delimiters = "\\/:")
{
    const Integer i = LastDelimiter(delimiters, text);
    return i == 0 ? AnsiString::npos : static_cast<size_t>(i - 1);
}

bool IsSingleByte(std::string_view text, size_t index)
{
    return index < text.size() && StrByteType(text, static_cast<Cardinal>(index)) == mbSingleByte;
}

bool IsSlash(char c) { return c == '\\' || c == '/'; }

std::vector<AnsiString> SplitAnsiPath(std::string_view path)
{
    std::vector<AnsiString> parts;
    AnsiString current;
    for (size_t i = 0; i < path.size(); ++i) {
        if (IsLeadByte(path[i]) && i + 1 < path.size()) {
            current += path.substr(i, 2);
            ++i;
            continue;
        }
        if (IsSlash(path[i])) {
            if (!current.empty())
                parts.push_back(std::move(current));
            current.clear();
            continue;
        }
        current += path[i];
    }
    if (!current.empty())
        parts.push_back(std::move(current));
    return parts;
}

AnsiString JoinNormalised(const AnsiString& root, const std::vector<AnsiString>& parts, char delimiter)
{
    std::vector<AnsiString> kept;
    for (const auto& part : parts) {
        if (part == ".")
            continue;
        if (part == "..") {
            if (!kept.empty())
                kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    AnsiString result = root;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0)
            result += delimiter;
        result += kept[i];
    }
    return result;
}

bool StatPath(const std::string& native, struct stat& st) { return ::stat(native.c_str(), &st) == 0; }

TDateTime ToDateTime(const timespec& ts)
{
    tm local{};
    const time_t seconds = ts.tv_sec;
    localtime_r(&seconds, &local);
    const double localSeconds = static_cast<double>(seconds) + static_cast<double>(local.tm_gmtoff);
    return localSeconds / 86400.0 + 25569.0 + static_cast<double>(ts.tv_nsec) / 86400e9;
}

Integer ToDosDateTime(time_t seconds)
{
    tm local{};
    localtime_r(&seconds, &local);
    const int year = std::clamp(local.tm_year + 1900, 1980, 2107) - 1980;
    const unsigned date = (static_cast<unsigned>(year) << 9) | (static_cast<unsigned>(local.tm_mon + 1) << 5) |
                          static_cast<unsigned>(local.tm_mday);
    const unsigned time = (static_cast<unsigned>(local.tm_hour) << 11) | (static_cast<unsigned>(local.tm_min) << 5) |
                          static_cast<unsigned>(local.tm_sec / 2);
    return static_cast<Integer>((date << 16) | time);
}

bool WildcardMatch(std::u16string_view name, std::u16string_view mask)
{
    size_t n = 0;
    size_t m = 0;
    size_t starMask = std::u16string_view::npos;
    size_t starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == u'?' || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == u'*') {
            starMask = m++;
            starName = n;
        } else if (starMask != std::u16string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

Integer AttributesOf(const std::string& name, const struct stat& st, bool isLink)
{
    Integer attr = 0;
    if (S_ISDIR(st.st_mode))
        attr |= faDirectory;
    else
        attr |= faArchive;
    if ((st.st_mode & 0222) == 0)
        attr |= faReadOnly;
    if (name.size() > 1 && name.front() == '.' && name != "..")
        attr |= faHidden;
    if (isLink)
        attr |= faSymLink;
    return attr;
}

bool NameOrder(const TSearchRec& a, const TSearchRec& b)
{
    const WideString ka = NameKey(a.Name);
    const WideString kb = NameKey(b.Name);
    if (ka != kb)
        return ka < kb;
    return a.Name < b.Name;
}

Integer TakeNext(TSearchRec& f)
{
    auto& state = f.FindHandle;
    if (!state || state->next >= state->entries.size())
        return ENOENT;
    auto handle = state;
    f = state->entries[state->next++];
    f.FindHandle = std::move(handle);
    return 0;
}

std::string FolderToList(const AnsiString& path)
{
    const AnsiString folder = ExtractFilePath(path);
    if (folder.empty())
        return ".";
    return MapPath(folder);
}

const char* InOutWording(Integer code)
{
    switch (code) {
    case ENOENT: return "File not found";
    case ENOTDIR: return "Path not found";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return "File access denied";
    case EMFILE:
    case ENFILE: return "Too many open files";
    case ENOSPC: return "Disk full";
    case kNotAssigned: return "File not assigned";
    case kNotOpen: return "File not open";
    case kNotOpenForInput: return "File not open for input";
    case kNotOpenForOutput: return "File not open for output";
    default: return nullptr;
    }
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens the Linux file native (fileName names it in messages); a folder is refused as Windows refuses it.
FilePtr OpenNative(const std::string& native, const AnsiString& fileName, const char* how)
{
    FilePtr file(std::fopen(native.c_str(), how));
    if (!file)
        throw InOutError(errno, fileName);
    struct stat st {};
    if (fstat(fileno(file.get()), &st) == 0 && S_ISDIR(st.st_mode))
        throw InOutError(EISDIR, fileName);
    return file;
}

FilePtr OpenFile(const AnsiString& fileName, const char* how) { return OpenNative(MapPath(fileName), fileName, how); }

AnsiString ReadAll(std::FILE* file, const AnsiString& fileName)
{
    AnsiString bytes;
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, n);
    if (std::ferror(file))
        throw InOutError(errno, fileName);
    return bytes;
}

void WriteAllAndClose(FilePtr file, std::string_view bytes, const AnsiString& fileName)
{
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        throw InOutError(errno, fileName);
    if (std::fclose(file.release()) != 0)
        throw InOutError(errno, fileName);
}

// A new file has nothing to lose and a link is written through (replacing it would cut it): both in place.
void ReplaceNative(const std::string& native, std::string_view bytes, const AnsiString& fileName)
{
    struct stat st {};
    if (::lstat(native.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
        return WriteAllAndClose(OpenNative(native, fileName, "wb"), bytes, fileName);
    if ((st.st_mode & 0222) == 0 || ::access(native.c_str(), W_OK) != 0)
        throw InOutError(EACCES, fileName);
    std::string temporary = native + ".~XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return WriteAllAndClose(OpenNative(native, fileName, "wb"), bytes, fileName);
    fchmod(fd, st.st_mode & 07777);
    FilePtr file(fdopen(fd, "wb"));
    if (!file) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        throw InOutError(error, fileName);
    }
    try {
        WriteAllAndClose(std::move(file), bytes, fileName);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    if (::rename(temporary.c_str(), native.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw InOutError(error, fileName);
    }
}

// Opens an existing file for appending; a missing file is an error, as with the class library's Append.
FilePtr OpenForAppend(const AnsiString& fileName)
{
    const std::string native = MapPath(fileName);
    const int fd = ::open(native.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        throw InOutError(errno, fileName);
    FilePtr file(fdopen(fd, "ab"));
    if (!file) {
        const int error = errno;
        ::close(fd);
        throw InOutError(error, fileName);
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        throw InOutError(EISDIR, fileName);
    return file;
}

} // namespace

EInOutError InOutError(Integer code, const AnsiString& fileName)
{
    const char* wording = InOutWording(code);
    // A missing folder is worded as Windows words it; the code stays the system's.
    const AnsiString folder = ExtractFilePath(fileName);
    if (code == ENOENT && !folder.empty() && !DirectoryExists(folder))
        wording = "Path not found";
    AnsiString message = wording ? wording : std::strerror(code);
    if (!fileName.empty())
        message += ": " + fileName;
    return EInOutError(message, code, fileName);
}

std::string OperatorMessage(const Exception& e)
{
    std::string message = AnsiToUtf8(e.Message(), 936);
    const auto* io = dynamic_cast<const EInOutError*>(&e);
    if (!io || io->FileName.empty())
        return message;
    const std::string native = MapPath(io->FileName);
    if (native != AnsiToUtf8(io->FileName, 936))
        message += " (the file " + native + ")";
    return message;
}

AnsiString ExtractFilePath(const AnsiString& fileName)
{
    const size_t i = LastPathDelimiter(fileName);
    return i == AnsiString::npos ? AnsiString() : fileName.substr(0, i + 1);
}

AnsiString ExtractFileDir(const AnsiString& fileName)
{
    size_t i = LastPathDelimiter(fileName);
    if (i == AnsiString::npos)
        return {};
    size_t length = i + 1;
    if (i > 0 && IsSlash(fileName[i]) && !IsDelimiter("\\/:", fileName, static_cast<Integer>(i)))
        length = i;
    return fileName.substr(0, length);
}

AnsiString ExtractFileName(const AnsiString& fileName)
{
    const size_t i = LastPathDelimiter(fileName);
    return i == AnsiString::npos ? fileName : fileName.substr(i + 1);
}

AnsiString ExtractFileExt(const AnsiString& fileName)
{
    const size_t i = LastPathDelimiter(fileName, ".\\/:");
    if (i == AnsiString::npos || fileName[i] != '.')
        return {};
    return fileName.substr(i);
}

AnsiString ExtractFileDrive(const AnsiString& fileName)
{
    if (fileName.size() >= 2 && fileName[1] == DriveDelim)
        return fileName.substr(0, 2);
    if (fileName.size() < 2 || !IsSlash(fileName[0]) || !IsSlash(fileName[1]))
        return {};
    // "\\server\share": up to the delimiter after the share name.
    int delimiters = 0;
    size_t i = 2;
    for (; i < fileName.size(); ++i) {
        if (IsLeadByte(fileName[i]) && i + 1 < fileName.size()) {
            ++i;
            continue;
        }
        if (IsSlash(fileName[i]) && ++delimiters == 2)
            break;
    }
    return fileName.substr(0, i);
}

AnsiString ChangeFileExt(const AnsiString& fileName, const AnsiString& extension)
{
    size_t i = LastPathDelimiter(fileName, ".\\/:");
    if (i == AnsiString::npos || fileName[i] != '.')
        i = fileName.size();
    return fileName.substr(0, i) + extension;
}

bool IsPathDelimiter(const AnsiString& text, size_t index)
{
    if (index < 1 || index > text.size())
        return false;
    return IsSlash(text[index - 1]) && IsSingleByte(text, index - 1);
}

AnsiString IncludeTrailingPathDelimiter(const AnsiString& path)
{
    if (IsPathDelimiter(path, path.size()))
        return path;
    return path + PathDelim;
}

AnsiString IncludeTrailingBackslash(const AnsiString& path) { return IncludeTrailingPathDelimiter(path); }

AnsiString ExcludeTrailingPathDelimiter(const AnsiString& path)
{
    if (!IsPathDelimiter(path, path.size()))
        return path;
    return path.substr(0, path.size() - 1);
}

AnsiString ExcludeTrailingBackslash(const AnsiString& path) { return ExcludeTrailingPathDelimiter(path); }

AnsiString ExpandFileName(const AnsiString& fileName)
{
    if (fileName.empty())
        return {};
    const bool trailing = IsPathDelimiter(fileName, fileName.size());
    AnsiString result;
    if (fileName.size() >= 2 && fileName[1] == DriveDelim) {
        const AnsiString root = fileName.substr(0, 2) + PathDelim;
        result = JoinNormalised(root, SplitAnsiPath(std::string_view(fileName).substr(2)), PathDelim);
        if (trailing && result.back() != PathDelim)
            result += PathDelim;
        return result;
    }
    AnsiString full = fileName;
    if (!IsSlash(fileName.front()))
        full = GetCurrentDir() + "/" + fileName;
    result = JoinNormalised("/", SplitAnsiPath(full), '/');
    if (trailing && result.back() != '/')
        result += '/';
    return result;
}

bool FileExists(const AnsiString& fileName)
{
    if (fileName.empty())
        return false;
    struct stat st {};
    bool exists = false;
    MapPathAndStat(fileName, st, exists);
    return exists && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const AnsiString& directory)
{
    if (directory.empty())
        return false;
    struct stat st {};
    bool exists = false;
    MapPathAndStat(directory, st, exists);
    return exists && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const AnsiString& directory)
{
    if (directory.empty())
        throw EInOutError("Unable to create directory", 0);
    return ForceSystemDirectories(MapPath(directory));
}

bool ForceSystemDirectories(const std::string& native)
{
    if (native.empty())
        return false;
    std::string prefix = native.front() == '/' ? "/" : "";
    size_t start = 0;
    while (start <= native.size()) {
        size_t end = native.find('/', start);
        if (end == std::string::npos)
            end = native.size();
        if (end > start) {
            prefix += native.substr(start, end - start);
            struct stat st {};
            if (!StatPath(prefix, st) && ::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
                return false;
            prefix += '/';
        }
        start = end + 1;
    }
    struct stat st {};
    return StatPath(native, st) && S_ISDIR(st.st_mode);
}

bool CreateDir(const AnsiString& directory)
{
    return !directory.empty() && ::mkdir(MapPath(directory).c_str(), 0777) == 0;
}

bool RemoveDir(const AnsiString& directory)
{
    return !directory.empty() && ::rmdir(MapPath(directory).c_str()) == 0;
}

bool DeleteFile(const AnsiString& fileName)
{
    if (fileName.empty())
        return false;
    const std::string native = MapPath(fileName);
    struct stat st {};
    if (::lstat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return ::unlink(native.c_str()) == 0;
}

bool RenameFile(const AnsiString& oldName, const AnsiString& newName)
{
    if (oldName.empty() || newName.empty())
        return false;
    const std::string source = MapPath(oldName);
    struct stat from {};
    if (::lstat(source.c_str(), &from) != 0)
        return false;
    std::string target = MapPath(newName);
    struct stat to {};
    if (::lstat(target.c_str(), &to) == 0) {
        if (to.st_dev != from.st_dev || to.st_ino != from.st_ino)
            return false;
        // The same file in another case: keep the new spelling.
        const size_t slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
        target = folder + AnsiToUtf8(ExtractFileName(ExcludeTrailingPathDelimiter(newName)));
    }
    return ::rename(source.c_str(), target.c_str()) == 0;
}

AnsiString GetCurrentDir()
{
    std::vector<char> buffer(PATH_MAX);
    if (!getcwd(buffer.data(), buffer.size()))
        return {};
    return FromSystemPath(buffer.data());
}

bool SetCurrentDir(const AnsiString& directory)
{
    return !directory.empty() && ::chdir(MapPath(directory).c_str()) == 0;
}

Integer FileAge(const AnsiString& fileName)
{
    struct stat st {};
    if (fileName.empty() || !StatPath(MapPath(fileName), st) || S_ISDIR(st.st_mode))
        return -1;
    return ToDosDateTime(st.st_mtim.tv_sec);
}

bool FileAge(const AnsiString& fileName, TDateTime& fileDateTime)
{
    struct stat st {};
    if (fileName.empty() || !StatPath(MapPath(fileName), st) || S_ISDIR(st.st_mode))
        return false;
    fileDateTime = ToDateTime(st.st_mtim);
    return true;
}

bool MatchesFileMask(const AnsiString& name, const AnsiString& mask)
{
    const WideString key = NameKey(name);
    WideString pattern = NameKey(mask);
    if (pattern == u"*.*")
        return true;
    if (WildcardMatch(key, pattern))
        return true;
    // "name.*" also matches "name", and "*." matches names without an extension, as on Windows.
    const bool noDot = key.find(u'.') == WideString::npos;
    if (noDot && pattern.size() >= 2 && pattern.ends_with(u".*"))
        return WildcardMatch(key, std::u16string_view(pattern).substr(0, pattern.size() - 2));
    if (noDot && pattern.size() >= 2 && pattern.back() == u'.')
        return WildcardMatch(key, std::u16string_view(pattern).substr(0, pattern.size() - 1));
    return false;
}

Integer FindFirst(const AnsiString& path, Integer attr, TSearchRec& f)
{
    FindClose(f);
    const AnsiString mask = ExtractFileName(path);
    const std::string folder = FolderToList(path);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir)
        return errno;
    auto state = std::make_shared<TSearchState>();
    const Integer excluded = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
    while (const dirent* entry = readdir(dir.get())) {
        const std::string utf8Name = entry->d_name;
        TSearchRec found;
        found.Name = FromSystemPath(utf8Name);
        if (!MatchesFileMask(found.Name, mask))
            continue;
        const std::string native = (folder.back() == '/' ? folder : folder + "/") + utf8Name;
        struct stat st {};
        struct stat link {};
        const bool isLink = ::lstat(native.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
        if (!StatPath(native, st))
            st = link;
        found.Attr = AttributesOf(utf8Name, st, isLink);
        if (found.Attr & excluded)
            continue;
        found.Size = S_ISDIR(st.st_mode) ? 0 : static_cast<Int64>(st.st_size);
        found.Time = ToDosDateTime(st.st_mtim.tv_sec);
        found.TimeStamp = ToDateTime(st.st_mtim);
        found.ExcludeAttr = excluded;
        state->entries.push_back(std::move(found));
    }
    std::sort(state->entries.begin(), state->entries.end(), NameOrder);
    f.FindHandle = std::move(state);
    const Integer result = TakeNext(f);
    if (result != 0)
        FindClose(f);
    return result;
}

Integer FindNext(TSearchRec& f) { return TakeNext(f); }

void FindClose(TSearchRec& f) { f.FindHandle.reset(); }

AnsiString LoadFileToString(const AnsiString& fileName)
{
    FilePtr file = OpenFile(fileName, "rb");
    return ReadAll(file.get(), fileName);
}

void SaveStringToFile(const AnsiString& fileName, std::string_view bytes)
{
    WriteAllAndClose(OpenFile(fileName, "wb"), bytes, fileName);
}

void ReplaceFileContents(const AnsiString& fileName, std::string_view bytes)
{
    ReplaceNative(MapPath(fileName), bytes, fileName);
}

AnsiString LoadSystemFile(const std::string& utf8Path)
{
    const AnsiString fileName = FromSystemPath(utf8Path);
    FilePtr file = OpenNative(utf8Path, fileName, "rb");
    return ReadAll(file.get(), fileName);
}

void ReplaceSystemFile(const std::string& utf8Path, std::string_view bytes)
{
    ReplaceNative(utf8Path, bytes, FromSystemPath(utf8Path));
}

TTextFile::~TTextFile()
{
    if (m_file)
        std::fclose(m_file);
}

void TTextFile::AssignFile(const AnsiString& fileName)
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
        m_mode = Mode::Closed;
    }
    m_fileName = fileName;
}

void TTextFile::Open(How how)
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
        m_mode = Mode::Closed;
    }
    if (m_fileName.empty())
        throw InOutError(kNotAssigned, m_fileName);
    FilePtr file = how == How::Append  ? OpenForAppend(m_fileName)
                   : how == How::Rewrite ? OpenFile(m_fileName, "wb")
                                         : OpenFile(m_fileName, "rb");
    m_file = file.release();
    m_mode = how == How::Read ? Mode::Input : Mode::Output;
}

void TTextFile::Rewrite() { Open(How::Rewrite); }

void TTextFile::Append() { Open(How::Append); }

void TTextFile::Reset() { Open(How::Read); }

void TTextFile::RequireMode(Mode mode) const
{
    if (m_mode == Mode::Closed)
        throw InOutError(kNotOpen, m_fileName);
    if (m_mode != mode)
        throw InOutError(mode == Mode::Input ? kNotOpenForInput : kNotOpenForOutput, m_fileName);
}

void TTextFile::Write(std::string_view text)
{
    RequireMode(Mode::Output);
    if (text.empty())
        return;
    if (std::fwrite(text.data(), 1, text.size(), m_file) != text.size())
        throw InOutError(errno, m_fileName);
}

void TTextFile::WriteLn(std::string_view text)
{
    Write(text);
    Write(kLineBreak);
}

AnsiString TTextFile::ReadLn()
{
    RequireMode(Mode::Input);
    AnsiString line;
    int c = 0;
    while ((c = std::fgetc(m_file)) != EOF) {
        if (c == '\n')
            break;
        if (c == '\r') {
            const int next = std::fgetc(m_file);
            if (next != '\n' && next != EOF)
                std::ungetc(next, m_file);
            break;
        }
        line += static_cast<char>(c);
    }
    if (std::ferror(m_file))
        throw InOutError(errno, m_fileName);
    return line;
}

bool TTextFile::Eof()
{
    RequireMode(Mode::Input);
    const int c = std::fgetc(m_file);
    if (c == EOF) {
        if (std::ferror(m_file))
            throw InOutError(errno, m_fileName);
        return true;
    }
    std::ungetc(c, m_file);
    return false;
}

void TTextFile::Flush()
{
    RequireMode(Mode::Output);
    if (std::fflush(m_file) != 0)
        throw InOutError(errno, m_fileName);
}

void TTextFile::CloseFile()
{
    if (!m_file)
        throw InOutError(kNotOpen, m_fileName);
    std::FILE* file = m_file;
    m_file = nullptr;
    m_mode = Mode::Closed;
    if (std::fclose(file) != 0)
        throw InOutError(errno, m_fileName);
}
