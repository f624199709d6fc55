#pragma once

#include <juce_core/juce_core.h>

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

/** One entry of a folder: its file, and whether it is a folder (after links). */
struct FolderEntry
{
    juce::File file;
    bool isFolder = false;
};

/** The entries of a folder, without "." and "..", in the order the system gives them; none
    when it cannot be read. JUCE's directory iterator makes a String of each name it reads
    in a buffer sized by the characters it decodes, then copies every byte of the name into
    it: a name that is not UTF-8 in shortest form (a stray 0x80, an overlong pair, as other
    systems' archives and tools leave them) overruns that buffer. Names are read here with
    the system's own calls, and such names are skipped: no preset key can name their files
    anyway. */
std::vector<FolderEntry> readFolderEntries (const juce::File& folder);

/** Whether file is a regular file (after links), not a folder, device or pipe. */
bool isRegularFileOnDisk (const juce::File& file);

/** Whether file is a regular file holding exactly these bytes. */
bool fileHoldsExactly (const juce::File& file, const void* data, size_t size);
