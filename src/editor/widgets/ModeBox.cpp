#include "editor/widgets/ModeBox.h"

namespace talvor
{

ModeBox::ModeBox (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                  const juce::StringArray& itemTexts)
{
    comboBox.addItemList (itemTexts, 1);
    addAndMakeVisible (comboBox);

    // Items go in before the attachment, which selects the parameter's current choice.
    if (state.getParameter (parameterId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, parameterId, comboBox);
}

void ModeBox::resized()
{
    comboBox.setBounds (getLocalBounds());
}

} // namespace talvor
