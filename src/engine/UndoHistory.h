#pragma once

#include <juce_core/juce_core.h>

/** A state blob deflated at level 1 in the zlib format, as the undo history keeps it. */
juce::MemoryBlock compressSnapshot (const juce::MemoryBlock& blob);

/** The blob back from compressSnapshot's form; empty when the data does not inflate. */
juce::MemoryBlock decompressSnapshot (const juce::MemoryBlock& compressed);
