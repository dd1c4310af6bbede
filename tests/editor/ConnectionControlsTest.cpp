/*
 * Tests the MIDI and OSC connection panel against a processor whose Connections read their device
 * lists from a MIDI world the test controls. Each test builds a ControlsRig, opens a panel, finds
 * child widgets by component name and drives them. It then clicks Apply and checks the ValueTree
 * properties, the processor's atomic connection state, the live Connections object and the status
 * label. Clicks and async deletions only take effect once the message queue is pumped for a short
 * time. Changes made on the Connections' own thread are polled with waitFor.
 */
#include "editor/ConnectionControls.h"
#include "editor/StandInMidiDevices.h"

#include "engine/Connections.h"
#include "engine/TalvorProcessor.h"
#include "support/GuiTestSupport.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using talvor::ConnectionControls;
using talvor::IoSettings;

namespace
{
// Expected first status line when OSC is enabled but a port is out of range or the host is blank;
// both cases of the invalid-OSC test compare against it.
juce::String oscNeedsPorts()
{
    return juce::String::fromUTF8 ("OSC needs ports 1024\xe2\x80\x93" "65535 and a destination host. ");
}

// Depth-first search below root (root itself is never tested) for the first child whose name
// matches and that casts to ComponentType. A matching name of the wrong type does not end the
// search; it carries on into that child and later siblings. Returns nullptr when nothing matches.
template <typename ComponentType>
ComponentType* findNamed (juce::Component& root, const juce::String& name)
{
    for (auto* child : root.getChildren())
    {
        if (child->getName() == name)
            if (auto* typed = dynamic_cast<ComponentType*> (child))
                return typed;

        // Widgets sit inside nested strips, so each child's subtree is searched before moving to
        // the next sibling.
        if (auto* found = findNamed<ComponentType> (*child, name))
            return found;
    }
    return nullptr;
}

/** A processor whose connections use stand-in MIDI devices, and a panel on it. */
struct ControlsRig
{
    // Member order matters: world's initialiser reads processor, so processor must be declared
    // first. Members are destroyed in reverse, so panel goes before world and processor.
    std::unique_ptr<TalvorProcessor> processor = std::make_unique<TalvorProcessor>();
    // Holds the device lists that tests replace with setInputs and setOutputs to simulate devices
    // appearing, vanishing or being renamed.
    std::shared_ptr<talvor::testing::StandInMidiWorld> world =
        talvor::testing::useStandInMidiDevices (processor->getConnections());
    // Empty until open(); calling open() again destroys the old panel and builds a new one, which
    // is how tests check what a fresh panel reads from stored state.
    std::unique_ptr<ConnectionControls> panel;

    // The panel stores its settings as "io..." properties on this tree; tests write it before
    // open() to act as previously stored settings.
    juce::ValueTree state() { return processor->getParameterState().state; }
    talvor::Connections& connections() { return processor->getConnections(); }

    ConnectionControls& open()
    {
        panel = std::make_unique<ConnectionControls> (*processor);
        return *panel;
    }

    // Each lookup helper finds a widget by component name anywhere under the panel and records a
    // non-fatal failure naming it when it is absent.
    juce::ComboBox& box (const char* name)
    {
        auto* found = findNamed<juce::ComboBox> (*panel, name);
        EXPECT_NE (found, nullptr) << name;
        return *found;
    }

    juce::TextEditor& field (const char* name)
    {
        auto* found = findNamed<juce::TextEditor> (*panel, name);
        EXPECT_NE (found, nullptr) << name;
        return *found;
    }

    juce::ToggleButton& toggle (const char* name)
    {
        auto* found = findNamed<juce::ToggleButton> (*panel, name);
        EXPECT_NE (found, nullptr) << name;
        return *found;
    }

    juce::Button& button (const char* name)
    {
        auto* found = findNamed<juce::Button> (*panel, name);
        EXPECT_NE (found, nullptr) << name;
        return *found;
    }

    // The status label has two lines, the state message and then the MIDI/OSC counters;
    // statusFirstLine keeps only the message.
    juce::String status() { return findNamed<juce::Label> (*panel, "Connection status")->getText(); }
    juce::String statusFirstLine() { return status().upToFirstOccurrenceOf ("\n", false, false); }

    /** Picks the device with this identifier in one of the device lists. */
    void choose (const char* boxName, const juce::String& deviceName)
    {
        // Matches on the item's display text, not the device identifier, and selects without
        // notification, so nothing reaches Connections until clickApply. The first matching item
        // wins.
        auto& b = box (boxName);
        for (int i = 0; i < b.getNumItems(); ++i)
            if (b.getItemText (i) == deviceName)
                return b.setSelectedItemIndex (i, juce::dontSendNotification);
        // Reached only when no item text equals deviceName.
        ADD_FAILURE() << "no item " << deviceName;
    }

    // JUCE's triggerClick posts the click as a message, so the handler runs only when
    // dispatchPending pumps the queue.
    void clickApply() { button ("Apply connections").triggerClick(); dispatchPending(); }

    static void dispatchPending()
    {
        // Runs the message loop for about 20 ms, sleeping 1 ms whenever the queue is empty, so
        // posted clicks and async deletions happen before the assertions.
        marrowind::test::pumpMessages (20);
    }
};

// Polls condition every 5 ms on the calling thread until it returns true. It returns false once
// the deadline (10 s by default) has passed with the condition still false. The condition is
// always checked before the deadline is.
template <typename Condition>
bool waitFor (Condition condition, int timeoutMs = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}
} // namespace

//==============================================================================
TEST (ConnectionControls, FreshStateShowsTheDefaultsAndEveryList)
{
    ControlsRig rig;
    auto& panel = rig.open();

    EXPECT_EQ (panel.getName(), "MIDI and OSC connections");
    // The panel sizes itself to 390 by 710 on construction.
    EXPECT_EQ (panel.getWidth(), 390);
    EXPECT_EQ (panel.getHeight(), 710);
    // A 1000 ms timer refreshes the status and device lists; later tests call timerCallback
    // directly instead of waiting for it.
    EXPECT_TRUE (panel.isTimerRunning());
    EXPECT_EQ (panel.getTimerInterval(), 1000);

    auto& receive = rig.box ("MIDI receive channel");
    auto& send = rig.box ("MIDI send channel");
    auto& cc = rig.box ("MIDI CC number");
    // Receive ids are channel + 1, with id 1 meaning all channels (stored as 0). Send ids equal
    // the channel. CC ids are number + 1, so CC 74 is id 75.
    ASSERT_EQ (receive.getNumItems(), 17);
    EXPECT_EQ (receive.getItemText (0), "All channels");
    EXPECT_EQ (receive.getItemId (0), 1);
    EXPECT_EQ (receive.getItemText (16), "Ch 16");
    EXPECT_EQ (receive.getItemId (16), 17);
    ASSERT_EQ (send.getNumItems(), 16);
    EXPECT_EQ (send.getItemText (0), "Ch 1");
    EXPECT_EQ (send.getItemId (15), 16);
    ASSERT_EQ (cc.getNumItems(), 128);
    EXPECT_EQ (cc.getItemText (0), "CC 0");
    EXPECT_EQ (cc.getItemText (127), "CC 127");
    EXPECT_EQ (cc.getItemId (127), 128);

    // With nothing stored, the defaults are all channels in, channel 1 out and CC 1.
    EXPECT_EQ (receive.getText(), "All channels");
    EXPECT_EQ (send.getText(), "Ch 1");
    EXPECT_EQ (cc.getText(), "CC 1");

    EXPECT_TRUE (rig.toggle ("Receive MIDI clock").getToggleState());
    EXPECT_TRUE (rig.toggle ("Receive transport").getToggleState());
    EXPECT_FALSE (rig.toggle ("Enable OSC on local network").getToggleState());
    EXPECT_EQ (rig.field ("ioReceivePort").getText(), "9000");
    EXPECT_EQ (rig.field ("ioSendPort").getText(), "9001");
    EXPECT_EQ (rig.field ("ioHost").getText(), "127.0.0.1");

    // Device lists: "None / host MIDI" first, then the devices in the system's order.
    auto& input = rig.box ("MIDI input device");
    auto& output = rig.box ("MIDI output device");
    // One "None" entry plus the world's two input devices; item id is index + 1.
    ASSERT_EQ (input.getNumItems(), 3);
    EXPECT_EQ (input.getItemText (0), "None / host MIDI");
    EXPECT_EQ (input.getItemText (1), "Keys");
    EXPECT_EQ (input.getItemId (2), 3);
    EXPECT_EQ (input.getText(), "None / host MIDI");
    ASSERT_EQ (output.getNumItems(), 3);
    EXPECT_EQ (output.getItemText (2), "Drums");
    EXPECT_EQ (output.getText(), "None / host MIDI");

    // The framework offers no Bluetooth MIDI pairing here.
    EXPECT_EQ (rig.button ("Pair Bluetooth MIDI").isEnabled(),
               juce::BluetoothMidiDevicePairingDialogue::isAvailable());
    EXPECT_NE (rig.button ("Panic / notes off").getButtonText(), "");

    // The help label text is checked in full, character for character.
    const auto help = findNamed<juce::Label> (panel, "Connection help")->getText();
    EXPECT_EQ (help, juce::String::fromUTF8 (
        "Rack Translator to patch MIDI and OSC. OUT jacks bring signals IN from devices. IN jacks SEND to devices.\n"
        "MIDI: pitch 0 V = C4, 0.1 V/semitone; gate > 2.5 V; velocity/CC 0\xe2\x80\x93" "10 V. Clock OUT is 24 pulses/beat.\n"
        "OSC: /mwd/cv/1\xe2\x80\x93" "4 (\xe2\x88\x92" "10\xe2\x80\xa6" "10) or /mwd/gate/1\xe2\x80\x93" "4 (0/1). Sends CV at 50 Hz. OSC is control data, not audio.\n"
        "Choose devices here, or use the host's MIDI routing. Settings take effect when you tap Apply."));

    // Fixed heading labels, which must exist under these exact names.
    for (auto* text : { "MIDI + OSC / external connections", "MIDI input", "MIDI output",
                        "Receive channel / Send channel / CC", "OSC receive port / Send port",
                        "OSC destination (IP address or host)" })
        EXPECT_NE (findNamed<juce::Label> (panel, text), nullptr) << text;

    // Nothing opened: the "off" message, then all four counters at zero.
    EXPECT_EQ (rig.status(), "Connections off / host MIDI available\nMIDI 0 in / 0 out   OSC 0 in / 0 out");
}

// Fixed pixel layout in a 390 px panel with 12 px margins (12 + 366 + 12 = 390). Full-width rows
// are 366 wide. The channel/CC row is three 118 px boxes at x 14, 136 and 258, 4 px apart. Halved
// rows are 183 px at x 12 and 195, or 179 px at 14 and 197.
TEST (ConnectionControls, LayoutStrips)
{
    ControlsRig rig;
    auto& panel = rig.open();

    const std::pair<const char*, juce::Rectangle<int>> expected[] = {
        { "MIDI + OSC / external connections", { 12, 12, 366, 30 } },
        { "MIDI input device", { 12, 64, 366, 40 } },
        { "MIDI output device", { 12, 126, 366, 40 } },
        { "MIDI receive channel", { 14, 192, 118, 36 } },
        { "MIDI send channel", { 136, 192, 118, 36 } },
        { "MIDI CC number", { 258, 192, 118, 36 } },
        { "Receive MIDI clock", { 12, 230, 183, 36 } },
        { "Receive transport", { 195, 230, 183, 36 } },
        { "Pair Bluetooth MIDI", { 12, 266, 366, 40 } },
        { "Enable OSC on local network", { 12, 312, 366, 40 } },
        { "ioReceivePort", { 14, 376, 179, 36 } },
        { "ioSendPort", { 197, 376, 179, 36 } },
        { "ioHost", { 12, 436, 366, 40 } },
        { "Apply connections", { 14, 486, 179, 40 } },
        { "Panic / notes off", { 197, 486, 179, 40 } },
        { "Connection status", { 12, 528, 366, 46 } },
        { "Connection help", { 12, 574, 366, 124 } },
    };

    for (const auto& [name, bounds] : expected)
    {
        // Any component type matches, so the first child carrying the name is the one measured.
        auto* c = findNamed<juce::Component> (panel, name);
        ASSERT_NE (c, nullptr) << name;
        EXPECT_EQ (c->getBounds(), bounds) << name;
    }
}

// Each case stores one raw value and expects the box text a new panel shows. Negative, too large,
// non-numeric and overflowing values all fall back to the default.
TEST (ConnectionControls, StoredSettingsSelectTheirItemsAndInvalidOnesTheDefaults)
{
    struct Case
    {
        const char* key;
        juce::var value;
        const char* boxName;
        const char* shown;
    };

    const Case cases[] = {
        { "ioOutputChannel", 16, "MIDI send channel", "Ch 16" },
        { "ioOutputChannel", 1, "MIDI send channel", "Ch 1" },
        { "ioInputChannel", 0, "MIDI receive channel", "All channels" },
        { "ioInputChannel", 16, "MIDI receive channel", "Ch 16" },
        { "ioCC", 0, "MIDI CC number", "CC 0" },
        { "ioCC", 127, "MIDI CC number", "CC 127" },
        // Out of range or not a whole number: the default.
        { "ioInputChannel", -1, "MIDI receive channel", "All channels" },
        { "ioInputChannel", 17, "MIDI receive channel", "All channels" },
        { "ioOutputChannel", 40, "MIDI send channel", "Ch 1" },
        { "ioOutputChannel", 0, "MIDI send channel", "Ch 1" },
        { "ioCC", 300, "MIDI CC number", "CC 1" },
        { "ioCC", -5, "MIDI CC number", "CC 1" },
        { "ioCC", "seven", "MIDI CC number", "CC 1" },
        { "ioOutputChannel", "99999999999999999999999", "MIDI send channel", "Ch 1" },
    };

    // A fresh rig per case keeps stored values from leaking between cases. The property is set
    // before open() because the panel reads it at construction.
    for (const auto& c : cases)
    {
        ControlsRig rig;
        rig.state().setProperty (c.key, c.value, nullptr);
        rig.open();
        EXPECT_EQ (rig.box (c.boxName).getText(), c.shown) << c.key << " = " << c.value.toString();
    }
}

// Apply writes what the panel shows, so invalid stored values are replaced by the defaults: 0 (all
// channels) in, channel 1 out and CC 1.
TEST (ConnectionControls, ApplyAfterInvalidStoredValuesStoresValidOnes)
{
    ControlsRig rig;
    rig.state().setProperty ("ioInputChannel", -1, nullptr);
    rig.state().setProperty ("ioOutputChannel", 40, nullptr);
    rig.state().setProperty ("ioCC", 300, nullptr);
    rig.open();
    rig.clickApply();

    EXPECT_EQ ((int) rig.state()["ioInputChannel"], 0);
    EXPECT_EQ ((int) rig.state()["ioOutputChannel"], 1);
    EXPECT_EQ ((int) rig.state()["ioCC"], 1);

    // The processor's atomic connection state must match the stored tree after Apply.
    auto& cs = rig.processor->getConnectionState();
    EXPECT_EQ (cs.inputChannel.load(), 0);
    EXPECT_EQ (cs.outputChannel.load(), 1);
    EXPECT_EQ (cs.controllerNumber.load(), 1);
}

TEST (ConnectionControls, StoredTextsGetTheLimitsOfTyping)
{
    struct Case
    {
        const char* key;
        juce::String stored;
        juce::String shown;
    };

    const Case cases[] = {
        { "ioReceivePort", "12345678", "12345" },
        { "ioReceivePort", "80abc9", "80" },
        { "ioSendPort", "x9001", "" },
        { "ioSendPort", "-9001", "" },
        { "ioHost", juce::String::repeatedString ("h", 300), juce::String::repeatedString ("h", 253) },
        { "ioHost", "  synth.local ", "  synth.local " },
    };

    for (const auto& c : cases)
    {
        ControlsRig rig;
        rig.state().setProperty (c.key, c.stored, nullptr);
        rig.open();
        EXPECT_EQ (rig.field (c.key).getText(), c.shown) << c.key << " = " << c.stored;
    }

    EXPECT_EQ (IoSettings::portNumber ("80"), 80);
    EXPECT_EQ (IoSettings::portNumber ("65535"), 65535);
    EXPECT_EQ (IoSettings::portNumber (""), 0);
    EXPECT_EQ (IoSettings::portNumber ("99999999999999999999"), std::numeric_limits<int>::max());
}

TEST (ConnectionControls, ApplyStoresTheChoicesAndOpensTheConnections)
{
    ControlsRig rig;
    rig.open();
    rig.choose ("MIDI input device", "Pads");
    rig.choose ("MIDI output device", "Synth");
    rig.box ("MIDI receive channel").setSelectedId (4);   // Ch 3
    rig.box ("MIDI send channel").setSelectedId (10);     // Ch 10
    rig.box ("MIDI CC number").setSelectedId (75);        // CC 74
    rig.toggle ("Receive MIDI clock").setToggleState (false, juce::dontSendNotification);
    rig.toggle ("Receive transport").setToggleState (false, juce::dontSendNotification);

    auto& cs = rig.processor->getConnectionState();
    // Captured before Apply, which is expected to raise connectionEpoch.
    const auto epochBefore = cs.connectionEpoch.load();
    rig.clickApply();

    auto s = rig.state();
    // Devices are stored by identifier, not display name: Pads is in-2 and Synth is out-1.
    EXPECT_EQ (s["ioInputDevice"].toString(), "in-2");
    EXPECT_EQ (s["ioOutputDevice"].toString(), "out-1");
    EXPECT_EQ ((int) s["ioInputChannel"], 3);
    EXPECT_EQ ((int) s["ioOutputChannel"], 10);
    EXPECT_EQ ((int) s["ioCC"], 74);
    EXPECT_FALSE ((bool) s["ioClock"]);
    EXPECT_FALSE ((bool) s["ioTransport"]);
    // OSC was left untouched, yet its flag and field defaults are stored as well.
    EXPECT_FALSE ((bool) s["ioOSC"]);
    EXPECT_EQ (s["ioReceivePort"].toString(), "9000");
    EXPECT_EQ (s["ioSendPort"].toString(), "9001");
    EXPECT_EQ (s["ioHost"].toString(), "127.0.0.1");

    EXPECT_EQ (cs.inputChannel.load(), 3);
    EXPECT_EQ (cs.outputChannel.load(), 10);
    EXPECT_EQ (cs.controllerNumber.load(), 74);
    EXPECT_FALSE (cs.followClock.load());
    EXPECT_FALSE (cs.followTransport.load());
    EXPECT_GT (cs.connectionEpoch.load(), epochBefore);

    // Connections opens the chosen devices by the stored identifiers.
    EXPECT_TRUE (rig.connections().hasMidiInput());
    EXPECT_TRUE (rig.connections().hasMidiOutput());
    EXPECT_EQ (rig.connections().getInputIdentifier(), "in-2");
    EXPECT_EQ (rig.connections().getOutputIdentifier(), "out-1");
    EXPECT_EQ (rig.statusFirstLine(), "MIDI / OSC ready");

    // A second panel shows what was stored.
    rig.open();
    // A new panel maps the stored identifiers back to the display names.
    EXPECT_EQ (rig.box ("MIDI input device").getText(), "Pads");
    EXPECT_EQ (rig.box ("MIDI output device").getText(), "Synth");
    EXPECT_EQ (rig.box ("MIDI CC number").getText(), "CC 74");
}

// Two cases in their own scopes, so each rig is torn down before the next is built.
TEST (ConnectionControls, InvalidOscSettingsAreReportedStoredAndLeaveMidiOpen)
{
    {
        ControlsRig rig;
        rig.open();
        rig.choose ("MIDI input device", "Keys");
        rig.choose ("MIDI output device", "Drums");
        rig.toggle ("Enable OSC on local network").setToggleState (true, juce::dontSendNotification);
        rig.field ("ioReceivePort").setText ("80");
        rig.clickApply();

        // Port 80 is below the accepted range. OSC stays off while the MIDI devices still open,
        // and the typed port and OSC flag are stored anyway.
        EXPECT_EQ (rig.statusFirstLine(), oscNeedsPorts());
        EXPECT_TRUE (rig.connections().hasMidiInput());
        EXPECT_TRUE (rig.connections().hasMidiOutput());
        EXPECT_FALSE (rig.connections().isOscEnabled());
        EXPECT_EQ (rig.state()["ioReceivePort"].toString(), "80");
        EXPECT_TRUE ((bool) rig.state()["ioOSC"]);
    }
    {
        ControlsRig rig;
        rig.open();
        rig.toggle ("Enable OSC on local network").setToggleState (true, juce::dontSendNotification);
        rig.field ("ioHost").setText ("  ");
        rig.clickApply();

        // A host of only spaces gives the same error.
        EXPECT_EQ (rig.statusFirstLine(), oscNeedsPorts());
        // hasProperty separates a stored empty host from a missing property; the blank host is
        // stored trimmed to empty.
        EXPECT_TRUE (rig.state().hasProperty ("ioHost"));
        EXPECT_EQ (rig.state()["ioHost"].toString(), "");
    }
}

TEST (ConnectionControls, NothingChosenAndOscOffSaysConnectionsOff)
{
    ControlsRig rig;
    rig.open();
    rig.clickApply();

    EXPECT_EQ (rig.status(), "Connections off / host MIDI available\nMIDI 0 in / 0 out   OSC 0 in / 0 out");
    // With no device and OSC off, Connections runs no thread.
    EXPECT_FALSE (rig.connections().isThreadRunning());

    // The counters show as they move.
    auto& cs = rig.processor->getConnectionState();
    // The counters are set directly, and timerCallback is called by hand so the status updates
    // without waiting a second.
    cs.midiInCount.store (12);
    cs.midiOutCount.store (3);
    cs.oscInCount.store (40);
    cs.oscOutCount.store (7);
    rig.panel->timerCallback();
    EXPECT_EQ (rig.status(), "Connections off / host MIDI available\nMIDI 12 in / 3 out   OSC 40 in / 7 out");
}

// Refreshing the device lists keeps the choice by identifier, not by position or name.
TEST (ConnectionControls, DeviceListChangesKeepTheChosenDeviceByIdentifier)
{
    ControlsRig rig;
    rig.open();
    rig.choose ("MIDI input device", "Pads");
    rig.choose ("MIDI output device", "Drums");

    // A new device appears ahead of the chosen ones: the choice follows its identifier.
    rig.world->setInputs ({ juce::MidiDeviceInfo ("Wind", "in-3"), juce::MidiDeviceInfo ("Keys", "in-1"),
                            juce::MidiDeviceInfo ("Pads", "in-2") });
    rig.world->setOutputs ({ juce::MidiDeviceInfo ("Lights", "out-3"), juce::MidiDeviceInfo ("Drums", "out-2") });
    rig.panel->timerCallback();

    auto& input = rig.box ("MIDI input device");
    auto& output = rig.box ("MIDI output device");
    // Wind is added ahead, so Pads moves to index 3 (id 4). Lights goes ahead of Drums, so Drums
    // gets id 3.
    EXPECT_EQ (input.getNumItems(), 4);
    EXPECT_EQ (input.getText(), "Pads");
    EXPECT_EQ (input.getSelectedId(), 4);
    EXPECT_EQ (output.getText(), "Drums");
    EXPECT_EQ (output.getSelectedId(), 3);

    // A device renamed under the same identifier stays chosen; a vanished one falls back.
    rig.world->setInputs ({ juce::MidiDeviceInfo ("Keys", "in-1") });
    // in-2 is gone, so the input falls back to None. out-2 kept its identifier under a new name,
    // so it stays chosen with the new text.
    rig.world->setOutputs ({ juce::MidiDeviceInfo ("Drums (2)", "out-2") });
    rig.panel->timerCallback();
    EXPECT_EQ (input.getText(), "None / host MIDI");
    EXPECT_EQ (output.getText(), "Drums (2)");

    // Nothing changed since: the lists stay as they are, the user's choice included.
    input.setSelectedId (2, juce::dontSendNotification);
    // The lists are unchanged since the last refresh, so they are not refilled and the manual pick
    // of Keys (id 2) survives.
    rig.panel->timerCallback();
    EXPECT_EQ (input.getText(), "Keys");
}

TEST (ConnectionControls, LostInputIsReportedUntilApply)
{
    ControlsRig rig;
    rig.open();
    rig.choose ("MIDI input device", "Keys");
    rig.clickApply();
    ASSERT_TRUE (rig.connections().hasMidiInput());

    rig.world->setInputs ({ juce::MidiDeviceInfo ("Pads", "in-2") });
    // Connections notices the loss on its own thread, so the test polls rather than checking once.
    ASSERT_TRUE (waitFor ([&] { return rig.connections().isInputLost(); }));
    rig.panel->timerCallback();
    EXPECT_EQ (rig.statusFirstLine(), "MIDI input disconnected. Reconnect and Apply.");
    // The box also falls back to None once its device is gone.
    EXPECT_EQ (rig.box ("MIDI input device").getText(), "None / host MIDI");

    // Plugged back in: still reported, until Apply opens it again.
    rig.world->setInputs ({ juce::MidiDeviceInfo ("Keys", "in-1"), juce::MidiDeviceInfo ("Pads", "in-2") });
    // The device reappearing does not clear the report; only the next Apply, which reopens it,
    // does.
    rig.panel->timerCallback();
    EXPECT_EQ (rig.statusFirstLine(), "MIDI input disconnected. Reconnect and Apply.");

    rig.choose ("MIDI input device", "Keys");
    rig.clickApply();
    EXPECT_EQ (rig.statusFirstLine(), "MIDI / OSC ready");
}

TEST (ConnectionControls, PanicRaisesTheResetAndPanicRequests)
{
    ControlsRig rig;
    rig.open();
    auto& cs = rig.processor->getConnectionState();
    // Both flags are cleared first, so the test shows the click is what raises them.
    cs.midiResetRequest.store (false);
    cs.panicRequest.store (false);

    rig.button ("Panic / notes off").triggerClick();
    // The click is posted, so the queue must be pumped before checking.
    ControlsRig::dispatchPending();

    EXPECT_TRUE (cs.midiResetRequest.load());
    EXPECT_TRUE (cs.panicRequest.load());
}

TEST (ConnectionControls, LoadedPatchChangesTheNextPanelButNoLiveConnection)
{
    ControlsRig rig;
    rig.open();
    rig.choose ("MIDI input device", "Keys");
    rig.clickApply();
    // The panel is destroyed before the patch loads, so the next open() reads the loaded values.
    rig.panel.reset();

    auto document = rig.processor->createPatchState();
    ASSERT_NE (document, nullptr);
    document->setAttribute ("ioInputDevice", "in-2");
    document->setAttribute ("ioOutputChannel", 7);
    document->setAttribute ("ioOSC", 1);
    document->setAttribute ("ioHost", "10.0.0.9");
    ASSERT_TRUE (rig.processor->loadPatchState (*document));

    // Loading a patch changes only stored settings: the open input is still in-1 and OSC stays
    // off.
    EXPECT_EQ (rig.connections().getInputIdentifier(), "in-1");
    EXPECT_FALSE (rig.connections().isOscEnabled());

    rig.open();
    EXPECT_EQ (rig.box ("MIDI input device").getText(), "Pads");
    EXPECT_EQ (rig.box ("MIDI send channel").getText(), "Ch 7");
    EXPECT_TRUE (rig.toggle ("Enable OSC on local network").getToggleState());
    EXPECT_EQ (rig.field ("ioHost").getText(), "10.0.0.9");
    EXPECT_EQ (rig.connections().getInputIdentifier(), "in-1");
    // The live connection is unchanged, so the status still reads ready.
    EXPECT_EQ (rig.statusFirstLine(), "MIDI / OSC ready");
}

TEST (ConnectionControls, LeavingTheHostLetsGoOfTheProcessor)
{
    ControlsRig rig;
    auto host = std::make_unique<juce::Component>();
    juce::Component frame;
    host->addAndMakeVisible (frame);
    auto& panel = rig.open();
    frame.addAndMakeVisible (panel);
    // Ties the panel to host, so removing any link between them marks the panel detached and stops
    // its timer.
    panel.stayWithin (*host);
    EXPECT_FALSE (panel.isDetached());
    EXPECT_TRUE (panel.isTimerRunning());

    // The host goes (the editor closes); the panel still exists but is done.
    host->removeChildComponent (&frame);
    EXPECT_TRUE (panel.isDetached());
    EXPECT_FALSE (panel.isTimerRunning());

    // Each public entry point is called after the processor is destroyed. The test only requires
    // that they return and that the timer stays stopped.
    rig.processor.reset();
    panel.timerCallback();
    panel.applyIoSettings();
    panel.panic();
    panel.fillDeviceCombos (true);
    EXPECT_FALSE (panel.isTimerRunning());
}

TEST (ConnectionControls, CallOutBoxOnTheHostGoesWithIt)
{
    ControlsRig rig;
    auto host = std::make_unique<juce::Component>();
    host->setSize (1200, 900);
    // Opens the panel in a box placed on host at the given area; the panel is then found by name
    // inside host.
    talvor::showConnectionControls (*rig.processor, *host, { 10, 10, 40, 20 });

    auto* panel = findNamed<ConnectionControls> (*host, "MIDI and OSC connections");
    ASSERT_NE (panel, nullptr);
    EXPECT_FALSE (panel->isDetached());
    EXPECT_TRUE (host->isParentOf (panel));

    // SafePointer becomes null once the component is deleted.
    juce::Component::SafePointer<ConnectionControls> watched (panel);
    host.reset();
    // Right after the host goes, the panel may already be deleted or only detached with its
    // deletion still posted.
    EXPECT_TRUE (watched == nullptr || watched->isDetached());

    // The processor may go before the box's own deletion has run.
    rig.processor.reset();
    ControlsRig::dispatchPending();
    EXPECT_EQ (watched, nullptr);
}

TEST (ConnectionControls, SnapshotShowsTheFieldsAndTitle)
{
    ControlsRig rig;
    rig.state().setProperty ("ioOSC", true, nullptr);
    rig.state().setProperty ("ioHost", "192.168.1.20", nullptr);
    auto& panel = rig.open();
    rig.choose ("MIDI input device", "Keys");

    // renderComponent and saveSnapshot write the panel image to a PNG for inspection; the width
    // checks that the whole 390 px panel was rendered.
    const auto image = marrowind::test::renderComponent (panel);
    marrowind::test::saveSnapshot (image, "connection_controls");
    ASSERT_EQ (image.getWidth(), 390);

    // Inside the host field, right of its text: the text editor's background.
    auto& host = rig.field ("ioHost");
    const auto background = host.findColour (juce::TextEditor::backgroundColourId);
    // Samples 12 px inside the host field's right edge at its vertical centre, past the end of the
    // short address text, where only the editor background should show.
    EXPECT_EQ (image.getPixelAt (host.getRight() - 12, host.getBounds().getCentreY()).getARGB(),
               background.getARGB());

    // The title strip holds text: pixels unlike the panel's background.
    const auto panelBackground = panel.findColour (juce::ResizableWindow::backgroundColourId);
    // Scans the title strip's bounds (12,12 to 378,42). More than 100 pixels differing from the
    // panel background counts as drawn title text.
    int textPixels = 0;
    for (int y = 12; y < 42; ++y)
        for (int x = 12; x < 378; ++x)
            if (image.getPixelAt (x, y).getARGB() != panelBackground.getARGB())
                ++textPixels;
    EXPECT_GT (textPixels, 100);
}
