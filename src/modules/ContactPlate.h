#pragma once

#include "modules/Module.h"

namespace talvor
{

/** Touch keys played on the panel: pitch with glide, gate and pressure. */
class ContactPlate : public Module
{
public:
    ContactPlate (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void prepare (double newSampleRate, int maxBlockSize) override;
    void process (int numSamples) override;

    static constexpr int numKeys = 15;

    std::atomic<float> keyLight { 0.0f };

    // Written by the panel between blocks.
    std::atomic<int> keyIndex { 0 };       // 0..14, the key last touched
    std::atomic<bool> keyDown { false };
    std::atomic<bool> newPress { false };  // raised at each new touch, cleared by process
    std::atomic<float> pressure { 0.0f };  // 0.1..1 while held, 0 after release

private:
    float pitchState = 0.0f;
    float pressureState = 0.0f;

    std::atomic<float>* transpose = nullptr;
    std::atomic<float>* glide = nullptr;
};

} // namespace talvor
