#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

class DrovasMirelluxAudioProcessor;
class DrovasMirelluxAudioProcessorEditor;

/*  The keyboard-shortcut setting: one small file per user, mirrored in each processor's
    uiShortcutsFlags, and a process-wide list through which every open window of the same
    plug-in and format hears about a change made in another.
*/
namespace vyrUiShortcuts
{
    struct Subscription
    {
        Subscription() = default;
        ~Subscription();

        void registerSelf();
        void unregisterSelf();
        bool isRegistered() const;

        std::atomic<int>* flags = nullptr;
        juce::String productKey;
        int wrapperType = 0;
        std::function<void()> onChanged;

        JUCE_DECLARE_NON_COPYABLE (Subscription)
    };

    juce::ListenerList<Subscription>& subscriptions();

    juce::File getFlagFile (const juce::String& productKey);

    // Reads the two-byte flag file; returns -1 unless it holds exactly "0\n" or "1\n".
    int readFlagFile (const juce::File& file);

    void setEnabled (DrovasMirelluxAudioProcessor& processor, bool on);
} // namespace vyrUiShortcuts

class InfoKeyListener : public juce::KeyListener
{
public:
    explicit InfoKeyListener (DrovasMirelluxAudioProcessorEditor& editor);

    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;

private:
    juce::Component::SafePointer<juce::Component> editorRef;
    DrovasMirelluxAudioProcessorEditor* editor;
};
