#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace talvor
{

/** How the instances of one module type are keyed. */
enum class KeyForm
{
    single,          // one instance, the key is the prefix: "midi", "out"
    numbered,        // prefix and instance index + 1: "osc1" to "osc24"
    bareThenNumbered, // the bare prefix, then index + 1 from the second on: "seq", "seq2"
    lettered         // prefix and 'A' + index: "envA" to "envX"
};

/** The key of instance `instanceIndex` (0 = first) of a type with this prefix and form.
    The caller keeps the index within the pool; no range check is made. */
juce::String makeModuleKey (const char* prefix, KeyForm form, int instanceIndex);

/** The one-character string 'A' + index. */
juce::String moduleLetterString (int index);

juce::String casKey (int index);
juce::String dlyKey (int index);
juce::String envKey (int index);
juce::String fltKey (int index);
juce::String loopKey (int index);
juce::String lpgKey (int index);
juce::String mixKey (int index);
juce::String mmKey (int index);
juce::String penKey (int index);
juce::String prgKey (int index);
juce::String revKey (int index);
juce::String rotKey (int index);
juce::String rtrKey (int index);
juce::String shfKey (int index);
juce::String souKey (int index);
juce::String spcKey (int index);
juce::String twsKey (int index);
juce::String kbdKey (int index);
juce::String seqKey (int index);

/** The longest key of `keys` that is a proper prefix of `parameterId`, or an empty
    string. Keys no longer than `longestKeyLength` are looked up directly, longest
    first, so the cost does not grow with the number of keys or the id's length. */
juce::String longestOwningKey (const std::map<juce::String, int>& keys,
                               const juce::String& parameterId,
                               int longestKeyLength);

} // namespace talvor
