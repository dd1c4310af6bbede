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

/** A host thread that does a fixed number of rounds, as the validator does: each round sets
    every parameter to a random value as a plug-in wrapper does and asks for a random
    program (the wrapper's program parameter), then waits until the message thread has taken
    what it posted. The count is the host's own: the message loop delivers every posted
    message before it returns, so a host that only stopped when told by the message thread
    could keep it there for good on a slow machine. `atRound` runs once on the message
    thread, posted after that round, while the host goes on sending. */
class HostAutomation
{
public:
    HostAutomation (TalvorProcessor& processor, juce::int64 seed, int roundsToDo,
                    int atRound = -1, std::function<void()> onMessageThread = {})
        : thread ([this, &processor, seed, roundsToDo, atRound, action = std::move (onMessageThread)]
                  { run (processor, seed, roundsToDo, atRound, action); })
    {
    }

    ~HostAutomation()
    {
        if (thread.joinable())
            thread.join();
    }

    bool finished() const { return done.load(); }

private:
    void run (TalvorProcessor& processor, juce::int64 seed, int roundsToDo, int atRound,
              const std::function<void()>& action)
    {
        juce::Random random (seed);
        const auto parameters = processor.getParameters();

        for (int round = 0; round < roundsToDo; ++round)
        {
            for (auto* parameter : parameters)
                setAsAHostDoes (*parameter, random.nextFloat());
            processor.setCurrentProgram (random.nextInt (processor.getNumPrograms()));

            if (round == atRound && action)
                juce::MessageManager::callAsync (action);

            auto taken = std::make_shared<std::atomic<bool>> (false);
            juce::MessageManager::callAsync ([taken] { taken->store (true); });
            while (! taken->load())
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        done.store (true);
    }

    std::atomic<bool> done { false };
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
        HostAutomation host (*processor, 0x6aa39cb, 12);
        runMessageLoopWhile ([&] { return ! host.finished(); });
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
        HostAutomation host (*processor, 0x2d0aa90, 6, 2, [this] { this->editor.reset(); });
        runMessageLoopWhile ([&] { return ! host.finished(); });
    }
    ASSERT_EQ (this->editor, nullptr);
    runPostedMessages();
    processor.reset();
    runPostedMessages();
}
} // namespace marrowind::test
