#pragma once

#include "editor/TalvorEditor.h"
#include "support/GuiTestSupport.h"
#include "support/RepaintRecorder.h"

#include <gtest/gtest.h>

#include <memory>

namespace marrowind::test
{
/** A processor and its editor built directly, the way the stand-alone window builds
    them, on a fresh home folder and with "zoom" 1.0 stored (so the rack is drawn at
    full size whatever the screen). "opened" is stored too, so the editor rolls no
    first patch: every run starts from the processor's own 24-space rack. A test of
    the first roll removes it. */
class EditorRig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestHome();
        processor = std::make_unique<TalvorProcessor>();
        state().setProperty ("zoom", 1.0, nullptr);
        state().setProperty ("opened", true, nullptr);
    }

    void TearDown() override
    {
        // A menu or call-out a test opened would stay modal into the next test (a menu
        // closes itself on a timer once its editor is gone) and block its clicks.
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        editor.reset();
        processor.reset();
        pumpMessagesUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 2000);
        pumpMessages (10);
    }

    TalvorEditor& openEditor()
    {
        editor = std::make_unique<TalvorEditor> (*processor);
        return *editor;
    }

    juce::ValueTree& state() { return processor->getParameterState().state; }

    std::unique_ptr<TalvorProcessor> processor;
    std::unique_ptr<TalvorEditor> editor;
};


/** Clicks a button the way a user does (toggling, then its click action), and lets
    the message loop deliver the click. */
inline void click (juce::Button& button)
{
    button.triggerClick();
    pumpMessages (30);
}

/** Writes "Toolbar.xml" into the AI prompt folder with the given text. */
inline void writeToolbarFile (const juce::String& text)
{
    const auto folder = TalvorEditor::aiPromptFolder();
    folder.createDirectory();
    folder.getChildFile ("Toolbar.xml").replaceWithText (text);
}
} // namespace marrowind::test
