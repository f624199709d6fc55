#include "PresetTestSupport.h"
#include "SkipOrFailInCi.h"

#include "BinaryData.h"
#include "state/EmbeddedResources.h"
#include "state/PresetManager.h"
#include "TestHelpers.h"
#include "VanishingFiles.h"

#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace preset_test;

namespace
{
const juce::StringArray shippedFiles{"All At Eleven.vyr",   "Bass Grind.vyr",    "Classic Tubescreamer.vyr",
                                     "Clicky Kick.vyr",     "Crunchy Vox.vyr",   "Default.vyr",
                                     "Drum Rooms Push.vyr", "Mirellan Push.vyr", "Overheads Detail.vyr",
                                     "Snappy Snare.vyr"};

const char* const expectedManifest = "Factory/All At Eleven.vyr\n"
                                     "Factory/Bass Grind.vyr\n"
                                     "Factory/Classic Tubescreamer.vyr\n"
                                     "Factory/Clicky Kick.vyr\n"
                                     "Factory/Crunchy Vox.vyr\n"
                                     "Factory/Default.vyr\n"
                                     "Factory/Drum Rooms Push.vyr\n"
                                     "Factory/Mirellan Push.vyr\n"
                                     "Factory/Overheads Detail.vyr\n"
                                     "Factory/Snappy Snare.vyr\n";

juce::MemoryBlock embedded (const juce::String& fileName)
{
    int size = 0;
    const auto* data = findEmbeddedFile (fileName, size);
    return {data, (size_t)size};
}

const juce::Time longAgo (2001, 0, 1, 12, 0);

class PresetStore : public FreshHome
{
protected:
    std::unique_ptr<PresetManager> makeStore()
    {
        return std::make_unique<PresetManager> (host.apvts, "MIRELLUX", &host.applySequence, &host.suppressFlag,
                                                [this] (const juce::String& key) { loadedKeys.add (key); });
    }

    void expectFactoryComplete()
    {
        for (const auto& name : shippedFiles)
            EXPECT_EQ (bytesOf (factory().getChildFile (name)), embedded (name)) << name;
    }

    // Puts every factory file back to an old time, to see which ones a run rewrites.
    void ageFactoryFiles()
    {
        for (const auto& name : shippedFiles)
            factory().getChildFile (name).setLastModificationTime (longAgo);
    }

    ParamHost host;
    juce::StringArray loadedKeys;
};

// The permission bits of a regular file (links followed); -1 for anything else.
int permissionsOf (const juce::File& file)
{
    struct stat info;
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return -1;
    return (int) (info.st_mode & 07777);
}

void setPermissions (const juce::File& file, int mode)
{
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), (mode_t) mode), 0) << file.getFullPathName();
}

/*  A folder where the file probe (tests/probe) works as an ordinary user, whose file
    permissions are enforced: "nobody", through setpriv, when the tests run as root (root
    may write any file), else the current user. The probe is started with posix_spawn: a
    fork without exec is unsafe once JUCE has started threads.
*/
class OrdinaryUserWorkspace
{
public:
    OrdinaryUserWorkspace()
    {
        if (::geteuid() != 0)
        {
            uid = ::geteuid();
            gid = ::getegid();
        }
        else
        {
            for (const auto* candidate : { "/usr/bin/setpriv", "/bin/setpriv" })
                if (::access (candidate, X_OK) == 0)
                    setpriv = candidate;

            const auto* nobody = ::getpwnam ("nobody");

            if (nobody == nullptr || setpriv.empty())
                return;

            uid = nobody->pw_uid;
            gid = nobody->pw_gid;
        }

        std::string name = "/tmp/mirellux-user-XXXXXX";
        if (::mkdtemp (name.data()) == nullptr)
            return;

        // The build folder may not be open to the user: the probe runs from a copy here.
        folder = juce::File (juce::String (name));
        probe = folder.getChildFile ("probe");
        home = folder.getChildFile ("home");

        if (::chmod (name.c_str(), 0755) == 0 && juce::File (MIRELLUX_FILE_PROBE).copyFileTo (probe)
            && probe.setExecutePermission (true) && home.createDirectory().wasOk())
            ready = true;
    }

    ~OrdinaryUserWorkspace()
    {
        if (folder != juce::File())
            folder.deleteRecursively();
    }

    // Why the probe cannot run as an ordinary user here; empty when it can.
    juce::String unavailable() const
    {
        return ready ? juce::String() : "needs the user nobody and setpriv, or a user other than root";
    }

    // The preset root that a store started by the probe uses.
    juce::File presetRoot() const
    {
        return home.getChildFile (vyrDSP::paths::presetRoot ("MIRELLUX").getRelativePathFrom (juce::File ("~")));
    }

    // Hands everything below the home to the user, then runs the probe there with these
    // arguments and HOME set to the home. Its exit status; -1 when it did not exit.
    int runProbe (const std::vector<std::string>& arguments)
    {
        handOver (home);
        for (const auto& entry : juce::RangedDirectoryIterator (home, true, "*", juce::File::findFilesAndDirectories,
                                                                 juce::File::FollowSymlinks::no))
            handOver (entry.getFile());

        std::vector<std::string> command;
        if (! setpriv.empty())
            command = { setpriv, "--reuid=" + std::to_string (uid), "--regid=" + std::to_string (gid),
                        "--clear-groups", "--" };
        command.push_back (probe.getFullPathName().toStdString());
        command.insert (command.end(), arguments.begin(), arguments.end());

        const std::vector<std::string> environment { "HOME=" + home.getFullPathName().toStdString(),
                                                     "PATH=/usr/bin:/bin",
                                                     "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1",
                                                     "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1" };

        const auto pointers = [] (const std::vector<std::string>& strings)
        {
            std::vector<char*> result;
            for (const auto& s : strings)
                result.push_back (const_cast<char*> (s.c_str()));
            result.push_back (nullptr);
            return result;
        };

        auto argv = pointers (command);
        auto envp = pointers (environment);
        pid_t pid = 0;

        if (::posix_spawn (&pid, command.front().c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
            return -1;

        int status = 0;
        while (::waitpid (pid, &status, 0) < 0)
            if (errno != EINTR)
                return -1;

        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    juce::File home;
    uid_t uid = 0;

private:
    void handOver (const juce::File& file) const
    {
        EXPECT_EQ (::lchown (file.getFullPathName().toRawUTF8(), uid, gid), 0) << file.getFullPathName();
    }

    std::string setpriv;
    gid_t gid = 0;
    juce::File folder, probe;
    bool ready = false;
};

// Without an ordinary user the test is skipped, and fails in CI, where it must run.
#define MIRELLUX_NEED_ORDINARY_USER(workspace)                                              \
    if ((workspace).unavailable().isNotEmpty())                                              \
        MIRELLUX_SKIP_OR_FAIL_IN_CI ((workspace).unavailable().toStdString())
} // namespace

//==============================================================================
TEST_F (PresetStore, FirstInstanceInstallsTheFactoryPresetsAndTheManifest)
{
    const auto store = makeStore();

    EXPECT_EQ (store->presetsRoot, root);
    EXPECT_EQ (store->factoryDir, factory());
    EXPECT_EQ (store->userDir, user());

    juce::StringArray expectedTree{".vyrDSP-shipped-presets-v1.txt", "Factory", "User"};
    for (const auto& name : shippedFiles)
        expectedTree.add ("Factory/" + name);
    expectedTree.sort (false);
    EXPECT_EQ (listTree (root), expectedTree);

    expectFactoryComplete();
    const auto manifestBytes = bytesOf (manifest());
    EXPECT_EQ (manifestBytes.toString(), expectedManifest);
    EXPECT_EQ (manifestBytes.getSize(), strlen (expectedManifest));

    EXPECT_TRUE (factoryPresetsInstalled.load());
    EXPECT_FALSE (factoryPresetUpdateFailed.load());
    EXPECT_TRUE (loadedKeys.isEmpty());
}

TEST_F (PresetStore, FirstInstallRunsOncePerProcess)
{
    if (factoryPresetsInstalled.load())
        GTEST_SKIP() << "needs a process of its own (ctest runs each case alone)";

    // Identical bytes: only the first install, which always rewrites Default.vyr, touches it.
    const auto defaultFile = factory().getChildFile ("Default.vyr");
    const auto bytes = embedded ("Default.vyr");
    ASSERT_TRUE (factory().createDirectory().wasOk());
    ASSERT_TRUE (defaultFile.replaceWithData (bytes.getData(), bytes.getSize()));
    defaultFile.setLastModificationTime (longAgo);

    makeStore();
    EXPECT_TRUE (factoryPresetsInstalled.load());
    EXPECT_GT (defaultFile.getLastModificationTime(), longAgo);

    defaultFile.setLastModificationTime (longAgo);
    makeStore();
    EXPECT_EQ (defaultFile.getLastModificationTime(), longAgo);
    EXPECT_EQ (bytesOf (defaultFile), bytes);
}

TEST_F (PresetStore, SecondInstanceRewritesNothing)
{
    makeStore();
    ageFactoryFiles();
    manifest().setLastModificationTime (longAgo);
    const auto treeBefore = listTree (root);

    const auto second = makeStore();

    EXPECT_EQ (listTree (root), treeBefore);
    for (const auto& name : shippedFiles)
        EXPECT_EQ (factory().getChildFile (name).getLastModificationTime(), longAgo) << name;
    EXPECT_EQ (manifest().getLastModificationTime(), longAgo); // not rewritten when unchanged
    EXPECT_EQ (bytesOf (manifest()).toString(), expectedManifest);
    EXPECT_FALSE (factoryPresetUpdateFailed.load());
}

TEST_F (PresetStore, EditedOrDeletedFactoryPresetsAreRestoredAndOthersLeftAlone)
{
    makeStore();
    ageFactoryFiles();

    const auto edited = factory().getChildFile ("Bass Grind.vyr");
    writeBytes (edited, "<MIRELLUXParamsV3_RESET/>");
    edited.setLastModificationTime (longAgo);
    ASSERT_TRUE (factory().getChildFile ("Default.vyr").deleteFile());
    ASSERT_TRUE (factory().getChildFile ("Crunchy Vox.vyr").deleteFile());

    makeStore();

    expectFactoryComplete();
    EXPECT_GT (edited.getLastModificationTime(), longAgo);
    EXPECT_EQ (factory().getChildFile ("Snappy Snare.vyr").getLastModificationTime(), longAgo);
    EXPECT_FALSE (factoryPresetUpdateFailed.load());
}

TEST_F (PresetStore, UserPresetsAreNeverTouched)
{
    const auto mine = user().getChildFile ("Mine.vyr");
    const auto sameNameAsFactory = user().getChildFile ("Default.vyr");
    writeBytes (mine, "my preset");
    writeBytes (sameNameAsFactory, "my default");
    mine.setLastModificationTime (longAgo);

    // Every form of pointing the manifest at the user's preset.
    writeBytes (manifest(),
                "User/Mine.vyr\n./User/Mine.vyr\nuser/Mine.vyr\n/User/Mine.vyr\n"
                "Factory/../User/Mine.vyr\nFactory\\..\\User\\Mine.vyr\nFactory/./../User/Default.vyr\n");

    makeStore();
    makeStore();

    EXPECT_EQ (bytesOf (mine).toString(), "my preset");
    EXPECT_EQ (mine.getLastModificationTime(), longAgo);
    EXPECT_EQ (bytesOf (sameNameAsFactory).toString(), "my default");
    EXPECT_EQ (bytesOf (manifest()).toString(), expectedManifest);
}

TEST_F (PresetStore, ManifestCleanUpDeletesOnlyStaleFactoryFiles)
{
    const auto stale = factory().getChildFile ("Old Preset.vyr");
    const auto staleNested = factory().getChildFile ("Legacy/Older.vyr");
    const auto outside = root.getParentDirectory().getChildFile ("x.vyr");
    const auto rootFile = root.getChildFile ("x.vyr");
    const auto notes = factory().getChildFile ("notes.txt");
    const auto folderLine = factory().getChildFile ("Folder");
    const auto drive = root.getChildFile ("C:/x.vyr");

    for (const auto& f : {stale, staleNested, outside, rootFile, notes, drive})
        writeBytes (f, "keep?");
    writeBytes (folderLine.getChildFile ("inside.vyr"), "keep");

    writeBytes (manifest(), "Factory/Old Preset.vyr\r\n"
                            "Factory/Legacy/Older.vyr\r"
                            "../x.vyr\n"
                            "x.vyr\n"
                            "C:/x.vyr\n"
                            "Factory/notes.txt\n"
                            "Factory/Folder/\n"
                            "Factory/Folder\n"
                            "Factory\\Bass Grind.vyr\n"
                            "//Factory//Default.vyr\n"
                            "\n");

    makeStore();

    EXPECT_FALSE (stale.exists());
    EXPECT_FALSE (staleNested.exists());
    for (const auto& f : {outside, rootFile, notes, drive})
        EXPECT_TRUE (f.existsAsFile()) << f.getFullPathName();
    EXPECT_TRUE (folderLine.getChildFile ("inside.vyr").existsAsFile());

    // Lines naming shipped files in another spelling count as shipped.
    expectFactoryComplete();
    EXPECT_EQ (bytesOf (manifest()).toString(), expectedManifest);
    EXPECT_FALSE (factoryPresetUpdateFailed.load());
}

TEST_F (PresetStore, CleanUpDoesNotFollowLinksOutOfTheFactoryFolder)
{
    const auto mine = user().getChildFile ("Mine.vyr");
    writeBytes (mine, "my preset");
    ASSERT_TRUE (factory().createDirectory().wasOk());
    ASSERT_TRUE (user().createSymbolicLink (factory().getChildFile ("Linked"), true));

    writeBytes (manifest(), "Factory/Linked/Mine.vyr\n");
    makeStore();

    EXPECT_EQ (bytesOf (mine).toString(), "my preset");
    EXPECT_EQ (bytesOf (manifest()).toString(), expectedManifest);
}

TEST_F (PresetStore, AFactoryFolderThatLeadsToTheUserPresetsWritesAndDeletesNothing)
{
    struct Case
    {
        const char* name;
        juce::File linkTarget; // where Factory leads; none: User leads to Factory instead
    };

    const Case cases[] = {
        { "Factory -> User", user() },
        { "Factory -> the preset root", root },
        { "Factory -> a folder inside User", user().getChildFile ("Sub") },
        { "Factory -> the folder holding the preset root", root.getParentDirectory() },
        { "Factory -> another folder inside the preset root", root.getChildFile ("Other") },
        { "User -> Factory", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (root.deleteRecursively());

        const auto mine = user().getChildFile ("Mine.vyr");
        const auto nested = user().getChildFile ("Sub/Mine.vyr");

        if (c.linkTarget != juce::File())
        {
            writeBytes (mine, "my preset");
            writeBytes (nested, "my nested preset");
            ASSERT_TRUE (c.linkTarget.createDirectory().wasOk());
            ASSERT_TRUE (c.linkTarget.createSymbolicLink (factory(), true));
        }
        else
        {
            writeBytes (factory().getChildFile ("Mine.vyr"), "my preset");
            writeBytes (factory().getChildFile ("Sub/Mine.vyr"), "my nested preset");
            ASSERT_TRUE (factory().createSymbolicLink (user(), true));
        }

        // An old manifest names the user's preset through the factory folder.
        writeBytes (manifest(), "Factory/Mine.vyr\nFactory/Sub/Mine.vyr\n");
        const auto treeBefore = listTree (home);

        // The first install of a new process, the sync and the default guarantee.
        factoryPresetsInstalled = false;
        makeStore();

        EXPECT_TRUE (factoryPresetUpdateFailed.load());
        EXPECT_EQ (listTree (home), treeBefore);
        EXPECT_EQ (bytesOf (mine).toString(), "my preset");
        EXPECT_EQ (bytesOf (nested).toString(), "my nested preset");
        EXPECT_EQ (bytesOf (manifest()).toString(), "Factory/Mine.vyr\nFactory/Sub/Mine.vyr\n");
    }
}

TEST_F (PresetStore, LinksInsideTheFactoryFolderAreReplacedOrSkippedNeverFollowed)
{
    makeStore();
    const auto mine = user().getChildFile ("Mine.vyr");
    const auto other = user().getChildFile ("Other.vyr");
    writeBytes (mine, "my preset");
    writeBytes (other, "my other preset");
    const auto userBefore = listTree (user());

    // A file link at a shipped name and at a stale one, a folder link at a shipped name,
    // and a folder link that a stale line reaches into.
    const auto bassGrind = factory().getChildFile ("Bass Grind.vyr");
    const auto crunchyVox = factory().getChildFile ("Crunchy Vox.vyr");
    const auto stale = factory().getChildFile ("Old.vyr");
    for (const auto& f : { bassGrind, crunchyVox })
        ASSERT_TRUE (f.deleteFile());
    ASSERT_TRUE (other.createSymbolicLink (bassGrind, true));
    ASSERT_TRUE (user().createSymbolicLink (crunchyVox, true));
    ASSERT_TRUE (mine.createSymbolicLink (stale, true));
    ASSERT_TRUE (user().createSymbolicLink (factory().getChildFile ("Linked"), true));
    writeBytes (manifest(), juce::String (expectedManifest) + "Factory/Old.vyr\nFactory/Linked/Mine.vyr\n");

    factoryPresetsInstalled = false;
    makeStore();

    EXPECT_EQ (listTree (user()), userBefore);
    EXPECT_EQ (bytesOf (mine).toString(), "my preset");
    EXPECT_EQ (bytesOf (other).toString(), "my other preset");

    // The shipped names hold real files again; the stale link went, not what it named.
    expectFactoryComplete();
    EXPECT_FALSE (bassGrind.isSymbolicLink());
    EXPECT_FALSE (crunchyVox.isSymbolicLink());
    EXPECT_FALSE (stale.isSymbolicLink() || stale.exists());
    EXPECT_TRUE (factory().getChildFile ("Linked").isSymbolicLink());
    EXPECT_FALSE (factoryPresetUpdateFailed.load());
}

TEST_F (PresetStore, AFactoryFolderThatLinksAwayFromThePresetTreeIsUsed)
{
    // Factory presets kept on another disk: the link is the user's choice.
    const auto elsewhere = home.getChildFile ("Elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    ASSERT_TRUE (root.createDirectory().wasOk());
    ASSERT_TRUE (elsewhere.createSymbolicLink (factory(), true));
    writeBytes (user().getChildFile ("Mine.vyr"), "my preset");

    factoryPresetsInstalled = false;
    makeStore();

    EXPECT_FALSE (factoryPresetUpdateFailed.load());
    EXPECT_TRUE (factory().isSymbolicLink());
    expectFactoryComplete();
    EXPECT_EQ (listTree (elsewhere).size(), shippedFiles.size());
    EXPECT_EQ (listTree (user()), juce::StringArray ({ "Mine.vyr" }));
}

TEST_F (PresetStore, FolderWhereAPresetShouldBeFailsTheUpdateAndBlocksTheCleanUp)
{
    const auto blocker = factory().getChildFile ("Bass Grind.vyr");
    writeBytes (blocker.getChildFile ("something.txt"), "x");
    const auto stale = factory().getChildFile ("Old Preset.vyr");
    writeBytes (stale, "old");
    writeBytes (manifest(), "Factory/Old Preset.vyr\n");

    makeStore();

    EXPECT_TRUE (factoryPresetUpdateFailed.load());
    EXPECT_TRUE (blocker.getChildFile ("something.txt").existsAsFile());
    EXPECT_TRUE (stale.existsAsFile());
    EXPECT_EQ (bytesOf (manifest()).toString(), "Factory/Old Preset.vyr\n");

    // The others are still brought up to date, and nothing temporary is left behind.
    for (const auto& name : shippedFiles)
    {
        if (name != "Bass Grind.vyr")
        {
            EXPECT_EQ (bytesOf (factory().getChildFile (name)), embedded (name)) << name;
        }
    }
    for (const auto& f :
         factory().findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
        EXPECT_TRUE (f.getFileName() != "something.txt" && !f.getFileName().startsWith ("."))
            << f.getFileName();

    // Once the way is clear, the next instance completes the update.
    ASSERT_TRUE (blocker.deleteRecursively());
    makeStore();
    EXPECT_FALSE (factoryPresetUpdateFailed.load());
    EXPECT_FALSE (stale.exists());
    expectFactoryComplete();
}

TEST (FactoryPresetsAsOrdinaryUser, AReadOnlyFactoryPresetFailsTheUpdateOnlyWhenItDiffers)
{
    struct Case
    {
        const char* name;
        bool edited;
    };

    for (const auto& c : { Case { "edited, then made read-only", true }, Case { "untouched, made read-only", false } })
    {
        SCOPED_TRACE (c.name);
        OrdinaryUserWorkspace user;
        MIRELLUX_NEED_ORDINARY_USER (user);

        const auto root = user.presetRoot();
        const auto manifest = root.getChildFile (".vyrDSP-shipped-presets-v1.txt");
        const auto bassGrind = root.getChildFile ("Factory/Bass Grind.vyr");
        const auto stale = root.getChildFile ("Factory/Old Preset.vyr");

        ASSERT_EQ (user.runProbe ({ "sync" }), 0); // the first start installs them

        if (c.edited)
            writeBytes (bassGrind, "edited by the user");
        setPermissions (bassGrind, 0444);
        const auto bassGrindBefore = bytesOf (bassGrind);

        writeBytes (stale, "old");
        writeBytes (manifest, juce::String (expectedManifest) + "Factory/Old Preset.vyr\n");
        const auto manifestBefore = bytesOf (manifest);

        // The next start, in a process of its own as a host would.
        const auto updateFailed = user.runProbe ({ "sync" });

        EXPECT_EQ (bytesOf (bassGrind), bassGrindBefore);
        EXPECT_EQ (permissionsOf (bassGrind), 0444);

        if (c.edited)
        {
            EXPECT_EQ (updateFailed, 1);
            EXPECT_TRUE (stale.existsAsFile());
            EXPECT_EQ (bytesOf (manifest), manifestBefore);
        }
        else
        {
            EXPECT_EQ (updateFailed, 0);
            EXPECT_FALSE (stale.exists());
            EXPECT_EQ (bytesOf (manifest).toString(), expectedManifest);
        }
    }
}

TEST_F (PresetStore, AManifestLineNotInShortestFormNamesNoFile)
{
    // JUCE reads an overlong "C0 AF" as '/': the line reads as a path the file system never
    // sees. Such a line is damage like any other, and its file is no stale preset of ours.
    std::string name ("Old");
    for (int i = 0; i < 40; ++i)
        name += "\xc0\xaf";
    name += ".vyr";

    const auto path = factory().getFullPathName().toStdString() + "/" + name;
    ASSERT_TRUE (factory().createDirectory().wasOk());
    std::ofstream (path) << "keep?";
    writeBytes (manifest(), juce::String::fromUTF8 (("Factory/" + name + "\n").c_str(), (int) name.size() + 9));

    makeStore();

    EXPECT_TRUE (std::ifstream (path).good()) << "a file the manifest cannot name was removed";
    expectFactoryComplete();
    EXPECT_EQ (bytesOf (manifest()).toString(), expectedManifest);

    // JUCE's own listing, which removes the temporary HOME, would overrun on the name.
    std::remove (path.c_str());
}

TEST (FactoryPresetsAsOrdinaryUser, AStaleFactoryPresetTheUserMadeReadOnlyIsKeptAndLeavesTheManifest)
{
    OrdinaryUserWorkspace user;
    MIRELLUX_NEED_ORDINARY_USER (user);

    const auto root = user.presetRoot();
    const auto manifest = root.getChildFile (".vyrDSP-shipped-presets-v1.txt");
    const auto kept = root.getChildFile ("Factory/Old Preset.vyr");
    const auto removed = root.getChildFile ("Factory/Older Preset.vyr");

    ASSERT_EQ (user.runProbe ({ "sync" }), 0); // the first start installs them

    // A preset an earlier version shipped, edited by the user and made read-only, beside
    // one left as it was.
    writeBytes (kept, "<MIRELLUXParamsV3_RESET><PARAM id=\"ts9DriveKnob\" value=\"7.5\"/></MIRELLUXParamsV3_RESET>");
    setPermissions (kept, 0444);
    const auto keptBytes = bytesOf (kept);
    writeBytes (removed, "old");
    writeBytes (manifest, juce::String (expectedManifest) + "Factory/Old Preset.vyr\nFactory/Older Preset.vyr\n");

    // The start after the update, and one more: from then on the file is the user's.
    for (const auto* start : { "the start after the update", "a later start" })
    {
        SCOPED_TRACE (start);
        EXPECT_EQ (user.runProbe ({ "sync" }), 0);
        EXPECT_EQ (bytesOf (kept), keptBytes);
        EXPECT_EQ (permissionsOf (kept), 0444);
        EXPECT_FALSE (removed.exists());
        EXPECT_EQ (bytesOf (manifest).toString(), expectedManifest);
    }
}

TEST_F (PresetStore, PlainFileWhereAFolderShouldBeFailsTheUpdate)
{
    writeBytes (factory(), "not a folder");
    makeStore();
    EXPECT_TRUE (factoryPresetUpdateFailed.load());
    EXPECT_TRUE (factory().existsAsFile());
    EXPECT_FALSE (manifest().exists());
    EXPECT_TRUE (user().isDirectory());

    ASSERT_TRUE (root.deleteRecursively());
    writeBytes (root, "not a folder either");
    const auto store = makeStore();
    EXPECT_TRUE (factoryPresetUpdateFailed.load());
    EXPECT_EQ (store->savePreset (store->userDir.getChildFile ("A.vyr")).code, 2);
}

TEST_F (PresetStore, ManifestThatIsAFolderFailsTheUpdateButInstallsThePresets)
{
    writeBytes (manifest().getChildFile ("x"), "x");
    makeStore();
    EXPECT_TRUE (factoryPresetUpdateFailed.load());
    expectFactoryComplete();
}

TEST_F (PresetStore, AStaleFileAnotherInstanceRemovedFirstCountsAsDeleted)
{
    makeStore();
    const juce::File stale[] = { factory().getChildFile ("Old Preset.vyr"), factory().getChildFile ("Legacy/Older.vyr") };
    for (const auto& f : stale)
        writeBytes (f, "old");
    writeBytes (manifest(), juce::String (expectedManifest) + "Factory/Old Preset.vyr\nFactory/Legacy/Older.vyr\n");

    // Another instance starting at the same time removes each file after this one has seen
    // it, in the moment before this one's removal call.
    {
        const vanishing_files::RemovedByAnotherProcess race ({ stale[0].getFullPathName(), stale[1].getFullPathName() });
        makeStore();
        EXPECT_EQ (race.removalsSeen(), 2);
    }

    EXPECT_FALSE (factoryPresetUpdateFailed.load());
    for (const auto& f : stale)
        EXPECT_FALSE (f.exists()) << f.getFullPathName();
    EXPECT_EQ (bytesOf (manifest()).toString(), expectedManifest);
    expectFactoryComplete();
}

TEST_F (PresetStore, AnEntryRemovedWhileItsFolderIsReadIsNeitherListedNorTakenForAFolder)
{
    makeStore();

    // Folders beside files that another instance's save or clean-up removes between the
    // reading of the folder and the first look at them.
    juce::StringArray gone;
    for (int i = 0; i < 8; ++i)
    {
        writeBytes (user().getChildFile ("Band " + juce::String (i) + "/Take.vyr"), "x");
        const auto file = user().getChildFile (".Take " + juce::String (i) + ".vyr-1f.tmp");
        writeBytes (file, "x");
        gone.add (file.getFullPathName());
    }

    std::vector<FolderEntry> entries;
    {
        const vanishing_files::RemovedBeforeItsFirstLook race (gone);
        entries = readFolderEntries (user());
        EXPECT_EQ (race.looksSeen(), gone.size());
    }

    juce::StringArray listed;
    for (const auto& entry : entries)
    {
        listed.add (entry.file.getFileName());
        EXPECT_TRUE (entry.isFolder) << entry.file.getFullPathName();
    }
    listed.sort (false);
    EXPECT_EQ (listed.joinIntoString (", "), juce::String ("Band 0, Band 1, Band 2, Band 3, Band 4, Band 5, Band 6, Band 7"));
}

TEST_F (PresetStore, InstancesCreatedAtTheSameTimeAgree)
{
    std::vector<std::thread> threads;
    std::vector<std::unique_ptr<ParamHost>> hosts;
    for (int i = 0; i < 4; ++i)
        hosts.push_back (std::make_unique<ParamHost>());

    for (auto& h : hosts)
        threads.emplace_back (
            [&h] { PresetManager store (h->apvts, "MIRELLUX", &h->applySequence, &h->suppressFlag, {}); });
    for (auto& t : threads)
        t.join();

    expectFactoryComplete();
    EXPECT_EQ (bytesOf (manifest()).toString(), expectedManifest);
    EXPECT_EQ (listTree (factory()).size(), shippedFiles.size());
}

//==============================================================================
TEST_F (PresetStore, KeysMapToFilesInsideThePresetRootOnly)
{
    const auto store = makeStore();
    const auto myTone = root.getChildFile ("User/My Tone.vyr");

    const std::pair<const char*, juce::File> cases[] = {
        {"User/My Tone", myTone},
        {"User/My Tone.vyr", myTone},
        {"User/My Tone.VYR", myTone},
        {"  User/My Tone .vyr ", myTone},
        {"Factory/Default", root.getChildFile ("Factory/Default.vyr")},
        {"Sub/Deeper/Name", root.getChildFile ("Sub/Deeper/Name.vyr")},
        {"Lead", root.getChildFile ("Lead.vyr")},
        {"Lead.vyr", root.getChildFile ("Lead.vyr")},
        // One key normalisation: '\\' separates, the User folder's name ignores case.
        {"User\\Odd", root.getChildFile ("User/Odd.vyr")},
        {"user/Odd", root.getChildFile ("User/Odd.vyr")},
        {"USER\\Sub\\Odd.vyr", root.getChildFile ("User/Sub/Odd.vyr")},
        {"User//Odd", root.getChildFile ("User/Odd.vyr")},
        {"Factory\\Default", root.getChildFile ("Factory/Default.vyr")},
        // A key without a file name names no file.
        {"User/", {}},
        {"User\\", {}},
        {"", {}},
        // Hostile keys name no file at all.
        {"/etc/passwd", {}},
        {"/tmp/x", {}},
        {"~/evil", {}},
        {"~", {}},
        {"..", {}},
        {"../x", {}},
        {"User/../../x", {}},
        {"Factory/../../../../etc/passwd", {}},
        {"User/..", {}},
    };

    for (const auto& [key, expected] : cases)
        EXPECT_EQ (store->presetFileForKey (key), expected) << key;

    // A bare name prefers the user's file when there is one.
    writeBytes (user().getChildFile ("Lead.vyr"), "x");
    EXPECT_EQ (store->presetFileForKey ("Lead"), user().getChildFile ("Lead.vyr"));
    EXPECT_EQ (store->presetFileForKey (" Lead.VYR "), user().getChildFile ("Lead.vyr"));

    ASSERT_TRUE (user().getChildFile ("Folder.vyr").createDirectory().wasOk());
    EXPECT_EQ (store->presetFileForKey ("Folder"), root.getChildFile ("Folder.vyr"));
}

//==============================================================================
TEST_F (PresetStore, SavedPresetHasTheFileFormatAndNoSessionProperties)
{
    const auto store = makeStore();
    host.apvts.state.setProperty ("isStateA", true, nullptr);
    host.apvts.state.setProperty ("presetName", "User/X", nullptr);

    const auto target = user().getChildFile ("Saved.vyr");
    const auto result = store->savePreset (target);
    EXPECT_EQ (result.code, 0);
    EXPECT_TRUE (result.message.isEmpty());

    // At the layout defaults the saved file is the Default preset written with CR LF.
    const auto defaultText = juce::String::fromUTF8 (BinaryData::Default_vyr, BinaryData::Default_vyrSize);
    const auto saved = bytesOf (target).toString();
    EXPECT_EQ (saved, defaultText.replace ("\n", "\r\n"));
    EXPECT_FALSE (saved.contains ("isStateA"));
    EXPECT_FALSE (saved.contains ("presetName"));

    // The live tree keeps its properties; only the file drops them.
    EXPECT_TRUE (host.apvts.state.hasProperty ("isStateA"));

    host.set ("ts9DriveKnob", 7.25f);
    ASSERT_EQ (store->savePreset (target).code, 0);
    EXPECT_TRUE (bytesOf (target).toString().contains ("<PARAM id=\"ts9DriveKnob\" value=\"7.25\"/>"));
    EXPECT_EQ (listTree (user()), juce::StringArray ("Saved.vyr"));
}

TEST_F (PresetStore, SaveRecreatesADeletedFolder)
{
    const auto store = makeStore();
    ASSERT_TRUE (user().deleteRecursively());
    const auto target = user().getChildFile ("Deep/Again.vyr");

    EXPECT_EQ (store->savePreset (target).code, 0);
    EXPECT_TRUE (target.existsAsFile());
}

TEST_F (PresetStore, FailedSaveLeavesTheTargetAndNoTemporaryFile)
{
    const auto store = makeStore();

    // A non-empty folder where the file should go cannot be replaced.
    const auto target = user().getChildFile ("Busy.vyr");
    writeBytes (target.getChildFile ("inside.txt"), "x");
    const auto result = store->savePreset (target);
    EXPECT_EQ (result.code, 6);
    EXPECT_EQ (result.message, "Failed to replace preset target with temporary file.");
    EXPECT_TRUE (target.getChildFile ("inside.txt").existsAsFile());
    EXPECT_EQ (listTree (user()), juce::StringArray ({"Busy.vyr", "Busy.vyr/inside.txt"}));

    // A plain file where the folder should be.
    writeBytes (user().getChildFile ("Plain"), "x");
    const auto noFolder = store->savePreset (user().getChildFile ("Plain/Name.vyr"));
    EXPECT_EQ (noFolder.code, 2);
    EXPECT_EQ (noFolder.message, "Failed to create preset parent directory.");

    EXPECT_EQ (store->savePreset (store->presetFileForKey ("../escape")).code, 2);
}

// Everything below folder whose name ends in ".tmp".
static juce::StringArray temporaryFilesBelow (const juce::File& folder)
{
    juce::StringArray found;
    for (const auto& name : listTree (folder))
        if (name.endsWith (".tmp"))
            found.add (name);
    return found;
}

TEST_F (PresetStore, AShortWriteFailsTheSaveAndLeavesTheOldFileWhole)
{
    const auto store = makeStore();
    const auto target = user().getChildFile ("Take.vyr");
    ASSERT_EQ (store->savePreset (target).code, 0);
    const auto good = bytesOf (target);
    ASSERT_GT (good.getSize(), 600u);
    host.set ("ts9DriveKnob", 9.0f);

    const juce::MemoryBlock big (1000, true);
    {
        testing_support::ScopedFileSizeLimit limit (300);

        const auto result = store->savePreset (target);
        EXPECT_EQ (result.code, 5);
        EXPECT_EQ (result.message, "Failed while writing temporary preset file.");
        EXPECT_EQ (store->savePreset (user().getChildFile ("New.vyr")).code, 5);

        // The shared writer under the same limit, over a file and into a new one.
        EXPECT_FALSE (writeFileAtomically (target, big.getData(), big.getSize()));
        EXPECT_FALSE (writeFileAtomically (user().getChildFile ("Other.vyr"), big.getData(), big.getSize()));
    }

    EXPECT_EQ (bytesOf (target), good);
    EXPECT_EQ (listTree (user()), juce::StringArray ({ "Take.vyr" }));

    // Without the limit the same save goes through.
    EXPECT_EQ (store->savePreset (target).code, 0);
    EXPECT_NE (bytesOf (target), good);
}

TEST_F (PresetStore, AShortWriteFailsTheFactoryUpdateAndReplacesNothing)
{
    makeStore();
    const auto edited = factory().getChildFile ("Bass Grind.vyr");
    writeBytes (edited, "edited by the user");
    const auto missing = factory().getChildFile ("Crunchy Vox.vyr");
    ASSERT_TRUE (missing.deleteFile());
    const auto stale = factory().getChildFile ("Old Preset.vyr");
    writeBytes (stale, "old");
    writeBytes (manifest(), juce::String (expectedManifest) + "Factory/Old Preset.vyr\n");
    const auto manifestBefore = bytesOf (manifest());

    {
        // Every factory preset is larger than this.
        testing_support::ScopedFileSizeLimit limit (300);
        makeStore();
    }

    EXPECT_TRUE (factoryPresetUpdateFailed.load());
    EXPECT_EQ (bytesOf (edited).toString(), "edited by the user");
    EXPECT_FALSE (missing.exists());
    EXPECT_TRUE (stale.existsAsFile());
    EXPECT_EQ (bytesOf (manifest()), manifestBefore);
    EXPECT_EQ (temporaryFilesBelow (root), juce::StringArray());

    makeStore();
    EXPECT_FALSE (factoryPresetUpdateFailed.load());
    expectFactoryComplete();
}

TEST_F (PresetStore, AnOverwriteKeepsThePresetsPermissions)
{
    const auto store = makeStore();
    const auto elsewhere = home.getChildFile ("Elsewhere.vyr");

    struct Case
    {
        const char* name;
        int permissions;
        bool throughLink; // the preset is a link to a file elsewhere
    };

    const Case cases[] = {
        { "Private", 0600, false },
        { "Shared With The Group", 0664, false },
        { "Write Only", 0200, false },
        { "Link To A Private File", 0600, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto target = user().getChildFile (juce::String (c.name) + ".vyr");
        const auto old = c.throughLink ? elsewhere : target;
        writeBytes (old, "old");
        setPermissions (old, c.permissions);
        if (c.throughLink)
            ASSERT_TRUE (elsewhere.createSymbolicLink (target, true));

        ASSERT_EQ (store->savePreset (target).code, 0);

        EXPECT_FALSE (target.isSymbolicLink());
        EXPECT_EQ (permissionsOf (target), c.permissions);
        setPermissions (target, 0600); // so that a user other than root can read it here
        EXPECT_TRUE (bytesOf (target).toString().startsWith ("<?xml"));
        if (c.throughLink)
            EXPECT_EQ (bytesOf (elsewhere).toString(), "old");
    }

    // A new preset gets the usual permissions, less the umask.
    const auto umask = ::umask (022);
    ::umask (umask);
    const auto fresh = user().getChildFile ("New.vyr");
    ASSERT_EQ (store->savePreset (fresh).code, 0);
    EXPECT_EQ (permissionsOf (fresh), 0644 & ~(int) umask);

    EXPECT_EQ (temporaryFilesBelow (home), juce::StringArray());
}

TEST (AtomicWriteAsOrdinaryUser, AWriteOnlyFileStaysWriteOnlyAndAFolderThatCannotBeReadIsWritten)
{
    OrdinaryUserWorkspace user;
    MIRELLUX_NEED_ORDINARY_USER (user);

    // The new bytes are read back before the file gets the old one's permissions.
    const auto writeOnly = user.home.getChildFile ("Write Only.vyr");
    writeBytes (writeOnly, "old");
    setPermissions (writeOnly, 0200);

    // A folder that can be written but not read cannot be opened to sync it.
    const auto dropBox = user.home.getChildFile ("Drop Box");
    ASSERT_TRUE (dropBox.createDirectory().wasOk());
    ASSERT_EQ (::chmod (dropBox.getFullPathName().toRawUTF8(), 0300), 0);
    const auto dropped = dropBox.getChildFile ("Dropped.vyr");

    for (const auto& file : { writeOnly, dropped })
        EXPECT_EQ (user.runProbe ({ "write", file.getFullPathName().toStdString(), "new" }),
                   (int) AtomicWriteStatus::written)
            << file.getFullPathName();

    EXPECT_EQ (permissionsOf (writeOnly), 0200);

    // Written by the ordinary user, not by root, who may read any file.
    struct stat info;
    ASSERT_EQ (::stat (dropped.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_uid, user.uid);
    EXPECT_NE (info.st_uid, 0u);

    // Opened up so that a test that does not run as root can read what was written.
    setPermissions (writeOnly, 0600);
    ASSERT_EQ (::chmod (dropBox.getFullPathName().toRawUTF8(), 0700), 0);
    for (const auto& file : { writeOnly, dropped })
        EXPECT_EQ (bytesOf (file).toString(), "new") << file.getFullPathName();
    EXPECT_EQ (listTree (user.home), juce::StringArray ({ "Drop Box", "Drop Box/Dropped.vyr", "Write Only.vyr" }));
}

TEST_F (PresetStore, StartRemovesOnlyItsOwnStaleTemporaryFiles)
{
    makeStore();
    const auto now = juce::Time::getCurrentTime();
    const auto twoHoursAgo = now - juce::RelativeTime::hours (2);

    struct Case
    {
        juce::File file;
        juce::Time modified;
        bool removed;
    };

    const Case cases[] = {
        // Left by interrupted saves, factory syncs and manifest writes.
        {temporaryFileForAtomicWrite (user().getChildFile ("Take.vyr")), twoHoursAgo, true},
        {temporaryFileForAtomicWrite (factory().getChildFile ("Bass Grind.vyr")), twoHoursAgo, true},
        {temporaryFileForAtomicWrite (manifest()), twoHoursAgo, true},
        {user().getChildFile (".Take.vyr-0.tmp"), longAgo, true},
        // Another instance may still be writing a young one.
        {temporaryFileForAtomicWrite (user().getChildFile ("Fresh.vyr")), now - juce::RelativeTime::minutes (10), false},
        // Not ours: other names, other folders.
        {user().getChildFile (".notes.tmp"), longAgo, false},
        {user().getChildFile (".Take.vyr-xyz.tmp"), longAgo, false},
        {user().getChildFile ("Take.vyr-1f.tmp"), longAgo, false},
        {user().getChildFile (".Take.txt-1f.tmp"), longAgo, false},
        // Saves write into User's subfolders at any depth.
        {user().getChildFile ("Sub/.Take.vyr-1f.tmp"), longAgo, true},
        {temporaryFileForAtomicWrite (user().getChildFile ("Band/Deep/Deep.vyr")), twoHoursAgo, true},
        {asStands (user(), "~Drafts/.~Take.vyr-2b.tmp"), longAgo, true},
        // A young one there, and the user's own look-alikes, are kept.
        {temporaryFileForAtomicWrite (user().getChildFile ("Band/Deep/Young.vyr")), now - juce::RelativeTime::minutes (10), false},
        {user().getChildFile ("Band/.Deep.vyr-xyz.tmp"), longAgo, false},
        {user().getChildFile ("Band/Deep/.Deep.txt-1f.tmp"), longAgo, false},
        // Nothing is saved below the Factory folder or in the root's other folders.
        {factory().getChildFile ("Sub/.Take.vyr-1f.tmp"), longAgo, false},
        {root.getChildFile ("Other/.Take.vyr-1f.tmp"), longAgo, false},
        {root.getParentDirectory().getChildFile (".Presets.vyr-1f.tmp"), longAgo, false},
    };

    for (const auto& c : cases)
    {
        writeBytes (c.file, "partial");
        ASSERT_TRUE (c.file.setLastModificationTime (c.modified)) << c.file.getFullPathName();
    }

    // A folder named like a temporary file is not a file the store wrote.
    const auto folderLikeTemp = user().getChildFile (".Dir.vyr-2a.tmp");
    ASSERT_TRUE (folderLikeTemp.createDirectory().wasOk());
    ASSERT_TRUE (folderLikeTemp.setLastModificationTime (longAgo));

    makeStore();

    for (const auto& c : cases)
        EXPECT_EQ (c.file.exists(), ! c.removed) << c.file.getFullPathName();
    EXPECT_TRUE (folderLikeTemp.isDirectory());
}

TEST_F (PresetStore, StaleTemporaryFilesGoFromALinkedUserFolderAndStayBehindLinksBelowIt)
{
    // The User folder kept elsewhere (a synced folder) and linked into place.
    const auto elsewhere = home.getChildFile ("Sync/Presets");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    ASSERT_TRUE (root.createDirectory().wasOk());
    ASSERT_TRUE (elsewhere.createSymbolicLink (user(), false));

    // A link below it leads out of what a save writes to (saves never write through one).
    const auto outside = home.getChildFile ("Outside");
    ASSERT_TRUE (outside.createSymbolicLink (elsewhere.getChildFile ("Shared"), false));

    const juce::File stale[] = { elsewhere.getChildFile (".Take.vyr-1f.tmp"),
                                 elsewhere.getChildFile ("Band/.Deep.vyr-1f.tmp") };
    const auto behindLink = outside.getChildFile (".Take.vyr-1f.tmp");
    const auto lookAlikeLink = elsewhere.getChildFile (".Link.vyr-1f.tmp");

    for (const auto& file : stale)
        writeBytes (file, "partial");
    writeBytes (behindLink, "partial");
    ASSERT_TRUE (behindLink.createSymbolicLink (lookAlikeLink, false));

    for (const auto& file : { stale[0], stale[1], behindLink })
        ASSERT_TRUE (file.setLastModificationTime (longAgo));

    makeStore();

    for (const auto& file : stale)
        EXPECT_FALSE (file.exists()) << file.getFullPathName();
    EXPECT_TRUE (behindLink.existsAsFile());
    EXPECT_TRUE (lookAlikeLink.isSymbolicLink());
}

TEST (AtomicWrite, ReplacesWholeFilesAndRefusesNothingToWrite)
{
    const juce::TemporaryFile folder;
    const auto file = folder.getFile().getChildFile ("sub/a.vyr");
    const char data[] = "hello";

    EXPECT_FALSE (writeFileAtomically (file, data, 0));
    EXPECT_FALSE (writeFileAtomically (file, nullptr, 5));
    EXPECT_FALSE (file.exists());

    ASSERT_TRUE (writeFileAtomically (file, data, 5));
    EXPECT_EQ (bytesOf (file).toString(), "hello");
    ASSERT_TRUE (writeFileAtomically (file, data, 2));
    EXPECT_EQ (bytesOf (file).toString(), "he");
    EXPECT_EQ (listTree (folder.getFile()), juce::StringArray ({"sub", "sub/a.vyr"}));

    writeBytes (folder.getFile().getChildFile ("blocked"), "x");
    EXPECT_FALSE (writeFileAtomically (folder.getFile().getChildFile ("blocked/b.vyr"), data, 5));
}

TEST (AtomicWrite, TemporaryNamesNeverLookLikePresets)
{
    const auto target = juce::File ("/some/folder/My Tone.vyr");

    for (int i = 0; i < 20; ++i)
    {
        const auto temp = temporaryFileForAtomicWrite (target);
        EXPECT_EQ (temp.getParentDirectory(), target.getParentDirectory());
        EXPECT_TRUE (temp.getFileName().startsWithChar ('.'));
        EXPECT_FALSE (temp.getFileName().endsWithIgnoreCase (".vyr"));
        EXPECT_NE (temp, temporaryFileForAtomicWrite (target));
    }
}

TEST (AtomicWrite, TheLongestFileNamesWriteThroughAHiddenTemporaryThatFits)
{
    // Target names of 255 bytes, the most a file name may hold: ASCII, and names of three-
    // and four-byte characters, so that a cut inside a character would show.
    const auto utf8 = [] (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); };
    const juce::String names[] = {
        juce::String::repeatedString ("a", 251) + ".vyr",
        "ab" + juce::String::repeatedString (utf8 ("\xe9\x9f\xb3"), 83) + ".vyr",
        "abc" + juce::String::repeatedString (utf8 ("\xf0\x9f\x8e\xb8"), 62) + ".vyr",
    };

    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory().wasOk());

    for (const auto& name : names)
    {
        ASSERT_EQ (name.getNumBytesAsUTF8(), 255u);
        const auto target = folder.getFile().getChildFile (name);
        const auto tempName = temporaryFileForAtomicWrite (target).getFileName();
        SCOPED_TRACE (tempName);

        // Hidden, never a preset, and still one the store's clean-up knows for its own.
        EXPECT_LE (tempName.getNumBytesAsUTF8(), 255u);
        EXPECT_TRUE (tempName.startsWithChar ('.'));
        EXPECT_TRUE (tempName.endsWith (".tmp"));
        EXPECT_TRUE (isAtomicWriteTemporaryName (tempName));

        // Its name part is the start of the target's, with the extension kept.
        const auto part = tempName.substring (1, tempName.lastIndexOfChar ('-'));
        EXPECT_TRUE (part.endsWith (".vyr"));
        EXPECT_TRUE (name.startsWith (part.dropLastCharacters (4)));

        const char data[] = "bytes";
        EXPECT_TRUE (writeFileAtomically (target, data, 5));
        EXPECT_EQ (bytesOf (target).toString(), "bytes");
        EXPECT_EQ (listTree (folder.getFile()), juce::StringArray (name));
        target.deleteFile();
    }
}

TEST (ShippedPresetPaths, NormaliseAndSafety)
{
    const std::pair<const char*, const char*> normalised[] = {
        {"  Factory/Default.vyr ", "Factory/Default.vyr"},
        {"Factory\\Bass Grind.vyr", "Factory/Bass Grind.vyr"},
        {"///Factory//Sub///A.vyr", "Factory/Sub/A.vyr"},
        {"\\\\Factory\\\\A.vyr", "Factory/A.vyr"},
        {"", ""},
    };
    for (const auto& [in, out] : normalised)
        EXPECT_EQ (normalisePresetRelativePath (in), out) << in;

    for (const auto* safe :
         {"Factory/Default.vyr", "Factory/Sub/Old.vyr", "/Factory/A.vyr", "Factory\\A.vyr"})
        EXPECT_TRUE (isSafeShippedPresetPath (safe)) << safe;

    for (const auto* unsafe : {"", "Default.vyr", "User/Mine.vyr", "./User/Mine.vyr", "user/Mine.vyr",
                               "../x.vyr", "Factory/../User/Mine.vyr", "Factory/./A.vyr", "C:/x.vyr",
                               "Factory/C:x.vyr", "Factory/", "Factory/Sub/", "Factory/.vyr", "Factory/A.txt",
                               "Factory/A.VYR", "factory/A.vyr", "Factory/A\n.vyr", "Factory"})
        EXPECT_FALSE (isSafeShippedPresetPath (unsafe)) << unsafe;
}

TEST (PresetFileReading, ReadsRegularFilesOnlyAndParsesSafely)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory().wasOk());
    const auto good = folder.getFile().getChildFile ("good.vyr");
    writeBytes (good, "<?xml version=\"1.0\"?>\r\n<MIRELLUXParamsV3_RESET><PARAM id=\"a\" "
                      "value=\"1\"/></MIRELLUXParamsV3_RESET>");
    const auto xml = readPresetFileXml (good);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("MIRELLUXParamsV3_RESET"));

    // An outside reference would make the parser read /dev/zero for ever.
    const auto doctype = folder.getFile().getChildFile ("doctype.vyr");
    writeBytes (doctype,
                "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e SYSTEM \"/dev/zero\">]>\n<r>&e;</r>");
    EXPECT_EQ (readPresetFileXml (doctype), nullptr);

    const auto deep = folder.getFile().getChildFile ("deep.vyr");
    writeBytes (deep,
                juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000));
    EXPECT_EQ (readPresetFileXml (deep), nullptr);

    const auto linkToDevice = folder.getFile().getChildFile ("zero.vyr");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (linkToDevice, true));
    EXPECT_EQ (readPresetFileXml (linkToDevice), nullptr);
    EXPECT_EQ (readPresetFileXml (juce::File ("/dev/zero")), nullptr);
    EXPECT_EQ (readPresetFileXml (folder.getFile()), nullptr);
    EXPECT_EQ (readPresetFileXml (folder.getFile().getChildFile ("missing.vyr")), nullptr);

    const auto huge = folder.getFile().getChildFile ("huge.vyr");
    {
        juce::FileOutputStream out (huge);
        out.writeString ("<r>");
        out.writeRepeatedByte (' ', (size_t)maxPresetFileBytes);
        out.writeString ("</r>");
    }
    juce::String text;
    EXPECT_FALSE (readRegularTextFile (huge, text));
    EXPECT_TRUE (text.isEmpty());
    EXPECT_EQ (readPresetFileXml (huge), nullptr);
}

TEST (PresetFileReading, BytesNotInShortestFormUtf8AreRefusedBeforeAnyDecoding)
{
    // JUCE's text reader takes a file that is not UTF-8 as Windows-1252, where overlong
    // forms are harmless characters: the bytes are judged as they stand, one stray byte
    // anywhere is enough to refuse the file.
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory().wasOk());
    const std::string preset = "<MIRELLUXParamsV3_RESET><PARAM id=\"a\" value=\"1\"/></MIRELLUXParamsV3_RESET>";

    const struct
    {
        std::string bytes;
        bool taken;
    } rows[] = {
        { preset, true },
        { "\xef\xbb\xbf" + preset, true }, // a UTF-8 byte order mark, as JUCE's readers skip it
        { preset + "\x80", false },
        { "<MIRELLUXParamsV3_RESET><PARAM id=\"a\" value=\"caf\xe9\"/></MIRELLUXParamsV3_RESET>", false },
        { "<MIRELLUXParamsV3_RESET>\xc0\xbcPARAM id=\"a\" value=\"1\"/\xc0\xbe</MIRELLUXParamsV3_RESET>\x80", false },
        { std::string ("\xff\xfe<\0r\0/\0>\0", 10), false }, // UTF-16, which no writer of ours makes
    };

    const auto file = folder.getFile().getChildFile ("p.vyr");

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.bytes);
        ASSERT_TRUE (file.replaceWithData (row.bytes.data(), row.bytes.size()));
        const auto xml = readPresetFileXml (file);
        EXPECT_EQ (xml != nullptr, row.taken);

        if (xml != nullptr)
            EXPECT_EQ (xml->getChildByName ("PARAM")->getStringAttribute ("value"), "1");
    }
}

TEST (PresetFileReading, NamedPipesAreNotOpened)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory().wasOk());
    const auto fifo = folder.getFile().getChildFile ("pipe.vyr");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // Opening a pipe with no writer would block here.
    EXPECT_EQ (readPresetFileXml (fifo), nullptr);
}

TEST (PresetPaths, ALongRunOfLeadingSlashesIsStrippedInOnePass)
{
    // A damaged manifest may hold a megabyte of slashes on one line.
    const auto line = juce::String::repeatedString ("/", 1000000) + "Factory/Bass Grind.vyr";
    EXPECT_EQ (normalisePresetRelativePath (line), "Factory/Bass Grind.vyr");
}
