#pragma once

// A key store as the system store is without a session bus: nothing can be saved, keys
// last for the run, and removing one reaches no secure store.

#include "ai/KeyStore.h"

namespace marrowind::test
{
struct UnreachableKeyStore : talvor::KeyStore
{
    talvor::MemoryKeyStore memory;

    bool storeKey (const juce::String& target, const juce::String& key) override
    {
        memory.storeKey (target, key);
        return false;
    }

    juce::String readKey (const juce::String& target) override { return memory.readKey (target); }

    talvor::KeyRemoval removeKey (const juce::String& target) override
    {
        memory.removeKey (target);
        return talvor::KeyRemoval::unreachable;
    }
};
} // namespace marrowind::test
