// The editor's side of the patch browser: LIBRARY opens it in a call-out box, and its star
// favourites rows.

#include "editor/TalvorEditor.h"
#include "library/FactoryPreset.h"
#include "library/Favorites.h"
#include "library/LibraryIndex.h"
#include "library/LibraryPatches.h"
#include "library/LibraryToolbar.h"
#include "library/PatchBrowser.h"

namespace
{
const char* const lookNotKeptText = "Could not save this choice. It applies until you quit Marrowind.";
} // namespace

void TalvorEditor::showPatchLibrary()
{
    qova::PatchEntry current;
    {
        const auto index = buildLibraryIndex (defaultPatchLibraryRoot());
        current = findCurrentLibraryEntry (index, processor);
    }

    const bool loadLook = loadWithSavedLook();

    const auto& state = stateTree();
    juce::String proposedName;
    if (state.hasProperty ("patchName"))
        proposedName = state.getProperty ("patchName").toString();
    else
    {
        const auto& catalogue = factoryPresets();
        const auto program = static_cast<size_t> (juce::jmax (0, processor.getCurrentProgram()));
        if (program < catalogue.size())
            proposedName = catalogue[program].name;
    }

    juce::Component::SafePointer<TalvorEditor> safe (this);
    auto browser = std::make_unique<talvor::PatchBrowser> (
        current.reference(), current.collection, proposedName, loadLook,
        [safe] (const qova::PatchEntry& entry) { return safe != nullptr && openLibraryEntry (*safe, entry); },
        [safe] (const juce::String& folderName, const juce::String& patchName) {
            return safe != nullptr ? savePatchAs (safe->processor, folderName, patchName) : juce::File();
        },
        nullptr,
        [safe] (const qova::PatchEntry& entry) { return safe != nullptr && toggleFavoriteForEntry (*safe, entry); });

    // The choice holds for this run either way; a settings file that cannot be written
    // is said where it was made.
    juce::Component::SafePointer<talvor::PatchBrowser> safeBrowser (browser.get());
    browser->onLook = [safeBrowser] (bool shouldLoadLook) {
        if (! setLoadWithSavedLook (shouldLoadLook) && safeBrowser != nullptr)
            safeBrowser->showStatus (lookNotKeptText);
    };

    browser->setSize (juce::jmin (600, getWidth() - 32), juce::jmin (480, getHeight() - 32));
    juce::CallOutBox::launchAsynchronously (std::move (browser),
                                            getLocalArea (&libraryButton, libraryButton.getLocalBounds()), this);
}

bool toggleFavoriteForEntry (const qova::PatchEntry& entry, const juce::File& libraryRoot)
{
    const auto archive = patchArchiveFolder (libraryRoot);
    const auto reference = entry.reference();

    for (const auto& favorite : readFavorites (archive))
        if (favorite.favoriteSource == reference || favorite.file.getFullPathName() == reference)
            return removeFavorite (archive, reference);

    std::unique_ptr<juce::XmlElement> document;
    if (entry.factoryIndex >= 0)
    {
        if (entry.factoryIndex >= static_cast<int> (factoryPresets().size()))
            return false;

        // The preset's document comes from a processor of its own, gone at the end of this
        // block, so the patch that is playing is never touched.
        TalvorProcessor scratch;
        scratch.applyFactoryPreset (entry.factoryIndex);
        document = scratch.createPatchState();
    }
    else
    {
        document = readXmlFile (entry.file);
    }

    if (document == nullptr)
        return false;
    return addFavorite (archive, *document, entry.name, reference) != juce::File();
}

bool toggleFavoriteForEntry (TalvorEditor& editor, const qova::PatchEntry& entry)
{
    const bool changed = toggleFavoriteForEntry (entry, defaultPatchLibraryRoot());
    // The row may be the patch that is playing: the toolbar star looks again.
    editor.favouriteCache.undoPosition = -2;
    return changed;
}
