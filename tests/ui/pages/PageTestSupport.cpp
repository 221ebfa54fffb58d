#include "ui/pages/PageTestSupport.h"

namespace pagetest
{
bool chooseComboItem (guitest::Mouse& mouse, juce::ComboBox& combo, int itemId)
{
    const int selected = combo.getSelectedId();
    parkSystemPointer();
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

    if (! guitest::pumpUntil ([&] { return guitest::activeMenuWindow() == nullptr && combo.getSelectedId() == itemId; }))
        return false;

    // The combo box tells its listeners of a new choice through an asynchronous update: let it arrive.
    guitest::pumpMessages (30);
    return true;
}
} // namespace pagetest
