#include "ui/pages/FreezePanel.h"

namespace fxfreezes
{
FreezePanel::FreezePanel (MorvaneFXProcessor&)
    : fxpanels::PagePlaceholder ("SAVED FREEZES")
{
}

// The window stays closed until it has a list to show.
void FreezePanel::open() {}
} // namespace fxfreezes
