#pragma once

#include "engine/TalvorProcessor.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace marrowind::test
{

/** Drives one module of a private processor directly: the test writes its input
    buffers sample by sample and reads every output, with no cables or other modules
    involved. Parameters are set through the processor's parameter state. */
class ModuleRig
{
public:
    /** Input sample of a port at an absolute sample position (counted from prepare). */
    using InputSignal = std::function<float (int port, int64_t sample)>;

    ModuleRig (std::function<talvor::Module& (TalvorProcessor&)> pick, double rate = 48000.0, int block = 256)
        : processor (std::make_unique<TalvorProcessor>()), module (pick (*processor)), sampleRate (rate), blockSize (block)
    {
        prepare();
    }

    /** Sets a parameter to a real value, snapped to its range as a knob would. */
    void set (const juce::String& id, float realValue)
    {
        auto* p = processor->getParameterState().getParameter (id);
        if (p == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());
        p->setValueNotifyingHost (p->convertTo0to1 (realValue));
    }

    void prepare()
    {
        module.prepare (sampleRate, blockSize);
        position = 0;
    }

    /** Renders numSamples in blocks; returns one vector per output port. */
    std::vector<std::vector<float>> render (int numSamples, const InputSignal& input = {})
    {
        std::vector<std::vector<float>> out (module.outputs.size(), std::vector<float> (static_cast<size_t> (numSamples)));

        for (int done = 0; done < numSamples;)
        {
            const int n = std::min (blockSize, numSamples - done);
            for (size_t port = 0; port < module.inputs.size(); ++port)
                for (int i = 0; i < n; ++i)
                    module.inputs[port].buffer[static_cast<size_t> (i)] =
                        input ? input (static_cast<int> (port), position + i) : 0.0f;

            module.process (n);

            for (size_t port = 0; port < out.size(); ++port)
                std::copy_n (module.outputs[port].buffer.begin(), n, out[port].begin() + done);

            done += n;
            position += n;
        }
        return out;
    }

    std::unique_ptr<TalvorProcessor> processor;
    talvor::Module& module;
    double sampleRate;
    int blockSize;
    int64_t position = 0;
};

/** Picks instance `index` of one module pool of the processor. */
template <auto Pool>
std::function<talvor::Module& (TalvorProcessor&)> instance (int index = 0)
{
    return [index] (TalvorProcessor& p) -> talvor::Module& { return *(p.*Pool).modules[static_cast<size_t> (index)]; };
}

} // namespace marrowind::test
