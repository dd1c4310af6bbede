#include "editor/ScreenPlacement.h"

namespace talvor
{
namespace
{
/** The room a call-out box takes around its content on each side, arrow included (the
    framework's look-and-feels give 20, more than the 16 px arrow). */
constexpr int callOutBorder = 20;
} // namespace

juce::BorderSize<int> windowManagerFrame (const juce::Component& window, juce::BorderSize<int> assumed)
{
    if (auto* peer = window.getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            if (! frame->isEmpty())
                return *frame;

    return assumed;
}

juce::Rectangle<int> keptOnScreen (juce::Rectangle<int> bounds, juce::BorderSize<int> frame)
{
    const auto outer = frame.addedTo (bounds);
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (outer);

    if (display == nullptr)
        return bounds;

    return frame.subtractedFrom (outer.constrainedWithin (display->userArea));
}

juce::CallOutBox& launchCallOutOnScreen (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area,
                                         juce::Component& parent)
{
    if (! parent.isShowing())
        return juce::CallOutBox::launchAsynchronously (std::move (content), area, &parent);

    // The part of the parent its ancestors do not clip away (a scrolled rack shows only
    // some of its surface).
    auto room = parent.getLocalBounds();
    for (auto* ancestor = parent.getParentComponent(); ancestor != nullptr; ancestor = ancestor->getParentComponent())
        room = room.getIntersection (parent.getLocalArea (ancestor, ancestor->getLocalBounds()));

    // Any side of the area on which the whole box fits in that part will do.
    const int width = content->getWidth() + 2 * callOutBorder;
    const int height = content->getHeight() + 2 * callOutBorder;
    const bool fitsAboveOrBelow = width <= room.getWidth()
                                  && (area.getBottom() + height <= room.getBottom() || area.getY() - height >= room.getY());
    const bool fitsBeside = height <= room.getHeight()
                            && (area.getRight() + width <= room.getRight() || area.getX() - width >= room.getX());

    if (fitsAboveOrBelow || fitsBeside)
    {
        auto& box = juce::CallOutBox::launchAsynchronously (std::move (content), area, &parent);
        box.updatePosition (area, room);
        return box;
    }

    return juce::CallOutBox::launchAsynchronously (std::move (content), parent.localAreaToGlobal (area), nullptr);
}
} // namespace talvor
