// The processor's side of presets: the preset XML, the one apply that the audio thread hears as a single
// preset change, the edited and Init comparisons, and MIDI program changes.

#include "processor/MorvaneFXProcessor.h"

#include "persistence/StateMigrations.h"
#include "persistence/StateXml.h"

namespace
{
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
void MorvaneFXProcessor::createPresetManager()
{
    presetManager = std::make_unique<FXPresetManager> (*this, getDataFolder().getChildFile (fxpresets::presetsFolderName));

    // The default sound, for the Init comparison: every parameter at its default, no modulation.
    if (auto xml = createPresetXml())
    {
        xml->removeAttribute (fxpresets::presetNameId);
        initReference = std::move (xml);
    }
}

std::unique_ptr<juce::XmlElement> MorvaneFXProcessor::createPresetXml()
{
    auto xml = createStateXml();

    if (xml != nullptr)
        keepOnlyThePreset (*xml);

    return xml;
}

bool MorvaneFXProcessor::isPresetXml (const juce::XmlElement& xml) const
{
    return xml.getTagName().equalsIgnoreCase (parameters.state.getType().toString());
}

void MorvaneFXProcessor::applyPresetXml (const juce::XmlElement& xml, PresetSource source)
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

void MorvaneFXProcessor::applyAsPresetChange (PresetSource source, const std::function<void()>& changeParameters)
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

bool MorvaneFXProcessor::isPresetEdited()
{
    const juce::ScopedLock lock (presetChangeLock);
    return isPresetEditedIn (nullptr);
}

bool MorvaneFXProcessor::isPresetEditedIn (const juce::XmlElement* state)
{
    if (presetManager == nullptr || presetManager->getPresetName().isEmpty())
        return false;

    auto current = state != nullptr ? std::make_unique<juce::XmlElement> (*state) : createStateXml();

    if (loadedPresetReference == nullptr || current == nullptr)
        return true;

    keepOnlyThePreset (*current);
    return ! fxstate::xmlEquivalent (*current, *loadedPresetReference);
}

bool MorvaneFXProcessor::differsFromInitState()
{
    auto current = createPresetXml();

    if (current == nullptr || initReference == nullptr)
        return false;

    current->removeAttribute (fxpresets::presetNameId);
    return ! fxstate::xmlEquivalent (*current, *initReference);
}

SavedFreezeActions::PresetLabel MorvaneFXProcessor::labelPresetForSavedFreeze()
{
    SavedFreezeActions::PresetLabel preset;

    if (presetManager == nullptr)
        return preset;

    const auto name = presetManager->getPresetName();

    if (name.isNotEmpty())
    {
        preset.label = isPresetEdited() ? name + "*" : name;
        preset.category = presetManager->getPresetCategory();
    }
    else
    {
        preset.label = differsFromInitState() ? "Init*" : "Init";
    }

    return preset;
}

void MorvaneFXProcessor::storePresetSnapshot()
{
    const juce::ScopedLock lock (presetChangeLock);
    loadedPresetReference = createPresetXml();
}

std::unique_ptr<juce::XmlElement> MorvaneFXProcessor::copyLoadedPresetReference() const
{
    const juce::ScopedLock lock (presetChangeLock);
    return loadedPresetReference != nullptr ? std::make_unique<juce::XmlElement> (*loadedPresetReference) : nullptr;
}

void MorvaneFXProcessor::setLoadedPresetReference (std::unique_ptr<juce::XmlElement> reference)
{
    const juce::ScopedLock lock (presetChangeLock);
    loadedPresetReference = std::move (reference);
}

//==============================================================================
void MorvaneFXProcessor::handleProgramChanges (const juce::MidiBuffer& midi) noexcept
{
    constexpr int programChangeStatus = 0xc0;
    int program = -1;

    // Any channel; of several in one block, the last counts.
    for (const auto event : midi)
        if (event.numBytes >= 2 && (event.data[0] & 0xf0) == programChangeStatus)
            program = event.data[1] & 0x7f;

    if (program < 0)
        return;

    // Only the number: the message thread looks for it (see ProgramChangeWatch) and loads the preset.
    pendingProgram.store (program);
}

void MorvaneFXProcessor::handleAsyncUpdate()
{
    // A close waits for the load under way, however long the preset takes to read.
    const ClosingGate::Pass pass (closingGate);

    if (pass.admitted())
        loadPendingProgram();
}

void MorvaneFXProcessor::loadPendingProgram()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    const int program = pendingProgram.exchange (-1);

    if (program < 0 || presetManager == nullptr)
        return;

    const auto names = presetManager->getPresetNames();

    if (program >= names.size())
        return;

    // The preset already loaded from the category on show is not loaded again (no undo step, no switch).
    const auto& name = names[program];

    if (name == presetManager->getPresetName() && presetManager->isLoadedCategoryCurrent())
        return;

    presetManager->loadPreset (name);
    presetLoadCounter.fetch_add (1);
}
