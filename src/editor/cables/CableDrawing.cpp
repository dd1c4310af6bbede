/*
 * Draws patch cables, their plugs and their shadows. drawCable strokes the cablePath curve once
 * for each layer from cableStrokeLayers, then draws a plug at each end. drawPlug passes the plug's
 * painting to drawInside, limited to plugArea widened by a pixel, so plugArea must cover
 * everything drawPlugShape paints. drawCableShadow strokes the same curve, moved down, without
 * plugs.
 */
#include "editor/cables/CableDrawing.h"

#include "editor/cables/CableGeometry.h"
#include "editor/render/Render.h"

#include <array>
#include <optional>

namespace talvor
{
namespace
{
// The 8 px radius makes a 16 px plug, and plugArea derives its size from it.
constexpr float plugRadius = 8.0f;
const juce::Colour plugHole { 0xff141416 };

void drawPlugShape (juce::Graphics& g, juce::Point<float> centre, juce::Colour colour, float alpha)
{
    const float x = centre.x, y = centre.y;
    const juce::Rectangle<float> body (x - plugRadius, y - plugRadius, 2.0f * plugRadius, 2.0f * plugRadius);

    g.setColour (juce::Colours::black.withAlpha (0.3f * alpha));
    // The shadow sits 1.6 px lower, and plugArea's extra height at the bottom allows for exactly
    // that.
    g.fillEllipse (body.translated (0.0f, 1.6f));

    // A radial gradient centred up and to the left of the hole lights the plug from that side.
    g.setGradientFill (juce::ColourGradient (colour.brighter (0.5f).withAlpha (alpha), x - 3.0f, y - 4.0f,
                                             colour.darker (0.4f).withAlpha (alpha), x + 4.0f, y + 5.0f, true));
    g.fillEllipse (body);

    g.setColour (colour.darker (0.65f).withAlpha (alpha));
    g.drawEllipse (body, 1.3f);

    g.setColour (plugHole.withAlpha (alpha));
    // The hole is 5.4 px across, centred on the plug.
    g.fillEllipse (x - 2.7f, y - 2.7f, 5.4f, 5.4f);

    g.setColour (juce::Colours::white.withAlpha (0.55f * alpha));
    g.fillEllipse (x - 4.6f, y - 5.2f, 2.8f, 2.1f);
}

} // namespace

juce::PathStrokeType cableStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

std::array<CableStrokeLayer, 3> cableStrokeLayers (juce::Colour colour, float alpha)
{
    // The layers are drawn widest first, so each narrower stroke lies on top of the one before.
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
        // Each layer is moved by its own offset; only the highlight is shifted, up and to the
        // left.
        g.strokePath (path, cableStroke (layer.width), juce::AffineTransform::translation (layer.offset));
    }

    drawPlug (g, a, colour, alpha);
    drawPlug (g, b, colour, alpha);
}

void drawPlug (juce::Graphics& g, juce::Point<float> centre, juce::Colour colour, float alpha)
{
    // The area passed to drawInside is plugArea widened by 1 px.
    drawInside (g, plugArea (centre).expanded (1.0f), [&] { drawPlugShape (g, centre, colour, alpha); });
}

void drawCableShadow (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Colour colour,
                      float width, float yOffset, float overlayHeight)
{
    g.setColour (colour);
    // The shadow is a single stroke of the curve moved down by yOffset, and it draws no plugs.
    g.strokePath (cablePath (a, b, overlayHeight), cableStroke (width),
                  juce::AffineTransform::translation (0.0f, yOffset));
}


} // namespace talvor
