/*
 * Tests atomic file replacement and patch-file writing: each write either lands whole or leaves
 * the old file and no temporary behind. TempFolder gives each test an empty folder that removes
 * itself, and lists every entry in it, hidden ones included, so a stray temporary shows up in the
 * comparison. reportedSuccessUnderSizeLimit runs a write in a forked child whose file size is
 * capped, so that the write runs short as on a full disk, and the parent then inspects what is
 * left. sizeableDocument and textOf give a document large enough for the cap to fall mid-write,
 * and its exact size in bytes.
 */
#include "engine/AtomicFile.h"
#include "engine/PatchState.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace talvor;

namespace
{
// The folder takes the unique path named by the TemporaryFile as its own. It is created in the
// constructor and deleted with everything under it in the destructor.
struct TempFolder
{
    juce::TemporaryFile holder;
    juce::File folder = holder.getFile();

    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }

    juce::StringArray names() const
    {
        juce::StringArray result;
        // The "*" pass skips hidden entries. The ".*" pass adds the dot-named ones, such as a
        // leftover hidden temporary, and addIfNotAlreadyThere keeps a name from being listed
        // twice.
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, true, "*"))
            result.add (f.getRelativePathFrom (folder));
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, ".*"))
            result.addIfNotAlreadyThere (f.getRelativePathFrom (folder));
        // The list is sorted, so the comparison does not depend on the order in which entries were
        // found.
        result.sort (false);
        return result;
    }
};

/** Runs body in a child process whose files may not grow beyond limit bytes. SIGXFSZ is
    ignored there, so a write past the limit comes back short or fails, as on a full disk,
    instead of killing the child. The result is what body reported. */
bool reportedSuccessUnderSizeLimit (rlim_t limit, const std::function<bool()>& body)
{
    // Only the child gets the size limit, so the test process keeps writing normally and can check
    // the files after the child ends.
    const pid_t child = ::fork();
    if (child == 0)
    {
        std::signal (SIGXFSZ, SIG_IGN);
        // Both the soft and the hard limit are set, so the body cannot raise the cap again.
        const rlimit cap { limit, limit };
        ::setrlimit (RLIMIT_FSIZE, &cap);
        ::_exit (body() ? 0 : 1);
    }

    int status = 0;
    ::waitpid (child, &status, 0);
    // A child killed by a signal fails here, instead of passing as an ordinary reported failure.
    EXPECT_TRUE (WIFEXITED (status));
    // True only if the child exited with 0, which happens when body returned true.
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

/** A patch-like document of about 200 KB, built without a processor. */
std::unique_ptr<juce::XmlElement> sizeableDocument()
{
    // With 4000 PARAM children, each with an id and a value (for example id knob3.value, value
    // 0.75), the document comes to the size the test needs.
    auto document = std::make_unique<juce::XmlElement> ("PARAMS");
    for (int i = 0; i < 4000; ++i)
    {
        auto* param = document->createNewChildElement ("PARAM");
        param->setAttribute ("id", "knob" + juce::String (i) + ".value");
        param->setAttribute ("value", i * 0.25);
    }
    return document;
}

// The patch test below expects the saved file to have exactly as many bytes as this text.
juce::MemoryBlock textOf (const juce::XmlElement& document)
{
    juce::MemoryOutputStream out;
    document.writeTo (out, {});
    return out.getMemoryBlock();
}
} // namespace

//==============================================================================
TEST (AtomicFile, ReplacesTheWholeFileAndLeavesNoTemporaryBehind)
{
    TempFolder temp;
    const auto target = temp.folder.getChildFile ("Patch.k310k");

    // A long text, then a shorter one, then an empty block. Each read-back proves that no tail of
    // an earlier, longer version survives.
    ASSERT_TRUE (replaceFileAtomically (target, juce::String ("first version, rather long")).wasOk());
    EXPECT_EQ (target.loadFileAsString(), "first version, rather long");

    ASSERT_TRUE (replaceFileAtomically (target, juce::String ("second")).wasOk());
    EXPECT_EQ (target.loadFileAsString(), "second");

    ASSERT_TRUE (replaceFileAtomically (target, juce::MemoryBlock()).wasOk());
    EXPECT_EQ (target.getSize(), 0);

    // The only entry left is the target, so no temporary was left behind.
    EXPECT_EQ (temp.names(), juce::StringArray ("Patch.k310k"));
}

TEST (AtomicFile, TemporaryFilesAreHiddenBesideTheTarget)
{
    // The path need not exist, since only a name is derived from it.
    const auto target = juce::File ("/some/folder/Warm Drift.k310k");
    const auto temporary = hiddenTemporaryFileFor (target);
    EXPECT_EQ (temporary.getParentDirectory(), target.getParentDirectory());
    EXPECT_TRUE (temporary.getFileName().startsWith (".Warm Drift_temp")) << temporary.getFileName();
    EXPECT_EQ (temporary.getFileExtension(), ".k310k");
    // Two calls give different names, so two saves of the same target do not share a temporary.
    EXPECT_NE (hiddenTemporaryFileFor (target), temporary);
}

TEST (AtomicFile, ImpossibleTargetsFailAndTouchNothing)
{
    TempFolder temp;
    const auto sub = temp.folder.getChildFile ("sub");
    ASSERT_TRUE (sub.createDirectory().wasOk());

    // The three targets are a missing parent folder, an existing directory and an empty File.
    EXPECT_FALSE (replaceFileAtomically (temp.folder.getChildFile ("missing/Patch.k310k"), juce::String ("x")).wasOk());
    EXPECT_FALSE (replaceFileAtomically (sub, juce::String ("x")).wasOk());
    EXPECT_FALSE (replaceFileAtomically (juce::File(), juce::String ("x")).wasOk());
    // The directory survives the attempt, and nothing new appears in the folder.
    EXPECT_TRUE (sub.isDirectory());
    EXPECT_EQ (temp.names(), juce::StringArray ("sub"));
}

TEST (AtomicFile, AnyShortfallUnderASizeLimitFailsAndKeepsTheOldFile)
{
    TempFolder temp;
    const auto target = temp.folder.getChildFile ("Patch.k310k");
    ASSERT_TRUE (target.replaceWithText ("the old patch"));

    // 300 KB of the repeating letters a to z. The size is 307200, so the limits below are 307190,
    // 153600 and 0.
    juce::MemoryBlock contents (300 * 1024);
    for (size_t i = 0; i < contents.getSize(); ++i)
        contents[i] = static_cast<char> ('a' + i % 26);
    const auto size = static_cast<rlim_t> (contents.getSize());

    // Cut short in the last few bytes, half way, and before the first byte.
    for (const rlim_t limit : { size - 10, size / 2, rlim_t (0) })
    {
        // Failures are labelled with the limit that produced them.
        SCOPED_TRACE (static_cast<int64_t> (limit));
        EXPECT_FALSE (reportedSuccessUnderSizeLimit (limit, [&] { return replaceFileAtomically (target, contents).wasOk(); }));
        // After every shortfall the old text is still there whole, and the folder holds only the
        // target.
        EXPECT_EQ (target.loadFileAsString(), "the old patch");
        EXPECT_EQ (temp.names(), juce::StringArray ("Patch.k310k"));
    }

    // With room enough the same write succeeds.
    EXPECT_TRUE (reportedSuccessUnderSizeLimit (size, [&] { return replaceFileAtomically (target, contents).wasOk(); }));
    // With a limit equal to the size, the same write fits exactly.
    EXPECT_EQ (target.getSize(), static_cast<juce::int64> (contents.getSize()));
}

//==============================================================================
TEST (PatchFileWriting, AShortFinalWriteIsAFailedSaveAndLeavesNothing)
{
    // writePatchFile is given the root folder, but the file is expected in "My Patches" under it.
    TempFolder root;
    const auto folder = root.folder.getChildFile ("My Patches");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    auto document = sizeableDocument();
    document->setAttribute ("patchName", "Deep Tide");
    const auto size = static_cast<rlim_t> (textOf (*document).getSize());
    // The size must not fall just past a multiple of 16384. For example, with a remainder of 5,
    // size - 10 would cut an earlier write rather than the last one.
    ASSERT_GT (size % 16384, 64u) << "the limit must fall inside the last buffered write";

    // size - 10 cuts the final write, and size / 3 cuts one in the middle.
    for (const rlim_t limit : { size - 10, size / 3 })
    {
        SCOPED_TRACE (static_cast<int64_t> (limit));
        const bool saved = reportedSuccessUnderSizeLimit (limit, [&] {
            // A default File means the save failed.
            return writePatchFile (root.folder, "Deep Tide", *document) != juce::File();
        });
        EXPECT_FALSE (saved);
        // The first count ignores hidden files and the second includes them, so neither a visible
        // patch nor a hidden temporary may remain.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles), 0);
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 0) << "no hidden temporary left";
    }

    EXPECT_TRUE (reportedSuccessUnderSizeLimit (size, [&] { return writePatchFile (root.folder, "Deep Tide", *document) != juce::File(); }));
    const auto written = folder.getChildFile ("Deep Tide.k310k");
    EXPECT_TRUE (written.existsAsFile());
    EXPECT_EQ (written.getSize(), static_cast<juce::int64> (size));
}

TEST (PatchFileWriting, AnyFolderGetsTheSameNamingAndAFailedWriteKeepsTheDocument)
{
    TempFolder root;
    // The nested folder is not created beforehand; the write must create it, as the existence
    // check below requires.
    const auto collection = root.folder.getChildFile ("Collections/Night");

    auto document = sizeableDocument();
    // The ':' and '?' are dropped from the name, and the document's patchName is rewritten to the
    // name the file gets.
    const auto first = writePatchFileInFolder (collection, "Slow: Swell?", *document);
    ASSERT_TRUE (first.existsAsFile());
    EXPECT_EQ (first.getParentDirectory(), collection);
    EXPECT_EQ (first.getFileName(), "Slow Swell.k310k");
    EXPECT_EQ (document->getStringAttribute ("patchName"), "Slow Swell");

    const auto second = writePatchFileInFolder (collection, "Slow Swell", *document);
    // A name already taken gets the suffix 2, and the patchName stored in that file follows it.
    EXPECT_EQ (second.getFileName(), "Slow Swell2.k310k");
    ASSERT_NE (readPatchDocument (second), nullptr);
    EXPECT_EQ (readPatchDocument (second)->getStringAttribute ("patchName"), "Slow Swell2");

    // Text the reader would refuse is never written; the document keeps its name.
    auto huge = sizeableDocument();
    huge->setAttribute ("patchName", "kept");
    // An attribute of maxDocumentBytes characters puts the text over the document cap.
    huge->createNewChildElement ("BIG")->setAttribute ("x", juce::String::repeatedString ("y", static_cast<int> (PatchLimits::maxDocumentBytes)));
    EXPECT_EQ (writePatchFileInFolder (collection, "Huge", *huge), juce::File());
    EXPECT_EQ (huge->getStringAttribute ("patchName"), "kept");
    // Only the two earlier files exist, so the refused write created nothing.
    EXPECT_EQ (collection.getNumberOfChildFiles (juce::File::findFiles), 2);
}
