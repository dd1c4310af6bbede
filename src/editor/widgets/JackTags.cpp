#include "editor/widgets/JackTags.h"

#include "editor/look/Fonts.h"
#include "editor/render/Render.h"

#include <array>
#include <vector>

namespace talvor
{
namespace
{
const juce::Colour tagInk { 0xff11151c };

constexpr float tagWidth = 20.0f, tagHeight = 10.0f;

/** The glyphs of "OUT" or "IN" centred in a tag at the origin, laid out once: every tag
    draws the same glyphs, moved to its place. Laying out asks for the font's typeface, so
    the message thread does it before tags are drawn on helper threads (jackTagSteps). */
const std::vector<DrawnGlyph>& tagWord (bool isOutput)
{
    static const std::array<std::vector<DrawnGlyph>, 2> words = []
    {
        std::array<std::vector<DrawnGlyph>, 2> laid;

        for (const bool output : { false, true })
        {
            // As Graphics::drawText lays out a single line in a box.
            juce::GlyphArrangement glyphs;
            glyphs.addCurtailedLineOfText (makeFont (7.5f, juce::Font::bold), output ? "OUT" : "IN", 0.0f, 0.0f,
                                           tagWidth, false);
            glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), 0.0f, 0.0f, tagWidth, tagHeight, juce::Justification::centred);
            laid[output ? 1 : 0] = glyphsDrawnBy (glyphs);
        }

        return laid;
    }();

    return words[isOutput ? 1 : 0];
}

/** The box of the tag over a jack. */
juce::Rectangle<float> jackTagBox (juce::Point<float> centre)
{
    return { centre.x - 0.5f * tagWidth, centre.y - 0.5f * tagHeight, tagWidth, tagHeight };
}

void drawJackTagShapeStep (juce::Graphics& g, juce::Rectangle<float> box, bool isOutput, float alpha, int step)
{
    // Outputs are square-cornered and filled white, inputs round and outlined.
    if (step == 0)
    {
        g.setColour (tagInk.withAlpha (alpha));
        g.fillRoundedRectangle (box, isOutput ? 2.0f : 5.0f);
    }
    else if (step == 1)
    {
        g.setColour (juce::Colours::white.withAlpha (alpha));

        if (isOutput)
            g.fillRoundedRectangle (box, 2.0f);
        else
            g.drawRoundedRectangle (box.reduced (0.5f), 5.0f, 1.0f);
    }
    else
    {
        g.setColour ((isOutput ? tagInk : juce::Colours::white).withAlpha (alpha));
        // Drawn from kept shapes: tags are drawn on helper threads too.
        drawKeptGlyph (g, tagWord (isOutput)[(size_t) step - 2], box.getPosition());
    }
}
} // namespace

void drawJackTag (juce::Graphics& g, juce::Point<float> centre, bool isOutput, float alpha)
{
    const auto box = jackTagBox (centre);
    drawInside (g, jackTagArea (centre), [&]
    {
        for (int step = 0; step < jackTagSteps (isOutput); ++step)
            drawJackTagShapeStep (g, box, isOutput, alpha, step);
    });
}

int jackTagSteps (bool isOutput)
{
    return 2 + (int) tagWord (isOutput).size();
}

void drawJackTagStep (juce::Graphics& g, juce::Point<float> centre, bool isOutput, float alpha, int step)
{
    const auto box = jackTagBox (centre);
    drawInside (g, jackTagArea (centre), [&] { drawJackTagShapeStep (g, box, isOutput, alpha, step); });
}

juce::Rectangle<float> jackTagArea (juce::Point<float> centre)
{
    return jackTagBox (centre).expanded (1.0f);
}
} // namespace talvor
