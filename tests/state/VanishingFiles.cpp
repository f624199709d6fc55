/*
 * Replaces unlink, remove and lstat for the whole test binary, so that chosen files disappear just
 * as the code under test touches them. The two test-facing classes put paths into shared sets, and
 * the replacements look each path up there. One mutex guards the sets and the counters, since
 * calls can come from several threads. A destructor empties the whole set of its kind, so two
 * objects of the same class must not be alive together.
 */
#include "VanishingFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    std::mutex lock;
    std::set<std::string> marked;
    int seen = 0;
    std::set<std::string> removedAtFirstLook;
    int looks = 0;

    // True when the path was marked: it is then removed here, and the caller fails.
    bool removedByAnotherProcess (const char* path)
    {
        const std::lock_guard<std::mutex> guard (lock);

        // The text must match exactly, so a path has to be marked in the spelling the caller will
        // use. The mark stays, and a second removal of the same path is counted again.
        if (marked.count (path) == 0)
            return false;

        ++seen;
        ::unlinkat (AT_FDCWD, path, 0);
        // Set after unlinkat, which can change errno itself.
        errno = ENOENT;
        return true;
    }
} // namespace

extern "C" int unlink (const char* path) noexcept
{
    if (removedByAnotherProcess (path))
        return -1;

    // Goes through unlinkat, because a call to unlink would land in this function again.
    return ::unlinkat (AT_FDCWD, path, 0);
}

extern "C" int lstat (const char* path, struct stat* info) noexcept
{
    {
        const std::lock_guard<std::mutex> guard (lock);

        // erase takes the mark away, so only the first look is intercepted and each path is
        // counted once.
        if (removedAtFirstLook.erase (path) != 0)
        {
            ++looks;
            ::unlinkat (AT_FDCWD, path, 0);
            errno = ENOENT;
            return -1;
        }
    }

    // The flag keeps lstat's meaning: a symbolic link is described itself, not its target.
    return ::fstatat (AT_FDCWD, path, info, AT_SYMLINK_NOFOLLOW);
}

extern "C" int remove (const char* path) noexcept
{
    if (removedByAnotherProcess (path))
        return -1;

    // As the C library's: a file, or else an empty folder.
    if (::unlinkat (AT_FDCWD, path, 0) == 0)
        return 0;

    // These two codes are what systems report for unlinking a folder. After another error a second
    // try as a folder is pointless, and errno keeps the cause.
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

    RemovedBeforeItsFirstLook::RemovedBeforeItsFirstLook (const juce::StringArray& paths)
    {
        const std::lock_guard<std::mutex> guard (lock);
        looks = 0;

        for (const auto& p : paths)
            removedAtFirstLook.insert (p.toStdString());
    }

    RemovedBeforeItsFirstLook::~RemovedBeforeItsFirstLook()
    {
        const std::lock_guard<std::mutex> guard (lock);
        removedAtFirstLook.clear();
    }

    int RemovedBeforeItsFirstLook::looksSeen() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return looks;
    }
} // namespace vanishing_files
