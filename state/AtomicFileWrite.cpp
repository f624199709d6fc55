#include "state/AtomicFileWrite.h"

#include <cstring>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define MIRELLUX_POSIX_FILES 1
#else
#define MIRELLUX_POSIX_FILES 0
#endif

namespace
{
// Writes the whole block to a new file. A write that comes back short is carried on from
// where it stopped, so a short count is never taken for the whole; an error ends it. The
// file is pushed to the disk before it is closed, so that a power loss just after the
// rename cannot leave an empty file behind.
AtomicWriteStatus writeNewFile (const juce::File& file, const void* data, size_t size)
{
#if MIRELLUX_POSIX_FILES
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

    if (fd < 0)
        return AtomicWriteStatus::openFailed;

    auto* bytes = static_cast<const char*> (data);
    size_t done = 0;
    bool ok = true;

    while (ok && done < size)
    {
        const auto n = ::write (fd, bytes + done, size - done);

        if (n > 0)
            done += (size_t) n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            ok = false;
    }

    ok = ok && (::fsync (fd) == 0 || errno == EINVAL); // EINVAL: the file system cannot sync
    ok = (::close (fd) == 0) && ok;                    // network file systems report late errors here

    return ok ? AtomicWriteStatus::written : AtomicWriteStatus::writeFailed;
#else
    juce::FileOutputStream out (file, 32768);

    if (! out.openedOk())
        return AtomicWriteStatus::openFailed;

    if (! out.write (data, size))
        return AtomicWriteStatus::writeFailed;

    out.flush();
    return out.getStatus().wasOk() ? AtomicWriteStatus::written : AtomicWriteStatus::writeFailed;
#endif
}

// Moves the finished temporary file over the target. On POSIX a plain rename: it replaces
// a link at the target instead of following it, and never falls back to copying bytes
// into the target, which could itself come up short.
bool moveOver (const juce::File& temporary, const juce::File& target)
{
#if MIRELLUX_POSIX_FILES
    return ::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
#else
    return temporary.replaceFileIn (target);
#endif
}
} // namespace

juce::File temporaryFileForAtomicWrite (const juce::File& target)
{
    static juce::Random random;
    static juce::SpinLock randomLock;

    juce::String suffix;
    {
        const juce::SpinLock::ScopedLockType lock (randomLock);
        suffix = juce::String::toHexString (random.nextInt64());
    }

    return target.getParentDirectory().getNonexistentChildFile ("." + target.getFileName() + "-" + suffix,
                                                                ".tmp", false);
}

bool isRegularFileOnDisk (const juce::File& file)
{
#if MIRELLUX_POSIX_FILES
    struct stat info;
    return file.getFullPathName().isNotEmpty() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0
           && S_ISREG (info.st_mode);
#else
    return file.existsAsFile();
#endif
}

bool fileHoldsExactly (const juce::File& file, const void* data, size_t size)
{
    if (! isRegularFileOnDisk (file) || file.getSize() != (juce::int64) size)
        return false;

    juce::MemoryBlock existing;
    return file.loadFileAsData (existing) && existing.getSize() == size
           && (size == 0 || std::memcmp (existing.getData(), data, size) == 0);
}

AtomicWriteStatus writeFileAtomicallyWithStatus (const juce::File& file, const void* data, size_t size)
{
    if (size == 0 || data == nullptr || file == juce::File())
        return AtomicWriteStatus::nothingToWrite;

    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return AtomicWriteStatus::noFolder;

    if (! folder.hasWriteAccess())
        return AtomicWriteStatus::noWriteAccess;

    // Deletes the temporary file on every path out of here.
    const juce::TemporaryFile temp (file, temporaryFileForAtomicWrite (file));

    const auto status = writeNewFile (temp.getFile(), data, size);

    if (status != AtomicWriteStatus::written)
        return status;

    // What reaches the disk is checked before it replaces anything: a file system may take
    // fewer bytes than it was given without reporting an error.
    if (! fileHoldsExactly (temp.getFile(), data, size))
        return AtomicWriteStatus::writeFailed;

    return moveOver (temp.getFile(), file) ? AtomicWriteStatus::written : AtomicWriteStatus::replaceFailed;
}

bool writeFileAtomically (const juce::File& file, const void* data, size_t size)
{
    return writeFileAtomicallyWithStatus (file, data, size) == AtomicWriteStatus::written;
}
