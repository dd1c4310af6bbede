#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class TalvorProcessor;

namespace talvor
{
struct Cable;

/** What a reply came to: the normalised patch object and no message, or no patch and the
    sentence that says what went wrong. */
struct AiReply
{
    juce::var patch;
    juce::String message;
};

/** Limits on what an AI reply may bring in. */
namespace AiReplyLimits
{
/** Characters of a reply, and bytes of a provider answer. */
constexpr int maxReplyLength = 2097152;

/** Rows of one table of the reply object. */
constexpr int maxTableRows = 512;

/** Nesting of arrays and objects; the reply object needs 3 levels, an envelope 5. */
constexpr int maxJsonDepth = 64;

/** Digits of a number before its point; the parser's integer would overflow past them. */
constexpr int maxIntegerDigits = 18;

/** Digits of an exponent; the parser's exponent would overflow past them. */
constexpr int maxExponentDigits = 9;
} // namespace AiReplyLimits

/** Bytes from outside (a provider's answer) as text. Invalid UTF-8 and zero bytes become
    U+FFFD, so nothing a server sends can cut the text short or reach the string class as a
    broken sequence. */
juce::String replyTextFromBytes (const void* data, size_t size);

/** Parses untrusted JSON text. Nesting deeper than AiReplyLimits::maxJsonDepth, and numbers
    the parser cannot hold, are refused before parsing; false then, or when the text is not
    JSON, with `result` void. */
bool parseUntrustedJson (const juce::String& text, juce::var& result);

/** Finds the patch text in a reply (inside the provider envelope of `kind` when
    `fromProvider`), reads it as one JSON object and normalises its tables. */
AiReply extractPatchText (const juce::String& text, bool fromProvider, int kind);

/** Checks the four tables of compact rows and writes into `out` a copy of the object whose
    rows are objects with named fields. "" on success, else the sentence. */
juce::String parsePatchTables (const juce::var& parsed, juce::var& out);

/** A copy of the processor's cables, taken under the graph's writer lock. */
std::vector<Cable> copyProcessorCables (const TalvorProcessor& processor);

/** Checks a normalised reply against the rack while it builds the proposed patch on the
    candidate, starting from `before`. "" when the candidate holds the proposed patch, else
    the sentence of the first rule that failed. The live processor is never touched. */
juce::String applyAiPatch (TalvorProcessor& candidate, const juce::XmlElement& before, const juce::var& reply,
                           bool fresh, bool keepRack);

/** The text with every control character (U+0000..U+001F, U+007F..U+009F) made a blank. */
juce::String blankControlCharacters (const juce::String& text);

} // namespace talvor
