#include "processor/PresetLoader.h"

#include "params/ParameterTable.h"
#include "persistence/StateMigrations.h"
#include "persistence/StateXml.h"

namespace
{
/** Makes an attribute the element's first (the tree writes its own properties before all others). */
void setFirstAttribute (juce::XmlElement& element, const juce::String& name, const juce::String& value)
{
    juce::StringArray names, values;

    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        if (element.getAttributeName (i) != name)
        {
            names.add (element.getAttributeName (i));
            values.add (element.getAttributeValue (i));
        }
    }

    element.removeAllAttributes();
    element.setAttribute (name, value);

    for (int i = 0; i < names.size(); ++i)
        element.setAttribute (names[i], values[i]);
}

const juce::String paramTag { "PARAM" }, midiLearnTag { "MidiLearn" }, modulationTag { "Modulation" };

/** The first "PARAM" child with that id, or null. */
juce::XmlElement* findParam (juce::XmlElement& root, const juce::String& id)
{
    for (auto* child : root.getChildIterator())
        if (child->hasTagName (paramTag) && child->getStringAttribute ("id") == id)
            return child;

    return nullptr;
}

/** Removes every child whose tag matches, ignoring case. */
void removeChildrenTagged (juce::XmlElement& root, const juce::String& tag)
{
    for (auto* child = root.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();

        if (child->getTagName().equalsIgnoreCase (tag))
            root.removeChildElement (child, true);

        child = next;
    }
}

/** Makes a state a preset: without MIDI assignments and without the performance parameters (FREEZE, ORBIT,
    mute, solo). */
void keepOnlyThePreset (juce::XmlElement& state)
{
    removeChildrenTagged (state, midiLearnTag);

    for (const char* id : params::performanceParameterIds)
        if (auto* child = findParam (state, id))
            state.removeChildElement (child, true);
}
} // namespace

//==============================================================================
void PresetLoader::takeInitReference()
{
    // The default sound, for the Init comparison: every parameter at its default, no modulation.
    if (auto xml = createPresetXml())
    {
        xml->removeAttribute (fxpresets::presetNameId);
        initReference = std::move (xml);
    }
}

std::unique_ptr<juce::XmlElement> PresetLoader::createStateXml()
{
    auto xml = parameters.copyState().createXml();

    if (xml == nullptr)
        return {};

    const auto preset = presetFields.get();

    if (preset.hasName)
        setFirstAttribute (*xml, "presetName", preset.name);

    xml->addChildElement (midiLearn.createXml().release());
    xml->addChildElement (modulation.createModulationXml().release());
    xml->setAttribute ("lfoDivisionTable", 2);
    return xml;
}

std::unique_ptr<juce::XmlElement> PresetLoader::createPresetXml()
{
    auto xml = createStateXml();

    if (xml != nullptr)
        keepOnlyThePreset (*xml);

    return xml;
}

bool PresetLoader::isPresetXml (const juce::XmlElement& xml) const
{
    return xml.getTagName().equalsIgnoreCase (parameters.state.getType().toString());
}

void PresetLoader::applyPresetXml (const juce::XmlElement& xml, PresetSource source)
{
    if (! isPresetXml (xml))
        return;

    juce::XmlElement preset (xml);
    preset.setTagName (parameters.state.getType().toString());

    const bool hasName = preset.hasAttribute (fxpresets::presetNameId);
    const auto name = preset.getStringAttribute (fxpresets::presetNameId);

    // A preset written by an older version is brought up to date first (the migrations read the root's
    // marker); after that the tree takes only parameters: the name goes to the preset fields, and any state
    // settings a file may carry stay outside.
    fxstate::normaliseParamTags (preset);
    fxstate::runStateMigrations (preset);
    preset.removeAllAttributes();

    // The MIDI map is the musician's, never a preset's.
    removeChildrenTagged (preset, midiLearnTag);
    auto modulationXml = fxstate::takeFirstChild (preset, modulationTag);
    fxstate::sanitiseParams (preset, parameters);

    // The performance parameters keep the values they have now.
    for (const char* id : params::performanceParameterIds)
    {
        auto* child = findParam (preset, id);

        if (child == nullptr)
        {
            child = preset.createNewChildElement (paramTag);
            child->setAttribute ("id", id);
        }

        if (const auto* value = parameters.getRawParameterValue (id))
            child->setAttribute ("value", (double) value->load());
    }

    // The parameters and the name change as one for a host that saves meanwhile.
    const juce::ScopedLock lock (presetChangeLock);

    applyAsPresetChange (source, [&]
    {
        modulation.loadModulationXml (modulationXml.get());
        parameters.replaceState (juce::ValueTree::fromXml (preset));
    });

    if (presetManager != nullptr)
        presetManager->setPresetName (name, hasName);
}

void PresetLoader::applyAsPresetChange (PresetSource source, const std::function<void()>& changeParameters)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    // Odd while the change runs: the audio thread keeps its previous snapshot and settings meanwhile.
    presetGeneration.fetch_add (1);

    changeParameters();

    if (source == presetFromFile)
        modulation.requestRetrigger();

    // Written between the two raises, so the block that sees the new even count reads this apply's source.
    presetApplyFromSnapshot.store (source == presetFromSnapshot ? 1 : 0);
    presetGeneration.fetch_add (1);
}

bool PresetLoader::isPresetEdited()
{
    const juce::ScopedLock lock (presetChangeLock);
    return isPresetEditedIn (nullptr);
}

bool PresetLoader::isPresetEditedIn (const juce::XmlElement* state)
{
    if (presetManager == nullptr || presetManager->getPresetName().isEmpty())
        return false;

    auto current = state != nullptr ? std::make_unique<juce::XmlElement> (*state) : createStateXml();

    if (loadedPresetReference == nullptr || current == nullptr)
        return true;

    keepOnlyThePreset (*current);
    return ! fxstate::xmlEquivalent (*current, *loadedPresetReference);
}

bool PresetLoader::differsFromInitState()
{
    auto current = createPresetXml();

    if (current == nullptr || initReference == nullptr)
        return false;

    current->removeAttribute (fxpresets::presetNameId);
    return ! fxstate::xmlEquivalent (*current, *initReference);
}

void PresetLoader::labelPreset (juce::String& label, juce::String& category)
{
    if (presetManager == nullptr)
        return;

    const auto name = presetManager->getPresetName();

    if (name.isNotEmpty())
    {
        label = isPresetEdited() ? name + "*" : name;
        category = presetManager->getPresetCategory();
    }
    else
    {
        label = differsFromInitState() ? "Init*" : "Init";
    }
}

void PresetLoader::storePresetSnapshot()
{
    const juce::ScopedLock lock (presetChangeLock);
    loadedPresetReference = createPresetXml();
}

std::unique_ptr<juce::XmlElement> PresetLoader::copyLoadedPresetReference() const
{
    const juce::ScopedLock lock (presetChangeLock);
    return loadedPresetReference != nullptr ? std::make_unique<juce::XmlElement> (*loadedPresetReference) : nullptr;
}

void PresetLoader::setLoadedPresetReference (std::unique_ptr<juce::XmlElement> reference)
{
    const juce::ScopedLock lock (presetChangeLock);
    loadedPresetReference = std::move (reference);
}
