#pragma once

// Support for the preset store tests: a bare processor holding the real parameter
// layout, and a fresh HOME for every test so each starts from an empty preset root.
#include "engine/Parameters.h"
#include "engine/StateApplySequence.h"
#include "state/AppFolders.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstring>
#include <cstdlib>

namespace preset_test
{
class ParamHost : public juce::AudioProcessor
{
public:
    explicit ParamHost (const juce::Identifier& treeType = "MIRELLUXParamsV3_RESET")
        : apvts (*this, nullptr, treeType, createParameterLayout())
    {
        apvts.state.setProperty ("filterOffSentinelsVersion", 1, nullptr);
    }

    using juce::AudioProcessor::processBlock;

    const juce::String getName() const override { return "ParamHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    float value (const char* id) { return apvts.getRawParameterValue (id)->load(); }

    void set (const char* id, float realValue)
    {
        auto* p = apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (realValue));
    }

    juce::AudioProcessorValueTreeState apvts;
    vyrDSP::rt::StateApplySequence applySequence;
    std::atomic<bool> suppressFlag{false};
};

// Points HOME at an empty folder of its own for the length of one test.
class FreshHome : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const auto* old = std::getenv ("HOME"))
            previousHome = old;

        home = juce::File::createTempFile ("home");
        ASSERT_TRUE (home.createDirectory().wasOk());
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

        root = vyrDSP::paths::presetRoot ("MIRELLUX");
        ASSERT_TRUE (root.isAChildOf (home));
    }

    void TearDown() override
    {
        home.deleteRecursively();
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
    }

    juce::File factory() const { return root.getChildFile ("Factory"); }
    juce::File user() const { return root.getChildFile ("User"); }
    juce::File manifest() const { return root.getChildFile (".vyrDSP-shipped-presets-v1.txt"); }

    juce::String previousHome;
    juce::File home, root;
};

inline juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock mb;
    f.loadFileAsData (mb);
    return mb;
}

// The text's bytes as they stand (replaceWithText would write only as many as the
// characters' shortest forms take).
// A path below folder, its text joined as it stands: File::getChildFile would read a name
// beginning with '~' as a home folder.
inline juce::File asStands (const juce::File& folder, const juce::String& relativePath)
{
    return juce::File (folder.getFullPathName() + "/" + relativePath);
}

inline void writeBytes (const juce::File& f, const juce::String& text)
{
    f.getParentDirectory().createDirectory();
    const auto numBytes = std::strlen (text.toRawUTF8());
    ASSERT_TRUE (numBytes == 0 ? f.replaceWithText ({}, false, false, nullptr)
                               : f.replaceWithData (text.toRawUTF8(), numBytes));
}

// Everything below a folder, as sorted paths relative to it ("Factory/Default.vyr").
inline juce::StringArray listTree (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*",
                                                juce::File::FollowSymlinks::no))
        names.add (f.getRelativePathFrom (folder));
    names.sort (false);
    return names;
}
} // namespace preset_test
