#pragma once

// A processor whose output the test writes: every block is filled from a function of the
// sample's position, the MIDI it receives is recorded, and a block can throw or stall.

#include "engine/TalvorProcessor.h"

#include <atomic>
#include <functional>
#include <stdexcept>
#include <vector>

namespace marrowind::test
{

class ScriptedProcessor : public TalvorProcessor
{
public:
    /** Sample value at a position (samples since prepareToPlay) of a channel. */
    std::function<float (juce::int64 position, int channel)> signal = [] (juce::int64, int) { return 0.0f; };

    /** Called at the start of every block (on the rendering thread), with the block's index. */
    std::function<void (int block)> onBlock;

    /** Scale the signal by the "out.master" value over this reference (0: no scaling). */
    float masterReference = 0.0f;

    struct MidiSeen
    {
        int block;
        int sample;
        juce::MidiMessage message;
    };
    std::vector<MidiSeen> midiSeen;

    std::atomic<int> blocksRendered { 0 };
    std::atomic<int> preparations { 0 };

    void prepareToPlay (double sampleRate, int block) override
    {
        TalvorProcessor::prepareToPlay (sampleRate, block);
        position = 0;
        blockIndex = 0;
        ++preparations;
    }

    using TalvorProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        if (onBlock)
            onBlock (blockIndex);

        for (const auto event : midi)
            midiSeen.push_back ({ blockIndex, event.samplePosition, event.getMessage() });

        const float gain = masterReference > 0.0f
                               ? getParameterState().getRawParameterValue ("out.master")->load() / masterReference
                               : 1.0f;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                buffer.setSample (channel, i, gain * signal (position + i, channel));

        position += buffer.getNumSamples();
        ++blockIndex;
        ++blocksRendered;
    }

private:
    juce::int64 position = 0;
    int blockIndex = 0;
};

} // namespace marrowind::test
