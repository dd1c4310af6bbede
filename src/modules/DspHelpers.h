#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

// Building blocks shared by several module types. Everything here is allocation-free
// except the prepare() calls, which size buffers.

namespace talvor
{

/** NaN or infinity counts as 0; anything else is clamped to [-limit, limit]. */
inline float sanitiseCv (float v, float limit = 10.0f) noexcept
{
    if (! std::isfinite (v))
        return 0.0f;
    return v < -limit ? -limit : (v > limit ? limit : v);
}

/** An audio sample as a summing module takes it in: NaN or infinity counts as 0, and a
    runaway value is held to ±1e6 V so that sums and followers built on it stay finite. */
inline float sanitiseAudio (float v) noexcept
{
    return sanitiseCv (v, 1.0e6f);
}

inline float limitToRange (float v, float lo, float hi) noexcept
{
    return v > hi ? hi : (v < lo ? lo : v);
}

/** value * 2^(cv / voltsPerUnit), with a non-finite cv ignored and cv clamped to +-10 V. */
float applyExponentialCv (float value, float cv, float voltsPerUnit, float min, float max) noexcept;

/** value + cv * depth, with a non-finite cv counting as 0 and cv clamped to +-10 V. */
float applyLinearCv (float value, float cv, float depth, float min, float max) noexcept;

/** Coefficient of a one-pole follower with time constant t seconds: state += (target - state) * c. */
float onePoleCoefficient (double seconds, double sampleRate) noexcept;

/** Power-of-two ring buffer with a 4-point cubic (Catmull-Rom) read. */
class DelayLine
{
public:
    void prepare (double seconds, double sampleRate);
    void clear() noexcept;

    void write (float x) noexcept
    {
        buffer[static_cast<size_t> (writeIndex)] = x;
        writeIndex = (writeIndex + 1) & mask;
    }

    /** Reads delaySamples back (limited to 2 .. size - 6) with a cubic through four samples. */
    float read (float delaySamples) const noexcept
    {
        float d = delaySamples < static_cast<float> (size - 6) ? delaySamples : static_cast<float> (size - 6);
        d = d > 2.0f ? d : 2.0f;

        const float pos = static_cast<float> (writeIndex - 1) - d;
        const int i = static_cast<int> (std::floor (pos));
        const float f = pos - static_cast<float> (i);

        // Negative positions wrap through the mask (two's complement AND).
        const float ym1 = buffer[static_cast<size_t> ((i - 1) & mask)];
        const float y0 = buffer[static_cast<size_t> (i & mask)];
        const float y1 = buffer[static_cast<size_t> ((i + 1) & mask)];
        const float y2 = buffer[static_cast<size_t> ((i + 2) & mask)];

        return (((ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2) + ((y0 - y1) * 1.5f + (y2 - ym1) * 0.5f) * f) * f
                + (y1 - ym1) * 0.5f) * f
             + y0;
    }

    int getSize() const noexcept { return size; }
    int getMask() const noexcept { return mask; }

private:
    std::vector<float> buffer = std::vector<float> (8, 0.0f);
    int size = 8;
    int mask = 7;
    int writeIndex = 0;
};

/** Fixed-length Schroeder allpass used by the reverb's diffusers. */
class ReverbAllpass
{
public:
    void prepare (double milliseconds, double sampleRate);

    float process (float x, float g) noexcept
    {
        const float v = buffer[static_cast<size_t> (index)] - g * x;
        buffer[static_cast<size_t> (index)] = v * g + x;
        if (++index >= length)
            index = 0;
        return v;
    }

    int getLength() const noexcept { return length; }

private:
    std::vector<float> buffer = std::vector<float> (1, 0.0f);
    int length = 1;
    int index = 0;
};

/** Decimates a signal rendered at twice the rate: two allpass paths of two sections each. */
class HalfBandFilter
{
public:
    HalfBandFilter() noexcept { reset(); }

    void reset() noexcept;

    /** The four section coefficients: path A 1 and 2, path B 1 and 2. */
    std::array<float, 4> coefficients() const noexcept { return { a1.c, a2.c, b1.c, b2.c }; }

    float process (float s1, float s2) noexcept
    {
        const float a = a2.process (a1.process (s1));
        const float b = b2.process (b1.process (s2));
        const float y = (a + delayedB) * 0.5f;
        delayedB = b;
        return y;
    }

private:
    struct Section
    {
        float c = 0.0f, xp = 0.0f, yp = 0.0f;

        float process (float x) noexcept
        {
            const float y = (x - yp) * c + xp;
            xp = x;
            yp = y;
            return y;
        }
    };

    Section a1, a2, b1, b2;
    float delayedB = 0.0f;
};

/** Zero-delay (topology-preserving) one-pole low-pass. */
struct TptOnePole
{
    float G = 0.0f;
    float s = 0.0f;

    static float gainFor (float cutoffHz, double sampleRate) noexcept;

    void setCutoff (float cutoffHz, double sampleRate) noexcept { G = gainFor (cutoffHz, sampleRate); }
    void reset() noexcept { s = 0.0f; }

    float process (float x) noexcept
    {
        const float v = (x - s) * G;
        const float y = v + s;
        s = y + v;
        return y;
    }
};

/** Trapezoidal state-variable filter; one step yields low-, band- and high-pass. */
struct StateVariableFilter
{
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, k = 2.0f;
    float s1 = 0.0f, s2 = 0.0f;
    float lp = 0.0f, bp = 0.0f, hp = 0.0f;

    void setCoefficients (float cutoffHz, float damping, double sampleRate) noexcept;
    void setCoefficientsFromG (float g, float damping) noexcept;
    void reset() noexcept { s1 = s2 = lp = bp = hp = 0.0f; }

    void process (float x) noexcept
    {
        const float e = x - s2;
        bp = a1 * s1 + a2 * e;
        lp = s2 + a2 * s1 + a3 * e;
        s1 = 2.0f * bp - s1;
        s2 = 2.0f * lp - s2;
        hp = x - k * bp - lp;
    }
};

/** 4 Hz DC blocker: y = x - x[n-1] + R * y[n-1]. */
struct DcBlocker
{
    float R = 0.9995f;
    float xPrevious = 0.0f, yPrevious = 0.0f;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept { xPrevious = yPrevious = 0.0f; }

    float process (float x) noexcept
    {
        const float y = x - xPrevious + R * yPrevious;
        xPrevious = x;
        yPrevious = y;
        return y;
    }
};

/** xorshift64* generator; the same seed gives the same sequence everywhere. */
struct ModuleRandom
{
    uint64_t state = 1;

    explicit ModuleRandom (uint64_t seed = 1) noexcept : state (seed) {}

    void seed (uint64_t s) noexcept { state = s; }

    uint64_t nextBits() noexcept
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1DULL;
    }

    /** A float in [0, 1) from the top 24 bits of the product. */
    float next() noexcept
    {
        return static_cast<float> (nextBits() >> 40) * (1.0f / 16777216.0f);
    }
};

} // namespace talvor
