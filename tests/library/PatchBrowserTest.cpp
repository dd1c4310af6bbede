/*
 * Exercises PatchBrowser through its public members. A fixture builds each browser over its own
 * scratch library folder and archive, with load, save, look and favourite callbacks that record
 * their arguments and return results the test controls. Tests select collection ids, type into the
 * search field and pump the message loop, then read back rows, labels, bounds and menus, saving
 * snapshots along the way. A second fixture, LibraryWindow, opens the browser from an editor in a
 * call-out box to check sizing, loading through the processor, saving and a settings write
 * failure. Environment variables and file size limits changed by a test are restored or scoped
 * within it.
 */
#include "editor/EditorTestRig.h"
#include "engine/TalvorProcessor.h"
#include "library/DesktopServices.h"
#include "library/FactoryPreset.h"
#include "library/Favorites.h"
#include "library/LibraryIndex.h"
#include "library/LibraryPatches.h"
#include "library/PatchBrowser.h"
#include "library/PatchDigest.h"
#include "LibraryTestSupport.h"
#include "library/AppSettings.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

using namespace marrowind::test;
using talvor::PatchBrowser;

namespace
{
const juce::String blackStar = juce::String::fromUTF8 ("\xe2\x98\x85");

/** A small patch document, told apart by its one knob. */
std::unique_ptr<juce::XmlElement> smallPatch (const juce::String& name, double value)
{
    // writePatch serialises this document as a .k310k file, and tests pass it by reference to
    // addFavorite as the favourite's snapshot.
    auto document = std::make_unique<juce::XmlElement> ("PARAMS");
    document->setAttribute ("patchName", name);
    auto* param = document->createNewChildElement ("PARAM");
    param->setAttribute ("id", "osc1.timbre");
    param->setAttribute ("value", value);
    return document;
}

/** The text of each item of a menu, and the item itself by text. */
juce::StringArray menuTexts (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    // Items are added in menu order, so tests can compare whole menus against an expected list.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().text);
    return texts;
}

const juce::PopupMenu::Item* menuItem (const juce::PopupMenu& menu, const juce::String& text)
{
    // Returns the first item with exactly this text, or null when none matches. The pointer refers
    // into the menu passed in, so it is only used while that menu exists.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return &it.getItem();
    return nullptr;
}

/** A browser on a library of its own, with callbacks that record what they were given. */
struct BrowserFixture : ::testing::Test
{
    // Members initialise top to bottom, so scratch must come before root and archive, which are
    // derived from its folder.
    ScratchFolder scratch;
    juce::File root = scratch.folder.getChildFile ("Patches");
    // Favourites and AI versions are written under this archive folder, separate from the saved
    // patch files under root.
    juce::File archive = patchArchiveFolder (root);

    // Every entry handed to the load or favourite callback, in call order. Tests check the size
    // and fields to see which callback a click reached.
    std::vector<qova::PatchEntry> loaded, favourited;
    // Returned by the load and favourite callbacks, so a test can make the browser see a failure
    // and show its status message.
    bool loadResult = true, favoriteResult = true;
    // One string per look toggle callback, on or off.
    juce::StringArray looks;
    // While unset, the save callback returns a default File. A test assigns it to route saving
    // into savePatchAs.
    std::function<juce::File (const juce::String&, const juce::String&)> save;

    juce::File writePatch (const juce::String& relativePath, double value = 0.5)
    {
        // The file name without extension becomes patchName, so Bass/Sub.k310k lists as Sub.
        const auto file = root.getChildFile (relativePath);
        writeText (file, smallPatch (file.getFileNameWithoutExtension(), value)->toString());
        return file;
    }

    std::unique_ptr<PatchBrowser> makeBrowser (const juce::String& reference = {},
                                               const juce::String& collection = "All patches",
                                               const juce::String& proposedName = "Proposed")
    {
        // An empty reference means no current entry, and All patches is the default collection.
        // The lambdas capture this, so each browser is used only within its test.
        auto browser = std::make_unique<PatchBrowser> (
            reference, collection, proposedName, true,
            [this] (const qova::PatchEntry& e) { loaded.push_back (e); return loadResult; },
            [this] (const juce::String& folder, const juce::String& name) {
                return save ? save (folder, name) : juce::File();
            },
            [this] (bool on) { looks.add (on ? "on" : "off"); },
            [this] (const qova::PatchEntry& e) { favourited.push_back (e); return favoriteResult; }, root);
        return browser;
    }

    static void choose (PatchBrowser& browser, int collectionId)
    {
        // sendNotificationSync makes the browser refilter before this returns, so rows can be read
        // straight away without pumping messages.
        browser.collectionBox.setSelectedId (collectionId, juce::sendNotificationSync);
    }

    /** Types into the search field; the field tells its listeners on the message loop. */
    static void search (PatchBrowser& browser, const juce::String& text)
    {
        browser.searchEditor.setText (text, true);
        pumpMessages (5);
    }

    static int idOf (PatchBrowser& browser, const juce::String& text)
    {
        auto& box = browser.collectionBox;
        // Linear search over the box items. It returns 0 when the text is absent, which JUCE never
        // uses as an item id.
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == text)
                return box.getItemId (i);
        return 0;
    }

    static juce::StringArray rowNames (PatchBrowser& browser)
    {
        juce::StringArray names;
        // getNameForRow is the list model's accessor, so the names follow the current filter and
        // sort order.
        for (int row = 0; row < browser.getNumRows(); ++row)
            names.add (browser.getNameForRow (row));
        return names;
    }

    static int rowNamed (PatchBrowser& browser, const juce::String& name)
    {
        // Returns -1 when absent. Callers pass the result straight to browser calls, so the name
        // must be listed.
        return rowNames (browser).indexOf (name);
    }

    static juce::MouseEvent clickAt (PatchBrowser& browser, int x, bool right = false)
    {
        // y is fixed, and the row is passed separately to listBoxItemClicked, so only x and the
        // button decide between starring and loading.
        return makeMouseEvent (browser.list, { x, 10 },
                               right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier);
    }
};
} // namespace

TEST_F (BrowserFixture, AFreshLibraryListsTheFactoryCollectionsWithTheMidiInstrumentsLast)
{
    auto browser = makeBrowser();
    EXPECT_EQ (browser->getName(), "Patch library");
    EXPECT_TRUE (root.getChildFile ("My Patches").isDirectory()); // made on opening

    // Fixed items, then the factory collections from id 4 in order, MIDI Instruments last.
    juce::StringArray texts;
    juce::Array<int> ids;
    for (int i = 0; i < browser->collectionBox.getNumItems(); ++i)
    {
        texts.add (browser->collectionBox.getItemText (i));
        ids.add (browser->collectionBox.getItemId (i));
    }
    // The six fixed items plus at least one factory collection are needed before texts[6] is read.
    ASSERT_GE (texts.size(), 7);
    EXPECT_EQ (juce::StringArray (texts.begin(), 6),
               juce::StringArray ("All patches", "All factory patches", "All my patches", "Favorites",
                                  "Factory candidates", "AI Versions"));
    // Ids 1 to 3 are the all-views and 1001 to 1003 the special lists. Collection ids equal the
    // position in browser->collections plus one: Duskvale, id 4, is collections[3], and MIDI
    // Instruments, id 12, is collections[11].
    EXPECT_EQ (juce::Array<int> (ids.begin(), 6), juce::Array<int> (1, 2, 3, 1001, 1002, 1003));
    EXPECT_EQ (texts[6], "Factory / Duskvale");
    EXPECT_EQ (ids[6], 4);
    EXPECT_EQ (idOf (*browser, "Factory / Sound Effects"), 11);
    EXPECT_EQ (texts[texts.size() - 1], "Factory / MIDI Instruments");
    EXPECT_EQ (ids[ids.size() - 1], 12);
    // Twelve entries: three all-views, whose internal names such as Factory / All differ from
    // their display texts, and nine factory categories with ids 4 to 12.
    EXPECT_EQ (browser->collections.size(), 12);
    EXPECT_EQ (browser->collections[1], "Factory / All");

    // Opened on "All patches": the 144 presets, no saved patches yet.
    EXPECT_EQ (browser->collectionBox.getSelectedId(), 1);
    // A new library has no saved files, so All patches and All factory patches both count only the
    // 144 presets.
    EXPECT_EQ (browser->countLabel.getText(), "144 patches");

    choose (*browser, 2);
    EXPECT_EQ (browser->countLabel.getText(), "144 patches");
    choose (*browser, 12);
    // MIDI Instruments holds 30 of the presets. The status line stays empty while rows exist.
    EXPECT_EQ (browser->countLabel.getText(), "30 patches");
    EXPECT_EQ (browser->statusLabel.getText(), "");

    // setSize runs the layout, so the snapshot shows the 600 by 480 size the editor also uses.
    browser->setSize (600, 480);
    saveSnapshot (*browser, "patch-browser-midi-instruments");
}

TEST_F (BrowserFixture, SearchWordsMustAllOccurInTheJoinedTexts)
{
    auto browser = makeBrowser();
    // Searching inside All factory patches keeps every expected count within the 144 presets.
    choose (*browser, 2);

    struct Case
    {
        const char* text;
        int rows;
    };
    // Matching ignores case and extra whitespace: the padded upper-case form finds the same 20
    // rows as utility bay, and whitespace alone matches all 144. quartz chime narrows to 1 because
    // every word must match.
    for (const auto& c : { Case { "Duvivuzu", 72 }, Case { "Pulsar", 42 }, Case { "utility bay", 20 },
                           Case { "UTILITY   bay\t", 20 }, Case { "  ", 144 }, Case { "quartz chime", 1 },
                           Case { "zzz", 0 } })
    {
        search (*browser, c.text);
        EXPECT_EQ (browser->getNumRows(), c.rows) << c.text;
        // The singular is used only for exactly one: 1 patch, but 0 patches and 72 patches.
        EXPECT_EQ (browser->countLabel.getText(), juce::String (c.rows) + (c.rows == 1 ? " patch" : " patches")) << c.text;
        EXPECT_EQ (browser->statusLabel.getText(),
                   c.rows == 0 ? "No patches found. Try another search or collection." : "")
            << c.text;
    }
    browser->setSize (600, 480);
    saveSnapshot (*browser, "patch-browser-nothing-found");

    // A word of the collection and one of the play mode together.
    search (*browser, "midi instruments play");
    // All 30 MIDI Instruments presets match, so the collection name and the play-mode text are
    // both part of the searched text.
    EXPECT_EQ (browser->getNumRows(), 30);
    // This count is compared below with the unsearched Duskvale collection, id 4.
    search (*browser, "self-playing duskvale");
    const auto duskvale = browser->getNumRows();
    choose (*browser, 4);
    search (*browser, "");
    EXPECT_EQ (browser->getNumRows(), duskvale); // every Duskvale preset plays itself
}

TEST_F (BrowserFixture, CollectionsFilterSavedFavouritesAndAiVersions)
{
    // Two files go in My Patches, one at the library root and one in Bass. The root-level file is
    // listed under Saved / My Patches below.
    const auto pad9 = writePatch ("My Patches/Pad 9.k310k");
    writePatch ("My Patches/Pad 10.k310k");
    writePatch ("Loose.k310k");
    writePatch ("Bass/Sub.k310k");
    // The first favourite's source is Pad 9's path and the second's is factory preset 3. Each
    // source puts a star on the row it came from.
    const auto fav = addFavorite (archive, *smallPatch ("x", 0.1), "Fav one", pad9.getFullPathName());
    const auto cand = addFavorite (archive, *smallPatch ("y", 0.2), "Fav two", "factory:3");
    // The last flag makes this favourite a factory candidate, which lists it under id 1002. Its
    // note, Keep it, becomes the row tooltip.
    ASSERT_TRUE (updateFavorite (archive, cand, true, "Keep it", true));
    // An AI version folder holds Revision.xml, with a name and summary, plus Before and After
    // patches. Its row is named from the revision, Brighter.
    const auto version = archive.getChildFile ("AI Versions/v1");
    writeText (version.getChildFile ("Revision.xml"), "<R name=\"Brighter\" summary=\"More top\" created=\"2026\"/>");
    writeText (version.getChildFile ("Before.k310k"), "<PARAMS patchName=\"Was dull\"/>");
    writeText (version.getChildFile ("After.k310k"), "<PARAMS/>");

    auto browser = makeBrowser();
    EXPECT_EQ (browser->collections.size(), 12 + 2); // "Saved / Bass", "Saved / My Patches"
    // Saved collections follow the factory ones in name order, so Bass is id 13 and My Patches id
    // 14.
    EXPECT_EQ (browser->collections[12], "Saved / Bass");
    EXPECT_EQ (browser->collections[13], "Saved / My Patches");
    EXPECT_EQ (idOf (*browser, "Saved / My Patches"), 14);

    // All patches adds the four saved files to the 144 presets. Favourites and AI versions are not
    // counted in it.
    EXPECT_EQ (browser->getNumRows(), 144 + 4);
    choose (*browser, 3);
    // Bass comes first, then Loose and the My Patches files. Pad 9 sorts before Pad 10 by number,
    // not character by character.
    EXPECT_EQ (rowNames (*browser), juce::StringArray ("Sub", "Loose", "Pad 9", "Pad 10"));
    choose (*browser, 14);
    // Loose sits at the root yet shows under Saved / My Patches, so root-level files count as that
    // folder.
    EXPECT_EQ (rowNames (*browser), juce::StringArray ("Loose", "Pad 9", "Pad 10"));
    choose (*browser, 1001);
    EXPECT_EQ (rowNames (*browser), juce::StringArray ("Fav one", "Fav two"));
    choose (*browser, 1002);
    // Only the candidate is listed under id 1002.
    EXPECT_EQ (rowNames (*browser), juce::StringArray ("Fav two"));
    choose (*browser, 1003);
    EXPECT_EQ (rowNames (*browser), juce::StringArray ("Brighter"));
    search (*browser, "more top"); // the summary is searched too
    EXPECT_EQ (browser->getNumRows(), 1);

    // Stars: the favourite's own row, and the saved row it was made from.
    choose (*browser, 14);
    search (*browser, "");
    // Pad 9 is starred because Fav one's source is its path. Pad 10 has no favourite.
    EXPECT_TRUE (browser->isFavoriteRow (*browser->entryForRow (rowNamed (*browser, "Pad 9"))));
    EXPECT_FALSE (browser->isFavoriteRow (*browser->entryForRow (rowNamed (*browser, "Pad 10"))));
    browser->setSize (600, 480);
    saveSnapshot (*browser, "patch-browser-favourite-star");
    choose (*browser, 2);
    // Row 3 is factory preset 3, starred through Fav two's factory:3 source. Row 4 has no
    // favourite.
    EXPECT_TRUE (browser->isFavoriteRow (*browser->entryForRow (3)));
    EXPECT_FALSE (browser->isFavoriteRow (*browser->entryForRow (4)));
    juce::ignoreUnused (fav);

    // Row texts.
    choose (*browser, 1002);
    // A favourite's tooltip is its note followed by the fixed hint line.
    EXPECT_EQ (browser->getTooltipForRow (0),
               "Keep it\nClick the star to favorite. Right-click a favorite for notes and factory candidates.");
    choose (*browser, 2);
    // A factory row's tooltip joins the description, the play text and the hint line with
    // newlines.
    EXPECT_EQ (browser->getTooltipForRow (0), factoryPresets()[0].description + "\nPlay MIDI or the Contact Plate"
                                                  + "\nClick the star to favorite. Right-click a favorite for notes "
                                                    "and factory candidates.");
    EXPECT_EQ (browser->getNameForRow (0), factoryPresets()[0].name);
    // Rows out of range, past the end or negative, give an empty name and an empty tooltip.
    EXPECT_EQ (browser->getNameForRow (500), "");
    EXPECT_EQ (browser->getTooltipForRow (-1), "");
}

TEST_F (BrowserFixture, TheCurrentEntryIsSelectedAndItsCollectionChosen)
{
    const auto pad = writePatch ("Pads/Warm.k310k");
    writePatch ("Pads/Cold.k310k");
    const auto fav = addFavorite (archive, *smallPatch ("x", 0.3), "Loved", {});

    // The reference is the file's full path. Cold sorts before Warm, so the current Warm entry is
    // selected at row 1.
    auto browser = makeBrowser (pad.getFullPathName(), "Saved / Pads");
    EXPECT_EQ (browser->collectionBox.getText(), "Saved / Pads");
    EXPECT_EQ (rowNames (*browser), juce::StringArray ("Cold", "Warm"));
    EXPECT_EQ (browser->list.getSelectedRow(), 1);

    // A favourite is referenced by its snapshot file's path, and its collection opens on id 1001.
    auto favourites = makeBrowser (fav.getFullPathName(), "Favorites");
    EXPECT_EQ (favourites->collectionBox.getSelectedId(), 1001);
    EXPECT_EQ (favourites->list.getSelectedRow(), 0);

    const auto collection20 = "Factory / " + factoryPresets()[20].category;
    auto factory = makeBrowser ("factory:20", collection20);
    EXPECT_EQ (factory->collectionBox.getText(), collection20);
    // A factory collection's id is its index in collections plus one.
    EXPECT_EQ (factory->collectionBox.getSelectedId(), factory->collections.indexOf (collection20) + 1);
    // Switching to All factory patches keeps preset 20 selected, at its index of 20.
    choose (*factory, 2);
    EXPECT_EQ (factory->list.getSelectedRow(), 20);

    // An unknown collection falls back to All patches, id 1. With no saved files in this library,
    // factory:1 sits at row 1.
    auto unknown = makeBrowser ("factory:1", "Factory / Nowhere");
    EXPECT_EQ (unknown->collectionBox.getSelectedId(), 1);
    EXPECT_EQ (unknown->list.getSelectedRow(), 1);
    // Once the search hides the current entry, no row stays selected.
    search (*unknown, "zzz");
    EXPECT_EQ (unknown->list.getSelectedRow(), -1);

    browser->setSize (600, 480);
    saveSnapshot (*browser, "patch-browser-current-row");
}

TEST_F (BrowserFixture, LayoutAndTheStarBand)
{
    auto browser = makeBrowser();
    browser->setSize (600, 480);
    // With an 18-pixel margin the list spans y 102 to 394. The title is 464 wide beside the
    // 100-wide count, the box is 250 and the search 304 with a 10-pixel gap, and the bottom row
    // sits at y 430.
    EXPECT_EQ (browser->list.getBounds(), juce::Rectangle<int> (18, 102, 564, 292));
    EXPECT_EQ (browser->titleLabel.getBounds(), juce::Rectangle<int> (18, 18, 464, 28));
    EXPECT_EQ (browser->countLabel.getBounds(), juce::Rectangle<int> (482, 18, 100, 28));
    EXPECT_EQ (browser->collectionBox.getBounds(), juce::Rectangle<int> (18, 58, 250, 32));
    EXPECT_EQ (browser->searchEditor.getBounds(), juce::Rectangle<int> (278, 58, 304, 32));
    EXPECT_EQ (browser->doneButton.getBounds(), juce::Rectangle<int> (512, 430, 70, 32));
    EXPECT_EQ (browser->saveCopyButton.getBounds(), juce::Rectangle<int> (394, 430, 110, 32));
    EXPECT_EQ (browser->lookToggle.getBounds(), juce::Rectangle<int> (18, 430, 376, 32));
    EXPECT_EQ (browser->statusLabel.getBounds(), juce::Rectangle<int> (18, 398, 564, 22));
    EXPECT_FALSE (browser->nameEditor.isVisible());

    // The click is delivered through the message loop, hence the pump. The save row then takes 80
    // pixels from the list (292 to 212) for the name field at y 348 and the category row at y 388.
    browser->saveCopyButton.triggerClick();
    pumpMessages (20);
    EXPECT_TRUE (browser->saveRowVisible);
    EXPECT_TRUE (browser->nameEditor.isVisible() && browser->categoryBox.isVisible());
    EXPECT_EQ (browser->list.getBounds(), juce::Rectangle<int> (18, 102, 564, 212));
    EXPECT_EQ (browser->nameEditor.getBounds(), juce::Rectangle<int> (18, 348, 564, 32));
    EXPECT_EQ (browser->cancelButton.getBounds(), juce::Rectangle<int> (512, 388, 70, 32));
    EXPECT_EQ (browser->saveButton.getBounds(), juce::Rectangle<int> (434, 388, 70, 32));
    EXPECT_EQ (browser->categoryBox.getBounds(), juce::Rectangle<int> (18, 388, 404, 32));
    // The name field starts with the proposed name, and the category starts at My Patches.
    EXPECT_EQ (browser->nameEditor.getText(), "Proposed");
    EXPECT_EQ (browser->categoryBox.getText(), "My Patches");
    saveSnapshot (*browser, "patch-browser-save-row");

    // The last 48 pixels of a row favourite it; left of them the row loads.
    const int width = browser->list.getWidth();
    // width - 48 is the first pixel of the star band, so row 2 is favourited and nothing loads.
    browser->listBoxItemClicked (2, clickAt (*browser, width - 48));
    ASSERT_EQ (favourited.size(), 1u);
    EXPECT_EQ (favourited[0].factoryIndex, 2);
    EXPECT_TRUE (loaded.empty());

    // One pixel further left, width - 49, falls in the load area.
    browser->listBoxItemClicked (2, clickAt (*browser, width - 49));
    ASSERT_EQ (loaded.size(), 1u);
    EXPECT_EQ (loaded[0].factoryIndex, 2);
    EXPECT_EQ (favourited.size(), 1u);
    // A successful load makes factory:2 current, copies its name into the save field and puts its
    // play text on the status line.
    EXPECT_EQ (browser->currentReference, "factory:2");
    EXPECT_EQ (browser->nameEditor.getText(), factoryPresets()[2].name);
    EXPECT_EQ (browser->statusLabel.getText(), "Play MIDI or the Contact Plate");

    // With the callback returning false, the favourite failure message is shown.
    favoriteResult = false;
    browser->listBoxItemClicked (3, clickAt (*browser, width - 10));
    EXPECT_EQ (browser->statusLabel.getText(), "Could not update this favorite.");

    loadResult = false;
    // Return loads a row as a click does. A failed load leaves currentReference on factory:2.
    browser->returnKeyPressed (5);
    EXPECT_EQ (loaded.back().factoryIndex, 5);
    EXPECT_EQ (browser->statusLabel.getText(), "Could not load this patch. Your current patch is still open.");
    EXPECT_EQ (browser->currentReference, "factory:2");

    browser->lookToggle.triggerClick();
    pumpMessages (20);
    // One click records off, so the toggle began ticked.
    EXPECT_EQ (looks, juce::StringArray ("off"));

    browser->cancelButton.triggerClick();
    pumpMessages (20);
    EXPECT_FALSE (browser->saveRowVisible || browser->nameEditor.isVisible());
    // Cancel hides the save row, and the list gets its 292-pixel height back.
    EXPECT_EQ (browser->list.getBounds(), juce::Rectangle<int> (18, 102, 564, 292));
}

TEST_F (BrowserFixture, SavingNumbersATakenNameAndShowsTheNewPatchAsCurrent)
{
    TalvorProcessor processor;
    // Routes the save callback into savePatchAs under the scratch root, so saved files land in the
    // library the browser lists.
    save = [&] (const juce::String& folder, const juce::String& name) {
        return savePatchAs (processor, folder, name, root);
    };
    writePatch ("My Patches/Bass.k310k");
    auto browser = makeBrowser ("factory:0", "Factory / Duskvale");
    browser->setSize (600, 480);
    search (*browser, "duskvale");
    browser->setSaveRowVisible (true);

    // A blank name fails with the status message and keeps the save row open.
    browser->nameEditor.setText ("   ", false);
    browser->saveButton.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (browser->statusLabel.getText(), "Enter a name, or check that your library is writable.");
    EXPECT_TRUE (browser->saveRowVisible);

    browser->nameEditor.setText ("Bass", false);
    browser->saveButton.triggerClick();
    pumpMessages (20);
    // My Patches already holds Bass, so the new file is numbered Bass2 instead of replacing it.
    const auto saved = root.getChildFile ("My Patches/Bass2.k310k");
    EXPECT_TRUE (saved.existsAsFile());
    EXPECT_FALSE (browser->saveRowVisible);
    // After saving, the browser switches to the file's collection, clears the search and selects
    // the new row, 1, after Bass.
    EXPECT_EQ (browser->currentReference, saved.getFullPathName());
    EXPECT_EQ (browser->collectionBox.getText(), "Saved / My Patches");
    EXPECT_EQ (browser->searchEditor.getText(), "");
    EXPECT_EQ (rowNames (*browser), juce::StringArray ("Bass", "Bass2"));
    EXPECT_EQ (browser->list.getSelectedRow(), 1);
    EXPECT_EQ (browser->statusLabel.getText(), "");
    saveSnapshot (*browser, "patch-browser-saved");

    // A new category gets its own item, at its place in the collections + 1.
    browser->setSaveRowVisible (true);
    // Leads sorts after My Patches, so here its new place is the last one. That is why the
    // selected id equals the number of collections.
    browser->categoryBox.addItem ("Leads", 99);
    browser->categoryBox.setSelectedId (99, juce::dontSendNotification);
    browser->nameEditor.setText ("Lead", false);
    browser->confirmSave();
    EXPECT_EQ (browser->collections[browser->collections.size() - 1], "Saved / Leads");
    EXPECT_EQ (browser->collectionBox.getSelectedId(), browser->collections.size());
    EXPECT_EQ (rowNames (*browser), juce::StringArray ("Lead"));
}

TEST_F (BrowserFixture, RowMenusByKind)
{
    const auto saved = writePatch ("My Patches/Keep.k310k");
    const auto doomed = writePatch ("My Patches/Doomed.k310k");
    const auto fav = addFavorite (archive, *smallPatch ("x", 0.4), "Loved", {});
    const auto version = archive.getChildFile ("AI Versions/v1");
    writeText (version.getChildFile ("Revision.xml"), "<R name=\"Brighter\" created=\"2026\"/>");
    writeText (version.getChildFile ("Before.k310k"), "<PARAMS patchName=\"Was dull\"/>");
    writeText (version.getChildFile ("After.k310k"), "<PARAMS/>");
    auto browser = makeBrowser();

    choose (*browser, 2);
    // Factory rows offer only favouriting. Running it hands factory index 0 to the favourite
    // callback.
    EXPECT_EQ (menuTexts (browser->rowMenu (0)), juce::StringArray ("Favorite this patch"));
    menuItem (browser->rowMenu (0), "Favorite this patch")->action();
    ASSERT_EQ (favourited.size(), 1u);
    EXPECT_EQ (favourited[0].factoryIndex, 0);

    choose (*browser, 3);
    const int doomedRow = rowNamed (*browser, "Doomed");
    // Saved files add a trash item that names the patch.
    EXPECT_EQ (menuTexts (browser->rowMenu (doomedRow)),
               juce::StringArray ("Favorite this patch", "Move Doomed to Trash"));

    choose (*browser, 1001);
    const auto favMenu = browser->rowMenu (0);
    // A favourite row offers removal, the candidate toggle, the note dialog and showing its
    // snapshot. The candidate item starts enabled and unticked.
    EXPECT_EQ (menuTexts (favMenu), juce::StringArray ("Remove from Favorites", "Factory candidate",
                                                       "Edit favorite note...", "Show saved snapshot in file manager"));
    EXPECT_TRUE (menuItem (favMenu, "Factory candidate")->isEnabled);
    EXPECT_FALSE (menuItem (favMenu, "Factory candidate")->isTicked);
    // Toggling rewrites the favourite and reloads the list, so a freshly built menu shows the item
    // ticked.
    menuItem (favMenu, "Factory candidate")->action();
    EXPECT_EQ (rowNames (*browser), juce::StringArray ("Loved")); // reloaded, still a favourite
    EXPECT_TRUE (browser->entryForRow (0)->isFactoryCandidate);
    EXPECT_TRUE (menuItem (browser->rowMenu (0), "Factory candidate")->isTicked);
    choose (*browser, 1002);
    EXPECT_EQ (browser->getNumRows(), 1);
    // Unticking from inside Factory candidates drops the row on reload.
    menuItem (browser->rowMenu (0), "Factory candidate")->action();
    EXPECT_EQ (browser->getNumRows(), 0);

    choose (*browser, 1003);
    EXPECT_EQ (menuTexts (browser->rowMenu (0)), juce::StringArray ("Favorite this patch",
                                                                    "Restore version before this edit",
                                                                    "Show saved versions in file manager"));
    // Restoring hands Before.k310k to the load callback, named from its patchName and in
    // collection AI Versions. currentReference stays empty.
    menuItem (browser->rowMenu (0), "Restore version before this edit")->action();
    ASSERT_EQ (loaded.size(), 1u);
    EXPECT_EQ (loaded[0].file, version.getChildFile ("Before.k310k"));
    EXPECT_EQ (loaded[0].name, "Was dull");
    EXPECT_EQ (loaded[0].collection, "AI Versions");
    EXPECT_EQ (browser->currentReference, ""); // the browser does not change
    // A row past the end gives an empty menu.
    EXPECT_EQ (menuTexts (browser->rowMenu (7)), juce::StringArray());

    // Trash: a file already gone does nothing; a file there goes to the trash and the
    // browser lists it no more.
    choose (*browser, 3);
    // The menu is built before the file is deleted, so its action runs on a file that is already
    // gone.
    const auto trashMenu = browser->rowMenu (rowNamed (*browser, "Doomed"));
    const auto trash = homeTrashFolder();
    ASSERT_TRUE (doomed.deleteFile());
    menuItem (trashMenu, "Move Doomed to Trash")->action();
    EXPECT_FALSE (trash.getChildFile ("info/Doomed.k310k.trashinfo").exists());
    EXPECT_EQ (rowNames (*browser), juce::StringArray ("Doomed", "Keep")); // not reloaded

    menuItem (browser->rowMenu (rowNamed (*browser, "Keep")), "Move Keep to Trash")->action();
    EXPECT_FALSE (saved.exists());
    // The trash follows the freedesktop layout: files/ holds the patch and info/ its .trashinfo.
    // Both are removed afterwards to leave the trash as it was found.
    EXPECT_TRUE (trash.getChildFile ("files/Keep.k310k").existsAsFile());
    EXPECT_EQ (rowNames (*browser), juce::StringArray());
    trash.getChildFile ("files/Keep.k310k").deleteFile();
    trash.getChildFile ("info/Keep.k310k.trashinfo").deleteFile();
    juce::ignoreUnused (fav);
}

TEST_F (BrowserFixture, ATrashOrANoteThatCannotBeWrittenIsSaidOnTheStatusLine)
{
    // The user's trash cannot be made: a file holds its place.
    const juce::String previous (std::getenv ("XDG_DATA_HOME"));
    // The old value and whether it existed are kept, so the variable can be restored or unset
    // afterwards.
    const bool hadPrevious = std::getenv ("XDG_DATA_HOME") != nullptr;
    const auto share = scratch.folder.getChildFile ("share");
    // A plain file named Trash under the temporary data home leaves no room to create the trash
    // folder.
    writeText (share.getChildFile ("Trash"), "not a folder");
    ::setenv ("XDG_DATA_HOME", share.getFullPathName().toRawUTF8(), 1);

    const auto stuck = writePatch ("My Patches/Stuck.k310k");
    auto browser = makeBrowser ({}, "Saved / My Patches");
    menuItem (browser->rowMenu (rowNamed (*browser, "Stuck")), "Move Stuck to Trash")->action();
    // The failure is reported, the file stays in place and its row remains.
    EXPECT_EQ (browser->statusLabel.getText(), "Could not move this patch to the trash. It is still in your library.");
    saveSnapshot (*browser, "patch-browser-trash-failed");
    EXPECT_TRUE (stuck.existsAsFile());
    EXPECT_EQ (rowNames (*browser), juce::StringArray ("Stuck"));

    if (hadPrevious)
        ::setenv ("XDG_DATA_HOME", previous.toRawUTF8(), 1);
    else
        ::unsetenv ("XDG_DATA_HOME");

    // A note on a full disk: nothing is written, and the line says so.
    const auto fav = addFavorite (archive, *smallPatch ("x", 0.4), "Loved", {});
    // Gives the favourite an existing note, which must survive the failed write.
    ASSERT_TRUE (updateFavorite (archive, fav, true, "Old note", false));
    browser->reload();
    choose (*browser, 1001);
    ASSERT_EQ (browser->getNumRows(), 1);
    showFavoriteNoteDialog (*browser, *browser->entryForRow (0));
    // The note dialog stays open without blocking, so the test finds it as the current modal
    // component.
    auto* window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (window, nullptr);
    window->getTextEditor ("note")->setText ("A note the disk has no room for");
    {
        // The limit lasts only for this scope. Exiting the dialog with result 1 starts the note
        // save inside it.
        const FileSizeLimit fullDisk (64);
        window->exitModalState (1);
        pumpMessages (30);
    }
    EXPECT_EQ (browser->statusLabel.getText(), "Could not save this note. Check that the patch archive is writable.");
    saveSnapshot (*browser, "patch-browser-note-failed");
    EXPECT_EQ (readXmlFile (fav)->getStringAttribute ("favoriteNote"), "Old note");
}

TEST_F (BrowserFixture, TheNoteDialogHasTheKeysWritesTheNoteAndKeepsTheCandidateMark)
{
    const auto fav = addFavorite (archive, *smallPatch ("x", 0.4), "Loved", {});
    // The last flag marks the favourite as a candidate, to check that writing the note keeps the
    // mark.
    ASSERT_TRUE (updateFavorite (archive, fav, true, "Old note", true));
    auto browser = makeBrowser ({}, "Favorites");
    ASSERT_EQ (browser->getNumRows(), 1);

    showFavoriteNoteDialog (*browser, *browser->entryForRow (0));
    auto* window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Favorite note");
    EXPECT_EQ (window->getTextEditorContents ("note"), "Old note");

    // The window manager gives the new dialog the keyboard: its field has it, the caret
    // after the note, and the first keys typed go on after the note; Return saves.
    auto* field = window->getTextEditor ("note");
    auto* peer = window->getPeer();
    // pumpMessagesUntil polls until the field holds focus or the wait ends.
    peer->grabFocus();
    ASSERT_TRUE (pumpMessagesUntil ([field] { return field->hasKeyboardFocus (false); }, 2000));
    pumpMessages (50); // the dialog shows before a hand can type
    // Keys go through the peer, as real typing does, so they land at the caret after the existing
    // note.
    for (const auto character : juce::String (", brighter"))
        peer->handleKeyPress (juce::KeyPress ((int) character, {}, character));
    EXPECT_EQ (field->getText(), "Old note, brighter");
    saveSnapshot (*window, "patch-browser-note-typed");
    // The 2500 extra characters overrun the limit, and the stored note is cut to its first 2000
    // characters.
    field->setText (field->getText() + juce::String::repeatedString ("n", 2500));
    saveSnapshot (*window, "patch-browser-note-dialog");
    // Return confirms the dialog, which writes the note.
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages (30);

    const auto stored = readXmlFile (fav);
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getStringAttribute ("favoriteNote"),
               ("Old note, brighter" + juce::String::repeatedString ("n", 2500)).substring (0, 2000));
    // The candidate flag survives the note write.
    EXPECT_TRUE (stored->getBoolAttribute ("factoryCandidate"));
    EXPECT_EQ (browser->entryForRow (0)->description.length(), 2000); // reloaded

    // Cancel changes nothing; a browser gone before the answer is left alone.
    showFavoriteNoteDialog (*browser, *browser->entryForRow (0));
    window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (window, nullptr);
    window->getTextEditor ("note")->setText ("Changed");
    // Resetting before exitModalState means the dialog's answer finds no browser. The stored note
    // keeps its 2000 characters instead of Changed.
    browser.reset();
    window->exitModalState (1);
    pumpMessages (30);
    EXPECT_EQ (readXmlFile (fav)->getStringAttribute ("favoriteNote").length(), 2000);
}

//==============================================================================
namespace
{
/** The browser in a call-out box of the editor, or null. */
PatchBrowser* findBrowser (TalvorEditor& editor)
{
    // Looks only at the editor's direct children that are call-out boxes, then at their direct
    // children. The first browser found is returned.
    for (auto* child : editor.getChildren())
        if (auto* box = dynamic_cast<juce::CallOutBox*> (child))
            for (auto* inner : box->getChildren())
                if (auto* browser = dynamic_cast<PatchBrowser*> (inner))
                    return browser;
    return nullptr;
}

/** The browser that LIBRARY opened in its call-out box, once the box is on screen. */
PatchBrowser* openBrowser (TalvorEditor& editor)
{
    // The box appears through the message loop, so this polls for it, then searches once more. The
    // result is null if the wait ran out.
    pumpMessagesUntil ([&] { return findBrowser (editor) != nullptr; }, 2000);
    return findBrowser (editor);
}

// Its own fixture name groups these tests; it adds nothing to EditorRig.
struct LibraryWindow : EditorRig
{
};
} // namespace

TEST_F (LibraryWindow, LibraryOpensTheBrowserOnTheCurrentPatchAndDoneClosesIt)
{
    const auto root = defaultPatchLibraryRoot();
    auto& editor = openEditor();
    editor.setSize (1400, 900);
    // Applying preset 100 as an edit makes it the program the browser opens on, so the reference
    // is factory:100.
    processor->performEdit ([&] { processor->applyFactoryPreset (100); });
    const auto& preset = factoryPresets()[100];

    editor.libraryButton.triggerClick();
    auto* browser = openBrowser (editor);
    ASSERT_NE (browser, nullptr);
    // A 1400 by 900 editor leaves room for the full 600 by 480 browser.
    EXPECT_EQ (browser->getWidth(), 600);
    EXPECT_EQ (browser->getHeight(), 480);
    EXPECT_EQ (browser->currentReference, "factory:100");
    EXPECT_EQ (browser->collectionBox.getText(), "Factory / " + preset.category);
    EXPECT_EQ (browser->nameEditor.getText(), preset.name);
    EXPECT_GE (browser->list.getSelectedRow(), 0);
    EXPECT_EQ (browser->entryForRow (browser->list.getSelectedRow())->factoryIndex, 100);
    saveSnapshot (editor, "patch-browser-in-editor");

    // Loading a row goes through the editor: one undoable load of that entry.
    const int row = browser->list.getSelectedRow() == 0 ? 1 : 0;
    const int program = browser->entryForRow (row)->factoryIndex;
    browser->loadEntry (row);
    // Loading through the editor sets the processor's program to that entry's factory index.
    EXPECT_EQ (processor->getCurrentProgram(), program);
    EXPECT_EQ (browser->currentReference, "factory:" + juce::String (program));

    // Saving goes into the library through the processor.
    browser->setSaveRowVisible (true);
    browser->nameEditor.setText ("From the browser", false);
    browser->confirmSave();
    EXPECT_TRUE (root.getChildFile ("My Patches/From the browser.k310k").existsAsFile());
    // The chosen collection is kept in the editor state's libraryCollection property.
    EXPECT_EQ (state().getProperty ("libraryCollection").toString(), "Saved / My Patches");

    browser->doneButton.triggerClick();
    // Done closes the box through the message loop, so this polls until the box is gone.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return findBrowser (editor) == nullptr; }, 2000));
}

TEST_F (LibraryWindow, ASmallEditorGetsASmallerBrowser)
{
    auto& editor = openEditor();
    editor.setSize (560, 400);
    editor.showPatchLibrary();
    auto* browser = openBrowser (editor);
    ASSERT_NE (browser, nullptr);
    // Each side is the editor's size minus 32, capped at the full size: 560 by 400 gives 528 by
    // 368.
    EXPECT_EQ (browser->getWidth(), juce::jmin (600, editor.getWidth() - 32));
    EXPECT_EQ (browser->getHeight(), juce::jmin (480, editor.getHeight() - 32));
    EXPECT_LT (browser->getWidth(), 600);
    browser->doneButton.triggerClick();
    pumpMessages (50);
}

TEST_F (LibraryWindow, ALoadPatchLookChoiceThatCannotBeKeptIsSaid)
{
    auto& editor = openEditor();
    ASSERT_TRUE (setLoadWithSavedLook (true));
    editor.showPatchLibrary();
    auto* browser = openBrowser (editor);
    ASSERT_NE (browser, nullptr);

    // The settings folder cannot be made: a file holds its place.
    const auto folder = appSettings().getFile().getParentDirectory();
    folder.deleteRecursively();
    // With the folder removed and a plain file in its place, saving the settings fails.
    writeText (folder, "not a folder");

    browser->lookToggle.triggerClick();
    pumpMessages (50);
    // The choice still holds in memory for this run.
    EXPECT_EQ (browser->statusLabel.getText(), "Could not save this choice. It applies until you quit Marrowind.");
    saveSnapshot (editor, "patch-browser-look-not-kept");
    EXPECT_FALSE (loadWithSavedLook()) << "the choice holds for this run";

    // Removing the blocking file lets the next toggle save, creating the folder and the settings
    // file again.
    ASSERT_TRUE (folder.deleteFile());
    // Clearing the earlier message means an empty label shows that the second save reported
    // nothing.
    browser->showStatus ({});
    browser->lookToggle.triggerClick();
    pumpMessages (50);
    EXPECT_EQ (browser->statusLabel.getText(), "") << "kept: nothing to say";
    EXPECT_TRUE (loadWithSavedLook());
    EXPECT_TRUE (appSettings().getFile().existsAsFile());

    browser->doneButton.triggerClick();
    pumpMessages (50);
}

TEST_F (LibraryWindow, FavouritingAFactoryRowLeavesThePlayingPatchAlone)
{
    auto& editor = openEditor();
    processor->performEdit ([&] { processor->applyFactoryPreset (3); });
    // The digest and undo counter are taken before favouriting, to prove the playing patch and the
    // history stay untouched.
    const auto digestBefore = patchDigest (*processor->createPatchState(), false);
    const auto undoBefore = processor->getUndoHistory().changeCounter;

    qova::PatchEntry entry;
    entry.name = factoryPresets()[40].name;
    entry.collection = "Factory / " + factoryPresets()[40].category;
    entry.factoryIndex = 40;

    // Favouriting factory preset 40 while preset 3 plays leaves the digest, the program and the
    // undo counter as they were.
    ASSERT_TRUE (toggleFavoriteForEntry (editor, entry));
    EXPECT_EQ (patchDigest (*processor->createPatchState(), false), digestBefore);
    EXPECT_EQ (processor->getCurrentProgram(), 3);
    EXPECT_EQ (processor->getUndoHistory().changeCounter, undoBefore);

    const auto favourites = readFavorites (patchArchiveFolder());
    ASSERT_EQ (favourites.size(), 1u);
    // The favourite records factory:40 as its source, with the preset's name.
    EXPECT_EQ (favourites[0].favoriteSource, "factory:40");
    EXPECT_EQ (favourites[0].patchName, entry.name);

    // The same row again un-favourites it; the snapshot stays on disk.
    ASSERT_TRUE (toggleFavoriteForEntry (editor, entry));
    EXPECT_TRUE (readFavorites (patchArchiveFolder()).empty());
    // favourites still holds the earlier read, so its snapshot file can be checked after
    // unfavouriting.
    EXPECT_TRUE (favourites[0].file.existsAsFile());

    // A saved row that does not read cannot be favourited.
    qova::PatchEntry broken;
    broken.name = "Broken";
    broken.file = defaultPatchLibraryRoot().getChildFile ("My Patches/Broken.k310k");
    writeText (broken.file, "no patch here");
    // A file that is not a patch document makes toggleFavoriteForEntry return false.
    EXPECT_FALSE (toggleFavoriteForEntry (editor, broken));
}
