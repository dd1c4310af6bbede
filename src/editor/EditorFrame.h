#pragma once

/** Fixed sizes of the editor's frame and rack, in unzoomed content pixels. */
namespace talvor::frame
{
/** The toolbar band at the top of the chrome. */
constexpr int headerHeight = 40;
/** The toolbar's layout width; it shrinks below it and stays put above it. */
constexpr int headerReferenceWidth = 1712;
/** The header shows its usage hint from this width on. */
constexpr int usageHintMinWidth = 2380;

/** Rack rows: 432 px panels 444 px apart, the first 40 px below the content top. */
constexpr int firstRowTop = 40;
constexpr int rowPitch = 444;
constexpr int panelHeight = 432;
/** The dark bar in the 12 px gap between two rows. */
constexpr int rowBarHeight = 3;

/** The y of the bar below rack row `row` (0-based): in the middle of the gap. */
constexpr int rowBarTop (int row) { return firstRowTop + panelHeight + 6 + rowPitch * row; }
} // namespace talvor::frame
