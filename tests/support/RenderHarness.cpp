/*
 * Implements the offline render harness and the probes the tests run on its output. The harness
 * owns a processor prepared for two outputs and no inputs. Cables, parameter values, rack
 * activation and queued MIDI change it before renderBlocks cuts the requested length into blocks
 * of at most the block size. For each block it hands over the MIDI that falls due, runs
 * processBlock, then copies the device output or a module's port buffer. position keeps counting
 * across render calls, so MIDI positions count from the first sample ever rendered.
 */
#include "support/RenderHarness.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <stdexcept>

namespace marrowind::test
{

RenderHarness::RenderHarness (double sampleRate, int blockSize)
    : proc (std::make_unique<TalvorProcessor>()), rate (sampleRate), block (blockSize)
{
    // The zero-input, stereo-output layout is set before prepareToPlay, so preparation sees that
    // layout.
    proc->setPlayConfigDetails (0, 2, rate, block);
    proc->prepareToPlay (rate, block);
}

RenderHarness::~RenderHarness()
{
    proc->releaseResources();
}

void RenderHarness::clearCables()
{
    proc->getGraph().clearCables();
}

bool RenderHarness::connect (const juce::String& sourceKey, int sourcePort, const juce::String& destKey, int destPort)
{
    // Both module keys are resolved through findModuleIndex, and the result is whatever
    // addCableAndNotify reports.
    return proc->addCableAndNotify ({ proc->findModuleIndex (sourceKey), sourcePort, proc->findModuleIndex (destKey), destPort, -1 });
}

void RenderHarness::setParameter (const juce::String& id, float realValue)
{
    auto* p = proc->getParameterState().getParameter (id);
    if (p == nullptr)
        throw std::runtime_error (("no parameter " + id).toStdString());
    // The real value is mapped into the parameter's normalised range and then set through the same
    // notifying path a host uses.
    p->setValueNotifyingHost (p->convertTo0to1 (realValue));
}

void RenderHarness::activate (const juce::String& moduleKey)
{
    auto& graph = proc->getGraph();
    // The cabinet flag and the cable re-set happen under one writer lock, so no other writer runs
    // between them.
    const juce::ScopedLock sl (graph.getWriterLock());
    graph.setInCabinet (proc->findModuleIndex (moduleKey), true);
    graph.setCables (graph.cablesWhileLocked());
}

void RenderHarness::addMidi (const juce::MidiMessage& message, int64_t samplePosition)
{
    // The queue is unsorted; each block scans all of it, so the order of calls to addMidi does not
    // matter.
    pendingMidi.emplace_back (samplePosition, message);
}

talvor::Module& RenderHarness::module (const juce::String& moduleKey)
{
    auto* m = proc->getGraph().getModule (proc->findModuleIndex (moduleKey));
    if (m == nullptr)
        throw std::runtime_error (("no module " + moduleKey).toStdString());
    return *m;
}

void RenderHarness::renderBlocks (int numSamples, const std::function<void (int, int)>& afterBlock, Stereo* out)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    if (out != nullptr)
    {
        out->left.assign (static_cast<size_t> (numSamples), 0.0f);
        out->right.assign (static_cast<size_t> (numSamples), 0.0f);
    }

    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (block, numSamples - done);
        // The buffer was allocated at full block size, and the last flag avoids reallocating when
        // the final block is shorter.
        buffer.setSize (2, n, false, false, true);
        midi.clear();

        for (auto it = pendingMidi.begin(); it != pendingMidi.end();)
        {
            // Every event before the end of this block is sent now. One already in the past goes
            // at offset 0: with position 1024 and n 512, an event at 1100 lands at 76, one at 900
            // at 0, and one at 1536 waits.
            if (it->first < position + n)
            {
                midi.addEvent (it->second, static_cast<int> (std::max<int64_t> (0, it->first - position)));
                it = pendingMidi.erase (it);
            }
            else
            {
                ++it;
            }
        }

        proc->processBlock (buffer, midi);

        if (out != nullptr)
            for (int i = 0; i < n; ++i)
            {
                out->left[static_cast<size_t> (done + i)] = buffer.getSample (0, i);
                out->right[static_cast<size_t> (done + i)] = buffer.getSample (1, i);
            }

        if (afterBlock)
            afterBlock (done, n);

        done += n;
        // This is not reset, so a second render call continues the same timeline.
        position += n;
    }
}

RenderHarness::Stereo RenderHarness::render (int numSamples)
{
    Stereo out;
    renderBlocks (numSamples, {}, &out);
    return out;
}

std::vector<float> RenderHarness::renderOutput (const juce::String& moduleKey, int outputPort, int numSamples)
{
    auto& m = module (moduleKey);
    std::vector<float> result (static_cast<size_t> (numSamples), 0.0f);
    renderBlocks (numSamples, [&] (int start, int n) {
        // at throws for a port the module lacks. The copy is capped by the buffer's size in case
        // it holds fewer than n samples.
        const auto& buf = m.outputs.at (static_cast<size_t> (outputPort)).buffer;
        for (int i = 0; i < n && i < static_cast<int> (buf.size()); ++i)
            result[static_cast<size_t> (start + i)] = buf[static_cast<size_t> (i)];
    }, nullptr);
    return result;
}

//==============================================================================
float peak (const std::vector<float>& x, size_t start)
{
    float p = 0.0f;
    for (size_t i = start; i < x.size(); ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}

float rms (const std::vector<float>& x, size_t start)
{
    if (x.size() <= start)
        return 0.0f;
    double sum = 0.0;
    for (size_t i = start; i < x.size(); ++i)
        sum += double (x[i]) * x[i];
    // The mean runs over only the samples from start, so an empty range returned 0 above rather
    // than dividing by zero.
    return static_cast<float> (std::sqrt (sum / double (x.size() - start)));
}

double amplitudeAt (const std::vector<float>& x, double sampleRate, double hz, size_t start)
{
    const size_t n = x.size() > start ? x.size() - start : 0;
    if (n == 0)
        return 0.0;

    double re = 0.0, im = 0.0, windowSum = 0.0;
    // This is the angle per sample of the probed frequency.
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / sampleRate;
    for (size_t i = 0; i < n; ++i)
    {
        const double win = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * double (i) / double (n));
        const double v = x[start + i] * win;
        re += v * std::cos (w * double (i));
        im -= v * std::sin (w * double (i));
        windowSum += win;
    }
    // A sine of amplitude A at exactly hz sums to about A times windowSum over 2, so doubling and
    // dividing by windowSum returns A.
    return 2.0 * std::sqrt (re * re + im * im) / windowSum;
}

std::vector<double> magnitudeSpectrum (const std::vector<float>& x, int order, size_t start)
{
    const int size = 1 << order;
    juce::dsp::FFT fft (order);
    // The buffer is twice the transform size, as the frequency-only transform needs. Samples past
    // the end of x stay zero.
    std::vector<float> data (static_cast<size_t> (2 * size), 0.0f);
    double windowSum = 0.0;
    for (int i = 0; i < size; ++i)
    {
        const double win = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / size);
        const size_t k = start + static_cast<size_t> (i);
        data[static_cast<size_t> (i)] = k < x.size() ? static_cast<float> (x[k] * win) : 0.0f;
        windowSum += win;
    }
    fft.performFrequencyOnlyForwardTransform (data.data());

    std::vector<double> magnitude (static_cast<size_t> (size / 2 + 1));
    for (size_t i = 0; i < magnitude.size(); ++i)
        magnitude[i] = 2.0 * data[i] / windowSum;
    return magnitude;
}

namespace
{
int spectrumOrderFor (const std::vector<float>& x, size_t start)
{
    const size_t n = x.size() > start ? x.size() - start : 0;
    // The order is the largest power of two that fits the samples from start, between 10 and 20.
    // For 48000 samples, 2^15 fits and 2^16 does not, so the order is 15. Fewer than 1024 samples
    // are zero-padded.
    int order = 10;
    while (order < 20 && (size_t (1) << (order + 1)) <= n)
        ++order;
    return order;
}

/** Refines a bin index with the Gaussian (log-parabolic) fit of its two neighbours. */
double refinedBin (const std::vector<double>& m, size_t k)
{
    if (k == 0 || k + 1 >= m.size())
        return double (k);
    // The 1e-20 floor keeps log finite for empty bins.
    const double a = std::log (std::max (m[k - 1], 1e-20));
    const double b = std::log (std::max (m[k], 1e-20));
    const double c = std::log (std::max (m[k + 1], 1e-20));
    const double denom = a - 2.0 * b + c;
    // The vertex of the parabola through the three log magnitudes. Equal neighbours give offset 0,
    // and a flat triple keeps k.
    return denom == 0.0 ? double (k) : double (k) + 0.5 * (a - c) / denom;
}
} // namespace

double strongestFrequency (const std::vector<float>& x, double sampleRate, double lo, double hi, size_t start)
{
    const int order = spectrumOrderFor (x, start);
    const auto m = magnitudeSpectrum (x, order, start);
    const double binHz = sampleRate / double (1 << order);

    size_t best = 0;
    // The DC bin and the top bin are skipped so refinedBin always has both neighbours. If no bin
    // lies in lo..hi, best stays 0 and the result is 0 Hz.
    for (size_t k = 1; k + 1 < m.size(); ++k)
    {
        const double f = double (k) * binHz;
        if (f >= lo && f <= hi && (best == 0 || m[k] > m[best]))
            best = k;
    }
    return refinedBin (m, best) * binHz;
}

double fundamentalFrequency (const std::vector<float>& x, double sampleRate, double thresholdDb, size_t start)
{
    const int order = spectrumOrderFor (x, start);
    const auto m = magnitudeSpectrum (x, order, start);
    const double binHz = sampleRate / double (1 << order);

    double strongest = 0.0;
    for (size_t k = 1; k < m.size(); ++k)
        strongest = std::max (strongest, m[k]);

    // The default of -20 dB gives a threshold of a tenth of the strongest bin.
    const double threshold = strongest * std::pow (10.0, thresholdDb / 20.0);
    // The first bin from the bottom that reaches the threshold and is a local maximum wins. On a
    // plateau the bin just before the drop counts. It returns 0 when none qualifies.
    for (size_t k = 2; k + 1 < m.size(); ++k)
        if (m[k] >= threshold && m[k] >= m[k - 1] && m[k] > m[k + 1])
            return refinedBin (m, k) * binHz;
    return 0.0;
}

int64_t onsetIndex (const std::vector<float>& x, float threshold, size_t start)
{
    // The returned index counts from the start of x, not from start.
    for (size_t i = start; i < x.size(); ++i)
        if (std::abs (x[i]) >= threshold)
            return static_cast<int64_t> (i);
    return -1;
}

} // namespace marrowind::test
