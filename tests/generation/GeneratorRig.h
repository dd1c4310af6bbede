/*
 * Shared fixture for the generator tests: each test gets a fresh processor, a way to rack exactly
 * the modules it names with no cables, and helpers to add and find cables and read or write
 * parameters in real units. SetUp clears the held-knob registry before building the processor, and
 * TearDown releases the processor. Module indices are looked up by key on every call, so the
 * helpers follow whatever layout is current. seedWhere searches for a seed whose random stream
 * passes a test.
 */
#pragma once

// What the generator machinery tests share: a processor with a chosen rack, and small
// ways to make and look at cables and knobs.

#include "engine/TalvorProcessor.h"
#include "generation/HeldKnobs.h"

#include <gtest/gtest.h>

#include <functional>

namespace marrowind::test
{
struct GeneratorRig : ::testing::Test
{
    void SetUp() override
    {
        heldKnobRegistry().clear();
        processor = std::make_unique<TalvorProcessor>();
        rack ({});
    }

    void TearDown() override { processor.reset(); }

    /** Racks exactly these modules, one after the other, and removes every cable. */
    void rack (std::initializer_list<const char*> keys)
    {
        // Modules are placed side by side from space 0. seq, pdx and spc take two spaces and
        // everything else takes one, so rack({"seq", "osc1"}) puts osc1 at 2. Row crossing is not
        // checked.
        CabinetLayout layout;
        int space = 0;
        for (const char* key : keys)
        {
            layout.emplace_back (key, space);
            space += juce::String (key).startsWith ("seq") || juce::String (key).startsWith ("pdx")
                             || juce::String (key).startsWith ("spc") ? 2 : 1;
        }
        // The graph's writer lock is held only while the cable list is replaced.
        processor->setCabinetLayout (layout);
        auto& graph = processor->getGraph();
        const juce::ScopedLock sl (graph.getWriterLock());
        graph.setCables ({});
    }

    int index (const char* key) const { return processor->findModuleIndex (key); }

    bool cable (const char* source, int output, const char* dest, int input)
    {
        // Returns whether the graph accepted the cable. An unknown key gives a negative index,
        // which is passed on as it is.
        return processor->getGraph().addCable ({ index (source), output, index (dest), input, -1 });
    }

    std::vector<talvor::Cable> cables() const { return processor->getGraph().getCables(); }

    bool hasCable (const char* source, int output, const char* dest, int input) const
    {
        for (const auto& c : cables())
            if (c.sourceModule == index (source) && c.sourcePort == output && c.destModule == index (dest)
                && c.destPort == input)
                return true;
        return false;
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        // If no parameter has this id, a test failure naming the id is recorded.
        auto* p = processor->getParameterState().getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // value converts the normalised value into the parameter's real range, and set converts a real
    // value back before notifying the host.
    float value (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    void set (const juce::String& id, float real) { parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (real)); }

    juce::ValueTree state() { return processor->getParameterState().state; }

    /** The first seed from `start` whose stream passes the test. */
    static juce::int64 seedWhere (const std::function<bool (juce::Random&)>& test, juce::int64 start = 1)
    {
        // Up to 100000 consecutive seeds are tried. If none passes, a failure is recorded and
        // start is returned.
        for (juce::int64 seed = start; seed < start + 100000; ++seed)
        {
            juce::Random r (seed);
            if (test (r))
                return seed;
        }
        ADD_FAILURE() << "no seed found";
        return start;
    }

    std::unique_ptr<TalvorProcessor> processor;
};
} // namespace marrowind::test
