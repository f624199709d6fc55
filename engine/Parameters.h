#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The fifteen host parameters: IDs, ranges, defaults and their text forms.
namespace ParamIDs
{
    inline constexpr const char* bypassOn = "bypassOn";
    inline constexpr const char* inputGain = "inputGain";
    inline constexpr const char* outputGain = "outputGain";
    inline constexpr const char* ts9DriveKnob = "ts9DriveKnob";
    inline constexpr const char* ts9ToneKnob = "ts9ToneKnob";
    inline constexpr const char* ts9BiteKnob = "ts9BiteKnob";
    inline constexpr const char* ts9LevelKnob = "ts9LevelKnob";
    inline constexpr const char* limiterButton = "limiterButton";
    inline constexpr const char* channelMode = "channelMode";
    inline constexpr const char* hpfHz = "hpfHz";
    inline constexpr const char* lpfHz = "lpfHz";
    inline constexpr const char* filterButton = "filterButton";
    inline constexpr const char* wetPolarity = "wetPolarity";
    inline constexpr const char* msDelayForPhase = "msDelayForPhase";
    inline constexpr const char* globalMix = "globalMix";
} // namespace ParamIDs

// Values that switch the user filters off.
inline constexpr float hpfOffHz = 0.0f;
inline constexpr float lpfOffHz = 20001.0f;

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Number reader shared by every text-to-value conversion.
float parseNumberWithUnit (const juce::String& text);

// The conversions of each text kind. The float parameters of createParameterLayout read
// their texts through them with one rule on top: a result that is not-a-number reads as 0.
namespace ParamText
{
    // Drive, Tone, Bite and Level: the framework's default texts, without the locale.
    juce::String plainToText (float value, int maximumLength);
    float plainFromText (const juce::String& text);

    juce::String switchToText (bool value, int maximumLength);
    bool switchFromText (const juce::String& text);

    juce::String decibelToText (float value, int maximumLength);
    float decibelFromText (const juce::String& text);

    juce::String millisecondsToText (float value, int maximumLength);
    float millisecondsFromText (const juce::String& text);

    juce::String percentToText (float value, int maximumLength);
    float percentFromText (const juce::String& text);

    juce::String highPassToText (float value, int maximumLength);
    float highPassFromText (const juce::String& text);

    juce::String lowPassToText (float value, int maximumLength);
    float lowPassFromText (const juce::String& text);
} // namespace ParamText
