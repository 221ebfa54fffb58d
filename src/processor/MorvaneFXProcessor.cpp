#include "processor/MorvaneFXProcessor.h"

#include "engine/dsp/VectorClones.h"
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

    mainBus.setSize (2, capacity, false, false, true);
    inputStage.prepare (hostRate);
    modulation.prepare (sr, capacity);
    orbit.setSampleRate (sr);
    onsetDetector.prepare (sr);
    sampleModulation.prepare (capacity);

    // The stages below start from the settings of this moment.
    blockSettings.prepare (m);

    // A buffer-size change or an offline render re-prepares while FREEZE stays on: carry every playing
    // freeze over to the new preparation instead of losing the musician's frozen sound.
    FreezeStore::Records kept;
    freezeStore.keepPlayingFreezes (kept);

    freezeEngine.stopWorkers();
    freezeEngine.prepare (sr, m);

    layerMix.prepare (sr, capacity);
    freezeEngine.startWorkers();

    sessionFollow.prepare();
    freezeStore.setPreparedSampleRate (sr);
    freezeStore.reinstallFreezes (kept, sr);

    chainSwitch.prepare (hostRate, capacity, blockSettings.getFxSettings());

    // The output volume ramps over 50 ms of the host's own rate; without a rate it jumps.
    outputStage.prepare (sr, hostRate, raw (rawparams::volume));

    if (outputStage.getLatencySamples() != getLatencySamples())
        setLatencySamples (outputStage.getLatencySamples());

    // The layers start silent and ORBIT afresh: the window shows it before the first block.
    publishDisplay();
}

void MorvaneFXProcessor::releaseResources()
{
    // Buffers, freezes and settings stay; without workers the audio thread renders every frame itself.
    freezeEngine.stopWorkers();
}

//==============================================================================
// The audio callback: one pass through the stages per block. It allocates nothing and takes no lock in steady
// state; its buffers only grow for a block longer than any before (beyond their headroom).
void MorvaneFXProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // MIDI comes first, also in an empty block: learn requests, learned controllers and notes, then
    // program changes.
    midiLearn.processMidi (midi);
    programChanges.handleMidi (midi);

    const int n = buffer.getNumSamples();

    if (n <= 0)
        return;

    if (mainBus.getNumSamples() < n)
        growBuffers (n);

    inputStage.process (buffer, std::min (getTotalNumInputChannels(), buffer.getNumChannels()), mainBus, n);
    const auto transport = sessionFollow.readTransport (getPlayHead());
    const bool freezePressed = orbitDriver.step (transport, sessionFollow.isFollowing(), n);

    modulation.renderBlock (n, mainBus.getReadPointer (0), mainBus.getReadPointer (1),
                            { transport.bpm, transport.ppqPosition, transport.playing }, freezePressed,
                            juce::roundToInt (raw (rawparams::orbitMode)));
    orbitDriver.detectOnsets (mainBus.getReadPointer (0), mainBus.getReadPointer (1), n);

    const bool useStored = blockSettings.takeForBlock (n);
    sampleModulation.render (useStored, n);

    // A bounce faster than real time takes no frame from the workers: it comes out the same on every run.
    freezeEngine.setOffline (isNonRealtime());
    mixLayersAndDry (n);
    processEffects (n);
    outputStage.process (mainBus, n, blockSettings.getVolumeDb());
    OutputStage::write (mainBus, buffer, std::min (getTotalNumOutputChannels(), buffer.getNumChannels()), n);
    publishDisplay();

    // The host's code after ours (its next plug-in, the wrapper) expects the vector registers' upper halves clear.
    dsp::leaveUpperHalvesClear();
}

void MorvaneFXProcessor::growBuffers (int numSamples)
{
    // Only a block longer than any before (and than the prepared headroom) gets here.
    if (mainBus.getNumSamples() < numSamples || mainBus.getNumChannels() < 2)
        mainBus.setSize (2, numSamples, true, true, true);
}

void MorvaneFXProcessor::mixLayersAndDry (int n) noexcept
{
    if (sessionFollow.takeCleanSlate())
    {
        // A FOLLOW start: the layers release their voices, the idle effect chain starts fresh, and the
        // limiter's reset waits until the old chain has faded out, so that its fade is not limited afresh.
        freezeEngine.cleanSlate();
        chainSwitch.cleanSlate (blockSettings.getFxSettings());
        outputStage.askForLimiterReset();
    }

    layerMix.beginBlock (freezeEngine, n);
    layerMix.process (freezeEngine, mainBus.getWritePointer (0), mainBus.getWritePointer (1), n);
}

void MorvaneFXProcessor::processEffects (int n) noexcept
{
    // A reset asked for by a FOLLOW start waits until the old effect chain has faded out.
    if (! chainSwitch.isSwitching())
        outputStage.resetLimiterIfAsked();

    chainSwitch.process (mainBus.getWritePointer (0), mainBus.getWritePointer (1), layerMix.getDryLeft(),
                         layerMix.getDryRight(), layerMix.getReleasedLeft(), layerMix.getReleasedRight(),
                         sampleModulation.getShimmerOut(), n, layerMix.isLayerBusSilent());
}

void MorvaneFXProcessor::publishDisplay() noexcept
{
    // A few relaxed copies per block, so that the window reads no stage of the engine itself.
    const auto copy = [] (const auto& from, auto& to) { to.store (from.load (std::memory_order_relaxed), std::memory_order_relaxed); };

    for (int layer = 0; layer < params::numLayers; ++layer)
        copy (freezeEngine.layers[(size_t) layer].guiLevel, display.layers[(size_t) layer].level);

    copy (orbit.progress, display.orbitProgress);
    copy (orbit.progressVisible, display.orbitProgressVisible);
    copy (orbit.releasing, display.orbitReleasing);
    copy (orbit.orbitFlashCounter, display.orbitFlashCounter);
    copy (onsetDetector.onsetFlashCounter, display.onsetFlashCounter);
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
