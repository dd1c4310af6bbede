#pragma once

// A plug-in host driving the processor from threads of its own, as a strict plug-in
// validator does. The calling thread must be the message thread; it runs the message loop
// while the host's threads work, as a host's message thread would.

#include "engine/TalvorProcessor.h"

#include <atomic>
#include <functional>
#include <thread>

namespace juce
{
// The message loop's one-step dispatcher (juce_linux_Messaging.cpp); the program is built
// without modal loops, so runDispatchLoopUntil is not there.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace marrowind::test
{
/** Runs the message loop on this thread while `busy` returns true. */
inline void runMessageLoopWhile (const std::function<bool()>& busy)
{
    while (busy())
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

/** Runs the message loop until everything posted before this call has been delivered. */
inline void runPostedMessages()
{
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { delivered->store (true); });
    runMessageLoopWhile ([&] { return ! delivered->load(); });
}

/** How a plug-in wrapper hands a host's value for one parameter to the processor: the
    value is set and the parameter's listeners (knob attachments, panels) are told, on the
    host's thread. */
inline void setAsAHostDoes (juce::AudioProcessorParameter& parameter, float value)
{
    parameter.setValue (value);
    parameter.sendValueChangedMessageToListeners (value);
}

/** The validator's parameter thread-safety test, with the wrapper's program parameter as a
    program change, run on the message thread's behalf:
    - one host thread does `rounds` rounds of setValueNotifyingHost (random) on every
      automatable parameter, each round ending with a program change to a random program;
    - at the same time a second thread releases and prepares the processor (44.1 kHz, 32
      samples), then does `rounds` rounds of setValue (random) on every parameter followed
      by a 32-sample block, with a note-on in the first block and its note-off in the last;
    - the message loop runs meanwhile, and until every posted call has been delivered.
    Returns the last program the host asked for. */
inline int runValidatorThreadScenario (TalvorProcessor& processor, int rounds, juce::int64 seed)
{
    const auto parameters = processor.getParameters();
    std::atomic<int> running { 2 };
    int lastProgram = -1;

    std::thread automation ([&] {
        juce::Random random (seed);
        for (int round = 0; round < rounds; ++round)
        {
            for (auto* parameter : parameters)
                if (parameter->isAutomatable())
                    parameter->setValueNotifyingHost (random.nextFloat());

            lastProgram = random.nextInt (processor.getNumPrograms());
            processor.setCurrentProgram (lastProgram);
        }
        running.fetch_sub (1);
    });

    std::thread audio ([&] {
        juce::Random random (seed + 1);
        processor.releaseResources();
        processor.prepareToPlay (44100.0, 32);

        juce::AudioBuffer<float> buffer (2, 32);
        juce::MidiBuffer midi;
        for (int round = 0; round < rounds; ++round)
        {
            for (auto* parameter : parameters)
                parameter->setValue (random.nextFloat());

            midi.clear();
            if (round == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
            if (round == rounds - 1)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), 31);
            processor.processBlock (buffer, midi);
        }
        running.fetch_sub (1);
    });

    runMessageLoopWhile ([&] { return running.load() > 0; });
    automation.join();
    audio.join();
    runPostedMessages();
    return lastProgram;
}
} // namespace marrowind::test
