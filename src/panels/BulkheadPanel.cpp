/*
 * Builds the utility module's panel of numBays bays. Each bay has a five-way type box, two knobs,
 * IN and MOD jacks, an OUT jack and a light, and each parameter id is the key plus the one-based
 * bay number. The first two bays carry CV on IN and OUT and the rest carry audio; bayCaption
 * labels each section to match. resized and paintPanel place the bays on the same 96-pixel pitch,
 * so the widgets fall inside their drawn sections.
 */
#include "panels/BulkheadPanel.h"

#include "editor/widgets/Jack.h"
#include "editor/widgets/LabeledKnob.h"
#include "editor/widgets/Led.h"
#include "editor/widgets/ModeBox.h"
#include "panels/PortKinds.h"

namespace talvor
{
namespace
{
// Top of bay i's widgets, starting at 50 and stepping 96. paintPanel draws each section 4 pixels
// higher, from 46, and 92 tall.
int bandTop (size_t i) { return 50 + 96 * (int) i; }
// Indices 2 and up carry audio. bayCaption's one-based test bay <= 2 must keep agreeing with this.
bool carriesAudio (size_t i) { return i >= 2; }
} // namespace

juce::String BulkheadPanel::bayCaption (int bay)
{
    // bay is one-based here, so bay 2 is index 1 and is still a CV bay.
    return "BAY " + juce::String (bay) + (bay <= 2 ? "  CV" : "  AUDIO");
}

BulkheadPanel::BulkheadPanel (juce::AudioProcessorValueTreeState& parameters, CableHost& host, int moduleIndex,
                              const juce::String& key, const juce::String& instanceLabel)
    : PanelBase ("UTILITY BAY", "FOUR SWAPPABLE BAYS", instanceLabel)
{
    showMakerPlate = false;

    // Bay by bay: type box, K1, K2, IN, MOD, OUT, light.
    for (size_t i = 0; i < (size_t) numBays; ++i)
    {
        const auto bayId = key + juce::String ((int) i + 1);
        // Only IN and OUT follow the bay's signal kind; MOD is CV in every bay.
        const int signal = carriesAudio (i) ? kind::audio : kind::cv;
        // Each bay takes two input ports, IN at 2i and MOD at 2i + 1, so bay 3 (i = 2) uses ports
        // 4 and 5. Its OUT is output port i, marked by 1 as the fourth argument where the inputs
        // pass 0.
        const int inPort = 2 * (int) i;

        typeBoxes[i] = std::make_unique<ModeBox> (parameters, bayId + ".type",
                                                  juce::StringArray { "ATTEN", "SLEW", "AR", "VCA", "LFO" });
        k1Knobs[i] = std::make_unique<LabeledKnob> (parameters, bayId + ".k1", "K1", capRole::plain);
        k2Knobs[i] = std::make_unique<LabeledKnob> (parameters, bayId + ".k2", "K2", capRole::plain);
        inJacks[i] = std::make_unique<Jack> (&host, moduleIndex, inPort, 0, signal, "IN");
        modJacks[i] = std::make_unique<Jack> (&host, moduleIndex, inPort + 1, 0, kind::cv, "MOD");
        outJacks[i] = std::make_unique<Jack> (&host, moduleIndex, (int) i, 1, signal, "OUT");
        lights[i] = std::make_unique<Led>();

        addAndMakeVisible (*typeBoxes[i]);
        addAndMakeVisible (*k1Knobs[i]);
        addAndMakeVisible (*k2Knobs[i]);
        addAndMakeVisible (*inJacks[i]);
        addAndMakeVisible (*modJacks[i]);
        addAndMakeVisible (*outJacks[i]);
        addAndMakeVisible (*lights[i]);
        // Each light is also registered with the base, not only shown.
        addLight (*lights[i]);
    }
}

BulkheadPanel::~BulkheadPanel()
{
    // Bays are torn down starting from the last, and within each bay in reverse creation order.
    for (size_t i = (size_t) numBays; i-- > 0;)
    {
        lights[i].reset();
        outJacks[i].reset();
        modJacks[i].reset();
        inJacks[i].reset();
        k2Knobs[i].reset();
        k1Knobs[i].reset();
        typeBoxes[i].reset();
    }
}

void BulkheadPanel::resized()
{
    for (size_t i = 0; i < (size_t) numBays; ++i)
    {
        const int y = bandTop (i);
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
    // Sections share bandTop's 96 pitch, so with four bays the last runs from 334 to 426.
    for (int bay = 1; bay <= numBays; ++bay)
        drawPanelSection (g, { 8, 46 + 96 * (bay - 1), 284, 92 }, bayCaption (bay));
}
} // namespace talvor
