# JUCE's LV2 manifest helper loads the freshly built plug-in, which runs the processor's
# constructor and with it the preset store's first-run work under $HOME. We define the
# helper target ourselves (JUCE skips its own when one exists) so that it always runs with
# HOME inside the build folder, whoever starts the build.
find_package(Threads REQUIRED)

get_target_property(_juce_module_path juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(_lv2_dump_source "${_juce_module_path}/juce_audio_plugin_client/LV2/juce_LV2TurtleDumpProgram.cpp")

add_executable(juce_lv2_helper "${_lv2_dump_source}" "${CMAKE_CURRENT_LIST_DIR}/Lv2HelperHome.cpp")
set_source_files_properties("${_lv2_dump_source}" PROPERTIES COMPILE_DEFINITIONS "main=juceLv2HelperMain")
target_compile_definitions(juce_lv2_helper PRIVATE
    MIRELLUX_LV2_HELPER_HOME="${CMAKE_BINARY_DIR}/lv2-helper-home")
target_compile_features(juce_lv2_helper PRIVATE cxx_std_17)
set_target_properties(juce_lv2_helper PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
target_link_libraries(juce_lv2_helper PRIVATE ${CMAKE_DL_LIBS} Threads::Threads)
