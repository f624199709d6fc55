/*
 * Builds each path by joining names onto the per-user application data directory; neither function
 * creates a folder or checks that it exists.
 */
#include "state/AppFolders.h"

namespace vyrDSP::paths
{
    juce::File settingsFolder()
    {
        auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
       #if JUCE_MAC
        // JUCE gives ~/Library on macOS, one level above this folder.
        base = base.getChildFile ("Application Support");
       #endif
        return base.getChildFile ("vyrDSP");
    }

    juce::File presetRoot (const juce::String& productName)
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
            .getChildFile ("vyrDSP")
            .getChildFile (productName)
            .getChildFile ("Presets");
    }
} // namespace vyrDSP::paths
