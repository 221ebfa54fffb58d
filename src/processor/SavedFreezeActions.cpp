#include "processor/SavedFreezeActions.h"

#include "persistence/SavedFreezeLoader.h"
#include "persistence/SavedFreezeWriter.h"

namespace
{
// Half a second in which a loaded freeze survives while its layer's FREEZE is still switching on.
constexpr double loadHoldOffSeconds = 0.5;
} // namespace

void SavedFreezeActions::saveFrozenLayers (juce::String& error, int layerMask, int kind, fxfreezes::SavedFreezeInfo* info)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    error.clear();
    const auto entries = freezeStore.collectLayers (layerMask);

    if (entries.empty())
    {
        error = "Nothing is frozen";
        return;
    }

    // The file names the preset it was made with: its name, marked "*" when edited, or "Init".
    juce::String presetLabel, category;
    presets.labelPreset (presetLabel, category);
    fxfreezes::writeSavedFreeze (error, freezeFolder, entries, kind, presetLabel, category, info);
}

void SavedFreezeActions::loadSavedFreeze (juce::String& error, const juce::File& file, int target, juce::Array<int>* loadedLayers)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    if (loadedLayers != nullptr)
        loadedLayers->clearQuick();

    std::vector<fxfreezes::LayerFreeze> layers;
    fxfreezes::SavedFreezeInfo info;
    error = fxfreezes::readSavedFreezeLayers (file, layers, info);

    if (error.isNotEmpty())
        return;

    if (target >= 0)
    {
        if (target >= params::numLayers || layers.size() != 1)
            return;

        layers.front().layer = target;
    }

    const bool wholeSet = info.set && target < 0;
    juce::Array<int> numbers;

    for (const auto& entry : layers)
        numbers.add (entry.layer + 1);

    const auto loaded = freezeStore.storeLoadedLayers (layers, wholeSet, loadHoldOffSeconds);

    // The host hears of the FREEZE switches only after the store's lock is given back.
    for (int layer = 0; layer < params::numLayers; ++layer)
    {
        auto* parameter = freezeParams[(size_t) layer];

        if (parameter == nullptr || ! (wholeSet || loaded[(size_t) layer]))
            continue;

        const float value = loaded[(size_t) layer] ? 1.0f : 0.0f;

        if (parameter->getValue() != value)
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (value);
            parameter->endChangeGesture();
        }
    }

    if (loadedLayers != nullptr)
        *loadedLayers = numbers;
}
