/*
 * Tests the desktop helpers that reveal a file in the file manager and move files to the
 * freedesktop.org trash, using Linux-only facilities (/proc, setenv, stat, /dev/shm). The Reveal
 * tests put a fake xdg-open at the front of PATH that records its arguments. They check that paths
 * arrive as single arguments, that finished launchers are reaped and that missing targets start
 * nothing. The Trash tests pass a scratch trash folder explicitly and check the info file format,
 * numbering of taken names, percent escaping, trashing across file systems, shortening of long
 * names and how XDG_DATA_HOME is read.
 */
#include "library/DesktopServices.h"
#include "support/GuiTestSupport.h"
#include "LibraryTestSupport.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace marrowind::test;

namespace
{
/** PATH starts with a folder of its own for the scope, so a fake launcher there is the
    one the system finds. */
struct ScopedPathFront
{
    // Captured when the object is built and put back by the destructor, so PATH is restored even
    // if an assertion ends the test early.
    juce::String previous { std::getenv ("PATH") };

    explicit ScopedPathFront (const juce::File& folder)
    {
        ::setenv ("PATH", (folder.getFullPathName() + ":" + previous).toRawUTF8(), 1);
    }
    ~ScopedPathFront() { ::setenv ("PATH", previous.toRawUTF8(), 1); }
};

/** Children of this process that have ended but were never waited for. */
int zombieChildren()
{
    int zombies = 0;
    const auto self = juce::String (static_cast<int> (::getpid()));
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        // pid (name) state ppid ...: the name may hold blanks, so read after its ')'.
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
        // After the closing parenthesis come the state and then the parent pid, so this counts
        // entries in state Z whose parent is this process.
        if (fields.size() > 1 && fields[0] == "Z" && fields[1] == self)
            ++zombies;
    }
    return zombies;
}

struct Reveal : ::testing::Test
{
    ScratchFolder scratch;
    juce::File bin = scratch.folder.getChildFile ("bin");
    juce::File record = scratch.folder.getChildFile ("launcher-arguments.txt");

    Reveal()
    {
        // The fake file manager launcher writes how many arguments it got, then each on a line.
        const auto launcher = bin.getChildFile ("xdg-open");
        bin.createDirectory();
        // The script writes to a .part file and renames it when done, so the record appears
        // complete; the leading "$#" lets a test tell one argument from several.
        launcher.replaceWithText ("#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '"
                                 + record.getFullPathName() + ".part'\nmv '" + record.getFullPathName() + ".part' '"
                                 + record.getFullPathName() + "'\n",
                                  false, false, "\n");
        launcher.setExecutePermission (true);
    }

    juce::StringArray recordedArguments()
    {
        pumpMessagesUntil ([&] { return record.existsAsFile(); }, 5000);
        // Waits up to 5000 ms for the record; trimEnd drops the final newline so no empty last
        // line is returned.
        return juce::StringArray::fromLines (record.loadFileAsString().trimEnd());
    }
};
} // namespace

TEST_F (Reveal, AFolderNameWithQuotesAndCommandsReachesTheLauncherAsOneArgument)
{
    // The name holds a quote, a semicolon and a command; were it run through a shell or split, a
    // file named pwned would appear.
    const auto folder = scratch.folder.getChildFile ("x\"; touch pwned; \"");
    ASSERT_TRUE (folder.createDirectory());
    const auto snapshot = folder.getChildFile ("abc.k310k");
    writeText (snapshot, "<PARAMS/>");

    // For a file the command names its parent folder; for a folder it names the folder itself.
    EXPECT_EQ (revealCommand (snapshot), juce::StringArray ("xdg-open", folder.getFullPathName()));
    EXPECT_EQ (revealCommand (folder), juce::StringArray ("xdg-open", folder.getFullPathName()));

    const ScopedPathFront path (bin);
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    // The working folder moves into scratch so that any stray pwned file would land where the
    // checks look; it is restored right after the record is read.
    ASSERT_TRUE (scratch.folder.setAsCurrentWorkingDirectory());
    const bool started = revealInFileManager (snapshot);
    const auto arguments = recordedArguments();
    workingFolder.setAsCurrentWorkingDirectory();

    ASSERT_TRUE (started);
    EXPECT_EQ (arguments, juce::StringArray ("1", folder.getFullPathName()));
    EXPECT_FALSE (scratch.folder.getChildFile ("pwned").exists());
    EXPECT_FALSE (folder.getChildFile ("pwned").exists());
}

TEST_F (Reveal, FinishedLaunchersAreWaitedFor)
{
    const ScopedPathFront path (bin);
    ASSERT_TRUE (revealInFileManager (scratch.folder));
    ASSERT_EQ (recordedArguments(), juce::StringArray ("1", scratch.folder.getFullPathName()));

    // The launcher exits once it has written; waiting for runningDetachedProcesses to reach zero,
    // then pumping 300 ms more, leaves time to reap it before zombies are counted.
    EXPECT_TRUE (pumpMessagesUntil ([] { return runningDetachedProcesses() == 0; }, 5000));
    pumpMessages (300);
    EXPECT_EQ (zombieChildren(), 0);
}

TEST_F (Reveal, NothingToShowStartsNothing)
{
    const ScopedPathFront path (bin);
    EXPECT_TRUE (revealCommand (scratch.folder.getChildFile ("gone/deeper/file.k310k")).isEmpty());
    EXPECT_FALSE (revealInFileManager (scratch.folder.getChildFile ("gone/deeper/file.k310k")));
    EXPECT_FALSE (revealInFileManager (juce::File()));
    EXPECT_FALSE (startDetachedProcess ({}));
    // An empty argument is refused along with an empty command, so nothing starts and the record
    // never appears.
    EXPECT_FALSE (startDetachedProcess (juce::StringArray ("xdg-open", ""))); // an empty argument would shift the others
    pumpMessages (50);
    EXPECT_FALSE (record.exists());
}

//==============================================================================
namespace
{
// Each test passes this scratch trash to the helpers, so the real user trash is left alone.
struct Trash : ::testing::Test
{
    ScratchFolder scratch;
    juce::File trash = scratch.folder.getChildFile ("data/Trash");
    juce::File library = scratch.folder.getChildFile ("Patches");

    juce::File makeFile (const juce::String& relativePath, const juce::String& text = "<PARAMS/>")
    {
        const auto file = library.getChildFile (relativePath);
        writeText (file, text);
        return file;
    }

    // Reads info/<name>.trashinfo; gives empty text when that file is missing.
    juce::String infoOf (const juce::String& trashedName)
    {
        return trash.getChildFile ("info").getChildFile (trashedName + ".trashinfo").loadFileAsString();
    }
};
} // namespace

TEST_F (Trash, AFileGoesIntoFilesWithItsInfoWrittenFirst)
{
    const auto file = makeFile ("My Patches/Deep Bass.k310k", "<PARAMS patchName=\"Deep Bass\"/>");
    const auto before = juce::Time::getCurrentTime();

    ASSERT_TRUE (moveFileToTrash (file, trash));

    EXPECT_FALSE (file.exists());
    const auto trashed = trash.getChildFile ("files/Deep Bass.k310k");
    EXPECT_EQ (trashed.loadFileAsString(), "<PARAMS patchName=\"Deep Bass\"/>");

    const auto lines = juce::StringArray::fromLines (infoOf ("Deep Bass.k310k").trimEnd());
    ASSERT_EQ (lines.size(), 3);
    EXPECT_EQ (lines[0], "[Trash Info]");
    // The Path is absolute, with spaces written as %20.
    EXPECT_EQ (lines[1], "Path=" + library.getFullPathName().replace (" ", "%20") + "/My%20Patches/Deep%20Bass.k310k");
    ASSERT_TRUE (lines[2].startsWith ("DeletionDate="));
    // Local time without a zone, to the second: 2024-05-01T12:30:00.
    const auto stamp = lines[2].fromFirstOccurrenceOf ("=", false, false);
    ASSERT_EQ (stamp.length(), 19) << stamp;
    // Digits must stand exactly where the template has '0', and separators exactly where it has
    // '-', 'T' or ':'.
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ (juce::String ("0000-00-00T00:00:00")[i] == '0', juce::CharacterFunctions::isDigit (stamp[i])) << stamp;
    // The date part is compared with the date read just before the move.
    EXPECT_EQ (stamp.substring (0, 10), before.formatted ("%Y-%m-%d"));

    // The trash folders are the user's alone.
    struct stat info {};
    ASSERT_EQ (::stat (trash.getFullPathName().toRawUTF8(), &info), 0);
    // The trash folder is created with mode 0700.
    EXPECT_EQ (info.st_mode & 0777, 0700u);
}

TEST_F (Trash, TakenNamesAreNumberedBeforeTheExtension)
{
    struct Case
    {
        juce::String path;
        juce::String trashedAs;
    };
    // Cases run in order against one trash, so each expected name depends on the earlier ones; a
    // name with no extension, or starting with a dot, takes its number at the end.
    const Case cases[] = {
        { "A/Pad.k310k", "Pad.k310k" },
        { "B/Pad.k310k", "Pad 2.k310k" },
        { "C/Pad.k310k", "Pad 3.k310k" },
        { "A/Notes", "Notes" },
        { "B/Notes", "Notes 2" },
        { "A/.hidden", ".hidden" },
        { "B/.hidden", ".hidden 2" },
    };

    for (const auto& c : cases)
    {
        // Each file holds its own path as text, so every trashed copy can be matched to its
        // source.
        const auto file = makeFile (c.path, c.path);
        ASSERT_TRUE (moveFileToTrash (file, trash)) << c.path;
        EXPECT_EQ (trash.getChildFile ("files").getChildFile (c.trashedAs).loadFileAsString(), c.path);
        EXPECT_TRUE (infoOf (c.trashedAs).contains ("Path=" + file.getFullPathName().replace (" ", "%20")))
            << c.trashedAs;
    }
}

TEST_F (Trash, OddCharactersInThePathAreEscaped)
{
    const auto file = makeFile (juce::String::fromUTF8 ("x\"; touch pwned; \"/K\xc3\xa4se 100%.k310k"));
    ASSERT_TRUE (moveFileToTrash (file, trash));
    const auto info = infoOf (juce::String::fromUTF8 ("K\xc3\xa4se 100%.k310k"));
    // Expects the quote as %22, the semicolon as %3B, the space as %20, '%' as %25 and each byte
    // of the two-byte sequence as its own %XX.
    EXPECT_TRUE (info.contains ("/x%22%3B%20touch%20pwned%3B%20%22/K%C3%A4se%20100%25.k310k")) << info;
}

TEST_F (Trash, AMissingFileDoesNothing)
{
    EXPECT_FALSE (moveFileToTrash (library.getChildFile ("My Patches/Gone.k310k"), trash));
    EXPECT_FALSE (moveFileToTrash (juce::File(), trash));
    // A missing file, or an empty one, fails before the trash folder is even created.
    EXPECT_FALSE (trash.exists());
}

namespace
{
/** A folder on another file system than the scratch folder (/dev/shm), removed at the end
    of the scope; invalid when there is none. */
struct OtherFileSystem
{
    juce::File folder;

    // Used only when /dev/shm has a different device id from the scratch folder and is writable;
    // getNonexistentChildFile avoids clashing with a folder already there.
    explicit OtherFileSystem (const juce::File& here)
    {
        struct stat a {}, b {};
        const juce::File shm ("/dev/shm");
        if (::stat (here.getFullPathName().toRawUTF8(), &a) == 0 && ::stat ("/dev/shm", &b) == 0 && a.st_dev != b.st_dev
            && ::access ("/dev/shm", W_OK) == 0)
            folder = shm.getNonexistentChildFile ("marrowind-trash-test", "");
        if (folder != juce::File())
            folder.createDirectory();
    }

    ~OtherFileSystem()
    {
        if (folder != juce::File())
            folder.deleteRecursively();
    }
};
} // namespace

TEST_F (Trash, AFileOnAnotherFileSystemGoesToTheTrashAtItsTop)
{
    const OtherFileSystem other (scratch.folder);
    if (other.folder == juce::File())
        GTEST_SKIP() << "no second file system to trash across";

    const auto file = other.folder.getChildFile ("Patches/Far Bass.k310k");
    writeText (file, "<PARAMS patchName=\"Far Bass\"/>");
    // The volume trash is .Trash-<uid> at the top of /dev/shm; whether it existed before decides
    // whether cleanup removes it.
    const auto volumeTrash = juce::File ("/dev/shm").getChildFile (".Trash-" + juce::String (static_cast<int> (::getuid())));
    const bool trashWasThere = volumeTrash.exists();

    ASSERT_TRUE (moveFileToTrash (file, trash));
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (volumeTrashFolder (other.folder), volumeTrash);

    // Named relative to the top of its file system, as the freedesktop.org trash allows
    // there; a name taken already is numbered.
    const auto trashed = volumeTrash.getChildFile ("files").getChildFile ("Far Bass.k310k");
    const auto info = volumeTrash.getChildFile ("info/Far Bass.k310k.trashinfo");
    EXPECT_EQ (trashed.loadFileAsString(), "<PARAMS patchName=\"Far Bass\"/>");
    EXPECT_TRUE (info.loadFileAsString().contains ("\nPath=" + other.folder.getFileName() + "/Patches/Far%20Bass.k310k\n"))
        << info.loadFileAsString();
    EXPECT_FALSE (trash.getChildFile ("files").exists()) << "nothing went to the user's trash";

    struct stat mode {};
    // lstat is used so that a symlink in place of the folder would not pass as a 0700 directory.
    ASSERT_EQ (::lstat (volumeTrash.getFullPathName().toRawUTF8(), &mode), 0);
    EXPECT_EQ (mode.st_mode & 0777, 0700u);

    // Only this test's two files are removed, and the volume trash itself only if the test created
    // it.
    trashed.deleteFile();
    info.deleteFile();
    if (! trashWasThere)
        volumeTrash.deleteRecursively();
}

TEST_F (Trash, ACopyCrossesFileSystemsAndTheOriginalGoesOnlyOnceItIsWhole)
{
    const OtherFileSystem other (scratch.folder);
    if (other.folder == juce::File())
        GTEST_SKIP() << "no second file system to trash across";

    // 400 copies of a 25-byte element make 10,000 bytes, far past the 1024-byte limit set below.
    const auto text = juce::String::repeatedString ("<PARAM id=\"x\" value=\"1\"/>", 400);
    const auto file = other.folder.getChildFile ("Patches/Copied.k310k");
    writeText (file, text);

    // A full disk in the middle of the copy: the file stays, nothing is left in the trash.
    {
        // With the size limit in force the copy fails part way; the original must stay whole, and
        // neither files nor info may keep partial entries.
        const FileSizeLimit fullDisk (1024);
        EXPECT_FALSE (copyFileToTrash (file, trash));
    }
    EXPECT_EQ (file.loadFileAsString(), text);
    EXPECT_TRUE (namesIn (trash.getChildFile ("info")).isEmpty());
    EXPECT_TRUE (namesIn (trash.getChildFile ("files")).isEmpty());

    ASSERT_TRUE (copyFileToTrash (file, trash));
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (trash.getChildFile ("files/Copied.k310k").loadFileAsString(), text);
    EXPECT_TRUE (infoOf ("Copied.k310k").contains ("Path=" + file.getFullPathName().replace (" ", "%20") + "\n"));
}

TEST_F (Trash, AFileThatCannotMoveStaysWithoutAStrayInfoFile)
{
    // The user's trash cannot be made (a file holds its place), on the file's own file system.
    writeText (trash, "not a folder");
    const auto file = makeFile ("My Patches/Stays.k310k");

    EXPECT_FALSE (moveFileToTrash (file, trash));
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (trash.loadFileAsString(), "not a folder");
}

TEST_F (Trash, LongNamesAreShortenedSoTheirInfoFileFitsAFileName)
{
    // 246 bytes: with ".trashinfo" the info file's name would pass 255.
    const auto longName = juce::String::repeatedString ("a", 240) + ".k310k";
    ASSERT_EQ (longName.getNumBytesAsUTF8(), 246u);
    // 248 bytes of two-byte letters: cut on a letter's boundary.
    const auto accented = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 121) + ".k310k";

    // longName appears twice so the second copy collides and must be both numbered and shortened.
    for (const auto& name : { longName, longName, accented })
    {
        SCOPED_TRACE (name.getNumBytesAsUTF8());
        // Written in place: a temporary beside it would need a longer name still.
        const auto file = library.getChildFile ("My Patches/" + name);
        file.getParentDirectory().createDirectory();
        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            out << name;
        }
        ASSERT_TRUE (moveFileToTrash (file, trash));
        EXPECT_FALSE (file.exists());
    }

    const auto files = namesIn (trash.getChildFile ("files"));
    // Expected names: 239 + 6 = 245 bytes; 237 + 2 + 6 = 245 with " 2"; 119 two-byte letters + 6 =
    // 244, because 120 letters would make 246.
    const juce::StringArray expected { juce::String::repeatedString ("a", 239) + ".k310k",
                                       juce::String::repeatedString ("a", 237) + " 2.k310k",
                                       juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 119) + ".k310k" };
    for (const auto& trashed : expected)
    {
        EXPECT_TRUE (files.contains (trashed)) << trashed.getNumBytesAsUTF8() << " in " << files.joinIntoString (" | ");
        EXPECT_LE (trashed.getNumBytesAsUTF8() + 10, 255u);

        // Each info file still names the whole original path.
        const auto original = trash.getChildFile ("files").getChildFile (trashed).loadFileAsString();
        // The file's content is its original name; its two-byte letters are escaped so the text
        // can be compared with the info file's Path line.
        const auto escaped = original.replace (juce::String::fromUTF8 ("\xc3\xa9"), "%C3%A9");
        EXPECT_TRUE (infoOf (trashed).contains ("/My%20Patches/" + escaped + "\n")) << trashed;
    }
}

TEST_F (Trash, TheHomeTrashFollowsXdgDataHome)
{
    const juce::String previous (std::getenv ("XDG_DATA_HOME"));
    const bool hadPrevious = std::getenv ("XDG_DATA_HOME") != nullptr;

    ::setenv ("XDG_DATA_HOME", scratch.folder.getChildFile ("share").getFullPathName().toRawUTF8(), 1);
    // An absolute XDG_DATA_HOME puts the trash at its Trash subfolder.
    EXPECT_EQ (homeTrashFolder(), scratch.folder.getChildFile ("share/Trash"));

    ::setenv ("XDG_DATA_HOME", "relative/share", 1); // not absolute: ignored
    EXPECT_EQ (homeTrashFolder(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Trash"));

    // The previous value is put back, or the variable is unset if it was not set before, so later
    // tests see the same environment.
    if (hadPrevious)
        ::setenv ("XDG_DATA_HOME", previous.toRawUTF8(), 1);
    else
        ::unsetenv ("XDG_DATA_HOME");
}
