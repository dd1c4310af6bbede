/*
 * Out-of-line parts of the shared DSP blocks: CV mapping, follower and filter coefficients, and
 * the prepare steps that size buffers. Only the prepare calls allocate; the rest compute values
 * from their arguments.
 */
#include "modules/DspHelpers.h"

#include <algorithm>

namespace talvor
{

namespace
{
constexpr double pi = 3.14159265358979323846;
}

float applyExponentialCv (float value, float cv, float voltsPerUnit, float min, float max) noexcept
{
    float result = value;

    if (std::isfinite (cv))
    {
        const float clamped = limitToRange (cv, -10.0f, 10.0f);
        // A zero CV skips exp2 and leaves the value exactly as given. With voltsPerUnit 1.2, a CV
        // of 1.2 V doubles it. The result is clamped to min..max in every case, including a
        // non-finite CV.
        if (clamped != 0.0f)
            result = value * std::exp2 (clamped / voltsPerUnit);
    }

    return limitToRange (result, min, max);
}

float applyLinearCv (float value, float cv, float depth, float min, float max) noexcept
{
    return limitToRange (value + sanitiseCv (cv) * depth, min, max);
}

float onePoleCoefficient (double seconds, double sampleRate) noexcept
{
    // For 0.02 s at 48 kHz, 1 - exp(-1/960) ≈ 0.00104.
    return static_cast<float> (1.0 - std::exp (-1.0 / (seconds * sampleRate)));
}

void DelayLine::prepare (double seconds, double sampleRate)
{
    const auto target = 8 + static_cast<int64_t> (seconds * sampleRate);
    int newSize = 8;
    // The size doubles from 8 until it covers the delay plus 8 guard samples, keeping it a power
    // of two so the mask wraps indices. For example, 1 s at 48 kHz needs 48008 and gets 65536.
    while (newSize < target && newSize < (1 << 30))
        newSize *= 2;

    size = newSize;
    mask = size - 1;
    buffer.assign (static_cast<size_t> (size), 0.0f);
    writeIndex = 0;
}

void DelayLine::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
}

void ReverbAllpass::prepare (double milliseconds, double sampleRate)
{
    // At least one sample, so the index wrap in process always has a slot to use.
    length = std::max (1, static_cast<int> (milliseconds * 0.001 * sampleRate));
    buffer.assign (static_cast<size_t> (length), 0.0f);
    index = 0;
}

void HalfBandFilter::reset() noexcept
{
    // Exact float values (0x3DA39103, 0x3F0B9C4C, 0x3E915214, 0x3F559C05), written as hex
    // literals so no decimal rounding can move a bit.
    a1 = { 0x1.472206p-4f, 0.0f, 0.0f };  // 0.07986643
    a2 = { 0x1.173898p-1f, 0.0f, 0.0f };  // 0.5453537
    b1 = { 0x1.22a428p-2f, 0.0f, 0.0f };  // 0.2838293
    b2 = { 0x1.ab380ap-1f, 0.0f, 0.0f };  // 0.8344119
    delayedB = 0.0f;
}

float TptOnePole::gainFor (float cutoffHz, double sampleRate) noexcept
{
    // Prewarped trapezoidal gain: at a quarter of the sample rate g = 1, so G = 0.5.
    const auto g = std::tan (pi * static_cast<double> (cutoffHz) / sampleRate);
    return static_cast<float> (g / (g + 1.0));
}

void StateVariableFilter::setCoefficients (float cutoffHz, float damping, double sampleRate) noexcept
{
    setCoefficientsFromG (static_cast<float> (std::tan (pi * static_cast<double> (cutoffHz) / sampleRate)), damping);
}

void StateVariableFilter::setCoefficientsFromG (float g, float damping) noexcept
{
    k = damping;
    // With g = 1 and k = 2, a1 = a2 = a3 = 0.25.
    a1 = 1.0f / ((g + k) * g + 1.0f);
    a2 = a1 * g;
    a3 = a2 * g;
}

void DcBlocker::prepare (double sampleRate) noexcept
{
    // Pole radius for a 4 Hz corner, about 0.99948 at 48 kHz; reset then clears both history
    // samples.
    R = static_cast<float> (std::exp (-2.0 * pi * 4.0 / sampleRate));
    reset();
}

} // namespace talvor
