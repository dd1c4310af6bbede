// The cable chooser: the floating list of the cables that meet at one jack end, to pick
// one up (move mode) or to watch and select their signals.

#include "editor/cables/CableOverlay.h"

#include "editor/cables/CableDrawing.h"
#include "editor/cables/SignalViews.h"
#include "editor/look/Fonts.h"
#include "editor/look/Theme.h"

namespace talvor
{
namespace
{
// Rows beyond six per page go onto further pages, reached with the footer's Next.
constexpr int chooserWidth = 430;
constexpr int rowHeight = 38;
constexpr int maxRowsPerPage = 6;
// The combined header is the plain 60 px plus the 58 px combinedHeight (60 + 58 = 118).
constexpr int headerTop = 60, combinedHeaderTop = 118;
// Move mode has no footer; the other modes keep 28 px for it.
constexpr int footerHeight = 28;
constexpr int combinedHeight = 58;
constexpr int maxDetailHeight = 110;
// A click in the rightmost 70 px of the footer counts as Next.
constexpr int nextButtonWidth = 70;

// A trace is drawn as one path through every history point. Butt ends stop it at its first and
// last samples.
void strokeTrace (juce::Graphics& g, const std::array<juce::Point<float>, CableView::historySize>& points, float width)
{
    juce::Path path;
    path.startNewSubPath (points[0]);

    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo (points[i]);

    g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// Trace values are divided by this volt scale and then clamped to ±1, so full scale fills the
// trace's height.
float traceScale (const CableView& view) noexcept
{
    return view.isAudio ? audioVolts : controlVolts;
}
} // namespace

// The detail view shows only in flow mode 2, and never while a cable is being picked for moving.
bool CableOverlay::chooserIsDetailed() const noexcept
{
    return flowMode == 2 && ! chooseToMove;
}

// The combined view needs the detailed mode and a chooser opened at a destination jack.
bool CableOverlay::chooserIsCombined() const noexcept
{
    return chooserIsDetailed() && ! chooserAtSource;
}

// The detail height is the panel area's height less 184, clamped to 0 to 110. An area of 250 gives
// 66, and one of 400 gives 110.
int CableOverlay::chooserDetailHeight() const
{
    return chooserIsDetailed() ? std::min (std::max (panelArea().getHeight() - 184, 0), maxDetailHeight) : 0;
}

int CableOverlay::chooserRowsPerPage() const
{
    const int footer = chooseToMove ? 0 : footerHeight;
    const int combined = chooserIsCombined() ? combinedHeight : 0;
    // For example, a 400 px area, combined and not in move mode, gives (400 - 58 - 110 - 28 - 60)
    // / 38 = 144 / 38 = 3 rows.
    const int rows = (panelArea().getHeight() - combined - chooserDetailHeight() - footer - 60) / rowHeight;
    // At least one row is allowed even when none fit, and at most six.
    return rows <= 0 ? 1 : std::min (rows, maxRowsPerPage);
}

int CableOverlay::chooserRowsShown() const
{
    const int perPage = chooserRowsPerPage();
    // The last page may hold fewer rows. If chooserPage lies past the list the result is not
    // positive; chooserBounds clamps it and the row loops run zero times.
    return std::min ((int) chooserCables.size() - perPage * chooserPage, perPage);
}

juce::Rectangle<int> CableOverlay::chooserBounds() const
{
    // An empty list gives an empty rectangle, which paints nothing, and any click then lies
    // outside it.
    if (chooserCables.empty())
        return {};

    const int footer = chooseToMove ? 0 : footerHeight;
    const int top = chooserIsCombined() ? combinedHeaderTop : headerTop;
    // With 3 rows, no detail and a footer, the plain panel's height is 60 + 114 + 28 = 202.
    return placePanelNear (chooserAnchor, chooserWidth,
                           top + std::max (chooserRowsShown(), 0) * rowHeight + footer + chooserDetailHeight());
}

//==============================================================================
void CableOverlay::paintCableChooser (juce::Graphics& g)
{
    if (chooserCables.empty())
        return;

    const auto panel = chooserBounds();
    // The panel is computed once here and captured by the lambda that paints it.
    drawAlong (g, panelBounds()[1].toFloat(), [&] (juce::Graphics& context) { paintCableChooserPanel (context, panel); });
}

void CableOverlay::paintCableChooserPanel (juce::Graphics& g, juce::Rectangle<int> panel)
{
    const auto& colours = theme();
    // Whether any cable is selected decides between the title and the readout header, and whether
    // swatches are drawn.
    const bool selected = isCableSet (selectedCable);
    const int count = (int) chooserCables.size();
    const int perPage = chooserRowsPerPage();
    const int shown = chooserRowsShown();
    const int footer = chooseToMove ? 0 : footerHeight;

    g.setColour (colours.panelMid.withAlpha (0.98f));
    g.fillRoundedRectangle (panel.toFloat(), 6.0f);
    g.setColour (colours.textPrimary);
    g.drawRoundedRectangle (panel.toFloat(), 6.0f, 1.0f);
    g.setFont (makeFont (12.0f));

    // Header.
    if (chooseToMove || ! selected)
    {
        // The header is chosen in order: move mode first, then cycling, then the source side, and
        // otherwise the combined input.
        const char* header = chooseToMove ? "Choose cable to move"
                           : cycling      ? "Cycling signals - click a row to pin"
                           : chooserAtSource ? "Source signal - select a cable"
                                             : "Combined input - select a cable";
        g.drawText (header, panel.getX() + 8, panel.getY() + 8, std::max (panel.getWidth() - 16, 0), 20,
                    juce::Justification::centredLeft, true);
    }
    else
    {
        // With a selection outside move mode, a readout takes the place of the title.
        drawReadoutHeader (g, panel);
    }

    // Rows.
    const int innerX = panel.getX() + 6;
    const int innerWidth = std::max (panel.getWidth() - 12, 0);

    for (int m = 0; m < shown; ++m)
    {
        // Rows are indexed from the current page; with perPage 3 on page 1, row m = 0 is cable 3.
        const auto& entry = chooserCables[(size_t) (m + perPage * chooserPage)];
        const auto* view = findCableView (entry);

        // A cable with no view leaves its row blank, and the later rows keep their places.
        if (view == nullptr)
            continue;

        // Rows start 34 px below the panel's top, under the header.
        const int y = panel.getY() + 34 + rowHeight * m;
        const bool isSelected = selected && entry.sameEnds (selectedCable);

        if (isSelected)
        {
            g.setColour (view->colour.withAlpha (0.25f));
            g.fillRoundedRectangle ((float) innerX, (float) y, (float) innerWidth, 32.0f, 3.0f);
        }

        g.setColour (view->colour);
        g.fillEllipse ((float) innerX + 2.0f, (float) y + 10.0f, 10.0f, 10.0f);

        g.setColour (colours.textPrimary);
        g.setFont (makeFont (12.0f));
        // The selected row gets a hint added, matching chooseRow, where a second click on it calls
        // showCableEnd.
        const auto label = isSelected ? view->label + juce::String::fromUTF8 (" \xc2\xb7 click again to find source")
                                      : view->label;
        // The label keeps 20 px on the left for the colour dot and 96 px on the right for the
        // trace, and may wrap to two lines.
        g.drawFittedText (label, innerX + 20, y, std::max (innerWidth - 116, 0), 32, juce::Justification::centredLeft, 2);

        if (flowMode != 0)
        {
            // The mini trace is at most 86 px wide at the row's right end. Each sample steps (w -
            // 6) / 63 px across, and the trace swings ±12 px around y + 16.
            const int w = std::min (innerWidth, 86);
            const auto& values = shownSourceTrace (*view);
            std::array<juce::Point<float>, CableView::historySize> trace;

            for (size_t i = 0; i < trace.size(); ++i)
                trace[i] = { (float) (innerX + innerWidth - w + 3) + (float) i * (float) std::max (w - 6, 0) / 63.0f,
                             (float) y + 16.0f - 12.0f * juce::jlimit (-1.0f, 1.0f, values[i] / traceScale (*view)) };

            g.setColour (view->colour.brighter (0.4f));
            strokeTrace (g, trace, 1.5f);
        }
    }

    // The combined signal of the shared input.
    if (chooserIsCombined())
    {
        // All these cables share the input, so the first one's destination values stand for the
        // combined signal.
        if (const auto* view = findCableView (chooserCables[0]))
        {
            // The combined readout sits directly below the last shown row.
            const int top = panel.getY() + shown * rowHeight + 35;
            const int x = panel.getX() + 10;
            const int width = std::max (panel.getWidth() - 20, 0);

            g.setColour (juce::Colours::white);
            g.drawText (juce::String::fromUTF8 ("Combined input \xc2\xb7 ") + juce::String (view->lastDestination, 2) + " V",
                        x, top, width, 18, juce::Justification::centredLeft, true);

            // Audio, or a destination that is moving, uses the block snapshot; otherwise the
            // slower history trend is shown.
            const auto& values = view->isAudio || view->destinationMoving ? view->destinationSnapshot
                                                                           : view->destinationHistory;
            std::array<juce::Point<float>, CableView::historySize> trace;

            // The trace's zero line is 35 px below top, and ±1 after scaling moves it ±14 px.
            for (size_t i = 0; i < trace.size(); ++i)
                trace[i] = { (float) x + (float) i * (float) width / 63.0f,
                             (float) top + 18.0f + 17.0f - 14.0f * juce::jlimit (-1.0f, 1.0f, values[i] / traceScale (*view)) };

            strokeTrace (g, trace, 1.5f);
        }
    }

    // The selected cable in detail.
    if (chooserIsDetailed() && panelArea().getHeight() >= 185)
    {
        // This is the same height as chooserDetailHeight; the 185 check above makes d at least 1.
        const int d = std::min (std::max (panelArea().getHeight() - 184, 0), maxDetailHeight);
        // The detail block ends where the footer begins and is d + 24 px tall.
        int top = panel.getBottom() - footer - d - 24;
        const int x = panel.getX() + 10;
        const int b = std::max (panel.getWidth() - 20, 0);
        // c is the height left for text and graph: d less 8, or 0 when d is under 9.
        int c = d >= 9 ? d - 8 : 0;

        g.setColour (colours.textPrimary);

        // A detail is drawn only when there is a selection and its view still exists.
        if (const auto* view = selected ? findCableView (selectedCable) : nullptr)
        {
            // Audio shows the held peak and CV the last source value. The suffix says whether the
            // trace is a block snapshot or the recent trend.
            const auto line = (view->isAudio ? "Audio peak: " + juce::String (view->peakHold, 2) + " V"
                                             : "CV: " + juce::String (view->lastSource, 2) + " V")
                            + (view->isAudio || view->sourceMoving ? " | block snapshot" : " | recent trend");
            // The text line takes up to 22 px, and that height comes out of c.
            const int lineHeight = std::min (c, 22);
            g.drawText (line, x, top, b, lineHeight, juce::Justification::centredLeft, true);
            top += lineHeight;
            c -= lineHeight;

            const int inner = std::max (b - 4, 0);
            // With d = 110: c = 102, then 80 after the text line, so y0 = top + 4 + 36 and ±1
            // spans 72 × 0.45 = 32.4 px.
            const float y0 = (float) (top + 4 + std::max (c - 8, 0) / 2);
            g.setColour (colours.textPrimary.withAlpha (0.2f));
            g.drawHorizontalLine ((int) y0, (float) (x + 2), (float) (x + 2 + inner));

            const auto& values = shownSourceTrace (*view);
            std::array<juce::Point<float>, CableView::historySize> trace;

            for (size_t i = 0; i < trace.size(); ++i)
                trace[i] = { (float) (x + 2) + (float) i * (float) inner / 63.0f,
                             y0 - (float) std::max (c - 8, 0) * juce::jlimit (-1.0f, 1.0f, values[i] / traceScale (*view)) * 0.45f };

            g.setColour (view->colour.brighter (0.4f));
            strokeTrace (g, trace, 1.8f);
        }
        else
        {
            g.drawText ("Select a cable to see its detailed signal", x, top, b, c, juce::Justification::centred, true);
        }
    }

    // Colour swatches belong only to a selected cable outside move mode.
    if (! chooseToMove && selected)
        drawColourSwatches (g);

    // Footer.
    g.setColour (colours.textPrimary);
    g.setFont (makeFont (12.0f));
    // The footer occupies the panel's last 26 px.
    const juce::Rectangle<int> footerArea (panel.getX() + 8, panel.getBottom() - 26, std::max (panel.getWidth() - 16, 0), 24);
    // The footer text is chosen in the same kind of order as the header: move mode, then cycling,
    // then whether flow is on.
    const char* footerText = chooseToMove ? "Then click a destination jack"
                           : cycling      ? "Stop cycling"
                           : flowMode != 0 ? "Cycle signals (2 seconds each)"
                                           : "Flow is off";
    g.drawText (footerText, footerArea, juce::Justification::centredLeft, true);

    // Next appears only when the cables do not all fit on one page.
    if (perPage < count)
        g.drawText ("Next >", footerArea, juce::Justification::centredRight, true);
}

//==============================================================================
void CableOverlay::handleChooserClick (juce::Point<float> p)
{
    const auto panel = chooserBounds();

    // A click outside the panel, or any click when the chooser is empty, clears both the selection
    // and the chooser.
    if (! panel.toFloat().contains (p))
    {
        clearSelectionAndChooser();
        repaint();
        return;
    }

    const int count = (int) chooserCables.size();
    const int perPage = chooserRowsPerPage();

    if (p.y >= (float) (panel.getY() + 32))
    {
        // Rows are counted from 32 px below the top, and floor keeps fractional positions in the
        // right row; p.y = top + 75 gives 43 / 38 = row 1.
        const int row = ((int) std::floor (p.y) - panel.getY() - 32) / rowHeight;

        // A click below the shown rows falls through to the footer checks.
        if (row >= 0 && row < chooserRowsShown())
        {
            chooseRow (row + perPage * chooserPage);
            return;
        }
    }

    // The gap between the rows and the footer.
    if (p.y < (float) (panel.getBottom() - footerHeight))
        return;

    // The Next zone responds only when there is more than one page.
    if (p.x > (float) (panel.getRight() - nextButtonWidth) && perPage < count)
    {
        // Paging wraps around: with 8 cables and 3 per page there are 3 pages, and page 2 goes
        // back to page 0.
        chooserPage = (chooserPage + 1) % ((count + perPage - 1) / perPage);
    }
    else if (! chooseToMove && flowMode != 0)
    {
        // Toggling cycling restarts its clock, so each cable gets a full turn.
        cycling = ! cycling;
        cycleClock = 0.0f;

        // Cycling needs a cable to start from, so it takes the first one when nothing is selected.
        if (cycling && ! isCableSet (selectedCable))
            selectedCable = chooserCables[0];
    }

    repaint();
}

void CableOverlay::chooseRow (int index)
{
    if (index < 0 || index >= (int) chooserCables.size())
        return;

    // The entry is a copy, not a reference, so it stays valid after chooserCables is cleared
    // further down.
    const auto entry = chooserCables[(size_t) index];
    const auto* view = findCableView (entry);

    // A cable whose view has gone clears the selection and does nothing more.
    if (view == nullptr)
    {
        clearSelection();
        return;
    }

    if (! chooseToMove)
    {
        // A second click on the selected row while not cycling calls showCableEnd and leaves the
        // selection as it is.
        if (isCableSet (selectedCable) && entry.sameEnds (selectedCable) && ! cycling)
        {
            showCableEnd (true);
            return;
        }

        // Picking a row stops cycling and puts the readout back on the source side.
        selectedCable = entry;
        cycling = false;
        cycleClock = 0.0f;
        readoutAtDestination = false;

        // When the cable's start lies outside the panel area, showCableEnd is called as well.
        if (! panelArea().toFloat().contains (view->start))
            showCableEnd (true);

        if (onSelectionChanged)
            onSelectionChanged (entry);

        repaint();
        return;
    }

    // Move mode resets the same state, then picks the cable up.
    cycling = false;
    cycleClock = 0.0f;
    readoutAtDestination = false;
    selectedCable = entry;

    if (onSelectionChanged)
        onSelectionChanged (entry);

    // The end nearer the anchor is the one picked up; on a tie it is the source end.
    const bool sourceEnd = chooserAnchor.getDistanceFrom (view->start) <= chooserAnchor.getDistanceFrom (view->end);
    // Clearing the list empties chooserBounds, so the chooser is closed before onPickUpCable runs.
    chooserCables.clear();
    awaitingDestination = true;

    if (onPickUpCable)
        onPickUpCable (entry, sourceEnd);

    repaint();
}
} // namespace talvor
