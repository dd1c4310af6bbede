#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The application settings file, kept outside the patch state: one
    juce::PropertiesFile for the whole process, created on first use and saved at exit.
    It lies in the folder "TALVOR" of the user's application-data folder
    (~/.config/TALVOR/TALVOR.settings on Linux).

    The least form the library needs, until the editor's settings land with it. */
juce::PropertiesFile& appSettings();

/** The options the settings file is opened with. */
juce::PropertiesFile::Options appSettingsOptions();
