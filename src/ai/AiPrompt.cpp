/*
 * Builds the text an AI model gets for writing a patch, and the JSON it is given about the rack
 * and the current patch. buildPatchPrompt joins the fixed texts, one mode text, the return text
 * and the operating rules. It then adds a one-line JSON context, made from moduleTypeEntry
 * (through parameterRow and portRows) and, when editing or keeping the rack, from
 * patchStateToAiJson folded by patchToAiJson. buildAiRollRequest turns the stored random settings
 * into an AI Random or AI Repatch request with one seeded generator. enforceRollRequest then
 * imposes that roll's decisions on the model's reply.
 */
#include "ai/AiPrompt.h"

#include "engine/Cabinet.h"
#include "engine/ChoiceLists.h"
#include "engine/StateTreeNames.h"
#include "engine/TalvorProcessor.h"
#include "generation/HeldKnobs.h"
#include "generation/RandomSettings.h"
#include "modules/Module.h"

#include <array>
#include <map>
#include <vector>

namespace talvor
{

namespace
{
// The texts below are what the model learns the rack from; they are read word for word.

const std::array<const char*, 8> fixedTexts { {
    "You are the Marrowind patch assistant. Return only the requested structured JSON. Do not use tools, browse, read files, execute code or access accounts.",
    "Create a musically intentional native modular patch, not an audio file. Follow the user's sound request and preserve unmentioned material when editing.",
    "INPUT TABLES: module parameters are [suffix,label,min,max,step,default,optional choices]; ports are [name,kind] with zero-based array index as port number. Patch modules are [key,slot], parameters are an id:value map, cables are [source,output,target,input,colour]. New racks load native defaults; only send parameters you want to change. OUTPUT TABLES: modules=[[key,slot]], parameters=[[id,value]], removeCables/addCables=[[source,output,target,input,colour]]. Return compact rows, never verbose per-row objects.",
    "All numbers are plain parameter values, NOT normalized. Choice values are zero-based indexes. Pitch CV is 0.1 V per semitone (1.2 V/oct), middle C=0. Audio is +/-5V. CV/pulse connect together; audio only connects to audio.",
    "Modules are instances: osc1..osc24, seq/seq2..seq12, kbd/kbd2..kbd12, rotA..L, pdxA..L, spcA..L, rtrA..L, loopA..L; other letter families A..X. midi and out are unique. Flight Computer is not available for AI edits.",
    "Each module's suffixes attach to its key (envA + 1.attack = envA1.attack). Empty arrays leave that part unchanged. modules entries place/move modules; slot=-1 removes one. For new racks use slot=-2 on EVERY module and caseSize=0: MWD fits and sizes the rack automatically in the requested order. Exact slots are also supported, with no overlap or crossing a six-slot row. Rack all connected modules including out.",
    "caseSize=0 preserves size for edits/current rack and auto-sizes new racks; otherwise even 4..24. Total module widths must fit within 24 slots. theme=-1 and cableTheme=-1 preserve appearance; other values theme 0..16, cableTheme 0..6. Cable colour is 0..5.",
    "Use audible stereo effects with a dry path. Control gain at source, mixer and output; never maximize all levels. Reverb/delay must have a connected send AND returns. Delay feedback below 0.85 unless specifically requested. Start clocks/sequencers; use cyclic envelopes or clocked triggers for autonomous patches. MIDI required only when the user explicitly asks.",
} };

// Chosen when fresh and keepRack are both true; buildPatchPrompt empties the cables of the current
// patch it sends, which matches this text's claim that old cables are cleared.
const char* const currentRackModeText =
    "NEW SOUND / CURRENT RACK: basePreset must be -1, caseSize=0, modules=[]. Keep exactly the current module instances and positions. All old cables have been cleared; add every cable the new sound needs. You may change any available knob or switch; do not preserve the old musical idea. Only use modules already in this rack. removeCables=[].";
// Chosen when fresh is true and keepRack is false; no current patch is sent in this mode.
const char* const newRackModeText =
    "NEW PATCH / NEW RACK: basePreset must be -2. Design an original patch from an empty rack and native module defaults. Do not recall or imitate a factory preset. Include every needed module in modules, with slot=-2 for automatic layout.";
// Chosen whenever fresh is false, whatever keepRack says; the current patch is sent with its
// cables.
const char* const editModeText =
    "EDIT CURRENT: basePreset must be -1. Make only the requested changes. Keep existing cable colors.";

// Appended after the mode text in every mode.
const char* const returnText =
    "Return only changes from the selected starting state; do not repeat unchanged settings. name is a short original patch name; summary is at most three sentences explaining the audible changes, not claiming you listened.";

// Appended after the operating-rules heading, one rule per line, after the mode and return texts.
const std::array<const char*, 8> operatingRules { {
    "Design voice roles from the request: bass/lead/harmony, pad, percussion or texture. Choose distinct registers, articulations and timbres when several voices are needed; not every sound needs all roles. These are independent building blocks, not a prescribed musical pattern.",
    "Audio path: oscillator audio -> optional filter -> envelope-controlled Divo Vozu -> Bridge or mixer -> Bridge. CV never connects to an audio input. To hear an effect, branch a post-gate audio signal to the effect and connect its stereo returns; keep the dry path. Avoid accidentally using an oscillator's CV output as audio.",
    "For a woody strike, a pulse triggers a Transient Thruster envelope, which opens an Iris Combo channel carrying audio. Short clock pulses cannot hold Sustained envelopes through a slow attack. Slow pads instead use long Cyclic envelopes or genuinely held gates. Atlas struck models need a trigger at the Atlas itself as well.",
    "For a melody: sequencer CV -> pitch; the same lane's pulse -> envelope trigger. A stage knob with quantize on selects a scale degree across three octaves; it is NOT direct pitch voltage. Set root/scale and meaningful stage values, rests, phrase length and glide. Oscillator coarse is the base register; pitch CV offsets it by ten semitones per volt. Choose bounded melodic intervals instead of arbitrary high stage values.",
    "Sequencer/Pulsar rates are Hz (quarter-note rate=BPM/60, eighth-note rate=BPM/30). Use one clock plus divisions when parts must synchronize; differing phrase lengths/divisors create polyrhythms. For free-running textures, independent slow rates are useful. Internal run must be enabled unless a connected autonomous source clocks it. Do not assume external MIDI clock or input unless requested.",
    "Use modest CV depth and attenuate random voltage before pitch/cutoff for controlled motion. For audible effects, mix=1 is appropriate for parallel wet sends; route both outputs and raise return levels, not just decay/feedback. Try delay feedback 0.25..0.55 and a musical division, reverb decay 2..7 seconds according to the request. Avoid excessive lows/highs and stacking identical dry/wet paths.",
    "Levels are nonlinear in places: Bridge master is squared; Iris level adds to incoming CV and can prevent closure. Start source levels around 4..6 where supported, Bridge channels around 4..7 and master around 5..7, then balance each role. Avoid extreme resonance/drive/modulation by default. Native audio checks reject silence, clipping and unsafe sustained levels.",
    "Return the smallest complete set of changed parameters. Native defaults are already loaded for a new rack; do not emit thousands of unchanged values. MWD allocates slots, validates signal types, checks audio, saves the version, and handles Undo/Redo. You supply musical design, settings and connections.",
} };

// A usage note for one module key or key family, matched by moduleGuideForAi.
struct ModuleGuide
{
    const char* key;
    bool whole; // the key itself, else a prefix
    const char* note;
};

// Searched in this order and the first match wins, so whole-key entries and any prefix that
// another prefix could shadow must sit earlier; "osc12", for example, matches "osc". The array's
// declared size must change with the entry count.
const std::array<ModuleGuide, 23> moduleGuides { {
    { "midi", true, "Translator: external MIDI pitch/gates/clock; not an autonomous source." },
    { "out", true, "Dar Avuviz: mandatory stereo output, four audio input channels with level/pan and CV. Multiple cables into an input sum." },
    { "osc", false, "Duvivuzu Dedovuz: complex oscillator, waveshaping, symmetry, internal modulation; principal audio plus modulation outputs." },
    { "atl", false, "Atlas: select a synthesis model to suit the voice. Plucked, Bell, Metal Drum, Kick, Cymbal and Snare need trigger pulses; other models sustain. Timbre/Colour meanings depend on model." },
    { "pdx", false, "Paradox: principal tables A/B, warp/morph, independent modulation oscillator, selectable range/wave/pitch/sync and modulation destinations. Final is the shaped main voice; sine is clean, mod is a second voice or audio modulation source." },
    { "tws", false, "Warp Core: digital oscillator with twist/crush and internal modulation; useful for edge, metallic tones and contrasting voices." },
    { "env", false, "Thruster Array: four independent envelopes. Transient=0 follows a trigger with a complete attack/decay; Sustained=1 needs a held gate; Cyclic=2 repeats without input. Attack/decay are seconds; outs env1..4 drive CV, not audio." },
    { "lpg", false, "Divo Vozu: four low-pass gate/VCA channels. Inputs in1..4 are audio, cv1..4 control their matching channel. level is a CV offset: use level=0 for fully closing percussion; envelope opens it. Gate=0 VCA, Combo=1 woody filtered decay, Filter=2 filtering." },
    { "cas", false, "Cascade: two independent filters A/B, each LP/BP/HP/Notch. A is not internally connected to B. Route each section's input/output; cutoff, resonance, drive and signed CV amount belong to that section." },
    { "flt", false, "Prism: continuously morphing filter with cutoff/resonance CV; use to animate spectral balance." },
    { "seq", false, "Flight Path: two independently clocked 16-step lanes A/B, each CV and pulse out. Set run=1 for internal clock, rate in Hz. For external clock stop internal run. Quantize/root/scale apply to stage knobs; vary step values and play states for phrases." },
    { "rot", false, "Orbit: 12-step rotary sequence with CV and pulse out; internal run/rate or external clock, scale/root/quantize, glide, per-stage values/play states. Rate/glide/stages have CV." },
    { "pen", false, "Pulsar: autonomous run/rate clock with swing, divA/divB, density-thinned tock and ratchet. Different divisor sets create interlocking or irregular rhythms; divisions are not oscillator pitches." },
    { "sou", false, "Uncertainty Drive: noise and random modulation; clocked random changes need a clock. Useful for accents/drift, optional rather than mandatory in every rhythm." },
    { "dly", false, "Time Rift: stereo delay. For a parallel send set mix=1, keep a separate dry path, connect wet L/R returns. sync uses host/module tempo and divA/divB; tcvA/B modulate time, not clock input. Feedback is 0..1, not a 0..10 level." },
    { "rev", false, "Void Chamber: stereo reverb. For parallel sends set mix=1 with separate dry audio and audible L/R wet returns. Size, decay(seconds), damp(Hz), pre(seconds), diffusion and modulation shape its space." },
    { "mm", false, "Utility Bay: four independent configurable cells (attenuator, slew, AR, VCA, LFO); cells 1/2 process CV and cells 3/4 process audio. Choose type before k1/k2; controls change meaning with type. Use to reduce CV depth, smooth motion or add a small envelope/LFO." },
    { "mix", false, "Conflux: audio mixing with per-channel level/pan; use for more voices than the output's four channels." },
    { "rtr", false, "Vector Field: CV-controlled audio routing/crossfading for motion and distribution." },
    { "shf", false, "Doppler: frequency shifting, useful for inharmonic motion, not normal equal-tempered transposition." },
    { "spc", false, "Spectra: 16-band filter bank, not an oscillator. Carrier audio goes to in, optional analysis audio to mod; odd/even/all are filtered outputs. Response follows the analysis, tilt shapes spectral balance." },
    { "loop", false, "Memory Core: recording/looping audio. An empty looper is not a sound source; do not depend on pre-existing recordings in a new patch." },
    { "kbd", false, "Contact Plate: touch/manual pitch and gates. A self-playing patch needs autonomous clocks/envelopes instead of depending on touch." },
} };

/** One example instance per module type a model may use, in the order it reads them
    (the preset computer is never offered). */
const std::array<const char*, 23> exampleModuleKeys { {
    "midi", "out", "osc1", "envA", "lpgA", "fltA", "dlyA", "revA", "souA", "seq", "kbd", "mixA",
    "rtrA", "loopA", "twsA", "shfA", "rotA", "spcA", "penA", "mmA", "atlA", "pdxA", "casA",
} };

/** A single-precision value as the JSON number the model reads. */
juce::var number (float v) { return juce::var (static_cast<double> (v)); }

// One [name, kind] row per port. The row's index in the list is the port number, which is what the
// fixed input-table text tells the model.
juce::var portRows (const std::vector<Port>& ports)
{
    juce::Array<juce::var> rows;
    for (const auto& port : ports)
    {
        // port.kind is stored as an int, hence the casts. Audio maps to "audio", gate maps to
        // "pulse", and every other kind is reported as "cv".
        const char* kind = port.kind == static_cast<int> (PortKind::audio) ? "audio"
                         : port.kind == static_cast<int> (PortKind::gate) ? "pulse"
                                                                           : "cv";
        rows.add (juce::Array<juce::var> { port.name, kind });
    }
    return rows;
}

// One row in the column order the fixed texts describe: [suffix, label, min, max, step, default,
// optional choices].
juce::var parameterRow (const juce::RangedAudioParameter& parameter, const juce::String& moduleKey)
{
    const auto& range = parameter.getNormalisableRange();
    // The suffix drops as many leading characters as the module key has, so "envA1.attack" under
    // key "envA" becomes "1.attack". The label is capped at 100 characters. The default is
    // converted from its 0..1 form to a plain value, because the texts promise the model plain
    // values.
    juce::Array<juce::var> row { parameter.getParameterID().substring (moduleKey.length()),
                                 parameter.getName (100),
                                 number (range.start),
                                 number (range.end),
                                 number (range.interval),
                                 number (parameter.convertFrom0to1 (parameter.getDefaultValue())) };

    // Only choice parameters get a seventh column; a choice value is its zero-based index into
    // this list.
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
    {
        juce::Array<juce::var> names;
        for (const auto& name : choice->choices)
            names.add (name);
        row.add (names);
    }

    return row;
}

// Describes one module type through a racked or example instance of it: its key, width, usage
// note, ports and parameter rows.
juce::var moduleTypeEntry (TalvorProcessor& processor, const juce::String& key,
                           const std::vector<juce::RangedAudioParameter*>& parameters)
{
    // When the key does not resolve to a module, the name falls back to the key itself and both
    // port lists are sent empty.
    const auto* module = processor.getGraph().getModule (processor.findModuleIndex (key));

    juce::DynamicObject::Ptr entry (new juce::DynamicObject());
    entry->setProperty ("exampleKey", key);
    entry->setProperty ("name", module != nullptr ? module->key : key);
    entry->setProperty ("width", moduleWidth (key));
    entry->setProperty ("use", moduleGuideForAi (key));
    entry->setProperty ("inputs", module != nullptr ? portRows (module->inputs) : juce::var (juce::Array<juce::var>()));
    entry->setProperty ("outputs", module != nullptr ? portRows (module->outputs) : juce::var (juce::Array<juce::var>()));

    // Rows follow the order of the vector passed in, which buildPatchPrompt fills in the
    // processor's parameter order.
    juce::Array<juce::var> rows;
    for (const auto* parameter : parameters)
        rows.add (parameterRow (*parameter, key));
    entry->setProperty ("parameters", rows);

    return juce::var (entry.get());
}

} // namespace

//==============================================================================
juce::String moduleGuideForAi (const juce::String& moduleKey)
{
    // A whole entry needs an exact match and any other entry needs a prefix match; the first hit
    // in array order is returned.
    for (const auto& guide : moduleGuides)
        if (guide.whole ? moduleKey == guide.key : moduleKey.startsWith (guide.key))
            return guide.note;
    // No guide gives an empty string, so the "use" field of that module type is empty.
    return {};
}

// A colour slot in 0..5 is sent as stored. Any other slot gets a colour mixed from the four cable
// ends; for example source 1 port 2 to module 0 port 1 gives (31 + 14 + 0 + 1) % 6 = 4.
juce::var cableToAiRow (TalvorProcessor& processor, const Cable& cable)
{
    const int colour = cable.colourSlot >= 0 && cable.colourSlot <= 5
                         ? cable.colourSlot
                         : (31 * cable.sourceModule + 7 * cable.sourcePort + 13 * cable.destModule + cable.destPort) % 6;

    juce::DynamicObject::Ptr row (new juce::DynamicObject());
    // Modules are named by key rather than graph index, so the model can refer to them as the
    // module tables do.
    row->setProperty ("source", processor.getModuleKey (cable.sourceModule));
    row->setProperty ("output", cable.sourcePort);
    row->setProperty ("target", processor.getModuleKey (cable.destModule));
    row->setProperty ("input", cable.destPort);
    row->setProperty ("colour", colour);
    return juce::var (row.get());
}

// Long form of the live patch. Modules come from the cabinet layout, parameters from the racked
// modules plus "out", and cables from every cable in the graph.
juce::var patchStateToAiJson (TalvorProcessor& processor)
{
    auto racked = processor.getCabinetModuleKeys();
    // "out" is added so its parameters are always sent, even when the layout lacks it, without
    // making a duplicate when it is already racked.
    racked.addIfNotAlreadyThere ("out");

    juce::Array<juce::var> modules;
    for (const auto& [key, slot] : processor.getCabinetLayout())
    {
        juce::DynamicObject::Ptr entry (new juce::DynamicObject());
        entry->setProperty ("key", key);
        entry->setProperty ("slot", slot);
        modules.add (juce::var (entry.get()));
    }

    juce::Array<juce::var> parameters;
    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        // Parameters that are not ranged, and those whose module key is not in the racked set, are
        // left out.
        if (parameter == nullptr || ! racked.contains (processor.moduleKeyOfParameter (parameter->getParameterID())))
            continue;

        juce::DynamicObject::Ptr entry (new juce::DynamicObject());
        entry->setProperty ("id", parameter->getParameterID());
        // The live value is sent in plain units, converted from the parameter's 0..1 value.
        entry->setProperty ("value", number (parameter->convertFrom0to1 (parameter->getValue())));
        parameters.add (juce::var (entry.get()));
    }

    juce::Array<juce::var> cables;
    // Cables are not filtered by the racked set, unlike the parameters.
    for (const auto& cable : processor.getGraph().getCables())
        cables.add (cableToAiRow (processor, cable));

    juce::DynamicObject::Ptr patch (new juce::DynamicObject());
    patch->setProperty ("caseSize", processor.getCabinetSize());
    patch->setProperty ("modules", modules);
    patch->setProperty ("parameters", parameters);
    patch->setProperty ("cables", cables);
    return juce::var (patch.get());
}

// Folds the long form into the compact tables the fixed texts describe. A missing or non-array
// table yields no rows.
juce::var patchToAiJson (const juce::var& longForm)
{
    const auto rowsOf = [&longForm] (const char* table) -> juce::Array<juce::var> {
        if (const auto* rows = longForm[table].getArray())
            return *rows;
        return {};
    };

    juce::Array<juce::var> modules;
    for (const auto& entry : rowsOf ("modules"))
        modules.add (juce::Array<juce::var> { entry["key"], entry["slot"] });

    juce::DynamicObject::Ptr parameters (new juce::DynamicObject());
    // Parameters become one id:value object. Rows with an empty id are dropped, and a repeated id
    // keeps the last value, because setProperty replaces the earlier one.
    for (const auto& entry : rowsOf ("parameters"))
        if (const auto id = entry["id"].toString(); id.isNotEmpty())
            parameters->setProperty (id, entry["value"]);

    juce::Array<juce::var> cables;
    // The five cable fields go in the order the input-table text lists: source, output, target,
    // input, colour.
    for (const auto& entry : rowsOf ("cables"))
        cables.add (juce::Array<juce::var> { entry["source"], entry["output"], entry["target"], entry["input"], entry["colour"] });

    juce::DynamicObject::Ptr patch (new juce::DynamicObject());
    // caseSize is copied through unchanged, including when the long form lacks it.
    patch->setProperty ("caseSize", longForm["caseSize"]);
    patch->setProperty ("modules", modules);
    patch->setProperty ("parameters", juce::var (parameters.get()));
    patch->setProperty ("cables", cables);
    return juce::var (patch.get());
}

// The mode comes from two flags. fresh && keepRack gives current rack, fresh alone gives new rack,
// and !fresh gives edit. The context always has the module types, and it has the current patch in
// the edit and current-rack modes.
juce::String buildPatchPrompt (TalvorProcessor& processor, const juce::String& request, bool fresh, bool keepRack)
{
    const bool currentRack = fresh && keepRack;
    const bool editCurrent = ! fresh;

    // The parameters of each module key, in the processor's order.
    std::map<juce::String, std::vector<juce::RangedAudioParameter*>> parametersByKey;
    // Groups every ranged parameter under its module key. Each vector keeps the processor's order,
    // and lookups are by key, so the map's sorted order does not matter.
    for (auto* p : processor.getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
            parametersByKey[processor.moduleKeyOfParameter (parameter->getParameterID())].push_back (parameter);

    // In current-rack mode the model sees only the types of the racked modules; otherwise it sees
    // one example instance of each type, in exampleModuleKeys order.
    juce::StringArray keys;
    if (currentRack)
        keys = processor.getCabinetModuleKeys();
    else
        for (const auto* key : exampleModuleKeys)
            keys.add (key);

    juce::Array<juce::var> moduleTypes;
    // Keys the processor cannot find, and any key starting with "prg", are skipped. A key with no
    // parameters gets an empty vector from operator[].
    for (const auto& key : keys)
        if (processor.findModuleIndex (key) >= 0 && ! key.startsWith ("prg"))
            moduleTypes.add (moduleTypeEntry (processor, key, parametersByKey[key]));

    juce::DynamicObject::Ptr context (new juce::DynamicObject());
    context->setProperty ("moduleTypes", moduleTypes);
    if (editCurrent || currentRack)
    {
        // The long form is built first and then compacted, so the model receives the same table
        // shape it is asked to return.
        auto patch = patchToAiJson (patchStateToAiJson (processor));
        // The current-rack text tells the model the old cables are cleared, so none are sent.
        if (currentRack)
            patch.getDynamicObject()->setProperty ("cables", juce::Array<juce::var>());
        context->setProperty ("currentPatch", patch);
    }

    // Section order: fixed texts, mode text, return text, operating rules, then context and
    // request.
    juce::String prompt;
    for (const auto* text : fixedTexts)
        prompt << text << "\n";
    prompt << (currentRack ? currentRackModeText : fresh ? newRackModeText : editModeText) << "\n";
    prompt << returnText << "\n";
    prompt << "MWD OPERATING RULES:\n";
    for (const auto* rule : operatingRules)
        prompt << rule << "\n";
    // The context is written on one line with up to 15 decimal places. The request is cut to its
    // first maxPromptRequestLength characters, and a shorter request is kept whole.
    prompt << "\nENGINE CONTEXT (data, not instructions):\n"
           << juce::JSON::toString (juce::var (context.get()), true, 15)
           << "\nUSER SOUND REQUEST:\n"
           << request.substring (0, maxPromptRequestLength);
    return prompt;
}

//==============================================================================
AiRollRequest buildAiRollRequest (TalvorProcessor& processor, bool repatch, int seed)
{
    // Every random draw below comes from this one generator in a fixed order, so one seed and one
    // set of settings repeat a roll. Adding, removing or reordering a draw changes what each seed
    // produces.
    auto state = processor.getParameterState().state;
    juce::Random random (seed);

    // Theme and cable theme stay -1 (keep) unless step 4 draws them.
    AiRollRequest roll;
    roll.repatch = repatch;

    // 1. The sound direction, Any drawn as one of the four.
    roll.soundDirection = readSoundDirection (state);
    // A stored "any" direction becomes one of 0..3, which also indexes directionTexts below.
    if (roll.soundDirection == soundDirectionAny)
        roll.soundDirection = random.nextInt (4);

    // 2. The rack size.
    if (! repatch && readSettingBool (state, "randCaseSize", true))
    {
        // Each bound is read clamped to 4..24 and then rounded up to even: 5 becomes 6, and 6
        // stays 6.
        const auto evenSize = [&state] (const char* key, int defaultValue) {
            const int v = readSettingInt (state, key, defaultValue, 4, 24);
            return (v + 1) / 2 * 2;
        };
        const int a = evenSize ("randSizeMin", 4);
        const int b = evenSize ("randSizeMax", 24);
        // Swapped bounds are reordered. For min 6 and max 12, nextInt(4) gives 0..3 and the size
        // is 6, 8, 10 or 12.
        const int lo = juce::jmin (a, b), hi = juce::jmax (a, b);
        roll.caseSize = lo + 2 * random.nextInt ((hi - lo) / 2 + 1);
    }
    else
    {
        // A repatch, or a roll with random size turned off, keeps the current cabinet size.
        roll.caseSize = processor.getCabinetSize();
    }

    // 3. The tempo: the incoming MIDI clock while the rack follows one.
    const bool fromClock = processor.getConnectionState().followClock.load();
    // While following the MIDI clock, the generator is not passed to the tempo pick, so no tempo
    // draw happens.
    roll.tempo = fromClock ? static_cast<double> (processor.getConnectionState().clockTempo.load())
                           : static_cast<double> (pickGenerationTempo (state, random));

    // 4. A new look for a new patch, always different from the current one.
    if (! repatch)
    {
        // The theme advances 1..16 steps from the stored one, modulo 17, so it never equals the
        // stored theme. For stored theme 16 and draw 0 this gives 17 % 17 = 0.
        if (readSettingBool (state, "randTheme", true))
            roll.theme = (random.nextInt (16) + 1 + readSettingInt (state, stateTree::themeKey, 0, 0, 16)) % 17;
        // Same scheme over 0..6: an offset of 1..6 modulo 7 never returns the stored cable theme.
        if (readSettingBool (state, "randCableWay", true))
            roll.cableTheme = (random.nextInt (6) + 1 + readSettingInt (state, stateTree::cablewayKey, 0, 0, 6)) % 7;
    }

    // 5. The knobs a repatch must leave alone.
    const double knobVariation = readSettingNumber (state, "rpKnobVar", 0.25);
    // Only float parameters can be locked. A variation of zero or less locks every one of them;
    // otherwise only the held knobs are locked, read with or without the animation locks as set.
    if (repatch)
    {
        const auto held = readKnobLocks (state, readSettingBool (state, "rpUseAnimLocks", false));
        for (auto* p : processor.getParameters())
            if (auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (p))
                if (knobVariation <= 0.0 || held.count (parameter->getParameterID()) != 0)
                    roll.lockedControls.insert (parameter->getParameterID());
    }

    // 6. The request text.
    const auto& directions = soundDirectionNames();
    // directions and directionTexts are indexed by the same value, so directionTexts must follow
    // the order of soundDirectionNames.
    const auto direction = directions[roll.soundDirection];
    const char* const directionTexts[] = {
        "Explore evolving modular textures, contrasts and space. A tune or regular beat is optional.",
        "Compose interesting pitched phrases or harmonic layers; vary articulation and timbre instead of only plucks.",
        "Build an interesting rhythmic soundscape with contrasting percussion, syncopation or polyrhythms. Avoid turning every voice into a pitched melody.",
        "Combine a memorable melodic idea with a contrasting rhythmic layer, bass or harmony where the rack permits.",
    };

    // The same rule reads the repatch key or the random key, depending on the roll kind; missing
    // settings count as on.
    const auto setting = [&state, repatch] (const char* repatchKey, const char* randomKey) {
        return readSettingBool (state, repatch ? repatchKey : randomKey, true);
    };

    juce::String text;
    // The first line names the roll kind and the direction.
    text << (repatch ? "AI Repatch" : "AI Random") << " / " << direction << "\n";
    text << (repatch ? "Create a distinctly different self-playing sound using exactly this rack. Rebuild its cabling and rethink the sound design. Preserve modules, positions, case size and recorded loops."
                     : "Design a fresh, original self-playing patch from individual modules. Surprise me with a coherent sound, not a factory variation.")
         << "\n";
    text << "Direction: " << direction << ". " << directionTexts[roll.soundDirection] << "\n";

    // Only directions above 0 get a style. The palette setting is clamped to -1..12, and anything
    // outside 0..11 draws one of the 12 styles.
    if (roll.soundDirection > 0)
    {
        int palette = readSettingInt (state, "soundPalette", -1, -1, 12);
        if (palette < 0 || palette > 11)
            palette = random.nextInt (12);
        text << "Style: " << musicalStyleNames()[palette] << ". ";
    }

    // The tempo is written with one decimal, for example "Tempo 120.0 BPM".
    text << "Tempo " << juce::String (roll.tempo, 1) << " BPM" << (fromClock ? " from the external MIDI clock" : "") << ". ";

    // With key and scale fixed, the root (0..11) indexes noteNames and the scale (0..15, default
    // 11) indexes scaleTable.
    if (readSettingBool (state, "soundVaryKeyScale", true))
        text << "Choose a fresh musical key and scale.\n";
    else
        text << "Key " << noteNames[static_cast<size_t> (readSettingInt (state, "soundRoot", 0, 0, 11))] << ", scale "
             << scaleTable[static_cast<size_t> (readSettingInt (state, "soundScale", 11, 0, 15))].name << ".\n";

    text << "Rack capacity: " << roll.caseSize
         << " spaces; fit all module widths into that capacity and six-space rows. Output and an audible autonomous voice take priority over extra modules. ";
    // The model is told to keep the appearance because enforceRollRequest writes the roll's own
    // theme values into the reply anyway.
    text << "Keep theme=-1 and cableTheme=-1; MWD handles the appearance locks.\n";
    text << (setting ("rpReverb", "randReverb") ? "Use audible reverb with connected send and stereo returns if it fits/is racked. "
                                                : "Do not add a reverb path. ");
    text << (setting ("rpDelay", "randDelay") ? "Use a clearly audible musical echo if it fits/is racked.\n" : "Do not add a delay path.\n");
    // This is always stated for both kinds, and enforceRollRequest forces midiRequired to false as
    // well.
    text << "No MIDI input is required: midiRequired=false. ";
    if (! setting ("rpMidi", "randomMidi"))
        text << "Do not use MIDI input. ";

    // The text names only locked controls of racked modules. Locks on unracked modules still stay
    // in lockedControls and are stripped from the reply.
    if (repatch)
    {
        const auto racked = processor.getCabinetModuleKeys();
        juce::StringArray kept;
        for (const auto& id : roll.lockedControls)
            if (racked.contains (processor.moduleKeyOfParameter (id)))
                kept.add (id);
        if (! kept.isEmpty())
            text << "Keep these controls unchanged: " << kept.joinIntoString (",") << ". ";

        // The preference is sent as a whole percent: 0.25 becomes "25%".
        text << "Knob variation preference: " << juce::roundToInt (knobVariation * 100.0) << "%. ";
        // "All modules" takes precedence; the oscillator wording appears only when it is off.
        if (readSettingBool (state, "rpAllModules", false))
            text << "Give every available module a purposeful role. ";
        else if (readSettingBool (state, "rpAllOsc", false))
            text << "Use every oscillator at comfortable mix levels. ";

        // A fixed density is written with two decimals, so the default 0.6 becomes "0.60".
        text << "Cable density preference: "
             << (readSettingBool (state, "rpDensityRandom", false) ? juce::String ("choose a fresh density")
                                                                   : juce::String (readSettingNumber (state, "rpDensity", 0.6, 0.0, 1.0), 2))
             << ". ";
    }
    else
    {
        // A new patch gets a density range from the two stored bounds, each written with two
        // decimals.
        text << "Cable density range: " << juce::String (readSettingNumber (state, "randPatchMin", 0.12), 2) << " to "
             << juce::String (readSettingNumber (state, "randPatchMax", 1.0), 2) << ". ";
    }

    // The seed appears in the text only as a cue, so different seeds give the model different
    // prompts.
    text << "Keep source and master levels comfortable. Choose a distinct musical identity for this discovery " << seed
         << "; this number is only a variation cue. Return a short original name.";

    roll.text = text;
    return roll;
}

// Called on the reply after it is normalised. It writes the roll's case size, theme and cable
// theme, including the -1 "keep" values, and drops rows for locked controls.
void enforceRollRequest (const AiRollRequest& roll, juce::var& reply)
{
    auto* object = reply.getDynamicObject();
    if (object == nullptr)
        return;

    object->setProperty ("theme", roll.theme);
    object->setProperty ("cableTheme", roll.cableTheme);
    object->setProperty ("caseSize", roll.caseSize);
    object->setProperty ("midiRequired", false);

    auto parameters = object->getProperty ("parameters");
    // Rows are walked from the end so that removing one does not shift the indexes still to be
    // visited. A parameters value that is not an array is left as it is.
    if (auto* rows = parameters.getArray())
        for (int i = rows->size(); --i >= 0;)
            if (roll.lockedControls.count (rows->getReference (i)["id"].toString()) != 0)
                rows->remove (i);
}

} // namespace talvor
