#include "app/StandaloneApp.h"
#include "ai/AiPatchWindow.h"
#include "editor/OwnedDialogs.h"
#include "editor/TalvorEditor.h"
#include "library/PatchBrowser.h"
#include "panels/PresetMenu.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace marrowind::test;

namespace
{
/** The stand-alone window as the application builds it, on a settings file of the test
    home, shown on the virtual display. */
class StandaloneWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestHome();
        settings = std::make_unique<juce::PropertiesFile> (testHomeFolder().getChildFile ("window.settings"),
                                                           juce::PropertiesFile::Options());

        // The state the holder restores: the processor's own four-row rack at zoom 1,
        // already opened, so the window does not depend on a first random roll.
        TalvorProcessor processor;
        processor.getParameterState().state.setProperty ("opened", true, nullptr);
        processor.getParameterState().state.setProperty ("zoom", 1.0, nullptr);
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        settings->setValue ("filterState", blob.toBase64Encoding());

        openWindow();
    }

    void TearDown() override
    {
        window.reset();
        settings.reset();
        pumpMessages (20);
    }

    void openWindow()
    {
        window = std::make_unique<juce::MwdStandaloneWindow> ("Marrowind", juce::Colours::black, settings.get());
        window->setVisible (true);
        pumpMessages (100);
    }

    TalvorEditor& editor()
    {
        auto* e = dynamic_cast<TalvorEditor*> (window->getAudioProcessor()->getActiveEditor());
        EXPECT_NE (e, nullptr);
        return *e;
    }

    juce::Rectangle<int> workArea() const
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    }

    /** The window's content area, where the editor must lie, in window coordinates. */
    juce::Rectangle<int> contentArea() const
    {
        return window->getContentComponentBorder().subtractedFrom (window->getLocalBounds());
    }

    /** The editor takes the whole content area, the rack view the whole editor, and the
        fixed frame (toolbar and drawers) covers the whole view: no bare window shows. */
    void expectEditorFillsTheWindow (const juce::String& label)
    {
        SCOPED_TRACE (label);
        auto& e = editor();
        EXPECT_EQ (window->getLocalArea (&e, e.getLocalBounds()), contentArea());
        EXPECT_EQ (e.rackViewport.getBounds(), e.getLocalBounds());

        const auto view = e.rackViewport.getViewArea();
        EXPECT_EQ (view.getWidth(), e.rackViewport.getMaximumVisibleWidth());
        EXPECT_EQ (view.getHeight(), e.rackViewport.getMaximumVisibleHeight());

        // The frame lies over the view, in content pixels.
        const auto frame = e.rackContent.getLocalArea (&e.content, e.toolbarChrome.getBounds());
        // (within a content pixel, which is `zoom` view pixels)
        EXPECT_NEAR (frame.getWidth(), view.getWidth(), e.zoom + 0.5);
        EXPECT_NEAR (frame.getHeight(), view.getHeight(), e.zoom + 0.5);
        EXPECT_GE (e.content.getWidth() * e.zoom, view.getRight() - 1.0);
        EXPECT_GE (e.content.getHeight() * e.zoom, view.getBottom() - 1.0);
    }

    /** The window, its title bar included, lies inside the screen's work area. */
    void expectOnScreen (const juce::String& label)
    {
        SCOPED_TRACE (label);
        EXPECT_TRUE (workArea().contains (window->getBounds())) << window->getBounds().toString() << " in "
                                                                << workArea().toString();
    }

    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<juce::MwdStandaloneWindow> window;
};
} // namespace

TEST_F (StandaloneWindow, ResizedByHandTheEditorTakesTheWindowsSize)
{
    editor().setZoom (1.0);
    pumpMessages (20);

    for (const auto& size : { juce::Point<int> (2400, 1500), juce::Point<int> (640, 400) })
    {
        window->setSize (size.x, size.y);
        pumpMessages (50);
        const auto label = juce::String (size.x) + " x " + juce::String (size.y);
        EXPECT_EQ (window->getWidth(), size.x);
        expectEditorFillsTheWindow (label);
        saveSnapshot (*window, "standalone-window-" + juce::String (size.x) + "x" + juce::String (size.y));
    }

    // Small: the toolbar shrinks to the view, the rack keeps its zoom and scrolls.
    auto& e = editor();
    EXPECT_TRUE (e.rackViewport.isHorizontalScrollBarShown());
    EXPECT_DOUBLE_EQ (e.zoom, 1.0);
    EXPECT_LT (e.header.getTransform().mat00, 1.0f);
}

TEST_F (StandaloneWindow, ARackTallerThanTheScreenGivesAWindowInsideTheWorkArea)
{
    // Low on the screen first, so that growing would take the bottom edge off screen.
    window->setTopLeftPosition (workArea().getX() + 40, workArea().getBottom() - 600);
    pumpMessages (20);

    editor().setZoom (3.0);
    pumpMessages (50);
    expectOnScreen ("at zoom 3");
    EXPECT_EQ (window->getHeight(), workArea().getHeight()) << "the title bar and border are part of the height";
    expectEditorFillsTheWindow ("at zoom 3");

    editor().fitButton.triggerClick();
    pumpMessages (50);
    expectOnScreen ("fitted");
    saveSnapshot (*window, "standalone-window-fit");

    // Each "+" step keeps the window on the screen.
    for (int step = 0; step < 3; ++step)
    {
        editor().zoomInButton.triggerClick();
        pumpMessages (30);
        expectOnScreen ("+ " + juce::String (step));
    }

    // Rolls change the rack's rows and so the window's height; standing on the bottom of
    // the screen, the window still stays on it when it grows.
    editor().setZoom (0.5);
    for (int roll = 0; roll < 4; ++roll)
    {
        window->setTopLeftPosition (workArea().getX() + 40, workArea().getBottom() - window->getHeight());
        editor().randomButton.triggerClick();
        pumpMessages (30);
        expectOnScreen ("roll " + juce::String (roll));
    }
}

TEST_F (StandaloneWindow, FullScreenTakesTheWholeWorkAreaAndKeepsIt)
{
    editor().setZoom (0.5);
    pumpMessages (20);

    editor().fullButton.triggerClick();
    // The rack is fitted to the new size a moment after the window took it.
    pumpMessages (300);

    EXPECT_TRUE (window->isFullScreen());
    EXPECT_EQ (window->getBounds(), workArea());
    expectEditorFillsTheWindow ("full screen");
    saveSnapshot (*window, "standalone-window-full-screen");

    editor().setEditorFullScreen (false);
    pumpMessages (100);
    EXPECT_FALSE (window->isFullScreen());
    EXPECT_DOUBLE_EQ (editor().zoom, 0.5);
    expectOnScreen ("back in a window");
}

TEST_F (StandaloneWindow, TheWindowComesBackAtTheSizeItHadAtQuit)
{
    window->setBounds (300, 200, 1500, 900);
    pumpMessages (50);
    window.reset();
    pumpMessages (20);

    EXPECT_EQ (settings->getIntValue ("windowWidth"), 1500);
    EXPECT_EQ (settings->getIntValue ("windowHeight"), 900);

    openWindow();
    EXPECT_EQ (window->getWidth(), 1500);
    EXPECT_EQ (window->getHeight(), 900);
    // The wrapper puts the position back (the display server may nudge it by a pixel or two).
    EXPECT_NEAR (window->getX(), 300, 4);
    EXPECT_NEAR (window->getY(), 200, 4);
    expectEditorFillsTheWindow ("restored");

    // A size saved on a larger screen is brought onto this one.
    window.reset();
    settings->setValue ("windowWidth", workArea().getWidth() + 900);
    settings->setValue ("windowHeight", workArea().getHeight() + 700);
    openWindow();
    expectOnScreen ("restored from a larger screen");
}

TEST_F (StandaloneWindow, WithoutAnAudioDeviceTheTitleBarSaysWhereToChooseOne)
{
    auto& devices = window->getDeviceManager();
    devices.closeAudioDevice();
    window->refreshAudioDeviceNotice();

    auto& notice = window->audioDeviceNotice;
    EXPECT_TRUE (notice.isVisible());
    EXPECT_EQ (notice.getText(), "No audio device is open: choose one in Options > Audio/MIDI Settings");
    EXPECT_EQ (window->getName(), "Marrowind") << "the window keeps its title";

    // The line sits in the title bar, right of the Options button and clear of the title.
    EXPECT_LE (notice.getBottom(), window->getTitleBarHeight());
    EXPECT_GT (notice.getX(), 68);
    const auto titleWidth = juce::Font ((float) window->getTitleBarHeight() * 0.65f).getStringWidth ("Marrowind");
    EXPECT_LE (notice.getRight(), (window->getWidth() - titleWidth) / 2);
    const auto fits = [&notice]
    { return notice.getFont().getStringWidth (notice.getText()) + notice.getBorderSize().getLeftAndRight() <= notice.getWidth(); };
    EXPECT_TRUE (fits());
    saveSnapshot (*window, "standalone-window-no-audio-device");

    // Narrower windows give shorter forms.
    for (const auto& [width, text] : { std::pair<int, const char*> { 1100, "No audio device: Options > Audio/MIDI Settings" },
                                       std::pair<int, const char*> { 640, "No audio device: see Options" } })
    {
        window->setSize (width, 400);
        pumpMessages (20);
        EXPECT_EQ (notice.getText(), text) << width;
        EXPECT_TRUE (fits()) << width;
    }
    saveSnapshot (*window, "standalone-window-no-audio-device-narrow");
}

TEST_F (StandaloneWindow, EveryDialogOfTheWindowStaysAboveIt)
{
    auto* modal = juce::ModalComponentManager::getInstance();
    const auto topModal = [modal] { return modal->getNumModalComponents() > 0 ? modal->getModalComponent (0) : nullptr; };

    // The patch library's call-out, for its note dialog.
    talvor::PatchBrowser* browser = nullptr;
    const auto openLibrary = [&]
    {
        editor().libraryButton.triggerClick();
        pumpMessagesUntil ([&] { return (browser = dynamic_cast<talvor::PatchBrowser*> (topModal() != nullptr ? topModal()->getChildComponent (0) : nullptr)) != nullptr; },
                           2000);
    };
    qova::PatchEntry favourite;
    favourite.name = "Loved";
    favourite.description = "Warm pad";
    favourite.isFavorite = true;

    struct Case
    {
        const char* title;
        std::function<void()> open;
    };
    const Case cases[] = {
        { "Reset to default state", [&] { window->handleOptionsMenuResult (4); } },
        { "Audio/MIDI Settings", [&] { window->handleOptionsMenuResult (1); } },
        { "Error whilst loading", [&] { window->loadStateFromFile (testHomeFolder()); } },
        { "Save OSC1 settings", [&] { saveModulePresetDialog (editor(), "osc1", "osc"); } },
        { "Favorite note", [&] { openLibrary(); ASSERT_NE (browser, nullptr); showFavoriteNoteDialog (*browser, favourite); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        c.open();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return topModal() != nullptr && topModal()->getName() == c.title
                                                    && talvor::ownerOfDialog (*topModal()) == window.get(); },
                                        2000))
            << (topModal() != nullptr ? topModal()->getName() : juce::String ("no dialog"));

        while (auto* open = topModal())
        {
            open->exitModalState (0);
            pumpMessagesUntil ([&] { return topModal() != open; }, 2000);
        }
        pumpMessages (30);
    }

    // The assistant's window too: it works on this rack and stays in front of it.
    editor().openAiPatchWindow();
    ASSERT_NE (editor().aiWindow, nullptr);
    EXPECT_EQ (talvor::ownerOfDialog (*editor().aiWindow), window.get());
    editor().aiWindow->closeButtonPressed();
}

TEST_F (StandaloneWindow, TheEditorHasTheKeysAsSoonAsTheWindowHasTheFocusAndAfterAReset)
{
    // The window manager hands the window the keyboard when it opens: no click needed.
    window->getPeer()->grabFocus();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return editor().hasKeyboardFocus (true); }, 2000));

    window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::F11Key));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return window->isFullScreen(); }, 2000));
    window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::F11Key));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! window->isFullScreen(); }, 2000));

    // A reset builds a new editor, which has the keys in its turn once the question has
    // closed and the window manager hands the window the focus back.
    auto* modal = juce::ModalComponentManager::getInstance();
    window->handleOptionsMenuResult (4);
    ASSERT_TRUE (pumpMessagesUntil ([modal] { return modal->getNumModalComponents() > 0; }, 2000));
    modal->getModalComponent (0)->exitModalState (1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return modal->getNumModalComponents() == 0; }, 2000));
    window->getPeer()->grabFocus();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return editor().hasKeyboardFocus (true); }, 2000));
}
