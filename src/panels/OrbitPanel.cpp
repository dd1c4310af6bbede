/*
 * Builds the face of a twelve-stage circular sequencer. The constructor binds knobs, toggles and
 * mode boxes to parameters under moduleKey, creates the jacks from the jackRows table and creates
 * one SequencerStage per stage. resized lays the controls out in a left column and spreads each
 * stage's knob, light and play button over three circles through ringPoint. paintPanel draws the
 * stage section and the guide ring.
 */
#include "panels/OrbitPanel.h"

#include "engine/ChoiceLists.h"
#include "panels/PanelRows.h"
#include "panels/PortKinds.h"

#include <cmath>

namespace talvor
{
namespace
{
constexpr int ringCentreX = 370;
constexpr int ringCentreY = 226;

// addJackRows and placeJackRows pair each row with the jack at the same position in jackMembers,
// so both lists must keep the same order.
const JackRow jackRows[] {
    { "CLK", false, kind::gate, 0, { 14, 372 } },
    { "CV", true, kind::cv, 0, { 52, 372 } },
    { "PULSE", true, kind::gate, 1, { 90, 372 } },
    { "RATE", false, kind::cv, 1, { 86, 66 } },
    { "GLIDE", false, kind::cv, 2, { 86, 136 } },
    { "STAGES", false, kind::cv, 3, { 86, 206 } },
};

/** The panel's jacks, in the order of jackRows. */
std::array<std::unique_ptr<Jack>*, 6> jackMembers (OrbitPanel& panel)
{
    return { &panel.clockIn, &panel.cvOut, &panel.pulseOut, &panel.rateIn, &panel.glideIn, &panel.stagesIn };
}
} // namespace

OrbitPanel::OrbitPanel (juce::AudioProcessorValueTreeState& state, CableHost& cableHost, int moduleIndex,
                        const juce::String& moduleKey, const juce::String& instanceLabel)
    : PanelBase ("ORBIT", "TWELVE-STAGE CIRCULAR SEQUENCER", instanceLabel),
      run (state, moduleKey + ".run", "RUN"),
      quantise (state, moduleKey + ".quant", "QUANT"),
      root (state, moduleKey + ".root", noteNameList())
{
    rate = std::make_unique<LabeledKnob> (state, moduleKey + ".rate", "RATE", capRole::plain);
    glide = std::make_unique<LabeledKnob> (state, moduleKey + ".glide", "GLIDE", capRole::plain);
    stages = std::make_unique<LabeledKnob> (state, moduleKey + ".steps", "STAGES", capRole::plain);
    gatePercent = std::make_unique<LabeledKnob> (state, moduleKey + ".gate", "GATE %", capRole::plain);
    gatePercent->slider.setTextValueSuffix ("%");
    scale = std::make_unique<ModeBox> (state, moduleKey + ".scale", scaleNames());

    for (int n = 0; n < stageCount; ++n)
        stepControls[(size_t) n] = std::make_unique<SequencerStage> (state, moduleKey, n + 1);

    // With this false, paintMakerPlate draws nothing on this panel.
    showMakerPlate = false;

    for (auto* control : std::initializer_list<juce::Component*> { rate.get(), glide.get(), stages.get(), gatePercent.get(),
                                                                   &run.button, &quantise.button, &root, scale.get() })
        addAndMakeVisible (control);

    addJackRows (*this, jackMembers (*this), cableHost, moduleIndex, jackRows);

    // The editor timer feeds the stage lights in stage order.
    for (auto& stage : stepControls)
    {
        addAndMakeVisible (stage->knob);
        addAndMakeVisible (stage->light);
        addAndMakeVisible (stage->playButton);
        // Lights are pushed in stage order, so a light's position in the list equals its stage
        // index.
        addLight (stage->light);
    }
}

// Members go in reverse order of declaration, which is the reverse of creation.
OrbitPanel::~OrbitPanel() = default;

juce::Point<int> OrbitPanel::ringPoint (int index, double radius)
{
    // Index 0 gives -π/2, the top of the ring, and each step adds 30°. Because screen y grows
    // downward, stages run clockwise: ringPoint (3, 138.0) gives (508, 226).
    const double angle = index * juce::MathConstants<double>::twoPi / stageCount - juce::MathConstants<double>::halfPi;
    // The cast truncates toward zero. Every radius used keeps the coordinates positive, so this
    // works as floor.
    return { (int) (ringCentreX + radius * std::cos (angle)), (int) (ringCentreY + radius * std::sin (angle)) };
}

void OrbitPanel::resized()
{
    rate->setBounds (14, 54, 58, 66);
    glide->setBounds (14, 124, 58, 66);
    stages->setBounds (14, 194, 58, 66);
    // 341 + 29 = 370 and 194 + 33 = 227, which puts this knob at the ring's centre.
    gatePercent->setBounds (341, 194, 58, 66);
    run.button.setBounds (14, 266, 58, 22);
    quantise.button.setBounds (14, 292, 58, 22);
    root.setBounds (14, 320, 58, 20);
    scale->setBounds (14, 344, 108, 20);

    placeJackRows (jackMembers (*this), jackRows);

    for (int i = 0; i < stageCount; ++i)
    {
        auto& stage = *stepControls[(size_t) i];
        // The offsets are half the widget's size, so the widget is centred on its ring point.
        stage.knob.setBounds (juce::Rectangle<int> (34, 34).withPosition (ringPoint (i, 138.0) - juce::Point<int> (17, 17)));
        stage.light.setBounds (juce::Rectangle<int> (20, 20).withPosition (ringPoint (i, 170.0) - juce::Point<int> (10, 10)));
        stage.playButton.setBounds (juce::Rectangle<int> (26, 16).withPosition (ringPoint (i, 96.0) - juce::Point<int> (13, 8)));
    }
}

void OrbitPanel::paintPanel (juce::Graphics& g)
{
    drawPanelSection (g, { 132, 46, 460, 380 }, "STAGES");
    g.setColour (lineColour());
    // The bounds put the centre at (278 + 92, 134 + 92) = (370, 226), the same centre as
    // ringPoint, with a radius of 92. The play buttons at radius 96 sit just outside this ring.
    g.drawEllipse (278.0f, 134.0f, 184.0f, 184.0f, 1.2f);
}
} // namespace talvor
