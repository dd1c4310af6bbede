// Kept texts are laid out once and their glyphs drawn from shapes kept with the run,
// without the framework's glyph cache. Drawn that way, every pixel must be what the
// framework's own drawText and drawFittedText put there: at the zooms the rack is shown
// at, at fractions of a pixel, in squeezed and wrapped fitted texts, in plain and bold.

#include "editor/look/Fonts.h"
#include "editor/render/KeptText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
struct Placement
{
    float scale;
    float x, y; // where the drawing's origin lands, in device pixels
};

struct Text
{
    const char* text;
    float height;
    int style;
    bool fitted;
    int lines;
    juce::Rectangle<int> area;
};

juce::Image drawn (const Placement& at, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, 260, 120, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (at.scale).translated (at.x, at.y));
    g.setColour (juce::Colour (0xd0e8e4da));
    draw (g);
    return image;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (pa.getLinePointer (y), pb.getLinePointer (y), (size_t) a.getWidth() * (size_t) pa.pixelStride) != 0)
            return false;

    return true;
}
} // namespace

TEST (KeptText, GlyphsDrawnFromKeptShapesAreThePixelsTheFrameworkDraws)
{
    const std::vector<Placement> placements { { 1.0f, 0.0f, 0.0f }, { 0.5f, 3.0f, 1.0f }, { 0.776f, 0.37f, 0.61f },
                                              { 0.64f, 11.5f, 2.25f }, { 1.5f, 0.0f, 0.0f } };
    const std::vector<Text> texts {
        { "CUTOFF", 8.0f, juce::Font::bold, false, 0, { 4, 6, 60, 10 } },
        { "Resonance 0.72", 9.0f, juce::Font::plain, false, 1, { 3, 20, 48, 12 } }, // shortened with an ellipsis
        { "-12.5 dB", 6.5f, juce::Font::plain, false, 0, { 90, 4, 22, 8 } },
        { "A LONG PRESET NAME THAT IS SQUEEZED", 10.0f, juce::Font::plain, true, 1, { 4, 40, 120, 14 } },
        { "wrapped over two lines when it is long", 11.0f, juce::Font::bold, true, 2, { 130, 40, 90, 30 } },
        { "\xc2\xb5s \xc3\xa9t\xc3\xa9", 12.0f, juce::Font::plain, false, 0, { 4, 80, 100, 16 } },
    };

    for (const auto& at : placements)
    {
        for (const auto& t : texts)
        {
            SCOPED_TRACE (juce::String (t.text) + " at scale " + juce::String (at.scale));
            const auto text = juce::String::fromUTF8 (t.text);
            const auto font = talvor::makeFont (t.height, t.style);

            // Twice kept: laid out the first time, its shapes kept the second.
            for (int pass = 0; pass < 2; ++pass)
            {
                const auto framework = drawn (at, [&] (juce::Graphics& g)
                {
                    g.setFont (font);
                    if (t.fitted)
                        g.drawFittedText (text, t.area, juce::Justification::centredLeft, t.lines);
                    else
                        g.drawText (text, t.area.toFloat(), juce::Justification::centred, t.lines != 0);
                });
                const auto kept = drawn (at, [&] (juce::Graphics& g)
                {
                    g.setFont (font);
                    if (t.fitted)
                        talvor::drawKeptFittedText (g, text, t.area, juce::Justification::centredLeft, t.lines);
                    else
                        talvor::drawKeptText (g, text, t.area.toFloat(), juce::Justification::centred, t.lines != 0);
                });

                EXPECT_TRUE (samePixels (framework, kept)) << "pass " << pass;
            }
        }
    }
}

// A glyph drawn on its own from a kept shape (the jack tags' letters, drawn on helper
// threads) lands in the pixels the framework's drawing of that glyph puts there.
TEST (KeptText, OneGlyphDrawnFromAKeptShapeIsThePixelsTheFrameworkDraws)
{
    const std::vector<Placement> placements { { 1.0f, 0.0f, 0.0f }, { 0.5f, 3.0f, 1.0f }, { 0.776f, 0.37f, 0.61f },
                                              { 0.64f, 11.5f, 2.25f }, { 1.5f, 0.0f, 0.0f } };
    const std::vector<juce::Point<float>> offsets { { 10.0f, 20.0f }, { 31.25f, 40.5f }, { 57.3f, 12.83f } };

    for (const int style : { (int) juce::Font::bold, (int) juce::Font::plain })
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (talvor::makeFont (7.5f, style), "OUT in", 0.3f, 7.0f);
        const auto drawnGlyphs = talvor::glyphsDrawnBy (glyphs);
        ASSERT_EQ (drawnGlyphs.size(), 5u) << "the blank draws nothing";

        for (const auto& at : placements)
        {
            for (const auto offset : offsets)
            {
                SCOPED_TRACE ("scale " + juce::String (at.scale) + ", offset " + offset.toString());
                const auto framework = drawn (at, [&] (juce::Graphics& g)
                {
                    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
                        glyphs.getGlyph (i).draw (g, juce::AffineTransform::translation (offset));
                });
                const auto kept = drawn (at, [&] (juce::Graphics& g)
                {
                    for (const auto& glyph : drawnGlyphs)
                        talvor::drawKeptGlyph (g, glyph, offset);
                });

                EXPECT_TRUE (samePixels (framework, kept));
                EXPECT_FALSE (samePixels (framework, drawn (at, [] (juce::Graphics&) {})));
            }
        }
    }
}
