#include "engine/StateText.h"

#include "engine/StateTreeNames.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

using namespace stateTree;

namespace stateText
{
namespace
{
bool isPlainXmlCharacter (uint32_t c) noexcept
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;

    return c < 128 && c != 0 && std::string_view (" .,;:-()_+=?!$#@[]/|*%~{}'\\").find (static_cast<char> (c)) != std::string_view::npos;
}

void writeEscaped (juce::OutputStream& out, const juce::String& text)
{
    auto p = text.getCharPointer();
    const char* runStart = p.getAddress();

    for (;;)
    {
        const char* here = p.getAddress();
        const auto c = static_cast<uint32_t> (p.getAndAdvance());
        if (c != 0 && isPlainXmlCharacter (c))
            continue;

        if (here > runStart)
            out.write (runStart, static_cast<size_t> (here - runStart));
        if (c == 0)
            return;

        switch (c)
        {
            case '&': out << "&amp;"; break;
            case '"': out << "&quot;"; break;
            case '>': out << "&gt;"; break;
            case '<': out << "&lt;"; break;
            default: out << "&#" << static_cast<int> (c) << ';'; break;
        }
        runStart = p.getAddress();
    }
}
} // namespace

juce::String valueText (const juce::var& value)
{
    if (! value.isDouble())
        return value.toString();

    const double number = value;
    uint64_t bits = 0;
    std::memcpy (&bits, &number, sizeof (bits));

    struct Slot
    {
        uint64_t bits = 0;
        juce::String text;
    };
    constexpr size_t slotCount = 8192;

    // Made by a thread's first call: in the thread's own storage the table would be zeroed
    // for every thread the program starts, the audio thread and the drawing helpers too.
    thread_local std::unique_ptr<std::array<Slot, slotCount>> slots;
    if (slots == nullptr)
    {
        slots.reset (new (std::nothrow) std::array<Slot, slotCount>());
        if (slots == nullptr)
            return value.toString();
    }

    auto& slot = (*slots)[(size_t) ((bits * 0x9e3779b97f4a7c15ull) >> 51) & (slotCount - 1)];
    if (slot.bits != bits || slot.text.isEmpty())
    {
        slot.bits = bits;
        slot.text = value.toString();
    }
    return slot.text;
}

std::unique_ptr<juce::XmlElement> stateToXml (const juce::ValueTree& tree,
                                              const ChildValues* childValues,
                                              const juce::var* ownValue)
{
    auto xml = std::make_unique<juce::XmlElement> (tree.getType());

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = ownValue != nullptr && name == valueKey ? *ownValue : tree.getProperty (name);
        if (const auto* binary = value.getBinaryData())
            xml->setAttribute ("base64:" + name.toString(), binary->toBase64Encoding());
        else
            xml->setAttribute (name, valueText (value));
    }

    // Prepended from the last: appending walks the whole list of children each time.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        const juce::var* replacement = nullptr;
        if (childValues != nullptr && static_cast<size_t> (i) < childValues->size() && ! (*childValues)[static_cast<size_t> (i)].isVoid())
            replacement = &(*childValues)[static_cast<size_t> (i)];
        xml->prependChildElement (stateToXml (tree.getChild (i), nullptr, replacement).release());
    }

    return xml;
}

namespace
{
/** The bytes a property value takes in the tree's text before escaping. */
size_t rawValueBytes (const juce::var& value)
{
    if (const auto* binary = value.getBinaryData())
        return (binary->getSize() + 2) / 3 * 4;
    return valueText (value).getNumBytesAsUTF8();
}
} // namespace

bool keepsRootProperty (const juce::Identifier& name, const juce::var& value)
{
    const auto bytes = rawValueBytes (value);
    if (name == knobHeldKey)
        return bytes <= static_cast<size_t> (PatchLimits::maxStateBytes / 4);
    return bytes <= static_cast<size_t> (PatchLimits::maxUnknownRootAttributeBytes);
}

bool belongsToPart (const juce::ValueTree& child, StatePart part, const juce::AudioProcessorValueTreeState& parameters)
{
    switch (part)
    {
        case StatePart::whole: return true;
        case StatePart::notRebuilt: return ! (child.hasType (cablesTag) || child.hasType (loopsTag));
        case StatePart::engineOwned: break;
    }

    if (child.hasType (paramTag))
        return parameters.getParameter (child.getProperty (idKey).toString()) != nullptr;
    return child.hasType (cablesTag) || child.hasType (cabinetTag) || child.hasType (loopsTag);
}

std::vector<bool> engineOwnedRootProperties (const juce::ValueTree& tree)
{
    std::vector<bool> kept (static_cast<size_t> (tree.getNumProperties()), false);
    size_t budget = 512 * 1024;
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = tree.getProperty (name);
        const auto bytes = rawValueBytes (value);
        if (! keepsRootProperty (name, value) || (bytes > budget && name != knobHeldKey))
            continue;
        kept[static_cast<size_t> (i)] = true;
        if (name != knobHeldKey)
            budget -= bytes;
    }
    return kept;
}

namespace
{
/** The bits of a PARAM value as a kept text records them. */
uint64_t valueBits (const juce::var& value)
{
    const double number = value;
    uint64_t bits = 0;
    std::memcpy (&bits, &number, sizeof (bits));
    return bits;
}

/** Writes a PARAM child holding only its id and value, with its value replaced, from the
    text kept from the last time when neither has changed since; anything else the usual
    way. Such a text is its id and value alone, so it holds in a tree that replaced the one
    it was written from (a load, an undo step). A kept id is mostly a second reference to
    the child's: the same storage is the same text. */
void writeParamElement (juce::OutputStream& out, const juce::ValueTree& child, const juce::var& value, KeptParamText& kept)
{
    const bool plain = value.isDouble() && child.getNumChildren() == 0 && child.getNumProperties() == 2
                    && child.getPropertyName (0) == idKey && child.getPropertyName (1) == valueKey
                    && child.getProperty (idKey).isString();

    if (! plain)
    {
        // No text is kept for it, so none can be taken for it while the child holds.
        kept.text.reset();
        writeElement (out, child, StatePart::whole, nullptr, nullptr, &value);
        return;
    }

    const auto bits = valueBits (value);
    const auto id = child.getProperty (idKey).toString();

    const bool sameId = kept.id.getCharPointer().getAddress() == id.getCharPointer().getAddress() || kept.id == id;
    kept.id = id;

    if (! sameId || kept.bits != bits || kept.text.isEmpty())
    {
        kept.bits = bits;
        kept.text.reset();
        juce::MemoryOutputStream text (kept.text, false);
        writeElement (text, child, StatePart::whole, nullptr, nullptr, &value);
    }

    out.write (kept.text.getData(), kept.text.getSize());
}
} // namespace

void writeElement (juce::OutputStream& out,
                   const juce::ValueTree& tree,
                   StatePart part,
                   const juce::AudioProcessorValueTreeState* parameters,
                   const ChildValues* childValues,
                   const juce::var* ownValue,
                   std::vector<KeptParamText>* keptTexts,
                   bool keptChildrenHold)
{
    const bool filtered = part != StatePart::whole && parameters != nullptr;
    const auto type = tree.getType().toString();
    out.writeByte ('<');
    out << type;

    const auto kept = part == StatePart::engineOwned ? engineOwnedRootProperties (tree) : std::vector<bool>();

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = ownValue != nullptr && name == valueKey ? *ownValue : tree.getProperty (name);
        if (! kept.empty() && ! kept[static_cast<size_t> (i)])
            continue;

        out.writeByte (' ');
        if (const auto* binary = value.getBinaryData())
        {
            out << "base64:" << name.toString() << "=\"";
            writeEscaped (out, binary->toBase64Encoding());
        }
        else
        {
            out << name.toString() << "=\"";
            writeEscaped (out, valueText (value));
        }
        out.writeByte ('"');
    }

    bool anyChild = false;
    for (int c = 0; c < tree.getNumChildren(); ++c)
    {
        // A PARAM child that has not changed since its text was kept, with the same value:
        // that text, without looking at the child again. (A kept text is only ever of a
        // parameter's own PARAM, which every part of the state takes.)
        if (keptChildrenHold && keptTexts != nullptr && childValues != nullptr && static_cast<size_t> (c) < childValues->size()
            && static_cast<size_t> (c) < keptTexts->size())
        {
            const auto& value = (*childValues)[static_cast<size_t> (c)];
            const auto& kept = (*keptTexts)[static_cast<size_t> (c)];
            if (value.isDouble() && kept.text.getSize() > 0 && kept.bits == valueBits (value))
            {
                if (! anyChild)
                    out.writeByte ('>');
                anyChild = true;
                out.write (kept.text.getData(), kept.text.getSize());
                continue;
            }
        }

        const auto child = tree.getChild (c);
        if (filtered && ! belongsToPart (child, part, *parameters))
            continue;

        if (! anyChild)
            out.writeByte ('>');
        anyChild = true;

        const juce::var* replacement = nullptr;
        if (childValues != nullptr && static_cast<size_t> (c) < childValues->size() && ! (*childValues)[static_cast<size_t> (c)].isVoid())
            replacement = &(*childValues)[static_cast<size_t> (c)];

        if (replacement != nullptr && keptTexts != nullptr && static_cast<size_t> (c) < keptTexts->size())
            writeParamElement (out, child, *replacement, (*keptTexts)[static_cast<size_t> (c)]);
        else
            writeElement (out, child, StatePart::whole, nullptr, nullptr, replacement);
    }

    if (! anyChild)
    {
        out.write ("/>", 2);
        return;
    }

    out.write ("</", 2);
    out << type;
    out.writeByte ('>');
}

namespace
{
/** Counts what would be written, without keeping it. */
class ByteCount : public juce::OutputStream
{
public:
    void flush() override {}
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return count; }
    bool write (const void*, size_t numBytes) override
    {
        count += static_cast<juce::int64> (numBytes);
        return true;
    }

    juce::int64 count = 0;
};

/** The length of the tree's text as the state writer writes it (the element only). */
int64_t stateTextBytes (const juce::ValueTree& tree, StatePart part, const juce::AudioProcessorValueTreeState& parameters)
{
    ByteCount counter;
    writeElement (counter, tree, part, &parameters);
    return counter.count;
}

/** Quick lower bound of stateTextBytes: the values alone, and escaping only lengthens. */
int64_t rawTreeBytes (const juce::ValueTree& tree, StatePart part, const juce::AudioProcessorValueTreeState& parameters)
{
    int64_t bytes = 0;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        bytes += static_cast<int64_t> (rawValueBytes (tree.getProperty (tree.getPropertyName (i))));
    for (const auto& child : tree)
        if (belongsToPart (child, part, parameters))
            bytes += rawTreeBytes (child, StatePart::whole, parameters);
    return bytes;
}

/** Quick upper bound of stateTextBytes: an escaped character takes at most six bytes per
    byte of its UTF-8 form ('"' becomes "&quot;"), and names and tags are written as they are.
    A number is counted at the most its text can take, without making the text. */
int64_t textBytesUpperBound (const juce::ValueTree& tree, StatePart part, const juce::AudioProcessorValueTreeState& parameters)
{
    int64_t bytes = 2 * static_cast<int64_t> (tree.getType().toString().getNumBytesAsUTF8()) + 5;
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = tree.getProperty (name);
        bytes += static_cast<int64_t> (name.toString().getNumBytesAsUTF8()) + 11
               + (value.isDouble() ? static_cast<int64_t> (PatchLimits::maxNumberTextBytes) : 6 * static_cast<int64_t> (rawValueBytes (value)));
    }
    for (const auto& child : tree)
        if (belongsToPart (child, part, parameters))
            bytes += textBytesUpperBound (child, StatePart::whole, parameters);
    return bytes;
}

/** Whether the writer's text of this part of the tree exceeds the limit; the exact count
    is taken only when the quick bounds leave it open. */
bool exceeds (const juce::ValueTree& tree, StatePart part, const juce::AudioProcessorValueTreeState& parameters, int64_t limit)
{
    // Most states lie far within the limit: the upper bound alone settles them.
    if (textBytesUpperBound (tree, part, parameters) <= limit)
        return false;
    return rawTreeBytes (tree, part, parameters) > limit || stateTextBytes (tree, part, parameters) > limit;
}
} // namespace

bool tooLargeToLoad (const juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters)
{
    return exceeds (tree, StatePart::notRebuilt, parameters, PatchLimits::maxStateBytes - rebuiltStateBytes);
}
} // namespace stateText
