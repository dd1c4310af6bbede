/*
 * Tests the editor's widgets (two value formatters, large and mini knobs, the semitone stepper,
 * the mode box, the LED, the hold button and patch jacks) against a small processor whose
 * parameter state they bind to by ID. Tests drive mouse events straight into each widget's slider
 * or component, then check parameter values, the rig's gesture counters, the shared held-knob and
 * pressed-parameter registries, or pixels of rendered images. Each test starts with those
 * registries cleared and the same cable colour set and panel finish selected, because the
 * registries outlive a single test. Some tests also save snapshot images through the support
 * helpers for viewing.
 */
#include "editor/look/TalvorLookAndFeel.h"
#include "editor/look/Theme.h"
#include "editor/widgets/CableHost.h"
#include "editor/widgets/FormatScaleValue.h"
#include "editor/widgets/HoldButton.h"
#include "editor/widgets/Jack.h"
#include "editor/widgets/LabeledKnob.h"
#include "editor/widgets/Led.h"
#include "editor/widgets/MiniKnob.h"
#include "editor/widgets/ModeBox.h"
#include "editor/widgets/PressedParameters.h"
#include "editor/widgets/SemitoneStepper.h"
#include "generation/HeldKnobs.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace talvor;
using marrowind::test::makeMouseEvent;

namespace
{
/** The least processor that owns a parameter state, with one parameter of each kind the
    widgets bind to; it counts change gestures. */
class WidgetRig : public juce::AudioProcessor, private juce::AudioProcessorListener
{
public:
    // The state is built first in the initialiser list, then the rig registers itself as its own
    // listener so that gesture callbacks from bound widgets reach the counters below; the
    // destructor removes it again.
    WidgetRig() : state (*this, nullptr, "PARAMS", layout()) { addListener (this); }
    ~WidgetRig() override { removeListener (this); }

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        // A skewed range with a default of 1000; the double-click test expects a reset to exactly
        // this default, not to the range's middle.
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "k.cutoff", 1 }, "Cutoff",
                                                            juce::NormalisableRange<float> (20.0f, 20000.0f, 0.0f, 0.25f), 1000.0f));
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "k.mix", 1 }, "Mix",
                                                            juce::NormalisableRange<float> (0.0f, 1.0f), 0.25f));
        // Interval 1 over -24 to 24, so normalised 1.0 is +24 and 0.0 is -24; the stepper test
        // sets these ends directly.
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "k.semi", 1 }, "Semitones",
                                                            juce::NormalisableRange<float> (-24.0f, 24.0f, 1.0f), 0.0f));
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "k.level", 1 }, "Level",
                                                            juce::NormalisableRange<float> (0.0f, 10.0f), 5.0f));
        // Three choices, so the normalised range spans indices 0 to 2 and normalised 0.5 lands on
        // index 1, as the mode box test uses.
        l.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "k.mode", 1 }, "Mode",
                                                             juce::StringArray { "LP", "BP", "HP" }, 0));
        return l;
    }

    const juce::String getName() const override { return "rig"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // Reads the raw atomic, which holds the denormalised value (for example 1000 for the cutoff
    // default), and is called only with the five IDs in layout().
    float value (const juce::String& id) { return state.getRawParameterValue (id)->load(); }

    juce::AudioProcessorValueTreeState state;
    // Bumped only by the gesture callbacks below; tests compare them to zero or take differences
    // against a value read earlier.
    int gestureBegins = 0, gestureEnds = 0;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestureBegins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestureEnds; }
};

class WidgetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The held-knob registry, its change hook and the pressed set are shared across tests, so
        // any leftovers would change later results.
        heldKnobRegistry().clear();
        heldKnobsChangedHook = nullptr;
        pressedParameters().clear();
        selectCableColourSet (5);
        selectPanelFinish (4);
    }
    // The hook often captures a test's local variables by reference, so it is cleared before those
    // locals are gone.
    void TearDown() override
    {
        heldKnobRegistry().clear();
        heldKnobsChangedHook = nullptr;
    }

    WidgetRig rig;
};

// Button flags handed to makeMouseEvent to say which button a synthetic event carries.
constexpr int left = juce::ModifierKeys::leftButtonModifier;
constexpr int right = juce::ModifierKeys::rightButtonModifier;

/** A cable host that writes down what the jacks asked of it. */
struct RecordingHost : CableHost
{
    // Each jack request appends one entry in call order, so a test can check the whole sequence in
    // one comparison.
    juce::StringArray calls;
    bool hints = true;
    bool patchHintsEnabled() override { return hints; }
    void startCableDrag (Jack& jack) override { calls.add ("start " + jack.label); }
    void moveCableDrag (juce::Point<int>) override { calls.add ("move"); }
    void endCableDrag (juce::Point<int>) override { calls.add ("end"); }
    void removeJackCable (Jack& jack) override { calls.add ("remove " + jack.label); }
};
} // namespace

// Examples show the scheme: thousands become "k", a leading zero is dropped (0.5 gives ".5"), and
// values small enough to round away give "0", as 0.0001 does; 0.0125 keeps three decimals and
// gives ".013".
TEST (FormatScaleValue, ShortTextsForScaleLabels)
{
    struct Case { double value; const char* text; };
    const Case cases[] = {
        { 20000.0, "20k" }, { 1500.0, "1.5k" }, { 1000.0, "1k" }, { -2000.0, "-2k" },
        { 120.0, "120" }, { 12.5, "12" }, { 13.5, "14" }, { 10.0, "10" },
        { 2.5, "2.5" }, { 1.0, "1" }, { 0.96, "1" }, { -3.0, "-3" },
        { 0.5, ".5" }, { -0.5, "-.5" }, { 0.1, ".1" },
        { 0.05, ".05" }, { 0.001, ".001" }, { 0.0125, ".013" }, { -0.05, "-.05" },
        { 0.0001, "0" }, { -0.0004, "0" }, { 0.0, "0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatScaleValue (c.value), juce::String (c.text)) << c.value;
}

TEST (FormatKnobValue, ThreeDigitsInTheScaleLabelsStyle)
{
    struct Case { double value; const char* text; };
    const Case cases[] = {
        { 2.3999999, "2.4" }, { 0.1284567, ".128" }, { 0.0, "0" }, { -0.0000001, "0" }, { 5.0, "5" },
        { 440.0, "440" }, { 123.456, "123" }, { 12.345, "12.3" }, { 1.005, "1" }, { -2.75, "-2.75" },
        { 0.05, ".05" }, { 0.0004, "0" }, { 999.7, "1k" }, { 1234.5, "1.23k" }, { 20000.0, "20k" },
        { std::numeric_limits<double>::quiet_NaN(), "0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatKnobValue (c.value), juce::String (c.text)) << c.value;
}

// The pop-up shows what the knob shows: a few digits, not the float the parameter holds.
TEST_F (WidgetsTest, KnobPopUpReadsLikeTheScale)
{
    LabeledKnob knob (rig.state, "k.level", "LEVEL", 0);
    MiniKnob mini (rig.state, "k.mix", 0);
    TalvorLookAndFeel lookAndFeel;
    juce::Component sheet;
    sheet.setLookAndFeel (&lookAndFeel);
    sheet.setSize (200, 100);
    sheet.addAndMakeVisible (knob);
    sheet.addAndMakeVisible (mini);
    knob.setBounds (10, 10, 68, 80);
    mini.setBounds (120, 30, 34, 34);

    // The case keeps a reference, so each check drives the real slider of the knob it names.
    struct Case { juce::Slider& slider; double value; const char* popUp; };
    for (const auto& c : { Case { knob.slider, 2.3999999, "2.4" }, Case { knob.slider, 5.0, "5" },
                           Case { mini.slider, 0.1284567, ".128" }, Case { mini.slider, 0.0, "0" } })
    {
        // Synchronous notification pushes the value through to the parameter before the text is
        // read.
        c.slider.setValue (c.value, juce::sendNotificationSync);
        EXPECT_EQ (c.slider.getTextFromValue (c.slider.getValue()), c.popUp) << c.value;
    }

    // Hosts still read the parameter's own text.
    knob.slider.setValue (2.3999999, juce::sendNotificationSync);
    // The rounded text applies to the widget only: the parameter still reports the full float, so
    // its text starts with "2.3999" rather than reading "2.4".
    auto* parameter = rig.state.getParameter ("k.level");
    EXPECT_NE (parameter->getCurrentValueAsText(), "2.4");
    EXPECT_TRUE (parameter->getCurrentValueAsText().startsWith ("2.3999")) << parameter->getCurrentValueAsText();

    // The pop-up itself, as a press shows it.
    juce::DocumentWindow window ("knobs", juce::Colours::black, 0);
    // The sheet has to be on the desktop for the press to show a value bubble; the message pump
    // lets the window appear first.
    window.setContentNonOwned (&sheet, true);
    window.setVisible (true);
    marrowind::test::pumpMessages (30);
    knob.slider.mouseDown (makeMouseEvent (knob.slider, knob.slider.getLocalBounds().getCentre(), left));
    juce::BubbleComponent* popUp = nullptr;
    // Scans every desktop component and keeps the last BubbleComponent it finds, which is taken as
    // the knob's pop-up.
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* bubble = dynamic_cast<juce::BubbleComponent*> (juce::Desktop::getInstance().getComponent (i)))
            popUp = bubble;
    ASSERT_NE (popUp, nullptr);
    marrowind::test::saveSnapshot (*popUp, "knob-value-pop-up");
    knob.slider.mouseUp (makeMouseEvent (knob.slider, knob.slider.getLocalBounds().getCentre(), left));
    // Detaches the non-owned sheet before the window is destroyed, which happens before the
    // sheet's own destruction.
    window.clearContentComponent();

    // A unit the panel shows goes with the number.
    knob.slider.setTextValueSuffix ("%");
    // The suffix is appended straight to the formatted number, with no space.
    EXPECT_EQ (knob.slider.getTextFromValue (7.0), "7%");

    // Children and the look-and-feel are detached while the knobs and lookAndFeel still exist.
    sheet.removeAllChildren();
    sheet.setLookAndFeel (nullptr);
}

TEST_F (WidgetsTest, KnobLayoutAndScaleLabelCount)
{
    LabeledKnob knob (rig.state, "k.cutoff", "CUTOFF", 0);
    knob.setSize (67, 80);
    // At 67 x 80 the name takes the bottom 13 pixels (80 - 67), and the slider is a 49-pixel
    // square: 67 minus 9 on each side.
    EXPECT_EQ (knob.label.getBounds(), juce::Rectangle<int> (0, 67, 67, 13));
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (9, 9, 49, 49)) << "nine pixels free each side";
    // The count depends on width alone: 67 pixels gives three scale labels and 68 gives five.
    EXPECT_EQ (LabeledKnob::scaleLabelCount (knob.getWidth()), 3);
    EXPECT_EQ (LabeledKnob::scaleLabelCount (68), 5);
    EXPECT_EQ (knob.label.getText(), "CUTOFF");
    bool clicks = true, childClicks = true;
    // The label passes clicks through, which is why the right click on the name strip later in
    // this file reaches the knob itself.
    knob.label.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_EQ ((int) knob.slider.getProperties()["caprole"], 0);
    EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);

    TalvorLookAndFeel lookAndFeel;
    knob.setLookAndFeel (&lookAndFeel);
    // Saves both widths so the three-label and five-label scales can be compared by eye.
    marrowind::test::saveSnapshot (knob, "knob-67px-blueprint");
    knob.setSize (68, 80);
    marrowind::test::saveSnapshot (knob, "knob-68px-blueprint");
    knob.setLookAndFeel (nullptr);
}

TEST_F (WidgetsTest, RightClickHoldsWithoutGestureOrValueChange)
{
    LabeledKnob knob (rig.state, "k.mix", "MIX", 1);
    knob.setSize (68, 80);
    int hookCalls = 0;
    // Counts every change to the held set; each toggle below must call it exactly once.
    heldKnobsChangedHook = [&hookCalls] { ++hookCalls; };
    const float before = rig.value ("k.mix");

    // Press, drag and release with the right button; the release reuses the press event, and the
    // drag must not move the value.
    auto rightPress = makeMouseEvent (knob.slider, { 20, 20 }, right);
    knob.slider.mouseDown (rightPress);
    knob.slider.mouseDrag (makeMouseEvent (knob.slider, { 40, 0 }, right, true));
    knob.slider.mouseUp (rightPress);

    // Not free means held: the right click put k.mix into the held registry without starting a
    // gesture or marking a press.
    EXPECT_FALSE (isKnobFree ("k.mix"));
    EXPECT_EQ (hookCalls, 1);
    EXPECT_EQ (rig.gestureBegins, 0);
    EXPECT_FLOAT_EQ (rig.value ("k.mix"), before);
    EXPECT_TRUE (pressedParameters().empty());

    // A right click on the name strip toggles as well: the second click releases.
    knob.mouseDown (makeMouseEvent (knob, { 30, 75 }, right));
    EXPECT_TRUE (isKnobFree ("k.mix"));
    EXPECT_EQ (hookCalls, 2);
    EXPECT_EQ (rig.gestureBegins, 0);
}

TEST_F (WidgetsTest, LeftPressMarksTheParameterAndTellsThePressCallback)
{
    // Held by a unique_ptr so the knob can be destroyed in the middle of a press further down.
    auto knob = std::make_unique<MiniKnob> (rig.state, "k.mix", 2);
    knob->setSize (30, 30);
    std::vector<bool> presses;
    knob->slider.onPress = [&presses] (bool down) { presses.push_back (down); };

    const auto press = makeMouseEvent (knob->slider, { 15, 15 }, left);
    knob->slider.mouseDown (press);
    // The set stores the bound parameter itself, once per press, and begins one host gesture.
    EXPECT_EQ (pressedParameters().count (knob->parameter), 1u);
    EXPECT_EQ (rig.gestureBegins, 1);
    knob->slider.mouseUp (press);
    EXPECT_TRUE (pressedParameters().empty());
    EXPECT_EQ (rig.gestureEnds, 1);
    EXPECT_EQ (presses, (std::vector<bool> { true, false }));

    // Destroyed while held: the mark is lifted and the press ends.
    knob->slider.mouseDown (press);
    // Destruction acts as a release: the mark is removed and onPress receives false without any
    // mouseUp.
    knob.reset();
    EXPECT_TRUE (pressedParameters().empty());
    EXPECT_EQ (presses, (std::vector<bool> { true, false, true, false }));
}

TEST_F (WidgetsTest, DoubleClickReturnsTheKnobToItsDefault)
{
    LabeledKnob knob (rig.state, "k.cutoff", "CUTOFF", 0);
    knob.setSize (68, 80);
    knob.slider.setValue (5000.0, juce::sendNotificationSync);
    EXPECT_NEAR (rig.value ("k.cutoff"), 5000.0f, 1.0f);

    // A left double click resets the parameter to its default of 1000 given in layout(); the right
    // button below leaves it unchanged.
    knob.slider.mouseDoubleClick (makeMouseEvent (knob.slider, { 20, 20 }, left));
    EXPECT_NEAR (rig.value ("k.cutoff"), 1000.0f, 0.01f);

    // Not with the right button.
    knob.slider.setValue (5000.0, juce::sendNotificationSync);
    knob.slider.mouseDoubleClick (makeMouseEvent (knob.slider, { 20, 20 }, right));
    EXPECT_NEAR (rig.value ("k.cutoff"), 5000.0f, 1.0f);
}

TEST_F (WidgetsTest, UnknownIdGivesAnUnboundKnob)
{
    // No parameter has this ID, so both pointers stay null and presses below neither mark anything
    // nor begin a gesture.
    LabeledKnob knob (rig.state, "k.nothing", "NONE", 0);
    knob.setSize (68, 80);
    EXPECT_EQ (knob.parameter, nullptr);
    EXPECT_EQ (knob.slider.parameter, nullptr);

    knob.slider.mouseDown (makeMouseEvent (knob.slider, { 20, 20 }, left));
    EXPECT_TRUE (pressedParameters().empty());
    knob.slider.mouseUp (makeMouseEvent (knob.slider, { 20, 20 }, left));
    EXPECT_EQ (rig.gestureBegins, 0);

    // It paints no scale: only the slider and its label show.
    selectPanelFinish (1);
    // With the children hidden, any pixel left would come from the knob's own painting; every
    // alpha must be zero.
    knob.slider.setVisible (false);
    knob.label.setVisible (false);
    const auto image = marrowind::test::renderComponent (knob);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
}

TEST_F (WidgetsTest, HeldMarkerShowsOnlyWhileAnimating)
{
    MiniKnob knob (rig.state, "k.mix", 0);
    knob.setSize (40, 40);
    // Marks the knob as held directly through the registry, without any mouse input.
    heldKnobRegistry().insert ("k.mix");

    auto ringPixel = [&knob]
    {
        const auto image = marrowind::test::renderComponent (knob);
        return image.getPixelAt (20, 1); // on the ring, above the knob's scale
    };
    // The animOn property on the state tree switches the held marker; the ring pixel must change
    // and lean red when it is on.
    rig.state.state.setProperty ("animOn", false, nullptr);
    const auto off = ringPixel();
    rig.state.state.setProperty ("animOn", true, nullptr);
    const auto on = ringPixel();
    EXPECT_NE (on, off);
    EXPECT_GT (on.getRed(), on.getBlue());
}

TEST_F (WidgetsTest, StepperStaysInsideItsRangeOneGesturePerClick)
{
    SemitoneStepper stepper (rig.state, "k.semi");
    stepper.setSize (100, 24);
    // A value of 0 reads as "0 ST", with no sign.
    EXPECT_EQ (stepper.valueText(), "0 ST");
    // At width 100 each button is 22 wide, one at each end: plus starts at 100 - 22 = 78.
    EXPECT_EQ (stepper.minusButton.getBounds(), juce::Rectangle<int> (0, 0, 22, 24));
    EXPECT_EQ (stepper.plusButton.getBounds(), juce::Rectangle<int> (78, 0, 22, 24));

    // Normalised 1.0 is the top of the range, +24.
    rig.state.getParameter ("k.semi")->setValueNotifyingHost (1.0f); // +24
    EXPECT_EQ (stepper.valueText(), "+24 ST");
    const int before = rig.gestureBegins;
    // triggerClick is delivered through the message loop, hence the pump. Plus at +24 changes
    // nothing and must not begin a gesture.
    stepper.plusButton.triggerClick();
    marrowind::test::pumpMessages (20);
    EXPECT_FLOAT_EQ (rig.value ("k.semi"), 24.0f);
    EXPECT_EQ (stepper.valueText(), "+24 ST");

    // Minus steps 24 down to 23, one step per click, and makes exactly one gesture with a matching
    // end.
    stepper.minusButton.triggerClick();
    marrowind::test::pumpMessages (20);
    EXPECT_FLOAT_EQ (rig.value ("k.semi"), 23.0f);
    EXPECT_EQ (stepper.valueText(), "+23 ST");
    EXPECT_EQ (rig.gestureBegins - before, 1) << "the click that changed nothing made no gesture";
    EXPECT_EQ (rig.gestureEnds, rig.gestureBegins);

    // Normalised 0 is -24; minus at the bottom keeps the value at -24.
    rig.state.getParameter ("k.semi")->setValueNotifyingHost (0.0f);
    EXPECT_EQ (stepper.valueText(), "-24 ST");
    stepper.minusButton.triggerClick();
    marrowind::test::pumpMessages (20);
    EXPECT_FLOAT_EQ (rig.value ("k.semi"), -24.0f);

    // Narrow steppers give the buttons what there is.
    stepper.setSize (30, 20);
    EXPECT_EQ (stepper.minusButton.getWidth(), 22);
    EXPECT_EQ (stepper.plusButton.getWidth(), 8);
}

TEST_F (WidgetsTest, ModeBoxItemsFollowTheChoice)
{
    // Item IDs are choice index plus one, so ID 1 is LP at index 0 and item 2 has ID 3.
    ModeBox box (rig.state, "k.mode", { "LP", "BP", "HP" });
    box.setSize (80, 20);
    EXPECT_EQ (box.comboBox.getBounds(), box.getLocalBounds());
    EXPECT_EQ (box.comboBox.getNumItems(), 3);
    EXPECT_EQ (box.comboBox.getItemId (2), 3);
    EXPECT_EQ (box.comboBox.getSelectedId(), 1);

    // Selecting ID 3 sets choice index 2; the parameter change below, normalised 0.5 and so index
    // 1, reaches the box only after the message pump, showing as ID 2.
    box.comboBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rig.value ("k.mode"), 2.0f);
    rig.state.getParameter ("k.mode")->setValueNotifyingHost (0.5f); // choice 1
    marrowind::test::pumpMessages (20);
    EXPECT_EQ (box.comboBox.getSelectedId(), 2);
}

TEST_F (WidgetsTest, LedLensAndGlow)
{
    // Neither the LED nor its children take clicks.
    Led led;
    led.setSize (20, 20);
    bool clicks = true, childClicks = true;
    led.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks);

    // Lens: 10 x 10 from (5, 5); glow around it only above 0.04.
    auto render = [&led] (float brightness)
    {
        // Each render sets the brightness first, so calls may come in any order.
        led.brightness = brightness;
        return marrowind::test::renderComponent (led);
    };
    // Exact lens-centre colours when dark and at full brightness; (10, 3) lies two pixels above
    // the lens and shows glow only once brightness passes 0.04.
    EXPECT_EQ (render (0.0f).getPixelAt (10, 10).getARGB(), 0xFF33100Cu);
    EXPECT_EQ (render (1.0f).getPixelAt (10, 10).getARGB(), 0xFFD8402Eu);
    EXPECT_EQ (render (0.04f).getPixelAt (10, 3).getAlpha(), 0);
    EXPECT_GT (render (0.05f).getPixelAt (10, 3).getAlpha(), 0);

    // Kept panel images rely on a light covering the same pixels opaquely at any
    // brightness: its glow is never opaque.
    auto opaquePixels = [&render] (float brightness)
    {
        // Builds a mask of fully opaque pixels; every brightness must give the same mask as the
        // dark LED.
        const auto image = render (brightness);
        std::vector<bool> opaque;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                opaque.push_back (image.getPixelAt (x, y).getAlpha() == 255);
        return opaque;
    };
    const auto opaqueWhenDark = opaquePixels (0.0f);
    for (const float brightness : { 0.05f, 0.5f, 1.0f })
        EXPECT_EQ (opaquePixels (brightness), opaqueWhenDark) << brightness;

    // At full brightness the lens centre is exactly the chosen colour.
    led.colour = juce::Colour (0xFF30C060);
    EXPECT_EQ (render (1.0f).getPixelAt (10, 10).getARGB(), 0xFF30C060u);
}

TEST_F (WidgetsTest, HoldButtonReportsDownAndUp)
{
    // onHeld receives true when the state becomes down and false on each later non-down state,
    // which gives two falses here for over then normal.
    HoldButton button ("PULSE");
    button.setSize (50, 20);
    std::vector<bool> held;
    button.onHeld = [&held] (bool down) { held.push_back (down); };
    button.setState (juce::Button::buttonDown);
    button.setState (juce::Button::buttonOver);
    button.setState (juce::Button::buttonNormal);
    EXPECT_EQ (held, (std::vector<bool> { true, false, false }));
}

TEST_F (WidgetsTest, JackReportsPressesToItsCableHost)
{
    RecordingHost host;
    // The fourth argument picks output and the fifth the kind, as centre() below shows; the jack
    // sizes itself at 34 x 40.
    Jack jack (&host, 7, 2, 1, 2, "GATE");
    EXPECT_EQ (jack.getWidth(), 34);
    EXPECT_EQ (jack.getHeight(), 40);
    EXPECT_EQ (jack.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // Left press, drag and release map to start, move and end in that order; a right press asks
    // for the cable's removal, and the right release adds no call.
    jack.mouseDown (makeMouseEvent (jack, { 17, 13 }, left));
    jack.mouseDrag (makeMouseEvent (jack, { 30, 20 }, left, true));
    jack.mouseUp (makeMouseEvent (jack, { 30, 20 }, left, true));
    jack.mouseDown (makeMouseEvent (jack, { 17, 13 }, right));
    jack.mouseUp (makeMouseEvent (jack, { 17, 13 }, right));
    EXPECT_EQ (host.calls, (juce::StringArray { "start GATE", "move", "end", "remove GATE" }));
}

TEST_F (WidgetsTest, JackSocketsByKindAndDirection)
{
    RecordingHost host;
    host.hints = false;
    // Builds and renders a fresh jack for each direction and kind; (17, 13) is its socket centre,
    // half of the 34-pixel width across.
    auto centre = [&host] (int output, int kind)
    {
        Jack jack (&host, 0, 0, output, kind, "X");
        return marrowind::test::renderComponent (jack);
    };

    // Audio: a black centre in a dark hole; an output rings the hole.
    const auto audioIn = centre (0, 1), audioOut = centre (1, 1);
    EXPECT_EQ (audioIn.getPixelAt (17, 13).getARGB(), 0xFF000000u);
    EXPECT_EQ (audioOut.getPixelAt (17, 13).getARGB(), 0xFF000000u);
    EXPECT_EQ (audioIn.getPixelAt (17, 6).getARGB(), 0xFF0B0B0Du);
    EXPECT_NE (audioOut.getPixelAt (17, 6).getARGB(), 0xFF0B0B0Du);

    // Gate in and out share the colour, with different fills.
    const auto gateIn = centre (0, 2), gateOut = centre (1, 2);
    EXPECT_EQ (gateIn.getPixelAt (17, 13).getARGB(), 0xFF000000u);
    EXPECT_EQ (gateIn.getPixelAt (17, 7).getARGB(), 0xFF2A2A2Eu);
    // The ring pixel at (17, 3) takes the kind's theme colour: kind 2 gives the gate colour and
    // kind 0 the CV colour.
    EXPECT_EQ (gateIn.getPixelAt (17, 3), theme().gateColour);
    EXPECT_NE (gateOut.getPixelAt (17, 7).getARGB(), 0xFF2A2A2Eu);
    EXPECT_EQ (centre (0, 0).getPixelAt (17, 3), theme().cvColour);

    // With patch hints on, the direction tag covers the socket.
    host.hints = true;
    EXPECT_NE (centre (1, 1).getPixelAt (17, 13), audioOut.getPixelAt (17, 13));
    EXPECT_NE (centre (0, 1).getPixelAt (17, 13), audioIn.getPixelAt (17, 13));
}

namespace
{
/** A strip of every widget on a panel-coloured face, for looking at. */
class WidgetSheet : public juce::Component
{
public:
    // Two labelled knobs, three mini knobs on the same parameter with different last arguments,
    // and the stepper and mode box; jacks and LEDs are added in the body.
    explicit WidgetSheet (juce::AudioProcessorValueTreeState& state)
        : big (state, "k.cutoff", "CUTOFF", 0), small (state, "k.mix", "MIX", 1), warm (state, "k.mix", 4),
          light (state, "k.mix", 2), dark (state, "k.mix", 3), stepper (state, "k.semi"),
          mode (state, "k.mode", { "LP", "BP", "HP" })
    {
        setLookAndFeel (&lookAndFeel);
        for (auto* c : std::initializer_list<juce::Component*> { &big, &small, &warm, &light, &dark, &stepper, &mode })
            addAndMakeVisible (c);
        // Jacks alternate in and out (i % 2) over kinds 0, 0, 1, 1, 2, 2, so each kind appears
        // once in each direction.
        const int kinds[] = { 0, 0, 1, 1, 2, 2 };
        for (int i = 0; i < 6; ++i)
        {
            jacks.push_back (std::make_unique<Jack> (&host, 0, i, i % 2, kinds[i], i % 2 ? "OUT" : "IN"));
            addAndMakeVisible (*jacks.back());
        }
        for (int i = 0; i < 4; ++i)
        {
            leds.push_back (std::make_unique<Led>());
            // Brightness 0, 1/3, 2/3 and 1 across the four LEDs.
            leds.back()->brightness = (float) i / 3.0f;
            addAndMakeVisible (*leds.back());
        }
        setSize (300, 200);
    }
    // Clears the look-and-feel before the members, lookAndFeel among them, are destroyed.
    ~WidgetSheet() override { setLookAndFeel (nullptr); }

    void resized() override
    {
        big.setBounds (10, 10, 80, 90);
        small.setBounds (95, 20, 60, 70);
        warm.setBounds (165, 15, 36, 36);
        light.setBounds (205, 15, 36, 36);
        dark.setBounds (245, 15, 36, 36);
        stepper.setBounds (165, 60, 110, 22);
        mode.setBounds (165, 88, 110, 22);
        for (size_t i = 0; i < jacks.size(); ++i)
            jacks[i]->setTopLeftPosition (10 + (int) i * 40, 120);
        for (size_t i = 0; i < leds.size(); ++i)
            leds[i]->setBounds (250 + (int) (i % 2) * 22, 120 + (int) (i / 2) * 22, 20, 20);
    }

    void paint (juce::Graphics& g) override
    {
        const auto& t = theme();
        // A vertical gradient between the current finish's top and bottom panel colours.
        g.setGradientFill (juce::ColourGradient (t.panelTop, 0, 0, t.panelBottom, 0, (float) getHeight(), false));
        g.fillAll();
    }

private:
    TalvorLookAndFeel lookAndFeel;
    RecordingHost host;
    LabeledKnob big, small;
    MiniKnob warm, light, dark;
    SemitoneStepper stepper;
    ModeBox mode;
    std::vector<std::unique_ptr<Jack>> jacks;
    std::vector<std::unique_ptr<Led>> leds;
};
} // namespace

TEST_F (WidgetsTest, WidgetSheetSnapshotsInTwoFinishes)
{
    // Sets the shared mix parameter halfway, so all three mini knobs and the small knob show the
    // same value.
    rig.state.getParameter ("k.mix")->setValueNotifyingHost (0.5f);
    for (auto finish : { 4, 0, 1 })
    {
        // The finish is selected before each fresh sheet is built and captured at three times
        // scale, then saved under the finish's name from panelFinishes.
        selectPanelFinish (finish);
        WidgetSheet sheet (rig.state);
        const auto image = sheet.createComponentSnapshot (sheet.getLocalBounds(), true, 3.0f);
        const auto file = marrowind::test::saveSnapshot (image, juce::String ("widgets-") + panelFinishes[(size_t) finish].name);
        EXPECT_TRUE (file.existsAsFile());
    }
}
