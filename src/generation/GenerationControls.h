#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class TalvorEditor;

namespace talvor
{
/** The random settings panel: what the next dice roll (and, in its compact form, the
    next Repatch) is shaped by. It edits the "rand*" and "sound*" properties of the state
    tree it holds, straight and without undo: a setting is no edit of the patch.

    The compact form (from REPATCH's "SOUND DIRECTION...") keeps only the sound
    direction, style, key, scale and tempo. */
class GenerationControls : public juce::Component
{
public:
    GenerationControls (juce::ValueTree state, bool compact);
    ~GenerationControls() override;

    /** Refreshes the range texts and which controls can be used. */
    void updateSummary();

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Called after every stored change, when set. */
    std::function<void()> onChange;

    static constexpr int panelWidth = 388;
    static constexpr int fullHeight = 686;
    static constexpr int compactHeight = 320;

    juce::ValueTree state;
    const bool compact;

    juce::Label titleLabel, rackSizeLabel, directionLabel, styleLabel, keyLabel, scaleLabel, tempoLabel,
        densityLabel, noteLabel;

    juce::ToggleButton lockRack { "Lock rack" }, lockPanels { "Lock panels" }, lockCables { "Lock cables" },
        includeMidi { "Include MIDI input" }, delay { "Delay" }, reverb { "Reverb" },
        varyFullness { "Vary how full the rack gets" }, varyKeyScale { "Vary key & scale" };

    juce::Slider rackSizeRange, densityRange, tempoRange;

    juce::ComboBox directionBox, styleBox, keyBox, scaleBox;

private:
    void setUpLock (juce::ToggleButton& toggle, const char* key);
    void setUpSwitch (juce::ToggleButton& toggle, const char* key, bool defaultOn);
    void setUpRange (juce::Slider& slider, const char* name, const char* minKey, const char* maxKey,
                     double lo, double hi, double step, double defaultMin, double defaultMax);
    void setUpChoice (juce::ComboBox& box, const char* name, const char* key, const juce::StringArray& items,
                      int defaultIndex);
    void changed();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GenerationControls)
};

/** The panel RANDOM's options open: the full form, no behaviour of its own. */
class RandomOptions : public GenerationControls
{
public:
    explicit RandomOptions (juce::ValueTree state) : GenerationControls (std::move (state), false) {}
};
} // namespace talvor

using talvor::RandomOptions;

/** Opens the full random settings on the state tree in a call-out box pointing at
    `area` (in `parent`'s coordinates, or on screen without a parent); the box owns and
    deletes the panel. Returns the box. */
juce::CallOutBox& showRandomOptions (juce::ValueTree state, juce::Rectangle<int> area, juce::Component* parent);

/** RANDOM's options, pointing at the editor's RANDOM button. */
void showRandomOptions (TalvorEditor& editor);
