#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <cstdio>
#include <cstdlib>

namespace juce
{

/** The stand-alone application: one main window around the processor. */
class MwdStandaloneApp : public JUCEApplication
{
public:
    MwdStandaloneApp()
    {
        PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "";
        appProperties.setStorageParameters (options);
    }

    const String getApplicationName() override { return "Marrowind"; }
    const String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const String&) override {}

    void initialise (const String&) override
    {
        // Without a display the window system has no primary screen to place the
        // window on; say so and leave instead of crashing.
        const auto* display = std::getenv ("DISPLAY");
        if (display == nullptr || *display == 0 || Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            std::fputs ("Marrowind needs a graphical display (X11). Set DISPLAY or start it inside a desktop session.\n", stderr);
            setApplicationReturnValue (1);
            quit();
            return;
        }

        // No audio inputs, a stereo output.
        Array<StandalonePluginHolder::PluginInOuts> channels;
        channels.add ({ 0, 2 });
        mainWindow = std::make_unique<StandaloneFilterWindow> (getApplicationName(), Colour (0xff15171c),
                                                               appProperties.getUserSettings(), false, String(),
                                                               nullptr, channels);
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            Timer::callAfterDelay (100, [] {
                if (auto* app = JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    ApplicationProperties appProperties;
    std::unique_ptr<StandaloneFilterWindow> mainWindow;
};

} // namespace juce

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new juce::MwdStandaloneApp();
}
