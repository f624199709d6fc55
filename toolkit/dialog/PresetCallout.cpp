/*
 * Shows a preset menu as a list with foldable groups, hover highlighting and save and delete
 * actions. allRows holds the full menu and applyHeightToMatchRows derives visibleRows from it, so
 * that method has to run after a change to the rows or to a group's state. It also fits the
 * content and a surrounding CallOutBox to the new height and sets the scroll position.
 * HoverListBox follows the mouse over its row components and records the hovered row, which
 * painting reads. A header click refolds the menu, while a preset or action click runs a callback
 * and then asks for dismissal; both may delete the content.
 */
#include "toolkit/dialog/PresetCallout.h"

#include "state/PresetManager.h"
#include "toolkit/widgets/CardPainter.h"

namespace VyrDialog
{
    HoverListBox::HoverListBox (const juce::String& name, juce::ListBoxModel* listModel)
        : juce::ListBox (name, listModel)
    {
    }

    HoverListBox::~HoverListBox()
    {
        // The listener was registered on the viewport's content, not on this component, so it has
        // to be withdrawn there before this object goes.
        if (auto* target = rowListenerTarget.get())
            target->removeMouseListener (this);
    }

    void HoverListBox::updateHoveredRow (const juce::MouseEvent& e)
    {
        // Events may come from a row component with its own origin, so the position is converted
        // before the row lookup. A point outside the rows gives -1.
        const auto pos = e.getEventRelativeTo (this).getPosition();
        const auto row = getRowContainingPosition (pos.x, pos.y);

        // Moves within one row cause no repaint; going from row 3 to row 4 repaints those two and
        // nothing else.
        if (row == hoveredRow)
            return;

        const auto old = hoveredRow;
        hoveredRow = row;
        repaintRow (old);
        repaintRow (row);
    }

    void HoverListBox::repaintRow (int row)
    {
        if (row < 0)
            return;

        // A row scrolled partly or wholly out of view is clipped to the list, and an empty
        // remainder is skipped.
        const auto area = getRowPosition (row, true).getIntersection (getLocalBounds());

        if (! area.isEmpty())
            repaint (area);
    }

    void HoverListBox::mouseMove (const juce::MouseEvent& e)
    {
        updateHoveredRow (e);
    }

    void HoverListBox::mouseDrag (const juce::MouseEvent& e)
    {
        // Keeps the highlight under the pointer while a button is held, when JUCE sends drags
        // instead of moves.
        updateHoveredRow (e);
    }

    void HoverListBox::mouseExit (const juce::MouseEvent&)
    {
        // Also arrives when the pointer passes from one row component to the next; the following
        // move then sets the new row.
        if (hoveredRow == -1)
            return;

        const auto old = hoveredRow;
        hoveredRow = -1;
        repaintRow (old);
    }

    void HoverListBox::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
    {
        // The viewport already scrolls for trackpad events over the rows.
        if (wheel.isSmooth)
            if (auto* viewed = getViewport() != nullptr ? getViewport()->getViewedComponent() : nullptr)
                if (e.eventComponent == viewed || viewed->isParentOf (e.eventComponent))
                    return;

        // Reached for stepped wheels, and for smooth scrolling that starts outside the row area.
        juce::ListBox::mouseWheelMove (e, wheel);
    }

    void HoverListBox::resized()
    {
        // The base class lays out its viewport first. Attaching from here is cheap, because a call
        // that finds the same target registers nothing new.
        juce::ListBox::resized();
        attachRowMouseListener();
    }

    void HoverListBox::attachRowMouseListener()
    {
        auto* rowsViewport = getViewport();
        auto* viewed = rowsViewport != nullptr ? rowsViewport->getViewedComponent() : nullptr;

        if (viewed == nullptr)
            return;

        auto* previous = rowListenerTarget.get();

        if (previous != nullptr && previous != viewed)
            previous->removeMouseListener (this);

        // Passing true also delivers events from nested children, which is how moves over the row
        // components reach this list.
        if (previous != viewed)
            viewed->addMouseListener (this, true);

        rowListenerTarget = viewed;
    }

    //==============================================================================
    PresetCalloutContent::PresetCalloutContent()
    {
        list.setModel (this);
    }

    PresetCalloutContent::~PresetCalloutContent()
    {
        // The list is a member and outlives this destructor's body, so it must let go of the model
        // before the model is gone.
        list.setModel (nullptr);
    }

    std::map<juce::String, bool>& PresetCalloutContent::groupStates()
    {
        // With expandedGroups set, folding is written to that external map and can outlast this
        // content; otherwise the state ends with the content.
        return expandedGroups != nullptr ? *expandedGroups : ownExpandedGroups;
    }

    const std::map<juce::String, bool>& PresetCalloutContent::groupStates() const
    {
        return expandedGroups != nullptr ? *expandedGroups : ownExpandedGroups;
    }

    bool PresetCalloutContent::isGroupExpanded (const PresetCalloutRow& row) const
    {
        const auto& states = groupStates();
        const auto it = states.find (row.groupName());
        // A group without an entry counts as expanded. Using find keeps the lookup from inserting
        // one.
        return it == states.end() || it->second;
    }

    int PresetCalloutContent::firstCurrentPresetRow() const
    {
        // Searches the visible rows, so a current preset inside a folded group gives -1 just as
        // having no current preset does.
        for (size_t i = 0; i < visibleRows.size(); ++i)
            if (visibleRows[i].kind == PresetCalloutRow::preset && visibleRows[i].isCurrent)
                return (int) i;

        return -1;
    }

    void PresetCalloutContent::setViewY (int y)
    {
        if (auto* viewport = list.getViewport())
            viewport->setViewPosition (viewport->getViewPositionX(), y);
    }

    int PresetCalloutContent::getNumRows()
    {
        return (int) visibleRows.size();
    }

    void PresetCalloutContent::applyHeightToMatchRows()
    {
        auto* viewport = list.getViewport();
        // Read before updateContent and the resizing below, which can move the view.
        const auto remembered = viewport != nullptr ? viewport->getViewPosition() : juce::Point<int>();
        // Takes the request and clears it in one step, so a later rebuild for another reason does
        // not jump to the group again.
        const auto scrollToGroup = std::exchange (scrollToToggledGroup, false);

        visibleRows.clear();
        // Presets ahead of the first header are shown. Other row kinds leave the flag alone: a
        // folded header, two presets, a separator and a save row come out as header, separator and
        // save row.
        bool show = true;

        for (const auto& row : allRows)
        {
            if (row.kind == PresetCalloutRow::header)
            {
                visibleRows.push_back (row);
                show = isGroupExpanded (row);
            }
            else if (row.kind == PresetCalloutRow::preset)
            {
                if (show)
                    visibleRows.push_back (row);
            }
            else
            {
                visibleRows.push_back (row);
            }
        }

        list.updateContent();

        const auto rowHeight = list.getRowHeight();
        // The 8 pixels are the margins of 4 above and below the list in resized(). Five visible
        // rows of 30 pixels make 158, as long as maxShownRows is at least 5; beyond that limit the
        // list scrolls.
        const auto newHeight = juce::jmin (maxShownRows * rowHeight, (int) visibleRows.size() * rowHeight) + 8;

        if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        {
            // Taken before the sizes change, because the box may have moved by the time it is put
            // back.
            const auto place = hasAnchorPoint ? anchorPoint : box->getPosition();

            if (newHeight != getHeight())
            {
                setBounds (getX(), getY(), getWidth(), newHeight);
                box->setBounds (box->getX(), box->getY(), getWidth(), newHeight);
            }

            // The box re-places itself around its target when its content changes size.
            box->setTopLeftPosition (place);

            // Repeats the placement from a later timer callback, in case the box is moved again
            // after this method returns. The SafePointer turns that into nothing if the box has
            // closed meanwhile.
            juce::Component::SafePointer<juce::CallOutBox> boxRef (box);
            juce::Timer::callAfterDelay (1, [boxRef, place]
            {
                if (auto* b = boxRef.getComponent())
                    b->setTopLeftPosition (place);
            });
        }
        else if (newHeight != getHeight())
        {
            setSize (getWidth(), newHeight);
        }

        if (scrollToGroup)
        {
            int headerIndex = -1;

            for (size_t i = 0; i < visibleRows.size(); ++i)
            {
                if (visibleRows[i].kind == PresetCalloutRow::header && visibleRows[i].groupName() == lastToggledGroup)
                {
                    headerIndex = (int) i;
                    break;
                }
            }

            // Brings the toggled header to the top: row 6 with 30-pixel rows gives y = 180, which
            // the viewport reduces if too little content follows. Without a matching header the
            // old position stays.
            if (viewport != nullptr)
                viewport->setViewPosition (remembered.x, headerIndex >= 0 ? rowHeight * headerIndex : remembered.y);
        }
        else if (viewport != nullptr)
        {
            // Provisional, since a visible current preset moves the view again below.
            viewport->setViewPosition (remembered);
        }

        const auto current = firstCurrentPresetRow();

        if (current >= 0)
        {
            // The first true stops selectRow from scrolling by itself, so the position chosen here
            // stands.
            list.selectRow (current, true, true);

            // Leaves one row of context above the current preset: row 7 at 30 pixels gives y =
            // 180, and row 0 gives 0. After a header click the toggled group keeps the view
            // instead.
            if (! scrollToGroup)
                setViewY (current > 0 ? rowHeight * (current - 1) : 0);
        }
        else
        {
            list.deselectAllRows();
        }

        repaint();
    }

    void PresetCalloutContent::resized()
    {
        const auto iw = juce::jmax (getWidth() - 8, 0);
        const auto ih = juce::jmax (getHeight() - 8, 0);

        // Evaluated at layout time, so a change of the flag shows up with the next resized().
        if (factoryPresetUpdateFailed.load())
        {
            addAndMakeVisible (updateWarningLabel);
            updateWarningLabel.setFont (vyrDSP::ui::FontOptions (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain));
            updateWarningLabel.setColour (juce::Label::textColourId, juce::Colours::white);
            updateWarningLabel.setText ("Some factory presets couldn't be updated. If this continues, contact support.",
                                        juce::dontSendNotification);

            // Font and text have to be set before this measurement. The warning takes its height
            // from the list and at most half of it: with ih at 200 and 130 needed, it gets 100 and
            // scrolls.
            const auto bh = juce::jmin (vyrDSP::ui::ModalMessageLabel::getTextHeightForWidth (updateWarningLabel, iw),
                                        ih / 2, ih);
            updateWarningLabel.setBounds (4, 4, iw, bh);
            // setFont triggers no layout of its own, and setBounds with an unchanged size does not
            // either.
            updateWarningLabel.refreshLayout();
            list.setBounds (4, 4 + bh, iw, ih - bh);
        }
        else
        {
            updateWarningLabel.setVisible (false);
            list.setBounds (4, 4, iw, ih);
        }

        // A one-time request, handled after the list has its bounds because the viewport limits
        // the scroll position by its size. Clearing it keeps later resizes from undoing the user's
        // scrolling.
        if (selectCurrentOnLayout)
        {
            selectCurrentOnLayout = false;
            const auto current = firstCurrentPresetRow();

            if (current >= 0)
            {
                list.selectRow (current, true, true);
                setViewY (current > 0 ? list.getRowHeight() * (current - 1) : 0);
            }
        }
    }

    void PresetCalloutContent::paint (juce::Graphics& g)
    {
        const juce::Colour base (0xff4c4c4c);

        CardStyle style;
        style.shadow1Colour = 0x4c000000;
        style.shadow1Blur = 36;
        style.shadow1Spread = 5.0f;
        style.shadow1OffsetY = 10.0f;
        style.shadow2Colour = base.brighter (0.24f).withAlpha ((juce::uint8) 0x24).getARGB();
        style.shadow2Blur = 24;
        style.shadow2Spread = 2.0f;
        style.shadow2OffsetY = 2.0f;
        // The fill is slightly translucent, about 90 percent opaque at the top (0xe6) and 84 at
        // the bottom (0xd6), so what lies behind shines through.
        style.fillTop = base.brighter (0.16f).withAlpha ((juce::uint8) 0xe6).getARGB();
        style.fillBottom = base.darker (0.24f).withAlpha ((juce::uint8) 0xd6).getARGB();
        style.borderColour = 0x1effffff;
        style.highlightColour = 0x08ffffff;
        style.shadeColour = 0x1e000000;
        style.cornerRadius = 12.0f;
        style.borderWidth = 1.0f;

        drawShadowedCard (g, style, getLocalBounds().toFloat());
    }

    namespace
    {
        const juce::Colour currentFill { 0xff1c1c1c };
        const juce::Colour hoverFill { 0xd98e8e8e };

        juce::Path makeFolderIcon (float left, float top, float s)
        {
            // Corners scale with the icon up to 3 pixels: s = 10 gives 1.8, while s = 20 would
            // give 3.6 and is capped. At s = 20 the tab rises to 3.6 and the body begins at 6.6
            // below top.
            const auto r = juce::jmin (0.18f * s, 3.0f);
            const auto tab = top + 0.33f * s;

            juce::Path p;
            p.startNewSubPath (left + r, tab);
            p.lineTo (left + 0.1f * s, top + 0.18f * s);
            p.lineTo (left + 0.2f * s, top + 0.18f * s);
            p.lineTo (left + 0.65f * s, top + 0.18f * s);
            p.lineTo (left + 0.75f * s, tab);
            p.lineTo (left + s - r, tab);
            p.quadraticTo (left + s, tab, left + s, tab + r);
            p.lineTo (left + s, top + s - r);
            p.quadraticTo (left + s, top + s, left + s - r, top + s);
            p.lineTo (left + r, top + s);
            p.quadraticTo (left, top + s, left, top + s - r);
            p.lineTo (left, tab + r);
            // Ends at the starting point, which completes the outline without closing the
            // sub-path.
            p.quadraticTo (left, tab, left + r, tab);
            return p;
        }
    } // namespace

    void PresetCalloutContent::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height,
                                                 bool rowIsSelected)
    {
        // A ListBox may ask for a row number beyond the model's last row.
        if (rowNumber < 0 || rowNumber >= (int) visibleRows.size())
            return;

        const auto& row = visibleRows[(size_t) rowNumber];
        const auto hovered = rowNumber == list.hoveredRow;
        const auto w20 = juce::jmax (width - 20, 0);

        juce::Colour fill;

        // Presets take the dark fill from isCurrent and not from the selection, so it stays on the
        // loaded preset even after deselectAllRows. A default Colour is transparent and means no
        // background; dark wins over hover.
        switch (row.kind)
        {
            case PresetCalloutRow::preset:
                fill = row.isCurrent ? currentFill : (hovered ? hoverFill : juce::Colour());
                break;
            case PresetCalloutRow::savePreset:
                fill = rowIsSelected ? currentFill : (hovered ? hoverFill : juce::Colour());
                break;
            case PresetCalloutRow::deleteCurrent:
                fill = (rowIsSelected && canDeleteCurrent) ? currentFill : (hovered ? hoverFill : juce::Colour());
                break;
            default:
                break;
        }

        if (! fill.isTransparent())
        {
            g.setColour (fill);
            g.fillRoundedRectangle (4.0f, 2.0f, (float) juce::jmax (width - 8, 0), (float) juce::jmax (height - 4, 0), 12.0f);
        }

        switch (row.kind)
        {
            case PresetCalloutRow::header:
            {
                g.setFont (montserratBoldFont (18.0f));
                g.setColour (juce::Colours::white);
                // Stops short of the folder icon. In a row 300 wide, w20 is 280 and the text spans
                // 10 to 264, while a 20-pixel icon spans 270 to 290.
                g.drawText (row.label, 10, 0, juce::jmax (w20 - 26, 0), height, juce::Justification::centredLeft, true);

                const auto avail = (float) juce::jmax (height - 12, 0);
                // Capped at 20 and centred in the space left by 6-pixel margins: a height of 30
                // gives s = 18 at top 6, a height of 40 gives s = 20 at top 10.
                const auto s = juce::jmin (avail, 20.0f);
                const auto left = (float) w20 - 10.0f + (20.0f - s) / 2.0f;
                const auto top = 6.0f + (avail - s) / 2.0f;

                // A folded group's icon is dimmed to about 45 percent opacity (0x73), against 90
                // for an expanded one.
                g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (isGroupExpanded (row) ? 0xe6 : 0x73)));
                g.strokePath (makeFolderIcon (left, top, s),
                              juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
                break;
            }

            case PresetCalloutRow::preset:
            {
                g.setFont (montserratFont17());
                g.setColour (juce::Colours::white);

                if (row.isCurrent)
                {
                    // With s at 16 the tick is 12 wide, from x = 12 to 24, and the name starts at
                    // 26. Its right edge is w20 + 10, the same as in rows without a tick.
                    const auto s = juce::jmin (w20, 16);
                    const juce::Rectangle<float> box (12.0f, 6.0f, (float) juce::jmax (s - 4, 0), (float) juce::jmax (height - 12, 0));

                    juce::Path tick;
                    tick.startNewSubPath (box.getX() + 0.15f * box.getWidth(), box.getY() + 0.55f * box.getHeight());
                    tick.lineTo (box.getX() + 0.40f * box.getWidth(), box.getY() + 0.80f * box.getHeight());
                    tick.lineTo (box.getX() + 0.85f * box.getWidth(), box.getY() + 0.20f * box.getHeight());
                    g.strokePath (tick, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

                    g.drawText ("  " + row.label, s + 10, 0, w20 - s, height, juce::Justification::centredLeft, true);
                }
                else
                {
                    // The leading spaces stand in for the tick's width, so names are indented here
                    // too.
                    g.drawText ("       " + row.label, 10, 0, w20, height, juce::Justification::centredLeft, true);
                }
                break;
            }

            case PresetCalloutRow::separator:
                g.setColour (juce::Colours::black);
                g.drawLine (8.0f, (float) (height / 2), (float) (width - 8), (float) (height / 2), 1.0f);
                break;

            case PresetCalloutRow::savePreset:
                g.setFont (montserratFont17());
                g.setColour (juce::Colours::white);
                g.drawText ("Save Preset", 10, 0, w20, height, juce::Justification::centredLeft, true);
                break;

            case PresetCalloutRow::deleteCurrent:
                g.setFont (montserratFont17());
                // Dark text marks the action as unavailable; the hover fill still appears behind
                // it.
                g.setColour (canDeleteCurrent ? juce::Colours::white : currentFill);
                g.drawText ("Delete Current Preset", 10, 0, w20, height, juce::Justification::centredLeft, true);
                break;

            default:
                break;
        }
    }

    void PresetCalloutContent::listBoxItemClicked (int rowNumber, const juce::MouseEvent&)
    {
        if (rowNumber < 0 || rowNumber >= (int) visibleRows.size())
            return;

        // The callbacks may delete this content (loading a preset closes the menu first).
        const auto row = visibleRows[(size_t) rowNumber];
        // Taken before any callback runs, so it turns null if one of them deletes this content.
        juce::Component::SafePointer<PresetCalloutContent> self (this);

        switch (row.kind)
        {
            case PresetCalloutRow::header:
                // The right side must be evaluated before operator[] inserts an entry, an order
                // C++17 guarantees. A first click on an unlisted group then finds it expanded and
                // stores false; a freshly inserted false would read as folded and store true.
                groupStates()[row.groupName()] = ! isGroupExpanded (row);
                lastToggledGroup = row.groupName();
                scrollToToggledGroup = true;
                applyHeightToMatchRows();
                // Comes after the rebuild, which selects the current preset's row if that is
                // visible.
                list.deselectAllRows();
                break;

            case PresetCalloutRow::separator:
                list.deselectAllRows();
                break;

            case PresetCalloutRow::preset:
            {
                list.selectRow (rowNumber, true, true);

                if (onPresetChosen != nullptr)
                {
                    // Called through a copy because deleting the content would destroy the member
                    // function object while it runs. The key comes from the local row for the same
                    // reason.
                    auto chosen = onPresetChosen;
                    chosen (row.key);
                }

                notifyDismiss (self);
                break;
            }

            case PresetCalloutRow::savePreset:
            {
                if (onSavePreset != nullptr)
                {
                    auto save = onSavePreset;
                    save();
                }

                notifyDismiss (self);
                break;
            }

            case PresetCalloutRow::deleteCurrent:
            {
                // A click while deletion is unavailable skips the callback but still dismisses the
                // menu.
                if (canDeleteCurrent && onDeleteCurrent != nullptr)
                {
                    auto remove = onDeleteCurrent;
                    remove();
                }

                notifyDismiss (self);
                break;
            }

            default:
                break;
        }
    }

    // Takes a SafePointer because the callback before it may already have deleted the content, in
    // which case there is nothing left to dismiss.
    void PresetCalloutContent::notifyDismiss (juce::Component::SafePointer<PresetCalloutContent> content)
    {
        if (auto* c = content.getComponent())
            if (c->onDismiss != nullptr)
            {
                // Dismissing may delete the content together with its callback.
                auto dismiss = c->onDismiss;
                dismiss();
            }
    }
} // namespace VyrDialog
