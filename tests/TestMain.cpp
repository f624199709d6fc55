// Test entry point: every test process gets its own HOME before the first processor
// exists, and a JUCE message manager on the main thread.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <string>

#if JUCE_LINUX
 #include <dlfcn.h>

/*  Makes JUCE windows usable in tests on a bare X server (Xvfb without a window manager).
    - Such a server has never interned WM_PROTOCOLS and WM_STATE, which JUCE sets and reads
      on every window; interning them first avoids a BadAtom error. The connection stays
      open: an X server that loses its last client resets and forgets its atoms.
    - Outside a JUCE application nobody installs an X error handler, and Xlib's default one
      ends the process on any error, for example a BadWindow when a window of another test
      process goes away while JUCE looks at it. Errors are ignored here, as JUCE's own
      applications do.
*/
static int ignoreXError (void*, void*)
{
    return 0;
}

static void prepareX11ForTests()
{
    auto* lib = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (lib == nullptr)
        return;

    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

    auto open = reinterpret_cast<OpenDisplay> (::dlsym (lib, "XOpenDisplay"));
    auto intern = reinterpret_cast<InternAtom> (::dlsym (lib, "XInternAtom"));
    auto setErrorHandler = reinterpret_cast<SetErrorHandler> (::dlsym (lib, "XSetErrorHandler"));

    if (setErrorHandler != nullptr)
        setErrorHandler (ignoreXError);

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
    prepareX11ForTests();
   #endif

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    juce::File (juce::String (templ)).deleteRecursively();
    return result;
}
