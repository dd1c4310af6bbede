/*
 * Builds each option panel straight on a fresh processor's parameter state tree and checks its
 * default look, its layout, what its controls store, what its reset removes and how the knob
 * choice fills the held-knob registry. The fixture clears that registry before and after each test
 * because it outlives any one processor, so knobs held in one test would otherwise still be held
 * in the next. Panels that open a call-out box are found by pumping messages while walking the
 * host's children. Several tests save a snapshot image of the panel for visual checks.
 */
#include "engine/TalvorProcessor.h"
#include "generation/AnimateOptions.h"
#include "generation/GenerationControls.h"
#include "generation/HeldKnobs.h"
#include "generation/RepatchOptions.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

using namespace marrowind::test;

namespace
{
// Range labels join their two ends with this en dash, so expected texts are built from it rather
// than from a hyphen.
const juce::String enDash = juce::String::charToString ((juce::juce_wchar) 0x2013);

// Compares the visible item text, so a test checks what the user reads rather than the item ID.
juce::String selectedText (const juce::ComboBox& box)
{
    return box.getItemText (box.getSelectedItemIndex());
}

/** A processor for the panels that edit its parameter state; held knobs emptied. */
struct OptionPanels : ::testing::Test
{
    // The registry is cleared before the processor exists, so nothing the constructor reads or
    // builds starts from knobs held by an earlier test.
    void SetUp() override
    {
        heldKnobRegistry().clear();
        processor = std::make_unique<TalvorProcessor>();
    }

    // The processor goes first, so the registry is emptied last and ends each test empty whatever
    // the test or the processor's teardown left in it.
    void TearDown() override
    {
        processor.reset();
        heldKnobRegistry().clear();
    }

    juce::AudioProcessorValueTreeState& parameters() { return processor->getParameterState(); }
    // juce::ValueTree is a shared handle, so the copy returned here edits the processor's own
    // tree, not a detached one.
    juce::ValueTree state() { return parameters().state; }

    std::unique_ptr<TalvorProcessor> processor;
};
} // namespace

// Builds the full panel on an untouched tree and expects the built-in defaults, which are shown
// without being written.
TEST_F (OptionPanels, FreshRandomSettingsShowTheDefaults)
{
    RandomOptions panel (state());

    EXPECT_EQ (panel.getName(), "Random settings");
    EXPECT_EQ (panel.getWidth(), 388);
    EXPECT_EQ (panel.getHeight(), 686);

    // The three defaults show as ranges 4 to 24 spaces, 12 to 100 percent and 60 to 160 BPM.
    EXPECT_EQ (panel.rackSizeLabel.getText(), "Rack range: 4" + enDash + "24 spaces");
    EXPECT_EQ (panel.densityLabel.getText(), "Cable density: 12" + enDash + "100%");
    EXPECT_EQ (panel.tempoLabel.getText(), "Tempo: 60" + enDash + "160 BPM / follows MIDI clock");
    EXPECT_EQ (selectedText (panel.directionBox), "Any");
    EXPECT_EQ (selectedText (panel.styleBox), "Shuffle styles");
    EXPECT_EQ (selectedText (panel.keyBox), "C");
    EXPECT_EQ (selectedText (panel.scaleBox), "MIN PENT");

    struct Toggle
    {
        juce::ToggleButton& button;
        bool on;
    };
    const Toggle toggles[] = { { panel.lockRack, false }, { panel.lockPanels, false }, { panel.lockCables, false },
                               { panel.includeMidi, true }, { panel.reverb, true }, { panel.delay, true },
                               { panel.varyFullness, false }, { panel.varyKeyScale, true } };
    // By default the three locks are off, vary fullness is off and the rest are on.
    for (const auto& t : toggles)
        EXPECT_EQ (t.button.getToggleState(), t.on) << t.button.getButtonText();

    // Key and scale wait for "Vary key & scale" to be off.
    EXPECT_FALSE (panel.keyBox.isEnabled());
    // The default direction, "Any", enables the style box, as in the direction table of the next
    // test.
    EXPECT_TRUE (panel.styleBox.isEnabled());

    // Reading the panel stores nothing.
    EXPECT_EQ (state().getNumProperties(), RandomOptions (state()).state.getNumProperties());
    EXPECT_FALSE (state().hasProperty ("soundDirection"));

    // The rectangles below come from the panel's own layout at its default 388 by 686 size: a
    // 12-pixel margin on each side leaves 388 - 24 = 364 for full-width rows such as the title and
    // the note.
    panel.setBounds (panel.getBounds());
    EXPECT_EQ (panel.titleLabel.getBounds(), juce::Rectangle<int> (12, 12, 364, 30));
    EXPECT_EQ (panel.lockRack.getBounds(), juce::Rectangle<int> (12, 42, 121, 40));
    EXPECT_EQ (panel.keyBox.getBounds(), juce::Rectangle<int> (14, 342, 86, 36));
    EXPECT_EQ (panel.noteLabel.getBounds(), juce::Rectangle<int> (12, 570, 364, 104));
    saveSnapshot (panel, "random-options");
}

TEST_F (OptionPanels, CompactRandomSettingsKeepDirectionStyleKeyScaleAndTempo)
{
    // Passing true builds the compact form, which hides the title, locks, rack and density ranges,
    // the MIDI switch and the note, and shrinks the height from 686 to 320.
    talvor::GenerationControls panel (state(), true);
    EXPECT_EQ (panel.getWidth(), 388);
    EXPECT_EQ (panel.getHeight(), 320);

    for (juce::Component* hidden : { (juce::Component*) &panel.titleLabel, (juce::Component*) &panel.lockRack,
                                     (juce::Component*) &panel.rackSizeRange, (juce::Component*) &panel.densityRange,
                                     (juce::Component*) &panel.includeMidi, (juce::Component*) &panel.noteLabel })
        EXPECT_FALSE (hidden->isVisible()) << hidden->getName();

    EXPECT_TRUE (panel.tempoRange.isVisible());
    // With the title hidden, the direction box moves up to y 34.
    EXPECT_EQ (panel.directionBox.getBounds(), juce::Rectangle<int> (12, 34, 364, 42));
    EXPECT_EQ (panel.tempoRange.getBounds(), juce::Rectangle<int> (12, 258, 364, 44));
    saveSnapshot (panel, "random-options-compact");
}

TEST_F (OptionPanels, SoundDirectionDecidesWhichControlsCount)
{
    RandomOptions panel (state());
    int changes = 0;
    panel.onChange = [&changes] { ++changes; };

    struct Case
    {
        int direction;
        bool style, tempo, vary, keyWithVaryOff;
    };
    // Each row gives the enabled state of style, tempo, the vary switch, and key and scale, for
    // one stored direction.
    const Case cases[] = {
        { 0, false, false, false, false }, // Explore
        { 1, true, true, true, true },     // Melodic
        { 2, true, true, false, false },   // Rhythmic
        { 3, true, true, true, true },     // Melodic + Rhythmic
        { 4, true, true, true, true },     // Any
    };

    // Vary key and scale is turned off first, so the enabled state of the key and scale boxes
    // depends on the direction alone; with it on they stay disabled.
    panel.varyKeyScale.setToggleState (false, juce::sendNotificationSync);
    for (const auto& c : cases)
    {
        // Item IDs start at 1 and stored values at 0, so Explore is ID 1 and stores 0.
        panel.directionBox.setSelectedId (c.direction + 1, juce::sendNotificationSync);
        EXPECT_EQ ((int) state().getProperty ("soundDirection"), c.direction);
        EXPECT_EQ (panel.styleBox.isEnabled(), c.style) << c.direction;
        EXPECT_EQ (panel.tempoRange.isEnabled(), c.tempo) << c.direction;
        EXPECT_EQ (panel.varyKeyScale.isEnabled(), c.vary) << c.direction;
        EXPECT_EQ (panel.keyBox.isEnabled(), c.keyWithVaryOff) << c.direction;
        EXPECT_EQ (panel.scaleBox.isEnabled(), c.keyWithVaryOff) << c.direction;
    }
    // This is a lower bound of one call per direction, since the earlier vary toggle may also call
    // back.
    EXPECT_GE (changes, 5);
}

TEST_F (OptionPanels, RandomSettingsStoreWhatTheControlsShow)
{
    RandomOptions panel (state());

    // triggerClick posts the click as a message, so the pump below is needed before the tree shows
    // its effect.
    panel.lockRack.triggerClick();
    pumpMessages (20);
    // Turning the rack lock on stores false under randCaseSize and disables the rack size range.
    EXPECT_FALSE ((bool) state().getProperty ("randCaseSize"));
    EXPECT_FALSE (panel.rackSizeRange.isEnabled());
    panel.lockRack.triggerClick();
    pumpMessages (20);
    EXPECT_TRUE ((bool) state().getProperty ("randCaseSize"));

    // Style IDs sit two above the stored value: ID 13 stores 11, and ID 1, "Shuffle styles",
    // stores -1.
    panel.styleBox.setSelectedId (13, juce::sendNotificationSync);
    EXPECT_EQ ((int) state().getProperty ("soundPalette"), 11);
    panel.styleBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ ((int) state().getProperty ("soundPalette"), -1);

    panel.tempoRange.setMinAndMaxValues (90.0, 120.0, juce::sendNotificationSync);
    EXPECT_EQ ((double) state().getProperty ("soundTempoMin"), 90.0);
    EXPECT_EQ ((double) state().getProperty ("soundTempoMax"), 120.0);
    EXPECT_EQ (panel.tempoLabel.getText(), "Tempo: 90" + enDash + "120 BPM / follows MIDI clock");

    // Broken or reversed values from a file show as sorted, finite ranges.
    state().setProperty ("randPatchMin", "nan", nullptr);
    // The stored minimum 20 is above the maximum 8, so the reloaded panel must sort them.
    state().setProperty ("randSizeMin", 20, nullptr);
    state().setProperty ("randSizeMax", 8, nullptr);
    state().setProperty ("soundScale", "4294967297", nullptr);
    // A second panel is built so these broken values are read at construction, the way a loaded
    // file would be.
    RandomOptions reloaded (state());
    // The non-numeric "nan" minimum falls back to the default 12.
    EXPECT_EQ (reloaded.densityLabel.getText(), "Cable density: 12" + enDash + "100%");
    // The reversed pair 20 and 8 shows as 8 to 20.
    EXPECT_EQ (reloaded.rackSizeLabel.getText(), "Rack range: 8" + enDash + "20 spaces");
    EXPECT_EQ (selectedText (reloaded.scaleBox), "PHRYG DOM");
}

// Repatch defaults show as four percentage texts, and no last-repatch line until both last-repatch
// keys exist.
TEST_F (OptionPanels, RepatchOptionsShowTheDefaultsAndTheLastRepatch)
{
    talvor::RepatchOptions panel (parameters());
    EXPECT_EQ (panel.getWidth(), 392);
    EXPECT_EQ (panel.getHeight(), 588);

    EXPECT_EQ (panel.valueTexts(), juce::StringArray ({ "60%", "70%", "25%", "45%" }));
    EXPECT_TRUE (panel.lastRepatchLine().isEmpty());
    EXPECT_TRUE (panel.includeReverb.getToggleState());
    EXPECT_TRUE (panel.includeDelay.getToggleState());
    EXPECT_TRUE (panel.includeMidi.getToggleState());
    EXPECT_FALSE (panel.allModules.getToggleState());
    EXPECT_FALSE (panel.flowOrder.isEnabled());
    EXPECT_EQ (panel.density.getName(), "Cable density");
    EXPECT_EQ (panel.flowOrder.getBounds(), juce::Rectangle<int> (34, 436, 342, 21));
    EXPECT_EQ (panel.reset.getBounds(), juce::Rectangle<int> (242, 554, 134, 24));

    state().setProperty ("rpLastDensity", 0.456, nullptr);
    state().setProperty ("rpLastCableCount", 37, nullptr);
    // 0.456 is shown rounded to 46%, next to the stored cable count.
    EXPECT_EQ (panel.lastRepatchLine(), "Last repatch: 46% / 37 cables");

    // Rolling density stores true under rpDensityRandom, disables the slider and replaces its text
    // with "rolled".
    panel.rollDensity.triggerClick();
    pumpMessages (20);
    EXPECT_TRUE ((bool) state().getProperty ("rpDensityRandom"));
    EXPECT_FALSE (panel.density.isEnabled());
    EXPECT_EQ (panel.valueTexts()[0], "rolled");

    // Flow order is enabled only once reorder is on.
    panel.reorder.triggerClick();
    pumpMessages (20);
    EXPECT_TRUE (panel.flowOrder.isEnabled());

    panel.stacking.setValue (0.8, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ ((double) state().getProperty ("rpStack"), 0.8);
    saveSnapshot (panel, "repatch-options");
}

// Reset must remove exactly the fourteen option keys; the last-repatch record and the other rp key
// have to stay.
TEST_F (OptionPanels, RepatchResetRemovesTheFourteenKeysOnly)
{
    const char* const keys[] = { "rpAllOsc", "rpAllModules", "rpReverb", "rpDelay", "rpMidi", "rpReorder",
                                 "rpFlowOrder", "rpDensity", "rpDensityRandom", "rpMelodic", "rpMelodicRandom",
                                 "rpKnobVar", "rpStack", "rpUseAnimLocks" };
    // The value 1 turns every switch on; on rpDensityRandom it is what disables the density slider
    // further down.
    for (const char* key : keys)
        state().setProperty (key, 1, nullptr);
    state().setProperty ("rpLastDensity", 0.3, nullptr);
    state().setProperty ("rpLastCableCount", 12, nullptr);
    state().setProperty ("rpSmart", 1, nullptr);
    const int before = state().getNumProperties();

    talvor::RepatchOptions panel (parameters());
    EXPECT_TRUE (panel.allModules.getToggleState());
    EXPECT_FALSE (panel.density.isEnabled());

    panel.reset.triggerClick();
    pumpMessages (20);

    for (const char* key : keys)
        EXPECT_FALSE (state().hasProperty (key)) << key;
    // The count falling by exactly 14 shows that reset removed no other property.
    EXPECT_EQ (state().getNumProperties(), before - 14);
    EXPECT_TRUE (state().hasProperty ("rpLastDensity"));
    EXPECT_TRUE (state().hasProperty ("rpLastCableCount"));

    EXPECT_EQ (panel.valueTexts(), juce::StringArray ({ "60%", "70%", "25%", "45%" }));
    EXPECT_FALSE (panel.allModules.getToggleState());
    EXPECT_TRUE (panel.includeReverb.getToggleState());
    EXPECT_TRUE (panel.density.isEnabled());
    EXPECT_FALSE (panel.flowOrder.isEnabled());
}

TEST_F (OptionPanels, ReknobOptionsStoreAndReset)
{
    // A stored zero is below the slider's range, so the panel shows 0.05 instead.
    state().setProperty ("rkAmount", 0.0, nullptr);
    talvor::ReknobOptions panel (parameters());
    EXPECT_EQ (panel.getWidth(), 392);
    EXPECT_EQ (panel.getHeight(), 228);
    EXPECT_DOUBLE_EQ (panel.amount.getValue(), 0.05); // the slider cannot go below 5%
    EXPECT_TRUE (panel.musical.getToggleState());

    panel.useAnimatorLocks.triggerClick();
    pumpMessages (20);
    EXPECT_TRUE ((bool) state().getProperty ("rkUseAnimLocks"));

    // Reset removes the three rk keys and shows amount 0.45, musical on and animator locks off.
    panel.reset.triggerClick();
    pumpMessages (20);
    for (const char* key : { "rkAmount", "rkMelodic", "rkUseAnimLocks" })
        EXPECT_FALSE (state().hasProperty (key)) << key;
    EXPECT_DOUBLE_EQ (panel.amount.getValue(), 0.45);
    EXPECT_TRUE (panel.musical.getToggleState());
    EXPECT_FALSE (panel.useAnimatorLocks.getToggleState());
    saveSnapshot (panel, "reknob-options");
}

TEST_F (OptionPanels, AnimateOptionsCallBackAndResetKeepsTheKnobChoice)
{
    int changes = 0, speedChanges = 0, choices = 0;
    // The three callbacks are, in order, general changes, speed changes and knob-choice changes,
    // each counted apart.
    AnimateOptions panel (parameters(), [&] { ++changes; }, [&] { ++speedChanges; }, [&] { ++choices; });
    EXPECT_EQ (panel.getWidth(), 392);
    EXPECT_EQ (panel.getHeight(), 408);
    EXPECT_DOUBLE_EQ (panel.amount.getValue(), 0.35);
    EXPECT_TRUE (panel.knobChoice.custom.getToggleState());
    EXPECT_EQ (panel.knobChoice.getBounds(), juce::Rectangle<int> (16, 56, 360, 46));

    panel.amount.setValue (0.6, juce::sendNotificationSync);
    panel.speed.setValue (1.0, juce::sendNotificationSync);
    panel.rollVariance.triggerClick();
    pumpMessages (20);
    // Amount and the variance roll each give one general change; speed goes only to its own
    // callback.
    EXPECT_EQ (changes, 2);
    EXPECT_EQ (speedChanges, 1);
    EXPECT_FALSE (panel.variance.isEnabled());
    EXPECT_DOUBLE_EQ ((double) state().getProperty ("animAmount"), 0.6);
    EXPECT_TRUE ((bool) state().getProperty ("animVarianceRandom"));

    // No knobs stores "none" and holds the float knobs, so osc1.coarse is no longer free.
    panel.knobChoice.noKnobs.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (choices, 1);
    EXPECT_EQ (state().getProperty ("animKnobMode").toString(), "none");
    EXPECT_FALSE (isKnobFree ("osc1.coarse"));
    EXPECT_TRUE (isKnobFree ("osc1.transpose")); // whole-number knobs never move anyway
    // The held list is kept here to show that reset leaves it untouched.
    const auto held = state().getProperty (knobHeldKey).toString();

    panel.reset.triggerClick();
    pumpMessages (20);
    // Reset gives one more general change but keeps the knob mode and the held list.
    EXPECT_EQ (changes, 3);
    for (const char* key : { "animAmount", "animVariance", "animMelodic", "animSpeed", "animAmountRandom",
                             "animVarianceRandom" })
        EXPECT_FALSE (state().hasProperty (key)) << key;
    EXPECT_EQ (state().getProperty ("animKnobMode").toString(), "none");
    EXPECT_EQ (state().getProperty (knobHeldKey).toString(), held);
    EXPECT_TRUE (panel.variance.isEnabled());
    EXPECT_DOUBLE_EQ (panel.speed.getValue(), 0.5);

    // All knobs empties the registry and stores an empty held list.
    panel.knobChoice.allKnobs.triggerClick();
    pumpMessages (20);
    EXPECT_TRUE (heldKnobRegistry().empty());
    EXPECT_EQ (state().getProperty (knobHeldKey).toString(), "");
    saveSnapshot (panel, "animate-options");
}

TEST_F (OptionPanels, NoKnobsHoldsEveryFloatKnobAndCustomStartsFromIt)
{
    // A knob selection with no callback edits the same tree and registry as the one inside the
    // animate panel.
    talvor::AnimationKnobSelection selection (parameters(), nullptr);
    selection.setMode ("none");

    int floats = 0;
    // Each float parameter must be held after "none", and the registry must hold exactly that
    // many.
    for (auto* p : processor->getParameters())
        if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (p))
        {
            ++floats;
            EXPECT_FALSE (isKnobFree (f->getParameterID()));
        }
    EXPECT_EQ ((int) heldKnobRegistry().size(), floats);
    EXPECT_EQ (state().getProperty (knobHeldKey).toString(), heldKnobsToString());

    // Custom starts from the knobs already held, so the count stays the same.
    selection.setMode ("custom");
    EXPECT_EQ ((int) heldKnobRegistry().size(), floats);
    EXPECT_EQ (state().getProperty ("animKnobMode").toString(), "custom");

    state().setProperty ("animKnobMode", "all", nullptr);
    // Building a selection from a stored "all" only sets its toggle; the registry is not released.
    talvor::AnimationKnobSelection shown (parameters(), nullptr);
    EXPECT_TRUE (shown.allKnobs.getToggleState());
    EXPECT_EQ ((int) heldKnobRegistry().size(), floats); // showing the choice does not act on it
}

TEST_F (OptionPanels, SoundDirectionFromRepatchEditsTheProcessorsOwnTree)
{
    // The panel is put in a sized host, so the call-out box it opens gets a parent to search.
    juce::Component host;
    host.setSize (900, 900);
    talvor::RepatchOptions panel (parameters());
    host.addAndMakeVisible (panel);

    panel.soundDirection.triggerClick();
    talvor::GenerationControls* controls = nullptr;
    pumpMessagesUntil ([&] {
        for (auto* child : host.getChildren())
            if (auto* box = dynamic_cast<juce::CallOutBox*> (child))
                for (auto* inner : box->getChildren())
                    if ((controls = dynamic_cast<talvor::GenerationControls*> (inner)) != nullptr)
                        return true;
        return false;
    }, 2000);

    ASSERT_NE (controls, nullptr);
    EXPECT_TRUE (controls->compact);
    // ID 1 is Explore, stored as 0 in the processor's own tree.
    controls->directionBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ ((int) state().getProperty ("soundDirection"), 0);

    // The open box is dismissed, and the pump lets that dismissal run before the host goes.
    for (auto* child : host.getChildren())
        if (auto* box = dynamic_cast<juce::CallOutBox*> (child))
            box->dismiss();
    pumpMessages (50);
}
