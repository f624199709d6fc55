#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/StateApplySequence.h"
#include "state/AtomicFileWrite.h"

#include <atomic>
#include <functional>

/** The outcome of a preset write: code 0 is success, 1 is reserved for a name the save
    flow refused, 2 to 7 are write failures with a fixed diagnostic message. */
struct PresetWriteResult
{
    int code = 0;
    juce::String message;
};

/** Set by the first PresetManager of the process, which alone runs the first install. */
extern std::atomic<bool> factoryPresetsInstalled;

/** True while the most recent PresetManager could not bring the factory presets up to
    date; the preset menu warns about it. Written on the thread that creates an instance,
    read on the message thread. */
extern std::atomic<bool> factoryPresetUpdateFailed;

/** Preset files and manifests larger than this are refused unread. */
constexpr juce::int64 maxPresetFileBytes = 1024 * 1024;

/** The shipped-preset manifest, in the preset root. */
inline constexpr const char* shippedPresetManifestName = ".vyrDSP-shipped-presets-v1.txt";

/** The one form of a preset key that every user of keys goes through (read-only test,
    mapping to a file, delete, display): trimmed, one trailing ".vyr" (any letter case)
    dropped, '\' read as '/', repeated '/' collapsed, and the writable folder spelled
    "User" whatever its letter case ("user/x" and "User\x" are both "User/x"). Pure text:
    a bare name stays bare, and a leading '/' stays so that the mapping refuses it. White
    space and letter case are ASCII's in every locale (AsciiText), so that one folder
    reads alike in every host. */
juce::String normalisePresetKey (const juce::String& key);

/** The name of the writable preset folder below the preset root. */
inline constexpr const char* userPresetFolderName = "User";

/** The file a preset key names below a preset root: the key read by normalisePresetKey, a
    bare name whose file lies in the root's User folder read as that folder's key, and
    ".vyr" appended. Keys that are absolute, climb out with ".." or end in '/' (no file
    name) map to no file (File()). Every load, delete and comparison of keys reads keys
    through this one mapping. */
juce::File presetFileForKeyBelow (const juce::File& root, const juce::String& key);

/** The key as presetFileForKeyBelow reads it, written so that it names the same file again:
    normalised, a bare name found in the User folder as that folder's key, and a name that
    itself ends in ".vyr" with one more ".vyr". */
juce::String resolvePresetKeyBelow (const juce::File& root, const juce::String& key);

/** The longest UTF-8 byte length of a user preset name: the preset's file name and the
    name of the temporary file beside it ("." + name + ".vyr-" + 16 hex digits + ".tmp",
    with room for a counter) then stay within the 255 bytes file systems allow. */
inline constexpr int maxPresetNameBytes = 255 - 29;

/** The longest preset key in UTF-8 bytes: no relative path in the preset folder is
    longer (PATH_MAX). A longer key, from a host state or the state clipboard, names no
    preset and is read as the default key. */
inline constexpr size_t maxPresetKeyBytes = 4096;

/** Temporary files of interrupted atomic writes older than this are removed when a
    store starts; a younger one may still belong to another instance writing it. */
inline constexpr juce::int64 staleTemporaryFileAgeMs = 60 * 60 * 1000;

/** Whether a file name is one that temporaryFileForAtomicWrite gives for a preset or the
    manifest: "." + target name (a long one cut before its extension) + "-" + hex digits
    + ".tmp". */
bool isAtomicWriteTemporaryName (const juce::String& fileName);

/** Trims, turns '\' into '/', drops leading '/' and collapses repeated '/'. */
juce::String normalisePresetRelativePath (const juce::String& path);

/** Whether a manifest path may name a shipped preset: "Factory/" followed by path
    components that are neither empty, "." nor "..", hold no ':' and end in a ".vyr"
    file name. Anything else (User presets included) is never written or deleted. */
bool isSafeShippedPresetPath (const juce::String& path);

/** Reads a file as text only when it is a regular file of at most maxBytes; false (and
    an empty text) otherwise. Never opens devices, pipes or folders. */
bool readRegularTextFile (const juce::File& file, juce::String& text,
                          juce::int64 maxBytes = maxPresetFileBytes);

/** The path with every link resolved; the path itself when it cannot be resolved (it
    does not exist, or a link in it leads nowhere). */
juce::File resolvedPath (const juce::File& file);

/** Reads and parses a preset file through readExternalXmlFile (regular file, size limit,
    shortest-form UTF-8, depth check, no DOCTYPE); null when any of that fails. The tree
    checks are the caller's. */
std::unique_ptr<juce::XmlElement> readPresetFileXml (const juce::File& file);

/** The preset store: the preset folders, key-to-file mapping, atomic preset writes and the
    factory presets kept in step with the embedded ones and the manifest. */
class PresetManager
{
public:
    using PresetLoadedCallback = std::function<void (const juce::String&)>;

    /** Creates the folders and brings the factory presets up to date at once. */
    PresetManager (juce::AudioProcessorValueTreeState& parameters, const juce::String& productName,
                   vyrDSP::rt::StateApplySequence* applySequence, std::atomic<bool>* suppressFlag,
                   PresetLoadedCallback onPresetLoaded);

    /** Writes the current parameter state to target as a preset file. */
    PresetWriteResult savePreset (const juce::File& target);

    /** The file of a preset key ("Factory/Default", "User/My Tone", or a bare name):
        presetFileForKeyBelow for this store's root. */
    juce::File presetFileForKey (const juce::String& key) const;

    /** resolvePresetKeyBelow for this store's root ("Lead" is "User/Lead" while
        User/Lead.vyr exists), so that a loaded key keeps naming the file it was loaded
        from. */
    juce::String resolvePresetKey (const juce::String& key) const;

    /** Writes one embedded preset into the Factory folder. */
    void installFactoryPreset (const juce::String& fileName, bool overwrite);

    /** Applies the embedded "Default.vyr" to parameters inside an apply of applySequence,
        with suppressFlag set around the tree replacement. False, with nothing changed, when any check fails. */
    static bool applyEmbeddedDefaultPreset (juce::AudioProcessorValueTreeState& parameters,
                                            vyrDSP::rt::StateApplySequence& applySequence,
                                            std::atomic<bool>& suppressFlag);

    juce::AudioProcessorValueTreeState* parameters;
    vyrDSP::rt::StateApplySequence* applySequence;
    std::atomic<bool>* suppressFlag;
    PresetLoadedCallback onPresetLoaded;

    juce::File presetsRoot;
    juce::File factoryDir;
    juce::File userDir;

private:
    void runFirstInstall();
    void synchroniseFactoryPresets();
    void ensureDefaultPreset();
    void removeStaleTemporaryFiles();

    bool isInsideFactoryFolder (const juce::File& target) const;
    bool factoryFolderIsSeparate() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
