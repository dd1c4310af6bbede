#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

class TalvorProcessor;

namespace talvor
{
//==============================================================================
/** The connection settings as the "io" properties of the state tree hold them, read the
    way the panel shows them: numbers limited to their lists, port and host texts limited
    as typing would limit them. The properties travel with every patch file, so anything
    may stand in them. */
struct IoSettings
{
    juce::String inputDevice, outputDevice; // device identifiers; empty = none
    int inputChannel = 0;                   // 0 = all channels, else 1..16
    int outputChannel = 1;                  // 1..16
    int controller = 1;                     // 0..127
    bool clock = true, transport = true, osc = false;
    juce::String receivePort { "9000" }, sendPort { "9001" }, host { "127.0.0.1" };

    static IoSettings read (const juce::ValueTree& state);

    static constexpr int maxPortDigits = 5;
    static constexpr int maxHostLength = 253;

    /** The leading digits of text, at most five of them. */
    static juce::String limitPortText (const juce::String& text);
    /** The first 253 characters of text. */
    static juce::String limitHostText (const juce::String& text);
    /** A port text as a number: its leading digits, 0 when there are none. */
    static int portNumber (const juce::String& text);
};

//==============================================================================
/** The "MIDI and OSC connections" panel: the translator's own MIDI devices, channels and
    controller, clock and transport following, and OSC ports and destination. Choices are
    stored in the state tree's "io" properties and take effect only on "Apply connections";
    a status line, refreshed every second, tells what is open and what went through.

    The panel usually sits in a call-out box on the editor. Once it has been told to
    stayWithin the editor and leaves it (the window closes, the state is reset), it stops
    its timer and never touches the processor again, even before the box is deleted. */
class ConnectionControls : public juce::Component,
                           public juce::Timer,
                           private juce::ComponentListener
{
public:
    static constexpr int panelWidth = 390;
    static constexpr int panelHeight = 710;
    static constexpr int refreshMilliseconds = 1000;

    explicit ConnectionControls (TalvorProcessor& processor);
    ~ConnectionControls() override;

    /** Ties the panel's life to host: once the panel is no longer inside host (or host is
        gone), the panel detaches from the processor for good. */
    void stayWithin (juce::Component& host);

    /** The same tie for a panel shown outside host (on the desktop): it detaches when host
        is deleted. */
    void stayWhile (juce::Component& host);

    /** True once the panel has let go of the processor. */
    bool isDetached() const noexcept { return processor == nullptr; }

    /** Lists the MIDI devices again; the combo boxes are refilled when the lists changed
        or when force is set (then the stored choices are selected again). */
    void fillDeviceCombos (bool force);

    /** The "Apply connections" action: stores the choices and opens the connections. */
    void applyIoSettings();

    /** The "Panic / notes off" action. */
    void panic();

    /** Every second: device lists, then the status line. */
    void timerCallback() override;

    /** The two lines of the status: what is open, then the four message counters. */
    juce::String statusLineText() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;

private:
    void buildControls();
    void showSettings (const IoSettings& settings);
    void refreshMidiDeviceLists (juce::ComboBox& box,
                                 juce::Array<juce::MidiDeviceInfo>& storedList,
                                 const juce::Array<juce::MidiDeviceInfo>& newList,
                                 const juce::Identifier& property,
                                 bool force);
    juce::String chosenIdentifier (const juce::ComboBox& box,
                                   const juce::Array<juce::MidiDeviceInfo>& list) const;
    void detach();
    void detachWhenOutsideHost();
    void tieTo (juce::Component& host, bool mustStayInside);
    void componentBeingDeleted (juce::Component&) override;

    TalvorProcessor* processor;
    juce::Component::SafePointer<juce::Component> host;
    bool tiedToHost = false;
    bool mustStayInsideHost = true;

    juce::ComboBox inputDeviceBox, outputDeviceBox, receiveChannelBox, sendChannelBox, controllerBox;

    juce::Label titleLabel, inputLabel, outputLabel, channelsLabel, portsLabel, hostLabel;
    juce::Label helpLabel, statusLabel;

    juce::ToggleButton clockToggle, transportToggle, oscToggle;
    juce::TextEditor receivePortField, sendPortField, hostField;
    juce::TextButton applyButton, panicButton, bluetoothButton;

    juce::Array<juce::MidiDeviceInfo> inputDevices, outputDevices;
    juce::String deviceSignature;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectionControls)
};

/** Opens the panel in a call-out box pointing at area (host coordinates): on host where it
    fits there, so it goes when host goes, else on the screen, where it lets go of the
    processor when host goes. */
void showConnectionControls (TalvorProcessor& processor, juce::Component& host, juce::Rectangle<int> area);

} // namespace talvor
