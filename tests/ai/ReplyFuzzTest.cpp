// Seeded randomised replies through extractPatchText (all three kinds) and applyAiPatch on
// one candidate. The same inputs road is what the libFuzzer target runs (fuzz/).

#include "ReplyFuzzing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>

using namespace marrowind::test;

namespace
{
/** Draws replies that are mostly well formed, so that the deeper rules are reached, with
    wrong types, extreme numbers, odd text and byte damage mixed in. */
class ReplyGenerator
{
public:
    // Draws from the seeded generator while reading the parameters, so the reply sequence for a
    // seed depends on the processor's parameter order as well as the seed.
    ReplyGenerator (juce::int64 seed, TalvorProcessor& processor) : random (seed)
    {
        // Only ranged parameters count. Controls of out, osc1, lpgA and envA are kept with their
        // ranges so clean replies can set in-range values. About one in forty of the others goes
        // to otherIds, and each such draw advances the generator.
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            {
                const auto id = ranged->getParameterID();
                const auto owner = processor.moduleKeyOfParameter (id);
                if (owner == "out" || owner == "osc1" || owner == "lpgA" || owner == "envA")
                {
                    rackedIds.add (id);
                    const auto range = ranged->getNormalisableRange();
                    // A parameter is whole when it has a step interval or is not an
                    // AudioParameterFloat (for example a choice or a switch). Values drawn for it
                    // are then floored.
                    rackedRanges.push_back ({ range.start, range.end, range.interval > 0.0f || dynamic_cast<juce::AudioParameterFloat*> (ranged) == nullptr });
                }
                else if (random.nextInt (40) == 0)
                    otherIds.add (id);
            }

        // Real keys are mixed with keys that must not match: an unknown word, an empty key, one
        // with a trailing space and one in the wrong case.
        for (const char* key : { "midi", "out", "osc1", "osc2", "osc3", "envA", "envB", "lpgA", "lpgB", "fltA", "spcA", "dlyA",
                                 "revA", "souA", "seq", "seq2", "kbd", "rotA", "mixA", "loopA", "atlA", "pdxA", "casA", "prgA",
                                 "zzz", "", "out ", "OSC1" })
            moduleKeys.add (key);
    }

    // Returns bytes in the layout fuzzOneReply reads: one road byte, then the reply text.
    juce::MemoryBlock next()
    {
        // Half the replies are well formed up to their module places, controls and cables,
        // so the later rules are reached; the rest get wrong types, extreme numbers, odd
        // text and damaged bytes.
        clean = random.nextBool();

        juce::MemoryBlock bytes;
        // Only bits 0-1 (envelope), bit 2 (fresh) and bit 3 (keep rack) are read by fuzzOneReply.
        const auto road = static_cast<uint8_t> (random.nextInt (256));
        bytes.append (&road, 1);
        const bool fresh = (road & 4) != 0, keepRack = (road & 8) != 0;

        // The reply is shaped to suit the road. For example, road 0x0C is fresh with keepRack set,
        // so the reply targets the current rack and is wrapped as a chat-completions answer.
        auto text = replyObject (fresh && ! keepRack, fresh && keepRack);
        switch (road & 3)
        {
            // juce::JSON::toString quotes and escapes the possibly fenced object so it becomes the
            // content string.
            case 0: text = R"({"choices":[{"message":{"content":)" + juce::JSON::toString (fence (text)) + "}}]}"; break;
            case 1: text = R"({"content":[{"type":"text","text":)" + juce::JSON::toString (fence (text)) + "}]}"; break;
            case 2: text = fence (text); break;
            // Road 3 leaves the object bare and unfenced, because fuzzOneReply parses it with
            // parseUntrustedJson and hands it straight to applyAiPatch.
            default: break;
        }

        bytes.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        // Only a third of noisy replies are damaged. damage never touches byte 0, so the road
        // stays as chosen.
        if (! clean && random.nextInt (3) == 0)
            damage (bytes);
        return bytes;
    }

private:
    // Always false for clean replies, so a clean reply draws only its ordinary values.
    bool noise (int oneIn) { return ! clean && random.nextInt (oneIn) == 0; }

    juce::String pick (std::initializer_list<const char*> options)
    {
        const int i = random.nextInt (static_cast<int> (options.size()));
        return *(options.begin() + i);
    }

    juce::String oddInteger()
    {
        // Values at and just past the 32-bit limits, beyond 18 digits, fractional or exponent
        // forms, negative zero, and values of the wrong JSON type.
        return pick ({ "2147483647", "-2147483647", "4294967320", "-4294967296", "999999999999999999", "2.5", "24.0", "1e300",
                       "-0", "\"3\"", "true", "null", "[]", "{}" });
    }

    juce::String number()
    {
        if (noise (4))
            return pick ({ "1e300", "-1e300", "1e-320", "10.5", "\"1\"", "null", "999999999999999999", "-0.0001" });
        // A clean number is either an integer from 0 to 2 or a value in [0, 10) with three
        // decimals.
        return random.nextBool() ? juce::String (random.nextInt (3)) : juce::String (random.nextDouble() * 10.0, 3);
    }

    juce::String name()
    {
        // A name of the wrong type or only blanks. The optional space is appended after the JSON
        // value, outside it.
        if (noise (3))
            return pick ({ "5", "null", "\"   \"", "[\"x\"]" }) + juce::String (random.nextBool() ? "" : " ");
        switch (random.nextInt (6))
        {
            // A clean name has 90 to 100 characters and a noisy one 90 to 109, straddling the
            // 100-character limit candidateProblem allows for a patch name.
            case 0: return juce::JSON::toString (juce::String::repeatedString ("n", 90 + random.nextInt (clean ? 11 : 20)));
            // Control characters, CR/LF, tab and U+0085, which candidateProblem requires to be
            // blanked and trimmed away in the applied name.
            case 1: return R"("\u0007 Bell\r\n\u0085\t")";
            // Four of the six draws give an ordinary name.
            default: return juce::JSON::toString ("Patch " + juce::String (random.nextInt (1000)));
        }
    }

    juce::String key (bool racked)
    {
        // Racked keys mostly name modules of the default rack or of a new rack. One in three noisy
        // draws falls through to the full list, invalid keys included.
        if (racked && ! noise (3))
            return juce::JSON::toString (juce::StringArray { "out", "osc1", "lpgA", "envA", "osc2", "lpgB", "revA", "midi" }[random.nextInt (8)]);
        return juce::JSON::toString (moduleKeys[random.nextInt (moduleKeys.size())]);
    }

    template <typename Row>
    juce::String table (int maxRows, Row row)
    {
        // One in twenty noisy tables is not a table of rows at all, or has a row of the wrong
        // shape.
        if (noise (20))
            return pick ({ "null", "{}", "\"rows\"", "[1]", "[[]]" });

        juce::StringArray rows;
        // The row count runs from 0 to maxRows inclusive, so empty tables occur.
        const int count = random.nextInt (maxRows + 1);
        for (int i = 0; i < count; ++i)
            rows.add (row());
        return "[" + rows.joinIntoString (",") + "]";
    }

    // Builds the object as text, one property at a time, in a fixed order so that a seed always
    // gives the same replies.
    juce::String replyObject (bool newRack, bool currentRack)
    {
        juce::StringArray properties;
        const auto add = [&] (const char* property, const juce::String& json) {
            // For noisy replies, about one property in thirty is dropped.
            if (! noise (30)) // now and then a property is missing
                properties.add (juce::String ("\"") + property + "\":" + json);
        };

        add ("name", name());
        add ("summary", noise (10) ? juce::JSON::toString (juce::String::repeatedString ("s", 2001)) : juce::String (R"("A summary.")"));
        // -2 asks for a new rack and -1 edits the current one, as in ReplyBuilder.
        add ("basePreset", noise (8) ? oddInteger() : juce::String (newRack ? "-2" : "-1"));
        // One case size in three is an even number from 0 to 24; the rest are 0.
        add ("caseSize", noise (4) ? oddInteger() : juce::String (random.nextInt (3) == 0 ? random.nextInt (13) * 2 : 0));

        if (newRack && ! noise (4))
        {
            // The output comes first at -2, the first free place. Each extra module goes either at
            // -2 or, a quarter of the time, at a fixed slot from 0 to 23.
            juce::StringArray rows { R"(["out",-2])" };
            for (const char* other : { "osc1", "lpgA", "envA", "seq", "spcA" })
                if (random.nextBool())
                    rows.add ("[\"" + juce::String (other) + "\"," + juce::String (random.nextInt (4) == 0 ? random.nextInt (24) : -2) + "]");
            add ("modules", "[" + rows.joinIntoString (",") + "]");
        }
        else
        {
            // When the rack is kept, modules usually stays empty. Clean rows add one module at
            // slot -2, -1 or 0. Noisy rows use any key with a slot from -2 to 23, or an odd
            // integer.
            add ("modules", currentRack && ! noise (3) ? juce::String ("[]") : table (clean ? 2 : 6, [&] {
                if (clean)
                    return "[" + juce::JSON::toString (juce::StringArray { "osc4", "osc5", "lpgC", "revB", "seq3", "osc2", "fltA" }[random.nextInt (7)])
                         + "," + juce::String (random.nextInt (3) - 2) + "]";
                const auto slot = random.nextInt (4) == 0 ? oddInteger() : juce::String (random.nextInt (26) - 2);
                return "[" + key (false) + "," + slot + "]";
            }));
        }

        // Indexing rackedIds relies on at least one parameter belonging to the four racked
        // modules.
        add ("parameters", table (8, [&] {
                 if (clean || random.nextBool())
                 {
                     // A control of the rack with a value in its range (whole for switches).
                     const int i = random.nextInt (rackedIds.size());
                     const auto& range = rackedRanges[static_cast<size_t> (i)];
                     // For example, with a whole range from 0 to 4 and a draw of 0.7, the value is
                     // 2.8, floored to 2.
                     double value = range.start + random.nextDouble() * (range.end - range.start);
                     if (range.whole)
                         value = std::floor (value);
                     return "[" + juce::JSON::toString (rackedIds[i]) + "," + juce::String (value, 4) + "]";
                 }
                 // Any other row names an unracked control or an id that does not exist, with a
                 // possibly odd number.
                 const auto id = otherIds.isEmpty() || noise (4) ? juce::String ("\"osc1.nothing\"") : juce::JSON::toString (otherIds[random.nextInt (otherIds.size())]);
                 return "[" + id + "," + number() + "]";
             }));

        // A cable row is source, output, target, input, colour.
        const auto cable = [&] {
            if (clean)
            {
                // Cables the default rack and a new rack of out, osc1, lpgA and envA accept.
                static const char* const valid[] = { R"("osc1",0,"lpgA",0)", R"("lpgA",0,"out",0)", R"("lpgA",0,"out",1)",
                                                     R"("envA",0,"lpgA",4)", R"("osc1",1,"out",1)", R"("osc2",0,"lpgB",0)",
                                                     R"("lpgB",0,"out",1)", R"("midi",1,"envA",0)", R"("envA",0,"osc1",0)" };
                // The colour is 0 to 5, the colourSlot range candidateProblem accepts.
                return "[" + juce::String (valid[random.nextInt (9)]) + "," + juce::String (random.nextInt (6)) + "]";
            }
            const auto port = [&] { return random.nextInt (6) == 0 ? oddInteger() : juce::String (random.nextInt (6)); };
            // Noisy cables may use odd port integers and colour 6, one past the accepted range.
            return "[" + key (true) + "," + port() + "," + key (true) + "," + port() + "," + juce::String (random.nextInt (7)) + "]";
        };
        add ("removeCables", table (3, cable));
        add ("addCables", table (clean ? 3 : 10, cable));
        // Themes run from -1 to 16 and cable themes from -1 to 6.
        add ("theme", noise (4) ? oddInteger() : juce::String (random.nextInt (18) - 1));
        add ("cableTheme", noise (4) ? oddInteger() : juce::String (random.nextInt (8) - 1));
        // "0" gives a number where a boolean is expected.
        add ("midiRequired", noise (10) ? juce::String ("0") : juce::String (random.nextBool() ? "true" : "false"));

        return "{" + properties.joinIntoString (",") + "}";
    }

    juce::String fence (const juce::String& text)
    {
        switch (random.nextInt (6))
        {
            // One reply in six gets a json fence with line feeds, which the parsing tests show is
            // accepted.
            case 0: return "```json\n" + text + "\n```";
            // One in six noisy replies gets a fence without line feeds, which the parsing tests
            // show is refused.
            case 1: return clean ? text : "```" + text + "```";
            default: return text;
        }
    }

    void damage (juce::MemoryBlock& bytes)
    {
        // One to four edits. The loop stops early if the block shrinks to the road byte alone.
        const int edits = 1 + random.nextInt (4);
        for (int e = 0; e < edits && bytes.getSize() > 1; ++e)
        {
            // The position lies in [1, size-1], so byte 0 is never edited.
            const auto at = 1 + static_cast<size_t> (random.nextInt (static_cast<int> (bytes.getSize() - 1)));
            switch (random.nextInt (4))
            {
                case 0: bytes[at] = static_cast<char> (random.nextInt (256)); break;
                case 1: bytes.removeSection (at, 1 + static_cast<size_t> (random.nextInt (8))); break;
                // Truncation cuts off everything from the chosen position, and any later edits
                // work on the shorter block.
                case 2: bytes.setSize (at); break;
                default:
                {
                    // Fragments include an unclosed bracket, a 20-digit number past the 18-digit
                    // limit, and the bytes 0xC3 and 0xFF, which are not valid UTF-8 on their own.
                    const char* inserts[] = { "[", "{", "\"", "\\", ",", "99999999999999999999", "\xc3", "\xff" };
                    const char* insert = inserts[random.nextInt (8)];
                    bytes.insert (insert, strlen (insert), at);
                    break;
                }
            }
        }
    }

    juce::Random random;
    // Set anew at the start of each next().
    bool clean = true;
    juce::StringArray rackedIds, otherIds;
    // The start, end and whole flag of a racked control, kept at the same index as its id in
    // rackedIds.
    struct Range
    {
        float start, end;
        bool whole;
    };
    std::vector<Range> rackedRanges;
    juce::StringArray moduleKeys;
};
} // namespace

// One candidate receives all the replies in turn, so state left by earlier replies carries over
// into later ones.
TEST (AiReplyFuzz, SeededRandomRepliesNeverBreakTheCandidate)
{
    TalvorProcessor live, candidate;
    // The reference state comes from a separate processor that is never changed, so every apply is
    // given the same before state.
    const auto before = live.createPatchState();

    // A fixed seed makes every run identical, so a failing input index can be reproduced.
    constexpr juce::int64 seed = 0x4d57445a;
    constexpr int runs = 1000;
    // Built from the candidate before any reply changes it.
    ReplyGenerator generator (seed, candidate);
    ReplyFuzzCounts counts;

    for (int i = 0; i < runs; ++i)
    {
        const auto input = generator.next();
        const auto problem = fuzzOneReply (static_cast<const uint8_t*> (input.getData()), input.getSize(), candidate, *before, counts);
        // The test stops at the first problem and shows the first 400 characters of that input,
        // road byte included.
        ASSERT_EQ (problem, "") << "input " << i << ": " << input.toString().substring (0, 400);
    }

    // The generator must reach the far end of the rules, not only the first checks.
    EXPECT_EQ (counts.inputs, runs);
    // Floors on reach: more than 333 of the 1000 inputs must get to applyAiPatch, and more than 20
    // must apply.
    EXPECT_GT (counts.patchesRead, runs / 3);
    EXPECT_GT (counts.applied, runs / 50);
    std::cout << "[ fuzz     ] " << counts.inputs << " inputs, " << counts.patchesRead << " read as patches, " << counts.applied
              << " applied\n";
}
