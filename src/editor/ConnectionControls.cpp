/*
 * Presents a panel for choosing MIDI devices, channels, the CC number, clock and transport
 * following, and OSC ports and host. All of these are kept as properties on the processor's
 * parameter state tree. IoSettings::read turns those properties into in-range values, and
 * showSettings puts them into the controls. Apply writes the controls back to the tree, stores
 * channels and flags in the connection state atomics, and reopens the connections. A timer
 * rebuilds the device lists only when the device set changes and refreshes the status line. Once
 * the panel is detached from its host, the processor pointer is null, and every method that needs
 * it returns early.
 */
#include "editor/ConnectionControls.h"

#include "editor/look/Fonts.h"
#include "editor/ScreenPlacement.h"
#include "engine/Connections.h"
#include "engine/PatchState.h"
#include "engine/TalvorProcessor.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace talvor
{
namespace
{
namespace Keys
{
// Property names on the parameter state tree. The port and host text fields also take these as
// their component names.
const juce::Identifier inputDevice ("ioInputDevice");
const juce::Identifier outputDevice ("ioOutputDevice");
const juce::Identifier inputChannel ("ioInputChannel");
const juce::Identifier outputChannel ("ioOutputChannel");
const juce::Identifier controller ("ioCC");
const juce::Identifier clock ("ioClock");
const juce::Identifier transport ("ioTransport");
const juce::Identifier osc ("ioOSC");
const juce::Identifier receivePort ("ioReceivePort");
const juce::Identifier sendPort ("ioSendPort");
const juce::Identifier host ("ioHost");
} // namespace Keys

// Text of item id 1 in both device lists. Choosing it makes chosenIdentifier return an empty
// identifier.
const char* const noDeviceText = "None / host MIDI";

// Written as UTF-8 bytes: the dashes are EN DASH, the minus a MINUS SIGN, then an ellipsis.
const char* const helpTextUtf8 =
    "Rack Translator to patch MIDI and OSC. OUT jacks bring signals IN from devices. IN jacks SEND to devices.\n"
    "MIDI: pitch 0 V = C4, 0.1 V/semitone; gate > 2.5 V; velocity/CC 0\xe2\x80\x93" "10 V. Clock OUT is 24 pulses/beat.\n"
    "OSC: /mwd/cv/1\xe2\x80\x93" "4 (\xe2\x88\x92" "10\xe2\x80\xa6" "10) or /mwd/gate/1\xe2\x80\x93" "4 (0/1). "
    "Sends CV at 50 Hz. OSC is control data, not audio.\n"
    "Choose devices here, or use the host's MIDI routing. Settings take effect when you tap Apply.";

/** A whole number property in lo..hi. Patch files may hold anything here: a value that is
    absent, not a whole number or outside the range reads as the default, so the lists
    always show a choice and Apply never stores a channel or controller that cannot be. */
int readLimitedInt (const juce::ValueTree& state, const juce::Identifier& key, int fallback, int lo, int hi)
{
    // Only a single leading sign is allowed before the digits. So "+7" passes, while "-", "1.5"
    // and "7 Hz" fall back. Surrounding spaces are trimmed first, so " 12 " reads as 12.
    const auto text = state.getProperty (key).toString().trim();
    const auto digits = text.startsWithChar ('-') || text.startsWithChar ('+') ? text.substring (1) : text;
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
        return fallback;

    // The whole text, sign included, is parsed, and then range-checked. For the output channel
    // (1..16), "17" and "-3" both give the fallback 1.
    const auto value = parseSaturatedInt (text);
    return value >= lo && value <= hi ? (int) value : fallback;
}

bool readBool (const juce::ValueTree& state, const juce::Identifier& key, bool fallback)
{
    // A stored value of any type is cast to bool. Only an absent property uses the fallback.
    return state.hasProperty (key) ? static_cast<bool> (state.getProperty (key)) : fallback;
}

juce::String readText (const juce::ValueTree& state, const juce::Identifier& key, const juce::String& fallback)
{
    return state.hasProperty (key) ? state.getProperty (key).toString() : fallback;
}

/** The selected id of box, or fallbackId when nothing is selected. */
int selectedIdOr (const juce::ComboBox& box, int fallbackId)
{
    // ComboBox reports 0 when no item is selected; JUCE item ids are never 0.
    const auto id = box.getSelectedId();
    return id != 0 ? id : fallbackId;
}

void setUpLabel (juce::Label& label, const juce::String& text, float fontHeight, int fontStyle = juce::Font::plain)
{
    // The component name is set to the visible text as well. The help and status labels rename
    // themselves afterwards.
    label.setName (text);
    label.setText (text, juce::dontSendNotification);
    label.setFont (makeFont (fontHeight, fontStyle));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setBorderSize ({ 1, 2, 1, 2 });
}
} // namespace

//==============================================================================
IoSettings IoSettings::read (const juce::ValueTree& state)
{
    // Defaults: input channel 0 means all channels, matching list id 1. The output channel
    // defaults to 1, the controller to 1, clock and transport to on, OSC to off, the ports to 9000
    // and 9001, and the host to loopback. Empty device identifiers leave the "None" item selected.
    IoSettings s;
    s.inputDevice = readText (state, Keys::inputDevice, {});
    s.outputDevice = readText (state, Keys::outputDevice, {});
    s.inputChannel = readLimitedInt (state, Keys::inputChannel, 0, 0, 16);
    s.outputChannel = readLimitedInt (state, Keys::outputChannel, 1, 1, 16);
    s.controller = readLimitedInt (state, Keys::controller, 1, 0, 127);
    s.clock = readBool (state, Keys::clock, true);
    s.transport = readBool (state, Keys::transport, true);
    s.osc = readBool (state, Keys::osc, false);
    // Port texts keep only their leading digits, up to maxPortDigits. For example, "90a1" becomes
    // "90".
    s.receivePort = limitPortText (readText (state, Keys::receivePort, "9000"));
    s.sendPort = limitPortText (readText (state, Keys::sendPort, "9001"));
    s.host = limitHostText (readText (state, Keys::host, "127.0.0.1"));
    return s;
}

juce::String IoSettings::limitPortText (const juce::String& text)
{
    // Only the leading run of digits survives, so "x80" becomes empty and "80x" becomes "80".
    return text.initialSectionContainingOnly ("0123456789").substring (0, maxPortDigits);
}

juce::String IoSettings::limitHostText (const juce::String& text)
{
    // The host text is only cut to maxHostLength characters; its content is not checked.
    return text.substring (0, maxHostLength);
}

int IoSettings::portNumber (const juce::String& text)
{
    // Leading digits only: "80x" is 80, "" and "x80" are 0. Saturated, never wrapped.
    const auto digits = text.initialSectionContainingOnly ("0123456789");
    // The value is clamped in 64 bits before narrowing, so a long digit run gives INT_MAX, not a
    // negative number. No port range is applied here.
    return (int) juce::jlimit<int64_t> (0, std::numeric_limits<int>::max(), parseSaturatedInt (digits));
}

//==============================================================================
ConnectionControls::ConnectionControls (TalvorProcessor& p)
    : processor (&p)
{
    setName ("MIDI and OSC connections");
    // The lists must hold their items before showSettings, or setSelectedId would find no matching
    // id.
    buildControls();
    showSettings (IoSettings::read (processor->getParameterState().state));

    // The forced fill selects the devices whose identifiers are stored in the tree, not the
    // previous on-screen choice.
    fillDeviceCombos (true);
    setSize (panelWidth, panelHeight);
    startTimer (refreshMilliseconds);
    // Runs once at once so the status line is filled without waiting for the first tick.
    timerCallback();
}

ConnectionControls::~ConnectionControls()
{
    stopTimer();

    // The listener is removed only if a host was ever tied through tieTo.
    if (host != nullptr)
        host->removeComponentListener (this);
}

// Item ids are offset because ids must be nonzero. Receive channel ids are channel+1, with id 1
// for all. Send channel ids equal the channel. Controller ids are CC+1.
void ConnectionControls::buildControls()
{
    // Lists.
    inputDeviceBox.setName ("MIDI input device");
    outputDeviceBox.setName ("MIDI output device");
    receiveChannelBox.setName ("MIDI receive channel");
    sendChannelBox.setName ("MIDI send channel");
    controllerBox.setName ("MIDI CC number");

    receiveChannelBox.addItem ("All channels", 1);
    for (int n = 1; n <= 16; ++n)
    {
        // For example, channel 3 is receive id 4 and send id 3.
        receiveChannelBox.addItem ("Ch " + juce::String (n), n + 1);
        sendChannelBox.addItem ("Ch " + juce::String (n), n);
    }
    for (int n = 0; n <= 127; ++n)
        controllerBox.addItem ("CC " + juce::String (n), n + 1);

    for (auto* box : { &inputDeviceBox, &outputDeviceBox, &receiveChannelBox, &sendChannelBox, &controllerBox })
        addAndMakeVisible (*box);

    // Labels.
    setUpLabel (titleLabel, "MIDI + OSC / external connections", 17.0f, juce::Font::bold);
    setUpLabel (inputLabel, "MIDI input", 13.0f);
    setUpLabel (outputLabel, "MIDI output", 13.0f);
    setUpLabel (channelsLabel, "Receive channel / Send channel / CC", 13.0f);
    setUpLabel (portsLabel, "OSC receive port / Send port", 13.0f);
    setUpLabel (hostLabel, "OSC destination (IP address or host)", 13.0f);

    setUpLabel (helpLabel, juce::String::fromUTF8 (helpTextUtf8), 12.0f);
    helpLabel.setName ("Connection help");
    helpLabel.setJustificationType (juce::Justification::topLeft);
    helpLabel.setMinimumHorizontalScale (1.0f);

    setUpLabel (statusLabel, {}, 12.0f);
    statusLabel.setName ("Connection status");
    statusLabel.setJustificationType (juce::Justification::topLeft);
    statusLabel.setMinimumHorizontalScale (1.0f);

    for (auto* label : { &titleLabel, &inputLabel, &outputLabel, &channelsLabel, &portsLabel, &hostLabel,
                         &helpLabel, &statusLabel })
        addAndMakeVisible (*label);

    // Toggles, each named after its text.
    const std::pair<juce::ToggleButton*, const char*> toggles[] = {
        { &clockToggle, "Receive MIDI clock" },
        { &transportToggle, "Receive transport" },
        { &oscToggle, "Enable OSC on local network" },
    };
    for (auto& [toggle, text] : toggles)
    {
        toggle->setButtonText (text);
        toggle->setName (text);
        addAndMakeVisible (*toggle);
    }

    // Text fields, each named after the property it stores.
    receivePortField.setName (Keys::receivePort.toString());
    sendPortField.setName (Keys::sendPort.toString());
    hostField.setName (Keys::host.toString());
    // These restrictions only limit typing; text set by showSettings is limited by IoSettings
    // instead.
    receivePortField.setInputRestrictions (IoSettings::maxPortDigits, "0123456789");
    sendPortField.setInputRestrictions (IoSettings::maxPortDigits, "0123456789");
    hostField.setInputRestrictions (IoSettings::maxHostLength);
    for (auto* field : { &receivePortField, &sendPortField, &hostField })
    {
        field->setMultiLine (false);
        field->setFont (makeFont (15.0f));
        field->setIndents (8, 11);
        addAndMakeVisible (*field);
    }

    // Buttons.
    applyButton.setButtonText ("Apply connections");
    applyButton.setName ("Apply connections");
    // Apply is the only path that writes the controls back to the tree and the processor.
    applyButton.onClick = [this] { applyIoSettings(); };

    panicButton.setButtonText ("Panic / notes off");
    panicButton.setName ("Panic / notes off");
    panicButton.onClick = [this] { panic(); };

    bluetoothButton.setButtonText ("Pair Bluetooth MIDI");
    bluetoothButton.setName ("Pair Bluetooth MIDI");
    // Pairing is offered only where JUCE reports the Bluetooth MIDI dialogue as available.
    bluetoothButton.setEnabled (juce::BluetoothMidiDevicePairingDialogue::isAvailable());
    bluetoothButton.onClick = [] { juce::BluetoothMidiDevicePairingDialogue::open(); };

    for (auto* button : { &applyButton, &panicButton, &bluetoothButton })
        addAndMakeVisible (*button);
}

void ConnectionControls::showSettings (const IoSettings& s)
{
    // This is the inverse of the id mapping in applyIoSettings. For example, inputChannel 0
    // selects id 1, "All channels", and controller 1 selects id 2.
    receiveChannelBox.setSelectedId (s.inputChannel + 1, juce::dontSendNotification);
    sendChannelBox.setSelectedId (s.outputChannel, juce::dontSendNotification);
    controllerBox.setSelectedId (s.controller + 1, juce::dontSendNotification);

    clockToggle.setToggleState (s.clock, juce::dontSendNotification);
    transportToggle.setToggleState (s.transport, juce::dontSendNotification);
    oscToggle.setToggleState (s.osc, juce::dontSendNotification);

    // setText bypasses the input restrictions, so the texts arrive already limited.
    receivePortField.setText (s.receivePort, false);
    sendPortField.setText (s.sendPort, false);
    hostField.setText (s.host, false);
}

//==============================================================================
void ConnectionControls::stayWithin (juce::Component& newHost)
{
    // The panel detaches as soon as it is no longer a child of the host, as well as when the host
    // is deleted.
    tieTo (newHost, true);
}

void ConnectionControls::stayWhile (juce::Component& newHost)
{
    // The panel detaches only when the host is deleted, so it may live outside the host's
    // hierarchy.
    tieTo (newHost, false);
}

void ConnectionControls::tieTo (juce::Component& newHost, bool mustStayInside)
{
    // The old host's listener is dropped first, so only one host at a time can trigger detach.
    if (host != nullptr)
        host->removeComponentListener (this);

    host = &newHost;
    tiedToHost = true;
    mustStayInsideHost = mustStayInside;
    newHost.addComponentListener (this);
    // The check runs at once, so a panel that must stay inside but is not yet there detaches
    // immediately.
    detachWhenOutsideHost();
}

void ConnectionControls::componentBeingDeleted (juce::Component&)
{
    detach();
}

void ConnectionControls::parentHierarchyChanged()
{
    // This covers the panel being moved out of the host after tying.
    detachWhenOutsideHost();
}

void ConnectionControls::detachWhenOutsideHost()
{
    // An untied panel never detaches here. A tied one detaches if it has no host, or if it must
    // stay inside and has left the host.
    if (tiedToHost && (host == nullptr || (mustStayInsideHost && ! host->isParentOf (this))))
        detach();
}

void ConnectionControls::detach()
{
    // Detaching is one-way: once the processor pointer is null, nothing here sets it again. The
    // panel stays visible but inert.
    stopTimer();
    processor = nullptr;
    applyButton.setEnabled (false);
    panicButton.setEnabled (false);
}

//==============================================================================
void ConnectionControls::fillDeviceCombos (bool force)
{
    if (processor == nullptr)
        return;

    auto& devices = processor->getConnections().getMidiDevices();
    const auto inputs = devices.availableInputs();
    const auto outputs = devices.availableOutputs();

    // The signature joins every input and output device's identifier and name, with I/O prefixes
    // so an input and an output with the same identity stay distinct.
    juce::String signature;
    for (const auto& d : inputs)
        signature << "I" << d.identifier << d.name;
    for (const auto& d : outputs)
        signature << "O" << d.identifier << d.name;

    // Skipping an unchanged set keeps an unapplied selection from being rebuilt on every tick.
    if (! force && signature == deviceSignature)
        return;

    deviceSignature = signature;
    refreshMidiDeviceLists (inputDeviceBox, inputDevices, inputs, Keys::inputDevice, force);
    refreshMidiDeviceLists (outputDeviceBox, outputDevices, outputs, Keys::outputDevice, force);
}

void ConnectionControls::refreshMidiDeviceLists (juce::ComboBox& box,
                                                 juce::Array<juce::MidiDeviceInfo>& storedList,
                                                 const juce::Array<juce::MidiDeviceInfo>& newList,
                                                 const juce::Identifier& property,
                                                 bool force)
{
    // A forced fill restores the identifier stored in the tree. A refresh keeps the identifier the
    // user currently has selected, taken from the previous list. If that device has gone, the list
    // falls back to id 1, "None".
    const auto wanted = force ? processor->getParameterState().state.getProperty (property).toString()
                              : chosenIdentifier (box, storedList);

    storedList = newList;
    box.clear (juce::dontSendNotification);
    box.addItem (noDeviceText, 1);

    int selectedId = 1;
    for (int i = 0; i < storedList.size(); ++i)
    {
        const auto& device = storedList.getReference (i);
        // A list item needs text; a device without a name shows its identifier.
        box.addItem (device.name.isNotEmpty() ? device.name : device.identifier, i + 2);
        // The first device with the wanted identifier wins. An empty wanted identifier matches
        // nothing, so "None" stays selected.
        if (selectedId == 1 && wanted.isNotEmpty() && device.identifier == wanted)
            selectedId = i + 2;
    }

    box.setSelectedId (selectedId, juce::dontSendNotification);
}

juce::String ConnectionControls::chosenIdentifier (const juce::ComboBox& box,
                                                   const juce::Array<juce::MidiDeviceInfo>& list) const
{
    // Device items start at id 2, so id 2 maps to index 0. Ids 1 ("None") and 0 (nothing selected)
    // give -1 and an empty identifier.
    const auto index = box.getSelectedId() - 2;
    return juce::isPositiveAndBelow (index, list.size()) ? list.getReference (index).identifier : juce::String();
}

//==============================================================================
void ConnectionControls::applyIoSettings()
{
    if (processor == nullptr)
        return;

    const auto inputIdentifier = chosenIdentifier (inputDeviceBox, inputDevices);
    const auto outputIdentifier = chosenIdentifier (outputDeviceBox, outputDevices);

    // A list with nothing selected counts as its default.
    const int inputChannel = selectedIdOr (receiveChannelBox, 1) - 1;
    const int outputChannel = selectedIdOr (sendChannelBox, 1);
    const int controller = selectedIdOr (controllerBox, 2) - 1;
    const bool clock = clockToggle.getToggleState();
    const bool transport = transportToggle.getToggleState();
    const bool osc = oscToggle.getToggleState();
    const auto receiveText = receivePortField.getText();
    const auto sendText = sendPortField.getText();
    const auto hostText = hostField.getText();

    // The properties are written with no undo manager, so Apply cannot be undone through one.
    auto state = processor->getParameterState().state;
    state.setProperty (Keys::inputDevice, inputIdentifier, nullptr);
    state.setProperty (Keys::outputDevice, outputIdentifier, nullptr);
    state.setProperty (Keys::inputChannel, inputChannel, nullptr);
    state.setProperty (Keys::outputChannel, outputChannel, nullptr);
    state.setProperty (Keys::controller, controller, nullptr);
    state.setProperty (Keys::clock, clock, nullptr);
    state.setProperty (Keys::transport, transport, nullptr);
    state.setProperty (Keys::osc, osc, nullptr);
    // Port texts are stored as typed; the numbers used below are parsed separately by portNumber.
    state.setProperty (Keys::receivePort, receiveText, nullptr);
    state.setProperty (Keys::sendPort, sendText, nullptr);
    state.setProperty (Keys::host, hostText.trim(), nullptr);

    auto& connectionState = processor->getConnectionState();
    // The engine-facing values go into the connection state atomics after the tree has been
    // updated.
    connectionState.inputChannel.store (inputChannel);
    connectionState.outputChannel.store (outputChannel);
    connectionState.controllerNumber.store (controller);
    connectionState.followClock.store (clock);
    connectionState.followTransport.store (transport);

    // The field texts are turned into port numbers here. For example, an empty receive field gives
    // port 0.
    processor->getConnections().openConnections (inputIdentifier, outputIdentifier, osc,
                                                 IoSettings::portNumber (receiveText), hostText,
                                                 IoSettings::portNumber (sendText));
    // Updates the status line at once to show the result of reopening.
    timerCallback();
}

void ConnectionControls::panic()
{
    if (processor == nullptr)
        return;

    auto& connectionState = processor->getConnectionState();
    // Both requests are only raised as flags; nothing here waits for them to be handled.
    connectionState.midiResetRequest.store (true);
    connectionState.panicRequest.store (true);
}

void ConnectionControls::timerCallback()
{
    // A detached panel stops its own timer on the next tick.
    if (processor == nullptr)
    {
        stopTimer();
        return;
    }

    fillDeviceCombos (false);
    statusLabel.setText (statusLineText(), juce::dontSendNotification);
}

juce::String ConnectionControls::statusLineText() const
{
    if (processor == nullptr)
        return {};

    const auto& s = processor->getConnectionState();
    juce::String text = processor->getConnections().connectionStatusText();
    // The status line looks like "<status>\nMIDI 3 in / 0 out   OSC 0 in / 0 out".
    text << "\nMIDI " << s.midiInCount.load() << " in / " << s.midiOutCount.load() << " out"
         << "   OSC " << s.oscInCount.load() << " in / " << s.oscOutCount.load() << " out";
    return text;
}

//==============================================================================
void ConnectionControls::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

void ConnectionControls::resized()
{
    // Rows are taken from the top in fixed heights inside a 12 px margin; the help label gets
    // whatever height is left.
    auto area = getLocalBounds().reduced (12);

    auto strip = [&area] (int height) { return area.removeFromTop (height); };

    auto halves = [] (juce::Rectangle<int> row, int inset, juce::Component& left, juce::Component& right)
    {
        // The left control gets half the row width, rounded down, and the right gets the rest. For
        // example, a 297 px row splits into 148 and 149.
        left.setBounds (row.removeFromLeft (row.getWidth() / 2).reduced (inset));
        right.setBounds (row.reduced (inset));
    };

    titleLabel.setBounds (strip (30));
    inputLabel.setBounds (strip (22));
    inputDeviceBox.setBounds (strip (40));
    outputLabel.setBounds (strip (22));
    outputDeviceBox.setBounds (strip (40));
    channelsLabel.setBounds (strip (24));

    {
        auto row = strip (40);
        // Any remainder from dividing by three goes to the controller list.
        const int third = row.getWidth() / 3;
        receiveChannelBox.setBounds (row.removeFromLeft (third).reduced (2));
        sendChannelBox.setBounds (row.removeFromLeft (third).reduced (2));
        controllerBox.setBounds (row.reduced (2));
    }

    halves (strip (36), 0, clockToggle, transportToggle);

    bluetoothButton.setBounds (strip (40));
    // A spacer strip taken only to add a gap.
    strip (6);
    oscToggle.setBounds (strip (40));
    portsLabel.setBounds (strip (22));
    halves (strip (40), 2, receivePortField, sendPortField);

    hostLabel.setBounds (strip (22));
    hostField.setBounds (strip (40));
    strip (8);
    halves (strip (44), 2, applyButton, panicButton);

    statusLabel.setBounds (strip (46));
    helpLabel.setBounds (area);
}

//==============================================================================
void showConnectionControls (TalvorProcessor& processor, juce::Component& host, juce::Rectangle<int> area)
{
    auto panel = std::make_unique<ConnectionControls> (processor);
    // A reference is kept before ownership moves into the call-out, so the panel can still be tied
    // to the host.
    auto& tied = *panel;
    auto& box = launchCallOutOnScreen (std::move (panel), area, host);

    // When the call-out sits inside the host, the panel must stay there. Otherwise it lives only
    // as long as the host does.
    if (box.getParentComponent() == &host)
        tied.stayWithin (host);
    else
        tied.stayWhile (host);
}

} // namespace talvor
