#include "engine/PatchState.h"

#include "engine/AtomicFile.h"

#include <array>
#include <cstring>
#include <string_view>
#include <vector>


// Reading patch documents that come from outside: files, saved states, AI replies. The
// framework's XML parser recurses once per nesting level and its tree conversion costs
// more per attribute the more attributes an element has, so the text is measured first,
// by a scan that reads it exactly as the parser will, and only text of a sane shape is
// parsed at all.

namespace
{
constexpr uint32_t stateBlobMagic = 0x21324356;

/** The characters the framework's parser takes into a tag or attribute name. */
constexpr bool isXmlNameCharacter (juce::juce_wchar c) noexcept
{
    if (c < 128)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':'
            || c == '.';
    if (c < 160)
        return false;
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

/** The parser's whitespace test, answered at once for the ASCII that makes up nearly all
    of a document: blanks, tabs and line ends are space and printable characters are not,
    in every locale. */
inline bool isXmlSpace (juce::juce_wchar c) noexcept
{
    if (c == ' ' || (c >= 9 && c <= 13))
        return true;
    if (c > ' ' && c < 0x7f)
        return false;
    return c != 0 && juce::CharacterFunctions::isWhitespace (c);
}

/** The distinct tag and attribute names of one document: a fixed open-addressing table of
    views into the scanned text, so counting them allocates nothing after the start. A
    document brings its few dozen names over and over; each is hashed and compared, never
    copied. */
class NameTable
{
public:
    static constexpr size_t capacity = 4096; // a power of two, twice the names allowed

    NameTable() : slots (capacity) {}

    /** Adds the name when new; the number of distinct names so far. */
    size_t add (std::string_view name) noexcept
    {
        // FNV-1a.
        uint32_t hash = 2166136261u;
        for (const char c : name)
            hash = (hash ^ static_cast<uint8_t> (c)) * 16777619u;

        for (size_t i = hash & (capacity - 1);; i = (i + 1) & (capacity - 1))
        {
            auto& slot = slots[i];
            if (slot.data() == nullptr)
            {
                if (count + 1 >= capacity)
                    return capacity; // full: far past any limit
                slot = name;
                return ++count;
            }
            if (slot == name)
                return count;
        }
    }

private:
    std::vector<std::string_view> slots;
    size_t count = 0;
};

/** Walks XML text the way the framework's XmlDocument reads it, step for step, without
    recursion and without building anything, and refuses text the parser would either
    refuse itself or take at a cost out of proportion to a patch: nesting deeper than
    the limit, too many elements, attributes or distinct names, entity references other
    than the five predefined ones and numeric character references (there is no DTD to
    define any other), and a closing tag without its '>', which the parser would answer
    by scanning the rest of the text once per open element.

    Every place where the parser skips text (whitespace, comments up to "-->",
    processing instructions up to "?>", CDATA up to "]]>", quoted attribute values) is
    skipped here by the same rule with the same character functions, so no construct
    can hide nesting from the scan that the parser then descends into. */
class XmlShapeScan
{
public:
    explicit XmlShapeScan (juce::CharPointer_UTF8 text) : p (text) {}

    bool acceptable()
    {
        skipSpaceCommentsAndInstructions();
        if (outOfData)
            return false; // no element at all, or an unfinished comment or instruction

        if (p.compareUpTo (juce::CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
            return false;

        // The document element, then each child loop in turn; `depth` is the number of
        // elements whose children are being read.
        if (! readElementStart (true))
            return false;
        rootStartEnd = p;

        while (depth > 0)
        {
            const auto beforeSpace = p;
            skipSpaceCommentsAndInstructions();
            if (outOfData)
                return false; // an element left open at the end of the text

            if (*p == '<')
            {
                const auto next = p[1];
                if (next == '/')
                {
                    const int close = p.indexOf (static_cast<juce::juce_wchar> ('>'));
                    if (close < 0)
                        return false;
                    p += close + 1;
                    --depth;
                }
                else if (next == '!' && (p + 2).compareUpTo (juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
                {
                    p += 9;
                    const int end = p.indexOf (juce::CharPointer_ASCII ("]]>"));
                    if (end < 0 || ! countElement())
                        return false;
                    p += end + 3;
                }
                else if (! readElementStart (false))
                {
                    return false;
                }
            }
            else
            {
                p = beforeSpace;
                if (! skipText())
                    return false;
            }
        }

        return true;
    }

    /** After acceptable(): the text up to the end of the document element's start tag,
        closed as an element without children, so parsing it gives the root's tag and
        attributes as the whole text gives them. Empty when the start tag does not end
        in '>' (an attribute without quotes, where the parser stops reading it). */
    juce::String rootElementText (juce::CharPointer_UTF8 start) const
    {
        const auto length = static_cast<int> (rootStartEnd.getAddress() - start.getAddress());
        if (length < 2 || rootTag.empty() || rootStartEnd[-1] != '>')
            return {};

        auto text = juce::String::fromUTF8 (start.getAddress(), length);
        if (rootStartEnd[-2] != '/')
            text << "</" << juce::String::fromUTF8 (rootTag.data(), static_cast<int> (rootTag.size())) << ">";
        return text;
    }

private:
    /** From a '<' (after the skipped space) through the attributes: either the element
        ends there ("/>", or an attribute without a quoted value, where the parser stops
        reading the element), or its '>' opens its children and the depth grows. */
    bool readElementStart (bool isDocumentElement)
    {
        if (*p != '<')
            return false;
        ++p;

        auto nameEnd = endOfName (p);
        if (nameEnd == p)
        {
            skipSpaceCommentsAndInstructions();
            nameEnd = endOfName (p);
            if (nameEnd == p)
                return false;
        }

        if (! countElement() || ! countName (p, nameEnd))
            return false;
        if (isDocumentElement)
            rootTag = { p.getAddress(), static_cast<size_t> (nameEnd.getAddress() - p.getAddress()) };
        p = nameEnd;

        int attributesHere = 0;
        for (;;)
        {
            skipSpaceCommentsAndInstructions();
            const auto c = *p;

            if (c == '/' && p[1] == '>')
            {
                p += 2;
                return true;
            }

            if (c == '>')
            {
                ++p;
                if (++depth > limits.depth)
                    return false;
                return true;
            }

            if (! isXmlNameCharacter (c))
                // Past the end the parser keeps what it has read, but only a document
                // element can end that way without an error.
                return outOfData && isDocumentElement && depth == 0;

            const auto attributeName = p;
            const auto attributeNameEnd = endOfName (p);
            p = attributeNameEnd;
            skipSpaceCommentsAndInstructions();

            if (readNextChar() != '=')
                return false;

            skipSpaceCommentsAndInstructions();
            const auto quote = *p;
            if (quote != '"' && quote != '\'')
                return true; // the parser ends the element here, without children

            if (++attributesHere > limits.attributesPerElement || ++attributes > limits.attributes
                || ! countName (attributeName, attributeNameEnd) || ! skipQuoted())
                return false;
        }
    }

    /** A quoted attribute value, entities included. The parser builds the value by
        appending each run of plain text and each entity to a string that grows by just
        what is appended, so every append copies the value read so far; those copies are
        counted against a budget for the document as the scan goes, so a value made of
        entities is refused within its first few hundred kilobytes. */
    bool skipQuoted()
    {
        // The quote, '&' and the end are ASCII, and no byte of a longer UTF-8 sequence
        // is, so the value is stepped through byte by byte.
        const char quote = static_cast<char> (readNextChar());
        const char* s = p.getAddress();
        const char* run = s;  // the plain text not yet appended
        int64_t decoded = 0;  // the length of the parser's value so far

        for (;;)
        {
            const char c = *s;
            if (c == 0)
                return false;
            if (c == quote)
                break;
            if (c == '&')
            {
                if (s > run)
                {
                    decoded += static_cast<int64_t> (s - run);
                    valueWork += decoded;
                }

                p = juce::CharPointer_UTF8 (s);
                if (! skipEntity())
                    return false;
                s = p.getAddress();
                run = s;

                decoded += 4; // at most, for a character reference
                valueWork += decoded;
                if (valueWork > limits.valueWork)
                    return false;
                continue;
            }
            ++s;
        }

        if (s > run)
            valueWork += decoded + static_cast<int64_t> (s - run);
        p = juce::CharPointer_UTF8 (s + 1);
        return valueWork <= limits.valueWork;
    }

    /** Character data between elements, up to the next '<' that is not a comment. */
    bool skipText()
    {
        bool counted = false;
        for (;;)
        {
            const auto c = *p;
            if (c == 0)
                return false;

            if (c == '<')
            {
                if (p[1] == '!' && p[2] == '-' && p[3] == '-')
                {
                    p += 4;
                    const int close = p.indexOf (juce::CharPointer_ASCII ("-->"));
                    if (close < 0)
                        return false;
                    p += close + 3;
                    continue;
                }
                return true;
            }

            // Text that is not all whitespace becomes an element of its own.
            if (! counted && ! isXmlSpace (c))
            {
                if (! countElement())
                    return false;
                counted = true;
            }

            if (c == '&')
            {
                if (! skipEntity())
                    return false;
                continue;
            }
            ++p;
        }
    }

    /** One of "&amp;", "&quot;", "&apos;", "&lt;", "&gt;" (any case, as the parser
        reads them), "&#" and 1 to 12 decimal digits, or "&#x" and 1 to 8 hex digits,
        each closed by ';'. Anything else would be looked up in a DTD, and a name that
        is not found is taken by the parser as text, or even as elements. */
    bool skipEntity()
    {
        ++p;
        for (const char* named : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const int length = static_cast<int> (std::strlen (named));
            if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (named), length) == 0)
            {
                p += length;
                return true;
            }
        }

        if (*p != '#')
            return false;
        ++p;

        const bool hex = *p == 'x' || *p == 'X';
        if (hex)
            ++p;

        int digits = 0;
        for (; *p != ';'; ++p, ++digits)
        {
            const auto c = *p;
            const bool isDigit = hex ? juce::CharacterFunctions::getHexDigitValue (c) >= 0 : (c >= '0' && c <= '9');
            if (! isDigit || digits >= (hex ? 8 : 12))
                return false;
        }

        if (digits == 0)
            return false;
        ++p;
        return true;
    }

    void skipSpaceCommentsAndInstructions()
    {
        for (;;)
        {
            while (isXmlSpace (*p))
                ++p;
            if (p.isEmpty())
            {
                outOfData = true;
                return;
            }

            if (*p != '<')
                return;

            if (p[1] == '!' && p[2] == '-' && p[3] == '-')
            {
                p += 4;
                const int close = p.indexOf (juce::CharPointer_ASCII ("-->"));
                if (close < 0)
                {
                    outOfData = true;
                    return;
                }
                p += close + 3;
                continue;
            }

            if (p[1] == '?')
            {
                p += 2;
                const int close = p.indexOf (juce::CharPointer_ASCII ("?>"));
                if (close < 0)
                {
                    outOfData = true;
                    return;
                }
                p += close + 2;
                continue;
            }

            return;
        }
    }

    juce::juce_wchar readNextChar() noexcept
    {
        const auto c = p.getAndAdvance();
        if (c == 0)
        {
            outOfData = true;
            --p;
        }
        return c;
    }

    static juce::CharPointer_UTF8 endOfName (juce::CharPointer_UTF8 q) noexcept
    {
        // ASCII bytes by table; a longer UTF-8 sequence is decoded and tested whole.
        const auto* b = reinterpret_cast<const uint8_t*> (q.getAddress());
        while (*b < 0x80 && asciiNameCharacters[*b])
            ++b;
        q = juce::CharPointer_UTF8 (reinterpret_cast<const char*> (b));

        while (isXmlNameCharacter (*q))
            ++q;
        return q;
    }

    static constexpr auto asciiNameCharacters = [] {
        std::array<bool, 128> table {};
        for (int c = 0; c < 128; ++c)
            table[static_cast<size_t> (c)] = isXmlNameCharacter (c);
        return table;
    }();

    bool countElement() noexcept { return ++elements <= limits.elements; }

    /** Every distinct tag and attribute name becomes a pooled identifier for good. */
    bool countName (juce::CharPointer_UTF8 start, juce::CharPointer_UTF8 end)
    {
        const auto bytes = static_cast<size_t> (end.getAddress() - start.getAddress());
        if (bytes > static_cast<size_t> (limits.nameBytes))
            return false;
        return names.add ({ start.getAddress(), bytes }) <= static_cast<size_t> (limits.distinctNames);
    }

    struct Limits
    {
        int depth = PatchLimits::maxDocumentDepth;
        int elements = PatchLimits::maxDocumentElements;
        int attributes = PatchLimits::maxDocumentAttributes;
        int attributesPerElement = PatchLimits::maxAttributesPerElement;
        int distinctNames = PatchLimits::maxDistinctNames;
        int nameBytes = 256;
        // The bytes the parser may copy building attribute values (see skipQuoted): a
        // full patch comes to about a megabyte, a value of plain text counts its length
        // once, a long note full of escaped characters a few hundred megabytes; copied
        // within the cache that is a few milliseconds.
        int64_t valueWork = 512 * 1024 * 1024;
    };

    const Limits limits {};
    juce::CharPointer_UTF8 p;
    juce::CharPointer_UTF8 rootStartEnd { nullptr };
    std::string_view rootTag;
    bool outOfData = false;
    int depth = 0;
    int elements = 0;
    int attributes = 0;
    int64_t valueWork = 0;
    NameTable names;
};
} // namespace

//==============================================================================
namespace
{
/** The checks and the parse, for text whose size in UTF-8 bytes the caller knows. */
std::unique_ptr<juce::XmlElement> parseMeasuredText (const juce::String& text, int64_t bytes)
{
    if (bytes == 0 || bytes > PatchLimits::maxDocumentBytes)
        return {};

    // The scan also refuses a DOCTYPE, where the parser would look for one, and with no
    // DTD no entity can be declared, so nothing expands beyond the text itself.
    if (! XmlShapeScan (text.getCharPointer()).acceptable())
        return {};

    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

/** Bytes from a file or a state blob, as text, checked and parsed. */
std::unique_ptr<juce::XmlElement> parseDocumentBytes (const char* start, size_t size)
{
    if (size == 0 || static_cast<int64_t> (size) > PatchLimits::maxDocumentBytes || ! talvor::isUtf8Text (start, size))
        return {};

    return parsePatchDocumentText (juce::String::fromUTF8 (start, static_cast<int> (size)));
}

/** A document file's bytes, with an optional UTF-8 byte-order mark removed. */
std::unique_ptr<juce::XmlElement> parseFileBytes (const char* start, size_t size)
{
    if (size >= 3 && static_cast<unsigned char> (start[0]) == 0xef && static_cast<unsigned char> (start[1]) == 0xbb
        && static_cast<unsigned char> (start[2]) == 0xbf)
    {
        start += 3;
        size -= 3;
    }

    return parseDocumentBytes (start, size);
}
} // namespace

std::unique_ptr<juce::XmlElement> parsePatchDocumentText (const juce::String& text)
{
    // The string holds UTF-8 already: its length in bytes is where its terminator is.
    return parseMeasuredText (text, static_cast<int64_t> (std::strlen (text.toRawUTF8())));
}

std::unique_ptr<juce::XmlElement> readPatchDocument (const juce::File& file, int64_t maxBytes)
{
    const auto cap = juce::jlimit<int64_t> (0, PatchLimits::maxDocumentBytes, maxBytes);
    const auto read = talvor::readBoundedFile (file, static_cast<size_t> (cap));
    if (! read.ok())
        return {};

    return parseFileBytes (static_cast<const char*> (read.bytes.getData()), read.bytes.getSize());
}

std::unique_ptr<juce::XmlElement> readPatchDocumentRoot (const juce::File& file, int64_t maxBytes)
{
    const auto cap = juce::jlimit<int64_t> (0, PatchLimits::maxDocumentBytes, maxBytes);
    const auto read = talvor::readBoundedFile (file, static_cast<size_t> (cap));
    if (! read.ok())
        return {};

    auto* start = static_cast<const char*> (read.bytes.getData());
    auto size = read.bytes.getSize();
    if (size >= 3 && static_cast<unsigned char> (start[0]) == 0xef && static_cast<unsigned char> (start[1]) == 0xbb
        && static_cast<unsigned char> (start[2]) == 0xbf)
    {
        start += 3;
        size -= 3;
    }
    if (size == 0 || ! talvor::isUtf8Text (start, size))
        return {};

    // The whole text is walked by the parser's rules; only the root's start tag is built.
    const auto text = juce::String::fromUTF8 (start, static_cast<int> (size));
    XmlShapeScan scan (text.getCharPointer());
    if (! scan.acceptable())
        return {};

    const auto rootText = scan.rootElementText (text.getCharPointer());
    if (rootText.isEmpty())
        return parseMeasuredText (text, static_cast<int64_t> (size));

    juce::XmlDocument document (rootText);
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int64_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    if (juce::ByteOrder::littleEndianInt (data) != stateBlobMagic)
        return {};

    const auto declared = static_cast<int64_t> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    const int64_t length = std::min (declared, sizeInBytes - 8);
    if (length <= 0 || length > PatchLimits::maxDocumentBytes)
        return {};

    return parseDocumentBytes (static_cast<const char*> (data) + 8, static_cast<size_t> (length));
}
