/*
 * Turns a host's block into a StateDocument by taking the parsed root apart. Preset fields,
 * settings, "MidiLearn" and "Modulation" are moved out one after another, and what is left of the
 * root becomes the parameter document. Nothing is applied here, so a refused block leaves the
 * caller with only the error text.
 */
#include "persistence/StateDocument.h"

#include "persistence/StateBlock.h"
#include "persistence/StateMigrations.h"

namespace fxstate
{
std::unique_ptr<StateDocument> readStateDocument (const void* data, std::size_t size,
                                                  const juce::AudioProcessorValueTreeState& parameters,
                                                  juce::String& error)
{
    auto root = readStateBlock (data, size, error);

    if (root == nullptr)
        return {};

    const juce::String stateType (stateRootType);

    if (! root->getTagName().equalsIgnoreCase (stateType))
    {
        error = "the root element is " + root->getTagName().quoted() + ", not " + stateType.quoted();
        return {};
    }

    // The tree accepts only its own type, exactly.
    root->setTagName (stateType);

    auto document = std::make_unique<StateDocument>();
    auto& preset = document->preset;
    preset.hasName = root->hasAttribute ("presetName");
    preset.name = root->getStringAttribute ("presetName");
    preset.edited = ! root->hasAttribute ("presetEdited") || root->getBoolAttribute ("presetEdited");
    document->hasCategory = root->hasAttribute ("presetCategory");
    preset.category = root->getStringAttribute ("presetCategory");

    for (const char* name : { "presetName", "presetEdited", "presetCategory" })
        root->removeAttribute (name);

    // The order matters. Migrations run before sanitiseParams so that shifted and added values are
    // range-checked too, and both takeFirstChild calls must precede it because it deletes every
    // child that is not a "PARAM".
    normaliseParamTags (*root);
    runStateMigrations (*root);
    document->settings = takeSettingsAttributes (*root);
    document->midiLearn = takeFirstChild (*root, "MidiLearn");
    document->modulation = takeFirstChild (*root, "Modulation");
    sanitiseParams (*root, parameters);
    document->params = std::move (root);
    return document;
}
} // namespace fxstate
