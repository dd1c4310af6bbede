#include "library/PatchDigest.h"

#include "engine/StateTreeNames.h"
#include "engine/TalvorProcessor.h"

#include <juce_cryptography/juce_cryptography.h>

#if MARROWIND_HAVE_OPENSSL
 #include <openssl/evp.h>
#endif

#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace
{
using stateTree::valueKey;

using stateTree::paramTag;

/** As the framework's tag test, which ignores case. */
bool isParamTag (const juce::ValueTree& tree)
{
    return tree.hasType (paramTag) || tree.getType().toString().equalsIgnoreCase ("PARAM");
}

/** Attributes an element may have before they are read from a drained copy: reading
    attribute i walks the list from its start, so long lists would cost quadratic time,
    but the copy is deep (a patch's root holds the whole patch) and costs more than the
    walks of the hundreds of settings a root carries. */
constexpr int maxAttributesReadInPlace = 1024;

/** The characters the framework writes as they are; every other one is escaped. */
constexpr std::string_view plainPunctuation (" .,;:-()_+=?!$#@[]/|*%~{}'\\");

constexpr std::array<bool, 128> plainAsciiTable()
{
    std::array<bool, 128> table {};
    for (int c = 'a'; c <= 'z'; ++c)
        table[static_cast<size_t> (c)] = true;
    for (int c = 'A'; c <= 'Z'; ++c)
        table[static_cast<size_t> (c)] = true;
    for (int c = '0'; c <= '9'; ++c)
        table[static_cast<size_t> (c)] = true;
    for (const char c : plainPunctuation)
        table[static_cast<size_t> (c)] = true;
    return table;
}

constexpr std::array<bool, 128> plainAscii = plainAsciiTable();

bool isPlainXmlCharacter (uint32_t c) noexcept
{
    return c < 128 && plainAscii[c];
}

/** The document's canonical text, written straight into a string in the same bytes as
    the framework's single-line XML writer gives for a copy with the bookkeeping
    attributes removed and the values rounded; building that copy and writing it through
    the framework's stream takes several times longer.

    Text between elements (never in a patch the program writes) is written as the
    framework writes text, and the line stays single: the framework's own single-line
    writer would dereference a missing line break after such text and crash. */
class CanonicalWriter
{
public:
    static constexpr const char* header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

    CanonicalWriter (bool roundValues, bool omitSettings)
        : rounding (roundValues), omittingSettings (omitSettings)
    {
        text.reserve (256 * 1024);
    }

    void write (const juce::XmlElement& root)
    {
        text = header;
        writeElement (root, true, false);
    }

    /** The text without the settings, and in `withSettings` the text with them: the two
        differ only in the root's opening tag, so the rest is written once. */
    void writeBoth (const juce::XmlElement& root, std::string& withSettings)
    {
        const bool omitting = omittingSettings;
        omittingSettings = false;
        text = header;
        writeStartTag (root, true, false);
        std::string headWithSettings;
        std::swap (headWithSettings, text);

        omittingSettings = true;
        text.reserve (256 * 1024);
        text = header;
        writeStartTag (root, true, false);
        const auto bodyStart = text.size();
        writeContent (root, true);
        omittingSettings = omitting;

        withSettings = std::move (headWithSettings);
        withSettings.append (text, bodyStart, std::string::npos);
    }

    /** As writeBoth, for the document the state writer would make of a state tree, its
        PARAM children's values given by index (void: the child's own); false when the
        tree holds a binary value, whose attribute the framework names differently. */
    bool writeBothOfTree (const juce::ValueTree& root, const std::vector<juce::var>& values, std::string& withSettings)
    {
        const bool omitting = omittingSettings;
        omittingSettings = false;
        text = header;
        if (! writeTreeStartTag (root, nullptr, true, false))
            return false;
        std::string headWithSettings;
        std::swap (headWithSettings, text);

        omittingSettings = true;
        text.reserve (256 * 1024);
        text = header;
        writeTreeStartTag (root, nullptr, true, false);
        const auto bodyStart = text.size();
        const bool written = writeTreeContent (root, &values, true);
        omittingSettings = omitting;

        withSettings = std::move (headWithSettings);
        withSettings.append (text, bodyStart, std::string::npos);
        return written;
    }

    const std::string& getText() const noexcept { return text; }

private:
    /** As the framework escapes: attribute values get their line breaks as character
        references, text keeps them. */
    void escape (const juce::String& value, bool isText = false)
    {
        // Runs of plain characters are copied as they stand in the UTF-8 text.
        const char* run = value.toRawUTF8();
        for (;;)
        {
            const char* end = run;
            while (isPlainXmlCharacter (static_cast<unsigned char> (*end)))
                ++end;
            text.append (run, static_cast<size_t> (end - run));

            juce::CharPointer_UTF8 p (end);
            const auto c = static_cast<uint32_t> (p.getAndAdvance());
            if (c == 0)
                return;
            run = p.getAddress();

            switch (c)
            {
                case '&': text += "&amp;"; break;
                case '"': text += "&quot;"; break;
                case '>': text += "&gt;"; break;
                case '<': text += "&lt;"; break;
                case '\n':
                case '\r':
                    if (isText)
                    {
                        text += static_cast<char> (c);
                        break;
                    }
                    [[fallthrough]];
                default:
                    text += "&#";
                    text += std::to_string (c);
                    text += ';';
                    break;
            }
        }
    }

    void attribute (const juce::String& name, const juce::String& value)
    {
        text += ' ';
        text += name.toRawUTF8();
        text += "=\"";
        escape (value);
        text += '"';
    }

    /** Calls visit (name, value) for each attribute in order, in linear time. */
    template <typename Visit>
    static void forEachAttribute (const juce::XmlElement& element, Visit&& visit)
    {
        const int count = element.getNumAttributes();
        if (count <= maxAttributesReadInPlace)
        {
            for (int i = 0; i < count; ++i)
                visit (element.getAttributeName (i), element.getAttributeValue (i));
            return;
        }

        // Taken from the front of a copy: removing the first attribute of a name removes
        // the list's head when that is the one just read.
        juce::XmlElement drained (element);
        for (int i = 0; i < count; ++i)
        {
            const auto name = drained.getAttributeName (0);
            visit (name, drained.getAttributeValue (0));
            drained.removeAttribute (name);
        }
    }

    /** The opening tag with its attributes ("/>" closing it when it has no child). */
    void writeStartTag (const juce::XmlElement& element, bool isRoot, bool roundHere)
    {
        writeStartTag (
            element.getTagName(), [&element] (auto&& visit) { forEachAttribute (element, visit); },
            element.getFirstChildElement() != nullptr, isRoot, roundHere);
    }

    /** The opening tag of an element of this tag whose attributes `forEach (visit)` calls
        visit (name, value) for, in order; or visit (name, {}, &number) for a value held as
        a number, whose text is made only where it is written as it stands. */
    template <typename ForEach>
    void writeStartTag (const juce::String& tag, ForEach&& forEach, bool hasChildren, bool isRoot, bool roundHere)
    {
        text += '<';
        text += tag.toRawUTF8();

        // The framework removes the first attribute of each bookkeeping name, and the
        // rounded value replaces the first "value" (or follows the others when missing).
        const auto& ignored = digestIgnoredAttributes();
        std::array<bool, 32> removed {};
        bool valueWritten = false;

        forEach ([&] (const juce::String& name, const juce::String& value, const juce::var* number = nullptr) {
            if (isRoot)
            {
                const int index = ignored.indexOf (name);
                if (index >= 0 && ! removed[static_cast<size_t> (index)])
                {
                    removed[static_cast<size_t> (index)] = true;
                    return;
                }
                if (omittingSettings && isDigestSettingAttribute (name))
                    return;
            }

            if (roundHere && ! valueWritten && name == valueKey.toString())
            {
                valueWritten = true;
                if (number != nullptr)
                    roundedNumber (*number);
                else
                    roundedValue (value.getDoubleValue());
                return;
            }
            attribute (name, number != nullptr ? TalvorProcessor::stateValueText (*number) : value);
        });

        if (roundHere && ! valueWritten)
            roundedValue (0.0);

        text += hasChildren ? ">" : "/>";
    }

    /** The children and the closing tag of an element whose opening tag is written. */
    void writeContent (const juce::XmlElement& element, bool isRoot)
    {
        if (element.getFirstChildElement() == nullptr)
            return;

        for (auto* child : element.getChildIterator())
            writeElement (*child, false, isRoot && rounding && child->hasTagName ("PARAM"));

        text += "</";
        text += element.getTagName().toRawUTF8();
        text += '>';
    }

    void writeElement (const juce::XmlElement& element, bool isRoot, bool roundHere)
    {
        if (element.isTextElement())
        {
            escape (element.getText(), true);
            return;
        }

        writeStartTag (element, isRoot, roundHere);
        writeContent (element, isRoot);
    }

    /** The opening tag of a tree's element, its value given or its own; false for a binary value. */
    bool writeTreeStartTag (const juce::ValueTree& tree, const juce::var* ownValue, bool isRoot, bool roundHere)
    {
        bool plain = true;
        writeStartTag (
            tree.getType().toString(),
            [&] (auto&& visit)
            {
                for (int i = 0; i < tree.getNumProperties(); ++i)
                {
                    const auto name = tree.getPropertyName (i);
                    const auto& value = ownValue != nullptr && name == valueKey ? *ownValue : tree.getProperty (name);
                    if (value.isBinaryData())
                        plain = false;
                    else if (roundHere && value.isDouble() && name == valueKey)
                        visit (name.toString(), juce::String(), &value);
                    else
                        visit (name.toString(), TalvorProcessor::stateValueText (value));
                }
            },
            tree.getNumChildren() > 0, isRoot, roundHere);
        return plain;
    }

    bool writeTreeContent (const juce::ValueTree& tree, const std::vector<juce::var>* values, bool isRoot)
    {
        const int count = tree.getNumChildren();
        if (count == 0)
            return true;

        bool plain = true;
        for (int i = 0; i < count && plain; ++i)
        {
            const auto child = tree.getChild (i);
            const juce::var* value = nullptr;
            if (values != nullptr && static_cast<size_t> (i) < values->size() && ! (*values)[static_cast<size_t> (i)].isVoid())
                value = &(*values)[static_cast<size_t> (i)];

            plain = writeTreeStartTag (child, value, false, isRoot && rounding && isParamTag (child))
                 && writeTreeContent (child, nullptr, false);
        }

        text += "</";
        text += tree.getType().toString().toRawUTF8();
        text += '>';
        return plain;
    }

    /** value="..." with the number's five significant digits. */
    void roundedValue (double value)
    {
        char buffer[64];
        text += " value=\"";
        text.append (buffer, fiveDigits (value, buffer, sizeof (buffer)));
        text += '"';
    }

    /** As roundedValue of the number read back from the text the state writer gives it.
        The digits are kept per thread by the number's bits: most of a patch's values are
        the same from one digest to the next, and making the text, reading it back and
        rounding it costs more than the rest of a PARAM's writing. */
    void roundedNumber (const juce::var& number)
    {
        struct Slot
        {
            uint64_t bits = 0;
            uint8_t length = 0; // 0: not made yet
            char digits[31] {};
        };
        static_assert (sizeof (Slot::digits) >= 24, "five significant digits and an exponent fit");
        constexpr size_t slotCount = 4096;

        // Made by a thread's first call, as the state writer's texts are (not zeroed for
        // every thread the program starts).
        thread_local std::unique_ptr<std::array<Slot, slotCount>> slots;
        if (slots == nullptr)
            slots.reset (new (std::nothrow) std::array<Slot, slotCount>());

        const double value = number;
        uint64_t bits = 0;
        std::memcpy (&bits, &value, sizeof (bits));

        Slot unkept;
        auto& slot = slots != nullptr ? (*slots)[(size_t) ((bits * 0x9e3779b97f4a7c15ull) >> 52) & (slotCount - 1)] : unkept;
        if (slot.bits != bits || slot.length == 0)
        {
            char buffer[64];
            const auto length = fiveDigits (TalvorProcessor::stateValueText (number).getDoubleValue(), buffer, sizeof (buffer));
            if (length > sizeof (slot.digits))
            {
                text += " value=\"";
                text.append (buffer, length);
                text += '"';
                return;
            }
            slot.bits = bits;
            slot.length = static_cast<uint8_t> (length);
            std::memcpy (slot.digits, buffer, length);
        }

        text += " value=\"";
        text.append (slot.digits, slot.length);
        text += '"';
    }

    /** The number with five significant digits as "%.5g" writes it in the C locale
        ("0" should it not fit); returns the length written into the buffer. */
    static size_t fiveDigits (double value, char* buffer, size_t size)
    {
        const auto result = std::to_chars (buffer, buffer + size, value, std::chars_format::general, 5);
        if (result.ec != std::errc())
        {
            buffer[0] = '0';
            return 1;
        }
        return static_cast<size_t> (result.ptr - buffer);
    }

    bool rounding;
    bool omittingSettings;
    std::string text;
};

} // namespace

const juce::StringArray& digestIgnoredAttributes()
{
    static const juce::StringArray names { "patchName",      "patchIdea",         "smartIdea",        "preset",
                                           "libraryFile",    "libraryCollection", "zoom",             "opened",
                                           "shelfOpen",      "sysOpen",           "winW",             "winH",
                                           "favoriteSource", "favoriteDigest",    "favoriteNote",     "favoriteActive",
                                           "factoryCandidate", "aiRevision" };
    return names;
}

juce::String fiveSignificantDigits (double value)
{
    // to_chars writes what printf's %.5g writes in the C locale; printf itself would put
    // the locale's decimal separator in, and the digest must not depend on the locale.
    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::general, 5);
    if (result.ec != std::errc())
        return "0";
    return juce::String (buffer, static_cast<size_t> (result.ptr - buffer));
}

bool isDigestSettingAttribute (const juce::String& name)
{
    // The option groups by their prefixes: the generator's ("rand", "random", "sound"),
    // Repatch's ("rp"), Reknob's ("rk") and the connections' ("io"), each followed by a
    // capital ("randTheme", "rpDensity", "ioCC"), so "rpm" or "iota" are no settings.
    static const char* const prefixes[] = { "random", "rand", "sound", "rp", "rk", "io" };
    for (const char* prefix : prefixes)
    {
        const auto length = static_cast<int> (std::strlen (prefix));
        if (name.startsWith (prefix) && name.length() > length && juce::CharacterFunctions::isUpperCase (name[length]))
            return true;
    }
    return name == "lastSoundDirection" || name == "knobHeld";
}

juce::String canonicalPatchText (const juce::XmlElement& document, bool roundValues)
{
    CanonicalWriter writer (roundValues, true);
    writer.write (document);
    return juce::String::fromUTF8 (writer.getText().data(), static_cast<int> (writer.getText().size()));
}

namespace
{
/** SHA-256 of the text in lower-case hexadecimal. The star hashes the whole patch after
    every edit: OpenSSL's hash, where the build has it, is several times faster. */
juce::String hashOf (const std::string& text)
{
#if MARROWIND_HAVE_OPENSSL
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest (text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) == 1 && length == 32)
        return juce::String::toHexString (digest, 32, 0);
#endif
    return juce::SHA256 (text.data(), text.size()).toHexString();
}

juce::String digestOf (const juce::XmlElement& document, bool roundValues, bool omitSettings)
{
    CanonicalWriter writer (roundValues, omitSettings);
    writer.write (document);
    return hashOf (writer.getText());
}
} // namespace

PatchDigests patchDigests (const juce::XmlElement& document, bool roundValues)
{
    CanonicalWriter writer (roundValues, true);
    std::string withSettings;
    writer.writeBoth (document, withSettings);

    PatchDigests digests;
    digests.digest = hashOf (writer.getText());
    // Without a setting in the document the two texts are one.
    digests.withSettings = withSettings == writer.getText() ? digests.digest : hashOf (withSettings);
    return digests;
}

std::optional<PatchDigests> patchDigestsOfState (const juce::ValueTree& state, const std::vector<juce::var>& values,
                                                 bool roundValues)
{
    CanonicalWriter writer (roundValues, true);
    std::string withSettings;
    if (! writer.writeBothOfTree (state, values, withSettings))
        return std::nullopt;

    PatchDigests digests;
    digests.digest = hashOf (writer.getText());
    digests.withSettings = withSettings == writer.getText() ? digests.digest : hashOf (withSettings);
    return digests;
}

std::optional<PatchDigests> currentPatchDigests (TalvorProcessor& processor, bool roundValues)
{
    std::optional<PatchDigests> digests;
    const bool visited = processor.visitPatchState ([&] (const juce::ValueTree& state, const std::vector<juce::var>& values)
                                                    { digests = patchDigestsOfState (state, values, roundValues); });
    if (visited && digests.has_value())
        return digests;

    if (const auto document = processor.createPatchState())
        return patchDigests (*document, roundValues);
    return std::nullopt;
}

juce::String patchDigest (const juce::XmlElement& document, bool roundValues)
{
    return digestOf (document, roundValues, true);
}

juce::String patchDigestWithSettings (const juce::XmlElement& document, bool roundValues)
{
    return digestOf (document, roundValues, false);
}
