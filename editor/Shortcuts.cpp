#include "editor/Shortcuts.h"

#include "editor/PluginEditor.h"
#include "state/AppFolders.h"
#include "state/AtomicFileWrite.h"
#include "toolkit/rescale/Rescale.h"

namespace vyrUiShortcuts
{
    namespace
    {
        // Created on first use, destroyed at process exit; message thread only.
        juce::ListenerList<Subscription>& list()
        {
            static juce::ListenerList<Subscription> instance;
            return instance;
        }
    } // namespace

    Subscription::~Subscription()
    {
        unregisterSelf();
    }

    void Subscription::registerSelf()
    {
        list().add (this);
    }

    void Subscription::unregisterSelf()
    {
        list().remove (this);
        flags = nullptr;
        onChanged = nullptr;
    }

    bool Subscription::isRegistered() const
    {
        return list().contains (const_cast<Subscription*> (this));
    }

    juce::ListenerList<Subscription>& subscriptions()
    {
        return list();
    }

    juce::File getFlagFile (const juce::String& productKey)
    {
        // Only the name of a properties file is used; the content is two bytes.
        return vyrDSP::paths::settingsFolder().getChildFile ("Rescale-" + productKey + "-Shortcuts.pref");
    }

    int readFlagFile (const juce::File& file)
    {
        // "0\n" or "1\n" and nothing else; a pipe or a device is never waited on.
        juce::MemoryBlock bytes;

        if (! readRegularFileBytes (file, 2, bytes) || bytes.getSize() != 2 || bytes[1] != '\n'
            || (bytes[0] != '0' && bytes[0] != '1'))
            return -1;

        return bytes[0] == '1' ? 1 : 0;
    }

    void setEnabled (DrovasMirelluxAudioProcessor& processor, bool on)
    {
        const juce::String productKey ("MIRELLUX");
        const auto type = (int) processor.wrapperType;
        const auto file = getFlagFile (productKey);
        const int value = (on ? 1 : 0) | 2;

        processor.uiShortcutsFlags.store (value);

        // A failed write keeps the old file; the setting still holds for this session.
        writeFileAtomically (file, on ? "1\n" : "0\n", 2);

        if (type == (int) juce::AudioProcessor::wrapperType_Standalone)
            return;

        // Every window of the product and format shows the setting, a second window of this
        // same processor too (some hosts open two editors of one instance).
        list().call ([&] (Subscription& s)
        {
            if (s.flags == nullptr || s.productKey != productKey || s.wrapperType != type)
                return;

            if (s.flags != &processor.uiShortcutsFlags)
                s.flags->store (value);

            if (s.onChanged != nullptr)
                s.onChanged();
        });
    }
} // namespace vyrUiShortcuts

InfoKeyListener::InfoKeyListener (DrovasMirelluxAudioProcessorEditor& e)
    : editorRef (&e), editor (&e)
{
}

bool InfoKeyListener::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (editorRef == nullptr)
        return false;

    // Behind an open dialog no shortcut acts.
    if (editor->openDialogCount > 0)
        return false;

    // Text fields keep their keys.
    for (auto* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<juce::TextEditor*> (c) != nullptr)
            return false;

    if ((editor->audioProcessor.uiShortcutsFlags.load() & 1) == 0)
        return false;

    // While one of the window's menus is open the keys belong to it; only P still closes
    // the preset menu it opened.
    const bool presetMenuOpen = editor->presetCallout != nullptr;
    const bool menuOpen = presetMenuOpen || editor->stateMenuCallout != nullptr
                          || dynamic_cast<vyrRescale::Surface::MenuBox*> (juce::Component::getCurrentlyModalComponent())
                                 != nullptr;

    // A letter typed with Alt, Ctrl or Cmd is the host's shortcut, not ours.
    const auto mods = key.getModifiers();
    const bool hostModifier = mods.isAltDown() || mods.isCtrlDown() || mods.isCommandDown();

    int command = 0;

    switch (hostModifier ? 0 : (key.getTextCharacter() & ~0x20))
    {
        case 'A': command = DrovasMirelluxAudioProcessorEditor::switchSlot; break;
        case 'B': command = DrovasMirelluxAudioProcessorEditor::toggleBypass; break;
        case 'C': command = DrovasMirelluxAudioProcessorEditor::copySlotToOther; break;
        case 'I': command = DrovasMirelluxAudioProcessorEditor::toggleOptionsPanel; break;
        case 'P': command = DrovasMirelluxAudioProcessorEditor::togglePresetMenu; break;
        default:
            if (key.getModifiers().isShiftDown() && key.getKeyCode() == juce::KeyPress::leftKey)
                command = DrovasMirelluxAudioProcessorEditor::previousPreset;
            else if (key.getModifiers().isShiftDown() && key.getKeyCode() == juce::KeyPress::rightKey)
                command = DrovasMirelluxAudioProcessorEditor::nextPreset;
            break;
    }

    if (command == 0)
        return false;

    if (menuOpen && ! (presetMenuOpen && command == DrovasMirelluxAudioProcessorEditor::togglePresetMenu))
        return false;

    editor->handleCommandMessage (command);
    return true;
}
