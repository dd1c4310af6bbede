#pragma once

// The colours a panel finish animates (the "Aurora" finish drifts five of them), as the
// rendering layer follows them: kept images find and mix the pixels that read them. The look
// (look/Theme.cpp) defines these; the rendering layer only reads and sets them apart.

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace talvor
{
/** The five colours the Aurora animation moves, as they are now. */
std::array<juce::Colour, 5> auroraColours();

/** Where each colour stands in the order of auroraColours. */
namespace auroraColour
{
constexpr size_t knobCap = 0, accent = 1, cvColour = 2, panelInk = 3, gateColour = 4;

/** The colours knobs take as their caps: a knob's pointer turns dark or white with them. */
constexpr std::array<size_t, 2> knobCaps { knobCap, gateColour };
} // namespace auroraColour

/** Whether the current finish moves its colours (the Aurora animation runs on them). */
bool finishColoursAnimate() noexcept;

/** Sets the five animated colours (in the order of auroraColours) for its lifetime and
    puts back what they were after: drawing with them set apart shows which pixels read
    them. They are set for this thread alone (it reads a copy of the theme meanwhile), so
    panels may be drawn on other threads in the colours of now, or set apart too. */
class ScopedAnimatedColours
{
public:
    explicit ScopedAnimatedColours (const std::array<juce::Colour, 5>& colours);
    ~ScopedAnimatedColours();

    /** Whether the colours are set apart now, on this thread. */
    static bool active() noexcept;

    /** The animated colours as the window shows them: while they are set apart, the ones
        the outermost setting put aside; else those of now. */
    static std::array<juce::Colour, 5> shown();

private:
    std::array<juce::Colour, 5> saved;

    JUCE_DECLARE_NON_COPYABLE (ScopedAnimatedColours)
};

/** Whether a knob pointer on a cap of this colour is drawn dark (else white). */
inline bool darkPointerOn (juce::Colour cap) noexcept { return cap.getPerceivedBrightness() > 0.75f; }
} // namespace talvor
