/*
 * Checks readXmlRootElement, which reads only the root element of a file, against readXmlFile,
 * which reads the whole document. On a full patch written by writeXmlFile, both readers must give
 * the same root tag and the same attribute names and values in the same order, and the root-only
 * reader gives no children. A table of hand-made byte strings then covers what the root reader
 * accepts and the cases where it must return null. The last test checks that a named pipe, a
 * folder and a missing path are all refused.
 */
#include "engine/TalvorProcessor.h"
#include "library/LibraryFiles.h"
#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace marrowind::test;

// Listing favourites reads only the root element of each snapshot: its tag and its
// attributes, as the whole-document reader would give them, without the children.

TEST (RootElementReader, GivesTheRootsAttributesOfAWholePatchDocument)
{
    ScratchFolder scratch;
    TalvorProcessor processor;
    auto document = processor.createPatchState();
    // Quotes, angle brackets, an ampersand and a two-byte UTF-8 letter must all be escaped on
    // writing and decoded on reading, exactly as the whole-document reader decodes them.
    document->setAttribute ("patchName", "Quote \" and <angle> & 'apostrophe' \xc3\xa9");
    // Three thousand repeats of twelve characters give a 36000-character value, and each repeat
    // holds a '>' that must stay part of the value rather than end the tag.
    document->setAttribute ("favoriteNote", juce::String::repeatedString ("note > text ", 3000)); // past one chunk
    document->setAttribute ("favoriteActive", 1);
    const auto file = scratch.folder.getChildFile ("Whole.k310k");
    ASSERT_TRUE (writeXmlFile (file, *document));

    const auto whole = readXmlFile (file);
    const auto root = readXmlRootElement (file);
    ASSERT_NE (whole, nullptr);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "PARAMS");
    EXPECT_EQ (root->getNumChildElements(), 0);
    // This is an ASSERT, so unequal counts stop the test before the index loop below can read past
    // either attribute list.
    ASSERT_EQ (root->getNumAttributes(), whole->getNumAttributes());
    // The attributes are compared by index, so their order must match as well as their names and
    // values.
    for (int i = 0; i < whole->getNumAttributes(); ++i)
    {
        EXPECT_EQ (root->getAttributeName (i), whole->getAttributeName (i));
        EXPECT_EQ (root->getAttributeValue (i), whole->getAttributeValue (i));
    }
}

TEST (RootElementReader, ReadsWhatTheWholeReaderReadsAndRefusesTheRest)
{
    ScratchFolder scratch;
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* patchName; // null: refused
    };
    const Case cases[] = {
        { "self-closing root", "<PARAMS patchName=\"A\"/>", "A" },
        { "header, comment and blank lines", "<?xml version=\"1.0\"?>\n<!-- made by hand -->\n\n<PARAMS patchName=\"B\">"
                                             "<PARAM id=\"x\" value=\"1\"/></PARAMS>", "B" },
        { "byte-order mark", "\xef\xbb\xbf<PARAMS patchName='C'><PARAM/></PARAMS>", "C" },
        { "a closing angle inside a value", "<PARAMS patchName=\"D > E\" x='/'><PARAM/></PARAMS>", "D > E" },
        { "attributes over several lines", "<PARAMS\n  patchName=\"F\"\n  theme=\"3\"\n>", "F" },
        { "cut inside the root's tag", "<PARAMS patchName=\"G", nullptr },
        { "cut inside the header", "<?xml version=", nullptr },
        { "no XML", "just some text", nullptr },
        { "empty file", "", nullptr },
        { "a DOCTYPE first", "<!DOCTYPE x [<!ENTITY e \"boom\">]><PARAMS patchName=\"&e;\"/>", nullptr },
        { "an angle bracket outside quotes", "<PARAMS patchName=\"H\" <PARAM/>", nullptr },
        { "invalid UTF-8 in the tag", "<PARAMS patchName=\"\xff\xfe\"/>", nullptr },
    };

    for (const auto& c : cases)
    {
        // Every case writes to the same file name, and replaceWithData replaces the previous
        // case's bytes.
        const auto file = scratch.folder.getChildFile ("case.k310k");
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        const auto root = readXmlRootElement (file);
        if (c.patchName == nullptr)
        {
            EXPECT_EQ (root, nullptr) << c.what;
            continue;
        }
        ASSERT_NE (root, nullptr) << c.what;
        EXPECT_EQ (root->getTagName(), "PARAMS") << c.what;
        EXPECT_EQ (root->getStringAttribute ("patchName"), juce::String::fromUTF8 (c.patchName)) << c.what;
    }
}

TEST (RootElementReader, OpensOnlyPlainFiles)
{
    ScratchFolder scratch;
    const auto fifo = scratch.folder.getChildFile ("pipe.k310k");
    // Mode 0600 gives the owner read and write. The pipe has the patch extension and exists on
    // disk, so only its file type can make the reader refuse it.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (readXmlRootElement (fifo), nullptr); // would block forever if opened
    // A folder and a path that does not exist must each give null in the same way as the pipe.
    EXPECT_EQ (readXmlRootElement (scratch.folder), nullptr);
    EXPECT_EQ (readXmlRootElement (scratch.folder.getChildFile ("missing.k310k")), nullptr);
}
