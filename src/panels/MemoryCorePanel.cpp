/*
 * Implements the loop recorder panel. The constructor binds TEMPO and the length and quantise
 * boxes to parameters, attaches the REC, PLAY and OVERDUB toggles, wires CLEAR to clearLoop and
 * builds the six jacks from jackRows. Loop state comes in through setLoopDisplay or through the
 * LoopDisplay that memoryCoreDisplay exposes, and paintPanel draws the strip, playhead and note
 * count from it. CLEAR uses the onClear callback when set and the module pointer otherwise.
 */
#include "panels/MemoryCorePanel.h"

#include "editor/look/Fonts.h"
#include "editor/render/Render.h"
#include "editor/widgets/ModeBox.h"
#include "modules/MemoryCore.h"
#include "panels/PanelRows.h"

#include <cmath>

namespace talvor
{
namespace
{

// The first three entries are false in the second field and sit at x 20 to 108; the last three are
// true and start at x 180, under the "LOOP OUT / TRIGGERS" legend drawn there. Both groups number
// their ports 0 to 2.
const JackRow jackRows[] {
    { "PITCH", false, kind::cv, 0, { 20, 290 } },  { "GATE", false, kind::gate, 1, { 64, 290 } },
    { "RESET", false, kind::gate, 2, { 108, 290 } }, { "PITCH", true, kind::cv, 0, { 180, 290 } },
    { "GATE", true, kind::gate, 1, { 224, 290 } }, { "BAR", true, kind::gate, 2, { 268, 290 } },
};

// The loop display: a dark strip with four beats and the playhead.
constexpr float stripX = 20.0f, stripY = 146.0f, stripWidth = 546.0f, stripHeight = 40.0f;
} // namespace

MemoryCorePanel::MemoryCorePanel (juce::AudioProcessorValueTreeState& parameters, CableHost& host, int moduleIndex,
                                  const juce::String& key, const juce::String& instanceLabel, MemoryCore* m)
    : PanelBase ("MEMORY CORE", "LOOP RECORDER", instanceLabel), module (m)
{
    tempoKnob = std::make_unique<LabeledKnob> (parameters, key + ".tempo", "TEMPO", capRole::plain);
    barsBox = std::make_unique<ModeBox> (parameters, key + ".bars",
                                         juce::StringArray { "1 BAR", "2 BARS", "4 BARS", "8 BARS", "16 BARS" });
    quantiseBox = std::make_unique<ModeBox> (parameters, key + ".quant",
                                             juce::StringArray { "FREE", "1/4", "1/8", "1/16", "1/32" });
    showMakerPlate = false;

    addAndMakeVisible (*tempoKnob);
    addAndMakeVisible (*barsBox);
    addAndMakeVisible (*quantiseBox);

    addToggle (*this, recButton, recAttachment, parameters, key + ".rec", "REC");
    addToggle (*this, playButton, playAttachment, parameters, key + ".play", "PLAY");
    addToggle (*this, overdubButton, overdubAttachment, parameters, key + ".overdub", "OVERDUB");
    // REC alone uses the warm accent when on, the colour the playhead also takes while recording.
    recButton.setColour (juce::TextButton::buttonOnColourId, warmAccent());

    clearButton.setButtonText ("CLEAR");
    // The lambda captures this; the destructor clears onClick before the members it touches are
    // released.
    clearButton.onClick = [this] { clearLoop(); };
    addAndMakeVisible (clearButton);

    addJackRows (*this, jacks, host, moduleIndex, jackRows);
}

MemoryCorePanel::~MemoryCorePanel()
{
    // Jacks go first, from the back of the vector, then the attachments and the controls they
    // bind.
    while (! jacks.empty())
        jacks.pop_back();

    clearButton.onClick = nullptr;
    overdubAttachment.reset();
    playAttachment.reset();
    recAttachment.reset();
    quantiseBox.reset();
    barsBox.reset();
    tempoKnob.reset();
}

void MemoryCorePanel::clearLoop()
{
    // A set onClear takes precedence, and clearEvents runs only without it; when both are absent
    // nothing is cleared, but the panel still repaints.
    if (onClear)
        onClear();
    else if (module != nullptr)
        module->clearEvents();

    repaint();
}

void MemoryCorePanel::setLoopDisplay (float position, int noteCount, bool recording)
{
    // A NaN or infinite position is stored as 0, which puts the playhead at the strip's left edge;
    // finite values are stored without clamping.
    display.position = std::isfinite (position) ? position : 0.0f;
    display.noteCount = noteCount;
    display.recording = recording;
    // Repaints only loopDisplayArea, not the whole panel.
    repaint (loopDisplayArea);
}

LoopDisplay* memoryCoreDisplay (PanelBase& panel)
{
    // Gives null for any panel that is not a MemoryCorePanel, so a caller can try every panel and
    // skip the nulls.
    auto* looper = dynamic_cast<MemoryCorePanel*> (&panel);
    return looper != nullptr ? &looper->display : nullptr;
}

juce::String MemoryCorePanel::noteCountText (int noteCount)
{
    // Only zero gives the prompt; any other count, e.g. 3, gives "3 notes recorded".
    return noteCount != 0 ? juce::String (noteCount) + " notes recorded" : juce::String ("empty  -  arm REC and play");
}

void MemoryCorePanel::resized()
{
    barsBox->setBounds (14, 58, 120, 22);
    quantiseBox->setBounds (142, 58, 96, 22);
    tempoKnob->setBounds (244, 46, 62, 66);
    recButton.setBounds (14, 214, 68, 26);
    playButton.setBounds (88, 214, 68, 26);
    overdubButton.setBounds (162, 214, 84, 26);
    clearButton.setBounds (252, 214, 54, 26);

    placeJackRows (jacks, jackRows);
}

void MemoryCorePanel::paintPanel (juce::Graphics& g)
{
    drawPanelSection (g, { 8, 46, 570, 76 }, "LOOP");
    drawPanelSection (g, { 8, 132, 570, 74 }, "TAKE");
    drawPanelSection (g, { 8, 208, 570, 38 }, "TRANSPORT");
    drawPanelSection (g, { 8, 282, 570, 60 }, "IN / OUT");

    const juce::Rectangle<float> strip (stripX, stripY, stripWidth, stripHeight);
    g.setColour (juce::Colour (0xff17171a));
    g.fillRoundedRectangle (strip, 3.0f);

    g.setColour (lineColour().withAlpha (0.55f));
    g.drawRoundedRectangle (strip, 3.0f, 1.0f);
    for (int beat = 1; beat <= 3; ++beat)
    {
        // Lines fall at quarters of the strip: x = 20 + 546 × beat / 4, giving 156.5, 293 and
        // 429.5.
        const float x = stripX + stripWidth * (float) beat / 4.0f;
        g.drawLine (x, 148.0f, x, 184.0f, 0.6f);
    }

    g.setColour (display.recording ? warmAccent() : accentColour());
    // The 2 px playhead is centred on stripX + stripWidth × position; position 0.5 places it from
    // x 292 to 294, and position 1 ends it 1 px past the strip's right edge.
    g.fillRect (juce::Rectangle<float> (stripX + stripWidth * display.position - 1.0f, 147.0f, 2.0f, 38.0f));

    g.setColour (legendInk());
    g.setFont (makeFont (7.5f));
    drawKeptText (g, noteCountText (display.noteCount), juce::Rectangle<int> (20, 188, 240, 10),
                  juce::Justification::centredLeft, false);
    drawKeptText (g, "LOOP OUT / TRIGGERS", juce::Rectangle<int> (180, 280, 200, 8), juce::Justification::centredLeft,
                  false);
}
} // namespace talvor
