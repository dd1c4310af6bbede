#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace talvor
{

/** Replaces a file with new contents so that a reader, a crash or a full disk never
    leaves half a file behind, and reports success only when every byte has reached
    the disk.

    The bytes go to a hidden temporary file beside the target (".Name_temp1a2b3c.ext",
    created exclusively, so nothing already there is touched), every write's count is
    checked, the file is flushed to the disk, renamed over the target in one step and
    the folder is flushed so the rename itself is kept. Any shortfall (a short write,
    a full disk, a size limit, a failed flush or rename) fails the whole replacement:
    the temporary file is removed and the target keeps its old contents, or stays
    absent when it had none.

    The target's folder must exist. Returns an error naming what went wrong, or ok. */
juce::Result replaceFileAtomically (const juce::File& target, const void* data, size_t numBytes);

juce::Result replaceFileAtomically (const juce::File& target, const juce::MemoryBlock& contents);

/** The text as UTF-8, without a byte-order mark. */
juce::Result replaceFileAtomically (const juce::File& target, const juce::String& text);

/** The hidden temporary file a replacement of target starts with: in target's folder,
    "." + the target's name without extension + "_temp" + a random hex number + the
    target's extension. */
juce::File hiddenTemporaryFileFor (const juce::File& target);

} // namespace talvor
