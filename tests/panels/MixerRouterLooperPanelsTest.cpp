/*
 * Checks the looper, router and mixer panels in two ways: alone, built by makeModulePanel, and
 * racked in a running editor through EditorRig. Standalone tests drive a panel's buttons or
 * display setters, then read back parameter values, module events or rendered pixels. Rack tests
 * lay out a cabinet, store values into the modules' atomics and call refreshPanelLights once. They
 * then check that the values reached each panel's display state, lights and repaint areas. The
 * panel finish is a global choice, so any test that changes it sets it back to 0 before it ends.
 */
#include "editor/EditorTestRig.h"
#include "editor/EditorTimer.h"
#include "editor/look/Theme.h"
#include "editor/widgets/PanelDisplays.h"
#include "panels/PanelTestRig.h"

#include <gtest/gtest.h>

using namespace marrowind::test;

namespace
{
/** A loop of `notes` note-ons (and their note-offs). */
std::vector<talvor::LoopEvent> someNotes (int notes)
{
    // Each note is a note-on at 1000 * n with its note-off 500 later, so n notes give 2n events.
    // For example, 3 notes give events at 0, 500, 1000, 1500, 2000 and 2500, and gateEventCount
    // reports 3.
    std::vector<talvor::LoopEvent> events;
    for (int n = 0; n < notes; ++n)
    {
        events.push_back ({ 1000 * n, 0.5f, true });
        events.push_back ({ 1000 * n + 500, 0.5f, false });
    }
    return events;
}
} // namespace

TEST (MemoryCorePanel, TheTakeLineCountsNotesWithoutASingularForm)
{
    // Zero notes gets its own prompt text instead of a count, and one note still reads "1 notes".
    EXPECT_EQ (talvor::MemoryCorePanel::noteCountText (0), "empty  -  arm REC and play");
    EXPECT_EQ (talvor::MemoryCorePanel::noteCountText (1), "1 notes recorded");
    EXPECT_EQ (talvor::MemoryCorePanel::noteCountText (37), "37 notes recorded");
}

TEST (MemoryCorePanel, ButtonsSwitchTheirParametersAndRecShowsWarm)
{
    TalvorProcessor processor;
    RecordingHost host;
    auto panel = makeModulePanel (processor, host, "loopA");
    // makeModulePanel returns a PanelBase, and the cast throws if the "loop" key did not build a
    // MemoryCorePanel.
    auto& looper = dynamic_cast<talvor::MemoryCorePanel&> (*panel);

    EXPECT_EQ (looper.recButton.getBounds(), juce::Rectangle<int> (14, 214, 68, 26));
    EXPECT_EQ (looper.playButton.getBounds(), juce::Rectangle<int> (88, 214, 68, 26));
    EXPECT_EQ (looper.overdubButton.getBounds(), juce::Rectangle<int> (162, 214, 84, 26));
    EXPECT_EQ (looper.clearButton.getBounds(), juce::Rectangle<int> (252, 214, 54, 26));
    EXPECT_EQ (looper.clearButton.getButtonText(), "CLEAR");
    EXPECT_FALSE (looper.clearButton.getClickingTogglesState());
    // Only the rec button's on colour is checked, and it must equal the warm accent.
    EXPECT_EQ (looper.recButton.findColour (juce::TextButton::buttonOnColourId), talvor::PanelBase::warmAccent());

    auto& state = processor.getParameterState();
    // Rec and overdub are toggled on while play is never clicked, so play must stay below 0.5.
    looper.recButton.triggerClick();
    looper.overdubButton.triggerClick();
    // Pumping the message loop gives the button-to-parameter updates time to arrive before the
    // values are read.
    pumpMessages (20);
    EXPECT_GT (state.getParameter ("loopA.rec")->getValue(), 0.5f);
    EXPECT_LT (state.getParameter ("loopA.play")->getValue(), 0.5f);
    EXPECT_GT (state.getParameter ("loopA.overdub")->getValue(), 0.5f);
}

TEST (MemoryCorePanel, ClearWithoutTheEditorEmptiesTheModulesLoop)
{
    TalvorProcessor processor;
    RecordingHost host;
    auto panel = makeModulePanel (processor, host, "loopB");
    auto& looper = dynamic_cast<talvor::MemoryCorePanel&> (*panel);
    // The "loopB" panel must act on the second looper module, modules[1], not the first.
    auto& module = *processor.loop.modules[1];

    module.replaceEvents (someNotes (3));
    // ASSERT stops the test here if the events did not load, because the clear check below would
    // pass on an already-empty loop.
    ASSERT_EQ (module.gateEventCount.load(), 3);
    // No editor or onClear callback is involved here, so the panel must clear the module it was
    // given at construction.
    looper.clearButton.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (module.gateEventCount.load(), 0);
    EXPECT_TRUE (module.copyEvents().empty());
}

TEST (MemoryCorePanel, TheDisplayShowsTheStoredLoop)
{
    TalvorProcessor processor;
    RecordingHost host;
    auto panel = makeModulePanel (processor, host, "loopA");
    auto& looper = dynamic_cast<talvor::MemoryCorePanel&> (*panel);

    // Two finishes run so that both the warm accent and the accent colour are checked under
    // different theme colours.
    for (const int finish : { 0, 7 })
    {
        talvor::selectPanelFinish (finish);
        SCOPED_TRACE (finish);

        looper.setLoopDisplay (0.0f, 0, false);
        const auto empty = renderComponent (looper);
        // Pixel (300, 160) is expected to hold the same fixed colour whether the loop is empty or
        // recording.
        EXPECT_EQ (empty.getPixelAt (300, 160).getARGB(), 0xff17171au);

        looper.setLoopDisplay (0.6f, 4, true);
        const auto recording = renderComponent (looper);
        // At position 0.6, pixel (347, 160) takes the warm accent while recording and the plain
        // accent colour while playing.
        EXPECT_EQ (recording.getPixelAt (347, 160), talvor::PanelBase::warmAccent());
        EXPECT_EQ (recording.getPixelAt (300, 160).getARGB(), 0xff17171au);
        saveSnapshot (recording, "panel-loopA-recording-finish" + juce::String (finish));

        looper.setLoopDisplay (0.6f, 4, false);
        const auto playing = renderComponent (looper);
        EXPECT_EQ (playing.getPixelAt (347, 160), talvor::PanelBase::accentColour());
    }
    // The finish is global state, so it is reset before the NaN check and any later test.
    talvor::selectPanelFinish (0);

    // Non-finite positions from a broken module read as the loop start.
    looper.setLoopDisplay (std::numeric_limits<float>::quiet_NaN(), 0, false);
    // The NaN position is expected to be stored as 0, not passed through to the display.
    EXPECT_EQ (looper.display.position, 0.0f);
}

namespace
{
class MemoryCoreInTheRack : public EditorRig
{
protected:
    // Finds the racked "loopA" entry and returns its panel as a MemoryCorePanel, or null if that
    // key is absent or the panel is another type.
    talvor::MemoryCorePanel* looperPanel()
    {
        for (auto& entry : editor->moduleEntries)
            if (entry.key == "loopA")
                return dynamic_cast<talvor::MemoryCorePanel*> (entry.panel.get());
        return nullptr;
    }
};
} // namespace

TEST_F (MemoryCoreInTheRack, ClearIsOneUndoStepAndUndoBringsTheNotesBack)
{
    openEditor();
    // loopA takes rack spaces 0 and 1 because its panel is 600 wide, so the output module sits at
    // space 2.
    processor->setCabinetLayout ({ { "loopA", 0 }, { "out", 2 } });
    auto* looper = looperPanel();
    ASSERT_NE (looper, nullptr);
    auto& module = *processor->loop.modules[0];

    // An empty loop: nothing changes, so no step.
    const auto stepsBefore = processor->getUndoHistory().changeCounter;
    looper->clearButton.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (processor->getUndoHistory().changeCounter, stepsBefore);

    module.replaceEvents (someNotes (5));
    // Without this empty edit, the history would hold no state with the five notes, and undo would
    // have nothing to restore.
    processor->performEdit ([] {}); // the history's present state holds the notes
    const auto stepsWithNotes = processor->getUndoHistory().changeCounter;

    looper->clearButton.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (module.gateEventCount.load(), 0);
    // A clear that removes notes must add exactly one step, not one per removed event.
    EXPECT_EQ (processor->getUndoHistory().changeCounter, stepsWithNotes + 1);

    // Undoing one step brings back all ten events: five note-ons and five note-offs.
    processor->undoRedo (-1);
    pumpMessages (20);
    EXPECT_EQ (module.gateEventCount.load(), 5);
    EXPECT_EQ (module.copyEvents().size(), 10u);
}

//==============================================================================
namespace
{
// Fixture for the router panel. Only source 0 is moved by the tests, so only its circle changes
// the pixels under test.
class VectorFieldDisplay : public ::testing::Test
{
protected:
    // Sources 1 to 3 get level 0 at x 1, y -1, so they stay away from the pixels the tests sample.
    void SetUp() override
    {
        panel = makeModulePanel (processor, host, "rtrA");
        field = dynamic_cast<talvor::VectorFieldPanel*> (panel.get());
        ASSERT_NE (field, nullptr);
        // Sources 2 to 4 out of the way in a corner.
        for (int s = 1; s < 4; ++s)
            field->setSourceDisplay (s, 0.0f, 1.0f, -1.0f);
    }

    // Each call moves source 0, renders the whole panel again and reads one pixel, so calls do not
    // depend on earlier renders.
    juce::Colour pixelWith (float level, float x, float y, juce::Point<int> at)
    {
        field->setSourceDisplay (0, level, x, y);
        return renderComponent (*field).getPixelAt (at.x, at.y);
    }

    TalvorProcessor processor;
    RecordingHost host;
    std::unique_ptr<talvor::PanelBase> panel;
    talvor::VectorFieldPanel* field = nullptr;
};

/** How far apart two colours are, the largest channel difference. */
int distance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}
} // namespace

TEST_F (VectorFieldDisplay, ASourceGrowsWithItsLevel)
{
    const juce::Point<int> at { 463, 171 }; // 6.3 px from the centre
    const auto warm = talvor::PanelBase::warmAccent();

    // The same point near the centre is covered when the level is 1 but not when it is 0, so the
    // drawn size must grow with level.
    const auto quiet = pixelWith (0.0f, 0.0f, 0.0f, at);
    const auto loud = pixelWith (1.0f, 0.0f, 0.0f, at);
    EXPECT_LE (distance (loud, warm), 12) << loud.toDisplayString (true);
    EXPECT_GT (distance (quiet, warm), 12) << quiet.toDisplayString (true);

}

TEST_F (VectorFieldDisplay, FrontIsUpAndLeftIsLeft)
{
    // Y = +1: the centre on the field's top edge (y 60); X = -1: on its left edge (x 350).
    const juce::Point<int> aboveTop { 466, 57 };
    // (466, 57) lies just above the top edge. Only a source moved to the top reaches it; a source
    // at the centre does not.
    EXPECT_LE (distance (pixelWith (1.0f, 0.0f, 1.0f, aboveTop), talvor::PanelBase::warmAccent()), 12);
    EXPECT_GT (distance (pixelWith (1.0f, 0.0f, 0.0f, aboveTop), talvor::PanelBase::warmAccent()), 12);

    const juce::Point<int> leftOfLeft { 347, 168 };
    // (347, 168) lies just left of the left edge. x = -1 reaches it and x = +1 does not, which
    // checks that the horizontal axis is not mirrored.
    EXPECT_LE (distance (pixelWith (1.0f, -1.0f, 0.0f, leftOfLeft), talvor::PanelBase::warmAccent()), 12);
    EXPECT_GT (distance (pixelWith (1.0f, 1.0f, 0.0f, leftOfLeft), talvor::PanelBase::warmAccent()), 12);
}

TEST_F (VectorFieldDisplay, SourcesWearTheCurrentFinishAndTheirFixedColours)
{
    // Sources 2 and 3 have fixed colours. Sources 0 and 1 follow the finish, so they are checked
    // inside the loop.
    EXPECT_EQ (talvor::VectorFieldPanel::sourceColour (2), juce::Colour (0xff5f9e6e));
    EXPECT_EQ (talvor::VectorFieldPanel::sourceColour (3), juce::Colour (0xffd0802e));

    for (const int finish : { 0, 9 })
    {
        talvor::selectPanelFinish (finish);
        EXPECT_EQ (talvor::VectorFieldPanel::sourceColour (0), talvor::PanelBase::warmAccent());
        EXPECT_EQ (talvor::VectorFieldPanel::sourceColour (1), talvor::PanelBase::accentColour());

        field->setSourceDisplay (0, 0.8f, -0.5f, 0.5f);
        field->setSourceDisplay (1, 0.4f, 0.5f, 0.5f);
        field->setSourceDisplay (2, 1.0f, -0.5f, -0.5f);
        field->setSourceDisplay (3, 0.1f, 0.6f, -0.4f);
        // Snapshots are written for a person to inspect. This part of the test makes no pixel
        // assertion.
        saveSnapshot (*field, "panel-rtrA-sources-finish" + juce::String (finish));
    }
    talvor::selectPanelFinish (0);

    // Values that are not numbers draw as the centre at rest.
    field->setSourceDisplay (0, std::numeric_limits<float>::infinity(), std::nanf (""), 0.0f);
    // Both the infinite level and the NaN x are expected to be stored as 0.
    EXPECT_EQ (field->sources[0].level, 0.0f);
    EXPECT_EQ (field->sources[0].x, 0.0f);
}

//==============================================================================
namespace
{
class DisplaysInTheRack : public EditorRig
{
protected:
    // Returns the racked panel for the given key, cast to PanelType, or null if the key is missing
    // or the panel is another type.
    template <typename PanelType>
    PanelType* panelOf (const juce::String& key)
    {
        for (auto& entry : editor->moduleEntries)
            if (entry.key == key)
                return dynamic_cast<PanelType*> (entry.panel.get());
        return nullptr;
    }
};
} // namespace

TEST_F (DisplaysInTheRack, TheTimerFeedsTheFieldAndTheLoopDisplay)
{
    openEditor();
    // rtrA and loopA each take two spaces, and mixA takes one.
    processor->setCabinetLayout ({ { "rtrA", 0 }, { "loopA", 2 }, { "mixA", 4 }, { "out", 5 } });
    auto* field = panelOf<talvor::VectorFieldPanel> ("rtrA");
    auto* looper = panelOf<talvor::MemoryCorePanel> ("loopA");
    auto* mixer = panelOf<talvor::ConfluxPanel> ("mixA");
    ASSERT_NE (field, nullptr);
    ASSERT_NE (looper, nullptr);
    ASSERT_NE (mixer, nullptr);
    // These accessors return a pointer to the display state only for their own panel type, and
    // null for any other panel.
    EXPECT_EQ (talvor::vectorFieldDisplay (*field), &field->sources);
    EXPECT_EQ (talvor::memoryCoreDisplay (*looper), &looper->display);
    EXPECT_EQ (talvor::vectorFieldDisplay (*looper), nullptr);
    EXPECT_EQ (talvor::memoryCoreDisplay (*field), nullptr);

    auto& router = *processor->rtr.modules[0];
    router.levelMeters[2].store (0.75f);
    router.positionX[2].store (-0.5f);
    router.positionY[2].store (0.25f);

    auto& loop = *processor->loop.modules[0];
    loop.positionLight.store (0.6f);
    loop.gateEventCount.store (3);
    loop.recording.store (true);

    auto& mix = *processor->mix.modules[0];
    mix.channelMeters[5].store (1.5f);
    mix.meterR.store (0.5f);

    // One timer pass copies the module atomics into the panels at once, with no waiting for the
    // timer.
    talvor::refreshPanelLights (*editor);

    EXPECT_FLOAT_EQ (field->sources[2].level, 0.75f);
    EXPECT_FLOAT_EQ (field->sources[2].x, -0.5f);
    EXPECT_FLOAT_EQ (field->sources[2].y, 0.25f);
    EXPECT_FLOAT_EQ (looper->display.position, 0.6f);
    EXPECT_EQ (looper->display.noteCount, 3);
    EXPECT_TRUE (looper->display.recording);

    // The mixer's lights: six channels, then left and right.
    EXPECT_FLOAT_EQ (mixer->channelLeds[5]->brightness, 1.0f);
    EXPECT_FLOAT_EQ (mixer->rightLed->brightness, 0.5f);
    // meterL is never stored, so the left light reads 0.
    EXPECT_FLOAT_EQ (mixer->leftLed->brightness, 0.0f);

    saveSnapshot (*looper, "panel-loopA-fed-by-the-timer");
}

TEST_F (DisplaysInTheRack, TheTimerRepaintsAllThatTheDisplaysDraw)
{
    openEditor();
    processor->setCabinetLayout ({ { "rtrA", 0 }, { "loopA", 2 }, { "out", 5 } });
    auto* field = panelOf<talvor::VectorFieldPanel> ("rtrA");
    auto* looper = panelOf<talvor::MemoryCorePanel> ("loopA");
    ASSERT_NE (field, nullptr);
    ASSERT_NE (looper, nullptr);

    // setCachedComponentImage gives ownership to the component, so these raw pointers are not
    // deleted by the test.
    auto* fieldRepaints = new RepaintRecorder();
    auto* looperRepaints = new RepaintRecorder();
    field->setCachedComponentImage (fieldRepaints);
    looper->setCachedComponentImage (looperRepaints);

    // A loud source on the field's top right corner: its circle (radius 9, outline 1.2)
    // reaches past the field's edges, and the notes counted show under the loop strip.
    auto& router = *processor->rtr.modules[0];
    router.levelMeters[0].store (1.0f);
    router.positionX[0].store (1.0f);
    router.positionY[0].store (1.0f);
    processor->loop.modules[0]->gateEventCount.store (3);

    talvor::refreshPanelLights (*editor);

    EXPECT_FLOAT_EQ (field->sources[0].x, 1.0f);
    // The square is centred on (572, 60), around the source at the field's top right corner, so
    // the circle's overflow past the edge is included in the repaint.
    EXPECT_TRUE (fieldRepaints->areas.containsRectangle ({ 562, 50, 20, 20 }));
    EXPECT_EQ (looper->display.noteCount, 3);
    // This strip is where the note count is drawn, and it must be repainted when the count
    // changes.
    EXPECT_TRUE (looperRepaints->areas.containsRectangle ({ 20, 188, 240, 10 }));

    // Setting null makes each component delete its recorder while the test still owns the panels.
    field->setCachedComponentImage (nullptr);
    looper->setCachedComponentImage (nullptr);
}
