/*
 * Sends presses and drags through relativeDrag, which forwards each move to juce::Slider, and
 * removes a surplus unit from the value text.
 */
#include "editor/widgets/InteractiveSlider.h"

void InteractiveSlider::mouseDown (const juce::MouseEvent& e)
{
    relativeDrag.begin (e, dragPixelsFor (e));
    juce::Slider::mouseDown (e);
}

void InteractiveSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (isEnabled())
        relativeDrag.drag (e, dragPixelsFor (e));
}

void InteractiveSlider::mouseUp (const juce::MouseEvent& e)
{
    relativeDrag.finish();
    juce::Slider::mouseUp (e);
}

void InteractiveSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (isEnabled())
        juce::Slider::mouseDoubleClick (e);
}

juce::String InteractiveSlider::getTextFromValue (double value)
{
    const auto text = juce::Slider::getTextFromValue (value);
    const auto suffix = getTextValueSuffix();

    if (suffix.isEmpty())
        return text;

    // JUCE has already appended the suffix. "100%%" leaves "100%", which has its unit, so that is
    // returned; "440 Hz" leaves "440", so the full text stays.
    const auto bare = text.dropLastCharacters (suffix.length());
    const auto trimmed = bare.trimEnd();

    if (trimmed.endsWithIgnoreCase (suffix.trim()) || ! juce::CharacterFunctions::isDigit (trimmed.getLastCharacter()))
        return bare;

    return text;
}
