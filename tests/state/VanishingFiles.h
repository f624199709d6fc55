#pragma once

// Files that another process removes at the last moment: the test binary's own unlink()
// and remove() (they take the C library's place for every caller in the binary, JUCE's
// File::deleteFile included) remove a marked file for real and then fail with ENOENT,
// as the system call does for the slower of two processes removing one file. Every
// other path goes straight to the system.
#include <juce_core/juce_core.h>

#include <initializer_list>

namespace vanishing_files
{
    class RemovedByAnotherProcess
    {
    public:
        explicit RemovedByAnotherProcess (std::initializer_list<juce::String> paths);
        ~RemovedByAnotherProcess();

        /** How many removal calls met a marked file. */
        int removalsSeen() const;

        JUCE_DECLARE_NON_COPYABLE (RemovedByAnotherProcess)
    };

    /** Files removed by another process between the reading of their folder and the first
        look at them: the binary's own lstat() removes a marked file for real and fails
        with ENOENT. */
    class RemovedBeforeItsFirstLook
    {
    public:
        explicit RemovedBeforeItsFirstLook (const juce::StringArray& paths);
        ~RemovedBeforeItsFirstLook();

        /** How many looks met a marked file. */
        int looksSeen() const;

        JUCE_DECLARE_NON_COPYABLE (RemovedBeforeItsFirstLook)
    };
} // namespace vanishing_files
