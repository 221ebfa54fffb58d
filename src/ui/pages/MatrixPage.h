#pragma once

#include "ui/pages/PagePlaceholder.h"

namespace fxmod { class ModulationEngine; }

namespace fxpanels
{
/** The MATRIX page: every modulation assignment in one list. */
class MatrixPage : public PagePlaceholder
{
public:
    explicit MatrixPage (fxmod::ModulationEngine& engine);

    /** The refresh timer's step while the page shows: rebuilds the rows when the assignments changed. */
    void refresh();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MatrixPage)
};
} // namespace fxpanels
