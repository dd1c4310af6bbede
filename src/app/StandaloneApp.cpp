#include "app/StandaloneApp.h"

#include "app/StrandedXEvents.h"

#include "editor/look/Fonts.h"
#include "editor/OwnedDialogs.h"
#include "editor/ScreenPlacement.h"
#include "editor/TalvorEditor.h"
#include "engine/AtomicFile.h"
#include "engine/PatchState.h"
#include "engine/TalvorProcessor.h"
#include "library/AppSettings.h"

#include <atomic>
#include <csignal>
#include <cstdio>

namespace juce
{
namespace
{
// Set by the signal handler, read and cleared by the message thread.
volatile std::sig_atomic_t quitSignalled = 0;

extern "C" void onQuitSignal (int)
{
    quitSignalled = 1;
}

/** How often the message thread looks for a quit signal. */
constexpr int quitSignalPollMilliseconds = 50;

/** The wrapper settings keys of the window's size; the wrapper keeps its position. */
const char* const windowWidthKey = "windowWidth";
const char* const windowHeightKey = "windowHeight";

/** Where the Options button of the wrapper's title bar ends, and the gap after it. */
constexpr int optionsButtonRight = 68;
constexpr int titleBarGap = 8;
} // namespace

/** Linux asks a program to quit with SIGTERM (and a terminal with SIGINT). A handler may
    do next to nothing, so it only raises a flag; this timer turns the flag into the
    application's quit request on the message thread, where the state is saved. */
class MwdStandaloneApp::QuitSignalWatcher : private Timer
{
public:
    explicit QuitSignalWatcher (MwdStandaloneApp& a) : app (a)
    {
        struct sigaction action {};
        action.sa_handler = onQuitSignal;
        sigemptyset (&action.sa_mask);
        sigaction (SIGTERM, &action, nullptr);
        sigaction (SIGINT, &action, nullptr);
        startTimer (quitSignalPollMilliseconds);
    }

    ~QuitSignalWatcher() override
    {
        stopTimer();
        std::signal (SIGTERM, SIG_DFL);
        std::signal (SIGINT, SIG_DFL);
    }

private:
    void timerCallback() override
    {
        if (quitSignalled != 0)
        {
            quitSignalled = 0;
            app.systemRequestedQuit();
        }
    }

    MwdStandaloneApp& app;
};

//==============================================================================
MwdStandaloneWindow::MwdStandaloneWindow (const String& title, Colour backgroundColour, PropertySet* settings)
    : StandaloneFilterWindow (title, backgroundColour, settings, false, String(), nullptr, {}, false)
{
    audioDeviceNotice.setName ("No audio device notice");
    audioDeviceNotice.setFont (talvor::makeFont (13.0f, Font::bold));
    audioDeviceNotice.setColour (Label::textColourId, Colour (0xffffb340));
    audioDeviceNotice.setMinimumHorizontalScale (1.0f);
    audioDeviceNotice.setMouseCursor (MouseCursor::PointingHandCursor);
    audioDeviceNotice.setTooltip (String (noAudioDeviceTexts[0]) + ". Click to open the settings.");
    audioDeviceNotice.onClick = [this] { pluginHolder->showAudioSettingsDialog(); };
    Component::addChildComponent (audioDeviceNotice);
    getDeviceManager().addChangeListener (this);
    refreshAudioDeviceNotice();

    // The size the window had at the last quit; the wrapper has put it back where it was.
    if (auto* props = pluginHolder->settings.get())
    {
        const int width = props->getIntValue (windowWidthKey, 0);
        const int height = props->getIntValue (windowHeightKey, 0);

        if (width > 0 && height > 0)
            setBoundsConstrained (getBounds().withSize (jmin (width, 7680), jmin (height, 4320)));
    }

    keepOnScreen();
}

MwdStandaloneWindow::~MwdStandaloneWindow()
{
    getDeviceManager().removeChangeListener (this);

    if (auto* props = pluginHolder->settings.get())
    {
        props->setValue (windowWidthKey, getWidth());
        props->setValue (windowHeightKey, getHeight());
    }
}

void MwdStandaloneWindow::AudioDeviceNotice::mouseUp (const MouseEvent& event)
{
    if (onClick && ! event.mods.isPopupMenu() && getLocalBounds().contains (event.getPosition()))
        onClick();
}

void MwdStandaloneWindow::keepOnScreen()
{
    if (! isOnDesktop() || isFullScreen() || isMinimised())
        return;

    const auto placed = talvor::keptOnScreen (getBounds(), talvor::windowManagerFrame (*this));

    if (placed != getBounds())
        setBounds (placed);
}

void MwdStandaloneWindow::childBoundsChanged (Component* child)
{
    // The window follows the editor's size (a roll, a zoom step); it must stay on screen.
    StandaloneFilterWindow::childBoundsChanged (child);
    keepOnScreen();
}

void MwdStandaloneWindow::focusGained (FocusChangeType)
{
    // The window itself has the keyboard when it opens: it hands it on to the editor at
    // once, before a key typed right away (F11) can reach the window and be lost.
    if (auto* editor = dynamic_cast<TalvorEditor*> (getAudioProcessor() != nullptr ? getAudioProcessor()->getActiveEditor() : nullptr))
        editor->keyFocus.claim();
}

void MwdStandaloneWindow::refreshAudioDeviceNotice()
{
    auto* device = getDeviceManager().getCurrentAudioDevice();
    const bool playing = device != nullptr && device->isOpen() && ! device->getActiveOutputChannels().isZero();

    audioDeviceNotice.setVisible (! playing);
    resized();
}

void MwdStandaloneWindow::changeListenerCallback (ChangeBroadcaster*)
{
    refreshAudioDeviceNotice();
}

void MwdStandaloneWindow::resized()
{
    StandaloneFilterWindow::resized();

    // The notice takes the title bar between the Options button and the centred title.
    const int titleHeight = getTitleBarHeight();
    const auto titleFont = talvor::makeFont ((float) titleHeight * 0.65f);
    const int titleLeft = (getWidth() - titleFont.getStringWidth (getName())) / 2;
    const int left = optionsButtonRight + titleBarGap;
    const int width = jmax (0, titleLeft - titleBarGap - left);

    // The longest text that fits; the shortest, ellipsised, when none does.
    const auto border = audioDeviceNotice.getBorderSize().getLeftAndRight();
    const char* text = std::end (noAudioDeviceTexts)[-1];
    for (const auto* candidate : noAudioDeviceTexts)
        if (audioDeviceNotice.getFont().getStringWidth (candidate) + border <= width)
        {
            text = candidate;
            break;
        }

    audioDeviceNotice.setText (text, dontSendNotification);
    audioDeviceNotice.setBounds (left, 2, width, jmax (0, titleHeight - 4));
}

PopupMenu MwdStandaloneWindow::createOptionsMenu()
{
    PopupMenu menu;
    menu.addItem (1, "Audio/MIDI Settings...");
    menu.addSeparator();
    menu.addItem (2, "Save current state...");
    menu.addItem (3, "Load a saved state...");
    menu.addSeparator();
    menu.addItem (4, "Reset to default state");
    return menu;
}

void MwdStandaloneWindow::buttonClicked (Button*)
{
    Component::SafePointer<MwdStandaloneWindow> safeWindow (this);

    createOptionsMenu().showMenuAsync (PopupMenu::Options(), [safeWindow] (int result)
    {
        if (auto* window = safeWindow.getComponent())
            window->handleOptionsMenuResult (result);
    });
}

void MwdStandaloneWindow::handleOptionsMenuResult (int result)
{
    // Resetting drops the patch and its whole undo history at one click: ask first.
    if (result == 4)
        confirmResetToDefaultState();
    else if (result == 3)
        askUserToLoadState();
    else if (result >= 1 && result <= 2)
        handleMenuResult (result);
}

void MwdStandaloneWindow::askUserToLoadState()
{
    auto* holder = getPluginHolder();
    if (holder == nullptr)
        return;

    stateFileChooser = std::make_unique<FileChooser> ("Load a saved state", holder->getLastFile(), "*");

    Component::SafePointer<MwdStandaloneWindow> safeWindow (this);
    stateFileChooser->launchAsync (FileBrowserComponent::openMode | FileBrowserComponent::canSelectFiles,
                                   [safeWindow] (const FileChooser& chooser)
    {
        auto* window = safeWindow.getComponent();
        if (window == nullptr || chooser.getResult() == File())
            return;

        if (auto* h = window->getPluginHolder())
            h->setLastFile (chooser);
        window->loadStateFromFile (chooser.getResult());
    });
}

void MwdStandaloneWindow::loadStateFromFile (const File& file)
{
    auto* holder = getPluginHolder();
    if (holder == nullptr || holder->processor == nullptr)
        return;

    // A state blob is a short header and the state's XML text, so the document cap bounds it.
    constexpr size_t blobHeaderBytes = 64;
    const auto read = talvor::readBoundedFile (file, (size_t) PatchLimits::maxDocumentBytes + blobHeaderBytes);

    if (! read.ok())
    {
        showStateNotLoaded ("Marrowind could not read this file.");
        return;
    }

    auto* processor = holder->processor.get();
    processor->setStateInformation (read.bytes.getData(), (int) read.bytes.getSize());

    // A host is told nothing of state it hands over and the processor refuses; a user who
    // picked the file is.
    if (auto* talvorProcessor = dynamic_cast<TalvorProcessor*> (processor))
        if (! talvorProcessor->lastStateWasRestored())
            showStateNotLoaded (talvorProcessor->getLastLoadError().isNotEmpty()
                                    ? talvorProcessor->getLastLoadError()
                                    : String ("This file is not a saved state Marrowind can read."));
}

void MwdStandaloneWindow::showStateNotLoaded (const String& reason)
{
    talvor::showOwnedWarning (stateNotLoadedTitle, reason + " Your current patch is unchanged.", this);
}

void MwdStandaloneWindow::showSettingsNotices (const StringArray& notices)
{
    if (notices.isEmpty())
        return;

    auto options = MessageBoxOptions()
                       .withIconType (MessageBoxIconType::InfoIcon)
                       .withTitle (settingsSetAsideTitle)
                       .withMessage (notices.joinIntoString ("\n\n"))
                       .withButton ("OK")
                       .withAssociatedComponent (this);
    talvor::showOwnedAlert (options);
}

void MwdStandaloneWindow::confirmResetToDefaultState()
{
    Component::SafePointer<MwdStandaloneWindow> safeWindow (this);
    auto options = MessageBoxOptions()
                       .withIconType (MessageBoxIconType::QuestionIcon)
                       .withTitle ("Reset to default state")
                       .withMessage ("This replaces the current patch and its undo history with a new first patch. "
                                     "Save the patch to your library first if you want to keep it.")
                       .withButton ("OK")
                       .withButton ("Cancel")
                       .withAssociatedComponent (this);

    talvor::showOwnedAlert (options, [safeWindow] (int button)
    {
        if (button == 1)
            if (auto* window = safeWindow.getComponent())
                window->resetToDefaultState();
    });
}

//==============================================================================
PropertiesFile::Options MwdStandaloneApp::settingsOptions()
{
    PropertiesFile::Options options;
    options.applicationName = "Marrowind";
    options.filenameSuffix = ".settings";
    options.folderName = "";
    options.osxLibrarySubFolder = "Application Support";
    return options;
}

PropertiesFile::Options MwdStandaloneApp::optionsForThisRun (PropertiesFile::Options options, File& privateFolder)
{
    // The framework opens the settings file by name and reads it whole when the holder
    // first asks for it: a FIFO there would keep the window from ever appearing. Such a
    // file is set aside first; one that cannot even be moved is not read at all.
    if (checkSettingsFile (options.getDefaultFile(), PatchLimits::maxDocumentBytes) != SettingsFileCheck::ignored)
        return options;

    // The framework still reads the file it is pointed at. A name of its own in the shared
    // temporary folder could be there already, another user's link or folder; this one
    // is made now, for this user alone. Should none be made, the path leads below a
    // device, where no file can be.
    privateFolder = talvor::makePrivateFolder (File::getSpecialLocation (File::tempDirectory), "marrowind-unread-settings");
    options.folderName = privateFolder != File() ? privateFolder.getFullPathName() : String ("/dev/null/marrowind");
    options.doNotSave = true;
    return options;
}

MwdStandaloneApp::MwdStandaloneApp()
{
    appProperties.setStorageParameters (optionsForThisRun (settingsOptions(), unreadSettingsFolder));
}

MwdStandaloneApp::~MwdStandaloneApp()
{
    strandedXEvents.reset();
    quitSignalWatcher.reset();
    pluginHolder.reset();
    mainWindow.reset();

    // Nothing is ever saved in it: the empty folder goes.
    if (unreadSettingsFolder != File())
        unreadSettingsFolder.deleteFile();
}

MwdStandaloneWindow* MwdStandaloneApp::createWindow()
{
    if (Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return nullptr;

    return new MwdStandaloneWindow (getApplicationName(),
                                    LookAndFeel::getDefaultLookAndFeel().findColour (ResizableWindow::backgroundColourId),
                                    appProperties.getUserSettings());
}

StandalonePluginHolder* MwdStandaloneApp::createPluginHolder()
{
    return new StandalonePluginHolder (appProperties.getUserSettings(), false, String(), nullptr, {}, false);
}

void MwdStandaloneApp::initialise (const String&)
{
    quitSignalWatcher = std::make_unique<QuitSignalWatcher> (*this);

    mainWindow.reset (createWindow());

    if (mainWindow != nullptr)
    {
        mainWindow->setVisible (true);
        strandedXEvents = std::make_unique<talvor::StrandedXEventWatcher>();

        // The application settings are checked now rather than at their first use, so one
        // message tells of every settings file set aside.
        appSettings();
        mainWindow->showSettingsNotices (takeSettingsFileNotices());
        return;
    }

    std::fputs ("Marrowind: no display found; the synthesizer runs without its window.\n", stderr);
    pluginHolder.reset (createPluginHolder());
}

void MwdStandaloneApp::shutdown()
{
    strandedXEvents.reset();
    pluginHolder.reset();
    mainWindow.reset();
    appProperties.saveIfNeeded();
}

void MwdStandaloneApp::systemRequestedQuit()
{
    if (pluginHolder != nullptr)
        pluginHolder->savePluginState();

    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    if (ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        Timer::callAfterDelay (100, []
        {
            if (auto* app = JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }

    quit();
}
} // namespace juce

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new juce::MwdStandaloneApp();
}
