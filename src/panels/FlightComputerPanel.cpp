/*
 * Builds the panel of the eight-slot preset computer and draws its slots. The constructor binds
 * RATE, SLOTS, MORPH, ORDER and the RUN toggle to the module's parameters and adds the ADV and CHG
 * jacks. paintPanel lights the slot the module reports through currentSlot. mouseDown maps a press
 * on a slot cell to onSlotClicked and leaves every other press to the panel base.
 */
#include "panels/FlightComputerPanel.h"

#include "editor/look/Fonts.h"
#include "editor/render/Render.h"
#include "modules/FlightComputer.h"
#include "modules/Module.h"

namespace talvor
{
namespace
{
juce::Font legendFont()
{
    return makeFont (7.0f).withExtraKerningFactor (0.08f);
}
} // namespace

FlightComputerPanel::FlightComputerPanel (juce::AudioProcessorValueTreeState& parameters, CableHost& cableHost, int index,
                                          const juce::String& key, FlightComputer* module, const juce::String& label)
    : PanelBase ("FLIGHT COMPUTER", "8-SLOT PRESET COMPUTER", label),
      computer (module)
{
    showMakerPlate = false;

    rate = std::make_unique<LabeledKnob> (parameters, key + ".rate", "RATE", capRole::plain);
    slots = std::make_unique<LabeledKnob> (parameters, key + ".slots", "SLOTS", capRole::plain);
    morph = std::make_unique<LabeledKnob> (parameters, key + ".morph", "MORPH", capRole::warm);
    order = std::make_unique<ModeBox> (parameters, key + ".order", juce::StringArray { "FORWARD", "PING-PONG", "RANDOM" });

    run.setClickingTogglesState (true);
    // Without a ".run" parameter the button stays a free toggle with no attachment.
    if (auto* parameter = parameters.getParameter (key + ".run"))
        runAttachment = std::make_unique<juce::ButtonParameterAttachment> (*parameter, run);

    for (auto* control : std::initializer_list<juce::Component*> { rate.get(), slots.get(), morph.get(), order.get(), &run })
        addAndMakeVisible (control);

    // Both jacks use port 0 and differ only in the fourth argument, 0 for ADV and 1 for CHG.
    advanceIn = std::make_unique<Jack> (&cableHost, index, 0, 0, (int) PortKind::gate, "ADV");
    changeOut = std::make_unique<Jack> (&cableHost, index, 0, 1, (int) PortKind::gate, "CHG");
    addAndMakeVisible (*advanceIn);
    addAndMakeVisible (*changeOut);
}

// Members go in reverse declaration order, so runAttachment is destroyed before the run button it
// is attached to.
FlightComputerPanel::~FlightComputerPanel() = default;

juce::Rectangle<int> FlightComputerPanel::slotCell (int slot)
{
    // Slot 5 lands at column 1, row 1, which is x 88, y 288; cells are 62 px apart, so they never
    // overlap.
    return { 26 + 62 * (slot % 4), 226 + 62 * (slot / 4), 26, 26 };
}

int FlightComputerPanel::currentSlot() const noexcept
{
    // Clamping keeps any reported value on a cell: 9 shows index 7, and -1 shows index 0.
    return computer != nullptr ? juce::jlimit (0, numSlots - 1, computer->loadedSlot.load (std::memory_order_relaxed)) : 0;
}

void FlightComputerPanel::resized()
{
    rate->setBounds (20, 56, 74, 84);
    slots->setBounds (104, 56, 74, 84);
    morph->setBounds (188, 56, 74, 84);
    order->setBounds (20, 158, 152, 22);
    run.setBounds (188, 158, 74, 22);
    advanceIn->setBounds (24, 372, 34, 46);
    changeOut->setBounds (232, 372, 34, 46);
}

void FlightComputerPanel::paintPanel (juce::Graphics& g)
{
    const int width = getWidth();

    drawPanelSection (g, { 8, 40, width - 16, 150 }, "PROGRAM");
    drawPanelSection (g, { 8, 200, width - 16, 156 }, "SLOTS");
    drawPanelSection (g, { 8, 358, width - 16, 66 }, "CONTROL");

    g.setColour (legendInk());
    g.setFont (legendFont());
    drawKeptText (g, "MIDI PROGRAM CHANGE PICKS A SLOT", juce::Rectangle<int> (8, 426, width - 16, 10),
                  juce::Justification::centred, false);

    const int current = currentSlot();
    const auto numberFont = makeFont (11.0f, juce::Font::bold);

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto cell = slotCell (slot).toFloat();
        const bool lit = slot == current;

        // The lit slot is filled with the accent colour and numbered in black; the others are dim.
        g.setColour (lit ? accentColour() : lineColour().withAlpha (0.45f));
        g.fillEllipse (cell);
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.drawEllipse (cell, 1.2f);

        g.setColour (lit ? juce::Colours::black : legendInk());
        g.setFont (numberFont);
        drawKeptText (g, juce::String (slot + 1), cell, juce::Justification::centred, false);
    }

    g.setColour (legendInk());
    g.setFont (legendFont());
    drawKeptText (g, "CLICK A SLOT TO CHOOSE ITS PATCH", juce::Rectangle<int> (8, 336, width - 16, 10),
                  juce::Justification::centred, false);
}

void FlightComputerPanel::mouseDown (const juce::MouseEvent& event)
{
    // Slot hits are tested only while a handler is set; otherwise every press goes to the panel
    // base.
    if (onSlotClicked)
    {
        for (int slot = 0; slot < numSlots; ++slot)
        {
            if (slotCell (slot).contains (event.getPosition()))
            {
                onSlotClicked (slot);
                // A slot press is not passed on to the panel base.
                return;
            }
        }
    }

    PanelBase::mouseDown (event);
}
} // namespace talvor
