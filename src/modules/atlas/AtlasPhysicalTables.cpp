#include "modules/atlas/AtlasPhysicalTables.h"

#include <algorithm>
#include <cmath>

namespace talvor
{

namespace
{

/** A straight line through (x0, y0) and (x1, y1), truncated toward zero. */
int32_t lineBetween (int x, int x0, int y0, int x1, int y1)
{
    return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}

std::array<uint16_t, 128> makeBlownFilterTable()
{
    // 974 at note 60, doubling per octave (about 30 at note 0); above 2867 the filter
    // would pass almost everything, so the top notes keep that value.
    std::array<uint16_t, 128> t {};
    for (int i = 0; i < 128; ++i)
        t[static_cast<size_t> (i)] = static_cast<uint16_t> (std::min (974.0 * std::pow (2.0, (i - 60) / 12.0), 2867.0));
    return t;
}

std::array<uint16_t, 257> makeBowTable()
{
    // Friction falls with the relative velocity v = i / 64 as (v + 0.75)^-4, held at full
    // grip while that would exceed 1 (the bow sticks to the string).
    std::array<uint16_t, 257> t {};
    for (int i = 0; i <= 256; ++i)
        t[static_cast<size_t> (i)] = static_cast<uint16_t> (std::min (32768.0, 32768.0 * std::pow (i / 64.0 + 0.75, -4.0)));
    return t;
}

std::array<uint16_t, atlasBowEnvelopeLast + 1> makeBowEnvelope()
{
    std::array<uint16_t, atlasBowEnvelopeLast + 1> t {};
    for (int i = 0; i <= atlasBowEnvelopeLast; ++i)
    {
        const int32_t v = i <= 599 ? lineBetween (i, 0, 0, 599, 6553)
                                   : lineBetween (std::min (i, 719), 599, 6553, 719, 5242);
        t[static_cast<size_t> (i)] = static_cast<uint16_t> (v);
    }
    return t;
}

std::array<int16_t, 392> makeFluteEnvelope()
{
    std::array<int16_t, 392> t {};
    for (int i = 0; i < 392; ++i)
    {
        const int32_t v = i <= 119 ? lineBetween (i, 0, 0, 119, 21299)
                                   : lineBetween (std::min (i, 359), 119, 21299, 359, 17039);
        t[static_cast<size_t> (i)] = static_cast<int16_t> (v);
    }
    return t;
}

std::array<int16_t, 257> makeJetCurve()
{
    // x (x + 1)(x + 2) is zero at x = -1 and 0, dips between them and climbs steeply
    // above 0; held at full scale once it passes 1.
    std::array<int16_t, 257> t {};
    for (int i = 0; i <= 256; ++i)
    {
        const double x = (i - 128) / 128.0;
        t[static_cast<size_t> (i)] = static_cast<int16_t> (32767.0 * std::clamp (x * (x + 1.0) * (x + 2.0), -1.0, 1.0));
    }
    return t;
}

} // namespace

const std::array<uint16_t, 128> atlasBlownFilterTable = makeBlownFilterTable();
const std::array<uint16_t, 257> atlasBowTable = makeBowTable();
const std::array<uint16_t, atlasBowEnvelopeLast + 1> atlasBowEnvelope = makeBowEnvelope();
const std::array<int16_t, 392> atlasFluteEnvelope = makeFluteEnvelope();
const std::array<int16_t, 257> atlasJetCurve = makeJetCurve();

} // namespace talvor
