/*
 * Tests the stand-alone application: its options menu, its settings-file options, the reset
 * question, loading saved state files, a start with a megabyte knob list, the fallback for a
 * settings file that can be neither read nor moved, settings notices, and runs without a display.
 * In-process tests build an MwdStandaloneWindow on a PropertiesFile in the test home and drive it
 * by pumping messages. Alerts are found through ModalComponentManager and closed with
 * exitModalState. Out-of-process tests start the program with ProgramRun on a fresh home, spot its
 * X11 window with the helpers below, stop it with a signal and read the settings file it wrote at
 * quit.
 */
#include "ProgramRun.h"
#include "app/StandaloneApp.h"
#include "editor/TalvorEditor.h"
#include "library/AppSettings.h"
#include "support/HeldKnobLists.h"
#include "support/HostileFiles.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <set>
#include <sys/stat.h>

using namespace marrowind::test;

namespace
{
/** The top-level windows titled "Marrowind" (or the given title) on the display. Windows may vanish between
    the tree query and the title read (this program's own test windows are torn down
    asynchronously), so X errors are ignored while looking. */
std::set<Window> marrowindWindows (const std::string& title = "Marrowind")
{
    // Stays empty when no display can be opened, so callers see no windows rather than an error.
    std::set<Window> found;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return found;

    // The handler returns 0 for every X error, so a window destroyed mid-scan cannot abort the
    // process; the previous handler is put back below.
    auto* previousHandler = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    // XQueryTree writes the root back into `root` and fills `parent`, `children` and `count`.
    Window root = DefaultRootWindow (display), parent = 0, *children = nullptr;
    unsigned int count = 0;

    // A nonzero result is success; only direct children of the root are looked at.
    if (XQueryTree (display, root, &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count; ++i)
        {
            // The title may be stored as UTF8_STRING, which XFetchName does not return.
            XTextProperty name {};
            // Success can still leave `value` null, so both are checked before reading.
            if (XGetWMName (display, children[i], &name) != 0 && name.value != nullptr)
            {
                // Exactly `nitems` bytes are compared, so no terminator is needed and only an
                // exact title matches; "Marrowind 2" would not.
                if (std::string (reinterpret_cast<const char*> (name.value), name.nitems) == title)
                    found.insert (children[i]);
                // Each property value is allocated by Xlib and freed here, matched or not.
                XFree (name.value);
            }
        }

        if (children != nullptr)
            XFree (children);
    }

    // XSync makes the server report errors from the requests above while the ignoring handler is
    // still installed; otherwise they could reach the previous handler.
    XSync (display, False);
    XSetErrorHandler (previousHandler);
    XCloseDisplay (display);
    return found;
}

/** True when a "Marrowind" window exists that was not among `before`. */
bool newMarrowindWindowShown (const std::set<Window>& before)
{
    // Compares against a snapshot taken before the program started, so windows already open from
    // other runs do not count.
    for (auto window : marrowindWindows())
        if (before.count (window) == 0)
            return true;
    return false;
}

/** True once the started program shows a new "Marrowind" window while it runs. */
bool windowAppears (ProgramRun& run, const std::set<Window>& before)
{
    // Wait up to 60000 ms for a new window or an exit, then demand the program still runs, so a
    // window followed by a crash still gives false.
    return run.started
        && pumpMessagesUntil ([&] { return newMarrowindWindowShown (before) || ! run.isRunning(); }, 60000)
        && run.isRunning();
}

// True only when the file parses as XML and holds a value named "filterState" with a non-empty
// val; a missing or unparsable file gives false.
bool settingsHoldState (const juce::File& file)
{
    // parseXML gives null for a missing or malformed file.
    auto xml = juce::parseXML (file);
    if (xml == nullptr)
        return false;

    for (auto* value : xml->getChildIterator())
        if (value->getStringAttribute ("name") == "filterState" && value->getStringAttribute ("val").isNotEmpty())
            return true;

    return false;
}

/** The menu items in order; separators as "-". */
juce::StringArray describeMenu (const juce::PopupMenu& menu)
{
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Each item becomes "<id> <text>", for example "2 Save current state...".
        items.add (item.isSeparator ? juce::String ("-") : juce::String (item.itemID) + " " + item.text);
    }
    return items;
}
} // namespace

// The ids listed here are the results handleOptionsMenuResult takes: 1 opens the audio settings
// and 4 asks for a reset.
TEST (StandaloneApp, OptionsMenuIdsAndTexts)
{
    const juce::StringArray expected { "1 Audio/MIDI Settings...", "-", "2 Save current state...",
                                       "3 Load a saved state...", "-", "4 Reset to default state" };
    // StringArray equality checks order and separators too, not just the set of items.
    EXPECT_EQ (describeMenu (juce::MwdStandaloneWindow::createOptionsMenu()), expected);
}

TEST (StandaloneApp, SettingsFileOptions)
{
    // The options the app hands its PropertiesFile: an empty folder name and the "Application
    // Support" sub-folder for macOS.
    const auto options = juce::MwdStandaloneApp::settingsOptions();
    EXPECT_EQ (options.applicationName, "Marrowind");
    EXPECT_EQ (options.filenameSuffix, ".settings");
    EXPECT_EQ (options.folderName, "");
    EXPECT_EQ (options.osxLibrarySubFolder, "Application Support");
}

TEST (StandaloneApp, ResetAsksFirstAndOnlyOkResets)
{
    // A cleared home has no saved state, so the first editor rolls a patch and sets "opened".
    clearTestHome();
    juce::PropertiesFile settings (testHomeFolder().getChildFile ("window.settings"), {});
    juce::MwdStandaloneWindow window ("Marrowind", juce::Colours::black, &settings);
    // Lets the window build its processor and editor, which happens through the message loop.
    pumpMessages (50);

    auto* firstProcessor = window.getAudioProcessor();
    ASSERT_NE (firstProcessor, nullptr);
    // A reference dynamic_cast throws std::bad_cast if the processor is not a TalvorProcessor,
    // which fails the test.
    auto& firstState = dynamic_cast<TalvorProcessor&> (*firstProcessor).getParameterState().state;
    EXPECT_TRUE ((bool) firstState["opened"]) << "the first editor rolled its patch";

    auto* modal = juce::ModalComponentManager::getInstance();

    // Dismissed menu and unknown results do nothing.
    window.handleOptionsMenuResult (0);
    // 0 is what a dismissed popup menu reports; 17 matches no item.
    window.handleOptionsMenuResult (17);
    pumpMessages (20);
    EXPECT_EQ (modal->getNumModalComponents(), 0);

    // Reset asks; Cancel keeps the processor.
    window.handleOptionsMenuResult (4);
    // The question appears asynchronously, so the test waits up to 2 s for it.
    ASSERT_TRUE (pumpMessagesUntil ([modal] { return modal->getNumModalComponents() > 0; }, 2000));
    auto* question = dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (0));
    ASSERT_NE (question, nullptr);
    saveSnapshot (*question, "app-reset-question");
    // Result 0 is Cancel here.
    question->exitModalState (0);
    pumpMessages (50);
    // The same pointer shows that no new processor was built.
    EXPECT_EQ (window.getAudioProcessor(), firstProcessor);

    // OK forgets the saved state and builds a fresh processor, whose new editor rolls a
    // first patch again.
    window.pluginHolder->savePluginState();
    ASSERT_TRUE (settings.containsKey ("filterState"));
    window.handleOptionsMenuResult (4);
    ASSERT_TRUE (pumpMessagesUntil ([modal] { return modal->getNumModalComponents() > 0; }, 2000));
    // Result 1 is OK.
    dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (0))->exitModalState (1);
    pumpMessages (50);

    auto* freshProcessor = dynamic_cast<TalvorProcessor*> (window.getAudioProcessor());
    ASSERT_NE (freshProcessor, nullptr);
    EXPECT_TRUE ((bool) freshProcessor->getParameterState().state["opened"]);
    EXPECT_NE (dynamic_cast<TalvorEditor*> (freshProcessor->getActiveEditor()), nullptr);
    EXPECT_FALSE (settings.containsKey ("filterState")) << "the saved state is forgotten";
}

namespace
{
/** The stand-alone window on a settings file of the test's home, with its processor. */
struct StateLoading : ::testing::Test
{
    // Each test gets a cleared home and a new settings file; an ASSERT failing in SetUp skips the
    // test body.
    void SetUp() override
    {
        clearTestHome();
        settings = std::make_unique<juce::PropertiesFile> (testHomeFolder().getChildFile ("window.settings"),
                                                           juce::PropertiesFile::Options());
        window = std::make_unique<juce::MwdStandaloneWindow> ("Marrowind", juce::Colours::black, settings.get());
        pumpMessages (50);
        processor = dynamic_cast<TalvorProcessor*> (window->getAudioProcessor());
        ASSERT_NE (processor, nullptr);
    }

    // The window holds a raw pointer to the settings, so it must go first; the pump lets its
    // deferred teardown run.
    void TearDown() override
    {
        window.reset();
        settings.reset();
        pumpMessages (10);
    }

    /** Loads the file as the options menu does and expects it refused with the message,
        which it dismisses; the message's text ("" when none came). */
    juce::String loadRefused (const juce::File& file)
    {
        // On a timeout or a non-alert box this returns empty text after recording a failure, so
        // the callers' endsWith checks fail too.
        window->loadStateFromFile (file);
        if (! pumpMessagesUntil ([this] { return modal->getNumModalComponents() > 0; }, 2000))
        {
            ADD_FAILURE() << "no message";
            return {};
        }
        auto* box = dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (0));
        if (box == nullptr)
        {
            ADD_FAILURE() << "no alert";
            return {};
        }
        EXPECT_EQ (box->getName(), juce::MwdStandaloneWindow::stateNotLoadedTitle);
        const auto text = box->getDescription();
        // The name carries the test name and a running count, for example "...-2" for the second
        // refusal, so each snapshot gets its own file.
        saveSnapshot (*box, juce::String ("state-not-loaded-") + ::testing::UnitTest::GetInstance()->current_test_info()->name()
                                + "-" + juce::String (++refusals));
        box->exitModalState (0);
        pumpMessages (50);
        return text;
    }

    juce::String patchName() { return processor->getParameterState().state["patchName"].toString(); }

    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<juce::MwdStandaloneWindow> window;
    TalvorProcessor* processor = nullptr;
    // The singleton is fetched once when the fixture is built.
    juce::ModalComponentManager* modal = juce::ModalComponentManager::getInstance();
    int refusals = 0;
};
} // namespace

TEST_F (StateLoading, ASavedStateComesBackAndOnlyPlainFilesOfStateSizeAreRead)
{
    // A state saved earlier comes back.
    juce::MemoryBlock saved;
    // The processor's own saved blob serves as a state file known to be good.
    processor->getStateInformation (saved);
    const auto stateFile = testHomeFolder().getChildFile ("saved.state");
    ASSERT_TRUE (stateFile.replaceWithData (saved.getData(), saved.getSize()));
    const auto nameBefore = patchName();
    // Changing the name after saving makes a load visible: only a restore brings nameBefore back.
    processor->getParameterState().state.setProperty ("patchName", "Changed Since", nullptr);
    window->loadStateFromFile (stateFile);
    pumpMessages (50);
    EXPECT_EQ (patchName(), nameBefore);
    // No modal box means the successful load was silent.
    EXPECT_EQ (modal->getNumModalComponents(), 0);

    // A pipe, a folder and a file far past any state are refused at once, with a message.
    const auto fifo = testHomeFolder().getChildFile ("pipe.state");
    // A FIFO with no writer; opening it for reading could block, so this case also checks that the
    // load comes back within the wait.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto huge = testHomeFolder().getChildFile ("huge.state");
    {
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk());
        // The second argument clears the 1 MB block to zeros.
        juce::MemoryBlock chunk (1024 * 1024, true);
        // Twelve writes make a file of 12 × 1,048,576 = 12,582,912 bytes.
        for (int i = 0; i < 12; ++i)
            out.write (chunk.getData(), chunk.getSize());
    }

    // The test home itself serves as the folder case.
    for (const auto& refused : { fifo, testHomeFolder(), huge })
    {
        SCOPED_TRACE (refused.getFileName().toStdString());
        // Only the ending is fixed; the reason in front may vary.
        EXPECT_TRUE (loadRefused (refused).endsWith ("Marrowind could not read this file. Your current patch is unchanged."));
        EXPECT_EQ (patchName(), nameBefore);
    }
}

TEST_F (StateLoading, AFileThatHoldsNoStateIsSaidAndTheCurrentPatchStays)
{
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    const auto patchFile = testHomeFolder().getChildFile ("Night Drive.k310k");
    // A valid file of another kind: one of the program's patch files, not a saved state.
    ASSERT_TRUE (processor->createPatchState()->writeTo (patchFile));

    // The patch that is playing, to be kept through every refusal.
    processor->getParameterState().state.setProperty ("patchName", "Kept Patch", nullptr);
    auto* timbre = processor->getParameterState().getParameter ("osc1.timbre");
    // A parameter changed too, so a partial restore would show in either the name or the knob.
    timbre->setValueNotifyingHost (0.8125f);

    juce::MemoryBlock garbled (saved);
    // From byte 40 on, every seventh byte becomes '<' (bytes 40, 47, 54, ...); the first 40 bytes
    // are left as saved.
    for (size_t i = 40; i < garbled.getSize(); i += 7)
        garbled[i] = '<';

    struct Case
    {
        const char* what;
        juce::File file;
    };
    const auto bytesFile = [] (const char* name, const void* data, size_t size) {
        const auto file = testHomeFolder().getChildFile (name);
        // The result of replaceWithData is not checked; a write failure would show up as a wrong
        // refusal message.
        file.replaceWithData (data, size);
        return file;
    };
    const Case cases[] = {
        { "one of the program's patch files", patchFile },
        { "a state cut short", bytesFile ("short.state", saved.getData(), saved.getSize() / 2) },
        { "a garbled state", bytesFile ("garbled.state", garbled.getData(), garbled.getSize()) },
        { "an empty file", bytesFile ("empty.state", "", 0) },
    };

    // A refused load must also add no undo entry, so the count is taken before the loop.
    const auto undoEntries = processor->getUndoHistory().entries.size();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto text = loadRefused (c.file);
        // Any reason may come before the shared ending.
        EXPECT_TRUE (text.endsWith (". Your current patch is unchanged.")) << text;

        EXPECT_EQ (patchName(), "Kept Patch");
        EXPECT_FLOAT_EQ (timbre->getValue(), 0.8125f);
        EXPECT_EQ (processor->getUndoHistory().entries.size(), undoEntries);
    }
}

TEST (StandaloneApp, AStartWithAMegabyteOfHeldKnobsInItsStateShowsTheWindowInSeconds)
{
    // A home of its own, deleted first, so no earlier run's settings are read.
    const auto home = testHomeFolder().getChildFile ("held-knobs-home");
    home.deleteRecursively();
    // The program needs a real display to show its window.
    const char* display = std::getenv ("DISPLAY");
    ASSERT_NE (display, nullptr);

    // The state a run left after opening a patch file whose list was padded to 1 MB:
    // every float knob named over and over. Opened already, so no first roll.
    const auto once = noKnobsList();
    {
        TalvorProcessor processor;
        auto& state = processor.getParameterState().state;
        state.setProperty ("opened", true, nullptr);
        // The padded list goes into the state the program will restore at start.
        state.setProperty ("knobHeld", paddedToAMegabyte (once), nullptr);
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);

        // This ProgramRun is never started; it serves only to give the settings file path the
        // started run will use.
        const ProgramRun unstarted (home, {}, false);
        ASSERT_TRUE (unstarted.settingsFile().getParentDirectory().createDirectory());
        juce::PropertiesFile settings (unstarted.settingsFile(), juce::PropertiesFile::Options());
        // The same key and Base64 form the program reads its state from.
        settings.setValue ("filterState", blob.toBase64Encoding());
        ASSERT_TRUE (settings.save());
    }

    // Taken before the start so the new window can be told apart.
    const auto before = marrowindWindows();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    ProgramRun run (home, display);
    ASSERT_TRUE (windowAppears (run, before)) << run.output();
    // A list read piece by piece from its start kept the window away for minutes.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 30000.0);

    // The state saved at the quit holds each knob once.
    EXPECT_EQ (run.stopWith (SIGTERM, 30000), 0) << run.output();
    // Read after the program quit, so this holds what it saved on SIGTERM.
    juce::PropertiesFile saved (run.settingsFile(), juce::PropertiesFile::Options());
    juce::MemoryBlock blob;
    ASSERT_TRUE (blob.fromBase64Encoding (saved.getValue ("filterState")));
    TalvorProcessor reader;
    // A fresh processor decodes the saved blob so its knob list can be compared.
    reader.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_TRUE (reader.getParameterState().state["knobHeld"].toString() == once);
    // Under 600,000 bytes, well below the padded megabyte, shows the repeats were not saved back.
    EXPECT_LT (blob.getSize(), (size_t) 600 * 1000);
}

TEST (StandaloneApp, ASettingsFileThatCanNeitherBeReadNorMovedLeavesNoSharedNameToBeTaken)
{
    const auto scratch = testHomeFolder().getChildFile ("unread-settings");
    scratch.deleteRecursively();
    const auto shared = scratch.getChildFile ("tmp");
    const auto theirs = scratch.getChildFile ("another users folder");
    // If creating `shared` fails, `theirs` is not tried, and the assertion stops the test either
    // way.
    ASSERT_TRUE (shared.createDirectory() && theirs.createDirectory());

    // Another local user has made the names a predictable fallback would take: links to a
    // folder of theirs.
    for (const auto* name : { "marrowind-unread-settings", "marrowind-unread-settings2" })
        ASSERT_EQ (::symlink (theirs.getFullPathName().toRawUTF8(), shared.getChildFile (name).getFullPathName().toRawUTF8()), 0);
    ::chown (theirs.getFullPathName().toRawUTF8(), 65534, 65534);

    // A settings file that is a FIFO whose set-aside name would pass 255 bytes: it can be
    // neither read nor moved.
    juce::PropertiesFile::Options wanted;
    // A 250-byte name with no suffix; adding ".set-aside" (10 bytes, as in the notice further
    // down) gives 260, past 255.
    wanted.applicationName = juce::String::repeatedString ("s", 250);
    wanted.filenameSuffix = "";
    wanted.folderName = scratch.getChildFile ("config").getFullPathName();
    ASSERT_TRUE (scratch.getChildFile ("config").createDirectory());
    // The settings path the options point to, under the config folder.
    const auto unreadable = wanted.getDefaultFile();
    ASSERT_EQ (::mkfifo (unreadable.getFullPathName().toRawUTF8(), 0600), 0);

    // Kept so TMPDIR can be restored; empty means it was unset.
    const auto previousTemporaryFolder = juce::SystemStats::getEnvironmentVariable ("TMPDIR", {});
    ::setenv ("TMPDIR", shared.getFullPathName().toRawUTF8(), 1);
    // Drains notices left by earlier tests so the count of one below sees only this run.
    takeSettingsFileNotices();

    juce::File privateFolder;
    juce::PropertiesFile::Options options;
    {
        const Watchdog watchdog ("checking a settings file that can be neither read nor moved");
        // Fills `privateFolder` through its reference argument as well as returning the options.
        options = juce::MwdStandaloneApp::optionsForThisRun (wanted, privateFolder);
    }
    // TMPDIR is restored before any assertion, so a failing ASSERT below cannot leave it pointing
    // into the scratch folder.
    if (previousTemporaryFolder.isEmpty())
        ::unsetenv ("TMPDIR");
    else
        ::setenv ("TMPDIR", previousTemporaryFolder.toRawUTF8(), 1);

    // A folder made for this run, for this user alone, in the shared folder.
    ASSERT_NE (privateFolder, juce::File());
    EXPECT_EQ (options.folderName, privateFolder.getFullPathName());
    // Made directly in TMPDIR, not under either of the linked names.
    EXPECT_EQ (privateFolder.getParentDirectory(), shared);
    EXPECT_TRUE (privateFolder.getFileName().startsWith ("marrowind-unread-settings-"));
    struct stat made {};
    // lstat, not stat, so a symlink in that place would be seen as a link rather than as its
    // target.
    ASSERT_EQ (::lstat (privateFolder.getFullPathName().toRawUTF8(), &made), 0);
    EXPECT_TRUE (S_ISDIR (made.st_mode)) << "a folder, not a link";
    // Only the permission bits are compared: owner read, write and search, nothing for anyone
    // else.
    EXPECT_EQ (made.st_mode & 0777, 0700u);
    EXPECT_EQ (made.st_uid, ::geteuid());
    EXPECT_TRUE (options.doNotSave);

    // The defaults hold, and nothing is written there nor in the other user's folder.
    {
        juce::PropertiesFile settings (options);
        // A missing key returns the given default, which shows the file's contents were not
        // loaded.
        EXPECT_TRUE (settings.getBoolValue ("anything", true));
        settings.setValue ("filterState", "state");
        // doNotSave makes saveIfNeeded report false even with a changed value.
        EXPECT_FALSE (settings.saveIfNeeded());
    }
    // Nothing written into the private folder.
    EXPECT_EQ (privateFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (theirs.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_TRUE (unreadable.exists()) << "the user's file is left as it was";

    // The window is told, once.
    const auto notices = takeSettingsFileNotices();
    // Exactly one notice is queued for this run.
    ASSERT_EQ (notices.size(), 1);
    EXPECT_TRUE (notices[0].startsWith ("The settings file " + unreadable.getFullPathName() + " is not used (")) << notices[0];
    // Taking the notices empties the queue.
    EXPECT_TRUE (takeSettingsFileNotices().isEmpty());

    // Not reached when an ASSERT above fails, in which case the scratch folder is left behind.
    scratch.deleteRecursively();
}

TEST (StandaloneApp, TheWindowTellsOfSettingsFilesSetAside)
{
    clearTestHome();
    juce::PropertiesFile settings (testHomeFolder().getChildFile ("window.settings"), {});
    juce::MwdStandaloneWindow window ("Marrowind", juce::Colours::black, &settings);
    pumpMessages (50);
    auto* modal = juce::ModalComponentManager::getInstance();

    // An empty list shows no box.
    window.showSettingsNotices ({});
    pumpMessages (50);
    EXPECT_EQ (modal->getNumModalComponents(), 0) << "nothing set aside, nothing said";

    const juce::String notice = "The settings file /home/u/.config/TALVOR/TALVOR.settings is not used (it is not a settings "
                                "document Marrowind can read); it was moved to /home/u/.config/TALVOR/TALVOR.settings.set-aside "
                                "and the defaults apply.";
    window.showSettingsNotices ({ notice });
    ASSERT_TRUE (pumpMessagesUntil ([modal] { return modal->getNumModalComponents() > 0; }, 2000));
    auto* box = dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (0));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), juce::MwdStandaloneWindow::settingsSetAsideTitle);
    // The description is the title, ". ", then the notice text unchanged.
    EXPECT_EQ (box->getDescription(), juce::String (juce::MwdStandaloneWindow::settingsSetAsideTitle) + ". " + notice);
    saveSnapshot (*box, "settings-set-aside");
    box->exitModalState (0);
    pumpMessages (50);
}

TEST (StandaloneApp, ProgramRunsWithoutADisplayUntilSigterm)
{
    const auto home = testHomeFolder().getChildFile ("headless-home");
    home.deleteRecursively();

    // A display name that no server answers.
    ProgramRun run (home, ":8731");
    // Only the launch is checked here; whether the program keeps running is checked below.
    ASSERT_TRUE (run.started);

    // Waits up to 30 s for the "no display" message or for an exit, whichever comes first.
    const bool saidSo = pumpMessagesUntil ([&run] { return run.output().contains ("no display") || ! run.isRunning(); },
                                           30000);
    EXPECT_TRUE (saidSo);
    // A second's pause, then a check that it is still running, so an exit right after the message
    // fails the test.
    juce::Thread::sleep (1000);
    ASSERT_TRUE (run.isRunning()) << run.output();

    // A quit by SIGTERM must end with exit code 0.
    EXPECT_EQ (run.stopWith (SIGTERM, 30000), 0) << run.output();
    // The state was written to the settings file at quit.
    EXPECT_TRUE (settingsHoldState (run.settingsFile()));
}

TEST (StandaloneApp, SigintIsAQuitRequestToo)
{
    const auto home = testHomeFolder().getChildFile ("sigint-home");
    home.deleteRecursively();

    ProgramRun run (home, ":8732");
    ASSERT_TRUE (run.started);
    // The wait's result is not asserted; the isRunning check below catches an early exit.
    pumpMessagesUntil ([&run] { return run.output().contains ("no display") || ! run.isRunning(); }, 30000);
    ASSERT_TRUE (run.isRunning()) << run.output();

    // SIGINT must end the run as cleanly as SIGTERM, with exit code 0.
    EXPECT_EQ (run.stopWith (SIGINT, 30000), 0) << run.output();
    EXPECT_TRUE (settingsHoldState (run.settingsFile()));
}
