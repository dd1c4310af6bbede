#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

class TalvorProcessor;

/** The digest of a patch: 64 lower-case hexadecimal digits of SHA-256 over the document
    without its bookkeeping attributes (names, library places, window and favourite
    marks) and without the option settings that travel in the state but are not the
    sound (isDigestSettingAttribute), so that the same sound gives the same digest however
    it was reached and whatever it is called: a factory preset favourited from the
    browser (a document of a processor without an editor) and the same preset playing in
    the editor, whose state also holds the editor's generator settings, are one
    favourite. The panel finish ("theme") and cable colours ("cableway") are part of it:
    a look change is a different favourite; so are the Animator's settings, which move
    the knobs.

    With rounding every PARAM value is first written with five significant digits, so
    knob values that differ only in float noise match; favourites are named and the
    toolbar star is lit by the rounded digest. The unrounded digest tells whether two
    patches are exactly the same. The document itself is not changed. */
juce::String patchDigest (const juce::XmlElement& document, bool roundValues);

/** The bookkeeping root attributes the digest leaves out. Stored files and the AI
    assistant's comparisons rely on this exact list. */
const juce::StringArray& digestIgnoredAttributes();

/** True for a root attribute that is an option setting, not the sound, and which the
    digest leaves out as well: the random patch generator's ("rand", "random" and "sound"
    followed by a capital, and "lastSoundDirection"), Repatch's ("rp"), Reknob's ("rk"),
    the MIDI and OSC connections' ("io"), and the held knobs ("knobHeld"). */
bool isDigestSettingAttribute (const juce::String& name);

/** The digest as favourites were named before the option settings were left out (only
    the bookkeeping attributes removed). Favourites written then are found by it. */
juce::String patchDigestWithSettings (const juce::XmlElement& document, bool roundValues);

/** Both digests of a document, written in one pass: patchDigest and
    patchDigestWithSettings. */
struct PatchDigests
{
    juce::String digest, withSettings;
};
PatchDigests patchDigests (const juce::XmlElement& document, bool roundValues);

/** Both digests of the document the state writer makes of a state tree, written straight
    from the tree, `values` giving each PARAM child's value by index (void: its own):
    the same bytes as patchDigests of that document, without building it. None for a
    tree with a binary value (its document names that attribute differently). */
std::optional<PatchDigests> patchDigestsOfState (const juce::ValueTree& state, const std::vector<juce::var>& values,
                                                 bool roundValues);

/** Both digests of the processor's patch document (createPatchState), from its state
    tree where that gives the same bytes, else from the document; none without one. */
std::optional<PatchDigests> currentPatchDigests (TalvorProcessor& processor, bool roundValues);

/** A number with five significant digits as C's "%.5g" writes it in the C locale
    ("0.33333", "2800", "1e-05"), whatever locale the program runs in. */
juce::String fiveSignificantDigits (double value);

/** The text the digest hashes: the document on one line with the framework's XML
    header, without the bookkeeping and setting attributes, values rounded when asked. */
juce::String canonicalPatchText (const juce::XmlElement& document, bool roundValues);

