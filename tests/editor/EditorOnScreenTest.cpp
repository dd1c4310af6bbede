#include "editor/ConnectionControls.h"
#include "editor/look/TalvorLookAndFeel.h"
#include "EditorTestRig.h"
#include "generation/GenerationControls.h"

using namespace marrowind::test;

namespace
{
/** The editor in a window of the first run's size: one rack row, 1720 x 518. */
class EditorOnScreen : public EditorRig
{
protected:
    TalvorEditor& openInSmallWindow()
    {
        auto& editor = openEditor();
        window = std::make_unique<juce::DocumentWindow> ("Marrowind", juce::Colours::black, juce::DocumentWindow::closeButton);
        window->setContentNonOwned (&editor, true);
        window->setVisible (true);
        window->setBounds (200, 300, 1720, 518);
        pumpMessages (50);
        return editor;
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages (50);
        if (window != nullptr)
            window->clearContentComponent();
        window.reset();
        EditorRig::TearDown();
    }

    static juce::Rectangle<int> workArea()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    }

    std::unique_ptr<juce::DocumentWindow> window;
};

/** The call-out box on screen or in the editor, and the panel it shows. */
template <typename Panel>
std::pair<juce::CallOutBox*, Panel*> findCallOut()
{
    auto* modal = juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal->getNumModalComponents(); ++i)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (modal->getModalComponent (i)))
            for (auto* child : box->getChildren())
                if (auto* panel = dynamic_cast<Panel*> (child))
                    return { box, panel };
    return { nullptr, nullptr };
}

/** The rows of the image that hold ink (pixels unlike the top-left one) as runs of
    consecutive rows: one run per line of text. */
std::vector<juce::Range<int>> inkRows (const juce::Image& image, juce::Rectangle<int> area)
{
    const auto background = image.getPixelAt (area.getX(), area.getCentreY());
    std::vector<juce::Range<int>> runs;
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        bool ink = false;
        for (int x = area.getX(); x < area.getRight() && ! ink; ++x)
            ink = std::abs (image.getPixelAt (x, y).getBrightness() - background.getBrightness()) > 0.25f;

        if (! ink)
            continue;
        if (! runs.empty() && runs.back().getEnd() == y)
            runs.back().setEnd (y + 1);
        else
            runs.push_back ({ y, y + 1 });
    }
    return runs;
}
} // namespace

// The first-run window is one rack row high: RANDOM's settings are taller than it, so
// they open on the screen instead of being cut off at the window's bottom edge.
TEST_F (EditorOnScreen, TheRandomOptionsLieOnScreenInTheFirstRunWindow)
{
    auto& editor = openInSmallWindow();
    ASSERT_LT (editor.getHeight(), talvor::GenerationControls::fullHeight);

    editor.randomButton.onRightClick();
    const auto [box, options] = findCallOut<talvor::RandomOptions>();
    ASSERT_NE (box, nullptr);
    ASSERT_NE (options, nullptr);

    EXPECT_TRUE (workArea().contains (box->getScreenBounds())) << box->getScreenBounds().toString();
    EXPECT_TRUE (box->getScreenBounds().contains (options->getScreenBounds()));
    EXPECT_TRUE (workArea().contains (options->densityRange.getScreenBounds())) << "the Cable density slider shows";

    // It still points at RANDOM.
    const auto button = editor.randomButton.getScreenBounds();
    EXPECT_LE (std::abs (box->getScreenBounds().getCentreX() - button.getCentreX()),
               box->getWidth() / 2 + button.getWidth() / 2);
    saveSnapshot (*box, "random-options-first-run-window");
}

// The MIDI and OSC connections are taller than the first-run window too; on the screen
// their panel still lets go of the processor when the editor goes.
TEST_F (EditorOnScreen, TheConnectionsOpenOnScreenAndLetGoWithTheEditor)
{
    auto& shown = openInSmallWindow();
    const auto area = shown.content.getLocalArea (&shown.systemButton, shown.systemButton.getLocalBounds());
    talvor::showConnectionControls (*processor, shown.content, area);

    const auto [box, panel] = findCallOut<talvor::ConnectionControls>();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getParentComponent(), nullptr) << "on the desktop";
    EXPECT_TRUE (workArea().contains (box->getScreenBounds())) << box->getScreenBounds().toString();
    EXPECT_FALSE (panel->isDetached());

    juce::Component::SafePointer<talvor::ConnectionControls> watched (panel);
    window->clearContentComponent();
    editor.reset();
    ASSERT_NE (watched, nullptr);
    EXPECT_TRUE (watched->isDetached());
}

// Where the editor has room, a call-out stays inside it.
TEST_F (EditorOnScreen, ACallOutThatFitsStaysInTheEditor)
{
    auto& editor = openInSmallWindow();
    window->setBounds (100, 50, 1800, 1400);
    pumpMessages (50);

    editor.randomButton.onRightClick();
    const auto [box, options] = findCallOut<talvor::RandomOptions>();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getParentComponent(), &editor);
    EXPECT_TRUE (editor.getLocalBounds().contains (box->getBounds()));
}

// The patch title reads at a glance: one line of the toolbar's size, shortened with an
// ellipsis; the tooltip carries all of it.
TEST_F (EditorOnScreen, ThePatchTitleIsOneReadableLine)
{
    auto& editor = openInSmallWindow();
    editor.stopTimer();
    state().setProperty ("patchName", "Electric Rain", nullptr);
    state().setProperty ("patchIdea", "Melodic / Cinematic / densely patched", nullptr);
    editor.refreshPatchTitle();
    ASSERT_TRUE (editor.patchNameButton.getButtonText().startsWith ("Electric Rain"));
    EXPECT_TRUE (editor.patchNameButton.getTooltip().startsWith (editor.patchNameButton.getButtonText()));

    auto& title = editor.patchNameButton;
    const auto image = renderComponent (title);
    const auto lines = inkRows (image, title.getLocalBounds().reduced (4, 2));
    ASSERT_EQ (lines.size(), 1u) << "one line of text";
    EXPECT_GE (lines.front().getLength(), 9) << "letters of the toolbar's size, not squeezed";
    saveSnapshot (image.rescaled (image.getWidth() * 3, image.getHeight() * 3, juce::Graphics::lowResamplingQuality),
                  "toolbar-patch-title");

    // The framework's own drawing of the same text takes two squeezed lines.
    title.getProperties().remove (talvor::TalvorLookAndFeel::singleLineTextProperty);
    EXPECT_EQ (inkRows (renderComponent (title), title.getLocalBounds().reduced (4, 2)).size(), 2u);
}
