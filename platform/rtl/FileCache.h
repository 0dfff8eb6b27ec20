// What was read from a file, kept for the process and read again only when the file changed: settings files,
// registry hives and language files are asked for many times while a window opens, and rarely change.
//
// A file's stamp (its inode, size and modification and change times, or its absence) tells whether it changed; a
// file written through the routines that use a cache is put into it at once, so the process reads what it wrote.
// A file read within a moment of its last modification is read again next time: another change in the same tick of
// the file system's clock would leave the stamp as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

struct stat;

struct TFileStamp {
    bool Exists = false;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t Modified = 0; // nanoseconds
    std::int64_t Changed = 0;

    bool operator==(const TFileStamp&) const = default;
};

// The stamp of a Linux path (UTF-8); a missing or unreachable file has the stamp of no file.
TFileStamp FileStampOf(const std::string& utf8Path);
// The stamp of what stat answered.
TFileStamp FileStampOf(const struct stat& info);
// Whether the file changed so lately that another change now could leave its stamp as it is.
bool ChangedLately(const TFileStamp& stamp);

// Values read from files, by Linux path. Safe to use from several threads.
template <class T>
class TFileCache {
public:
    using Loader = std::function<T(const std::string& utf8Path)>;

    // The value kept for the file while its stamp is unchanged; else what load reads now, kept with the stamp the
    // file had before it was read (a change while it is read is seen at the next call).
    std::shared_ptr<const T> Get(const std::string& utf8Path, const Loader& load)
    {
        return Get(utf8Path, FileStampOf(utf8Path), load);
    }

    // The same, with the file's stamp as the caller just took it.
    std::shared_ptr<const T> Get(const std::string& utf8Path, const TFileStamp& stamp, const Loader& load)
    {
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_entries.find(utf8Path);
            if (found != m_entries.end() && found->second.Stamp == stamp)
                return found->second.Value;
        }
        auto value = std::make_shared<const T>(load(utf8Path));
        std::lock_guard lock(m_mutex);
        if (ChangedLately(stamp))
            m_entries.erase(utf8Path);
        else
            m_entries[utf8Path] = {stamp, value};
        return value;
    }

    // After the file was written with the value: kept with the file's stamp now.
    void Put(const std::string& utf8Path, T value)
    {
        const TFileStamp stamp = FileStampOf(utf8Path);
        std::lock_guard lock(m_mutex);
        m_entries[utf8Path] = {stamp, std::make_shared<const T>(std::move(value))};
    }

    void Forget(const std::string& utf8Path)
    {
        std::lock_guard lock(m_mutex);
        m_entries.erase(utf8Path);
    }

private:
    struct Entry {
        TFileStamp Stamp;
        std::shared_ptr<const T> Value;
    };
    std::mutex m_mutex;
    std::map<std::string, Entry> m_entries;
};
