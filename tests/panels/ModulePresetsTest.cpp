/*
 * Checks the module preset tables and the user preset files through the free functions of
 * ModulePresets.h, with a new processor for each test. The fixture clears the test home before it
 * makes the processor, so each test starts with no user preset folder. Matching is tested as a
 * chain: built-in presets in table order, then user files in sorted listing order, and "Custom"
 * when none fits. The file tests cover how presets are written, read, listed and named, and how
 * hostile files, a FIFO swap and a file changed on disk are treated.
 */
#include "engine/TalvorProcessor.h"
#include "panels/ModulePresets.h"
#include "support/FileSizeLimit.h"
#include "support/GuiTestSupport.h"
#include "support/HostileFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace
{
/** The module key of a type's first instance. */
juce::String firstInstanceKey (const juce::String& typePrefix)
{
    // Oscillators are numbered from 1, and seq and kbd have one instance whose key is the bare
    // prefix. Every other type adds the letter A, so "env" gives "envA" and "mm" gives "mmA".
    if (typePrefix == "osc")
        return "osc1";
    if (typePrefix == "seq" || typePrefix == "kbd")
        return typePrefix;
    return typePrefix + "A";
}

/** A fresh processor on an empty home folder (no user presets). */
class ModulePresets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        marrowind::test::clearTestHome();
        // The processor is made after the home is cleared, so nothing it reads at construction
        // comes from an earlier test's files.
        processor = std::make_unique<TalvorProcessor>();
    }

    // Returns the real value in the parameter's own range, not the 0..1 form; the id must name an
    // existing parameter.
    float value (const juce::String& id) { return processor->getParameterState().getRawParameterValue (id)->load(); }

    void set (const juce::String& id, float realValue)
    {
        // A failed ASSERT here returns only from this helper, so the calling test goes on and its
        // later expectations fail instead.
        auto* parameter = processor->getParameterState().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        // setValueNotifyingHost takes a normalised value, so the real value is mapped through the
        // parameter's range first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    }

    juce::String match (const juce::String& key, const juce::String& type)
    {
        // Every call asks the processor afresh, so a test sees the effect of each parameter change
        // or file change made before it.
        return matchingPresetName (*processor, key, type);
    }

    std::unique_ptr<TalvorProcessor> processor;
};

/** Pairs equal in suffix and order, values equal to the six decimals a file keeps. */
void expectSameValues (const ParameterValueList& actual, const ParameterValueList& expected)
{
    // The sizes must agree before indexing, because the loop below reads both lists at the same
    // positions.
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
    {
        EXPECT_EQ (actual[i].first, expected[i].first);
        // The tolerance grows with the value: 1e-5 for values up to 1, and 0.01 for an expected
        // 1000. This covers the rounding of a value written with six decimals and read back.
        EXPECT_NEAR (actual[i].second, expected[i].second, 1.0e-5 * juce::jmax (1.0f, std::abs (expected[i].second)))
            << expected[i].first;
    }
}

} // namespace

//==============================================================================
// Built-in tables

TEST_F (ModulePresets, TwentyTypesWithTheirPresetCountsInTableOrder)
{
    // The counts add up to 116, which the total below checks against the tables. The order here
    // must match modulePresetTypes() entry by entry.
    const std::vector<std::pair<const char*, size_t>> expected {
        { "osc", 8 }, { "tws", 7 }, { "atl", 10 }, { "pdx", 5 }, { "cas", 4 }, { "env", 7 }, { "lpg", 5 },
        { "flt", 5 }, { "spc", 6 }, { "dly", 6 }, { "rev", 6 }, { "shf", 6 }, { "sou", 6 }, { "pen", 6 },
        { "mm", 5 },  { "mix", 4 }, { "rtr", 5 }, { "seq", 5 }, { "rot", 5 }, { "kbd", 5 },
    };

    // modulePresetTypes() reports an int size, so the expected count is cast to compare.
    ASSERT_EQ (modulePresetTypes().size(), (int) expected.size());
    size_t total = 0;

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (modulePresetTypes()[(int) i], expected[i].first);
        EXPECT_EQ (builtInModulePresets (expected[i].first).size(), expected[i].second) << expected[i].first;
        total += builtInModulePresets (expected[i].first).size();
    }

    EXPECT_EQ (total, 116u);

    // The generator draws by index: a few fixed points of the order.
    EXPECT_EQ (builtInModulePresets ("osc")[1].name, "Soft Fold");
    EXPECT_EQ (builtInModulePresets ("atl")[8].name, "Struck Bell (trigger)");
    EXPECT_EQ (builtInModulePresets ("seq")[3].name, "A+B Polyrhythm");
    EXPECT_EQ (builtInModulePresets ("kbd")[4].name, "Fifth Up");
    EXPECT_EQ (builtInModulePresets ("dly")[5].values[3], (std::pair<juce::String, float> (".fb", 1.02f)));
    EXPECT_EQ (builtInModulePresets ("cas")[3].values.back(), (std::pair<juce::String, float> ("2.cv", -0.2f)));

    // The empty string and names with no table all fall through to the same empty result.
    for (const auto* none : { "midi", "out", "loop", "prg", "zzz", "" })
    {
        EXPECT_TRUE (builtInModulePresets (none).empty()) << none;
        // Comparing addresses proves that every unknown type gets a reference to the same empty
        // list, not a new one.
        EXPECT_EQ (&builtInModulePresets (none), &builtInModulePresets ("loop")) << "one shared empty list";
    }

    // Two calls return the same object, so the table is built once and then handed out by
    // reference.
    EXPECT_EQ (&builtInModulePresets ("osc"), &builtInModulePresets ("osc")) << "built once";
}

TEST_F (ModulePresets, EveryPairNamesAParameterOfTheTypesFirstInstance)
{
    for (const auto& type : modulePresetTypes())
    {
        // Each suffix is checked on the first instance only; other instances of a type share its
        // suffixes.
        const auto key = firstInstanceKey (type);
        ASSERT_GE (processor->findModuleIndex (key), 0) << key;

        for (const auto& preset : builtInModulePresets (type))
        {
            EXPECT_FALSE (preset.values.empty()) << preset.name;

            for (const auto& [suffix, stored] : preset.values)
            {
                const auto id = key + suffix;
                // Every suffix must both name a parameter and belong to this module. The check
                // below rules out a suffix that runs into a neighbour's id.
                EXPECT_NE (processor->getParameterState().getParameter (id), nullptr) << preset.name << ": " << id;
                EXPECT_EQ (processor->moduleKeyOfParameter (id), key) << id;
            }
        }
    }
}

TEST_F (ModulePresets, AResetModuleShowsTheBuiltInPresetItsDefaultsEqual)
{
    const std::map<juce::String, juce::String> matchingDefaults {
        { "mix", "Unity" }, { "lpg", "Struck (all)" }, { "spc", "Flat" }, { "mm", "Four Attenuators" }
    };

    for (const auto& type : modulePresetTypes())
    {
        const auto key = firstInstanceKey (type);
        // The reset puts every parameter of the module at its default before matching, so earlier
        // loop rounds leave no trace.
        processor->resetModuleParameters (key);

        const auto found = matchingDefaults.find (type);
        // With no user files present, only these four types have defaults equal to a built-in
        // preset. Every other type must show "Custom".
        EXPECT_EQ (match (key, type), found == matchingDefaults.end() ? juce::String ("Custom") : found->second) << type;
    }
}

TEST_F (ModulePresets, TheFirstMatchingPresetInTableOrderWins)
{
    // "Mono Sum" only centres the pans, which a reset mixer already has: "Unity" comes first.
    processor->resetModuleParameters ("mixA");
    // Index 2 is "Mono Sum"; index 0, "Unity", is tried first and still fits.
    processor->applyParameterValues ("mixA", builtInModulePresets ("mix")[2].values);
    EXPECT_EQ (match ("mixA", "mix"), "Unity");

    // "Unity" lists no pans: spread pans still show it while the levels are at unity.
    processor->applyParameterValues ("mixA", builtInModulePresets ("mix")[1].values);
    EXPECT_EQ (match ("mixA", "mix"), "Unity");
    processor->applyParameterValues ("mixA", builtInModulePresets ("mix")[3].values); // Preamp Boost
    // "Preamp Boost" moves the levels off unity, so "Unity" fails. The pans left spread by index 1
    // now fit "Spread Wide", which comes next in the table.
    EXPECT_EQ (match ("mixA", "mix"), "Spread Wide");

    processor->applyParameterValues ("osc3", builtInModulePresets ("osc")[1].values);
    EXPECT_EQ (match ("osc3", "osc"), "Soft Fold");
    // Matching reads only the named module's parameters, so osc4 keeps its defaults and shows
    // "Custom".
    EXPECT_EQ (match ("osc4", "osc"), "Custom") << "another instance keeps its own settings";
}

TEST_F (ModulePresets, MatchingAllowsAThousandthOfTheRange)
{
    processor->applyParameterValues ("osc1", builtInModulePresets ("osc")[1].values); // Soft Fold, timbre 3
    const auto* timbre = processor->getParameterState().getParameter ("osc1.timbre");
    const auto& range = timbre->getNormalisableRange();
    // The allowance is a thousandth of the range width. For a range of 0..10 it would be 0.01:
    // 3.005 would match and 3.03 would not.
    const float tolerance = (range.end - range.start) * 0.001f;

    // Half the allowance stays inside it, while three times the allowance lies beyond it.
    set ("osc1.timbre", 3.0f + tolerance * 0.5f);
    EXPECT_EQ (match ("osc1", "osc"), "Soft Fold");
    set ("osc1.timbre", 3.0f + tolerance * 3.0f);
    EXPECT_EQ (match ("osc1", "osc"), "Custom");
}

TEST_F (ModulePresets, APairNamingAnotherModulesParameterNeverMatches)
{
    // On "osc1" the suffix "2.timbre" spells osc12's parameter.
    set ("osc12.timbre", 4.0f);
    const ParameterValueList foreign { { "2.timbre", 4.0f } };
    // osc12.timbre really is 4, yet the pair fails because "osc1" + "2.timbre" is a parameter of
    // another module.
    EXPECT_FALSE (presetValuesMatch (*processor, "osc1", foreign));
    EXPECT_TRUE (presetValuesMatch (*processor, "osc12", { { ".timbre", 4.0f } }));

    EXPECT_FALSE (presetValuesMatch (*processor, "osc1", {})) << "an empty list never matches";
    // An unknown parameter id fails the match instead of being skipped.
    EXPECT_FALSE (presetValuesMatch (*processor, "osc1", { { ".nothing", 0.0f } }));
    // An unknown module key never matches, even with a suffix that other modules have.
    EXPECT_FALSE (presetValuesMatch (*processor, "nobody", { { ".timbre", 2.5f } }));
}

//==============================================================================
// User preset files

TEST_F (ModulePresets, SavedDefaultsAreTenLinesInLayoutOrder)
{
    processor->resetModuleParameters ("osc1");
    // The values come back in the module's layout order, and the file is written in that order.
    const auto values = processor->getModuleParameterValues ("osc1");
    ASSERT_TRUE (writeModulePreset ("osc", "Defaults", values));

    // The folder nests as <type>/Module Presets/<top folder>, as the three checks below walk
    // upward.
    const auto file = modulePresetFolder ("osc").getChildFile ("Defaults.txt");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "osc");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory().getFileName(), "Module Presets");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory().getParentDirectory().getFileName(), "QOVA 310-K");

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();
    // Only the first byte is tested, because a UTF-8 byte-order mark would begin with it.
    EXPECT_NE ((unsigned char) bytes[0], 0xef) << "no byte-order mark";
    EXPECT_FALSE (text.endsWith ("\n")) << "no line break after the last line";

    // Splitting on LF alone leaves each CR at the end of its line, so the loop can check for CR LF
    // line by line.
    const auto lines = juce::StringArray::fromTokens (text, "\n", "");
    ASSERT_EQ (lines.size(), 10);
    for (int i = 0; i < lines.size(); ++i)
    {
        // Every line ends in CR except the last, which has no line break at all.
        EXPECT_EQ (lines[i].endsWith ("\r"), i < lines.size() - 1) << "CR LF between lines: " << i;
        const auto line = lines[i].trimCharactersAtEnd ("\r");
        EXPECT_EQ (line.upToFirstOccurrenceOf ("=", false, false), values[(size_t) i].first);
        // For ".timbre=2.500000", the text after the first dot is "timbre=2.500000", and after the
        // last dot it is "500000": six digits.
        EXPECT_EQ (line.fromFirstOccurrenceOf (".", false, false).fromLastOccurrenceOf (".", false, false).length(), 6)
            << "six decimals: " << line;
    }

    // Either form is accepted, since the timbre line keeps a CR unless it is last.
    EXPECT_TRUE (lines.contains (".timbre=2.500000\r") || lines.contains (".timbre=2.500000"));
    expectSameValues (readUserModulePreset ("osc", "Defaults"), values);
    // No built-in osc preset equals the defaults, as the reset test shows, so the user file's name
    // is the match.
    EXPECT_EQ (match ("osc1", "osc"), "Defaults");
}

TEST_F (ModulePresets, ReadingTrimsLinesAndSkipsWhatIsNotAPair)
{
    const auto folder = modulePresetFolder ("osc");
    folder.createDirectory();
    // A lone CR also ends a line here, so "no pair here" and ".sym=7junk" are read as separate
    // lines.
    folder.getChildFile ("Loose.txt")
        .replaceWithText ("  .timbre  =  3.5\r\n\r\nno pair here\r.sym=7junk\n.order=\n =2\n.moddest=nan\n.x=inf\n");

    // Each line traced: "  .timbre  =  3.5" is trimmed to 3.5, the blank line and "no pair here"
    // are skipped, and "7junk" reads as 7. ".order=" reads as 0, " =2" keeps an empty suffix, and
    // the nan and inf lines are dropped.
    const ParameterValueList expected { { ".timbre", 3.5f }, { ".sym", 7.0f }, { ".order", 0.0f }, { "", 2.0f } };
    EXPECT_EQ (readUserModulePreset ("osc", "Loose"), expected);

    // A byte-order mark written by another text editor is no part of the first suffix.
    folder.getChildFile ("Marked.txt").replaceWithText (".timbre=1", false, true);
    EXPECT_EQ (readUserModulePreset ("osc", "Marked"), (ParameterValueList { { ".timbre", 1.0f } }));

    // A name with no file behind it reads as an empty list, not as an error.
    EXPECT_TRUE (readUserModulePreset ("osc", "Missing").empty());
    folder.getChildFile ("Empty.txt").create();
    EXPECT_TRUE (readUserModulePreset ("osc", "Empty").empty());
    // Empty.txt exists and lists, but its empty list can never match.
    EXPECT_EQ (match ("osc1", "osc"), "Custom") << "an empty preset never matches";
}

TEST_F (ModulePresets, UnreadableOrHugeFilesReadAsEmpty)
{
    const auto folder = modulePresetFolder ("osc");
    folder.createDirectory();

    // A directory with a preset's file name cannot be read as text, so it gives an empty list.
    folder.getChildFile ("Folder.txt").createDirectory();
    EXPECT_TRUE (readUserModulePreset ("osc", "Folder").empty());

    // Each line is 18 bytes, so the file holds 720000 bytes. Every line is valid, so only the
    // file's size can make the read come back empty.
    folder.getChildFile ("Huge.txt").replaceWithText (juce::String::repeatedString (".timbre=2.500000\r\n", 40000));
    EXPECT_TRUE (readUserModulePreset ("osc", "Huge").empty());

    EXPECT_TRUE (readUserModulePreset ("osc", "../../Module Presets/osc/Huge").empty())
        << "a name never reaches outside the folder";
}

TEST_F (ModulePresets, ListingIsCaseSensitiveAndTakesOnlyPresetFiles)
{
    const auto folder = modulePresetFolder ("osc");
    // Asking before the folder exists gives an empty list, not a failure.
    EXPECT_TRUE (listUserModulePresets ("osc").isEmpty()) << "no folder, no presets";

    folder.createDirectory();
    // Files without ".txt", and files whose names start with a dot, stay out of the listing.
    for (const auto* name : { "apple.txt", "Zed.txt", "Bell.txt", "notes.md", ".hidden.txt", ".Zed_temp1f2e.txt" })
        folder.getChildFile (name).replaceWithText (".timbre=1");
    folder.getChildFile ("Sub").createDirectory();
    folder.getChildFile ("Sub").getChildFile ("Inner.txt").replaceWithText (".timbre=1");

    // The sort is case-sensitive, so capitals come before lower case: "Bell", "Zed", "apple".
    // "Inner" in the subfolder is absent because the listing does not look in subfolders.
    EXPECT_EQ (listUserModulePresets ("osc"), (juce::StringArray { "Bell", "Zed", "apple" }));
    EXPECT_TRUE (listUserModulePresets ("tws").isEmpty()) << "one folder per type";
}

TEST_F (ModulePresets, PresetNamesBecomeLegalFileNames)
{
    const ParameterValueList values { { ".timbre", 4.0f } };

    // The characters "/", ":" and "?" are dropped, leaving "ABC" as the file name.
    ASSERT_TRUE (writeModulePreset ("osc", "A/B:C?", values));
    EXPECT_TRUE (modulePresetFolder ("osc").getChildFile ("ABC.txt").existsAsFile());
    EXPECT_EQ (listUserModulePresets ("osc"), juce::StringArray ("ABC"));
    // Reading uses the same cleaning of the name, so the original name still finds ABC.txt.
    EXPECT_EQ (readUserModulePreset ("osc", "A/B:C?"), values) << "the same rule finds the file again";

    // Nothing left of the name: no ".txt" that would list as an empty name.
    for (const auto* nothing : { "///", "", "   ", "...", ":?*" })
        EXPECT_FALSE (writeModulePreset ("osc", nothing, values)) << nothing;
    // None of the names that clean to nothing may leave a bare ".txt" behind.
    EXPECT_FALSE (modulePresetFolder ("osc").getChildFile (".txt").exists());

    ASSERT_TRUE (writeModulePreset ("osc", ".quiet", values));
    // The leading dot is dropped, so the file is not a hidden dot file and the listing finds it.
    EXPECT_TRUE (listUserModulePresets ("osc").contains ("quiet")) << "no hidden preset files";
}

TEST_F (ModulePresets, LongNamesAreCutOnACharacterBoundaryToFitTheFileSystem)
{
    const ParameterValueList values { { ".timbre", 6.0f } };

    // The framework keeps 128 characters; a name of wide characters is cut further, so
    // that it, ".txt" and the writer's temporary name fit the 255 bytes of a file name.
    const std::vector<std::pair<const char*, int>> cases {
        { "a", 128 }, { "\xc3\xa9", 118 }, { "\xe2\x82\xac", 79 }, { "\xf0\x9f\x8e\xb9", 59 }
    };

    for (const auto& [character, keptCharacters] : cases)
    {
        juce::String name;
        // Every name is 200 characters, more than any of the limits below.
        for (int i = 0; i < 200; ++i)
            name += juce::String::fromUTF8 (character);

        const auto legal = legalModulePresetName (name);
        // 255 - 237 leaves 18 bytes for ".txt" and the temporary name. Two-byte characters keep
        // 118 (236 bytes, since 119 would be 238), three-byte ones 79 (237), and four-byte ones 59
        // (236).
        EXPECT_LE (legal.getNumBytesAsUTF8(), 237u) << character;
        EXPECT_EQ (legal.length(), keptCharacters) << character;
        // The cut never splits a UTF-8 sequence, so the kept name is a prefix of whole characters.
        EXPECT_TRUE (name.startsWith (legal)) << "whole characters only";

        ASSERT_TRUE (writeModulePreset ("osc", name, values)) << character;
        EXPECT_TRUE (listUserModulePresets ("osc").contains (legal));
        // Writing and reading both apply legalModulePresetName, so the long name finds the cut
        // file again.
        EXPECT_EQ (readUserModulePreset ("osc", name), values);
    }
}

TEST_F (ModulePresets, WritingReplacesThePresetAndAFailedWriteKeepsTheOldOne)
{
    ASSERT_TRUE (writeModulePreset ("osc", "Keep", { { ".timbre", 1.0f } }));
    ASSERT_TRUE (writeModulePreset ("osc", "Keep", { { ".timbre", 2.0f } }));
    EXPECT_EQ (readUserModulePreset ("osc", "Keep"), (ParameterValueList { { ".timbre", 2.0f } }));

    {
        marrowind::test::FileSizeLimit limit (40); // far less than the ten lines below
        // The limit holds only inside this block, and ten lines of osc1 values cannot fit in 40
        // bytes.
        EXPECT_FALSE (writeModulePreset ("osc", "Keep", processor->getModuleParameterValues ("osc1")));
    }

    // The failed write left the earlier content in place.
    EXPECT_EQ (readUserModulePreset ("osc", "Keep"), (ParameterValueList { { ".timbre", 2.0f } }));
    // Only Keep.txt remains in the folder after the failed write.
    EXPECT_EQ (modulePresetFolder ("osc").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "no temporary file is left behind";
}

TEST_F (ModulePresets, UserPresetsMatchAfterBuiltInOnesAndOnlyWithLegalValues)
{
    // Equal to a built-in preset: the built-in name wins.
    ASSERT_TRUE (writeModulePreset ("osc", "Also Soft", builtInModulePresets ("osc")[1].values));
    processor->applyParameterValues ("osc1", builtInModulePresets ("osc")[1].values);
    // Built-in presets are tried before user files, so an equal user file never shows.
    EXPECT_EQ (match ("osc1", "osc"), "Soft Fold");

    // A value beyond the parameter's range is applied clamped, so it never matches.
    ASSERT_TRUE (writeModulePreset ("osc", "Too Bright", { { ".timbre", 12.0f } }));
    // Timbre is applied clamped to its range, so the stored 12 differs from the file and "Too
    // Bright" never matches.
    processor->applyParameterValues ("osc1", readUserModulePreset ("osc", "Too Bright"));
    EXPECT_EQ (match ("osc1", "osc"), "Custom");

    // A suffix the module lacks makes the file unmatchable.
    ASSERT_TRUE (writeModulePreset ("osc", "Odd", { { ".timbre", 5.0f }, { ".wobble", 1.0f } }));
    // osc1 equals the file in timbre, but the ".wobble" pair names no osc parameter, so "Odd"
    // fails as a whole.
    processor->applyParameterValues ("osc1", { { ".timbre", 5.0f } });
    EXPECT_EQ (match ("osc1", "osc"), "Custom");

    // The first user file in sorted order wins among equals.
    ASSERT_TRUE (writeModulePreset ("osc", "beta", { { ".timbre", 5.0f } }));
    ASSERT_TRUE (writeModulePreset ("osc", "Alpha", { { ".timbre", 5.0f } }));
    // Both files fit, and "Alpha" comes before "beta" in the case-sensitive listing.
    EXPECT_EQ (match ("osc1", "osc"), "Alpha");
}

//==============================================================================
// Preset files that are not what they claim to be, and what matching keeps.

TEST_F (ModulePresets, HostilePresetFilesReadAsEmptyInTime)
{
    const auto folder = modulePresetFolder ("osc");
    // "Good" is written as a normal file, so each hostile case can show that matching still
    // reaches it.
    ASSERT_TRUE (writeModulePreset ("osc", "Good", { { ".timbre", 5.0f } }));
    processor->applyParameterValues ("osc1", { { ".timbre", 5.0f } });

    for (const auto& c : marrowind::test::hostileCases())
    {
        SCOPED_TRACE (c.what);
        const auto file = folder.getChildFile ("Hostile.txt");
        // Each kind is made at the same file name at 256 KiB and removed at the end of its round,
        // so rounds do not mix.
        ASSERT_TRUE (marrowind::test::makeHostile (c.kind, file, 256 * 1024));

        const marrowind::test::Watchdog watchdog (juce::String ("matching against a preset file that is a ") + c.what);
        // The hostile file itself reads as empty, and so never matches.
        EXPECT_TRUE (readUserModulePreset ("osc", "Hostile").empty());
        EXPECT_EQ (match ("osc1", "osc"), "Good");
        // Asking a second time must give the same answer from what the first match kept.
        EXPECT_EQ (match ("osc1", "osc"), "Good") << "and again, from what was kept";
        marrowind::test::removeHostile (file);
    }
}

TEST_F (ModulePresets, APresetSwappedForAFifoWhileMatchedNeverStopsTheRefresh)
{
    const auto file = modulePresetFolder ("osc").getChildFile ("Swapped.txt");
    // The file's content is ".timbre=5.000000", which is what osc1 is set to below, so a full read
    // would match.
    const marrowind::test::FifoSwapper swapper (file, ".timbre=5.000000");
    processor->applyParameterValues ("osc1", { { ".timbre", 5.0f } });

    const marrowind::test::Watchdog watchdog ("matching a preset swapped for a FIFO");
    for (int i = 0; i < 300; ++i)
    {
        const auto values = readUserModulePreset ("osc", "Swapped");
        // Within the 300 rounds, a read gives either nothing or the exact content, never part of
        // it.
        EXPECT_TRUE (values.empty() || values == (ParameterValueList { { ".timbre", 5.0f } }));
        const auto name = match ("osc1", "osc");
        EXPECT_TRUE (name == "Swapped" || name == "Custom") << name;
    }
}

TEST_F (ModulePresets, MatchingReadsAPresetFileOnlyWhenItChanged)
{
    const auto folder = modulePresetFolder ("osc");
    ASSERT_TRUE (writeModulePreset ("osc", "Warm", { { ".timbre", 5.0f } }));
    processor->applyParameterValues ("osc1", { { ".timbre", 5.0f } });
    // This first match reads Warm.txt and keeps its values.
    EXPECT_EQ (match ("osc1", "osc"), "Warm");

    // The file rewritten in place with its size and time kept is the same version to
    // every look, so what was read stands: matching read nothing.
    const auto file = folder.getChildFile ("Warm.txt");
    // ".timbre=6.000000" is 16 bytes, the same as the old content, so the size stays the same as
    // well as the time.
    ASSERT_TRUE (marrowind::test::rewriteKeepingIdentity (file, ".timbre=6.000000"));
    EXPECT_EQ (match ("osc1", "osc"), "Warm");
    // A direct read ignores what matching kept and sees the new value 6.
    EXPECT_EQ (readUserModulePreset ("osc", "Warm"), (ParameterValueList { { ".timbre", 6.0f } }))
        << "choosing the preset reads it now";

    // A moved time, a new file and a removed one are each seen at the next match.
    ASSERT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5)));
    // Moving the time forces a new read: timbre 6 no longer equals 5, so the result is "Custom".
    EXPECT_EQ (match ("osc1", "osc"), "Custom");
    folder.getChildFile ("Also Warm.txt").replaceWithText (".timbre=5.000000");
    // "Warm" now holds 6, so the new file with 5 is the only one that fits.
    EXPECT_EQ (match ("osc1", "osc"), "Also Warm");
    ASSERT_TRUE (folder.getChildFile ("Also Warm.txt").deleteFile());
    EXPECT_EQ (match ("osc1", "osc"), "Custom");
    // After the delete, only Warm.txt is still held for the osc type.
    EXPECT_EQ (userModulePresets ("osc")->size(), 1u);
}
