/*
 * Builds a fallback module face with one jack per input and output port, each group laid out in a
 * grid inside a labelled frame. The constructor creates the jacks and shows them as children.
 * resized picks one row pitch for both groups from the panel height. It then calls placeJacks for
 * the inputs, and for the outputs starting below them. paintPanel draws only the frames that
 * placeJacks stored, so they stay empty until the first layout.
 */
#include "editor/StandInModulePanel.h"

#include "editor/widgets/Jack.h"
#include "modules/Module.h"

namespace talvor
{
namespace
{
constexpr int sideMargin = 14;
constexpr int jackPitch = 40;
constexpr int framePadding = 8; // between a section frame and its jacks
constexpr int firstTop = PanelBase::titleStripHeight + 18;

// Whole jack columns that fit inside margins and padding, at least 1 so placeJacks never divides
// by zero: width 200 gives (200 - 28 - 16) / 40 = 3.
int columnsFor (int width) { return juce::jmax (1, (width - 2 * sideMargin - 2 * framePadding) / jackPitch); }
// Ceiling division: 7 jacks in 3 columns need 3 rows, and 0 jacks need 0 rows.
int rowsFor (size_t count, int columns) { return (int) ((count + (size_t) columns - 1) / (size_t) columns); }
} // namespace

StandInModulePanel::StandInModulePanel (CableHost& host, int moduleIndex, const Module& module,
                                        const juce::String& titleText, const juce::String& subtitleText,
                                        const juce::String& instanceLabelText)
    : PanelBase (titleText, subtitleText, instanceLabelText)
{
    for (size_t i = 0; i < module.inputs.size(); ++i)
        inputJacks.push_back (std::make_unique<Jack> (&host, moduleIndex, (int) i, 0, module.inputs[i].kind,
                                                      module.inputs[i].name));
    // Port indices restart at 0 for outputs; the fourth argument (1 here, 0 above) tells the two
    // groups apart.
    for (size_t i = 0; i < module.outputs.size(); ++i)
        outputJacks.push_back (std::make_unique<Jack> (&host, moduleIndex, (int) i, 1, module.outputs[i].kind,
                                                       module.outputs[i].name));

    for (auto* group : { &inputJacks, &outputJacks })
        for (auto& jack : *group)
            addAndMakeVisible (*jack);
}

StandInModulePanel::~StandInModulePanel() = default;

int StandInModulePanel::placeJacks (std::vector<std::unique_ptr<Jack>>& group, juce::Rectangle<int>& frame, int top,
                                    int rowPitch)
{
    const int columns = columnsFor (getWidth());
    const int rows = rowsFor (group.size(), columns);
    for (size_t i = 0; i < group.size(); ++i)
        group[i]->setTopLeftPosition (sideMargin + framePadding + (int) (i % (size_t) columns) * jackPitch,
                                      top + framePadding + (int) (i / (size_t) columns) * rowPitch);

    // The last row is only a jack tall, so the unused (rowPitch - jackHeight) below it is trimmed
    // from the frame.
    frame = group.empty() ? juce::Rectangle<int>()
                          : juce::Rectangle<int> (sideMargin, top, getWidth() - 2 * sideMargin,
                                                  rows * rowPitch + 2 * framePadding - (rowPitch - Jack::jackHeight));
    // An empty group takes no space, so the next group starts at this same top.
    return frame.isEmpty() ? top : frame.getBottom() + 16;
}

void StandInModulePanel::resized()
{
    // Rows 46 px apart, closer when a module has more ports than that leaves room for.
    const int columns = columnsFor (getWidth());
    const int rows = rowsFor (inputJacks.size(), columns) + rowsFor (outputJacks.size(), columns);
    const int room = getHeight() - firstTop - 4 * framePadding - 16 - 24;
    // The pitch is clamped between jack height and 46, so jacks never overlap even when the room
    // runs out.
    const int rowPitch = rows > 0 ? juce::jlimit (Jack::jackHeight, 46, room / rows) : 46;

    // Outputs must be placed after inputs, since their top comes from where the inputs' frame
    // ended.
    const int outputsTop = placeJacks (inputJacks, inputsFrame, firstTop, rowPitch);
    placeJacks (outputJacks, outputsFrame, outputsTop, rowPitch);
}

void StandInModulePanel::paintPanel (juce::Graphics& g)
{
    // The base draws the case and the title line; the face shows the ports in two frames.
    if (! inputsFrame.isEmpty())
        drawPanelSection (g, inputsFrame, "INPUTS");
    if (! outputsFrame.isEmpty())
        drawPanelSection (g, outputsFrame, "OUTPUTS");
}
} // namespace talvor
