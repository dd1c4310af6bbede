#include "modules/atlas/AtlasDigitalFilters.h"

namespace talvor
{

namespace
{

/** A 257-point table read at a 15-bit input, 128 units per entry. */
template <typename T>
int32_t readBy128 (const std::array<T, 257>& table, int32_t at) noexcept
{
    const auto i = static_cast<size_t> (at >> 7);
    const int32_t a = table[i];
    const int32_t b = table[i + 1];
    return a + (((b - a) * (at & 127)) >> 7);
}

} // namespace

void atlasFilterUpdate (AtlasStateVariableFilter& f) noexcept
{
    // Frequency in pitch units reads the cutoff table by MIDI note; resonance / 128 reads
    // the damping table.
    f.coefficient = readBy128 (atlasMorphCutoffTable, std::clamp<int32_t> (f.frequency, 0, 32767));
    f.damping = readBy128 (atlasResonanceDampingTable, std::clamp<int32_t> (f.resonance, 0, 32767));
    f.dirty = false;
}

} // namespace talvor
