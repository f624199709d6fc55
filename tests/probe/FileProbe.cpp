// Runs one file operation of the preset store in a process of its own, so that a test that
// runs as root can have it done by an ordinary user, whose file permissions are enforced.
//
//   MirelluxFileProbe sync              a preset store starts with the current HOME; exits 1
//                                       when it reports that the factory presets could not
//                                       be brought up to date, 0 when they were
//   MirelluxFileProbe write FILE TEXT   writes TEXT to FILE atomically; exits with the
//                                       write's status (0: written)
//
// Any other use exits with 100.
#include "state/AtomicFileWrite.h"
#include "state/PresetManager.h"
#include "state/PresetTestSupport.h"

#include <juce_events/juce_events.h>

#include <cstring>

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    if (argc == 2 && std::strcmp (argv[1], "sync") == 0)
    {
        preset_test::ParamHost host;
        const PresetManager store (host.apvts, "MIRELLUX", &host.applySequence, &host.suppressFlag, {});
        return factoryPresetUpdateFailed.load() ? 1 : 0;
    }

    if (argc == 4 && std::strcmp (argv[1], "write") == 0)
    {
        const juce::File file (juce::String::fromUTF8 (argv[2]));
        const auto text = juce::String::fromUTF8 (argv[3]).toStdString();
        return (int) writeFileAtomicallyWithStatus (file, text.data(), text.size());
    }

    return 100;
}
