/*
 * Builds and lays out the two sequencer tracks of the panel. Each Track owns its parameter-bound
 * knobs, switches, mode boxes, gate-length slider, three jacks and sixteen SequencerStage
 * controls, all named from one track id. The panel constructor makes one Track per entry of
 * trackLetters, adds every widget as a child and registers each stage light with addStepLight.
 * resized places both tracks at the same offsets from trackRowY, and paintPanel draws frames and
 * legends 192 px apart, so the two must change together.
 */
#include "panels/FlightPathPanel.h"

#include "engine/ChoiceLists.h"
#include "panels/PortKinds.h"

#include <cmath>

namespace talvor
{
namespace
{
// Entry t is track t's suffix; it forms both the parameter prefix (moduleKey plus the letter) and
// the section title "SEQUENCE A" or "SEQUENCE B".
constexpr const char* trackLetters[] = { "A", "B" };
} // namespace

FlightPathPanel::Track::Track (juce::AudioProcessorValueTreeState& state, const juce::String& trackId)
    : run (state, trackId + ".run", "RUN"),
      quantise (state, trackId + ".quant", "QUANT"),
      root (state, trackId + ".root", noteNameList()),
      scale (state, trackId + ".scale", scaleNames())
{
    // Each knob binds to trackId plus its suffix, so with trackId "xA" this is "xA.rate"; the
    // STAGES knob further down binds to ".steps", not ".stages".
    rate = std::make_unique<LabeledKnob> (state, trackId + ".rate", "RATE", capRole::plain);
    glide = std::make_unique<LabeledKnob> (state, trackId + ".glide", "GLIDE", capRole::plain);
    stages = std::make_unique<LabeledKnob> (state, trackId + ".steps", "STAGES", capRole::plain);

    // SequencerStage is given numbers from 1, so slot 0 holds stage 1 and slot 15 holds stage 16.
    for (int n = 0; n < stageCount; ++n)
        stepControls[(size_t) n] = std::make_unique<SequencerStage> (state, trackId, n + 1);

    gateLength.setName ("Gate length");
    gateLength.setTextBoxStyle (juce::Slider::TextBoxRight, false, 45, 18);
    gateLength.setTooltip ("Note gate length as a percentage of the step. Zero keeps the original 5 ms trigger.");

    // Without a ".gate" parameter the slider stays unattached and gateAttachment stays null.
    if (auto* parameter = state.getParameter (trackId + ".gate"))
        gateAttachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, gateLength, state.undoManager);

    // The attachment installs the parameter's own texts; the box shows whole percent.
    gateLength.textFromValueFunction = [] (double value) { return gateLengthText (value); };
    // Parsing keeps only digits, point and minus, so "50%" reads back as 50; text with none of
    // them reads as 0.
    gateLength.valueFromTextFunction = [] (const juce::String& text) { return text.retainCharacters ("0123456789.-").getDoubleValue(); };
    // Refreshes the box once so the replaced text function applies to the value the attachment
    // already set.
    gateLength.updateText();
}

FlightPathPanel::Track::~Track() = default;

FlightPathPanel::FlightPathPanel (juce::AudioProcessorValueTreeState& state, CableHost& cableHost, int moduleIndex,
                                  const juce::String& moduleKey, const juce::String& instanceLabel)
    : PanelBase ("FLIGHT PATH", "16-STAGE SEQUENCER", instanceLabel)
{
    showMakerPlate = false;

    for (int t = 0; t < 2; ++t)
    {
        // Every parameter id of this track extends this id, so both tracks share suffixes and
        // differ only in the letter.
        tracks[(size_t) t] = std::make_unique<Track> (state, moduleKey + trackLetters[t]);
        auto& track = *tracks[(size_t) t];

        addAndMakeVisible (track.gateLength);
        for (auto* control : std::initializer_list<juce::Component*> { track.rate.get(), track.glide.get(), track.stages.get(),
                                                                       &track.run.button, &track.root, &track.scale,
                                                                       &track.quantise.button })
            addAndMakeVisible (control);

        // The fourth argument is 0 for the input and 1 for the outputs; each track has input t and
        // outputs 2t (CV) and 2t+1 (PULSE), so A uses outputs 0 and 1 and B uses 2 and 3.
        track.clockIn = std::make_unique<Jack> (&cableHost, moduleIndex, t, 0, kind::gate, "CLK");
        track.cvOut = std::make_unique<Jack> (&cableHost, moduleIndex, 2 * t, 1, kind::cv, "CV");
        track.pulseOut = std::make_unique<Jack> (&cableHost, moduleIndex, 2 * t + 1, 1, kind::gate, "PULSE");
        for (auto* jack : { track.clockIn.get(), track.cvOut.get(), track.pulseOut.get() })
            addAndMakeVisible (jack);

        for (auto& stage : track.stepControls)
        {
            addAndMakeVisible (stage->knob);
            addAndMakeVisible (stage->light);
            addAndMakeVisible (stage->playButton);
            // Each stage light is registered under its track index t.
            addStepLight (t, stage->light);
        }
    }
}

// Track B goes before A: array elements are destroyed in reverse order.
FlightPathPanel::~FlightPathPanel() = default;

// Non-finite input shows as "0%"; otherwise 2.5 gives "2%", 3.5 gives "4%" and 49.6 gives "50%".
juce::String FlightPathPanel::gateLengthText (double value)
{
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    const double rounded = std::isfinite (value) ? std::nearbyint (value) : 0.0;
    return juce::String ((int) rounded) + "%";
}

void FlightPathPanel::resized()
{
    for (int t = 0; t < 2; ++t)
    {
        auto& track = *tracks[(size_t) t];
        // Every position below is an offset from y0: 78 for track A, 270 for track B.
        const int y0 = trackRowY (t);

        track.rate->setBounds (14, y0 - 20, 58, 64);
        track.glide->setBounds (76, y0 - 20, 58, 64);
        track.stages->setBounds (138, y0 - 20, 58, 64);
        track.run.button.setBounds (206, y0, 46, 22);
        // The jacks stand 34 px apart, a jack's width, so PULSE ends where the root box
        // and its ROOT legend begin instead of covering them.
        track.clockIn->setTopLeftPosition (266, y0 - 10);
        track.cvOut->setTopLeftPosition (300, y0 - 10);
        track.pulseOut->setTopLeftPosition (334, y0 - 10);
        track.root.setBounds (368, y0, 52, 22);
        track.scale.setBounds (424, y0, 108, 22);
        track.quantise.button.setBounds (536, y0, 48, 22);

        for (int n = 0; n < stageCount; ++n)
        {
            auto& stage = *track.stepControls[(size_t) n];
            // Stages step 36 px from x 14, so stage 16 starts at 554 and its knob ends at 588,
            // inside the section frame that spans x 8 to 592.
            const int x = 14 + 36 * n;
            stage.light.setBounds (x + 7, y0 + 52, 20, 20);
            stage.knob.setBounds (x, y0 + 74, 34, 34);
            stage.playButton.setBounds (x + 3, y0 + 110, 28, 16);
        }

        // With y0 = y1 + 37, the slider spans y0+126 to y0+146 and covers the GATE LENGTH legend's
        // band (y1+167, i.e. y0+130), which ends at x 296, just left of the slider.
        track.gateLength.setBounds (300, y0 + 126, 280, 20);
    }
}

void FlightPathPanel::paintPanel (juce::Graphics& g)
{
    for (int t = 0; t < 2; ++t)
    {
        // For A, y1 is 41 and the frame runs from y 46 to 230; for B, y1 is 233 and it runs from
        // 238 to 422.
        const int y1 = 41 + 192 * t;
        drawPanelSection (g, { 8, y1 + 5, 584, 184 }, juce::String ("SEQUENCE ") + trackLetters[t]);
        drawLegend (g, "GATE LENGTH", { 218, y1 + 167, 78, 12 }, 7.0f, juce::Justification::centredRight);
        drawLegend (g, "ROOT", { 368, y1 + 25, 52, 9 }, 7.0f, juce::Justification::centredLeft);
        drawLegend (g, "SCALE", { 424, y1 + 25, 108, 9 }, 7.0f, juce::Justification::centredLeft);
    }
}
} // namespace talvor
