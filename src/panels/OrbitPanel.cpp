#include "panels/OrbitPanel.h"

#include "engine/ChoiceLists.h"
#include "panels/PortKinds.h"

#include <cmath>

namespace talvor
{
namespace
{
constexpr int ringCentreX = 370;
constexpr int ringCentreY = 226;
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

    showMakerPlate = false;

    for (auto* control : std::initializer_list<juce::Component*> { rate.get(), glide.get(), stages.get(), gatePercent.get(),
                                                                   &run.button, &quantise.button, &root, scale.get() })
        addAndMakeVisible (control);

    clockIn = std::make_unique<Jack> (&cableHost, moduleIndex, 0, 0, kind::gate, "CLK");
    cvOut = std::make_unique<Jack> (&cableHost, moduleIndex, 0, 1, kind::cv, "CV");
    pulseOut = std::make_unique<Jack> (&cableHost, moduleIndex, 1, 1, kind::gate, "PULSE");
    rateIn = std::make_unique<Jack> (&cableHost, moduleIndex, 1, 0, kind::cv, "RATE");
    glideIn = std::make_unique<Jack> (&cableHost, moduleIndex, 2, 0, kind::cv, "GLIDE");
    stagesIn = std::make_unique<Jack> (&cableHost, moduleIndex, 3, 0, kind::cv, "STAGES");
    for (auto* jack : { clockIn.get(), cvOut.get(), pulseOut.get(), rateIn.get(), glideIn.get(), stagesIn.get() })
        addAndMakeVisible (jack);

    // The editor timer feeds the stage lights in stage order.
    for (auto& stage : stepControls)
    {
        addAndMakeVisible (stage->knob);
        addAndMakeVisible (stage->light);
        addAndMakeVisible (stage->playButton);
        addLight (stage->light);
    }
}

// Members go in reverse order of declaration, which is the reverse of creation.
OrbitPanel::~OrbitPanel() = default;

juce::Point<int> OrbitPanel::ringPoint (int index, double radius)
{
    const double angle = index * juce::MathConstants<double>::twoPi / stageCount - juce::MathConstants<double>::halfPi;
    return { (int) (ringCentreX + radius * std::cos (angle)), (int) (ringCentreY + radius * std::sin (angle)) };
}

void OrbitPanel::resized()
{
    rate->setBounds (14, 54, 58, 66);
    glide->setBounds (14, 124, 58, 66);
    stages->setBounds (14, 194, 58, 66);
    gatePercent->setBounds (341, 194, 58, 66);
    run.button.setBounds (14, 266, 58, 22);
    quantise.button.setBounds (14, 292, 58, 22);
    root.setBounds (14, 320, 58, 20);
    scale->setBounds (14, 344, 108, 20);

    clockIn->setTopLeftPosition (14, 372);
    rateIn->setTopLeftPosition (86, 66);
    glideIn->setTopLeftPosition (86, 136);
    stagesIn->setTopLeftPosition (86, 206);
    cvOut->setTopLeftPosition (52, 372);
    pulseOut->setTopLeftPosition (90, 372);

    for (int i = 0; i < stageCount; ++i)
    {
        auto& stage = *stepControls[(size_t) i];
        stage.knob.setBounds (juce::Rectangle<int> (34, 34).withPosition (ringPoint (i, 138.0) - juce::Point<int> (17, 17)));
        stage.light.setBounds (juce::Rectangle<int> (20, 20).withPosition (ringPoint (i, 170.0) - juce::Point<int> (10, 10)));
        stage.playButton.setBounds (juce::Rectangle<int> (26, 16).withPosition (ringPoint (i, 96.0) - juce::Point<int> (13, 8)));
    }
}

void OrbitPanel::paintPanel (juce::Graphics& g)
{
    drawPanelSection (g, { 132, 46, 460, 380 }, "STAGES");
    g.setColour (lineColour());
    g.drawEllipse (278.0f, 134.0f, 184.0f, 184.0f, 1.2f);
}
} // namespace talvor
