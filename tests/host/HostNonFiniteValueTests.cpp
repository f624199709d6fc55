// Not-a-number from the host: typed into a parameter's text entry, or set as a normalised
// value. Whatever the plug-in makes of it, the project saved afterwards must reopen with
// the live slot's settings.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace hosttest;

namespace
{
    constexpr int toneIndex = 4;
    constexpr float toneAtNine = 0.9f;
    const auto notANumber = std::numeric_limits<float>::quiet_NaN();

    void runOneBlock (juce::AudioPluginInstance& plugin)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin.processBlock (buffer, midi);
    }
} // namespace

TEST (Vst3Bundle, TypedNotANumberReadsAsZeroAndInfinityAsTheRangeEnd)
{
    auto plugin = load (Format::vst3);
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    ASSERT_GE (params.size(), 15);

    struct Case
    {
        int index;
        const char* typed;
        float normalised;
    };

    // Drive 0..10, Level -24..24 (0 is the middle), Input -30..30 dB, Global Mix 0..100 %.
    for (const auto& c : { Case { 3, "nan", 0.0f },      Case { 3, "NaN", 0.0f },     Case { 3, "-nan", 0.0f },
                           Case { 3, "  +NAN(1) ", 0.0f }, Case { 3, "nanx", 0.0f },  Case { 6, "nan", 0.5f },
                           Case { 3, "inf", 1.0f },      Case { 3, "-inf", 0.0f },    Case { 6, "Infinity", 1.0f },
                           Case { 6, "-inf", 0.0f },     Case { 3, "1e400", 1.0f },   Case { 3, "7.5", 0.75f },
                           Case { 1, "nan", 0.5f },      Case { 14, "nan %", 0.0f },  Case { 9, "NaN Hz", 0.0f } })
    {
        const auto got = params[c.index]->getValueForText (c.typed);
        EXPECT_FALSE (std::isnan (got)) << params[c.index]->getName (100) << " '" << c.typed << "'";
        EXPECT_NEAR (got, c.normalised, 1.0e-6f) << params[c.index]->getName (100) << " '" << c.typed << "'";
    }
}

TEST (Vst3Bundle, NotANumberFromTheHostNeverCostsTheLiveSlotOfTheReopenedProject)
{
    struct Case
    {
        int index;
        const char* typed; // null: the host sets NaN as the normalised value
        float reopened;    // normalised; NAN: the parameter's default
    };

    // Typed text goes through the parameter's text conversion, which reads it as 0; a NaN
    // set directly is saved as the parameter's default, the value the sound already uses.
    const Case cases[] = {
        { 3, "nan", 0.0f },         { 3, "-NaN", 0.0f },        { 6, "nan", 0.5f },
        { 9, nullptr, notANumber }, { 2, nullptr, notANumber }, { 3, nullptr, notANumber },
        { 14, nullptr, notANumber }, { 7, nullptr, notANumber }, { 13, nullptr, notANumber },
    };

    for (const auto& c : cases)
    {
        auto plugin = load (Format::vst3);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (48000.0, 512);
        auto* param = plugin->getParameters()[c.index];
        SCOPED_TRACE (param->getName (100) + (c.typed != nullptr ? " typed '" + juce::String (c.typed) + "'" : " set to NaN"));

        plugin->getParameters()[toneIndex]->setValueNotifyingHost (toneAtNine);
        param->setValueNotifyingHost (c.typed != nullptr ? param->getValueForText (c.typed) : notANumber);
        runOneBlock (*plugin);

        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);
        plugin->releaseResources();

        const auto restored = reopen (saved);
        ASSERT_NE (restored, nullptr);
        const auto& values = restored->getParameters();
        EXPECT_NEAR (values[toneIndex]->getValue(), toneAtNine, 1.0e-6f) << "the live slot was lost";

        const auto expected = std::isnan (c.reopened) ? values[c.index]->getDefaultValue() : c.reopened;
        EXPECT_NEAR (values[c.index]->getValue(), expected, 1.0e-6f);
    }
}
