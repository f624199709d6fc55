#include "VanishingFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>

namespace
{
    std::mutex lock;
    std::set<std::string> marked;
    int seen = 0;

    // True when the path was marked: it is then removed here, and the caller fails.
    bool removedByAnotherProcess (const char* path)
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (marked.count (path) == 0)
            return false;

        ++seen;
        ::unlinkat (AT_FDCWD, path, 0);
        errno = ENOENT;
        return true;
    }
} // namespace

extern "C" int unlink (const char* path) noexcept
{
    if (removedByAnotherProcess (path))
        return -1;

    return ::unlinkat (AT_FDCWD, path, 0);
}

extern "C" int remove (const char* path) noexcept
{
    if (removedByAnotherProcess (path))
        return -1;

    // As the C library's: a file, or else an empty folder.
    if (::unlinkat (AT_FDCWD, path, 0) == 0)
        return 0;

    if (errno != EISDIR && errno != EPERM)
        return -1;

    return ::unlinkat (AT_FDCWD, path, AT_REMOVEDIR);
}

namespace vanishing_files
{
    RemovedByAnotherProcess::RemovedByAnotherProcess (std::initializer_list<juce::String> paths)
    {
        const std::lock_guard<std::mutex> guard (lock);
        seen = 0;

        for (const auto& p : paths)
            marked.insert (p.toStdString());
    }

    RemovedByAnotherProcess::~RemovedByAnotherProcess()
    {
        const std::lock_guard<std::mutex> guard (lock);
        marked.clear();
    }

    int RemovedByAnotherProcess::removalsSeen() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return seen;
    }
} // namespace vanishing_files
