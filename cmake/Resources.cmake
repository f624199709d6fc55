# The files compiled into the plug-in, in the order of the resource table: the factory
# presets, the editor images and the typefaces. BinaryData.h reaches them by identifier.
set(mirellux_resource_files
    "resources/presets/All At Eleven.vyr"
    "resources/presets/Bass Grind.vyr"
    "resources/presets/Classic Tubescreamer.vyr"
    "resources/presets/Clicky Kick.vyr"
    "resources/presets/Crunchy Vox.vyr"
    "resources/presets/Default.vyr"
    "resources/presets/Drum Rooms Push.vyr"
    "resources/presets/Mirellan Push.vyr"
    "resources/presets/Overheads Detail.vyr"
    "resources/presets/Snappy Snare.vyr"
    "resources/images/MRX_DROVAS_OD_LED.png"
    "resources/fonts/JostBlack.ttf"
    "resources/images/QEB_DROVAS_CMP_TOGGLE.png"
    "resources/images/QEB_DROVAS_OD_KNOB.png"
    "resources/fonts/MontserratBold.ttf"
    "resources/fonts/MontserratLight.ttf"
    "resources/fonts/MontserratMedium.ttf"
    "resources/images/DROVAS_BG.png"
    "resources/images/DROVAS_WHITE_KNOB.png")

list(TRANSFORM mirellux_resource_files PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")

juce_add_binary_data(MirelluxBinaryData
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES ${mirellux_resource_files})

# JUCE's rule regenerates only when the file list changes; edited resources must count too.
add_custom_command(
    OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_MirelluxBinaryData/JuceLibraryCode/BinaryData1.cpp"
    APPEND
    DEPENDS ${mirellux_resource_files})

# Linked into the plug-in's shared object.
set_target_properties(MirelluxBinaryData PROPERTIES POSITION_INDEPENDENT_CODE TRUE)

# Public, so the tests that link the shared code see BinaryData.h too.
target_link_libraries(Mirellux PUBLIC MirelluxBinaryData)
