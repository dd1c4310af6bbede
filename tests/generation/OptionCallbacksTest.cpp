// The option panels' controls driven through their components: what each stores in the
// state tree, and what the editor does when ANIMATE's and REPATCH's panels call back.

#include "editor/EditorTestRig.h"
#include "generation/AnimateOptions.h"
#include "generation/Animator.h"
#include "generation/GenerationControls.h"
#include "generation/HeldKnobs.h"
#include "generation/RepatchOptions.h"

using namespace marrowind::test;

namespace
{
struct OptionCallbacks : EditorRig
{
    void SetUp() override
    {
        heldKnobRegistry().clear();
        EditorRig::SetUp();
    }

    void TearDown() override
    {
        EditorRig::TearDown();
        focusWindow.reset();
        heldKnobRegistry().clear();
    }

    /** A call-out box dismisses itself within 200 ms while the process is not the
        foreground one, which on a bare virtual display depends on what ran before. A
        focused window of our own makes this process the foreground one; false when the
        display gives no focus. */
    bool becomeForegroundProcess()
    {
        focusWindow = std::make_unique<juce::Component>();
        focusWindow->setBounds (0, 0, 40, 40);
        focusWindow->addToDesktop (0);
        focusWindow->setVisible (true);
        focusWindow->toFront (true);
        return pumpMessagesUntil ([] { return juce::Process::isForegroundProcess(); }, 2000);
    }

    std::unique_ptr<juce::Component> focusWindow;

    /** The panel of type T inside a call-out box that is a child of `parent`, once the
        box is there; null after two seconds. */
    template <typename T>
    static T* findInCallOut (juce::Component& parent, juce::CallOutBox** boxFound = nullptr)
    {
        T* found = nullptr;
        pumpMessagesUntil ([&] {
            for (auto* child : parent.getChildren())
                if (auto* box = dynamic_cast<juce::CallOutBox*> (child))
                    for (auto* inner : box->getChildren())
                        if (auto* panel = dynamic_cast<T*> (inner))
                        {
                            found = panel;
                            if (boxFound != nullptr)
                                *boxFound = box;
                        }
            return found != nullptr;
        }, 2000);
        return found;
    }

    static void dismissCallOuts (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
            if (auto* box = dynamic_cast<juce::CallOutBox*> (child))
                box->dismiss();
        pumpMessages (50);
    }

    juce::var stored (const char* key) { return state().getProperty (key); }

    /** The names of the state tree's properties that begin with `prefix`. */
    juce::StringArray keysStartingWith (const juce::String& prefix)
    {
        juce::StringArray keys;
        for (int i = 0; i < state().getNumProperties(); ++i)
            if (state().getPropertyName (i).toString().startsWith (prefix))
                keys.add (state().getPropertyName (i).toString());
        return keys;
    }
};
} // namespace

TEST_F (OptionCallbacks, EveryRandomSettingStoresWhatItsControlShowsAndCallsBack)
{
    RandomOptions panel (state());
    int changes = 0;
    panel.onChange = [&changes] { ++changes; };
    int expectedChanges = 0;

    // A lock is on when its key is false.
    const std::pair<juce::ToggleButton*, const char*> locks[] = {
        { &panel.lockRack, "randCaseSize" }, { &panel.lockPanels, "randTheme" }, { &panel.lockCables, "randCableWay" }
    };
    for (auto [lock, key] : locks)
    {
        click (*lock);
        EXPECT_TRUE (lock->getToggleState()) << key;
        EXPECT_EQ (stored (key), juce::var (false)) << key;
        click (*lock);
        EXPECT_EQ (stored (key), juce::var (true)) << key;
        expectedChanges += 2;
    }

    const std::pair<juce::ToggleButton*, const char*> switches[] = {
        { &panel.includeMidi, "randomMidi" }, { &panel.reverb, "randReverb" }, { &panel.delay, "randDelay" },
        { &panel.varyFullness, "randCaseVary" }, { &panel.varyKeyScale, "soundVaryKeyScale" }
    };
    for (auto [toggle, key] : switches)
    {
        const bool before = toggle->getToggleState();
        click (*toggle);
        EXPECT_EQ (stored (key), juce::var (! before)) << key;
        ++expectedChanges;
    }

    // Combo boxes store the item number less one; the style box starts at -1.
    struct Choice
    {
        juce::ComboBox& box;
        int id;
        const char* key;
        int value;
    };
    const Choice choices[] = {
        { panel.directionBox, 3, "soundDirection", 2 }, { panel.directionBox, 1, "soundDirection", 0 },
        { panel.directionBox, 5, "soundDirection", 4 }, { panel.keyBox, 10, "soundRoot", 9 },
        { panel.scaleBox, 1, "soundScale", 0 },         { panel.styleBox, 2, "soundPalette", 0 },
        { panel.styleBox, 1, "soundPalette", -1 },      { panel.styleBox, 13, "soundPalette", 11 },
    };
    for (const auto& c : choices)
    {
        c.box.setSelectedId (c.id, juce::sendNotificationSync);
        EXPECT_EQ ((int) stored (c.key), c.value) << c.key << " id " << c.id;
        EXPECT_TRUE (stored (c.key).isInt()) << c.key;
        ++expectedChanges;
    }

    // Range sliders store the low thumb under the min key and the high one under the max key.
    struct Range
    {
        juce::Slider& slider;
        double low, high;
        const char *minKey, *maxKey;
    };
    const Range ranges[] = { { panel.rackSizeRange, 8.0, 16.0, "randSizeMin", "randSizeMax" },
                             { panel.densityRange, 0.3, 0.7, "randPatchMin", "randPatchMax" },
                             { panel.tempoRange, 90.0, 150.0, "soundTempoMin", "soundTempoMax" } };
    for (const auto& r : ranges)
    {
        r.slider.setMinAndMaxValues (r.low, r.high, juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ ((double) stored (r.minKey), r.low) << r.minKey;
        EXPECT_DOUBLE_EQ ((double) stored (r.maxKey), r.high) << r.maxKey;
        expectedChanges += 1;
    }
    EXPECT_EQ (panel.rackSizeLabel.getText(), "Rack range: 8" + juce::String::charToString (0x2013) + "16 spaces");

    // One call of the change callback per change, each after the store.
    EXPECT_EQ (changes, expectedChanges);
}

TEST_F (OptionCallbacks, ReknobResetLeavesNoReknobKeyAndShowsTheDefaults)
{
    talvor::ReknobOptions panel (processor->getParameterState());

    panel.amount.setValue (0.8, juce::sendNotificationSync);
    click (panel.musical);
    click (panel.useAnimatorLocks);
    EXPECT_DOUBLE_EQ ((double) stored ("rkAmount"), 0.8);
    EXPECT_EQ (stored ("rkMelodic"), juce::var (false));
    EXPECT_EQ (stored ("rkUseAnimLocks"), juce::var (true));

    click (panel.reset);
    EXPECT_TRUE (keysStartingWith ("rk").isEmpty()) << keysStartingWith ("rk").joinIntoString (", ");
    EXPECT_DOUBLE_EQ (panel.amount.getValue(), 0.45);
    EXPECT_TRUE (panel.musical.getToggleState());
    EXPECT_FALSE (panel.useAnimatorLocks.getToggleState());

    // Showing the defaults stores nothing again.
    pumpMessages (20);
    EXPECT_TRUE (keysStartingWith ("rk").isEmpty());
}

TEST_F (OptionCallbacks, AnimateOptionsFromTheEditorReseedSpeedUpAndRefresh)
{
    if (! becomeForegroundProcess())
        GTEST_SKIP() << "the display gives this process no focus, so call-out boxes close by themselves";

    auto& editor = openEditor();
    editor.setBounds (0, 0, 1824, 936);
    click (editor.animateButton);
    ASSERT_TRUE (isAnimationOn (*processor));
    auto* animator = processor->getAnimator();
    ASSERT_NE (animator, nullptr);
    ASSERT_FALSE (animator->entries.empty());

    editor.animateButton.onRightClick();
    auto* panel = findInCallOut<AnimateOptions> (editor.content);
    ASSERT_NE (panel, nullptr);

    // Amount and variance reseed: the next seed, entries drawn afresh.
    auto seed = animator->seedCounter;
    panel->amount.setValue (0.9, juce::sendNotificationSync);
    EXPECT_EQ (animator->seedCounter, ++seed);
    EXPECT_FLOAT_EQ (animator->entries.front().depth, 0.9f * 0.3f);
    panel->variance.setValue (0.1, juce::sendNotificationSync);
    EXPECT_EQ (animator->seedCounter, ++seed);

    // Speed only rescales the rates of the knobs already moving.
    const float rate = animator->entries.front().rate;
    panel->speed.setValue (1.0, juce::sendNotificationSync);
    EXPECT_EQ (animator->seedCounter, seed);
    EXPECT_DOUBLE_EQ ((double) stored ("animSpeed"), 1.0);
    EXPECT_NEAR (animator->entries.front().speedRate, rate * std::pow (2.0f, 2.5f), 1.0e-5f);

    click (panel->rollAmount);
    EXPECT_FALSE (panel->amount.isEnabled());
    click (panel->rollVariance);
    click (panel->musical);
    EXPECT_EQ (stored ("animMelodic"), juce::var (false));
    seed += 3;
    EXPECT_EQ (animator->seedCounter, seed);

    click (panel->reset);
    for (const char* key : { "animAmount", "animVariance", "animMelodic", "animSpeed", "animAmountRandom",
                             "animVarianceRandom" })
        EXPECT_FALSE (state().hasProperty (key)) << key;
    EXPECT_DOUBLE_EQ (panel->amount.getValue(), 0.35);
    EXPECT_DOUBLE_EQ (panel->variance.getValue(), 0.5);
    EXPECT_DOUBLE_EQ (panel->speed.getValue(), 0.5);
    EXPECT_TRUE (panel->musical.getToggleState());
    EXPECT_FALSE (panel->rollAmount.getToggleState());
    EXPECT_FALSE (panel->rollVariance.getToggleState());
    EXPECT_TRUE (panel->amount.isEnabled() && panel->variance.isEnabled());
    EXPECT_EQ (animator->seedCounter, ++seed); // reseeded
    EXPECT_FLOAT_EQ (animator->entries.front().depth, 0.35f * 0.3f);
    EXPECT_TRUE (state().hasProperty ("animOn")); // the switch itself is no option

    // A knob choice refreshes: same seed, and "No knobs" leaves nothing to move.
    click (panel->knobChoice.noKnobs);
    EXPECT_EQ (stored ("animKnobMode").toString(), "none");
    EXPECT_EQ (animator->seedCounter, seed);
    EXPECT_TRUE (animator->entries.empty());

    dismissCallOuts (editor.content);
}

TEST_F (OptionCallbacks, AnimateOptionsOutlivingTheEditorCallNothing)
{
    if (! becomeForegroundProcess())
        GTEST_SKIP() << "the display gives this process no focus, so call-out boxes close by themselves";

    auto& editor = openEditor();
    editor.setBounds (0, 0, 1824, 936);
    click (editor.animateButton);

    editor.animateButton.onRightClick();
    juce::CallOutBox* box = nullptr;
    auto* panel = findInCallOut<AnimateOptions> (editor.content, &box);
    ASSERT_NE (panel, nullptr);
    juce::Component::SafePointer<juce::CallOutBox> safeBox (box);

    // The box is the modal manager's, so it may stay a moment after its editor.
    this->editor.reset();
    ASSERT_NE (safeBox.getComponent(), nullptr);
    const auto seed = processor->getAnimator()->seedCounter;

    panel->amount.setValue (0.2, juce::sendNotificationSync);
    panel->speed.setValue (0.9, juce::sendNotificationSync);
    panel->knobChoice.allKnobs.setToggleState (true, juce::sendNotificationSync);
    panel->reset.onClick();

    // The options still go to the tree; the dead editor is not asked to do anything.
    EXPECT_TRUE (state().hasProperty ("animKnobMode"));
    EXPECT_EQ (processor->getAnimator()->seedCounter, seed);

    safeBox->dismiss();
    pumpMessagesUntil ([&] { return safeBox == nullptr; }, 2000);
}

TEST_F (OptionCallbacks, RepatchSoundDirectionEditsTheProcessorsOwnTree)
{
    if (! becomeForegroundProcess())
        GTEST_SKIP() << "the display gives this process no focus, so call-out boxes close by themselves";

    auto& editor = openEditor();
    editor.setBounds (0, 0, 1824, 936);

    editor.repatchButton.onRightClick();
    auto* repatch = findInCallOut<talvor::RepatchOptions> (editor);
    ASSERT_NE (repatch, nullptr);

    click (repatch->soundDirection);
    auto* controls = findInCallOut<talvor::GenerationControls> (editor);
    ASSERT_NE (controls, nullptr);
    EXPECT_TRUE (controls->compact);

    struct Case
    {
        juce::ComboBox& box;
        int id;
        const char* key;
        int value;
    };
    const Case cases[] = { { controls->directionBox, 3, "soundDirection", 2 },
                           { controls->styleBox, 4, "soundPalette", 2 },
                           { controls->keyBox, 8, "soundRoot", 7 },
                           { controls->scaleBox, 2, "soundScale", 1 } };
    for (const auto& c : cases)
    {
        c.box.setSelectedId (c.id, juce::sendNotificationSync);
        EXPECT_EQ ((int) processor->getParameterState().state.getProperty (c.key), c.value) << c.key;
    }
    controls->tempoRange.setMinAndMaxValues (70.0, 110.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ ((double) stored ("soundTempoMax"), 110.0);

    // The toolbar reads the same tree: RANDOM's label follows the new direction.
    editor.refreshToolbar();
    EXPECT_EQ (editor.randomButton.getButtonText(), "RANDOM / RHYTHMIC");

    dismissCallOuts (editor);
}
