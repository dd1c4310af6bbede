// Documents from outside that try to crash, stall or swell the program: each is built in
// memory and offered as text, as a saved state and as a patch file.

#include "engine/PatchState.h"
#include "PatchTestHelpers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace marrowind::test;

namespace
{
struct TempFolder
{
    juce::TemporaryFile holder;
    juce::File folder = holder.getFile();

    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
};

std::string repeated (const std::string& piece, int times)
{
    std::string s;
    s.reserve (piece.size() * static_cast<size_t> (times));
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

juce::String asText (const std::string& s) { return juce::String::fromUTF8 (s.data(), static_cast<int> (s.size())); }

juce::MemoryBlock blobOf (const std::string& text)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (text.size()));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return blob;
}

/** Runs body in a child process with 10 seconds and 1 GB of address space; true when the
    child ran to its end and body returned true. A hang or a runaway allocation in the
    code under test then fails this test instead of taking the machine with it. */
bool inBoundedChild (const std::function<bool()>& body)
{
    const pid_t child = ::fork();
    if (child == 0)
    {
        const rlimit memory { 1024ul << 20, 1024ul << 20 };
        ::setrlimit (RLIMIT_AS, &memory);
        ::alarm (10);
        ::_exit (body() ? 0 : 1);
    }

    int status = 0;
    ::waitpid (child, &status, 0);
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

/** Hostile documents the parser must never see, with what each one tries. */
struct Hostile
{
    const char* what;
    std::string text;
};

std::vector<Hostile> hostileDocuments()
{
    constexpr int million = 1000 * 1000;
    const auto nest = repeated ("<a>", million);
    const auto unnest = repeated ("</a>", million);

    return {
        // A processing instruction runs to "?>", quotes and '>' inside it included, so a
        // quote in it must not make the rest of the text look like one long attribute.
        { "a million levels behind a quote in a processing instruction",
          "<?xml version=\"1.0\"?><PARAMS><?pi ' ?>" + nest + "<?pi ' ?>" + unnest + "</PARAMS>" },
        // Closing tags inside an instruction close nothing.
        { "a million levels behind closing tags in a processing instruction",
          "<PARAMS><?pi " + repeated ("</x>", 2000) + " ?>" + nest + unnest + "</PARAMS>" },
        // A comment runs to "-->" however many '>' it holds.
        { "a million levels behind a comment", "<PARAMS><!-- > ' \" -->" + nest + unnest + "</PARAMS>" },
        // Nesting that opens inside the children of a CDATA-holding element.
        { "a million levels after CDATA with angle brackets", "<PARAMS><![CDATA[ </a></a> ]]>" + nest + unnest + "</PARAMS>" },
        { "plain nesting deeper than a patch ever goes", "<PARAMS>" + repeated ("<a>", 40) + repeated ("</a>", 40) + "</PARAMS>" },
        { "a hundred thousand elements", "<PARAMS>" + repeated ("<P/>", 100000) + "</PARAMS>" },
        { "an element with five thousand attributes", [] {
              std::string s = "<PARAMS";
              for (int i = 0; i < 5000; ++i)
                  s += " a" + std::to_string (i) + "=\"1\"";
              return s + "/>";
          }() },
        { "ten thousand distinct attribute names", [] {
              std::string s = "<PARAMS>";
              for (int i = 0; i < 10000; ++i)
                  s += "<P n" + std::to_string (i) + "=\"1\"/>";
              return s + "</PARAMS>";
          }() },
        // The parser grows a value by each entity it reads, copying what it has so far.
        { "a value of a million escaped quotes", "<PARAMS a=\"" + repeated ("&quot;", million) + "\"/>" },
        { "values whose entities add up", "<PARAMS>" + repeated ("<P a=\"" + repeated ("x&amp;", 2000) + "\"/>", 500) + "</PARAMS>" },
        // An unknown entity's name is taken as text, and text starting with '<' as elements.
        { "elements hidden in an unknown entity", "<PARAMS>&<a><a><a>;</PARAMS>" },
        { "an attribute with an unknown entity", "<PARAMS a=\"&x;\"/>" },
        // The parser would search the rest of the text once per open element.
        { "a closing tag without its end", "<PARAMS>" + repeated ("<a>", 30) + "</a" + std::string (1000, ' ') },
    };
}
} // namespace

//==============================================================================
TEST (HostileDocuments, AreRefusedAsTextAsSavedStateAndAsPatchFile)
{
    TalvorProcessor p;
    setParameterValue (p, "osc1.timbre", 4.0f);
    const auto before = stateBlob (p);

    TempFolder temp;
    const auto file = temp.folder.getChildFile ("hostile.k310k");

    for (const auto& hostile : hostileDocuments())
    {
        SCOPED_TRACE (hostile.what);
        EXPECT_EQ (parsePatchDocumentText (asText (hostile.text)), nullptr);

        const auto blob = blobOf (hostile.text);
        p.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        EXPECT_TRUE (stateBlob (p) == before);

        ASSERT_TRUE (file.replaceWithData (hostile.text.data(), hostile.text.size()));
        EXPECT_EQ (readPatchDocument (file), nullptr);
        EXPECT_EQ (readPatchDocumentRoot (file), nullptr) << "the root alone is no way round the checks";
    }
}

TEST (HostileDocuments, OrdinaryDocumentsWithCommentsInstructionsAndEntitiesStillRead)
{
    const char* const fine[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- saved -->\n<PARAMS patchName=\"A &amp; B &lt;1&gt; &#233;&#xE9; &quot;q&quot; &apos;\"><?pi x ?><PARAM id=\"x\" value=\">\"/></PARAMS>",
        "<PARAMS><A><B><![CDATA[ <c> ]]></B></A><!-- <d><d> --></PARAMS>",
        "  <PARAMS a='single &amp; quoted'/>  ",
        "<PARAMS>text &amp; more<Q/></PARAMS>",
    };
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("fine.k310k");
    for (const auto* text : fine)
    {
        EXPECT_NE (parsePatchDocumentText (juce::String::fromUTF8 (text)), nullptr) << text;

        // The root alone, as listings read it: the same tag and attributes, no children.
        ASSERT_TRUE (file.replaceWithText (juce::String::fromUTF8 (text)));
        const auto whole = readPatchDocument (file);
        const auto root = readPatchDocumentRoot (file);
        ASSERT_NE (whole, nullptr) << text;
        ASSERT_NE (root, nullptr) << text;
        EXPECT_EQ (root->getTagName(), whole->getTagName());
        EXPECT_EQ (root->getNumChildElements(), 0);
        ASSERT_EQ (root->getNumAttributes(), whole->getNumAttributes()) << text;
        for (int i = 0; i < whole->getNumAttributes(); ++i)
            EXPECT_EQ (root->getAttributeValue (i), whole->getAttributeValue (i)) << text;
    }

    // Nesting up to the limit is fine.
    const auto limit = PatchLimits::maxDocumentDepth;
    EXPECT_NE (parsePatchDocumentText (asText ("<PARAMS>" + repeated ("<a>", limit - 1) + repeated ("</a>", limit - 1) + "</PARAMS>")),
               nullptr);
    EXPECT_EQ (parsePatchDocumentText (asText ("<PARAMS>" + repeated ("<a>", limit) + repeated ("</a>", limit) + "</PARAMS>")),
               nullptr);

    const auto parsed = parsePatchDocumentText (juce::String::fromUTF8 (fine[0]));
    EXPECT_EQ (parsed->getStringAttribute ("patchName"), juce::String::fromUTF8 ("A & B <1> \xc3\xa9\xc3\xa9 \"q\" '"));
}

TEST (HostileDocuments, AFullPatchIsWellInsideTheLimits)
{
    // Every parameter, many cables and full loopers: what a real patch at its largest holds.
    TalvorProcessor p;
    std::vector<talvor::LoopEvent> events (talvor::MemoryCore::maxEvents, { 123456, -1.2345f, true });
    for (auto* looper : p.loop.modules)
        looper->replaceEvents (events);

    const auto blob = stateBlob (p);
    TalvorProcessor copy;
    copy.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_TRUE (stateBlob (copy) == blob);
}

//==============================================================================
TEST (HostileFiles, PipesDevicesAndLinksToThemAreRefusedWithoutBlocking)
{
    TempFolder temp;
    const auto fifo = temp.folder.getChildFile ("pipe.k310k");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const auto linkToZero = temp.folder.getChildFile ("zero.k310k");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (linkToZero, true));
    const auto linkToFifo = temp.folder.getChildFile ("linked pipe.k310k");
    ASSERT_TRUE (fifo.createSymbolicLink (linkToFifo, true));

    for (const auto& file : { fifo, linkToZero, linkToFifo, juce::File ("/dev/zero"), temp.folder })
    {
        SCOPED_TRACE (file.getFullPathName());
        EXPECT_TRUE (inBoundedChild ([&] { return readPatchDocument (file) == nullptr; }));
    }

    // A link to an ordinary patch file is an ordinary patch file.
    const auto real = temp.folder.getChildFile ("real.k310k");
    ASSERT_TRUE (real.replaceWithText ("<PARAMS patchName=\"linked\"/>"));
    const auto linkToReal = temp.folder.getChildFile ("link.k310k");
    ASSERT_TRUE (real.createSymbolicLink (linkToReal, true));
    const auto read = readPatchDocument (linkToReal);
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (read->getStringAttribute ("patchName"), "linked");
}

TEST (HostileFiles, AFileOverTheCapIsRefused)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("big.k310k");
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        out << "<PARAMS a=\"";
        const std::string chunk (1 << 20, 'x');
        for (int64_t written = 0; written <= PatchLimits::maxDocumentBytes; written += static_cast<int64_t> (chunk.size()))
            out.write (chunk.data(), chunk.size());
        out << "\"/>";
    }
    EXPECT_GT (file.getSize(), PatchLimits::maxDocumentBytes);
    EXPECT_EQ (readPatchDocument (file), nullptr);
}
