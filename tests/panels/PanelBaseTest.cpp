/*
 * Tests PanelBase directly: which callback a press reaches, how the preset button and title limit
 * follow the width, the header text, step and timer lights, case textures per finish, the header
 * extras, and kept images drawn at zoom. It also covers the BlankPanel and FlightComputerPanel
 * subclasses. Several tests change the program-wide finish through selectPanelFinish and hold a
 * FinishRestorer, so later tests see finish 0 again. Small local subclasses give PanelBase lights
 * or a painted face, and changedPixels and sameImage compare rendered images pixel by pixel.
 */
#include "editor/look/Theme.h"
#include "editor/render/KeptPieces.h"
#include "editor/render/PanelImageCache.h"
#include "editor/widgets/CableHost.h"
#include "editor/widgets/Led.h"
#include "engine/TalvorProcessor.h"
#include "panels/FlightComputerPanel.h"
#include "panels/PanelBase.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

using marrowind::test::makeMouseEvent;
using marrowind::test::renderComponent;

namespace
{
// Button masks passed to makeMouseEvent as a press's modifiers.
constexpr int left = juce::ModifierKeys::leftButtonModifier;
constexpr int right = juce::ModifierKeys::rightButtonModifier;
constexpr int middle = juce::ModifierKeys::middleButtonModifier;

/** Records which panel callbacks a press reaches. */
struct CallbackLog
{
    std::vector<int> dragPhases;
    int presetMenus = 0;
    int bodyMenus = 0;

    void attach (talvor::PanelBase& panel, bool withPresetMenu)
    {
        // Each call records its phase. A drag that starts, moves and ends is expected to log 0, 1,
        // 2.
        panel.onModuleDrag = [this] (talvor::PanelBase*, int phase, juce::Point<int>) { dragPhases.push_back (phase); };
        panel.onBodyMenu = [this] (talvor::PanelBase*) { ++bodyMenus; };

        // Without onPresetMenu the header has no preset button, which the press cases without a
        // menu rely on.
        if (withPresetMenu)
            panel.onPresetMenu = [this] (talvor::PanelBase*) { ++presetMenus; };
    }
};

struct PressCase
{
    const char* what;
    bool withPresetMenu;
    juce::Point<int> position;
    int buttons;
    std::vector<int> dragPhases; // after press, drag and release
    int presetMenus;
    int bodyMenus;
};

// The fixture adds nothing, so each PressCase runs on a new panel built inside the test.
class PanelPress : public ::testing::TestWithParam<PressCase>
{
};

/** Counts the pixels that differ between two images inside an area. */
int changedPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int changed = 0;
    // Pixels are compared as colours at each point, and the area must lie inside both images.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            changed += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return changed;
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    // The bounds check comes first, so images of different sizes count as different without
    // reading any pixels.
    return a.getBounds() == b.getBounds() && changedPixels (a, b, a.getBounds()) == 0;
}

/** The first finish whose case wears texture `style`. */
int finishWithStyle (int style)
{
    for (int finish = 0; finish < talvor::numPanelFinishes; ++finish)
        if (talvor::panelFinishes[(size_t) finish].caseStyle == style)
            return finish;
    // Returns -1 when no finish has the style, so callers must check the result before selecting
    // it.
    return -1;
}

/** Puts finish 0 back when a test is done with the program-wide theme. */
struct FinishRestorer
{
    // The finish is program-wide state, so the destructor restores finish 0 even when a test stops
    // early on a failed ASSERT.
    ~FinishRestorer() { talvor::selectPanelFinish (0); }
};

/** A panel with two sequencer lanes of 16 step lights and three timer-fed lights. */
class LaneFixture : public talvor::PanelBase
{
public:
    LaneFixture() : PanelBase ("SEQ", "FIXTURE", "A")
    {
        // Lanes 0 and 1 each get 16 step lights in order, and a third lane never exists, so lane 2
        // stays empty.
        for (int lane = 0; lane < 2; ++lane)
            for (auto& led : steps[(size_t) lane])
            {
                led = std::make_unique<talvor::Led>();
                addStepLight (lane, *led);
            }

        // The meters go through addLight, the timer-fed list, which is kept apart from the step
        // lights.
        for (auto& led : meters)
        {
            led = std::make_unique<talvor::Led>();
            addLight (*led);
        }
    }

    // The fixture owns every light, and they live as long as the panel that was given them.
    std::array<std::array<std::unique_ptr<talvor::Led>, 16>, 2> steps;
    std::array<std::unique_ptr<talvor::Led>, 3> meters;
};

std::vector<float> laneBrightness (const LaneFixture& panel, int lane)
{
    std::vector<float> levels;
    // Reads brightness in the lane's own order, index 0 for step 0.
    for (const auto* led : panel.getStepLights (lane))
        levels.push_back (led->brightness);
    return levels;
}

/** A face to look at in the snapshots: two framed sections with captions. */
class SampleFace : public talvor::PanelBase
{
public:
    using PanelBase::PanelBase;

    void paintPanel (juce::Graphics& g) override
    {
        // Two sections of half the width less 21, with a 14 px margin and a 14 px gap. At width
        // 300 they span x 14 to 143 and 157 to 286.
        drawPanelSection (g, { 14, 56, getWidth() / 2 - 21, 160 }, "OSCILLATOR");
        drawPanelSection (g, { getWidth() / 2 + 7, 56, getWidth() / 2 - 21, 160 }, "MODULATION");
        // A full-width section with an empty caption, so the snapshots show a frame without text.
        drawPanelSection (g, { 14, 236, getWidth() - 28, 150 }, "");
    }
};
} // namespace

//==============================================================================
// Header gestures

TEST_P (PanelPress, ReachesTheRightCallback)
{
    const auto& c = GetParam();
    talvor::PanelBase panel ("TITLE", "SUBTITLE", "A");
    panel.setSize (300, 432);
    CallbackLog log;
    log.attach (panel, c.withPresetMenu);

    // Drives press, drag by (30, 5) and release directly, with the drag flag set on the last two,
    // as a real drag would.
    panel.mouseDown (makeMouseEvent (panel, c.position, c.buttons));
    panel.mouseDrag (makeMouseEvent (panel, c.position + juce::Point<int> (30, 5), c.buttons, true));
    panel.mouseUp (makeMouseEvent (panel, c.position + juce::Point<int> (30, 5), c.buttons, true));

    EXPECT_EQ (log.dragPhases, c.dragPhases) << c.what;
    EXPECT_EQ (log.presetMenus, c.presetMenus) << c.what;
    EXPECT_EQ (log.bodyMenus, c.bodyMenus) << c.what;
    // Whatever the gesture, a release leaves the panel not dragging.
    EXPECT_FALSE (panel.dragging) << c.what;
}

// At width 300 the header runs to row 37 and row 38 is body. The preset button covers x 178 to 277
// and y 10 to 25, so (277, 25) is its last pixel.
INSTANTIATE_TEST_SUITE_P (
    HeaderAndBody, PanelPress,
    ::testing::Values (
        PressCase { "left press in the header drags the module", true, { 60, 20 }, left, { 0, 1, 2 }, 0, 0 },
        PressCase { "middle press in the header drags too", true, { 60, 20 }, middle, { 0, 1, 2 }, 0, 0 },
        PressCase { "last row of the header still drags", true, { 60, 37 }, left, { 0, 1, 2 }, 0, 0 },
        PressCase { "left press on the preset button opens the menu", true, { 190, 15 }, left, {}, 1, 0 },
        PressCase { "middle press on the preset button opens the menu", true, { 230, 12 }, middle, {}, 1, 0 },
        PressCase { "right press on the preset button opens the menu", true, { 277, 25 }, right, {}, 1, 0 },
        PressCase { "right press elsewhere in the header opens the menu", true, { 60, 20 }, right, {}, 1, 0 },
        PressCase { "right press on the body opens the body menu", true, { 60, 38 }, right, {}, 0, 1 },
        PressCase { "right press on an empty face area opens the body menu", true, { 250, 400 }, right, {}, 0, 1 },
        PressCase { "left press on the body does nothing", true, { 60, 200 }, left, {}, 0, 0 },
        PressCase { "without a preset menu the button area drags", false, { 190, 15 }, left, { 0, 1, 2 }, 0, 0 },
        PressCase { "without a preset menu a right press in the header does nothing", false, { 60, 20 }, right, {}, 0,
                    0 }));

TEST (PanelBase, PressOnThePresetButtonNeverStartsADrag)
{
    talvor::PanelBase panel ("T", "S", "");
    panel.setSize (300, 432);
    CallbackLog log;
    log.attach (panel, true);

    panel.mouseDown (makeMouseEvent (panel, { 200, 18 }, left));
    EXPECT_FALSE (panel.dragging);
    // Moving far into the body after a press on the button still logs no drag phases.
    panel.mouseDrag (makeMouseEvent (panel, { 100, 60 }, left, true));
    panel.mouseUp (makeMouseEvent (panel, { 100, 60 }, left, true));
    EXPECT_TRUE (log.dragPhases.empty());
    EXPECT_EQ (log.presetMenus, 1);
}

TEST (PanelBase, StartsWithCustomPresetNoSlotAndNoCallbacks)
{
    talvor::PanelBase panel ("T", "S", "B");
    EXPECT_EQ (panel.presetName, "Custom");
    // -1 means no rack slot, and a case stamp of -1 matches no theme change count, so the first
    // paint draws the case.
    EXPECT_EQ (panel.rackSlot, -1);
    EXPECT_EQ (panel.caseStamp, -1);
    EXPECT_FALSE (panel.caseImage.isValid());
    EXPECT_TRUE (panel.showMakerPlate);
    EXPECT_FALSE (panel.animated);
    EXPECT_FALSE (panel.dragging || panel.presetHover);
    EXPECT_FALSE (panel.onModuleDrag || panel.onPresetMenu || panel.onBodyMenu);
    EXPECT_TRUE (panel.getLights().empty());
    // Lane 2 does not exist and still gives an empty list instead of failing.
    EXPECT_TRUE (panel.getStepLights (0).empty() && panel.getStepLights (1).empty() && panel.getStepLights (2).empty());
}

TEST (PanelBase, DragWithoutCallbackNeverStarts)
{
    talvor::PanelBase panel ("T", "S", "");
    panel.setSize (300, 432);
    // Without onModuleDrag a header press never starts a drag.
    panel.mouseDown (makeMouseEvent (panel, { 40, 20 }, left));
    EXPECT_FALSE (panel.dragging);
}

TEST (PanelBase, HoverOverThePresetButtonIsTracked)
{
    talvor::PanelBase panel ("T", "S", "");
    panel.setSize (300, 432);
    panel.mouseMove (makeMouseEvent (panel, { 200, 18 }, 0));
    // Hover is tracked only while onPresetMenu exists, since without it there is no button.
    EXPECT_FALSE (panel.presetHover) << "no button, no hover";

    panel.onPresetMenu = [] (talvor::PanelBase*) {};
    panel.mouseMove (makeMouseEvent (panel, { 200, 18 }, 0));
    EXPECT_TRUE (panel.presetHover);
    panel.mouseMove (makeMouseEvent (panel, { 100, 18 }, 0));
    EXPECT_FALSE (panel.presetHover);
    panel.mouseMove (makeMouseEvent (panel, { 200, 18 }, 0));
    // Leaving the panel clears hover even when the last move was over the button.
    panel.mouseExit (makeMouseEvent (panel, { 200, 18 }, 0));
    EXPECT_FALSE (panel.presetHover);
}

//==============================================================================
// Header geometry and text

TEST (PanelBase, PresetButtonAndTitleLimitFollowTheWidth)
{
    struct Case
    {
        int width;
        juce::Rectangle<int> button;
        int limitWithButton;
        int limitWithout;
    };

    // Each row puts the button's right edge 22 px inside the panel (178 + 100 = 278 at width 300).
    // The limit is width - 44 without a button and the button's x - 30 with one, floored at 24,
    // which is why width 60 gives 24 both ways.
    const Case cases[] = {
        { 300, { 178, 10, 100, 16 }, 148, 256 },
        { 600, { 474, 10, 104, 16 }, 444, 556 },
        { 174, { 94, 10, 58, 16 }, 64, 130 },
        { 150, { 70, 10, 58, 16 }, 40, 106 },
        { 60, { -20, 10, 58, 16 }, 24, 24 }, // the limit never drops below 24
    };

    for (const auto& c : cases)
    {
        talvor::PanelBase panel ("T", "S", "");
        panel.setSize (c.width, 432);
        // presetBoxBounds is empty until onPresetMenu is set, and titleLimit then uses the whole
        // width.
        EXPECT_TRUE (panel.presetBoxBounds().isEmpty()) << "no button without a preset menu";
        EXPECT_EQ (panel.titleLimit(), c.limitWithout) << c.width;

        panel.onPresetMenu = [] (talvor::PanelBase*) {};
        EXPECT_EQ (panel.presetBoxBounds(), c.button) << c.width;
        EXPECT_EQ (panel.titleLimit(), c.limitWithButton) << c.width;
    }
}

TEST (PanelBase, SubtitleGoesFirstWhenTheTitleLineIsTooLong)
{
    talvor::PanelBase panel ("FLIGHT PATH", "DUAL 16-STEP SEQUENCER WITH SCALES", "B");
    panel.setSize (600, 432);
    // The parts are joined as title, four spaces, subtitle, two spaces, instance label.
    EXPECT_EQ (panel.headerText(), "FLIGHT PATH    DUAL 16-STEP SEQUENCER WITH SCALES  B");

    panel.setSize (300, 432);
    panel.onPresetMenu = [] (talvor::PanelBase*) {};
    // With the button the limit at width 300 is 148, too little for the full line, so the subtitle
    // is dropped first.
    EXPECT_EQ (panel.headerText(), "FLIGHT PATH  B") << "the instance label stays";

    talvor::PanelBase unlabelled ("MIX", "SIX CHANNELS", "");
    unlabelled.setSize (300, 432);
    // With no label there are no trailing spaces after the subtitle.
    EXPECT_EQ (unlabelled.headerText(), "MIX    SIX CHANNELS");
}

//==============================================================================
// Lights

TEST (PanelBase, ShowActiveStepLightsOneStepOfOneLane)
{
    LaneFixture panel;
    ASSERT_EQ (panel.getStepLights (0).size(), 16u);
    ASSERT_EQ (panel.getStepLights (1).size(), 16u);
    EXPECT_EQ (panel.getLights().size(), 3u);
    // Timer-fed lights keep the order of the addLight calls.
    EXPECT_EQ (panel.getLights()[2], panel.meters[2].get()) << "lights keep the order they were listed in";

    showActiveStep (panel, 1, 3);
    // Setting a step on one lane leaves the other lane's step in place.
    showActiveStep (panel, 0, 5);

    std::vector<float> expected (16, 0.0f);
    expected[5] = 1.0f;
    EXPECT_EQ (laneBrightness (panel, 0), expected);
    expected[5] = 0.0f;
    expected[3] = 1.0f;
    EXPECT_EQ (laneBrightness (panel, 1), expected) << "the other lane keeps its own step";

    for (const int outside : { 16, -1 })
    {
        showActiveStep (panel, 0, 5);
        // A step outside 0..15 darkens the whole lane instead of lighting any step.
        showActiveStep (panel, 0, outside);
        EXPECT_EQ (laneBrightness (panel, 0), std::vector<float> (16, 0.0f)) << outside;
    }

    // Lane 2 does not exist, so lane 1 keeps step 3 lit.
    showActiveStep (panel, 2, 0); // no such lane: nothing happens
    EXPECT_EQ (laneBrightness (panel, 1), expected);
}

TEST (PanelBase, LedLevelsAreClampedAndWrittenOnlyWhenTheyMove)
{
    talvor::Led led;
    // From 0, a change of 0.015 is too small to write and returns false; a change of 0.03 is
    // written.
    EXPECT_FALSE (talvor::setLedLevel (led, 0.015f));
    EXPECT_EQ (led.brightness, 0.0f);
    EXPECT_TRUE (talvor::setLedLevel (led, 0.03f));
    EXPECT_FLOAT_EQ (led.brightness, 0.03f);
    // 7 is clamped to 1, and the move counts as a write.
    EXPECT_TRUE (talvor::setLedLevel (led, 7.0f));
    EXPECT_EQ (led.brightness, 1.0f);
    // NaN is written as 0, a move down from 1.
    EXPECT_TRUE (talvor::setLedLevel (led, std::nanf ("")));
    EXPECT_EQ (led.brightness, 0.0f);
    // -3 clamps to 0, which the light already holds, so nothing is written.
    EXPECT_FALSE (talvor::setLedLevel (led, -3.0f));
}

//==============================================================================
// Painting

TEST (PanelBase, CaseTexturesAreTheSameForEqualPanelsAndFollowTheFinish)
{
    FinishRestorer restore;

    for (int style = 0; style <= 4; ++style)
    {
        const int finish = finishWithStyle (style);
        ASSERT_GE (finish, 0) << style;
        talvor::selectPanelFinish (finish);

        talvor::PanelBase first ("TITLE", "SUBTITLE", "A"), second ("TITLE", "SUBTITLE", "A");
        first.setSize (300, 432);
        second.setSize (300, 432);
        const auto a = renderComponent (first);
        const auto b = renderComponent (second);
        // Two equal panels under one finish must render the same case pixels.
        EXPECT_TRUE (sameImage (a, b)) << "style " << style;
        // caseStamp records the theme change count the case was drawn under.
        EXPECT_EQ (first.caseStamp, talvor::theme().themeChangeCount);

        // The same finish again still moves the counter, and the case follows it.
        const auto* before = first.caseImage.getPixelData();
        // Selecting the same finish again still raises the count, so the case is drawn anew and
        // its pixels stay the same.
        talvor::selectPanelFinish (finish);
        const auto again = renderComponent (first);
        EXPECT_EQ (first.caseStamp, talvor::theme().themeChangeCount);
        EXPECT_NE (first.caseImage.getPixelData(), before) << "a finish change renders the case again";
        EXPECT_TRUE (sameImage (a, again));

        // A size change renders it at the new size.
        first.setSize (600, 432);
        renderComponent (first);
        EXPECT_EQ (first.caseImage.getWidth(), 600);
    }
}

TEST (PanelBase, EachTextureDrawsSomethingOfItsOwn)
{
    FinishRestorer restore;
    std::vector<juce::Image> cases;

    for (int style = 0; style <= 4; ++style)
    {
        talvor::selectPanelFinish (finishWithStyle (style));
        auto& t = talvor::theme();

        // Same base colours for every style, so only the textures differ.
        t.panelTop = juce::Colour (0xff808080);
        t.panelBottom = juce::Colour (0xff808080);
        t.accent = juce::Colour (0xff20c0ff);

        talvor::PanelBase panel ("", "", "");
        panel.setSize (300, 432);
        // The copy keeps each style's pixels apart from later drawing, since juce::Image copies
        // share their data.
        cases.push_back (panel.paintPanelCase().createCopy());
    }

    for (size_t a = 0; a < cases.size(); ++a)
    {
        // More than 500 pixels must differ from a cleared image, so each style draws something.
        EXPECT_GT (changedPixels (cases[a], juce::Image (juce::Image::ARGB, 300, 432, true), { 0, 0, 300, 432 }), 500)
            << "style " << a << " draws a texture";

        for (size_t b = a + 1; b < cases.size(); ++b)
            EXPECT_FALSE (sameImage (cases[a], cases[b])) << a << " and " << b;
    }
}

TEST (PanelBase, ScrewsLookTheSameInEveryFinish)
{
    FinishRestorer restore;

    for (int finish = 0; finish < talvor::numPanelFinishes; ++finish)
    {
        talvor::selectPanelFinish (finish);
        talvor::PanelBase panel ("TITLE", "SUB", "A");
        panel.setSize (300, 432);
        // The button and the ANIM badge are turned on, so the screws are checked with every header
        // part drawn.
        panel.onPresetMenu = [] (talvor::PanelBase*) {};
        panel.animated = true;
        const auto image = renderComponent (panel);

        // The four points are the same spot on each of the four screws, and the expected colour
        // must be the same in every finish.
        for (const auto& at : { juce::Point<int> (9, 12), juce::Point<int> (287, 12), juce::Point<int> (9, 422),
                                juce::Point<int> (287, 422) }) // the same spot of each screw
            EXPECT_EQ (image.getPixelAt (at.x, at.y).getARGB(), 0xffc3c2bdu)
                << talvor::panelFinishes[(size_t) finish].name << " at " << at.toString();
    }
}

TEST (PanelBase, HeaderPartsAndBadgeDrawOnlyWhenAskedFor)
{
    talvor::PanelBase panel ("TITLE", "SUBTITLE", "A");
    panel.setSize (300, 432);
    const auto plain = renderComponent (panel);

    panel.animated = true;
    const auto animated = renderComponent (panel);
    // The badge region at the header's right edge must change when the panel is animated.
    EXPECT_GT (changedPixels (plain, animated, { 234, 30, 54, 14 }), 200) << "the ANIM badge";

    panel.animated = false;
    panel.onPresetMenu = [] (talvor::PanelBase*) {};
    const auto withButton = renderComponent (panel);
    EXPECT_GT (changedPixels (plain, withButton, { 178, 10, 100, 16 }), 100) << "the preset button";

    panel.presetName = "Soft Fold";
    const auto named = renderComponent (panel);
    // Only the text area inside the button, a little narrower than the button, is compared for the
    // name.
    EXPECT_GT (changedPixels (withButton, named, { 184, 10, 81, 16 }), 10) << "the preset name";

    panel.presetHover = true;
    EXPECT_GT (changedPixels (named, renderComponent (panel), { 178, 10, 100, 16 }), 100) << "hover lightens";

    const juce::Rectangle<int> makerPlate (100, 419, 100, 8);
    const juce::Rectangle<int> titleLine (22, 12, 148, 12);
    talvor::PanelBase untitled ("", "", "");
    untitled.setSize (300, 432);
    untitled.onPresetMenu = [] (talvor::PanelBase*) {};
    const auto bare = renderComponent (untitled);
    EXPECT_GT (changedPixels (bare, withButton, makerPlate), 20) << "the maker plate";
    EXPECT_GT (changedPixels (bare, withButton, titleLine), 50) << "the title";
    // The top nine rows hold only case, so panels with and without a title must agree there.
    EXPECT_EQ (changedPixels (bare, withButton, { 0, 0, 300, 9 }), 0) << "above the header both are the same case";

    panel.showMakerPlate = false;
    // Clearing showMakerPlate leaves the plate area the same as on the untitled panel.
    EXPECT_EQ (changedPixels (bare, renderComponent (panel), makerPlate), 0) << "a cleared plate is not drawn";
}

/** The panel drawn inside a parent at a zoom, as the rack draws it: through its kept
    image when it has one, straight into the parent's drawing when not. */
juce::Image drawnAtZoom (talvor::PanelBase& panel, float zoom)
{
    juce::Component parent;
    // The parent takes the panel's size, so the panel fills it at the origin.
    parent.setSize (panel.getWidth(), panel.getHeight());
    parent.addAndMakeVisible (panel);

    // The image size is rounded up, so a width of 300 at zoom 0.576 is 172.8, which gives 173
    // pixels.
    juce::Image image (juce::Image::ARGB, (int) std::ceil ((float) panel.getWidth() * zoom),
                       (int) std::ceil ((float) panel.getHeight() * zoom), true);
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (zoom));
        parent.paintEntireComponent (g, true);
    }
    // Taking the panel out again leaves it free to go into a new parent on the next call.
    parent.removeChildComponent (&panel);
    return image;
}

TEST (PanelBase, AKeptPanelDrawsTheSamePixelsAsOneDrawnDirectly)
{
    // Kept panels of one size share one drawing of the case per finish and zoom.
    FinishRestorer restore;

    for (int style = 0; style <= 4; ++style)
    {
        talvor::selectPanelFinish (finishWithStyle (style));

        for (const int width : { 300, 600 })
            for (const float zoom : { 0.576f, 1.0f, 1.37f })
            {
                SampleFace direct ("FLIGHT PATH", "SEQUENCER", "B"), kept ("FLIGHT PATH", "SEQUENCER", "B"),
                    second ("FLIGHT PATH", "SEQUENCER", "C");
                for (auto* panel : { &direct, &kept, &second })
                {
                    panel->setSize (width, 432);
                    panel->onPresetMenu = [] (talvor::PanelBase*) {};
                }
                // Only kept and second are cached, while direct goes straight through the renderer
                // for comparison.
                talvor::cachePanelImage (kept);
                talvor::cachePanelImage (second);

                const auto expected = drawnAtZoom (direct, zoom);
                EXPECT_TRUE (sameImage (drawnAtZoom (kept, zoom), expected))
                    << "style " << style << ", width " << width << ", zoom " << zoom;

                // The second panel takes the case the first one drew; only its header's
                // instance letter differs.
                const int header = (int) std::ceil (40.0f * zoom);
                EXPECT_EQ (changedPixels (drawnAtZoom (second, zoom), expected,
                                          { 0, header, expected.getWidth(), expected.getHeight() - header }),
                           0);
                // The second panel's stamp shows it took a case drawn under the current theme.
                EXPECT_EQ (second.caseStamp, talvor::theme().themeChangeCount);
            }
    }
}

namespace
{
/** An image of every kind of pixel: clear, opaque and translucent in between. */
juce::Image layeredSample()
{
    // A cleared 37 × 29 image, so the corners outside the ellipse stay clear.
    juce::Image image (juce::Image::ARGB, 37, 29, true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colours::orange.withAlpha (0.9f), 0.0f, 0.0f,
                                             juce::Colours::navy.withAlpha (0.2f), 37.0f, 29.0f, false));
    // The gradient runs from alpha 0.9 to 0.2, giving translucent pixels, and the white rectangle
    // gives fully opaque ones.
    g.fillEllipse (2.0f, 1.0f, 33.0f, 26.0f);
    g.setColour (juce::Colours::white);
    g.fillRect (14, 10, 9, 8);
    return image;
}

/** Draws the sample at whole pixels of its kept image, by laying it straight in or
    through the renderer, with a hole left out of the clip. */
struct SampleDrawing
{
    bool laid = false;
    int timesLaid = 0;
    juce::Image sample = layeredSample();

    void draw (juce::Graphics& g, const juce::Component& component, juce::Point<int> at, juce::Rectangle<int> hole)
    {
        // Dividing by the physical scale puts `at` in device pixels, so at scale 2 the point (70,
        // 150) lands at logical (35, 75).
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto placement = juce::AffineTransform::translation ((float) at.x, (float) at.y).scaled (1.0f / scale);

        // layKeptImage is tried only in laid mode. When it returns false, the drawing falls
        // through to the renderer.
        if (laid && talvor::layKeptImage (g, component, sample, placement, hole))
        {
            ++timesLaid;
            return;
        }

        juce::Graphics::ScopedSaveState saved (g);
        // The fallback keeps the hole out of the clip and uses low-quality resampling, the drawing
        // that laying must reproduce pixel for pixel.
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.excludeClipRegion (hole);
        g.drawImageTransformed (sample, placement);
    }
};

/** A widget that draws the sample over itself. */
class SampleWidget : public juce::Component
{
public:
    explicit SampleWidget (SampleDrawing& d) : drawing (d) {}
    void paint (juce::Graphics& g) override { drawing.draw (g, *this, { 3, 2 }, { 9, 8, 6, 5 }); }
    SampleDrawing& drawing;
};

/** A face with the sample drawn on it and on two widgets, one of them in a group under
    an opaque widget (whose clip the renderer cuts, so it is drawn through the renderer). */
class LayingFace : public talvor::PanelBase
{
public:
    explicit LayingFace (bool laid) : PanelBase ("LAY", "FIXTURE", "A")
    {
        // Set before the widgets are added, so every paint of the face and widgets sees the mode.
        drawing.laid = laid;
        addAndMakeVisible (free);
        addAndMakeVisible (group);
        group.addAndMakeVisible (covered);
        group.addAndMakeVisible (cover);
        free.setBounds (41, 63, 27, 25);
        group.setBounds (101, 91, 80, 60);
        // The cover spans x 39 to 50 and y 19 to 48 inside the group, overlapping the covered
        // widget's right part.
        covered.setBounds (20, 6, 40, 33);
        cover.setBounds (39, 19, 12, 30);
        // Being opaque makes the renderer cut the cover out of what lies under it.
        cover.setOpaque (true);
    }

    // The face's hole overlaps the sample drawn at (70, 150), so the face's clip is not a plain
    // rectangle.
    void paintPanel (juce::Graphics& g) override { drawing.draw (g, *this, { 70, 150 }, { 80, 160, 20, 7 }); }

    struct Cover : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgreen); }
    };

    SampleDrawing drawing;
    // Both widgets share the face's drawing, so timesLaid counts laying over the whole face.
    SampleWidget free { drawing }, covered { drawing };
    juce::Component group;
    Cover cover;
};
} // namespace

TEST (PanelBase, AnImageLaidStraightIntoAKeptPanelIsWhatTheRendererDraws)
{
    // Laid into the kept image where its clip is known, an image takes the very pixels
    // the renderer gives it: opaque and transparent panels, zooms at fractions of a pixel.
    for (const bool opaque : { false, true })
        for (const float zoom : { 0.576f, 0.774229f, 1.0f, 1.37f })
        {
            LayingFace laid (true), drawn (false);
            for (auto* panel : { &laid, &drawn })
            {
                panel->setSize (300, 432);
                panel->setOpaque (opaque);
                // Both panels are cached; they differ only in whether the drawing lays the sample
                // or renders it.
                talvor::cachePanelImage (*panel);
            }

            // The zoom 0.774229 gives device pixels at an uneven fraction of a logical pixel.
            EXPECT_TRUE (sameImage (drawnAtZoom (laid, zoom), drawnAtZoom (drawn, zoom)))
                << (opaque ? "opaque" : "transparent") << ", zoom " << zoom;
            // The face and the free widget; the covered widget is drawn through the renderer.
            EXPECT_EQ (laid.drawing.timesLaid, 2) << (opaque ? "opaque" : "transparent") << ", zoom " << zoom;
        }
}

TEST (PanelBase, SnapshotsOfEveryCaseStyle)
{
    FinishRestorer restore;

    for (int style = 0; style <= 4; ++style)
    {
        talvor::selectPanelFinish (finishWithStyle (style));

        SampleFace narrow ("SPECTRAL OSC", "WAVEFOLDER", "A");
        narrow.setSize (300, 432);
        narrow.onPresetMenu = [] (talvor::PanelBase*) {};
        // Each style is saved at width 300 with a button and at width 600 with a preset name and
        // the ANIM badge.
        marrowind::test::saveSnapshot (narrow, "panel-style" + juce::String (style) + "-300");

        SampleFace wide ("FLIGHT PATH", "DUAL 16-STEP SEQUENCER", "B");
        wide.setSize (600, 432);
        wide.onPresetMenu = [] (talvor::PanelBase*) {};
        wide.presetName = "A+B Polyrhythm";
        wide.animated = true;
        marrowind::test::saveSnapshot (wide, "panel-style" + juce::String (style) + "-600");
    }
}

//==============================================================================
// Blank panel

TEST (BlankPanel, ClicksOnlyOnAPlainRelease)
{
    talvor::BlankPanel panel;
    panel.setSize (300, 432);
    int clicks = 0;

    // Without a callback a click is harmless.
    panel.mouseUp (makeMouseEvent (panel, { 150, 200 }, left));

    panel.onClick = [&clicks] { ++clicks; };
    panel.mouseUp (makeMouseEvent (panel, { 150, 200 }, left));
    EXPECT_EQ (clicks, 1);
    panel.mouseUp (makeMouseEvent (panel, { 150, 200 }, right));
    EXPECT_EQ (clicks, 1) << "a right release does not add a module";
    // The drag flag on the release is what tells this release apart from a click.
    panel.mouseUp (makeMouseEvent (panel, { 150, 200 }, left, true));
    EXPECT_EQ (clicks, 1) << "a release that ends a drag does not add a module";
    // Row 20 lies in the header band of other panels, and a click there still counts.
    panel.mouseUp (makeMouseEvent (panel, { 150, 20 }, left));
    EXPECT_EQ (clicks, 2) << "the header band of a blank panel is part of the click area";
}

TEST (BlankPanel, ShowsAddModuleOnlyWithAClickAction)
{
    talvor::BlankPanel panel;
    panel.setSize (300, 432);
    EXPECT_TRUE (panel.title.isEmpty());
    const auto plain = renderComponent (panel);
    panel.onClick = [] {};
    const auto offered = renderComponent (panel);
    marrowind::test::saveSnapshot (offered, "blank-panel");

    // The text band between the hexagons changes only when the action exists.
    EXPECT_GT (changedPixels (plain, offered, { 12, 204, 276, 24 }), 50);
    // The top 190 rows are the same, so the hexagons do not depend on the click action.
    EXPECT_EQ (changedPixels (plain, offered, { 0, 0, 300, 190 }), 0) << "the hexagons stay as they are";

    // The first hexagon's top corner sits straight above its centre, 44 px away.
    talvor::PanelBase bare ("", "", "");
    bare.setSize (300, 432);
    const auto caseOnly = renderComponent (bare);
    // 432 × 0.3 - 44 is 85.6, which rounds to 86, so rows 84 to 87 around x 150 must differ from
    // bare case.
    const int top = (int) std::lround (432 * 0.3 - 44.0);
    EXPECT_GT (changedPixels (caseOnly, plain, { 148, top - 2, 4, 4 }), 0);
    // The hexagon's inside is not filled, so the area there matches bare case.
    EXPECT_EQ (changedPixels (caseOnly, plain, { 140, 120, 20, 20 }), 0) << "inside the hexagon is the case";
}

//==============================================================================
// Preset computer panel (the drawer's panel)

TEST (FlightComputerPanel, SlotCellsReportTheirSlotAndTheRestGoesToTheBase)
{
    // A host whose cable calls do nothing, since these presses never reach a jack.
    struct NoHost : talvor::CableHost
    {
        void startCableDrag (talvor::Jack&) override {}
        void moveCableDrag (juce::Point<int>) override {}
        void endCableDrag (juce::Point<int>) override {}
        void removeJackCable (talvor::Jack&) override {}
    } host;

    TalvorProcessor processor;
    // The panel is built on the processor's first program module, "prgA", with an empty final
    // argument.
    talvor::FlightComputerPanel panel (processor.getParameterState(), host, processor.prg.indices[0], "prgA",
                                       processor.prg.modules[0], {});
    panel.setSize (300, 440);
    EXPECT_EQ (panel.title, "FLIGHT COMPUTER");
    EXPECT_FALSE (panel.showMakerPlate);
    EXPECT_EQ (panel.shownSlot, -1);

    // Without a callback a press on a cell is harmless.
    panel.mouseDown (makeMouseEvent (panel, { 30, 230 }, left));

    std::vector<int> slots;
    panel.onSlotClicked = [&slots] (int slot) { slots.push_back (slot); };
    // Alternating left and right presses show that both buttons report a slot.
    for (int slot = 0; slot < 8; ++slot)
        panel.mouseDown (makeMouseEvent (panel, talvor::FlightComputerPanel::slotCell (slot).getCentre(),
                                         slot % 2 == 0 ? left : right));

    EXPECT_EQ (slots, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));
    // The cell rectangle is static, so a test can aim at a cell without building a panel.
    EXPECT_EQ (talvor::FlightComputerPanel::slotCell (7), juce::Rectangle<int> (212, 288, 26, 26));

    panel.mouseDown (makeMouseEvent (panel, { 150, 200 }, left));
    // A press between the cells goes to the base handling and adds no slot.
    EXPECT_EQ (slots.size(), 8u) << "a press between the cells is not a slot";
}
