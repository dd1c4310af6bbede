/*
 * Builds the rack view of the cabinet. buildModuleEntries turns the catalogue into one entry per
 * module instance with its key, and moduleIndexByKey holds each entry's position in that vector.
 * layoutRackSlots then reads the processor's cabinet layout, makes panels on first need, fills
 * free slots with blank panels and builds the drawer tiles. It sizes the content and ends by
 * relisting jacks and rebuilding cables. Drags from tiles or panels, and the add and remove menus,
 * turn into processor edits through runRackEdit. The processor owns the layout: these functions
 * only draw it and request changes.
 */
#include "editor/RackSlots.h"

#include "editor/look/Fonts.h"
#include "editor/look/TalvorLookAndFeel.h"
#include "editor/look/Theme.h"
#include "editor/render/Render.h"
#include "editor/TalvorEditor.h"
#include "editor/widgets/Jack.h"
#include "editor/widgets/RClickSlider.h"
#include "engine/Cabinet.h"
#include "modules/ContactPlate.h"
#include "modules/MemoryCore.h"
#include "modules/Module.h"
#include "modules/ThrusterArray.h"
#include "panels/BridgePanel.h"
#include "panels/BulkheadPanel.h"
#include "panels/ConfluxPanel.h"
#include "panels/ContactPlatePanel.h"
#include "panels/DopplerPanel.h"
#include "panels/FlightPathPanel.h"
#include "panels/IrisGatePanel.h"
#include "panels/MemoryCorePanel.h"
#include "panels/ModulePresets.h"
#include "panels/NewSoundPanel.h"
#include "panels/OrbitPanel.h"
#include "panels/PresetMenu.h"
#include "panels/PrismPanel.h"
#include "panels/PulsarPanel.h"
#include "panels/SpectraPanel.h"
#include "panels/ThrusterArrayPanel.h"
#include "panels/TimeRiftPanel.h"
#include "panels/TranslatorPanel.h"
#include "panels/UncertaintyDrivePanel.h"
#include "panels/VectorFieldPanel.h"
#include "panels/VoidChamberPanel.h"
#include "panels/WarpCorePanel.h"
#include "panels/WaveformReactorPanel.h"
#include "engine/StateTreeNames.h"

#include <algorithm>
#include <set>

using namespace talvor;

namespace talvor
{
// The row order sets the order of the entries, and with it the order of the drawer tiles and of
// the add-module menu.
const std::array<ModuleCatalogueRow, numCatalogueRows> moduleCatalogue { {
    { "midi", "TRANSLATOR", "MIDI + OSC / CONTROL VOLTAGE", 1, 1 },
    { "kbd", "CONTACT PLATE", "CAPACITIVE TOUCH KEYS", 12, 2 },
    { "osc", "DUVIVUZU DEDOVUZ", "DUAL FOLDING OSCILLATOR", 24, 1 },
    { "env", "THRUSTER ARRAY", "FOUR INDEPENDENT ENVELOPES", 24, 1 },
    { "lpg", "DIVO VOZU", "FOUR OPTOCOUPLER GATES", 24, 1 },
    { "flt", "PRISM", "TRIPLE MORPHING FILTER", 24, 1 },
    { "seq", "FLIGHT PATH", "16-STAGE SEQUENCER", 12, 2 },
    { "rot", "ORBIT", "TWELVE-STAGE CIRCULAR SEQUENCER", 12, 2 },
    { "spc", "SPECTRA", "SIXTEEN-BAND FILTER BANK", 12, 2 },
    { "dly", "TIME RIFT", "DELAY", 24, 1 },
    { "rev", "VOID CHAMBER", "REVERB", 24, 1 },
    { "sou", "UNCERTAINTY DRIVE", "NOISE + RANDOM VOLTAGES", 24, 1 },
    { "pen", "PULSAR", "CLOCK + RATCHET", 24, 1 },
    { "mm", "UTILITY BAY", "FOUR SWAPPABLE BAYS", 24, 1 },
    { "mix", "CONFLUX", "MIXER + PREAMP", 24, 1 },
    { "rtr", "VECTOR FIELD", "QUAD SPATIAL ROUTER", 12, 2 },
    { "loop", "MEMORY CORE", "LOOP RECORDER", 12, 2 },
    { "tws", "WARP CORE", "WAVEFOLDING OSCILLATOR", 24, 1 },
    { "shf", "DOPPLER", "FREQUENCY SHIFTER", 24, 1 },
    { "atl", "ATLAS", "MACRO OSCILLATOR", 24, 1 },
    { "pdx", "PARADOX", "TWISTED DUAL OSCILLATOR", 12, 2 },
    { "cas", "CASCADE", "DUAL LADDER FILTER", 24, 1 },
    { "out", "DAR AVUVIZ", "OUTPUT + MASTER", 1, 1 },
} };

// midi and out are single and keep the plain prefix. osc is numbered from 1 (osc1, osc2). seq and
// kbd keep the plain prefix for the first instance and number the rest from 2 (seq, seq2). Every
// other type takes a letter: instance 0 is envA, instance 1 is envB.
juce::String moduleKeyFor (const juce::String& typePrefix, int instance)
{
    if (typePrefix == "midi" || typePrefix == "out")
        return typePrefix;
    if (typePrefix == "osc")
        return typePrefix + juce::String (instance + 1);
    if (typePrefix == "seq" || typePrefix == "kbd")
        return instance == 0 ? typePrefix : typePrefix + juce::String (instance + 1);
    return typePrefix + juce::String::charToString ((juce::juce_wchar) ('A' + instance));
}

// Slots run row by row, slotsPerRow to a row. A slot's x is the drawer-dependent left margin plus
// its column times slotPitch, and its y is its row times rowPitch plus firstRowTop. Slot
// slotsPerRow + 1 is the second column of the second row.
juce::Rectangle<int> rack::slotBounds (int slot, int width, bool moduleDrawerOpen)
{
    return { leftMargin (moduleDrawerOpen) + (slot % slotsPerRow) * slotPitch, (slot / slotsPerRow) * rowPitch + firstRowTop,
             width * slotPitch, panelHeight };
}

//==============================================================================
ShelfTile::ShelfTile (const juce::String& id, const juce::String& titleText, const juce::String& subtitleText)
    : dragId (id), title (titleText), subtitleLine (subtitleText)
{
    // Every tile has the same size; the layout stacks them tilePitch apart.
    setSize (tileWidth, tileHeight);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void ShelfTile::setTexts (const juce::String& newDragId, const juce::String& newTitle, const juce::String& newSubtitleLine)
{
    // Unchanged texts cause no repaint.
    if (dragId == newDragId && title == newTitle && subtitleLine == newSubtitleLine)
        return;

    dragId = newDragId;
    title = newTitle;
    subtitleLine = newSubtitleLine;
    repaint();
}

void ShelfTile::report (int phase, const juce::MouseEvent& e)
{
    // A drop rebuilds the drawer and deletes this tile: call a copy, touch nothing after.
    if (auto callback = onDrag)
        callback (*this, phase, e.getScreenPosition());
}

// Phases 0, 1 and 2 are the press, drag and release that handleModuleDrag expects.
void ShelfTile::mouseDown (const juce::MouseEvent& e) { report (0, e); }
void ShelfTile::mouseDrag (const juce::MouseEvent& e) { report (1, e); }
void ShelfTile::mouseUp (const juce::MouseEvent& e) { report (2, e); }

void ShelfTile::paint (juce::Graphics& g)
{
    const auto& t = theme();
    const auto bounds = getLocalBounds().toFloat();
    const float w = bounds.getWidth(), h = bounds.getHeight();

    g.setColour (t.rackBackground.brighter (0.18f));
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.drawRoundedRectangle ({ bounds.getX() + 0.5f, bounds.getY() + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f) },
                            4.0f, 1.5f);

    const juce::Rectangle<float> face (bounds.getX() + 7.0f, bounds.getY() + 7.0f, juce::jmax (w - 14.0f, 0.0f),
                                       juce::jmax (h - 14.0f, 0.0f));
    g.setGradientFill (juce::ColourGradient (t.panelTop, 0.0f, face.getY(), t.panelBottom, 0.0f, face.getBottom(), false));
    g.fillRoundedRectangle (face, 2.0f);
    g.setColour (t.panelEdge);
    g.drawRoundedRectangle (face, 2.0f, 1.0f);

    const auto f = face.toNearestInt();
    // The title band is capped by the face height, and every size is clamped at 0, so a very small
    // tile gives empty text areas rather than negative ones.
    const int titleBand = juce::jmin (f.getHeight(), 46);

    g.setColour (t.textPrimary);
    g.setFont (makeFont (12.5f, juce::Font::bold).withExtraKerningFactor (0.03f));
    drawKeptFittedText (g, title,
                        { f.getX() + 5, f.getY() + 3, juce::jmax (f.getWidth() - 10, 0), juce::jmax (titleBand - 6, 0) },
                        juce::Justification::centredBottom, 2);

    g.setColour (t.textSecondary);
    g.setFont (makeFont (7.5f).withExtraKerningFactor (0.05f));
    drawKeptFittedText (g, subtitleLine,
                        { f.getX() + 6, f.getY() + titleBand + 4, juce::jmax (f.getWidth() - 12, 0),
                          juce::jmax (f.getHeight() - titleBand - 8, 0) },
                        juce::Justification::centredTop, 3);
}
} // namespace talvor

//==============================================================================
namespace
{
using stateTree::shelfOpenKey;
using stateTree::sysOpenKey;
// A type tile's drag id is this prefix followed by the type prefix. Racked panels and
// unracked-module tiles use the plain module key, and handleModuleDrag tells the two apart by this
// prefix.
const juce::String typeDragPrefix { "type:" };

// The widths in pixels of the left and right drawer bands, open or collapsed; the drag and jack
// hit tests use them.
constexpr int moduleDrawerBand (bool open) { return open ? 186 : 26; }
constexpr int computerDrawerBand (bool open) { return open ? 318 : 26; }

ModuleEntry* findEntry (TalvorEditor& editor, const juce::String& key)
{
    const auto found = editor.moduleIndexByKey.find (key);
    // Null when the key has no catalogue entry.
    return found != editor.moduleIndexByKey.end() ? &editor.moduleEntries[(size_t) found->second] : nullptr;
}

int rackHeightFor (int caseSize)
{
    // Rows are rounded up: a size of slotsPerRow + 1 needs two rows, 2 × rowPitch + firstRowTop.
    return ((caseSize + rack::slotsPerRow - 1) / rack::slotsPerRow) * rack::rowPitch + rack::firstRowTop;
}

int caseSizeOf (TalvorProcessor& processor)
{
    // Clamping the stored size keeps every slot below it inside the maxSize occupancy arrays.
    return juce::jlimit (CabinetLimits::minSize, CabinetLimits::maxSize, processor.getCabinetSize());
}

/** The width of a module in the case: its entry's, else the cabinet's rule. */
int slotWidthOf (TalvorEditor& editor, const juce::String& key)
{
    if (auto* entry = findEntry (editor, key))
        return entry->width;
    return moduleWidth (key);
}

std::set<juce::String> rackedKeys (TalvorProcessor& processor)
{
    std::set<juce::String> keys;
    for (const auto& key : processor.getCabinetModuleKeys())
        keys.insert (key);
    return keys;
}

/** The panel class of a type; null for a type without one. */
std::unique_ptr<PanelBase> makePanel (TalvorEditor& editor, const ModuleEntry& entry)
{
    // Without a module in the graph there is no panel. The letter is 'A' plus the instance, the
    // same suffix lettered keys carry.
    auto* module = editor.processor.getGraph().getModule (entry.moduleIndex);
    if (module == nullptr)
        return nullptr;

    auto& parameters = editor.processor.getParameterState();
    CableHost& host = editor;
    const auto& type = entry.typePrefix;
    const auto& key = entry.key;
    const int index = entry.moduleIndex;
    const auto letter = juce::String::charToString ((juce::juce_wchar) ('A' + entry.instance));

    if (type == "midi")
        return std::make_unique<TranslatorPanel> (host, index);
    if (type == "out")
        return std::make_unique<BridgePanel> (parameters, host, index);
    if (type == "kbd")
        return std::make_unique<ContactPlatePanel> (parameters, host, index, key, letter, dynamic_cast<ContactPlate*> (module));
    if (type == "seq")
        return std::make_unique<FlightPathPanel> (parameters, host, index, key, letter);
    if (type == "rot")
        return std::make_unique<OrbitPanel> (parameters, host, index, key, letter);
    if (type == "atl" || type == "pdx" || type == "cas")
        return std::make_unique<NewSoundPanel> (parameters, host, index, key, letter, type);
    if (type == "pen")
        return std::make_unique<PulsarPanel> (parameters, host, index, key, letter);
    if (type == "mm")
        return std::make_unique<BulkheadPanel> (parameters, host, index, key, letter);
    if (type == "sou")
        return std::make_unique<UncertaintyDrivePanel> (parameters, host, index, key, letter);
    if (type == "osc")
        return std::make_unique<WaveformReactorPanel> (parameters, host, index, key, letter);
    if (type == "tws")
        return std::make_unique<WarpCorePanel> (parameters, host, index, key, letter);
    if (type == "env")
        return std::make_unique<ThrusterArrayPanel> (parameters, host, index, key, letter, dynamic_cast<ThrusterArray*> (module));
    if (type == "lpg")
        return std::make_unique<IrisGatePanel> (parameters, host, index, key, letter);
    if (type == "flt")
        return std::make_unique<PrismPanel> (parameters, host, index, key, letter);
    if (type == "spc")
        return std::make_unique<SpectraPanel> (parameters, host, index, key, letter);
    if (type == "dly")
        return std::make_unique<TimeRiftPanel> (parameters, host, index, key, letter);
    if (type == "rev")
        return std::make_unique<VoidChamberPanel> (parameters, host, index, key, letter);
    if (type == "shf")
        return std::make_unique<DopplerPanel> (parameters, host, index, key, letter);
    if (type == "mix")
        return std::make_unique<ConfluxPanel> (parameters, host, index, key, letter);
    if (type == "rtr")
        return std::make_unique<VectorFieldPanel> (parameters, host, index, key, letter);
    if (type == "loop")
        return std::make_unique<MemoryCorePanel> (parameters, host, index, key, letter, dynamic_cast<MemoryCore*> (module));

    // Every racked type has its panel; the preset computer shows in the drawer instead.
    return nullptr;
}

void runRackEdit (TalvorEditor& editor, const std::function<void()>& edit)
{
    // Every rack change goes through the processor's performEdit rather than touching the cabinet
    // directly.
    editor.processor.performEdit (edit);
}

/** The entry's panel, built and wired on first need; the jack list is left as it was. */
juce::Component* makePanelForModule (TalvorEditor& editor, ModuleEntry& entry);

// The theme's cable colours are copied into a vector so a later layout check can compare them.
std::vector<juce::Colour> cableColoursNow()
{
    const auto& colours = theme().cableColours;
    return { std::begin (colours), std::end (colours) };
}

/** The same cables with the same colour slots, in the same order. */
bool sameCables (const std::vector<Cable>& a, const std::vector<Cable>& b)
{
    // The four-iterator std::equal also gives false when the lengths differ.
    return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const Cable& x, const Cable& y)
                       { return x.sameEnds (y) && x.colourSlot == y.colourSlot; });
}

/** Notes what the layout built the cable views from, until the message loop turns. */
void keepCablesOfLayout (TalvorEditor& editor)
{
    // fresh stays true until the message loop turns. Only the first call in a turn posts the
    // reset, and the SafePointer skips it if the editor is gone by then.
    auto& kept = editor.cablesOfLayout;
    const bool wasFresh = kept.fresh;
    kept.fresh = true;
    kept.cables = editor.processor.getGraph().getCables();
    kept.jacks = editor.jacks;
    kept.colours = cableColoursNow();

    if (! wasFresh)
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<TalvorEditor> (&editor)]
                                         {
                                             if (safe != nullptr)
                                                 safe->cablesOfLayout.fresh = false;
                                         });
}
} // namespace

//==============================================================================
void buildModuleEntries (TalvorEditor& editor)
{
    // Clearing the entries also destroys their panels, since each entry owns its panel.
    editor.moduleEntries.clear();
    editor.moduleIndexByKey.clear();

    for (const auto& row : moduleCatalogue)
    {
        for (int i = 0; i < row.instances; ++i)
        {
            ModuleEntry entry;
            entry.key = moduleKeyFor (row.typePrefix, i);
            entry.typePrefix = row.typePrefix;
            entry.title = row.title;
            entry.subtitle = row.subtitle;
            entry.instance = i;
            entry.width = row.width;
            // The module index comes from the processor by key; makePanel gives no panel when the
            // graph has no module there.
            entry.moduleIndex = editor.processor.findModuleIndex (entry.key);

            // The size before push_back is the new entry's index.
            editor.moduleIndexByKey[entry.key] = (int) editor.moduleEntries.size();
            editor.moduleEntries.push_back (std::move (entry));
        }
    }
}

void layoutRackSlots (TalvorEditor& editor)
{
    auto& processor = editor.processor;
    auto& state = processor.getParameterState().state;

    // The drawer flags live in the patch: undo, redo and loads may have changed them, and
    // the bands, the rack area and the jack lookup all read the editor's copies.
    editor.shelfOpen = static_cast<bool> (state.getProperty (shelfOpenKey, true));
    editor.systemDrawerOpen = static_cast<bool> (state.getProperty (sysOpenKey, false));

    const int size = caseSizeOf (processor);
    const bool shelfOpen = editor.shelfOpen;
    const int leftMargin = rack::leftMargin (shelfOpen);
    const auto racked = rackedKeys (processor);

    // Only what leaves the rack is hidden: a hidden component drops its kept image, and a
    // panel that stays where it was keeps what it shows.
    const auto layout = processor.getCabinetLayout();
    std::set<juce::String> shownKeys;
    // A module shows when its first slot is at least 0 and it ends within the case. With size 12,
    // a width-2 module at slot 11 ends at 13, so it stays hidden and is later marked unplaced.
    for (const auto& [key, first] : layout)
        if (const auto* entry = findEntry (editor, key); entry != nullptr && first >= 0 && first + entry->width <= size)
            shownKeys.insert (key);

    // Panels leaving the rack are hidden before the placed ones are shown.
    for (auto& entry : editor.moduleEntries)
        if (entry.panel != nullptr && shownKeys.count (entry.key) == 0)
            entry.panel->setVisible (false);

    std::array<bool, CabinetLimits::maxSize> occupied {};
    std::set<juce::String> unplaced;

    for (const auto& [key, first] : layout)
    {
        auto* entry = findEntry (editor, key);
        if (entry == nullptr)
            continue;

        // A module that does not fit takes no slots and gets its own drawer tile below.
        if (first < 0 || first + entry->width > size)
        {
            unplaced.insert (key);
            continue;
        }

        // A type without a panel still takes its slots: they stay empty. The jacks are
        // listed once, at the end.
        if (makePanelForModule (editor, *entry) != nullptr)
        {
            entry->panel->setBounds (rack::slotBounds (first, entry->width, shelfOpen));
            entry->panel->rackSlot = first;
            sendMissedLookChange (*entry->panel);
            entry->panel->setVisible (true);
        }

        for (int slot = first; slot < first + entry->width; ++slot)
            occupied[(size_t) slot] = true;
    }

    // The blanks in their fixed order take the free slots; the rest are hidden.
    size_t blanksUsed = 0;
    // Blanks beyond the number of free slots are hidden. With 12 slots and modules on 9 of them,
    // blankPanels[3] onward are hidden.
    for (int slot = 0; slot < size; ++slot)
        blanksUsed += occupied[(size_t) slot] ? 0 : 1;
    for (size_t i = blanksUsed; i < editor.blankPanels.size(); ++i)
        editor.blankPanels[i]->setVisible (false);

    size_t nextBlank = 0;
    // Blanks go to free slots in order, left to right and row by row, until the blanks run out.
    for (int slot = 0; slot < size && nextBlank < editor.blankPanels.size(); ++slot)
    {
        if (occupied[(size_t) slot])
            continue;

        auto& blank = *editor.blankPanels[nextBlank++];
        blank.setBounds (rack::slotBounds (slot, 1, shelfOpen));
        blank.setName ("Empty rack slot " + juce::String (slot + 1));
        blank.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        blank.rackSlot = slot;
        auto* blankPointer = &blank;
        // The click handler captures the slot of this layout; each layout sets it again.
        blank.onClick = [&editor, slot, blankPointer] { showAddModuleMenu (editor, slot, *blankPointer); };
        sendMissedLookChange (blank);
        blank.setVisible (true);
    }

    // The content is at least 1712 px wide. Otherwise it is the left margin, one row of slots, and
    // the right drawer band at 330 px open or 38 px closed.
    const int contentWidth = juce::jmax (1712, leftMargin + juce::jmin (size, rack::slotsPerRow) * rack::slotPitch
                                                   + (editor.systemDrawerOpen ? 330 : 38));
    const int rackHeight = rackHeightFor (size);
    // The number of rows is the case size rounded up to whole rows.
    editor.content.rackRows = (size + rack::slotsPerRow - 1) / rack::slotsPerRow;
    editor.baseWidth = contentWidth;
    editor.baseHeight = rackHeight;

    // The drawer: a tile per type with an unracked instance, and one per module that the
    // case cannot hold.
    struct TileText
    {
        juce::String dragId, title, subtitleLine;
    };
    std::vector<TileText> tiles;
    std::set<juce::String> tiledTypes;

    // Each unplaced module gets a tile of its own, dragged by key. Apart from those, each type
    // with an unracked instance gets one type tile, from its first unracked entry. With envA
    // racked and envB not, envB yields a tile with drag id type:env.
    for (const auto& entry : editor.moduleEntries)
    {
        juce::String dragId, subtitleLine;

        if (unplaced.count (entry.key) != 0)
        {
            dragId = entry.key;
            subtitleLine = entry.subtitle + "  (unracked)";
        }
        else
        {
            if (racked.count (entry.key) != 0 || tiledTypes.count (entry.typePrefix) != 0)
                continue;

            const bool anyFree = std::any_of (editor.moduleEntries.begin(), editor.moduleEntries.end(), [&] (const ModuleEntry& e)
                                              { return e.typePrefix == entry.typePrefix && racked.count (e.key) == 0; });
            if (! anyFree)
                continue;

            tiledTypes.insert (entry.typePrefix);
            dragId = typeDragPrefix + entry.typePrefix;
            subtitleLine = entry.subtitle;
        }

        tiles.push_back ({ dragId, entry.title, subtitleLine });
    }

    // The tiles are built again only when they change: most layouts leave the drawer as
    // it was.
    const bool sameTiles = tiles.size() == editor.shelfTiles.size()
                        && std::equal (tiles.begin(), tiles.end(), editor.shelfTiles.begin(),
                                       [] (const TileText& text, const std::unique_ptr<ShelfTile>& tile)
                                       {
                                           return tile->dragId == text.dragId && tile->title == text.title
                                               && tile->subtitleLine == text.subtitleLine;
                                       });

    if (! sameTiles)
    {
        // The tiles there take the new texts; only those past the new count go, and only
        // those missing are made: a tile taken out of the showing drawer asks the window
        // system whether the window is minimised.
        if (editor.shelfTiles.size() > tiles.size())
            editor.shelfTiles.resize (tiles.size());

        for (size_t i = 0; i < editor.shelfTiles.size(); ++i)
            editor.shelfTiles[i]->setTexts (tiles[i].dragId, tiles[i].title, tiles[i].subtitleLine);

        for (size_t i = editor.shelfTiles.size(); i < tiles.size(); ++i)
        {
            const auto& text = tiles[i];
            auto tile = std::make_unique<ShelfTile> (text.dragId, text.title, text.subtitleLine);
            // New tiles are only appended and surplus tiles cut from the end, so a tile's position
            // is its index times tilePitch.
            tile->setTopLeftPosition (6, ShelfTile::tilePitch * (int) editor.shelfTiles.size());
            // The handler reads the tile's dragId and title when it runs, so later setTexts calls
            // take effect without a new handler.
            tile->onDrag = [&editor] (ShelfTile& t, int phase, juce::Point<int> position)
            { handleModuleDrag (editor, t.dragId, t.title, phase, position); };
            editor.moduleDrawerContent.addAndMakeVisible (*tile);
            editor.shelfTiles.push_back (std::move (tile));
        }
    }

    // The inner drawer is 170 px wide open and 10 px closed, and at least 1 px high even with no
    // tiles.
    editor.moduleDrawerContent.setSize (shelfOpen ? 170 : 10,
                                        juce::jmax (1, ShelfTile::tilePitch * (int) editor.shelfTiles.size()));

    editor.moduleDrawer.setVisible (shelfOpen);
    editor.computerDrawer.setVisible (editor.systemDrawerOpen);
    // Collapsed, each drawer button shows a single character instead of its name.
    editor.modulesButton.setButtonText (shelfOpen ? "MODULES" : juce::String::charToString ((juce::juce_wchar) 0x25B8));
    editor.computerButton.setButtonText (editor.systemDrawerOpen ? "COMPUTER"
                                                                 : juce::String::charToString ((juce::juce_wchar) 0x25C2));

    // The overlay draws above the rack and below the toolbar and drawer.
    editor.content.setBounds (0, 0, contentWidth, rackHeight + 14);
    editor.cableOverlay.setBounds (0, 0, contentWidth, rackHeight + 14);
    // Each toFront puts its component above the ones before, so the toolbar ends on top and the
    // overlay just below it.
    editor.rackChrome.toFront (false);
    editor.cableOverlay.toFront (false);
    editor.toolbarChrome.toFront (false);

    // The jacks are listed and the cables built once, when everything has its place.
    {
        // layingOutRack is true only while applyZoom runs here and goes back to its old value
        // afterwards.
        const juce::ScopedValueSetter<bool> laying (editor.layingOutRack, true);
        editor.applyZoom();
    }
    // The jacks are listed after the zoom has placed every panel, the cables are built from that
    // list, and the record for cableViewsFollowLayout is taken last.
    rebuildJackList (editor);
    rebuildCables (editor);
    keepCablesOfLayout (editor);
}

bool cableViewsFollowLayout (TalvorEditor& editor)
{
    const auto& kept = editor.cablesOfLayout;
    // True only in the same message-loop turn as the last layout, and only when the jack pointers,
    // the theme colours and the cables with their colour slots all still match what the layout
    // built from.
    return kept.fresh && kept.jacks == editor.jacks && kept.colours == cableColoursNow()
        && sameCables (kept.cables, editor.processor.getGraph().getCables());
}

juce::Component* createPanelForModule (TalvorEditor& editor, ModuleEntry& entry)
{
    // A newly made panel is shown and the jacks are listed again; an existing panel's visibility
    // is left as it was.
    const bool isNew = entry.panel == nullptr;
    auto* panel = makePanelForModule (editor, entry);
    if (panel != nullptr)
    {
        if (isNew)
            panel->setVisible (true);
        rebuildJackList (editor);
    }
    return panel;
}

namespace
{
juce::Component* makePanelForModule (TalvorEditor& editor, ModuleEntry& entry)
{
    // Each entry keeps its panel, so it is built only once.
    if (entry.panel != nullptr)
        return entry.panel.get();

    entry.panel = makePanel (editor, entry);
    auto* panel = entry.panel.get();
    if (panel == nullptr)
        return nullptr;

    // The handlers capture copies of the key and title, not the entry, because the entries vector
    // is rebuilt.
    const auto key = entry.key;
    const auto title = entry.title;
    panel->onModuleDrag = [&editor, key, title] (PanelBase*, int phase, juce::Point<int> position)
    { handleModuleDrag (editor, key, title, phase, position); };
    // The preset menu handler is set only for types with built-in presets.
    if (! builtInModulePresets (entry.typePrefix).empty())
    {
        const auto type = entry.typePrefix;
        panel->onPresetMenu = [&editor, key, type] (PanelBase* p)
        {
            if (p != nullptr)
                showModulePresetMenu (editor, key, type, *p);
        };
    }
    panel->onBodyMenu = [&editor, key, title] (PanelBase* p)
    {
        if (p != nullptr)
            showRemoveModuleMenu (editor, key, title, *p);
    };
    if (auto* looper = dynamic_cast<MemoryCorePanel*> (panel))
    {
        // The loop is part of the patch: emptying it is one undoable edit.
        auto* loopModule = looper->module;
        looper->onClear = [&editor, loopModule]
        {
            if (loopModule != nullptr)
                editor.processor.performEdit ([loopModule] { loopModule->clearEvents(); });
        };
    }
    // Every knob on the new panel gets its overlay hook.
    markKnobOnOverlay (editor, *panel);

    // Laid out at its size before it joins the window, and hidden until the layout shows
    // it in its slot: a widget placed, or a combo box's text made (as it is on joining),
    // while its window shows asks the window system whether the window is minimised.
    panel->setSize (entry.width * rack::slotPitch, rack::panelHeight);
    panel->setVisible (false);
    // addChildComponent adds the panel without showing it, and toBack puts it below the content's
    // other children.
    editor.content.addChildComponent (*panel);
    panel->toBack();
    return panel;
}
} // namespace

// Walks the whole component tree. Each RClickSlider's onPress is replaced so that holding the knob
// clears a circle of cables around it, with a radius of half the knob's larger side plus 14 px; a
// 40 × 40 knob gives 34 px. The repaint covers the union of the old and new circles, so the cables
// come back where the circle was.
void markKnobOnOverlay (TalvorEditor& editor, juce::Component& component)
{
    if (auto* slider = dynamic_cast<RClickSlider*> (&component))
    {
        juce::Component::SafePointer<CableOverlay> overlay (&editor.cableOverlay);
        slider->onPress = [overlay, slider] (bool pressed)
        {
            if (overlay == nullptr)
                return;

            // The circle cleared around the knob, and where it was: the cables elsewhere
            // stay as they are drawn.
            auto changed = overlay->knobClearingArea();
            if (pressed)
            {
                const auto area = overlay->getLocalArea (slider, slider->getLocalBounds()).toFloat();
                overlay->knobClearingCentre = area.getCentre();
                overlay->knobClearingRadius = juce::jmax (area.getWidth(), area.getHeight()) * 0.5f + 14.0f;
            }
            else
            {
                overlay->knobClearingRadius = 0.0f;
            }
            overlay->repaint (changed.getUnion (overlay->knobClearingArea()));
        };
    }

    for (auto* child : component.getChildren())
        markKnobOnOverlay (editor, *child);
}

juce::PopupMenu buildAddModuleMenu (TalvorEditor& editor, int slot)
{
    auto& processor = editor.processor;
    const int size = caseSizeOf (processor);

    std::array<bool, CabinetLimits::maxSize> occupied {};
    // Occupancy here is bounds-checked slot by slot, so a module that runs past the case marks
    // only its slots inside it.
    for (const auto& [key, first] : processor.getCabinetLayout())
        for (int s = first; s < first + slotWidthOf (editor, key); ++s)
            if (s >= 0 && s < size)
                occupied[(size_t) s] = true;

    const auto racked = rackedKeys (processor);
    std::set<juce::String> listedTypes;

    juce::PopupMenu menu;
    menu.addSectionHeader ("ADD MODULE TO SLOT " + juce::String (slot + 1));

    juce::Component::SafePointer<TalvorEditor> safeEditor (&editor);
    // One item per type that has an unracked instance. Choosing it places that type's first
    // unracked instance.
    for (const auto& entry : editor.moduleEntries)
    {
        if (listedTypes.count (entry.typePrefix) != 0 || racked.count (entry.key) != 0)
            continue;
        listedTypes.insert (entry.typePrefix);

        // A type fits when it stays within the case, does not cross the end of its row, and every
        // slot it needs is free. A width-2 type at the last column gives (slotsPerRow - 1) + 2 >
        // slotsPerRow, so its item is disabled.
        bool fits = slot >= 0 && slot + entry.width <= size && (slot % rack::slotsPerRow) + entry.width <= rack::slotsPerRow;
        for (int s = slot; fits && s < slot + entry.width; ++s)
            fits = ! occupied[(size_t) s];

        auto text = entry.title + " - " + entry.subtitle;
        if (! fits)
            text << " (needs two empty slots)";

        const auto key = entry.key;
        // The action holds a SafePointer, so a menu that outlives the editor does nothing.
        menu.addItem (text, fits, false, [safeEditor, key, slot]
        {
            if (auto* e = safeEditor.getComponent())
                runRackEdit (*e, [e, key, slot] { e->processor.placeModuleInCabinet (key, slot); });
        });
    }
    return menu;
}

void showAddModuleMenu (TalvorEditor& editor, int slot, BlankPanel& blankPanel)
{
    buildAddModuleMenu (editor, slot)
        .showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (&blankPanel)
                            .withMaximumNumColumns (2)
                            .withStandardItemHeight (28));
}

void handleModuleDrag (TalvorEditor& editor, juce::String dragId, juce::String title, int phase,
                       juce::Point<int> screenPosition)
{
    auto& overlay = editor.cableOverlay;
    const auto p = editor.content.getLocalPoint (nullptr, screenPosition.toFloat());

    // A press records which drag is active. Events carrying another drag id are ignored until the
    // release clears the key.
    if (phase == 0)
    {
        editor.draggedModuleKey = dragId;
        overlay.moduleDragActive = true;
        overlay.moduleDragTitle = title;
    }

    if (dragId != editor.draggedModuleKey)
        return;

    const bool typeDrag = dragId.startsWith (typeDragPrefix);
    const auto typePrefix = dragId.fromFirstOccurrenceOf (typeDragPrefix, false, false);

    int width = 1;
    if (typeDrag)
    {
        for (const auto& entry : editor.moduleEntries)
            if (entry.typePrefix == typePrefix)
            {
                width = entry.width;
                break;
            }
    }
    else if (auto* entry = findEntry (editor, dragId))
    {
        width = entry->width;
    }

    // The ghost is 150 px per slot and 80 px high, offset by 75 and 40 so a one-slot ghost is
    // centred on the pointer.
    overlay.moduleGhost = { p.x - 75.0f, p.y - 40.0f, (float) width * 150.0f, 80.0f };

    // The slot under the pointer, when it is over the rack.
    const int size = caseSizeOf (editor.processor);
    const int rackHeight = editor.baseHeight;
    const int leftMargin = rack::leftMargin (editor.shelfOpen);
    // The column is counted from the open or closed drawer band plus 12 px and clamped to the row.
    // A slot at or past the case size means no slot.
    const float edge = (float) (moduleDrawerBand (editor.shelfOpen) + 12);
    const auto chromePoint = editor.rackChrome.getLocalPoint (&editor.content, p);

    int slot = -1;
    const bool overChrome = editor.rackChrome.hitTest (juce::roundToInt (chromePoint.x), juce::roundToInt (chromePoint.y));
    if (! overChrome && p.y >= (float) rack::firstRowTop && p.y < (float) (rackHeight - 4) && p.x >= edge
        && p.x < edge + 1800.0f)
    {
        const int column = juce::jlimit (0, rack::slotsPerRow - 1, ((int) p.x - (int) edge) / rack::slotPitch);
        const int row = juce::jmax (0, ((int) p.y - rack::firstRowTop) / rack::rowPitch);
        slot = row * rack::slotsPerRow + column;
        if (slot >= size)
            slot = -1;
    }

    // A racked module dropped on the drawers, the toolbar or beyond the rack leaves the case.
    bool remove = false;
    // Only a racked module can be removed. It is removed when dropped left of the rack margin,
    // below the rack, above the first row, past the content's width, or on the right drawer band.
    if (! typeDrag)
    {
        const float chromeWidth = (float) editor.rackChrome.getWidth();
        remove = chromePoint.x < (float) leftMargin || p.y >= (float) rackHeight || p.y < (float) rack::firstRowTop
              || p.x > (float) editor.content.getWidth() || chromePoint.y < (float) rack::firstRowTop
              || chromePoint.x >= chromeWidth - (float) computerDrawerBand (editor.systemDrawerOpen);
    }
    overlay.moduleDragRemoving = remove;

    if (slot >= 0)
    {
        // A two-slot module at the end of a row shows where it will really go.
        const int column = juce::jmin (slot % rack::slotsPerRow, rack::slotsPerRow - width);
        overlay.moduleTarget = { (float) (leftMargin + column * rack::slotPitch),
                                 (float) ((slot / rack::slotsPerRow) * rack::rowPitch + rack::firstRowTop),
                                 (float) (width * rack::slotPitch), (float) rack::panelHeight };
    }
    else
    {
        overlay.moduleTarget = {};
    }

    // The release clears all drag state on the overlay before it edits. Removal comes before
    // placing, and a type drag places the type's first unracked instance.
    if (phase == 2)
    {
        overlay.moduleDragActive = false;
        overlay.moduleDragRemoving = false;
        overlay.moduleGhost = {};
        overlay.moduleTarget = {};
        overlay.moduleDragTitle = {};
        editor.draggedModuleKey = {};

        auto& processor = editor.processor;
        if (typeDrag)
        {
            if (slot >= 0)
            {
                const auto racked = rackedKeys (processor);
                for (const auto& entry : editor.moduleEntries)
                {
                    if (entry.typePrefix == typePrefix && racked.count (entry.key) == 0)
                    {
                        const auto key = entry.key;
                        runRackEdit (editor, [&processor, key, slot] { processor.placeModuleInCabinet (key, slot); });
                        break;
                    }
                }
            }
        }
        else if (remove)
        {
            runRackEdit (editor, [&processor, dragId] { processor.removeModuleFromRack (dragId); });
        }
        else if (slot >= 0)
        {
            runRackEdit (editor, [&processor, dragId, slot] { processor.placeModuleInCabinet (dragId, slot); });
        }
    }

    // The whole overlay is repainted on every drag event.
    overlay.repaint();
}

juce::PopupMenu buildRemoveModuleMenu (TalvorEditor& editor, const juce::String& moduleKey, const juce::String& title)
{
    juce::PopupMenu menu;
    menu.addSectionHeader (title);
    juce::Component::SafePointer<TalvorEditor> safeEditor (&editor);
    juce::PopupMenu::Item item ("Remove from case");
    // The menu has this single item; choosing it removes the module as one rack edit, and only if
    // the editor still exists.
    item.itemID = 1;
    item.action = [safeEditor, moduleKey]
    {
        if (auto* e = safeEditor.getComponent())
            runRackEdit (*e, [e, moduleKey] { e->processor.removeModuleFromRack (moduleKey); });
    };
    menu.addItem (std::move (item));
    return menu;
}

void showRemoveModuleMenu (TalvorEditor& editor, const juce::String& moduleKey, const juce::String& title,
                           PanelBase& panel)
{
    buildRemoveModuleMenu (editor, moduleKey, title)
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&panel).withParentComponent (&editor));
}

Jack* findJackAt (TalvorEditor& editor, juce::Point<int> screenPosition, bool wantOutput)
{
    auto& chrome = editor.rackChrome;
    const auto q = chrome.getLocalPoint (nullptr, screenPosition);
    // A point above the first row or on either drawer band lies over the chrome. There, only jacks
    // inside the chrome count, so a rack jack under a drawer is not picked.
    const bool overChrome = q.y < rack::firstRowTop || q.x < moduleDrawerBand (editor.shelfOpen)
                         || q.x >= chrome.getWidth() - computerDrawerBand (editor.systemDrawerOpen);

    // Whether a jack is showing is asked last, of the jack under the point alone: it asks the
    // window system whether the window is minimised, a round trip to the X server per jack.
    for (auto* jack : editor.jacks)
    {
        // The direction and screen-bounds tests come first because they are cheap. The first match
        // in list order is returned.
        if ((jack->isOutput != 0) != wantOutput || ! jack->getScreenBounds().contains (screenPosition))
            continue;
        if (overChrome && ! chrome.isParentOf (jack))
            continue;
        if (jack->isShowing())
            return jack;
    }
    return nullptr;
}

void collectJacks (juce::Component& component, std::vector<Jack*>& jacks)
{
    // Depth first in child order, and it also looks inside jacks; this sets the order findJackAt
    // searches in.
    for (auto* child : component.getChildren())
    {
        if (auto* jack = dynamic_cast<Jack*> (child))
            jacks.push_back (jack);
        collectJacks (*child, jacks);
    }
}

void rebuildJackList (TalvorEditor& editor)
{
    // The list is cleared first, so destroyed panels drop out. Hidden panels' jacks stay listed
    // and are filtered by their callers.
    editor.jacks.clear();
    collectJacks (editor.content, editor.jacks);
}
