#include "editor/TalvorEditor.h"

#include "editor/Fonts.h"

TalvorEditor::TalvorEditor (TalvorProcessor& p) : AudioProcessorEditor (p), talvorProcessor (p)
{
    setSize (640, 360);
}

TalvorEditor::~TalvorEditor() = default;

void TalvorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15171c));
    g.setColour (juce::Colour (0xffe8e2d4));
    g.setFont (talvor::makeFont (28.0f, juce::Font::bold));
    g.drawText ("Marrowind", getLocalBounds().removeFromTop (getHeight() / 2), juce::Justification::centredBottom);
    g.setFont (talvor::makeFont (15.0f));
    g.drawText ("Audio and MIDI settings are under Options.", getLocalBounds().removeFromBottom (getHeight() / 2),
                juce::Justification::centredTop);
}

juce::AudioProcessorEditor* TalvorProcessor::createEditor()
{
    return new TalvorEditor (*this);
}
