#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace talvor
{

/** What a jack carries; cables only join audio to audio, and CV or gate to CV or gate. */
enum class PortKind : int
{
    cv = 0,
    audio = 1,
    gate = 2
};

/** One jack of a module. The buffer holds exactly one block once prepared. */
struct Port
{
    juce::String name;
    int kind = static_cast<int> (PortKind::cv);
    std::vector<float> buffer;
};

/** Base of every rack module.

    The patch graph fills the input buffers, then calls process(); a module never sees
    cables or other modules. Everything a module allocates, it allocates in its
    constructor or in prepare(); process() never allocates, locks or throws.
*/
class Module
{
public:
    explicit Module (juce::String moduleKey);
    virtual ~Module();

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    /** Sizes every port buffer to maxBlockSize zeros. Overrides call this first. */
    virtual void prepare (double newSampleRate, int maxBlockSize);

    /** Renders numSamples (never more than the prepared block size) into the outputs. */
    virtual void process (int numSamples) = 0;

    juce::String key;
    std::vector<Port> inputs;
    std::vector<Port> outputs;
    double sampleRate = 44100.0;

    /** How many of this module's parameter lookups found no parameter (each reads 0). */
    int missingParameterCount() const noexcept { return static_cast<int> (missingParameters.size()); }

protected:
    void addInput (const juce::String& name, PortKind kind);
    void addOutput (const juce::String& name, PortKind kind);

    /** The parameter "key + suffix", looked up once. A missing id is a programming
        error; it gets a private slot holding 0 so the module still runs. */
    std::atomic<float>* parameter (juce::AudioProcessorValueTreeState& state, const juce::String& suffix);

    /** The length every output is rendered to: numSamples limited to the first output buffer. */
    int renderLength (int numSamples) const noexcept;

    /** Stores min(peak * scale, 1) into a meter with one atomic exchange. */
    static void publishMeter (std::atomic<float>& meter, float peak, float scale) noexcept;

private:
    std::vector<std::unique_ptr<std::atomic<float>>> missingParameters;
};

} // namespace talvor
