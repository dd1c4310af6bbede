#pragma once

#include "engine/TalvorProcessor.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class TalvorEditor;

/*  Module presets: named settings of one module type.

    Built-in presets are fixed tables per type prefix; their order is the menu order, the
    matching order and the order the random patch generator draws from by index, so it
    never changes. User presets are small text files, one folder per type:

        <documents>/QOVA 310-K/Module Presets/<type prefix>/<name>.txt

    holding "suffix=value" lines (six decimals, CR LF between lines, none after the last,
    UTF-8 without a byte-order mark). Every listing looks at the folder afresh, so a file
    added, removed or edited by hand is seen at the next look; matching keeps what it read
    of each file until that file or the listing changes. Files are read through the
    bounded reader (talvor::readBoundedFile): a FIFO, a device or a link to an endless
    file reads as an empty preset. Message thread, except builtInModulePresets (any
    thread).
*/

/** One named preset of a module type: (parameter suffix, real value) pairs in order. */
struct ModulePreset
{
    juce::String name;
    ParameterValueList values;
};

using ModulePresetList = std::vector<ModulePreset>;

/** The built-in presets of a type prefix ("osc", "mm", ...), in table order; one shared
    empty list for a type without presets. Built once, valid for the program's life. */
const ModulePresetList& builtInModulePresets (const juce::String& typePrefix);

/** The type prefixes that have built-in presets, in table order. */
const juce::StringArray& modulePresetTypes();

/** "Module Presets" / typePrefix in "QOVA 310-K" of the documents folder (not created). */
juce::File modulePresetFolder (const juce::String& typePrefix);

/** The file name (without ".txt") a preset name is stored under: the framework's legal
    file name, without control characters or leading dots and blanks, cut on a character
    boundary so that the file and the temporary file it is written through fit the 255
    bytes of a file name (at most 237 bytes). Empty when nothing of the name is left, and
    such a name is never saved. */
juce::String legalModulePresetName (const juce::String& name);

/** The file a user preset of this name is kept in; an invalid file for an empty name.
    Always directly inside modulePresetFolder (typePrefix). */
juce::File userModulePresetFile (const juce::String& typePrefix, const juce::String& name);

/** The file writeModulePreset writes a preset of this name to: the legal file name plus
    ".txt" in the type's folder; an invalid file when the name has no legal file name.
    Different names may give the same file ("Lead: Soft" and "Lead Soft?"). */
juce::File modulePresetFileForSaving (const juce::String& typePrefix, const juce::String& name);

/** The names of the ".txt" files directly in the type's folder, without extension, in
    case-sensitive order ("Zed" before "apple"); hidden files are left out. */
juce::StringArray listUserModulePresets (const juce::String& typePrefix);

/** The pairs of a user preset file, read now; empty when it is missing, not a plain file,
    unreasonably large or not UTF-8. Lines without "=" and values that are not finite are
    skipped. */
ParameterValueList readUserModulePreset (const juce::String& typePrefix, const juce::String& name);

/** Every user preset of the type with its pairs, in listing order: the folder is listed
    and its files looked at on each call, and a file is read only when it is new or its
    identity (inode, size, modification time) moved since the last call. */
std::shared_ptr<const ModulePresetList> userModulePresets (const juce::String& typePrefix);

/** The text of a preset file for these pairs. */
juce::String modulePresetFileText (const ParameterValueList& values);

/** The pairs a preset file's text holds (any line ending; each line trimmed; the suffix is
    the trimmed text before the first "=", the value the number at the start of the rest). */
ParameterValueList parseModulePresetText (const juce::String& text);

/** Writes the preset file for the name through a temporary file that replaces the old
    one, so a failed write keeps the previous preset; creates the folder when needed.
    False when the name has no legal file name or the write failed. */
bool writeModulePreset (const juce::String& typePrefix, const juce::String& name, const ParameterValueList& values);

/** True when the module's current values equal every pair (within a thousandth of the
    parameter's range); false for an empty list and for a pair that names no parameter of
    this very module (on "osc1", "2.coarse" would name osc12's parameter). */
bool presetValuesMatch (TalvorProcessor& processor, const juce::String& moduleKey, const ParameterValueList& values);

/** The first built-in, then the first user preset (sorted order) the module matches, else
    "Custom". */
juce::String matchingPresetName (TalvorProcessor& processor, const juce::String& moduleKey, const juce::String& typePrefix);
juce::String matchingPresetName (TalvorEditor& editor, const juce::String& moduleKey, const juce::String& typePrefix);

/** The same against a list of user presets the caller has already (userModulePresets). */
juce::String matchingPresetName (TalvorProcessor& processor, const juce::String& moduleKey, const juce::String& typePrefix,
                                 const ModulePresetList& userPresets);
