// Models 28 to 31 of the macro oscillator: waveguides in the digital oscillator's delay
// memory. "Plucked" and "Bowed" run at half the native rate.

#include "modules/atlas/AtlasDigitalOscillator.h"
#include "modules/atlas/AtlasModelHelpers.h"
#include "modules/atlas/AtlasPhysicalTables.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace talvor
{

namespace
{

//==============================================================================
// "Plucked": three strings, each a line of up to 1025 int16 read by a phase that damps
// every entry it passes (a Karplus-Strong string with a fractional-rate reader).

constexpr int stringCount = 3;
constexpr int stringLineLength = 1024;
constexpr int stringLineStride = stringLineLength + 1; // entry n repeats entry 0 for the interpolation

struct PluckedString
{
    uint32_t phase;
    uint32_t increment;
    int32_t burst;    // noise entries still to write
    uint16_t passed;  // the next entry the reader will pass
    uint8_t shift;    // octaves the line is shortened by
};

struct PluckedState
{
    PluckedString strings[stringCount];
    int32_t previous;
};

/** Above the middle of timbre an entry is averaged only when a 16-bit noise value is at
    most this (a longer ring as timbre rises); below it, always. */
inline uint32_t averagingThreshold (int32_t timbre) noexcept
{
    return timbre < 16384 ? 65535u : static_cast<uint32_t> (std::max (0x20000 - (timbre >> 3) * 31, 0));
}

/** Damps line entry p as the reader leaves it. */
inline void dampEntry (int16_t* line, uint32_t p, int32_t timbre, int32_t damping) noexcept
{
    int32_t v = line[p];
    if (timbre < 16384)
        v = (((v + line[p + 1]) >> 1) * (32768 - damping)) >> 15;
    else if (atlasNoiseUnsigned16() <= averagingThreshold (timbre))
        v = (v + line[p + 1]) >> 1;
    line[p] = static_cast<int16_t> (v);
}

int32_t stepString (PluckedString& s, int16_t* line, int32_t timbre) noexcept
{
    const uint32_t length = static_cast<uint32_t> (stringLineLength) >> s.shift;

    if (s.burst > 0)
    {
        --s.burst;
        const auto v = static_cast<int16_t> ((atlasNoiseSigned16() * 3 + line[s.burst]) >> 2);
        line[s.burst] = v;
        return v;
    }

    s.phase += s.increment;
    const uint32_t fractionBits = 22u + s.shift; // the phase spans `length` entries
    const uint32_t reached = s.phase >> fractionBits;

    // Low strings lose more per pass than high ones, which pass their entries more often.
    const int32_t brightness = std::max (4096 - static_cast<int32_t> (s.increment >> 14), 256);
    const int32_t damping = ((16384 - timbre) * brightness) >> 14;

    for (uint32_t p = s.passed; p != reached; p = (p + 1) & (length - 1))
    {
        dampEntry (line, p, timbre, damping);
        if (p == 0)
            line[length] = line[0];
    }
    s.passed = static_cast<uint16_t> (reached);

    const int32_t a = line[reached];
    const int32_t b = line[reached + 1];
    const auto fraction = static_cast<int32_t> ((s.phase >> (fractionBits - 16)) & 0xFFFFu);
    return a + static_cast<int32_t> ((static_cast<int64_t> (b - a) * fraction) >> 16);
}

void pluckString (PluckedString& s, uint32_t increment, int32_t colour, int32_t timbre) noexcept
{
    uint32_t shift = 0;
    while ((increment >> shift) > 0x800000u && shift < 9)
        ++shift;

    const int32_t length = stringLineLength >> shift;
    s.shift = static_cast<uint8_t> (shift);
    s.burst = (((colour * 3) / 2 + 8192) * length) >> 16;

    // Averaging an entry with the next one moves the line's content half an entry toward
    // the reader on every pass it is applied, which shortens the period: slow the reader by
    // that much (n / (n + p / 2) for an averaging probability p) so that short, high strings
    // stay in tune.
    const int64_t probability = std::min<int64_t> (averagingThreshold (timbre) + 1, 65536);
    s.increment = static_cast<uint32_t> ((static_cast<int64_t> (increment) * length * 131072) / (length * int64_t { 131072 } + probability));
    s.phase = 0;
    s.passed = 0;
}

//==============================================================================
// "Bowed": a bridge line of 1024 and a nut line of 4096 bytes (samples / 256).
constexpr uint32_t bridgeMask = 1023;
constexpr uint32_t nutMask = 4095;
constexpr size_t nutOffset = 1024;

struct BowedState
{
    int32_t bridge;  // low-passed bridge reflection
    int32_t body1;   // body resonator, previous two outputs
    int32_t body2;
    uint32_t write;
    int32_t bowPosition; // position in atlasBowEnvelope, two steps an entry
    int32_t previous;
};

//==============================================================================
// "Blown": a bore of 2048 int16 and a reed.
constexpr uint32_t boreMask = 2047;

struct BlownState
{
    int32_t previousReflection;
    int32_t output;
    uint32_t write;
};

inline int32_t readLine16 (const int16_t* line, uint32_t mask, uint32_t write, uint32_t delay) noexcept
{
    delay = std::max (delay, 0x10000u);
    const uint32_t i = write - (delay >> 16);
    const int32_t a = line[i & mask];
    const int32_t b = line[(i - 1) & mask];
    return a + static_cast<int32_t> ((static_cast<int64_t> (b - a) * (delay & 0xFFFFu)) >> 16);
}

//==============================================================================
// "Flute": a bore of 4096 and a jet of 1024 bytes (samples / 512).
constexpr uint32_t fluteBoreMask = 4095;
constexpr uint32_t jetMask = 1023;
constexpr size_t jetOffset = 4096;
constexpr int32_t breathEnd = 360;

struct FluteState
{
    int32_t loss;
    int32_t previousLoss;
    int32_t blocked; // DC-blocked bore reflection
    uint32_t write;
    int32_t breathPosition;
};

} // namespace

//==============================================================================
void AtlasDigitalOscillator::renderPlucked (const uint8_t*, int16_t* buffer, int count) noexcept
{
    auto& st = atlasModelState<PluckedState> (*this);
    int16_t* lines = atlasLine16 (*this, 0);

    // The lines may hold another model's data after a switch: start from silence.
    if (init)
    {
        std::fill_n (lines, stringCount * stringLineStride, int16_t { 0 });
        stringCursor = stringCount - 1;
        init = false;
    }

    const uint32_t increment = phaseIncrement << 1; // half-rate: two native samples a step

    if (strike)
    {
        // The strings are plucked in rotation, so a fourth pluck takes over the first.
        stringCursor = static_cast<uint8_t> ((stringCursor + 1) % stringCount);
        pluckString (st.strings[stringCursor], increment, colour, timbre);
        strike = false;
    }

    for (int i = 0; i < count; i += 2)
    {
        int32_t sum = 0;
        for (int k = 0; k < stringCount; ++k)
            sum += stepString (st.strings[k], lines + k * stringLineStride, timbre);
        atlasWritePair (buffer, i, count, st.previous, atlasClip16 (sum));
    }
}

void AtlasDigitalOscillator::renderBowed (const uint8_t*, int16_t* buffer, int count) noexcept
{
    uint8_t* bridgeLine = delayMemory.data();
    uint8_t* nutLine = delayMemory.data() + nutOffset;

    if (strike)
    {
        std::memset (delayMemory.data(), 0, nutOffset + nutMask + 1);
        modelState.fill (0);
        strike = false;
    }
    init = false;

    auto& st = atlasModelState<BowedState> (*this);

    // The string length in half-rate samples, less the delay of the bridge filter (18022 /
    // 14746 of a sample); the bow divides it into a bridge side (set by colour) and a nut
    // side. Low notes that do not fit the lines are played an octave (or more) up.
    constexpr int32_t bridgeFilterDelay = (18022 << 16) / (32768 - 18022);
    int32_t whole = std::max (static_cast<int32_t> (delay >> 1) - bridgeFilterDelay, 0x20000);
    int32_t bridgeSide = ((colour >> 9) + 6) * (whole >> 8);
    while (whole - bridgeSide > 0xFFF0000 || bridgeSide > 0x3FF0000)
    {
        whole >>= 1;
        bridgeSide >>= 1;
    }
    const auto nutSide = static_cast<uint32_t> (whole - bridgeSide);
    const int32_t pressure = 172 - (timbre >> 8);

    for (int i = 0; i < count; i += 2)
    {
        const uint32_t w = st.write;
        const int32_t r = atlasByteLineRead (bridgeLine, bridgeMask, w, static_cast<uint32_t> (bridgeSide));
        st.bridge = static_cast<int32_t> ((static_cast<int64_t> (st.bridge) * 18022 + static_cast<int64_t> (r) * 14008) >> 15);
        const int32_t t = atlasByteLineRead (nutLine, nutMask, w, nutSide);

        const int32_t k = st.bowPosition;
        const int32_t bow = (atlasBowEnvelope[static_cast<size_t> (std::min (k / 2, atlasBowEnvelopeLast))]
                             + atlasBowEnvelope[static_cast<size_t> (std::min ((k + 1) / 2, atlasBowEnvelopeLast))]) / 2;

        int64_t u = static_cast<int64_t> (st.bridge) + bow + t;
        const int64_t velocity = std::min<int64_t> (std::abs ((pressure * u) >> 5), 131071);
        u = (u * atlasBowTable[static_cast<size_t> (velocity >> 9)]) >> 15;

        nutLine[w & nutMask] = atlasToByte ((u - st.bridge) >> 8);
        bridgeLine[w & bridgeMask] = atlasToByte ((u - t) >> 8);

        // The body: a two-pole resonance fed by the bridge, its output differenced.
        const int64_t y = ((static_cast<int64_t> (r) * 6553) >> 15) + ((static_cast<int64_t> (st.body1) * 6948) >> 12)
                        - ((static_cast<int64_t> (st.body2) * 2959) >> 12);
        const int16_t value = atlasClip16 (y - st.body2);
        st.body2 = st.body1;
        st.body1 = static_cast<int32_t> (std::clamp<int64_t> (y, -0x1000000, 0x1000000));

        st.write = w + 1;
        st.bowPosition = k + 1;
        atlasWritePair (buffer, i, count, st.previous, value);
    }

    st.bowPosition = std::min (st.bowPosition, 2 * atlasBowEnvelopeLast);
}

void AtlasDigitalOscillator::renderBlown (const uint8_t*, int16_t* buffer, int count) noexcept
{
    int16_t* bore = atlasLine16 (*this, 0);

    if (strike)
    {
        std::fill_n (bore, boreMask + 1, int16_t { 0 });
        strike = false;
    }
    init = false;

    auto& st = atlasModelState<BlownState> (*this);

    // The reed closes the bore at one end: the period is twice the loop, which is the
    // bore's length and half a sample for the two-point average of its reflection.
    uint32_t length = std::max (static_cast<int32_t> (delay >> 1) - 0x8000, 0x10000);
    while (length > 0x7FF0000)
        length >>= 1;

    const int32_t noiseAmount = 28000 - timbre / 2;
    const int32_t k = atlasBlownFilterTable[static_cast<size_t> (std::clamp ((pitch + colour / 2 - 8192) >> 7, 0, 127))];

    for (int i = 0; i < count; ++i)
    {
        const int32_t breath = 26214 + ((((noiseAmount * atlasNoiseSigned16()) >> 15) * 26214) >> 15);
        const int32_t reflection = readLine16 (bore, boreMask, st.write, length) >> 1;

        const int64_t difference = ((static_cast<int64_t> (st.previousReflection + reflection) * -3891) >> 12) - breath;
        st.previousReflection = reflection;

        const int64_t reed = (difference * -1229) >> 12;
        const int64_t opening = reed < -55705 ? -32767 : (reed > 9829 ? 32767 : reed + 22938);
        const int16_t input = atlasClip16 (breath + ((opening * difference) >> 15));

        bore[st.write & boreMask] = input;
        st.write += 1;

        st.output = ((4096 - k) * st.output + k * input) >> 12;
        buffer[i] = atlasClip16 (st.output);
    }
}

void AtlasDigitalOscillator::renderFlute (const uint8_t*, int16_t* buffer, int count) noexcept
{
    uint8_t* boreLine = delayMemory.data();
    uint8_t* jetLine = delayMemory.data() + jetOffset;

    if (strike)
    {
        std::memset (delayMemory.data(), 0, jetOffset + jetMask + 1);
        atlasModelState<FluteState> (*this).breathPosition = 0;
        strike = false;
    }
    init = false;

    auto& st = atlasModelState<FluteState> (*this);

    // Bore and jet together make two periods; colour sets the jet's share. At the middle
    // of the colour range the bore is 1.5 periods (its inverting loss makes it ring at odd
    // thirds of the pitch) and the jet half a period, and both loops agree on the pitch;
    // away from the middle the jet pulls the pitch and at the ends the flute overblows.
    // The loop length leaves room for the loss filter's own delay, (4096 - q) / q samples,
    // so the pitch holds from the lowest notes (where that delay is long) to the highest.
    const int32_t q = atlasBlownFilterTable[static_cast<size_t> (std::clamp (pitch >> 7, 0, 127))];
    const auto lossDelay = static_cast<int32_t> ((static_cast<int64_t> (4096 - q) << 16) / q);
    const int32_t whole = std::max (static_cast<int32_t> (std::min<uint32_t> (delay, 0x3FFFFFFF) << 1) - lossDelay, 0x20000);
    int32_t jet = ((colour >> 10) + 48) * (whole >> 8);
    int32_t boreLength = whole - jet;
    while (boreLength > 0xFFF0000 || jet > 0x3FF0000)
    {
        boreLength >>= 1;
        jet >>= 1;
    }

    const int32_t noiseAmount = 2100 - (timbre >> 4);

    for (int i = 0; i < count; ++i)
    {
        const uint32_t w = st.write;
        const int32_t r = atlasByteLineRead (boreLine, fluteBoreMask, w, static_cast<uint32_t> (boreLength)) * 2;

        // Loss at the open end (an inverting low-pass), then a DC blocker. The blocker's
        // corner sits at 4 Hz: higher, it would weaken the fundamental of low notes enough
        // for the loop to settle on their third mode instead. It rounds, since so slow a
        // pole would turn a truncation's bias into an offset of thousands.
        st.loss = ((4096 - q) * st.loss - q * r) >> 12;
        st.blocked = ((st.blocked * 4095 + 2048) >> 12) + st.loss - st.previousLoss;
        st.previousLoss = st.loss;

        const int32_t breath = 2 * atlasFluteEnvelope[static_cast<size_t> (std::clamp (st.breathPosition, 0, 391))];
        const int32_t turbulence = (((atlasNoiseSigned16() * noiseAmount) >> 12) * breath) >> 15;
        const int32_t jetOut = std::clamp (atlasByteLineRead (jetLine, jetMask, w, static_cast<uint32_t> (jet)) * 2, 0, 65535);
        const int32_t j = atlasJetCurve[static_cast<size_t> (jetOut >> 8)];

        jetLine[w & jetMask] = atlasToByte ((turbulence + breath - (st.blocked >> 1)) >> 9);
        boreLine[w & fluteBoreMask] = atlasToByte (((st.blocked >> 1) + j) >> 9);

        st.write = w + 1;
        buffer[i] = atlasClip16 (r / 2);

        // The breath advances on three samples of every four.
        if ((count - i) % 4 != 0)
            ++st.breathPosition;
    }

    st.breathPosition = std::min (st.breathPosition, breathEnd);
}

} // namespace talvor
