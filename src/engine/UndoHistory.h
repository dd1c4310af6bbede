#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <unordered_map>

/** A state blob deflated at level 1 in the zlib format, as the undo history keeps it. */
juce::MemoryBlock compressSnapshot (const juce::MemoryBlock& blob);

/** The blob back from compressSnapshot's form; empty when the data does not inflate. */
juce::MemoryBlock decompressSnapshot (const juce::MemoryBlock& compressed);

/** Deflates state blobs into the zlib format as compressSnapshot does, for blobs that
    mostly repeat the one before: the text is cut into pieces where the text itself says
    (so that an insertion or a removal moves no later cut), each piece deflated on its own
    and ended on a byte; a piece the last blob also held is taken as it was deflated then. */
class SnapshotCompressor
{
public:
    juce::MemoryBlock compress (const juce::MemoryBlock& blob);

private:
    struct Piece
    {
        juce::MemoryBlock text;
        juce::MemoryBlock deflated;
        uint32_t adler = 1;
    };

    // The last blob's pieces, by their length and the hash that cut them.
    std::unordered_multimap<uint64_t, Piece> kept;
};
