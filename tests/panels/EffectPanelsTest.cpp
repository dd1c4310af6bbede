/*
 * Tests that the TimeRift panel shows either its time knobs or its division and tempo knobs, and
 * shows or hides its cross-feed knob, according to its sync and ping-pong switches. The switches
 * are moved by button clicks, by parameter writes on the message thread or another thread, by
 * preset choices, and by undo and redo. The Doppler panel test checks its knob layout and that its
 * light draws the level written into it. The syncCases table drives the first two tests and
 * expectFace checks all six knob visibilities at once. pumpMessages runs between each change and
 * each check so that queued updates reach the panel.
 */
#include "editor/EditorTestRig.h"
#include "editor/widgets/LabeledKnob.h"
#include "panels/PanelTestRig.h"
#include "panels/PresetMenu.h"

#include <gtest/gtest.h>
#include <thread>

using namespace marrowind::test;

namespace
{
// One table row: the two switch states, then the visibility expected for each knob group.
struct SyncCase
{
    bool sync;
    bool pingPong;
    bool timeKnobs; // TIME A and TIME B
    bool syncKnobs; // DIV A, DIV B and TEMPO
    bool crossFeed;
};

// Sync swaps the time knobs for the division and tempo knobs, and ping-pong hides cross-feed, each
// regardless of the other switch. The tests walk the rows in order, so each row starts from the
// state the previous row left.
const SyncCase syncCases[] {
    { false, false, true, false, true },
    { false, true, true, false, false },
    { true, false, false, true, true },
    { true, true, false, true, false },
};

// Checks all six knobs on every call, so a knob left visible in the wrong face fails too.
void expectFace (const talvor::TimeRiftPanel& panel, bool timeKnobs, bool syncKnobs, bool crossFeed)
{
    EXPECT_EQ (panel.timeA->isVisible(), timeKnobs);
    EXPECT_EQ (panel.timeB->isVisible(), timeKnobs);
    EXPECT_EQ (panel.divA->isVisible(), syncKnobs);
    EXPECT_EQ (panel.divB->isVisible(), syncKnobs);
    EXPECT_EQ (panel.tempo->isVisible(), syncKnobs);
    EXPECT_EQ (panel.crossFeed->isVisible(), crossFeed);
}

// Writes the normalised value 1 or 0 through the host-notifying path, as automation would, with no
// button involved.
void setSwitch (TalvorProcessor& processor, const juce::String& id, bool on)
{
    processor.getParameterState().getParameter (id)->setValueNotifyingHost (on ? 1.0f : 0.0f);
}
} // namespace

// Besides the clicks, checks the button texts and positions, that each division knob sits exactly
// where its time knob sits, and that the panel holds the processor's own sync parameter. It starts
// from the sync-off, ping-pong-off face.
TEST (TimeRiftPanel, ClicksOnSyncAndPingPongChooseTheKnobsShown)
{
    TalvorProcessor processor;
    RecordingHost host;
    auto panel = makeModulePanel (processor, host, "dlyA");
    auto& rift = dynamic_cast<talvor::TimeRiftPanel&> (*panel);

    EXPECT_EQ (rift.syncButton.getButtonText(), "SYNC");
    EXPECT_EQ (rift.pingPongButton.getButtonText(), "PING-PONG");
    EXPECT_EQ (rift.syncButton.getBounds(), juce::Rectangle<int> (14, 160, 54, 20));
    EXPECT_EQ (rift.pingPongButton.getBounds(), juce::Rectangle<int> (72, 160, 78, 20));
    EXPECT_EQ (rift.divA->getBounds(), rift.timeA->getBounds());
    EXPECT_EQ (rift.divB->getBounds(), rift.timeB->getBounds());
    EXPECT_EQ (rift.syncParameter, processor.getParameterState().getParameter ("dlyA.sync"));
    expectFace (rift, true, false, true);

    // triggerClick toggles, so each button is clicked only when its state differs from the row.
    // Clicking a button that already matches would flip it the wrong way.
    for (const auto& c : syncCases)
    {
        SCOPED_TRACE (juce::String ("sync ") + (c.sync ? "on" : "off") + ", ping-pong " + (c.pingPong ? "on" : "off"));

        // A click toggles the button, its attachment moves the parameter, then the face follows.
        if (rift.syncButton.getToggleState() != c.sync)
            rift.syncButton.triggerClick();
        if (rift.pingPongButton.getToggleState() != c.pingPong)
            rift.pingPongButton.triggerClick();
        // Lets the queued parameter callbacks reach the panel before the face is checked.
        pumpMessages (20);

        // getValue is normalised to 0..1, so above 0.5 reads as on.
        EXPECT_EQ (processor.getParameterState().getParameter ("dlyA.sync")->getValue() > 0.5f, c.sync);
        EXPECT_EQ (processor.getParameterState().getParameter ("dlyA.pingpong")->getValue() > 0.5f, c.pingPong);
        expectFace (rift, c.timeKnobs, c.syncKnobs, c.crossFeed);

        const bool shownSync = c.sync;
        // Saves one image per switch combination, named after both switches.
        saveSnapshot (rift, juce::String ("panel-dlyA-sync-") + (shownSync ? "on" : "off") + "-pingpong-"
                                + (c.pingPong ? "on" : "off"));
    }
}

// The switches are moved on the parameter state alone, so only the panel's parameter listeners can
// update the face.
TEST (TimeRiftPanel, TheFaceFollowsSwitchesChangedElsewhere)
{
    TalvorProcessor processor;
    RecordingHost host;
    auto panel = makeModulePanel (processor, host, "dlyB");
    auto& rift = dynamic_cast<talvor::TimeRiftPanel&> (*panel);

    for (const auto& c : syncCases)
    {
        setSwitch (processor, "dlyB.sync", c.sync);
        setSwitch (processor, "dlyB.pingpong", c.pingPong);
        pumpMessages (30);
        SCOPED_TRACE (juce::String ("sync ") + (c.sync ? "on" : "off") + ", ping-pong " + (c.pingPong ? "on" : "off"));
        expectFace (rift, c.timeKnobs, c.syncKnobs, c.crossFeed);
    }

    // Changes of the switches from another thread arrive on the message thread.
    std::thread elsewhere ([&processor] { setSwitch (processor, "dlyB.sync", false); });
    // The last table row leaves sync on, so the time knobs are hidden until the thread's write
    // reaches the panel. The wait ends as soon as they show, or after 2000.
    EXPECT_TRUE (pumpMessagesUntil ([&rift] { return rift.timeA->isVisible(); }, 2000));
    // Joined before the processor leaves scope, because the thread holds a reference to it.
    elsewhere.join();
}

namespace
{
// Full-editor fixture that finds the dlyA panel in the rack and picks presets from the same menu
// the editor builds for it.
class TimeRiftInTheRack : public EditorRig
{
protected:
    // Null when no rack entry has key dlyA or its panel is not a TimeRiftPanel; callers assert on
    // it.
    talvor::TimeRiftPanel* riftPanel()
    {
        for (auto& entry : editor->moduleEntries)
            if (entry.key == "dlyA")
                return dynamic_cast<talvor::TimeRiftPanel*> (entry.panel.get());
        return nullptr;
    }

    // Runs the action of the first item whose text matches and that has an action; items without
    // one are skipped. FAIL records a fatal failure and returns from this helper only.
    void choosePreset (const juce::String& name)
    {
        const auto menu = buildModulePresetMenu (*editor, "dlyA", "dly");
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == name && it.getItem().action != nullptr)
                return it.getItem().action();
        FAIL() << "no preset " << name;
    }
};
} // namespace

// Dotted Eighth turns sync on and Ping-Pong 1/8 also turns ping-pong on. Each undo steps back one
// preset and the redo reapplies Dotted Eighth.
TEST_F (TimeRiftInTheRack, ThePresetMenuUndoAndRedoBringTheirControls)
{
    openEditor();
    // The module must be in the cabinet layout before its panel can be found among the editor's
    // entries.
    processor->setCabinetLayout ({ { "dlyA", 0 }, { "out", 1 } });
    auto* rift = riftPanel();
    ASSERT_NE (rift, nullptr);
    expectFace (*rift, true, false, true);

    choosePreset ("Dotted Eighth");
    pumpMessages (30);
    expectFace (*rift, false, true, true);

    choosePreset ("Ping-Pong 1/8");
    pumpMessages (30);
    expectFace (*rift, false, true, false);
    EXPECT_TRUE (rift->pingPongButton.getToggleState());

    // One undo returns to the Dotted Eighth face: sync on, ping-pong off, cross-feed back.
    processor->undoRedo (-1);
    pumpMessages (30);
    expectFace (*rift, false, true, true);

    processor->undoRedo (-1);
    pumpMessages (30);
    expectFace (*rift, true, false, true);

    processor->undoRedo (1);
    pumpMessages (30);
    expectFace (*rift, false, true, true);
}

//==============================================================================
TEST (DopplerPanel, LargeShiftKnobAndItsLegends)
{
    TalvorProcessor processor;
    RecordingHost host;
    auto panel = makeModulePanel (processor, host, "shfA");
    auto& doppler = dynamic_cast<talvor::DopplerPanel&> (*panel);

    EXPECT_EQ (doppler.shiftKnob->getBounds(), juce::Rectangle<int> (50, 70, 200, 190));
    EXPECT_EQ (doppler.shiftKnob->label.getText(), "SHIFT");
    EXPECT_EQ (doppler.mixKnob->parameterId, "shfA.mix");
    EXPECT_EQ (doppler.led->getBounds(), juce::Rectangle<int> (250, 306, 24, 24));

    // The light shows what the timer writes into it.
    const auto dark = renderComponent (doppler);
    talvor::setLedLevel (*doppler.led, 1.0f);
    const auto lit = renderComponent (doppler);
    // (262, 318) is the centre of the light's 24 by 24 bounds at (250, 306).
    EXPECT_NE (lit.getPixelAt (262, 318), dark.getPixelAt (262, 318));
}
