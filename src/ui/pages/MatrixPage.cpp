#include "ui/pages/MatrixPage.h"

namespace fxpanels
{
MatrixPage::MatrixPage (fxmod::ModulationEngine&)
    : PagePlaceholder ("MATRIX")
{
}

void MatrixPage::refresh() {}
} // namespace fxpanels
