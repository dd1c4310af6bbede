#pragma once

#include "editor/CableHost.h"
#include "editor/widgets/Jack.h"
#include "editor/widgets/LabeledKnob.h"
#include "editor/widgets/Led.h"
#include "editor/widgets/ModeBox.h"
#include "support/GuiTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace marrowind::test
{
/** What a jack handed the editor when it was pressed. */
struct JackPress
{
    int moduleIndex = -1;
    int port = -1;
    int isOutput = -1;
    int kind = -1;
    juce::String label;
};

/** A cable host that remembers the last jack that started a cable drag. */
class RecordingCableHost : public talvor::CableHost
{
public:
    void startCableDrag (talvor::Jack& jack) override
    {
        last = { jack.moduleIndex, jack.portIndex, jack.isOutput, jack.kind, jack.label };
        ++presses;
    }
    void moveCableDrag (juce::Point<int>) override {}
    void endCableDrag (juce::Point<int>) override {}
    void removeJackCable (talvor::Jack&) override {}

    JackPress last;
    int presses = 0;
};

/** Every jack anywhere inside the component, in child order. */
inline std::vector<talvor::Jack*> jacksOf (juce::Component& component)
{
    std::vector<talvor::Jack*> jacks;
    for (auto* child : component.getChildren())
    {
        if (auto* jack = dynamic_cast<talvor::Jack*> (child))
            jacks.push_back (jack);
        for (auto* inner : jacksOf (*child))
            jacks.push_back (inner);
    }
    return jacks;
}

/** Presses a jack with the left button as a user would and returns what the host got. */
inline JackPress press (RecordingCableHost& host, talvor::Jack& jack)
{
    host.last = {};
    jack.mouseDown (makeMouseEvent (jack, { 17, 13 }, juce::ModifierKeys::leftButtonModifier));
    return host.last;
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
} // namespace marrowind::test

#include "engine/Cabinet.h"
#include "engine/TalvorProcessor.h"
#include "modules/AllModules.h"
#include "panels/ConfluxPanel.h"
#include "panels/DopplerPanel.h"
#include "panels/IrisGatePanel.h"
#include "panels/MemoryCorePanel.h"
#include "panels/PrismPanel.h"
#include "panels/SpectraPanel.h"
#include "panels/ThrusterArrayPanel.h"
#include "panels/TimeRiftPanel.h"
#include "panels/VectorFieldPanel.h"
#include "panels/VoidChamberPanel.h"

#include <memory>

namespace marrowind::test
{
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
} // namespace marrowind::test
