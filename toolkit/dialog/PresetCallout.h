#pragma once

#include "toolkit/dialog/ModalContent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <vector>

namespace VyrDialog
{
    // One row of the preset menu.
    struct PresetCalloutRow
    {
        enum Kind
        {
            header = 0,
            preset = 1,
            separator = 2,
            savePreset = 3,
            deleteCurrent = 4
        };

        int kind = header;
        juce::String key;   // header: folder name; preset: preset key; others empty
        juce::String label; // header: caption; preset: shown name; others empty
        bool isCurrent = false;

        // The group a row belongs to (headers and their presets share it).
        juce::String groupName() const { return key.isNotEmpty() ? key : label; }
    };

    // A list box that knows which row is under the mouse, over the rows' own components too.
    class HoverListBox : public juce::ListBox
    {
    public:
        explicit HoverListBox (const juce::String& name = {}, juce::ListBoxModel* listModel = nullptr);
        ~HoverListBox() override;

        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        void resized() override;

        void updateHoveredRow (const juce::MouseEvent&);
        void attachRowMouseListener();

        int hoveredRow = -1;
        juce::WeakReference<juce::Component> rowListenerTarget;

    private:
        void repaintRow (int row);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoverListBox)
    };

    /*  Body of the preset menu: a card with a scrolling list of folder headers (which fold
        their group), presets, a separator and the save and delete actions, and a warning
        above the list while the factory presets could not be brought up to date. The
        preset browser fills the rows and callbacks and sets the list up.
    */
    class PresetCalloutContent : public juce::Component, public juce::ListBoxModel
    {
    public:
        PresetCalloutContent();
        ~PresetCalloutContent() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        int getNumRows() override;
        void paintListBoxItem (int rowNumber, juce::Graphics&, int width, int height, bool rowIsSelected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;

        // Rebuilds the visible rows from allRows, fits the content and its box to them and
        // restores or sets the scroll position.
        void applyHeightToMatchRows();

        // A group missing from the map counts as expanded.
        bool isGroupExpanded (const PresetCalloutRow& row) const;

        // Runs onDismiss when the content still exists.
        static void notifyDismiss (juce::Component::SafePointer<PresetCalloutContent> content);

        static constexpr int maxShownRows = 14;

        vyrDSP::ui::ModalMessageLabel updateWarningLabel;
        std::vector<PresetCalloutRow> visibleRows;
        std::vector<PresetCalloutRow> allRows;
        std::map<juce::String, bool>* expandedGroups = nullptr;
        std::map<juce::String, bool> ownExpandedGroups;
        std::function<void (const juce::String&)> onPresetChosen;
        std::function<void()> onSavePreset;
        std::function<void()> onDeleteCurrent;
        std::function<void()> onDismiss;
        bool canDeleteCurrent = false;
        juce::Point<int> anchorPoint;
        bool hasAnchorPoint = false;
        bool selectCurrentOnLayout = false;
        juce::String lastToggledGroup;
        bool scrollToToggledGroup = false;
        HoverListBox list;

    private:
        std::map<juce::String, bool>& groupStates();
        const std::map<juce::String, bool>& groupStates() const;
        int firstCurrentPresetRow() const;
        void setViewY (int y);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetCalloutContent)
    };
} // namespace VyrDialog
