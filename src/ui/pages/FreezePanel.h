#pragma once

#include "ui/pages/PagePlaceholder.h"

class MorvaneFXProcessor;

namespace fxfreezes
{
/** The saved-freeze library window: it covers the whole editor while it is open. */
class FreezePanel : public fxpanels::PagePlaceholder
{
public:
    explicit FreezePanel (MorvaneFXProcessor& processor);

    /** Opens the window over the editor with a fresh list. */
    void open();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreezePanel)
};
} // namespace fxfreezes
