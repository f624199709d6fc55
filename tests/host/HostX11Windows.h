#pragma once

// The X windows of another process, without JUCE: Xlib's names clash with JUCE's.
#include <sys/types.h>

#include <vector>

struct _XDisplay;

namespace hosttest
{
class XDisplay
{
public:
    XDisplay();
    ~XDisplay();
    XDisplay (const XDisplay&) = delete;
    XDisplay& operator= (const XDisplay&) = delete;

    bool isOpen() const { return display != nullptr; }

    // The top-level windows a process has mapped, found through the pid JUCE puts on them.
    std::vector<unsigned long> viewableWindowsOf (pid_t pid);

    // What a window manager sends when the user closes a window.
    void askToClose (unsigned long window);

private:
    _XDisplay* display;
};
} // namespace hosttest
