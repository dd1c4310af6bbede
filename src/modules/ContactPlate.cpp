/*
 * Turns the panel's touch state into three outputs: a gliding pitch CV, a 0/10 V gate and a
 * smoothed pressure CV. The panel writes the atomics between blocks, and process reads them once
 * at block start, so changes take effect only at block boundaries. process also clears newPress,
 * so each touch shapes the gate of only one block.
 */
#include "modules/ContactPlate.h"

#include "modules/DspHelpers.h"
#include "modules/SequencerTrack.h"

#include <algorithm>
#include <cmath>

namespace talvor
{

ContactPlate::ContactPlate (juce::AudioProcessorValueTreeState& state, const juce::String& moduleKey) : Module (moduleKey)
{
    addOutput ("pitch", PortKind::cv);
    addOutput ("pulse", PortKind::gate);
    addOutput ("press", PortKind::cv);

    transpose = parameter (state, ".transpose");
    glide = parameter (state, ".glide");
}

void ContactPlate::prepare (double newSampleRate, int maxBlockSize)
{
    Module::prepare (newSampleRate, maxBlockSize);
    pitchState = 0.0f;
    pressureState = 0.0f;
}

void ContactPlate::process (int numSamples)
{
    const bool down = keyDown.load();
    const bool pressed = newPress.exchange (false);
    keyLight.exchange (down ? 1.0f : 0.0f, std::memory_order_relaxed);

    // The panel's values are clamped here, where they enter the audio path.
    const int key = std::clamp (keyIndex.load(), 0, numKeys - 1);
    const float touch = pressure.load();
    // A non-finite touch counts as 0. A touch of 0.5 targets 5 V.
    const float pressureTarget = (std::isfinite (touch) ? std::clamp (touch, 0.0f, 1.0f) : 0.0f) * 10.0f;
    // Each key adds a tenth of a volt: key 12 with transpose 0 targets 1.2 V.
    const float pitchTarget = (static_cast<float> (key) + transpose->load (std::memory_order_relaxed)) * 0.1f;
    const float c = glideCoefficient (glide->load (std::memory_order_relaxed), sampleRate);

    const int count = std::min (renderLength (numSamples), static_cast<int> (std::min (outputs[1].buffer.size(), outputs[2].buffer.size())));
    // The gap is a quarter of the block, capped at 32 samples: 16 for a 64-sample block and 32 for
    // 512.
    const int gap = std::min (count / 4, 32);
    float* pitch = outputs[0].buffer.data();
    float* pulse = outputs[1].buffer.data();
    float* press = outputs[2].buffer.data();

    for (int i = 0; i < count; ++i)
    {
        pitchState += (pitchTarget - pitchState) * c;
        // Pressure uses a fixed per-sample coefficient rather than a time in seconds, so its
        // smoothing time changes with the sample rate.
        pressureState += (pressureTarget - pressureState) * 0.002f;

        bool gate = down;
        if (pressed)
        {
            // A fresh press opens with a short gap so a following envelope sees a new
            // rising edge; a touch already released again still gets half a block.
            if (i < gap)
                gate = false;
            else if (! down)
                gate = i < count / 2;
        }

        pitch[i] = pitchState;
        pulse[i] = gate ? 10.0f : 0.0f;
        press[i] = pressureState;
    }
}

} // namespace talvor
