#include "library/PatchDigest.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

namespace
{
std::unique_ptr<juce::XmlElement> parse (const char* text)
{
    auto document = juce::parseXML (juce::String (text));
    EXPECT_NE (document, nullptr);
    return document;
}

const char* const basePatch = "<PARAMS patchName=\"Bass\" theme=\"4\" zoom=\"1.25\"><PARAM id=\"osc1.coarse\" value=\"0.333331\"/>"
                              "<CABINET size=\"12\" modules=\"midi@0,out@1\"/></PARAMS>";
const char* const renamedPatch = "<PARAMS libraryFile=\"/x/y.k310k\" theme=\"4\"><PARAM id=\"osc1.coarse\" value=\"0.333334\"/>"
                                 "<CABINET size=\"12\" modules=\"midi@0,out@1\"/></PARAMS>";

/** The digest's text as the framework makes it: a copy without the bookkeeping
    attributes, rounded values, written on one line by the framework's writer. */
juce::String textByCopy (const juce::XmlElement& document, bool rounded)
{
    juce::XmlElement copy (document);
    for (const auto& name : digestIgnoredAttributes())
        copy.removeAttribute (name);
    if (rounded)
        for (auto* child : copy.getChildIterator())
            if (child->hasTagName ("PARAM"))
                child->setAttribute ("value", fiveSignificantDigits (child->getDoubleAttribute ("value", 0.0)));
    return copy.toString (juce::XmlElement::TextFormat().singleLine());
}

/** Switches LC_ALL to the first installed locale that writes a decimal comma. */
struct CommaLocale
{
    std::string previous = std::setlocale (LC_ALL, nullptr);
    bool active = false;

    CommaLocale()
    {
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8", "de_DE", "fr_FR" })
            if (std::setlocale (LC_ALL, name) != nullptr)
            {
                char text[16];
                std::snprintf (text, sizeof (text), "%.1f", 0.5);
                if (juce::String (text) == "0,5")
                {
                    active = true;
                    return;
                }
            }
        std::setlocale (LC_ALL, previous.c_str());
    }

    ~CommaLocale() { std::setlocale (LC_ALL, previous.c_str()); }
};
} // namespace

TEST (PatchDigest, KnownDocumentsGiveTheirHashes)
{
    const auto base = parse (basePatch);
    const auto renamed = parse (renamedPatch);

    EXPECT_EQ (patchDigest (*base, true), "deda49bc25b9eaa6168def30674b9c810e82756c8b8d9c0a1b30c0883beea3f6");
    EXPECT_EQ (patchDigest (*base, false), "b05008cd92686669e79a0d71c6bb504e71c0b5c0d6e36a50b0fc5c2183d44f7f");
    EXPECT_EQ (patchDigest (*renamed, true), "deda49bc25b9eaa6168def30674b9c810e82756c8b8d9c0a1b30c0883beea3f6");
    EXPECT_EQ (patchDigest (*renamed, false), "021955961768f05df4bedabdcb4aceb5f7a914141431301a6fb3386f13e2c27c");
}

TEST (PatchDigest, LeavesTheDocumentUnchanged)
{
    const auto document = parse (basePatch);
    const auto before = document->toString();
    patchDigest (*document, true);
    patchDigest (*document, false);
    EXPECT_EQ (document->toString(), before);
}

TEST (PatchDigest, EveryBookkeepingAttributeIsIgnoredAndTheLookIsNot)
{
    const auto base = parse (basePatch);
    const auto plain = patchDigest (*base, false);
    ASSERT_EQ (digestIgnoredAttributes().size(), 18);

    for (const auto& name : digestIgnoredAttributes())
    {
        juce::XmlElement marked (*base);
        marked.setAttribute (name, "something else");
        EXPECT_EQ (patchDigest (marked, false), plain) << name;
    }

    // Bookkeeping names on children are content, and so are the look and anything else.
    for (const char* name : { "theme", "cableway", "animOn", "PatchName" })
    {
        juce::XmlElement marked (*base);
        marked.setAttribute (name, "7");
        EXPECT_NE (patchDigest (marked, false), plain) << name;
    }
    juce::XmlElement childMarked (*base);
    childMarked.getChildByName ("CABINET")->setAttribute ("patchName", "x");
    EXPECT_NE (patchDigest (childMarked, false), plain);
}

TEST (PatchDigest, OptionSettingsAreNotTheSound)
{
    const auto base = parse (basePatch);
    const auto plain = patchDigest (*base, true);

    // What the editor writes on its own, what the option panels store, held knobs.
    for (const char* name : { "soundDirection", "randTheme", "randCableWay", "randomDefaultsVersion", "randomMidi",
                              "soundTempoMin", "lastSoundDirection", "rpDensity", "rkAmount", "ioCC", "ioInputDevice",
                              "knobHeld" })
    {
        EXPECT_TRUE (isDigestSettingAttribute (name)) << name;
        juce::XmlElement marked (*base);
        marked.setAttribute (name, "5");
        EXPECT_EQ (patchDigest (marked, true), plain) << name;
        EXPECT_NE (patchDigestWithSettings (marked, true), plain) << name << ": the earlier digest keeps them";
    }

    // A prefix alone is no setting, and the Animator's settings move knobs.
    for (const char* name : { "rpm", "iota", "random", "soundness", "rank", "animOn", "animSpeed", "generationTempo" })
    {
        EXPECT_FALSE (isDigestSettingAttribute (name)) << name;
        juce::XmlElement marked (*base);
        marked.setAttribute (name, "5");
        EXPECT_NE (patchDigest (marked, true), plain) << name;
    }

    // Settings on children are content.
    juce::XmlElement childMarked (*base);
    childMarked.getChildByName ("CABINET")->setAttribute ("randTheme", "1");
    EXPECT_NE (patchDigest (childMarked, true), plain);
}

TEST (PatchDigest, RoundingTouchesOnlyDirectParamValues)
{
    const auto base = parse (basePatch);
    const auto rounded = patchDigest (*base, true);

    // The tag is matched ignoring case; the rounded text is what a hand-rounded file says.
    juce::XmlElement lowerTag (*base);
    lowerTag.getChildByName ("PARAM")->setTagName ("param");
    juce::XmlElement handRounded (lowerTag);
    handRounded.getChildByName ("param")->setAttribute ("value", "0.33333");
    EXPECT_EQ (patchDigest (lowerTag, true), patchDigest (handRounded, false));
    EXPECT_NE (patchDigest (lowerTag, true), rounded) << "the tag's case is content";

    // A value elsewhere is not a knob value.
    juce::XmlElement cabinetValue (*base);
    cabinetValue.getChildByName ("CABINET")->setAttribute ("value", "0.333331");
    juce::XmlElement cabinetRounded (*base);
    cabinetRounded.getChildByName ("CABINET")->setAttribute ("value", "0.33333");
    EXPECT_NE (patchDigest (cabinetValue, true), patchDigest (cabinetRounded, true));

    // A PARAM without a value counts as 0.
    juce::XmlElement missing (*base);
    missing.getChildByName ("PARAM")->removeAttribute ("value");
    juce::XmlElement zero (*base);
    zero.getChildByName ("PARAM")->setAttribute ("value", "0");
    EXPECT_EQ (patchDigest (missing, true), patchDigest (zero, true));
}

TEST (PatchDigest, FiveSignificantDigitsAsTheCLocaleWritesThem)
{
    struct Case
    {
        double value;
        const char* text;
    };
    const Case cases[] = { { 0.333331, "0.33333" }, { 0.333334, "0.33333" }, { 2800.0, "2800" }, { 0.00001, "1e-05" },
                           { 123456.0, "1.2346e+05" }, { -0.5, "-0.5" }, { 0.0, "0" }, { 1.0, "1" }, { 0.0001, "0.0001" },
                           { 99999.5, "1e+05" }, { 440.0, "440" } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (fiveSignificantDigits (c.value), c.text) << c.value;

        char reference[64];
        std::snprintf (reference, sizeof (reference), "%.5g", c.value);
        EXPECT_EQ (fiveSignificantDigits (c.value), juce::String (reference)) << c.value;
    }
}

TEST (PatchDigest, TheLocaleDoesNotChangeTheDigest)
{
    const auto base = parse (basePatch);
    CommaLocale comma;
    if (! comma.active)
        GTEST_SKIP() << "no locale with a decimal comma is installed";

    EXPECT_EQ (fiveSignificantDigits (0.333331), "0.33333");
    EXPECT_EQ (fiveSignificantDigits (0.00001), "1e-05");
    EXPECT_EQ (patchDigest (*base, true), "deda49bc25b9eaa6168def30674b9c810e82756c8b8d9c0a1b30c0883beea3f6");
}

TEST (PatchDigest, TheDirectWriterGivesTheFrameworkWritersBytes)
{
    const char* const documents[] = {
        basePatch,
        renamedPatch,
        // Duplicate names: the framework drops the first bookkeeping one and rounds the first value.
        "<PARAMS zoom=\"1\" zoom=\"2\" a=\"x\"><PARAM value=\"0.1234567\" value=\"0.7654321\" id=\"x\"/></PARAMS>",
        // Missing values, lower-case tags, values that are no numbers, nested PARAMs.
        "<params><PARAM id=\"a\"/><param id=\"b\" value=\"abc\"/><Param value=\"1e300\"/><CABINET><PARAM value=\"0.123456\"/></CABINET></params>",
        // Characters the writer escapes: markup, line breaks, tabs and non-ASCII letters.
        "<PARAMS patchIdea=\"x\" note=\"a &amp; b &lt;c&gt; &quot;d&quot; 'e'&#10;f&#13;&#9;g \xc3\xa9\xe2\x98\x85\"><PARAM id=\"\xc3\xa9\" value=\"-0\"/></PARAMS>",
        "<PARAMS/>",
    };

    for (const char* text : documents)
    {
        const auto document = parse (text);
        ASSERT_NE (document, nullptr) << text;
        for (const bool rounded : { true, false })
            EXPECT_EQ (canonicalPatchText (*document, rounded), textByCopy (*document, rounded)) << text;
    }

    // Long attribute lists (past what is read in place, and within it), bookkeeping names
    // among them, twice over.
    juce::XmlElement wide ("PARAMS");
    for (int i = 0; i < 1100; ++i)
        wide.setAttribute ("a" + juce::String (i), i);
    for (const auto& name : digestIgnoredAttributes())
        wide.setAttribute (name, "x");
    auto* param = wide.createNewChildElement ("PARAM");
    for (int i = 0; i < 100; ++i)
        param->setAttribute ("p" + juce::String (i), i);
    param->setAttribute ("value", 0.123456789);
    wide.createNewChildElement ("CABINET")->addChildElement (new juce::XmlElement (wide));
    for (const bool rounded : { true, false })
        EXPECT_EQ (canonicalPatchText (wide, rounded), textByCopy (wide, rounded));
}

TEST (PatchDigest, BothDigestsAtOnceAreTheTwoDigests)
{
    const char* const documents[] = {
        basePatch,
        renamedPatch,
        // Settings of every group, a bookkeeping name among them, children after them.
        "<PARAMS randSizeMin=\"24\" rpDensity=\"0.5\" zoom=\"1\" soundRoot=\"3\" theme=\"2\" knobHeld=\"a\">"
        "<PARAM id=\"osc1.coarse\" value=\"0.123456\"/><CABINET size=\"12\"/></PARAMS>",
        // Only settings, no children; a lower-case look-alike that is no setting.
        "<PARAMS ioCC=\"1\" rkAmount=\"0.4\"/>",
        "<PARAMS rpm=\"1\" randomSeed=\"7\" note=\"\xc3\xa9 &amp;\"><PARAM value=\"0.5\"/></PARAMS>",
        "<PARAMS/>",
    };

    for (const char* text : documents)
    {
        const auto document = parse (text);
        ASSERT_NE (document, nullptr) << text;
        for (const bool rounded : { true, false })
        {
            const auto both = patchDigests (*document, rounded);
            EXPECT_EQ (both.digest, patchDigest (*document, rounded)) << text;
            EXPECT_EQ (both.withSettings, patchDigestWithSettings (*document, rounded)) << text;
        }
    }
}

TEST (PatchDigest, TextBetweenElementsStaysOnOneLineWithoutCrashing)
{
    // The framework's single-line writer fails on this document (it writes a missing line
    // break after the text); the digest writes it itself.
    const auto document = parse ("<PARAMS zoom=\"2\"><PARAM value=\"0.123456\"/>one &amp; two<CABLES a=\"1\"><CABLE/></CABLES>three\nfour</PARAMS>");
    EXPECT_EQ (canonicalPatchText (*document, true),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS><PARAM value=\"0.12346\"/>one &amp; two<CABLES a=\"1\"><CABLE/></CABLES>three\nfour</PARAMS>");
    EXPECT_EQ (patchDigest (*document, true).length(), 64);
}
