// The colours panels drawn on helper threads look up, as the framework finds them.

#include "editor/look/TalvorLookAndFeel.h"
#include "editor/render/JuceInternals.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <future>

namespace
{
using talvor::juceInternals::colourOf;

TEST (ComponentColours, AreTheColoursTheFrameworkFindsOnEveryThread)
{
    talvor::TalvorLookAndFeel look;
    juce::Component parent;
    parent.setLookAndFeel (&look);

    juce::Label ownColours, lookColours;
    juce::TextButton button ("b");
    juce::ComboBox box;
    for (auto* child : std::initializer_list<juce::Component*> { &ownColours, &lookColours, &button, &box })
        parent.addAndMakeVisible (child);

    ownColours.setColour (juce::Label::textColourId, juce::Colour (0xff123456));
    ownColours.setColour (juce::Label::outlineColourId, juce::Colour (0x00000000));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0x80fedcba));
    box.setColour (0x7fffffff, juce::Colours::red); // an id with no leading zeros in hex
    juce::Label alone; // outside the parent: the default look and feel

    const std::vector<int> ids { juce::Label::textColourId,        juce::Label::backgroundColourId,
                                 juce::Label::outlineColourId,     juce::TextButton::textColourOnId,
                                 juce::TextButton::textColourOffId, juce::ComboBox::outlineColourId,
                                 juce::ComboBox::arrowColourId,    0x7fffffff,
                                 0 };
    const std::vector<const juce::Component*> components { &ownColours, &lookColours, &button, &box, &alone };

    const auto mismatches = [&]
    {
        int wrong = 0;
        for (const auto* component : components)
            for (const int id : ids)
                wrong += colourOf (*component, id) != component->findColour (id) ? 1 : 0;
        return wrong;
    };

    EXPECT_EQ (mismatches(), 0);
    EXPECT_EQ (colourOf (ownColours, juce::Label::textColourId), juce::Colour (0xff123456));
    EXPECT_EQ (colourOf (box, 0x7fffffff), juce::Colours::red);

    // Another thread names the properties for itself and finds the same.
    EXPECT_EQ (std::async (std::launch::async, mismatches).get(), 0);

    // A colour set after the name was first made is found too.
    lookColours.setColour (juce::Label::backgroundColourId, juce::Colour (0xff00ff00));
    EXPECT_EQ (colourOf (lookColours, juce::Label::backgroundColourId), juce::Colour (0xff00ff00));

    parent.removeAllChildren();
    parent.setLookAndFeel (nullptr);
}
} // namespace
