#include "library/AppSettings.h"

#include "engine/AtomicFile.h"
#include "library/LibraryFiles.h"

#include <cstdio>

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
    const auto options = appSettingsOptions();

    // A file that could be neither read nor set aside is not given to the framework at
    // all: the settings hold for this run and are not saved.
    if (checkSettingsFile (options.getDefaultFile(), maxAppSettingsBytes) == SettingsFileCheck::ignored)
        return std::make_unique<juce::PropertiesFile> (juce::File(), options);

    return std::make_unique<juce::PropertiesFile> (options);
}

juce::PropertiesFile& appSettings()
{
    // Initialised once, whichever thread asks first.
    static const std::unique_ptr<juce::PropertiesFile> settings = openAppSettings();
    return *settings;
}

namespace
{
/** What checkSettingsFile said and no window has shown yet. Any thread may open the
    settings first. */
juce::CriticalSection& noticeLock()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::StringArray& pendingNotices()
{
    static juce::StringArray notices;
    return notices;
}

/** Why a settings file cannot be read, or an empty text when it can. */
juce::String settingsFileFault (const juce::File& file, int64_t maxBytes)
{
    const auto identity = talvor::identifyFile (file);
    if (! identity.has_value())
        return {};
    if (! identity->regular)
        return "it is not a plain file";
    if (identity->size > maxBytes)
        return "it is larger than " + juce::String (maxBytes / 1024) + " KB";

    const auto document = readXmlFile (file, maxBytes);
    if (document == nullptr || ! document->hasTagName ("PROPERTIES"))
        return "it is not a settings document Marrowind can read";
    return {};
}
} // namespace

SettingsFileCheck checkSettingsFile (const juce::File& file, int64_t maxBytes)
{
    const auto fault = settingsFileFault (file, maxBytes);
    if (fault.isEmpty())
        return SettingsFileCheck::usable;

    const auto aside = file.getParentDirectory().getNonexistentChildFile (file.getFileName() + ".set-aside", {}, false);
    const bool moved = std::rename (file.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) == 0;

    const auto what = "settings file " + file.getFullPathName() + " is not used (" + fault + "); "
                    + (moved ? "it was moved to " + aside.getFullPathName() + " and the defaults apply."
                             : juce::String ("it could not be moved aside, so it is left alone, the defaults apply "
                                             "and no settings are saved until Marrowind starts again."));
    std::fprintf (stderr, "Marrowind: the %s\n", what.toRawUTF8());

    const juce::ScopedLock held (noticeLock());
    pendingNotices().add ("The " + what);
    return moved ? SettingsFileCheck::setAside : SettingsFileCheck::ignored;
}

juce::StringArray takeSettingsFileNotices()
{
    const juce::ScopedLock held (noticeLock());
    auto notices = pendingNotices();
    pendingNotices().clear();
    return notices;
}
