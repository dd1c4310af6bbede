/*
 * Builds the four-channel gate panel. For each channel the constructor creates a LEVEL knob and a
 * mode box bound to that channel's parameters, IN, CV and OUT jacks and a light, then adds them as
 * children and registers the light with addLight. resized places each channel on its row from
 * rowY, and paintPanel draws frames through ThrusterArrayPanel::paintChannelFrames rather than its
 * own.
 */
#include "panels/IrisGatePanel.h"

#include "editor/widgets/Jack.h"
#include "editor/widgets/LabeledKnob.h"
#include "editor/widgets/Led.h"
#include "editor/widgets/ModeBox.h"
#include "panels/PortKinds.h"
#include "panels/ThrusterArrayPanel.h"

namespace talvor
{
namespace
{

/** Channel n's row (n from 0): 82, 178, 274, 370. */
int rowY (int channel) { return 82 + 96 * channel; }
} // namespace

IrisGatePanel::IrisGatePanel (juce::AudioProcessorValueTreeState& parameters, CableHost& host, int moduleIndex,
                              const juce::String& key, const juce::String& instanceLabel)
    : PanelBase ("DIVO VOZU", "FOUR OPTOCOUPLER GATES", instanceLabel)
{
    for (int c = 0; c < numChannels; ++c)
    {
        const auto i = (size_t) c;
        // Channel ids count from 1: with key "k", channel 0 uses "k1.level" and "k1.mode".
        const auto channelId = key + juce::String (c + 1);

        levelKnobs[i] = std::make_unique<LabeledKnob> (parameters, channelId + ".level", "LEVEL", capRole::plain);
        modeBoxes[i] = std::make_unique<ModeBox> (parameters, channelId + ".mode",
                                                  juce::StringArray { "GATE", "COMBO", "FILTER" });
        inJacks[i] = std::make_unique<Jack> (&host, moduleIndex, c, 0, kind::audio, "IN");
        // The CV inputs follow the audio inputs: IN takes input ports 0 to 3 and CV takes 4 to 7.
        cvJacks[i] = std::make_unique<Jack> (&host, moduleIndex, c + 4, 0, kind::cv, "CV");
        outJacks[i] = std::make_unique<Jack> (&host, moduleIndex, c, 1, kind::audio, "OUT");
        leds[i] = std::make_unique<Led>();

        for (juce::Component* widget : std::initializer_list<juce::Component*> {
                 levelKnobs[i].get(), modeBoxes[i].get(), inJacks[i].get(), cvJacks[i].get(), outJacks[i].get(),
                 leds[i].get() })
            addAndMakeVisible (*widget);

        addLight (*leds[i]);
    }
}

IrisGatePanel::~IrisGatePanel()
{
    // Destroys channels from last to first, and within each channel resets its widgets in the
    // reverse of creation order.
    for (int c = numChannels - 1; c >= 0; --c)
    {
        const auto i = (size_t) c;
        leds[i].reset();
        outJacks[i].reset();
        cvJacks[i].reset();
        inJacks[i].reset();
        modeBoxes[i].reset();
        levelKnobs[i].reset();
    }
}

void IrisGatePanel::resized()
{
    for (size_t i = 0; i < (size_t) numChannels; ++i)
    {
        const int y = rowY ((int) i);
        levelKnobs[i]->setBounds (96, y - 30, 64, 84);
        modeBoxes[i]->setBounds (166, y + 4, 76, 20);
        inJacks[i]->setTopLeftPosition (14, y);
        cvJacks[i]->setTopLeftPosition (52, y);
        outJacks[i]->setTopLeftPosition (248, y);
        // The light sits right above the OUT jack, its top 31 px above the row.
        leds[i]->setBounds (261, y - 31, 24, 24);
    }
}

void IrisGatePanel::paintPanel (juce::Graphics& g)
{
    ThrusterArrayPanel::paintChannelFrames (g);
}
} // namespace talvor
