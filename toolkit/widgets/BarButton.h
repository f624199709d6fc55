#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/*  The text push button of the whole interface: a flat bar style or a filled style, any
    subset of rounded corners, a 250 ms linear hover fade, a hover that a menu can hold,
    a separate popup action for right-clicks and Ctrl-clicks, and, where asked for, a ring
    that shows keyboard focus. The code that makes a button sets the public members it
    needs.
*/
class BarButton : public juce::Button, public juce::Timer
{
public:
    BarButton (const juce::String& text, const juce::Font& captionFont);
    ~BarButton() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void timerCallback() override;

    // Starts a full-length fade of hoverAmount from where it is towards target.
    void setHoverTarget (float target);

    // Ends the hover at once, without a fade.
    void resetHover();

    // Perceived brightness, 0..1; above 0.65 counts as a light colour.
    static float brightnessOf (juce::Colour colour);
    static bool isLight (juce::Colour colour) { return brightnessOf (colour) > 0.65f; }

    // The fill and caption colours the button paints with now (filled style fill is the
    // hovered blend; bar style fill is the background).
    juce::Colour getCurrentFillColour() const;
    juce::Colour getCurrentCaptionColour() const;

    static constexpr int fadeMs = 250;
    static constexpr int timerMs = 33;

    std::function<void (const juce::MouseEvent&)> onPopupClick;
    juce::Font font;
    bool lit = false;
    bool drawOutline = false;
    bool forceLightText = false;
    float cornerRadius = 12.0f;
    bool roundTopLeft = true, roundTopRight = true, roundBottomRight = true, roundBottomLeft = true;
    bool filled = false;
    bool accentHover = false;
    bool useCustomColours = false;
    juce::Colour fillColour { 0x00000000 };
    juce::Colour textColour { 0x00000000 };
    bool autoContrastText = false;
    bool swallowNextMouseUp = false;
    bool barHoverFill = false;
    bool hoverOutline = true;
    float hoverAmount = 0.0f;
    float hoverFrom = 0.0f, hoverTo = 0.0f;
    juce::uint32 hoverStartMs = 0;
    int textJustification = juce::Justification::centred;
    int textInset = 0;

    // Draws a ring while the button has the keyboard focus and got it from the keyboard
    // (Tab), not from a mouse click. Dialog buttons set it: Return and Space press them.
    bool showsKeyboardFocus = false;

    // Whether the ring shows now.
    bool isShowingKeyboardFocus() const;

private:
    bool isHoverLocked() const;
    bool isEffectivelyEnabled() const;
    bool isShortcutAccentCase() const;
    juce::Colour barBackground() const;
    juce::Path makeShape (float x, float y, float w, float h, float radius) const;

    bool focusFromKeyboard = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarButton)
};
