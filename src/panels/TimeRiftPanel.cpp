/*
 * Builds the stereo delay's face: eleven parameter knobs, SYNC and PING-PONG toggles, four input
 * and two output jacks, and two lights. Both toggles are bound to parameters, and the panel also
 * listens to those parameters directly. Any change, clicked or not, queues an async update that
 * runs updateSyncControls on the message thread, which swaps the time knobs for the division and
 * tempo knobs and hides X-FEED under ping-pong. The destructor detaches the listeners and cancels
 * the pending update before it tears down the widgets in reverse order of creation.
 */
#include "panels/TimeRiftPanel.h"

#include "editor/look/Fonts.h"
#include "editor/render/Render.h"
#include "editor/widgets/Led.h"
#include "panels/PanelRows.h"

namespace talvor
{
namespace
{

// Inputs and outputs number their ports separately, so IN A and OUT A are both port 0; the CV
// jacks sit below the audio inputs, where paintPanel prints the TIME CV legend.
const JackRow jackRows[] {
    { "IN A", false, kind::audio, 0, { 84, 332 } },  { "IN B", false, kind::audio, 1, { 122, 332 } },
    { "CV A", false, kind::cv, 2, { 84, 378 } },     { "CV B", false, kind::cv, 3, { 122, 378 } },
    { "OUT A", true, kind::audio, 0, { 206, 332 } }, { "OUT B", true, kind::audio, 1, { 244, 332 } },
};
} // namespace

TimeRiftPanel::TimeRiftPanel (juce::AudioProcessorValueTreeState& parameters, CableHost& host, int moduleIndex,
                              const juce::String& key, const juce::String& instanceLabel)
    : PanelBase ("TIME RIFT", "DELAY", instanceLabel)
{
    // Each knob is bound to the parameter named by the module key plus the suffix and becomes a
    // visible child at once; its bounds are set later in resized.
    const auto knob = [&] (std::unique_ptr<LabeledKnob>& member, const char* suffix, const char* label)
    {
        member = std::make_unique<LabeledKnob> (parameters, key + suffix, label, capRole::plain);
        addAndMakeVisible (*member);
    };

    knob (timeA, ".timeA", "TIME A");
    knob (timeB, ".timeB", "TIME B");
    knob (feedback, ".fb", "FEEDBACK");
    knob (crossFeed, ".xfeed", "X-FEED");
    knob (damp, ".damp", "DAMP");
    knob (rate, ".modrate", "RATE");
    knob (depth, ".moddepth", "DEPTH");
    knob (mix, ".mix", "MIX");
    knob (divA, ".divA", "DIV A");
    knob (divB, ".divB", "DIV B");
    knob (tempo, ".tempo", "TEMPO");

    addToggle (*this, syncButton, syncAttachment, parameters, key + ".sync", "SYNC");
    addToggle (*this, pingPongButton, pingPongAttachment, parameters, key + ".pingpong", "PING-PONG");

    // Each lookup yields null when the state has no such parameter, and every use below checks for
    // that.
    syncParameter = parameters.getParameter (key + ".sync");
    pingPongParameter = parameters.getParameter (key + ".pingpong");

    // The attachments move the parameter before onClick runs, so the new state shows.
    syncButton.onClick = [this] { updateSyncControls(); };
    pingPongButton.onClick = [this] { updateSyncControls(); };
    // Runs once now so the face matches the stored switches from the start; it must come after
    // every knob above is created, since it dereferences them.
    updateSyncControls();

    for (auto* parameter : { syncParameter, pingPongParameter })
        if (parameter != nullptr)
            parameter->addListener (this);

    addJackRows (*this, jacks, host, moduleIndex, jackRows);

    ledA = std::make_unique<Led>();
    ledB = std::make_unique<Led>();
    addAndMakeVisible (*ledA);
    addAndMakeVisible (*ledB);
    addLight (*ledA);
    addLight (*ledB);
}

TimeRiftPanel::~TimeRiftPanel()
{
    // Listeners go first and the pending update is cancelled next, so no callback can reach
    // updateSyncControls while the knobs below are being destroyed.
    for (auto* parameter : { pingPongParameter, syncParameter })
        if (parameter != nullptr)
            parameter->removeListener (this);
    cancelPendingUpdate();

    ledB.reset();
    ledA.reset();
    while (! jacks.empty())
        jacks.pop_back();

    // The attachments are dropped while their buttons, plain members destroyed after this body,
    // still exist.
    pingPongAttachment.reset();
    syncAttachment.reset();

    // Knobs go last, in reverse order of creation.
    for (auto* member : { &tempo, &divB, &divA, &mix, &depth, &rate, &damp, &crossFeed, &feedback, &timeB, &timeA })
        member->reset();
}

void TimeRiftPanel::updateSyncControls()
{
    // A normalised value above one half counts as on; with no sync parameter the time knobs stay
    // shown.
    const bool sync = syncParameter != nullptr && syncParameter->getValue() > 0.5f;

    // One set is visible at a time: the time pair without sync, the division pair and TEMPO with
    // it.
    timeA->setVisible (! sync);
    timeB->setVisible (! sync);
    divA->setVisible (sync);
    divB->setVisible (sync);
    tempo->setVisible (sync);
    // Shown and hidden knobs repaint where they lie; nothing else here reads these states,
    // so the panel is not drawn again whole (a roll sets them on every delay it makes).
    crossFeed->setVisible (! pingPongButton.getToggleState());
}

// triggerAsyncUpdate coalesces bursts, so several changes before the message loop runs lead to a
// single handleAsyncUpdate.
void TimeRiftPanel::parameterValueChanged (int, float)
{
    // Any thread: the audio thread never writes these, but automation paths may.
    triggerAsyncUpdate();
}

void TimeRiftPanel::handleAsyncUpdate()
{
    // The button attachments update their buttons before this runs (they were queued
    // first); still bring PING-PONG's state in line in case its update is pending.
    if (pingPongParameter != nullptr)
        pingPongButton.setToggleState (pingPongParameter->getValue() > 0.5f, juce::dontSendNotification);

    // The button's state is set first because updateSyncControls reads X-FEED's visibility from
    // the button, not from the parameter.
    updateSyncControls();
}

void TimeRiftPanel::resized()
{
    timeA->setBounds (14, 58, 86, 96);
    timeB->setBounds (104, 58, 86, 96);
    // The division knobs take the time knobs' exact bounds; only one pair is visible at once, so
    // they never overlap on screen.
    divA->setBounds (14, 58, 86, 96);
    divB->setBounds (104, 58, 86, 96);
    feedback->setBounds (196, 52, 86, 90);
    syncButton.setBounds (14, 160, 54, 20);
    pingPongButton.setBounds (72, 160, 78, 20);
    tempo->setBounds (200, 146, 78, 54);
    crossFeed->setBounds (14, 214, 64, 84);
    damp->setBounds (82, 214, 64, 84);
    rate->setBounds (150, 214, 64, 84);
    depth->setBounds (218, 214, 64, 84);
    mix->setBounds (14, 332, 56, 78);

    placeJackRows (jacks, jackRows);

    // The two lights sit between the input and output columns, level with the IN and CV rows.
    ledA->setBounds (167, 331, 22, 22);
    ledB->setBounds (167, 377, 22, 22);
}

void TimeRiftPanel::paintPanel (juce::Graphics& g)
{
    drawPanelSection (g, { 8, 46, 284, 158 }, "DELAY");
    drawPanelSection (g, { 8, 204, 284, 110 }, "CHARACTER");
    drawPanelSection (g, { 8, 322, 284, 104 }, "SIGNAL");

    g.setColour (legendInk());
    g.setFont (makeFont (7.5f));
    // The legend lies just above the two CV jacks at y 378.
    drawKeptText (g, "TIME CV", juce::Rectangle<int> (84, 368, 72, 9), juce::Justification::centredLeft, false);
}
} // namespace talvor
