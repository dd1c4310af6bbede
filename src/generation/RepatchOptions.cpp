/*
 * Builds the REPATCH and REKNOB option panels over the processor's state tree, with each control
 * bound to one property key. Tables of member pointers pair the toggles and sliders with their
 * keys and defaults. The constructor sets every control from the tree and installs a callback that
 * writes each change straight back, while paint rereads the tree for the value readouts and the
 * last-Repatch line. RESET TO DEFAULTS removes the keys and restores the table defaults without
 * firing those callbacks, so the keys stay absent until a control is touched.
 */
#include "generation/RepatchOptions.h"

#include "editor/look/Theme.h"
#include "generation/GenerationControls.h"
#include "generation/OptionRows.h"
#include "generation/RandomSettings.h"

namespace talvor
{
using namespace optionRows;

// These are the ten toggle keys and four slider keys of the tables below, fourteen in all. A key
// added to a table must be added here too, or reset leaves it in the tree.
const std::array<const char*, 14>& repatchOptionKeys()
{
    static const std::array<const char*, 14> keys { "rpAllOsc", "rpAllModules", "rpReverb", "rpDelay",
                                                     "rpMidi", "rpReorder", "rpFlowOrder", "rpDensity",
                                                     "rpDensityRandom", "rpMelodic", "rpMelodicRandom",
                                                     "rpKnobVar", "rpStack", "rpUseAnimLocks" };
    return keys;
}

namespace
{
// Binds one toggle member, through a pointer-to-member, to its property key and to the default
// shown when the key is absent or reset.
struct ToggleRow
{
    juce::ToggleButton RepatchOptions::*toggle;
    const char* key;
    bool defaultOn;
};

// In the panel's order.
const ToggleRow repatchToggles[] = {
    { &RepatchOptions::allModules, "rpAllModules", false },
    { &RepatchOptions::allOscillators, "rpAllOsc", false },
    { &RepatchOptions::includeReverb, "rpReverb", true },
    { &RepatchOptions::includeDelay, "rpDelay", true },
    { &RepatchOptions::includeMidi, "rpMidi", true },
    { &RepatchOptions::reorder, "rpReorder", false },
    { &RepatchOptions::flowOrder, "rpFlowOrder", false },
    { &RepatchOptions::rollDensity, "rpDensityRandom", false },
    { &RepatchOptions::rollMelodic, "rpMelodicRandom", false },
    { &RepatchOptions::useAnimatorLocks, "rpUseAnimLocks", false },
};

// The same binding for sliders, plus the name given to each slider.
struct SliderRow
{
    juce::Slider RepatchOptions::*slider;
    const char* key;
    double defaultValue;
    const char* name;
};

// The order matches valueTexts and the four label rows in paint.
const SliderRow repatchSliders[] = {
    { &RepatchOptions::density, "rpDensity", 0.6, "Cable density" },
    { &RepatchOptions::melodic, "rpMelodic", 0.7, "How melodic the result is" },
    { &RepatchOptions::knobVariation, "rpKnobVar", 0.25, "How far the knobs move" },
    { &RepatchOptions::stacking, "rpStack", 0.45, "Shared and layered modulation" },
};

const char* const animatorLocksTip = "Follow All knobs, No knobs or Custom from ANIMATE, even while animation is "
                                     "stopped. Locked knobs also skip routing adjustments. Off ignores animator locks.";
} // namespace

RepatchOptions::RepatchOptions (juce::AudioProcessorValueTreeState& parameters) : parameterState (&parameters)
{
    const auto tree = state();

    for (const auto& row : repatchToggles)
    {
        // Resolves the table's member pointer against this panel.
        auto& toggle = this->*row.toggle;
        setUpToggle (toggle, tree, row.key, row.defaultOn);
        const juce::Identifier key (row.key);
        // The lambda holds a reference to the member and a copied Identifier, and both last as
        // long as the panel.
        toggle.onClick = [this, &toggle, key] { toggleChanged (toggle, key); };
        addAndMakeVisible (toggle);
    }
    useAnimatorLocks.setTooltip (animatorLocksTip);

    for (const auto& row : repatchSliders)
    {
        auto& slider = this->*row.slider;
        // All four sliders run 0..1 in steps of 0.01.
        setUpSlider (slider, tree, row.key, 0.0, 1.0, 0.01, row.defaultValue);
        slider.setName (row.name);
        const juce::Identifier key (row.key);
        slider.onValueChange = [this, &slider, key] {
            state().setProperty (key, slider.getValue(), nullptr);
            // The repaint refreshes the percentage readout painted beside the slider.
            repaint();
        };
        addAndMakeVisible (slider);
    }
    density.setTooltip ("Sparse to dense cabling. Use every module sets coverage; this controls extra routes and "
                        "modulation.");
    stacking.setTooltip ("Share modulation across destinations and combine distinct signals at one input. Zero adds "
                         "no control-input layers.");

    // This runs after every toggle has its value from the tree, so the enabled states reflect the
    // stored switches.
    refreshEnabledStates();

    // The compact random settings edit this processor's own tree, so that a Repatch
    // follows the same direction, style, key, scale and tempo as a dice roll.
    soundDirection.setName (soundDirection.getButtonText());
    soundDirection.onClick = [this] {
        auto* top = getTopLevelComponent();
        // The call-out box is placed in the top-level component's coordinates, converted from the
        // button's bounds.
        const auto area = top->getLocalArea (&soundDirection, soundDirection.getLocalBounds());
        // The launch is asynchronous, so the click handler returns before the box shows.
        // GenerationControls edits state() directly.
        juce::CallOutBox::launchAsynchronously (std::make_unique<GenerationControls> (state(), true), area, top);
    };
    addAndMakeVisible (soundDirection);

    reset.setName (reset.getButtonText());
    reset.onClick = [this] { resetToDefaults(); };
    addAndMakeVisible (reset);

    setSize (panelWidth, panelHeight);
}

RepatchOptions::~RepatchOptions() = default;

void RepatchOptions::refreshEnabledStates()
{
    const auto tree = state();
    // The density and melodic sliders are greyed out while their roll switches are on, and flow
    // order is usable only while reorder is on.
    density.setEnabled (! readSettingBool (tree, "rpDensityRandom", false));
    melodic.setEnabled (! readSettingBool (tree, "rpMelodicRandom", false));
    flowOrder.setEnabled (readSettingBool (tree, "rpReorder", false));
}

void RepatchOptions::toggleChanged (juce::ToggleButton& toggle, const juce::Identifier& key)
{
    // After storing the bool, this refreshes the enabled states, because three of the toggles
    // govern other controls.
    state().setProperty (key, toggle.getToggleState(), nullptr);
    refreshEnabledStates();
    repaint();
}

void RepatchOptions::resetToDefaults()
{
    auto tree = state();
    // Only the option keys are removed; rpLastDensity and rpLastCableCount stay, so the
    // last-Repatch line survives a reset.
    for (const char* key : repatchOptionKeys())
        tree.removeProperty (key, nullptr);

    for (const auto& row : repatchToggles)
        (this->*row.toggle).setToggleState (row.defaultOn, juce::dontSendNotification);
    for (const auto& row : repatchSliders)
        (this->*row.slider).setValue (row.defaultValue, juce::dontSendNotification);

    // These are set by hand to what refreshEnabledStates would give now that the roll and reorder
    // keys read false.
    density.setEnabled (true);
    melodic.setEnabled (true);
    flowOrder.setEnabled (false);
    repaint();
}

juce::StringArray RepatchOptions::valueTexts() const
{
    // An entry reads "rolled" while its roll switch is on, whatever its slider shows.
    return { rollDensity.getToggleState() ? juce::String ("rolled") : percent (density.getValue()),
             rollMelodic.getToggleState() ? juce::String ("rolled") : percent (melodic.getValue()),
             percent (knobVariation.getValue()), percent (stacking.getValue()) };
}

juce::String RepatchOptions::lastRepatchLine() const
{
    const auto tree = state();
    // An absent key means no Repatch has run yet, so the line is empty and paint skips it.
    if (! tree.hasProperty ("rpLastDensity"))
        return {};

    const double lastDensity = readSettingNumber (tree, "rpLastDensity", 0.0, 0.0, 1.0);
    // The cable count is clamped to 0..1048576 before the int conversion.
    const int lastCables = readSettingInt (tree, "rpLastCableCount", 0, 0, 1 << 20);
    return "Last repatch: " + percent (lastDensity) + " / " + juce::String (lastCables) + " cables";
}

void RepatchOptions::paint (juce::Graphics& g)
{
    g.fillAll (background);

    const int w = getWidth();
    drawLine (g, "REPATCH", theme().accent, 12.0f, true, { 16, 10, 200, 18 });
    drawLine (g, "Cable density", text, 11.0f, false, { 16, 36, 240, 16 });
    drawLine (g, "How melodic the result is", text, 11.0f, false, { 16, 108, 240, 16 });
    drawLine (g, "How far the knobs move", text, 11.0f, false, { 16, 180, 240, 16 });
    drawLine (g, "Shared and layered modulation", text, 11.0f, false, { 16, 232, 260, 16 });

    const auto values = valueTexts();
    // These use the same y positions as the four labels above, so each value sits on its label's
    // row.
    const int rows[] = { 36, 108, 180, 232 };
    for (int i = 0; i < 4; ++i)
        drawLine (g, values[i], value, 11.0f, false, { w - 116, rows[i], 100, 16 }, juce::Justification::right);

    drawLine (g, "Left-click REPATCH to rewire the rack you have.", hint, 10.0f, false, { 16, 488, 360, 16 });
    drawLine (g, "Use every module keeps coverage at any density.", hint, 10.0f, false, { 16, 506, 360, 16 });

    const auto last = lastRepatchLine();
    if (last.isNotEmpty())
        drawLine (g, last, text, 10.0f, false, { 16, 526, 360, 16 });
}

void RepatchOptions::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    density.setBounds (16, 56, w - 32, 20);
    rollDensity.setBounds (16, 78, w - 32, 20);
    melodic.setBounds (16, 128, w - 32, 20);
    rollMelodic.setBounds (16, 150, w - 32, 20);
    knobVariation.setBounds (16, 200, w - 32, 20);
    stacking.setBounds (16, 252, w - 32, 20);

    // Six toggles are stacked 24 pixels apart from y 292, so reorder lands at 412. flowOrder, one
    // step lower at 436, is indented under it.
    juce::ToggleButton* listed[] = { &allModules, &allOscillators, &includeReverb, &includeDelay, &includeMidi, &reorder };
    for (int i = 0; i < 6; ++i)
        listed[i]->setBounds (16, 292 + 24 * i, w - 32, 21);

    flowOrder.setBounds (34, 436, w - 50, 21);
    useAnimatorLocks.setBounds (16, 464, w - 32, 21);
    // The bottom buttons sit 34 pixels above the bottom edge, inside panelHeight.
    soundDirection.setBounds (16, h - 34, 180, 24);
    reset.setBounds (w - 150, h - 34, 134, 24);
}

//==============================================================================
ReknobOptions::ReknobOptions (juce::AudioProcessorValueTreeState& parameters) : parameterState (&parameters)
{
    auto tree = parameterState->state;

    // The range and default match reknobPatch's reading of rkAmount: 0.05..1.0 and 0.45.
    setUpSlider (amount, tree, "rkAmount", 0.05, 1.0, 0.01, 0.45);
    amount.setName ("How far the knobs move");
    amount.onValueChange = [this] {
        parameterState->state.setProperty ("rkAmount", amount.getValue(), nullptr);
        repaint();
    };
    addAndMakeVisible (amount);

    setUpToggle (musical, tree, "rkMelodic", true);
    // The toggles here only store their value; no other control depends on them, so no enabled
    // state needs refreshing.
    musical.onClick = [this] { parameterState->state.setProperty ("rkMelodic", musical.getToggleState(), nullptr); };
    addAndMakeVisible (musical);

    setUpToggle (useAnimatorLocks, tree, "rkUseAnimLocks", false);
    useAnimatorLocks.setTooltip ("Follow All knobs, No knobs or Custom from ANIMATE, even while animation is stopped. "
                                 "Off ignores animator locks.");
    useAnimatorLocks.onClick = [this] {
        parameterState->state.setProperty ("rkUseAnimLocks", useAnimatorLocks.getToggleState(), nullptr);
    };
    addAndMakeVisible (useAnimatorLocks);

    reset.setName (reset.getButtonText());
    reset.onClick = [this] { resetToDefaults(); };
    addAndMakeVisible (reset);

    setSize (panelWidth, panelHeight);
}

ReknobOptions::~ReknobOptions() = default;

void ReknobOptions::resetToDefaults()
{
    auto tree = parameterState->state;
    for (const char* key : { "rkAmount", "rkMelodic", "rkUseAnimLocks" })
        tree.removeProperty (key, nullptr);

    // These values repeat the constructor's defaults and must stay in step with them.
    useAnimatorLocks.setToggleState (false, juce::dontSendNotification);
    amount.setValue (0.45, juce::dontSendNotification);
    musical.setToggleState (true, juce::dontSendNotification);
    repaint();
}

void ReknobOptions::paint (juce::Graphics& g)
{
    g.fillAll (background);
    drawLine (g, "REKNOB", theme().accent, 12.0f, true, { 16, 10, 200, 18 });
    drawLine (g, "How far the knobs move", text, 11.0f, false, { 16, 36, 240, 16 });
    drawLine (g, "Uses All, None or Custom from ANIMATE.", value, 11.0f, false, { 16, 148, 360, 16 });
    drawLine (g, "Keeps mix levels and gate offsets in place.", value, 11.0f, false, { 16, 166, 360, 16 });
    // The percentage is read from the slider at each paint, which onValueChange triggers through
    // repaint.
    drawLine (g, percent (amount.getValue()), value, 11.0f, false, { getWidth() - 116, 36, 100, 16 },
              juce::Justification::right);
}

void ReknobOptions::resized()
{
    const int w = getWidth();
    amount.setBounds (16, 56, w - 32, 20);
    musical.setBounds (16, 88, w - 32, 21);
    useAnimatorLocks.setBounds (16, 116, w - 32, 21);
    reset.setBounds (w - 150, getHeight() - 34, 134, 24);
}
} // namespace talvor
