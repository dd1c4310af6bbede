/*
 * Reads the software renderer's private saved state through a derived class, maps component areas
 * to device pixels with the renderer's own rounding, and finds a component's own colour by the
 * framework's property name. That name is built once per thread and kept, so drawing threads never
 * touch the shared string pool.
 */
#include "editor/render/JuceInternals.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>

namespace talvor::juceInternals
{
SoftwareState* softwareStateOf (juce::Graphics& g)
{
    // The renderer keeps its state to itself; a class derived from it may name the member.
    struct Renderer : juce::LowLevelGraphicsSoftwareRenderer
    {
        static SoftwareState* stateOf (juce::LowLevelGraphicsSoftwareRenderer& renderer)
        {
            // A derived class may name the protected member; dereferencing the stack yields the
            // state it currently holds.
            constexpr auto stackMember = &Renderer::stack;
            return &*(renderer.*stackMember);
        }
    };

    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    return renderer != nullptr ? Renderer::stateOf (*renderer) : nullptr;
}

std::optional<juce::Point<int>> landingPixel (const Transform& transform, float scale)
{
    // Dividing out the scale leaves just the transform the image itself is drawn through.
    const auto t = transform.getTransformWith (juce::AffineTransform::scale (1.0f / scale));

    if (! SoftwareState::isOnlyTranslationAllowingError (t, 0.002f))
        return std::nullopt;

    // Translation in 1/256-pixel steps, rounded to nearest: 10.6 gives 2713, then (2713 + 128) >>
    // 8 = 11.
    const auto tx = (int) (t.getTranslationX() * 256.0f);
    const auto ty = (int) (t.getTranslationY() * 256.0f);
    return juce::Point<int> ((tx + 128) >> 8, (ty + 128) >> 8);
}

juce::Rectangle<int> deviceClip (const Transform& transform, juce::Rectangle<int> area)
{
    return transform.isOnlyTranslated ? transform.translated (area) : transform.transformed (area);
}

juce::Rectangle<int> devicePixelsInside (const Transform& transform,
                                         juce::Rectangle<int> area)
{
    if (transform.isOnlyTranslated)
        return transform.translated (area);

    // Rounds inward, so only fully covered pixels count: x from 2.5 to 5.5 gives 3..5, width 2;
    // anything under a pixel wide is empty.
    const auto r = area.toFloat().transformedBy (transform.complexTransform);
    const int left = (int) std::ceil (r.getX()), top = (int) std::ceil (r.getY());
    const int right = (int) std::floor (r.getRight()), bottom = (int) std::floor (r.getBottom());
    return right > left && bottom > top ? juce::Rectangle<int> (left, top, right - left, bottom - top) : juce::Rectangle<int>();
}

juce::Colour colourOf (const juce::Component& component, int colourId)
{
    // "jcclr_" and the id in lower-case hex, as the framework spells it.
    const auto propertyName = [] (int id) -> const juce::Identifier&
    {
        // Per thread, so no lock; a deque keeps returned references valid as names are added.
        thread_local std::deque<std::pair<int, juce::Identifier>> made;

        for (const auto& [madeFor, name] : made)
            if (madeFor == id)
                return name;

        char hex[9] = {};
        int length = 0;
        // Runs at least once so id 0 gives "0"; ids read as unsigned need at most eight digits,
        // leaving the ninth byte as terminator.
        for (auto v = (juce::uint32) id; length == 0 || v != 0; v >>= 4)
            hex[length++] = "0123456789abcdef"[v & 15];
        std::reverse (hex, hex + length);

        return made.emplace_back (id, juce::Identifier ("jcclr_" + juce::String (hex))).second;
    };

    if (const auto* own = component.getProperties().getVarPointer (propertyName (colourId)))
        return juce::Colour ((juce::uint32) static_cast<int> (*own));

    return component.getLookAndFeel().findColour (colourId);
}
} // namespace talvor::juceInternals
