// The benchmark's dense rack must stay a real, loadable, sounding patch as the modules
// change, or the benchmark figures stop meaning anything.

#include "support/RenderHarness.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (DenseRackPatch, LoadsAFullCaseWithEveryCableAndMakesFiniteSound)
{
    // The patch is read from the source tree through MARROWIND_SOURCE_DIR, so the test always
    // checks the file the benchmark uses.
    const auto file = juce::File (MARROWIND_SOURCE_DIR).getChildFile ("bench/dense-rack.k310k");
    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);

    marrowind::test::RenderHarness h (48000.0, 512);
    auto& p = h.processor();
    // The patch is loaded before prepareToPlay, so the load happens on an unprepared processor and
    // preparing then covers the loaded rack.
    ASSERT_TRUE (p.loadPatchState (*xml));
    p.prepareToPlay (48000.0, 512);

    int cablesInFile = 0;
    if (auto* cables = xml->getChildByName ("CABLES"))
        cablesInFile = cables->getNumChildElements();
    EXPECT_GE (cablesInFile, 40);
    EXPECT_EQ (static_cast<int> (p.getGraph().getCables().size()), cablesInFile) << "every cable is valid";

    int spaces = 0;
    for (const auto& [key, slot] : p.getCabinetLayout())
        spaces += (key.startsWith ("seq") || key.startsWith ("rtr") || key.startsWith ("pdx")) ? 2 : 1;
    EXPECT_EQ (spaces, 24);

    const auto out = h.render (48000 * 3);
    bool finite = true;
    for (auto x : out.left)
        finite = finite && std::isfinite (x);
    EXPECT_TRUE (finite);
    // The RMS is taken over 48000 samples, one second, and must pass 0.001 so that silence fails
    // even when every sample is finite.
    EXPECT_GT (marrowind::test::rms (out.left, 48000), 0.001f);
}
