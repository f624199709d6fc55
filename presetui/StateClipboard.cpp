/*
 * Keeps one copied slot state for the whole process: write moves a complete set of fields in and
 * read copies it out, both under the same lock, so read returns fields that belong to a single
 * write.
 */
#include "presetui/StateClipboard.h"

StateClipboard::Contents StateClipboard::read()
{
    const juce::ScopedLock sl (lock);
    Contents c;

    // MemoryBlock's assignment hands memcpy a null source for an empty block.
    if (! state.isEmpty())
        c.state = state;

    c.presetKey = presetKey;
    c.modified = modified;
    c.hasValues = hasValues;
    c.values = values;
    return c;
}

void StateClipboard::write (Contents c)
{
    const juce::ScopedLock sl (lock);
    state = std::move (c.state);
    presetKey = std::move (c.presetKey);
    modified = c.modified;
    hasValues = c.hasValues;
    values = std::move (c.values);
}

StateClipboard& StateClipboard::getInstance()
{
    static StateClipboard clipboard;
    return clipboard;
}
