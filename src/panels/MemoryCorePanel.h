#pragma once

#include "editor/widgets/PanelDisplays.h"
#include "panels/PanelBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace talvor
{
class CableHost;
class Jack;
class LabeledKnob;
class MemoryCore;
class ModeBox;

/** The pitch-and-gate loop recorder ("loop"): length and quantise boxes, TEMPO, the REC,
    PLAY and OVERDUB switches, CLEAR, six jacks, and the loop display with its playhead and
    the number of notes recorded. Two rack spaces, no maker plate.

    The display shows what the editor timer last stored through setLoopDisplay. */
class MemoryCorePanel : public PanelBase
{
public:
    MemoryCorePanel (juce::AudioProcessorValueTreeState& parameters, CableHost& cableHost, int moduleIndex,
                     const juce::String& moduleKey, const juce::String& instanceLabel, MemoryCore* module);
    ~MemoryCorePanel() override;

    void resized() override;
    void paintPanel (juce::Graphics& g) override;

    /** The loop display in panel coordinates. A loop moved repaints it and the note count
        under it (loopDisplayArea). */
    static juce::Rectangle<int> displayArea() { return loopStripArea; }

    /** Stores what the timer read of the loop (position 0..1, non-finite as 0; note count;
        recording flag) and repaints the display. */
    void setLoopDisplay (float position, int noteCount, bool recording);

    /** The text under the display: "<count> notes recorded", or "empty  -  arm REC and
        play" with no notes. */
    static juce::String noteCountText (int noteCount);

    /** Empties the loop as one undoable edit; set by the editor. Without it CLEAR empties
        the module's loop directly. */
    std::function<void()> onClear;

    /** The module CLEAR falls back to; owned by the processor, may be null. */
    MemoryCore* const module;

    std::unique_ptr<LabeledKnob> tempoKnob;
    std::unique_ptr<ModeBox> barsBox, quantiseBox;
    juce::TextButton recButton, playButton, overdubButton, clearButton;
    std::unique_ptr<juce::ButtonParameterAttachment> recAttachment, playAttachment, overdubAttachment;
    std::vector<std::unique_ptr<Jack>> jacks;

    /** What the display shows: loop position 0..1, notes recorded, recording flag. The
        editor timer writes it (memoryCoreDisplay) and repaints the display. */
    LoopDisplay display;

private:
    void clearLoop();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MemoryCorePanel)
};
} // namespace talvor
