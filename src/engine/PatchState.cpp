#include "engine/PatchState.h"

#include "engine/ModuleRegistry.h"
#include "engine/StateText.h"
#include "engine/StateTreeNames.h"
#include "generation/Animator.h"
#include "generation/HeldKnobs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

using namespace talvor;
using namespace stateTree;
using namespace stateText;

namespace
{
constexpr uint32_t stateBlobMagic = 0x21324356;

/** A document int squeezed into int32, so that it can go into a cable or an event. */
int32_t toInt32 (const juce::var& value, int32_t fallback)
{
    if (value.isVoid())
        return fallback;

    const auto v = parseSaturatedInt (value.toString());
    return static_cast<int32_t> (juce::jlimit<int64_t> (std::numeric_limits<int32_t>::min(),
                                                        std::numeric_limits<int32_t>::max(), v));
}

/** A document number as a finite double, or the fallback. */
double toFiniteDouble (const juce::var& value, double fallback)
{
    if (value.isVoid())
        return fallback;

    const double v = value.toString().getDoubleValue();
    return std::isfinite (v) ? v : fallback;
}

//==============================================================================
/** Parameter ids a document made before the sequencers had gate lengths and step
    switches lacks, with the values that make such a patch play as it used to. */
std::vector<std::pair<juce::String, float>> sequencerRepairs()
{
    std::vector<std::pair<juce::String, float>> repairs;

    for (int i = 0; i < 12; ++i)
        for (const char* lane : { "A", "B" })
            repairs.emplace_back (seqKey (i) + lane + ".gate", 0.0f);

    for (int i = 0; i < 12; ++i)
        repairs.emplace_back (rotKey (i) + ".gate", 0.0f);

    for (int i = 0; i < 12; ++i)
        for (const char* lane : { "A", "B" })
            for (int step = 1; step <= 16; ++step)
                repairs.emplace_back (seqKey (i) + lane + ".play" + juce::String (step), 1.0f);

    for (int i = 0; i < 12; ++i)
        for (int step = 1; step <= 12; ++step)
            repairs.emplace_back (rotKey (i) + ".play" + juce::String (step), 1.0f);

    return repairs;
}

juce::ValueTree makeParam (const juce::String& id, float value)
{
    juce::ValueTree param (paramTag);
    param.setProperty (idKey, id, nullptr);
    param.setProperty (valueKey, value, nullptr);
    return param;
}
} // namespace

//==============================================================================
int64_t parseSaturatedInt (std::string_view text) noexcept
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;

    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';

    // Accumulate as a negative number: its range holds the magnitude of int64's minimum.
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        const int digit = text[i] - '0';
        if (value < (lowest + digit) / 10)
        {
            value = lowest;
            break;
        }
        value = value * 10 - digit;
    }

    if (negative)
        return value;
    return value == lowest ? std::numeric_limits<int64_t>::max() : -value;
}

int64_t parseSaturatedInt (const juce::String& text)
{
    return parseSaturatedInt (std::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

//==============================================================================
namespace
{
/** Whether two trees would be written as the same text: the same types, the same
    properties in the same order with values of the same kinds, the same children. */
bool writtenAlike (const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a.getType() != b.getType() || a.getNumProperties() != b.getNumProperties()
        || a.getNumChildren() != b.getNumChildren())
        return false;

    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto name = a.getPropertyName (i);
        if (name != b.getPropertyName (i))
            return false;

        const auto& x = a.getProperty (name);
        const auto& y = b.getProperty (name);
        if (! x.hasSameTypeAs (y) || x != y)
            return false;
    }

    for (int c = 0; c < a.getNumChildren(); ++c)
        if (! writtenAlike (a.getChild (c), b.getChild (c)))
            return false;

    return true;
}

/** Makes `wanted` the children of the state's child `tag`, leaving the tree untouched
    when they are there already: a snapshot that finds the cables and loops as the last
    one left them changes nothing in the tree. */
void setChildrenUnlessAlike (TalvorProcessor& processor, const juce::Identifier& tag,
                             const std::vector<juce::ValueTree>& wanted)
{
    auto parent = processor.getParameterState().state.getOrCreateChildWithName (tag, nullptr);

    bool alike = parent.getNumChildren() == static_cast<int> (wanted.size());
    for (int c = 0; alike && c < parent.getNumChildren(); ++c)
        alike = writtenAlike (parent.getChild (c), wanted[static_cast<size_t> (c)]);

    if (alike)
        return;

    parent.removeAllChildren (nullptr);
    for (const auto& child : wanted)
        parent.appendChild (child, nullptr);
}
} // namespace

void writeCablesToState (TalvorProcessor& processor)
{
    const auto graphCables = processor.getGraph().getCables();

    // Module keys never change, so the same cables in a tree nothing has touched since
    // they were written are already there: an edit's snapshot need not build them again.
    auto& written = processor.writtenCables;
    const auto* changes = processor.stateChanges.get();
    const auto sameCable = [] (const Cable& a, const Cable& b) {
        return a.sameEnds (b) && a.colourSlot == b.colourSlot;
    };
    if (written.known && changes != nullptr && changes->count == written.treeChanges
        && std::equal (graphCables.begin(), graphCables.end(), written.cables.begin(), written.cables.end(), sameCable))
        return;

    std::vector<juce::ValueTree> cables;

    for (const auto& c : graphCables)
    {
        const auto sourceKey = processor.getModuleKey (c.sourceModule);
        const auto destKey = processor.getModuleKey (c.destModule);
        if (sourceKey.isEmpty() || destKey.isEmpty())
            continue;

        juce::ValueTree cable (cableTag);
        cable.setProperty (sourceKeyKey, sourceKey, nullptr);
        cable.setProperty (sourcePortKey, c.sourcePort, nullptr);
        cable.setProperty (destKeyKey, destKey, nullptr);
        cable.setProperty (destPortKey, c.destPort, nullptr);
        cable.setProperty (colourSlotKey, effectiveColourSlot (c), nullptr);
        cables.push_back (std::move (cable));
    }

    setChildrenUnlessAlike (processor, cablesTag, cables);

    written.known = changes != nullptr;
    written.treeChanges = changes != nullptr ? changes->count : 0;
    written.cables = graphCables;
}

juce::String encodeLoopEvents (const MemoryCore& looper)
{
    // Copied under the looper's spin flag, formatted outside it.
    const auto events = looper.copyEvents();

    // Built in a std::string: appending to a juce::String finds its end every time.
    std::string text;
    text.reserve (events.size() * 16);
    for (const auto& e : events)
    {
        // An event the audio thread recorded from a broken signal is not worth saving.
        if (e.time < 0 || ! std::isfinite (e.value))
            continue;

        text += std::to_string (e.time);
        text += ':';
        text += juce::String (e.value, 4).toRawUTF8(); // fixed notation, locale-independent
        text += e.gate ? ":1," : ":0,";
    }
    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}

std::vector<LoopEvent> decodeLoopEvents (const juce::String& text)
{
    // Pitch voltages live within a few volts; anything past this is a broken document.
    constexpr float valueLimit = 100.0f;

    std::vector<LoopEvent> events;
    const std::string_view all (text.toRawUTF8(), text.getNumBytesAsUTF8());

    for (size_t start = 0; start <= all.size() && events.size() < static_cast<size_t> (MemoryCore::maxEvents);)
    {
        auto end = all.find (',', start);
        if (end == std::string_view::npos)
            end = all.size();
        const auto piece = all.substr (start, end - start);
        start = end + 1;

        if (piece.empty())
            continue;

        const auto firstColon = piece.find (':');
        const auto secondColon = firstColon == std::string_view::npos ? firstColon : piece.find (':', firstColon + 1);
        if (secondColon == std::string_view::npos || piece.find (':', secondColon + 1) != std::string_view::npos)
            continue;

        const auto timeText = piece.substr (0, firstColon);
        const auto valueText = piece.substr (firstColon + 1, secondColon - firstColon - 1);
        const auto gateText = piece.substr (secondColon + 1);

        const auto asString = [] (std::string_view s) { return juce::String::fromUTF8 (s.data(), static_cast<int> (s.size())); };
        if (! std::isfinite (asString (timeText).getDoubleValue()))
            continue;

        const int64_t time = parseSaturatedInt (timeText);
        const float value = asString (valueText).getFloatValue();
        if (time < 0 || ! std::isfinite (value))
            continue;

        LoopEvent event;
        event.time = static_cast<int32_t> (std::min<int64_t> (time, std::numeric_limits<int32_t>::max()));
        event.value = juce::jlimit (-valueLimit, valueLimit, value);
        event.gate = parseSaturatedInt (gateText) != 0;
        events.push_back (event);
    }

    return events;
}

void writeLoopsToState (TalvorProcessor& processor)
{
    std::vector<juce::ValueTree> loops;

    for (int i = 0; i < static_cast<int> (processor.loop.modules.size()); ++i)
    {
        const auto* looper = processor.loop.modules[static_cast<size_t> (i)];
        if (looper == nullptr)
            continue;

        const auto text = encodeLoopEvents (*looper);
        if (text.isEmpty())
            continue;

        juce::ValueTree entry (loopTag);
        entry.setProperty (loopKeyKey, loopKey (i), nullptr);
        entry.setProperty (eventsKey, text, nullptr);
        loops.push_back (std::move (entry));
    }

    setChildrenUnlessAlike (processor, loopsTag, loops);
}

//==============================================================================
void TalvorProcessor::putEngineStateInTree()
{
    writeCablesToState (*this);
    writeLoopsToState (*this);
    parameters.state.setProperty (presetKey, juce::jmax (0, currentProgram.load()), nullptr);
}

std::unique_ptr<juce::XmlElement> TalvorProcessor::createPatchState()
{
    putEngineStateInTree();

    // Parameter values as each parameter holds them, as the state blob has them.
    const auto values = currentParameterValues();
    auto document = stateToXml (parameters.state, &values);

    // A state that has outgrown what the reader takes is handed on without the parts the
    // engine does not need, as getStateInformation writes it.
    if (document != nullptr && tooLargeToLoad (parameters.state, parameters))
    {
        const auto kept = engineOwnedRootProperties (parameters.state);
        for (int i = static_cast<int> (kept.size()); --i >= 0;)
            if (! kept[static_cast<size_t> (i)])
                for (const auto& written : { parameters.state.getPropertyName (i).toString(),
                                             "base64:" + parameters.state.getPropertyName (i).toString() })
                    document->removeAttribute (written);

        // The document's children are the tree's, in the same order.
        std::vector<juce::XmlElement*> strays;
        int index = 0;
        for (auto* child : document->getChildIterator())
            if (! belongsToPart (parameters.state.getChild (index++), StatePart::engineOwned, parameters))
                strays.push_back (child);
        for (auto* stray : strays)
            document->removeChildElement (stray, true);
    }

    return document;
}

bool TalvorProcessor::visitPatchState (const std::function<void (const juce::ValueTree&, const std::vector<juce::var>&)>& visit)
{
    putEngineStateInTree();
    const auto values = currentParameterValues();

    if (tooLargeToLoad (parameters.state, parameters))
        return false;

    visit (parameters.state, values);
    return true;
}

juce::String TalvorProcessor::stateValueText (const juce::var& value)
{
    return valueText (value);
}

namespace
{
/** The normalised value that gives a float parameter exactly this real value: the direct
    normalisation, or one of its near neighbours where the skew rounds it to the float
    beside. False, with the direct normalisation, when none does. */
bool normalisedFor (const juce::RangedAudioParameter& parameter, float realValue, float& normalised)
{
    normalised = parameter.convertTo0to1 (realValue);
    if (parameter.convertFrom0to1 (normalised) == realValue)
        return true;

    float down = normalised, up = normalised;
    for (int step = 0; step < 8; ++step)
    {
        down = std::nextafter (down, 0.0f);
        up = std::nextafter (up, 1.0f);
        for (const float candidate : { down, up })
        {
            if (parameter.convertFrom0to1 (candidate) == realValue)
            {
                normalised = candidate;
                return true;
            }
        }
    }
    return false;
}
} // namespace

void TalvorProcessor::findUnsettableDefaults()
{
    const auto all = getParameters();
    unsettableDefaults.assign (static_cast<size_t> (all.size()), std::numeric_limits<float>::quiet_NaN());
    unsettableDefaultStates = unsettableDefaults;
    for (int i = 0; i < all.size(); ++i)
    {
        if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (all[i]))
        {
            float normalised = 0.0f;
            if (! normalisedFor (*f, f->get(), normalised))
            {
                unsettableDefaults[static_cast<size_t> (i)] = f->get();
                const juce::RangedAudioParameter& ranged = *f;
                unsettableDefaultStates[static_cast<size_t> (i)] = ranged.convertFrom0to1 (ranged.getDefaultValue());
            }
        }
    }
}

float TalvorProcessor::stateValueOf (const juce::RangedAudioParameter& parameter) const noexcept
{
    return stateValueOf (parameter, dynamic_cast<const juce::AudioParameterFloat*> (&parameter));
}

float TalvorProcessor::stateValueOf (const juce::RangedAudioParameter& parameter, const juce::AudioParameterFloat* f) const noexcept
{
    if (f == nullptr)
        return parameter.convertFrom0to1 (parameter.getValue());

    const float held = f->get();
    const auto index = static_cast<size_t> (parameter.getParameterIndex());
    if (index < unsettableDefaults.size() && unsettableDefaults[index] == held)
        return unsettableDefaultStates[index];
    return held;
}

float TalvorProcessor::linkedStateValue (ParamValueLink& link) const noexcept
{
    if (link.asFloat != nullptr)
        return stateValueOf (*link.parameter, link.asFloat);

    // The same normalised value converts to the same real one: most are as they were.
    const float normalised = link.parameter->getValue();
    if (! link.seen || std::memcmp (&normalised, &link.seenNormalised, sizeof (float)) != 0)
    {
        link.seenState = link.parameter->convertFrom0to1 (normalised);
        link.seenNormalised = normalised;
        link.seen = true;
    }
    return link.seenState;
}

void TalvorProcessor::setStateValue (juce::RangedAudioParameter& parameter, float realValue)
{
    float normalised = parameter.convertTo0to1 (realValue);

    if (dynamic_cast<juce::AudioParameterFloat*> (&parameter) != nullptr)
    {
        if (stateValueOf (parameter) == realValue)
            return;
        normalisedFor (parameter, realValue, normalised);
    }
    else if (parameter.getValue() == normalised)
    {
        // An on/off parameter keeps whatever raw value a host gave it (0.44 reads as off),
        // so the normalised value is what is compared.
        return;
    }

    parameter.setValueNotifyingHost (normalised);
}

std::vector<juce::var> TalvorProcessor::currentParameterValues (std::vector<float>* inLinkOrder)
{
    refreshParamValueLinks();
    std::vector<juce::var> values (static_cast<size_t> (parameters.state.getNumChildren()));
    if (inLinkOrder != nullptr)
        inLinkOrder->resize (paramValueLinks.size());
    for (size_t i = 0; i < paramValueLinks.size(); ++i)
    {
        auto& link = paramValueLinks[i];
        const float value = linkedStateValue (link);
        values[static_cast<size_t> (link.childIndex)] = value;
        if (inLinkOrder != nullptr)
            (*inLinkOrder)[i] = value;
    }
    return values;
}

//==============================================================================
TalvorProcessor::StateChangeCount::StateChangeCount (TalvorProcessor& p) : processor (p)
{
    processor.parameters.state.addListener (this);
}

TalvorProcessor::StateChangeCount::~StateChangeCount()
{
    processor.parameters.state.removeListener (this);
}

void TalvorProcessor::StateChangeCount::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // A parameter's value in its PARAM child is not written: the blob takes the
    // parameter's own value instead, so the parameter state copying values into the tree
    // changes nothing. A value there now was there before: it came with its child
    // (counted) or after its removal (counted).
    const bool parameterValue = property == valueKey && tree.hasType (paramTag) && tree.hasProperty (valueKey)
                             && tree.getParent() == processor.parameters.state
                             && processor.parameters.getParameter (tree.getProperty (idKey).toString()) != nullptr;
    if (! parameterValue)
    {
        ++count;
        if (inParamChild (tree))
            ++paramChanges;
    }
}

bool TalvorProcessor::StateChangeCount::inParamChild (const juce::ValueTree& tree) const
{
    auto node = tree;
    for (;;)
    {
        auto parent = node.getParent();
        if (! parent.isValid())
            return false;
        if (parent == processor.parameters.state)
            return node.hasType (paramTag);
        node = parent;
    }
}

void TalvorProcessor::StateChangeCount::changed (const juce::ValueTree& tree)
{
    ++count;

    // Only the state's own children are linked to parameters.
    if (tree == processor.parameters.state)
        ++layoutChanges;
    else if (inParamChild (tree))
        ++paramChanges;
}

void TalvorProcessor::countStateChanges()
{
    if (stateChanges == nullptr)
        stateChanges = std::make_unique<StateChangeCount> (*this);
}

bool TalvorProcessor::stateMatchesStamp (const StateStamp& stamp)
{
    countStateChanges();

    refreshParamValueLinks();

    if (stamp.treeChanges != stateChanges->count || stamp.values.size() != paramValueLinks.size())
        return false;

    // Bit for bit: the same bits are the same text.
    for (size_t i = 0; i < paramValueLinks.size(); ++i)
    {
        const float value = linkedStateValue (paramValueLinks[i]);
        if (std::memcmp (&value, &stamp.values[i], sizeof (float)) != 0)
            return false;
    }
    return true;
}

void TalvorProcessor::refreshParamValueLinks()
{
    const auto& state = parameters.state;

    const auto layout = stateChanges != nullptr ? static_cast<int64_t> (stateChanges->layoutChanges) : int64_t { -1 };

    // Children neither came, went nor moved since the links were checked: they hold.
    if (layout >= 0 && linkedLayout == layout && linkedChildCount == state.getNumChildren())
        return;

    bool linksHold = linkedChildCount == state.getNumChildren();
    for (size_t i = 0; linksHold && i < paramValueLinks.size(); ++i)
        linksHold = state.getChild (paramValueLinks[i].childIndex) == paramValueLinks[i].child;

    linkedLayout = layout;

    if (linksHold)
        return;

    // A tree that replaced the last one (a load, an undo step) mostly holds the same
    // parameters in the same places: a link there is taken over without looking the id up.
    auto before = std::move (paramValueLinks);
    paramValueLinks.clear();
    paramValueLinks.reserve (before.size());
    size_t next = 0;
    for (int i = 0; i < state.getNumChildren(); ++i)
    {
        auto child = state.getChild (i);
        if (! child.hasType (paramTag))
            continue;

        const auto id = child.getProperty (idKey).toString();
        while (next < before.size() && before[next].childIndex < i)
            ++next;

        if (next < before.size() && before[next].childIndex == i && before[next].parameter->paramID == id)
        {
            auto link = before[next];
            link.child = child;
            paramValueLinks.push_back (std::move (link));
        }
        else if (auto* parameter = parameters.getParameter (id))
        {
            paramValueLinks.push_back ({ i, child, parameter, dynamic_cast<const juce::AudioParameterFloat*> (parameter) });
        }
    }
    linkedChildCount = state.getNumChildren();
}

void TalvorProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The tree and everything written into it belong to the message thread.
    if (! runOnMessageThread ([&] { writeStateBlob (destData); }))
        destData.reset();
}

void TalvorProcessor::writeStateBlob (juce::MemoryBlock& destData)
{
    // The same document as createPatchState, in the framework's blob layout: magic,
    // length, the XML on one line, a zero byte.
    putEngineStateInTree();

    // Parameter values are written as each parameter holds them, straight into the text.
    // Writing them into the tree would have the parameter state push a value read a moment
    // ago back into a parameter a host has just moved from another thread.
    std::vector<float> valuesInLinkOrder;
    const auto values = currentParameterValues (&valuesInLinkOrder);

    // What the blob is written from, for the undo history to compare later states with.
    lastWrittenStamp = {};
    if (stateChanges != nullptr)
    {
        lastWrittenStamp.treeChanges = stateChanges->count;
        lastWrittenStamp.values = std::move (valuesInLinkOrder);
    }

    // The text of each parameter is kept by its place in the tree: most are as they were
    // at the last snapshot. While no child came, went, moved or changed since, a kept text
    // is taken on its value alone.
    keptParamTexts.resize (static_cast<size_t> (parameters.state.getNumChildren()));
    std::optional<std::pair<uint64_t, uint64_t>> writtenAt;
    if (stateChanges != nullptr)
        writtenAt = std::make_pair (stateChanges->layoutChanges, stateChanges->paramChanges);
    const bool keptChildrenHold = writtenAt.has_value() && writtenAt == keptParamTextsWrittenAt;

    // Written into a buffer that keeps its room from one blob to the next, then copied
    // out at its size: a blob grown in place is moved at every growth and shrunk at the end.
    const auto write = [&] (StatePart part) {
        auto& out = stateBlobText;
        out.reset();
        out.writeInt (static_cast<int> (stateBlobMagic));
        out.writeInt (0);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
        writeElement (out, parameters.state, part, &parameters, &values, nullptr, &keptParamTexts, keptChildrenHold);
        out.writeByte (0);
        destData.replaceAll (out.getData(), out.getDataSize());
    };

    write (StatePart::whole);

    // Never a state the reader would refuse: what has outgrown it stays out.
    if (static_cast<int64_t> (destData.getSize()) > PatchLimits::maxStateBytes - rebuiltStateBytes
        && tooLargeToLoad (parameters.state, parameters))
        write (StatePart::engineOwned);
    keptParamTextsWrittenAt = writtenAt;

    const auto textLength = static_cast<uint32_t> (destData.getSize() - 9);
    static_cast<uint32_t*> (destData.getData())[1] = juce::ByteOrder::swapIfBigEndian (textLength);
}

void TalvorProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    runOnMessageThread ([&] { restoreStateBlob (data, sizeInBytes); });
}

void TalvorProcessor::restoreStateBlob (const void* data, int sizeInBytes)
{
    lastStateRestored = false;
    if (auto xml = parseStateBlob (data, sizeInBytes))
        lastStateRestored = loadPatchState (*xml);

    // A state loaded from outside any edit leaves none written for the next edit to start
    // from (an undo step puts back the one it restored).
    if (lastStateRestored && undoHistory.editDepth == 0)
    {
        undoHistory.lastRecorded.reset();
        undoHistory.lastRecordedPosition = -1;
    }
}

namespace
{
/** Leaves one property of each name in the tree and below it, the first. */
void keepEachPropertyOnce (juce::ValueTree tree)
{
    // Names are pooled: one name is one pointer. A few are compared pair by pair, many
    // through a set (a document may give an element thousands of attributes).
    const int count = tree.getNumProperties();
    bool repeated = false;
    if (count <= 16)
    {
        for (int i = 1; i < count && ! repeated; ++i)
            for (int j = 0; j < i && ! repeated; ++j)
                repeated = tree.getPropertyName (i) == tree.getPropertyName (j);
    }
    else
    {
        std::unordered_set<const void*> seen;
        for (int i = 0; i < count && ! repeated; ++i)
            repeated = ! seen.insert (tree.getPropertyName (i).getCharPointer().getAddress()).second;
    }

    if (repeated)
    {
        juce::NamedValueSet once;
        for (int i = 0; i < count; ++i)
        {
            const auto name = tree.getPropertyName (i);
            if (! once.contains (name))
                once.set (name, tree.getProperty (name));
        }
        tree.removeAllProperties (nullptr);
        for (const auto& property : once)
            tree.setProperty (property.name, property.value, nullptr);
    }

    // The document's nesting is bounded by the reader, so the recursion is too.
    for (const auto& child : tree)
        keepEachPropertyOnce (child);
}

/** An element of a document as a tree, as juce::ValueTree::fromXml builds it but with each
    property once. The framework keeps an attribute given twice (or "x" beside "base64:x")
    as two properties of one name: every reader of the tree sees the first, and every
    writer writes both under the first one's value, so the state and its digests would
    tell two stories. */
juce::ValueTree treeFromElement (const juce::XmlElement& element)
{
    auto tree = juce::ValueTree::fromXml (element);
    keepEachPropertyOnce (tree);
    return tree;
}

/** The state tree a document describes, built in one pass.

    Root properties come as the framework reads them, less the oversized ones nobody
    owns, and the held knobs as the parameters they name. Of several PARAMs with one id only the last is taken, the one the parameter
    state would follow; a parameter's value that is missing or not a finite number is
    taken as its default, so it never reaches a parameter or a file, and the state written
    after the load does not depend on what the processor held before. Another element
    carrying a parameter's id would be taken by the parameter state as that parameter's
    entry, so it is left out. */
juce::ValueTree stateTreeFromDocument (const juce::XmlElement& document,
                                       juce::AudioProcessorValueTreeState& parameters,
                                       std::unordered_set<juce::String>& present)
{
    juce::ValueTree tree (stateType);

    juce::NamedValueSet properties;
    properties.setFromXmlAttributes (document);
    for (const auto& property : properties)
    {
        if (! keepsRootProperty (property.name, property.value))
            continue;

        // The held knobs are kept as the parameters they name, once each: a list padded to
        // a megabyte would otherwise ride along in every undo step and saved state.
        if (property.name == knobHeldKey)
            tree.setProperty (knobHeldKey, heldKnobsText (property.value.toString()), nullptr);
        else
            tree.setProperty (property.name, property.value, nullptr);
    }

    const auto paramTagText = paramTag.toString();
    std::unordered_map<juce::String, const juce::XmlElement*> lastParam;
    for (const auto* child : document.getChildIterator())
        if (child->getTagName() == paramTagText)
            lastParam[child->getStringAttribute (idKey)] = child;

    for (const auto* child : document.getChildIterator())
    {
        if (child->isTextElement())
            continue;

        if (child->getTagName() != paramTagText)
        {
            if (child->hasAttribute (idKey) && parameters.getParameter (child->getStringAttribute (idKey)) != nullptr)
                continue;
            tree.appendChild (treeFromElement (*child), nullptr);
            continue;
        }

        const auto id = child->getStringAttribute (idKey);
        if (lastParam[id] != child)
            continue;

        auto param = treeFromElement (*child);
        if (! param.hasProperty (valueKey) || ! std::isfinite (static_cast<float> (param.getProperty (valueKey).toString().getDoubleValue())))
        {
            if (auto* parameter = parameters.getParameter (id))
                param.setProperty (valueKey, parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
            else
                param.removeProperty (valueKey, nullptr);
        }

        present.insert (id);
        tree.appendChild (param, nullptr);
    }

    return tree;
}
} // namespace

bool TalvorProcessor::loadPatchState (const juce::XmlElement& document)
{
    lastLoadError.clear();
    if (! document.getTagName().equalsIgnoreCase (stateType.toString()))
        return false;

    std::unordered_set<juce::String> present;
    auto tree = stateTreeFromDocument (document, parameters, present);

    for (const auto& [id, value] : sequencerRepairs())
        if (present.insert (id).second)
            tree.appendChild (makeParam (id, value), nullptr);

    // The framework would keep a parameter's current value when the document has no PARAM
    // for it; a loaded patch must not inherit knobs from the one before it.
    for (auto* p : getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (present.insert (parameter->getParameterID()).second)
                tree.appendChild (makeParam (parameter->getParameterID(), parameter->convertFrom0to1 (parameter->getDefaultValue())),
                                  nullptr);

    // Every later edit and undo step stores this state again; one the writer could not
    // hand back to the reader is refused here, before anything changes.
    if (tooLargeToLoad (tree, parameters))
    {
        lastLoadError = "This patch is too large to load.";
        return false;
    }

    // The values as the document gives them, taken before the parameter state adopts the
    // tree: it writes its own rounding of each value it sets back into the tree.
    std::vector<std::pair<juce::RangedAudioParameter*, float>> loaded;
    loaded.reserve (static_cast<size_t> (getParameters().size()));
    for (const auto& child : tree)
        if (child.hasType (paramTag) && child.hasProperty (valueKey))
            if (auto* parameter = parameters.getParameter (child.getProperty (idKey).toString()))
                loaded.emplace_back (parameter, static_cast<float> (child.getProperty (valueKey).toString().getDoubleValue()));

    stopPreview();
    parameters.replaceState (tree);

    // The parameter state skips a parameter whose rounded value already matches, which
    // would leave an on/off parameter at whatever raw value a host last set (0.44 where
    // the state says off), and it sets a value through one normalisation, which moves a
    // skewed knob to the float beside the saved one: every parameter is brought to exactly
    // the loaded value here.
    for (const auto& [parameter, value] : loaded)
        setStateValue (*parameter, value);

    const double tempo = toFiniteDouble (parameters.state.getProperty (generationTempoKey), 0.0);
    connectionState.patchTempo.store (static_cast<float> (juce::jlimit (0.0, 1000.0, tempo)));

    if (! static_cast<bool> (parameters.state.getProperty (animOnKey, false)))
        animator.reset();

    const int64_t program = parameters.state.hasProperty (presetKey)
                                ? parseSaturatedInt (parameters.state.getProperty (presetKey).toString())
                                : currentProgram.load();
    currentProgram = static_cast<int> (juce::jlimit<int64_t> (0, juce::jmax (0, getNumPrograms() - 1), program));

    readCablesFromState();
    ensureCabinet();
    syncModulesWithCabinet();
    readLoopsFromState();
    resetAnimation (*this);
    notifyCabinetChanged();
    return true;
}

void TalvorProcessor::readCablesFromState()
{
    const auto cablesTree = parameters.state.getChildWithName (cablesTag);
    if (! cablesTree.isValid())
    {
        resetCables();
        notifyCablesChanged();
        return;
    }

    // The whole list is built first and published once: the audio thread never runs a
    // partly read patch, and a document with thousands of cables costs one graph build.
    std::vector<Cable> cables;
    std::set<std::array<int32_t, 4>> ends;

    for (const auto child : cablesTree)
    {
        if (cables.size() >= static_cast<size_t> (PatchLimits::maxDocumentCables))
            break;
        if (! child.hasProperty (sourceKeyKey))
            continue;

        const int source = findModuleIndex (child.getProperty (sourceKeyKey).toString());
        const int dest = findModuleIndex (child.getProperty (destKeyKey).toString());
        if (source < 0 || dest < 0)
            continue;

        Cable cable { source, toInt32 (child.getProperty (sourcePortKey), 0), dest, toInt32 (child.getProperty (destPortKey), 0),
                      toInt32 (child.getProperty (colourSlotKey), -1) };
        if (! graph.validateCable (cable))
            continue;
        if (! ends.insert ({ cable.sourceModule, cable.sourcePort, cable.destModule, cable.destPort }).second)
            continue;

        cable.colourSlot = effectiveColourSlot (cable);
        cables.push_back (cable);
    }

    if (cables.empty() && cablesTree.getNumChildren() > 0)
    {
        // Cables were meant but none could be read: the default patch rather than silence.
        resetCables();
    }
    else
    {
        const juce::ScopedLock sl (graph.getWriterLock());
        graph.setCables (std::move (cables));
    }

    notifyCablesChanged();
}

void TalvorProcessor::readLoopsFromState()
{
    clearLoopers();

    const auto loopsTree = parameters.state.getChildWithName (loopsTag);
    if (! loopsTree.isValid())
        return;

    const int entries = juce::jmin (loopsTree.getNumChildren(), PatchLimits::maxLoopEntries);
    for (int e = 0; e < entries; ++e)
    {
        const auto child = loopsTree.getChild (e);
        const auto key = child.getProperty (loopKeyKey).toString();

        for (int i = 0; i < static_cast<int> (loop.modules.size()); ++i)
            if (loop.modules[static_cast<size_t> (i)] != nullptr && key == loopKey (i))
                loop.modules[static_cast<size_t> (i)]->replaceEvents (decodeLoopEvents (child.getProperty (eventsKey).toString()));
    }
}
