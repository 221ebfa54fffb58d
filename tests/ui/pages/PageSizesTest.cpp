// The pages laid out and painted at any size, down to nothing: no division by a zero width or height, no
// negative bounds handed to a control.

#include "ui/pages/PageTestSupport.h"

namespace
{
class PageSizes : public editortest::EditorTest
{
protected:
    static void layOutAndPaint (juce::Component& page, int w, int h)
    {
        page.setBounds (0, 0, w, h);
        guitest::render (page);

        for (auto* child : page.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0) << page.getName() << " " << w << " x " << h;
            EXPECT_GE (child->getHeight(), 0) << page.getName() << " " << w << " x " << h;
        }
    }
};

TEST_F (PageSizes, EveryPageLaysOutAndPaintsAtDegenerateSizes)
{
    const std::pair<int, int> sizes[] = { { 0, 0 }, { 1, 1 }, { 7, 3 }, { 20, 16 }, { 0, 456 }, { 818, 0 }, { 60, 40 }, { 818, 456 } };

    fxpanels::FiltersPage filters (processor);
    fxpanels::SettingsPage settings (processor);
    fxpanels::ShimmerClimb climb (processor.parameters, processor.modulation);
    guitest::setParameter (processor, "filtType1", 3.0f);
    filters.refresh();

    for (const auto& [w, h] : sizes)
    {
        layOutAndPaint (filters, w, h);
        for (auto& panel : filters.panels)
            layOutAndPaint (*panel, panel->getWidth(), panel->getHeight());
        layOutAndPaint (*filters.panels[0], w, h);
        layOutAndPaint (settings, w, h);
        layOutAndPaint (climb, w, h);
    }
}
} // namespace
