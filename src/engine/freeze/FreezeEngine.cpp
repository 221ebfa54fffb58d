#include "engine/freeze/FreezeEngine.h"

#include "engine/dsp/DspConstants.h"
#include "engine/dsp/ModulationBlend.h"
#include "engine/dsp/VectorClones.h"
#include "engine/freeze/SpectralFrameWorker.h"
#include "platform/MonotonicClock.h"
#include "platform/ProcessorCount.h"


namespace
{
constexpr float sqrt2 = 1.41421356f;

/** The layer's pan law away from the centre: equal power, both sides at 1 in the middle. */
void panGains (float pan, float& left, float& right) noexcept
{
    const float theta = pan < -1.0f ? 0.0f : (std::min (pan, 1.0f) + 1.0f) * dsp::pi * 0.25f;
    left = std::cos (theta) * sqrt2;
    right = std::sin (theta) * sqrt2;
}
constexpr double fastFadeSeconds = 0.01;
constexpr double modBlendSeconds = 0.01;
constexpr double modSmoothSeconds = 0.001;
constexpr double rampSeconds = 0.03;
constexpr double audibleRampSeconds = 0.02;
constexpr std::int64_t lockWaitNanoseconds = 5'000'000; // the audio thread never waits longer for a voice
constexpr double firstFrameWaitSeconds = 0.02; // a new freeze waits this long for a worker's first frame

/** The raised-cosine gain of a fade position. */
inline float fadeGain (float fade) noexcept { return dsp::raisedCosine (fade); }

/** Takes a voice's lock for the audio thread, yielding for at most 5 ms; empty when it stays busy. */
VoiceLock::Guard lockForAudioThread (FreezeVoice& voice) noexcept
{
    return voice.lock.lockWithin (VoiceLock::Holder::audioThread, lockWaitNanoseconds);
}

/** Whether two layers' IN filters are active and in the same state, so that they would filter alike. */
bool sameInFilter (const FreezeLayer& a, const FreezeLayer& b) noexcept
{
    return a.inFilterActive() && b.inFilterActive() && a.inTiming.matches (b.inTiming)
           && a.inLowCut.matches (b.inLowCut) && a.inHighCut.matches (b.inHighCut);
}

/** Whether a voice has started an analysis and has what a frame needs. */
bool voiceIsActive (const FreezeVoice& voice) noexcept
{
    return voice.active.load (std::memory_order_acquire) && voice.source != nullptr
           && voice.sourceLength >= voice.fftSize + voice.quarter;
}

// A voice's ring, the layer's buses, its gains and its porthole chunk are separate buffers: told so, the
// compiler runs these loops as vector code.
void addTo (float* __restrict to, const float* __restrict from, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        to[i] += from[i];
}

void addWeighted (float* __restrict to, const float* __restrict gain, const float* __restrict from, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        to[i] += gain[i] * from[i];
}

void addMid (float* __restrict to, const float* __restrict left, const float* __restrict right, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        to[i] += 0.5f * (left[i] + right[i]);
}

// The steady mix in one pass over the stretch, for a layer whose gains hold still through the chunk: each
// bus is written once instead of once per stage, and no per-sample gain is read.
MORVANE_AVX2_CLONES
void mixHeld (float* __restrict busL, float* __restrict busR, float* __restrict porthole, float* __restrict activity,
              const float* __restrict mixL, const float* __restrict mixR, float gainL, float gainR, float audible,
              int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        busL[i] += gainL * mixL[i];
        busR[i] += gainR * mixR[i];
        porthole[i] += 0.5f * (mixL[i] + mixR[i]);
        activity[i] = std::max (activity[i], audible);
    }
}

/** What mixHeld does for a layer whose OUT filter runs: the filter's input takes the voice, and the gains
    come after the filter. */
MORVANE_AVX2_CLONES
void mixHeldIntoFilter (float* __restrict outL, float* __restrict outR, float* __restrict activity,
                        const float* __restrict mixL, const float* __restrict mixR, float audible, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        outL[i] += mixL[i];
        outR[i] += mixR[i];
        activity[i] = std::max (activity[i], audible);
    }
}
} // namespace

//==============================================================================
FreezeEngine::FreezeEngine() = default;

FreezeEngine::~FreezeEngine()
{
    stopWorkers();
}

void FreezeEngine::prepare (double rate, int largestChunk)
{
    sampleRate = rate;
    capacity = (int) std::ceil (voiceCapacitySeconds * rate);
    historyLength = (int) std::ceil (historySeconds * rate);

    // A chunk is written into the history ring in one pass: it may not be longer than the ring, as a host's
    // block can be at a low rate (65536 samples at 8 kHz). Longer blocks are cut into chunks by the caller.
    maxBlock = std::clamp (largestChunk, 1, std::max (1, historyLength));

    const int levelRamp = (int) std::floor (rampSeconds * rate);
    const int audibleRamp = (int) std::floor (audibleRampSeconds * rate);

    for (auto& layer : layers)
    {
        for (auto& voice : layer.voices)
        {
            voice.prepare (rate, maxBlock, audioScratch);
            voice.sourceBuffer.setSize (2, capacity);
            voice.sourceBuffer.clear();
            voice.source = nullptr;
            voice.sourceLength = 0;
            voice.inUse = voice.onTarget = voice.fastFade = voice.toFadeBus = false;
            voice.fade = 0.0f;
            voice.freezeId = 0;
        }

        layer.level.reset (levelRamp);
        layer.pan.reset (levelRamp);
        layer.audible.reset (audibleRamp);

        for (auto* ramp : { &layer.level, &layer.pan, &layer.audible })
            ramp->setCurrentAndTargetValue (ramp->getTargetValue());

        layer.levelModBlend = layer.panModBlend = 0.0f;
        layer.levelMod = layer.panMod = layer.levelModBase = layer.panModBase = nullptr;

        layer.inTiming.prepare (rate);
        layer.outTiming.prepare (rate);
        layer.inLowCut.prepare (layer.inTiming, true);
        layer.inHighCut.prepare (layer.inTiming, false);
        layer.outLowCut.prepare (layer.outTiming, true);
        layer.outHighCut.prepare (layer.outTiming, false);

        layer.filteredInput.setSize (2, historyLength);
        layer.filteredInput.clear();
        layer.filteredCount = 0;
    }

    history.setSize (2, historyLength);
    history.clear();
    historyWrite = historyFilled = 0;
    audioThreadFrames = 0;

    for (auto* buffer : { &voiceSilence, &layerBus, &outScratch, &fadeOutBus })
    {
        buffer->setSize (2, maxBlock);
        buffer->clear();
    }

    for (auto* array : { &activity, &gainLeft, &gainRight, &portholeChunk, &audibleGain })
        array->assign ((size_t) maxBlock, 0.0f);

    for (auto& layer : layers)
    {
        std::fill (layer.portholeRing.get(), layer.portholeRing.get() + FreezeLayer::portholeSize, 0.0f);
        layer.portholeWrite.store (0);
        layer.portholeRate.store (rate);

        layer.abandonCapture();
        layer.freezeOn = layer.armed = false;
        layer.guiLevel.store (0.0f);
        layer.currentVoice.store (-1);
        storedFreezes.handOver (layer, nullptr, 0);
    }
}

void FreezeEngine::startWorkers()
{
    if (! useWorkers)
        return;

    const int processors = platform::processorCount();
    const int count = processors < 3 ? 1 : std::min (processors, 5) - 2;

    workersRunning.store (false);
    stopWorkers();

    for (auto& layer : layers)
        for (auto& voice : layer.voices)
            voices.push_back (&voice);

    if (count <= 0 || voices.empty())
        return;

    for (int n = 1; n <= count; ++n)
    {
        auto worker = std::make_unique<SpectralFrameWorker::Worker> (n, voices, frameRequests, workerPause,
                                                                      audioScratch.getOrder(), workerRestMs);
        worker->startThread (juce::Thread::Priority::highest);
        workers.push_back (std::move (worker));
    }

    workersRunning.store (true);
}

void FreezeEngine::stopWorkers()
{
    workersRunning.store (false);

    // Every worker is told first, then woken once each: woken before it was told, a worker would go back
    // to sleep with the wake-up meant for another, which would then sleep out its whole rest.
    for (auto& worker : workers)
        worker->signalThreadShouldExit();

    for (std::size_t i = 0; i < workers.size(); ++i)
        frameRequests.post();

    for (auto& worker : workers)
        worker->stopAndWait();

    while (! workers.empty())
        workers.pop_back();

    voices.clear();
}

void FreezeEngine::setOffline (bool renderOffline) noexcept
{
    if (renderOffline == offline)
        return;

    offline = renderOffline;

    if (! offline)
    {
        workerPause.resume();
        return;
    }

    // Once no worker is in a round, none touches a voice until the pause ends: every lock is free for this
    // thread, which renders each frame when it needs it. Requests left from real time would only be served
    // afterwards; dropped, the first new request after the pause wakes a worker again.
    workerPause.pause();

    for (auto& layer : layers)
        for (auto& voice : layer.voices)
            voice.request.store (0, std::memory_order_release);
}

void FreezeEngine::cleanSlate() noexcept
{
    historyFilled = 0;

    for (auto& layer : layers)
    {
        layer.filteredCount = 0;
        layer.inLowCut.reset();
        layer.inHighCut.reset();

        if (! layer.freezeOn)
        {
            layer.armed = false;

            for (auto& voice : layer.voices)
            {
                if (voice.inUse)
                {
                    voice.onTarget = false;
                    voice.fastFade = true;
                    voice.toFadeBus = true;
                }
            }
        }
    }
}

void FreezeEngine::setEffectValues (const VoiceEffectValues& values) noexcept
{
    for (auto& layer : layers)
    {
        for (auto& voice : layer.voices)
        {
            voice.beats.exchange (values.beats);
            voice.beatsAmp.exchange (values.beatsAmp);
            voice.sparkle.exchange (values.sparkle);
            voice.snap.exchange (values.snap);
            voice.darken.exchange (values.darken);
            voice.stretch.exchange (values.stretch);
        }
    }
}

std::uint64_t FreezeEngine::playingFreezeId (int layer) const noexcept
{
    return layer >= 0 && layer < numLayers ? layers[(size_t) layer].playingFreezeId() : 0;
}

void FreezeEngine::applyLayerParameters (int index, const LayerSettings& settings) noexcept
{
    auto& layer = layers[(size_t) index];
    storedFreezes.settle (layer, settings.freeze);
    layer.applyParameters (settings);
}

void FreezeEngine::keepLayerParameters (int index) noexcept
{
    auto& layer = layers[(size_t) index];
    storedFreezes.settle (layer, layer.freezeOn);
}

void FreezeEngine::countDownHoldOffs (int numSamples) noexcept
{
    for (auto& layer : layers)
        StoredFreezeHandOver::countDownHoldOff (layer, numSamples);
}

void FreezeEngine::handOverStoredFreeze (int index, std::unique_ptr<FreezeRecord> record, int holdOffSamples)
{
    if (index >= 0 && index < numLayers)
        storedFreezes.handOver (layers[(size_t) index], std::move (record), holdOffSamples);
}

bool FreezeEngine::copyLayerFreeze (int index, FreezeRecord& record) const
{
    return index >= 0 && index < numLayers && FreezeCapture::copyLayerFreeze (layers[(size_t) index], sampleRate, record);
}

//==============================================================================
bool FreezeEngine::processChunk (const float* inputLeft, const float* inputRight, int n, float fadeSeconds) noexcept
{
    if (maxBlock <= 0 || n <= 0)
        return false;

    n = std::min (n, maxBlock);

    writeHistory (inputLeft, inputRight, n);
    runInFilters (n);
    startPendingFreezes (n);

    layerBus.clear (0, n);
    std::fill (activity.begin(), activity.begin() + n, 0.0f);

    const float fadeStep = 1.0f / (float) std::max (1.0, (double) fadeSeconds * sampleRate);
    const float fastStep = 1.0f / (float) std::max (1.0, fastFadeSeconds * sampleRate);
    const float blendStep = (float) (1.0 / std::max (1.0, modBlendSeconds * sampleRate));
    const float smooth = (float) (1.0 - std::exp (-1.0 / std::max (1.0, modSmoothSeconds * sampleRate)));

    fadeBusWrittenThisChunk = false;
    bool anySounded = false;

    for (auto& layer : layers)
        anySounded = renderLayer (layer, n, fadeStep, fastStep, blendStep, smooth) || anySounded;

    layersSilentThisChunk = ! anySounded;

    fadeBusUsed = fadeBusUsed || fadeBusWrittenThisChunk;
    return fadeBusWrittenThisChunk;
}

void FreezeEngine::writeHistory (const float* left, const float* right, int n) noexcept
{
    const int first = std::min (n, historyLength - historyWrite);

    history.copyFrom (0, historyWrite, left, first);
    history.copyFrom (1, historyWrite, right, first);

    if (first < n)
    {
        history.copyFrom (0, 0, left + first, n - first);
        history.copyFrom (1, 0, right + first, n - first);
    }

    historyWrite = (historyWrite + n) % historyLength;
    historyFilled = std::min (historyFilled + n, historyLength);
}

void FreezeEngine::runInFilters (int n) noexcept
{
    // The newest n samples of the history sit just before historyWrite, in at most two pieces.
    const int start = (historyWrite - n + historyLength) % historyLength;
    const int first = std::min (n, historyLength - start);

    // Layers whose IN filters are in the same state (as with every layer at its default settings) would
    // compute the same samples from the same history: the first of them filters, the others take a copy
    // of its result and its state.
    std::array<int, numLayers> sameAs;
    sameAs.fill (-1);

    for (int index = 1; index < numLayers; ++index)
        for (int other = 0; other < index && sameAs[(size_t) index] < 0; ++other)
            if (sameAs[(size_t) other] < 0 && sameInFilter (layers[(size_t) other], layers[(size_t) index]))
                sameAs[(size_t) index] = other;

    for (int index = 0; index < numLayers; ++index)
    {
        auto& layer = layers[(size_t) index];

        if (! layer.inFilterActive())
        {
            layer.filteredCount = 0;
            continue;
        }

        const FreezeLayer* twin = sameAs[(size_t) index] >= 0 ? &layers[(size_t) sameAs[(size_t) index]] : nullptr;

        for (const auto& [offset, length] : { std::pair { start, first }, std::pair { 0, n - first } })
        {
            if (length <= 0)
                continue;

            if (twin != nullptr)
            {
                for (int channel = 0; channel < 2; ++channel)
                    layer.filteredInput.copyFrom (channel, offset, twin->filteredInput, channel, offset, length);

                continue;
            }

            // The first stage reads the history and writes the layer's ring (a stage that is off copies).
            float* l = layer.filteredInput.getWritePointer (0, offset);
            float* r = layer.filteredInput.getWritePointer (1, offset);
            layer.inLowCut.process (layer.inTiming, history.getReadPointer (0, offset), history.getReadPointer (1, offset),
                                    l, r, length);
            layer.inHighCut.process (layer.inTiming, l, r, length);
        }

        if (twin != nullptr)
        {
            layer.inLowCut = twin->inLowCut;
            layer.inHighCut = twin->inHighCut;
        }

        layer.filteredCount = std::min (layer.filteredCount + n, historyLength);
    }
}

void FreezeEngine::startPendingFreezes (int chunk) noexcept
{
    for (int index = 0; index < numLayers; ++index)
    {
        auto& layer = layers[(size_t) index];

        // A stored freeze has priority over a capture still being copied.
        if (layer.pendingInstall.load (std::memory_order_acquire) || ! layer.armed)
            layer.abandonCapture();

        if (layer.pendingInstall.load (std::memory_order_acquire) && layer.freezeOn)
            storedFreezes.tryInstall (layer, index, workersRender());

        if (! layer.pendingInstall.load (std::memory_order_acquire) && layer.armed)
            freezeCapture.startLayerFromInput (layer, index, chunk, workersRender());
    }
}

int FreezeEngine::readVoice (FreezeVoice& voice, int n, VoiceBlock& block) noexcept
{
    // The block is mixed straight from the ring; the samples are handed back to the writer only after
    // the mix (finishVoiceRead).
    const std::int64_t ringSize = voice.ringMask + 1;
    const int needed = (int) std::min<std::int64_t> (ringSize - voice.hop, n);
    std::int64_t available = voice.availableSamples();

    // A freeze started with workers running leaves its first frame (the costly analysis of the press) to
    // them: until it is there the voice stays silent and its fade-in waits, so it sounds as if rendered
    // here, a few milliseconds later. A worker that does not come in time is replaced by this thread.
    if (available <= 0 && voice.ringWrite.load (std::memory_order_acquire) == 0
        && workersRender() && voice.firstFrameWait < firstFrameWaitSeconds * sampleRate)
    {
        voice.firstFrameWait += n;
        voice.blockSize.store (n, std::memory_order_relaxed);
        requestFrames (voice);
        return -1;
    }

    if (available < needed)
    {
        if (const auto held = lockForAudioThread (voice))
        {
            // The ring ran short (no worker, or the worker is behind): render what is missing here.
            voice.scratch = &audioScratch;

            while (available < needed && voiceIsActive (voice))
            {
                voice.renderFrame (true);
                ++audioThreadFrames;
                available = voice.availableSamples();
            }
        }
    }

    const int m = (int) std::max<std::int64_t> (0, std::min<std::int64_t> (available, needed));
    const std::int64_t read = voice.ringRead.load (std::memory_order_relaxed);
    const int start = (int) (read & voice.ringMask);
    const int first = std::min (m, (int) ringSize - start);

    block.pieces = 0;
    const auto addPiece = [&block] (const float* left, const float* right, int end)
    {
        block.left[block.pieces] = left;
        block.right[block.pieces] = right;
        block.end[block.pieces++] = end;
    };

    if (first > 0)
        addPiece (voice.ringLeft.data() + start, voice.ringRight.data() + start, first);
    if (first < m)
        addPiece (voice.ringLeft.data(), voice.ringRight.data(), m);
    if (m < n)
        addPiece (voiceSilence.getReadPointer (0), voiceSilence.getReadPointer (1), n);

    return m;
}

void FreezeEngine::requestFrames (FreezeVoice& voice) noexcept
{
    // Only the request that finds none pending wakes a worker: the one that takes it renders until the ring
    // has its margin.
    int expected = 0;

    if (voice.request.compare_exchange_strong (expected, 1, std::memory_order_acq_rel))
        frameRequests.post();
}

void FreezeEngine::finishVoiceRead (FreezeVoice& voice, int n, int m) noexcept
{
    const std::int64_t ringSize = voice.ringMask + 1;
    voice.ringRead.store (voice.ringRead.load (std::memory_order_relaxed) + m, std::memory_order_release);

    // Keep ahead: ask for (or render) the next frame while a whole frame of margin is missing.
    const std::int64_t available = voice.availableSamples();
    const bool low = available < 2 * (std::int64_t) voice.hop + n && available + voice.hop <= ringSize;

    if (workersRender())
    {
        voice.blockSize.store (n, std::memory_order_relaxed);

        if (low)
            requestFrames (voice);
    }
    else if (low)
    {
        if (const auto held = lockForAudioThread (voice))
        {
            voice.scratch = &audioScratch;

            if (voiceIsActive (voice))
            {
                voice.renderFrame (true);
                ++audioThreadFrames;
            }
        }
    }
}

bool FreezeEngine::renderLayer (FreezeLayer& layer, int n, float fadeStep, float fastStep, float blendStep, float smooth) noexcept
{
    const bool sounds = layer.voices[0].inUse || layer.voices[1].inUse;
    computeLayerGains (layer, n, sounds, blendStep, smooth);

    if (! sounds)
    {
        // No voice: nothing reaches the buses or the porthole; the OUT filter waits at rest on its targets.
        layer.outLowCut.reset();
        layer.outHighCut.reset();
        layer.guiLevel.store (0.0f, std::memory_order_relaxed);
        return false;
    }

    std::fill (portholeChunk.begin(), portholeChunk.begin() + n, 0.0f);
    const bool outRuns = layer.outFilterActive();

    if (outRuns)
        outScratch.clear (0, n);

    float levelCandidate = 0.0f;

    for (auto& voice : layer.voices)
    {
        if (! voice.inUse)
            continue;

        // Silence unless the voice gives some of its ring; -1: no read at all (its first frame is awaited).
        VoiceBlock block;
        block.left[0] = voiceSilence.getReadPointer (0);
        block.right[0] = voiceSilence.getReadPointer (1);
        block.end[0] = n;
        block.pieces = 1;
        const int m = voiceIsActive (voice) ? readVoice (voice, n, block) : -1;

        // A new freeze whose first frame is still being rendered: its fade-in starts with its sound.
        if (m <= 0 && voice.onTarget && ! voice.toFadeBus && voice.fade <= 0.0f
            && voice.ringRead.load (std::memory_order_relaxed) == 0)
        {
            if (m == 0)
                finishVoiceRead (voice, n, m);
            continue;
        }

        const float step = voice.fastFade ? fastStep : fadeStep;

        if (voice.toFadeBus)
            mixVoiceIntoFadeBus (voice, block, step);
        else
            mixVoiceIntoLayer (voice, block, step, outRuns);

        if (m >= 0)
            finishVoiceRead (voice, n, m);

        if ((! voice.onTarget || voice.toFadeBus) && voice.fade <= 0.0f)
        {
            voice.active.store (false, std::memory_order_release);
            voice.request.store (0, std::memory_order_release);
            voice.toFadeBus = voice.fastFade = voice.inUse = false;
        }
        else
        {
            levelCandidate = std::max (levelCandidate, fadeGain (voice.fade));
        }
    }

    if (outRuns)
        filterLayerOutput (layer, n);

    const auto write = layer.portholeWrite.load (std::memory_order_relaxed);

    // Into the ring in at most two runs, up to its end and on from its start; of a chunk longer than the
    // ring only the end stays.
    const int kept = std::min (n, FreezeLayer::portholeSize);
    const int at = (int) ((write + n - kept) & (FreezeLayer::portholeSize - 1));
    const int first = std::min (kept, FreezeLayer::portholeSize - at);
    const float* chunkEnd = portholeChunk.data() + n - kept;
    std::copy_n (chunkEnd, first, layer.portholeRing.get() + at);
    std::copy_n (chunkEnd + first, kept - first, layer.portholeRing.get());

    layer.portholeWrite.store (write + n, std::memory_order_release);
    layer.guiLevel.store (levelCandidate, std::memory_order_relaxed);
    return true;
}

void FreezeEngine::computeLayerGains (FreezeLayer& layer, int n, bool sounds, float blendStep, float smooth) noexcept
{
    // Level and audibility. Without a ramp or a modulation blend running, every sample takes the targets.
    const bool levelSteady = ! layer.audible.isSmoothing() && ! layer.level.isSmoothing() && layer.levelMod == nullptr
                             && layer.levelModBlend <= 0.0f;
    const bool panSteady = ! layer.pan.isSmoothing() && layer.panMod == nullptr && layer.panModBlend <= 0.0f;
    heldGainsSamples = 0;

    if (levelSteady && panSteady)
    {
        // The same gains at every sample: kept as three values; the arrays are filled only for a stage
        // that reads them (heldGainsIntoArrays).
        if (! sounds)
            return;

        const float a = layer.audible.getTargetValue();
        const float g = layer.level.getTargetValue() * a;
        const float p = layer.pan.getTargetValue();
        float left = 1.0f, right = 1.0f;

        if (p != 0.0f)
            panGains (p, left, right);

        heldAudible = a;
        heldGainLeft = g * left;
        heldGainRight = right * g;
        heldGainsSamples = n;
        return;
    }

    if (levelSteady)
    {
        // A layer without a voice has nothing to apply them to, and steady ramps nothing to move on.
        if (sounds)
        {
            const float a = layer.audible.getTargetValue();
            std::fill_n (audibleGain.begin(), n, a);
            std::fill_n (gainLeft.begin(), n, layer.level.getTargetValue() * a);
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float a = layer.audible.getNextValue();
            audibleGain[(size_t) i] = a;
            const float g = blendModulation (layer.level.getNextValue(), layer.levelMod, i, layer.levelModBlend,
                                             layer.levelModLast, layer.levelModSmoothed, blendStep, smooth);
            gainLeft[(size_t) i] = g * a;
        }
    }

    // Pan: unity in the centre, sqrt 2 on one side and 0 on the other at the extremes.
    float lastPan = 0.0f, lastLeft = 1.0f, lastRight = 1.0f;

    if (panSteady)
    {
        if (! sounds)
            return;

        const float p = layer.pan.getTargetValue();

        if (p != 0.0f)
            panGains (p, lastLeft, lastRight);

        for (int i = 0; i < n; ++i)
        {
            gainRight[(size_t) i] = lastRight * gainLeft[(size_t) i];
            gainLeft[(size_t) i] *= lastLeft;
        }

        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const float p = blendModulation (layer.pan.getNextValue(), layer.panMod, i, layer.panModBlend,
                                         layer.panModLast, layer.panModSmoothed, blendStep, smooth);
        if (! sounds)
            continue;

        if (p != lastPan)
        {
            lastPan = p;

            if (p == 0.0f)
            {
                lastLeft = lastRight = 1.0f;
            }
            else
                panGains (p, lastLeft, lastRight);
        }

        gainRight[(size_t) i] = lastRight * gainLeft[(size_t) i];
        gainLeft[(size_t) i] *= lastLeft;
    }
}

void FreezeEngine::mixVoiceIntoFadeBus (FreezeVoice& voice, const VoiceBlock& block, float step) noexcept
{
    // A voice released by a clean slate fades out on a bus of its own.
    const int n = block.end[block.pieces - 1];
    heldGainsIntoArrays();

    if (! fadeBusWrittenThisChunk)
        fadeOutBus.clear (0, n);

    float* fadeL = fadeOutBus.getWritePointer (0);
    float* fadeR = fadeOutBus.getWritePointer (1);

    for (int p = 0, i = 0; p < block.pieces; ++p)
    {
        const int from = i;
        const float* mixL = block.left[p];
        const float* mixR = block.right[p];

        for (; i < block.end[p]; ++i)
        {
            voice.fade = std::max (0.0f, voice.fade - step);
            const float w = fadeGain (voice.fade);
            fadeL[i] += gainLeft[(size_t) i] * w * mixL[i - from];
            fadeR[i] += gainRight[(size_t) i] * w * mixR[i - from];
        }
    }

    fadeBusWrittenThisChunk = true;
}

void FreezeEngine::mixVoiceIntoLayer (FreezeVoice& voice, const VoiceBlock& block, float step, bool outRuns) noexcept
{
    // Into the OUT filter's input when it runs (the layer's gains follow the filter), else straight into
    // the layer bus and the porthole. Piece by piece: the voice's ring up to its wrap, from its start, then
    // silence (each read with the block's sample index i).
    const int n = block.end[block.pieces - 1];
    float* busL = layerBus.getWritePointer (0);
    float* busR = layerBus.getWritePointer (1);
    float* outL = outScratch.getWritePointer (0);
    float* outR = outScratch.getWritePointer (1);

    if (voice.onTarget && voice.fade >= 1.0f && heldGainsSamples > 0)
    {
        // Faded in and staying, with gains that hold still: the fade's weight is 1 at every sample.
        for (int p = 0, i = 0; p < block.pieces; ++p)
        {
            const int from = i, count = block.end[p] - from;

            if (outRuns)
                mixHeldIntoFilter (outL + from, outR + from, activity.data() + from, block.left[p], block.right[p],
                                   heldAudible, count);
            else
                mixHeld (busL + from, busR + from, portholeChunk.data() + from, activity.data() + from, block.left[p],
                         block.right[p], heldGainLeft, heldGainRight, heldAudible, count);

            i = block.end[p];
        }

        return;
    }

    heldGainsIntoArrays();

    if (voice.onTarget && voice.fade >= 1.0f)
    {
        // Faded in and staying: the fade's weight is 1 at every sample.
        for (int p = 0, i = 0; p < block.pieces; ++p)
        {
            const int from = i, count = block.end[p] - from;
            const float* mixL = block.left[p];
            const float* mixR = block.right[p];

            if (outRuns)
            {
                addTo (outL + from, mixL, count);
                addTo (outR + from, mixR, count);
            }
            else
            {
                addWeighted (busL + from, gainLeft.data() + from, mixL, count);
                addWeighted (busR + from, gainRight.data() + from, mixR, count);
                addMid (portholeChunk.data() + from, mixL, mixR, count);
            }

            i = block.end[p];
        }

        for (int i = 0; i < n; ++i)
            activity[(size_t) i] = std::max (activity[(size_t) i], audibleGain[(size_t) i]);

        return;
    }

    for (int p = 0, i = 0; p < block.pieces; ++p)
    {
        const int from = i;
        const float* mixL = block.left[p];
        const float* mixR = block.right[p];

        for (; i < block.end[p]; ++i)
        {
            voice.fade = voice.onTarget ? std::min (1.0f, voice.fade + step) : std::max (0.0f, voice.fade - step);
            const float w = voice.fade >= 1.0f ? 1.0f : fadeGain (voice.fade);
            const float l = mixL[i - from], r = mixR[i - from];

            if (outRuns)
            {
                outL[i] += w * l;
                outR[i] += w * r;
            }
            else
            {
                busL[i] += gainLeft[(size_t) i] * w * l;
                busR[i] += gainRight[(size_t) i] * w * r;
                portholeChunk[(size_t) i] += 0.5f * w * (l + r);
            }

            activity[(size_t) i] = std::max (activity[(size_t) i], w * audibleGain[(size_t) i]);
        }
    }
}

void FreezeEngine::heldGainsIntoArrays() noexcept
{
    if (heldGainsSamples <= 0)
        return;

    std::fill_n (audibleGain.begin(), heldGainsSamples, heldAudible);
    std::fill_n (gainLeft.begin(), heldGainsSamples, heldGainLeft);
    std::fill_n (gainRight.begin(), heldGainsSamples, heldGainRight);
    heldGainsSamples = 0;
}

void FreezeEngine::filterLayerOutput (FreezeLayer& layer, int n) noexcept
{
    float* busL = layerBus.getWritePointer (0);
    float* busR = layerBus.getWritePointer (1);
    float* outL = outScratch.getWritePointer (0);
    float* outR = outScratch.getWritePointer (1);

    layer.outLowCut.process (layer.outTiming, outL, outR, n);
    layer.outHighCut.process (layer.outTiming, outL, outR, n);

    if (heldGainsSamples > 0)
    {
        for (int i = 0; i < n; ++i)
        {
            busL[i] += heldGainLeft * outL[i];
            busR[i] += heldGainRight * outR[i];
            portholeChunk[(size_t) i] = 0.5f * (outL[i] + outR[i]);
        }

        return;
    }

    for (int i = 0; i < n; ++i)
    {
        busL[i] += gainLeft[(size_t) i] * outL[i];
        busR[i] += gainRight[(size_t) i] * outR[i];
        portholeChunk[(size_t) i] = 0.5f * (outL[i] + outR[i]);
    }
}
