#include "state/PresetManager.h"

#include "BinaryData.h"
#include "engine/NumberText.h"
#include "state/AppFolders.h"
#include "state/AsciiText.h"
#include "state/EmbeddedResources.h"
#include "state/ExternalXml.h"
#include "state/ParamTree.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#if ! JUCE_WINDOWS
 #include <unistd.h>
#endif

std::atomic<bool> factoryPresetsInstalled{false};
std::atomic<bool> factoryPresetUpdateFailed{false};

namespace
{
const juce::String presetExtension{".vyr"};
const juce::String defaultPresetFileName{"Default.vyr"};

// The pairs (file name, path relative to the preset root) that this version ships.
const char* const shippedPresetNames[] = {
    "All At Eleven.vyr",    "Bass Grind.vyr",  "Classic Tubescreamer.vyr", "Clicky Kick.vyr",
    "Crunchy Vox.vyr",      "Default.vyr",     "Drum Rooms Push.vyr",      "Mirellan Push.vyr",
    "Overheads Detail.vyr", "Snappy Snare.vyr"};

// Removes a stale factory file chosen for removal (a file or a link, never a folder).
bool removeStaleFactoryFile (const juce::File& file)
{
#if JUCE_WINDOWS
    return file.deleteFile();
#else
    // The system call itself: another instance starting at the same time may remove the
    // file first (File::deleteFile then fails with ENOENT after its own existence check).
    // Gone is what this step wants.
    return ::unlink (file.getFullPathName().toRawUTF8()) == 0 || errno == ENOENT;
#endif
}

juce::StringArray splitManifestLines (const juce::String& text)
{
    juce::StringArray lines;
    lines.addTokens (text.replace ("\r\n", "\n").replace ("\r", "\n"), "\n", {});
    return lines;
}
} // namespace

//==============================================================================
juce::String normalisePresetKey (const juce::String& key)
{
    auto k = AsciiText::trim (key);

    if (AsciiText::endsWithIgnoreCase (k, presetExtension))
        k = AsciiText::trim (k.dropLastCharacters (presetExtension.length()));

    k = k.replaceCharacter ('\\', '/');

    while (k.contains ("//"))
        k = k.replace ("//", "/");

    const juce::String userFolder (userPresetFolderName);
    const auto slash = k.indexOfChar ('/');

    if (slash == userFolder.length() && AsciiText::startsWithIgnoreCase (k, userFolder))
        k = userFolder + k.substring (slash);

    return k;
}

bool isAtomicWriteTemporaryName (const juce::String& fileName)
{
    if (! fileName.startsWithChar ('.') || ! fileName.endsWith (".tmp"))
        return false;

    const auto stem = fileName.substring (1, fileName.length() - 4);
    const auto dash = stem.lastIndexOfChar ('-');

    if (dash < 0 || dash == stem.length() - 1)
        return false;

    const auto target = stem.substring (0, dash);

    return stem.substring (dash + 1).containsOnly ("0123456789abcdef")
           && ((target.endsWith (presetExtension) && target.length() > presetExtension.length())
               || target == shippedPresetManifestName);
}

juce::String normalisePresetRelativePath (const juce::String& path)
{
    auto p = AsciiText::trim (path).replaceCharacter ('\\', '/');

    auto firstKept = p.getCharPointer();
    while (*firstKept == '/')
        ++firstKept;
    // Bytes as they stand: String (CharPointer_UTF8) alone sizes its copy by the characters
    // it decodes, short of the bytes of text that is not in shortest form.
    p = juce::String (firstKept, p.getCharPointer().findTerminatingNull());

    while (p.contains ("//"))
        p = p.replace ("//", "/");

    return p;
}

bool isSafeShippedPresetPath (const juce::String& path)
{
    const auto p = normalisePresetRelativePath (path);

    // A path not in shortest form reads as other characters than the file system sees.
    if (p.isEmpty() || ! isShortestFormUtf8 (p) || p.endsWithChar ('/') || p.containsChar (':'))
        return false;

    juce::StringArray parts;
    parts.addTokens (p, "/", {});

    if (parts.size() < 2 || parts[0] != "Factory")
        return false;

    for (const auto& part : parts)
    {
        if (part.isEmpty() || part == "." || part == ".." || part.containsAnyOf ("\r\n\t"))
            return false;
    }

    const auto& fileName = parts[parts.size() - 1];
    return fileName.endsWith (presetExtension) && fileName.length() > presetExtension.length();
}

bool readRegularTextFile (const juce::File& file, juce::String& text, juce::int64 maxBytes)
{
    text = {};
    juce::MemoryBlock bytes;

    if (!readRegularFileBytes (file, maxBytes, bytes))
        return false;

    juce::MemoryInputStream memory (bytes, false);
    text = memory.readEntireStreamAsString();
    return true;
}

juce::File resolvedPath (const juce::File& file)
{
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    if (char* resolved = ::realpath (file.getFullPathName().toRawUTF8(), nullptr))
    {
        // With its length: without one, JUCE sizes the copy by the characters it decodes,
        // short of the bytes of a path that is not in shortest form.
        const juce::File real (juce::String::fromUTF8 (resolved, (int) std::strlen (resolved)));
        ::free (resolved);
        return real;
    }
#endif
    return file;
}

std::unique_ptr<juce::XmlElement> readPresetFileXml (const juce::File& file)
{
    return readExternalXmlFile (file, maxPresetFileBytes);
}

//==============================================================================
PresetManager::PresetManager (juce::AudioProcessorValueTreeState& parametersToUse,
                              const juce::String& productName, vyrDSP::rt::StateApplySequence* applySequenceToUse,
                              std::atomic<bool>* suppressFlagToUse, PresetLoadedCallback onPresetLoadedToUse)
    : parameters (&parametersToUse)
    , applySequence (applySequenceToUse)
    , suppressFlag (suppressFlagToUse)
    , onPresetLoaded (std::move (onPresetLoadedToUse))
{
    // Creation failures are met, and reported, by the steps that need the folders.
    presetsRoot = vyrDSP::paths::presetRoot (productName);
    presetsRoot.createDirectory();
    factoryDir = presetsRoot.getChildFile ("Factory");
    factoryDir.createDirectory();
    userDir = presetsRoot.getChildFile ("User");
    userDir.createDirectory();

    bool expected = false;
    if (factoryPresetsInstalled.compare_exchange_strong (expected, true))
        runFirstInstall();

    removeStaleTemporaryFiles();
    synchroniseFactoryPresets();
    ensureDefaultPreset();
}

PresetWriteResult PresetManager::savePreset (const juce::File& target)
{
    const auto folder = target.getParentDirectory();

    if (target == juce::File())
        return {2, "Failed to create preset parent directory."};

    if (!folder.isDirectory() && !folder.createDirectory().wasOk())
        return {2, "Failed to create preset parent directory."};

    const auto writable = target.existsAsFile() ? target.hasWriteAccess() : folder.hasWriteAccess();
    if (!writable)
        return {3, "Write access denied for preset target."};

    auto state = parameters->copyState();
    if (!state.isValid())
        return {7, "Could not serialise preset state."};

    replaceNonFiniteValuesWithDefaults (state, *parameters);

    state.removeProperty (ParamTreeIds::isStateA, nullptr);
    state.removeProperty (ParamTreeIds::presetName, nullptr);

    const auto xml = NumberText::createXml (state);
    if (xml == nullptr)
        return {7, "Could not serialise preset state."};

    juce::MemoryOutputStream text;
    xml->writeTo (text);

    switch (writeFileAtomicallyWithStatus (target, text.getData(), text.getDataSize()))
    {
        case AtomicWriteStatus::written:        return {};
        case AtomicWriteStatus::noFolder:       return {2, "Failed to create preset parent directory."};
        case AtomicWriteStatus::noWriteAccess:  return {3, "Write access denied for preset target."};
        case AtomicWriteStatus::openFailed:     return {4, "Failed to open temporary preset file."};
        case AtomicWriteStatus::writeFailed:    return {5, "Failed while writing temporary preset file."};
        case AtomicWriteStatus::replaceFailed:  return {6, "Failed to replace preset target with temporary file."};
        case AtomicWriteStatus::nothingToWrite: break;
    }

    return {7, "Could not serialise preset state."};
}

namespace
{
// The key as the mapping reads it, without its extension: normalised, and a bare name whose
// file lies in the User folder read as that folder's key.
juce::String resolvedStemBelow (const juce::File& root, const juce::String& key)
{
    const auto k = normalisePresetKey (key);

    if (k.isEmpty() || k.containsChar ('/') || k == "." || k == "..")
        return k;

    const auto inUser = juce::String (userPresetFolderName) + "/" + k;
    return childFileNamed (root.getChildFile (userPresetFolderName), k + presetExtension).existsAsFile() ? inUser : k;
}
} // namespace

juce::String resolvePresetKeyBelow (const juce::File& root, const juce::String& key)
{
    auto k = resolvedStemBelow (root, key);

    // The mapping drops one extension from a key: a name that itself ends in it (the file
    // "x.vyr.vyr") keeps one more, so that the key read again names the same file.
    if (AsciiText::endsWithIgnoreCase (k, presetExtension))
        k += presetExtension;

    return k;
}

juce::File presetFileForKeyBelow (const juce::File& root, const juce::String& key)
{
    const auto k = resolvedStemBelow (root, key);

    // Keys come from host state and the clipboard: nothing may point outside the root.
    if (k.isEmpty() || k.endsWithChar ('/') || k.startsWithChar ('/') || k.startsWithChar ('~') || juce::File::isAbsolutePath (k))
        return {};

    juce::StringArray parts;
    parts.addTokens (k, "/", {});

    if (parts.contains (".."))
        return {};

    const auto result = root.getChildFile (k + presetExtension);
    return result.isAChildOf (root) ? result : juce::File();
}

juce::String PresetManager::resolvePresetKey (const juce::String& key) const
{
    return resolvePresetKeyBelow (presetsRoot, key);
}

juce::File PresetManager::presetFileForKey (const juce::String& key) const
{
    return presetFileForKeyBelow (presetsRoot, key);
}

void PresetManager::installFactoryPreset (const juce::String& fileName, bool overwrite)
{
    const auto target = factoryDir.getChildFile (fileName);

    if (!overwrite && target.existsAsFile())
        return;

    if (!factoryFolderIsSeparate())
        return;

    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceNameForFile (fileName).toRawUTF8(), size);

    if (data == nullptr || size <= 0)
        return;

    const auto folder = target.getParentDirectory();
    if (!folder.isDirectory() && !folder.createDirectory().wasOk())
        return;

    const auto writable = target.existsAsFile() ? target.hasWriteAccess() : folder.hasWriteAccess();
    if (writable)
        writeFileAtomically (target, data, (size_t)size);
}

bool PresetManager::applyEmbeddedDefaultPreset (juce::AudioProcessorValueTreeState& params,
                                                vyrDSP::rt::StateApplySequence& applySequenceToUse,
                                                std::atomic<bool>& suppressFlagToSet)
{
    int size = 0;
    const auto* data =
        BinaryData::getNamedResource (resourceNameForFile (defaultPresetFileName).toRawUTF8(), size);

    if (data == nullptr || size <= 0)
        return false;

    juce::MemoryInputStream in (data, (size_t)size, false);
    const auto xml = parseExternalXml (in.readEntireStreamAsString());

    if (xml == nullptr || !isValidPresetXml (*xml, params))
        return false;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (!tree.isValid() || tree.getType() != params.state.getType())
        return false;

    if (!sanitiseParamTree (tree, params, {}))
        return false;

    tree.removeProperty (ParamTreeIds::isStateA, nullptr);
    tree.removeProperty (ParamTreeIds::presetName, nullptr);

    const vyrDSP::rt::ScopedFlag suppress (&suppressFlagToSet);
    const vyrDSP::rt::StateApplySequence::ScopedApply apply (applySequenceToUse);
    params.replaceState (tree);
    return true;
}

//==============================================================================
void PresetManager::runFirstInstall()
{
    if (!factoryDir.isDirectory() && !factoryDir.createDirectory().wasOk())
        return;

    juce::StringArray names{defaultPresetFileName};

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto name =
            juce::String (BinaryData::originalFilenames[i]).fromLastOccurrenceOf ("/", false, false);

        if (name.endsWithIgnoreCase (presetExtension) && !names.contains (name))
            names.add (name);
    }

    for (const auto& name : names)
        installFactoryPreset (name, name.equalsIgnoreCase (defaultPresetFileName));
}

bool PresetManager::factoryFolderIsSeparate() const
{
    // Seen through every link: a Factory folder that is, holds or lies inside the User
    // folder, or that is the preset root or another folder of it, would have the factory
    // work write over or delete the user's presets.
    const auto factory = resolvedPath (factoryDir);

    if (factoryDir.isSymbolicLink() && factory == factoryDir)
        return false; // a link that leads nowhere

    const auto overlap = [] (const juce::File& a, const juce::File& b)
    { return a == b || a.isAChildOf (b) || b.isAChildOf (a); };

    if (overlap (factory, resolvedPath (userDir)))
        return false;

    // Its own place in the root, or a folder away from the preset tree (factory presets
    // kept on another disk).
    const auto root = resolvedPath (presetsRoot);
    return factory == root.getChildFile (factoryDir.getFileName()) || !overlap (factory, root);
}

bool PresetManager::isInsideFactoryFolder (const juce::File& target) const
{
    if (!target.isAChildOf (factoryDir))
        return false;

    // A link inside Factory could lead the clean-up into the User folder.
    for (auto folder = target.getParentDirectory(); folder != factoryDir;
         folder = folder.getParentDirectory())
    {
        if (folder.isSymbolicLink() || folder == folder.getParentDirectory())
            return false;
    }

    return true;
}

void PresetManager::synchroniseFactoryPresets()
{
    const auto finish = [] (bool failed) { factoryPresetUpdateFailed.store (failed); };

    if (!presetsRoot.isDirectory() && !presetsRoot.createDirectory().wasOk())
        return finish (true);

    if (!presetsRoot.hasWriteAccess())
        return finish (true);

    if (!factoryFolderIsSeparate())
        return finish (true);

    const auto manifest = presetsRoot.getChildFile (shippedPresetManifestName);

    juce::StringArray oldLines;
    {
        juce::String text;
        if (readRegularTextFile (manifest, text, maxPresetFileBytes))
            oldLines = splitManifestLines (text);
    }

    int failures = 0, missing = 0;
    juce::StringArray newLines;

    for (const auto* fileName : shippedPresetNames)
    {
        const auto path = normalisePresetRelativePath (juce::String ("Factory/") + fileName);

        if (!isSafeShippedPresetPath (path))
        {
            ++failures;
            continue;
        }

        newLines.addIfNotAlreadyThere (path);

        int size = 0;
        const auto* data = findEmbeddedFile (fileName, size);

        if (data == nullptr || size <= 0)
        {
            ++missing;
            continue;
        }

        const auto target = presetsRoot.getChildFile (path);

        if (!isInsideFactoryFolder (target))
        {
            ++failures;
            continue;
        }

        if (fileHoldsExactly (target, data, (size_t)size))
            continue;

        // A factory file the user made read-only is theirs to keep, as in the first install:
        // the rename would need write access to the folder only.
        if (target.existsAsFile() && !target.hasWriteAccess())
        {
            ++failures;
            continue;
        }

        if (!writeFileAtomically (target, data, (size_t)size))
            ++failures;
    }

    if (missing != 0 || failures != 0)
        return finish (true);

    int deleteFailures = 0;

    for (const auto& line : oldLines)
    {
        const auto path = normalisePresetRelativePath (line);

        if (!isSafeShippedPresetPath (path) || newLines.contains (path))
            continue;

        const auto target = presetsRoot.getChildFile (path);

        if (!isInsideFactoryFolder (target) || !target.exists() || target.isDirectory())
            continue;

        // A stale preset the user took write access from is kept as theirs: whether they
        // edited it cannot be told once its bytes are no longer shipped. The new manifest
        // no longer lists it, so no later start touches it again.
        if (!target.isSymbolicLink() && !target.hasWriteAccess())
            continue;

        if (!removeStaleFactoryFile (target))
            ++deleteFailures;
    }

    if (deleteFailures != 0)
        return finish (true);

    newLines.sortNatural();
    const auto text = newLines.joinIntoString ("\n") + "\n";
    const auto utf8 = text.toUTF8();
    const auto size = utf8.sizeInBytes() - 1;

    // Every new instance gets here: write only when the bytes change.
    if (fileHoldsExactly (manifest, utf8.getAddress(), size))
        return finish (false);

    finish (!writeFileAtomically (manifest, utf8.getAddress(), size));
}

void PresetManager::removeStaleTemporaryFiles()
{
    // A save or a factory sync killed between its temporary file and the rename leaves the
    // temporary file behind; nothing else would ever remove it.
    const auto cutOff = juce::Time::getCurrentTime() - juce::RelativeTime::milliseconds (staleTemporaryFileAgeMs);

    const auto removeIfStale = [&cutOff] (const FolderEntry& entry)
    {
        const auto& file = entry.file;

        if (! entry.isFolder && ! entry.isLink && isAtomicWriteTemporaryName (file.getFileName())
            && isRegularFileOnDisk (file) && file.getLastModificationTime() < cutOff)
            file.deleteFile();
    };

    // The manifest and the factory presets are written at the top of their folders.
    for (const auto& folder : { presetsRoot, factoryDir })
    {
        if (! folder.isDirectory() || folder.isSymbolicLink())
            continue;

        for (const auto& entry : readFolderEntries (folder))
            removeIfStale (entry);
    }

    // Saves write into the User folder, a link itself or not, and into its subfolders at any
    // depth, never through a link below it (userPresetFileOfKey).
    walkFolderTree (userDir, false, removeIfStale);
}

void PresetManager::ensureDefaultPreset()
{
    const auto target = factoryDir.getChildFile (defaultPresetFileName);

    if (!target.existsAsFile() && factoryFolderIsSeparate())
        savePreset (target);
}
