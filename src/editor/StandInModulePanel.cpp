#include "editor/StandInModulePanel.h"

#include "editor/Fonts.h"
#include "editor/Theme.h"
#include "editor/widgets/Jack.h"
#include "modules/Module.h"

namespace talvor
{
namespace
{
constexpr int sideMargin = 14;
constexpr int jackPitch = 40;
constexpr int captionHeight = 14;
constexpr int firstTop = PanelBase::titleStripHeight + 30;

int columnsFor (int width) { return juce::jmax (1, (width - 2 * sideMargin) / jackPitch); }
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
    for (size_t i = 0; i < module.outputs.size(); ++i)
        outputJacks.push_back (std::make_unique<Jack> (&host, moduleIndex, (int) i, 1, module.outputs[i].kind,
                                                       module.outputs[i].name));

    for (auto* group : { &inputJacks, &outputJacks })
        for (auto& jack : *group)
            addAndMakeVisible (*jack);
}

StandInModulePanel::~StandInModulePanel() = default;

int StandInModulePanel::placeJacks (std::vector<std::unique_ptr<Jack>>& group, int top, int rowPitch)
{
    const int columns = columnsFor (getWidth());
    for (size_t i = 0; i < group.size(); ++i)
        group[i]->setTopLeftPosition (sideMargin + (int) (i % (size_t) columns) * jackPitch,
                                      top + captionHeight + (int) (i / (size_t) columns) * rowPitch);
    return top + captionHeight + rowsFor (group.size(), columns) * rowPitch;
}

void StandInModulePanel::resized()
{
    // Rows 46 px apart, closer when a module has more ports than that leaves room for.
    const int columns = columnsFor (getWidth());
    const int rows = rowsFor (inputJacks.size(), columns) + rowsFor (outputJacks.size(), columns);
    const int room = getHeight() - firstTop - 2 * captionHeight - 24;
    const int rowPitch = rows > 0 ? juce::jlimit (Jack::jackHeight - 4, 46, room / rows) : 46;

    inputsTop = firstTop;
    outputsTop = placeJacks (inputJacks, inputsTop, rowPitch) + 8;
    placeJacks (outputJacks, outputsTop, rowPitch);
}

void StandInModulePanel::paintPanel (juce::Graphics& g)
{
    const auto& t = theme();
    const auto bounds = getLocalBounds().toFloat();

    g.setGradientFill (juce::ColourGradient (t.panelTop, 0.0f, 0.0f, t.panelBottom, 0.0f, bounds.getHeight(), false));
    g.fillRoundedRectangle (bounds, 3.0f);
    g.setColour (t.panelEdge);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 3.0f, 1.0f);

    g.setColour (t.textPrimary);
    g.setFont (makeFont (11.0f, juce::Font::bold));
    const auto heading = instanceLabel.isEmpty() ? title : title + "  " + instanceLabel;
    g.drawText (heading, juce::Rectangle<int> (sideMargin, 12, getWidth() - 2 * sideMargin, 14),
                juce::Justification::centredLeft, true);

    g.setColour (t.textSecondary);
    g.setFont (makeFont (8.0f));
    g.drawText (subtitle, juce::Rectangle<int> (sideMargin, 40, getWidth() - 2 * sideMargin, 12),
                juce::Justification::centredLeft, true);

    g.setFont (makeFont (8.0f, juce::Font::bold));
    if (! inputJacks.empty())
        g.drawText ("INPUTS", juce::Rectangle<int> (sideMargin, inputsTop, 100, captionHeight - 2),
                    juce::Justification::centredLeft);
    if (! outputJacks.empty())
        g.drawText ("OUTPUTS", juce::Rectangle<int> (sideMargin, outputsTop, 100, captionHeight - 2),
                    juce::Justification::centredLeft);
}
} // namespace talvor
