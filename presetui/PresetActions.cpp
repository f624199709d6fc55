#include "presetui/PresetActions.h"

#include "engine/PluginProcessor.h"
#include "state/AsciiText.h"
#include "state/ParamTree.h"

#include <optional>

namespace
{
    bool isPresetFile (const juce::File& file)
    {
        return file != juce::File() && file.existsAsFile();
    }
} // namespace

juce::String fallbackPresetKey (const PresetManager& presets, const std::vector<PresetEntry>& list)
{
    for (auto* candidate : { defaultPresetKey, "Default" })
        if (isPresetFile (presets.presetFileForKey (candidate)))
            return candidate;

    for (const auto& entry : list)
        if (entry.key.isNotEmpty() && isPresetFile (presets.presetFileForKey (entry.key)))
            return entry.key;

    return defaultPresetKey;
}

juce::ValueTree readPresetTreeForLoad (const juce::File& file, const juce::AudioProcessorValueTreeState& parameters)
{
    if (! isPresetFile (file))
        return {};

    // Reading changes nothing: a throw from the file's content makes it a damaged preset.
    try
    {
        // The shared outside-XML reader: regular files only, a size limit, no DOCTYPE (which
        // JUCE's parser would follow to other files) and a depth limit.
        const auto xml = readPresetFileXml (file);

        if (xml == nullptr || ! isValidPresetXml (*xml, parameters))
            return {};

        auto tree = juce::ValueTree::fromXml (*xml);

        // The tree type is a constant: a host may replace the live tree meanwhile.
        if (! tree.isValid() || tree.getType() != ParamTreeIds::treeType)
            return {};

        if (! sanitiseParamTree (tree, parameters, {}))
            return {};

        tree.removeProperty (ParamTreeIds::isStateA, nullptr);
        tree.removeProperty (ParamTreeIds::presetName, nullptr);
        return tree;
    }
    catch (...)
    {
        return {};
    }
}

int applyLoadedPresetTree (DrovasMirelluxAudioProcessor& processor, PresetManager& presets, juce::ValueTree tree,
                           const juce::String& key)
{
    // Serialised with slot switches and host-state calls, which replace the tree too.
    const juce::ScopedLock sl (processor.slotOperationLock);

    {
        // Scoped: a throw from the replacement must not leave the apply open.
        const vyrDSP::rt::ScopedFlag suppress (presets.suppressFlag);

        // The preset's own bypass is never applied: bypass is global.
        if (auto* bypass = processor.apvts.getParameter (ParamTreeIds::bypassOn))
            setParamValue (tree, ParamTreeIds::bypassOn, bypass->convertFrom0to1 (bypass->getValue()));

        std::optional<vyrDSP::rt::StateApplySequence::ScopedApply> apply;

        if (auto* sequence = presets.applySequence)
            apply.emplace (*sequence);

        processor.apvts.replaceState (tree);
    }

    // The key and the baseline go to the slot that is live now, in one processor call
    // (a host restore may have moved the live slot since the window last looked).
    if (presets.onPresetLoaded)
        presets.onPresetLoaded (key);

    return processor.isStateA.load() ? 0 : 1;
}

bool isFileInsideFolder (const juce::File& file, const juce::File& folder)
{
    // File's comparisons follow the platform's case rule.
    return folder != juce::File() && file.isAChildOf (folder);
}

bool isFileReallyInsideFolder (const juce::File& file, const juce::File& folder)
{
    if (! isFileInsideFolder (file, folder))
        return false;

    for (auto f = file; f != folder; f = f.getParentDirectory())
        if (f.isSymbolicLink() || f == f.getParentDirectory())
            return false;

    return true;
}

UserPresetTarget userPresetTarget (const PresetManager& presets, const juce::String& name)
{
    const juce::String folder (juce::String (userPresetFolderName) + "/");
    const auto key = normalisePresetKey (folder + AsciiText::trim (name));
    const auto file = presets.presetFileForKey (key);

    return { key.startsWith (folder) ? key.substring (folder.length()) : key, key,
             isFileInsideFolder (file, presets.userDir) ? file : juce::File() };
}

PresetWriteResult savePresetInUserFolder (PresetManager& presets, const juce::String& rawName)
{
    const auto name = AsciiText::trim (rawName);

    if (name.isEmpty())
        return { 1, "Preset name cannot be empty." };

    if (AsciiText::startsWithIgnoreCase (name, "Factory/"))
        return { 1, "Cannot save into Factory." };

    const auto target = userPresetTarget (presets, name).file;

    if (target == juce::File())
        return { 1, "Invalid user preset path." };

    return savePresetToUserFile (presets, target);
}

juce::File userPresetFileOfKey (const PresetManager& presets, const juce::String& key)
{
    const auto file = presets.presetFileForKey (key);

    if (file == juce::File() || file.isDirectory() || presets.userDir == juce::File())
        return {};

    // In a subfolder, no folder between User and the file may be a link: the write would
    // land in the folder it leads to (Factory, or outside the presets). A link at the file
    // itself is replaced by the write, not written through.
    const auto folder = file.getParentDirectory();

    if (folder != presets.userDir && ! isFileReallyInsideFolder (folder, presets.userDir))
        return {};

    return file;
}

PresetWriteResult savePresetToUserFile (PresetManager& presets, const juce::File& target)
{
    auto result = presets.savePreset (target);

    if (result.code != 0)
        return result;

    if (! target.existsAsFile() || target.getSize() <= 0)
        return { 6, "We couldn't save your preset. Please try again." };

    return {};
}

std::pair<juce::String, juce::String> saveFailureTexts (int code)
{
    const juce::String retry ("We couldn't save your preset. Please try again.");

    if (code == 1)
        return { "Invalid Name", "This preset name can't be used. Please choose another name." };

    if (code == 7)
        return { "Save Failed", retry };

    return { "Preset not saved", retry };
}

bool deleteUserPresetFile (const PresetManager* presets, const juce::String& key)
{
    if (presets == nullptr || key.isEmpty())
        return false;

    const auto file = presets->presetFileForKey (key);

    // A key that names no file, or a file that is not really in the User folder, is a
    // failure: nothing was deleted. The User folder itself may be a link (to anywhere but
    // the factory presets).
    if (file == juce::File() || isFileInsideFolder (file, presets->factoryDir)
        || ! isFileReallyInsideFolder (file, presets->userDir)
        || isFileInsideFolder (childFileNamed (resolvedPath (file.getParentDirectory()), file.getFileName()),
                               resolvedPath (presets->factoryDir)))
        return false;

    // A folder is not a preset: nothing to delete.
    if (file.isDirectory())
        return false;

    // Gone behind the window's back: as good as deleted.
    if (! file.exists())
        return true;

    return file.deleteFile();
}
