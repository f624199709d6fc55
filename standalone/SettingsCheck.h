#pragma once

#include <juce_core/juce_core.h>

/*  The Standalone application's own settings file (~/.config/MIRELLUX.settings on Linux).
    JUCE's Standalone wrapper reads it with JUCE's properties reader and decodes the saved
    plug-in state from it before any plug-in code runs, trusting both: the file is checked
    first, as every other outside file is, and a file that fails is set aside.
*/
namespace vyrDSP::standalone
{
/** Largest settings file taken: the largest plug-in state, in base64, with room for the
    audio setup and window values. */
constexpr juce::int64 maxSettingsFileBytes = 8 * 1024 * 1024;

/** Whether the settings file may be handed to JUCE's reader: there is nothing at its
    path, or it reads through readExternalXmlFile as JUCE's properties form
    (<PROPERTIES> of <VALUE name=... val=...> elements) with a "filterState" that the
    plug-in's bounded base64 decoder takes and no value that JUCE would parse as XML
    unless it is outside XML the check accepts. */
bool isSettingsFileAcceptable (const juce::File& settingsFile);

/** Moves a refused settings file aside, as it stands, to "<name>.refused" beside it
    ("<name>.refused-2" and on when those are taken; nothing is ever replaced). The new
    path, or an empty File when it could not be moved. */
juce::File setAsideRefusedFile (const juce::File& settingsFile);
} // namespace vyrDSP::standalone
