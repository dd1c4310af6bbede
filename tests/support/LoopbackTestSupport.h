#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <thread>

namespace marrowind::test
{
/** Polls condition until it holds or timeoutMs passes; the machines running the tests may
    be slow, so the bound is generous and never part of what is checked. */
template <typename Condition>
bool waitFor (Condition condition, int timeoutMs = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}

/** A UDP port on the loopback interface that nothing uses right now. */
inline int freePort()
{
    juce::DatagramSocket probe (false);
    probe.bindToPort (0, "127.0.0.1");
    return probe.getBoundPort();
}
} // namespace marrowind::test
