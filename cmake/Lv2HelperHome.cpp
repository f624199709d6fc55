// Runs JUCE's LV2 manifest helper with HOME pointed into the build folder, so loading the
// plug-in during the build never touches the builder's own settings or presets.
#include <cstdlib>
#include <sys/stat.h>

int juceLv2HelperMain (int argc, const char** argv);

int main (int argc, const char** argv)
{
    ::mkdir (MIRELLUX_LV2_HELPER_HOME, 0755);
    ::setenv ("HOME", MIRELLUX_LV2_HELPER_HOME, 1);
    return juceLv2HelperMain (argc, argv);
}
