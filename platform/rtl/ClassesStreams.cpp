// TStream, TMemoryStream, TStringStream, TFileStream, and the string lists' stream and file forms.
#include "platform/rtl/Classes.h"

#include "platform/rtl/ClassesText.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace yr_classes;

namespace {

constexpr const char* kReadError = "Stream read error";
constexpr const char* kWriteError = "Stream write error";

// The new position of a seek, or -1 when it would fall before the start.
Int64 SeekTarget(Int64 position, Int64 size, Int64 offset, TSeekOrigin origin)
{
    Int64 base = 0;
    if (origin == soCurrent)
        base = position;
    else if (origin == soEnd)
        base = size;
    const Int64 target = base + offset;
    return target < 0 ? -1 : target;
}

// Reads and writes of the streams that hold their bytes in memory (a byte vector or a string).
template <typename Bytes>
Integer ReadBytes(const Bytes& data, Int64& position, void* buffer, Integer count)
{
    const auto size = static_cast<Int64>(data.size());
    if (count <= 0 || position >= size)
        return 0;
    const auto n = static_cast<Integer>(std::min<Int64>(count, size - position));
    std::memcpy(buffer, data.data() + position, static_cast<size_t>(n));
    position += n;
    return n;
}

template <typename Bytes>
Integer WriteBytes(Bytes& data, Int64& position, const void* buffer, Integer count)
{
    if (count <= 0)
        return 0;
    const Int64 end = position + count;
    if (end > static_cast<Int64>(data.size()))
        data.resize(static_cast<size_t>(end));
    std::memcpy(data.data() + position, buffer, static_cast<size_t>(count));
    position = end;
    return count;
}

template <typename Bytes>
void ResizeBytes(Bytes& data, Int64& position, Int64 size)
{
    data.resize(static_cast<size_t>(std::max<Int64>(size, 0)));
    position = std::min(position, static_cast<Int64>(data.size()));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// TStream

void TStream::ReadBuffer(void* buffer, Integer count)
{
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError(kReadError);
}

void TStream::WriteBuffer(const void* buffer, Integer count)
{
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError(kWriteError);
}

Int64 TStream::CopyFrom(TStream* source, Int64 count)
{
    if (count == 0) {
        source->SetPosition(0);
        count = source->Size();
    }
    const Int64 total = count;
    std::vector<char> buffer(static_cast<size_t>(std::min<Int64>(count, 0xF000)));
    while (count > 0) {
        const auto n = static_cast<Integer>(std::min<Int64>(count, static_cast<Int64>(buffer.size())));
        source->ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        count -= n;
    }
    return total;
}

Int64 TStream::Size()
{
    const Int64 position = Seek(0, soCurrent);
    const Int64 size = Seek(0, soEnd);
    Seek(position, soBeginning);
    return size;
}

void TStream::SetSize(Int64)
{
    // A stream that cannot change its size ignores the request, as the class library's base does.
}

// ---------------------------------------------------------------------------------------------------------------
// TMemoryStream

Integer TMemoryStream::Read(void* buffer, Integer count)
{
    return ReadBytes(m_data, m_position, buffer, count);
}

Integer TMemoryStream::Write(const void* buffer, Integer count)
{
    return WriteBytes(m_data, m_position, buffer, count);
}

Int64 TMemoryStream::Seek(Int64 offset, TSeekOrigin origin)
{
    const Int64 target = SeekTarget(m_position, Size(), offset, origin);
    if (target >= 0)
        m_position = target;
    return m_position;
}

void TMemoryStream::SetSize(Int64 size)
{
    ResizeBytes(m_data, m_position, size);
}

void TMemoryStream::Clear()
{
    m_data.clear();
    m_data.shrink_to_fit();
    m_position = 0;
}

void TMemoryStream::LoadFromStream(TStream* stream)
{
    stream->SetPosition(0);
    const Int64 size = stream->Size();
    SetSize(size);
    if (size != 0)
        stream->ReadBuffer(m_data.data(), static_cast<Integer>(size));
    m_position = 0;
}

void TMemoryStream::SaveToStream(TStream* stream) const
{
    if (!m_data.empty())
        stream->WriteBuffer(m_data.data(), static_cast<Integer>(m_data.size()));
}

void TMemoryStream::LoadFromFile(const AnsiString& fileName)
{
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&file);
}

void TMemoryStream::SaveToFile(const AnsiString& fileName) const
{
    TFileStream file(fileName, fmCreate);
    SaveToStream(&file);
}

// ---------------------------------------------------------------------------------------------------------------
// TStringStream

Integer TStringStream::Read(void* buffer, Integer count)
{
    return ReadBytes(m_data, m_position, buffer, count);
}

Integer TStringStream::Write(const void* buffer, Integer count)
{
    return WriteBytes(m_data, m_position, buffer, count);
}

Int64 TStringStream::Seek(Int64 offset, TSeekOrigin origin)
{
    const Int64 target = SeekTarget(m_position, Size(), offset, origin);
    if (target >= 0)
        m_position = std::min(target, Size());
    return m_position;
}

void TStringStream::SetSize(Int64 size)
{
    ResizeBytes(m_data, m_position, size);
}

AnsiString TStringStream::ReadString(Integer count)
{
    AnsiString result(static_cast<size_t>(std::max<Int64>(0, std::min<Int64>(count, Size() - m_position))), '\0');
    Read(result.data(), static_cast<Integer>(result.size()));
    return result;
}

// ---------------------------------------------------------------------------------------------------------------
// TFileStream

TFileStream::TFileStream(const AnsiString& fileName, Word mode) : m_fileName(fileName)
{
    const std::string path = LocalPath(fileName);
    if (mode == fmCreate) {
        m_handle = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (m_handle < 0)
            throw EFCreateError(FormatText("Cannot create file %s", {fileName}));
        return;
    }
    int flags = O_RDONLY;
    if ((mode & 3) == fmOpenWrite)
        flags = O_WRONLY;
    else if ((mode & 3) == fmOpenReadWrite)
        flags = O_RDWR;
    m_handle = ::open(path.c_str(), flags | O_CLOEXEC);
    if (m_handle < 0)
        throw EFOpenError(FormatText("Cannot open file %s", {fileName}));
}

TFileStream::~TFileStream()
{
    if (m_handle >= 0)
        ::close(m_handle);
}

Integer TFileStream::Read(void* buffer, Integer count)
{
    if (count <= 0)
        return 0;
    auto* out = static_cast<char*>(buffer);
    Integer done = 0;
    while (done < count) {
        const ssize_t n = ::read(m_handle, out + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<Integer>(n);
    }
    return done;
}

Integer TFileStream::Write(const void* buffer, Integer count)
{
    if (count <= 0)
        return 0;
    const auto* in = static_cast<const char*>(buffer);
    Integer done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_handle, in + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<Integer>(n);
    }
    return done;
}

Int64 TFileStream::Seek(Int64 offset, TSeekOrigin origin)
{
    const int whence = origin == soBeginning ? SEEK_SET : (origin == soCurrent ? SEEK_CUR : SEEK_END);
    const off_t result = ::lseek(m_handle, static_cast<off_t>(offset), whence);
    if (result >= 0)
        return result;
    return ::lseek(m_handle, 0, SEEK_CUR);
}

void TFileStream::SetSize(Int64 size)
{
    Seek(size, soBeginning);
    if (::ftruncate(m_handle, static_cast<off_t>(size)) != 0)
        throw EWriteError(kWriteError);
}

// ---------------------------------------------------------------------------------------------------------------
// String lists on streams and files

void TStrings::LoadFromStream(TStream* stream)
{
    const Int64 size = stream->Size() - stream->Position();
    AnsiString text(static_cast<size_t>(std::max<Int64>(size, 0)), '\0');
    stream->ReadBuffer(text.data(), static_cast<Integer>(text.size()));
    SetText(text);
}

void TStrings::SaveToStream(TStream* stream) const
{
    const AnsiString text = Text();
    stream->WriteBuffer(text.data(), static_cast<Integer>(text.size()));
}

void TStrings::LoadFromFile(const AnsiString& fileName)
{
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&file);
}

void TStrings::SaveToFile(const AnsiString& fileName) const
{
    TFileStream file(fileName, fmCreate);
    SaveToStream(&file);
}
