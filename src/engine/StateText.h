#pragma once

#include "engine/PatchState.h"

#include <cstdint>
#include <memory>
#include <vector>

// The state blob's XML is written straight from the tree, in the same bytes as the
// framework's single-line XmlElement text, without building an XmlElement copy first:
// every edit takes two blobs, so this is the undo history's hot path.

namespace stateText
{
/** A property value as the framework writes it in text. Nearly every value of a state is
    a PARAM's real number, which the framework formats by trying precisions until the text
    reads back; the same few thousand numbers come back in every snapshot (two per edit),
    so their texts are kept in a small table per thread, a slot per number's bits. */
juce::String valueText (const juce::var& value);

/** Values that replace the "value" property of the root's children when they are
    written, by child index; a void entry leaves the child as it is. */
using ChildValues = std::vector<juce::var>;

/** The tree as XML, element for element and attribute for attribute what the parameter
    state's copyState().createXml() gives once its values are flushed, without copying the
    tree first and with the number texts the snapshots keep. The root's children take
    their "value" from childValues where it has one; ownValue is this element's. */
std::unique_ptr<juce::XmlElement> stateToXml (const juce::ValueTree& tree,
                                              const ChildValues* childValues = nullptr,
                                              const juce::var* ownValue = nullptr);

/** Root properties the program itself keeps long: the held-knob list names every held
    parameter. Any other root property above PatchLimits::maxUnknownRootAttributeBytes
    is nobody's, and is left out of what is loaded. */
bool keepsRootProperty (const juce::Identifier& name, const juce::var& value);

/** Which part of the state tree a writer takes. The whole tree, normally; should that
    ever exceed what the reader takes, the part the engine can rebuild a patch from:
    root properties of a sane size, the parameters, cables, rack and loops. */
enum class StatePart
{
    whole,
    engineOwned,
    notRebuilt // all but CABLES and LOOPS, which every write rebuilds from the engine
};

/** Whether a child of the root is written with that part of the tree. */
bool belongsToPart (const juce::ValueTree& child, StatePart part, const juce::AudioProcessorValueTreeState& parameters);

/** What the engine writes at most for the parts it rebuilds on every write: 2048 cables of
    at most 96 bytes ("<CABLE sk=... colourSlot=\"5\"/>") and 12 full loopers of 4096 events
    of at most 24 bytes ("2147483647:-100.0000:1,"), with room to spare. */
constexpr int64_t rebuiltStateBytes = 2048 * 96 + 12 * (4096 * 24 + 64) + 64 * 1024;
static_assert (rebuiltStateBytes < PatchLimits::maxStateBytes / 2);

/** Which root properties the engine's own part keeps: those of a sane size, and only so
    many of them; the held-knob list always. */
std::vector<bool> engineOwnedRootProperties (const juce::ValueTree& tree);

/** Writes the tree as one element of the state's text: the part of it asked for, the
    root's children with their values from childValues, PARAM children from the texts
    kept of them where they still hold. */
void writeElement (juce::OutputStream& out,
                   const juce::ValueTree& tree,
                   StatePart part = StatePart::whole,
                   const juce::AudioProcessorValueTreeState* parameters = nullptr,
                   const ChildValues* childValues = nullptr,
                   const juce::var* ownValue = nullptr,
                   std::vector<KeptParamText>* keptTexts = nullptr,
                   bool keptChildrenHold = false);

/** Whether a loaded tree would give a state beyond PatchLimits::maxStateBytes once the
    engine has rebuilt its cables and loops into it. */
bool tooLargeToLoad (const juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters);
} // namespace stateText
