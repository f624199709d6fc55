// The built Standalone application started as a user starts it, under the suite's X
// display, with HOME in a folder of the test's own: what it does with the settings file
// it finds in ~/.config.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "HostX11Windows.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
using Clock = std::chrono::steady_clock;

// Long enough for a slow start on a loaded machine; a start that hangs or dies is
// seen long before.
constexpr auto startDeadline = std::chrono::seconds (30);

juce::File settingsFileIn (const juce::File& home)
{
    return home.getChildFile (".config/MIRELLUX.settings");
}

juce::MemoryBlock bytesOf (const std::string& text)
{
    return {text.data(), text.size()};
}

// One run of the built Standalone with its own HOME; killed when the test is done with it.
class StandaloneRun
{
public:
    explicit StandaloneRun (const juce::File& home)
        : errorFile (home.getChildFile ("standalone-stderr.txt"))
    {
        std::vector<std::string> variables;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp (*e, "HOME=", 5) != 0)
                variables.emplace_back (*e);
        variables.push_back ("HOME=" + home.getFullPathName().toStdString());

        std::vector<char*> envp;
        for (auto& v : variables)
            envp.push_back (v.data());
        envp.push_back (nullptr);

        std::string binary = MIRELLUX_STANDALONE_BINARY;
        char* argv[] = {binary.data(), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 2, errorFile.getFullPathName().toRawUTF8(),
                                          O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn (&pid, binary.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~StandaloneRun()
    {
        if (pid > 0 && !exited)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    bool started() const { return pid > 0; }

    // The first viewable window of the process, or 0 when it died or showed none in time.
    unsigned long waitForWindow (hosttest::XDisplay& display)
    {
        for (const auto end = Clock::now() + startDeadline; Clock::now() < end;)
        {
            if (hasExited())
                return 0;

            const auto windows = display.viewableWindowsOf (pid);
            if (!windows.empty())
                return windows.front();

            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }

        return 0;
    }

    // Whether it ended (by itself, or after a close) before the deadline.
    bool waitForExit()
    {
        for (const auto end = Clock::now() + startDeadline; Clock::now() < end;)
        {
            if (hasExited())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        return false;
    }

    int exitStatus() const { return status; }

    // The lines it wrote to stderr about its settings file (the audio system may add its own).
    juce::StringArray settingsLines() const
    {
        juce::StringArray lines, aboutSettings;
        lines.addLines (errorFile.loadFileAsString());
        for (const auto& line : lines)
            if (line.contains ("MIRELLUX.settings"))
                aboutSettings.add (line);
        return aboutSettings;
    }

private:
    bool hasExited()
    {
        if (!exited && ::waitpid (pid, &status, WNOHANG) == pid)
            exited = true;
        return exited;
    }

    juce::File errorFile;
    pid_t pid = -1;
    int status = 0;
    bool exited = false;
};

class StandaloneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (display.isOpen()) << "no X display";
        ASSERT_TRUE (juce::File (MIRELLUX_STANDALONE_BINARY).existsAsFile());
        ASSERT_TRUE (settingsFileIn (home.getFile()).getParentDirectory().createDirectory().wasOk());
    }

    // Starts the app, closes its window as a user does and waits for it to end.
    void runAndClose (const char* what)
    {
        SCOPED_TRACE (what);
        StandaloneRun run (home.getFile());
        ASSERT_TRUE (run.started());
        const auto window = run.waitForWindow (display);
        ASSERT_NE (window, 0u) << "no window";
        display.askToClose (window);
        ASSERT_TRUE (run.waitForExit()) << "did not end when its window was closed";
        EXPECT_TRUE (WIFEXITED (run.exitStatus()) && WEXITSTATUS (run.exitStatus()) == 0);
        EXPECT_FALSE (home.getFile().getChildFile (".config/MIRELLUX.settings.refused").exists());
    }

    // The plug-in state the app saved in its settings file, as XML.
    std::unique_ptr<juce::XmlElement> savedState()
    {
        juce::PropertiesFile settings (settingsFileIn (home.getFile()), juce::PropertiesFile::Options());
        juce::MemoryBlock blob;
        if (!blob.fromBase64Encoding (settings.getValue ("filterState")))
            return {};
        return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int)blob.getSize());
    }

    void TearDown() override { home.getFile().deleteRecursively(); }

    hosttest::XDisplay display;
    struct Home
    {
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("mirellux-standalone-home", "");
        const juce::File& getFile() const { return folder; }
    } home;
};
} // namespace

TEST_F (StandaloneTest, DamagedSettingsFilesAreSetAsideAndTheAppStartsOnDefaults)
{
    // Each of these hung the start for good (JUCE's parser loops on an instruction before
    // text inside an element, in the file or in the audio setup it holds as text), overflowed
    // its stack (deep nesting) or aborted it (a saved state whose base64 length prefix is
    // negative sizes JUCE's buffer from it). Overlong "C0 BC" and "C0 BE" are '<' and '>' to
    // JUCE's parser, and a stray 0x80 makes a reader that guesses the encoding read the file
    // as Windows-1252, where they are harmless.
    std::string overlongNested;
    for (int i = 0; i < 150000; ++i)
        overlongNested += "\xc0\xbc"
                          "a\xc0\xbe";

    const std::string files[] = {
        "<PROPERTIES><?x?>1<VALUE name=\"x\" val=\"1\"/></PROPERTIES>",
        "<PROPERTIES><VALUE name=\"filterState\" val=\"-1.AAAA\"/></PROPERTIES>",
        "<PROPERTIES><VALUE name=\"audioSetup\" "
        "val=\"&lt;DEVICESETUP&gt;&lt;?x?&gt;1&lt;/DEVICESETUP&gt;\"/></PROPERTIES>",
        "<PROPERTIES>\xc0\xbc?x?>1<VALUE name=\"x\" val=\"1\"/></PROPERTIES>\x80",
        "<PROPERTIES>" + overlongNested + "</PROPERTIES>\x80",
        "<PROPERTIES>\xc0\xbcVALUE name=\"filterState\" val=\"-1.AAAA\"/\xc0\xbe</PROPERTIES>\x80",
    };

    const auto config = home.getFile().getChildFile (".config");
    std::vector<std::pair<juce::File, std::string>> setAside;

    for (const auto& bytes : files)
    {
        SCOPED_TRACE (bytes.substr (0, 60));
        ASSERT_TRUE (settingsFileIn (home.getFile()).replaceWithData (bytes.data(), bytes.size()));

        StandaloneRun run (home.getFile());
        ASSERT_TRUE (run.started());
        EXPECT_NE (run.waitForWindow (display), 0u) << "no window: hung or died at start";

        // Kept as it was, beside, under a name that says so; an earlier one is never replaced.
        const auto keptAs = config.getChildFile (
            setAside.empty() ? "MIRELLUX.settings.refused"
                             : "MIRELLUX.settings.refused-" + juce::String ((int)setAside.size() + 1));
        setAside.emplace_back (keptAs, bytes);

        for (const auto& [file, original] : setAside)
        {
            juce::MemoryBlock kept;
            EXPECT_TRUE (file.loadFileAsData (kept)) << file.getFullPathName();
            EXPECT_EQ (kept, bytesOf (original)) << file.getFullPathName();
        }

        const auto lines = run.settingsLines();
        EXPECT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
        EXPECT_TRUE (lines[0].contains (keptAs.getFullPathName())) << lines[0];
    }

    // A pipe where the file should be: opening it waited for a writer for good.
    settingsFileIn (home.getFile()).deleteFile();
    ASSERT_EQ (::mkfifo (settingsFileIn (home.getFile()).getFullPathName().toRawUTF8(), 0600), 0);
    StandaloneRun run (home.getFile());
    ASSERT_TRUE (run.started());
    EXPECT_NE (run.waitForWindow (display), 0u) << "no window over a pipe";
    struct stat kept;
    const auto keptAs =
        config.getChildFile ("MIRELLUX.settings.refused-" + juce::String ((int)setAside.size() + 1));
    ASSERT_EQ (::lstat (keptAs.getFullPathName().toRawUTF8(), &kept), 0);
    EXPECT_TRUE (S_ISFIFO (kept.st_mode));
}

TEST_F (StandaloneTest, SettingsTheAppWroteRestoreTheState)
{
    // A first start on nothing; closing the window saves the state.
    runAndClose ("first start");
    auto state = savedState();
    ASSERT_NE (state, nullptr);
    ASSERT_EQ (state->getStringAttribute ("globalBypassOn"), "0");

    // The same file with the plug-in bypassed in its saved state, written as the app writes it.
    state->setAttribute ("globalBypassOn", "1");
    {
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*state, blob);
        juce::PropertiesFile settings (settingsFileIn (home.getFile()), juce::PropertiesFile::Options());
        settings.setValue ("filterState", blob.toBase64Encoding());
        ASSERT_TRUE (settings.save());
    }

    // Restored at start, and saved again at the close.
    runAndClose ("start on a bypassed state");
    state = savedState();
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("globalBypassOn"), "1");

    // What the app wrote itself, audio setup and window place included, is taken as it stands.
    runAndClose ("start on the file the app wrote");
    state = savedState();
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("globalBypassOn"), "1");
}
