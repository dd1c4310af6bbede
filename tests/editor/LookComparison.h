#pragma once

// Pictures of the editor compared with pictures made before a change of the drawing: point
// MARROWIND_LOOK_REFERENCE at a folder of earlier PNGs and each picture is compared with its
// namesake pixel by pixel; a pixel that differs by more than rounding counts, and a picture
// of the differences is written beside the snapshot (name + "-diff"). Rounding is 3 of 255
// in a channel: layers kept as images and laid over each other round each blend apart,
// where drawing straight onto the rack rounds once.

#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace marrowind::test
{
constexpr int lookRoundingTolerance = 3;

/** How many pixels differ by more than `tolerance` in a channel, and a picture of them. */
struct ImageDifference
{
    int pixels = 0;
    int largest = 0;
    juce::Image picture;
};

/** Calls visit (x, y, difference) for each pixel of two pictures of one size that differs
    by more than `tolerance` in a channel, the difference being its largest in a channel;
    returns the largest difference of any pixel. */
template <typename Visit>
int forEachPixelDiffering (const juce::Image& a, const juce::Image& b, int tolerance, Visit&& visit)
{
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    int largest = 0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto ca = pa.getPixelColour (x, y), cb = pb.getPixelColour (x, y);
            const int d = std::max ({ std::abs ((int) ca.getRed() - (int) cb.getRed()),
                                      std::abs ((int) ca.getGreen() - (int) cb.getGreen()),
                                      std::abs ((int) ca.getBlue() - (int) cb.getBlue()),
                                      std::abs ((int) ca.getAlpha() - (int) cb.getAlpha()) });
            largest = std::max (largest, d);

            if (d > tolerance)
                visit (x, y, d);
        }
    }

    return largest;
}

inline ImageDifference compareImages (const juce::Image& a, const juce::Image& b, int tolerance)
{
    ImageDifference difference;

    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
    {
        difference.pixels = std::max (a.getWidth() * a.getHeight(), b.getWidth() * b.getHeight());
        return difference;
    }

    difference.picture = juce::Image (juce::Image::RGB, a.getWidth(), a.getHeight(), true);
    difference.largest = forEachPixelDiffering (a, b, tolerance, [&] (int x, int y, int d)
    {
        ++difference.pixels;
        difference.picture.setPixelAt (x, y, juce::Colour::greyLevel (juce::jmin (1.0f, 0.3f + (float) d / 64.0f)));
    });

    return difference;
}

/** Saves the picture as a snapshot and, when MARROWIND_LOOK_REFERENCE names a folder,
    expects it to match its namesake there within rounding. */
inline void expectLooksAsBefore (const juce::Image& image, const juce::String& name)
{
    saveSnapshot (image, name);

    const auto reference = juce::SystemStats::getEnvironmentVariable ("MARROWIND_LOOK_REFERENCE", {});
    if (reference.isEmpty())
        return;

    const auto before = juce::ImageFileFormat::loadFrom (juce::File (reference).getChildFile (name + ".png"));
    ASSERT_TRUE (before.isValid()) << "no reference picture " << name << ".png in " << reference;

    const auto difference = compareImages (before, image, lookRoundingTolerance);
    std::cout << name << ": " << difference.pixels << " pixels differ by more than rounding, largest difference "
              << difference.largest << "\n";

    if (difference.picture.isValid() && difference.pixels > 0)
        saveSnapshot (difference.picture, name + "-diff");

    EXPECT_EQ (difference.pixels, 0) << name;
}
} // namespace marrowind::test
