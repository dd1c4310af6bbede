#include "editor/TalvorEditor.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

// The editor shown in a native top-level window on the virtual display, as the stand-alone
// window shows it: creating the window must not fail, and the home is the test's own.
TEST (EditorWindow, OpensInANativeWindowUnderTheTestHome)
{
    EXPECT_TRUE (juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                     .getFullPathName()
                     .startsWith (marrowind::test::testHomeFolder().getFullPathName()));

    TalvorProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    juce::DocumentWindow window ("Marrowind", juce::Colours::black, juce::DocumentWindow::closeButton);
    window.setContentNonOwned (editor.get(), true);
    window.setVisible (true);
    marrowind::test::pumpMessages (100);
    EXPECT_NE (window.getPeer(), nullptr);
    marrowind::test::saveSnapshot (*editor, "editor-window");

    window.clearContentComponent();
    processor.editorBeingDeleted (editor.get());
}
