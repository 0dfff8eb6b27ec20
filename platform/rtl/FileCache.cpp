#include "platform/rtl/FileCache.h"

#include <sys/stat.h>
#include <time.h>

TFileStamp FileStampOf(const std::string& utf8Path)
{
    struct stat info {};
    if (::stat(utf8Path.c_str(), &info) != 0)
        return {};
    return FileStampOf(info);
}

TFileStamp FileStampOf(const struct stat& info)
{
    TFileStamp stamp;
    stamp.Exists = true;
    stamp.Device = static_cast<std::uint64_t>(info.st_dev);
    stamp.Inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.Size = static_cast<std::int64_t>(info.st_size);
    stamp.Modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.Changed = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return stamp;
}

bool ChangedLately(const TFileStamp& stamp)
{
    // Wider than the clock tick of the file systems a data root lies on (ext4, xfs, btrfs, tmpfs: the kernel's
    // tick, a few milliseconds).
    constexpr std::int64_t kMoment = 100'000'000;
    if (!stamp.Exists)
        return false;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t nanoseconds = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    return nanoseconds - stamp.Modified < kMoment;
}
