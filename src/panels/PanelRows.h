#pragma once

#include "editor/widgets/Jack.h"
#include "editor/widgets/LabeledKnob.h"
#include "panels/PanelBase.h"
#include "panels/PortKinds.h"

#include <array>
#include <memory>
#include <vector>

namespace talvor
{
class CableHost;

/** One knob of a panel's table: the parameter id after the module key, its name, its place. */
struct KnobRow
{
    const char* suffix;
    const char* label;
    juce::Rectangle<int> bounds;
};

/** One jack of a panel's table: its name, direction, kind (talvor::kind), module port, place. */
struct JackRow
{
    const char* label;
    bool output;
    int kind;
    int port;
    juce::Point<int> position;
};

namespace rows
{
/** Gives a vector one slot per row; a fixed array takes the first of its own size. */
template <typename T, size_t rowCount>
void sizeFor (std::vector<std::unique_ptr<T>>& items) { items.resize (rowCount); }

template <typename T, size_t rowCount, size_t size>
void sizeFor (std::array<std::unique_ptr<T>, size>&) { static_assert (size <= rowCount, "a row for every item"); }

/** Named members, listed in row order: one for every row. */
template <typename T, size_t rowCount, size_t size>
void sizeFor (std::array<std::unique_ptr<T>*, size>&) { static_assert (size == rowCount, "a member for every row"); }

/** The owning pointer an item of a list stands for: the item, or the member it points at. */
template <typename T>
std::unique_ptr<T>& slot (std::unique_ptr<T>& item) { return item; }

template <typename T>
std::unique_ptr<T>& slot (std::unique_ptr<T>* item) { return *item; }
} // namespace rows

/** Makes a plain knob per row, in row order, and shows it on `panel`. */
template <typename Knobs, size_t rowCount>
void addKnobRows (juce::Component& panel, Knobs& knobs, juce::AudioProcessorValueTreeState& parameters,
                  const juce::String& key, const KnobRow (&knobRows)[rowCount])
{
    rows::sizeFor<LabeledKnob, rowCount> (knobs);
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i] = std::make_unique<LabeledKnob> (parameters, key + knobRows[i].suffix, knobRows[i].label,
                                                  capRole::plain);
        panel.addAndMakeVisible (*knobs[i]);
    }
}

/** Makes a jack per row, in row order, and shows it on `panel`. `jacks` holds them (a vector,
    an array) or lists the panel's named members that do. */
template <typename Jacks, size_t rowCount>
void addJackRows (juce::Component& panel, Jacks&& jacks, CableHost& host, int moduleIndex,
                  const JackRow (&jackRows)[rowCount])
{
    rows::sizeFor<Jack, rowCount> (jacks);
    for (size_t i = 0; i < jacks.size(); ++i)
    {
        const auto& row = jackRows[i];
        auto& jack = rows::slot (jacks[i]);
        jack = std::make_unique<Jack> (&host, moduleIndex, row.port, row.output ? 1 : 0, row.kind, row.label);
        panel.addAndMakeVisible (*jack);
    }
}

/** Puts each knob where its row says. */
template <typename Knobs, size_t rowCount>
void placeKnobRows (Knobs& knobs, const KnobRow (&knobRows)[rowCount])
{
    for (size_t i = 0; i < knobs.size() && i < rowCount; ++i)
        knobs[i]->setBounds (knobRows[i].bounds);
}

/** Puts each jack where its row says. */
template <typename Jacks, size_t rowCount>
void placeJackRows (Jacks&& jacks, const JackRow (&jackRows)[rowCount])
{
    for (size_t i = 0; i < jacks.size() && i < rowCount; ++i)
        rows::slot (jacks[i])->setTopLeftPosition (jackRows[i].position);
}

/** Makes `button` a toggle with this text bound to the parameter (unbound when the id is
    unknown; the edit is not an undo step of its own) and shows it on `panel`. */
inline void addToggle (juce::Component& panel, juce::TextButton& button,
                       std::unique_ptr<juce::ButtonParameterAttachment>& attachment,
                       juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId,
                       const juce::String& text)
{
    button.setButtonText (text);
    button.setClickingTogglesState (true);
    if (auto* parameter = parameters.getParameter (parameterId))
        attachment = std::make_unique<juce::ButtonParameterAttachment> (*parameter, button, nullptr);
    panel.addAndMakeVisible (button);
}

/** Deletes the widgets last first, the reverse of the order they were made in. */
template <typename Widgets>
void resetLastFirst (Widgets& widgets)
{
    for (auto widget = widgets.rbegin(); widget != widgets.rend(); ++widget)
        widget->reset();
}
} // namespace talvor
