// The costliest host states the readers accept: a restore, then two saves, as a host does
// when it opens a project and saves it twice. Reports milliseconds for the restore and for
// the two saves together.
//
//   build/release/bench/MirelluxBench --benchmark_filter=stateRead      (a Release build)
//
// Shapes, each a whole host state with its two slot snapshots at their limits:
// - names: every element and attribute the shape check allows, each attribute with a name
//   of its own (the parser pools every distinct name in one sorted list);
// - references: in each of the three documents one attribute value as long as the bound on
//   the parser's copying for references allows, with a reference every 250 bytes;
// - both: the two together in every document;
// - commas: a slot baseline of nothing but commas, as long as the size limit allows.
//
// Beside the time, peak_heap_mb is the most heap the restore held at once beyond what was
// live before it.

#include "engine/PluginProcessor.h"
#include "state/ExternalXml.h"
#include "state/HostState.h"

#include "../tests/RawXmlBinary.h"
#include "PeakHeap.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace
{
    enum class Shape
    {
        names,
        references,
        both,
        commas
    };

    // A distinct attribute name for each call within one document set.
    struct NameSource
    {
        juce::String prefix;
        int next = 0;

        juce::String operator()() { return prefix + juce::String (next++); }
    };

    // The longest value whose references stay within the copy bound: the parser copies the
    // value read so far at each of them.
    juce::String referenceHeavyValue()
    {
        juce::String value;
        juce::uint64 copied = 0;
        const juce::String gap = juce::String::repeatedString ("x", 250);

        for (;;)
        {
            const auto length = (juce::uint64) value.length();

            if (copied + length + 250 > maxReferenceCopyBytes)
                return value;

            copied += length + 250;
            value << gap << "&amp;";
        }
    }

    // Attributes of unique names, as raw text, enough to bring an element to the limit.
    juce::String uniqueAttributes (NameSource& names, int count)
    {
        juce::String text;
        for (int i = 0; i < count; ++i)
            text << " " << names() << "=\"1\"";
        return text;
    }

    juce::String snapshotText (Shape shape, NameSource& names, const juce::String& references)
    {
        const bool withNames = shape != Shape::references;
        const bool withReferences = shape != Shape::names;
        const juce::String drive ("<PARAM id=\"ts9DriveKnob\" value=\"7\"");

        juce::String text ("<MIRELLUXParamsV3_RESET filterOffSentinelsVersion=\"1\"");

        if (withReferences)
            text << " note=\"" << references << "\"";

        text << (withNames ? uniqueAttributes (names, maxAttributesPerElement - (withReferences ? 2 : 1)) : "") << ">";

        // Repeated parameters with one value are valid; the root is the first element.
        for (int i = 1; i < (withNames ? maxElementsPerDocument : 2); ++i)
            text << drive << (withNames ? uniqueAttributes (names, maxAttributesPerElement - 2) : "") << "/>";

        return text + "</MIRELLUXParamsV3_RESET>";
    }

    juce::MemoryBlock commaState()
    {
        const juce::String snapshot ("<MIRELLUXParamsV3_RESET filterOffSentinelsVersion=\"1\">"
                                     "<PARAM id=\"ts9DriveKnob\" value=\"7\"/></MIRELLUXParamsV3_RESET>");
        const auto slot = testing_support::rawXmlBinary (snapshot).toBase64Encoding();

        const auto document = [&] (int commas)
        {
            return testing_support::rawXmlBinary (
                "<MIRELLUXStateV3_RESET isStateA=\"1\" globalBypassOn=\"0\" uiShortcutsEnabled=\"1\""
                " slotPresetA=\"Factory/Default\" slotPresetB=\"Factory/Default\" slotDirtyA=\"0\""
                " slotDirtyB=\"0\" slotHasBaselineA=\"1\" slotHasBaselineB=\"0\" slotBaselineA01=\""
                + juce::String::repeatedString (",", commas)
                + "\" slotBaselineB01=\"\" pluginVersion=\"1\"><STATE_A>" + slot + "</STATE_A><STATE_B>" + slot
                + "</STATE_B></MIRELLUXStateV3_RESET>");
        };

        // Every byte the limit leaves after the rest of the document is a comma.
        const auto rest = (int) document (0).getSize();
        return document ((int) HostState::maxBlobBytes - rest);
    }

    juce::MemoryBlock hostState (Shape shape, NameSource& names, const juce::String& references)
    {
        if (shape == Shape::commas)
            return commaState();

        const bool withNames = shape != Shape::references;
        const bool withReferences = shape != Shape::names;

        // The twelve attributes the plug-in writes, then what the check allows beside them.
        juce::String text ("<MIRELLUXStateV3_RESET isStateA=\"1\" globalBypassOn=\"0\" uiShortcutsEnabled=\"1\""
                           " slotPresetA=\"Factory/Default\" slotPresetB=\"Factory/Default\" slotDirtyA=\"0\""
                           " slotDirtyB=\"0\" slotHasBaselineA=\"0\" slotHasBaselineB=\"0\" slotBaselineA01=\"\""
                           " slotBaselineB01=\"\" pluginVersion=\"1\"");

        if (withReferences)
            text << " note=\"" << references << "\"";

        text << (withNames ? uniqueAttributes (names, maxAttributesPerElement - 12 - (withReferences ? 1 : 0)) : "") << ">";

        for (auto* slot : { "STATE_A", "STATE_B" })
            text << "<" << slot << ">" << testing_support::rawXmlBinary (snapshotText (shape, names, references)).toBase64Encoding() << "</"
                 << slot << ">";

        for (int i = 4; i <= (withNames ? maxElementsPerDocument : 0); ++i)
            text << "<X" << uniqueAttributes (names, maxAttributesPerElement) << "/>";

        text << "</MIRELLUXStateV3_RESET>";
        return testing_support::rawXmlBinary (text);
    }

    void stateReadBench (benchmark::State& state, Shape shape)
    {
        DrovasMirelluxAudioProcessor processor;
        const auto references = referenceHeavyValue();
        double readSeconds = 0.0, saveSeconds = 0.0;
        int rounds = 0;
        size_t bytes = 0, peakBytes = 0;

        for (auto _ : state)
        {
            state.PauseTiming();
            // Names no earlier round has pooled, in a pool that has just been cleared of
            // unused names, as after a quiet minute in a host.
            NameSource names { "n" + juce::String (rounds) + "x" };
            const auto document = hostState (shape, names, references);
            bytes = document.getSize();
            juce::StringPool::getGlobalPool().garbageCollect();
            processor.apvts.getParameter ("ts9DriveKnob")->setValueNotifyingHost (0.0f);
            state.ResumeTiming();

            peakheap::startStretch();
            const auto start = std::chrono::steady_clock::now();
            processor.setStateInformation (document.getData(), (int) document.getSize());
            const auto read = std::chrono::steady_clock::now();
            peakBytes = std::max (peakBytes, peakheap::peakSinceStart());

            juce::MemoryBlock first, second;
            processor.getStateInformation (first);
            processor.getStateInformation (second);
            const auto saved = std::chrono::steady_clock::now();

            readSeconds += std::chrono::duration<double> (read - start).count();
            saveSeconds += std::chrono::duration<double> (saved - read).count();
            ++rounds;

            if (bytes > HostState::maxBlobBytes
                || processor.apvts.getParameter ("ts9DriveKnob")->convertFrom0to1 (
                       processor.apvts.getParameter ("ts9DriveKnob")->getValue())
                       != 7.0f)
                state.SkipWithError ("the shape was not accepted");
        }

        state.counters["read_ms"] = readSeconds * 1000.0 / rounds;
        state.counters["two_saves_ms"] = saveSeconds * 1000.0 / rounds;
        state.counters["state_bytes"] = (double) bytes;
        state.counters["peak_heap_mb"] = (double) peakBytes / (1024.0 * 1024.0);
    }
} // namespace

BENCHMARK_CAPTURE (stateReadBench, 1_names, Shape::names)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK_CAPTURE (stateReadBench, 2_references, Shape::references)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK_CAPTURE (stateReadBench, 3_both, Shape::both)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK_CAPTURE (stateReadBench, 4_commas, Shape::commas)->Unit (benchmark::kMillisecond)->MinTime (2.0);
