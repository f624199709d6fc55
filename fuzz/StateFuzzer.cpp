// libFuzzer target: arbitrary bytes as a host's saved state, fed to a live processor.
// Any crash, hang or sanitizer report is a fault: a damaged project must leave the
// plug-in as it was. A state the processor accepts must also travel: it is saved as the
// host would save it and reopened twice, each time in the other of two instances, and a
// reopen that is refused or that differs in anything the state carries (active slot,
// both slots' parameter values, keys, flags and baselines, bypass, shortcuts) aborts.

#include "FuzzHost.h"
#include "XmlMutator.h"

#include "engine/NumberText.h"
#include "state/ParamTree.h"

#include <array>
#include <cstdio>
#include <limits>
#include <vector>

namespace
{
    using Processor = DrovasMirelluxAudioProcessor;

    struct StateFuzzHost : FuzzHost
    {
        // A second instance for the reopens; it shares the first one's temporary HOME.
        std::unique_ptr<Processor> other = std::make_unique<Processor>();
    };

    StateFuzzHost* host = nullptr;

    // One slot as the processor hands it out: its snapshot through the slot interface
    // (the live parameters for the active slot, the stored snapshot for the other), read
    // the way the parameter attachment reads a tree (the last child with an ID wins, a
    // parameter without one keeps its default), and everything the state stores beside it.
    struct SlotView
    {
        bool readable = false;
        std::vector<float> values;
        juce::String key;
        bool modified = false, hasBaseline = false;
        int dirtyMask = 0;
        juce::String baseline; // as the state writes it
    };

    struct StateView
    {
        bool activeIsA = true, bypass = false, shortcuts = false;
        SlotView slots[2];
    };

    std::vector<float> snapshotValues (Processor& p, const juce::MemoryBlock& snapshot)
    {
        const auto& params = p.getParameters();
        std::vector<float> values;

        for (auto* param : params)
            values.push_back (static_cast<juce::RangedAudioParameter*> (param)->convertFrom0to1 (param->getDefaultValue()));

        auto xml = getExternalXmlFromBinary (snapshot.getData(), snapshot.getSize());

        if (xml == nullptr)
            return values;

        for (auto* child : xml->getChildIterator())
        {
            const auto id = child->getStringAttribute ("id");

            // Bypass is global: no slot carries it.
            if (id == ParamTreeIds::bypassOn)
                continue;

            for (int i = 0; i < params.size(); ++i)
                if (static_cast<juce::AudioProcessorParameterWithID*> (params[i])->paramID == id && child->hasAttribute ("value"))
                    values[(size_t) i] = (float) NumberText::readLeading (child->getStringAttribute ("value"));
        }

        return values;
    }

    StateView viewOf (Processor& p)
    {
        StateView view;
        view.activeIsA = p.isStateA.load();
        view.bypass = p.apvts.getRawParameterValue (ParamTreeIds::bypassOn)->load() >= 0.5f;
        view.shortcuts = (p.uiShortcutsFlags.load() & 1) != 0;

        const auto keys = p.copySlotPresetKeys();

        for (int s = 0; s < 2; ++s)
        {
            auto& slot = view.slots[s];
            juce::MemoryBlock snapshot;
            slot.readable = p.getSlotState (s, snapshot);
            slot.values = snapshotValues (p, snapshot);
            slot.key = keys[(size_t) s];
            slot.modified = p.slotDirtyOf (s).load();
            slot.hasBaseline = p.slotHasBaselineOf (s).load();
            slot.dirtyMask = p.slotDirtyMaskOf (s).load();
            slot.baseline = p.formatSlotBaseline (s);
        }

        return view;
    }

    // A known state before each restore: a fresh instance's parameters, and neither slot
    // with a baseline. setStateInformation reports nothing, but every restore it accepts
    // gives both slots a baseline, and a refused one changes none of this.
    void resetToKnownState (Processor& p)
    {
        host->resetParameters (p);

        for (int s = 0; s < 2; ++s)
            p.setSlotInfo (s, {}, false, false, {});
    }

    bool restore (Processor& p, const void* data, size_t size)
    {
        resetToKnownState (p);
        p.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));
        return p.slotHasBaselineOf (0).load() && p.slotHasBaselineOf (1).load();
    }

    // Reopen 0 is the state the input itself gave.
    [[noreturn]] void finding (int reopen, const char* what, const juce::String& detail = {})
    {
        std::fprintf (stderr, "\n*** Round trip, reopen %d: %s %s\n", reopen, what, detail.toRawUTF8());
        std::abort();
    }

    void compare (int reopen, Processor& p, const StateView& before, const StateView& after)
    {
        if (before.activeIsA != after.activeIsA)
            finding (reopen, "the active slot differs");

        if (before.bypass != after.bypass)
            finding (reopen, "the global bypass differs");

        if (before.shortcuts != after.shortcuts)
            finding (reopen, "the shortcut setting differs");

        for (int s = 0; s < 2; ++s)
        {
            const auto& a = before.slots[s];
            const auto& b = after.slots[s];
            const auto slot = juce::String (s == 0 ? "A" : "B");

            if (! a.readable)
                finding (reopen - 1, "the processor cannot read back its own snapshot of slot", slot);

            if (! b.readable)
                finding (reopen, "the processor cannot read back its own snapshot of slot", slot);

            if (a.key != b.key)
                finding (reopen, "the key differs in slot", slot + ": " + a.key.quoted() + " / " + b.key.quoted());

            if (a.modified != b.modified || a.hasBaseline != b.hasBaseline || a.dirtyMask != b.dirtyMask)
                finding (reopen, "the dirty flags differ in slot", slot);

            if (a.baseline != b.baseline)
                finding (reopen, "the baseline differs in slot", slot + ": " + a.baseline + " / " + b.baseline);

            for (size_t i = 0; i < a.values.size(); ++i)
                if (! (a.values[i] == b.values[i]))
                    finding (reopen, "a parameter value differs in slot",
                             slot + ", " + static_cast<juce::AudioProcessorParameterWithID*> (p.getParameters()[(int) i])->paramID
                                 + ": " + juce::String (a.values[i], 9) + " / " + juce::String (b.values[i], 9));
        }
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static StateFuzzHost instance;
    host = &instance;
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator (uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    return xmlfuzz::mutateHostState (data, size, maxSize, seed);
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& first = *host->processor;
    auto& second = *host->other;

    if (! restore (first, data, size))
        return 0;

    // Whatever was accepted must save, and what it saves must reopen to the same state,
    // twice: a slot may survive one reopen and be lost at the next.
    auto view = viewOf (first);
    Processor* from = &first;
    Processor* to = &second;

    for (int reopen = 1; reopen <= 2; ++reopen)
    {
        juce::MemoryBlock saved;
        from->getStateInformation (saved);

        if (! restore (*to, saved.getData(), saved.getSize()))
            finding (reopen, "the processor refuses the state it saved");

        auto reopened = viewOf (*to);
        compare (reopen, *to, view, reopened);
        view = std::move (reopened);
        std::swap (from, to);
    }

    return 0;
}
