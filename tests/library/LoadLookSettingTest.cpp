/*
 * Checks the load-with-saved-look setting: its settings file's name and parent folders under user
 * application data, that a missing key reads as true, and that setting false reaches disk at once.
 * The test then restores the key to how it found it.
 */
#include "library/AppSettings.h"
#include "library/LibraryPatches.h"

#include <gtest/gtest.h>

TEST (LoadLookSetting, DefaultsToTrueAndIsSavedAtOnce)
{
    auto& settings = appSettings();
    const auto file = settings.getFile();
    EXPECT_EQ (file.getFileName(), "TALVOR.settings");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "TALVOR");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));

    // Whether the key existed is kept so the user's real settings file is left as it was found.
    const bool before = settings.containsKey ("loadWithSavedLook");
    settings.removeValue ("loadWithSavedLook");
    EXPECT_TRUE (loadWithSavedLook());

    setLoadWithSavedLook (false);
    EXPECT_FALSE (loadWithSavedLook());
    {
        // A second PropertiesFile built from the same options reads the file itself, so false here
        // means the value was written, not just held in memory.
        juce::PropertiesFile onDisk (appSettingsOptions());
        EXPECT_FALSE (onDisk.getBoolValue ("loadWithSavedLook", true)) << "saved without waiting for the exit";
    }

    setLoadWithSavedLook (true);
    EXPECT_TRUE (loadWithSavedLook());
    if (! before)
        settings.removeValue ("loadWithSavedLook");
    settings.saveIfNeeded();
}
