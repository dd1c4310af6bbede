#pragma once

#include "engine/Connections.h"

#include <memory>
#include <mutex>

namespace talvor::testing
{
/** MIDI devices that exist only in a test: the test plugs and unplugs them; opening one
    succeeds while it is plugged in. Shared with the connections' thread, hence the lock. */
struct StandInMidiWorld
{
    std::mutex lock;
    juce::Array<juce::MidiDeviceInfo> inputs, outputs;

    void setInputs (juce::Array<juce::MidiDeviceInfo> list)
    {
        std::lock_guard<std::mutex> l (lock);
        inputs = std::move (list);
    }

    void setOutputs (juce::Array<juce::MidiDeviceInfo> list)
    {
        std::lock_guard<std::mutex> l (lock);
        outputs = std::move (list);
    }
};

class StandInMidiDevices : public MidiDevices
{
public:
    explicit StandInMidiDevices (std::shared_ptr<StandInMidiWorld> w) : world (std::move (w)) {}

    juce::Array<juce::MidiDeviceInfo> availableInputs() override
    {
        std::lock_guard<std::mutex> l (world->lock);
        return world->inputs;
    }

    juce::Array<juce::MidiDeviceInfo> availableOutputs() override
    {
        std::lock_guard<std::mutex> l (world->lock);
        return world->outputs;
    }

    std::unique_ptr<MidiPort> openInput (const juce::String& id, juce::MidiInputCallback&) override
    {
        return Connections::deviceListContains (availableInputs(), id) ? std::make_unique<MidiPort>() : nullptr;
    }

    std::unique_ptr<MidiPort> openOutput (const juce::String& id) override
    {
        return Connections::deviceListContains (availableOutputs(), id) ? std::make_unique<MidiPort>() : nullptr;
    }

private:
    std::shared_ptr<StandInMidiWorld> world;
};

/** Gives connections stand-in devices: two inputs and two outputs to begin with. */
inline std::shared_ptr<StandInMidiWorld> useStandInMidiDevices (Connections& connections)
{
    auto world = std::make_shared<StandInMidiWorld>();
    world->setInputs ({ juce::MidiDeviceInfo ("Keys", "in-1"), juce::MidiDeviceInfo ("Pads", "in-2") });
    world->setOutputs ({ juce::MidiDeviceInfo ("Synth", "out-1"), juce::MidiDeviceInfo ("Drums", "out-2") });
    connections.setMidiDevices (std::make_unique<StandInMidiDevices> (world));
    return world;
}
} // namespace talvor::testing
