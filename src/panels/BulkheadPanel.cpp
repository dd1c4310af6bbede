#include "panels/BulkheadPanel.h"

#include "modules/Module.h"

namespace talvor
{
namespace
{
bool carriesAudio (int bay) noexcept { return bay > 2; }
} // namespace

BulkheadPanel::BulkheadPanel (juce::AudioProcessorValueTreeState& state, CableHost& cableHost, int moduleIndex,
                              const juce::String& moduleKey, const juce::String& instanceLabel)
    : PanelBase ("UTILITY BAY", "FOUR SWAPPABLE BAYS", instanceLabel)
{
    showMakerPlate = false;

    for (int bay = 1; bay <= bayCount; ++bay)
    {
        const auto i = (size_t) (bay - 1);
        const auto bayId = moduleKey + juce::String (bay);
        const int signal = (int) (carriesAudio (bay) ? PortKind::audio : PortKind::cv);

        typeBoxes[i] = std::make_unique<ModeBox> (state, bayId + ".type", juce::StringArray { "ATTEN", "SLEW", "AR", "VCA", "LFO" });
        k1Knobs[i] = std::make_unique<LabeledKnob> (state, bayId + ".k1", "K1", capRole::plain);
        k2Knobs[i] = std::make_unique<LabeledKnob> (state, bayId + ".k2", "K2", capRole::plain);
        inJacks[i] = std::make_unique<Jack> (&cableHost, moduleIndex, 2 * (bay - 1), 0, signal, "IN");
        modJacks[i] = std::make_unique<Jack> (&cableHost, moduleIndex, 2 * (bay - 1) + 1, 0, (int) PortKind::cv, "MOD");
        outJacks[i] = std::make_unique<Jack> (&cableHost, moduleIndex, bay - 1, 1, signal, "OUT");
        lights[i] = std::make_unique<Led>();

        for (auto* widget : std::initializer_list<juce::Component*> { typeBoxes[i].get(), k1Knobs[i].get(), k2Knobs[i].get(),
                                                                      inJacks[i].get(), modJacks[i].get(), outJacks[i].get(),
                                                                      lights[i].get() })
            addAndMakeVisible (widget);

        addLight (*lights[i]);
    }
}

BulkheadPanel::~BulkheadPanel()
{
    // Bay by bay from the last, each bay's widgets in reverse order of creation.
    for (int i = bayCount - 1; i >= 0; --i)
    {
        const auto bay = (size_t) i;
        lights[bay].reset();
        outJacks[bay].reset();
        modJacks[bay].reset();
        inJacks[bay].reset();
        k2Knobs[bay].reset();
        k1Knobs[bay].reset();
        typeBoxes[bay].reset();
    }
}

juce::String BulkheadPanel::bayCaption (int bay)
{
    return "BAY " + juce::String (bay) + (carriesAudio (bay) ? "  AUDIO" : "  CV");
}

void BulkheadPanel::resized()
{
    for (int bay = 1; bay <= bayCount; ++bay)
    {
        const auto i = (size_t) (bay - 1);
        const int y = bayTop (bay);
        typeBoxes[i]->setBounds (14, y + 6, 76, 20);
        k1Knobs[i]->setBounds (96, y, 52, 76);
        k2Knobs[i]->setBounds (152, y, 52, 76);
        inJacks[i]->setTopLeftPosition (210, y);
        modJacks[i]->setTopLeftPosition (210, y + 42);
        outJacks[i]->setTopLeftPosition (248, y);
        lights[i]->setBounds (252, y + 48, 22, 22);
    }
}

void BulkheadPanel::paintPanel (juce::Graphics& g)
{
    for (int bay = 1; bay <= bayCount; ++bay)
        drawPanelSection (g, { 8, 46 + 96 * (bay - 1), 284, 92 }, bayCaption (bay));
}
} // namespace talvor
