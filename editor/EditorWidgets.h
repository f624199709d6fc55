#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/*  The editor's own widgets: knobs, gain columns, meters, the delay field, value captions,
    overlays, panels and the image footswitch. Every animation advances from the editor's
    16 ms frame timer through the tick methods, so nothing moves while the window is hidden.
*/

class InteractiveSlider : public juce::Slider
{
public:
    InteractiveSlider() = default;

    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    int normalDragPixels = 500;
    int fineDragPixels = 4000;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InteractiveSlider)
};

class IOVerticalSlider : public juce::Slider
{
public:
    class IoInteractionLnf : public juce::LookAndFeel_V4
    {
    public:
        int getSliderThumbRadius (juce::Slider&) override;
        juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
    };

    explicit IOVerticalSlider (juce::String labelText);
    ~IOVerticalSlider() override;

    void tick (juce::uint32 nowMs);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;

    // Strip geometry shared by the look, the hit test and the painter.
    struct Geometry
    {
        int r, top, trackHeight, columnX;
    };
    Geometry geometry() const;

    // "-0.00 dB" reads as "0.00 dB"; a real negative value keeps its sign.
    static juce::String dropMinusBeforeZero (const juce::String& text);

    float hoverAmount = 0.0f;
    float hoverFrom = 0.0f;
    float hoverTo = 0.0f;
    juce::uint32 hoverStartMs = 0;
    bool hoverAnimating = false;
    bool dragging = false;
    IoInteractionLnf interactionLook;
    juce::String label;
    int sizeUnit = 16;
    int dragPixels = 500;
    int fineDragPixels = 4000;
    bool showValue = false;
    float textAlpha = 1.0f;
    int labelState = 0;
    juce::uint32 labelStateMs = 0;

private:
    void setHoverTarget (float target);
    void advanceHover (juce::uint32 nowMs);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IOVerticalSlider)
};

class SimpleVUMeter : public juce::Component
{
public:
    SimpleVUMeter();

    void setSources (std::function<float()> level, std::function<bool()> active);
    void clearSources();
    void tick();

    bool hitTest (int, int) override { return false; }
    void paint (juce::Graphics&) override;

    std::function<float()> levelGetter;
    std::function<bool()> activeGetter;
    juce::uint32 lastTickMs;
    int quietTicks = 3;
    float targetLevel = 0.0f;
    float displayLevel = 0.0f;
    float holdSeconds = 0.0f;
    float paintedLevel = -1.0f;

private:
    void resetState (juce::uint32 tickMs);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleVUMeter)
};

class SmallKnobTextOverlay : public juce::Component
{
public:
    enum State
    {
        idle = 0,
        dragging = 1,
        holding = 2,
        fading = 3
    };

    SmallKnobTextOverlay();

    void paint (juce::Graphics&) override;

    // The value display's state machine, driven by the knob's callbacks and the timer.
    void dragStarted();
    void valueChanged();
    void dragEnded (juce::uint32 nowMs);
    void tick (juce::uint32 nowMs);

    InteractiveSlider* knob = nullptr;
    juce::String label;
    juce::String valueText;
    bool isPercent = false;
    State state = idle;
    float valueAlpha = 0.0f;
    juce::uint32 lastChangeMs = 0;
    juce::uint32 fadeStartMs = 0;
    float fadeStartAlpha = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmallKnobTextOverlay)
};

juce::String formatSmallKnobValue (const SmallKnobTextOverlay& overlay);

// The 0.01 ms grid of the phase-delay field, 0..6 ms.
float snapDelayMs (double x);

class MsDelayForPhaseControl : public juce::Component
{
public:
    MsDelayForPhaseControl();
    ~MsDelayForPhaseControl() override;

    // Installs the four callbacks; a gesture still open on the old ones is ended first.
    void setCallbacks (std::function<float()> getter, std::function<void (float)> setter,
                       std::function<void()> begin, std::function<void()> end);
    void clearCallbacks();
    void tick (juce::uint32 nowMs);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

    std::function<float()> getValueMs;
    std::function<void (float)> setValueMs;
    std::function<void()> beginGesture, endGesture;
    float displayValue = 0.0f;
    bool dragging = false;
    float hoverAmount = 0.0f, hoverFrom = 0.0f, hoverTo = 0.0f;
    juce::uint32 hoverStartMs = 0;
    bool hoverAnimating = false;
    float dragStartValue = 0.0f;
    int dragStartY = 0;
    int dragPixels = 750;
    bool wheelActive = false;
    juce::uint32 lastWheelMs = 0;
    double wheelValue = 0.0;
    int wheelPixels = 750;
    int wheelEndTimeoutMs = 250;
    int normalPixels = 750;
    int finePixels = 6000;
    juce::uint32 lastPollMs = 0;

private:
    void startHover (float target);
    void resetToZero();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MsDelayForPhaseControl)
};

class EphemeralOverlay : public juce::Component
{
public:
    enum Mode
    {
        flash = 0,
        hold = 1,
        hide = 2
    };

    EphemeralOverlay();

    void tick (juce::uint32 nowMs);
    void paint (juce::Graphics&) override;

    Mode mode = flash;
    int fadeInMs = 50;
    int fadeOutMs = 300;
    float targetAlpha = 0.2f;
    float startAlpha = 0.0f;
    bool fadingOut = false;
    int flashesLeft = 0;
    juce::uint32 startMs = 0;
    bool roundTopLeft = true, roundTopRight = true, roundBottomRight = true, roundBottomLeft = true;
    float cornerRadius = 12.0f;
    juce::Colour fillColour { 0x33ffffff };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EphemeralOverlay)
};

class ToggleImageButton : public juce::Button
{
public:
    ToggleImageButton() : juce::Button ({}) {}

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Image onImage, offImage;
    juce::String onText, offText;
    bool showOnlyWhilePressed = false;
    bool noImageFallback = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleImageButton)
};

class InfoPanel : public juce::Component
{
public:
    InfoPanel() = default;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoPanel)
};

class VyrDSPPanelToggleHitboxButton : public juce::TextButton
{
public:
    VyrDSPPanelToggleHitboxButton() : juce::TextButton ("vyrDSPPanelToggleHitbox") {}

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    void startHover (float target);
    void tick (juce::uint32 nowMs);

    float hoverAmount = 0.0f;
    float hoverFrom = 0.0f, hoverTo = 0.0f;
    juce::uint32 hoverStartMs = 0;
    bool hoverAnimating = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VyrDSPPanelToggleHitboxButton)
};
