#include "EditorTestRig.h"

#include "editor/EditorTimer.h"
#include "editor/PanelImageCache.h"
#include "editor/Theme.h"
#include "editor/widgets/Led.h"
#include "library/FactoryPreset.h"
#include "modules/AllModules.h"

#include <functional>

using namespace marrowind::test;

namespace
{
class EditorTimer : public EditorRig
{
};

/** A module panel standing in for the real ones: `lightCount` lights fed by the timer
    and, for a sequencer, 16 step lights per lane. */
class LightPanel : public talvor::PanelBase
{
public:
    explicit LightPanel (int lightCount, bool withSteps = false) : PanelBase ("TEST", "", "A")
    {
        for (int i = 0; i < lightCount; ++i)
        {
            auto& led = *leds.emplace_back (std::make_unique<talvor::Led>());
            led.setBounds (10 + 24 * i, 60, 18, 18);
            addAndMakeVisible (led);
            addLight (led);
        }

        for (int lane = 0; withSteps && lane < 2; ++lane)
            for (int step = 0; step < 16; ++step)
            {
                auto& led = *leds.emplace_back (std::make_unique<talvor::Led>());
                addAndMakeVisible (led);
                addStepLight (lane, led);
            }

        setSize (300, 432);
        setVisible (true);
    }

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
    auto& shown = *panel;
    auto& entry = editor.moduleEntries.emplace_back();
    entry.key = key;
    entry.moduleIndex = moduleIndex;
    entry.panel = std::move (panel);
    return shown;
}

const juce::String undoTooltipOf (TalvorEditor& editor) { return editor.historyBackButton.getTooltip(); }
const juce::String redoTooltipOf (TalvorEditor& editor) { return editor.historyForwardButton.getTooltip(); }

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
    EXPECT_EQ (editor.getTimerInterval(), 33);
}

TEST_F (EditorTimer, UndoControlsFollowTheHistory)
{
    auto& editor = openEditor();
    editor.timerCallback();
    const auto firstName = state()["patchName"].toString();

    EXPECT_FALSE (editor.historyBackButton.isEnabled());
    EXPECT_FALSE (editor.historyForwardButton.isEnabled());
    EXPECT_EQ (undoTooltipOf (editor),
               dashed ("Undo edit ", " Cmd/Ctrl+Z (No edits yet). Keeps up to 100 patches this session."));
    EXPECT_EQ (redoTooltipOf (editor),
               dashed ("Redo edit ", " Cmd/Ctrl+Shift+Z (No edits yet). A new edit replaces the redo history."));

    processor->performEdit ([this] { state().setProperty ("patchName", "Edited", nullptr); });
    editor.timerCallback();
    EXPECT_TRUE (editor.historyBackButton.isEnabled());
    EXPECT_FALSE (editor.historyForwardButton.isEnabled());
    EXPECT_EQ (undoTooltipOf (editor), dashed ("Undo edit ", " Cmd/Ctrl+Z (2 / 2). Keeps up to 100 patches this session."));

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

TEST_F (EditorTimer, UndoWithNothingToUndoStillCancelsACableDrag)
{
    auto& editor = openEditor();
    auto& overlay = editor.cableOverlay;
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
    EXPECT_EQ (processor->getUndoHistory().changeCounter, before);
}

TEST_F (EditorTimer, UndoBringsBackThePatchLook)
{
    auto& editor = openEditor();
    processor->performEdit ([this] { state().setProperty ("theme", 9, nullptr); state().setProperty ("cableway", 2, nullptr); });
    processor->performEdit ([this] { state().setProperty ("theme", 3, nullptr); state().setProperty ("cableway", 6, nullptr); });
    talvor::selectPanelFinish (3);
    talvor::selectCableColourSet (6);

    editor.stepPatchHistory (-1);
    EXPECT_EQ (talvor::theme().currentFinish, 9);
    EXPECT_EQ (talvor::theme().currentCableSet, 2);
}

TEST_F (EditorTimer, QuickSaveLabelRevertsOnceTheCounterReachesItsStamp)
{
    auto& editor = openEditor();
    editor.quickSaveButton.setButtonText ("SAVED");

    editor.quickSaveRevertTime = juce::Time::getMillisecondCounterHiRes() + 60000.0;
    editor.timerCallback();
    EXPECT_EQ (editor.quickSaveButton.getButtonText(), "SAVED");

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
        EXPECT_EQ (editor.patchNameButton.getTooltip(),
                   juce::String (c.title) + "\nTry the filter\nClick to browse factory and saved patches.");
    }
}

TEST_F (EditorTimer, WithoutANameTheTitleIsTheFactoryProgram)
{
    auto& editor = openEditor();
    processor->setCurrentProgram (2);
    state().setProperty ("patchName", "", nullptr);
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
    auto& panel = showPanel (editor, "osc1", processor->osc.indices[0], std::make_unique<LightPanel> (1));
    auto& led = *panel.getLights()[0];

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

    oscillator.meter = 0.48f;
    editor.timerCallback();
    EXPECT_FLOAT_EQ (led.brightness, 0.5f);

    oscillator.meter = 0.53f;
    editor.timerCallback();
    EXPECT_FLOAT_EQ (led.brightness, 0.53f);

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
    EXPECT_EQ (image.getPixelAt (centre.x, centre.y).getARGB(), 0xFFD8402Eu);
}

TEST_F (EditorTimer, RackPanelsAreKeptAsImagesThatFollowTheirLightsAndTheAuroraFinish)
{
    auto& editor = openEditor();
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
    talvor::cachePanelImage (panel);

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
    talvor::setLedLevel (*panel.getLights()[0], 1.0f);
    const auto lit = lightAt();
    EXPECT_NE (dark, lit);
    EXPECT_GT (lit.getRed(), 0xc0);

    // A colour change that reaches the panels without their own repaint: the animated
    // finish drops the kept images on every tick.
    for (auto& blank : editor.blankPanels)
        if (blank->isVisible())
            (void) blank->createComponentSnapshot (blank->getLocalBounds());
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
        auto& panel = showPanel (editor, row.key, row.index (*processor), std::make_unique<LightPanel> (row.lights));
        row.publish (*processor);
        editor.timerCallback();

        const auto levels = panel.lightLevels();
        ASSERT_EQ ((int) levels.size(), row.lights);
        for (int i = 0; i < row.lights; ++i)
            EXPECT_FLOAT_EQ (levels[(size_t) i], v (i)) << "light " << i;
    }
}

TEST_F (EditorTimer, SequencersLightTheirCurrentStepAndStage)
{
    auto& editor = openEditor();
    auto& steps = showPanel (editor, "seq", processor->seq.indices[0], std::make_unique<LightPanel> (0, true));
    auto& stages = showPanel (editor, "rotA", processor->rot.indices[0], std::make_unique<LightPanel> (12));

    processor->seq.modules[0]->currentStepA = 3;
    processor->seq.modules[0]->currentStepB = 15;
    processor->rot.modules[0]->currentStage = 7;
    editor.timerCallback();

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

    computer.loadedSlot = 0;
    editor.timerCallback();
    EXPECT_EQ (editor.computerPanel->shownSlot, 0);
}

TEST (PanelDisplays, SourcesAndLoopsStoreOnlyPastTheirThresholds)
{
    talvor::SourceDisplay source;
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
    EXPECT_FALSE (talvor::storeLoopDisplay (loop, 0.004f, 0, false));
    EXPECT_TRUE (talvor::storeLoopDisplay (loop, 0.0041f, 0, false));
    EXPECT_TRUE (talvor::storeLoopDisplay (loop, 0.0041f, 1, false));
    EXPECT_TRUE (talvor::storeLoopDisplay (loop, 0.0041f, 1, true));
    EXPECT_FALSE (talvor::storeLoopDisplay (loop, 0.006f, 1, true));
}

//==============================================================================
namespace
{
/** The graph's telemetry, written by a test instead of the audio thread. */
struct FakeTelemetry
{
    std::unique_ptr<talvor::CableTelemetry> values = std::make_unique<talvor::CableTelemetry>();

    talvor::CableTelemetry& operator*() { return *values; }
};

talvor::CableView viewAt (int cableIndex)
{
    talvor::CableView view;
    view.cableIndex = cableIndex;
    view.start = { 100.0f, 100.0f };
    view.end = { 400.0f, 160.0f };
    return view;
}
} // namespace

TEST (SignalViews, AGateBurstAddsFourPulsesAndNeverMoreThanSixStand)
{
    FakeTelemetry telemetry;
    auto view = viewAt (0);
    view.isGate = true;

    (*telemetry).pulseCount[0] = 10;
    talvor::takeTelemetry (view, *telemetry);
    ASSERT_EQ (view.pulses.size(), 4u);
    // Spaced 0.02 apart behind the first, all moved one step along.
    EXPECT_NEAR (view.pulses[0], 2.0f / 27.0f, 1e-6f);
    EXPECT_NEAR (view.pulses[3], 2.0f / 27.0f - 0.06f, 1e-6f);
    EXPECT_EQ (view.lastPulseCount, 10);

    (*telemetry).pulseCount[0] = 20;
    talvor::takeTelemetry (view, *telemetry);
    EXPECT_EQ (view.pulses.size(), 6u);

    // The pulses run off the cable and no new ones come.
    for (int tick = 0; tick < 20; ++tick)
        talvor::takeTelemetry (view, *telemetry);
    EXPECT_TRUE (view.pulses.empty());

    // A count that went back (the engine restarted) brings none.
    (*telemetry).pulseCount[0] = 3;
    talvor::takeTelemetry (view, *telemetry);
    EXPECT_TRUE (view.pulses.empty());
    EXPECT_EQ (view.lastPulseCount, 3);
}

TEST (SignalViews, ACableBeyondTheTelemetryGetsNone)
{
    FakeTelemetry telemetry;
    (*telemetry).sourcePeak[191] = 4.0f;

    auto last = viewAt (191);
    EXPECT_TRUE (talvor::takeTelemetry (last, *telemetry));
    EXPECT_FLOAT_EQ (last.peakHold, 4.0f);

    for (int index : { 192, 500, -1 })
    {
        auto beyond = viewAt (index);
        EXPECT_FALSE (talvor::takeTelemetry (beyond, *telemetry)) << index;
        EXPECT_FLOAT_EQ (beyond.peakHold, 0.0f);
    }
}

TEST (SignalViews, PeakHoldDecaysAndHistoriesShift)
{
    FakeTelemetry telemetry;
    auto view = viewAt (7);

    (*telemetry).sourcePeak[7] = 5.0f;
    (*telemetry).sourceLast[7] = 1.0f;
    (*telemetry).destLast[7] = -1.0f;
    (*telemetry).destPeak[7] = 2.0f;
    talvor::takeTelemetry (view, *telemetry);

    (*telemetry).sourcePeak[7] = 1.0f;
    (*telemetry).sourceLast[7] = 2.0f;
    talvor::takeTelemetry (view, *telemetry);

    EXPECT_FLOAT_EQ (view.peakHold, 5.0f * 0.84f);
    EXPECT_FLOAT_EQ (view.lastSource, 2.0f);
    EXPECT_FLOAT_EQ (view.destinationPeak, 2.0f);
    EXPECT_FLOAT_EQ (view.sourceHistory[63], 2.0f);
    EXPECT_FLOAT_EQ (view.sourceHistory[62], 1.0f);
    EXPECT_FLOAT_EQ (view.sourceHistory[61], 0.0f);
    EXPECT_FLOAT_EQ (view.destinationHistory[63], -1.0f);
    EXPECT_FLOAT_EQ (view.destinationHistory[62], -1.0f);
}

TEST (SignalViews, NonFiniteTelemetryArrivesAsZero)
{
    FakeTelemetry telemetry;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    auto view = viewAt (2);
    view.isAudio = true;
    view.peakHold = 3.0f;
    (*telemetry).sourcePeak[2] = inf;
    (*telemetry).sourceLast[2] = nan;
    (*telemetry).destLast[2] = -inf;
    (*telemetry).destPeak[2] = nan;
    (*telemetry).roughness[2] = nan;
    (*telemetry).sourceSnapshot[2][10] = nan;
    (*telemetry).destSnapshot[2][20] = inf;

    talvor::takeTelemetry (view, *telemetry);

    EXPECT_FLOAT_EQ (view.peakHold, 3.0f * 0.84f);
    EXPECT_EQ (view.lastSource, 0.0f);
    EXPECT_EQ (view.lastDestination, 0.0f);
    EXPECT_EQ (view.destinationPeak, 0.0f);
    EXPECT_EQ (view.roughness, 0.0f);
    EXPECT_EQ (view.sourceSnapshot[10], 0.0f);
    EXPECT_EQ (view.destinationSnapshot[20], 0.0f);
    EXPECT_EQ (view.sourceHistory[63], 0.0f);
}

TEST (SignalViews, MovingStartsPastALargeSpanAndEndsBelowASmallOne)
{
    FakeTelemetry telemetry;
    auto view = viewAt (4);

    auto setSpan = [&] (float span)
    {
        for (int i = 0; i < 64; ++i)
        {
            (*telemetry).sourceSnapshot[4][(size_t) i] = i % 2 == 0 ? span : 0.0f;
            (*telemetry).destSnapshot[4][(size_t) i] = i % 2 == 0 ? span : 0.0f;
        }
        talvor::takeTelemetry (view, *telemetry);
    };

    setSpan (0.3f);
    EXPECT_FALSE (view.sourceMoving);
    EXPECT_FALSE (view.destinationMoving);
    setSpan (0.4f);
    EXPECT_TRUE (view.sourceMoving);
    EXPECT_TRUE (view.destinationMoving);
    setSpan (0.2f);
    EXPECT_TRUE (view.sourceMoving);
    EXPECT_TRUE (view.destinationMoving);
    setSpan (0.1f);
    EXPECT_FALSE (view.sourceMoving);
    EXPECT_FALSE (view.destinationMoving);

    // Audio shows its roughness instead; a gate's source never counts as moving.
    view.isAudio = true;
    (*telemetry).roughness[4] = 0.6f;
    setSpan (1.0f);
    EXPECT_FALSE (view.sourceMoving);
    EXPECT_FALSE (view.destinationMoving);
    EXPECT_FLOAT_EQ (view.roughness, 0.6f);

    view.isAudio = false;
    view.isGate = true;
    setSpan (1.0f);
    EXPECT_FALSE (view.sourceMoving);
    EXPECT_TRUE (view.destinationMoving);
}

namespace
{
constexpr float overlayHeight = 1800.0f;

/** Whether every point of the cable's drawn curve, and a box of `margin` around it, lies in
    the area. */
bool coversCurve (const juce::RectangleList<int>& area, const talvor::CableView& view, float margin)
{
    const auto path = talvor::cablePath (view.start, view.end, overlayHeight);
    const float length = path.getLength();

    for (int i = 0; i <= 100; ++i)
    {
        const auto p = path.getPointAlongPath (length * (float) i / 100.0f);
        const auto box = juce::Rectangle<float> (p.x - margin, p.y - margin, 2.0f * margin, 2.0f * margin);

        if (! area.containsRectangle (box.getSmallestIntegerContainer()))
            return false;
    }

    return true;
}

juce::RectangleList<int> asList (const std::vector<juce::Rectangle<int>>& rectangles)
{
    juce::RectangleList<int> list;
    for (const auto& r : rectangles)
        list.add (r);
    return list;
}

juce::RectangleList<int> changedArea (const talvor::CableView& view, const talvor::SignalLook& before, int flowMode,
                                      float phaseBefore = 0.2f, float phaseAfter = 0.2f + 1.0f / 60.0f)
{
    std::vector<juce::Rectangle<int>> area;
    talvor::addChangedSignalArea (area, view, before, talvor::signalLookOf (view), phaseBefore, phaseAfter, flowMode,
                                  overlayHeight);
    return asList (area);
}

juce::RectangleList<int> curveArea (const talvor::CableView& view, int flowMode)
{
    return asList (talvor::signalCurveArea (view, flowMode, overlayHeight));
}

int64_t pixelsIn (const juce::RectangleList<int>& area)
{
    int64_t pixels = 0;
    for (const auto& r : area)
        pixels += (int64_t) r.getWidth() * r.getHeight();
    return pixels;
}

/** The overlay showing one view at a flow phase. */
juce::Image renderView (talvor::CableView view, int flowMode, float phase)
{
    talvor::CableOverlay overlay;
    overlay.setSize (1000, (int) overlayHeight);
    overlay.flowMode = flowMode;
    overlay.flowPhase = phase;
    view.colour = juce::Colour (0xff3a8fd6);
    overlay.views = { view };

    juce::Image image (juce::Image::ARGB, overlay.getWidth(), overlay.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff202024));
    overlay.paintEntireComponent (g, true);
    return image;
}

/** The number of pixels the overlay draws differently after a tick's change of the view,
    and the number of those that lie outside the area the tick repaints. */
std::pair<int, int> pixelsChangedAndMissed (const talvor::CableView& was, const talvor::CableView& is, int flowMode,
                                            float phaseBefore = 0.2f, float phaseAfter = 0.2f + 1.0f / 60.0f)
{
    std::vector<juce::Rectangle<int>> area;
    talvor::addChangedSignalArea (area, is, talvor::signalLookOf (was), talvor::signalLookOf (is), phaseBefore,
                                  phaseAfter, flowMode, overlayHeight);
    const auto covered = asList (area);
    const auto before = renderView (was, flowMode, phaseBefore);
    const auto after = renderView (is, flowMode, phaseAfter);
    int changed = 0, missed = 0;

    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
            {
                ++changed;
                missed += covered.containsPoint ({ x, y }) ? 0 : 1;
            }

    return { changed, missed };
}
} // namespace

TEST (SignalViews, ACableWhoseGlowChangedIsRepaintedAlongItsCurve)
{
    for (int mode : { 1, 2 })
    {
        auto view = viewAt (0);
        view.end = { 900.0f, 420.0f };
        const auto was = view;
        const auto before = talvor::signalLookOf (view);
        view.peakHold = 3.0f;

        const auto area = changedArea (view, before, mode);
        EXPECT_TRUE (coversCurve (area, view, 6.0f)) << mode;

        const auto [changed, missed] = pixelsChangedAndMissed (was, view, mode);
        EXPECT_GT (changed, 1000) << mode;
        EXPECT_EQ (missed, 0) << mode;

        // A band along the curve, far less than the box around the whole cable.
        EXPECT_LT (pixelsIn (area), (int64_t) talvor::cableBounds (view.start, view.end).getWidth()
                                        * talvor::cableBounds (view.start, view.end).getHeight() / 2);
    }
}

TEST (SignalViews, ASteadySignalRepaintsOnlyWhatMoves)
{
    auto silent = viewAt (0);
    EXPECT_TRUE (changedArea (silent, talvor::signalLookOf (silent), 1).isEmpty());
    EXPECT_TRUE (changedArea (silent, talvor::signalLookOf (silent), 2).isEmpty());

    // A steady control voltage: its chevrons travel, nothing else changes.
    auto steady = viewAt (0);
    steady.peakHold = 5.0f;
    const auto chevrons = changedArea (steady, talvor::signalLookOf (steady), 1);
    EXPECT_FALSE (chevrons.isEmpty());
    EXPECT_LT (pixelsIn (chevrons), 4 * 16 * 16 + 1);
    EXPECT_TRUE (curveArea (steady, 1).containsRectangle (chevrons.getBounds())
                 || chevrons.getNumRectangles() > 1);

    // Flow off: nothing is drawn, nothing is repainted.
    steady.peakHold = 1.0f;
    EXPECT_TRUE (changedArea (steady, talvor::signalLookOf (viewAt (0)), 0).isEmpty());
}

TEST (SignalViews, ASteadyAudioLevelKeepsItsGlowWhileTheRingsFollowVisibleChanges)
{
    auto view = viewAt (0);
    view.isAudio = true;
    view.peakHold = 2.5f;
    const auto before = talvor::signalLookOf (view);
    EXPECT_FLOAT_EQ (before.level, 0.5f);

    // A change far below what the glow or a ring can show repaints neither.
    view.peakHold = 2.5004f;
    view.destinationPeak = 0.0004f;
    EXPECT_TRUE (changedArea (view, before, 1, 0.2f, 0.2f).isEmpty());

    // The ends of the scale stay exact: a silent and a full cable.
    view.peakHold = 0.0f;
    EXPECT_EQ (talvor::flowLevel (view), 0.0f);
    view.peakHold = 7.0f;
    EXPECT_EQ (talvor::flowLevel (view), 1.0f);
    view.isAudio = false;
    view.peakHold = 10.0f;
    EXPECT_EQ (talvor::flowLevel (view), 1.0f);
}

TEST (SignalViews, ChangedAreasAreRepaintedAsFewWholeTiles)
{
    const juce::Rectangle<int> bounds (0, 0, 1000, 700);
    std::vector<juce::Rectangle<int>> areas;

    // Many small overlapping boxes along a diagonal, one far away, one beyond the edge.
    for (int i = 0; i < 200; ++i)
        areas.push_back ({ 100 + i, 100 + i / 2, 31, 31 });
    areas.push_back ({ 900, 600, 10, 10 });
    areas.push_back ({ 990, 690, 40, 40 });
    areas.push_back ({ -50, -50, 20, 20 });

    const auto tiles = talvor::coalesceRepaintAreas (areas, bounds, 32);
    const auto covered = asList (tiles);

    for (const auto& area : areas)
        EXPECT_TRUE (covered.containsRectangle (area.getIntersection (bounds)) || area.getIntersection (bounds).isEmpty())
            << area.toString();

    for (const auto& tile : tiles)
        EXPECT_TRUE (bounds.contains (tile)) << tile.toString();

    EXPECT_LT (tiles.size(), 20u);
    EXPECT_TRUE (talvor::coalesceRepaintAreas ({}, bounds, 32).empty());
    EXPECT_TRUE (talvor::coalesceRepaintAreas (areas, {}, 32).empty());
}

TEST (SignalViews, StripsAreRepaintedAsDisjointBandsOfWholeTiles)
{
    struct Case
    {
        const char* name;
        juce::Rectangle<int> bounds;
        std::vector<juce::Rectangle<int>> areas;
        size_t rectangles; // how many the bands make of them
    };

    std::vector<juce::Rectangle<int>> diagonal, zigzag;
    for (int i = 0; i < 200; ++i)
        diagonal.push_back ({ 100 + i, 100 + i / 2, 21, 21 });
    for (int i = 0; i < 60; ++i)
        zigzag.push_back ({ 40 + 9 * i, 300 + (i % 2 == 0 ? -11 : 11), 12, 14 });

    const juce::Rectangle<int> bounds (0, 0, 1000, 700);
    const std::vector<Case> cases {
        { "nothing", bounds, {}, 0 },
        { "one box", bounds, { { 70, 70, 5, 5 } }, 1 },
        { "two boxes a gap of three tiles apart in a band", bounds, { { 8, 8, 8, 8 }, { 40, 16, 8, 8 } }, 1 },
        { "two boxes a gap of five tiles apart in a band", bounds, { { 8, 8, 8, 8 }, { 56, 16, 8, 8 } }, 2 },
        { "a tall box over three bands", bounds, { { 16, 16, 16, 160 } }, 1 },
        { "boxes across a band's edge, each joined down it", bounds, { { 16, 60, 8, 8 }, { 300, 60, 8, 8 } }, 2 },
        { "a diagonal strip", bounds, diagonal, 0 },
        { "a zigzag trace", bounds, zigzag, 0 },
        { "boxes beyond the edges", bounds, { { -50, -50, 60, 60 }, { 990, 690, 40, 40 }, { 2000, 10, 5, 5 } }, 2 },
        { "bounds away from the origin", { 30, 50, 500, 300 }, { { 33, 51, 2, 2 }, { 200, 200, 70, 3 }, { 520, 340, 20, 20 } }, 3 },
    };

    for (const auto& c : cases)
    {
        const auto rectangles = talvor::bandedRepaintAreas (c.areas, c.bounds, 8, 8, 4);

        if (c.rectangles != 0)
            EXPECT_EQ (rectangles.size(), c.rectangles) << c.name;

        for (const auto& area : c.areas)
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    if (c.bounds.contains (x, y))
                        ASSERT_EQ (std::count_if (rectangles.begin(), rectangles.end(),
                                                  [x, y] (const auto& r) { return r.contains (x, y); }), 1)
                            << c.name << " at " << x << ", " << y;

        for (size_t i = 0; i < rectangles.size(); ++i)
        {
            EXPECT_TRUE (c.bounds.contains (rectangles[i])) << c.name << " " << rectangles[i].toString();

            for (size_t j = i + 1; j < rectangles.size(); ++j)
                EXPECT_FALSE (rectangles[i].intersects (rectangles[j])) << c.name << " " << rectangles[i].toString()
                                                                          << " and " << rectangles[j].toString();
        }
    }

    // The strips gather into few areas holding few pixels more than their tiles.
    const auto strips = talvor::bandedRepaintAreas (zigzag, bounds, 8, 8, 4);
    EXPECT_LE (strips.size(), 3u);
    EXPECT_LT (pixelsIn (asList (strips)), 2 * pixelsIn (asList (talvor::coalesceRepaintAreas (zigzag, bounds, 8))));
}

TEST (SignalViews, StaleAreasScaledToPixelsAreJoinedIntoDisjointRectanglesOfTheSamePixels)
{
    struct Case
    {
        const char* name;
        std::vector<juce::Rectangle<int>> areas;
        size_t rectangles; // how many they join into (0: not checked)
    };

    // Disjoint bands of tiles scaled to pixels at a zoom: each overlaps its neighbours by a
    // row or a column.
    juce::Random random (39);
    std::vector<juce::Rectangle<int>> scaledBands, scattered;
    for (const auto& r : talvor::bandedRepaintAreas ([&]
                                                     {
                                                         std::vector<juce::Rectangle<int>> boxes;
                                                         for (int i = 0; i < 300; ++i)
                                                             boxes.push_back ({ random.nextInt (900), random.nextInt (600), 4 + random.nextInt (40), 4 + random.nextInt (30) });
                                                         return boxes;
                                                     }(),
                                                     { 0, 0, 1000, 700 }, 4, 8, 4))
        scaledBands.push_back ((r.toFloat() * 0.774f).getSmallestIntegerContainer());
    for (int i = 0; i < 200; ++i)
        scattered.push_back ({ random.nextInt (300) - 20, random.nextInt (200) - 20, random.nextInt (50), random.nextInt (50) });

    const std::vector<Case> cases {
        { "nothing", {}, 0 },
        { "empty areas only", { { 5, 5, 0, 9 }, { 7, 7, 9, 0 } }, 0 },
        { "one area", { { 3, 4, 5, 6 } }, 1 },
        { "the same area twice", { { 3, 4, 5, 6 }, { 3, 4, 5, 6 } }, 1 },
        { "side by side, touching", { { 0, 0, 10, 10 }, { 10, 0, 10, 10 } }, 1 },
        { "one above the other, touching", { { 0, 10, 10, 10 }, { 0, 0, 10, 10 } }, 1 },
        { "overlapping by a column", { { 0, 0, 11, 10 }, { 10, 0, 10, 10 } }, 1 },
        { "overlapping by a row, offset", { { 0, 0, 10, 11 }, { 5, 10, 10, 10 } }, 3 },
        { "one inside another", { { 0, 0, 30, 30 }, { 10, 10, 5, 5 } }, 1 },
        { "a cross", { { 10, 0, 10, 30 }, { 0, 10, 30, 10 } }, 3 },
        { "apart", { { 0, 0, 5, 5 }, { 50, 50, 5, 5 }, { 0, 50, 5, 5 } }, 3 },
        { "bands of tiles scaled to pixels", scaledBands, 0 },
        { "scattered, some beyond the origin", scattered, 0 },
    };

    for (const auto& c : cases)
    {
        const auto joined = talvor::unionOfAreas (c.areas);

        if (c.rectangles != 0 || c.areas.empty())
            EXPECT_EQ (joined.size(), c.rectangles) << c.name;

        juce::Rectangle<int> bounds;
        for (const auto& r : c.areas)
            if (! r.isEmpty())
                bounds = bounds.isEmpty() ? r : bounds.getUnion (r);

        for (const auto& r : joined)
            EXPECT_TRUE (! r.isEmpty() && bounds.contains (r)) << c.name << " " << r.toString();

        // Every pixel of the bounds lies in as many joined rectangles as it lies in any area (at most one).
        for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
            for (int x = bounds.getX(); x < bounds.getRight(); ++x)
            {
                const bool inAny = std::any_of (c.areas.begin(), c.areas.end(), [x, y] (const auto& r) { return r.contains (x, y); });
                ASSERT_EQ (std::count_if (joined.begin(), joined.end(), [x, y] (const auto& r) { return r.contains (x, y); }),
                           inAny ? 1 : 0)
                    << c.name << " at " << x << ", " << y;
            }
    }

    // The pixels of overlapping neighbours are joined into hardly more rectangles than there were.
    EXPECT_LE (talvor::unionOfAreas (scaledBands).size(), scaledBands.size() * 3 / 2);
}

TEST (SignalViews, RingsRepaintWhenTheirValuesChange)
{
    auto view = viewAt (0);
    view.isGate = true;
    const auto before = talvor::signalLookOf (view);
    view.lastDestination = 10.0f;

    // Only the ring at the input shows the destination's value.
    const auto area = changedArea (view, before, 1);
    EXPECT_EQ (area.getNumRectangles(), 1);
    EXPECT_FALSE (area.intersects (juce::Rectangle<int> (100 - 14, 100 - 14, 28, 28)));
    EXPECT_TRUE (area.containsRectangle (juce::Rectangle<int> (400 - 14, 160 - 14, 28, 28)));

    auto was = view;
    was.lastDestination = 0.0f;
    const auto [changed, missed] = pixelsChangedAndMissed (was, view, 1, 0.2f, 0.2f);
    EXPECT_GT (changed, 20);
    EXPECT_EQ (missed, 0);
}

TEST (SignalViews, TravellingPulsesRepaintWhereTheyWereAndAre)
{
    FakeTelemetry telemetry;
    auto view = viewAt (0);
    view.isGate = true;
    (*telemetry).pulseCount[0] = 1;

    auto before = talvor::signalLookOf (view);
    talvor::takeTelemetry (view, *telemetry);
    auto area = changedArea (view, before, 1);
    ASSERT_EQ (view.pulses.size(), 1u);
    EXPECT_FALSE (area.isEmpty());

    before = talvor::signalLookOf (view);
    talvor::takeTelemetry (view, *telemetry);
    area = changedArea (view, before, 1);
    EXPECT_GE (area.getNumRectangles(), 1);
    EXPECT_LT (pixelsIn (area), pixelsIn (curveArea (view, 1)));
}

TEST (SignalViews, TheDetailedTraceRepaintsTheCurveWhenItsValuesMove)
{
    FakeTelemetry telemetry;
    auto view = viewAt (3);
    (*telemetry).sourceLast[3] = 2.0f;
    talvor::takeTelemetry (view, *telemetry);

    // The history still moves in: the trace changes where the new values are.
    const auto was = view;
    auto before = talvor::signalLookOf (view);
    talvor::takeTelemetry (view, *telemetry);
    const auto area = changedArea (view, before, 2);
    EXPECT_FALSE (area.isEmpty());
    EXPECT_LT (pixelsIn (area), pixelsIn (curveArea (view, 2)) / 4);

    const auto [changed, missed] = pixelsChangedAndMissed (was, view, 2);
    EXPECT_GT (changed, 0);
    EXPECT_EQ (missed, 0);

    // A snapshot that moves along its whole length repaints the trace along the curve.
    auto moving = was;
    for (size_t i = 0; i < moving.sourceHistory.size(); ++i)
        moving.sourceHistory[i] = 4.0f * std::sin (0.7f * (float) i);
    const auto everywhere = pixelsChangedAndMissed (was, moving, 2);
    EXPECT_GT (everywhere.first, 1000);
    EXPECT_EQ (everywhere.second, 0);

    // Simple mode draws no trace; the same tick repaints no curve there.
    EXPECT_FALSE (coversCurve (changedArea (view, before, 1), view, 1.0f));
}

TEST (SignalViews, EveryPixelATickChangesLiesInTheAreaItRepaints)
{
    // Chevrons travelling, a level rising past the chevrons' threshold and falling to
    // silence, audio rings, gate pulses: the overlay drawn before and after differs only
    // where the tick repaints.
    struct Case
    {
        const char* name;
        std::function<void (talvor::CableView&)> before, after;
        int flowMode;
    };

    const std::vector<Case> cases {
        { "chevrons travel", [] (auto& v) { v.peakHold = 5.0f; }, [] (auto&) {}, 1 },
        { "chevrons appear", [] (auto& v) { v.peakHold = 0.1f; }, [] (auto& v) { v.peakHold = 0.2f; }, 1 },
        { "the level falls to silence", [] (auto& v) { v.peakHold = 0.05f; }, [] (auto& v) { v.peakHold = 0.0f; }, 1 },
        { "an audio level moves its rings", [] (auto& v) { v.isAudio = true; v.peakHold = 2.0f; v.destinationPeak = 1.0f; },
          [] (auto& v) { v.peakHold = 2.1f; v.destinationPeak = 0.5f; }, 1 },
        { "a control voltage turns negative", [] (auto& v) { v.peakHold = 3.0f; v.lastSource = 3.0f; },
          [] (auto& v) { v.lastSource = -3.0f; }, 2 },
        { "gate pulses travel", [] (auto& v) { v.isGate = true; v.pulses = { 0.1f, 0.5f }; },
          [] (auto& v) { v.pulses = { 0.17f, 0.57f, 0.0f }; }, 2 },
    };

    for (const auto& c : cases)
    {
        auto was = viewAt (0);
        was.end = { 700.0f, 300.0f };
        c.before (was);
        auto is = was;
        c.after (is);

        const auto [changed, missed] = pixelsChangedAndMissed (was, is, c.flowMode);
        EXPECT_GT (changed, 0) << c.name;
        EXPECT_EQ (missed, 0) << c.name;
    }
}

TEST_F (EditorTimer, TelemetryReachesTheViewsOnlyWhileFlowIsOn)
{
    auto& editor = openEditor();
    auto& overlay = editor.cableOverlay;
    overlay.views.push_back (viewAt (0));
    overlay.views.back().peakHold = 2.0f;

    state().setProperty ("flowMode", 0, nullptr);
    editor.timerCallback();
    EXPECT_FLOAT_EQ (overlay.views[0].peakHold, 2.0f);
    const float phase = overlay.flowPhase;

    state().setProperty ("flowMode", 1, nullptr);
    editor.timerCallback();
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
    overlay.views[1].sourceModule = 5;
    overlay.views[1].destModule = 6;
    auto& hidden = overlay.views[1];
    hidden.peakHold = 10.0f;

    editor.timerCallback();
    const float shown = hidden.glowLevel;
    ASSERT_GT (shown, 0.5f);

    overlay.selectedCable = overlay.views[0].cable();
    overlay.views[0].peakHold = 10.0f;

    for (int i = 0; i < 4; ++i)
        editor.timerCallback();

    EXPECT_LT (talvor::flowLevel (hidden), shown - 0.1f);
    EXPECT_FLOAT_EQ (hidden.glowLevel, shown);
    EXPECT_FLOAT_EQ (overlay.views[0].glowLevel, talvor::flowLevel (overlay.views[0]));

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

    for (int tick = 1; tick <= 14; ++tick)
    {
        editor.timerCallback();
        EXPECT_EQ (editor.timerTicks, tick);
    }

    editor.timerCallback();
    EXPECT_EQ (editor.timerTicks, 0);
    EXPECT_NEAR (editor.cableOverlay.hintPhase, std::fmod (15.0f / 36.0f, 1.0f), 1e-5f);

    editor.hintsButton.setToggleState (false, juce::dontSendNotification);
    editor.timerCallback();
    EXPECT_FALSE (editor.cableOverlay.hintsOn);
}

TEST_F (EditorTimer, KnobClearingEndsOnceNoButtonIsDown)
{
    auto& editor = openEditor();
    editor.cableOverlay.knobClearingRadius = 40.0f;
    editor.timerCallback();
    EXPECT_EQ (editor.cableOverlay.knobClearingRadius, 0.0f);
}

TEST_F (EditorTimer, AFlowModeRestoredByUndoShowsWithinOneTick)
{
    auto& editor = openEditor();
    ASSERT_EQ (editor.cableOverlay.flowMode, 1);

    processor->performEdit ([this] { state().setProperty ("flowMode", 2, nullptr); });
    editor.timerCallback();
    EXPECT_EQ (editor.cableOverlay.flowMode, 2);

    processor->performEdit ([this] { state().setProperty ("flowMode", 0, nullptr); state().setProperty ("flow", false, nullptr); });
    editor.timerCallback();
    EXPECT_EQ (editor.cableOverlay.flowMode, 0);
    EXPECT_FALSE (editor.flowButton.getToggleState());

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
    EXPECT_TRUE (editor.cablesLastTried.empty());

    talvor::Cable cable { processor->osc.indices[0], 0, processor->bridgeIndex, 0, 1 };
    ASSERT_TRUE (processor->getGraph().addCable (cable));
    editor.timerCallback();

    if (editor.cableOverlay.views.empty())
    {
        ASSERT_EQ (editor.cablesLastTried.size(), 1u);
        EXPECT_TRUE (editor.cablesLastTried[0].sameEnds (cable));
    }

    parent.removeFromDesktop();
    parent.removeChildComponent (&editor);
}

TEST (KeptRectangleJoins, GiveTheJoinOfTheAreasAskedForWhateverCameBefore)
{
    // Lists of areas that differ in one rectangle, asked for in turns, some again after
    // many others have pushed them out of what is kept; also the same areas with another
    // count or slack.
    const auto areasOf = [] (int n)
    {
        std::vector<juce::Rectangle<int>> areas;
        for (int i = 0; i < 12; ++i)
            areas.push_back ({ 20 * i + (i == n % 12 ? n : 0), 7 * (i % 3) + n / 12, 10 + i % 4, 6 });
        return areas;
    };

    talvor::KeptRectangleJoins joins;
    const int order[] = { 0, 1, 0, 2, 2, 1, 3, 0 };
    std::vector<std::tuple<int, int, int64_t>> asked;

    for (const int n : order)
        asked.emplace_back (n, 96, 256);
    for (int n = 0; n < 50; ++n)
        asked.emplace_back (n, 96, 256);
    for (int n = 49; n >= 0; n -= 3)
        asked.emplace_back (n, n % 2 == 0 ? 96 : 3, n % 4 == 0 ? 256 : 4096);

    for (const auto& [n, count, slack] : asked)
    {
        SCOPED_TRACE (testing::Message() << "areas " << n << ", count " << count << ", slack " << slack);
        EXPECT_EQ (joins.join (areasOf (n), count, slack), talvor::fewRectanglesCovering (areasOf (n), count, slack));
    }
}
