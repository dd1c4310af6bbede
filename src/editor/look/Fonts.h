#pragma once

#include <juce_graphics/juce_graphics.h>

namespace talvor
{
/** The one place fonts are made, so every widget draws with the same family. */
inline juce::Font makeFont (float height, int style = juce::Font::plain)
{
    return juce::Font (height, style);
}
} // namespace talvor
