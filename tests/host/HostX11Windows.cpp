/*
 * Finds another process's visible top-level windows over its own X connection and can ask one to
 * close. Windows are matched by the process id stored on them as a property. The connection lives
 * as long as the object, and isOpen() must be true before windows are listed or closed.
 */
#include "HostX11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace hosttest
{
namespace
{
    // Gives -1 when the window has no usable pid property, which matches no real process.
    long pidOf (Display* display, Window window)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        long pid = -1;

        if (XGetWindowProperty (display, window, XInternAtom (display, "_NET_WM_PID", False), 0, 1, False,
                                XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success &&
            data != nullptr)
        {
            // Xlib hands 32-bit property items over as an array of long, even where long has 64
            // bits.
            if (format == 32 && count == 1)
                pid = *reinterpret_cast<long*> (data);
            // Freed whether or not the value was usable, since Xlib may allocate data even for an
            // empty property.
            XFree (data);
        }

        return pid;
    }
} // namespace

XDisplay::XDisplay()
    : display (XOpenDisplay (nullptr))
{
}

XDisplay::~XDisplay()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

std::vector<unsigned long> XDisplay::viewableWindowsOf (pid_t pid)
{
    std::vector<unsigned long> found;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    // The suite's display has no window manager: top-level windows are the root's children.
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return found;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes{};

        if (pidOf (display, children[i]) == (long)pid &&
            XGetWindowAttributes (display, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable)
            found.push_back (children[i]);
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

void XDisplay::askToClose (unsigned long window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    // Xlib buffers requests; without the flush the message could wait here until a later call.
    XFlush (display);
}
} // namespace hosttest
