#include "library/AppSettings.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

TEST (AppSettings, LiveInTheApplicationDataFolderOfTheHome)
{
    const auto home = marrowind::test::testHomeFolder();
    EXPECT_EQ (appSettings().getFile(), home.getChildFile (".config/TALVOR/TALVOR.settings"));
    EXPECT_EQ (&appSettings(), &appSettings());
}

TEST (AppSettings, AMissingOrUnreadableFileGivesEveryDefault)
{
    const auto file = appSettings().getFile();
    const auto kept = file.existsAsFile() ? file.loadFileAsString() : juce::String();

    file.deleteFile();
    EXPECT_TRUE (openAppSettings()->getBoolValue ("loadWithSavedLook", true));

    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("<PROPERTIES><VALUE name=\"loadWithSavedLook\" val"));
    EXPECT_TRUE (openAppSettings()->getBoolValue ("loadWithSavedLook", true));

    ASSERT_TRUE (file.replaceWithData ("\x00\xff\x13garbage", 10));
    EXPECT_TRUE (openAppSettings()->getBoolValue ("loadWithSavedLook", true));

    if (kept.isNotEmpty())
        file.replaceWithText (kept);
    else
        file.deleteFile();
}
