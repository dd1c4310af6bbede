// Kept images are laid into the window's pixels by our own loops instead of the renderer's
// copy. They must give exactly the renderer's pixels: every alpha over every kind of target,
// clear and opaque runs, rows whose width is not a multiple of four, a clip of several
// rectangles and an origin moved by whole pixels.

#include "editor/render/RackCompositor.h"
#include "support/RepaintRecorder.h"

#include <functional>

#include <gtest/gtest.h>

namespace
{
/** Premultiplied pixels of every alpha, with clear and opaque runs among them. */
juce::Image layerOfEveryAlpha (int width, int height)
{
    juce::Image layer (juce::Image::ARGB, width, height, true);
    juce::Random random (77);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const int kind = (x / 5 + y) % 4;
            const auto alpha = (juce::uint8) (kind == 0 ? 0 : kind == 1 ? 255 : random.nextInt (256));
            const auto colour = juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                              (juce::uint8) random.nextInt (256), alpha);
            layer.setPixelAt (x, y, colour);
        }

    return layer;
}

juce::Image targetOf (juce::Image::PixelFormat format, int width, int height)
{
    juce::Image target (format, width, height, true);
    juce::Random random (5);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            target.setPixelAt (x, y, juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                                   (juce::uint8) random.nextInt (256),
                                                   (juce::uint8) (format == juce::Image::RGB ? 255 : random.nextInt (256))));

    return target;
}

int pixelsThatDiffer (const juce::Image& a, const juce::Image& b)
{
    int differ = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differ += a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB() ? 1 : 0;

    return differ;
}
} // namespace

TEST (RackCompositor, LaysALayerAsTheRendererDrawsIt)
{
    juce::RectangleList<int> clip;
    clip.add ({ 0, 0, 50, 9 });
    clip.add ({ 3, 12, 29, 17 });

    // A transparent layer, and an opaque one (a panel) whose rows are copied word by word.
    for (const auto& layer : { layerOfEveryAlpha (37, 23), targetOf (juce::Image::RGB, 37, 23) })
    for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
    {
        const auto original = targetOf (format, 50, 40);
        auto byRenderer = original.createCopy();
        auto laid = original.createCopy();

        {
            juce::Graphics g (byRenderer);
            g.reduceClipRegion (clip);
            g.setOrigin ({ 4, 7 });
            g.drawImageAt (layer, 0, 0);
        }

        {
            juce::Graphics g (laid);
            g.reduceClipRegion (clip);
            g.setOrigin ({ 4, 7 });
            ASSERT_TRUE (talvor::layAtWholePixels (g, layer));
        }

        EXPECT_EQ (pixelsThatDiffer (byRenderer, laid), 0)
            << (layer.getFormat() == juce::Image::RGB ? "RGB" : "ARGB") << " over "
            << (format == juce::Image::RGB ? "RGB" : "ARGB");
    }
}

TEST (RackCompositor, LeavesWhatItCannotLayToTheRenderer)
{
    const auto layer = layerOfEveryAlpha (8, 8);
    juce::Image target (juce::Image::ARGB, 16, 16, true);
    juce::Graphics g (target);

    // Drawn at less than full opacity, or turned: not a copy at whole pixels.
    g.setOpacity (0.5f);
    EXPECT_FALSE (talvor::layAtWholePixels (g, layer));
    g.setOpacity (1.0f);
    g.addTransform (juce::AffineTransform::rotation (0.3f));
    EXPECT_FALSE (talvor::layAtWholePixels (g, layer));
    EXPECT_EQ (target.getPixelAt (3, 3).getARGB(), 0u);
}

TEST (RackCompositor, CopiesOpaqueRowsOfEveryWidth)
{
    // Opaque rows go four pixels at a time and end pixel by pixel; each width from one to
    // a few words ends differently, and so does each start within a word.
    const auto layer = targetOf (juce::Image::RGB, 37, 23);

    for (int width = 1; width <= 13; ++width)
        for (int left = 0; left < 4; ++left)
        {
            const auto original = targetOf (juce::Image::ARGB, 50, 40);
            auto byRenderer = original.createCopy();
            auto laid = original.createCopy();
            const juce::Rectangle<int> clip (left + 2, 3, width, 5);

            for (auto* image : { &byRenderer, &laid })
            {
                juce::Graphics g (*image);
                g.reduceClipRegion (clip);
                g.setOrigin ({ 2, 1 });

                if (image == &byRenderer)
                    g.drawImageAt (layer, 0, 0);
                else
                    ASSERT_TRUE (talvor::layAtWholePixels (g, layer));
            }

            EXPECT_EQ (pixelsThatDiffer (byRenderer, laid), 0) << "width " << width << ", from " << left;
        }
}

TEST (RackCompositor, BlendsARowAsEachPixelBlends)
{
    // Rows of every width up to a few wide steps, each start within them: each pixel as
    // PixelARGB::blend leaves it.
    const auto source = layerOfEveryAlpha (40, 4);
    const auto target = targetOf (juce::Image::ARGB, 40, 4);
    const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData onto (target, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < 4; ++y)
        for (int width = 1; width <= 20; ++width)
            for (int left = 0; left + width <= 40; left += 7)
            {
                const auto* src = reinterpret_cast<const juce::PixelARGB*> (from.getPixelPointer (left, y));
                std::vector<juce::PixelARGB> expected (reinterpret_cast<const juce::PixelARGB*> (onto.getPixelPointer (left, y)),
                                                       reinterpret_cast<const juce::PixelARGB*> (onto.getPixelPointer (left, y)) + width);
                auto blended = expected;

                for (int x = 0; x < width; ++x)
                    expected[(size_t) x].blend (src[x]);

                talvor::blendRowOver (blended.data(), src, (size_t) width);

                for (int x = 0; x < width; ++x)
                    EXPECT_EQ (blended[(size_t) x].getNativeARGB(), expected[(size_t) x].getNativeARGB())
                        << "row " << y << ", width " << width << ", from " << left << ", pixel " << x;
            }
}

TEST (RackCompositor, ManyAreasReachTheWindowAsTheSamePixelsInDisjointRectangles)
{
    // A window, a holder moved within it and a zoomed rack (which keeps a compositor) in it.
    juce::Component window, holder, rack;
    window.setBounds (0, 0, 1300, 1000);
    window.setVisible (true);
    holder.setBounds (13, 41, 1200, 900);
    rack.setBounds (0, 0, 1400, 1000);
    rack.setTransform (juce::AffineTransform::scale (0.774f).translated (3.0f, -2.0f));
    window.addAndMakeVisible (holder);
    holder.addAndMakeVisible (rack);
    rack.setCachedComponentImage (new talvor::RackCompositor (rack, nullptr, nullptr));

    // Bands of tiles along strips: neighbours overlap by a pixel under the zoom.
    juce::Random random (39);
    std::vector<juce::Rectangle<int>> areas;
    for (int i = 0; i < 150; ++i)
        areas.push_back (juce::Rectangle<int> (random.nextInt (1500) - 50, random.nextInt (1100) - 50, 4 * (1 + random.nextInt (16)),
                                               4 * (1 + random.nextInt (8)))
                             .withPosition (4 * random.nextInt (370), 4 * random.nextInt (270)));
    areas.push_back ({ 0, 0, 0, 10 });

    const auto recorded = [&] (const std::function<void()>& repaint)
    {
        auto* recorder = new marrowind::test::RepaintRecorder();
        window.setCachedComponentImage (recorder);
        repaint();
        auto list = recorder->areas;
        std::vector<juce::Rectangle<int>> each (list.begin(), list.end());
        window.setCachedComponentImage (nullptr);
        return std::pair { list, each };
    };

    const auto [usual, usualRectangles] = recorded ([&] { for (const auto& area : areas) rack.repaint (area); });
    const auto [disjoint, disjointRectangles] = recorded ([&] { ASSERT_TRUE (talvor::repaintAsDisjointAreas (rack, areas)); });

    // The same pixels.
    ASSERT_FALSE (usual.isEmpty());
    const auto bounds = usual.getBounds();
    EXPECT_EQ (disjoint.getBounds(), bounds);
    for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
        for (int x = bounds.getX(); x < bounds.getRight(); ++x)
            ASSERT_EQ (usual.containsPoint (x, y), disjoint.containsPoint (x, y)) << x << ", " << y;

    // None overlaps another, and fewer than the usual way splits them into.
    for (size_t i = 0; i < disjointRectangles.size(); ++i)
        for (size_t j = i + 1; j < disjointRectangles.size(); ++j)
            ASSERT_FALSE (disjointRectangles[i].intersects (disjointRectangles[j]));
    EXPECT_LT (disjointRectangles.size(), usualRectangles.size());

    // Hidden, nothing is repainted; past another kept image, it is left to the usual way.
    holder.setVisible (false);
    EXPECT_TRUE (recorded ([&] { EXPECT_TRUE (talvor::repaintAsDisjointAreas (rack, areas)); }).first.isEmpty());
    holder.setVisible (true);
    holder.setCachedComponentImage (new marrowind::test::RepaintRecorder());
    EXPECT_TRUE (recorded ([&] { EXPECT_FALSE (talvor::repaintAsDisjointAreas (rack, areas)); }).first.isEmpty());
    holder.setCachedComponentImage (nullptr);
    rack.setCachedComponentImage (nullptr);
}
