/*
 * Builds the random settings panel, a component that mirrors properties of the state tree it holds
 * in labelled sliders, boxes and toggles. Each control set up through a helper reads its stored
 * value with a default, shows it without sending a notification, and gets a callback that writes
 * the new value back, refreshes the summary and calls changed. updateSummary reads every control
 * to rebuild the range texts and decide which controls are enabled, so the constructor runs it
 * only after all controls hold their stored values. The compact form builds the same controls but
 * hides several, and resized stops laying out before them.
 */
#include "generation/GenerationControls.h"

#include "editor/look/Fonts.h"
#include "engine/ChoiceLists.h"
#include "generation/OptionRows.h"
#include "generation/RandomSettings.h"

namespace talvor
{
namespace
{
const juce::Colour background (0xff171e27);
// Joins the low and high values in the range labels, as in "Rack range: 4–24 spaces".
const juce::String enDash = juce::String::charToString ((juce::juce_wchar) 0x2013);

/** The sound directions that play notes: key and scale matter for them. */
bool playsNotes (int direction)
{
    return direction == soundDirectionMelodic || direction == soundDirectionMelodicRhythmic
           || direction == soundDirectionAny;
}

juce::String whole (double value)
{
    // Rounds for display only; the stored value keeps its precision, so a density of 0.12 shows as
    // 12 while the tree still holds 0.12.
    return juce::String (juce::roundToInt (value));
}
} // namespace

GenerationControls::GenerationControls (juce::ValueTree stateToEdit, bool compactForm)
    : state (std::move (stateToEdit)), compact (compactForm)
{
    setName ("Random settings");

    // Each label's name is set to its starting text, but updateSummary replaces the texts of the
    // rack size, density and tempo labels, so their starting texts are never shown once the
    // constructor finishes.
    const std::pair<juce::Label*, const char*> labels[] = {
        { &titleLabel, "RANDOM / shape the next discovery" },
        { &rackSizeLabel, "Rack size range (spaces)" },
        { &directionLabel, "Sound direction" },
        { &styleLabel, "Musical style" },
        { &keyLabel, "Key" },
        { &scaleLabel, "Scale" },
        { &tempoLabel, "Tempo (BPM)" },
        { &densityLabel, "Cable density range" },
        { &noteLabel, "Unlocked: rack, panels and cables change with Random. Undo restores the whole roll." },
    };
    for (auto [label, text] : labels)
    {
        label->setName (text);
        label->setText (text, juce::dontSendNotification);
        label->setFont (makeFont (13.0f));
        label->setColour (juce::Label::textColourId, juce::Colour (0xffd8d6d0));
        addAndMakeVisible (*label);
    }
    // These overrides come after the loop because the loop gives every label the same 13-point
    // font and colour.
    titleLabel.setFont (makeFont (15.0f, juce::Font::bold));
    noteLabel.setFont (makeFont (12.0f));
    noteLabel.setColour (juce::Label::textColourId, juce::Colour (0xff8f8d96));
    noteLabel.setJustificationType (juce::Justification::topLeft);

    // Each lock maps to a key that is true when that part changes on a roll, so the toggle shows
    // the inverse of the stored value.
    setUpLock (lockRack, "randCaseSize");
    setUpLock (lockPanels, "randTheme");
    setUpLock (lockCables, "randCableWay");

    // Arguments after the keys are the slider's limits, step and default bounds: the rack range
    // runs 4 to 24 in steps of 2 and defaults to the whole span.
    setUpRange (rackSizeRange, "Random rack size range", "randSizeMin", "randSizeMax", 4.0, 24.0, 2.0, 4.0, 24.0);
    // Density is stored as a fraction and shown as a percentage, so the defaults 0.12 and 1.0 read
    // as "12–100%".
    setUpRange (densityRange, "Random cable density range", "randPatchMin", "randPatchMax", 0.05, 1.0, 0.01, 0.12, 1.0);
    setUpRange (tempoRange, "Random tempo range", "soundTempoMin", "soundTempoMax", 40.0, 220.0, 1.0, 60.0, 160.0);

    // Choice boxes store the zero-based item index; the direction defaults to soundDirectionAny.
    setUpChoice (directionBox, "Sound direction", "soundDirection", soundDirectionNames(), soundDirectionAny);
    setUpChoice (keyBox, "Musical key", "soundRoot", noteNameList(), 0);
    setUpChoice (scaleBox, "Musical scale", "soundScale", scaleNames(), 11);

    // The style box starts with "Shuffle styles" (stored as -1) before the 12 styles.
    styleBox.setName ("Musical style");
    // Item IDs start at 1 for "Shuffle styles" and 2 for the first style, so ID minus 2 gives -1
    // for shuffle and 0 to 11 for the styles.
    styleBox.addItem ("Shuffle styles", 1);
    styleBox.addItemList (musicalStyleNames(), 2);
    // The stored value is read between -1 and 11 and shifted back to an ID: a stored 3 selects ID
    // 5, the fourth style.
    styleBox.setSelectedId (readSettingInt (state, "soundPalette", -1, -1, 11) + 2, juce::dontSendNotification);
    // updateSummary reads nothing from the style box, so this callback only stores the value and
    // reports the change.
    styleBox.onChange = [this] {
        state.setProperty ("soundPalette", styleBox.getSelectedId() - 2, nullptr);
        changed();
    };
    addAndMakeVisible (styleBox);

    setUpSwitch (includeMidi, "randomMidi", true);
    setUpSwitch (reverb, "randReverb", true);
    setUpSwitch (delay, "randDelay", true);
    setUpSwitch (varyFullness, "randCaseVary", false);
    setUpSwitch (varyKeyScale, "soundVaryKeyScale", true);

    // Hidden controls still read and hold their stored values and still take part in
    // updateSummary; only their visibility and layout differ.
    if (compact)
        for (juce::Component* hidden : { (juce::Component*) &titleLabel, (juce::Component*) &lockRack,
                                         (juce::Component*) &lockPanels, (juce::Component*) &lockCables,
                                         (juce::Component*) &rackSizeLabel, (juce::Component*) &rackSizeRange,
                                         (juce::Component*) &densityLabel, (juce::Component*) &densityRange,
                                         (juce::Component*) &varyFullness, (juce::Component*) &includeMidi,
                                         (juce::Component*) &delay, (juce::Component*) &reverb,
                                         (juce::Component*) &noteLabel })
            hidden->setVisible (false);

    // Must follow every setUp call, because it reads the slider ranges, the direction box and the
    // toggles to set texts and enablement.
    updateSummary();
    // setSize triggers resized, which lays out for the form chosen here.
    setSize (panelWidth, compact ? compactHeight : fullHeight);
}

GenerationControls::~GenerationControls() = default;

void GenerationControls::setUpLock (juce::ToggleButton& toggle, const char* key)
{
    // A lock is on when its "change with every roll" key is off.
    toggle.setName (toggle.getButtonText());
    // The key defaults to true, so with nothing stored the lock starts off and that part changes
    // on each roll.
    toggle.setToggleState (! readSettingBool (state, key, true), juce::dontSendNotification);
    // The lambda keeps a reference to the member toggle and the key pointer; every call here
    // passes a string literal.
    toggle.onClick = [this, &toggle, key] {
        state.setProperty (key, ! toggle.getToggleState(), nullptr);
        // updateSummary runs so the rack size range is disabled or enabled as lockRack changes.
        updateSummary();
        changed();
    };
    addAndMakeVisible (toggle);
}

void GenerationControls::setUpSwitch (juce::ToggleButton& toggle, const char* key, bool defaultOn)
{
    toggle.setName (toggle.getButtonText());
    // Unlike a lock, a switch stores its state as shown; each switch passes its own default, off
    // only for varyFullness.
    toggle.setToggleState (readSettingBool (state, key, defaultOn), juce::dontSendNotification);
    toggle.onClick = [this, &toggle, key] {
        state.setProperty (key, toggle.getToggleState(), nullptr);
        updateSummary();
        changed();
    };
    addAndMakeVisible (toggle);
}

void GenerationControls::setUpRange (juce::Slider& slider, const char* name, const char* minKey, const char* maxKey,
                                     double lo, double hi, double step, double defaultMin, double defaultMax)
{
    slider.setName (name);
    slider.setSliderStyle (juce::Slider::TwoValueHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (lo, hi, step);
    optionRows::styleTrack (slider);

    // Stored bounds may come in either order from a file; the thumbs show them sorted.
    const double a = readSettingNumber (state, minKey, defaultMin, lo, hi);
    const double b = readSettingNumber (state, maxKey, defaultMax, lo, hi);
    // Bounds are read with lo and hi as limits and then sorted, so a stored min of 20 and max of 8
    // shows as 8 to 20.
    slider.setMinAndMaxValues (juce::jmin (a, b), juce::jmax (a, b), juce::dontSendNotification);

    // Both keys are rewritten on any thumb move, so a reversed pair read from a file is stored in
    // order after the first drag.
    slider.onValueChange = [this, &slider, minKey, maxKey] {
        state.setProperty (minKey, slider.getMinValue(), nullptr);
        state.setProperty (maxKey, slider.getMaxValue(), nullptr);
        updateSummary();
        changed();
    };
    addAndMakeVisible (slider);
}

void GenerationControls::setUpChoice (juce::ComboBox& box, const char* name, const char* key,
                                      const juce::StringArray& items, int defaultIndex)
{
    box.setName (name);
    box.addItemList (items, 1);
    // ComboBox item IDs start at 1, so the index read between 0 and the last item is shifted up by
    // one.
    box.setSelectedId (readSettingInt (state, key, defaultIndex, 0, items.size() - 1) + 1, juce::dontSendNotification);
    box.onChange = [this, &box, key] {
        // Converts the 1-based ID back to the zero-based index kept in the tree.
        state.setProperty (key, box.getSelectedId() - 1, nullptr);
        updateSummary();
        changed();
    };
    addAndMakeVisible (box);
}

void GenerationControls::changed()
{
    // onChange is optional; without it a change is only stored in the tree.
    if (onChange)
        onChange();
}

void GenerationControls::updateSummary()
{
    // A locked rack keeps its size, so its size range cannot be edited.
    rackSizeRange.setEnabled (! lockRack.getToggleState());

    rackSizeLabel.setText ("Rack range: " + whole (rackSizeRange.getMinValue()) + enDash
                               + whole (rackSizeRange.getMaxValue()) + " spaces",
                           juce::dontSendNotification);
    densityLabel.setText ("Cable density: " + whole (densityRange.getMinValue() * 100.0) + enDash
                              + whole (densityRange.getMaxValue() * 100.0) + "%",
                          juce::dontSendNotification);
    tempoLabel.setText ("Tempo: " + whole (tempoRange.getMinValue()) + enDash + whole (tempoRange.getMaxValue())
                            + " BPM / follows MIDI clock",
                        juce::dontSendNotification);

    // Same zero-based mapping that setUpChoice stores for the direction key.
    const int direction = directionBox.getSelectedId() - 1;
    // With the explore direction the style and tempo settings are disabled along with any key
    // choice, since playsNotes is false for it.
    const bool exploring = direction == soundDirectionExplore;
    styleBox.setEnabled (! exploring);
    tempoRange.setEnabled (! exploring);
    varyKeyScale.setEnabled (playsNotes (direction));

    // Key and scale can be set by hand only when the direction plays notes and the vary switch is
    // off; a melodic direction with vary on disables both.
    const bool keyChosen = playsNotes (direction) && ! varyKeyScale.getToggleState();
    keyBox.setEnabled (keyChosen);
    scaleBox.setEnabled (keyChosen);
}

void GenerationControls::paint (juce::Graphics& g)
{
    g.fillAll (background);
}

void GenerationControls::resized()
{
    // A 12 px margin leaves 364 px of width in the 388 px panel.
    auto area = getLocalBounds().reduced (12);

    if (! compact)
    {
        titleLabel.setBounds (area.removeFromTop (30));

        auto locks = area.removeFromTop (40);
        // Splits the lock row in thirds: 364 px gives 121, then 243 / 2 = 121, leaving 122 for the
        // last lock.
        lockRack.setBounds (locks.removeFromLeft (locks.getWidth() / 3));
        lockPanels.setBounds (locks.removeFromLeft (locks.getWidth() / 2));
        lockCables.setBounds (locks);

        rackSizeLabel.setBounds (area.removeFromTop (24));
        rackSizeRange.setBounds (area.removeFromTop (42));
    }

    directionLabel.setBounds (area.removeFromTop (22));
    directionBox.setBounds (area.removeFromTop (42));

    // The extra 8 px gap appears only in the full form.
    if (! compact)
        area.removeFromTop (8);

    styleLabel.setBounds (area.removeFromTop (22));
    styleBox.setBounds (area.removeFromTop (42));
    varyKeyScale.setBounds (area.removeFromTop (32));

    auto labels = area.removeFromTop (24);
    // The key column is at most 90 px and the scale takes the rest; the same width is reused for
    // the boxes so each box lines up under its label.
    const int keyWidth = juce::jmin (labels.getWidth(), 90);
    keyLabel.setBounds (labels.removeFromLeft (keyWidth));
    scaleLabel.setBounds (labels);

    // Each box sits under its label, a little inside its cell.
    auto boxes = area.removeFromTop (40);
    const auto inCell = [] (juce::Rectangle<int> cell) { return cell.withTrimmedLeft (2).withTrimmedTop (2).withTrimmedRight (2).withTrimmedBottom (2); };
    keyBox.setBounds (inCell (boxes.removeFromLeft (keyWidth)));
    scaleBox.setBounds (inCell (boxes));

    tempoLabel.setBounds (area.removeFromTop (22));
    // In the compact form 296 px of height minus the 246 px used above leaves 50, so the tempo
    // slider gets min(44, 50) = 44 and never runs past the panel.
    tempoRange.setBounds (area.removeFromTop (compact ? juce::jmin (44, area.getHeight()) : 40));

    // The compact form stops here, leaving the hidden controls without bounds.
    if (compact)
        return;

    densityLabel.setBounds (area.removeFromTop (22));
    densityRange.setBounds (area.removeFromTop (40));
    varyFullness.setBounds (area.removeFromTop (32));

    auto switches = area.removeFromTop (34);
    // MIDI gets up to 170 px, delay up to 80 px, and reverb whatever is left of the row.
    includeMidi.setBounds (switches.removeFromLeft (juce::jmin (switches.getWidth(), 170)));
    delay.setBounds (switches.removeFromLeft (juce::jmin (switches.getWidth(), 80)));
    reverb.setBounds (switches);

    // In the full form the rows above use 558 of the 662 px of height, leaving 104 px for the
    // note.
    noteLabel.setBounds (area);
}
} // namespace talvor

//==============================================================================
juce::CallOutBox& showRandomOptions (juce::ValueTree state, juce::Rectangle<int> area, juce::Component* parent)
{
    // The call-out box takes ownership of the new panel and returns itself, so the caller holds
    // only a reference to the box.
    return juce::CallOutBox::launchAsynchronously (std::make_unique<talvor::RandomOptions> (std::move (state)), area,
                                                   parent);
}
