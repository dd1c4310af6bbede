#pragma once

// What the generator tests share: a fresh processor with settings, rolls, Repatches and
// Reknobs on it, and ways to read what they left.

#include "engine/TalvorProcessor.h"
#include "generation/Generator.h"
#include "generation/HeldKnobs.h"
#include "generation/Reknob.h"

#include <gtest/gtest.h>

#include <map>

namespace marrowind::test
{
/** Settings as (key, value) pairs written into the state tree before a roll. */
using RollSettings = std::vector<std::pair<const char*, juce::var>>;

struct RollRig : ::testing::Test
{
    void SetUp() override
    {
        heldKnobRegistry().clear();
        processor = std::make_unique<TalvorProcessor>();
    }

    void TearDown() override
    {
        processor.reset();
        heldKnobRegistry().clear();
    }

    juce::ValueTree state() { return processor->getParameterState().state; }

    void apply (const RollSettings& settings)
    {
        for (const auto& [key, value] : settings)
            state().setProperty (key, value, nullptr);
    }

    /** A rack of exactly this size for the next dice roll. */
    void rackSize (int spaces)
    {
        apply ({ { "randSizeMin", spaces }, { "randSizeMax", spaces } });
    }

    juce::String roll (int seed)
    {
        juce::String name;
        return generateRandomPatch (*processor, name, seed, false);
    }

    juce::String repatch (int seed)
    {
        juce::String name;
        return generateRandomPatch (*processor, name, seed, true);
    }

    juce::String reknob (int seed)
    {
        juce::String name;
        return reknobPatch (*processor, name, seed);
    }

    juce::String modules() { return state().getChildWithName ("CABINET").getProperty ("modules").toString(); }

    juce::String text (const char* key) { return state().getProperty (key).toString(); }

    float value (const juce::String& id)
    {
        auto* raw = processor->getParameterState().getRawParameterValue (id);
        EXPECT_NE (raw, nullptr) << id;
        return raw != nullptr ? raw->load() : 0.0f;
    }

    void set (const juce::String& id, float real)
    {
        auto* p = processor->getParameterState().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (real));
    }

    /** Every parameter value, by id. */
    std::map<juce::String, float> values()
    {
        std::map<juce::String, float> all;
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                all[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getValue());
        return all;
    }

    std::vector<talvor::Cable> cables() { return processor->getGraph().getCables(); }

    /** The patch document's text: what a saved patch or an undo step holds. */
    juce::String document() { return processor->createPatchState()->toString(); }

    /** The lanes of the racked sequencers and circular sequencers ("seqA", "seq2B", "rotA"). */
    juce::StringArray rackedLanes();

    std::unique_ptr<TalvorProcessor> processor;
};

inline juce::StringArray RollRig::rackedLanes()
{
    juce::StringArray lanes;
    for (const auto& [key, space] : processor->getCabinetLayout())
    {
        juce::ignoreUnused (space);
        if (key.startsWith ("seq"))
            lanes.addArray ({ key + "A", key + "B" });
        else if (key.startsWith ("rot"))
            lanes.add (key);
    }
    return lanes;
}

/** Seeds that spread over the whole int range (neighbouring seeds start their streams
    alike, so they would test less). */
inline std::vector<int> spreadSeeds (int count, int64_t from = 20240611)
{
    juce::Random source (from);
    std::vector<int> seeds;
    for (int i = 0; i < count; ++i)
        seeds.push_back (source.nextInt());
    return seeds;
}
} // namespace marrowind::test
