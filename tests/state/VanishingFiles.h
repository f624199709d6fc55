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
} // namespace vanishing_files
