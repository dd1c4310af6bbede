#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <memory>

/** The application settings file, kept apart from the patch state for the choices that
    must not travel with patches: one juce::PropertiesFile for the whole process, created
    on first use and kept until the process ends (its destructor saves what is pending).
    It lies in the folder "TALVOR" of the user's application-data folder
    (~/.config/TALVOR/TALVOR.settings on Linux). A missing file reads as empty, so every
    key has its default; a file that is no plain settings document of a sane size is set
    aside first (checkSettingsFile), so the framework never opens a FIFO or a device,
    never reads without end and never follows a DOCTYPE.

    Keys:
    - "loadWithSavedLook" (bool, default true): loading a library patch also applies the
      panel finish and cable colours stored in it; written by the library's option, which
      saves the file at once. */
juce::PropertiesFile& appSettings();

/** The options the settings file is opened with. */
juce::PropertiesFile::Options appSettingsOptions();

/** A settings file opened with those options. */
std::unique_ptr<juce::PropertiesFile> openAppSettings();

/** The largest application settings file read: it holds one key. */
constexpr int64_t maxAppSettingsBytes = 1024 * 1024;

/** What checkSettingsFile did. */
enum class SettingsFileCheck
{
    usable,   // missing, or a plain, well-formed document within the cap: the framework reads it
    setAside, // renamed to "<name>.set-aside" ("<name>.set-aside2" and so on when taken); the defaults are used
    ignored   // could not be renamed: it must not be read, and the defaults are used
};

/** Looks at a settings file before the framework's PropertiesFile opens it, which it
    does by name with a blocking open and reads whole, DTDs included. The file is read
    through the bounded reader (talvor::readBoundedFile) and the checked XML parser; a
    file that is not a plain file, is larger than maxBytes, or is not a well-formed
    document without a DOCTYPE whose root is "PROPERTIES" is set aside with one line on
    stderr and a notice for the window (takeSettingsFileNotices), so a settings file the
    program cannot read is kept for the user rather than overwritten. */
SettingsFileCheck checkSettingsFile (const juce::File& file, int64_t maxBytes);

/** What checkSettingsFile did with the files it could not use since the last call, one
    sentence each ("The settings file ... is not used (...); it was moved to ... and the
    defaults apply."), for the window to tell the user once. */
juce::StringArray takeSettingsFileNotices();
