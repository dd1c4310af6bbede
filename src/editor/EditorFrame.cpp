#include "editor/TalvorEditor.h"

#include "editor/EditorFrame.h"
#include "editor/Fonts.h"
#include "editor/Theme.h"

using namespace talvor;

void TalvorEditor::RackViewport::visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea)
{
    if (onVisibleAreaChanged)
        onVisibleAreaChanged (newVisibleArea);
}

//==============================================================================
void TalvorEditor::Content::paint (juce::Graphics& g)
{
    const auto background = theme().rackBackground;
    g.setGradientFill (juce::ColourGradient::vertical (background.brighter (0.08f), 0.0f, background.darker (0.25f),
                                                       (float) getHeight()));
    g.fillAll();

    g.setColour (juce::Colours::black.withAlpha (0.35f));

    for (int row = 0; row < rackRows - 1; ++row)
        g.fillRect (0, frame::rowBarTop (row), getWidth(), frame::rowBarHeight);
}

//==============================================================================
bool TalvorEditor::Chrome::hitTest (int x, int y)
{
    if (y < frame::headerHeight || x < leftWidth || x >= getWidth() - rightWidth)
        return true;

    for (auto* child : getChildren())
        if (child->isVisible() && child->getBounds().contains (x, y))
            return true;

    return false;
}

void TalvorEditor::Chrome::paint (juce::Graphics& g)
{
    const int bandHeight = getHeight() - frame::headerHeight;
    const juce::Rectangle<int> leftBand (0, frame::headerHeight, leftWidth, bandHeight);
    const juce::Rectangle<int> rightBand (getWidth() - rightWidth, frame::headerHeight, rightWidth, bandHeight);

    g.setColour (theme().rackBackground);
    g.fillRect (0, 0, getWidth(), frame::headerHeight);
    g.fillRect (leftBand);
    g.fillRect (rightBand);

    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.fillRect (leftBand);
    g.fillRect (rightBand);
}

//==============================================================================
void TalvorEditor::Header::paint (juce::Graphics& g)
{
    const auto ink = theme().toolbarText;

    g.setColour (ink);
    g.setFont (makeFont (16.0f, juce::Font::bold));
    g.drawText ("Marrowind", juce::Rectangle<int> (14, 8, 340, 22), juce::Justification::centredLeft, true);

    if (getWidth() >= frame::usageHintMinWidth)
    {
        g.setColour (ink.withAlpha (0.65f));
        g.setFont (makeFont (10.0f));
        g.drawText ("drag modules from the drawer   -   drag jacks or cable plugs to patch   -   right-click/Delete: unpatch",
                    juce::Rectangle<int> (getWidth() - 664, 12, 650, 16), juce::Justification::centredRight, true);
    }
}

//==============================================================================
void TalvorEditor::DiceButton::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown() && onRightClick)
    {
        onRightClick();
        return;
    }

    juce::TextButton::mouseDown (event);
}
