#include "standalone/SettingsCheck.h"

#include "state/ExternalXml.h"
#include "state/HostState.h"

#include <cerrno>
#include <cstdio>

#if JUCE_LINUX || JUCE_BSD
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace vyrDSP::standalone
{
namespace
{
    // Nothing at all at the path, a dangling link included as something.
    bool nothingAt (const juce::File& file)
    {
#if JUCE_LINUX || JUCE_BSD
        struct stat info;
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 && errno == ENOENT;
#else
        return !file.exists() && !file.isSymbolicLink();
#endif
    }

    // JUCE's properties reader keeps the text of a value's first child element, or else
    // its "val" attribute; its writer, and JUCE's reader of the audio setup, parse any
    // value that starts with markup as XML.
    juce::String valueText (const juce::XmlElement& value)
    {
        if (auto* child = value.getFirstChildElement())
            return child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

        return value.getStringAttribute ("val");
    }

    bool isPluginStateAcceptable (const juce::String& text)
    {
        // Empty, or what JUCE writes for an empty block: JUCE restores nothing from either.
        if (text.isEmpty() || text == "0.")
            return true;

        juce::MemoryBlock state;
        return decodeBase64Block (text, state, HostState::maxBlobBytes);
    }

    bool renameWithoutReplacing (const juce::File& from, const juce::File& to)
    {
#if JUCE_LINUX
        const auto* source = from.getFullPathName().toRawUTF8();
        const auto* target = to.getFullPathName().toRawUTF8();

        if (::renameat2 (AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
            return true;

        if (errno != EINVAL && errno != ENOSYS)
            return false;

        // A file system without the flag: link and unlink never replace either.
        if (::link (source, target) == 0)
        {
            if (::unlink (source) == 0)
                return true;

            ::unlink (target);
        }

        return false;
#else
        return !to.exists() && !to.isSymbolicLink() && from.moveFileTo (to);
#endif
    }
} // namespace

bool isSettingsFileAcceptable (const juce::File& settingsFile)
{
    if (nothingAt (settingsFile))
        return true;

    const auto xml = readExternalXmlFile (settingsFile, maxSettingsFileBytes);

    if (xml == nullptr || !xml->hasTagName ("PROPERTIES"))
        return false;

    for (auto* value : xml->getChildIterator())
    {
        // JUCE's reader skips anything else; its writer never writes it.
        if (!value->hasTagName ("VALUE"))
            return false;

        const auto name = value->getStringAttribute ("name");
        const auto text = valueText (*value);

        if (text.trimStart().startsWithChar ('<') && !isExternalXmlSafe (text))
            return false;

        if (name == "filterState" && !isPluginStateAcceptable (text))
            return false;
    }

    return true;
}

juce::File setAsideRefusedFile (const juce::File& settingsFile)
{
    const auto base = settingsFile.getFileName() + ".refused";

    for (int n = 1; n <= 1000; ++n)
    {
        const auto target = settingsFile.getSiblingFile (n == 1 ? base : base + "-" + juce::String (n));

        if (renameWithoutReplacing (settingsFile, target))
            return target;

        if (!nothingAt (target))
            continue;

        return {};
    }

    return {};
}
} // namespace vyrDSP::standalone
