#pragma once

#include "engine/PatchGraph.h"

#include <juce_graphics/juce_graphics.h>

#include <cstring>

namespace talvor
{
/** A 64-bit digest (FNV-1a over 64-bit words) of the values something is drawn from: two
    equal digests say that a drawing made from the first values still stands. */
struct Digest
{
    uint64_t value = 0xcbf29ce484222325ull;

    void add (uint64_t word) noexcept
    {
        value ^= word;
        value *= 0x100000001b3ull;
    }

    void add (float f) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &f, sizeof (bits));
        add ((uint64_t) bits);
    }

    void add (bool b) noexcept { add ((uint64_t) (b ? 1 : 0)); }
    void add (int i) noexcept { add ((uint64_t) (uint32_t) i); }
    void add (juce::Colour c) noexcept { add ((uint64_t) c.getARGB()); }
    void add (juce::Point<float> p) noexcept { add (p.x); add (p.y); }
    void add (juce::Rectangle<float> r) noexcept { add (r.getPosition()); add (r.getBottomRight()); }
    void add (const juce::String& text) noexcept { add ((uint64_t) text.hashCode64()); }

    void add (const Cable& c) noexcept
    {
        add (c.sourceModule);
        add (c.sourcePort);
        add (c.destModule);
        add (c.destPort);
        add (c.colourSlot);
    }

    template <typename Values>
    void addAll (const Values& values) noexcept
    {
        for (const auto& v : values)
            add (v);
    }
};
} // namespace talvor
