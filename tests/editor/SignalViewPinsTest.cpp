// What the signal views, the patch hints and the cable chooser show, pinned in pixels and
// texts so that a cheaper way of drawing them has to keep it: ring colours and values at
// shared and selected jacks, dimming around a selection, the hint rings with HINTS off, the
// self-patch warning, and the chooser's and readout's header, footer and value lines.

#include "SignalViewRig.h"

#include "editor/cables/PatchHints.h"
#include "editor/look/Fonts.h"
#include "editor/look/Theme.h"
#include "engine/TalvorProcessor.h"

#include <gtest/gtest.h>

using juce::Colour;
using juce::Point;
using marrowind::test::ViewRig;
using talvor::CableView;

namespace
{
const Colour blue (0xff3a8fd6), green (0xff60c080), orange (0xffd0a040);

/** The pixel under a jack's ring meter (radius 12.5), at an angle in degrees clockwise from
    12 o'clock. */
Colour ringPixel (const juce::Image& image, Point<float> jack, float degrees)
{
    const float a = juce::degreesToRadians (degrees);
    const auto p = jack + Point<float> (std::sin (a), -std::cos (a)) * 12.5f;
    return image.getPixelAt ((int) std::floor (p.x), (int) std::floor (p.y));
}

/** How opaque a layer of one colour laid over `under` must be to give `seen` (least squares
    over the three channels of seen = under + a (layer - under)). */
float layerAlpha (Colour seen, Colour under, Colour layer)
{
    const float s[] { seen.getFloatRed(), seen.getFloatGreen(), seen.getFloatBlue() };
    const float u[] { under.getFloatRed(), under.getFloatGreen(), under.getFloatBlue() };
    const float l[] { layer.getFloatRed(), layer.getFloatGreen(), layer.getFloatBlue() };
    float along = 0.0f, length = 0.0f;

    for (int i = 0; i < 3; ++i)
    {
        along += (s[i] - u[i]) * (l[i] - u[i]);
        length += (l[i] - u[i]) * (l[i] - u[i]);
    }

    return length > 0.0f ? along / length : 0.0f;
}

int channelDistance (Colour a, Colour b)
{
    return std::max ({ std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()) });
}

//==============================================================================
/** Two control-voltage cables A and B from their own outputs into one input P (B's plug
    stacked 3 px above A's), and a cable C alone between its own jacks. */
struct SharedInputScene
{
    static constexpr Point<float> aOut { 100, 200 }, bOut { 100, 420 }, cOut { 150, 560 };
    static constexpr Point<float> input { 600, 300 }, cIn { 800, 520 };

    ViewRig rig;

    SharedInputScene()
    {
        rig.add (aOut, input, 1, 0, 9, 0, blue);
        rig.add (bOut, input.translated (0, -3), 2, 0, 9, 0, green);
        rig.add (cOut, cIn, 3, 0, 10, 0, orange);
        rig.overlay.flowMode = 1;
    }

    CableView& view (int i) { return rig.overlay.views[(size_t) i]; }
};
} // namespace

//==============================================================================
TEST (SignalViewPins, ASharedInputRingIsWhiteAndShowsTheCombinedInput)
{
    // n cables from their own outputs into one input, every signal at +10 V: the upper half of
    // each ring is lit, in the cable's colour for a jack with one cable, white for two or more.
    struct Case
    {
        int cables;
        bool white;
    };

    const Colour colours[] { blue, green, orange };

    for (const auto& c : { Case { 1, false }, Case { 2, true }, Case { 3, true } })
    {
        ViewRig rig;
        rig.overlay.flowMode = 1;
        const Point<float> input (600, 300);

        for (int i = 0; i < c.cables; ++i)
        {
            auto& view = rig.add ({ 100, 200.0f + 150.0f * (float) i }, input.translated (0, -3.0f * (float) i), 1 + i, 0, 9,
                                  0, colours[i]);
            view.lastSource = view.lastDestination = 10.0f;
            view.peakHold = view.destinationPeak = 10.0f;
        }

        const auto image = rig.render();
        rig.overlay.flowMode = 0;
        const auto under = rig.render();
        rig.overlay.flowMode = 1;

        const auto seen = ringPixel (image, input, 0.0f);
        const auto expected = c.white ? juce::Colours::white : blue;
        EXPECT_GT (layerAlpha (seen, ringPixel (under, input, 0.0f), expected), 0.9f) << c.cables << " cables";
        EXPECT_LE (channelDistance (seen, expected), 20) << c.cables << " cables: " << seen.toString();

        // Each output keeps its own colour.
        for (int i = 0; i < c.cables; ++i)
            EXPECT_LE (channelDistance (ringPixel (image, rig.overlay.views[(size_t) i].start, 0.0f), colours[i]), 20)
                << c.cables << " cables, output " << i;

        if (c.cables == 2)
            marrowind::test::saveSnapshot (image, "signal-pins-shared-input");
    }
}

TEST (SignalViewPins, TheSelectedCableShowsItsSourceValuesOnBothOfItsRings)
{
    // A sends +10 V, B -10 V; the input they share reads -10 V combined. Upper and lower mean
    // the ring's upper half (positive) and lower half (negative, or audio level) lit.
    enum Jack
    {
        aOut,
        bOut,
        input
    };

    struct Case
    {
        const char* what;
        int selected; // -1 none, 0 A, 1 B
        bool audio;
        Jack jack;
        bool upper, lower;
        Colour colour;
    };

    const auto white = juce::Colours::white;
    const Case cases[] = {
        { "nothing selected: A's output", -1, false, aOut, true, false, blue },
        { "nothing selected: the combined input", -1, false, input, false, true, white },
        { "A selected: its output", 0, false, aOut, true, false, blue },
        { "A selected: its input shows A's source", 0, false, input, true, false, blue },
        { "B selected: its output", 1, false, bOut, false, true, green },
        { "B selected: its input shows B's source", 1, false, input, false, true, green },
        { "silent audio input, nothing selected", -1, true, input, false, false, white },
        { "A selected, audio at 5 V: both halves at its input", 0, true, input, true, true, blue },
    };

    for (const auto& c : cases)
    {
        SharedInputScene scene;
        auto& a = scene.view (0);
        auto& b = scene.view (1);
        a.lastSource = 10.0f;
        b.lastSource = -10.0f;
        a.peakHold = b.peakHold = 10.0f;
        a.lastDestination = b.lastDestination = -10.0f;
        a.destinationPeak = b.destinationPeak = 10.0f;

        if (c.audio)
        {
            a.isAudio = b.isAudio = true;
            a.peakHold = 5.0f;
            a.lastSource = 0.0f;
            a.destinationPeak = b.destinationPeak = 0.0f;
            a.lastDestination = b.lastDestination = 0.0f;
        }

        auto& o = scene.rig.overlay;
        o.selectedCable = c.selected < 0 ? talvor::noCable() : scene.view (c.selected).cable();

        const auto image = scene.rig.render();
        o.flowMode = 0;
        const auto under = scene.rig.render();

        const auto point = c.jack == aOut ? SharedInputScene::aOut : c.jack == bOut ? SharedInputScene::bOut : SharedInputScene::input;
        // Below the ring, away from where the cable leaves: lower left at an output, lower right at an input.
        const float lowerAngle = c.jack == input ? 135.0f : 225.0f;

        for (const auto& [angle, lit, half] : { std::tuple (0.0f, c.upper, "upper"), std::tuple (lowerAngle, c.lower, "lower") })
        {
            const auto seen = ringPixel (image, point, angle);
            const float alpha = layerAlpha (seen, ringPixel (under, point, angle), c.colour);

            if (lit)
            {
                EXPECT_GT (alpha, 0.9f) << c.what << ", " << half;
                EXPECT_LE (channelDistance (seen, c.colour), 20) << c.what << ", " << half << ": " << seen.toString();
            }
            else
            {
                EXPECT_LT (alpha, 0.3f) << c.what << ", " << half;
            }
        }

        if (c.selected == 0 && ! c.audio && c.jack == input)
            marrowind::test::saveSnapshot (image, "signal-pins-selected-source-values");
    }
}

TEST (SignalViewPins, ASelectionDimsTheTagsAndRingsOfEveryOtherJack)
{
    // A selected: its two jacks (the input shared with B too) stay at full strength; B's
    // output and both of C's jacks draw tags at alpha 0.3 and rings at a quarter.
    struct Case
    {
        const char* what;
        Point<float> jack;
        bool output;
        bool dimmed;
        Colour ring;
    };

    const Case cases[] = {
        { "A's output", SharedInputScene::aOut, true, false, blue },
        { "A's input, shared with B", SharedInputScene::input, false, false, blue },
        { "B's output", SharedInputScene::bOut, true, true, green },
        { "C's output", SharedInputScene::cOut, true, true, orange },
        { "C's input", SharedInputScene::cIn, false, true, orange },
    };

    SharedInputScene scene;
    for (auto& view : scene.rig.overlay.views)
        view.lastSource = view.lastDestination = view.peakHold = view.destinationPeak = 10.0f;

    auto& o = scene.rig.overlay;
    o.selectedCable = scene.view (0).cable();
    const auto image = scene.rig.render();
    o.hintsOn = false;
    const auto withoutTags = scene.rig.render();
    o.hintsOn = true;
    o.flowMode = 0;
    const auto withoutRings = scene.rig.render();
    marrowind::test::saveSnapshot (image, "signal-pins-dimmed");

    const Colour tagInk (0xff11151c);
    const auto over = [] (Colour under, Colour layer, float alpha) { return under.interpolatedWith (layer, alpha); };

    for (const auto& c : cases)
    {
        const float tagAlpha = c.dimmed ? 0.3f : 1.0f;

        // Inside the tag, clear of its text: an OUT tag is ink then white, an IN tag ink alone.
        const auto at = c.jack.roundToInt() + (c.output ? Point<int> (-9, 0) : Point<int> (-7, 0));
        const auto under = withoutTags.getPixelAt (at.x, at.y);
        const auto expected = c.output ? over (over (under, tagInk, tagAlpha), juce::Colours::white, tagAlpha)
                                       : over (under, tagInk, tagAlpha);
        EXPECT_LE (channelDistance (image.getPixelAt (at.x, at.y), expected), 3)
            << c.what << ": " << image.getPixelAt (at.x, at.y).toString() << " for " << expected.toString();

        // The ring's top, lit by +10 V: the meter's 0.95 over the faint ring's 0.16, each
        // scaled by a quarter when dimmed.
        const float ringFactor = c.dimmed ? 0.25f : 1.0f;
        const float ringAlpha = 1.0f - (1.0f - 0.16f * ringFactor) * (1.0f - 0.95f * ringFactor);
        EXPECT_NEAR (layerAlpha (ringPixel (image, c.jack, 0.0f), ringPixel (withoutRings, c.jack, 0.0f), c.ring), ringAlpha,
                     0.03f)
            << c.what;
    }

    // Without the selection nothing is dimmed.
    o.flowMode = 1;
    o.selectedCable = talvor::noCable();
    const auto free = scene.rig.render();
    const auto cTag = SharedInputScene::cOut.roundToInt() + Point<int> (-9, 0);
    EXPECT_EQ (free.getPixelAt (cTag.x, cTag.y).getARGB(), 0xffffffffu);
}

//==============================================================================
TEST (SignalViewPins, HintRingsPulseOnlyWithHintsOnAndOnlyWhereTheCableFits)
{
    // The ring's outer edge (radius plus half its outline) and its fill alpha: with HINTS off
    // or on a refused jack they never pulse; with HINTS on, hintPhase 0.25 is the pulse's top.
    enum Target
    {
        compatible,
        recommended,
        refused
    };

    struct Case
    {
        bool hintsOn;
        float phase;
        Target target;
        int firstClearPixel; // right of the centre
        float fillAlpha;
    };

    const Case cases[] = {
        { false, 0.0f, compatible, 12, 0.12f },  { false, 0.25f, compatible, 12, 0.12f },
        { false, 0.25f, recommended, 17, 0.24f }, { true, 0.25f, compatible, 15, 0.28f },
        { true, 0.25f, recommended, 20, 0.40f },  { true, 0.75f, compatible, 12, 0.12f },
        { true, 0.25f, refused, 12, 0.12f },
    };

    for (const auto& c : cases)
    {
        ViewRig rig;
        auto& o = rig.overlay;
        rig.drag ({ 700, 100 }, { 720, 140 });
        o.hintsOn = c.hintsOn;
        o.hintPhase = c.phase;
        const Point<int> centre (300, 400);
        o.hintTargets = { { centre.toFloat(), c.target != refused, c.target == recommended } };

        const auto image = marrowind::test::renderComponent (o);
        const auto what = juce::String (c.hintsOn ? "hints on" : "hints off") + ", phase " + juce::String (c.phase) + ", target "
                        + juce::String ((int) c.target);

        int clear = 1;
        while (clear < 40 && image.getPixelAt (centre.x + clear, centre.y).getAlpha() != 0)
            ++clear;
        EXPECT_EQ (clear, c.firstClearPixel) << what;

        const auto fill = image.getPixelAt (centre.x + 5, centre.y);
        EXPECT_NEAR (fill.getFloatAlpha(), c.fillAlpha, 0.01f) << what;
        EXPECT_LE (channelDistance (fill, c.target == refused ? Colour (0xffb43a32) : o.dragColour), 12) << what;
    }
}

TEST (SignalViewPins, WithHintsOffADragShowsNoTagsAndTheRingsStandStill)
{
    ViewRig rig;
    auto& o = rig.overlay;
    rig.drag ({ 500, 200 }, { 700, 400 });
    o.hintTargets = { { { 300, 300 }, true, false }, { { 700, 600 }, false, false } };

    auto render = [&] (bool hints, float phase)
    {
        o.hintsOn = hints;
        o.hintPhase = phase;
        return marrowind::test::renderComponent (o);
    };

    const auto still = render (false, 0.0f);
    marrowind::test::saveSnapshot (still, "signal-pins-hints-off-drag");

    for (const float phase : { 0.1f, 0.25f, 0.6f })
    {
        const auto other = render (false, phase);
        for (int y = 0; y < still.getHeight(); y += 2)
            for (int x = 0; x < still.getWidth(); x += 2)
                ASSERT_EQ (other.getPixelAt (x, y).getARGB(), still.getPixelAt (x, y).getARGB()) << phase << " at " << x << ", " << y;
    }

    // The OUT and IN tags on the dragged cable's ends come with the hints only.
    const auto tagged = render (true, 0.0f);
    EXPECT_EQ (tagged.getPixelAt (491, 200).getARGB(), 0xffffffffu);
    EXPECT_NE (still.getPixelAt (491, 200).getARGB(), 0xffffffffu);
    EXPECT_NE (tagged.getPixelAt (693, 400).getARGB(), still.getPixelAt (693, 400).getARGB());
}

//==============================================================================
TEST (SignalViewPins, APatchIntoTheSameModuleWarnsAndLosesFour)
{
    TalvorProcessor processor;
    auto& graph = processor.getGraph();
    graph.clearCables();
    const auto keyOf = [&processor] (int m) { return processor.getModuleKey (m); };

    int envA = -1, envB = -1;
    for (int m = 0; m < graph.getNumModules(); ++m)
    {
        if (processor.getModuleKey (m) == "envA")
            envA = m;
        if (processor.getModuleKey (m) == "envB")
            envB = m;
    }
    ASSERT_GE (envA, 0);
    ASSERT_GE (envB, 0);

    // The envelope's first output "env1" and its first "attack1" input.
    const auto portOf = [&graph] (int module, bool input, const juce::String& name)
    {
        const auto& ports = input ? graph.getModule (module)->inputs : graph.getModule (module)->outputs;
        for (size_t i = 0; i < ports.size(); ++i)
            if (ports[i].name == name)
                return (int) i;
        return -1;
    };
    const int env = portOf (envA, false, "env1"), attack = portOf (envA, true, "attack1");
    ASSERT_GE (env, 0);
    ASSERT_GE (attack, 0);

    const juce::String rule (talvor::patchHintRules()[56].text);
    const juce::String warning (" It feeds the module back into itself, which can run away - start with the knobs low.");
    const juce::String stacked (" That input already has 1 cable; stacking adds them together.");

    struct Case
    {
        const char* what;
        talvor::HintCandidate fixed, candidate;
        bool occupied; // the candidate already has a cable (from envB)
        float score;
        juce::String text;
    };

    const Case cases[] = {
        { "into its own free input", { envA, env, false }, { envA, attack, true }, false, 5 - 4 + 2, rule + warning },
        { "into another module's free input", { envA, env, false }, { envB, attack, true }, false, 5 + 2, rule },
        { "into its own input that has a cable", { envA, env, false }, { envA, attack, true }, true, 5 - 4, rule + warning + stacked },
        { "from its input to its own free output", { envA, attack, true }, { envA, env, false }, false, 5 - 4 + 1, rule + warning },
    };

    for (const auto& c : cases)
    {
        graph.clearCables();
        if (c.occupied)
            ASSERT_TRUE (graph.addCable ({ envB, env, c.candidate.moduleIndex, c.candidate.portIndex, -1 }));

        const auto hints = talvor::describeCableHint (graph, keyOf, c.fixed, { c.candidate }, 3);
        ASSERT_EQ (hints.size(), 1u) << c.what;
        EXPECT_EQ (hints[0].rule, 56) << c.what;
        EXPECT_FLOAT_EQ (hints[0].score, c.score) << c.what;
        EXPECT_EQ (hints[0].text, c.text) << c.what;
    }
}

//==============================================================================
namespace
{
struct TextLine
{
    juce::String text;
    juce::Justification justification;
};

/** The pixels of `area` that differ from the same area drawn afresh: filled with the panel's
    own colour (taken at `blank`), then the lines in `ink` at that font height. */
int textMismatches (const juce::Image& image, Point<int> blank, juce::Rectangle<int> area,
                    const std::vector<TextLine>& lines, float height, Colour ink = talvor::theme().textPrimary)
{
    juce::Image expected (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics g (expected);
        g.fillAll (image.getPixelAt (blank.x, blank.y));
        g.setColour (ink);
        g.setFont (talvor::makeFont (height));
        for (const auto& line : lines)
            g.drawText (line.text, expected.getBounds(), line.justification, true);
    }

    int mismatches = 0;
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            if (channelDistance (image.getPixelAt (area.getX() + x, area.getY() + y), expected.getPixelAt (x, y)) > 10)
                ++mismatches;

    return mismatches;
}

/** The same at either of two heights: for texts drawn after the two-sided header, whose
    size these tests leave open. */
int textMismatchesAtEitherHeight (const juce::Image& image, Point<int> blank, juce::Rectangle<int> area,
                                  const std::vector<TextLine>& lines)
{
    return std::min (textMismatches (image, blank, area, lines, 11.0f), textMismatches (image, blank, area, lines, 12.0f));
}

const auto left = juce::Justification::centredLeft;
const auto right = juce::Justification::centredRight;

const juce::String readoutSource = juce::String::fromUTF8 ("OUT \xc2\xb7 sends \xe2\x86\x97 Click to pan");
const juce::String readoutDestination = juce::String::fromUTF8 ("IN \xc2\xb7 receives \xe2\x86\x97");

/** The two halves of the readout header over the top of a panel. */
int readoutHeaderMismatches (const juce::Image& image, Point<int> blank, juce::Rectangle<int> panel)
{
    const int a = std::max (panel.getWidth() - 16, 0);
    const int half = a / 2;
    return textMismatches (image, blank, { panel.getX() + 8, panel.getY() + 8, half, 20 }, { { readoutSource, left } }, 11.0f)
         + textMismatches (image, blank, { panel.getX() + 8 + half, panel.getY() + 8, a - half, 20 },
                           { { readoutDestination, right } }, 11.0f);
}
} // namespace

TEST (SignalViewPins, TheChoosersHeaderAndFooterSayWhatItDoes)
{
    struct Case
    {
        const char* what;
        int flowMode;
        bool moveMode, atSource, cycling, selectFirst;
        size_t cables;
        const char* header; // null: the two-sided header of the selected cable
        const char* footer;
        bool next;
    };

    const Case cases[] = {
        { "move mode", 1, true, false, false, false, 4, "Choose cable to move", "Then click a destination jack", false },
        { "move mode, two pages", 1, true, false, false, false, 8, "Choose cable to move", "Then click a destination jack", true },
        { "at a shared output", 1, false, true, false, false, 4, "Source signal - select a cable", "Cycle signals (2 seconds each)", false },
        { "at a shared input", 1, false, false, false, false, 4, "Combined input - select a cable", "Cycle signals (2 seconds each)", false },
        { "at a shared input, two pages", 1, false, false, false, false, 8, "Combined input - select a cable",
          "Cycle signals (2 seconds each)", true },
        { "cycling with nothing selected", 1, false, false, true, false, 4, "Cycling signals - click a row to pin", "Stop cycling", false },
        { "flow off", 0, false, false, false, false, 4, "Combined input - select a cable", "Flow is off", false },
        { "a row selected", 1, false, false, false, true, 4, nullptr, "Cycle signals (2 seconds each)", false },
        { "cycling through the rows", 1, false, false, true, true, 4, nullptr, "Stop cycling", false },
        { "detailed, at a shared input", 2, false, false, false, false, 4, "Combined input - select a cable",
          "Cycle signals (2 seconds each)", false },
    };

    for (const auto& c : cases)
    {
        ViewRig rig;
        rig.eightIntoOneInput();
        auto& o = rig.overlay;
        o.flowMode = c.flowMode;
        o.pressedSourceEnd = c.atSource;
        const auto views = rig.viewsCopy();
        o.openCableChooser (std::vector<CableView> (views.begin(), views.begin() + (long) c.cables), { 500, 100 }, c.moveMode);
        o.cycling = c.cycling;
        if (c.selectFirst)
            o.selectedCable = o.chooserCables[0];

        const auto image = rig.render();
        const auto panel = o.chooserBounds();
        const Point<int> blank (panel.getX() + 3, panel.getY() + 30);
        const juce::Rectangle<int> headerArea (panel.getX() + 8, panel.getY() + 8, panel.getWidth() - 16, 20);
        const juce::Rectangle<int> footerArea (panel.getX() + 8, panel.getBottom() - 26, panel.getWidth() - 16, 24);

        if (c.header != nullptr)
            EXPECT_EQ (textMismatches (image, blank, headerArea, { { c.header, left } }, 12.0f), 0) << c.what;
        else
            EXPECT_EQ (readoutHeaderMismatches (image, blank, panel), 0) << c.what;

        std::vector<TextLine> footer { { c.footer, left } };
        if (c.next)
            footer.push_back ({ "Next >", right });

        if (c.selectFirst)
            EXPECT_EQ (textMismatchesAtEitherHeight (image, blank, footerArea, footer), 0) << c.what;
        else
            EXPECT_EQ (textMismatches (image, blank, footerArea, footer, 12.0f), 0) << c.what;

        if (juce::String (c.what) == "move mode")
        {
            // The comparison sees a single letter.
            EXPECT_GT (textMismatches (image, blank, headerArea, { { "Choose cable to mode", left } }, 12.0f), 0);
            marrowind::test::saveSnapshot (image, "signal-pins-chooser-move");
        }
        if (juce::String (c.what) == "cycling with nothing selected")
            marrowind::test::saveSnapshot (image, "signal-pins-chooser-cycling");
    }
}

TEST (SignalViewPins, TheDetailedChooserNamesTheSelectedSignalAndItsTrace)
{
    // Four cables into one input, the chooser open in the detailed flow mode; the line over
    // the selected cable's trace says what it shows: the last block or the recent trend.
    struct Case
    {
        const char* what;
        bool select, audio, moving;
        const char* line;
    };

    const Case cases[] = {
        { "a slow control voltage", true, false, false, "CV: 1.23 V | recent trend" },
        { "a moving control voltage", true, false, true, "CV: 1.23 V | block snapshot" },
        { "audio", true, true, false, "Audio peak: 0.50 V | block snapshot" },
        { "nothing selected", false, false, false, "Select a cable to see its detailed signal" },
    };

    for (const auto& c : cases)
    {
        ViewRig rig;
        rig.eightIntoOneInput();
        auto& o = rig.overlay;
        o.flowMode = 2;
        o.pressedSourceEnd = false;
        auto& first = o.views[0];
        first.isAudio = c.audio;
        first.sourceMoving = c.moving;
        first.lastSource = 1.234f;
        first.peakHold = 0.5f;
        for (int i = 0; i < 64; ++i)
            first.sourceHistory[(size_t) i] = first.sourceSnapshot[(size_t) i] = 3.0f * std::sin ((float) i * 0.2f);

        const auto views = rig.viewsCopy();
        o.openCableChooser (std::vector<CableView> (views.begin(), views.begin() + 4), { 500, 100 }, false);
        if (c.select)
            o.selectedCable = o.chooserCables[0];

        const auto image = rig.render();
        const auto panel = o.chooserBounds();
        const Point<int> blank (panel.getX() + 3, panel.getY() + 30);
        const int detail = std::min (std::max (o.panelArea().getHeight() - 184, 0), 110);
        const int top = panel.getBottom() - 28 - detail - 24;
        const int width = panel.getWidth() - 20;

        if (c.select)
            EXPECT_EQ (textMismatchesAtEitherHeight (image, blank, { panel.getX() + 10, top, width, 22 }, { { c.line, left } }), 0)
                << c.what;
        else
            EXPECT_EQ (textMismatches (image, blank, { panel.getX() + 10, top, width, detail - 8 },
                                       { { c.line, juce::Justification::centred } }, 12.0f),
                       0)
                << c.what;

        if (c.select && ! c.moving && ! c.audio)
            marrowind::test::saveSnapshot (image, "signal-pins-chooser-detailed");
    }
}

TEST (SignalViewPins, TheReadoutNamesTheKindValueAndTraceOfTheSelectedCable)
{
    struct Case
    {
        const char* what;
        bool audio, gate, moving;
        float value;
        const char* line;
    };

    const Case cases[] = {
        { "a slow control voltage", false, false, false, 1.234f, "CV  |  1.23 V  |  recent trend" },
        { "a moving control voltage", false, false, true, -4.5f, "CV  |  -4.50 V  |  block snapshot" },
        { "audio", true, false, false, 0.5f, "AUDIO  |  block peak 0.50 V" },
        { "a high gate", false, true, false, 5.0f, "GATE  |  HIGH" },
        { "a low gate", false, true, false, 4.99f, "GATE  |  LOW" },
    };

    for (const auto& c : cases)
    {
        ViewRig rig;
        auto& o = rig.overlay;
        o.flowMode = 2;
        // The cable runs left from its source, away from the readout beside it.
        auto& view = rig.add ({ 600, 200 }, { 100, 250 }, 1, 0, 2, 0, green);
        view.isAudio = c.audio;
        view.isGate = c.gate;
        view.sourceMoving = c.moving;
        view.lastSource = c.value;
        view.peakHold = c.value;
        o.selectedCable = view.cable();

        const auto image = rig.render();
        const auto r = o.readoutBounds();
        const Point<int> blank (r.getX() + 4, r.getY() + 72);

        EXPECT_EQ (readoutHeaderMismatches (image, blank, r), 0) << c.what;
        EXPECT_EQ (textMismatches (image, blank, { r.getX() + 8, r.getY() + 50, r.getWidth() - 16, 18 }, { { c.line, left } }, 11.0f), 0)
            << c.what;

        if (c.moving)
            marrowind::test::saveSnapshot (image, "signal-pins-readout");
    }
}
