/*
 * Checks where the application settings live and what happens when their file is missing or
 * broken. Also checks how checkSettingsFile sorts what lies at a settings path. An absent file or
 * a plain PROPERTIES document is usable. Hostile kinds of file and any other content are set aside
 * under a .set-aside name. A file that cannot be moved is ignored. Tests that touch the real
 * settings file save its text first and put it back, or delete the file, at the end.
 */
#include "library/AppSettings.h"
#include "LibraryTestSupport.h"
#include "support/GuiTestSupport.h"
#include "support/HostileFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST (AppSettings, LiveInTheApplicationDataFolderOfTheHome)
{
    // The settings file is expected at .config/TALVOR/TALVOR.settings under the test home, and two
    // calls must give the same object.
    const auto home = marrowind::test::testHomeFolder();
    EXPECT_EQ (appSettings().getFile(), home.getChildFile (".config/TALVOR/TALVOR.settings"));
    EXPECT_EQ (&appSettings(), &appSettings());
}

TEST (AppSettings, AMissingOrUnreadableFileGivesEveryDefault)
{
    const auto file = appSettings().getFile();
    // The current text is kept so the real settings file can be restored after this test writes
    // broken content into it.
    const auto kept = file.existsAsFile() ? file.loadFileAsString() : juce::String();

    file.deleteFile();
    // With no file the true default comes back, and the same must hold below for a cut-short
    // document and for bytes that are not XML.
    EXPECT_TRUE (openAppSettings()->getBoolValue ("loadWithSavedLook", true));

    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("<PROPERTIES><VALUE name=\"loadWithSavedLook\" val"));
    EXPECT_TRUE (openAppSettings()->getBoolValue ("loadWithSavedLook", true));

    // The length is given as 10 because the literal holds a zero byte, which would end it if read
    // as a C string.
    ASSERT_TRUE (file.replaceWithData ("\x00\xff\x13garbage", 10));
    EXPECT_TRUE (openAppSettings()->getBoolValue ("loadWithSavedLook", true));

    if (kept.isNotEmpty())
        file.replaceWithText (kept);
    else
        file.deleteFile();
}

//==============================================================================
// Settings files the framework must never be handed: checked first, set aside.

namespace
{
/** What lies at a path, links not followed: 'f' plain file, 'p' FIFO, 'd' folder, 'l' link, '-' nothing. */
char kindAt (const juce::File& file)
{
    // lstat instead of stat, so a link reports as a link and not as its target; any kind outside
    // the four gives '?'.
    struct stat info {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return '-';
    if (S_ISLNK (info.st_mode))
        return 'l';
    if (S_ISFIFO (info.st_mode))
        return 'p';
    if (S_ISDIR (info.st_mode))
        return 'd';
    return S_ISREG (info.st_mode) ? 'f' : '?';
}
} // namespace

TEST (SettingsFileCheck, HostileSettingsFilesAreSetAsideInTime)
{
    const marrowind::test::ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile ("TALVOR.settings");
    const auto aside = scratch.folder.getChildFile ("TALVOR.settings.set-aside");

    for (const auto& c : marrowind::test::hostileCases())
    {
        SCOPED_TRACE (c.what);
        // makeHostile builds each case's kind of file at the settings path, sized against
        // maxAppSettingsBytes; its kind is read before the check so that the set-aside file can be
        // compared with it.
        ASSERT_TRUE (marrowind::test::makeHostile (c.kind, file, maxAppSettingsBytes));
        const char kind = kindAt (file);

        {
            const marrowind::test::Watchdog watchdog (juce::String ("checking a settings file that is a ") + c.what);
            EXPECT_EQ (checkSettingsFile (file, maxAppSettingsBytes), SettingsFileCheck::setAside);
        }
        EXPECT_EQ (kindAt (file), '-') << "nothing is left for the framework to open";
        EXPECT_EQ (kindAt (aside), kind) << "the user's file is kept as it was";
        // The set-aside path is cleared each time, so the next case is set aside under the same
        // name.
        marrowind::test::removeHostile (aside);
    }
}

TEST (SettingsFileCheck, OnlyPlainSettingsDocumentsAreRead)
{
    const marrowind::test::ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile ("TALVOR.settings");
    struct Case
    {
        const char* what;
        const char* text; // null: no file
        SettingsFileCheck expected;
    };
    const Case cases[] = {
        { "no file", nullptr, SettingsFileCheck::usable },
        { "a settings document", "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"loadWithSavedLook\" val=\"0\"/></PROPERTIES>",
          SettingsFileCheck::usable },
        { "a DOCTYPE", "<!DOCTYPE PROPERTIES [<!ENTITY x SYSTEM \"/etc/passwd\">]><PROPERTIES><VALUE name=\"a\" val=\"&x;\"/></PROPERTIES>",
          SettingsFileCheck::setAside },
        { "another root", "<PARAMS/>", SettingsFileCheck::setAside },
        { "cut short", "<PROPERTIES><VALUE name=\"loadWithSavedLook\" val", SettingsFileCheck::setAside },
        { "no XML", "\x01\x02garbage", SettingsFileCheck::setAside },
    };

    for (const auto& c : cases)
    {
        // The folder is emptied before each case, so a file set aside by the previous case cannot
        // change the name the next one gets.
        for (const auto& entry : juce::RangedDirectoryIterator (scratch.folder, false, "*"))
            entry.getFile().deleteFile();
        if (c.text != nullptr)
            ASSERT_TRUE (file.replaceWithText (c.text));

        EXPECT_EQ (checkSettingsFile (file, maxAppSettingsBytes), c.expected) << c.what;
        const bool setAside = c.expected == SettingsFileCheck::setAside;
        // A usable file stays in place with nothing set aside, while a rejected one leaves the
        // path empty and a .set-aside file beside it.
        EXPECT_EQ (file.existsAsFile(), c.text != nullptr && ! setAside) << c.what;
        EXPECT_EQ (file.getSiblingFile ("TALVOR.settings.set-aside").existsAsFile(), setAside) << c.what;
    }

    // A second file set aside does not take the first one's place.
    ASSERT_TRUE (file.replaceWithText ("<PARAMS/>"));
    // The last case left TALVOR.settings.set-aside behind, so this second rejected file goes to
    // set-aside2 and the first keeps its place.
    EXPECT_EQ (checkSettingsFile (file, maxAppSettingsBytes), SettingsFileCheck::setAside);
    EXPECT_TRUE (file.getSiblingFile ("TALVOR.settings.set-aside").existsAsFile());
    EXPECT_TRUE (file.getSiblingFile ("TALVOR.settings.set-aside2").existsAsFile());
}

TEST (SettingsFileCheck, AFileThatCannotBeMovedIsIgnored)
{
    // A name whose set-aside name would pass the 255 bytes of a file name.
    const marrowind::test::ScratchFolder scratch;
    // 250 characters plus the 10 of ".set-aside" make 260, over the 255-byte name limit, so
    // renaming this FIFO must fail.
    const auto file = scratch.folder.getChildFile (juce::String::repeatedString ("s", 250));
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);

    const marrowind::test::Watchdog watchdog ("checking a FIFO that cannot be moved");
    // A file that cannot be set aside is reported as ignored and stays where it is, still a FIFO.
    EXPECT_EQ (checkSettingsFile (file, maxAppSettingsBytes), SettingsFileCheck::ignored);
    EXPECT_EQ (kindAt (file), 'p');
}

TEST (AppSettings, AFifoInPlaceOfTheFileGivesTheDefaultsAndANewFile)
{
    const auto file = appSettings().getFile();
    const auto kept = file.existsAsFile() ? file.loadFileAsString() : juce::String();
    file.deleteFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);

    {
        const marrowind::test::Watchdog watchdog ("opening the application settings over a FIFO");
        auto settings = openAppSettings();
        // Opening over a FIFO gives the defaults yet keeps the same file path, and saving a change
        // must succeed.
        EXPECT_TRUE (settings->getBoolValue ("loadWithSavedLook", true));
        EXPECT_EQ (settings->getFile(), file);
        settings->setValue ("loadWithSavedLook", false);
        EXPECT_TRUE (settings->saveIfNeeded());
    }
    // After the save a plain file stands at the path, and opening it again reads back false.
    EXPECT_EQ (kindAt (file), 'f');
    EXPECT_FALSE (openAppSettings()->getBoolValue ("loadWithSavedLook", true));

    // The pattern also matches set-aside2 and later names, so every file set aside during the test
    // is removed before the saved text is put back.
    for (const auto& entry : juce::RangedDirectoryIterator (file.getParentDirectory(), false, "*.set-aside*"))
        marrowind::test::removeHostile (entry.getFile());
    if (kept.isNotEmpty())
        file.replaceWithText (kept);
    else
        file.deleteFile();
}
