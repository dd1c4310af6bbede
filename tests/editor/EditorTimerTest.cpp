/*
 * Drives TalvorEditor's timer by calling timerCallback directly, one call per tick. It checks what
 * each tick carries from the processor and state to the screen: undo controls and tooltips, patch
 * title, quick-save label, module lights, sequencer steps, cable flow and the aurora colours.
 * LightPanel and showPanel register a test panel in editor.moduleEntries under a module key and
 * processor index, the way the rack does, so that a tick feeds that module's meters to the panel's
 * lights. History is changed through performEdit, beginEdit/endEdit and stepPatchHistory.
 */
#include "EditorTestRig.h"
#include "SignalViewRig.h"

#include "editor/cables/SignalLooks.h"
#include "editor/EditorTimer.h"
#include "editor/look/Theme.h"
#include "editor/render/AnimatedColours.h"
#include "editor/render/PanelImageCache.h"
#include "editor/widgets/Led.h"
#include "editor/widgets/PanelDisplays.h"
#include "library/FactoryPreset.h"
#include "modules/AllModules.h"

#include <functional>

using namespace marrowind::test;

namespace
{
// Adds nothing to EditorRig; it only names the tests.
class EditorTimer : public EditorRig
{
};

/** A module panel standing in for the real ones: `lightCount` lights fed by the timer
    and, for a sequencer, 16 step lights per lane. */
class LightPanel : public talvor::PanelBase
{
public:
    // Plain lights sit in one row: each is 18 pixels square at y 60, and light i starts at x 10 +
    // 24i. Step lights get no bounds because only their brightness is read.
    explicit LightPanel (int lightCount, bool withSteps = false) : PanelBase ("TEST", "", "A")
    {
        for (int i = 0; i < lightCount; ++i)
        {
            // leds owns every Led. The panel receives each one by reference through addLight or
            // addStepLight, so a Led lives as long as the panel does.
            auto& led = *leds.emplace_back (std::make_unique<talvor::Led>());
            led.setBounds (10 + 24 * i, 60, 18, 18);
            addAndMakeVisible (led);
            addLight (led);
        }

        // The withSteps check is in the loop condition, so without it no step light is made.
        for (int lane = 0; withSteps && lane < 2; ++lane)
            for (int step = 0; step < 16; ++step)
            {
                auto& led = *leds.emplace_back (std::make_unique<talvor::Led>());
                addAndMakeVisible (led);
                addStepLight (lane, led);
            }

        // Made visible because a tick leaves hidden panels untouched, as
        // LightsClampAndMoveOnlyPastTheirThreshold shows.
        setSize (300, 432);
        setVisible (true);
    }

    // Levels in the order getLights returns them, which the tests compare with the order the
    // lights were added.
    std::vector<float> lightLevels() const
    {
        std::vector<float> levels;
        for (auto* led : getLights())
            levels.push_back (led->brightness);
        return levels;
    }

    std::vector<std::unique_ptr<talvor::Led>> leds;
};

/** Adds a module entry for the module key with the given panel, as the rack would after
    racking the module. */
LightPanel& showPanel (TalvorEditor& editor, const juce::String& key, int moduleIndex, std::unique_ptr<LightPanel> panel)
{
    // The reference is taken before the move, since the unique_ptr is empty afterwards and the
    // entry owns the panel from then on.
    auto& shown = *panel;
    // emplace_back on moduleEntries may move its earlier entries; the returned reference is to the
    // panel, not to the entry.
    auto& entry = editor.moduleEntries.emplace_back();
    entry.key = key;
    entry.moduleIndex = moduleIndex;
    entry.panel = std::move (panel);
    return shown;
}

// Each helper returns the tooltip of one history button, which the tests compare with text built
// by dashed().
const juce::String undoTooltipOf (TalvorEditor& editor) { return editor.historyBackButton.getTooltip(); }
const juce::String redoTooltipOf (TalvorEditor& editor) { return editor.historyForwardButton.getTooltip(); }

// Joins the two parts around the character given here as UTF-8 bytes, which appears in both
// history tooltips.
juce::String dashed (const char* before, const char* after)
{
    return juce::String (before) + juce::String::fromUTF8 ("\xe2\x80\x94") + after;
}
} // namespace

//==============================================================================
TEST_F (EditorTimer, TicksThirtyTimesASecond)
{
    auto& editor = openEditor();
    EXPECT_TRUE (editor.isTimerRunning());
    // An interval of 33 ms gives about 1000 / 33, or roughly 30, ticks a second.
    EXPECT_EQ (editor.getTimerInterval(), 33);
}

TEST_F (EditorTimer, UndoControlsFollowTheHistory)
{
    auto& editor = openEditor();
    // One tick before any edit, so that the buttons and tooltips show the empty history.
    editor.timerCallback();
    const auto firstName = state()["patchName"].toString();

    EXPECT_FALSE (editor.historyBackButton.isEnabled());
    EXPECT_FALSE (editor.historyForwardButton.isEnabled());
    EXPECT_EQ (undoTooltipOf (editor),
               dashed ("Undo edit ", " Cmd/Ctrl+Z (No edits yet). Keeps up to 100 patches this session."));
    EXPECT_EQ (redoTooltipOf (editor),
               dashed ("Redo edit ", " Cmd/Ctrl+Shift+Z (No edits yet). A new edit replaces the redo history."));

    // After one edit the position reads "2 / 2": the history holds the starting state and the
    // edit, and the position is the second.
    processor->performEdit ([this] { state().setProperty ("patchName", "Edited", nullptr); });
    editor.timerCallback();
    EXPECT_TRUE (editor.historyBackButton.isEnabled());
    EXPECT_FALSE (editor.historyForwardButton.isEnabled());
    EXPECT_EQ (undoTooltipOf (editor), dashed ("Undo edit ", " Cmd/Ctrl+Z (2 / 2). Keeps up to 100 patches this session."));

    // At "1 / 2" nothing lies before the first entry, so back is off and forward is on.
    editor.stepPatchHistory (-1);
    EXPECT_FALSE (editor.historyBackButton.isEnabled());
    EXPECT_TRUE (editor.historyForwardButton.isEnabled());
    EXPECT_EQ (redoTooltipOf (editor),
               dashed ("Redo edit ", " Cmd/Ctrl+Shift+Z (1 / 2). A new edit replaces the redo history."));
    EXPECT_EQ (state()["patchName"].toString(), firstName);

    editor.stepPatchHistory (+1);
    EXPECT_EQ (state()["patchName"].toString(), "Edited");
    EXPECT_TRUE (editor.historyBackButton.isEnabled());
    EXPECT_FALSE (editor.historyForwardButton.isEnabled());
}

TEST_F (EditorTimer, AnIdleTickWritesTheStateTheNextEditStartsFrom)
{
    // A state loaded from outside (the saved session the program opens with): the first
    // tick writes it for the first edit, which then finds it written and undoes to it.
    TalvorProcessor source;
    source.getParameterState().state.setProperty ("patchName", "Opened", nullptr);
    juce::MemoryBlock loaded;
    source.getStateInformation (loaded);
    processor->setStateInformation (loaded.getData(), (int) loaded.getSize());
    // Loading from outside records nothing: lastRecorded is still empty before the editor's first
    // tick.
    EXPECT_EQ (processor->getUndoHistory().lastRecorded.getSize(), (size_t) 0);

    auto& editor = openEditor();
    // The idle tick stores the current state as lastRecorded, so that it equals what
    // getStateInformation gives now.
    editor.timerCallback();

    juce::MemoryBlock opened;
    processor->getStateInformation (opened);
    EXPECT_TRUE (processor->getUndoHistory().lastRecorded == opened);

    processor->beginEdit();
    // beginEdit takes its snapshot from what the tick stored, so the undo below returns to exactly
    // the opened state.
    EXPECT_TRUE (processor->getUndoHistory().pendingSnapshot == opened);
    state().setProperty ("patchName", "Edited", nullptr);
    processor->endEdit();

    editor.stepPatchHistory (-1);
    juce::MemoryBlock undone;
    processor->getStateInformation (undone);
    EXPECT_TRUE (undone == opened);
}

TEST_F (EditorTimer, UndoWithNothingToUndoStillCancelsACableDrag)
{
    auto& editor = openEditor();
    auto& overlay = editor.cableOverlay;
    // Every drag flag is set so that the undo has to clear each one by itself.
    overlay.dragging = true;
    overlay.holdPending = true;
    overlay.awaitingDestination = true;
    overlay.pressedOnPlug = true;
    overlay.chooseToMove = true;
    const auto before = processor->getUndoHistory().changeCounter;

    editor.stepPatchHistory (-1);

    EXPECT_FALSE (overlay.dragging);
    EXPECT_FALSE (overlay.holdPending);
    EXPECT_FALSE (overlay.awaitingDestination);
    EXPECT_FALSE (overlay.pressedOnPlug);
    EXPECT_FALSE (overlay.chooseToMove);
    // An unchanged counter shows that no history step happened even though the drag was cancelled.
    EXPECT_EQ (processor->getUndoHistory().changeCounter, before);
}

TEST_F (EditorTimer, UndoBringsBackThePatchLook)
{
    auto& editor = openEditor();
    processor->performEdit ([this] { state().setProperty ("theme", 9, nullptr); state().setProperty ("cableway", 2, nullptr); });
    processor->performEdit ([this] { state().setProperty ("theme", 3, nullptr); state().setProperty ("cableway", 6, nullptr); });
    // Finish and cable set are changed outside the history, so only the undo can bring back 9 and
    // 2, the first edit's values.
    talvor::selectPanelFinish (3);
    talvor::selectCableColourSet (6);

    editor.stepPatchHistory (-1);
    EXPECT_EQ (talvor::theme().currentFinish, 9);
    EXPECT_EQ (talvor::theme().currentCableSet, 2);
}

TEST_F (EditorTimer, UndoOfAnEditThatKeptTheFinishLeavesItsColoursAsTheyAre)
{
    // Aurora drifts: an undo that restores the finish on show must not set its colours
    // back to where the drift starts, a jump the panels would show for a frame.
    auto& editor = openEditor();
    processor->performEdit ([this] { state().setProperty ("theme", talvor::auroraFinishIndex, nullptr); });
    talvor::selectPanelFinish (talvor::auroraFinishIndex);
    // 120 animation steps move the aurora colours away from where the drift starts.
    for (int i = 0; i < 120; ++i)
        talvor::stepAuroraAnimation();
    const auto drifted = talvor::auroraColours();
    const auto name = state()["patchName"].toString();

    // This edit renames only, so the state the undo returns to still has the aurora finish.
    processor->performEdit ([this] { state().setProperty ("patchName", "Edited", nullptr); });
    editor.stepPatchHistory (-1);

    EXPECT_EQ (state()["patchName"].toString(), name);
    EXPECT_EQ (talvor::theme().currentFinish, talvor::auroraFinishIndex);
    EXPECT_TRUE (talvor::auroraColours() == drifted);
}

TEST_F (EditorTimer, QuickSaveLabelRevertsOnceTheCounterReachesItsStamp)
{
    auto& editor = openEditor();
    editor.quickSaveButton.setButtonText ("SAVED");

    // A stamp a minute ahead has not been reached, so the label stays.
    editor.quickSaveRevertTime = juce::Time::getMillisecondCounterHiRes() + 60000.0;
    editor.timerCallback();
    EXPECT_EQ (editor.quickSaveButton.getButtonText(), "SAVED");

    // A stamp equal to the counter now is reached: the label reverts and the stamp is cleared to
    // 0.
    editor.quickSaveRevertTime = juce::Time::getMillisecondCounterHiRes();
    editor.timerCallback();
    EXPECT_EQ (editor.quickSaveButton.getButtonText(), "QUICK SAVE");
    EXPECT_EQ (editor.quickSaveRevertTime, 0.0);
}

TEST_F (EditorTimer, PatchTitleJoinsNameAndIdea)
{
    struct Case
    {
        const char* name;
        const char* notice;
        const char* idea;
        const char* title;
    };

    // A non-empty generation notice takes the idea's place after the name. With both empty only
    // the name shows. The separator is three spaces, a hyphen and three spaces.
    const Case cases[] = {
        { "Foo", "", "Bar", "Foo   -   Bar" },
        { "Foo", "Fresh roll", "Bar", "Foo   -   Fresh roll" },
        { "Foo", "", "", "Foo" },
    };

    auto& editor = openEditor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        state().setProperty ("patchName", c.name, nullptr);
        state().setProperty ("generationNotice", c.notice, nullptr);
        state().setProperty ("patchIdea", c.idea, nullptr);
        state().setProperty ("smartIdea", "Try the filter", nullptr);
        editor.timerCallback();
        EXPECT_EQ (editor.patchNameButton.getButtonText(), c.title);
        // The tooltip is the title, then the smart idea, then a fixed line about browsing.
        EXPECT_EQ (editor.patchNameButton.getTooltip(),
                   juce::String (c.title) + "\nTry the filter\nClick to browse factory and saved patches.");
    }
}

TEST_F (EditorTimer, WithoutANameTheTitleIsTheFactoryProgram)
{
    auto& editor = openEditor();
    // With program 2 and an empty name, the title comes from factory preset 2's name and category.
    processor->setCurrentProgram (2);
    state().setProperty ("patchName", "", nullptr);
    // Set to other text, so that a tick that left the label alone would fail the check.
    editor.patchNameButton.setButtonText ("Before");
    editor.timerCallback();

    const auto& preset = factoryPresets()[2];
    EXPECT_EQ (editor.patchNameButton.getButtonText(), preset.name + "   -   " + preset.category);
}

TEST_F (EditorTimer, RandomLabelFollowsTheSoundDirection)
{
    auto& editor = openEditor();
    state().setProperty ("soundDirection", 3, nullptr);
    editor.timerCallback();
    // The label reads the stored direction on each tick. aiRandom adds "AI " in front, as the
    // second case shows.
    EXPECT_EQ (editor.randomButton.getButtonText(), "RANDOM / MELODY + RHYTHM");

    editor.aiRandom = true;
    state().setProperty ("soundDirection", 1, nullptr);
    editor.timerCallback();
    EXPECT_EQ (editor.randomButton.getButtonText(), "AI RANDOM / MELODIC");
}

//==============================================================================
TEST_F (EditorTimer, LightsClampAndMoveOnlyPastTheirThreshold)
{
    auto& editor = openEditor();
    auto& oscillator = *processor->osc.modules[0];
    // The key "osc1" is registered with the first oscillator's index, whose meter field feeds
    // light 0.
    auto& panel = showPanel (editor, "osc1", processor->osc.indices[0], std::make_unique<LightPanel> (1));
    auto& led = *panel.getLights()[0];

    // A meter above 1 is clamped: 1.5 shows as 1.0.
    oscillator.meter = 1.5f;
    editor.timerCallback();
    EXPECT_FLOAT_EQ (led.brightness, 1.0f);

    oscillator.meter = 0.5f;
    editor.timerCallback();
    EXPECT_FLOAT_EQ (led.brightness, 0.5f);

    // Within 0.02 of what it shows: nothing is stored, so nothing is repainted.
    oscillator.meter = 0.52f;
    editor.timerCallback();
    EXPECT_FLOAT_EQ (led.brightness, 0.5f);

    // 0.48 is 0.02 below 0.5, which is also within the band, so nothing is stored.
    oscillator.meter = 0.48f;
    editor.timerCallback();
    EXPECT_FLOAT_EQ (led.brightness, 0.5f);

    // 0.53 is 0.03 from the shown 0.5, past the band, so it is stored as is.
    oscillator.meter = 0.53f;
    editor.timerCallback();
    EXPECT_FLOAT_EQ (led.brightness, 0.53f);

    // A NaN meter shows as 0.
    oscillator.meter = std::numeric_limits<float>::quiet_NaN();
    editor.timerCallback();
    EXPECT_FLOAT_EQ (led.brightness, 0.0f);

    // A hidden panel is left as it was.
    panel.setVisible (false);
    oscillator.meter = 1.0f;
    editor.timerCallback();
    EXPECT_FLOAT_EQ (led.brightness, 0.0f);
}

TEST_F (EditorTimer, AFullMeterLightsItsLedInTheLightColour)
{
    auto& editor = openEditor();
    auto& panel = showPanel (editor, "osc1", processor->osc.indices[0], std::make_unique<LightPanel> (1));
    processor->osc.modules[0]->meter = 1.0f;
    editor.timerCallback();

    const auto image = renderComponent (panel);
    const auto centre = panel.getLights()[0]->getBounds().getCentre();
    // Compares the exact pixel at the LED's centre with the colour value the test expects for a
    // full meter.
    EXPECT_EQ (image.getPixelAt (centre.x, centre.y).getARGB(), 0xFFD8402Eu);
}

TEST_F (EditorTimer, RackPanelsAreKeptAsImagesThatFollowTheirLightsAndTheAuroraFinish)
{
    auto& editor = openEditor();
    // Zoomed so that the panels are drawn scaled, as the cached panel below is.
    editor.setZoom (0.576);

    // Every racked panel and every empty space under the overlay keeps an image.
    for (auto& entry : editor.moduleEntries)
        if (entry.panel != nullptr)
            EXPECT_NE (dynamic_cast<talvor::PanelImageCache*> (entry.panel->getCachedComponentImage()), nullptr);
    for (auto& blank : editor.blankPanels)
        EXPECT_NE (dynamic_cast<talvor::PanelImageCache*> (blank->getCachedComponentImage()), nullptr);

    // A cached panel inside a zoomed parent: the light it shows follows its repaints.
    juce::Component parent;
    parent.setSize (400, 400);
    LightPanel panel (1);
    panel.setTopLeftPosition (13, 7);
    parent.addAndMakeVisible (panel);
    // After this call the panel's cached image is a PanelImageCache, which the zoomed paint below
    // goes through.
    talvor::cachePanelImage (panel);

    // Paints the parent scaled by 0.576 into 231 pixels square, since 400 × 0.576 = 230.4 rounds
    // up to 231. It then samples the light's centre: the centre in panel space plus the panel's
    // offset (13, 7), times 0.576, rounded to the nearest pixel.
    auto lightAt = [&]
    {
        juce::Image image (juce::Image::ARGB, 231, 231, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (0.576f));
        parent.paintEntireComponent (g, true);
        const auto centre = (panel.getLights()[0]->getBounds().getCentre() + panel.getPosition()).toFloat() * 0.576f;
        return image.getPixelAt (juce::roundToInt (centre.x), juce::roundToInt (centre.y));
    };

    const auto dark = lightAt();
    // setLedLevel has to reach the cached image; if the cache kept its old image, lit would equal
    // dark.
    talvor::setLedLevel (*panel.getLights()[0], 1.0f);
    const auto lit = lightAt();
    EXPECT_NE (dark, lit);
    EXPECT_GT (lit.getRed(), 0xc0);

    // A colour change that reaches the panels without their own repaint: the animated
    // finish drops the kept images on every tick.
    for (auto& blank : editor.blankPanels)
        if (blank->isVisible())
            (void) blank->createComponentSnapshot (blank->getLocalBounds());
    // After finish 5 is selected, one tick is expected to leave no blank panel's cache holding an
    // image.
    talvor::selectPanelFinish (5);
    editor.timerCallback();
    for (auto& blank : editor.blankPanels)
        if (auto* cache = dynamic_cast<talvor::PanelImageCache*> (blank->getCachedComponentImage()))
            EXPECT_FALSE (cache->holdsImage());
}

TEST_F (EditorTimer, EachModuleTypeFeedsItsLightsInOrder)
{
    // Module key, module, lights, and a writer that publishes (i + 1) / 20 on light i.
    struct Row
    {
        const char* key;
        std::function<int (TalvorProcessor&)> index;
        int lights;
        std::function<void (TalvorProcessor&)> publish;
    };

    // v(i) = (i + 1) / 20: light 0 gets 0.05 and light 15 gets 0.8. All are below 1, so none is
    // clamped, and each differs from its neighbours by 0.05, more than the 0.02 a light needs to
    // move.
    auto v = [] (int i) { return (float) (i + 1) / 20.0f; };

    const Row rows[] = {
        { "osc2", [] (TalvorProcessor& p) { return p.osc.indices[1]; }, 1,
          [v] (TalvorProcessor& p) { p.osc.modules[1]->meter = v (0); } },
        { "envA", [] (TalvorProcessor& p) { return p.env.indices[0]; }, 4,
          [v] (TalvorProcessor& p) { for (int i = 0; i < 4; ++i) p.env.modules[0]->levelMeters[(size_t) i] = v (i); } },
        { "lpgA", [] (TalvorProcessor& p) { return p.lpg.indices[0]; }, 4,
          [v] (TalvorProcessor& p) { for (int i = 0; i < 4; ++i) p.lpg.modules[0]->meters[(size_t) i] = v (i); } },
        { "fltA", [] (TalvorProcessor& p) { return p.flt.indices[0]; }, 3,
          [v] (TalvorProcessor& p) { for (int i = 0; i < 3; ++i) p.flt.modules[0]->meters[(size_t) i] = v (i); } },
        { "dlyA", [] (TalvorProcessor& p) { return p.dly.indices[0]; }, 2,
          [v] (TalvorProcessor& p) { p.dly.modules[0]->meterA = v (0); p.dly.modules[0]->meterB = v (1); } },
        { "revA", [] (TalvorProcessor& p) { return p.rev.indices[0]; }, 1,
          [v] (TalvorProcessor& p) { p.rev.modules[0]->meter = v (0); } },
        { "souA", [] (TalvorProcessor& p) { return p.sou.indices[0]; }, 2,
          [v] (TalvorProcessor& p) { for (int i = 0; i < 2; ++i) p.sou.modules[0]->fluctuationMeters[(size_t) i] = v (i); } },
        { "penA", [] (TalvorProcessor& p) { return p.pen.indices[0]; }, 4,
          [v] (TalvorProcessor& p) { for (int i = 0; i < 4; ++i) p.pen.modules[0]->lights[(size_t) i] = v (i); } },
        { "mmA", [] (TalvorProcessor& p) { return p.mm.indices[0]; }, 4,
          [v] (TalvorProcessor& p) { for (int i = 0; i < 4; ++i) p.mm.modules[0]->peakMeters[(size_t) i] = v (i); } },
        { "mixA", [] (TalvorProcessor& p) { return p.mix.indices[0]; }, 8,
          [v] (TalvorProcessor& p)
          {
              // The mixer has six channel lights first, then the left and right meters as lights 6
              // and 7.
              for (int i = 0; i < 6; ++i)
                  p.mix.modules[0]->channelMeters[(size_t) i] = v (i);
              p.mix.modules[0]->meterL = v (6);
              p.mix.modules[0]->meterR = v (7);
          } },
        { "spcA", [] (TalvorProcessor& p) { return p.spc.indices[0]; }, 16,
          [v] (TalvorProcessor& p) { for (int i = 0; i < 16; ++i) p.spc.modules[0]->bandMeters[(size_t) i] = v (i); } },
        { "twsA", [] (TalvorProcessor& p) { return p.tws.indices[0]; }, 1,
          [v] (TalvorProcessor& p) { p.tws.modules[0]->meter = v (0); } },
        { "shfA", [] (TalvorProcessor& p) { return p.shf.indices[0]; }, 1,
          [v] (TalvorProcessor& p) { p.shf.modules[0]->meter = v (0); } },
        { "kbd", [] (TalvorProcessor& p) { return p.kbd.indices[0]; }, 1,
          [v] (TalvorProcessor& p) { p.kbd.modules[0]->keyLight = v (0); } },
        { "midi", [] (TalvorProcessor& p) { return p.translatorIndex; }, 1,
          [v] (TalvorProcessor& p) { p.getTranslator()->gateLight = v (0); } },
        { "out", [] (TalvorProcessor& p) { return p.bridgeIndex; }, 2,
          [v] (TalvorProcessor& p) { p.getBridge()->meterL = v (0); p.getBridge()->meterR = v (1); } },
    };

    auto& editor = openEditor();

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.key);
        // Each row adds one more panel to the same editor; panels from earlier rows stay
        // registered.
        auto& panel = showPanel (editor, row.key, row.index (*processor), std::make_unique<LightPanel> (row.lights));
        row.publish (*processor);
        editor.timerCallback();

        const auto levels = panel.lightLevels();
        // Fatal, so that the loop never reads beyond the levels the panel has.
        ASSERT_EQ ((int) levels.size(), row.lights);
        for (int i = 0; i < row.lights; ++i)
            EXPECT_FLOAT_EQ (levels[(size_t) i], v (i)) << "light " << i;
    }
}

TEST_F (EditorTimer, SequencersLightTheirCurrentStepAndStage)
{
    auto& editor = openEditor();
    // The sequencer panel has no plain lights, only two lanes of 16 step lights. The rot panel has
    // 12 plain lights, one per stage.
    auto& steps = showPanel (editor, "seq", processor->seq.indices[0], std::make_unique<LightPanel> (0, true));
    auto& stages = showPanel (editor, "rotA", processor->rot.indices[0], std::make_unique<LightPanel> (12));

    processor->seq.modules[0]->currentStepA = 3;
    processor->seq.modules[0]->currentStepB = 15;
    processor->rot.modules[0]->currentStage = 7;
    editor.timerCallback();

    // Only the current step of each lane is at 1: lane A at 3 and lane B at 15, its last step.
    for (int lane = 0; lane < 2; ++lane)
        for (int step = 0; step < 16; ++step)
            EXPECT_FLOAT_EQ (steps.getStepLights (lane)[(size_t) step]->brightness,
                             step == (lane == 0 ? 3 : 15) ? 1.0f : 0.0f)
                << "lane " << lane << " step " << step;

    const auto levels = stages.lightLevels();
    for (int stage = 0; stage < 12; ++stage)
        EXPECT_FLOAT_EQ (levels[(size_t) stage], stage == 7 ? 1.0f : 0.0f) << stage;
}

TEST_F (EditorTimer, TheComputerPanelFollowsTheLoadedSlot)
{
    auto& editor = openEditor();
    auto& computer = *processor->prg.modules[0];
    computer.loadedSlot = 5;
    editor.timerCallback();
    EXPECT_EQ (editor.computerPanel->shownSlot, 5);

    // Slot 0 must also be shown, not skipped as if it were unset.
    computer.loadedSlot = 0;
    editor.timerCallback();
    EXPECT_EQ (editor.computerPanel->shownSlot, 0);
}

TEST (PanelDisplays, SourcesAndLoopsStoreOnlyPastTheirThresholds)
{
    talvor::SourceDisplay source;
    // Traced through the calls: a level has to move by more than 0.02 and a position by more than
    // 0.01. After (0.021, 0, 0) is stored, a level move of 0.009 with x 0.005 stores nothing,
    // while y 0.0111 does.
    EXPECT_FALSE (talvor::storeSourceDisplay (source, 0.02f, 0.01f, -0.01f));
    EXPECT_TRUE (talvor::storeSourceDisplay (source, 0.021f, 0.0f, 0.0f));
    EXPECT_FALSE (talvor::storeSourceDisplay (source, 0.03f, 0.005f, 0.0f));
    EXPECT_TRUE (talvor::storeSourceDisplay (source, 0.03f, 0.0f, 0.0111f));
    EXPECT_FLOAT_EQ (source.level, 0.03f);
    EXPECT_FLOAT_EQ (source.y, 0.0111f);

    // Positions are not clamped, but nothing non-finite is drawn.
    EXPECT_TRUE (talvor::storeSourceDisplay (source, 0.03f, 1.7f, std::numeric_limits<float>::infinity()));
    EXPECT_FLOAT_EQ (source.x, 1.7f);
    EXPECT_FLOAT_EQ (source.y, 0.0f);

    talvor::LoopDisplay loop;
    // A loop stores on a level move of more than 0.004, or on any change of its int or bool.
    // Against 0.0041, 0.006 moves only 0.0019 and stores nothing.
    EXPECT_FALSE (talvor::storeLoopDisplay (loop, 0.004f, 0, false));
    EXPECT_TRUE (talvor::storeLoopDisplay (loop, 0.0041f, 0, false));
    EXPECT_TRUE (talvor::storeLoopDisplay (loop, 0.0041f, 1, false));
    EXPECT_TRUE (talvor::storeLoopDisplay (loop, 0.0041f, 1, true));
    EXPECT_FALSE (talvor::storeLoopDisplay (loop, 0.006f, 1, true));
}

TEST_F (EditorTimer, TelemetryReachesTheViewsOnlyWhileFlowIsOn)
{
    auto& editor = openEditor();
    auto& overlay = editor.cableOverlay;
    overlay.views.push_back (viewAt (0));
    overlay.views.back().peakHold = 2.0f;

    // With flow off, no telemetry reaches the views: peakHold stays at 2.
    state().setProperty ("flowMode", 0, nullptr);
    editor.timerCallback();
    EXPECT_FLOAT_EQ (overlay.views[0].peakHold, 2.0f);
    const float phase = overlay.flowPhase;

    state().setProperty ("flowMode", 1, nullptr);
    editor.timerCallback();
    // With flow on, peakHold decays by 0.84 per tick, so 2.0 becomes 1.68. The phase advances 1/60
    // and wraps at 1.
    EXPECT_FLOAT_EQ (overlay.views[0].peakHold, 2.0f * 0.84f);
    EXPECT_NEAR (overlay.flowPhase, std::fmod (phase + 1.0f / 60.0f, 1.0f), 1e-6f);
}

TEST_F (EditorTimer, AGlowBehindASelectionKeepsTheLevelItShowedUntilTheTickAfterIt)
{
    // Behind a selection only the selected cable shows its flow: the others' glows keep
    // what they showed, and the first tick after the selection brings them up to date.
    auto& editor = openEditor();
    auto& overlay = editor.cableOverlay;
    state().setProperty ("flowMode", 1, nullptr);

    overlay.views.push_back (viewAt (0));
    overlay.views.push_back (viewAt (1));
    // Other module ends make this view a different cable from the one selected later.
    overlay.views[1].sourceModule = 5;
    overlay.views[1].destModule = 6;
    auto& hidden = overlay.views[1];
    hidden.peakHold = 10.0f;

    editor.timerCallback();
    const float shown = hidden.glowLevel;
    ASSERT_GT (shown, 0.5f);

    overlay.selectedCable = overlay.views[0].cable();
    overlay.views[0].peakHold = 10.0f;

    // Four ticks under the selection: the hidden view's flow level falls by more than 0.1 while
    // its glow stays at what it showed.
    for (int i = 0; i < 4; ++i)
        editor.timerCallback();

    EXPECT_LT (talvor::flowLevel (hidden), shown - 0.1f);
    EXPECT_FLOAT_EQ (hidden.glowLevel, shown);
    EXPECT_FLOAT_EQ (overlay.views[0].glowLevel, talvor::flowLevel (overlay.views[0]));

    // A cable of all -1 clears the selection. The glow is not updated until the next tick.
    overlay.selectedCable = talvor::Cable { -1, -1, -1, -1, -1 };
    EXPECT_FLOAT_EQ (hidden.glowLevel, shown);
    editor.timerCallback();
    EXPECT_FLOAT_EQ (hidden.glowLevel, talvor::flowLevel (hidden));
}

//==============================================================================
TEST_F (EditorTimer, AuroraColoursRepeatAfter720Ticks)
{
    auto& editor = openEditor();
    talvor::selectPanelFinish (5);
    editor.timerCallback();

    const auto& t = talvor::theme();
    const std::array<juce::Colour, 5> first { t.knobCap, t.accent, t.cvColour, t.panelInk, t.gateColour };

    bool changed = false;
    // 720 ticks must bring every colour back within 1 per channel, and the accent must change at
    // least once on the way.
    for (int tick = 0; tick < 720; ++tick)
    {
        editor.timerCallback();
        changed = changed || t.accent != first[1];
    }

    EXPECT_TRUE (changed);
    const std::array<juce::Colour, 5> after { t.knobCap, t.accent, t.cvColour, t.panelInk, t.gateColour };
    for (size_t i = 0; i < first.size(); ++i)
    {
        EXPECT_NEAR (after[i].getRed(), first[i].getRed(), 1) << i;
        EXPECT_NEAR (after[i].getGreen(), first[i].getGreen(), 1) << i;
        EXPECT_NEAR (after[i].getBlue(), first[i].getBlue(), 1) << i;
    }

    // Any other finish stands still.
    talvor::selectPanelFinish (4);
    const auto accent = t.accent;
    editor.timerCallback();
    EXPECT_EQ (t.accent, accent);
}

TEST_F (EditorTimer, PresetNamesAndHintPhaseKeepTheirCadence)
{
    auto& editor = openEditor();
    editor.timerTicks = 0;
    editor.cableOverlay.hintPhase = 0.0f;

    // timerTicks counts 1 to 14 and wraps to 0 on the 15th tick.
    for (int tick = 1; tick <= 14; ++tick)
    {
        editor.timerCallback();
        EXPECT_EQ (editor.timerTicks, tick);
    }

    editor.timerCallback();
    EXPECT_EQ (editor.timerTicks, 0);
    // After those 15 ticks the hint phase is 15/36, about 0.417.
    EXPECT_NEAR (editor.cableOverlay.hintPhase, std::fmod (15.0f / 36.0f, 1.0f), 1e-5f);

    // Turning off the hints button without a notification still reaches the overlay on the next
    // tick.
    editor.hintsButton.setToggleState (false, juce::dontSendNotification);
    editor.timerCallback();
    EXPECT_FALSE (editor.cableOverlay.hintsOn);
}

TEST_F (EditorTimer, KnobClearingEndsOnceNoButtonIsDown)
{
    auto& editor = openEditor();
    editor.cableOverlay.knobClearingRadius = 40.0f;
    // No mouse button is down here, so one tick ends the clearing and sets the radius to 0.
    editor.timerCallback();
    EXPECT_EQ (editor.cableOverlay.knobClearingRadius, 0.0f);
}

TEST_F (EditorTimer, AFlowModeRestoredByUndoShowsWithinOneTick)
{
    auto& editor = openEditor();
    // The editor opens in mode 1 when no flowMode is stored.
    ASSERT_EQ (editor.cableOverlay.flowMode, 1);

    processor->performEdit ([this] { state().setProperty ("flowMode", 2, nullptr); });
    editor.timerCallback();
    EXPECT_EQ (editor.cableOverlay.flowMode, 2);

    processor->performEdit ([this] { state().setProperty ("flowMode", 0, nullptr); state().setProperty ("flow", false, nullptr); });
    editor.timerCallback();
    EXPECT_EQ (editor.cableOverlay.flowMode, 0);
    EXPECT_FALSE (editor.flowButton.getToggleState());

    // The undo goes back to the mode-2 state, and one tick shows it with the flow button on again.
    editor.stepPatchHistory (-1);
    editor.timerCallback();
    EXPECT_EQ (editor.cableOverlay.flowMode, 2);
    EXPECT_TRUE (editor.flowButton.getToggleState());
}

TEST_F (EditorTimer, CablesThatCannotBeShownAreTriedOncePerList)
{
    auto& editor = openEditor();
    juce::Component parent;
    parent.setSize (800, 600);
    parent.addAndMakeVisible (editor);

    // Visible only on a desktop window: the editor must be showing to rebuild.
    parent.addToDesktop (0);
    parent.setVisible (true);
    pumpMessages (30);
    ASSERT_TRUE (editor.isShowing());

    processor->getGraph().clearCables();
    editor.cableOverlay.views.clear();
    editor.timerCallback();
    // With an empty graph nothing is tried, so the list stays empty.
    EXPECT_TRUE (editor.cablesLastTried.empty());

    talvor::Cable cable { processor->osc.indices[0], 0, processor->bridgeIndex, 0, 1 };
    ASSERT_TRUE (processor->getGraph().addCable (cable));
    editor.timerCallback();

    // If the cable could not be shown it is listed once with the same ends; if its view was built,
    // nothing more is checked.
    if (editor.cableOverlay.views.empty())
    {
        ASSERT_EQ (editor.cablesLastTried.size(), 1u);
        EXPECT_TRUE (editor.cablesLastTried[0].sameEnds (cable));
    }

    // Takes the parent off the desktop and the editor out of it before the local parent goes out
    // of scope and the fixture destroys the editor.
    parent.removeFromDesktop();
    parent.removeChildComponent (&editor);
}
