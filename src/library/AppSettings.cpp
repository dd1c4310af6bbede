#include "library/AppSettings.h"

juce::PropertiesFile::Options appSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "TALVOR";
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
    // The framework would put the folder straight into the home; settings belong in
    // the user's application-data folder.
    options.folderName = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                             .getChildFile ("TALVOR")
                             .getFullPathName();
#else
    options.folderName = "TALVOR";
#endif
    return options;
}

juce::PropertiesFile& appSettings()
{
    static juce::PropertiesFile settings (appSettingsOptions());
    return settings;
}
