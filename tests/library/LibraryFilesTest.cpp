/*
 * Tests the library folder helpers: default root and archive paths under the home's Documents
 * folder, listing collection folders and the patch files directly inside one, folder-name checks,
 * and writeXmlFile's replace-by-temporary write. ScopedHome supplies a home folder for the
 * defaults to resolve against, and ScratchFolder gives the other tests a private tree.
 */
#include "library/LibraryFiles.h"
#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace marrowind::test;

namespace
{
// Keeps the listed order, so comparing the names also checks the sort.
juce::StringArray fileNames (const juce::Array<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileName());
    return names;
}

juce::XmlElement sampleDocument()
{
    juce::XmlElement document ("PARAMS");
    document.setAttribute ("patchName", "Bass");
    document.createNewChildElement ("PARAM")->setAttribute ("id", "osc1.coarse");
    return document;
}
} // namespace

// The defaults only compute paths. Listing creates the root with its My Patches folder but never
// touches the archive.
TEST (LibraryFolders, FreshHomeListsJustMyPatchesUnderTheDocumentsFolder)
{
    ScopedHome home;
    const auto root = defaultPatchLibraryRoot();
    EXPECT_EQ (root, home.home.folder.getChildFile ("Documents/QOVA 310-K/Patches"));
    EXPECT_EQ (patchArchiveFolder(), home.home.folder.getChildFile ("Documents/QOVA 310-K/Patch Archive"));
    // Nothing exists until something lists or writes.
    EXPECT_FALSE (root.exists());

    EXPECT_EQ (listLibraryFolders(), juce::StringArray ("My Patches"));
    EXPECT_TRUE (root.getChildFile ("My Patches").isDirectory());
    EXPECT_FALSE (patchArchiveFolder().exists()) << "listing never creates the archive";
}

// My Patches is added even when absent and sorted in with the rest, ignoring case. The order is
// plain text order, not by number, so "Pads 10" comes before "Pads 9".
TEST (LibraryFolders, FoldersAreSortedIgnoringCaseInPlainOrderWithoutHiddenOnes)
{
    ScratchFolder scratch;
    const auto root = scratch.folder.getChildFile ("Patches");
    for (const char* name : { "bass", "Pads 10", "Pads 9", "Arps", ".cache" })
        root.getChildFile (name).createDirectory();
    // A loose patch file at the root is not a folder and is not listed; .cache is hidden and is
    // skipped.
    writeText (root.getChildFile ("Loose.k310k"), "<PARAMS/>");

    const juce::StringArray expected { "Arps", "bass", "My Patches", "Pads 10", "Pads 9" };
    EXPECT_EQ (listLibraryFolders (root), expected);
}

// Only visible regular files with the patch extension lying directly in the folder count. They
// sort ignoring case in plain text order, so "c 10" precedes "c 9".
TEST (LibraryFolders, PatchFilesLieDirectlyInTheFolderSortedByNameIgnoringCase)
{
    ScratchFolder scratch;
    const auto root = scratch.folder;
    const auto folder = root.getChildFile ("Bass");
    for (const char* name : { "b.k310k", "A.k310k", "c 10.k310k", "c 9.k310k", ".hidden.k310k", "notes.txt", "Old/deep.k310k" })
        writeText (folder.getChildFile (name), "<PARAMS/>");
    // A directory whose name ends in the extension is not a patch file.
    folder.getChildFile ("Folder.k310k").createDirectory();
    // A FIFO would block when opened, so listing must leave it out.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("pipe.k310k").getFullPathName().toRawUTF8(), 0644), 0);

    const juce::StringArray expected { "A.k310k", "b.k310k", "c 10.k310k", "c 9.k310k" };
    EXPECT_EQ (fileNames (listPatchFiles ("Bass", root)), expected);
    EXPECT_TRUE (listPatchFiles ("Nothing here", root).isEmpty());
    // A name that points at a file instead of a folder lists nothing.
    EXPECT_TRUE (listPatchFiles ("notes.txt", root.getChildFile ("Bass")).isEmpty()) << "a file is no folder";
}

// A folder name must be one visible path component with no separator of either kind.
// listPatchFiles applies the same check, so "../x" cannot reach the file outside the root and
// ".secret" stays hidden.
TEST (LibraryFolders, FolderNamesMustBeOnePathComponent)
{
    ScratchFolder scratch;
    const auto root = scratch.folder.getChildFile ("Patches");
    writeText (scratch.folder.getChildFile ("x/outside.k310k"), "<PARAMS/>");
    writeText (root.getChildFile ("My Patches/inside.k310k"), "<PARAMS/>");
    writeText (root.getChildFile (".secret/hidden.k310k"), "<PARAMS/>");

    for (const char* bad : { "", ".", "..", "../x", "/etc", "a/b", "a\\b", ".secret", "My Patches/" })
    {
        EXPECT_FALSE (isLibraryFolderName (bad)) << bad;
        EXPECT_TRUE (listPatchFiles (bad, root).isEmpty()) << bad;
    }

    for (const char* good : { "My Patches", "Bass", "a.b", "Pads (old)" })
        EXPECT_TRUE (isLibraryFolderName (good)) << good;
    EXPECT_EQ (listPatchFiles ("My Patches", root).size(), 1);
}

// The root lies under a plain file, so it cannot be created. ensureLibraryFolders fails without
// throwing and both listings come back empty.
TEST (LibraryFolders, AFailingRootIsIgnoredAndListsNothing)
{
    ScratchFolder scratch;
    const auto blocker = scratch.folder.getChildFile ("plain file");
    writeText (blocker, "not a folder");
    const auto root = blocker.getChildFile ("Patches");

    ensureLibraryFolders (root);
    EXPECT_TRUE (listLibraryFolders (root).isEmpty());
    EXPECT_TRUE (listPatchFiles ("My Patches", root).isEmpty());
}

// The written text equals the element's default toString output, XML header included, and missing
// parent folders are created on the way.
TEST (XmlFileWriter, WritesTheDefaultFormatWithHeaderAndCreatesTheFolders)
{
    ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile ("Patch Archive/Favorites/abc.k310k");
    const auto document = sampleDocument();

    ASSERT_TRUE (writeXmlFile (file, document));
    EXPECT_EQ (file.loadFileAsString(), document.toString());
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    // Replacing leaves exactly the one file: the temporary is gone, and it was hidden.
    auto changed = sampleDocument();
    changed.setAttribute ("patchName", "Lead");
    ASSERT_TRUE (writeXmlFile (file, changed));
    EXPECT_EQ (juce::parseXML (file)->getStringAttribute ("patchName"), "Lead");
    EXPECT_EQ (namesIn (file.getParentDirectory()), juce::StringArray ("abc.k310k"));
}

// Each failing write leaves what was there untouched: a file standing where the parent folder
// should be, a directory as the target, or a default File.
TEST (XmlFileWriter, FailureLeavesTheTargetAsItWas)
{
    ScratchFolder scratch;
    const auto blocker = scratch.folder.getChildFile ("Favorites");
    writeText (blocker, "a file where the folder should be");
    EXPECT_FALSE (writeXmlFile (blocker.getChildFile ("x.k310k"), sampleDocument()));
    EXPECT_EQ (blocker.loadFileAsString(), "a file where the folder should be");

    const auto folderTarget = scratch.folder.getChildFile ("target");
    folderTarget.createDirectory();
    EXPECT_FALSE (writeXmlFile (folderTarget, sampleDocument()));
    EXPECT_TRUE (folderTarget.isDirectory());
    EXPECT_FALSE (writeXmlFile (juce::File(), sampleDocument()));
}
