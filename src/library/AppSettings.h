#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** The application settings file, kept apart from the patch state for the choices that
    must not travel with patches: one juce::PropertiesFile for the whole process, created
    on first use and kept until the process ends (its destructor saves what is pending).
    It lies in the folder "TALVOR" of the user's application-data folder
    (~/.config/TALVOR/TALVOR.settings on Linux). A missing or unreadable file reads as
    empty, so every key has its default.

    Keys:
    - "loadWithSavedLook" (bool, default true): loading a library patch also applies the
      panel finish and cable colours stored in it; written by the library's option, which
      saves the file at once. */
juce::PropertiesFile& appSettings();

/** The options the settings file is opened with. */
juce::PropertiesFile::Options appSettingsOptions();

/** A settings file opened with those options. */
std::unique_ptr<juce::PropertiesFile> openAppSettings();
