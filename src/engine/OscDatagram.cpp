/*
 * Checks and decodes OSC datagrams with one byte walker used twice. Walker steps through a bare
 * message or a tree of nested bundles without recursion, keeping a stack of bundle end offsets,
 * and reports each bundle opened, closed or skipped and each message to a visitor. ShapeOnly
 * ignores every event, so a first walk only validates. Builder then rebuilds the same walk as JUCE
 * OSCMessage and OSCBundle objects, reading arguments without bounds checks because the walker has
 * tested those bytes. decode always runs the shape check before building, and Builder's stack of
 * open bundles follows the walker's paired begin and end calls.
 */
#include "engine/OscDatagram.h"

#include <array>
#include <cstring>
#include <vector>

namespace talvor::oscDatagram
{
namespace
{
/** One pass over a datagram's bytes in order. The visitor hears about each message and
    each bundle as they are met; the walk itself checks every size and every string
    before it steps over them. */
class Walker
{
public:
    // Only a pointer and a length are kept, so the caller's buffer must outlive the walker.
    Walker (const void* data, size_t size) noexcept : bytes (static_cast<const uint8_t*> (data)), length (size) {}

    template <typename Visitor>
    bool walk (Visitor& visitor)
    {
        // A datagram shorter than one word, or not a whole number of words, is rejected before any
        // byte is read; since every size is also a multiple of four, later reads fall on word
        // boundaries.
        if (bytes == nullptr || length < 4 || length % 4 != 0)
            return false;

        // A leading slash marks a bare message spanning the whole datagram; anything else must
        // open with a bundle header.
        if (bytes[0] == '/')
            return message (0, length, visitor);

        size_t position = 0;
        uint64_t timeTag = 0;
        if (! bundleHeader (0, length, position, timeTag))
            return false;

        // The ends of the bundles being read, the top one first.
        std::array<size_t, maxDepthBelowTop + 1> ends {};
        int depth = 0;
        // This stack replaces recursion: slot 0 holds the datagram's end and each nested bundle
        // pushes its own, so at most five slots are used.
        ends[0] = length;
        visitor.beginBundle (timeTag);
        int budget = elementBudget;

        for (;;)
        {
            // A nested bundle ends exactly where its element ends, so when it closes, position
            // already points at the parent's next element.
            if (position == ends[static_cast<size_t> (depth)])
            {
                visitor.endBundle();
                if (depth == 0)
                    return true;
                --depth;
                continue;
            }

            // Every element, message or bundle, costs one unit; closing all open bundles here
            // keeps the visitor's begin and end calls paired.
            if (budget == 0)
            {
                // The rest of the datagram is never read.
                for (; depth >= 0; --depth)
                    visitor.endBundle();
                return true;
            }
            --budget;

            const auto end = ends[static_cast<size_t> (depth)];
            uint32_t elementSize = 0;
            if (! readWord (position, end, elementSize))
                return false;

            // The element must be whole words and fit in what is left of its bundle: with the
            // bundle ending at 64 and the size word read at 36, position is 40, so 28 is rejected
            // and 24 fits exactly.
            if (elementSize < 4 || elementSize % 4 != 0 || elementSize > end - position)
                return false;

            const size_t elementStart = position;
            const size_t elementEnd = position + elementSize;
            // Position moves past the whole element now, so a skipped bundle needs no further
            // step.
            position = elementEnd;

            if (bytes[elementStart] == '/')
            {
                if (! message (elementStart, elementEnd, visitor))
                    return false;
            }
            else if (bytes[elementStart] == '#')
            {
                if (depth == maxDepthBelowTop)
                {
                    visitor.skippedBundle(); // too deep: counted, never read
                    continue;
                }

                size_t inner = 0;
                // The nested header is checked against the element's own end; a 16-byte element is
                // an empty bundle and closes on the next pass.
                if (! bundleHeader (elementStart, elementEnd, inner, timeTag))
                    return false;

                visitor.beginBundle (timeTag);
                // The inner bundle's end becomes the bound for its elements, which start just
                // after its 16-byte header.
                ends[static_cast<size_t> (++depth)] = elementEnd;
                position = inner;
            }
            else
            {
                // Elements must begin with '/' or '#'; any other byte makes the whole datagram
                // malformed.
                return false;
            }
        }
    }

private:
    // Reads one big-endian 32-bit word, as OSC stores them, and advances only on success.
    bool readWord (size_t& position, size_t end, uint32_t& value) const noexcept
    {
        if (end - position < 4 || position > end)
            return false;
        value = juce::ByteOrder::bigEndianInt (bytes + position);
        position += 4;
        return true;
    }

    /** A NUL-terminated string padded with NULs to a multiple of four bytes. */
    bool string (size_t& position, size_t end, size_t& textLength) const noexcept
    {
        const auto* start = bytes + position;
        // The search for the terminator is bounded by end, so a string with no NUL inside its
        // element fails instead of running on.
        const auto* nul = static_cast<const uint8_t*> (std::memchr (start, 0, end - position));
        if (nul == nullptr)
            return false;

        textLength = static_cast<size_t> (nul - start);
        // The padded size counts the NUL and rounds up to four: text of length 2 takes 4 bytes,
        // length 4 takes 8.
        const size_t padded = (textLength + 4) & ~size_t (3);
        if (padded > end - position)
            return false;

        position += padded;
        return true;
    }

    bool bundleHeader (size_t start, size_t end, size_t& contents, uint64_t& timeTag) const noexcept
    {
        // The eight bytes compared include the tag's NUL; the time tag fills the next eight.
        if (end - start < 16 || std::memcmp (bytes + start, "#bundle\0", 8) != 0)
            return false;

        // The time tag is two big-endian words, the high one first.
        timeTag = (static_cast<uint64_t> (juce::ByteOrder::bigEndianInt (bytes + start + 8)) << 32)
                | juce::ByteOrder::bigEndianInt (bytes + start + 12);
        contents = start + 16;
        return true;
    }

    template <typename Visitor>
    bool message (size_t start, size_t end, Visitor& visitor)
    {
        size_t position = start;
        size_t addressLength = 0;
        // The first byte is already known to be '/', so this only rejects an address with no room
        // for its text.
        if (! string (position, end, addressLength) || addressLength < 1)
            return false;

        // Printable ASCII without blanks, as OSC addresses are written.
        for (size_t i = 0; i < addressLength; ++i)
            if (bytes[start + i] <= ' ' || bytes[start + i] > '~')
                return false;

        // The address stays inside the datagram and ends at the NUL the string check found.
        const char* address = reinterpret_cast<const char*> (bytes + start);
        const char* types = "";
        size_t typeCount = 0;

        // A message may end after its address: it has no arguments then.
        if (position < end)
        {
            // Anything after the address must be a type tag string, which starts with a comma.
            if (bytes[position] != ',')
                return false;

            const size_t typesStart = position;
            size_t typesLength = 0;
            if (! string (position, end, typesLength))
                return false;
            types = reinterpret_cast<const char*> (bytes + typesStart + 1);
            // The comma is not a type: for ",if" the string length is 3, types points at "if" and
            // typeCount is 2.
            typeCount = typesLength - 1;
        }

        // The visitor gets this offset to read the arguments again.
        const size_t argumentsStart = position;
        for (size_t t = 0; t < typeCount; ++t)
        {
            uint32_t word = 0;
            size_t ignored = 0;
            // Each supported type is stepped over by its size; an unknown tag rejects the message,
            // so the builder never meets a type it cannot read.
            switch (types[t])
            {
                case 'i':
                case 'f':
                case 'r':
                    if (! readWord (position, end, word))
                        return false;
                    break;
                case 's':
                    if (position >= end || ! string (position, end, ignored))
                        return false;
                    break;
                case 'b':
                {
                    if (! readWord (position, end, word))
                        return false;
                    // Blob data follows its size word, padded to four: a size of 5 takes 8 bytes.
                    const size_t padded = (static_cast<size_t> (word) + 3) & ~size_t (3);
                    if (word > end - position || padded > end - position)
                        return false;
                    position += padded;
                    break;
                }
                default:
                    return false;
            }
        }

        // The visitor sees the message only after every argument has been found to fit.
        return visitor.message (address, addressLength, types, typeCount, argumentsStart, end);
    }

    const uint8_t* bytes;
    size_t length;
};

// Accepts every event, so the walk's result rests on its byte checks alone.
struct ShapeOnly
{
    void beginBundle (uint64_t) noexcept {}
    void endBundle() noexcept {}
    void skippedBundle() noexcept {}
    bool message (const char*, size_t, const char*, size_t, size_t, size_t) noexcept { return true; }
};

/** Builds the framework's objects from a datagram the walk has checked. */
class Builder
{
public:
    // Keeps no length: every offset it reads was bounded by the walk in progress.
    explicit Builder (const uint8_t* data) : bytes (data) {}

    // Each opened bundle is pushed, so the stack's depth follows the walker's.
    void beginBundle (uint64_t timeTag) { open.emplace_back (juce::OSCTimeTag (timeTag)); }

    void endBundle()
    {
        // Closing the outermost bundle hands it to the result; an inner one becomes an element of
        // its parent.
        if (open.size() == 1)
        {
            bundle = std::make_unique<juce::OSCBundle> (std::move (open.back()));
            open.pop_back();
            return;
        }

        const juce::OSCBundle::Element element (open.back());
        open.pop_back();
        open.back().addElement (element);
    }

    void skippedBundle() { open.back().addElement (juce::OSCBundle::Element (juce::OSCBundle())); }

    bool message (const char* address, size_t addressLength, const char* types, size_t typeCount, size_t position, size_t)
    {
        // Building the pattern can throw juce::OSCFormatError, which decode catches.
        juce::OSCMessage built { juce::OSCAddressPattern (juce::String (address, addressLength)) };

        // Arguments are read in the order the walker checked them, so no bound is tested again.
        for (size_t t = 0; t < typeCount; ++t)
        {
            switch (types[t])
            {
                case 'i':
                    built.addInt32 (static_cast<juce::int32> (word (position)));
                    break;
                case 'f':
                {
                    const auto bits = word (position);
                    float value = 0.0f;
                    // The word's bits are copied unchanged into the float, as OSC sends IEEE
                    // floats.
                    std::memcpy (&value, &bits, sizeof (value));
                    built.addFloat32 (value);
                    break;
                }
                case 'r':
                    built.addColour (juce::OSCColour::fromInt32 (word (position)));
                    break;
                case 's':
                {
                    const auto* text = reinterpret_cast<const char*> (bytes + position);
                    // strlen stops at the NUL the walker found, and the step past the string
                    // matches the walker's padding.
                    const auto textLength = std::strlen (text);
                    built.addString (juce::String::fromUTF8 (text, static_cast<int> (textLength)));
                    position += (textLength + 4) & ~size_t (3);
                    break;
                }
                case 'b':
                {
                    const auto size = word (position);
                    built.addBlob (juce::MemoryBlock (bytes + position, size));
                    position += (static_cast<size_t> (size) + 3) & ~size_t (3);
                    break;
                }
                default:
                    return false;
            }
        }

        // With no bundle open the datagram was a bare message.
        if (open.empty())
            single = std::make_unique<juce::OSCMessage> (std::move (built));
        else
            open.back().addElement (juce::OSCBundle::Element (built));
        return true;
    }

    std::unique_ptr<juce::OSCMessage> single;
    std::unique_ptr<juce::OSCBundle> bundle;

private:
    // Unchecked read; the walk has already shown four bytes are there.
    uint32_t word (size_t& position) const noexcept
    {
        const auto value = juce::ByteOrder::bigEndianInt (bytes + position);
        position += 4;
        return value;
    }

    const uint8_t* bytes;
    std::vector<juce::OSCBundle> open;
};
} // namespace

bool isWellFormed (const void* data, size_t size) noexcept
{
    ShapeOnly shape;
    return Walker (data, size).walk (shape);
}

bool decode (const void* data, size_t size, std::unique_ptr<juce::OSCMessage>& message, std::unique_ptr<juce::OSCBundle>& bundle)
{
    // Both outputs are cleared first, so every false return leaves neither set.
    message.reset();
    bundle.reset();

    // A malformed datagram is turned away before any object is allocated.
    if (! isWellFormed (data, size))
        return false;

    try
    {
        Builder builder (static_cast<const uint8_t*> (data));
        if (! Walker (data, size).walk (builder))
            return false;

        message = std::move (builder.single);
        bundle = std::move (builder.bundle);
        return message != nullptr || bundle != nullptr;
    }
    catch (const juce::OSCFormatError&)
    {
        // An address the framework does not take as a pattern.
        return false;
    }
}

} // namespace talvor::oscDatagram
