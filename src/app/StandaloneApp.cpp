#include "app/StandaloneApp.h"

#include "engine/PatchState.h"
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
    else if (result >= 1 && result <= 3)
        handleMenuResult (result);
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

    AlertWindow::showAsync (options, [safeWindow] (int button)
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

MwdStandaloneApp::MwdStandaloneApp()
{
    auto options = settingsOptions();

    // The framework opens the settings file by name and reads it whole when the holder
    // first asks for it: a FIFO there would keep the window from ever appearing. Such a
    // file is set aside first; one that cannot even be moved is not read at all (nothing
    // lies at the place given instead, and nothing is saved there).
    if (checkSettingsFile (options.getDefaultFile(), PatchLimits::maxDocumentBytes) == SettingsFileCheck::ignored)
    {
        options.folderName = File::getSpecialLocation (File::tempDirectory)
                                 .getNonexistentChildFile ("marrowind-unread-settings", {}, false)
                                 .getFullPathName();
        options.doNotSave = true;
    }

    appProperties.setStorageParameters (options);
}

MwdStandaloneApp::~MwdStandaloneApp()
{
    quitSignalWatcher.reset();
    pluginHolder.reset();
    mainWindow.reset();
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
        return;
    }

    std::fputs ("Marrowind: no display found; the synthesizer runs without its window.\n", stderr);
    pluginHolder.reset (createPluginHolder());
}

void MwdStandaloneApp::shutdown()
{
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
