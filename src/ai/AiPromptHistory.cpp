/*
 * Stores the assistant's prompts as small XML files and saves AI results as version folders
 * holding before and after patch documents. writePromptXml turns an entry into an AIPrompt element
 * and readPromptXml turns it back. writePromptFile stamps the time, writes the entry's own file
 * and copies it into the draft file; listSavedPrompts and loadDraftPrompt read these files back.
 * writeAiRevision lays out one version folder. saveAiVersion first checks that the live patch
 * still matches the snapshot, then writes the folder and loads its after document into the
 * processor, deleting the folder again if either step fails.
 */
#include "ai/AiPromptHistory.h"

#include "engine/TalvorProcessor.h"
#include "library/LibraryFiles.h"
#include "library/PatchDigest.h"

#include <algorithm>

namespace talvor
{
namespace
{
// Root tag of every prompt file; listSavedPrompts skips XML files whose root has any other tag.
const char* const promptTag = "AIPrompt";
// Shares the folder with the per-prompt files, so listSavedPrompts skips it by name.
const char* const draftFileName = "Draft.xml";
constexpr int idLength = 32;

juce::String currentTimeText()
{
    // ISO 8601 text with milliseconds. listSavedPrompts sorts by comparing these strings, and
    // promptHistoryItemText cuts characters 5 to 15 out of them, so both rely on this layout.
    return juce::Time::getCurrentTime().toISO8601 (true);
}

/** Ids become file names, so only ids of our own form are written: 32 lower-case hex
    digits can neither leave the folder nor replace "Draft.xml", "Connection.xml" or
    "Toolbar.xml". */
bool isStorableId (const juce::String& id)
{
    // An empty id fails the length test, so callers must assign an id before asking.
    return id.length() == idLength && id.containsOnly ("0123456789abcdef");
}
} // namespace

juce::String newAiIdentifier()
{
    // juce::Uuid makes random (version 4) identifiers; toString gives 32 lower-case hex digits.
    return juce::Uuid().toString();
}

std::unique_ptr<juce::XmlElement> writePromptXml (const AiPromptEntry& entry)
{
    auto element = std::make_unique<juce::XmlElement> (promptTag);
    element->setAttribute ("id", entry.id);
    // Only the first maxStoredPromptLength (8000) characters are stored; the entry passed in keeps
    // its full text.
    element->setAttribute ("prompt", entry.prompt.substring (0, maxStoredPromptLength));
    element->setAttribute ("status", entry.status);
    element->setAttribute ("summary", entry.summary);
    element->setAttribute ("updated", entry.updated);
    // Booleans are stored as 1 or 0, which getBoolAttribute reads back as false or true.
    element->setAttribute ("fresh", entry.fresh ? 1 : 0);
    element->setAttribute ("applyWhenReady", entry.applyWhenReady ? 1 : 0);
    element->setAttribute ("keepRack", entry.keepRack ? 1 : 0);
    element->setAttribute ("model", entry.model);
    element->setAttribute ("provider", entry.provider);
    return element;
}

AiPromptEntry readPromptXml (const juce::XmlElement& element)
{
    // A default-constructed entry supplies the fallback for each flag, model and provider an
    // incomplete file lacks; the other string fields come back empty when absent.
    const AiPromptEntry defaults;
    AiPromptEntry entry;
    entry.id = element.getStringAttribute ("id");
    entry.prompt = element.getStringAttribute ("prompt");
    entry.status = element.getStringAttribute ("status");
    entry.summary = element.getStringAttribute ("summary");
    entry.updated = element.getStringAttribute ("updated");
    entry.fresh = element.getBoolAttribute ("fresh", defaults.fresh);
    entry.applyWhenReady = element.getBoolAttribute ("applyWhenReady", defaults.applyWhenReady);
    entry.keepRack = element.getBoolAttribute ("keepRack", defaults.keepRack);
    entry.model = element.getStringAttribute ("model", defaults.model);
    entry.provider = element.getStringAttribute ("provider", defaults.provider);
    return entry;
}

bool writePromptFile (const juce::File& promptFolder, AiPromptEntry& entry)
{
    // The id is assigned in place, so the caller's entry keeps it and a later call rewrites the
    // same file rather than creating another.
    if (entry.id.isEmpty())
        entry.id = newAiIdentifier();

    // A refused id returns before the time stamp, so neither the files nor `updated` change.
    if (! isStorableId (entry.id))
        return false;

    // Stamped before serialising, so both files carry the same `updated` value.
    entry.updated = currentTimeText();
    const auto element = writePromptXml (entry);
    const bool ownFile = writeXmlFile (promptFolder.getChildFile (entry.id + ".xml"), *element);
    // The draft is written even when the entry's own file failed; the result is true only if both
    // writes succeeded.
    const bool draft = writeXmlFile (promptFolder.getChildFile (draftFileName), *element);
    return ownFile && draft;
}

bool writeDraftPrompt (const juce::File& promptFolder, const AiPromptEntry& entry)
{
    // Unlike writePromptFile, this assigns no id and leaves `updated` alone, so the draft may hold
    // an entry with an empty id.
    return writeXmlFile (promptFolder.getChildFile (draftFileName), *writePromptXml (entry));
}

AiPromptEntry loadDraftPrompt (const juce::File& promptFolder)
{
    // A readable draft wins whatever its root tag; only a missing or unparsable draft falls back
    // to the saved prompts.
    if (auto draft = readXmlFile (promptFolder.getChildFile (draftFileName)))
        return readPromptXml (*draft);

    const auto saved = listSavedPrompts (promptFolder);
    // The front is the most recently updated entry because listSavedPrompts sorts newest first.
    return saved.empty() ? AiPromptEntry() : saved.front();
}

std::vector<AiPromptEntry> listSavedPrompts (const juce::File& promptFolder)
{
    std::vector<AiPromptEntry> entries;

    // Not recursive: only XML files directly inside the folder are read.
    for (const auto& file : promptFolder.findChildFiles (juce::File::findFiles, false, "*.xml"))
    {
        if (file.getFileName() == draftFileName)
            continue;

        if (auto element = readXmlFile (file); element != nullptr && element->hasTagName (promptTag))
            entries.push_back (readPromptXml (*element));
    }

    // Descending by the `updated` string; stable_sort keeps the order findChildFiles gave for
    // equal stamps.
    std::stable_sort (entries.begin(), entries.end(),
                      [] (const AiPromptEntry& a, const AiPromptEntry& b) { return a.updated.compare (b.updated) > 0; });
    return entries;
}

juce::String promptHistoryItemText (const AiPromptEntry& entry)
{
    // Skips the four-digit year and its dash and keeps month, day, hours and minutes, with the 'T'
    // separator made a blank; an empty stamp gives an empty string.
    const auto when = entry.updated.substring (5, 16).replaceCharacter ('T', ' ');
    // Line breaks become blanks so the item stays on one line, then the text is cut to 68
    // characters.
    const auto oneLine = entry.prompt.replaceCharacter ('\n', ' ').replaceCharacter ('\r', ' ').substring (0, 68);
    return when + "  " + oneLine + "  [" + entry.status + "]";
}

juce::File writeAiRevision (const juce::File& archiveFolder, const juce::XmlElement& before,
                            const juce::XmlElement& after, const juce::String& prompt, const juce::String& summary,
                            const juce::String& provider, const juce::String& model)
{
    // The folder name doubles as the version's id: the after document records it as "aiRevision".
    const auto name = newAiIdentifier();
    const auto folder = archiveFolder.getChildFile ("AI Versions").getChildFile (name);
    // If the folder cannot be created, nothing is written and a null File is returned.
    if (! folder.createDirectory())
        return {};

    const auto afterFile = folder.getChildFile ("After.k310k");

    juce::XmlElement revision ("AIRevision");
    revision.setAttribute ("schema", 1);
    revision.setAttribute ("name", after.getStringAttribute ("patchName").isNotEmpty() ? after.getStringAttribute ("patchName")
                                                                                       : juce::String ("AI patch"));
    revision.setAttribute ("summary", summary);
    revision.setAttribute ("prompt", prompt);
    revision.setAttribute ("provider", provider);
    revision.setAttribute ("model", model);
    revision.setAttribute ("created", currentTimeText());
    // Empty when the before document carries no "aiRevision"; otherwise it links this version to
    // the one it was made from.
    revision.setAttribute ("parent", before.getStringAttribute ("aiRevision"));

    // A copy, so the caller's after element is not modified. It is marked with this version's id
    // and its own file path.
    juce::XmlElement marked (after);
    marked.setAttribute ("aiRevision", name);
    marked.setAttribute ("libraryFile", afterFile.getFullPathName());
    marked.setAttribute ("libraryCollection", "AI Versions");

    // The && chain stops at the first failed write, and the whole folder is then removed so no
    // partial version remains.
    const bool written = writeXmlFile (folder.getChildFile ("Before.k310k"), before)
                         && writeXmlFile (afterFile, marked)
                         && writeXmlFile (folder.getChildFile ("Revision.xml"), revision);
    if (! written)
    {
        folder.deleteRecursively();
        return {};
    }

    return afterFile;
}

juce::String saveAiVersion (TalvorProcessor& processor, const juce::XmlElement& before, const juce::XmlElement& after,
                            const juce::String& prompt, const juce::String& summary, const juce::File& archiveFolder,
                            const juce::String& provider, const juce::String& model)
{
    // The live patch as it is now, compared below with the snapshot the job started from.
    const auto live = processor.createPatchState();
    const auto same = [&live, &before] (const char* attribute)
    { return live->getStringAttribute (attribute) == before.getStringAttribute (attribute); };

    // `live` is tested for null first; the || short-circuit keeps `same` from dereferencing a null
    // state.
    if (live == nullptr || patchDigest (*live, false) != patchDigest (before, false) || ! same ("patchName")
        || ! same ("libraryFile"))
        return "Your patch changed while AI was working. Generate again from the current patch; your edits have been kept.";

    const auto afterFile = writeAiRevision (archiveFolder, before, after, prompt, summary, provider, model);
    if (afterFile == juce::File())
        return "Could not save the AI version. Your current patch is unchanged.";

    // A version that was never applied is not left for the library to list.
    const auto versionFolder = afterFile.getParentDirectory();
    // The patch is read back from disk, so what gets loaded is exactly what was saved.
    const auto document = readXmlFile (afterFile);
    if (document == nullptr)
    {
        versionFolder.deleteRecursively();
        return "Could not reopen the saved AI version.";
    }

    // A document the processor refuses is not reported as applied.
    bool loaded = false;
    // The load runs inside performEdit, which the header describes as one undoable edit; `loaded`
    // records whether the processor accepted the document.
    processor.performEdit ([&] { loaded = processor.loadPatchState (*document); });
    if (! loaded)
    {
        versionFolder.deleteRecursively();
        return "Could not reopen the saved AI version.";
    }
    // An empty string is the success signal callers test for.
    return {};
}
} // namespace talvor
