// A kept image can be told which of its own pixels went stale, and a component whose kept
// image lands at whole pixels of its window can have the same pixels repainted in both: the
// image drawn again there must be the image drawn from scratch, and the window must be
// handed exactly those pixels.

#include "editor/render/PanelImageCache.h"
#include "editor/render/RackCompositor.h"
#include "support/RepaintRecorder.h"

#include <gtest/gtest.h>

namespace
{
/** Draws a pattern over all of itself and a few marks whose places tests move. */
struct Marks : juce::Component
{
    std::vector<juce::Rectangle<float>> marks;

    void paint (juce::Graphics& g) override
    {
        g.setGradientFill (juce::ColourGradient (juce::Colours::darkblue.withAlpha (0.6f), 0.0f, 0.0f,
                                                 juce::Colours::orange.withAlpha (0.9f), (float) getWidth(),
                                                 (float) getHeight(), false));
        g.fillRect (getLocalBounds());

        g.setColour (juce::Colours::white.withAlpha (0.8f));
        for (const auto& m : marks)
            g.fillEllipse (m);
    }
};

int pixelsThatDiffer (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return std::max (a.getWidth() * a.getHeight(), b.getWidth() * b.getHeight());

    int differ = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differ += a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB() ? 1 : 0;
    return differ;
}

/** The image of the component drawn whole at the scale by a kept image of its own. */
juce::Image drawnFromScratch (Marks& marks, float scale)
{
    auto* kept = new talvor::PanelImageCache (marks);
    marks.setCachedComponentImage (kept);
    const auto* image = kept->upToDateImage (scale);
    auto copy = image != nullptr ? image->createCopy() : juce::Image();
    marks.setCachedComponentImage (nullptr);
    return copy;
}

/** The pixels at this scale around a mark (component coordinates). */
juce::Rectangle<int> pixelsAround (juce::Rectangle<float> mark, float scale)
{
    return (mark * scale).getSmallestIntegerContainer();
}
} // namespace

TEST (WindowPixels, StalePixelsOfAKeptImageAreDrawnAsTheWholeImageIs)
{
    struct Case
    {
        const char* name;
        bool atOnce;
        float drawnAt, markedAt; // the image's scale, and the scale the stale pixels are given at
        bool twoCalls;           // the moves marked in two calls whose pixels overlap
    };

    const std::vector<Case> cases {
        { "each area apart", false, 0.774f, 0.774f, false },
        { "all at once", true, 0.774f, 0.774f, false },
        { "all at once, two calls", true, 0.774f, 0.774f, true },
        { "each apart, two calls", false, 0.5f, 0.5f, true },
        { "marked at another scale than drawn", true, 0.774f, 0.5f, false },
    };

    for (const auto& c : cases)
    {
        Marks marks;
        marks.setBounds (0, 0, 300, 200);
        marks.marks = { { 20.0f, 30.0f, 11.0f, 7.0f }, { 150.0f, 90.0f, 20.0f, 20.0f } };

        auto* kept = new talvor::PanelImageCache (marks);
        kept->drawStaleAreasAtOnce = c.atOnce;
        marks.setCachedComponentImage (kept);
        ASSERT_NE (kept->upToDateImage (c.drawnAt), nullptr) << c.name;

        // Both marks move; the pixels they leave and reach are marked stale, disjoint within a call.
        const auto before = marks.marks;
        marks.marks = { { 26.0f, 33.0f, 11.0f, 7.0f }, { 141.0f, 97.0f, 20.0f, 20.0f } };

        std::vector<std::vector<juce::Rectangle<int>>> calls;
        for (size_t i = 0; i < before.size(); ++i)
        {
            // In two calls, each grown by a pixel: the second call's pixels overlap the first's.
            const int grow = c.twoCalls ? 1 : 0;
            juce::RectangleList<int> moved (pixelsAround (before[i], c.markedAt).expanded (grow));
            moved.add (pixelsAround (marks.marks[i], c.markedAt).expanded (grow));

            if (! c.twoCalls && ! calls.empty())
                calls.front().insert (calls.front().end(), moved.begin(), moved.end());
            else
                calls.emplace_back (moved.begin(), moved.end());
        }

        if (c.twoCalls) // and a third that overlaps both
            calls.push_back ({ juce::Rectangle<int> (0, 0, 300, 200) * c.markedAt / 2 });

        for (const auto& pixels : calls)
            kept->invalidatePixels (pixels, c.markedAt);

        const auto* image = kept->upToDateImage (c.drawnAt);
        ASSERT_NE (image, nullptr) << c.name;
        const auto drawn = image->createCopy();
        marks.setCachedComponentImage (nullptr);

        EXPECT_EQ (pixelsThatDiffer (drawn, drawnFromScratch (marks, c.drawnAt)), 0) << c.name;
    }
}

TEST (WindowPixels, AKeptImageAtWholeWindowPixelsHasTheSamePixelsRepaintedInBoth)
{
    // A window, a holder moved within it, a zoomed rack (keeping a compositor) and in it a
    // component that keeps its image, at a place that the zoom lands on whole pixels.
    juce::Component window, holder, rack;
    Marks marks;
    window.setBounds (0, 0, 800, 600);
    window.setVisible (true);
    holder.setBounds (13, 41, 700, 500);
    rack.setBounds (0, 0, 1400, 1000);
    rack.setTransform (juce::AffineTransform::scale (0.5f).translated (3.0f, -2.0f));
    window.addAndMakeVisible (holder);
    holder.addAndMakeVisible (rack);
    rack.setCachedComponentImage (new talvor::RackCompositor (rack, nullptr, nullptr));
    auto* recorder = new marrowind::test::RepaintRecorder(); // the window's pixels, off the desktop
    window.setCachedComponentImage (recorder);
    rack.addAndMakeVisible (marks);
    marks.setBounds (10, 20, 600, 400);
    marks.marks = { { 40.0f, 60.0f, 22.0f, 14.0f } };

    auto* kept = new talvor::PanelImageCache (marks);
    kept->drawStaleAreasAtOnce = true;
    marks.setCachedComponentImage (kept);

    // Nothing is known of where the image lands before it is drawn.
    EXPECT_FALSE (talvor::keptImageInWindow (marks).has_value());

    // Drawn at another scale than it is shown at, it lands nowhere whole.
    ASSERT_NE (kept->upToDateImage (1.0f), nullptr);
    EXPECT_FALSE (talvor::keptImageInWindow (marks).has_value());

    ASSERT_NE (kept->upToDateImage (0.5f), nullptr);
    const auto placed = talvor::keptImageInWindow (marks);
    ASSERT_TRUE (placed.has_value());
    EXPECT_EQ (placed->origin, juce::Point<int> (13 + 3 + 5, 41 - 2 + 10));
    EXPECT_EQ (placed->scale, 0.5f);
    EXPECT_EQ (placed->window, window.getLocalBounds());

    // The mark moves: the window is handed the given pixels as they are, and the image is
    // drawn again in the same pixels.
    const auto before = marks.marks.front();
    marks.marks = { { 46.0f, 61.0f, 22.0f, 14.0f } };
    const auto leftAndReached = pixelsAround (before, 0.5f).getUnion (pixelsAround (marks.marks.front(), 0.5f))
                              + placed->origin;
    const std::vector<juce::Rectangle<int>> pixels { leftAndReached, { 300, 200, 7, 3 } };

    recorder->areas.clear();
    talvor::repaintWindowPixels (marks, *placed, pixels);

    ASSERT_EQ (recorder->areas.getNumRectangles(), 2);
    EXPECT_EQ (recorder->areas.getRectangle (0), pixels[0]);
    EXPECT_EQ (recorder->areas.getRectangle (1), pixels[1]);

    const auto drawn = kept->upToDateImage (0.5f)->createCopy();
    marks.setCachedComponentImage (nullptr);
    EXPECT_EQ (pixelsThatDiffer (drawn, drawnFromScratch (marks, 0.5f)), 0);

    // Half a pixel off, hidden, or past another kept image, it is left to the usual way.
    const auto placedAt = [&] (const std::function<void()>& change, const std::function<void()>& undo)
    {
        auto* image = new talvor::PanelImageCache (marks);
        marks.setCachedComponentImage (image);
        image->upToDateImage (0.5f);
        change();
        const bool found = talvor::keptImageInWindow (marks).has_value();
        undo();
        marks.setCachedComponentImage (nullptr);
        return found;
    };

    EXPECT_TRUE (placedAt ([] {}, [] {}));
    EXPECT_FALSE (placedAt ([&] { marks.setTopLeftPosition (11, 20); }, [&] { marks.setTopLeftPosition (10, 20); }));
    EXPECT_FALSE (placedAt ([&] { holder.setVisible (false); }, [&] { holder.setVisible (true); }));
    EXPECT_FALSE (placedAt ([&] { holder.setCachedComponentImage (new marrowind::test::RepaintRecorder()); },
                            [&] { holder.setCachedComponentImage (nullptr); }));
    // Off the desktop, a window that keeps no image of its pixels is painted by no one here.
    EXPECT_FALSE (placedAt ([&] { window.setCachedComponentImage (nullptr); },
                            [&] { window.setCachedComponentImage (new marrowind::test::RepaintRecorder()); }));

    window.setCachedComponentImage (nullptr);
    rack.setCachedComponentImage (nullptr);
}
