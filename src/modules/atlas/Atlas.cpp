/*
 * Wraps an AtlasVoice as a module with six inputs, one output and ten parameters. prepare passes
 * the sample rate to the voice, clears the trigger edge state and sets the DC blocker's pole.
 * process turns the pitch knobs into a note number once per block. Then, for each sample, it
 * sanitises the CVs, detects rising trigger edges, and derives the model, timbre, colour and
 * pitch. It renders one voice sample, then DC-blocks, scales and clamps it.
 */
#include "modules/atlas/Atlas.h"

#include "modules/atlas/AtlasVoice.h"

#include <algorithm>
#include <cmath>

namespace talvor
{

Atlas::Atlas (juce::AudioProcessorValueTreeState& state, const juce::String& moduleKey)
    : Module (moduleKey), voice (AtlasVoice::create())
{
    addInput ("pitch", PortKind::cv);
    addInput ("timbre", PortKind::cv);
    addInput ("colour", PortKind::cv);
    addInput ("fm", PortKind::cv);
    addInput ("model", PortKind::cv);
    addInput ("trigger", PortKind::gate);

    addOutput ("out", PortKind::audio);

    coarse = parameter (state, ".coarse");
    fine = parameter (state, ".fine");
    transpose = parameter (state, ".transpose");
    timbre = parameter (state, ".timbre");
    colour = parameter (state, ".colour");
    model = parameter (state, ".model");
    fm = parameter (state, ".fm");
    timbreCv = parameter (state, ".timbreCv");
    colourCv = parameter (state, ".colourCv");
    level = parameter (state, ".level");
}

Atlas::~Atlas() = default;

void Atlas::prepare (double newSampleRate, int maxBlockSize)
{
    Module::prepare (newSampleRate, maxBlockSize);
    voice->prepare (newSampleRate);
    previousTriggerHigh = false;

    // The blocker's pole is worked out in single precision from -8 pi / rate.
    dcBlocker.reset();
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        dcBlocker.R = std::exp (static_cast<float> (-8.0 * juce::MathConstants<double>::pi / newSampleRate));
}

void Atlas::process (int numSamples)
{
    const auto n = renderLength (numSamples);
    if (n <= 0)
        return;

    // A coarse knob that somehow held 0 or less would make the log meaningless; the range is 27.5 Hz up.
    const float note = 12.0f * std::log2 (std::max (coarse->load(), 1.0f) / 440.0f) + 69.0f + fine->load() + transpose->load();
    const float timbreKnob = timbre->load();
    const float colourKnob = colour->load();
    const float modelValue = model->load();
    // NaN or a negative value gives model 0, values above 46 are capped, and fractions are
    // truncated.
    const int modelKnob = modelValue > 0.0f ? static_cast<int> (std::min (modelValue, 46.0f)) : 0;
    const float fmAmount = fm->load();
    const float timbreDepth = timbreCv->load();
    const float colourDepth = colourCv->load();
    const float levelFactor = level->load() * 0.1f;

    const float* pitchIn = inputs[0].buffer.data();
    const float* timbreIn = inputs[1].buffer.data();
    const float* colourIn = inputs[2].buffer.data();
    const float* fmIn = inputs[3].buffer.data();
    const float* modelIn = inputs[4].buffer.data();
    const float* triggerIn = inputs[5].buffer.data();
    float* out = outputs[0].buffer.data();

    for (int i = 0; i < n; ++i)
    {
        // A trigger fires only on the first sample that crosses above 1 after a sample that did
        // not.
        const bool high = sanitiseCv (triggerIn[i], 100.0f) > 1.0f;
        const bool trigger = high && ! previousTriggerHigh;

        // 4.6 models per volt, truncated toward zero: 0.2 V changes nothing, 0.25 V adds one.
        const int m = std::clamp (modelKnob + static_cast<int> (4.6f * sanitiseCv (modelIn[i], 100.0f)), 0, 46);

        const float colourAmount = (sanitiseCv (colourIn[i], 100.0f) * colourDepth + colourKnob) * 0.1f;
        const float timbreAmount = (sanitiseCv (timbreIn[i], 100.0f) * timbreDepth + timbreKnob) * 0.1f;
        // Pitch CV adds 10 semitones per volt (1.2 V per octave), and the FM input adds 2
        // semitones per volt scaled by the FM amount.
        const float pitch = sanitiseCv (pitchIn[i], 100.0f) * 10.0f + note + 2.0f * sanitiseCv (fmIn[i], 100.0f) * fmAmount;

        const float s = voice->processSample (pitch, timbreAmount, colourAmount, m, trigger);
        // The edge state is stored only after the voice has been told about this sample's trigger.
        previousTriggerHigh = high;

        // Level 10 gives full scale; the output is clamped to ±5.
        out[i] = std::clamp (dcBlocker.process (s) * 5.0f * levelFactor, -5.0f, 5.0f);
    }
}

} // namespace talvor
