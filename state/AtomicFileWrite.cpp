#include "state/AtomicFileWrite.h"

#include "state/ExternalXml.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define MIRELLUX_POSIX_FILES 1
#else
#define MIRELLUX_POSIX_FILES 0
#endif

namespace
{
#if ! MIRELLUX_POSIX_FILES
// Where there are no inode numbers, the path with its links resolved stands in for them.
std::string resolvedFolderPath (const juce::File& folder)
{
    return folder.getLinkedTarget().getFullPathName().toStdString();
}
#endif

// Writes the whole block to a new file, created with the given mode (less the umask). A
// write that comes back short is carried on from where it stopped, so a short count is
// never taken for the whole; an error ends it. The file is pushed to the disk before it is
// closed, so that a power loss just after the rename cannot leave an empty file behind.
AtomicWriteStatus writeNewFile (const juce::File& file, const void* data, size_t size, int mode)
{
#if MIRELLUX_POSIX_FILES
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, (mode_t) mode);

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
    juce::ignoreUnused (mode);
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

// The permission bits of the file a write replaces (through links), or -1 when there is none.
int permissionsOfExistingTarget (const juce::File& target)
{
#if MIRELLUX_POSIX_FILES
    struct stat info;

    if (::stat (target.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode))
        return (int) (info.st_mode & 0777);
#else
    juce::ignoreUnused (target);
#endif
    return -1;
}

void setPermissions (const juce::File& file, int mode)
{
#if MIRELLUX_POSIX_FILES
    // Never through a link: should the temporary name have been replaced by one, no other
    // file's permissions change.
    ::fchmodat (AT_FDCWD, file.getFullPathName().toRawUTF8(), (mode_t) mode, AT_SYMLINK_NOFOLLOW);
#else
    juce::ignoreUnused (file, mode);
#endif
}

// Pushes the folder's entries to the disk, so that a power loss just after the rename
// cannot bring the old entry back. The target has been replaced by then, so nothing here
// fails the write: a folder that can be written but not read cannot be opened, some file
// systems cannot sync a folder, and an I/O error would not undo the rename.
void syncFolder (const juce::File& folder)
{
#if MIRELLUX_POSIX_FILES
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd < 0)
        return;

    while (::fsync (fd) != 0 && errno == EINTR)
    {
    }

    ::close (fd);
#else
    juce::ignoreUnused (folder);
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

    // A file name holds at most 255 bytes. The temporary's own additions ("." before, "-",
    // the random part and ".tmp" after, and room for the counter getNonexistentChildFile
    // may append) would push a long target name past that, and the write could never
    // start: such a name is cut between characters before its extension, which stays so
    // that the temporary is still known for what it is.
    constexpr int maxFileNameBytes = 255, counterRoomBytes = 3;
    const auto added = (int) ("." + suffix + "-.tmp").getNumBytesAsUTF8() + counterRoomBytes;
    auto name = target.getFileName();

    if ((int) name.getNumBytesAsUTF8() + added > maxFileNameBytes)
    {
        const auto extension = target.getFileExtension();
        auto stem = name.dropLastCharacters (extension.length());

        while (stem.isNotEmpty() && (int) (stem + extension).getNumBytesAsUTF8() + added > maxFileNameBytes)
            stem = stem.dropLastCharacters (1);

        name = stem + extension;
    }

    return target.getParentDirectory().getNonexistentChildFile ("." + name + "-" + suffix, ".tmp", false);
}

juce::File childFileNamed (const juce::File& folder, const juce::String& name)
{
    const auto path = folder.getFullPathName();

    if (path.isEmpty() || name.isEmpty() || name == "." || name == ".." || name.containsChar ('/')
        || name.containsChar (juce::File::getSeparatorChar()))
        return {};

    // The folder's path is absolute, so the constructor expands nothing, and a name without
    // separators, "." or ".." is taken as it stands.
    return juce::File (juce::File::addTrailingSeparator (path) + name);
}

std::vector<FolderEntry> readFolderEntries (const juce::File& folder)
{
    std::vector<FolderEntry> entries;

#if MIRELLUX_POSIX_FILES
    const auto path = folder.getFullPathName();

    if (path.isEmpty())
        return entries;

    auto* dir = ::opendir (path.toRawUTF8());

    if (dir == nullptr)
        return entries;

    while (const auto* entry = ::readdir (dir))
    {
        // A String made with a length holds the bytes as they stand.
        const auto name = juce::String::fromUTF8 (entry->d_name, (int) std::strlen (entry->d_name));

        if (name.isEmpty() || name == "." || name == ".." || ! isShortestFormUtf8 (name))
            continue;

        FolderEntry folderEntry;
        folderEntry.file = childFileNamed (folder, name);

        if (folderEntry.file == juce::File())
            continue;

        const auto* entryPath = folderEntry.file.getFullPathName().toRawUTF8();
        struct stat info;

        // Gone since the folder was read (another instance's save renamed it, its clean-up
        // removed it): nothing to list.
        if (::lstat (entryPath, &info) != 0)
            continue;

        if (S_ISLNK (info.st_mode))
        {
            folderEntry.isLink = true;

            if (::stat (entryPath, &info) != 0)
                info.st_mode = 0; // a link that leads nowhere
        }

        if (S_ISDIR (info.st_mode))
        {
            folderEntry.isFolder = true;
            folderEntry.device = (std::uint64_t) info.st_dev;
            folderEntry.inode = (std::uint64_t) info.st_ino;
        }

        entries.push_back (std::move (folderEntry));
    }

    ::closedir (dir);
#else
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories,
                                                             juce::File::FollowSymlinks::no))
    {
        FolderEntry folderEntry { entry.getFile(), entry.isDirectory(), entry.getFile().isSymbolicLink() };

        if (folderEntry.isFolder) // the path stands in for what the folder is
            folderEntry.inode = (std::uint64_t) std::hash<std::string>() (resolvedFolderPath (folderEntry.file));

        entries.push_back (std::move (folderEntry));
    }
#endif

    return entries;
}

void walkFolderTree (const juce::File& top, bool followLinks, const std::function<void (const FolderEntry&)>& onEntry)
{
    std::set<std::pair<std::uint64_t, std::uint64_t>> walked;
    std::vector<juce::File> toWalk;     // folders reached, not yet read
    std::vector<FolderEntry> links;     // links to folders, walked once the rest is done
    size_t nextLink = 0;

    const auto reach = [&] (const FolderEntry& folder)
    {
        if (walked.insert ({ folder.device, folder.inode }).second)
            toWalk.push_back (folder.file);
    };

    {
        FolderEntry start { top, false, false };
#if MIRELLUX_POSIX_FILES
        struct stat info;

        if (top.getFullPathName().isEmpty() || ::stat (top.getFullPathName().toRawUTF8(), &info) != 0
            || ! S_ISDIR (info.st_mode))
            return;

        start.device = (std::uint64_t) info.st_dev;
        start.inode = (std::uint64_t) info.st_ino;
#else
        if (! top.isDirectory())
            return;

        start.inode = (std::uint64_t) std::hash<std::string>() (resolvedFolderPath (top));
#endif
        reach (start);
    }

    for (;;)
    {
        while (! toWalk.empty())
        {
            const auto folder = toWalk.back();
            toWalk.pop_back();

            auto entries = readFolderEntries (folder);
            std::sort (entries.begin(), entries.end(), [] (const FolderEntry& a, const FolderEntry& b)
                       { return std::strcmp (a.file.getFullPathName().toRawUTF8(), b.file.getFullPathName().toRawUTF8()) < 0; });

            for (const auto& entry : entries)
            {
                if (! entry.isFolder)
                    onEntry (entry);
                else if (! entry.isLink)
                    reach (entry);
                else if (followLinks)
                    links.push_back (entry);
            }
        }

        if (nextLink == links.size())
            return;

        reach (links[nextLink++]);
    }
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

bool readRegularFileBytes (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    bytes.reset();

    if (file.getFullPathName().isEmpty() || maxBytes < 0)
        return false;

#if MIRELLUX_POSIX_FILES
    // Opened once, without blocking (a pipe or a device must not stall the caller),
    // and judged by what was opened: a path checked first could be swapped before the open.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return false;

    bool ok = false;
    struct stat info;

    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && (juce::int64) info.st_size <= maxBytes)
    {
        const auto limit = (size_t) maxBytes + 1;
        bytes.setSize ((size_t) info.st_size + 1);
        size_t got = 0;
        ok = true;

        for (;;)
        {
            if (got == bytes.getSize())
            {
                if (got >= limit)
                    break;

                bytes.setSize (juce::jmin (limit, got * 2 + 4096));
            }

            const auto n = ::read (fd, static_cast<char*> (bytes.getData()) + got, bytes.getSize() - got);

            if (n == 0)
                break;

            if (n < 0)
            {
                if (errno == EINTR)
                    continue;

                ok = false;
                break;
            }

            got += (size_t) n;
        }

        ok = ok && got <= (size_t) maxBytes;
        bytes.setSize (ok ? got : 0);
    }

    ::close (fd);
    return ok;
#else
    if (! file.existsAsFile() || file.getSize() > maxBytes)
        return false;

    juce::FileInputStream in (file);
    return in.openedOk() && in.readIntoMemoryBlock (bytes, (ssize_t) maxBytes + 1) <= (size_t) maxBytes;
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

    // A file that is replaced keeps its permissions: a private preset stays private. Until
    // they are set, the new file is readable by its owner alone.
    const auto keptPermissions = permissionsOfExistingTarget (file);

    const auto status = writeNewFile (temp.getFile(), data, size, keptPermissions >= 0 ? 0600 : 0644);

    if (status != AtomicWriteStatus::written)
        return status;

    // What reaches the disk is checked before it replaces anything: a file system may take
    // fewer bytes than it was given without reporting an error.
    if (! fileHoldsExactly (temp.getFile(), data, size))
        return AtomicWriteStatus::writeFailed;

    // After the read-back, which a write-only file would fail. Where the file system keeps
    // no permissions the new file stays private, which is no reason to fail the write.
    if (keptPermissions >= 0)
        setPermissions (temp.getFile(), keptPermissions);

    if (! moveOver (temp.getFile(), file))
        return AtomicWriteStatus::replaceFailed;

    syncFolder (folder);
    return AtomicWriteStatus::written;
}

bool writeFileAtomically (const juce::File& file, const void* data, size_t size)
{
    return writeFileAtomicallyWithStatus (file, data, size) == AtomicWriteStatus::written;
}
