// A new rack's cable and flow layers are drawn in bands of rows on a few threads, each
// through its own view of the layer's pixels. Drawn that way, every pixel must come out
// exactly as drawing the same shapes in one go makes it, wherever the bands fall.

#include "editor/ParallelDrawing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace
{
constexpr float drawingScale = 0.776f;

/** Where the shapes lie (before the scale): small ones, as plugs are, many rows apart. */
std::vector<juce::Point<float>> shapePlaces()
{
    std::vector<juce::Point<float>> places;
    juce::Random random (31);
    for (int i = 0; i < 90; ++i)
        places.push_back ({ random.nextFloat() * 860.0f, random.nextFloat() * 640.0f });
    return places;
}

/** Gradient ellipses, short strokes and translucent fills over each other, drawn through
    a scale as the layers are, at fractions of a pixel. */
void drawShapes (juce::Graphics& g)
{
    g.addTransform (juce::AffineTransform::scale (drawingScale));
    juce::Random random (7);

    for (const auto p : shapePlaces())
    {
        const auto colour = juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                          (juce::uint8) random.nextInt (256), (juce::uint8) (80 + random.nextInt (176)));
        juce::Path curve;
        curve.startNewSubPath (p.x, p.y);
        curve.cubicTo (p.x + 12.0f, p.y + 9.0f, p.x - 8.0f, p.y + 14.0f, p.x + 3.0f, p.y + 21.0f);
        g.setColour (colour);
        g.strokePath (curve, juce::PathStrokeType (4.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        g.setGradientFill (juce::ColourGradient (colour.brighter(), p.x - 3.0f, p.y - 4.0f, colour.darker(), p.x + 4.0f,
                                                 p.y + 5.0f, true));
        g.fillEllipse (p.x - 7.3f, p.y - 7.3f, 14.6f, 14.6f);
        g.setColour (colour.withAlpha (0.3f));
        g.fillRect (juce::Rectangle<float> (p.x, p.y, 9.3f, 13.7f));
    }
}

/** The rows each shape covers, with a pixel to spare. */
std::vector<juce::Range<int>> shapeRows()
{
    std::vector<juce::Range<int>> rows;
    for (const auto p : shapePlaces())
    {
        const auto box = (juce::Rectangle<float> (p.x - 10.0f, p.y - 10.0f, 24.0f, 35.0f) * drawingScale)
                             .getSmallestIntegerContainer()
                             .expanded (1);
        rows.push_back ({ box.getY(), box.getBottom() });
    }
    return rows;
}

juce::Image blank()
{
    return juce::Image (juce::Image::ARGB, 701, 529, true);
}

juce::RectangleList<int> clipOf (const std::vector<juce::Rectangle<int>>& areas)
{
    juce::RectangleList<int> clip;
    for (const auto& area : areas)
        clip.addWithoutMerging (area);
    return clip;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                ++differing;
    return differing;
}
} // namespace

TEST (ParallelDrawing, ShapesDrawnInBandsOfRowsAreThePixelsDrawnInOneGo)
{
    const std::vector<std::vector<juce::Rectangle<int>>> cases {
        { { 0, 0, 701, 529 } },                                               // the whole image
        { { 10, 3, 200, 500 }, { 300, 40, 380, 33 }, { 250, 450, 451, 79 } }, // areas apart, across bands
    };

    for (size_t c = 0; c < cases.size(); ++c)
    {
        const auto& areas = cases[c];
        auto whole = blank();
        {
            juce::Graphics g (whole);
            g.reduceClipRegion (clipOf (areas));
            drawShapes (g);
        }

        auto banded = blank();
        int bandsDrawn = 0;
        {
            const juce::Image::BitmapData pixels (banded, juce::Image::BitmapData::readWrite);
            std::atomic<int> drawn { 0 };
            const auto drawBand = [&drawn] (const std::vector<juce::Rectangle<int>>& within, const juce::Image& view)
            {
                ++drawn;
                juce::Graphics g (view);
                g.reduceClipRegion (clipOf (within));
                drawShapes (g);
            };
            talvor::drawInBandsOnThreads (pixels, areas, shapeRows(), drawBand);
            bandsDrawn = drawn;
        }

        EXPECT_GT (bandsDrawn, 1) << "case " << c;
        EXPECT_EQ (differingPixels (whole, banded), 0) << "case " << c;
    }
}

TEST (ParallelDrawing, EveryItemIsDoneOnce)
{
    for (const size_t count : { (size_t) 0, (size_t) 1, (size_t) 7, (size_t) 2000 })
    {
        auto done = std::make_unique<std::atomic<int>[]> (count + 1);
        talvor::forEachOnThreads (count, 4, [&] (size_t i) { ++done[i]; });

        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ (done[i].load(), 1) << "item " << i << " of " << count;
        EXPECT_EQ (done[count].load(), 0);
    }
}
