#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <vector>

/*  The one way the plug-in writes a file of its own (presets, the factory presets, the
    shipped-preset manifest, the scale and shortcut settings): the bytes go to a hidden
    temporary file beside the target, are read back, and only a temporary file that holds
    exactly those bytes is renamed over the target. A short or failed write leaves the old
    file whole and no temporary file behind.
*/

/** What an atomic write came to. */
enum class AtomicWriteStatus
{
    written,
    nothingToWrite, // no bytes, or no file named
    noFolder,       // the target's folder is missing and could not be created
    noWriteAccess,  // the target's folder cannot be written
    openFailed,     // the temporary file could not be created
    writeFailed,    // writing, syncing or reading back the temporary file failed or came up short
    replaceFailed   // the temporary file could not replace the target
};

/** Writes data to file through a temporary file beside it that is then renamed over it,
    so readers see the old file or the new one, never a partial one. The temporary name
    is hidden and does not end in ".vyr". The rename never follows a link at the target:
    a link there is replaced, not written through. A file that is replaced keeps its
    permission bits (those of the file a link leads to); a new file gets 0644 less the
    umask. After the rename the folder is synced; a folder that cannot be opened or synced
    does not fail the write, as the target holds the new bytes by then. */
AtomicWriteStatus writeFileAtomicallyWithStatus (const juce::File& file, const void* data, size_t size);

/** writeFileAtomicallyWithStatus, true only when it wrote. */
bool writeFileAtomically (const juce::File& file, const void* data, size_t size);

/** The temporary file an atomic write uses for target: hidden, beside it, with a random
    part and the extension ".tmp", so an interrupted write never leaves a fake preset. Its
    name fits in 255 bytes for every target name that does: a long target name is cut
    between characters before its extension. */
juce::File temporaryFileForAtomicWrite (const juce::File& target);

/** A file name, read from a folder or typed by the user, joined to its folder's path as it
    stands. JUCE's File::getChildFile reads a name as a path: "~" and "~name" become home
    folders, "." and ".." climb. Here a name is only ever a name; none for an empty name, one
    that holds a separator, "." or "..", or no folder. */
juce::File childFileNamed (const juce::File& folder, const juce::String& name);

/** One entry of a folder: its file, whether it is a folder (after links), whether the entry
    itself is a link, and what the folder it leads to is (device and inode numbers, whatever
    path spells it). */
struct FolderEntry
{
    juce::File file;
    bool isFolder = false;
    bool isLink = false;
    std::uint64_t device = 0, inode = 0;
};

/** The entries of a folder, without "." and "..", in the order the system gives them, each
    joined to the folder with childFileNamed; none when it cannot be read. JUCE's directory
    iterator makes a String of each name it reads in a buffer sized by the characters it
    decodes, then copies every byte of the name into it: a name that is not UTF-8 in
    shortest form (a stray 0x80, an overlong pair, as other systems' archives and tools
    leave them) overruns that buffer. Names are read here with the system's own calls, and
    such names are skipped: no preset key can name their files anyway. */
std::vector<FolderEntry> readFolderEntries (const juce::File& folder);

/** The one walk of a folder tree: onEntry is called for every entry below top that is not a
    folder. Each folder is known by what it is (FolderEntry's device and inode), so none is
    walked twice however links or the spelling of its path lead back to it, and the work
    grows with the entries on disk, never with the links. With followLinks, links to
    folders are walked too, after every folder that can be reached without one, so that a
    folder is listed under its own path where it has one; without, only top itself may be a
    link. Within a folder, entries come in the order of their names' bytes. */
void walkFolderTree (const juce::File& top, bool followLinks, const std::function<void (const FolderEntry&)>& onEntry);

/** Whether file is a regular file (after links), not a folder, device or pipe. */
bool isRegularFileOnDisk (const juce::File& file);

/** Reads a file's bytes when what it opens is a regular file of at most maxBytes; false (and
    no bytes) otherwise. The file is opened once, without waiting on a pipe or a device, and
    judged by what was opened, so a path swapped after a check cannot be read. */
bool readRegularFileBytes (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes);

/** Whether file is a regular file holding exactly these bytes. */
bool fileHoldsExactly (const juce::File& file, const void* data, size_t size);
