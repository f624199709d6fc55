// The file rules behind loading, saving and deleting presets, on a real preset store in a
// fresh HOME.
#include "presetui/PresetActions.h"
#include "state/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    class PresetActions : public preset_test::FreshHome
    {
    protected:
        void SetUp() override
        {
            FreshHome::SetUp();
            store = std::make_unique<PresetManager> (host.apvts, "MIRELLUX", &host.applySequence, &host.suppressFlag,
                                                     nullptr);
        }

        void TearDown() override
        {
            store.reset();
            FreshHome::TearDown();
        }

        juce::String presetText (const juce::String& extraRootAttributes = {}, const juce::String& drive = "7.5")
        {
            return "<?xml version=\"1.0\"?>\n<MIRELLUXParamsV3_RESET " + extraRootAttributes
                   + ">\n  <PARAM id=\"ts9DriveKnob\" value=\"" + drive + "\"/>\n</MIRELLUXParamsV3_RESET>\n";
        }

        preset_test::ParamHost host;
        std::unique_ptr<PresetManager> store;
    };

    double valueIn (const juce::ValueTree& tree, const juce::String& id)
    {
        for (auto child : tree)
            if (child.getProperty ("id").toString() == id)
                return (double) child.getProperty ("value");
        return -1.0;
    }
} // namespace

TEST_F (PresetActions, FallbackKeyOrder)
{
    std::vector<PresetEntry> list { { "User/A", "A", false }, { "User/B", "B", false } };
    EXPECT_EQ (fallbackPresetKey (*store, list), "Factory/Default");

    ASSERT_TRUE (factory().getChildFile ("Default.vyr").deleteFile());
    EXPECT_EQ (fallbackPresetKey (*store, list), "Factory/Default"); // nothing exists

    preset_test::writeBytes (user().getChildFile ("B.vyr"), presetText());
    EXPECT_EQ (fallbackPresetKey (*store, list), "User/B");

    // A bare "Default" is looked up in the User folder first, then in the root.
    preset_test::writeBytes (root.getChildFile ("Default.vyr"), presetText());
    EXPECT_EQ (fallbackPresetKey (*store, list), "Default");

    // A folder in place of the default file does not count.
    ASSERT_TRUE (factory().getChildFile ("Default.vyr").createDirectory().wasOk());
    EXPECT_EQ (fallbackPresetKey (*store, list), "Default");
}

TEST_F (PresetActions, ReadsValidPresetsAndDropsSessionProperties)
{
    const auto file = user().getChildFile ("Ok.vyr");
    preset_test::writeBytes (file, presetText ("isStateA=\"0\" presetName=\"Other\""));

    const auto tree = readPresetTreeForLoad (file, host.apvts);
    ASSERT_TRUE (tree.isValid());
    EXPECT_FALSE (tree.hasProperty ("isStateA"));
    EXPECT_FALSE (tree.hasProperty ("presetName"));
    EXPECT_DOUBLE_EQ (valueIn (tree, "ts9DriveKnob"), 7.5);
    EXPECT_EQ (tree.getNumChildren(), 15); // repaired: the missing parameters at their defaults

    // The factory presets as installed all load.
    for (const auto& f : factory().findChildFiles (juce::File::findFiles, false, "*.vyr"))
        EXPECT_TRUE (readPresetTreeForLoad (f, host.apvts).isValid()) << f.getFileName();
}

TEST_F (PresetActions, RefusesBrokenAndHostileFiles)
{
    const auto outside = home.getChildFile ("secret.xml");
    preset_test::writeBytes (outside, presetText());

    struct Case
    {
        const char* what;
        juce::String text;
    };

    const Case cases[] = {
        { "empty", "" },
        { "not xml", "hello" },
        { "truncated", presetText().dropLastCharacters (20) },
        { "other root tag", "<OtherTree><PARAM id=\"ts9DriveKnob\" value=\"1\"/></OtherTree>" },
        { "unknown child", "<MIRELLUXParamsV3_RESET><FOO/></MIRELLUXParamsV3_RESET>" },
        { "not a number", presetText ({}, "loud") },
        { "not finite", presetText ({}, "inf") },
        { "doctype to another file",
          "<!DOCTYPE x SYSTEM \"" + outside.getFullPathName() + "\">" + presetText() },
        { "entity expansion",
          "<!DOCTYPE x [<!ENTITY a \"aaaa\">]><MIRELLUXParamsV3_RESET>&a;</MIRELLUXParamsV3_RESET>" },
        { "deep nesting", juce::String::repeatedString ("<a>", 5000) },
    };

    for (const auto& c : cases)
    {
        const auto file = user().getChildFile ("Bad.vyr");
        preset_test::writeBytes (file, c.text);
        EXPECT_FALSE (readPresetTreeForLoad (file, host.apvts).isValid()) << c.what;
    }

    // Oversized, a folder, a missing file.
    const auto big = user().getChildFile ("Big.vyr");
    preset_test::writeBytes (big, presetText() + juce::String::repeatedString ("<!-- pad -->", 100000));
    EXPECT_FALSE (readPresetTreeForLoad (big, host.apvts).isValid());

    const auto folder = user().getChildFile ("Folder.vyr");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    EXPECT_FALSE (readPresetTreeForLoad (folder, host.apvts).isValid());
    EXPECT_FALSE (readPresetTreeForLoad (user().getChildFile ("Gone.vyr"), host.apvts).isValid());
    EXPECT_FALSE (readPresetTreeForLoad ({}, host.apvts).isValid());
}

TEST_F (PresetActions, SaveIntoUserFolderOnly)
{
    struct Case
    {
        const char* name;
        int code;
    };

    const Case refused[] = { { "", 1 }, { "   ", 1 }, { "Factory/Evil", 1 }, { "factory/x", 1 },
                             { "../Factory/Evil", 1 } };

    for (const auto& c : refused)
        EXPECT_EQ (savePresetInUserFolder (*store, c.name).code, c.code) << c.name;

    EXPECT_FALSE (factory().getChildFile ("Evil.vyr").exists());

    host.set ("ts9DriveKnob", 3.0f);
    const auto result = savePresetInUserFolder (*store, "  Take 2  ");
    EXPECT_EQ (result.code, 0) << result.message;

    const auto file = user().getChildFile ("Take 2.vyr");
    ASSERT_TRUE (file.existsAsFile());
    const auto tree = readPresetTreeForLoad (file, host.apvts);
    ASSERT_TRUE (tree.isValid());
    EXPECT_NEAR (valueIn (tree, "ts9DriveKnob"), 3.0, 1e-6);
}

TEST_F (PresetActions, SaveFailureComesBackWithItsCode)
{
    // A plain file where the User folder should be: the store cannot create the folder.
    ASSERT_TRUE (user().deleteRecursively());
    preset_test::writeBytes (user(), "not a folder");

    const auto result = savePresetInUserFolder (*store, "Take");
    EXPECT_GE (result.code, 2);
    EXPECT_LE (result.code, 7);

    EXPECT_EQ (saveFailureTexts (1).first, "Invalid Name");
    EXPECT_EQ (saveFailureTexts (1).second, "This preset name can't be used. Please choose another name.");
    for (int code = 2; code <= 6; ++code)
        EXPECT_EQ (saveFailureTexts (code).first, "Preset not saved");
    EXPECT_EQ (saveFailureTexts (7).first, "Save Failed");
    EXPECT_EQ (saveFailureTexts (7).second, "We couldn't save your preset. Please try again.");
}

TEST_F (PresetActions, DeleteOnlyFromTheUserFolder)
{
    preset_test::writeBytes (user().getChildFile ("Take 2.vyr"), presetText());
    preset_test::writeBytes (root.getChildFile ("Loose.vyr"), presetText());

    EXPECT_FALSE (deleteUserPresetFile (nullptr, "User/Take 2"));
    EXPECT_FALSE (deleteUserPresetFile (store.get(), ""));

    EXPECT_TRUE (deleteUserPresetFile (store.get(), "User/Take 2"));
    EXPECT_FALSE (user().getChildFile ("Take 2.vyr").exists());

    // Already gone counts as done.
    EXPECT_TRUE (deleteUserPresetFile (store.get(), "User/Take 2"));

    // A preset lying directly in the root is kept.
    EXPECT_FALSE (deleteUserPresetFile (store.get(), "Loose"));
    EXPECT_TRUE (root.getChildFile ("Loose.vyr").existsAsFile());

    // Factory files are never deleted, whatever the key says.
    EXPECT_FALSE (deleteUserPresetFile (store.get(), "Factory/Default"));
    // A key that climbs out maps to no file: nothing was deleted, which is a failure.
    EXPECT_FALSE (deleteUserPresetFile (store.get(), "User/../Factory/Default"));
    EXPECT_TRUE (factory().getChildFile ("Default.vyr").existsAsFile());

    // A folder named like a preset is no preset: left alone, and nothing was deleted.
    ASSERT_TRUE (user().getChildFile ("Dir.vyr").createDirectory().wasOk());
    EXPECT_FALSE (deleteUserPresetFile (store.get(), "User/Dir"));
    EXPECT_TRUE (user().getChildFile ("Dir.vyr").isDirectory());
}

TEST_F (PresetActions, DeleteChecksTheRealPathBelowTheUserFolderOnly)
{
    // A link anywhere between the User folder and the file, the file itself included,
    // leads the delete out of the folder.
    ASSERT_TRUE (factory().createSymbolicLink (user().getChildFile ("link"), true));
    ASSERT_TRUE (factory().getChildFile ("Default.vyr").createSymbolicLink (user().getChildFile ("Alias.vyr"), true));
    ASSERT_TRUE (home.getChildFile ("gone.vyr").createSymbolicLink (user().getChildFile ("Dangling.vyr"), true));

    for (auto* key : { "User/link/Default", "User/Alias", "User/Dangling" })
        EXPECT_FALSE (deleteUserPresetFile (store.get(), key)) << key;

    EXPECT_TRUE (factory().getChildFile ("Default.vyr").existsAsFile());
    EXPECT_TRUE (user().getChildFile ("Alias.vyr").isSymbolicLink());
    EXPECT_TRUE (user().getChildFile ("Dangling.vyr").isSymbolicLink());
}

TEST_F (PresetActions, AUserFolderThatLinksToTheFactoryPresetsDeletesNothing)
{
    ASSERT_TRUE (user().deleteRecursively());
    ASSERT_TRUE (factory().createSymbolicLink (user(), true));

    EXPECT_FALSE (deleteUserPresetFile (store.get(), "User/Default"));
    EXPECT_TRUE (factory().getChildFile ("Default.vyr").existsAsFile());
}

TEST_F (PresetActions, AUserFolderLinkedToAPathNotInShortestFormDeletes)
{
    // The User folder links to a folder whose name holds a stray 0x80 (a name another
    // system left): its real path, which the delete checks, is read as it stands.
    const auto target = home.getFullPathName().toStdString() + "/Real \x80" + std::string (40, 'b');
    ASSERT_EQ (::mkdir (target.c_str(), 0755), 0);
    ASSERT_TRUE (user().deleteRecursively());
    ASSERT_EQ (::symlink (target.c_str(), user().getFullPathName().toRawUTF8()), 0);
    preset_test::writeBytes (user().getChildFile ("Mine.vyr"), presetText());

    EXPECT_TRUE (deleteUserPresetFile (store.get(), "User/Mine"));
    EXPECT_FALSE (user().getChildFile ("Mine.vyr").exists());

    // JUCE's own listing, which removes the temporary HOME, would overrun on the name.
    ::unlink (user().getFullPathName().toRawUTF8());
    ::rmdir (target.c_str());
}

TEST (PresetActionsLinks, ALinkAboveTheUserFolderIsFine)
{
    // Many dotfile set-ups make ~/.config itself a link.
    const juce::TemporaryFile scratch;
    const auto realConfig = scratch.getFile().getChildFile ("dotfiles/config");
    const auto home = scratch.getFile().getChildFile ("home");
    ASSERT_TRUE (realConfig.createDirectory().wasOk());
    ASSERT_TRUE (home.createDirectory().wasOk());
    ASSERT_TRUE (realConfig.createSymbolicLink (home.getChildFile (".config"), true));

    juce::String previousHome;
    if (const auto* old = std::getenv ("HOME"))
        previousHome = old;
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    {
        preset_test::ParamHost host;
        PresetManager store (host.apvts, "MIRELLUX", &host.applySequence, &host.suppressFlag, nullptr);
        ASSERT_TRUE (store.userDir.isAChildOf (home));
        preset_test::writeBytes (store.userDir.getChildFile ("Mine.vyr"), "x");

        EXPECT_TRUE (deleteUserPresetFile (&store, "User/Mine"));
        EXPECT_FALSE (store.userDir.getChildFile ("Mine.vyr").exists());
    }

    ::setenv ("HOME", previousHome.toRawUTF8(), 1);
    scratch.getFile().deleteRecursively();
}
