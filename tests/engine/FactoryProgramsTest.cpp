/*
 * Checks the factory programs and the default patch against a fresh TalvorProcessor in each test.
 * The tests cover the per-kind basic cable and rack tables, kinds outside those tables, and the
 * colours of the default cables. They also check what applying a FactoryPreset entry does:
 * parameters reset, pairs applied in order, state-tree properties rewritten or removed, the
 * cabinet rebuilt, and no undo entry. FactoryPreset's own needsPlayer and paramValue are tested,
 * and the default patch must sound a MIDI note at its equal-tempered pitch. The two helpers read
 * real parameter values and the CABINET child of the state tree.
 */
#include "engine/FactoryPrograms.h"
#include "library/FactoryPreset.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

using namespace talvor;

namespace
{
// Maps the stored 0..1 value back through the parameter's own range, so tests compare values in
// real units such as 200 for osc1.coarse.
float realValue (TalvorProcessor& p, const juce::String& id)
{
    auto* param = p.getParameterState().getParameter (id);
    return param->convertFrom0to1 (param->getValue());
}

// If there is no CABINET child this returns an invalid tree, whose properties read as empty
// values.
juce::ValueTree cabinet (TalvorProcessor& p) { return p.getParameterState().state.getChildWithName ("CABINET"); }
} // namespace

TEST (FactoryPrograms, EveryBasicRackIsValidWithTheRealPortKinds)
{
    TalvorProcessor p;
    // Holds the expected cable counts by kind, from 0 to 6; kind 7 is already outside the tables,
    // as the next test shows.
    const size_t expectedCounts[] = { 10, 13, 13, 18, 13, 16, 19 };
    for (int kind = 0; kind < numBasicRackKinds; ++kind)
    {
        // The cable count is checked right after basicCablesForKind, before basicRackForKind runs
        // for the same kind.
        basicCablesForKind (p, kind);
        EXPECT_EQ (p.getGraph().getCables().size(), expectedCounts[kind]) << "kind " << kind;

        basicRackForKind (p, kind);
        // The module list is comma-separated; each key must resolve to a module in the cabinet,
        // and the tree's modules property must equal the string exactly.
        const auto keys = juce::StringArray::fromTokens (basicRackModules (kind), ",", "");
        for (const auto& key : keys)
            EXPECT_TRUE (p.getGraph().isInCabinet (p.findModuleIndex (key))) << key << " in kind " << kind;
        EXPECT_EQ (cabinet (p)["modules"].toString(), basicRackModules (kind));
    }
    EXPECT_EQ (basicRackModules (6), "midi,penA,seq,osc1,osc2,envA,lpgA,dlyA,revA,out");
}

TEST (FactoryPrograms, KindsOutsideTheTablesDoNothing)
{
    TalvorProcessor p;
    const auto before = p.getGraph().getCables().size();
    // These cover one below the first kind, one past the last and a far value; each must leave the
    // cables alone and give an empty module list.
    for (int kind : { -1, 7, 1000 })
    {
        basicCablesForKind (p, kind);
        basicRackForKind (p, kind);
        EXPECT_EQ (basicRackModules (kind), juce::String());
    }
    EXPECT_EQ (p.getGraph().getCables().size(), before);
}

TEST (FactoryPrograms, DefaultCablesTakeTheirFallbackColours)
{
    TalvorProcessor p;
    const auto cables = p.getGraph().getCables();
    ASSERT_EQ (cables.size(), 8u);
    // A fresh processor has eight default cables, and each expected slot lines up with a cable by
    // its position.
    const int expected[] = { 1, 2, 0, 2, 2, 2, 4, 0 };
    for (size_t i = 0; i < cables.size(); ++i)
        EXPECT_EQ (cables[i].colourSlot, expected[i]) << i;
}

TEST (FactoryPrograms, ApplyingResetsEveryParameterThenAppliesPairsInOrder)
{
    TalvorProcessor p;
    auto* decay = p.getParameterState().getParameter ("envB2.decay");
    // The value goes to real units and back to normalised, so it lands on a value the parameter
    // can hold and the later reset to the default can be seen.
    decay->setValueNotifyingHost (decay->convertTo0to1 (decay->convertFrom0to1 (0.9f)));
    const float decayDefault = decay->convertFrom0to1 (decay->getDefaultValue());

    // What the dice remembered of its rolls, and a case of another size.
    auto& before = p.getParameterState().state;
    // The dice memory keys and soundRoot are set beforehand, so the test can show that applying
    // clears the first group and keeps soundRoot.
    for (const auto* key : { "paletteBag", "lastPalette", "motifBag3", "lastMotif3", "rhythmForm", "musicPhrase", "musicGroove" })
        before.setProperty (key, 2, nullptr);
    before.setProperty ("soundRoot", 4, nullptr);
    p.setCabinetSize (12);

    // out.master is in both lists: 3 from the first and 5 from the second, and the second must
    // win. The unknown id must be skipped without failing the apply.
    FactoryPreset entry ("Melodic", "Prime Emitter", 1, { { "out.master", 3.0f }, { "osc1.coarse", 200.0f } },
                         { { "out.master", 5.0f }, { "no.such.id", 1.0f } });
    entry.tempo = 96.0f;
    entry.description = "A bright lead.";
    p.applyFactoryPresetEntry (entry, 0);

    EXPECT_FLOAT_EQ (realValue (p, "envB2.decay"), decayDefault) << "reset before applying";
    EXPECT_FLOAT_EQ (realValue (p, "out.master"), 5.0f) << "the later pair wins";
    EXPECT_NEAR (realValue (p, "osc1.coarse"), 200.0f, 0.01f);

    const auto& root = p.getParameterState().state;
    // The collection is built as "Factory / " followed by the entry's category.
    EXPECT_EQ (root["libraryCollection"].toString(), "Factory / Melodic");
    EXPECT_EQ (static_cast<int> (root["flowMode"]), 2);
    EXPECT_TRUE (static_cast<bool> (root["flow"]));
    EXPECT_FALSE (static_cast<bool> (root["patchHints"]));
    EXPECT_EQ (static_cast<int> (root["theme"]), 4);
    EXPECT_EQ (static_cast<int> (root["cableway"]), 5);
    EXPECT_FALSE (root.hasProperty ("patchName"));
    EXPECT_FALSE (root.hasProperty ("libraryFile"));
    EXPECT_EQ (root["smartIdea"].toString(), "A bright lead.");
    EXPECT_FLOAT_EQ (static_cast<float> (root["generationTempo"]), 96.0f);
    // The tempo must reach both the state tree and the atomic patchTempo in the connection state.
    EXPECT_FLOAT_EQ (p.getConnectionState().patchTempo.load(), 96.0f);

    // Kind 1 without modules: its cables and rack, in the case a new processor has.
    EXPECT_EQ (p.getGraph().getCables().size(), 13u);
    EXPECT_EQ (cabinet (p)["modules"].toString(), basicRackModules (1));
    // The size comes back to 24 although it was set to 12, because an entry without its own
    // modules gets the case a new processor has.
    EXPECT_EQ (static_cast<int> (cabinet (p)["size"]), 24);

    // The rolls' memory goes; the generator's settings stay.
    for (const auto* key : { "paletteBag", "lastPalette", "motifBag3", "lastMotif3", "rhythmForm", "musicPhrase", "musicGroove" })
        EXPECT_FALSE (root.hasProperty (key)) << key;
    EXPECT_EQ (static_cast<int> (root["soundRoot"]), 4);

    FactoryPreset quiet ("Ambient", "Still", 0, {}, {});
    p.applyFactoryPresetEntry (quiet, 0);
    // An empty description removes the property rather than storing an empty string.
    EXPECT_FALSE (root.hasProperty ("smartIdea")) << "an empty description removes the idea";
}

TEST (FactoryPrograms, EntriesWithTheirOwnModulesSetCaseSizeSlotsAndCables)
{
    TalvorProcessor p;
    FactoryPreset entry ("Rhythmic", "Grid", 0, {}, {});
    entry.rackSize = 12;
    entry.modules = { { "midi", 0 }, { "seq", 1 }, { "atlA", 3 }, { "out", 6 } };
    // Of these five cables, only seq to atlA and atlA to out survive: the repeat, the unknown key
    // nope and atlA into itself are skipped.
    entry.cables = { { "seq", "atlA", 0, 0 }, { "seq", "atlA", 0, 0 }, { "atlA", "out", 0, 0 }, { "nope", "out", 0, 0 },
                     { "atlA", "atlA", 0, 0 } };
    p.applyFactoryPresetEntry (entry, 0);

    EXPECT_EQ (static_cast<int> (cabinet (p)["size"]), 12);
    const auto layout = p.getCabinetLayout();
    ASSERT_EQ (layout.size(), 4u);
    EXPECT_EQ (layout[1], (std::pair<juce::String, int> ("seq", 1)));
    EXPECT_EQ (layout[2], (std::pair<juce::String, int> ("atlA", 3)));

    const auto cables = p.getGraph().getCables();
    ASSERT_EQ (cables.size(), 2u) << "the repeat, the unknown key and the audio-into-CV cable are skipped";
    // The colour slot must equal effectiveColourSlot of the same ends with a last field of -1,
    // which is the fallback colour.
    EXPECT_EQ (cables[0].colourSlot, effectiveColourSlot ({ cables[0].sourceModule, 0, cables[0].destModule, 0, -1 }));
    EXPECT_TRUE (p.getGraph().isInCabinet (p.findModuleIndex ("atlA")));
    // osc1 is not in the entry's module list, so it must be out of the cabinet.
    EXPECT_FALSE (p.getGraph().isInCabinet (p.findModuleIndex ("osc1")));
}

TEST (FactoryPrograms, ProgramsOutsideTheCatalogueChangeNothing)
{
    TalvorProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 144);
    EXPECT_GE (p.getCurrentProgram(), 0);
    // A negative index and one far past the 144 programs both give an empty name.
    EXPECT_EQ (p.getProgramName (-1), juce::String());
    EXPECT_EQ (p.getProgramName (100000), juce::String());

    const auto cablesBefore = p.getGraph().getCables().size();
    p.applyFactoryPreset (-1);
    // factoryPresets().size() is one past the last entry, so neither apply call and neither
    // out-of-range program change may touch the cables or the current program.
    p.applyFactoryPreset (static_cast<int> (factoryPresets().size()));
    p.setCurrentProgram (5000);
    EXPECT_EQ (p.getGraph().getCables().size(), cablesBefore);
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

TEST (FactoryPrograms, ApplyingRecordsNoUndoEntryByItself)
{
    TalvorProcessor p;
    const auto before = p.getUndoHistory().entries.size();
    p.applyFactoryPresetEntry (FactoryPreset ("Melodic", "X", 2, {}, {}), 0);
    // Applying an entry directly must leave the undo history at its earlier length.
    EXPECT_EQ (p.getUndoHistory().entries.size(), before);
}

TEST (FactoryPresetRecord, NeedsAPlayerOnlyWithoutCablesInPlayedLayouts)
{
    FactoryPreset played ("MIDI Instruments", "Keys", 0, {}, {});
    EXPECT_TRUE (played.needsPlayer());
    FactoryPreset drone ("Drones", "Hum", 5, { { "envA1.mode", 2.0f } }, {});
    EXPECT_FALSE (drone.needsPlayer());
    // The later list sets envA1.mode to 0, which paramValue reports, and needsPlayer is then true
    // again.
    FactoryPreset bank ("MIDI Instruments", "Bank", 5, { { "envA1.mode", 2.0f } }, { { "envA1.mode", 0.0f } });
    EXPECT_TRUE (bank.needsPlayer());
    EXPECT_EQ (bank.paramValue ("envA1.mode", -1.0f), 0.0f);
    // Ids are matched with their exact case, and a miss returns the fallback given.
    EXPECT_EQ (bank.paramValue ("envA1.MODE", -1.0f), -1.0f);
    FactoryPreset sequenced ("Sequences", "Run", 1, {}, {});
    EXPECT_FALSE (sequenced.needsPlayer());
}

TEST (DefaultPatch, PlaysTheNoteItIsGivenAtItsPitch)
{
    struct Case
    {
        int note;
        double hz;
    };
    // Note 60 is middle C at 261.63 Hz, and 72, an octave up, doubles it to 523.25 Hz.
    for (const auto c : { Case { 60, 261.63 }, Case { 72, 523.25 } })
    {
        marrowind::test::RenderHarness h (48000.0, 512);
        h.addMidi (juce::MidiMessage::noteOn (1, c.note, 0.9f), 0);
        // This renders 96000 samples, two seconds at 48 kHz.
        const auto out = h.render (96000);
        ASSERT_GT (marrowind::test::peak (out.left), 0.01f) << "note " << c.note;
        // The tolerance is 0.3 percent of the target, about ±0.78 Hz at 261.63 Hz.
        EXPECT_NEAR (marrowind::test::fundamentalFrequency (out.left, 48000.0, -20.0, 4800), c.hz, c.hz * 0.003)
            << "note " << c.note;
    }
}
