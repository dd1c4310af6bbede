#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace talvor
{
class CableHost;

/** A patch socket of a panel, 34 x 40 px: the socket centred at (width / 2, 13) and the
    port name underneath. It owns no cables; presses go to the editor as cable host. */
class Jack : public juce::Component
{
public:
    Jack (CableHost* host, int moduleIndex, int portIndex, int isOutput, int kind, const juce::String& label);

    static constexpr int jackWidth = 34;
    static constexpr int jackHeight = 40;
    static constexpr int socketCentreY = 13;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** The socket centre in this component's coordinates. */
    juce::Point<float> socketCentre() const noexcept { return { (float) getWidth() * 0.5f, (float) socketCentreY }; }

    CableHost* const cableHost;
    const int moduleIndex;
    const int portIndex; // position in the module's output list (outputs) or input list (inputs)
    const int isOutput;  // 1 for an output
    const int kind;      // talvor::PortKind: 0 control voltage, 1 audio, 2 gate
    const juce::String label;

private:
    void paintAudioSocket (juce::Graphics& g, juce::Point<float> centre) const;
    void paintControlSocket (juce::Graphics& g, juce::Point<float> centre) const;

    bool rightPress = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Jack)
};

} // namespace talvor
