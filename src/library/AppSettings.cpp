#include "library/AppSettings.h"

juce::PropertiesFile::Options appSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "TALVOR";
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
    // The framework would put the folder straight into the home; settings belong in the
    // user's application-data folder ($XDG_CONFIG_HOME, else ~/.config). An absolute
    // folder name is taken as it stands.
    options.folderName = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                             .getChildFile ("TALVOR")
                             .getFullPathName();
#else
    options.folderName = "TALVOR";
#endif
    return options;
}

std::unique_ptr<juce::PropertiesFile> openAppSettings()
{
    return std::make_unique<juce::PropertiesFile> (appSettingsOptions());
}

juce::PropertiesFile& appSettings()
{
    // Initialised once, whichever thread asks first.
    static const std::unique_ptr<juce::PropertiesFile> settings = openAppSettings();
    return *settings;
}
