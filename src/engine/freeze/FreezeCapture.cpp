#include "engine/freeze/FreezeCapture.h"

#include "engine/freeze/SpectralScratch.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
constexpr std::uint32_t fallbackSeed = 0x12345678u;
constexpr std::uint32_t fnvOffsetBasis = 0x811C9DC5u;
constexpr std::uint32_t fnvPrime = 16777619u;
constexpr int seedSamples = 64;
constexpr int onsetRunLength = 8;      // sub-windows of sustained sound that make an onset
constexpr double silencePower = 1.0e-8;
constexpr double onsetThreshold = 1.0e-4; // 40 dB below the loudest stretch
constexpr int spreadBelowChunk = 256;     // captures in smaller chunks are spread over several

static_assert (std::tuple_size<decltype (FreezeLayer::Capture::recent)>::value == (size_t) onsetRunLength,
               "the first pass keeps one power per sub-window of a sustained run");

/** Where a hand-over may lie in a capture of `length` samples: the window and its quarter must fit after it. */
int handoverRoom (int length, int fftSize) noexcept
{
    return std::max (0, length - fftSize - fftSize / 4);
}

std::uint32_t fnv1a (std::uint32_t hash, const void* data, size_t size) noexcept
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);

    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * fnvPrime;

    return hash;
}

/** The FFT order that fits a length: the largest allowed, made smaller while the audio is too short. */
int orderForLength (int maxOrder, int length) noexcept
{
    int order = maxOrder;

    while (order >= 12 && length < (1 << order) + (1 << (order - 2)))
        --order;

    return std::max (11, order);
}

/** The sub-window length of the onset search. */
int onsetSubWindow (int hop) noexcept
{
    return std::max (1, std::max (256, hop / 8) / 8);
}

/** Whether the onset search runs from `from` at all (else the hand-over stays there). */
bool onsetSearchRuns (int from, int length, int g) noexcept
{
    return from >= 0 && from + onsetRunLength * g <= length;
}

/** Power of the sub-window of g samples at u, both channels (the left one twice for mono audio). */
double subWindowPower (const juce::AudioBuffer<float>& audio, int u, int g) noexcept
{
    const float* left = audio.getReadPointer (0);
    const float* right = audio.getReadPointer (std::min (1, audio.getNumChannels() - 1));
    double sum = 0.0;

    for (int i = u; i < u + g; ++i)
        sum += (double) left[i] * left[i] + (double) right[i] * right[i];

    return sum / (2.0 * g);
}

/** First pass of the onset search, continued over the sub-windows that end by `upTo`: the power of the
    loudest stretch of eight sub-windows from the search's start on. True once the pass has covered the
    whole capture. */
bool measureLoudest (const juce::AudioBuffer<float>& audio, FreezeLayer::Capture& c, int upTo) noexcept
{
    const int g = c.subWindow;
    const int end = std::min (upTo, c.length);

    for (; c.scanned + g <= end; c.scanned += g, ++c.seen)
    {
        const double p = subWindowPower (audio, c.scanned, g);
        auto& slot = c.recent[(size_t) (c.seen % onsetRunLength)];
        c.recentSum += p - slot;
        slot = p;

        if (c.seen >= onsetRunLength - 1)
            c.loudest = std::max (c.loudest, c.recentSum / onsetRunLength);
    }

    return c.scanned + g > c.length;
}

/** Second pass, continued for at most `budget` sub-windows: the first run of eight sub-windows at or above
    40 dB below the loudest stretch. Returns the onset (the search's start when the audio is silent or no
    such run begins), or -1 when the budget ran out first. */
int findOnset (const juce::AudioBuffer<float>& audio, FreezeLayer::Capture& c, int budget) noexcept
{
    if (c.loudest < silencePower)
        return c.searchFrom;

    const double threshold = std::max (silencePower, c.loudest * onsetThreshold);
    const int g = c.subWindow;

    for (; c.scanned + g <= c.length; c.scanned += g)
    {
        if (budget-- <= 0)
            return -1;

        if (subWindowPower (audio, c.scanned, g) < threshold)
        {
            c.runLength = 0;
            continue;
        }

        if (c.runLength == 0)
            c.runStart = c.scanned;

        if (++c.runLength == onsetRunLength)
            return c.runStart;
    }

    return c.runLength > 0 ? c.runStart : c.searchFrom;
}

/** Places the onset search for a capture frozen at an FFT size: DRIFT 0 % starts at the newest possible
    point, 100 % at the oldest; then the search moves the hand-over forward to the first sustained sound. */
void placeOnsetSearch (FreezeLayer::Capture& c, float drift, int fftSize) noexcept
{
    const int room = handoverRoom (std::max (c.length, 1), fftSize);
    c.fftSize = fftSize;
    c.driftPosition = (1.0 - drift) * room;
    c.searchFrom = (int) c.driftPosition;
    c.subWindow = onsetSubWindow (fftSize / 2);
    c.searches = onsetSearchRuns (c.searchFrom, c.length, c.subWindow);
    c.measured = false;
    c.scanned = c.searchFrom;
    c.recent = {};
    c.recentSum = c.loudest = 0.0;
    c.seen = c.runStart = c.runLength = 0;
}
} // namespace

//==============================================================================
FreezeCapture::FreezeCapture (const juce::AudioBuffer<float>& historyToRead, const int& writePosition,
                              const int& filledSamples, const int& historySamples, const int& voiceCapacity,
                              SpectralFrameWorker::RequestSignal& requests)
    : history (historyToRead),
      historyWrite (writePosition),
      historyFilled (filledSamples),
      historyLength (historySamples),
      capacity (voiceCapacity),
      frameRequests (requests),
      idBase ((std::uint64_t) (std::uint32_t) juce::Random().nextInt() << 32)
{
}

int FreezeCapture::chooseVoice (FreezeLayer& layer) noexcept
{
    int chosen = -1;

    if (! layer.voices[0].inUse)
        chosen = 0;
    else if (! layer.voices[1].inUse)
        chosen = 1;
    else
    {
        // Both busy: hurry the quieter one out and try again in a later chunk.
        auto& older = layer.voices[0].fade <= layer.voices[1].fade ? layer.voices[0] : layer.voices[1];
        older.onTarget = false;
        older.fastFade = true;
        return -1;
    }

    if (layer.voices[(size_t) chosen].lock.getHolder() != VoiceLock::Holder::none)
        return -1; // a worker is rendering it

    return chosen;
}

bool FreezeCapture::pointVoiceAt (FreezeVoice& voice, int length) noexcept
{
    if (voice.source == &voice.sourceBuffer && voice.sourceOffset == 0 && voice.sourceLength == length)
        return true;

    const auto held = voice.lock.tryLock (VoiceLock::Holder::audioThread);

    if (! held)
    {
        voice.copySeq.fetch_add (1);
        return false;
    }

    voice.source = &voice.sourceBuffer;
    voice.sourceOffset = 0;
    voice.sourceLength = length;
    voice.setOrder (orderForLength (voice.maxOrder, length));
    return true;
}

std::uint32_t FreezeCapture::seedFor (int layer, const FreezeVoice& voice, double handover, int length) const noexcept
{
    const std::uint32_t layerNumber = (std::uint32_t) layer + 1;
    const std::uint8_t layerBytes[4] = { (std::uint8_t) layerNumber, (std::uint8_t) (layerNumber >> 8),
                                         (std::uint8_t) (layerNumber >> 16), (std::uint8_t) (layerNumber >> 24) };
    std::uint32_t hash = fnv1a (fnvOffsetBasis, layerBytes, 4);

    const int begin = juce::jlimit (0, std::max (0, length - 1), (int) handover);
    const int end = std::min (begin + seedSamples, length);

    for (int channel = 0; channel < std::min (2, voice.sourceBuffer.getNumChannels()); ++channel)
        if (end > begin)
            hash = fnv1a (hash, voice.sourceBuffer.getReadPointer (channel) + begin, sizeof (float) * (size_t) (end - begin));

    return hash != 0 ? hash : fallbackSeed;
}

void FreezeCapture::beginPlaying (FreezeLayer& layer, int voiceIndex) noexcept
{
    auto& voice = layer.voices[(size_t) voiceIndex];
    voice.inUse = true;
    voice.onTarget = true;
    voice.fastFade = false;
    voice.toFadeBus = false;
    voice.fade = 0.0f;
    layer.armed = false;
    layer.currentVoice.store (voiceIndex, std::memory_order_relaxed);
}

bool FreezeCapture::startVoice (FreezeVoice& voice, std::uint32_t seed, double handover, bool workersRender)
{
    // With workers running, the first frame's analysis is theirs (the engine's read waits for it): the voice
    // starts with its request made, and one of them is woken for it.
    const bool started = voice.start (seed, handover, ! workersRender);

    if (started && workersRender)
        frameRequests.post();

    return started;
}

//==============================================================================
void FreezeCapture::startLayerFromInput (FreezeLayer& layer, int index, int chunk, bool workersRender) noexcept
{
    auto& capture = layer.capture;
    // Worth spreading in small chunks only: in a chunk of 256 samples or more the whole capture costs a few
    // per cent of the chunk's time, and spreading would only start the freeze later.
    const bool spread = chunk > 0 && chunk < spreadBelowChunk && workersRender;

    if (capture.voice < 0)
    {
        const bool filtered = layer.inFilterActive();
        const int available = filtered ? layer.filteredCount : historyFilled;

        if (available < minimumFreezeSamples)
            return;

        const int voiceIndex = chooseVoice (layer);

        if (voiceIndex < 0)
            return;

        layer.voices[(size_t) voiceIndex].copySeq.fetch_add (1);

        // The newest L samples, ending just before the write position: the moment of the press.
        const int length = std::min (available, capacity);
        capture = {};
        capture.voice = voiceIndex;
        capture.filtered = filtered;
        capture.length = length;
        capture.start = (historyWrite - length + historyLength) % historyLength;
    }

    auto& voice = layer.voices[(size_t) capture.voice];

    if (capture.fftSize == 0)
        placeOnsetSearch (capture, layer.drift, 1 << std::clamp (orderForLength (voice.maxOrder, std::max (capture.length, 1)),
                                                                   0, SpectralScratch::largestOrder));

    const auto& ring = capture.filtered ? layer.filteredInput : history;
    const int length = capture.length;
    // Spread, a slice of 512 samples per sample of the chunk (at least 4096) is copied and searched per
    // chunk: the copy ends long before the history overwrites the moment (it keeps a second more than a
    // voice holds).
    const int slice = spread ? std::max (4096, 512 * chunk) : length;

    if (capture.copied < length)
    {
        const int part = std::min (length - capture.copied, slice);
        const int from = (capture.start + capture.copied) % historyLength;
        const int first = std::min (part, historyLength - from);

        for (int channel = 0; channel < 2; ++channel)
        {
            voice.sourceBuffer.copyFrom (channel, capture.copied, ring, channel, from, first);

            if (first < part)
                voice.sourceBuffer.copyFrom (channel, capture.copied + first, ring, channel, 0, part - first);
        }

        capture.copied += part;
    }

    // The first pass follows the copy over what has arrived.
    if (! capture.measured)
        capture.measured = ! capture.searches || measureLoudest (voice.sourceBuffer, capture, capture.copied);

    // The onset is searched for and the voice started only in the audio copied whole (the first pass can be
    // through a few samples, less than a sub-window, before the copy is).
    if (capture.copied < length || ! capture.measured)
        return; // the rest in the next chunks

    const int usable = std::max (length, 1);

    if (! capture.located)
    {
        if (! capture.pointed)
        {
            if (! pointVoiceAt (voice, usable))
            {
                capture = {}; // copySeq is even again
                return;
            }

            capture.pointed = true;

            // A voice pointed at this length before keeps the FFT order it had: search for that one.
            if (voice.fftSize != capture.fftSize)
            {
                placeOnsetSearch (capture, layer.drift, voice.fftSize);
                capture.measured = ! capture.searches || measureLoudest (voice.sourceBuffer, capture, length);
            }

            capture.scanned = capture.searchFrom;
        }

        const int room = handoverRoom (usable, voice.fftSize);
        const int onset = capture.searches ? findOnset (voice.sourceBuffer, capture, spread ? slice / capture.subWindow
                                                                                            : std::numeric_limits<int>::max())
                                           : capture.searchFrom;

        if (onset < 0)
            return; // the search goes on in the next chunk

        if (onset > room)
        {
            layer.abandonCapture();
            return; // the onset comes back into range as the history moves on
        }

        capture.handover = std::max ((double) onset, capture.driftPosition);
        capture.seed = seedFor (index, voice, capture.handover, usable);
        capture.located = true;

        if (spread)
            return; // started in the next chunk
    }

    if (startVoice (voice, capture.seed, capture.handover, workersRender))
    {
        beginPlaying (layer, capture.voice);
        voice.capturedCount = length;
        voice.capturedHandover = capture.handover;
        voice.capturedSeed = capture.seed;
        voice.freezeId = idBase + (++idCounter);
    }

    voice.copySeq.fetch_add (1);
    capture = {};
}

bool FreezeCapture::startLayerFromRecord (FreezeLayer& layer, int index, const FreezeRecord& record,
                                          bool workersRender) noexcept
{
    const int voiceIndex = chooseVoice (layer);

    if (voiceIndex < 0)
        return false;

    auto& voice = layer.voices[(size_t) voiceIndex];
    const int length = std::min ({ record.samples.getNumSamples(), (int) record.count, capacity });

    if (length < minimumFreezeSamples || record.samples.getNumChannels() == 0)
    {
        layer.armed = false; // consumed: too short to play
        return true;
    }

    voice.copySeq.fetch_add (1);

    for (int channel = 0; channel < 2; ++channel)
    {
        if (record.samples.hasBeenCleared())
            voice.sourceBuffer.clear (channel, 0, length);
        else
            voice.sourceBuffer.copyFrom (channel, 0, record.samples,
                                         std::min (channel, record.samples.getNumChannels() - 1), 0, length);
    }

    if (! pointVoiceAt (voice, length))
        return false;

    const int room = handoverRoom (length, voice.fftSize);
    const double handover = juce::jlimit (0.0, (double) room, std::isfinite (record.handover) ? record.handover : 0.0);
    const auto seed = record.seed != 0 ? record.seed : seedFor (index, voice, handover, length);

    if (! startVoice (voice, seed, handover, workersRender))
    {
        voice.copySeq.fetch_add (1);
        return false;
    }

    voice.capturedCount = length;
    voice.capturedHandover = handover;
    voice.capturedSeed = seed;
    voice.freezeId = record.id != 0 ? record.id : idBase + (++idCounter);
    voice.copySeq.fetch_add (1);
    beginPlaying (layer, voiceIndex);
    return true;
}

//==============================================================================
bool FreezeCapture::copyLayerFreeze (const FreezeLayer& layer, double sampleRate, FreezeRecord& record)
{
    int voiceIndex = layer.currentVoice.load();

    if (voiceIndex < 0)
        return false;

    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const auto& voice = layer.voices[(size_t) voiceIndex];
        const int sequence = voice.copySeq.load (std::memory_order_acquire);

        if ((sequence & 1) != 0)
        {
            juce::Thread::yield();
            continue;
        }

        const int n = voice.capturedCount;

        if (n <= 0 || n > voice.sourceBuffer.getNumSamples())
            return false;

        record.count = n;
        record.handover = voice.capturedHandover;
        record.seed = voice.capturedSeed;
        record.id = voice.freezeId;
        record.sampleRate = sampleRate;
        record.samples.setSize (2, n, false, false, true);

        for (int channel = 0; channel < 2; ++channel)
        {
            if (voice.sourceBuffer.hasBeenCleared())
                record.samples.clear (channel, 0, n);
            else
                record.samples.copyFrom (channel, 0, voice.sourceBuffer,
                                         std::min (channel, voice.sourceBuffer.getNumChannels() - 1), 0, n);
        }

        if (voice.copySeq.load (std::memory_order_acquire) == sequence && layer.currentVoice.load() == voiceIndex)
            return true;

        voiceIndex = layer.currentVoice.load();

        if (voiceIndex < 0)
            return false;
    }

    return false;
}
