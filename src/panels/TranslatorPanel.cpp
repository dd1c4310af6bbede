/*
 * Lays out the translator's twenty jacks, ten outputs then ten inputs, in two columns of five
 * pairs, plus one light in the header band. The jack vector's order is what resized indexes by:
 * entries 0..9 are the outputs and 10..19 the inputs.
 */
#include "panels/TranslatorPanel.h"

#include "editor/look/Fonts.h"
#include "editor/render/Render.h"
#include "editor/widgets/Jack.h"
#include "editor/widgets/Led.h"
#include "panels/PortKinds.h"

namespace talvor
{
namespace
{
// Holds only a label and a port kind; positions come from jackPosition.
struct JackRow
{
    const char* label;
    int kind;
};

// By port index of the translator's outputs and inputs.
const JackRow outputRows[] {
    { "PITCH", kind::cv }, { "GATE", kind::gate }, { "VEL", kind::cv },    { "CC", kind::cv },
    { "CLOCK", kind::gate }, { "RUN", kind::gate }, { "OSC 1", kind::cv }, { "OSC 2", kind::cv },
    { "OSC 3", kind::cv },  { "OSC 4", kind::cv },
};

// The inputs list CLOCK and RUN last while the outputs list them fifth and sixth, so the two
// columns do not mirror each other.
const JackRow inputRows[] {
    { "PITCH", kind::cv },  { "GATE", kind::gate }, { "VEL", kind::cv },    { "CC", kind::cv },
    { "OSC 1", kind::cv },  { "OSC 2", kind::cv },  { "OSC 3", kind::cv },  { "OSC 4", kind::cv },
    { "CLOCK", kind::gate }, { "RUN", kind::gate },
};

/** Five rows of two jacks per column pair, 60 px apart. */
juce::Point<int> jackPosition (int port, int evenX, int oddX)
{
    // Even ports go to the left column and odd ports to the right; port 5 lands at (oddX, 75 + 60
    // * 2) = (oddX, 195), and port 9 at y 315.
    return { port % 2 == 0 ? evenX : oddX, 75 + 60 * (port / 2) };
}
} // namespace

TranslatorPanel::TranslatorPanel (CableHost& host, int moduleIndex)
    : PanelBase ("TRANSLATOR", "MIDI + OSC / CONTROL VOLTAGE", {})
{
    gateLight = std::make_unique<Led>();

    // Each table must hold at least numOutputs or numInputs rows. The fourth Jack argument is 1
    // for outputs and 0 for inputs, and port numbers restart at 0 for each.
    for (int port = 0; port < numOutputs; ++port)
        jacks.push_back (std::make_unique<Jack> (&host, moduleIndex, port, 1, outputRows[port].kind, outputRows[port].label));
    for (int port = 0; port < numInputs; ++port)
        jacks.push_back (std::make_unique<Jack> (&host, moduleIndex, port, 0, inputRows[port].kind, inputRows[port].label));
    for (auto& jack : jacks)
        addAndMakeVisible (*jack);

    addAndMakeVisible (*gateLight);
    addLight (*gateLight);
}

TranslatorPanel::~TranslatorPanel()
{
    // Jacks go before the light, in reverse order of creation.
    while (! jacks.empty())
        jacks.pop_back();
    gateLight.reset();
}

void TranslatorPanel::resized()
{
    for (int port = 0; port < numOutputs; ++port)
        jacks[(size_t) port]->setTopLeftPosition (jackPosition (port, 20, 84));
    for (int port = 0; port < numInputs; ++port)
        jacks[(size_t) (numOutputs + port)]->setTopLeftPosition (jackPosition (port, 160, 224));

    // In the header band, beside the title.
    gateLight->setBounds (252, 20, 16, 16);
}

void TranslatorPanel::paintPanel (juce::Graphics& g)
{
    drawPanelSection (g, { 8, 46, 136, 337 }, "FROM DEVICE / OUT");
    drawPanelSection (g, { 150, 46, 142, 337 }, "TO DEVICE / IN");

    g.setColour (legendInk());
    g.setFont (makeFont (9.0f));
    drawKeptFittedText (g, "MIDI + OSC: SYSTEM / CONNECTIONS\nPITCH: C4 = 0 V / 1.2 V PER OCTAVE", { 12, 388, 276, 32 },
                        juce::Justification::centred, 2);
}
} // namespace talvor
