/*
 * Tests the program-wide theme: the tables of panel finishes and cable colour sets, the state that
 * selectPanelFinish and selectCableColourSet build from them, and how TalvorLookAndFeel colours
 * and paints components from that state. theme() is one shared state that every test and
 * look-and-feel reads, and some tests write to it directly, so the fixture selects a fixed finish
 * and cable set before each test. renderKnob and currentCables turn the current theme into pixels
 * or raw ARGB words that tests compare with table rows. Tests that give components a look-and-feel
 * detach it before the look-and-feel object goes out of scope.
 */
#include "editor/look/TalvorLookAndFeel.h"
#include "editor/look/Theme.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

using namespace talvor;

namespace
{
// Because theme state outlives each test, resetting it in SetUp keeps every result independent of
// the order the tests run in.
class ThemeTest : public ::testing::Test
{
protected:
    // Every test starts from the editor's start-up choice.
    void SetUp() override
    {
        selectCableColourSet (5);
        selectPanelFinish (4);
    }
};

// Copies the six current cable colours as ARGB words, so one EXPECT_EQ can compare the whole
// std::array with a row such as cableColourSets[i].colours or panelFinishes[i].cableColours.
std::array<juce::uint32, 6> currentCables()
{
    std::array<juce::uint32, 6> out {};
    for (size_t i = 0; i < 6; ++i)
        out[i] = theme().cableColours[i].getARGB();
    return out;
}

// Paints a throwaway rotary slider at a value in 0..1 onto a transparent size by size ARGB image
// using the current theme; a capRole below zero leaves the caprole property unset, which
// knobCapColour treats as the default cap.
juce::Image renderKnob (double proportion, int capRole = -1, int size = 60)
{
    TalvorLookAndFeel lookAndFeel;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lookAndFeel);
    slider.setRange (0.0, 1.0);
    slider.setValue (proportion, juce::dontSendNotification);
    if (capRole >= 0)
        slider.getProperties().set ("caprole", capRole);
    slider.setSize (size, size);
    juce::Image image (juce::Image::ARGB, size, size, true);
    {
        // The Graphics lives in its own scope so that all painting into the image has ended before
        // the image is returned.
        juce::Graphics g (image);
        slider.paintEntireComponent (g, false);
    }
    // The slider is detached before it and the look-and-feel are destroyed, so no component still
    // points at the look-and-feel when that object goes away.
    slider.setLookAndFeel (nullptr);
    return image;
}
} // namespace

// The loops run over the tables' own sizes, so the local name lists must hold at least as many
// entries as panelFinishes and cableColourSets.
TEST_F (ThemeTest, TablesHoldEveryFinishAndCableSetByName)
{
    const char* finishes[] = { "Spaceship Silver", "Midnight", "Sunburst", "Neon", "Blueprint", "Aurora",
                               "Chrome", "Brass", "Copper", "Carbon", "Sea Foam", "Oxblood", "Saucer Chrome",
                               "Hull Plating", "Xenoglyph", "Reactor Core", "Abduction Beam" };
    for (size_t i = 0; i < panelFinishes.size(); ++i)
        EXPECT_STREQ (panelFinishes[i].name, finishes[i]);

    const char* sets[] = { "Match the finish", "Classic bananas", "Studio blacks", "Highlighter",
                           "Pastel", "Signal Core", "Copper + ice" };
    for (size_t i = 0; i < cableColourSets.size(); ++i)
        EXPECT_STREQ (cableColourSets[i].name, sets[i]);

    // Spot checks across the rows: first and last columns, sheen and case style.
    EXPECT_EQ (panelFinishes[12].panelTop, 0xFFE6ECF2u);
    EXPECT_EQ (panelFinishes[16].cvColour, 0xFF4A7A34u);
    // caseStyle takes values other than 0 and 1, as finish 14 holding 3 shows, so it is a
    // per-finish number rather than a flag.
    EXPECT_EQ (panelFinishes[13].caseStyle, 1);
    EXPECT_EQ (panelFinishes[14].caseStyle, 3);
    EXPECT_FLOAT_EQ (panelFinishes[6].knobSheen, 1.0f);
    EXPECT_EQ (panelFinishes[7].cableColours[5], 0xFF4A2360u);
    EXPECT_EQ (cableColourSets[6].colours[1], 0xFFCFE8FFu);
}

// startUp() builds a fresh value apart from the shared theme(), so it reports finish 0, cable set
// 0 and a change count of 0 even though the fixture has just selected finish 4 and cable set 5.
TEST_F (ThemeTest, StartUpStateIsSilverWithFixedDerivedColours)
{
    const auto t = ThemeState::startUp();
    EXPECT_EQ (t.panelTop.getARGB(), 0xFFDEDCD7u);
    EXPECT_EQ (t.cvColour.getARGB(), 0xFF3D72B4u);
    EXPECT_EQ (t.cableColours[0].getARGB(), 0xFFCF8A3Bu);
    EXPECT_EQ (t.panelMid.getARGB(), 0xFFD6D5D0u);
    EXPECT_EQ (t.capWarm.getARGB(), 0xFFB43A32u);
    EXPECT_EQ (t.capLight.getARGB(), 0xFFD8D2C0u);
    EXPECT_EQ (t.capDark.getARGB(), 0xFF232326u);
    EXPECT_FLOAT_EQ (t.knobSheen, 0.35f);
    EXPECT_EQ (t.currentFinish, 0);
    EXPECT_EQ (t.currentCableSet, 0);
    EXPECT_EQ (t.themeChangeCount, 0);
    EXPECT_EQ (t.caseStyle, 0);
}

// Finish indices are clamped to 0..16 because the table holds 17 rows, so 40 becomes 16 and -3
// becomes 0; cable sets are clamped to 0..6, so 9 becomes 6. The accent check shows that the
// clamped row is the one applied.
TEST_F (ThemeTest, FinishIndexIsClampedIntoTheTable)
{
    struct Case { int requested, selected; };
    for (auto c : { Case { 40, 16 }, Case { -3, 0 }, Case { 16, 16 }, Case { 0, 0 }, Case { 7, 7 } })
    {
        selectPanelFinish (c.requested);
        EXPECT_EQ (theme().currentFinish, c.selected) << c.requested;
        EXPECT_EQ (theme().accent.getARGB(), panelFinishes[(size_t) c.selected].accent);
    }
    for (auto c : { Case { -5, 0 }, Case { 9, 6 }, Case { 3, 3 } })
    {
        selectCableColourSet (c.requested);
        EXPECT_EQ (theme().currentCableSet, c.selected) << c.requested;
    }
}

// The expected derived colours are rebuilt from literal colours with the same juce::Colour
// operations: for Copper, panelMid is a 0.5 blend of two panel colours, capWarm a 0.45 blend, and
// capLight and capDark are darkened by 0.18 and 0.35.
TEST_F (ThemeTest, FinishSelectionDerivesColoursAndCountsChanges)
{
    const int before = theme().themeChangeCount;
    selectPanelFinish (8); // Copper
    const auto& t = theme();
    EXPECT_EQ (t.themeChangeCount, before + 1);
    EXPECT_EQ (t.panelMid, juce::Colour (0xFFE8B898).interpolatedWith (juce::Colour (0xFFB4643C), 0.5f));
    EXPECT_EQ (t.capWarm, juce::Colour (0xFF8A3C18).interpolatedWith (juce::Colour (0xFFB43A32), 0.45f));
    EXPECT_EQ (t.capLight, juce::Colour (0xFFF2D2BA).darker (0.18f));
    EXPECT_EQ (t.capDark, juce::Colour (0xFF35190C).darker (0.35f));
    EXPECT_FLOAT_EQ (t.knobSheen, 0.86f);

    selectCableColourSet (2);
    EXPECT_EQ (theme().themeChangeCount, before + 1) << "a cable set is not a finish change";
}

// Set 0 takes the cables from the current finish's own row, so going back to it after Pastel
// brings back Carbon's cables rather than keeping Pastel's.
TEST_F (ThemeTest, MatchTheFinishAfterPastelRestoresTheFinishCables)
{
    selectPanelFinish (9); // Carbon
    selectCableColourSet (4); // Pastel
    EXPECT_EQ (currentCables(), cableColourSets[4].colours);
    selectCableColourSet (0);
    EXPECT_EQ (currentCables(), panelFinishes[9].cableColours);
}

// A non-zero cable set overrides the finish's cables across later finish changes, while set 0
// reads them again from each new finish.
TEST_F (ThemeTest, NewFinishKeepsTheChosenCableSet)
{
    selectCableColourSet (3); // Highlighter
    selectPanelFinish (11);
    EXPECT_EQ (currentCables(), cableColourSets[3].colours);
    selectCableColourSet (0);
    selectPanelFinish (2);
    EXPECT_EQ (currentCables(), panelFinishes[2].cableColours) << "set 0 follows each new finish";
}

TEST_F (ThemeTest, HighlightedMenuTextFollowsTheContrastRule)
{
    // The luminance threshold lies between these two greys.
    EXPECT_EQ (contrastingTextColour (juce::Colour (0xFF767676)).getARGB(), 0xFF000000u);
    EXPECT_EQ (contrastingTextColour (juce::Colour (0xFF757575)).getARGB(), 0xFFFFFFFFu);
    EXPECT_EQ (contrastingTextColour (juce::Colours::black).getARGB(), 0xFFFFFFFFu);

    // applyThemeColours is called again after each finish change so that the highlighted menu text
    // is worked out from the new accent through contrastingTextColour.
    TalvorLookAndFeel lookAndFeel;
    selectPanelFinish (4); // Blueprint: white accent
    lookAndFeel.applyThemeColours();
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::highlightedTextColourId).getARGB(), 0xFF000000u);

    selectPanelFinish (0); // Spaceship Silver: mid blue accent
    lookAndFeel.applyThemeColours();
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::highlightedTextColourId).getARGB(), 0xFFFFFFFFu);
}

// The label has no look-and-feel of its own, so its findColour falls back to root's look-and-feel,
// and the last check confirms that it sees the theme's textSecondary.
TEST_F (ThemeTest, LookAndFeelColourIdsComeFromTheTheme)
{
    selectPanelFinish (10); // Sea Foam
    TalvorLookAndFeel lookAndFeel;
    juce::Component root;
    juce::Label child;
    root.addAndMakeVisible (child);
    root.setLookAndFeel (&lookAndFeel);
    lookAndFeel.applyThemeColours (&root);

    const auto& t = theme();
    // base is panelTop brightened by 0.1; combo boxes and popup menus use it as is, and buttons
    // use it darkened by 0.04.
    const auto base = t.panelTop.brighter (0.1f);
    struct Case { int id; juce::Colour colour; };
    const Case cases[] = {
        { juce::ComboBox::backgroundColourId, base },
        { juce::ComboBox::textColourId, t.textPrimary },
        { juce::ComboBox::outlineColourId, t.panelEdge },
        { juce::ComboBox::arrowColourId, t.textSecondary },
        { juce::PopupMenu::backgroundColourId, base },
        { juce::PopupMenu::textColourId, t.textPrimary },
        { juce::PopupMenu::highlightedBackgroundColourId, t.accent },
        { juce::TextButton::buttonColourId, base.darker (0.04f) },
        { juce::TextButton::buttonOnColourId, t.gateColour },
        { juce::TextButton::textColourOffId, t.textPrimary },
        { juce::TextButton::textColourOnId, t.textPrimary },
        { juce::Label::textColourId, t.textSecondary },
        { juce::Slider::textBoxTextColourId, t.textPrimary },
        { juce::BubbleComponent::backgroundColourId, t.panelBottom.darker (0.35f) },
        { juce::BubbleComponent::outlineColourId, t.accent },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lookAndFeel.findColour (c.id), c.colour) << std::hex << c.id;

    EXPECT_EQ (child.findColour (juce::Label::textColourId), t.textSecondary);
    root.setLookAndFeel (nullptr);
}

TEST_F (ThemeTest, ASliderWithATextBoxTakesANewFinishAsASliderMadeInIt)
{
    // A finish change gives a slider's text box the new colours in place; the slider must
    // then look as one made in that finish, text box and all, and keep its box and text.
    struct Case
    {
        juce::Slider::SliderStyle style;
        juce::Slider::TextEntryBoxPosition box;
    };
    const Case cases[] = { { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight },
                           { juce::Slider::LinearBar, juce::Slider::TextBoxBelow },
                           { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow } };

    for (const auto& c : cases)
    {
        selectPanelFinish (2);
        TalvorLookAndFeel lookAndFeel;
        // Each call builds the same style, text box, range, value and bounds under the given
        // parent, so the two trees differ only in when the finish was chosen.
        auto makeSlider = [&] (juce::Component& parent)
        {
            auto slider = std::make_unique<juce::Slider> (c.style, c.box);
            slider->setLookAndFeel (&lookAndFeel);
            slider->setTextBoxStyle (c.box, false, 45, 18);
            slider->setRange (0.0, 10.0, 0.1);
            slider->setValue (3.7, juce::dontSendNotification);
            slider->setBounds (0, 0, 120, 60);
            parent.addAndMakeVisible (*slider);
            return slider;
        };

        juce::Component before;
        before.setSize (120, 60);
        before.setLookAndFeel (&lookAndFeel);
        const auto changed = makeSlider (before);
        lookAndFeel.applyThemeColours (&before);
        // The text box child is recorded before the finish change so the next check can show that
        // re-theming keeps the same child rather than making a new one.
        auto* box = changed->getChildComponent (0);

        // The tooltip is set after the first theming, so the check below shows that the box picks
        // it up during the later applyThemeColours.
        changed->setTooltip ("Gate length");
        selectPanelFinish (7);
        lookAndFeel.applyThemeColours (&before);
        EXPECT_EQ (changed->getChildComponent (0), box) << "the same text box";
        if (auto* tipped = dynamic_cast<juce::SettableTooltipClient*> (box))
            EXPECT_EQ (tipped->getTooltip(), "Gate length") << "the box takes the slider's tooltip as a new one would";

        juce::Component after;
        after.setSize (120, 60);
        after.setLookAndFeel (&lookAndFeel);
        const auto made = makeSlider (after);

        // Both trees are snapshotted at scale 1 and compared pixel by pixel; a single differing
        // pixel means the re-themed slider does not look like one made in finish 7.
        const auto a = before.createComponentSnapshot (before.getLocalBounds(), true, 1.0f);
        const auto b = after.createComponentSnapshot (after.getLocalBounds(), true, 1.0f);
        int differing = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << "style " << (int) c.style;

        // The box must still be a Label that shows 3.7 formatted exactly as a freshly made slider
        // formats it.
        const auto* label = dynamic_cast<const juce::Label*> (changed->getChildComponent (0));
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getText(), made->getTextFromValue (3.7));
        changed->setLookAndFeel (nullptr);
        made->setLookAndFeel (nullptr);
        before.setLookAndFeel (nullptr);
        after.setLookAndFeel (nullptr);
    }
}

// Roles 0 to 4 pick knobCap, capWarm, capLight, capDark and gateColour; an unknown role such as 7,
// a negative role or no property at all falls back to knobCap.
TEST_F (ThemeTest, CapRoleChoosesTheCapColour)
{
    selectPanelFinish (3); // Neon: every cap role differs
    juce::Slider slider;
    const auto& t = theme();
    struct Case { int role; juce::Colour colour; };
    for (auto c : { Case { 0, t.knobCap }, Case { 1, t.capWarm }, Case { 2, t.capLight }, Case { 3, t.capDark },
                    Case { 4, t.gateColour }, Case { 7, t.knobCap }, Case { -1, t.knobCap } })
    {
        slider.getProperties().set ("caprole", c.role);
        EXPECT_EQ (TalvorLookAndFeel::knobCapColour (slider), c.colour) << c.role;
    }
    slider.getProperties().remove ("caprole");
    EXPECT_EQ (TalvorLookAndFeel::knobCapColour (slider), t.knobCap);
}

TEST_F (ThemeTest, KnobPointerIsDarkOnLightCapsAndWhiteOnDarkOnes)
{
    // At mid range the pointer stands straight up from the centre (30, 30).
    selectPanelFinish (4); // Blueprint: pale cap
    // On a 60-pixel knob the point (30, 18) lies 12 pixels up the upright pointer, so it shows the
    // pointer colour.
    EXPECT_EQ (renderKnob (0.5).getPixelAt (30, 18).getARGB(), 0xFF17171Au);
    selectPanelFinish (1); // Midnight: dark cap
    EXPECT_EQ (renderKnob (0.5).getPixelAt (30, 18).getARGB(), 0xFFFFFFFFu);

    // At the start of the range the pointer leans down-left, so the top stays cap.
    const auto image = renderKnob (0.0);
    // Midnight is still selected, so its pointer would paint this pixel white; a non-white pixel
    // here shows the pointer has swung away from the top.
    EXPECT_NE (image.getPixelAt (30, 18).getARGB(), 0xFFFFFFFFu);
}

TEST_F (ThemeTest, SheenIsDrawnAboveOneHundredth)
{
    selectPanelFinish (4);
    auto& t = theme();
    const float sheen = t.knobSheen;
    // The test writes knobSheen straight into the shared theme and puts the table value back
    // before its image checks, so later tests still see Blueprint's 0.16.
    EXPECT_FLOAT_EQ (sheen, 0.16f);

    const auto withSheen = renderKnob (0.3);
    t.knobSheen = 0.01f;
    const auto atLimit = renderKnob (0.3);
    t.knobSheen = 0.0f;
    const auto without = renderKnob (0.3);
    t.knobSheen = sheen;

    auto differs = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return true;
        return false;
    };
    EXPECT_TRUE (differs (withSheen, without));
    // A sheen of 0.01 paints the same pixels as 0, so sheen is drawn only above one hundredth.
    EXPECT_FALSE (differs (atLimit, without));
}

TEST_F (ThemeTest, AuroraDriftsWithATwentyFourSecondPeriodAndSelectionRestoresIt)
{
    // The phase is kept program-wide: from where the drift is fastest.
    auroraPhase() = 0.0f;
    selectPanelFinish (5);
    const auto tableCap = theme().knobCap;

    stepAuroraAnimation();
    const auto first = theme();
    // One step already moves knobCap off its table value, while panelTop stays on the table entry.
    EXPECT_NE (first.knobCap, tableCap);
    EXPECT_EQ (first.panelTop.getARGB(), panelFinishes[5].panelTop) << "only five colours drift";

    // 720 ticks bring the drifting colours back to the same hue and brightness; if that is the
    // 24-second period, each tick is a thirtieth of a second and the 180 ticks below are a quarter
    // period.
    for (int tick = 0; tick < 720; ++tick)
        stepAuroraAnimation();
    const auto& again = theme();
    for (auto pair : { std::make_pair (first.knobCap, again.knobCap), std::make_pair (first.accent, again.accent),
                       std::make_pair (first.cvColour, again.cvColour), std::make_pair (first.panelInk, again.panelInk),
                       std::make_pair (first.gateColour, again.gateColour) })
    {
        // Hue and brightness are compared within 0.01 rather than as exact ARGB words, which
        // leaves room for rounding after a full cycle.
        EXPECT_NEAR (pair.first.getHue(), pair.second.getHue(), 0.01f);
        EXPECT_NEAR (pair.first.getBrightness(), pair.second.getBrightness(), 0.01f);
    }

    // A quarter period later the hue has moved.
    for (int tick = 0; tick < 180; ++tick)
        stepAuroraAnimation();
    EXPECT_GT (std::abs (theme().knobCap.getHue() - first.knobCap.getHue()), 0.05f);

    // Selecting Aurora again puts every drifted colour back to its table row.
    selectPanelFinish (5);
    EXPECT_EQ (theme().knobCap, tableCap);
    EXPECT_EQ (theme().gateColour.getARGB(), panelFinishes[5].gateColour);
}
