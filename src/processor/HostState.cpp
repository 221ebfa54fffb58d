#include "processor/HostState.h"

#include "persistence/StateBlock.h"
#include "persistence/StateDocument.h"

#include <cmath>

namespace
{
// How long a restored freeze waits for its layer's FREEZE to switch on: the switch follows the hand-over
// within the same call, and the audio thread must not drop the freeze in a block that falls between them.
constexpr double restoreHoldOffSeconds = 0.5;
constexpr int orbitTriggerMode = 2;

/** A refused state changes nothing; the reason goes to the log rather than nowhere. */
void reportStateProblem (const juce::String& text)
{
    juce::Logger::writeToLog ("Morvane FX state: " + text);
}

/** The value of a document's PARAM, or the fallback when it has none (the tree then keeps its default). */
double paramValue (const juce::XmlElement& document, const char* id, double fallback)
{
    const auto* param = document.getChildByAttribute ("id", id);
    return param != nullptr && param->hasAttribute ("value") ? param->getDoubleAttribute ("value") : fallback;
}

/** Sets a document's PARAM, adding it when it is missing. */
void setParamValue (juce::XmlElement& document, const char* id, double value)
{
    auto* param = document.getChildByAttribute ("id", id);

    if (param == nullptr)
        (param = document.createNewChildElement ("PARAM"))->setAttribute ("id", id);

    param->setAttribute ("value", value);
}
} // namespace

//==============================================================================
void HostState::save (juce::MemoryBlock& destData)
{
    std::unique_ptr<juce::XmlElement> xml;

    {
        // The parameters, the preset name, its edited mark (worked out from these very parameters) and its
        // category of one moment: no preset change is half done meanwhile.
        const juce::ScopedLock lock (presets.getPresetChangeLock());
        xml = presets.createStateXml();

        if (xml == nullptr)
            return;

        xml->setAttribute ("presetEdited", presets.isPresetEditedIn (xml.get()) ? 1 : 0);
        xml->setAttribute ("presetCategory", presetManager->getPresetCategory());
    }

    fxstate::writeSettingsAttributes (*xml, currentSettings());

    fxstate::writeStateBlock (*xml, destData);

    if (settings.sessionMode.load (std::memory_order_relaxed) == SessionMode::save)
        freezeStore.appendSessionFreezes (destData);
}

void HostState::restore (const void* data, int sizeInBytes)
{
    const auto size = (size_t) std::max (0, sizeInBytes);
    juce::String error;
    auto document = fxstate::readStateDocument (data, size, parameters, error);

    if (document == nullptr)
    {
        reportStateProblem ("a state was refused and nothing changed: " + error);
        return;
    }

    // The frozen layers are read first (decoding them takes a while) and are no part of a preset.
    error = freezeStore.restoreSessionFreezes (modeFromState (document->settings.sessionMode, SessionMode::off) == SessionMode::save ? data : nullptr, size);

    if (error.isNotEmpty())
        reportStateProblem ("the frozen layers of a state were refused: " + error);

    // The rest goes in as one, before or after a preset change of the message thread, never amid it.
    const juce::ScopedLock lock (presets.getPresetChangeLock());
    presetManager->setPresetName (document->preset.name, document->preset.hasName);

    // The category the preset came from (shown as current when the list still has it).
    if (document->hasCategory)
    {
        presetManager->setLoadedCategory (document->preset.category);
        presetLoadCounter.fetch_add (1);
    }

    applySettings (document->settings);
    midiLearn.loadFromXml (document->midiLearn.get());
    modulation.loadModulationXml (document->modulation.get());
    replaceParameterTree (*document->params, freezeStore.installRestoredFreezes (restoreHoldOffSeconds));

    // A preset saved unedited is unedited now: what was restored is its reference.
    presets.setLoadedPresetReference (document->preset.edited ? nullptr : presets.createPresetXml());
}

//==============================================================================
fxstate::StateSettings HostState::currentSettings() const noexcept
{
    fxstate::StateSettings s;
    s.inputMode = settings.inputMode.load (std::memory_order_relaxed);
    s.presetChangeMode = (int) settings.presetChangeMode.load (std::memory_order_relaxed);
    s.spillSeconds = settings.spillSeconds.load (std::memory_order_relaxed);
    s.morphSeconds = settings.morphSeconds.load (std::memory_order_relaxed);
    s.sessionMode = (int) settings.sessionMode.load (std::memory_order_relaxed);
    s.onStopMode = (int) settings.onStopMode.load (std::memory_order_relaxed);
    return s;
}

void HostState::applySettings (const fxstate::StateSettings& s) noexcept
{
    settings.inputMode.store (s.inputMode, std::memory_order_relaxed);
    settings.presetChangeMode.store (modeFromState (s.presetChangeMode, PresetChangeMode::spillover), std::memory_order_relaxed);
    settings.spillSeconds.store (s.spillSeconds, std::memory_order_relaxed);
    settings.morphSeconds.store (s.morphSeconds, std::memory_order_relaxed);
    settings.sessionMode.store (modeFromState (s.sessionMode, SessionMode::off), std::memory_order_relaxed);
    settings.onStopMode.store (modeFromState (s.onStopMode, OnStopMode::hold), std::memory_order_relaxed);
}

void HostState::replaceParameterTree (juce::XmlElement& document, const std::array<bool, params::numLayers>& frozen)
{
    // The switches that follow from the restore go into the document, so that the tree sets every parameter
    // once (telling the host after the freeze-store lock is free) and no block in between sees a FREEZE on
    // without its freeze: a layer with frozen audio is on, the others off; ORBIT runs on only in TRIGGER mode
    // (never taken from the state); ORBIT PAUSE is off.
    for (int layer = 0; layer < params::numLayers; ++layer)
        setParamValue (document, params::layerFreezeIds[layer], frozen[(size_t) layer] ? 1.0 : 0.0);

    const auto* mode = parameters.getParameter ("orbitMode");
    const auto orbitMode = paramValue (document, "orbitMode", mode->convertFrom0to1 (mode->getDefaultValue()));
    setParamValue (document, "orbit", juce::roundToInt (orbitMode) == orbitTriggerMode ? (double) rawValues[rawparams::orbit].load() : 0.0);
    setParamValue (document, "orbitPause", 0.0);

    parameters.replaceState (juce::ValueTree::fromXml (document));
}
