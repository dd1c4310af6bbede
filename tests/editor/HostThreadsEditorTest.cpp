// The validator's parameter thread-safety test with the editor open: its knobs, panels and
// cable views follow parameter changes and program changes from the host's threads.

#include "EditorTestRig.h"
#include "library/FactoryPreset.h"
#include "support/HostThreads.h"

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
