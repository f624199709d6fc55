/*
 * Checks the resources compiled into BinaryData against expectations written out by hand, so a
 * dropped, reordered or altered resource fails a test. One table drives the lookup and image
 * tests: a nonzero byte count asks for an exact size, and a nonzero width asks for a PNG check.
 * Presets are instead rebuilt as text from their parameter values and compared with the embedded
 * data. The tests share only constant tables and need no order among themselves.
 */
#include "state/EmbeddedResources.h"
#include "BinaryData.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

namespace
{
struct TableRow
{
    // Key for getNamedResource, which is case-sensitive, unlike the file name lookup through
    // findEmbeddedFile.
    const char* identifier;
    const char* fileName;
    int bytes; // 0 where only the pixels are fixed
    // Both 0 for a row that is not an image; the image test skips rows by width alone.
    int width, height;
};

// The embedded resources in table order.
const TableRow resourceTable[] = {
    {"All_At_Eleven_vyr", "All At Eleven.vyr", 753, 0, 0},
    {"Bass_Grind_vyr", "Bass Grind.vyr", 786, 0, 0},
    {"Classic_Tubescreamer_vyr", "Classic Tubescreamer.vyr", 778, 0, 0},
    {"Clicky_Kick_vyr", "Clicky Kick.vyr", 777, 0, 0},
    {"Crunchy_Vox_vyr", "Crunchy Vox.vyr", 795, 0, 0},
    {"Default_vyr", "Default.vyr", 716, 0, 0},
    {"Drum_Rooms_Push_vyr", "Drum Rooms Push.vyr", 800, 0, 0},
    {"Mirellan_Push_vyr", "Mirellan Push.vyr", 791, 0, 0},
    {"Overheads_Detail_vyr", "Overheads Detail.vyr", 806, 0, 0},
    {"Snappy_Snare_vyr", "Snappy Snare.vyr", 813, 0, 0},
    {"MRX_DROVAS_OD_LED_png", "MRX_DROVAS_OD_LED.png", 0, 128, 128},
    {"JostBlack_ttf", "JostBlack.ttf", 61692, 0, 0},
    {"QEB_DROVAS_CMP_TOGGLE_png", "QEB_DROVAS_CMP_TOGGLE.png", 0, 96, 96},
    {"QEB_DROVAS_OD_KNOB_png", "QEB_DROVAS_OD_KNOB.png", 0, 160, 160},
    {"MontserratBold_ttf", "MontserratBold.ttf", 335788, 0, 0},
    {"MontserratLight_ttf", "MontserratLight.ttf", 330888, 0, 0},
    {"MontserratMedium_ttf", "MontserratMedium.ttf", 330872, 0, 0},
    {"DROVAS_BG_png", "DROVAS_BG.png", 0, 1024, 1056},
    {"DROVAS_WHITE_KNOB_png", "DROVAS_WHITE_KNOB.png", 0, 128, 128},
};

// The factory presets' values as written in the files, in the files' ID order.
struct PresetValues
{
    // File name without its extension: the preset test appends ".vyr" and turns the result into
    // the resource identifier.
    const char* name;
    const char* channelMode;
    const char* hpfHz;
    const char* limiterButton;
    const char* lpfHz;
    const char* bite;
    const char* drive;
    const char* level;
    const char* tone;
    // Line ending of the whole file: true for CR LF, false for LF.
    bool crlf;
};

// Values stay strings because the comparison is on text: a number formatted again could lose the
// ".0" of "20001.0" or change a digit of "-3.790000438690186".
const PresetValues factoryPresets[] = {
    {"All At Eleven", "0.0", "0.0", "1.0", "20001.0", "10.0", "10.0", "-3.790000438690186", "10.0", true},
    {"Bass Grind", "0.0", "0.0", "1.0", "7353.8955078125", "5.489999771118164", "6.309999942779541",
     "-4.000000476837158", "5.0", true},
    {"Classic Tubescreamer", "0.0", "0.0", "0.0", "20001.0", "2.730000019073486", "1.990000009536743",
     "2.479999303817749", "6.25", true},
    {"Clicky Kick", "0.0", "0.0", "1.0", "20001.0", "6.210000038146973", "2.919999837875366", "0.0",
     "4.579999923706055", true},
    {"Crunchy Vox", "0.0", "85.28446197509766", "2.0", "9412.1650390625", "3.769999980926514",
     "4.009999752044678", "-3.190000534057617", "6.509999752044678", false},
    {"Default", "0.0", "0.0", "0.0", "20001.0", "0.0", "5.0", "0.0", "5.0", false},
    {"Drum Rooms Push", "1.0", "67.11747741699219", "1.0", "8827.8603515625", "0.0", "3.559999942779541",
     "-3.540000438690186", "2.599999904632568", true},
    {"Mirellan Push", "0.0", "0.0", "0.0", "20001.0", "2.200000047683716", "1.029999971389771",
     "3.959999322891235", "4.049999713897705", true},
    {"Overheads Detail", "0.0", "217.1660919189453", "1.0", "20001.0", "1.629999995231628",
     "1.079999923706055", "-1.440000534057617", "5.380000114440918", true},
    {"Snappy Snare", "0.0", "94.44406890869141", "1.0", "11707.58984375", "4.819999694824219",
     "2.200000047683716", "-3.550000429153442", "5.650000095367432", true},
};

// Builds the complete text of a preset file. The Default preset, for example, has 697 characters
// of content in 19 lines, and 19 LF endings bring it to the 716 bytes in the resource table.
juce::String expectedPresetText (const PresetValues& p)
{
    // The order here is the order of the PARAM lines, so moving an entry breaks the comparison.
    // Parameters with a literal value are the same in all the presets.
    const std::pair<const char*, const char*> params[] = {
        {"bypassOn", "0.0"},
        {"channelMode", p.channelMode},
        {"filterButton", "0.0"},
        {"globalMix", "100.0"},
        {"hpfHz", p.hpfHz},
        {"inputGain", "0.0"},
        {"limiterButton", p.limiterButton},
        {"lpfHz", p.lpfHz},
        {"msDelayForPhase", "0.0"},
        {"outputGain", "0.0"},
        {"ts9BiteKnob", p.bite},
        {"ts9DriveKnob", p.drive},
        {"ts9LevelKnob", p.level},
        {"ts9ToneKnob", p.tone},
        {"wetPolarity", "0.0"},
    };

    // The empty string yields the blank line between the XML declaration and the root element.
    juce::StringArray lines{"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "",
                            "<MIRELLUXParamsV3_RESET filterOffSentinelsVersion=\"1\">"};
    for (const auto& [id, value] : params)
        lines.add (juce::String ("  <PARAM id=\"") + id + "\" value=\"" + value + "\"/>");
    lines.add ("</MIRELLUXParamsV3_RESET>");

    const juce::String eol = p.crlf ? "\r\n" : "\n";
    // Joining puts the ending only between lines, so the last line needs its own.
    return lines.joinIntoString (eol) + eol;
}
} // namespace

TEST (EmbeddedResources, TableHasTheNineteenFilesInOrderAndEveryNameResolves)
{
    // Must stop the test on a mismatch, because the loop below indexes resourceTable up to the
    // size BinaryData reports.
    ASSERT_EQ (BinaryData::namedResourceListSize, (int)std::size (resourceTable));

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto& row = resourceTable[i];
        SCOPED_TRACE (row.fileName);

        EXPECT_STREQ (BinaryData::namedResourceList[i], row.identifier);
        EXPECT_STREQ (BinaryData::originalFilenames[i], row.fileName);
        EXPECT_EQ (resourceNameForFile (row.fileName), row.identifier);

        // Starts at a value no resource can have, so a lookup that leaves the size untouched fails
        // the check that follows.
        int size = -1;
        const auto* data = BinaryData::getNamedResource (row.identifier, size);
        ASSERT_NE (data, nullptr);
        EXPECT_GT (size, 0);

        if (row.bytes > 0)
        {
            EXPECT_EQ (size, row.bytes);
        }

        int sizeByFileName = -1;
        // Compares addresses, not contents: "DEFAULT.VYR" must lead to the very same embedded data
        // as the identifier "Default_vyr".
        EXPECT_EQ (findEmbeddedFile (juce::String (row.fileName).toUpperCase(), sizeByFileName), data);
        EXPECT_EQ (sizeByFileName, size);
    }
}

TEST (EmbeddedResources, UnknownIdentifiersGiveNothing)
{
    // Near misses of a real identifier: the original file name, two changes of case, nothing at
    // all, and one trailing underscore too many.
    for (const auto* name : {"Default.vyr", "default_vyr", "DEFAULT_VYR", "", "Default_vyr_"})
    {
        SCOPED_TRACE (name);
        // A nonzero start shows that a failed lookup resets the size itself.
        int size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }

    int size = 123;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (findEmbeddedFile ("Missing.vyr", size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (EmbeddedResources, ResourceNameForFileFollowsTheBuildsRule)
{
    // Space, dot, hyphen and plus each become an underscore, and a leading digit gets one in
    // front: "8 Bit.vyr" gives "_8_Bit_vyr". An empty name stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"Mirellan Push.vyr", "Mirellan_Push_vyr"},
        {"8 Bit.vyr", "_8_Bit_vyr"},
        {"MRX_DROVAS_OD_LED.png", "MRX_DROVAS_OD_LED_png"},
        {"a-b+c.ttf", "a_b_c_ttf"},
        {"", ""},
        {"9", "_9"},
    };

    for (const auto& [fileName, identifier] : cases)
        EXPECT_EQ (resourceNameForFile (fileName), identifier) << fileName;
}

TEST (EmbeddedResources, FactoryPresetsAreByteExact)
{
    for (const auto& preset : factoryPresets)
    {
        SCOPED_TRACE (preset.name);

        int size = 0;
        // The temporary string behind toRawUTF8 lives until the end of this full expression, so
        // the pointer is valid during the call.
        const auto* data = BinaryData::getNamedResource (
            resourceNameForFile (juce::String (preset.name) + ".vyr").toRawUTF8(), size);
        ASSERT_NE (data, nullptr);

        const auto expected = expectedPresetText (preset);
        // All At Eleven shows the cost of CR LF: 715 characters plus 19 two-byte endings make 753
        // bytes.
        EXPECT_EQ (size, (int)expected.getNumBytesAsUTF8());
        EXPECT_EQ (juce::String::fromUTF8 (data, size), expected);

        // CR LF files have no bare LF, LF files have no CR at all.
        const juce::String text (juce::String::fromUTF8 (data, size));
        EXPECT_EQ (text.contains ("\r"), preset.crlf);
        // With the CR LF pairs removed, a remaining LF must have stood alone.
        EXPECT_EQ (text.replace ("\r\n", "").contains ("\n"), !preset.crlf);
    }
}

TEST (EmbeddedResources, ImagesAreRgbaPngsThatDecodeAtTheirPixelSizes)
{
    for (const auto& row : resourceTable)
    {
        if (row.width == 0)
            continue;

        SCOPED_TRACE (row.fileName);
        int size = 0;
        const auto* data = BinaryData::getNamedResource (row.identifier, size);
        ASSERT_NE (data, nullptr);

        // The header: signature, then IHDR with width, height, bit depth 8 and colour type 6 (RGBA).
        ASSERT_GT (size, 26);
        const auto* bytes = reinterpret_cast<const juce::uint8*> (data);
        // Starts at the second byte because the first byte of a PNG signature is not ASCII.
        EXPECT_EQ (juce::String::fromUTF8 (data + 1, 3), "PNG");
        // Eight signature bytes, four of chunk length and four of chunk type put the width at
        // offset 16 and the height at 20. PNG stores them big-endian: a height of 1056 is 00 00 04
        // 20.
        EXPECT_EQ ((int)juce::ByteOrder::bigEndianInt (bytes + 16), row.width);
        EXPECT_EQ ((int)juce::ByteOrder::bigEndianInt (bytes + 20), row.height);
        EXPECT_EQ (bytes[24], 8);
        EXPECT_EQ (bytes[25], 6);

        // A correct header does not prove that the pixel data decodes, so the image is also loaded
        // in full.
        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t)size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), row.width);
        EXPECT_EQ (image.getHeight(), row.height);
    }
}

TEST (EmbeddedResources, TypefacesLoadWithTheirFamilies)
{
    const std::pair<const char*, const char*> fonts[] = {
        {"JostBlack_ttf", "Jost"},
        {"MontserratBold_ttf", "Montserrat"},
        {"MontserratLight_ttf", "Montserrat"},
        {"MontserratMedium_ttf", "Montserrat"},
    };

    for (const auto& [identifier, family] : fonts)
    {
        SCOPED_TRACE (identifier);
        int size = 0;
        const auto* data = BinaryData::getNamedResource (identifier, size);
        ASSERT_NE (data, nullptr);

        const auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t)size);
        ASSERT_NE (typeface, nullptr);
        // Only the start of the name is compared, so a typeface name that continues after the
        // family still passes.
        EXPECT_TRUE (typeface->getName().startsWith (family)) << typeface->getName();
    }
}
