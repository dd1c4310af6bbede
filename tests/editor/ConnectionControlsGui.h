#pragma once

// Interim GUI set-up for these tests until the shared GUI test support lands.
#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace talvor::testing
{
/** Delivers the messages already posted (async deletions, call-backs). */
inline void pumpMessages (int milliseconds = 20)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

struct GuiEnvironment
{
    // Kept to the end of the process: shutting the framework down from a static destructor
    // would run after the framework's own statics are gone.
    GuiEnvironment() { static auto* init = new juce::ScopedJuceInitialiser_GUI(); juce::ignoreUnused (init); }
};

inline juce::Image saveSnapshot (juce::Component& c, const juce::String& name)
{
    auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ("snapshots");
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return image;
}
} // namespace talvor::testing
