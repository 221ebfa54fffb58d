#include "processor/MorvaneFXProcessor.h"

#include "engine/dsp/Ramps.h"
#include "params/ParameterLayout.h"
#include "persistence/FactoryPresetInstaller.h"
#include "persistence/StateDocument.h"
#include "platform/Folders.h"

juce::File getDataFolder()
{
    return platform::dataFolder();
}

namespace
{
bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}

constexpr double fallbackSampleRate = 44100.0;

// The audio path's buffers hold at least this many samples, so that a host handing over a block longer
// than it announced (several do) does not make the audio thread allocate.
constexpr int minimumBufferSamples = 8192;

// How long a close waits for the message thread to come free once no job of this instance runs there (the
// instance's own jobs are waited for without a limit). A message thread that waits for the closing thread
// itself, or no longer runs, would never come.
constexpr int closeWaitMilliseconds = 5000;
} // namespace

MorvaneFXProcessor::MorvaneFXProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier (fxstate::stateRootType), createParameterLayout())
{
    cacheParameterPointers();
    connectOrbit();
    publishPortholeRings();
    midiLearnRouter.registerLearnableParameters();
    registerModulationTargets();
    midiLearnRouter.connectControllerHook();
    createPresetManager();

    // Last: a new instance starts with the musician's default MIDI map.
    loadMidiMap();
}

MorvaneFXProcessor::~MorvaneFXProcessor()
{
    // A host may close the plug-in on a thread of its own (the LV2 wrapper deletes it wherever the host calls)
    // while the message thread loads a preset, runs a timer or delivers an update of this instance. A job of
    // the instance's own is waited for however long it takes, and none starts from here on; then the message
    // thread is held, so that no timer or update of its parts starts until every part has gone: the hold is
    // the last member to go. If the message thread does not come, it is busy elsewhere (or waits for this
    // thread): nothing of this instance runs there, and its update and timers are called off as its parts go.
    closingGate.close();

    if (! closingHold.hold (closeWaitMilliseconds))
        juce::Logger::writeToLog ("Morvane FX: closed while its message thread was still busy");

    programChanges.cancelPendingLoad();
    freezeEngine.stopWorkers(); // no worker may touch a voice once members start to go
}

void MorvaneFXProcessor::cacheParameterPointers()
{
    for (int index = 0; index < rawparams::count; ++index)
        rawValues[(size_t) index].bind (parameters.getRawParameterValue (rawparams::idOf (index)));
}

void MorvaneFXProcessor::publishPortholeRings()
{
    for (int layer = 0; layer < params::numLayers; ++layer)
        display.layers[(size_t) layer].ring = freezeEngine.layers[(size_t) layer].porthole();
}

void MorvaneFXProcessor::registerModulationTargets()
{
    modulation.skipUnreadSources = true; // nothing here reads a source no target uses; the editor's views keep them all
    modulation.bindParameters (parameters);

    for (const char* id : params::modulationTargetIds)
        modulation.registerTarget (id, parameters);

    // The slots' target indices are the table's, which hold while every modulation target registers in order.
    for (int slot = 0; slot < targetslot::count; ++slot)
        jassert (modulation.findTarget (targetslot::idOf (slot)) == targetslot::targets[(size_t) slot]);
}

void MorvaneFXProcessor::connectOrbit()
{
    OrbitParameters p;

    for (int layer = 0; layer < params::numLayers; ++layer)
    {
        p.freeze[(size_t) layer] = &rawValues[(size_t) rawparams::layerIndex (rawparams::freeze, layer)];
        p.mute[(size_t) layer] = &rawValues[(size_t) rawparams::layerIndex (rawparams::mute, layer)];
        p.solo[(size_t) layer] = &rawValues[(size_t) rawparams::layerIndex (rawparams::solo, layer)];
    }

    p.orbit = &rawValues[rawparams::orbit];
    p.orbitMode = &rawValues[rawparams::orbitMode];
    p.orbitPause = &rawValues[rawparams::orbitPause];
    orbit.connect (p);
}

void MorvaneFXProcessor::createPresetManager()
{
    presetManager = std::make_unique<FXPresetManager> (presets, getDataFolder().getChildFile (fxpresets::presetsFolderName));
    presets.takeInitReference();
}

juce::AudioProcessorValueTreeState::ParameterLayout MorvaneFXProcessor::createParameterLayout()
{
    return params::createParameterLayout();
}

//==============================================================================
const juce::String MorvaneFXProcessor::getName() const { return "Morvane FX"; }

double MorvaneFXProcessor::getTailLengthSeconds() const
{
    // A VST3 host is told the tail never ends: frozen layers play on for as long as FREEZE stays on.
    if (wrapperType == wrapperType_VST3)
        return std::numeric_limits<double>::infinity();

    return 20.0;
}

bool MorvaneFXProcessor::acceptsMidi() const  { return true; }
bool MorvaneFXProcessor::producesMidi() const { return false; }
bool MorvaneFXProcessor::isMidiEffect() const { return false; }

int MorvaneFXProcessor::getNumPrograms()                              { return 1; }
int MorvaneFXProcessor::getCurrentProgram()                           { return 0; }
void MorvaneFXProcessor::setCurrentProgram (int)                      {}
const juce::String MorvaneFXProcessor::getProgramName (int)           { return {}; }
void MorvaneFXProcessor::changeProgramName (int, const juce::String&) {}

bool MorvaneFXProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto input = layout.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layout.getMainInputChannelSet();
    const auto output = layout.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layout.getMainOutputChannelSet();

    if (! isMonoOrStereo (input) || ! isMonoOrStereo (output))
        return false;

    return input.size() <= output.size();
}

//==============================================================================
void MorvaneFXProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const double hostRate = sampleRate;
    const double sr = hostRate > 0.0 ? hostRate : fallbackSampleRate;
    const int m = std::max (1, maximumExpectedSamplesPerBlock);
    const int capacity = std::max (m, minimumBufferSamples);

    inputScratch.setSize (2, capacity, false, false, true);
    inputModeBlend.prepare (hostRate, inputMode.load (std::memory_order_relaxed));
    modulation.prepare (sr, capacity);
    orbit.setSampleRate (sr);
    onsetDetector.prepare (sr);

    modulationArrays.setSize (9, capacity, false, false, true);
    shimmerOutValues.assign ((size_t) capacity, 0.0f);
    shimmerOutModulated = false;

    morphSnapshots.position = 1.0f;
    morphSnapshots.step = 0.0f;
    effectValuesSent = false;
    updateParameters (false, m);

    limiterResetRequested = false;
    // An apply under way now (odd count) counts as a preset change once it ends.
    lastGeneration = presetGeneration.load() & ~1;
    blockFxSettings = gatherFxSettings();

    // A buffer-size change or an offline render re-prepares while FREEZE stays on: carry every playing
    // freeze over to the new preparation instead of losing the musician's frozen sound.
    FreezeStore::Records kept;
    freezeStore.keepPlayingFreezes (kept);

    freezeEngine.stopWorkers();
    freezeEngine.prepare (sr, m);

    layerMix.prepare (sr, capacity);
    freezeEngine.startWorkers();

    cleanSlatePending = false;
    settingsSettled = false; // the stages prepared afresh take the settings again in the first block
    freezeStore.setPreparedSampleRate (sr);
    freezeStore.reinstallFreezes (kept, sr);

    chainSwitch.prepare (hostRate, capacity, blockFxSettings);

    limiter.prepare (sr);

    if (limiter.getLatencySamples() != getLatencySamples())
        setLatencySamples (limiter.getLatencySamples());

    // The output volume ramps over 50 ms of the host's own rate; without a rate it jumps.
    outputVolume.prepare (hostRate, raw (rawparams::volume));

    // The layers start silent and ORBIT afresh: the window shows it before the first block.
    publishDisplay();
}

void MorvaneFXProcessor::releaseResources()
{
    // Buffers, freezes and settings stay; without workers the audio thread renders every frame itself.
    freezeEngine.stopWorkers();
}

//==============================================================================
void MorvaneFXProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    hostState.save (destData);
}

void MorvaneFXProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    hostState.restore (data, sizeInBytes);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Every format creates its instances here. The first on a machine, or the first of a plug-in with a newer
    // factory library, puts the factory presets into the presets folder before the instance lists its
    // categories; later ones read one small record and go on.
    FactoryPresetInstaller::installShippedLibrary();
    return new MorvaneFXProcessor();
}
