#pragma once

#include "editor/look/TalvorLookAndFeel.h"
#include "editor/look/Theme.h"
#include "editor/widgets/CableHost.h"
#include "editor/widgets/Jack.h"
#include "editor/widgets/LabeledKnob.h"
#include "editor/widgets/Led.h"
#include "editor/widgets/MiniKnob.h"
#include "editor/widgets/ModeBox.h"
#include "editor/widgets/SemitoneStepper.h"
#include "engine/Cabinet.h"
#include "engine/TalvorProcessor.h"
#include "modules/AllModules.h"
#include "modules/Module.h"
#include "panels/ConfluxPanel.h"
#include "panels/DopplerPanel.h"
#include "panels/IrisGatePanel.h"
#include "panels/MemoryCorePanel.h"
#include "panels/PanelBase.h"
#include "panels/PrismPanel.h"
#include "panels/SpectraPanel.h"
#include "panels/ThrusterArrayPanel.h"
#include "panels/TimeRiftPanel.h"
#include "panels/VectorFieldPanel.h"
#include "panels/VoidChamberPanel.h"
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
    int moduleIndex = -1;
    int port = -1;
    int output = -1;
    int kind = -1;
    juce::String label;
};

/** A cable host that records the jacks that start a cable drag. */
struct RecordingHost : talvor::CableHost
{
    bool patchHintsEnabled() override { return hints; }
    void startCableDrag (talvor::Jack& jack) override
    {
        pressed.push_back ({ jack.moduleIndex, jack.portIndex, jack.isOutput, jack.kind, jack.label });
    }
    void moveCableDrag (juce::Point<int>) override {}
    void endCableDrag (juce::Point<int>) override {}
    void removeJackCable (talvor::Jack&) override {}

    std::vector<PressedJack> pressed;
    bool hints = true; // jacks draw their patch-hint tags, as in the editor by default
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

/** Every jack anywhere inside the component, in child order. */
inline std::vector<talvor::Jack*> jacksOf (juce::Component& component) { return all<talvor::Jack> (component); }

/** The jack with this label and direction; `occurrence` counts from 0 among equals. */
inline talvor::Jack* findJack (juce::Component& panel, const juce::String& label, bool output, int occurrence = 0)
{
    for (auto* jack : jacksOf (panel))
        if (jack->label == label && (jack->isOutput != 0) == output && occurrence-- == 0)
            return jack;
    return nullptr;
}

/** Presses a jack with the left button as a user would and returns what the host got
    (all -1 when the jack started no drag). */
inline PressedJack press (RecordingHost& host, talvor::Jack& jack)
{
    host.pressed.clear();
    jack.mouseDown (makeMouseEvent (jack, { 17, 13 }, juce::ModifierKeys::leftButtonModifier));
    return host.pressed.empty() ? PressedJack {} : host.pressed.back();
}

/** The child component whose top-left corner is at `position`, of type T, or null. */
template <typename T>
T* childAt (juce::Component& parent, juce::Point<int> position)
{
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<T*> (child); typed != nullptr && child->getPosition() == position)
            return typed;
    return nullptr;
}

/** How many of the lights are lit. */
inline int litCount (const std::vector<talvor::Led*>& lights)
{
    int lit = 0;
    for (auto* led : lights)
        lit += led->brightness > 0.5f ? 1 : 0;
    return lit;
}

/** Every jack of the panel stands for the module port it names: same module, index in
    range, direction and kind. */
inline void expectJacksMatchModule (juce::Component& panel, const talvor::Module& module, int moduleIndex)
{
    for (auto* jack : jacksOf (panel))
    {
        EXPECT_EQ (jack->moduleIndex, moduleIndex);
        const auto& ports = jack->isOutput != 0 ? module.outputs : module.inputs;
        ASSERT_LT ((size_t) jack->portIndex, ports.size()) << jack->label;
        EXPECT_EQ ((int) ports[(size_t) jack->portIndex].kind, jack->kind) << jack->label;
    }
}

/** The panel of a module key built the way the editor's factory builds it (instance
    letter "A"), sized to its rack spaces and laid out; null for a type without one here. */
inline std::unique_ptr<talvor::PanelBase> makeModulePanel (TalvorProcessor& processor, talvor::CableHost& host,
                                                           const juce::String& key)
{
    auto& state = processor.getParameterState();
    const int index = processor.findModuleIndex (key);
    auto* module = processor.getGraph().getModule (index);
    const juce::String letter ("A");
    std::unique_ptr<talvor::PanelBase> panel;

    if (key.startsWith ("env"))
        panel = std::make_unique<talvor::ThrusterArrayPanel> (state, host, index, key, letter,
                                                              dynamic_cast<talvor::ThrusterArray*> (module));
    else if (key.startsWith ("lpg"))
        panel = std::make_unique<talvor::IrisGatePanel> (state, host, index, key, letter);
    else if (key.startsWith ("flt"))
        panel = std::make_unique<talvor::PrismPanel> (state, host, index, key, letter);
    else if (key.startsWith ("spc"))
        panel = std::make_unique<talvor::SpectraPanel> (state, host, index, key, letter);
    else if (key.startsWith ("dly"))
        panel = std::make_unique<talvor::TimeRiftPanel> (state, host, index, key, letter);
    else if (key.startsWith ("rev"))
        panel = std::make_unique<talvor::VoidChamberPanel> (state, host, index, key, letter);
    else if (key.startsWith ("shf"))
        panel = std::make_unique<talvor::DopplerPanel> (state, host, index, key, letter);
    else if (key.startsWith ("mix"))
        panel = std::make_unique<talvor::ConfluxPanel> (state, host, index, key, letter);
    else if (key.startsWith ("rtr"))
        panel = std::make_unique<talvor::VectorFieldPanel> (state, host, index, key, letter);
    else if (key.startsWith ("loop"))
        panel = std::make_unique<talvor::MemoryCorePanel> (state, host, index, key, letter,
                                                           dynamic_cast<talvor::MemoryCore*> (module));

    if (panel != nullptr)
        panel->setSize (300 * moduleWidth (key), 432);

    return panel;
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
        host.hints = false;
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
        auto* jack = findJack (panel, label, output, occurrence);
        if (jack == nullptr)
        {
            ADD_FAILURE() << "no jack " << label;
            return { -1, -1, -1 };
        }
        const auto p = press (host, *jack);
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
