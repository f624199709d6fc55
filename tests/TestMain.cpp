// Test entry point: every test process gets its own HOME before the first processor
// exists, and a JUCE message manager on the main thread.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <string>

#if JUCE_LINUX
 #include <dlfcn.h>

// A bare X server (Xvfb with no window manager) has never interned WM_PROTOCOLS and
// WM_STATE, which JUCE sets and reads on every window; outside a JUCE application nothing
// catches the BadAtom error and Xlib ends the process. Interning them first makes windows
// work in tests. The connection stays open: an X server that loses its last client resets
// and forgets its atoms.
static void internWindowManagerAtoms()
{
    auto* lib = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (lib == nullptr)
        return;

    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);

    auto open = reinterpret_cast<OpenDisplay> (::dlsym (lib, "XOpenDisplay"));
    auto intern = reinterpret_cast<InternAtom> (::dlsym (lib, "XInternAtom"));

    if (open != nullptr && intern != nullptr)
        if (auto* display = open (nullptr))
            for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_STATE", "WM_CHANGE_STATE" })
                intern (display, name, 0);
}
#endif

int main (int argc, char** argv)
{
    std::string templ = "/tmp/mirellux-test-home-XXXXXX";
    if (::mkdtemp (templ.data()) == nullptr)
        return 2;
    ::setenv ("HOME", templ.c_str(), 1);

    ::testing::InitGoogleTest (&argc, argv);

   #if JUCE_LINUX
    internWindowManagerAtoms();
   #endif

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    juce::File (juce::String (templ)).deleteRecursively();
    return result;
}
