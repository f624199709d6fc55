// The processor's plug-in state: A/B slots, dirty tracking and the host state document.
//
// Every slot operation holds slotOperationLock for its whole length (tree replacement
// included), so that no two of them interleave: without it a switch could land between
// getStateInformation reading the active slot and storing its snapshot, writing one
// slot's settings into the other. The lock is never taken on the audio thread;
// parameterChanged only uses atomics. slotStateLock and slotPresetLock stay inside it,
// guarding the blocks and keys for readers that do not take the outer lock (the editor).

#include "engine/NumberText.h"
#include "engine/PluginProcessor.h"

#include "state/AsciiText.h"
#include "state/DirtyCompare.h"
#include "state/ExternalXml.h"
#include "state/HostState.h"
#include "state/ParamTree.h"
#include "state/PresetManager.h"

namespace
{
    constexpr size_t numTracked = (size_t) HostState::numTrackedParams;

    int slotIndex (int slot) noexcept { return slot > 0 ? 1 : 0; }

    // Keys come from host states, the clipboard and file names: one too long to name any
    // preset file names none, one beyond Unicode could not be read back from a saved
    // project, one whose bytes read as other characters than they show (an overlong "C0 AF"
    // reads as '/', and is written back so) comes back as another key, and none of them is
    // carried on into saved projects and copies.
    juce::String presetKeyOrDefault (const juce::String& key)
    {
        const auto trimmed = AsciiText::trim (key);
        return trimmed.isEmpty() || ! isShortestFormUtf8 (trimmed) || trimmed.getNumBytesAsUTF8() > maxPresetKeyBytes
                       || ! isWithinUnicode (trimmed)
                   ? HostState::defaultPresetKey
                   : trimmed;
    }

    // MemoryBlock's copy assignment hands memcpy a null pointer for an empty source.
    void assignBlock (juce::MemoryBlock& destination, const juce::MemoryBlock& source)
    {
        if (source.isEmpty())
            destination.reset();
        else
            destination = source;
    }

    bool isSnapshotSize (size_t size) noexcept { return size >= 1 && size <= maxSlotSnapshotBytes; }

    // A slot snapshot from outside the running instance (a host state, the state clipboard),
    // checked and repaired as every slot is, without its session properties; invalid when
    // refused. A throw from reading it makes it invalid data.
    juce::ValueTree readOutsideSlotSnapshot (const void* data, size_t size,
                                             const juce::AudioProcessorValueTreeState& apvts)
    {
        if (data == nullptr || ! isSnapshotSize (size))
            return {};

        try
        {
            auto xml = getExternalXmlFromBinary (data, size);

            if (xml == nullptr || ! isValidPresetXml (*xml, apvts))
                return {};

            auto tree = juce::ValueTree::fromXml (*xml);
            migrateLegacyFilterBoundaryValues (tree);

            if (! sanitiseParamTree (tree, apvts, { ParamTreeIds::bypassOn }))
                return {};

            stripSessionProperties (tree);
            return tree;
        }
        catch (...)
        {
            return {};
        }
    }

    // A baseline value in 0..1. A host can set NaN on a parameter: it counts at the
    // parameter's default, as the sound and the snapshots take it (a stored "nan" would
    // cost the slot its baseline when the project is read).
    float baselineValue (float normalised, const juce::RangedAudioParameter* p)
    {
        if (std::isfinite (normalised))
            return juce::jlimit (0.0f, 1.0f, normalised);

        return p != nullptr ? juce::jlimit (0.0f, 1.0f, p->getDefaultValue()) : 0.0f;
    }

    bool encodeTree (const juce::ValueTree& tree, juce::MemoryBlock& out)
    {
        out.reset();

        if (! tree.isValid())
            return false;

        if (auto xml = NumberText::createXml (tree))
            juce::AudioProcessor::copyXmlToBinary (*xml, out);

        return ! out.isEmpty();
    }

    juce::String formatBaselineValues (const DrovasMirelluxAudioProcessor::SlotBaseline& values)
    {
        juce::StringArray parts;

        for (auto& v : values)
            parts.add (NumberText::fixed ((double) v.load(), 9));

        return parts.joinIntoString (",");
    }

    // Every part between commas, empty ones included, when there are exactly expectedParts;
    // none otherwise, and none for a missing attribute.
    juce::StringArray splitAtCommas (const juce::XmlElement& element, const juce::String& attribute, int expectedParts)
    {
        juce::StringArray parts;

        if (! element.hasAttribute (attribute))
            return parts;

        // Counted before any part is made: a damaged project may carry megabytes of commas
        // here, and a String for each would cost hundreds of megabytes.
        const auto& text = element.getStringAttribute (attribute);
        int commas = 0;

        for (auto* c = text.toRawUTF8(); *c != 0; ++c)
            if (*c == ',' && ++commas >= expectedParts)
                return parts;

        if (commas != expectedParts - 1)
            return parts;

        auto start = text.getCharPointer();

        for (auto p = start;; ++p)
        {
            if (*p == ',' || p.isEmpty())
            {
                parts.add (juce::String (start, p));

                if (p.isEmpty())
                    return parts;

                start = p + 1;
            }
        }
    }
} // namespace

bool readsAsNonZeroInteger (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();

    if (*p == '+' || *p == '-')
        ++p;

    for (; *p >= '0' && *p <= '9'; ++p)
        if (*p != '0')
            return true;

    return false;
}

//==============================================================================
void DrovasMirelluxAudioProcessor::requestChangeMessage() noexcept
{
    changeMessagePending.store (true);
    rtAsync.request();
}

void DrovasMirelluxAudioProcessor::slotDataChanged() noexcept
{
    slotChangeCount.fetch_add (1);
    requestChangeMessage();
}

void DrovasMirelluxAudioProcessor::requestDirtyRecompute() noexcept
{
    dirtyRecomputePending.store (true);
    rtAsync.request();
}

juce::ValueTree DrovasMirelluxAudioProcessor::decodeSlotSnapshot (const void* data, size_t size) const
{
    if (data == nullptr || ! isSnapshotSize (size))
        return {};

    // A throw from reading outside data makes it invalid data; nothing has changed yet.
    try
    {
        auto xml = getExternalXmlFromBinary (data, size);

        if (xml == nullptr)
            return {};

        auto tree = juce::ValueTree::fromXml (*xml);

        // The tree type is a constant: the live tree may be replaced while this runs.
        if (! tree.isValid() || tree.getType() != ParamTreeIds::treeType)
            return {};

        return tree;
    }
    catch (...)
    {
        return {};
    }
}

int DrovasMirelluxAudioProcessor::computeDirtyMask (int slot) const noexcept
{
    const auto s = slotIndex (slot);
    int mask = 0;

    for (size_t i = 0; i < numTracked; ++i)
    {
        if (auto* p = trackedParams[i])
        {
            const auto value = juce::jlimit (0.0f, 1.0f, p->getValue());

            if (! valueMatchesBaseline (apvts, trackedParamIds[i], value, slotBaselineOf (s)[i].load()))
                mask |= 1 << (int) i;
        }
    }

    return mask;
}

void DrovasMirelluxAudioProcessor::recomputeSlotDirty (int slot)
{
    const auto s = slotIndex (slot);
    const auto mask = computeDirtyMask (s);
    slotDirtyMaskOf (s).store (mask);

    const bool dirty = mask != 0;

    if (slotDirtyOf (s).exchange (dirty) != dirty)
        requestChangeMessage();
}

//==============================================================================
void DrovasMirelluxAudioProcessor::snapshotLiveState (juce::MemoryBlock& out)
{
    auto tree = apvts.copyState();
    replaceNonFiniteValuesWithDefaults (tree, apvts);
    tree.setProperty (ParamTreeIds::filterOffSentinelsVersion, 1, nullptr);
    stripSessionProperties (tree);

    if (! encodeTree (tree, out))
        out.reset();
}

bool DrovasMirelluxAudioProcessor::isValidSlotState (const void* data, size_t size) const
{
    const juce::ScopedLock outer (slotOperationLock);
    return readOutsideSlotSnapshot (data, size, apvts).isValid();
}

bool DrovasMirelluxAudioProcessor::applySlotState (const juce::MemoryBlock& snapshot)
{
    const juce::ScopedLock outer (slotOperationLock);
    bool applied = false;

    {
        // Scoped: a throw from the replacement must not leave the apply open.
        const vyrDSP::rt::ScopedFlag suppress (&suppressDirtyTracking);
        const vyrDSP::rt::StateApplySequence::ScopedApply apply (stateApply);

        auto tree = decodeSlotSnapshot (snapshot.getData(), snapshot.getSize());

        if (tree.isValid())
        {
            const auto live = apvts.copyState();

            migrateLegacyFilterBoundaryValues (tree);
            stripSessionProperties (tree);
            removeParamChild (tree, ParamTreeIds::bypassOn);

            // Bypass is global: the live value survives every slot apply.
            for (auto child : live)
            {
                if (child.getProperty (ParamTreeIds::id).toString() == ParamTreeIds::bypassOn)
                {
                    tree.appendChild (child.createCopy(), nullptr);
                    break;
                }
            }

            apvts.replaceState (tree);
            applied = true;
        }
    }

    slotDataChanged();
    return applied;
}

bool DrovasMirelluxAudioProcessor::getSlotState (int slot, juce::MemoryBlock& out)
{
    const juce::ScopedLock outer (slotOperationLock);
    fillEmptySlotStores();
    const auto s = slotIndex (slot);

    if (s == (isStateA.load() ? 0 : 1))
    {
        snapshotLiveState (out);

        if (out.isEmpty())
            return false;
    }
    else
    {
        const juce::SpinLock::ScopedLockType lock (slotStateLock);
        assignBlock (out, slotStateOf (s));
    }

    return decodeSlotSnapshot (out.getData(), out.getSize()).isValid();
}

bool DrovasMirelluxAudioProcessor::setSlotState (int slot, const juce::MemoryBlock& snapshot)
{
    const juce::ScopedLock outer (slotOperationLock);
    fillEmptySlotStores();
    const auto s = slotIndex (slot);

    // Checked as a slot in a host state is: what is taken here, a saved project reads again.
    auto tree = readOutsideSlotSnapshot (snapshot.getData(), snapshot.getSize(), apvts);

    if (! tree.isValid())
        return false;

    juce::MemoryBlock encoded;

    // What is stored must read again: the writer escapes what the reader took raw.
    if (! encodeTree (tree, encoded) || ! isSnapshotSize (encoded.getSize())
        || ! decodeSlotSnapshot (encoded.getData(), encoded.getSize()).isValid())
        return false;

    {
        const juce::SpinLock::ScopedLockType lock (slotStateLock);
        assignBlock (slotStateOf (s), encoded);
    }

    if (s == (isStateA.load() ? 0 : 1))
        return applySlotState (encoded);

    slotDataChanged();
    return true;
}

void DrovasMirelluxAudioProcessor::setSlotPresetName (int slot, const juce::String& key)
{
    const juce::ScopedLock outer (slotOperationLock);
    const auto value = presetKeyOrDefault (key);

    const juce::SpinLock::ScopedLockType lock (slotPresetLock);
    slotPresetOf (slotIndex (slot)) = value;
}

void DrovasMirelluxAudioProcessor::setSlotInfo (int slot, const juce::String& key, bool modified,
                                                bool hasBaseline, const std::vector<float>& baseline)
{
    const juce::ScopedLock outer (slotOperationLock);
    const auto s = slotIndex (slot);

    setSlotPresetName (s, key);

    for (size_t i = 0; i < numTracked; ++i)
        slotBaselineOf (s)[i].store (i < baseline.size() ? baselineValue (baseline[i], trackedParams[i]) : 0.0f);

    slotHasBaselineOf (s).store (hasBaseline);
    slotDirtyOf (s).store (modified && hasBaseline);
    slotDataChanged();
}

int DrovasMirelluxAudioProcessor::recordLoadedPreset (const juce::String& key)
{
    const juce::ScopedLock outer (slotOperationLock);
    const auto slot = isStateA.load() ? 0 : 1;
    setSlotPresetName (slot, key);
    captureSlotBaseline (slot);
    return slot;
}

std::array<juce::String, 2> DrovasMirelluxAudioProcessor::copySlotPresetKeys() const
{
    const juce::SpinLock::ScopedLockType lock (slotPresetLock);
    return { slotPresetA, slotPresetB };
}

void DrovasMirelluxAudioProcessor::captureSlotBaseline (int slot)
{
    const juce::ScopedLock outer (slotOperationLock);
    const auto s = slotIndex (slot);

    // Hold the tracking off while the values are read, never shortening a longer hold.
    const auto hold = (int) (juce::Time::getMillisecondCounter() + 200);
    auto current = suppressDirtyUntilMs.load();

    while ((current == 0 || (juce::int32) ((juce::uint32) hold - (juce::uint32) current) > 0)
           && ! suppressDirtyUntilMs.compare_exchange_weak (current, hold))
    {
    }

    for (size_t i = 0; i < numTracked; ++i)
        slotBaselineOf (s)[i].store (trackedParams[i] != nullptr ? baselineValue (trackedParams[i]->getValue(), trackedParams[i])
                                                              : 0.0f);

    slotHasBaselineOf (s).store (true);
    slotDirtyMaskOf (s).store (0);
    slotDirtyOf (s).store (false);
    suppressDirtyUntilMs.store (0);
    slotDataChanged();
}

bool DrovasMirelluxAudioProcessor::copySlot (int from, int to)
{
    const juce::ScopedLock outer (slotOperationLock);
    const auto source = slotIndex (from);
    const auto target = slotIndex (to);

    if (source == target)
        return true;

    juce::MemoryBlock block;

    if (! getSlotState (source, block))
        return false;

    std::vector<float> baseline (numTracked);

    for (size_t i = 0; i < numTracked; ++i)
        baseline[i] = slotBaselineOf (source)[i].load();

    const auto sourceKey = AsciiText::trim (copySlotPresetKeys()[(size_t) source]);

    const bool modified = slotDirtyOf (source).load();
    const bool hasBaseline = slotHasBaselineOf (source).load();

    if (! setSlotState (target, block))
        return false;

    setSlotInfo (target, presetKeyOrDefault (sourceKey), modified, hasBaseline, baseline);
    return true;
}

void DrovasMirelluxAudioProcessor::switchToSlot (int slot)
{
    const juce::ScopedLock outer (slotOperationLock);
    fillEmptySlotStores(); // before the first preparation the slot being entered has no store yet
    const auto target = slotIndex (slot);
    const auto current = isStateA.load() ? 0 : 1;

    if (target == current)
        return;

    juce::MemoryBlock live;
    snapshotLiveState (live);

    juce::MemoryBlock targetSnapshot;
    {
        const juce::SpinLock::ScopedLockType lock (slotStateLock);
        assignBlock (slotStateOf (current), live); // the slot being left keeps exactly the live settings
        assignBlock (targetSnapshot, slotStateOf (target));
    }

    // A parameter change that lands after the tree replacement but before the live slot
    // flips is compared with the slot being left; that slot's flags stay as they were.
    const auto leftMask = slotDirtyMaskOf (current).load();
    const auto leftDirty = slotDirtyOf (current).load();

    if (! applySlotState (targetSnapshot))
        return;

    isStateA.store (target == 0);
    slotDirtyMaskOf (current).store (leftMask);
    slotDirtyOf (current).store (leftDirty);

    if (! slotHasBaselineOf (target).load())
        captureSlotBaseline (target);
    else
        recomputeSlotDirty (target);

    suppressDirtyUntilMs.store (0);
    slotDataChanged();
}

void DrovasMirelluxAudioProcessor::captureDefaultSlots()
{
    const juce::ScopedLock outer (slotOperationLock);
    fillEmptySlotStores();
}

void DrovasMirelluxAudioProcessor::fillEmptySlotStores()
{
    const juce::ScopedLock outer (slotOperationLock);

    if (defaultSlotsCaptured)
        return;

    bool anyEmpty = false;
    {
        const juce::SpinLock::ScopedLockType lock (slotStateLock);
        anyEmpty = slotStateA.isEmpty() || slotStateB.isEmpty();
    }

    if (anyEmpty)
    {
        juce::MemoryBlock live;
        snapshotLiveState (live);

        const juce::SpinLock::ScopedLockType lock (slotStateLock);

        for (auto* store : { &slotStateA, &slotStateB })
            if (store->isEmpty())
                assignBlock (*store, live);
    }

    defaultSlotsCaptured = true;
}

void DrovasMirelluxAudioProcessor::switchToStateA() { switchToSlot (0); }

void DrovasMirelluxAudioProcessor::switchToStateB() { switchToSlot (1); }

//==============================================================================
void DrovasMirelluxAudioProcessor::parameterChanged (const juce::String& parameterID, float)
{
    // Any thread, the audio thread included: atomics only, no lock, no allocation.
    const auto requestRecompute = [this] { requestDirtyRecompute(); };

    if (suppressDirtyTracking.load() || stateApply.isApplying())
        return requestRecompute();

    if (const auto hold = suppressDirtyUntilMs.load(); hold != 0)
        if ((juce::int32) ((juce::uint32) hold - juce::Time::getMillisecondCounter()) > 0)
            return requestRecompute();

    size_t index = numTracked;

    for (size_t i = 0; i < numTracked; ++i)
    {
        if (parameterID.getCharPointer() == trackedParamIds[i].getCharPointer() || parameterID == trackedParamIds[i])
        {
            index = i;
            break;
        }
    }

    if (index == numTracked)
        return requestRecompute();

    const auto s = isStateA.load() ? 0 : 1;
    auto* param = trackedParams[index];

    if (param == nullptr || ! slotHasBaselineOf (s).load())
        return requestRecompute();

    const auto value = juce::jlimit (0.0f, 1.0f, param->getValue());
    const int bit = 1 << (int) index;

    if (valueMatchesBaseline (apvts, trackedParamIds[index], value, slotBaselineOf (s)[index].load()))
    {
        const bool dirty = (slotDirtyMaskOf (s).fetch_and (~bit) & ~bit) != 0;

        if (slotDirtyOf (s).exchange (dirty) != dirty)
            requestChangeMessage();
    }
    else
    {
        slotDirtyMaskOf (s).fetch_or (bit);

        if (! slotDirtyOf (s).exchange (true))
            requestChangeMessage();
    }

    requestRecompute();
}

void DrovasMirelluxAudioProcessor::handleAsyncUpdate()
{
    if (dirtyRecomputePending.exchange (false))
    {
        // While a slot operation runs on another thread, try again at the next tick:
        // the message thread never waits for it.
        const juce::ScopedTryLock outer (slotOperationLock);

        if (! outer.isLocked())
        {
            requestDirtyRecompute();
        }
        else
        {
            const auto s = isStateA.load() ? 0 : 1;

            if (slotHasBaselineOf (s).load())
                recomputeSlotDirty (s);
        }
    }

    if (changeMessagePending.exchange (false))
        sendChangeMessage();
}

//==============================================================================
static HostStateSlotRecord readSlotRecord (const juce::XmlElement& element, DrovasMirelluxAudioProcessor& processor,
                                           int slot)
{
    HostStateSlotRecord record;
    const auto s = slotIndex (slot);
    const auto letter = juce::String (s == 0 ? "A" : "B");
    auto& apvts = processor.apvts;

    const juce::XmlElement* child = nullptr;

    for (auto* c : element.getChildIterator())
    {
        if (c->getTagName().equalsIgnoreCase ("STATE_" + letter))
        {
            child = c;
            break;
        }
    }

    if (child == nullptr)
        return record;

    // ASCII white space only, as in the "C" locale: the slot reads alike in every host.
    const auto text = AsciiText::trim (child->getAllSubText());

    if (text.isEmpty() || text.length() > HostState::maxSlotTextChars)
        return record;

    juce::MemoryBlock decoded;

    if (! decodeBase64Block (text, decoded))
        return record;

    const auto tree = readOutsideSlotSnapshot (decoded.getData(), decoded.getSize(), apvts);

    // What is stored must read again (the writer escapes what the reader took raw): the
    // outside-XML reader, without the slot lock that the restore already holds.
    if (! tree.isValid() || ! encodeTree (tree, record.snapshot) || ! isSnapshotSize (record.snapshot.getSize())
        || getExternalXmlFromBinary (record.snapshot.getData(), record.snapshot.getSize()) == nullptr)
        return record;

    record.presetKey = element.getStringAttribute ("slotPreset" + letter, HostState::defaultPresetKey);
    record.modified = readsAsNonZeroInteger (element.getStringAttribute ("slotDirty" + letter));

    const auto parts = splitAtCommas (element, "slotBaseline" + letter + "01", (int) numTracked);
    bool hasStoredBaseline = readsAsNonZeroInteger (element.getStringAttribute ("slotHasBaseline" + letter))
                             && parts.size() == (int) numTracked;

    for (size_t i = 0; hasStoredBaseline && i < numTracked; ++i)
    {
        double value = 0.0;

        if (parseStrictNumber (parts[(int) i], value))
            record.baseline[i] = (float) juce::jlimit (0.0, 1.0, value);
        else
            hasStoredBaseline = false;
    }

    if (! hasStoredBaseline)
        record.modified = false;

    for (size_t i = 0; i < numTracked; ++i)
    {
        float v = 0.0f;

        if (auto* param = processor.trackedParams[i])
        {
            double real = 0.0;

            for (auto p : tree)
            {
                if (p.getProperty (ParamTreeIds::id).toString() == processor.trackedParamIds[i])
                {
                    real = NumberText::toDouble (p.getProperty (ParamTreeIds::value));
                    break;
                }
            }

            v = param->convertTo0to1 ((float) real);
        }

        if (! hasStoredBaseline)
            record.baseline[i] = v;

        if (! valueMatchesBaseline (apvts, processor.trackedParamIds[i], v, record.baseline[i]))
            record.dirtyMask |= 1 << (int) i;
    }

    record.valid = true;
    return record;
}

HostStateSlotRecord readSlotFromStateXml (const juce::XmlElement& element, DrovasMirelluxAudioProcessor& processor,
                                          int slot)
{
    // Reading changes nothing: a throw from the slot's outside data makes the slot invalid.
    try
    {
        return readSlotRecord (element, processor, slot);
    }
    catch (...)
    {
        return {};
    }
}

void DrovasMirelluxAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock outer (slotOperationLock);
    const auto active = isStateA.load() ? 0 : 1;

    juce::XmlElement element (HostState::tag);
    element.setAttribute ("isStateA", active == 0 ? "1" : "0");

    auto* bypass = apvts.getParameter (ParamTreeIds::bypassOn);
    element.setAttribute ("globalBypassOn", bypass != nullptr && bypass->getValue() >= 0.5f ? "1" : "0");
    element.setAttribute ("uiShortcutsEnabled", (uiShortcutsFlags.load() & 1) != 0 ? "1" : "0");

    juce::MemoryBlock live;
    snapshotLiveState (live);

    juce::MemoryBlock stores[2];
    {
        const juce::SpinLock::ScopedLockType lock (slotStateLock);
        assignBlock (slotStateOf (active), live);
        assignBlock (stores[0], slotStateOf (0));
        assignBlock (stores[1], slotStateOf (1));
    }

    const auto keys = copySlotPresetKeys();

    element.setAttribute ("slotPresetA", keys[0]);
    element.setAttribute ("slotPresetB", keys[1]);
    element.setAttribute ("slotDirtyA", slotDirtyOf (0).load() ? "1" : "0");
    element.setAttribute ("slotDirtyB", slotDirtyOf (1).load() ? "1" : "0");
    element.setAttribute ("slotHasBaselineA", slotHasBaselineOf (0).load() ? "1" : "0");
    element.setAttribute ("slotHasBaselineB", slotHasBaselineOf (1).load() ? "1" : "0");
    element.setAttribute ("slotBaselineA01", formatSlotBaseline (0));
    element.setAttribute ("slotBaselineB01", formatSlotBaseline (1));

    element.createNewChildElement ("STATE_A")->addTextElement (stores[0].toBase64Encoding());
    element.createNewChildElement ("STATE_B")->addTextElement (stores[1].toBase64Encoding());

    element.setAttribute ("pluginVersion", HostState::pluginVersion);

    copyXmlToBinary (element, destData);
}

juce::String DrovasMirelluxAudioProcessor::formatSlotBaseline (int slot) const
{
    return formatBaselineValues (slotBaselineOf (slotIndex (slot)));
}

void DrovasMirelluxAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 1 || (size_t) sizeInBytes > HostState::maxBlobBytes)
        return;

    auto xml = getExternalXmlFromBinary (data, (size_t) sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (HostState::tag))
        return;

    const juce::ScopedLock outer (slotOperationLock);

    HostStateSlotRecord records[2] = { readSlotFromStateXml (*xml, *this, 0), readSlotFromStateXml (*xml, *this, 1) };

    if (! records[0].valid && ! records[1].valid)
        return;

    bool activeIsA = xml->getBoolAttribute ("isStateA", true);

    // A broken slot is repaired from the other, which then is the live one.
    if (! records[0].valid)
    {
        records[0] = records[1];
        activeIsA = false;
    }
    else if (! records[1].valid)
    {
        records[1] = records[0];
        activeIsA = true;
    }

    const auto active = activeIsA ? 0 : 1;

    if (! applySlotState (records[active].snapshot))
        return;

    {
        const juce::SpinLock::ScopedLockType lock (slotPresetLock);
        slotPresetOf (0) = presetKeyOrDefault (records[0].presetKey);
        slotPresetOf (1) = presetKeyOrDefault (records[1].presetKey);
    }

    // The per-user shortcut file (bit 1) has priority over the project.
    const int shortcutsOn = ! xml->hasAttribute ("uiShortcutsEnabled")
                            || readsAsNonZeroInteger (xml->getStringAttribute ("uiShortcutsEnabled"));
    auto flags = uiShortcutsFlags.load();

    while ((flags & 2) == 0 && ! uiShortcutsFlags.compare_exchange_weak (flags, shortcutsOn))
    {
    }

    for (int s = 0; s < 2; ++s)
    {
        for (size_t i = 0; i < numTracked; ++i)
            slotBaselineOf (s)[i].store (records[s].baseline[i]);

        slotHasBaselineOf (s).store (true);
        slotDirtyMaskOf (s).store (records[s].dirtyMask);
        slotDirtyOf (s).store (records[s].modified);
    }

    {
        const juce::SpinLock::ScopedLockType lock (slotStateLock);
        assignBlock (slotStateOf (0), records[0].snapshot);
        assignBlock (slotStateOf (1), records[1].snapshot);
    }

    isStateA.store (activeIsA);
    recomputeSlotDirty (active);
    suppressDirtyUntilMs.store (0);

    if (xml->hasAttribute ("globalBypassOn"))
        if (auto* bypass = apvts.getParameter (ParamTreeIds::bypassOn))
            bypass->setValueNotifyingHost (xml->getBoolAttribute ("globalBypassOn", false) ? 1.0f : 0.0f);

    slotDataChanged();
}
