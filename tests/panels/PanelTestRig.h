#pragma once

#include "editor/CableHost.h"
#include "editor/TalvorLookAndFeel.h"
#include "editor/Theme.h"
#include "editor/widgets/Jack.h"
#include "editor/widgets/LabeledKnob.h"
#include "editor/widgets/MiniKnob.h"
#include "editor/widgets/ModeBox.h"
#include "editor/widgets/SemitoneStepper.h"
#include "engine/TalvorProcessor.h"
#include "modules/Module.h"
#include "panels/PanelBase.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace marrowind::test
{
/** What a jack hands the editor when it is pressed. */
struct PressedJack
{
    int moduleIndex;
    int port;
    int output;
    int kind;
    juce::String label;
};

/** A cable host that records the jacks that start a cable drag. */
struct RecordingHost : talvor::CableHost
{
    bool patchHintsEnabled() override { return false; }
    void startCableDrag (talvor::Jack& jack) override
    {
        pressed.push_back ({ jack.moduleIndex, jack.portIndex, jack.isOutput, jack.kind, jack.label });
    }
    void moveCableDrag (juce::Point<int>) override {}
    void endCableDrag (juce::Point<int>) override {}
    void removeJackCable (talvor::Jack&) override {}

    std::vector<PressedJack> pressed;
};

/** Every descendant of a type, depth first in child order. */
template <typename Type>
void collect (juce::Component& component, std::vector<Type*>& found)
{
    for (auto* child : component.getChildren())
    {
        if (auto* typed = dynamic_cast<Type*> (child))
            found.push_back (typed);
        collect (*child, found);
    }
}

template <typename Type>
std::vector<Type*> all (juce::Component& component)
{
    std::vector<Type*> found;
    collect (component, found);
    return found;
}

/** A processor shared by the panel tests of one program (building one takes a while), a
    recording cable host and the editor's look-and-feel. */
class PanelRig : public ::testing::Test
{
protected:
    static TalvorProcessor& processor()
    {
        static auto* shared = new TalvorProcessor(); // lives until the program ends
        return *shared;
    }

    static juce::AudioProcessorValueTreeState& parameters() { return processor().getParameterState(); }

    static int indexOf (const juce::String& key) { return processor().findModuleIndex (key); }

    static talvor::Module& moduleAt (int index) { return *processor().getGraph().getModule (index); }

    void SetUp() override
    {
        talvor::selectCableColourSet (5);
        talvor::selectPanelFinish (4);
        lookAndFeel.applyThemeColours();
    }

    /** Sizes the panel, gives it the editor's look and lays it out. */
    template <typename Panel>
    Panel& place (Panel& panel, int width)
    {
        panel.setLookAndFeel (&lookAndFeel);
        panel.setSize (width, 432);
        panel.setVisible (true); // as the rack shows it
        return panel;
    }

    /** Presses every jack of the panel with the left button, in child order. */
    std::vector<PressedJack> pressEveryJack (juce::Component& panel)
    {
        host.pressed.clear();
        for (auto* jack : all<talvor::Jack> (panel))
            jack->mouseDown (makeMouseEvent (*jack, { 17, 13 }, juce::ModifierKeys::leftButtonModifier));
        return host.pressed;
    }

    /** The jack with this label and direction; `occurrence` counts from 0 among equals. */
    static talvor::Jack* jackNamed (juce::Component& panel, const juce::String& label, bool output, int occurrence = 0)
    {
        for (auto* jack : all<talvor::Jack> (panel))
            if (jack->label == label && (jack->isOutput != 0) == output && occurrence-- == 0)
                return jack;
        return nullptr;
    }

    /** Every port of the module has exactly one jack of its kind on the panel, every jack
        belongs to the module, and pressing a jack hands the host exactly that jack. */
    void expectJacksCoverTheModule (juce::Component& panel, int moduleIndex)
    {
        auto& module = moduleAt (moduleIndex);
        std::map<std::pair<int, int>, int> count; // (output, port) -> jacks

        for (const auto& pressed : pressEveryJack (panel))
        {
            EXPECT_EQ (pressed.moduleIndex, moduleIndex) << pressed.label;
            const auto& ports = pressed.output != 0 ? module.outputs : module.inputs;
            ASSERT_GE (pressed.port, 0) << pressed.label;
            ASSERT_LT (pressed.port, (int) ports.size()) << pressed.label;
            EXPECT_EQ (pressed.kind, ports[(size_t) pressed.port].kind) << pressed.label;
            ++count[{ pressed.output, pressed.port }];
        }

        for (int output = 0; output <= 1; ++output)
        {
            const auto& ports = output != 0 ? module.outputs : module.inputs;
            for (int port = 0; port < (int) ports.size(); ++port)
                EXPECT_EQ ((count[{ output, port }]), 1)
                    << (output != 0 ? "output " : "input ") << port << " " << ports[(size_t) port].name;
        }
    }

    /** (port, output, kind) of the jack with this label, through a press. */
    std::tuple<int, int, int> portOf (juce::Component& panel, const juce::String& label, bool output, int occurrence = 0)
    {
        auto* jack = jackNamed (panel, label, output, occurrence);
        if (jack == nullptr)
        {
            ADD_FAILURE() << "no jack " << label;
            return { -1, -1, -1 };
        }
        host.pressed.clear();
        jack->mouseDown (makeMouseEvent (*jack, { 17, 13 }, juce::ModifierKeys::leftButtonModifier));
        const auto& p = host.pressed.at (0);
        return { p.port, p.output, p.kind };
    }

    /** Every knob, mode box and stepper of the panel found its parameter. */
    static void expectEveryControlBound (juce::Component& panel)
    {
        for (auto* knob : all<talvor::LabeledKnob> (panel))
            EXPECT_NE (knob->parameter, nullptr) << knob->parameterId;
        for (auto* knob : all<talvor::MiniKnob> (panel))
            EXPECT_NE (knob->parameter, nullptr) << knob->parameterId;
        for (auto* box : all<talvor::ModeBox> (panel))
            EXPECT_TRUE (box->isBound()) << box->getName();
        for (auto* stepper : all<talvor::SemitoneStepper> (panel))
            EXPECT_NE (stepper->parameter, nullptr);
    }

    /** The parameter ids of the panel's knobs, in child order. */
    static juce::StringArray knobIds (juce::Component& panel)
    {
        juce::StringArray ids;
        for (auto* knob : all<talvor::LabeledKnob> (panel))
            ids.add (knob->parameterId);
        return ids;
    }

    /** PNGs of the panel in two finishes, and its face differs from a bare case. */
    void snapshotInTwoFinishes (talvor::PanelBase& panel, const juce::String& name)
    {
        talvor::PanelBase bare (panel.title, panel.subtitle, panel.instanceLabel);
        bare.showMakerPlate = panel.showMakerPlate;
        bare.setSize (panel.getWidth(), panel.getHeight());

        for (int finish : { 4, 0 })
        {
            talvor::selectPanelFinish (finish);
            lookAndFeel.applyThemeColours (&panel);
            const auto image = renderComponent (panel);
            saveSnapshot (image, "panel-" + name + "-" + talvor::panelFinishes[(size_t) finish].name);

            const auto bareImage = renderComponent (bare);
            int differing = 0;
            for (int y = 0; y < image.getHeight(); y += 2)
                for (int x = 0; x < image.getWidth(); x += 2)
                    differing += image.getPixelAt (x, y) != bareImage.getPixelAt (x, y) ? 1 : 0;
            EXPECT_GT (differing, 200) << name << ": the face draws over the case";
        }

        talvor::selectPanelFinish (4);
        lookAndFeel.applyThemeColours (&panel);
    }

    RecordingHost host;
    talvor::TalvorLookAndFeel lookAndFeel;
};
} // namespace marrowind::test
