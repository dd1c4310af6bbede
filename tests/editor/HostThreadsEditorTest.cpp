// The validator's parameter thread-safety test with the editor open: its knobs, panels and
// cable views follow parameter changes and program changes from the host's threads.

#include "EditorTestRig.h"
#include "editor/widgets/RClickSlider.h"
#include "library/FactoryPreset.h"
#include "support/HostThreads.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace marrowind::test
{
using HostThreadsWithEditor = EditorRig;

TEST_F (HostThreadsWithEditor, TheValidatorsThreadTestRunsAndTheInstanceIsReleasedCleanly)
{
    auto& editor = openEditor();
    const int lastProgram = runValidatorThreadScenario (*processor, 300, 0x68a2f86);

    EXPECT_EQ (processor->getCurrentProgram(), lastProgram);
    const auto& preset = factoryPresets()[static_cast<size_t> (lastProgram)];
    editor.timerCallback();
    EXPECT_EQ (editor.patchNameButton.getButtonText(), preset.name + "   -   " + preset.category);

    // As a host closes a plug-in: the editor first, then the instance, on the message thread.
    editor.setVisible (false);
    this->editor.reset();
    processor.reset();
    runPostedMessages();
}
} // namespace marrowind::test

namespace marrowind::test
{
namespace
{
/** Every knob of the shown panels, with its slider. */
std::vector<talvor::RClickSlider*> shownKnobs (juce::Component& root)
{
    std::vector<talvor::RClickSlider*> knobs;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& component)
    {
        if (auto* slider = dynamic_cast<talvor::RClickSlider*> (&component); slider != nullptr && slider->parameter != nullptr)
            knobs.push_back (slider);
        for (auto* child : component.getChildren())
            if (child->isVisible())
                visit (*child);
    };
    visit (root);
    return knobs;
}

/** A host thread that, round after round, sets every parameter to a random value as a
    plug-in wrapper does and asks for a random program (the wrapper's program parameter),
    then lets the message thread take what it posted before the next round: the message
    loop delivers every posted message before it returns, so a thread posting faster than
    it is taken would hold it there. */
class HostAutomation
{
public:
    HostAutomation (TalvorProcessor& processor, juce::int64 seed)
        : thread ([this, &processor, seed] { run (processor, seed); })
    {
    }

    ~HostAutomation() { stop(); }

    int rounds() const { return done.load(); }

    void stop()
    {
        stopping.store (true);
        if (thread.joinable())
            thread.join();
    }

private:
    void run (TalvorProcessor& processor, juce::int64 seed)
    {
        juce::Random random (seed);
        const auto parameters = processor.getParameters();

        while (! stopping.load())
        {
            for (auto* parameter : parameters)
                setAsAHostDoes (*parameter, random.nextFloat());
            processor.setCurrentProgram (random.nextInt (processor.getNumPrograms()));

            auto taken = std::make_shared<std::atomic<bool>> (false);
            juce::MessageManager::callAsync ([taken] { taken->store (true); });
            while (! taken->load() && ! stopping.load())
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

            ++done;
        }
    }

    std::atomic<bool> stopping { false };
    std::atomic<int> done { 0 };
    std::thread thread;
};
} // namespace

// The validator's editor automation: the editor shown on the desktop while a host thread
// sets every parameter and asks for programs, so the rack is rebuilt again and again, and
// tells the parameters' listeners there. The knobs end on the values the host left; the
// editor is closed while the host still sends values, with updates of knobs it deleted
// still on their way.
TEST_F (HostThreadsWithEditor, HostAutomationWhileTheRackIsRebuiltAndTheEditorCloses)
{
    auto& editor = openEditor();
    editor.addToDesktop (0);
    editor.setVisible (true);

    {
        HostAutomation host (*processor, 0x6aa39cb);
        runMessageLoopWhile ([&] { return host.rounds() < 12; });
        host.stop();
    }

    // Once the host stops, the rack it left is shown and every knob reads its value.
    runPostedMessages();
    editor.timerCallback();
    runPostedMessages();

    const auto knobs = shownKnobs (editor);
    ASSERT_GT (knobs.size(), 20u);
    for (auto* knob : knobs)
        EXPECT_NEAR (knob->getValue(), knob->parameter->convertFrom0to1 (knob->parameter->getValue()),
                     1.0e-4 * (knob->getMaximum() - knob->getMinimum()))
            << knob->parameter->paramID;

    // Closed while the host keeps sending, then the instance released.
    {
        HostAutomation host (*processor, 0x2d0aa90);
        runMessageLoopWhile ([&] { return host.rounds() < 3; });
        this->editor.reset();
        runMessageLoopWhile ([&] { return host.rounds() < 6; });
        host.stop();
    }
    runPostedMessages();
    processor.reset();
    runPostedMessages();
}
} // namespace marrowind::test
