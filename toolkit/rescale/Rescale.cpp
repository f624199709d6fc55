/*
 * Shows a component at one of several fixed percentages of its own size and lets the user choose
 * the percentage from a small fading menu. A request goes out through the resize callback and
 * stays pending until the poll timer has seen the parent and host at the matching size twice, or
 * until it times out. A choice made by the user is then written to a settings file, which the next
 * Surface of that name reads at construction. The same timer drives the menu's fade, so its
 * interval switches between the frame and the poll rate. Editor puts a plug-in editor inside such
 * a Surface and passes host calls on to it.
 */
#include "toolkit/rescale/Rescale.h"

#include "state/AppFolders.h"
#include "state/AtomicFileWrite.h"
#include "state/ExternalXml.h"
#include "state/PresetManager.h"
#include "toolkit/widgets/AnimationClock.h"

#include <cmath>

namespace vyrRescale
{
    namespace
    {
        constexpr juce::int64 maxSettingsFileBytes = 1024 * 1024;

        // The settings file is outside data like a preset, in JUCE's properties form
        // (<PROPERTIES><VALUE name="percent" val="150"/></PROPERTIES>). It is read once,
        // checked and parsed from that same text; JUCE's properties reader would read it a
        // second time, unchecked. One that is no regular file, is larger than any we write,
        // or that the outside-XML check refuses reads as none.
        std::unique_ptr<juce::XmlElement> readSettings (const juce::File& file)
        {
            auto xml = readExternalXmlFile (file, maxSettingsFileBytes);
            // A document with another root tag also gives null, so callers have a single failure
            // case to test for.
            return xml != nullptr && xml->hasTagName ("PROPERTIES") ? std::move (xml) : nullptr;
        }

        // As JUCE's properties reader takes a value: the last element of that name, its
        // "val" attribute.
        juce::XmlElement* findValue (juce::XmlElement& settings, const juce::String& name)
        {
            // There is no early exit: with two values of the same name, 100 and then 150, the
            // element holding 150 is returned.
            juce::XmlElement* found = nullptr;

            for (auto* value : settings.getChildWithTagNameIterator ("VALUE"))
                if (value->getStringAttribute ("name") == name)
                    found = value;

            return found;
        }

        using vyrDSP::ui::AnimationClock::nowMs;
        using vyrDSP::ui::AnimationClock::nowMsHiRes;

        const juce::Colour menuBackground { 0xFF383838 };
        const juce::Colour rowHover { 0xFF4C4C4C };
        const juce::Colour currentMark { 0xFFD366AC };
        const juce::Colour currentText { 0xFFF2F0E9 };
        const juce::Colour otherText { 0xFFA0A0A0 };

        constexpr int rowHeight = 32;
        constexpr int menuWidth = 80;
        constexpr int menuPadding = 4;
        constexpr float iconStroke = 1.75f;

        // Exact match only. A number between two steps is refused, not rounded to a neighbour.
        bool isStep (int percent)
        {
            for (auto s : Surface::steps)
                if (s == percent)
                    return true;

            return false;
        }

        bool isDesktopWindow (juce::Component* top)
        {
            auto& desktop = juce::Desktop::getInstance();

            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (desktop.getComponent (i) == top)
                    return true;

            return false;
        }

        // The display that holds most of the given screen area (the later one on a tie).
        const juce::Displays::Display* displayUnder (juce::Rectangle<int> screenArea)
        {
            const juce::Displays::Display* best = nullptr;
            // Starting below zero lets a display with no overlap at all be chosen, so the result
            // is null only when the list of displays is empty.
            juce::int64 bestOverlap = -1;

            for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
            {
                const auto overlap = display.totalArea.getIntersection (screenArea);
                const auto area = (juce::int64) overlap.getWidth() * (juce::int64) overlap.getHeight();

                if (area >= bestOverlap)
                {
                    bestOverlap = area;
                    best = &display;
                }
            }

            return best;
        }
    } // namespace

    //==============================================================================
    Surface::ResizeButton::ResizeButton()
        : juce::Button ("Interface size")
    {
        setTooltip ("Interface size");
        // Neither tabbing nor clicking moves the keyboard focus here, so a control in the editor
        // that has it keeps it.
        setWantsKeyboardFocus (false);
        setMouseClickGrabsKeyboardFocus (false);

        // Two diagonal arrows, drawn in coordinates from 4 to 20. paintButton() scales a copy of
        // the path to the button, so these units are not pixels.
        icon.startNewSubPath (4.0f, 10.0f);
        icon.lineTo (4.0f, 4.0f);
        icon.lineTo (10.0f, 4.0f);
        icon.startNewSubPath (4.0f, 4.0f);
        icon.lineTo (10.0f, 10.0f);
        icon.startNewSubPath (20.0f, 14.0f);
        icon.lineTo (20.0f, 20.0f);
        icon.lineTo (14.0f, 20.0f);
        icon.startNewSubPath (20.0f, 20.0f);
        icon.lineTo (14.0f, 14.0f);
    }

    Surface::ResizeButton::~ResizeButton()
    {
        stopTimer();
    }

    void Surface::ResizeButton::mouseEnter (const juce::MouseEvent& e)
    {
        juce::Button::mouseEnter (e);
        updateHoverTarget();
    }

    void Surface::ResizeButton::mouseExit (const juce::MouseEvent& e)
    {
        juce::Button::mouseExit (e);
        updateHoverTarget();
    }

    void Surface::ResizeButton::mouseDown (const juce::MouseEvent& e)
    {
        // Marks that this button saw the press itself. Drags and releases that arrive without it
        // are kept from the base class and cannot turn into a click.
        pressStartedHere = true;
        juce::Button::mouseDown (e);
    }

    void Surface::ResizeButton::mouseDrag (const juce::MouseEvent& e)
    {
        if (pressStartedHere)
            juce::Button::mouseDrag (e);
    }

    void Surface::ResizeButton::mouseUp (const juce::MouseEvent& e)
    {
        if (pressStartedHere)
        {
            // Cleared before the base call, because that call can run onClick and so open or close
            // the menu.
            pressStartedHere = false;
            juce::Button::mouseUp (e);
        }
        else
        {
            // The press went elsewhere (it closed the modal menu): never click on its release.
            setState (isMouseOver (true) ? buttonOver : buttonNormal);
        }

        updateHoverTarget();
    }

    // Linear fade, clamped at both ends: from 0 to 1 with half of fadeMs gone gives 0.5. Any time
    // after the end gives hoverTo.
    float Surface::ResizeButton::currentFadeValue() const
    {
        const auto t = juce::jlimit (0.0, 1.0, (nowMsHiRes() - fadeStartMs) / fadeMs);
        return hoverFrom + (hoverTo - hoverFrom) * (float) t;
    }

    // Restarts the fade only when its target changes, which is why paintButton() may call it at
    // every repaint. A running fade is first brought up to date, so a reversal at 0.6 goes from
    // 0.6 back to 0 without a jump.
    void Surface::ResizeButton::updateHoverTarget()
    {
        if (isTimerRunning())
            hoverAmount = currentFadeValue();

        // An open menu keeps the button lit even when the mouse has moved away to the rows.
        const float target = (menuOpen || isMouseOver (true) || isDown()) ? 1.0f : 0.0f;

        if (target > hoverTo || target < hoverTo)
        {
            hoverFrom = hoverAmount;
            hoverTo = target;
            fadeStartMs = nowMsHiRes();
            startTimer (fadeFrameMs);
        }
    }

    void Surface::ResizeButton::timerCallback()
    {
        hoverAmount = currentFadeValue();
        repaint();

        if (nowMsHiRes() - fadeStartMs >= fadeMs)
            stopTimer();
    }

    void Surface::ResizeButton::paintButton (juce::Graphics& g, bool, bool)
    {
        // mouseDown() does not touch the fade. The repaint that follows a change of button state
        // gets here, and this call picks up the pressed state.
        updateHoverTarget();

        auto path = icon;
        // Half the stroke lies outside the path, so the bounds grow by 0.875 on each side, from 16
        // to 17.75 units. Without this the outer edge of the line would pass the area it is fitted
        // to.
        const auto iconBounds = path.getBounds().expanded (iconStroke * 0.5f);

        if (iconBounds.getWidth() > 0.0f && iconBounds.getHeight() > 0.0f)
        {
            const auto area = getLocalBounds().toFloat().reduced (6.0f);
            path.applyTransform (juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                     .getTransformToFit (iconBounds, area));
        }

        g.setColour (juce::Colours::white.withAlpha (0.72f + 0.28f * hoverAmount));
        g.strokePath (path, juce::PathStrokeType (iconStroke, juce::PathStrokeType::mitered,
                                                  juce::PathStrokeType::butt));
    }

    //==============================================================================
    Surface::Row::Row (int stepPercent, const juce::Font& rowFont)
        : juce::Button (juce::String (stepPercent) + "%")
        , step (stepPercent)
        , font (rowFont)
    {
        // The caption is more than display text: showMenu() compares it with the steps that fit to
        // decide whether an existing menu can be used again.
        setButtonText (juce::String (stepPercent) + "%");
        setWantsKeyboardFocus (false);
        setMouseClickGrabsKeyboardFocus (false);
    }

    Surface::Row::~Row()
    {
        stopTimer();
    }

    // Starts from the present amount, so a mouse that leaves in the middle of the fade-in turns
    // the fade round where it is.
    void Surface::Row::fadeTo (float target)
    {
        hoverFrom = hoverAmount;
        hoverTo = target;
        hoverStartMs = nowMs();
        startTimer (fadeFrameMs);
    }

    void Surface::Row::mouseEnter (const juce::MouseEvent& e)
    {
        juce::Button::mouseEnter (e);
        fadeTo (1.0f);
    }

    void Surface::Row::mouseExit (const juce::MouseEvent& e)
    {
        juce::Button::mouseExit (e);
        fadeTo (0.0f);
    }

    void Surface::Row::timerCallback()
    {
        // The difference is taken as an unsigned 32-bit number, which stays right across a counter
        // wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
        const auto p = juce::jmin (1.0f, (float) (juce::uint32) (nowMs() - hoverStartMs) / (float) fadeMs);
        hoverAmount = hoverFrom + (hoverTo - hoverFrom) * p;
        repaint();

        if (p >= 1.0f)
            stopTimer();
    }

    void Surface::Row::paintButton (juce::Graphics& g, bool, bool)
    {
        const auto bounds = getLocalBounds().toFloat();

        if (hoverAmount > 0.0f)
        {
            juce::Path fill;
            // Only the outer corners of the list are rounded: the top pair on the first row, the
            // bottom pair on the last. A single row is both, and gets all four.
            fill.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), 12.0f,
                                      12.0f, isFirst, isFirst, isLast, isLast);
            g.setColour (rowHover.withAlpha (juce::jlimit (0.0f, 1.0f, hoverAmount)));
            g.fillPath (fill);
        }

        if (isCurrent)
        {
            g.setColour (currentMark);
            g.fillRoundedRectangle (10.0f, bounds.getCentreY() - 8.0f, 2.0f, 16.0f, 1.0f);
        }

        g.setFont (font);
        g.setColour (isCurrent ? currentText : otherText);
        g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, false);
    }

    //==============================================================================
    Surface::Menu::~Menu()
    {
        // The rows are child components of the menu as well as owned by it, so they are deleted
        // while the menu itself is still whole.
        rows.clear();
    }

    void Surface::Menu::paint (juce::Graphics& g)
    {
        g.setColour (menuBackground);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);
    }

    //==============================================================================
    Surface::MenuBox::MenuBox (Menu& m, juce::Rectangle<int> area, juce::Component* parent, Surface& s)
        : juce::CallOutBox (m, area, parent)
        , owner (s)
    {
        // Needed for the box to receive key presses, which keyPressed() handles while the menu is
        // up.
        setWantsKeyboardFocus (true);
    }

    Surface::MenuBox::~MenuBox() = default;

    // Escape takes the same path as a click outside the box, through Surface::closeMenu(), so the
    // menu fades out instead of vanishing.
    bool Surface::MenuBox::keyPressed (const juce::KeyPress& key)
    {
        if (key.getKeyCode() == juce::KeyPress::escapeKey)
            owner.closeMenu();

        // The menu is modal: no key reaches the editor behind it.
        return true;
    }

    void Surface::MenuBox::inputAttemptWhenModal()
    {
        owner.closeMenu();
    }

    //==============================================================================
    Surface::MenuLook::~MenuLook() = default;

    // Left empty because Menu::paint() draws the rounded background itself. The callout's own
    // frame and arrow would show around it.
    void Surface::MenuLook::drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&,
                                                      juce::Image&)
    {
    }

    int Surface::MenuLook::getCallOutBoxBorderSize (const juce::CallOutBox&)
    {
        // With no border the box is exactly as large as the menu, which placeMenuBox() relies on
        // when it uses menuWidth as the box's width.
        return 0;
    }

    //==============================================================================
    Surface::Surface (std::unique_ptr<juce::Component> contentToShow, const juce::String& name,
                      const juce::Font& font, std::function<void (int, int)> resizeCallback)
        : content (std::move (contentToShow))
        , settingsName ("Rescale-" + name)
        , menuFont (font)
        , onResize (std::move (resizeCallback))
    {
        jassert (content != nullptr);

        addAndMakeVisible (*content);
        content->setBounds (0, 0, content->getWidth(), content->getHeight());
        // The content keeps this size at every scale, since scaling is done by a transform in
        // resized(). It is remembered so that componentMovedOrResized() can tell a real change of
        // size from other notifications.
        nativeSize = { content->getWidth(), content->getHeight() };
        content->addComponentListener (this);

        addAndMakeVisible (resizeButton);
        resizeButton.onClick = [this] { toggleMenu(); };

        if (auto settings = readSettings (getSettingsFile()))
        {
            // A missing value, one that holds a child element, or a number that is not a step
            // counts as 100. Nothing is resized here: the owner asks for the saved step through
            // requestScale().
            auto* value = findValue (*settings, "percent");
            const auto stored = value != nullptr && value->getFirstChildElement() == nullptr
                                    ? value->getStringAttribute ("val").getIntValue()
                                    : 100;
            savedPercent = isStep (stored) ? stored : 100;
        }

        startTimer (pollMs);
    }

    Surface::~Surface()
    {
        stopTimer();
        // Done while the content and the menu's look still exist, because the box is a child of
        // the one and draws with the other.
        dismissMenu();

        if (content != nullptr)
            content->removeComponentListener (this);
    }

    juce::File Surface::getSettingsFile() const
    {
        // JUCE's own default file ignores the library subfolder on Linux; the folder helper
        // names the same place on every platform.
        return vyrDSP::paths::settingsFolder().getChildFile (settingsName + ".settings");
    }

    //==============================================================================
    void Surface::requestScale (int percent, bool fromUser)
    {
        int chosen = 100;

        if (isStep (percent))
        {
            // Takes the largest of these sizes that is not above the request and fits the screen,
            // with 75 as the floor even if that does not fit. A request for 200 where only 150
            // fits becomes 150.
            chosen = 75;

            for (auto s : { 100, 150, 200 })
                if (s <= percent && fitsOnScreen (s))
                    chosen = s;
        }
        else
        {
            chosen = fitsOnScreen (100) ? 100 : 75;
        }

        // From here until timerCallback() accepts or drops it, this request is open and
        // toggleMenu() will not open the menu. The timestamp starts the timeout.
        pendingPercent = chosen;
        pendingFromUser = fromUser;
        hostMatchSeen = false;
        requestTimeMs = nowMs();

        // Whole-number arithmetic rounds down: 150 percent of 801 is 1201. detectHostScale() uses
        // the same formula, and the two must stay alike because it compares the parent's size
        // exactly.
        if (onResize)
            onResize (chosen * content->getWidth() / 100, chosen * content->getHeight() / 100);

        keepStandaloneWindowOnScreen();
    }

    void Surface::keepStandaloneWindowOnScreen()
    {
        // A plug-in host places its own windows; only the Standalone's window is ours to move.
        auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (getParentComponent());

        if (editor == nullptr || editor->processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone
            || ! isShowing())
            return;

        auto* top = getTopLevelComponent();

        if (top == nullptr || top->getPeer() == nullptr || ! isDesktopWindow (top))
            return;

        const auto* display = displayUnder (getScreenBounds());

        if (display == nullptr)
            return;

        // Grown in place, the window may hang over the edge of its display: move it the least
        // distance that shows all of it. A window larger than the display is left where it is.
        const auto bounds = top->getScreenBounds();
        const auto user = display->userArea;

        if (bounds.getWidth() > user.getWidth() || bounds.getHeight() > user.getHeight())
            return;

        // For example, a 400-pixel-wide window at x 1700 on a user area that ends at 1920 moves to
        // x 1520.
        const auto onScreen = bounds.constrainedWithin (user);

        if (onScreen != bounds)
            top->setTopLeftPosition (onScreen.getPosition());
    }

    // Tells whether the content at this percentage fits the display it is on. When there is
    // nothing to measure (not showing, no desktop window, no display) the answer is yes, so no
    // step is ruled out for lack of information.
    bool Surface::fitsOnScreen (int percent)
    {
        if (! isShowing())
            return true;

        auto* top = getTopLevelComponent();

        if (top == nullptr || top->getPeer() == nullptr || ! isDesktopWindow (top))
            return true;

        const auto screenBounds = getScreenBounds();

        if (screenBounds.getWidth() < 1 || screenBounds.getHeight() < 1)
            return true;

        const auto* best = displayUnder (screenBounds);

        if (best == nullptr)
            return true;

        // Screen units per local unit, for the case where something above this component is
        // scaled. It turns the content's size into the units of the display area.
        const double f = getWidth() < 1 ? 1.0 : (double) screenBounds.getWidth() / (double) getWidth();
        const auto user = best->userArea;

        // 32 pixels of width and 72 of height are held back, and both sides are kept multiplied by
        // 100 to avoid a division. On a 1920 by 1080 area, content of 1000 by 600 has 1888 by 1008
        // available: 150 percent fits, while 200 needs a width of 2000 and does not.
        const double availableW = juce::jmax (0, user.getWidth() - 32) * 100.0;
        const double availableH = juce::jmax (0, user.getHeight() - 72) * 100.0;

        return availableW >= (double) percent * content->getWidth() * f
               && availableH >= (double) percent * content->getHeight() * f;
    }

    juce::Rectangle<int> Surface::hostAreaForEditor (juce::Component& editor, juce::Component& host) const
    {
        auto area = host.getLocalBounds();

        // JUCE's standalone window puts its notification bar above the editor; the host size
        // to compare with is the area it leaves the editor, from the editor's corner down.
        if (auto* ape = dynamic_cast<juce::AudioProcessorEditor*> (&editor))
        {
            if (ape->processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
            {
                const auto corner = host.getLocalPoint (&editor, juce::Point<int>());
                // A bar of 30 pixels in a 900-pixel-high host puts the editor's corner at y 30 and
                // leaves 870. The clamping keeps the area from turning inside out if the corner
                // lies outside the host.
                area = area.withLeft (juce::jlimit (area.getX(), area.getRight(), corner.x))
                           .withTop (juce::jlimit (area.getY(), area.getBottom(), corner.y));
            }
        }

        // Given in the editor's own coordinates, so a scale between host and editor does not spoil
        // the comparison with the step sizes.
        return editor.getLocalArea (&host, area);
    }

    // Returns the step that parent and host currently show, or 0 when they match none or the
    // component is not yet in a window. Callers must treat 0 as unknown, not as a size.
    int Surface::detectHostScale()
    {
        auto* parent = getParentComponent();

        if (parent == nullptr || parent->getParentComponent() == nullptr || getPeer() == nullptr)
            return 0;

        auto* host = parent->getParentComponent();
        juce::Rectangle<int> hostSize;

        if (dynamic_cast<juce::AudioProcessorEditor*> (parent) != nullptr)
            hostSize = hostAreaForEditor (*parent, *host);
        else
            hostSize = parent->getLocalBounds();

        const int cw = content->getWidth(), ch = content->getHeight();

        for (auto s : steps)
        {
            const int ew = cw * s / 100, eh = ch * s / 100;

            // The host may be off by one pixel for rounding, but the parent must match exactly.
            // For 1000 by 600 content at 150 percent, a host 1501 wide passes and a parent 1501
            // wide does not.
            if (std::abs (hostSize.getWidth() - ew) <= 1 && std::abs (hostSize.getHeight() - eh) <= 1
                && parent->getWidth() == ew && parent->getHeight() == eh)
                return s;
        }

        return 0;
    }

    //==============================================================================
    void Surface::resized()
    {
        const int cw = content->getWidth(), ch = content->getHeight();

        // Content without a size would make the divisions below divide by zero.
        if (cw < 1 || ch < 1)
            return;

        // The smaller ratio keeps the proportions and shows the whole content. In a frame of
        // another shape, the spare space is left at the right or the bottom.
        const float s = juce::jmin ((float) getWidth() / (float) cw, (float) getHeight() / (float) ch);
        const auto transform = juce::AffineTransform::scale (s);

        content->setTransform (transform);
        // The button shares the content's transform, so its bounds are given in unscaled content
        // coordinates and it stays in the same corner of the picture at each step.
        resizeButton.setTransform (transform);
        resizeButton.setBounds (cw - 36, ch - 34, 28, 28);
    }

    void Surface::timerCallback()
    {
        // Must come before the visibility check, because a menu whose surface was hidden is taken
        // down in this call.
        menuTimerStep();

        if (! isShowing() || getPeer() == nullptr)
            return;

        int h = detectHostScale();

        if (pendingPercent != 0 && h == pendingPercent)
        {
            // The first match is only noted. The request is accepted at the next matching check,
            // and a mismatch in between starts the count again, so a size the host merely passes
            // through is not taken.
            if (! hostMatchSeen)
            {
                hostMatchSeen = true;
                return;
            }

            currentPercent = savedPercent = h;
            pendingPercent = 0;

            // Steps requested at start-up or by the screen guard also become current, but do not
            // overwrite the user's choice in the file.
            if (pendingFromUser)
            {
                // The file keeps JUCE's properties form and any other value it holds (a
                // refused file holds none), written through the plug-in's one checked
                // writer: a short write keeps the old file.
                const auto file = getSettingsFile();
                auto settings = readSettings (file);

                if (settings == nullptr)
                    settings = std::make_unique<juce::XmlElement> ("PROPERTIES");

                auto* value = findValue (*settings, "percent");

                if (value == nullptr)
                {
                    value = settings->createNewChildElement ("VALUE");
                    value->setAttribute ("name", "percent");
                }

                // A value with a child element is read as 100 by the constructor, so a leftover
                // child would hide the number stored here.
                value->deleteAllChildElements();
                value->setAttribute ("val", h);

                juce::MemoryOutputStream text;
                settings->writeTo (text);
                writeFileAtomically (file, text.getData(), text.getDataSize());
            }

            pendingFromUser = false;
        }
        else if (pendingPercent != 0)
        {
            hostMatchSeen = false;

            if ((juce::uint32) (nowMs() - requestTimeMs) < hostTimeoutMs)
                return;

            // The host did not take the size: drop the request and assert what it shows.
            pendingPercent = 0;
            pendingFromUser = false;

            // If the sizes match no step, the last accepted one is asked for again. This call sets
            // no pending request, so a host that refuses once more is not asked over and over.
            if (h != 0)
                currentPercent = h;
            else
                h = currentPercent;

            if (h != 0 && onResize)
                onResize (h * content->getWidth() / 100, h * content->getHeight() / 100);
        }
        else if (h != 0)
        {
            // With no request open, a step the host arrived at by itself becomes the current one.
            // savedPercent and the file stay as they are.
            currentPercent = h;
        }

        // Screen guard: a step that no longer fits (window moved to a smaller display) shrinks once.
        const int c = currentPercent;

        // The flag allows one shrink per episode. Without it, a host that refuses the smaller size
        // would be asked again after each timeout. 75 is left out because requestScale() has
        // nothing smaller to offer.
        if (c > 75 && ! fitsOnScreen (c) && ! shrinkRequested)
        {
            shrinkRequested = true;
            closeMenu();
            requestScale (c, false);
            return;
        }

        // Once the current step fits again, the guard is armed for the next move to a small
        // display.
        if (c != 0 && fitsOnScreen (c))
            shrinkRequested = false;
    }

    void Surface::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
    {
        // The listener is attached to both the content and the menu box. If the callout's own
        // positioning moves the box, it is put straight back.
        if (menuBoxRef != nullptr && &component == menuBoxRef.getComponent())
        {
            placeMenuBox();
            return;
        }

        if (&component != content.get() || ! wasResized)
            return;

        const juce::Point<int> size { content->getWidth(), content->getHeight() };

        if (size == nativeSize)
            return;

        nativeSize = size;
        dismissMenu();
        // dismissMenu() does not change the timer's interval, so a fade cut short here would leave
        // it running at the frame rate.
        startTimer (pollMs);

        // An open request wins over the step on show, and that over the saved one. Passing
        // pendingFromUser on keeps a user's choice due for saving.
        const int step = pendingPercent != 0 ? pendingPercent : (currentPercent != 0 ? currentPercent : savedPercent);
        requestScale (step, pendingFromUser);
        // Called directly because the outer size may come out the same as before, in which case no
        // layout would follow and the transform would still fit the old content.
        resized();
    }

    //==============================================================================
    void Surface::toggleMenu()
    {
        if (menuState == menuOpening || menuState == menuOpen)
        {
            closeMenu();
            return;
        }

        // The menu stays shut until the open request is settled, so two choices cannot overlap.
        if (pendingPercent != 0)
            return;

        // Another modal component blocks the menu. The surface's own box is let through, as it may
        // still be modal while it fades out.
        if (auto* modal = juce::Component::getCurrentlyModalComponent();
            modal != nullptr && modal != menuBoxRef.getComponent())
            return;

        showMenu();
    }

    void Surface::showMenu()
    {
        std::vector<int> fitting;

        for (auto s : steps)
            if (fitsOnScreen (s))
                fitting.push_back (s);

        // Keeps the menu from being empty on a very small display. The row is shown, but disabled
        // further down because it does not fit.
        if (fitting.empty())
            fitting.push_back (75);

        // A box still exists here when it was in the middle of fading out. If its rows show the
        // same steps it is turned round and faded in again, otherwise it is replaced.
        bool reuse = menuBoxRef != nullptr && menu != nullptr && menu->rows.size() == fitting.size();

        for (size_t i = 0; reuse && i < fitting.size(); ++i)
            reuse = menu->rows[i]->getButtonText() == juce::String (fitting[i]) + "%";

        if (! reuse)
        {
            dismissMenu();

            menu = std::make_unique<Menu>();
            const int n = (int) fitting.size();
            menu->setSize (menuWidth, n * rowHeight + 2 * menuPadding);

            for (int i = 0; i < n; ++i)
            {
                const int step = fitting[(size_t) i];
                auto row = std::make_unique<Row> (step, menuFont);
                row->isCurrent = step == currentPercent;
                row->isFirst = i == 0;
                row->isLast = i == n - 1;
                row->setEnabled (fitsOnScreen (step));
                // The row keeps a weak reference and looks the surface up at the click, so a
                // callback that outlives the surface does nothing.
                row->onClick = [weak = juce::WeakReference<Surface> (this), step]
                {
                    if (auto* surface = weak.get())
                        surface->onRowClicked (step);
                };
                row->setBounds (0, menuPadding + rowHeight * i, menuWidth, rowHeight);
                menu->addAndMakeVisible (*row);
                menu->rows.push_back (std::move (row));
            }

            // The box becomes a child of the content, so it is scaled with it and its bounds are
            // in content coordinates.
            menuBox = std::make_unique<MenuBox> (*menu, resizeButton.getBounds(), content.get(), *this);
            menuBoxRef = menuBox.get();
            menuBox->setLookAndFeel (&menuLook);
            menuBox->setArrowSize (0.0f);
            menuBox->addComponentListener (this);
            menuBox->updatePosition (resizeButton.getBounds(), content->getLocalBounds());
            placeMenuBox();
            menuBox->setAlpha (0.0f);
        }

        for (auto& row : menu->rows)
        {
            row->isCurrent = row->step == currentPercent;
            row->repaint();
            row->setEnabled (fitsOnScreen (row->step));
        }

        auto* box = menuBoxRef.getComponent();
        // Undoes what closeMenu() switched off, which matters when a fading box is used again.
        box->setInterceptsMouseClicks (true, true);
        box->setVisible (true);

        if (! box->isCurrentlyModal (false))
            box->enterModalState (true);

        // Also tells the delayed call queued by closeMenu() to leave the box modal, since that
        // call acts only while the state is still closing.
        menuState = menuOpening;
        resizeButton.menuOpen = true;
        resizeButton.updateHoverTarget();
        resizeButton.repaint();

        // A new box starts at 0. A reused one goes on from the alpha its fade-out had reached.
        fadeFrom = box->getAlpha();
        fadeTo = 1.0f;
        fadeStartMs = nowMsHiRes();
        startTimer (fadeFrameMs);
    }

    // Starts the fade-out and returns. The box lives on until menuTimerStep() finishes the fade,
    // and calls in any state but opening or open do nothing.
    void Surface::closeMenu()
    {
        auto* box = menuBoxRef.getComponent();

        if (box == nullptr || (menuState != menuOpening && menuState != menuOpen))
            return;

        menuState = menuClosing;
        box->setInterceptsMouseClicks (false, false);
        resizeButton.menuOpen = false;
        resizeButton.updateHoverTarget();
        resizeButton.repaint();

        fadeFrom = box->getAlpha();
        fadeTo = 0.0f;
        fadeStartMs = nowMsHiRes();
        startTimer (fadeFrameMs);

        // The modal state ends in a later message, so the click or key press that closed the menu
        // is over before the editor behind takes input again. By then the menu may have been
        // reopened or removed, hence the checks.
        juce::MessageManager::callAsync ([weak = juce::WeakReference<Surface> (this)]
        {
            if (auto* surface = weak.get())
                if (surface->menuState == menuClosing)
                    if (auto* b = surface->menuBoxRef.getComponent())
                        b->exitModalState (0);
        });
    }

    // Removes the menu at once, without a fade, and may be called when there is none. The timer's
    // interval is left alone, so callers that end a fade this way set it back to pollMs
    // themselves.
    void Surface::dismissMenu()
    {
        if (auto* box = menuBoxRef.getComponent())
        {
            box->removeComponentListener (this);
            box->setLookAndFeel (nullptr);
            box->exitModalState (0);
            box->setVisible (false);
        }

        // The box goes before the menu, because it was built around a reference to it.
        menuBox.reset();
        menuBoxRef = nullptr;
        menu.reset();

        menuState = menuClosed;
        resizeButton.menuOpen = false;
        resizeButton.updateHoverTarget();
        resizeButton.repaint();
    }

    void Surface::placeMenuBox()
    {
        auto* box = menuBoxRef.getComponent();

        if (box == nullptr)
            return;

        const auto button = resizeButton.getBounds();
        const int h = box->getHeight();
        // Leaves 4 pixels between menu and button, and 8 below the menu. With 1000 by 600 content
        // the button is at x 964, so a 136-pixel-high menu covers x 880 to 960 and y 456 to 592.
        const juce::Rectangle<int> target { button.getX() - 84, content->getHeight() - h - 8, menuWidth, h };

        // The comparison ends the loop that setBounds() would otherwise start, since each move
        // comes back here through componentMovedOrResized().
        if (box->getBounds() != target)
            box->setBounds (target);
    }

    // Moves the fade on by one frame and changes the state at its end: a closing menu is removed,
    // an opening one becomes open. Both then return the timer to the poll rate.
    void Surface::menuTimerStep()
    {
        auto* box = menuBoxRef.getComponent();

        if (box == nullptr)
            return;

        if (! isShowing())
        {
            dismissMenu();
            startTimer (pollMs);
            return;
        }

        if (menuState == menuOpening || menuState == menuClosing)
        {
            const auto t = (float) juce::jlimit (0.0, 1.0, (nowMsHiRes() - fadeStartMs) / fadeMs);
            // The alpha is compared in steps of 1/255, so frames that change nothing visible skip
            // the repaint. Half-way from 0 to 1 gives 128.
            const auto alphaByte = juce::roundToInt ((fadeFrom + (fadeTo - fadeFrom) * t) * 255.0f);

            if (juce::roundToInt (box->getAlpha() * 255.0f) != alphaByte)
                box->setAlpha ((float) alphaByte / 255.0f);

            if (t >= 1.0f)
            {
                if (menuState == menuClosing)
                    dismissMenu();
                else
                    menuState = menuOpen;

                startTimer (pollMs);
            }

            return;
        }

        // Something other than closeMenu() ended the modal state, so the menu is faded out rather
        // than left on show without it.
        if (menuState == menuOpen && ! box->isCurrentlyModal (false))
            closeMenu();
    }

    void Surface::onRowClicked (int step)
    {
        // A row of a menu that is already closing must not act: only an opening or open
        // menu takes a choice.
        if (menuState != menuOpening && menuState != menuOpen)
            return;

        juce::WeakReference<Surface> weak (this);
        closeMenu();

        // The fit is tested again because the window may have moved to another display since the
        // menu was built. The weak reference covers the surface going away during closeMenu().
        if (weak != nullptr && fitsOnScreen (step))
            requestScale (step, true);
    }

    //==============================================================================
    Editor::Editor (juce::AudioProcessor& p, std::unique_ptr<juce::AudioProcessorEditor> wrapped,
                    const juce::String& name, const juce::Font& menuFont)
        : juce::AudioProcessorEditor (p)
        , surface (std::move (wrapped), name, menuFont, [this] (int w, int h) { setSize (w, h); })
    {
        addAndMakeVisible (surface);
        // The surface is not on screen yet, so fitsOnScreen() rules nothing out and the saved step
        // is not cut down. Once the window shows, the guard in Surface::timerCallback() shrinks a
        // step that is too large.
        surface.requestScale (surface.getSavedPercent(), false);
        startTimer (Surface::pollMs);
    }

    Editor::~Editor()
    {
        lockForTeardown();
        stopTimer();
    }

    juce::AudioProcessorEditor* Editor::getWrappedEditor() const noexcept
    {
        // Null when the content is not a plug-in editor, so the forwarding methods below test it
        // and fall back to a default answer.
        return dynamic_cast<juce::AudioProcessorEditor*> (surface.getContent());
    }

    void Editor::resized()
    {
        surface.setBounds (getLocalBounds());
    }

    void Editor::setControlHighlight (juce::AudioProcessorEditor::ParameterControlHighlightInfo info)
    {
        if (auto* e = getWrappedEditor())
            e->setControlHighlight (info);
    }

    int Editor::getControlParameterIndex (juce::Component& component)
    {
        if (auto* e = getWrappedEditor())
            return e->getControlParameterIndex (component);

        return -1;
    }

    bool Editor::supportsHostMIDIControllerPresence (bool available)
    {
        if (auto* e = getWrappedEditor())
            return e->supportsHostMIDIControllerPresence (available);

        return true;
    }

    void Editor::timerCallback()
    {
        // The host sets its context on this outer editor, possibly well after construction.
        // Passing it on at each poll lets the wrapped editor catch up within one interval.
        if (auto* e = getWrappedEditor())
            e->setHostContext (getHostContext());
    }
} // namespace vyrRescale
