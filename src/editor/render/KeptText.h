#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace talvor
{
/** Graphics::drawText and Graphics::drawFittedText in the current font and colour, in the
    same pixels, from glyph runs laid out once and kept.

    The framework keeps the last 128 layouts itself, in a map whose every look-up compares
    fonts by their names; a rack draws well over a thousand texts (knob scales, jack and
    knob names, headers), so on a new finish it lays most of them out again and pays the
    look-ups on top. These keep a few thousand runs, found by a hash. A run's glyphs are
    drawn from shapes kept with it (made as the software renderer makes the ones in its
    glyph cache, whose lock every glyph drawn takes), filled where the renderer fills
    them. Any thread. */
void drawKeptText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                   juce::Justification justification, bool useEllipsesIfTooBig);

inline void drawKeptText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                          juce::Justification justification, bool useEllipsesIfTooBig)
{
    drawKeptText (g, text, area.toFloat(), justification, useEllipsesIfTooBig);
}

void drawKeptFittedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                         juce::Justification justification, int maximumNumberOfLines,
                         float minimumHorizontalScale = 0.0f);

/** A glyph as the drawing of a text draws it: its font, its number in the font's
    typeface and where it lands. */
struct DrawnGlyph
{
    juce::Font font;
    int number;
    juce::Point<float> at;
};

/** The glyphs drawing the arrangement draws, in order (a blank draws none). */
std::vector<DrawnGlyph> glyphsDrawnBy (const juce::GlyphArrangement& glyphs);

/** One such glyph moved by offset, in the pixels PositionedGlyph::draw puts there, from a
    shape kept with the texts' (the renderer's glyph cache is shared by every thread that
    draws text, unguarded). Any thread. */
void drawKeptGlyph (juce::Graphics& g, const DrawnGlyph& glyph, juce::Point<float> offset);

} // namespace talvor
