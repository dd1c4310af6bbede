#pragma once

#include <juce_core/juce_core.h>

/** The digest of a patch: 64 lower-case hexadecimal digits of SHA-256 over the document
    without its bookkeeping attributes (names, library places, window and favourite
    marks), so that the same sound gives the same digest however it was reached and
    whatever it is called. The panel finish ("theme") and cable colours ("cableway") are
    part of it: a look change is a different favourite.

    With rounding every PARAM value is first written with five significant digits, so
    knob values that differ only in float noise match; favourites are named and the
    toolbar star is lit by the rounded digest. The unrounded digest tells whether two
    patches are exactly the same. The document itself is not changed. */
juce::String patchDigest (const juce::XmlElement& document, bool roundValues);

/** The root attributes the digest leaves out. Stored files and the AI assistant's
    comparisons rely on this exact list. */
const juce::StringArray& digestIgnoredAttributes();

/** A number with five significant digits as C's "%.5g" writes it in the C locale
    ("0.33333", "2800", "1e-05"), whatever locale the program runs in. */
juce::String fiveSignificantDigits (double value);

/** The text the digest hashes: the document on one line with the framework's XML
    header, without the bookkeeping attributes, values rounded when asked. */
juce::String canonicalPatchText (const juce::XmlElement& document, bool roundValues);

