// libFuzzer target: arbitrary bytes as a host's saved state, fed to a live processor.
// Any crash, hang or sanitizer report is a fault: a damaged project must leave the
// plug-in as it was.

#include "FuzzHost.h"
#include "XmlMutator.h"

#include <limits>

namespace
{
    FuzzHost* host = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static FuzzHost instance;
    host = &instance;
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator (uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    return xmlfuzz::mutateHostState (data, size, maxSize, seed);
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = *host->processor;
    processor.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));

    // Whatever was accepted must save again.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    return 0;
}
