#include "panels/ModulePresets.h"

#include "editor/TalvorEditor.h"
#include "engine/AtomicFile.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
const char* const presetExtension = ".txt";

// A file name may hold 255 bytes. The name keeps room for ".txt" and for what the atomic
// writer's hidden temporary file adds to it: ".", "_temp" and up to eight hex digits.
constexpr size_t maxNameBytes = 255 - 4 - (1 + 5 + 8);

// Preset files hold a few dozen short lines; anything far larger is not one of ours and
// is not read.
constexpr size_t maxPresetFileBytes = 256 * 1024;
} // namespace

//==============================================================================
juce::File modulePresetFolder (const juce::String& typePrefix)
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("QOVA 310-K")
        .getChildFile ("Module Presets")
        .getChildFile (typePrefix);
}

juce::String legalModulePresetName (const juce::String& name)
{
    const auto legal = juce::File::createLegalFileName (name);
    juce::String cleaned;

    for (auto p = legal.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
            continue;

        // A leading dot would hide the file from the listing.
        if (cleaned.isEmpty() && (c == '.' || juce::CharacterFunctions::isWhitespace (c)))
            continue;

        cleaned += juce::String::charToString (c);
    }

    return talvor::cutToUtf8Bytes (cleaned, maxNameBytes).trimEnd();
}

juce::File userModulePresetFile (const juce::String& typePrefix, const juce::String& name)
{
    const auto folder = modulePresetFolder (typePrefix);

    // A listed name is the file's own name: use it as it stands when such a file lies
    // directly inside the folder, so hand-made files stay readable and deletable.
    const auto asListed = folder.getChildFile (name + presetExtension);
    if (name.isNotEmpty() && ! name.startsWithChar ('.') && asListed.getParentDirectory() == folder
        && asListed.getFileName() == name + presetExtension && asListed.existsAsFile())
        return asListed;

    const auto legal = legalModulePresetName (name);
    if (legal.isEmpty())
        return {};

    return folder.getChildFile (legal + presetExtension);
}

namespace
{
/** One ".txt" file of a type's folder as the listing found it. */
struct ListedPresetFile
{
    juce::String name;
    juce::File file;
    std::optional<talvor::FileIdentity> identity;

    bool sameVersion (const ListedPresetFile& other) const { return name == other.name && identity == other.identity; }
};

/** The preset files directly in the type's folder, in case-sensitive name order. */
std::vector<ListedPresetFile> listPresetFiles (const juce::String& typePrefix)
{
    std::vector<ListedPresetFile> listed;
    const auto folder = modulePresetFolder (typePrefix);

    if (! folder.isDirectory())
        return listed;

    // Hidden files are left out: a replacement interrupted by a crash may leave its
    // hidden temporary file behind.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, juce::String ("*") + presetExtension,
                                                            juce::File::findFiles | juce::File::ignoreHiddenFiles))
    {
        const auto file = entry.getFile();
        if (file.getFileName().endsWith (presetExtension) && ! file.getFileName().startsWithChar ('.'))
            listed.push_back ({ file.getFileNameWithoutExtension(), file, talvor::identifyFile (file) });
    }

    // Case-sensitive: every capital before every small letter.
    std::sort (listed.begin(), listed.end(),
               [] (const ListedPresetFile& a, const ListedPresetFile& b) { return a.name.compare (b.name) < 0; });
    return listed;
}

ParameterValueList readPresetFile (const juce::File& file)
{
    const auto text = talvor::readBoundedTextFile (file, maxPresetFileBytes);
    return text.has_value() ? parseModulePresetText (*text) : ParameterValueList {};
}

/** What the user preset folders held when last read, per type. The editor matches every
    shown panel against its type's presets twice a second; the folder is listed and its
    files looked at (never opened) each time, and a file is read again only when its
    identity (inode, size, modification time) or the listing changed. */
struct KeptUserPresets
{
    std::vector<ListedPresetFile> listing;
    std::shared_ptr<const ModulePresetList> presets = std::make_shared<const ModulePresetList>();
};

std::map<juce::String, KeptUserPresets>& keptUserPresets()
{
    static std::map<juce::String, KeptUserPresets> kept;
    return kept;
}
} // namespace

juce::StringArray listUserModulePresets (const juce::String& typePrefix)
{
    juce::StringArray names;
    for (const auto& listed : listPresetFiles (typePrefix))
        names.add (listed.name);
    return names;
}

std::shared_ptr<const ModulePresetList> userModulePresets (const juce::String& typePrefix)
{
    auto listing = listPresetFiles (typePrefix);
    auto& kept = keptUserPresets()[typePrefix];

    const bool unchanged = listing.size() == kept.listing.size()
                        && std::equal (listing.begin(), listing.end(), kept.listing.begin(),
                                       [] (const auto& a, const auto& b) { return a.sameVersion (b); });
    if (unchanged)
        return kept.presets;

    auto presets = std::make_shared<ModulePresetList>();
    for (const auto& file : listing)
    {
        // A file whose version is the one read last time keeps its values.
        const auto before = std::find_if (kept.listing.begin(), kept.listing.end(),
                                          [&] (const ListedPresetFile& k) { return k.sameVersion (file); });
        if (before != kept.listing.end() && file.identity.has_value())
            presets->push_back ((*kept.presets)[static_cast<size_t> (before - kept.listing.begin())]);
        else
            presets->push_back ({ file.name, readPresetFile (file.file) });
    }

    kept.listing = std::move (listing);
    kept.presets = std::move (presets);
    return kept.presets;
}

ParameterValueList parseModulePresetText (const juce::String& text)
{
    ParameterValueList values;

    for (const auto& rawLine : juce::StringArray::fromLines (text))
    {
        const auto line = rawLine.trim();
        const int equals = line.indexOfChar ('=');

        if (equals < 0)
            continue;

        const float value = line.substring (equals + 1).trim().getFloatValue();

        // "nan" and "inf" parse as numbers; no such value is kept.
        if (! std::isfinite (value))
            continue;

        values.emplace_back (line.substring (0, equals).trim(), value);
    }

    return values;
}

ParameterValueList readUserModulePreset (const juce::String& typePrefix, const juce::String& name)
{
    const auto file = userModulePresetFile (typePrefix, name);
    return file == juce::File() ? ParameterValueList {} : readPresetFile (file);
}

juce::String modulePresetFileText (const ParameterValueList& values)
{
    juce::StringArray lines;

    for (const auto& [suffix, value] : values)
    {
        if (! std::isfinite (value))
            continue;

        // No "-0.000000" for a value that is zero.
        const double written = value == 0.0f ? 0.0 : (double) value;
        lines.add (suffix + "=" + juce::String (written, 6));
    }

    return lines.joinIntoString ("\r\n");
}

juce::File modulePresetFileForSaving (const juce::String& typePrefix, const juce::String& name)
{
    const auto legal = legalModulePresetName (name);
    return legal.isEmpty() ? juce::File() : modulePresetFolder (typePrefix).getChildFile (legal + presetExtension);
}

bool writeModulePreset (const juce::String& typePrefix, const juce::String& name, const ParameterValueList& values)
{
    const auto file = modulePresetFileForSaving (typePrefix, name);

    if (file == juce::File())
        return false;

    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;

    return talvor::replaceFileAtomically (file, modulePresetFileText (values)).wasOk();
}

//==============================================================================
bool presetValuesMatch (TalvorProcessor& processor, const juce::String& moduleKey, const ParameterValueList& values)
{
    if (values.empty())
        return false;

    auto& parameters = processor.getParameterState();

    for (const auto& [suffix, stored] : values)
    {
        const auto id = moduleKey + suffix;

        // The owner rule of applying: a suffix that reaches another module's parameter
        // ("2.coarse" on "osc1" is "osc12.coarse") is no parameter of this module.
        if (processor.moduleKeyOfParameter (id) != moduleKey)
            return false;

        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr || ! std::isfinite (stored))
            return false;

        const auto& range = parameter->getNormalisableRange();
        const float current = parameter->convertFrom0to1 (parameter->getValue());
        const float tolerance = juce::jmax (range.end - range.start, 0.000001f) * 0.001f;

        if (std::abs (current - stored) > tolerance)
            return false;
    }

    return true;
}

juce::String matchingPresetName (TalvorProcessor& processor, const juce::String& moduleKey, const juce::String& typePrefix,
                                 const ModulePresetList& userPresets)
{
    for (const auto& preset : builtInModulePresets (typePrefix))
        if (presetValuesMatch (processor, moduleKey, preset.values))
            return preset.name;

    for (const auto& preset : userPresets)
        if (presetValuesMatch (processor, moduleKey, preset.values))
            return preset.name;

    return "Custom";
}

juce::String matchingPresetName (TalvorProcessor& processor, const juce::String& moduleKey, const juce::String& typePrefix)
{
    return matchingPresetName (processor, moduleKey, typePrefix, *userModulePresets (typePrefix));
}

juce::String matchingPresetName (TalvorEditor& editor, const juce::String& moduleKey, const juce::String& typePrefix)
{
    return matchingPresetName (editor.processor, moduleKey, typePrefix);
}

void TalvorEditor::refreshPresetNames()
{
    // Each type's folder is looked at once per pass, however many of its modules show.
    std::map<juce::String, std::shared_ptr<const ModulePresetList>> userPresets;

    for (auto& entry : moduleEntries)
    {
        auto* panel = entry.panel.get();

        if (panel == nullptr || ! panel->isVisible() || ! panel->onPresetMenu)
            continue;

        auto& presets = userPresets[entry.typePrefix];
        if (presets == nullptr)
            presets = userModulePresets (entry.typePrefix);

        const auto name = matchingPresetName (processor, entry.key, entry.typePrefix, *presets);

        if (name != panel->presetName)
        {
            // Only the preset button shows the name: the rest of the panel stays as drawn
            // (a couple of pixels around it for the text's smoothed edges).
            panel->presetName = name;
            panel->repaint (panel->presetBoxBounds().expanded (2));
        }
    }
}
