#pragma once

#include <juce_graphics/juce_graphics.h>

namespace talvor
{
/** The one place fonts are made, so every widget draws with the same family. */
inline juce::Font makeFont (float height, int style = juce::Font::plain)
{
    return juce::Font (height, style);
}

/** Loads the glyphs of the text in the faces the editor draws with (plain and bold), for
    those characters not loaded yet: a typeface loads a glyph the first time a text needs
    it, unguarded, so drawing on other threads at once needs every glyph it meets loaded
    before. The printable characters of Latin-1 are loaded on the first call. Message
    thread. */
void loadGlyphsOf (const juce::String& text);
} // namespace talvor
