/*
 * Checks the processor's parameter layout and its choice tables with GoogleTest. A bare host
 * processor builds the layout once per suite into a shared value-tree state. Tests then look
 * parameters up by id and compare each one's index in the host's parameter list, its name, range,
 * default and choice items against a table. They also check skewed ranges, whole-number steps,
 * clamping and state loading. Tests that change values build their own host, so the shared one
 * stays at its defaults, and a last group checks the delay-division, scale and name lists
 * directly.
 */
#include "engine/ChoiceLists.h"
#include "engine/ParameterLayout.h"
#include "engine/TalvorProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{

/** The smallest processor that can own a parameter state, so the layout can be tested
    on its own. */
class LayoutHost : public juce::AudioProcessor
{
public:
    // The state is built from the same layout factory the real processor uses, with no undo
    // manager. Constructing it registers each parameter with this processor, so getParameters()
    // lists them in layout order.
    LayoutHost() : state (*this, nullptr, "PARAMS", TalvorProcessor::createParameterLayout()) {}

    // The remaining overrides do nothing or return fixed values, because this host never plays
    // audio, shows an editor or stores state.
    const juce::String getName() const override { return "LayoutHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // Owns the parameter tree; every test reaches the layout through host->state.
    juce::AudioProcessorValueTreeState state;
};

class ParameterLayoutTest : public ::testing::Test
{
protected:
    // One host serves the whole suite, so the large layout is built only once. Because of this,
    // tests that use host must leave every value at its default.
    static void SetUpTestSuite() { host = new LayoutHost(); }
    static void TearDownTestSuite()
    {
        delete host;
        host = nullptr;
    }

    // Throws instead of returning null, so a missing id fails the current test with the id in the
    // message rather than dereferencing null.
    static juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* found = host->state.getParameter (id);
        if (found == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());
        return *found;
    }

    // Linear scan of the host's parameter list. It returns the first index whose id matches, or -1
    // when none does.
    static int positionOf (const juce::String& id)
    {
        const auto& all = host->getParameters();
        for (int i = 0; i < all.size(); ++i)
            if (dynamic_cast<juce::RangedAudioParameter*> (all[i])->getParameterID() == id)
                return i;
        return -1;
    }

    static LayoutHost* host;
};

// The suite's shared host. It is null outside SetUpTestSuite and TearDownTestSuite.
LayoutHost* ParameterLayoutTest::host = nullptr;

//==============================================================================

TEST_F (ParameterLayoutTest, HoldsEveryParameterOnceByKind)
{
    int floats = 0, ints = 0, bools = 0, choices = 0;
    std::set<juce::String> ids;

    for (auto* p : host->getParameters())
    {
        // The four JUCE parameter classes are distinct, so each parameter adds to at most one
        // counter. The id checks below still run for any parameter.
        if (dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr)
            ++floats;
        else if (dynamic_cast<juce::AudioParameterInt*> (p) != nullptr)
            ++ints;
        else if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)
            ++bools;
        else if (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr)
            ++choices;

        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
        // Every parameter must carry an id, so a failed cast stops the test here.
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getVersionHint(), 1);
        // set::insert returns false for an id already seen, so a duplicate fails and prints that
        // id.
        EXPECT_TRUE (ids.insert (withId->getParameterID()).second) << withId->getParameterID();
    }

    // The four kind counts add up to 5469. The highest position in the table below, 5468, is the
    // last index of a list of that size.
    EXPECT_EQ (host->getParameters().size(), talvor::numLayoutParameters);
    EXPECT_EQ (floats, 3813);
    EXPECT_EQ (ints, 96);
    EXPECT_EQ (bools, 780);
    EXPECT_EQ (choices, 780);
}

// One row of expectations for a single parameter, looked up by id.
struct Expected
{
    const char* id;
    int position;
    const char* name;
    float start, end;  // real range; bools 0..1, choices 0..items-1
    float defaultValue; // real value or item index
    const char* defaultText = nullptr; // the default item of a choice
    // Item count of a choice. It is checked only when the parameter is a choice.
    int numItems = 0;
};

// Positions follow from the per-type totals and the order of the sections. Every type
// appears with the first and the last parameter of its first instance.
const Expected expectedParameters[] {
    { "osc1.coarse", 0, "Duvivuzu Dedovuz A Frequency", 27.5f, 3520.0f, 261.63f },
    { "osc1.modindex", 9, "Duvivuzu Dedovuz A Mod Index", 0.0f, 10.0f, 0.0f },
    { "osc2.transpose", 12, "Duvivuzu Dedovuz B Transpose", -24.0f, 24.0f, 0.0f },
    { "osc24.coarse", 230, "Duvivuzu Dedovuz X Frequency", 27.5f, 3520.0f, 261.63f },
    { "envA1.attack", 240, "Thruster Array A1 Attack", 0.0005f, 10.0f, 0.003f },
    { "envA1.mode", 242, "Thruster Array A1 Mode", 0.0f, 2.0f, 1.0f, "Sustained", 3 },
    { "envA4.mode", 251, "Thruster Array A4 Mode", 0.0f, 2.0f, 1.0f, "Sustained", 3 },
    { "envB3.decay", 259, "Thruster Array B3 Decay", 0.002f, 10.0f, 0.35f },
    { "lpgA1.level", 528, "Divo Vozu A1 Level", 0.0f, 10.0f, 0.0f },
    { "lpgA1.mode", 529, "Divo Vozu A1 Mode", 0.0f, 2.0f, 1.0f, "Combo", 3 },
    { "lpgA4.mode", 535, "Divo Vozu A4 Mode", 0.0f, 2.0f, 1.0f, "Combo", 3 },
    { "dlyA.timeA", 720, "Time Rift A Time A", 0.01f, 2.5f, 0.36f },
    { "dlyA.fb", 722, "Time Rift A Feedback", 0.0f, 1.1f, 0.45f },
    { "dlyA.divA", 731, "Time Rift A Division A", 0.0f, 12.0f, 8.0f, "1/8", 13 },
    { "dlyA.divB", 732, "Time Rift A Division B", 0.0f, 12.0f, 5.0f, "1/4", 13 },
    { "dlyC.pingpong", 720 + 2 * 13 + 9, "Time Rift C Ping-Pong", 0.0f, 1.0f, 0.0f },
    { "penA.rate", 1032, "Pulsar A Rate", 0.1f, 30.0f, 2.0f },
    { "penA.limit", 1038, "Pulsar A Limit", 1.0f, 8.0f, 4.0f },
    { "penA.set", 1040, "Pulsar A Div Set", 0.0f, 6.0f, 0.0f, "All", 7 },
    { "mmA1.type", 1248, "Bulkhead A1 Type", 0.0f, 4.0f, 0.0f, "Atten", 5 },
    { "mmA4.k2", 1259, "Bulkhead A4 K2", 0.0f, 10.0f, 5.0f },
    { "prgA.rate", 1536, "Flight Computer A Rate", 0.01f, 4.0f, 0.25f },
    { "prgA.slots", 1539, "Flight Computer A Slots", 2.0f, 8.0f, 8.0f },
    { "revA.pre", 1656, "Void Chamber A Pre-Delay", 0.0f, 0.25f, 0.02f },
    { "revA.mix", 1662, "Void Chamber A Mix", 0.0f, 1.0f, 1.0f },
    { "kbd.transpose", 1824, "Contact Plate A Transpose", -24.0f, 24.0f, 0.0f },
    { "kbd.glide", 1825, "Contact Plate A Glide", 0.0f, 0.5f, 0.02f },
    { "kbd2.transpose", 1826, "Contact Plate B Transpose", -24.0f, 24.0f, 0.0f },
    { "mixA1.level", 1848, "Conflux A 1 Level", 0.0f, 10.0f, 6.0f },
    { "mixA.master", 1861, "Conflux A Master", 0.0f, 10.0f, 7.0f },
    { "mixC6.pan", 1887, "Conflux C 6 Pan", -1.0f, 1.0f, 0.0f },
    { "mixC.master", 1889, "Conflux C Master", 0.0f, 10.0f, 7.0f },
    { "twsA.coarse", 2184, "Warp Core A Frequency", 27.5f, 3520.0f, 261.63f },
    { "twsA.modindex", 2191, "Warp Core A Mod Index", 0.0f, 10.0f, 0.0f },
    { "shfA.shift", 2376, "Doppler A Shift", 0.1f, 5000.0f, 50.0f },
    { "shfA.mix", 2377, "Doppler A Mix", 0.0f, 10.0f, 10.0f },
    { "loopA.bars", 2424, "Memory Core A Length", 0.0f, 4.0f, 2.0f, "4 bars", 5 },
    { "loopA.quant", 2429, "Memory Core A Quantize", 0.0f, 4.0f, 0.0f, "Off", 5 },
    { "rtrA1.level", 2496, "Vector Field A 1 Level", 0.0f, 10.0f, 7.0f },
    { "rtrA3.angle", 2507, "Vector Field A 3 Angle", 0.0f, 10.0f, 5.0f },
    { "rtrA4.angle", 2512, "Vector Field A 4 Angle", 0.0f, 10.0f, 7.5f },
    { "rtrA4.dir", 2515, "Vector Field A 4 Reverse", 0.0f, 1.0f, 0.0f },
    { "fltA1.freq", 2736, "Prism A1 Freq", 30.0f, 12000.0f, 800.0f },
    { "fltA3.morph", 2747, "Prism A3 Morph", 0.0f, 10.0f, 0.0f },
    { "rotA.rate", 3024, "Orbit A Rate", 0.1f, 30.0f, 2.0f },
    { "rotA.scale", 3029, "Orbit A Scale", 0.0f, 15.0f, 2.0f, "MINOR", 16 },
    { "rotA.s12", 3042, "Orbit A Stage 12", 0.0f, 10.0f, 0.0f },
    { "spcA.b1", 3252, "Spectra A Band 1", 0.0f, 10.0f, 6.0f },
    { "spcA.b16", 3267, "Spectra A Band 16", 0.0f, 10.0f, 6.0f },
    { "spcA.level", 3271, "Spectra A Level", 0.0f, 10.0f, 7.0f },
    { "souA.rate1", 3492, "Uncertainty Drive A Fluct Rate 1", 0.05f, 25.0f, 1.0f },
    { "souA.skew", 3495, "Uncertainty Drive A Stored Skew", 0.0f, 10.0f, 5.0f },
    { "seqA.rate", 3588, "Flight Path AA Rate", 0.1f, 30.0f, 2.0f },
    { "seqA.root", 3592, "Flight Path AA Root", 0.0f, 11.0f, 0.0f, "C", 12 },
    { "seqB.s16", 3633, "Flight Path AB Stage 16", 0.0f, 10.0f, 0.0f },
    { "seq2A.rate", 3634, "Flight Path BA Rate", 0.1f, 30.0f, 2.0f },
    { "seq2B.s16", 3679, "Flight Path BB Stage 16", 0.0f, 10.0f, 0.0f },
    { "out.lev1", 4140, "Bridge 1 Level", 0.0f, 10.0f, 7.0f },
    { "out.pan3", 4145, "Bridge 3 Pan", -1.0f, 1.0f, -0.7f },
    { "out.pan4", 4147, "Bridge 4 Pan", -1.0f, 1.0f, 0.7f },
    { "out.master", 4148, "Bridge Master", 0.0f, 10.0f, 7.0f },
    { "seqA.gate", 4149, "Flight Path AA Gate Length", 0.0f, 95.0f, 0.0f },
    { "seqB.gate", 4150, "Flight Path AB Gate Length", 0.0f, 95.0f, 0.0f },
    { "rotA.gate", 4173, "Orbit A Gate Length", 0.0f, 95.0f, 0.0f },
    { "seqA.play1", 4185, "Flight Path AA Step 1 Play", 0.0f, 1.0f, 1.0f },
    { "seqB.play3", 4203, "Flight Path AB Step 3 Play", 0.0f, 1.0f, 1.0f },
    { "rotA.play1", 4569, "Orbit A Step 1 Play", 0.0f, 1.0f, 1.0f },
    { "atlA.coarse", 4713, "Atlas A Frequency", 27.5f, 7040.0f, 261.6256f },
    { "atlA.model", 4717, "Atlas A Model", 0.0f, 46.0f, 1.0f, "Wave Morph", 47 },
    { "atlA.fm", 4720, "Atlas A FM amount", -1.0f, 1.0f, 0.0f },
    { "atlA.colourCv", 4722, "Atlas A Colour CV", -1.0f, 1.0f, 0.3f },
    { "pdxA.coarse", 4953, "Paradox A Frequency", 27.5f, 7040.0f, 261.6256f },
    { "pdxA.tableB", 4960, "Paradox A Table B", 0.0f, 7.0f, 1.0f, "Odd", 8 },
    { "pdxA.pitchMod", 4967, "Paradox A pitchMod", 0.0f, 1.0f, 0.0f, "Off", 2 },
    { "pdxA.fm", 4970, "Paradox A FM / Memory Scan A", -1.0f, 1.0f, 0.0f },
    { "pdxA.modfm", 4971, "Paradox A Mod FM / Memory Scan B", -1.0f, 1.0f, 0.0f },
    { "pdxB.track", 4983, "Paradox B Pitch Track", 0.0f, 1.0f, 1.0f, "Track", 2 },
    { "casA1.cutoff", 5181, "Cascade A1 Cutoff", 20.0f, 18000.0f, 1600.0f },
    { "casA2.mode", 5192, "Cascade A2 Mode", 0.0f, 3.0f, 0.0f, "LP", 4 },
    { "casX2.mode", 5468, "Cascade X2 Mode", 0.0f, 3.0f, 0.0f, "LP", 4 },
};

// Walks the table once, checking every field of each row against the live parameter on the shared
// host.
TEST_F (ParameterLayoutTest, ParametersHaveTheirPositionNameRangeAndDefault)
{
    for (const auto& e : expectedParameters)
    {
        SCOPED_TRACE (e.id);
        auto& p = parameter (e.id);

        EXPECT_EQ (positionOf (e.id), e.position);
        // The name is read with a limit of 100 characters, which is longer than any expected name,
        // so no name is truncated.
        EXPECT_EQ (p.getName (100), juce::String (e.name));

        const auto& range = p.getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.start);
        EXPECT_FLOAT_EQ (range.end, e.end);
        // The default is converted back to real units and compared with a relative tolerance. For
        // 261.63 this allows about 0.026; for a default of 0 it allows 1e-4.
        EXPECT_NEAR (p.convertFrom0to1 (p.getDefaultValue()), e.defaultValue, 1.0e-4f * (1.0f + std::abs (e.defaultValue)));
        // The current value must still be the default, which shows no earlier test changed the
        // shared host.
        EXPECT_FLOAT_EQ (p.getValue(), p.getDefaultValue());

        if (auto* c = dynamic_cast<juce::AudioParameterChoice*> (&p))
        {
            // A choice parameter needs a row with default text. ASSERT ends the whole test here,
            // not just this row.
            ASSERT_NE (e.defaultText, nullptr);
            EXPECT_EQ (c->choices.size(), e.numItems);
            // Because the current value equals the default, the current choice name is the default
            // item's text.
            EXPECT_EQ (c->getCurrentChoiceName(), juce::String (e.defaultText));
        }
        else
        {
            // Rows with default text must be choices, so a table row's kind has to agree with the
            // parameter's type in both directions.
            EXPECT_EQ (e.defaultText, nullptr) << "expected a choice";
        }
    }
}

TEST_F (ParameterLayoutTest, NoParameterWithoutTrackOrChannel)
{
    // Each id pairs a real prefix with a missing track or channel, or with an index one past its
    // range, so each lookup must return null.
    for (auto* id : { "seq.rate", "seq1A.rate", "envA.attack", "mixA.level", "out.lev5", "osc0.coarse", "osc25.coarse",
                      "rotA.play13", "seqA.play17", "spcA.b17" })
        EXPECT_EQ (host->state.getParameter (id), nullptr) << id;
}

TEST_F (ParameterLayoutTest, SkewedRangesCentreTheirCentreValue)
{
    struct Centre { const char* id; float centre; };
    const Centre centres[] { { "osc1.coarse", 261.63f }, { "envC2.attack", 0.05f }, { "dlyA.damp", 5000.0f },
                             { "rtrB2.rate", 0.5f }, { "atlA.coarse", 261.6256f }, { "pdxL.modfreq", 440.0f },
                             { "casA2.cutoff", 900.0f }, { "prgA.morph", 4.0f }, { "shfX.shift", 100.0f } };

    for (const auto& c : centres)
    {
        SCOPED_TRACE (c.id);
        auto& p = parameter (c.id);
        // Half travel must map onto the chosen centre value, within a relative tolerance of 1e-4.
        EXPECT_NEAR (p.convertFrom0to1 (0.5f), c.centre, c.centre * 1.0e-4f);

        const auto& range = p.getNormalisableRange();
        // JUCE maps proportion p to start + (end - start) * p^(1/skew). Setting p = 0.5 equal to
        // the centre gives this formula. For osc1.coarse, (261.63 - 27.5) / (3520 - 27.5) ≈
        // 0.0670, so skew ≈ 0.693 / 2.703 ≈ 0.256.
        const float skew = std::log (0.5f) / std::log ((c.centre - range.start) / (range.end - range.start));
        EXPECT_FLOAT_EQ (range.skew, skew);
        EXPECT_FALSE (range.symmetricSkew);
        // An interval of 0 means the range is continuous, with no snapping.
        EXPECT_EQ (range.interval, 0.0f);
    }

    // A default equal to the centre sits at half travel.
    EXPECT_NEAR (parameter ("osc1.coarse").getDefaultValue(), 0.5f, 1.0e-5f);
    // casA1 is not in the list above. Mapping 900 to half travel shows it shares casA2's centre.
    EXPECT_NEAR (parameter ("casA1.cutoff").convertTo0to1 (900.0f), 0.5f, 1.0e-5f);

    // The helper is checked on its own, without a parameter. It must also return a continuous
    // range.
    const auto direct = talvor::skewForCentre (27.5f, 3520.0f, 261.63f);
    EXPECT_NEAR (direct.convertFrom0to1 (0.5f), 261.63f, 0.01f);
    EXPECT_EQ (direct.interval, 0.0f);
}

TEST_F (ParameterLayoutTest, CountsTakeWholeValuesOnly)
{
    // Values change here, so a private host keeps the shared one at its defaults.
    LayoutHost own; // values change here, so not on the shared host
    auto& slots = *own.state.getParameter ("prgA.slots");
    // With an interval of 1, the stored value snaps to the nearest whole number, so 5.4 reads back
    // as 5.
    slots.setValueNotifyingHost (slots.convertTo0to1 (5.4f));
    EXPECT_FLOAT_EQ (slots.convertFrom0to1 (slots.getValue()), 5.0f);

    for (auto* id : { "penA.limit", "rotC.steps", "seq3B.steps", "souD.n" })
    {
        auto& p = parameter (id);
        EXPECT_EQ (p.getNormalisableRange().interval, 1.0f) << id;
        // Steps of 0.037 sample about 28 points across the normalised range; every one must map to
        // a whole real value.
        for (float v = 0.0f; v <= 1.0f; v += 0.037f)
        {
            const float real = p.convertFrom0to1 (v);
            EXPECT_EQ (real, std::round (real)) << id << " at " << v;
        }
    }

    auto& transpose = parameter ("atlB.transpose");
    // This transpose is an integer parameter rather than a stepped float, and its range starts at
    // -36.
    EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (&transpose), nullptr);
    EXPECT_FLOAT_EQ (transpose.getNormalisableRange().start, -36.0f);

    // Values outside a range land on the nearer limit.
    auto& level = *own.state.getParameter ("lpgB1.level");
    // 20 lies above the range's end of 10, so the conversion clamps it and the value reads back as
    // 10.
    level.setValueNotifyingHost (level.convertTo0to1 (20.0f));
    EXPECT_FLOAT_EQ (level.convertFrom0to1 (level.getValue()), 10.0f);
}

TEST_F (ParameterLayoutTest, UnknownIdsInALoadedStateAddNoParameter)
{
    LayoutHost own;
    // Copies the state tree so a foreign child can be added without touching the live parameters.
    auto tree = own.state.copyState();
    // A child in the same type and property form the state uses for its parameters, carrying an id
    // the layout lacks.
    juce::ValueTree stray ("PARAM");
    stray.setProperty ("id", "osc99.coarse", nullptr);
    stray.setProperty ("value", 3.0f, nullptr);
    tree.appendChild (stray, nullptr);

    // After loading the tree, the parameter count and the lookups must be unchanged. A saved state
    // can only set existing parameters, not create new ones.
    own.state.replaceState (tree);
    EXPECT_EQ (own.getParameters().size(), talvor::numLayoutParameters);
    EXPECT_EQ (own.state.getParameter ("osc99.coarse"), nullptr);
}

TEST (ParameterLookups, EveryModuleFindsAllItsParameters)
{
    // A module that asks for an id the layout lacks silently reads 0 instead of its knob.
    TalvorProcessor processor;
    const auto& graph = processor.getGraph();
    // The real processor must build exactly its declared number of modules before each one is
    // checked.
    ASSERT_EQ (graph.getNumModules(), TalvorProcessor::numModules);

    for (int i = 0; i < graph.getNumModules(); ++i)
    {
        const auto* module = graph.getModule (i);
        ASSERT_NE (module, nullptr) << i;
        // Each module reports how many of its parameter ids it failed to find. The module's key
        // names the failing module.
        EXPECT_EQ (module->missingParameterCount(), 0) << module->key;
    }
}

//==============================================================================

TEST (ChoiceLists, DelayDivisionsGiveTheirLengthInBeats)
{
    // The 13 entries match the 13 items of the delay division choices, such as dlyA.divA. Beats
    // count so that 1/1 equals 4.
    ASSERT_EQ (talvor::delayDivisions.size(), 13u);
    EXPECT_STREQ (talvor::delayDivisions[0].name, "1/1");
    EXPECT_EQ (talvor::delayDivisions[0].beats, 4.0f);
    EXPECT_STREQ (talvor::delayDivisions[3].name, "1/2T");
    // The expected value is cast to float, so the exact comparison matches the float stored in the
    // table.
    EXPECT_EQ (talvor::delayDivisions[3].beats, (float) (4.0 / 3.0));
    EXPECT_EQ (talvor::delayDivisions[9].beats, (float) (1.0 / 3.0));
    EXPECT_EQ (talvor::delayDivisions[11].beats, (float) (1.0 / 6.0));
    EXPECT_STREQ (talvor::delayDivisions[12].name, "1/32");
    EXPECT_EQ (talvor::delayDivisions[12].beats, 0.125f);

    // Dotted values are one and a half of their plain value.
    EXPECT_EQ (talvor::delayDivisions[1].beats, 1.5f * talvor::delayDivisions[2].beats);
    // Index 7 is the dotted form of index 8, just as index 1 is the dotted form of index 2.
    EXPECT_EQ (talvor::delayDivisions[7].beats, 1.5f * talvor::delayDivisions[8].beats);
}

TEST (ChoiceLists, ScalesListTheirOffsetsInOrder)
{
    // The 16 scales match the 16 items of rotA.scale.
    ASSERT_EQ (talvor::scaleTable.size(), 16u);

    const auto& chromatic = talvor::scaleTable[0];
    EXPECT_STREQ (chromatic.name, "CHROMATIC");
    ASSERT_EQ (chromatic.size, 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (chromatic.semitones[(size_t) i], i);

    const auto& phrygianDominant = talvor::scaleTable[15];
    EXPECT_STREQ (phrygianDominant.name, "PHRYG DOM");
    EXPECT_EQ (phrygianDominant.size, 7);
    // A seven-note scale fills the first seven slots and pads the other five with zeros.
    EXPECT_EQ (phrygianDominant.semitones, (std::array<int, 12> { 0, 1, 4, 5, 7, 8, 11, 0, 0, 0, 0, 0 }));

    // Every scale must start at 0 and rise strictly within its size. Slots past its size must hold
    // 0.
    for (const auto& scale : talvor::scaleTable)
    {
        SCOPED_TRACE (scale.name);
        EXPECT_EQ (scale.semitones[0], 0);
        for (int i = 1; i < scale.size; ++i)
            EXPECT_GT (scale.semitones[(size_t) i], scale.semitones[(size_t) i - 1]);
        for (int i = scale.size; i < 12; ++i)
            EXPECT_EQ (scale.semitones[(size_t) i], 0);
    }

    // Index 2 is MINOR, the default item of rotA.scale. The twelve note names match the twelve
    // items of seqA.root, whose first item is C.
    EXPECT_EQ (talvor::scaleNames()[2], "MINOR");
    EXPECT_EQ (talvor::noteNameList().joinIntoString (" "), "C C# D D# E F F# G G# A A# B");
}

TEST (ChoiceLists, ModelAndTableNames)
{
    const auto models = talvor::atlasModelNames();
    // The 47 models match atlA.model, whose default index 1 is Wave Morph.
    ASSERT_EQ (models.size(), 47);
    EXPECT_EQ (models[0], "CS Saw");
    EXPECT_EQ (models[1], "Wave Morph");
    EXPECT_EQ (models[33], "Metal Drum");
    EXPECT_EQ (models[46], "Digital Mod");

    const auto tables = talvor::paradoxTableNames();
    // The eight table names match pdxA.tableB, whose default index 1 is Odd.
    EXPECT_EQ (tables.joinIntoString (","), "Sine,Odd,Even,Glass,Reed,Memory A,Memory B,Memory C");
}

} // namespace
