// The patch browser's buttons and row-menu items driven through the components: what each
// calls, when it reloads, and that nothing runs once the browser is gone.

#include "library/DesktopServices.h"
#include "library/Favorites.h"
#include "library/PatchBrowser.h"
#include "LibraryTestSupport.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

using namespace marrowind::test;
using talvor::PatchBrowser;

namespace
{
// Builds a patch document as text: patchName on the root and one osc1.timbre PARAM holding the
// given value.
juce::String smallPatch (const juce::String& name, double value)
{
    return "<PARAMS patchName=\"" + name + "\"><PARAM id=\"osc1.timbre\" value=\"" + juce::String (value)
           + "\"/></PARAMS>";
}

// Lists what the browser loaded last, not what the folder holds now, which is how the tests detect
// whether a reload happened.
juce::StringArray rowNames (PatchBrowser& browser)
{
    juce::StringArray names;
    for (int row = 0; row < browser.getNumRows(); ++row)
        names.add (browser.getNameForRow (row));
    return names;
}

/** The action of the menu item with this text; null when there is none. */
std::function<void()> itemAction (const juce::PopupMenu& menu, const juce::String& text)
{
    // MenuItemIterator here searches only top-level items, and the first matching text wins; the
    // action is returned as a copy, so it can still be called after the menu is gone.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return it.getItem().action;
    return nullptr;
}

struct BrowserCallbacks : ::testing::Test
{
    ScratchFolder scratch;
    // The archive folder is derived from the library root, so favourites written there show in
    // this browser's favourites collection.
    juce::File root = scratch.folder.getChildFile ("Patches");
    juce::File archive = patchArchiveFolder (root);

    // Each callback given to the browser increments one of these counters; a test reads them to
    // learn whether the browser called out.
    int loads = 0, favouriteCalls = 0, saves = 0;
    // Returned by the favourite callback; the favourite tests change it between calls to switch
    // the browser's reload on or off.
    bool favoriteResult = true;
    juce::Array<bool> looks;

    // The patch name is the file's base name: "My Patches/First.k310k" gives patchName "First".
    juce::File writePatch (const juce::String& relativePath)
    {
        const auto file = root.getChildFile (relativePath);
        writeText (file, smallPatch (file.getFileNameWithoutExtension(), 0.25));
        return file;
    }

    // Passing false leaves that callback empty, to test how the browser copes without it. The load
    // callback always succeeds, and the save callback always returns an empty File.
    std::unique_ptr<PatchBrowser> makeBrowser (const juce::String& collection, bool withLook = true,
                                               bool withFavorite = true)
    {
        PatchBrowser::LookCallback look;
        if (withLook)
            look = [this] (bool on) { looks.add (on); };
        PatchBrowser::FavoriteCallback favorite;
        if (withFavorite)
            favorite = [this] (const qova::PatchEntry&) { ++favouriteCalls; return favoriteResult; };

        // Every lambda captures this, so a browser must not be used after the fixture has gone.
        return std::make_unique<PatchBrowser> (
            juce::String(), collection, "Proposed", true,
            [this] (const qova::PatchEntry&) { ++loads; return true; },
            [this] (const juce::String&, const juce::String&) { ++saves; return juce::File(); }, look, favorite,
            root);
    }
};
} // namespace

TEST_F (BrowserCallbacks, SaveACopyTogglesTheRowCancelHidesItDoneClosesTheBox)
{
    juce::Component host;
    host.setSize (900, 700);
    auto owned = makeBrowser ("All patches");
    // Ownership moves into the call-out box, which deletes the browser when it closes; a
    // SafePointer turns null then, while a raw pointer would dangle.
    juce::Component::SafePointer<PatchBrowser> browser (owned.get());
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (owned), { 10, 10, 20, 20 }, &host);
    juce::Component::SafePointer<juce::CallOutBox> safeBox (&box);
    // Runs the asynchronous launch and click handlers before anything is checked.
    pumpMessages (20);

    const auto saveRowShown = [&] {
        return browser->saveRowVisible && browser->nameEditor.isVisible() && browser->categoryBox.isVisible()
               && browser->saveButton.isVisible() && browser->cancelButton.isVisible();
    };

    browser->saveCopyButton.triggerClick();
    pumpMessages (20);
    EXPECT_TRUE (saveRowShown());
    // A second click on the same button hides the row again.
    browser->saveCopyButton.triggerClick();
    pumpMessages (20);
    EXPECT_FALSE (browser->saveRowVisible);
    EXPECT_FALSE (browser->nameEditor.isVisible() || browser->saveButton.isVisible());

    browser->saveCopyButton.triggerClick();
    pumpMessages (20);
    ASSERT_TRUE (saveRowShown());
    // Cancel hides the row without calling the save callback, so saves stays 0.
    browser->cancelButton.triggerClick();
    pumpMessages (20);
    EXPECT_FALSE (browser->saveRowVisible);
    EXPECT_FALSE (browser->categoryBox.isVisible() || browser->cancelButton.isVisible());
    EXPECT_EQ (saves, 0);

    // "Save" asks the save callback; an empty file keeps the row open with the reason.
    browser->setSaveRowVisible (true);
    // The fixture's save callback returns an empty File, so the browser treats the save as failed
    // and shows the message checked below.
    browser->saveButton.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (saves, 1);
    EXPECT_TRUE (saveRowShown());
    EXPECT_EQ (browser->statusLabel.getText(), "Enter a name, or check that your library is writable.");

    browser->doneButton.triggerClick();
    // Done closes the box asynchronously; waiting up to 2000 ms for both pointers to clear shows
    // the box deleted the browser along with itself.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return safeBox == nullptr && browser == nullptr; }, 2000));
}

TEST_F (BrowserCallbacks, TheRowMenuFavouriteReloadsOnlyWhenTheCallbackSaysSo)
{
    writePatch ("My Patches/First.k310k");
    auto browser = makeBrowser ("Saved / My Patches");
    ASSERT_EQ (rowNames (*browser), juce::StringArray ("First"));

    // A file that appears later shows only once the browser reloads.
    writePatch ("My Patches/Second.k310k");

    // The callback is called but says no reload, so Second stays hidden.
    favoriteResult = false;
    itemAction (browser->rowMenu (0), "Favorite this patch")();
    EXPECT_EQ (favouriteCalls, 1);
    EXPECT_EQ (rowNames (*browser), juce::StringArray ("First"));
    EXPECT_EQ (browser->statusLabel.getText(), ""); // the menu reports nothing

    favoriteResult = true;
    // With true returned, the browser reloads and Second appears.
    itemAction (browser->rowMenu (0), "Favorite this patch")();
    EXPECT_EQ (favouriteCalls, 2);
    EXPECT_EQ (rowNames (*browser), juce::StringArray ("First", "Second"));

    // Without a favourite callback the item does nothing at all.
    auto bare = makeBrowser ("Saved / My Patches", true, false);
    // Third is written after the bare browser loaded; it stays unlisted because the item neither
    // calls back nor reloads.
    writePatch ("My Patches/Third.k310k");
    itemAction (bare->rowMenu (0), "Favorite this patch")();
    EXPECT_EQ (favouriteCalls, 2);
    EXPECT_EQ (rowNames (*bare), juce::StringArray ("First", "Second"));
}

TEST_F (BrowserCallbacks, MenuActionsAfterTheBrowserIsGoneDoNothing)
{
    // One row for each collection: a saved file, a favourite in the archive, and an AI version
    // folder holding a revision with before and after snapshots.
    const auto saved = writePatch ("My Patches/Keep.k310k");
    const auto favouriteFile = addFavorite (archive, *juce::parseXML (smallPatch ("Loved", 0.5)), "Loved", {});
    ASSERT_TRUE (favouriteFile.existsAsFile());
    const auto version = archive.getChildFile ("AI Versions/v1");
    writeText (version.getChildFile ("Revision.xml"), "<R name=\"Brighter\" created=\"2026\"/>");
    writeText (version.getChildFile ("Before.k310k"), "<PARAMS patchName=\"Was dull\"/>");
    writeText (version.getChildFile ("After.k310k"), "<PARAMS/>");

    auto browser = makeBrowser ("Saved / My Patches");
    const auto savedMenu = browser->rowMenu (0);
    // A synchronous notification makes the browser reload before rowMenu(0) is built for the new
    // collection.
    browser->collectionBox.setSelectedId (PatchBrowser::favoritesId, juce::sendNotificationSync);
    const auto favouriteMenu = browser->rowMenu (0);
    browser->collectionBox.setSelectedId (PatchBrowser::aiVersionsId, juce::sendNotificationSync);
    const auto versionMenu = browser->rowMenu (0);
    // The menus are held by value, so their actions outlive the browser that built them.
    browser.reset();

    const std::pair<const juce::PopupMenu*, const char*> items[] = {
        { &savedMenu, "Favorite this patch" },
        { &savedMenu, "Move Keep to Trash" },
        { &favouriteMenu, "Remove from Favorites" },
        { &favouriteMenu, "Factory candidate" },
        { &favouriteMenu, "Edit favorite note..." },
        { &versionMenu, "Restore version before this edit" },
    };
    for (auto [menu, text] : items)
    {
        auto action = itemAction (*menu, text);
        // Asserting that each item exists keeps the test from passing on a lookup that found
        // nothing.
        ASSERT_TRUE (action != nullptr) << text;
        action();
    }
    // Lets any asynchronous work queued by the actions run before the checks.
    pumpMessages (20);

    EXPECT_EQ (favouriteCalls, 0);
    EXPECT_EQ (loads, 0);
    EXPECT_TRUE (saved.existsAsFile());
    // Looks in the real home trash for the info file that trashing Keep would have written.
    EXPECT_FALSE (homeTrashFolder().getChildFile ("info/Keep.k310k.trashinfo").exists());
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr); // no note dialog
    const auto favourites = readFavorites (archive);
    ASSERT_EQ (favourites.size(), 1u);
    // The favourite's factory-candidate flag is unchanged, so the menu item wrote nothing.
    EXPECT_FALSE (favourites[0].factoryCandidate);
}

TEST_F (BrowserCallbacks, LoadPatchLookCallsItsCallbackAndWithoutOneOnlyFlips)
{
    auto browser = makeBrowser ("All patches");
    // The look toggle starts on, so the two clicks report false and then true.
    EXPECT_TRUE (browser->lookToggle.getToggleState());
    browser->lookToggle.triggerClick();
    pumpMessages (20);
    browser->lookToggle.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (looks, juce::Array<bool> ({ false, true }));

    // A browser given no look callback must not call an empty function.
    auto bare = makeBrowser ("All patches", false);
    bare->lookToggle.triggerClick();
    pumpMessages (20);
    // With no callback, the click only flips the toggle, and looks keeps its two entries.
    EXPECT_FALSE (bare->lookToggle.getToggleState());
    EXPECT_EQ (looks.size(), 2);
}
