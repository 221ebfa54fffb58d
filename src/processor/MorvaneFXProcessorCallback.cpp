// The audio callback: one pass through the stages below per block. It allocates nothing and takes no lock
// in steady state; its buffers only grow for a block longer than any before (beyond their headroom).

#include "processor/MorvaneFXProcessor.h"

#include "engine/io/PeakMeter.h"
#include "engine/dsp/DspConstants.h"
#include "engine/dsp/Ramps.h"
#include "engine/dsp/VectorClones.h"

namespace
{
// +120 dBFS: no real signal, however hot, comes near it, but a broken host or upstream plug-in can send
// anything up to the largest float. Held here, no square or sum further on (a freeze voice's spectrum, a
// reverb line) can overflow into infinity.
constexpr float inputLimit = 1.0e6f;

/** Replaces anything that is not a finite number by silence and holds the rest within the input limit:
    one bad sample from a host must not reach a filter state, a delay line or the host again. */
void boundInput (float* samples, int numSamples) noexcept
{
    // Written as a select of two values for every sample, so that the loop runs on whole vectors.
    for (int i = 0; i < numSamples; ++i)
    {
        const float s = samples[i];
        const float held = std::min (std::max (s, -inputLimit), inputLimit);
        samples[i] = std::abs (s) <= std::numeric_limits<float>::max() ? held : 0.0f;
    }
}

/** The last guard before the host: non-finite and subnormal samples leave as 0. */
void sanitiseOutput (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float s = samples[i];
        const float magnitude = std::abs (s);
        samples[i] = magnitude >= std::numeric_limits<float>::min() && magnitude <= std::numeric_limits<float>::max() ? s : 0.0f;
    }
}
} // namespace

//==============================================================================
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

    runInputStage (buffer, n);
    const auto transport = applyTransportRules();
    const bool freezePressed = runOrbit (transport, n);

    modulation.renderBlock (n, inputScratch.getReadPointer (0), inputScratch.getReadPointer (1),
                            { transport.bpm, transport.ppqPosition, transport.playing }, freezePressed,
                            juce::roundToInt (raw (rawparams::orbitMode)));
    detectOnsets (n);

    const bool settingsMoved = settingsMayHaveMoved();
    const bool useStored = checkPresetChange (settingsMoved);

    if (useStored || settingsMoved)
        updateParameters (useStored, n);
    else
        keepParameters();

    // A block that kept the previous settings (a preset being applied) leaves the next to take them again.
    settingsSettled = settingsSettled && ! useStored;

    fillModulatedArrays (useStored, n);
    // A bounce faster than real time takes no frame from the workers: it comes out the same on every run.
    freezeEngine.setOffline (isNonRealtime());
    mixLayersAndDry (n);
    processEffects (n);
    applyOutputVolume (inputScratch, n);
    runLimiterAndMeters (n);
    writeOutput (buffer, n);
    publishDisplay();

    // The host's code after ours (its next plug-in, the wrapper) expects the vector registers' upper halves clear.
    dsp::leaveUpperHalvesClear();
}

//==============================================================================
void MorvaneFXProcessor::growBuffers (int numSamples)
{
    // Only a block longer than any before (and than the prepared headroom) gets here.
    if (inputScratch.getNumSamples() < numSamples || inputScratch.getNumChannels() < 2)
        inputScratch.setSize (2, numSamples, true, true, true);
}

void MorvaneFXProcessor::runInputStage (const juce::AudioBuffer<float>& buffer, int n) noexcept
{
    if (inputScratch.getNumSamples() < n)
        growBuffers (n);

    const int inputs = std::min (getTotalNumInputChannels(), buffer.getNumChannels());

    if (inputs >= 2)
    {
        inputScratch.copyFrom (0, 0, buffer, 0, 0, n);
        inputScratch.copyFrom (1, 0, buffer, 1, 0, n);
    }
    else if (inputs == 1)
    {
        inputScratch.copyFrom (0, 0, buffer, 0, 0, n);
        inputScratch.copyFrom (1, 0, buffer, 0, 0, n);
    }
    else
    {
        inputScratch.clear (0, n);
    }

    for (int channel = 0; channel < 2; ++channel)
        boundInput (inputScratch.getWritePointer (channel), n);

    display.inputChannelCount.store (inputs, std::memory_order_relaxed);

    // The input meters see the input before the input mode.
    for (int channel = 0; channel < 2; ++channel)
        raisePeak (display.inputPeak[(size_t) channel], blockPeak (inputScratch.getReadPointer (channel), n));

    if (inputs >= 2)
        inputModeBlend.process (inputScratch.getWritePointer (0), inputScratch.getWritePointer (1), n,
                                inputMode.load (std::memory_order_relaxed));
}

HostTransport MorvaneFXProcessor::applyTransportRules() noexcept
{
    const auto transport = HostTransport::read (getPlayHead());
    const bool wasPlaying = hostWasPlaying;
    hostWasPlaying = transport.playing;

    constexpr int triggerMode = 2;

    if (sessionMode.load (std::memory_order_relaxed) != SessionMode::follow)
        return transport;

    if (transport.playing && ! wasPlaying)
    {
        // The sequencer and the detectors start afresh now; the layers' and effect chains' part of the clean
        // slate follows later in this block.
        orbit.resetForHostStart();
        onsetDetector.reset();
        modulation.clearPitchDetection();
        cleanSlatePending = true;
    }
    else if (! transport.playing && wasPlaying && onStopMode.load (std::memory_order_relaxed) == OnStopMode::release)
    {
        for (int layer = 0; layer < params::numLayers; ++layer)
            if (raw (rawparams::layerIndex (rawparams::freeze, layer)) > 0.5f)
                hostSwitches.set (hostSwitches.freeze[(size_t) layer], false);

        if (raw (rawparams::orbit) > 0.5f && juce::roundToInt (raw (rawparams::orbitMode)) != triggerMode)
            hostSwitches.set (hostSwitches.orbit, false);

        if (raw (rawparams::orbitPause) > 0.5f)
            hostSwitches.set (hostSwitches.orbitPause, false);
    }

    return transport;
}

bool MorvaneFXProcessor::runOrbit (const HostTransport& transport, int n) noexcept
{
    OrbitState::Transport orbitTransport;
    orbitTransport.tempoBpm = transport.bpm;
    orbitTransport.positionQuarterNotes = transport.ppqPosition;
    orbitTransport.playing = transport.playing;
    orbitTransport.followSession = sessionMode.load (std::memory_order_relaxed) == SessionMode::follow;

    // Each call's switches are set before the next call reads the parameters.
    hostSwitches.apply (orbit.runPendingNoteAction (n));
    // The rate as the modulation engine gave it at the end of the previous block.
    hostSwitches.apply (orbit.advanceBlock (n, modulatedValue (targetslot::orbitRate), orbitTransport));
    return orbit.detectFreezePresses();
}

void MorvaneFXProcessor::detectOnsets (int n) noexcept
{
    OnsetDetector::Settings settings;
    settings.orbitOn = raw (rawparams::orbit) > 0.5f;
    settings.orbitMode = raw (rawparams::orbitMode);
    settings.sensitivity = modulatedValue (targetslot::orbitSens);
    settings.delayMs = modulatedValue (targetslot::orbitDelay);
    settings.gapMs = modulatedValue (targetslot::orbitGap);

    onsetDetector.detectBlock (inputScratch.getReadPointer (0), inputScratch.getReadPointer (1), n,
                               modulation.getPitchEvents(), modulation.getPitchEventCount(), settings, orbit);
}

bool MorvaneFXProcessor::isModulatedThisBlock (targetslot::Slot slot) const noexcept
{
    const int target = targetslot::targets[(size_t) slot];
    return target >= 0 && target < modulation.getTargetCount() && modulation.getLastBlockSize() > 0
           && modulation.isModulated (target);
}

const float* MorvaneFXProcessor::fillModulatedChannel (int channel, targetslot::Slot slot, float morphFrom,
                                                       float& snapshotValue, bool isGain, int n) noexcept
{
    const int target = targetslot::targets[(size_t) slot];
    float* values = modulationArrays.getWritePointer (channel);

    for (int i = 0; i < n; ++i)
        values[i] = modulation.getModulatedValueAt (target, i);

    if (morphSnapshots.position < 1.0f)
    {
        // While a preset morphs, the modulated value glides from where the morph began, reaching at the
        // block's last sample the weight the snapshot used.
        for (int i = 0; i < n; ++i)
        {
            const float p = juce::jlimit (0.0f, 1.0f, morphSnapshots.position + (float) (i + 1) * morphSnapshots.step);
            values[i] = morphFrom + (values[i] - morphFrom) * dsp::raisedCosine (p);
        }
    }

    snapshotValue = values[n - 1];

    for (int i = 0; i < n; ++i)
        values[i] = isGain ? gainFromDb (values[i]) : values[i] * 0.01f;

    return values;
}

void MorvaneFXProcessor::fillModulatedArrays (bool useStored, int n) noexcept
{
    if (modulationArrays.getNumSamples() < n)
        modulationArrays.setSize (9, n, false, false, true);

    // Parameters without a source this block are carried by their ramps alone.
    layerMix.setDryModulation (nullptr);
    shimmerOutModulated = false;

    for (auto& layer : freezeEngine.layers)
        layer.levelModBase = layer.panModBase = nullptr;

    if (useStored)
        return;

    auto& current = morphSnapshots.current;
    const auto& from = morphSnapshots.from;

    if (isModulatedThisBlock (targetslot::dry))
        layerMix.setDryModulation (fillModulatedChannel (0, targetslot::dry, from[morphfield::dry], current[morphfield::dry], true, n));

    for (int k = 0; k < params::numLayers; ++k)
    {
        const auto slot = (targetslot::Slot) (targetslot::level1 + k);

        if (isModulatedThisBlock (slot))
            freezeEngine.layers[(size_t) k].levelModBase
                = fillModulatedChannel (1 + k, slot, from[morphfield::level1 + k], current[morphfield::level1 + k], true, n);
    }

    for (int k = 0; k < params::numLayers; ++k)
    {
        const auto slot = (targetslot::Slot) (targetslot::pan1 + k);

        if (isModulatedThisBlock (slot))
            freezeEngine.layers[(size_t) k].panModBase
                = fillModulatedChannel (5 + k, slot, from[morphfield::pan1 + k], current[morphfield::pan1 + k], false, n);
    }

    if (isModulatedThisBlock (targetslot::shimmerOut))
    {
        shimmerOutModulated = true;
        shimmerOutValues.resize ((size_t) n); // within the prepared capacity: no allocation

        for (int i = 0; i < n; ++i)
            shimmerOutValues[(size_t) i] = modulation.getModulatedValueAt (targetslot::targets[targetslot::shimmerOut], i);
    }

    if (morphSnapshots.position < 1.0f)
        morphSnapshots.position = std::min (1.0f, morphSnapshots.position + (float) n * morphSnapshots.step);
}

void MorvaneFXProcessor::mixLayersAndDry (int n) noexcept
{
    if (cleanSlatePending)
    {
        // A FOLLOW start: the layers release their voices, the idle effect chain starts fresh, and the
        // limiter's reset waits until the old chain has faded out, so that its fade is not limited afresh.
        cleanSlatePending = false;
        freezeEngine.cleanSlate();
        chainSwitch.cleanSlate (blockFxSettings);
        limiterResetRequested = true;
    }

    layerMix.beginBlock (freezeEngine, n);
    layerMix.process (freezeEngine, inputScratch.getWritePointer (0), inputScratch.getWritePointer (1), n);
}

void MorvaneFXProcessor::processEffects (int n) noexcept
{
    // A reset asked for by a FOLLOW start waits until the old effect chain has faded out.
    if (limiterResetRequested && ! chainSwitch.isSwitching())
    {
        limiter.reset (true);
        limiterResetRequested = false;
    }

    chainSwitch.process (inputScratch.getWritePointer (0), inputScratch.getWritePointer (1), layerMix.getDryLeft(),
                         layerMix.getDryRight(), layerMix.getReleasedLeft(), layerMix.getReleasedRight(),
                         shimmerOutModulated ? shimmerOutValues.data() : nullptr, n, layerMix.isLayerBusSilent());
}

void MorvaneFXProcessor::applyOutputVolume (juce::AudioBuffer<float>& bus, int n) noexcept
{
    outputVolume.process (bus.getWritePointer (0), bus.getWritePointer (1), n, morphSnapshots.current[morphfield::volume]);
}

void MorvaneFXProcessor::runLimiterAndMeters (int n) noexcept
{
    float* left = inputScratch.getWritePointer (0);
    float* right = inputScratch.getWritePointer (1);

    limiter.process (left, right, n);
    sanitiseOutput (left, n);
    sanitiseOutput (right, n);

    raisePeak (display.outputPeak[0], blockPeak (left, n));
    raisePeak (display.outputPeak[1], blockPeak (right, n));
    raisePeak (display.gainReductionPeak, limiter.getGainReductionDb());
}

void MorvaneFXProcessor::writeOutput (juce::AudioBuffer<float>& buffer, int n) const noexcept
{
    const int outputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());

    if (outputs >= 2)
    {
        buffer.copyFrom (0, 0, inputScratch, 0, 0, n);
        buffer.copyFrom (1, 0, inputScratch, 1, 0, n);
    }
    else if (outputs == 1)
    {
        buffer.copyFromWithRamp (0, 0, inputScratch.getReadPointer (0), n, 0.5f, 0.5f);
        buffer.addFrom (0, 0, inputScratch, 1, 0, n, 0.5f);
    }

    for (int channel = std::max (outputs, 0); channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, n);
}

//==============================================================================
bool MorvaneFXProcessor::checkPresetChange (bool settingsMoved) noexcept
{
    // The message thread raises the generation before and after it applies a preset: odd means an apply is
    // under way, and a value that moved while the settings were gathered means they may mix two presets.
    // Either way the block keeps the previous snapshot and settings, so it never hears half a preset.
    const int generation = presetGeneration.load (std::memory_order_acquire);

    if ((generation & 1) != 0)
        return true;

    const auto settings = settingsMoved ? gatherFxSettings() : blockFxSettings;

    if (presetGeneration.load (std::memory_order_acquire) != generation)
        return true;

    blockFxSettings = settings;

    if (generation != lastGeneration)
    {
        // Several applies between two blocks count as one change.
        lastGeneration = generation;
        const auto mode = presetChangeMode.load (std::memory_order_relaxed);

        if (mode == PresetChangeMode::morph && ! presets.lastApplyWasSnapshot())
        {
            chainSwitch.requestSwitch (ChainSwitch::Kind::morph);
            startSnapshotMorph (chainSwitch.getSampleRate());
        }
        else
        {
            // Undo, redo and A/B jump to their values even in MORPH mode: they spill over.
            chainSwitch.requestSwitch (mode == PresetChangeMode::off ? ChainSwitch::Kind::none : ChainSwitch::Kind::spill);
            morphSnapshots.position = 1.0f;
        }
    }

    chainSwitch.update (settings, { spillSeconds.load (std::memory_order_relaxed),
                                    morphSeconds.load (std::memory_order_relaxed) });
    return false;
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
