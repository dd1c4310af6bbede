/*
 * Tests how reply text becomes a patch object: unwrapping pasted, chat-completions (kind 1) and
 * Messages (kind 2) answers, limits on size, nesting depth and numbers, turning table rows into
 * objects with named fields, and blanking control characters. Most cases start from ReplyBuilder's
 * valid reply, change one property and compare the returned message. An empty message must always
 * come with a patch object, and a non-empty one without.
 */
#include "ai/AiReply.h"
#include "ReplyBuilder.h"

#include <gtest/gtest.h>

using namespace marrowind::test;
using namespace talvor;

namespace
{
// Both messages are compared word for word with what extractPatchText returns.
const char* const notComplete = "The response is not a complete JSON patch. Copy the full JSON response or try generating again.";
const char* const noPatchText = "The provider returned no patch text. Check model support or try another model.";

// Produces a JSON string literal with escapes, so arbitrary text can be embedded in an envelope.
juce::String quoted (const juce::String& text) { return juce::JSON::toString (text); }

/** A chat-completions answer carrying the text. */
juce::String chatEnvelope (const juce::String& content)
{
    // Places the text as a string at choices[0].message.content.
    return R"({"id":"x","choices":[{"index":0,"message":{"role":"assistant","content":)" + quoted (content) + "}}]}";
}

// For example, nested(3) is "[[[]]]".
juce::String nested (int depth) { return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth); }
} // namespace

TEST (AiReplyText, PatchTextIsFoundInEveryEnvelope)
{
    const auto patch = ReplyBuilder().text();
    // Splitting at 40 characters falls inside the object, so the patch only parses if the two text
    // blocks are joined in order.
    const auto firstHalf = patch.substring (0, 40), secondHalf = patch.substring (40);

    struct Case
    {
        const char* what;
        juce::String text;
        bool fromProvider;
        int kind;
        juce::String expected; // "" for a patch
    };

    // Kind 3 without fromProvider is a pasted reply. In the Messages case the tool_use block's "{"
    // must be skipped, or the joined text would not parse. Content given as a single string is
    // refused for kind 2.
    const Case cases[] = {
        { "pasted object", "  \n" + patch + "\n ", false, 3, "" },
        { "fence with a language word", "```json\n" + patch + "\n```", false, 3, "" },
        { "fence without a language word", "```\n" + patch + "\n```", false, 3, "" },
        { "fence without a line feed", "```" + patch + "```", false, 3, notComplete },
        { "an empty fence", "```\n```", false, 3, notComplete },
        { "not an object", "[1, 2]", false, 3, notComplete },
        { "not JSON", "Here is your patch!", false, 3, notComplete },
        { "chat completions", chatEnvelope (patch), true, 1, "" },
        { "chat completions, fenced", chatEnvelope ("```json\n" + patch + "\n```"), true, 1, "" },
        { "no choices", R"({"choices":[]})", true, 1, noPatchText },
        { "choices not an array", R"({"choices":{"message":{"content":"x"}}})", true, 1, noPatchText },
        { "content not text", R"({"choices":[{"message":{"content":[1]}}]})", true, 1, noPatchText },
        { "first choice not an object", R"({"choices":[7]})", true, 1, noPatchText },
        { "an answer that is not JSON", "<html>busy</html>", true, 1, noPatchText },
        { "messages, two text blocks around another block",
          R"({"content":[{"type":"text","text":)" + quoted (firstHalf) + R"(},{"type":"tool_use","text":"{"},{"type":"text","text":)"
              + quoted (secondHalf) + "}]}",
          true, 2, "" },
        { "messages, content as one string", R"({"content":)" + quoted (patch) + "}", true, 2, noPatchText },
        { "messages, no text blocks", R"({"content":[{"type":"image"},5,"text"]})", true, 2, noPatchText },
        { "messages, an empty text", R"({"content":[{"type":"text","text":""}]})", true, 2, noPatchText },
    };

    // Each case checks that an empty message comes with a patch object and any other message
    // without one.
    for (const auto& c : cases)
    {
        const auto reply = extractPatchText (c.text, c.fromProvider, c.kind);
        EXPECT_EQ (reply.message, c.expected) << c.what;
        EXPECT_EQ (reply.patch.isObject(), c.expected.isEmpty()) << c.what;
        if (reply.patch.isObject())
            EXPECT_EQ (reply.patch["name"].toString(), "Glass Choir") << c.what;
    }
}

TEST (AiReplyText, OversizedTextIsRefusedFirst)
{
    // "{}" plus 2097150 blanks plus "x" is 2097153 characters. It gets the size message instead of
    // notComplete, so size is checked before parsing.
    const auto big = juce::String::repeatedString (" ", 2097152 - 2);
    EXPECT_EQ (extractPatchText ("{}" + big + "x", false, 3).message, "The AI response is too large.");
    // Cutting 200000 blanks keeps the text under the limit, so it must not get the size message.
    EXPECT_NE (extractPatchText (ReplyBuilder().text() + big.substring (200000), false, 3).message, "The AI response is too large.");
}

TEST (AiReplyText, DeepNestingAndHugeNumbersAreRefusedBeforeParsing)
{
    // 64 levels in all are read; one more is refused before the parser can recurse.
    const auto within = ReplyBuilder().set ("extra", nested (63)).extract();
    EXPECT_EQ (within.message, "");
    EXPECT_EQ (ReplyBuilder().set ("extra", nested (64)).extract().message, notComplete);
    // 100000 levels are refused without the parser recursing.
    EXPECT_EQ (extractPatchText (nested (100000), false, 3).message, notComplete);
    // Replacing the id "x" puts 70 levels into the envelope, so the limit also applies to provider
    // answers.
    EXPECT_EQ (extractPatchText (chatEnvelope ("{}").replace ("\"x\"", nested (70)), true, 1).message, notComplete);

    // Integers of 18 digits are read; 19 would wrap the parser's 64-bit integer.
    EXPECT_EQ (ReplyBuilder().set ("extra", "999999999999999999").extract().message, "");
    // Nineteen digits are refused even with a minus sign, and a 20-digit integer part is refused
    // even with a fraction. Long fractions and 1e300 pass, while an exponent with ten digits is
    // refused.
    EXPECT_EQ (ReplyBuilder().set ("extra", "-9999999999999999999").extract().message, notComplete);
    EXPECT_EQ (ReplyBuilder().set ("extra", "12345678901234567890.5").extract().message, notComplete);
    EXPECT_EQ (ReplyBuilder().set ("extra", "1.12345678901234567890123").extract().message, "");
    EXPECT_EQ (ReplyBuilder().set ("extra", "1e300").extract().message, "");
    EXPECT_EQ (ReplyBuilder().set ("extra", "1e-1234567890").extract().message, notComplete);

    // A minus sign at the very end would send the parser past the end of the text.
    for (const char* text : { "[-", "{\"a\": - \n ", "-" })
    {
        juce::var result;
        EXPECT_FALSE (parseUntrustedJson (text, result)) << text;
        // A failed parse leaves the result void.
        EXPECT_TRUE (result.isVoid());
    }
    // A minus sign followed by a blank and digits is accepted by this parser.
    EXPECT_EQ (ReplyBuilder().set ("extra", "- 5").extract().message, "");
    EXPECT_EQ (ReplyBuilder().set ("extra", quoted ("-")).extract().message, "");

    // Digits and brackets inside strings are text.
    EXPECT_EQ (ReplyBuilder().set ("extra", quoted ("12345678901234567890" + nested (80))).extract().message, "");
    // The escaped quote does not end the string, so the brackets after it stay text.
    EXPECT_EQ (ReplyBuilder().set ("extra", R"("\" [[[[")").extract().message, "");
}

TEST (AiReplyTables, RowsBecomeObjectsWithNamedFields)
{
    // Module rows are [key, slot], parameter rows [id, value] and cable rows [source, output,
    // target, input, colour].
    const auto reply = ReplyBuilder()
                           .set ("modules", R"([["osc1", 2.0], ["out", -2]])")
                           .set ("parameters", R"([["osc1.coarse", 440.5], ["out.master", 7]])")
                           .set ("addCables", R"([["osc1", 0, "out", 1, 3]])")
                           .extract();
    ASSERT_EQ (reply.message, "");

    const auto& patch = reply.patch;
    const auto modules = patch["modules"];
    ASSERT_TRUE (modules.isArray());
    ASSERT_EQ (modules.size(), 2);
    EXPECT_EQ (modules[0]["key"].toString(), "osc1");
    // A slot given as 2.0 must become an integer.
    EXPECT_TRUE (modules[0]["slot"].isInt()); // 2.0 is stored as the integer 2
    EXPECT_EQ (static_cast<int> (modules[0]["slot"]), 2);

    // 440.5 stays a double and 7 stays an integer.
    EXPECT_TRUE (patch["parameters"][0]["value"].isDouble());
    EXPECT_DOUBLE_EQ (static_cast<double> (patch["parameters"][0]["value"]), 440.5);
    EXPECT_TRUE (patch["parameters"][1]["value"].isInt());

    const auto cable = patch["addCables"][0];
    EXPECT_EQ (cable["source"].toString(), "osc1");
    EXPECT_EQ (static_cast<int> (cable["output"]), 0);
    EXPECT_EQ (cable["target"].toString(), "out");
    EXPECT_EQ (static_cast<int> (cable["input"]), 1);
    EXPECT_EQ (static_cast<int> (cable["colour"]), 3);

    // Every other property travels unchanged.
    EXPECT_EQ (patch["summary"].toString(), "A soft choir.");
    EXPECT_FALSE (static_cast<bool> (patch["midiRequired"]));
}

TEST (AiReplyTables, MalformedTablesAndRowsAreRefused)
{
    const auto moduleRows = [] (int count) {
        juce::StringArray rows;
        for (int i = 0; i < count; ++i)
            rows.add (R"(["osc1",1])");
        return "[" + rows.joinIntoString (",") + "]";
    };
    // 512 rows are accepted and 513 refused. The rows repeat the same module, which parsing does
    // not refuse.
    const auto rows512 = moduleRows (512), rows513 = moduleRows (513);

    struct Case
    {
        const char* property;
        juce::String json;
        juce::String expected;
    };

    // An empty json removes the property, so a missing modules table counts as invalid. Module
    // rows need exactly 2 fields and cable rows 5. The limits are ±2147483647, so -2147483648 is
    // refused as well. A parameter value of 1e300 passes this stage.
    const Case cases[] = {
        { "modules", {}, "Invalid patch table." },
        { "addCables", "{}", "Invalid patch table." },
        { "parameters", "\"none\"", "Invalid patch table." },
        { "modules", rows512, "" },
        { "modules", rows513, "Invalid patch table." },
        { "modules", R"([["osc1"]])", "Invalid patch row." },
        { "modules", R"([["osc1", 1, 2]])", "Invalid patch row." },
        { "modules", R"(["osc1"])", "Invalid patch row." },
        { "removeCables", R"([["osc1", 0, "out", 1]])", "Invalid patch row." },
        { "modules", R"([[1, 1]])", "Invalid patch row value." },
        { "modules", R"([["osc1", "1"]])", "Invalid patch row value." },
        { "modules", R"([["osc1", true]])", "Invalid patch row value." },
        { "modules", R"([["osc1", null]])", "Invalid patch row value." },
        { "addCables", R"([["osc1", 0, 7, 1, 0]])", "Invalid patch row value." },
        { "parameters", R"([["osc1.coarse", "440"]])", "Invalid patch row value." },
        { "modules", R"([["osc1", 2.5]])", "Invalid integer in patch row." },
        { "modules", R"([["osc1", 2147483647]])", "" },
        { "modules", R"([["osc1", -2147483647]])", "" },
        { "modules", R"([["osc1", 2147483648]])", "Invalid integer in patch row." },
        { "modules", R"([["osc1", -2147483648]])", "Invalid integer in patch row." },
        { "addCables", R"([["osc1", 0, "out", 1e300, 0]])", "Invalid integer in patch row." },
        { "parameters", R"([["osc1.coarse", 1e300]])", "" },
    };

    for (const auto& c : cases)
    {
        ReplyBuilder builder;
        // An empty json is passed as nullptr, which removes the property.
        builder.set (c.property, c.json.isEmpty() ? nullptr : c.json.toRawUTF8());
        const auto reply = builder.extract();
        EXPECT_EQ (reply.message, c.expected) << c.property << " " << c.json.substring (0, 60);
        EXPECT_EQ (reply.patch.isObject(), c.expected.isEmpty());
    }

    juce::var out;
    // A value that is not an object, or is void, is refused.
    EXPECT_EQ (parsePatchTables (juce::var ("text"), out), "Codex returned an unreadable patch.");
    EXPECT_EQ (parsePatchTables (juce::var(), out), "Codex returned an unreadable patch.");
}

TEST (AiReplyTables, ControlCharactersInNameAndSummaryBecomeBlanks)
{
    const auto reply = ReplyBuilder()
                           .set ("name", R"("Bell\u0007\nTower\u0085")")
                           .set ("summary", R"("Line one\r\nline\ttwo")")
                           .extract();
    ASSERT_EQ (reply.message, "");
    EXPECT_EQ (reply.patch["name"].toString(), "Bell  Tower ");
    EXPECT_EQ (reply.patch["summary"].toString(), "Line one  line two");
    // Non-ASCII letters such as the two-byte é are left as they are.
    EXPECT_EQ (blankControlCharacters (juce::String::fromUTF8 ("caf\xc3\xa9")), juce::String::fromUTF8 ("caf\xc3\xa9"));
}

TEST (AiReplyTables, TheParsedObjectIsLeftAsItWas)
{
    auto parsed = juce::JSON::parse (ReplyBuilder().set ("modules", R"([["osc1", 3]])").text());
    juce::var out;
    ASSERT_EQ (parsePatchTables (parsed, out), "");
    // The input keeps its row arrays; only out holds the objects.
    EXPECT_TRUE (parsed["modules"][0].isArray());
    EXPECT_TRUE (out["modules"][0].isObject());
}
