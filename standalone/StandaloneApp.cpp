// The Standalone application: JUCE's own (juce_StandaloneFilterApp.cpp) with one step
// before JUCE reads the settings file: a file that fails the outside-data check is set
// aside and the app starts on defaults. Built into the Standalone binary only, with
// JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP set for JUCE's standalone client there.
#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_core/system/juce_TargetPlatform.h>

#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>
#include <juce_audio_plugin_client/utility/juce_IncludeSystemHeaders.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "standalone/SettingsCheck.h"

#include <cstdio>

namespace vyrDSP::standalone
{
class MirelluxStandaloneApp : public juce::JUCEApplication
{
public:
    MirelluxStandaloneApp()
    {
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#else
        options.folderName = "";
#endif
    }

    const juce::String getApplicationName() override
    {
        return juce::CharPointer_UTF8 (JucePlugin_Name);
    }
    const juce::String getApplicationVersion() override
    {
        return JucePlugin_VersionString;
    }
    bool moreThanOneInstanceAllowed() override
    {
        return true;
    }
    void anotherInstanceStarted (const juce::String&) override {}

    juce::StandaloneFilterWindow* createWindow()
    {
#ifdef JucePlugin_PreferredChannelConfigurations
        juce::StandalonePluginHolder::PluginInOuts channels[] = {JucePlugin_PreferredChannelConfigurations};
#endif

        return new juce::StandaloneFilterWindow (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            userSettings.get(), false, {}, nullptr
#ifdef JucePlugin_PreferredChannelConfigurations
            ,
            juce::Array<juce::StandalonePluginHolder::PluginInOuts> (channels,
                                                                     juce::numElementsInArray (channels))
#else
            ,
            {}
#endif
#if JUCE_DONT_AUTO_OPEN_MIDI_DEVICES_ON_MOBILE
                ,
            false
#endif
        );
    }

    //==============================================================================
    void initialise (const juce::String&) override
    {
        userSettings = openUserSettings();
        mainWindow.reset (createWindow());

#if JUCE_STANDALONE_FILTER_WINDOW_USE_KIOSK_MODE
        juce::Desktop::getInstance().setKioskModeComponent (mainWindow.get(), false);
#endif

        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        mainWindow = nullptr;

        if (userSettings != nullptr)
            userSettings->saveIfNeeded();
    }

    //==============================================================================
    void systemRequestedQuit() override
    {
        if (mainWindow.get() != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100,
                                         []()
                                         {
                                             if (auto app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
        }
        else
        {
            quit();
        }
    }

private:
    // The settings JUCE's app keeps (window place, audio and MIDI setup, the input mute,
    // the plug-in state), read by JUCE only after the file passed the check. A refused
    // file is kept beside under a name that says so; when even that fails, the app runs
    // on defaults and leaves the file alone.
    std::unique_ptr<juce::PropertiesFile> openUserSettings()
    {
        auto file = options.getDefaultFile();

        if (!isSettingsFileAcceptable (file))
        {
            const auto keptAs = setAsideRefusedFile (file);

            if (keptAs != juce::File())
            {
                std::fprintf (stderr,
                              "%s: the settings file %s is damaged and was set aside as %s; starting on "
                              "default settings\n",
                              getApplicationName().toRawUTF8(), file.getFullPathName().toRawUTF8(),
                              keptAs.getFullPathName().toRawUTF8());
            }
            else
            {
                std::fprintf (stderr,
                              "%s: the settings file %s is damaged and could not be set aside; starting on "
                              "default settings, saving none\n",
                              getApplicationName().toRawUTF8(), file.getFullPathName().toRawUTF8());
                file = juce::File();
            }

            std::fflush (stderr);
        }

        return std::make_unique<juce::PropertiesFile> (file, options);
    }

    juce::PropertiesFile::Options options;
    std::unique_ptr<juce::PropertiesFile> userSettings;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
} // namespace vyrDSP::standalone

JUCE_CREATE_APPLICATION_DEFINE (vyrDSP::standalone::MirelluxStandaloneApp)
