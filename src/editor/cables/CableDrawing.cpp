#include "editor/cables/CableDrawing.h"

#include "editor/cables/CableGeometry.h"
#include "editor/look/Fonts.h"
#include "editor/render/KeptText.h"

#include <array>
#include <optional>

namespace talvor
{
namespace
{
constexpr float plugRadius = 8.0f;
const juce::Colour plugHole { 0xff141416 };
const juce::Colour tagInk { 0xff11151c };

void drawPlugShape (juce::Graphics& g, juce::Point<float> centre, juce::Colour colour, float alpha)
{
    const float x = centre.x, y = centre.y;
    const juce::Rectangle<float> body (x - plugRadius, y - plugRadius, 2.0f * plugRadius, 2.0f * plugRadius);

    g.setColour (juce::Colours::black.withAlpha (0.3f * alpha));
    g.fillEllipse (body.translated (0.0f, 1.6f));

    g.setGradientFill (juce::ColourGradient (colour.brighter (0.5f).withAlpha (alpha), x - 3.0f, y - 4.0f,
                                             colour.darker (0.4f).withAlpha (alpha), x + 4.0f, y + 5.0f, true));
    g.fillEllipse (body);

    g.setColour (colour.darker (0.65f).withAlpha (alpha));
    g.drawEllipse (body, 1.3f);

    g.setColour (plugHole.withAlpha (alpha));
    g.fillEllipse (x - 2.7f, y - 2.7f, 5.4f, 5.4f);

    g.setColour (juce::Colours::white.withAlpha (0.55f * alpha));
    g.fillEllipse (x - 4.6f, y - 5.2f, 2.8f, 2.1f);
}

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

juce::PathStrokeType cableStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

std::array<CableStrokeLayer, 3> cableStrokeLayers (juce::Colour colour, float alpha)
{
    return { {
        { colour.darker (0.5f).withAlpha (alpha), 5.6f, {} },                          // rim
        { colour.withAlpha (alpha), 4.0f, {} },                                        // body
        { colour.brighter (0.6f).withAlpha (0.8f * alpha), 1.4f, { -0.5f, -1.1f } },   // highlight line
    } };
}

juce::Rectangle<float> plugArea (juce::Point<float> centre)
{
    // The body and its rim, and the drop shadow 1.6 px lower.
    return juce::Rectangle<float> (centre.x - plugRadius - 1.0f, centre.y - plugRadius - 1.0f,
                                   2.0f * plugRadius + 2.0f, 2.0f * plugRadius + 3.6f);
}

void drawCable (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Colour colour, float alpha,
                float overlayHeight)
{
    const auto path = cablePath (a, b, overlayHeight);

    for (const auto& layer : cableStrokeLayers (colour, alpha))
    {
        g.setColour (layer.colour);
        g.strokePath (path, cableStroke (layer.width), juce::AffineTransform::translation (layer.offset));
    }

    drawPlug (g, a, colour, alpha);
    drawPlug (g, b, colour, alpha);
}

void drawPlug (juce::Graphics& g, juce::Point<float> centre, juce::Colour colour, float alpha)
{
    drawInside (g, plugArea (centre).expanded (1.0f), [&] { drawPlugShape (g, centre, colour, alpha); });
}

void drawCableShadow (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Colour colour,
                      float width, float yOffset, float overlayHeight)
{
    g.setColour (colour);
    g.strokePath (cablePath (a, b, overlayHeight), cableStroke (width),
                  juce::AffineTransform::translation (0.0f, yOffset));
}

void drawJackTag (juce::Graphics& g, juce::Point<float> centre, bool isOutput, float alpha)
{
    const auto box = jackTagBox (centre);
    drawInside (g, box.expanded (1.0f), [&]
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
    drawInside (g, box.expanded (1.0f), [&] { drawJackTagShapeStep (g, box, isOutput, alpha, step); });
}

juce::Rectangle<float> jackTagArea (juce::Point<float> centre)
{
    return jackTagBox (centre).expanded (1.0f);
}

} // namespace talvor
