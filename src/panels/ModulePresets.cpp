#include "panels/ModulePresets.h"

#include "editor/TalvorEditor.h"
#include "engine/AtomicFile.h"
#include "library/LibraryFiles.h"

#include <cmath>

namespace
{
const char* const presetExtension = ".txt";

// A file name may hold 255 bytes. The name keeps room for ".txt" and for what the atomic
// writer's hidden temporary file adds to it: ".", "_temp" and up to eight hex digits.
constexpr size_t maxNameBytes = 255 - 4 - (1 + 5 + 8);

// Preset files hold a few dozen short lines; anything far larger is not one of ours and
// is not read (matching reads every file twice a second).
constexpr juce::int64 maxPresetFileBytes = 256 * 1024;

/** Cuts UTF-8 text to at most maxBytes without splitting a character. */
juce::String cutToBytes (const juce::String& text, size_t maxBytes)
{
    if (text.getNumBytesAsUTF8() <= maxBytes)
        return text;

    const char* utf8 = text.toRawUTF8();
    size_t end = maxBytes;

    // Back up over continuation bytes (10xxxxxx) to the start of a character.
    while (end > 0 && (static_cast<unsigned char> (utf8[end]) & 0xc0) == 0x80)
        --end;

    return juce::String::fromUTF8 (utf8, (int) end);
}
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

    return cutToBytes (cleaned, maxNameBytes).trimEnd();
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

juce::StringArray listUserModulePresets (const juce::String& typePrefix)
{
    juce::StringArray names;
    const auto folder = modulePresetFolder (typePrefix);

    if (! folder.isDirectory())
        return names;

    // Hidden files are left out: a replacement interrupted by a crash may leave its
    // hidden temporary file behind.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false,
                                                   juce::String ("*") + presetExtension))
        if (file.getFileName().endsWith (presetExtension) && ! file.getFileName().startsWithChar ('.'))
            names.add (file.getFileNameWithoutExtension());

    names.sort (false); // case-sensitive: every capital before every small letter
    return names;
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

    if (file == juce::File() || ! isRegularFile (file) || file.getSize() > maxPresetFileBytes)
        return {};

    return parseModulePresetText (file.loadFileAsString());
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

bool writeModulePreset (const juce::String& typePrefix, const juce::String& name, const ParameterValueList& values)
{
    const auto legal = legalModulePresetName (name);

    if (legal.isEmpty())
        return false;

    const auto folder = modulePresetFolder (typePrefix);

    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;

    return talvor::replaceFileAtomically (folder.getChildFile (legal + presetExtension), modulePresetFileText (values))
        .wasOk();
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

juce::String matchingPresetName (TalvorProcessor& processor, const juce::String& moduleKey, const juce::String& typePrefix)
{
    for (const auto& preset : builtInModulePresets (typePrefix))
        if (presetValuesMatch (processor, moduleKey, preset.values))
            return preset.name;

    for (const auto& name : listUserModulePresets (typePrefix))
        if (presetValuesMatch (processor, moduleKey, readUserModulePreset (typePrefix, name)))
            return name;

    return "Custom";
}

juce::String matchingPresetName (TalvorEditor& editor, const juce::String& moduleKey, const juce::String& typePrefix)
{
    return matchingPresetName (editor.processor, moduleKey, typePrefix);
}

void TalvorEditor::refreshPresetNames()
{
    for (auto& entry : moduleEntries)
    {
        auto* panel = entry.panel.get();

        if (panel == nullptr || ! panel->isVisible() || ! panel->onPresetMenu)
            continue;

        const auto name = matchingPresetName (*this, entry.key, entry.typePrefix);

        if (name != panel->presetName)
        {
            panel->presetName = name;
            panel->repaint();
        }
    }
}
