#include "SignalViewRig.h"

#include "editor/cables/CableDrawing.h"
#include "editor/cables/CableOverlay.h"
#include "editor/cables/FlowDrawing.h"
#include "editor/cables/PatchHints.h"
#include "editor/cables/SignalLooks.h"
#include "editor/cables/SignalViews.h"
#include "editor/look/Theme.h"
#include "editor/render/KeptPieces.h"
#include "editor/widgets/JackTags.h"
#include "engine/TalvorProcessor.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

using juce::Point;
using talvor::Cable;
using talvor::CableOverlay;
using talvor::CableView;

namespace
{
using marrowind::test::ViewRig;

float alphaOfColour (juce::Colour c) { return c.getFloatAlpha(); }
} // namespace

//==============================================================================
TEST (SignalViewsGeometry, PanelsOpenBesideTheirPlugAndStayInsideTheRackArea)
{
    ViewRig rig;
    auto& o = rig.overlay;

    // Room on the right: 16 px right of and below the point.
    EXPECT_EQ (o.placePanelNear ({ 100.4f, 100.7f }, 370, 152), juce::Rectangle<int> (116, 116, 370, 152));
    // Near the right edge it opens to the left of the plug.
    EXPECT_EQ (o.placePanelNear ({ 900.0f, 100.0f }, 370, 152), juce::Rectangle<int> (514, 116, 370, 152));
    // Near the bottom it is pushed up inside the area (8 px inset).
    EXPECT_EQ (o.placePanelNear ({ 100.0f, 760.0f }, 370, 152).getBottom(), 792);
    // A panel larger than the area is cut to it.
    EXPECT_EQ (o.placePanelNear ({ 10.0f, 10.0f }, 2000, 2000), juce::Rectangle<int> (8, 8, 984, 784));

    // The readout lies at the selected cable's source, or its input after the header's right half.
    rig.add ({ 100, 100 }, { 500, 300 }, 1, 0, 2, 0);
    EXPECT_TRUE (o.readoutBounds().isEmpty());
    o.selectedCable = o.views[0].cable();
    EXPECT_EQ (o.readoutBounds(), juce::Rectangle<int> (116, 116, 370, 152));
    o.readoutAtDestination = true;
    EXPECT_EQ (o.readoutBounds(), juce::Rectangle<int> (516, 316, 370, 152));

    // Swatch i of the readout: (x + 66 + 30 i, bottom - 24, 26, 20).
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (o.swatchBounds (i), juce::Rectangle<int> (516 + 66 + 30 * i, 316 + 152 - 24, 26, 20)) << i;
}

TEST (SignalViewsPaint, GlowChevronsAndRingsFollowTheSignal)
{
    ViewRig rig;
    auto& o = rig.overlay;
    o.flowMode = 1;
    auto& view = rig.add ({ 100, 200 }, { 700, 200 }, 1, 0, 2, 0);

    // A silent control voltage: the faint glow, no moving chevrons.
    EXPECT_EQ (talvor::flowLevel (view), 0.0f);
    const auto silent = rig.render();

    // A gate at 10 V: full level.
    view.isGate = true;
    view.peakHold = 10.0f;
    EXPECT_EQ (talvor::flowLevel (view), 1.0f);
    const auto loud = rig.render();

    // The glow at the curve's middle is brighter for the loud cable.
    const talvor::CableCurve curve (view.start, view.end, 800.0f);
    const auto middle = curve.at (0.5f).translated (0.0f, -2.2f).roundToInt();
    EXPECT_GT (loud.getPixelAt (middle.x, middle.y).getBrightness(), silent.getPixelAt (middle.x, middle.y).getBrightness());

    // Rings: audio at 5 V fills both halves; -5 V on a control voltage half the lower half.
    view.isGate = false;
    view.isAudio = true;
    view.peakHold = 5.0f;
    view.lastSource = 5.0f;
    auto image = rig.render();
    const auto top = view.start.translated (0.0f, -12.5f).roundToInt();
    const auto bottom = view.start.translated (0.0f, 12.5f).roundToInt();
    const auto faint = silent.getPixelAt (top.x, top.y).getBrightness();
    EXPECT_GT (image.getPixelAt (top.x, top.y).getBrightness(), faint + 0.2f);
    EXPECT_GT (image.getPixelAt (bottom.x, bottom.y).getBrightness(), faint + 0.2f);

    view.isAudio = false;
    view.peakHold = 5.0f;
    view.lastSource = -5.0f;
    image = rig.render();
    // The lower arc runs clockwise from 3 o'clock over half of its half: to about 4:30.
    const auto lowerRight = (view.start + Point<float> (std::cos (0.25f * juce::MathConstants<float>::pi),
                                                         std::sin (0.25f * juce::MathConstants<float>::pi)) * 12.5f).roundToInt();
    const auto lowerLeft = (view.start + Point<float> (-std::cos (0.25f * juce::MathConstants<float>::pi),
                                                        std::sin (0.25f * juce::MathConstants<float>::pi)) * 12.5f).roundToInt();
    EXPECT_GT (image.getPixelAt (lowerRight.x, lowerRight.y).getBrightness(),
               image.getPixelAt (lowerLeft.x, lowerLeft.y).getBrightness() + 0.15f);
    EXPECT_LT (std::abs (image.getPixelAt (top.x, top.y).getBrightness() - faint), 0.1f);

    marrowind::test::saveSnapshot (image, "signal-views-simple");
}

TEST (SignalViewsPaint, RingAndTagLooksMadeAndLaidOnSeveralThreadsAreTheOnesMadeAndLaidOnThisThread)
{
    // Many jacks at fractional places, silent, loud, negative, some shared by two cables
    // (white rings), one cable selected (the others dimmed), tags shown: every look made
    // anew at once.
    const auto build = [] (ViewRig& rig, size_t looksPerHelper)
    {
        auto& o = rig.overlay;
        o.setSize (1400, 800); // a whole-overlay paint of a million pixels or more: the looks are shared out
        o.flowMode = 1;
        o.hintsOn = true;
        o.ringLooksPerHelper = looksPerHelper;

        for (int i = 0; i < 48; ++i)
        {
            const float x = 40.0f + 19.37f * (float) i, y = 60.0f + 7.13f * (float) (i % 9);
            auto& view = rig.add ({ x, y }, { 960.0f - 17.9f * (float) i, 700.0f - 5.71f * (float) (i % 7) },
                                  1 + i, 0, 60 + i / 2, 0, juce::Colour (0xff3a8fd6).withRotatedHue (0.07f * (float) i));
            view.isAudio = i % 3 == 0;
            view.peakHold = 0.7f * (float) (i % 8);
            view.lastSource = (float) (i % 5) - 2.5f;
            view.destinationPeak = 0.4f * (float) (i % 6);
            view.lastDestination = 1.5f - (float) (i % 4);
        }

        o.selectedCable = o.views[5].cable();
    };

    // A part of the overlay under a million pixels, whose looks are laid one by one as they
    // are met, rather than gathered and laid in bands of rows on a few threads.
    const juce::Rectangle<int> part (0, 0, 700, 800);
    const auto renderPart = [part] (ViewRig& rig)
    {
        juce::Image image (juce::Image::ARGB, rig.overlay.getWidth(), rig.overlay.getHeight(), true);
        juce::Graphics g (image);
        g.reduceClipRegion (part);
        g.fillAll (juce::Colour (0xff202024));
        rig.overlay.paintEntireComponent (g, true);
        return image;
    };

    ViewRig apart, here, inPart;
    build (apart, 1);
    build (here, std::numeric_limits<size_t>::max());
    build (inPart, 1);

    for (int frame = 0; frame < 2; ++frame)
    {
        const auto made = apart.render(), madeHere = here.render(), madeInPart = renderPart (inPart);
        const juce::Image::BitmapData a (made, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (madeHere, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData c (madeInPart, juce::Image::BitmapData::readOnly);
        int differing = 0, differingInPart = 0;

        for (int y = 0; y < made.getHeight(); ++y)
            differing += std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) made.getWidth() * 4) != 0 ? 1 : 0;

        for (int y = part.getY(); y < part.getBottom(); ++y)
            differingInPart += std::memcmp (a.getLinePointer (y), c.getLinePointer (y), (size_t) part.getWidth() * 4) != 0 ? 1 : 0;

        EXPECT_EQ (differing, 0) << "frame " << frame;
        EXPECT_EQ (differingInPart, 0) << "frame " << frame;

        // The rings are there: a silent jack's faint ring is lighter than the background.
        if (frame == 0)
        {
            const auto start = apart.overlay.views[1].start;
            EXPECT_NE (made.getPixelAt (juce::roundToInt (start.x), juce::roundToInt (start.y - 12.5f)),
                       juce::Colour (0xff202024));
            marrowind::test::saveSnapshot (made, "signal-views-many-rings");
        }

        // Then without the selection: the looks behind it change again.
        for (auto* rig : { &apart, &here, &inPart })
            rig->overlay.selectedCable = talvor::noCable();
    }
}

TEST (SignalViewsPaint, DetailedFlowWithAReadout)
{
    ViewRig rig;
    auto& o = rig.overlay;
    o.flowMode = 2;
    auto& audio = rig.add ({ 120, 150 }, { 620, 260 }, 1, 0, 2, 0, juce::Colour (0xffd0a040));
    audio.isAudio = true;
    audio.peakHold = 0.5f;
    for (int i = 0; i < 64; ++i)
        audio.sourceSnapshot[(size_t) i] = 0.5f * std::sin ((float) i * 0.4f);

    auto& cv = rig.add ({ 200, 500 }, { 820, 420 }, 3, 0, 4, 1, juce::Colour (0xff60c080));
    cv.lastSource = 1.234f;
    cv.peakHold = 1.234f;
    for (int i = 0; i < 64; ++i)
        cv.sourceHistory[(size_t) i] = 3.0f * std::sin ((float) i * 0.1f);
    const auto cvCable = cv.cable(); // the next view may move the views

    auto& gate = rig.add ({ 300, 650 }, { 900, 600 }, 5, 0, 6, 0, juce::Colour (0xffe05050));
    gate.isGate = true;
    gate.peakHold = 10.0f;
    gate.pulses = { 0.2f, 0.5f, 0.8f };

    o.selectedCable = cvCable;
    marrowind::test::saveSnapshot (rig.render(), "signal-views-detailed-readout");
    o.selectedCable = talvor::noCable();
    marrowind::test::saveSnapshot (rig.render(), "signal-views-detailed");
}

//==============================================================================
TEST (CableChooser, EightCablesIntoOneInputPageSixRowsAtATime)
{
    ViewRig rig;
    auto& o = rig.overlay;
    o.flowMode = 1;
    rig.eightIntoOneInput();
    o.pressedSourceEnd = false;
    o.openCableChooser (rig.viewsCopy(), { 500, 100 }, false);

    EXPECT_EQ (o.chooserRowsPerPage(), 6);
    EXPECT_EQ (o.chooserRowsShown(), 6);
    EXPECT_EQ (o.chooserBounds(), juce::Rectangle<int> (516, 116, 430, 60 + 6 * 38 + 28));

    const auto panel = o.chooserBounds();
    const Point<float> next ((float) panel.getRight() - 20.0f, (float) panel.getBottom() - 10.0f);
    o.mouseDown (marrowind::test::makeMouseEvent (o, next.roundToInt(), juce::ModifierKeys::leftButtonModifier, false));
    EXPECT_EQ (o.chooserPage, 1);
    EXPECT_EQ (o.chooserRowsShown(), 2);
    const auto shorter = o.chooserBounds();
    o.mouseDown (marrowind::test::makeMouseEvent (o, { shorter.getRight() - 20, shorter.getBottom() - 10 },
                                                  juce::ModifierKeys::leftButtonModifier, false));
    EXPECT_EQ (o.chooserPage, 0);

    // A row's dot is drawn in its cable's colour.
    const auto image = rig.render();
    EXPECT_EQ (image.getPixelAt (panel.getX() + 6 + 7, panel.getY() + 34 + 15).getARGB(), o.views[0].colour.getARGB());
    marrowind::test::saveSnapshot (image, "cable-chooser-eight-cables");

    // A low area still shows one row.
    o.setSize (1000, 80);
    EXPECT_EQ (o.chooserRowsPerPage(), 1);
    EXPECT_EQ (o.chooserRowsShown(), 1);
}

TEST (CableChooser, HeadersFootersAndClicks)
{
    ViewRig rig;
    auto& o = rig.overlay;
    rig.eightIntoOneInput();
    const auto views = rig.viewsCopy();
    const std::vector<CableView> four (views.begin(), views.begin() + 4);

    // The gap above the footer does nothing; the selected row clicked again scrolls to its
    // source and keeps the selection.
    o.flowMode = 1;
    o.pressedSourceEnd = true;
    o.openCableChooser (four, { 500, 100 }, false);
    auto panel = o.chooserBounds();
    auto press = [&] (int x, int y)
    {
        o.mouseDown (marrowind::test::makeMouseEvent (o, { x, y }, juce::ModifierKeys::leftButtonModifier, false));
    };

    press (panel.getX() + 50, panel.getY() + 34 + 38 + 10);
    ASSERT_TRUE (talvor::isCableSet (o.selectedCable));
    EXPECT_TRUE (o.selectedCable.sameEnds (four[1].cable()));
    press (panel.getX() + 50, panel.getY() + 34 + 38 + 10);
    EXPECT_TRUE (o.selectedCable.sameEnds (four[1].cable()));
    ASSERT_FALSE (rig.revealed.empty());
    EXPECT_TRUE (rig.revealed.back().second);

    // Cycling four rows: 0, 1, 2, 3, 0 every 2 s.
    o.selectedCable = talvor::noCable();
    panel = o.chooserBounds();
    press (panel.getX() + 20, panel.getBottom() - 10);
    EXPECT_TRUE (o.cycling);
    std::vector<int> order;
    for (int tick = 0; tick < 4 * 60; ++tick)
    {
        overlayTick (o, 1.0f / 30.0f);
        if ((tick + 1) % 60 == 0)
            for (int i = 0; i < 4; ++i)
                if (o.selectedCable.sameEnds (four[(size_t) i].cable()))
                    order.push_back (i);
    }
    EXPECT_EQ (order, (std::vector<int> { 1, 2, 3, 0 }));

    // Flow off: the footer click toggles nothing.
    o.flowMode = 0;
    overlayTick (o, 1.0f / 30.0f);
    EXPECT_FALSE (o.cycling);
    press (panel.getX() + 20, panel.getBottom() - 10);
    EXPECT_FALSE (o.cycling);

    // Move mode: a row waits for the next press.
    o.openCableChooser (four, four[2].end, true);
    panel = o.chooserBounds();
    press (panel.getX() + 50, panel.getY() + 34 + 2 * 38 + 5);
    EXPECT_TRUE (o.chooserCables.empty());
    EXPECT_TRUE (o.awaitingDestination);
    ASSERT_EQ (rig.pickedUp.size(), 1u);
    EXPECT_TRUE (rig.pickedUp[0].first.sameEnds (four[2].cable()));
    EXPECT_FALSE (rig.pickedUp[0].second);

    // A removed listed cable closes the chooser on the next tick.
    o.awaitingDestination = false;
    o.openCableChooser (four, { 500, 100 }, false);
    o.views.erase (o.views.begin());
    overlayTick (o, 1.0f / 30.0f);
    EXPECT_TRUE (o.chooserCables.empty());
}

//==============================================================================
TEST (PatchHints, NamesRulesAndPatterns)
{
    EXPECT_EQ (talvor::hintWord ("osc12"), "osc");
    EXPECT_EQ (talvor::hintWord ("envA"), "env");
    EXPECT_EQ (talvor::hintWord ("seq2"), "seq");
    EXPECT_EQ (talvor::hintWord ("outL"), "out");
    EXPECT_EQ (talvor::hintWord ("clkIn"), "clkIn");
    EXPECT_EQ (talvor::hintWord ("A1"), "A");

    EXPECT_TRUE (talvor::matchesHintPattern ("*", "anything"));
    EXPECT_TRUE (talvor::matchesHintPattern ("final out", "out"));
    EXPECT_FALSE (talvor::matchesHintPattern ("final out", "Out"));
    EXPECT_FALSE (talvor::matchesHintPattern ("final out", "ou"));

    const auto& rules = talvor::patchHintRules();
    ASSERT_EQ (rules.size(), 61u);
    EXPECT_STREQ (rules[18].text, "The classic per-note filter sweep.");
    EXPECT_EQ (rules[60].score, 2.0f);
    EXPECT_STREQ (rules[13].text, "Straight out with no gate sounds like a raw drone. Through an Divo Vozu first is usually better.");
}

TEST (PatchHints, RanksOneSuggestionPerRuleWithItsBonusesAndWarnings)
{
    TalvorProcessor processor;
    auto& graph = processor.getGraph();
    const auto keyOf = [&processor] (int m) { return processor.getModuleKey (m); };

    auto indexOf = [&] (const juce::String& key)
    {
        for (int m = 0; m < graph.getNumModules(); ++m)
            if (processor.getModuleKey (m) == key)
                return m;
        return -1;
    };

    auto port = [&] (int module, bool input, const juce::String& name)
    {
        const auto& ports = input ? graph.getModule (module)->inputs : graph.getModule (module)->outputs;
        for (size_t i = 0; i < ports.size(); ++i)
            if (ports[i].name == name)
                return (int) i;
        return -1;
    };

    const int atlas = indexOf ("atlA"), gateA = indexOf ("lpgA"), gateB = indexOf ("lpgB"), prism = indexOf ("fltA");
    ASSERT_GE (atlas, 0);
    ASSERT_GE (gateA, 0);
    ASSERT_GE (gateB, 0);
    ASSERT_GE (prism, 0);

    const talvor::HintCandidate fixed { atlas, port (atlas, false, "out"), false };
    ASSERT_GE (fixed.portIndex, 0);

    std::vector<talvor::HintCandidate> candidates;
    for (int module : { gateA, gateB, prism })
        for (size_t i = 0; i < graph.getModule (module)->inputs.size(); ++i)
            candidates.push_back ({ module, (int) i, true });

    graph.clearCables();
    auto hints = talvor::describeCableHint (graph, keyOf, fixed, candidates, 3);
    ASSERT_GE (hints.size(), 2u);
    EXPECT_EQ (hints[0].rule, 0);
    EXPECT_EQ (hints[0].moduleIndex, gateA);
    EXPECT_FLOAT_EQ (hints[0].score, 12.0f);
    EXPECT_EQ (hints[1].rule, 2);
    EXPECT_EQ (hints[1].moduleIndex, prism);
    EXPECT_FLOAT_EQ (hints[1].score, 9.0f);
    for (const auto& hint : hints)
        EXPECT_NE (hint.moduleIndex, gateB);

    // An input with one cable: the stacking sentence, no +2.
    const int gateIn = hints[0].portIndex; // the first "in" of the gate (in1, in2... all read "in")
    const int otherAtlas = indexOf ("atlB");
    ASSERT_GE (otherAtlas, 0);
    ASSERT_TRUE (graph.addCable ({ otherAtlas, port (otherAtlas, false, "out"), gateA, gateIn, -1 }));
    hints = talvor::describeCableHint (graph, keyOf, fixed, { { gateA, gateIn, true } }, 3);
    ASSERT_EQ (hints.size(), 1u);
    EXPECT_FLOAT_EQ (hints[0].score, 10.0f);
    EXPECT_TRUE (hints[0].text.endsWith (" That input already has 1 cable; stacking adds them together."));

    // From an input, free outputs are the candidates and get +1.
    graph.clearCables();
    hints = talvor::describeCableHint (graph, keyOf, { gateA, gateIn, true }, { fixed }, 3);
    ASSERT_EQ (hints.size(), 1u);
    EXPECT_FLOAT_EQ (hints[0].score, 11.0f);

    // A port outside the module's list gets no hint and reads nothing out of range.
    hints = talvor::describeCableHint (graph, keyOf, fixed, { { gateA, 999, true } }, 3);
    EXPECT_TRUE (hints.empty());
    EXPECT_FALSE (talvor::describeHintJack (graph, keyOf, { gateA, 999, true }).portExists);
}

TEST (PatchHints, RingsAndThePanelCorner)
{
    ViewRig rig;
    auto& o = rig.overlay;
    rig.drag ({ 500, 200 }, { 520, 260 });
    o.hintsOn = true;
    o.hintTargets = { { { 300, 300 }, false, false }, { { 700, 300 }, true, true } };
    o.hintNotes = { { { 700, 300 }, "Divo Vozu A in", "The classic struck voice." } };

    const auto panel = o.hintPanelBounds();
    EXPECT_EQ (panel, juce::Rectangle<float> (14, 800 - 8 - 6 - 204, 520, 204));

    const auto image = rig.render();
    // The suggestion dot has the drag colour; the refused ring is red.
    EXPECT_EQ (image.getPixelAt (700, 300).getARGB(), o.dragColour.getARGB());
    const auto ring = image.getPixelAt (300 + 11, 300);
    EXPECT_GT (ring.getRed(), ring.getGreen() + 40);
    marrowind::test::saveSnapshot (image, "patch-hints-drag");

    // A rack area under 252 x 132 shows no panel.
    o.setSize (251, 400);
    EXPECT_TRUE (o.hintPanelBounds().isEmpty());
    o.setSize (400, 131);
    EXPECT_TRUE (o.hintPanelBounds().isEmpty());
}

//==============================================================================
// The overlay lays jack tags from their steps, each drawn alone onto clear pixels through
// the same transform: laid over any pixels in order, they must give exactly what drawing
// the tag there gives, at zooms where its edges fall between pixels.
TEST (SignalViewsPaint, JackTagStepsLaidInOrderMatchTheTagDrawnInPlace)
{
    juce::Random random (7211);

    for (const float scale : { 0.5f, 0.576f, 1.0f, 1.37f })
        for (const bool isOutput : { true, false })
            for (const float alpha : { 1.0f, 0.35f })
            {
                const juce::Point<float> centre (40.0f + random.nextFloat() * 60.0f, 30.0f + random.nextFloat() * 40.0f);
                const int width = (int) (140.0f * scale), height = (int) (110.0f * scale);
                juce::Image drawn (juce::Image::ARGB, width, height, true);

                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        drawn.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()).withAlpha ((juce::uint8) random.nextInt (256)));

                const auto background = drawn.createCopy();
                auto laid = drawn.createCopy();
                {
                    juce::Graphics g (drawn);
                    g.addTransform (juce::AffineTransform::scale (scale));
                    talvor::drawJackTag (g, centre, isOutput, alpha);
                }

                for (int step = 0; step < talvor::jackTagSteps (isOutput); ++step)
                {
                    juce::Image alone (juce::Image::ARGB, width, height, true);
                    {
                        juce::Graphics g (alone);
                        g.addTransform (juce::AffineTransform::scale (scale));
                        talvor::drawJackTagStep (g, centre, isOutput, alpha, step);
                    }

                    const juce::Image::BitmapData from (alone, juce::Image::BitmapData::readOnly);
                    const juce::Image::BitmapData to (laid, juce::Image::BitmapData::readWrite);

                    for (int y = 0; y < height; ++y)
                        for (int x = 0; x < width; ++x)
                            reinterpret_cast<juce::PixelARGB*> (to.getPixelPointer (x, y))
                                ->blend (*reinterpret_cast<const juce::PixelARGB*> (from.getPixelPointer (x, y)));
                }

                int differing = 0, changed = 0;

                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                    {
                        differing += drawn.getPixelAt (x, y) != laid.getPixelAt (x, y) ? 1 : 0;
                        changed += drawn.getPixelAt (x, y) != background.getPixelAt (x, y) ? 1 : 0;
                    }

                EXPECT_EQ (differing, 0) << "scale " << scale << (isOutput ? " output" : " input") << " alpha " << alpha;
                EXPECT_GT (changed, (int) (100.0f * scale * scale));
            }
}

// A tag's steps are drawn within the tag's box alone, into pixels of the box's size that
// stand where the box lies in the overlay's image: far from the image's corner, at zooms
// where the tag's edges fall between pixels, they must be the pixels drawing the step into
// an image reaching to the box's far corner gives there, and that drawing must leave every
// pixel outside the box clear.
TEST (SignalViewsPaint, JackTagStepsDrawnWithinTheirBoxAreTheStepsDrawnInTheWholeImage)
{
    for (const float scale : { 0.5f, 0.576f, 0.776f, 1.0f, 1.37f })
        for (const auto centre : { juce::Point<float> (23.0f, 19.0f), juce::Point<float> (1207.3f, 811.6f) })
            for (const bool isOutput : { true, false })
                for (const float alpha : { 1.0f, 0.35f })
                    for (int step = 0; step < talvor::jackTagSteps (isOutput); ++step)
                    {
                        SCOPED_TRACE ("scale " + std::to_string (scale) + ", centre " + centre.toString().toStdString()
                                      + (isOutput ? ", output" : ", input") + ", alpha " + std::to_string (alpha)
                                      + ", step " + std::to_string (step));
                        const auto box = (talvor::jackTagArea (centre).expanded (1.0f) * scale).getSmallestIntegerContainer();
                        const auto transform = juce::AffineTransform::scale (scale);
                        const auto drawStep = [&] (juce::Graphics& g) { talvor::drawJackTagStep (g, centre, isOutput, alpha, step); };

                        juce::Image whole (juce::Image::ARGB, box.getRight(), box.getBottom(), true);
                        {
                            juce::Graphics g (whole);
                            g.addTransform (transform);
                            drawStep (g);
                        }

                        const auto within = talvor::drawnWithin (box, transform, drawStep);
                        ASSERT_EQ (within.getBounds(), box.withZeroOrigin());

                        int differing = 0, drawn = 0, outside = 0;
                        for (int y = 0; y < whole.getHeight(); ++y)
                            for (int x = 0; x < whole.getWidth(); ++x)
                            {
                                const auto pixel = whole.getPixelAt (x, y);

                                if (! box.contains (x, y))
                                    outside += pixel.getARGB() != 0 ? 1 : 0;
                                else
                                {
                                    differing += pixel != within.getPixelAt (x - box.getX(), y - box.getY()) ? 1 : 0;
                                    drawn += pixel.getAlpha() > 0 ? 1 : 0;
                                }
                            }

                        EXPECT_EQ (differing, 0);
                        EXPECT_EQ (outside, 0);
                        EXPECT_GT (drawn, 0);
                    }
}

// The traces kept per curve are handed out again for the same curve and values only: a
// trace kept for other values, for the other kind of signal or for a curve let go must never
// come back.
TEST (SignalViewsGeometry, KeptTracesAreTheTracesOfTheirCurveAndValues)
{
    std::mt19937 random (5);
    std::uniform_real_distribution<float> place (0.0f, 1500.0f), value (-8.0f, 8.0f);

    const auto curveAt = [&] (int i)
    {
        std::mt19937 own ((unsigned) i);
        std::uniform_real_distribution<float> at (0.0f, 1500.0f);
        return talvor::CableCurve ({ at (own), at (own) }, { at (own), at (own) }, 900.0f);
    };

    std::vector<CableView::Trace> values (3);
    for (auto& v : values)
        for (auto& x : v)
            x = value (random);

    // A few curves met again and again, then more curves than are kept.
    for (int round = 0; round < 2000; ++round)
    {
        const int curve = round < 1200 || round % 2 == 0 ? round % 5 : round;
        const auto& v = values[(size_t) (round * 7 / 3) % values.size()];
        const bool isAudio = round % 11 < 4;

        const auto frame = talvor::TraceFrame (curveAt (curve));
        const auto expected = talvor::detailedTrace (frame, v, isAudio);
        const auto shown = talvor::shownTraceAlong (curveAt (curve), v, isAudio);

        ASSERT_EQ (0, std::memcmp (expected.data(), shown.points.data(), sizeof (expected))) << round;
        ASSERT_EQ (talvor::flowdrawing::mitredPolylineReach (expected, talvor::flowdrawing::traceWidth), shown.reach)
            << round;
    }
}
