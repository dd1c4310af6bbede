#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class TalvorProcessor;

/** The AI assistant's prompt history and AI versions on disk.

    Prompts: one "<id>.xml" per request in the prompt folder ("Patch Archive/AI Prompts"),
    rewritten with each outcome, and "Draft.xml" holding the prompt last shown or edited.
    AI versions: one folder per applied result in "Patch Archive/AI Versions", holding
    "Before.k310k", "After.k310k" and "Revision.xml". Message thread only. */

namespace talvor
{
/** One prompt sent to the assistant, with its outcome. */
struct AiPromptEntry
{
    juce::String id;      // 32 lower-case hex digits; also the file name
    juce::String prompt;  // the request text
    juce::String status;  // "Draft", "Generating", "Preview ready", "Applied", ...
    juce::String summary; // the outcome sentence or the result's summary
    juce::String updated; // ISO 8601 time of the last write
    bool fresh = false;   // "New patch" rather than an edit
    bool applyWhenReady = true;
    bool keepRack = false; // with fresh: keep the current rack
    juce::String model { "qdw-7.7-rco" };
    juce::String provider { "Codex" };
};

/** Prompts are stored with at most this many characters. */
constexpr int maxStoredPromptLength = 8000;

/** A new random identifier: a version-4 UUID as 32 lower-case hex digits. */
juce::String newAiIdentifier();

/** The `AIPrompt` element of an entry. */
std::unique_ptr<juce::XmlElement> writePromptXml (const AiPromptEntry& entry);

/** An entry read from an element (any tag), with the defaults of a new entry for
    whatever it lacks. */
AiPromptEntry readPromptXml (const juce::XmlElement& element);

/** Writes the entry's own file and then "Draft.xml". An entry without id gets a new one
    and `updated` takes the current time (both in place). An id other than 32 lower-case
    hex digits is refused: nothing is written. True when both files were
    written. */
bool writePromptFile (const juce::File& promptFolder, AiPromptEntry& entry);

/** Writes the entry as "Draft.xml". */
bool writeDraftPrompt (const juce::File& promptFolder, const AiPromptEntry& entry);

/** The entry "Draft.xml" holds; without a readable draft the most recent saved prompt;
    else a new entry. */
AiPromptEntry loadDraftPrompt (const juce::File& promptFolder);

/** The saved prompts of the folder ("*.xml" with an `AIPrompt` root, "Draft.xml" and
    unreadable files left out), most recently updated first. */
std::vector<AiPromptEntry> listSavedPrompts (const juce::File& promptFolder);

/** The text of a prompt's item in the assistant's history box: month, day and time of
    `updated`, the prompt on one line cut to 68 characters, and the status in brackets. */
juce::String promptHistoryItemText (const AiPromptEntry& entry);

/** Saves an AI version in the archive's "AI Versions": a new folder with the before
    document, the after document marked as this version, and "Revision.xml". Returns the
    version's "After.k310k", or a null File when any part could not be written (no
    folder is left behind then). */
juce::File writeAiRevision (const juce::File& archiveFolder, const juce::XmlElement& before,
                            const juce::XmlElement& after, const juce::String& prompt, const juce::String& summary,
                            const juce::String& provider, const juce::String& model);

/** Applies an AI result as a new AI version: checks that the live patch is still the
    `before` snapshot (same digest, "patchName" and "libraryFile"), writes the version
    and loads its "After.k310k" as one undoable edit. "" when applied, else the sentence
    that says why not; the live patch is untouched then. */
juce::String saveAiVersion (TalvorProcessor& processor, const juce::XmlElement& before, const juce::XmlElement& after,
                            const juce::String& prompt, const juce::String& summary, const juce::File& archiveFolder,
                            const juce::String& provider, const juce::String& model);
} // namespace talvor
