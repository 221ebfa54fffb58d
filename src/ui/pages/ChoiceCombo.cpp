/*
 * Fills a combo box from a choice parameter and then attaches it, in that order because the
 * attachment counts the items.
 */
#include "ui/pages/ChoiceCombo.h"

namespace fxpanels
{
void attachChoiceCombo (juce::ComboBox& combo, juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                        std::unique_ptr<fx::ComboBoxAttachment>& attachment)
{
    auto* parameter = tree.getParameter (parameterId);

    // Item IDs start at 1, as JUCE keeps 0 for no selection.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        for (int i = 0; i < choice->choices.size(); ++i)
            combo.addItem (choice->choices[i], i + 1);

    combo.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    attachment.reset();
    if (parameter != nullptr)
        attachment = std::make_unique<fx::ComboBoxAttachment> (tree, parameterId, combo);
}
} // namespace fxpanels
