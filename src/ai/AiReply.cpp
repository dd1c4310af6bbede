/*
 * Turns bytes and text from an AI provider into a checked, normalised patch object, or into a
 * sentence saying why not. replyTextFromBytes makes raw bytes into valid UTF-8 text.
 * jsonIsWithinLimits pre-scans text so the JSON parser only gets input it can read without deep
 * nesting or numeric overflow. extractPatchText removes the provider envelope and any code fence,
 * parses the result, and hands it to parsePatchTables. That function checks the four compact
 * tables against tableShapes, rewrites each row as an object with named fields, and blanks control
 * characters in the name and summary.
 */
#include "ai/AiReply.h"

#include "ai/AiConnection.h"

#include <algorithm>
#include <cmath>

namespace talvor
{

namespace
{
// These sentences become AiReply::message when a reply is refused.
const char* const tooLarge = "The AI response is too large.";
const char* const noPatchText = "The provider returned no patch text. Check model support or try another model.";
const char* const notCompleteJson = "The response is not a complete JSON patch. Copy the full JSON response or try generating again.";

bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

/** True when the parser can read the text without running out of stack, overflowing a
    number or reading past the end: arrays and objects nest at most maxJsonDepth deep, an
    integer part has at most maxIntegerDigits digits, an exponent at most maxExponentDigits,
    and no minus sign stands last (blanks aside). Strings are skipped
    as the parser reads them (either quote, backslash escapes); where this scan and the
    parser could part ways, the parser has already failed. */
bool jsonIsWithinLimits (const juce::String& text)
{
    // The scan walks UTF-8 bytes. Bytes of multibyte characters are never ASCII, so they never
    // match any character tested below.
    const char* p = text.toRawUTF8();
    int depth = 0;
    // The quote character of the string being skipped, or 0 outside strings.
    char quote = 0;
    char beforeRun = 0;  // the character in front of the current digit run
    char twoBefore = 0;  // and the one in front of that
    int runLength = 0;
    // While inside a string, `previous` is set to 'a'. A closing quote therefore never looks like
    // '.', 'e' or a sign in front of a following digit.
    char previous = 0;
    char previous2 = 0;

    for (; *p != 0; ++p)
    {
        const char c = *p;

        if (quote != 0)
        {
            if (c == '\\')
            {
                // A backslash just before the terminator ends the scan, so the escape skip never
                // steps past the end.
                if (p[1] == 0)
                    break;
                ++p;
            }
            else if (c == quote)
            {
                quote = 0;
            }
            previous2 = previous;
            previous = 'a';
            continue;
        }

        // The kind of a digit run is fixed by the one or two characters before its first digit.
        // With ".", any length is allowed. With "e", "E", or a sign after one, the run is an
        // exponent. Example: "1e+0000000001" has a 10-digit exponent run, over the limit of 9, so
        // it is refused. Nineteen digits with no point exceed the limit of 18.
        if (isDigit (c))
        {
            if (runLength == 0)
            {
                beforeRun = previous;
                twoBefore = previous2;
            }
            ++runLength;

            const bool fraction = beforeRun == '.';
            const bool exponent = beforeRun == 'e' || beforeRun == 'E'
                               || ((beforeRun == '+' || beforeRun == '-') && (twoBefore == 'e' || twoBefore == 'E'));
            if (exponent ? runLength > AiReplyLimits::maxExponentDigits
                         : (! fraction && runLength > AiReplyLimits::maxIntegerDigits))
                return false;
        }
        else
        {
            // Any non-digit ends the current run, so the next digit starts a new count.
            runLength = 0;

            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '-' && juce::CharPointer_UTF8 (p + 1).findEndOfWhitespace().isEmpty())
                return false; // the parser reads the digit after a minus sign unchecked, past the end
            else if (c == '{' || c == '[')
            {
                // Depth rises on each opening bracket and falls on each closing one. The 65th
                // unclosed level is refused before the parser ever recurses into it.
                if (++depth > AiReplyLimits::maxJsonDepth)
                    return false;
            }
            else if (c == '}' || c == ']')
                --depth;
        }

        previous2 = previous;
        previous = c;
    }

    // Passing means only that the parser can read the text, not that it is valid JSON.
    return true;
}

// JSON numbers can arrive as int, int64 or double.
bool isNumber (const juce::var& v) { return v.isInt() || v.isInt64() || v.isDouble(); }

/** The patch text inside a provider's answer; empty when the envelope has none. Every
    element is checked for its type before it is indexed. */
juce::String patchTextFromEnvelope (const juce::var& answer, int kind)
{
    // For this kind, the text of every content element whose type is "text" is joined in order;
    // other elements are ignored.
    if (kind == AiConnectionKind::claudeApi)
    {
        const auto content = answer["content"];
        if (! content.isArray())
            return {};

        juce::String text;
        for (const auto& element : *content.getArray())
            if (element["type"].isString() && element["type"].toString() == "text" && element["text"].isString())
                text += element["text"].toString();
        return text;
    }

    // Other kinds read only the first choice's message content.
    const auto choices = answer["choices"];
    if (! choices.isArray() || choices.getArray()->isEmpty())
        return {};

    // Indexing a missing member yields a void var, so a missing message or content fails the
    // isString test and gives empty text.
    const auto content = choices.getArray()->getReference (0)["message"]["content"];
    return content.isString() ? content.toString() : juce::String();
}

/** Cuts a code fence (with or without a language word) from around the text. */
juce::String withoutCodeFence (const juce::String& text)
{
    // All three conditions must hold; a single-line fence is left as it is.
    if (! (text.startsWith ("```") && text.containsChar ('\n') && text.endsWith ("```")))
        return text;

    const int start = text.indexOfChar ('\n') + 1;
    const int end = text.length() - 3;
    // Example: "```\n```" has length 7 and a newline at 3. Start is 4 and end is 7 - 3 = 4, which
    // is not greater than start, so the result is empty.
    return end > start ? text.substring (start, end).trim() : juce::String();
}

// One compact table: `fields` names each row position in order, `stringItems` lists the positions
// that must be strings, and `integers` governs every other position.
struct TableShape
{
    const char* name;
    std::vector<const char*> fields;
    std::vector<int> stringItems;
    bool integers; // every number must be a whole int32
};

const std::vector<TableShape>& tableShapes()
{
    // Rows must follow these field orders. In the cable tables, positions 0 and 2 (source and
    // target) are strings and the rest are whole numbers.
    static const std::vector<TableShape> shapes {
        { "modules", { "key", "slot" }, { 0 }, true },
        { "parameters", { "id", "value" }, { 0 }, false },
        { "removeCables", { "source", "output", "target", "input", "colour" }, { 0, 2 }, true },
        { "addCables", { "source", "output", "target", "input", "colour" }, { 0, 2 }, true },
    };
    return shapes;
}
} // namespace

//==============================================================================
juce::String blankControlCharacters (const juce::String& text)
{
    // The first pass only looks for a control character, so text without any is returned unchanged
    // and no copy is built.
    bool any = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
        {
            any = true;
            break;
        }
    }
    if (! any)
        return text;

    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // Each control character becomes exactly one blank, so the length in characters is
        // unchanged.
        result += (c < 0x20 || (c >= 0x7f && c <= 0x9f)) ? juce::juce_wchar (' ') : c;
    }
    return result;
}

juce::String replyTextFromBytes (const void* data, size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    juce::MemoryOutputStream text (size + 16);
    const char replacement[] = "\xef\xbf\xbd";

    for (size_t i = 0; i < size;)
    {
        const juce::uint8 lead = bytes[i];
        int length = 0;
        juce::uint32 lowest = 0;
        // Zero bytes, continuation bytes 0x80 to 0xbf, overlong leads 0xc0 and 0xc1, and leads
        // above 0xf4 all leave length 0 and are invalid.
        if (lead >= 0x01 && lead < 0x80)      { length = 1; }
        else if (lead >= 0xc2 && lead < 0xe0) { length = 2; lowest = 0x80; }
        else if (lead >= 0xe0 && lead < 0xf0) { length = 3; lowest = 0x800; }
        else if (lead >= 0xf0 && lead < 0xf5) { length = 4; lowest = 0x10000; }

        // A sequence that would run past the end is invalid.
        bool valid = length > 0 && i + static_cast<size_t> (length) <= size;
        // "0x7f >> length" keeps the lead byte's payload bits: 0x1f for two bytes, 0x0f for three,
        // 0x07 for four. Example: 0xc3 0xa9 gives 0x03, then (0x03 << 6) | 0x29 = 0xe9, which is
        // at least 0x80 and therefore valid.
        juce::uint32 codePoint = length == 1 ? lead : static_cast<juce::uint32> (lead & (0x7f >> length));
        for (int k = 1; valid && k < length; ++k)
        {
            const juce::uint8 next = bytes[i + static_cast<size_t> (k)];
            valid = (next & 0xc0) == 0x80;
            codePoint = (codePoint << 6) | (next & 0x3fu);
        }
        // Values below `lowest` are overlong encodings and are refused, as are values above
        // 0x10ffff and the surrogate range.
        valid = valid && codePoint >= lowest && codePoint <= 0x10ffff && ! (codePoint >= 0xd800 && codePoint <= 0xdfff);

        if (valid)
        {
            text.write (bytes + i, static_cast<size_t> (length));
            i += static_cast<size_t> (length);
        }
        else
        {
            // Only one byte is consumed on failure, and the next byte is examined as a new lead. A
            // truncated three-byte sequence therefore gives one replacement per byte.
            text.write (replacement, 3);
            ++i;
        }
    }

    return text.toUTF8();
}

bool parseUntrustedJson (const juce::String& text, juce::var& result)
{
    // Cleared first, so `result` is void on every failure path.
    result = juce::var();
    if (! jsonIsWithinLimits (text))
        return false;

    juce::var parsed;
    if (! juce::JSON::parse (text, parsed).wasOk())
        return false;

    result = parsed;
    return true;
}

AiReply extractPatchText (const juce::String& text, bool fromProvider, int kind)
{
    AiReply reply;

    // Checked in characters before any trimming or scanning.
    if (text.length() > AiReplyLimits::maxReplyLength)
    {
        reply.message = tooLarge;
        return reply;
    }

    auto patchText = text.trim();
    if (fromProvider)
    {
        // An answer the parser cannot safely read is refused like a broken patch; one
        // that is merely not JSON has no patch text.
        if (! jsonIsWithinLimits (patchText))
        {
            reply.message = notCompleteJson;
            return reply;
        }
        juce::var answer;
        // An answer that is not JSON is left void; the envelope lookup then finds nothing and the
        // reply gets noPatchText.
        if (! juce::JSON::parse (patchText, answer).wasOk())
            answer = juce::var();

        patchText = patchTextFromEnvelope (answer, kind);
        if (patchText.isEmpty())
        {
            reply.message = noPatchText;
            return reply;
        }
    }

    // Runs for pasted text as well as provider text, after the envelope is removed.
    patchText = withoutCodeFence (patchText.trim());

    juce::var parsed;
    // (The variant class counts arrays as objects too.)
    if (! parseUntrustedJson (patchText, parsed) || parsed.getDynamicObject() == nullptr)
    {
        reply.message = notCompleteJson;
        return reply;
    }

    juce::var normalised;
    // An empty message means success; `patch` is set only then.
    reply.message = parsePatchTables (parsed, normalised);
    if (reply.message.isEmpty())
        reply.patch = normalised;
    return reply;
}

juce::String parsePatchTables (const juce::var& parsed, juce::var& out)
{
    auto* source = parsed.getDynamicObject();
    if (source == nullptr)
        return "Codex returned an unreadable patch.";

    // A shallow copy of the top-level object, so `parsed` is not modified. Properties other than
    // the four tables are carried over as they are.
    juce::DynamicObject::Ptr copy (new juce::DynamicObject (*source));

    // The name and summary reach the screen, the state tree and prompt files.
    for (const char* textKey : { "name", "summary" })
        if (copy->getProperty (textKey).isString())
            copy->setProperty (textKey, blankControlCharacters (copy->getProperty (textKey).toString()));

    for (const auto& shape : tableShapes())
    {
        const auto table = copy->getProperty (shape.name);
        // All four tables are required: a missing table is not an array and is refused. So is any
        // table with more than 512 rows.
        if (! table.isArray() || table.getArray()->size() > AiReplyLimits::maxTableRows)
            return "Invalid patch table.";

        juce::Array<juce::var> rows;
        rows.ensureStorageAllocated (table.getArray()->size());

        for (const auto& row : *table.getArray())
        {
            // A row must have exactly as many items as the shape has fields.
            if (! row.isArray() || row.getArray()->size() != static_cast<int> (shape.fields.size()))
                return "Invalid patch row.";

            const auto& items = *row.getArray();
            juce::DynamicObject::Ptr entry (new juce::DynamicObject());

            for (int i = 0; i < items.size(); ++i)
            {
                const auto& item = items.getReference (i);
                const bool wantsString = std::find (shape.stringItems.begin(), shape.stringItems.end(), i) != shape.stringItems.end();

                if (wantsString)
                {
                    if (! item.isString())
                        return "Invalid patch row value.";
                    entry->setProperty (shape.fields[static_cast<size_t> (i)], item);
                    continue;
                }

                if (! isNumber (item))
                    return "Invalid patch row value.";

                if (shape.integers)
                {
                    // The bounds exclude -2147483648. Example: 3.0 is stored as the int 3, and 3.5
                    // is refused.
                    const double v = static_cast<double> (item);
                    if (! std::isfinite (v) || v != std::floor (v) || v < -2147483647.0 || v > 2147483647.0)
                        return "Invalid integer in patch row.";
                    // int64 values are also compared as integers, not only through their double
                    // conversion.
                    if (item.isInt64() && (static_cast<juce::int64> (item) < -2147483647 || static_cast<juce::int64> (item) > 2147483647))
                        return "Invalid integer in patch row.";
                    entry->setProperty (shape.fields[static_cast<size_t> (i)], static_cast<int> (v));
                }
                else
                {
                    // Parameter values keep whatever number type the parser produced.
                    entry->setProperty (shape.fields[static_cast<size_t> (i)], item);
                }
            }

            // The var holds a reference to the entry object, keeping it alive after `entry` goes
            // out of scope.
            rows.add (juce::var (entry.get()));
        }

        // Replaces the compact table in the copy with the rows of named fields.
        copy->setProperty (shape.name, rows);
    }

    out = juce::var (copy.get());
    return {};
}

} // namespace talvor
