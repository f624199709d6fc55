#pragma once

#include <juce_core/juce_core.h>

/*  The files compiled into the plug-in (cmake/Resources.cmake): the factory presets,
    the editor images and the typefaces, reached through BinaryData. */

/** The identifier the build gives to a resource file of this name: letters and digits
    stay, everything else becomes '_', and a leading digit gets a '_' in front. */
juce::String resourceNameForFile (const juce::String& fileName);

/** The bytes of the embedded file whose original name equals fileName, ignoring case;
    null with size 0 when there is none. */
const char* findEmbeddedFile (const juce::String& fileName, int& size);
