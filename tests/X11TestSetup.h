#pragma once

// Shared by the unit-test and host-test entry points.
#include <juce_core/juce_core.h>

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
inline int ignoreXError (void*, void*)
{
    return 0;
}

inline void prepareX11ForTests()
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
