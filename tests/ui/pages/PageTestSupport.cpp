#include "ui/pages/PageTestSupport.h"

namespace pagetest
{
bool chooseComboItem (guitest::Mouse& mouse, juce::ComboBox& combo, int itemId)
{
    const int selected = combo.getSelectedId();
    clickMiddle (mouse, combo);

    if (! guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }))
        return false;

    const int from = selected > 0 ? selected : 0;
    const int key = itemId >= from ? juce::KeyPress::downKey : juce::KeyPress::upKey;

    for (int i = 0; i < std::abs (itemId - from); ++i)
        if (! guitest::pressMenuKey (key))
            return false;

    if (! guitest::pressMenuKey (juce::KeyPress::returnKey))
        return false;

    return guitest::pumpUntil ([] { return guitest::activeMenuWindow() == nullptr; });
}
} // namespace pagetest
