#pragma once

// Small helpers shared by the patch document, cabinet and undo tests.

#include "engine/TalvorProcessor.h"

#include <gtest/gtest.h>

namespace marrowind::test
{

inline float parameterValue (TalvorProcessor& p, const juce::String& id)
{
    auto* value = p.getParameterState().getRawParameterValue (id);
    EXPECT_NE (value, nullptr) << id;
    return value != nullptr ? value->load() : 0.0f;
}

/** Sets a parameter to a real value through the host-notifying path, as a knob does. */
inline void setParameterValue (TalvorProcessor& p, const juce::String& id, float realValue)
{
    auto* parameter = p.getParameterState().getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
}

inline float defaultValue (TalvorProcessor& p, const juce::String& id)
{
    auto* parameter = p.getParameterState().getParameter (id);
    EXPECT_NE (parameter, nullptr) << id;
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getDefaultValue()) : 0.0f;
}

inline juce::MemoryBlock stateBlob (TalvorProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

/** The document a state blob holds, between the blob's header and its closing zero. */
inline juce::String stateText (TalvorProcessor& p)
{
    const auto blob = stateBlob (p);
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, static_cast<int> (blob.getSize()) - 9);
}

inline talvor::Cable cableBetween (TalvorProcessor& p, const char* source, int sourcePort, const char* dest, int destPort)
{
    return { p.findModuleIndex (source), sourcePort, p.findModuleIndex (dest), destPort, -1 };
}

inline juce::ValueTree cabinetOf (TalvorProcessor& p)
{
    return p.getParameterState().state.getChildWithName ("CABINET");
}

/** Makes this thread the message thread for the scope, so direct change notifications
    and knob gestures are delivered. */
struct MessageThreadScope
{
    MessageThreadScope() { juce::MessageManager::getInstance(); }
    ~MessageThreadScope()
    {
        juce::DeletedAtShutdown::deleteAll();
        juce::MessageManager::deleteInstance();
    }
};

} // namespace marrowind::test
