#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "editor/OwnedDialogs.h"

namespace talvor
{
class StrandedXEventWatcher;
}

namespace juce
{
/** The main window: the stand-alone wrapper's window around the processor's editor,
    with the wrapper's options button. */
class MwdStandaloneWindow : public StandaloneFilterWindow,
                            private ChangeListener
{
public:
    /** Builds the holder with the given settings (not owned), no preferred device name or
        set-up, no channel list and no automatic opening of MIDI devices; then takes the
        size the window had when the program last quit. */
    MwdStandaloneWindow (const String& title, Colour backgroundColour, PropertySet* settings);
    /** Stores the window's size beside the position the wrapper stores. */
    ~MwdStandaloneWindow() override;

    /** The options menu: 1 "Audio/MIDI Settings...", 2 "Save current state...",
        3 "Load a saved state...", 4 "Reset to default state". */
    static PopupMenu createOptionsMenu();

    /** Acts on an options menu result; 0 and unknown ids do nothing. Resetting asks first. */
    void handleOptionsMenuResult (int result);

    /** Restores a state file the user picked, read through the bounded reader: a pipe, a
        device or an oversized file is refused with a message instead of blocking, and so
        is a file the processor does not take (a patch file, a state cut short or
        garbled), the patch staying as it was. */
    void loadStateFromFile (const File& file);

    /** The title of the message that a picked state was not loaded. */
    static constexpr const char* stateNotLoadedTitle = "Error whilst loading";

    /** Tells the user, in one message over the window, of settings files that could not
        be read and were set aside (takeSettingsFileNotices); nothing when there are none. */
    void showSettingsNotices (const StringArray& notices);

    /** The title of that message. */
    static constexpr const char* settingsSetAsideTitle = "Settings file set aside";

    /** The question "Reset to default state" asks before it drops the patch; OK resets. */
    void confirmResetToDefaultState();

    /** Moves the window, frame included, into the work area of its screen, and shrinks it
        when it is larger than that area. Does nothing in full screen or when minimised. */
    void keepOnScreen();

    /** Shows or hides the title-bar line that says no audio output device is open. */
    void refreshAudioDeviceNotice();

    /** The title-bar line shown while no audio output device is open; a click on it opens
        the audio and MIDI settings. */
    class AudioDeviceNotice : public Label
    {
    public:
        std::function<void()> onClick;
        void mouseUp (const MouseEvent&) override;
    };

    AudioDeviceNotice audioDeviceNotice;

    /** The notice's texts, longest first: the first that fits the title bar is shown. */
    static constexpr const char* noAudioDeviceTexts[] = { "No audio device is open: choose one in Options > Audio/MIDI Settings",
                                                         "No audio device: Options > Audio/MIDI Settings",
                                                         "No audio device: see Options" };

    void resized() override;

private:
    void buttonClicked (Button*) override;
    void childBoundsChanged (Component*) override;
    void focusGained (FocusChangeType) override;
    void changeListenerCallback (ChangeBroadcaster*) override;
    void askUserToLoadState();
    void showStateNotLoaded (const String& reason);

    std::unique_ptr<FileChooser> stateFileChooser;

    /** Keeps the dialogs the wrapper opens (audio settings, state files) above this window. */
    talvor::DialogOwnerWatcher dialogOwners { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MwdStandaloneWindow)
};

/** The application object: the main window, or without a display the holder alone. */
class MwdStandaloneApp : public JUCEApplication
{
public:
    MwdStandaloneApp();
    ~MwdStandaloneApp() override;

    const String getApplicationName() override { return "Marrowind"; }
    const String getApplicationVersion() override { return "0.2.3"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const String&) override {}
    void systemRequestedQuit() override;
    void suspended() override {}
    void resumed() override {}
    void unhandledException (const std::exception*, const String&, int) override {}
    void memoryWarningReceived() override {}
    bool backButtonPressed() override { return false; }

    /** A new main window, or null when the desktop has no display. */
    virtual MwdStandaloneWindow* createWindow();
    /** A new holder (processor, audio device, saved state) on the wrapper settings file. */
    virtual StandalonePluginHolder* createPluginHolder();

    /** The options of the wrapper settings file ("Marrowind" + ".settings"). */
    static PropertiesFile::Options settingsOptions();

    /** The options this run opens the settings file with: `wanted`, once its file has
        been checked (checkSettingsFile). A file that can be neither read nor set aside
        must not be opened: the framework is then given a folder made for this run alone
        (makePrivateFolder in the temporary folder, stored in privateFolder) where nothing
        lies and nothing is saved, so this run has the defaults. */
    static PropertiesFile::Options optionsForThisRun (PropertiesFile::Options wanted, File& privateFolder);

    ApplicationProperties appProperties;
    /** The folder made for this run when the settings file could not be used; removed at
        the end. */
    File unreadSettingsFolder;
    std::unique_ptr<MwdStandaloneWindow> mainWindow;
    std::unique_ptr<StandalonePluginHolder> pluginHolder;

private:
    class QuitSignalWatcher;
    std::unique_ptr<QuitSignalWatcher> quitSignalWatcher;
    std::unique_ptr<talvor::StrandedXEventWatcher> strandedXEvents;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MwdStandaloneApp)
};
} // namespace juce
