#pragma once

// Helpers for the tests of the macro oscillator's models 28 to 46: renders of the voice at
// its native rate and of the digital oscillator on its own, and a pitch estimate by
// autocorrelation.

#include "modules/atlas/AtlasDigitalOscillator.h"
#include "modules/atlas/AtlasNoise.h"
#include "modules/atlas/AtlasTables.h"
#include "modules/atlas/AtlasVoice.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace atlas_model_test
{

constexpr double nativeRate = 96000.0;
constexpr double middleC = 261.6256;

inline double noteToHz (double note)
{
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

/** Controls of one native sample of a voice render. */
struct VoiceControls
{
    float note = 60.0f;
    float timbre = 0.4f; // the knob defaults, 4 and 5 of 10
    float colour = 0.5f;
    bool trigger = false;
};

/** The voice at 96 kHz, so one output sample per native sample; controls(i) sets each. */
inline std::vector<float> renderVoice (int model, int samples, const std::function<void (int, VoiceControls&)>& controls = {})
{
    auto voice = talvor::AtlasVoice::create();
    voice->prepare (nativeRate);
    std::vector<float> out (static_cast<size_t> (samples));
    for (int i = 0; i < samples; ++i)
    {
        VoiceControls c;
        if (controls)
            controls (i, c);
        out[static_cast<size_t> (i)] = voice->processSample (c.note, c.timbre, c.colour, model, c.trigger);
    }
    return out;
}

inline std::vector<float> renderVoice (int model, int samples, float note, float timbre, float colour)
{
    return renderVoice (model, samples, [=] (int, VoiceControls& c) {
        c.note = note;
        c.timbre = timbre;
        c.colour = colour;
    });
}

/** The digital oscillator alone, driven block by block (24 native samples a block). */
struct DigitalRig
{
    talvor::AtlasDigitalOscillator osc;
    std::vector<uint8_t> sync = std::vector<uint8_t> (talvor::atlasBlockSize, 0);

    explicit DigitalRig (int model)
    {
        osc.reset();
        osc.shape = model - 13;
        talvor::atlasNoiseState = 0x19790521u;
    }

    void set (int pitch, int timbre, int colour)
    {
        osc.pitch = static_cast<int16_t> (pitch);
        osc.timbre = static_cast<int16_t> (timbre);
        osc.colour = static_cast<int16_t> (colour);
    }

    /** Renders whole blocks; onBlock(b) runs before block b (to change controls, strike). */
    std::vector<int16_t> render (int blocks, const std::function<void (int)>& onBlock = {})
    {
        std::vector<int16_t> out (static_cast<size_t> (blocks * talvor::atlasBlockSize));
        for (int b = 0; b < blocks; ++b)
        {
            if (onBlock)
                onBlock (b);
            osc.render (sync.data(), out.data() + b * talvor::atlasBlockSize, talvor::atlasBlockSize);
        }
        return out;
    }
};

inline std::vector<float> toFloat (const std::vector<int16_t>& x)
{
    std::vector<float> out (x.size());
    std::transform (x.begin(), x.end(), out.begin(), [] (int16_t v) { return v / 32768.0f; });
    return out;
}

/** Normalised autocorrelation of x[start .. start + length) at a lag. */
inline double autocorrelation (const std::vector<float>& x, size_t start, size_t length, int lag)
{
    double s = 0.0, e1 = 0.0, e2 = 0.0;
    for (size_t i = start; i < start + length; ++i)
    {
        const double a = x[i], b = x[i + static_cast<size_t> (lag)];
        s += a * b;
        e1 += a * a;
        e2 += b * b;
    }
    return s / std::sqrt (e1 * e2 + 1.0e-30);
}

/** Pitch by autocorrelation: the first lag whose peak reaches 85 % of the highest peak
    between rate / hi and rate / lo, refined by a parabola. 0 for silence. */
inline double autocorrelationPitch (const std::vector<float>& x, double rate, size_t start, size_t length,
                                    double lo = 40.0, double hi = 4000.0)
{
    const int minLag = static_cast<int> (rate / hi), maxLag = static_cast<int> (rate / lo);
    std::vector<double> r (static_cast<size_t> (maxLag + 2), 0.0);
    for (int lag = minLag; lag <= maxLag + 1; ++lag)
        r[static_cast<size_t> (lag)] = autocorrelation (x, start, length, lag);

    const auto isPeak = [&r] (int lag) { return r[size_t (lag)] >= r[size_t (lag - 1)] && r[size_t (lag)] >= r[size_t (lag + 1)]; };
    double best = 0.0;
    for (int lag = minLag + 1; lag <= maxLag; ++lag)
        if (isPeak (lag))
            best = std::max (best, r[size_t (lag)]);
    if (best <= 0.0)
        return 0.0;

    for (int lag = minLag + 1; lag <= maxLag; ++lag)
        if (isPeak (lag) && r[size_t (lag)] >= 0.85 * best)
        {
            const double a = r[size_t (lag - 1)], b = r[size_t (lag)], c = r[size_t (lag + 1)];
            const double denominator = a - 2.0 * b + c;
            return rate / (lag + (denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0));
        }
    return 0.0;
}

/** RMS of x over [start, start + length). */
inline double rmsOver (const std::vector<float>& x, size_t start, size_t length)
{
    double sum = 0.0;
    for (size_t i = start; i < start + length && i < x.size(); ++i)
        sum += double (x[i]) * x[i];
    return std::sqrt (sum / double (length));
}

/** Amplitude of the component at hz over [start, start + length), Hann-windowed. */
inline double toneAmplitude (const std::vector<float>& x, double rate, double hz, size_t start, size_t length)
{
    double re = 0.0, im = 0.0, windowSum = 0.0;
    for (size_t i = 0; i < length; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * double (i) / double (length - 1));
        const double phase = 2.0 * M_PI * hz * double (i) / rate;
        re += w * x[start + i] * std::cos (phase);
        im -= w * x[start + i] * std::sin (phase);
        windowSum += w;
    }
    return 2.0 * std::sqrt (re * re + im * im) / windowSum;
}

} // namespace atlas_model_test
