#pragma once

#include "engine/freeze/SpectralScratch.h"
#include "engine/freeze/VoiceLock.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <complex>
#include <cstdint>
#include <vector>

namespace freezevectors
{
struct LaterWindow;
}

/** One spectral freeze: turns a few seconds of captured audio into an endless, slowly changing tail.

    A phase vocoder that does not advance through the audio at its own speed: every frame analyses a
    window at a position that creeps forward (DRIFT), finds the partials and their true frequencies,
    tracks them from frame to frame, advances each one's phase by its own frequency, rebuilds them as
    clean window kernels over an attenuated residual, applies the partial effects (BEATS with AMP,
    SPARKLE, SNAP, DARKEN, STRETCH) and overlap-adds the result into a pair of output rings at the
    captured level. All random choices come from the freeze's seed, so a freeze always sounds the same.

    The voice is a record shared by its layer (audio thread), the frame workers and the capture: the
    fields are public and documented by who touches them. Frames are rendered only by the thread holding
    `lock`, with that thread's own `scratch`; the ring counters, `active`, `request`, `blockSize` and
    the six effect values are atomics read across threads. */
class FreezeVoice
{
public:
    static constexpr double windowSeconds = 0.3;          // picks the largest FFT order
    static constexpr double travelSeconds = 30.0;         // DRIFT travel from hand-over to the newest audio
    static constexpr float phaseJitter = 0.08f;           // × pi radians at most per frame
    static constexpr float levelCorrectionLimit = 7.943282f; // +18 dB
    static constexpr float residualDamping = 0.25f;       // the noise between partials loses 12 dB
    static constexpr double startLockWaitSeconds = 0.005;

    /** Loudness figures of one analysed channel, handed to the overlap-add. */
    struct FrameGains
    {
        float energy = 0;    // Σ x² of the analysed window, without what the inverse transform drops
        float level = 0;     // the flattening reference level of this window
        float factor = 1;    // loudness change made by the partial effects
    };

    FreezeVoice();

    FreezeVoice (const FreezeVoice&) = delete;
    FreezeVoice& operator= (const FreezeVoice&) = delete;

    /** Sizes the voice for a rate and the largest block, and prepares the audio thread's scratch for
        the largest FFT order of that rate. Message thread, with no frame being rendered. */
    void prepare (double newSampleRate, int maxBlock, SpectralScratch& audioThreadScratch);

    /** The largest FFT order for a rate: a 0.3 s window rounded to a power of two, 11-15. */
    static int maxOrderForRate (double rate) noexcept;

    /** Sets `order`, `fftSize`, `hop` and `quarter` for an FFT order (not above `maxOrder`). */
    void setOrder (int newOrder) noexcept;

    /** Starts a freeze of `source` at a hand-over position with a seed: takes `lock` (waiting at most
        5 ms), analyses and renders the first frame and sets up the DRIFT travel. Audio thread.

        With `renderFirstFrame` false the first frame is left to a frame worker: the voice starts with an
        empty ring and a request, and its first frame, rendered by whoever renders next, is the same as
        the one rendered here (with the same DRIFT step after it). */
    bool start (std::uint32_t seedToUse, double handover, bool renderFirstFrame = true);

    /** Resets the analysis state at a hand-over position and renders the first frame (when asked); false
        when the voice has no usable scratch, order or source. Called by start() holding `lock`. */
    bool startAnalysis (double handover, bool renderFirstFrame = true);

    /** Levels the loudness inside the analysis window of a channel starting at `windowPosition`, writing
        the flattened window into `out` (when not null); returns the level at `referenceIndex`. Non-finite
        samples count as 0, and finite ones beyond +120 dBFS as +120 dBFS. With `laterWindow` (and `out`), the
        pass that flattens also windows the later samples and sums the flattened window's products with the
        window (see freezevectors::LaterWindow). */
    float flattenWindow (int channel, int windowPosition, float* out, int referenceIndex,
                         freezevectors::LaterWindow* laterWindow = nullptr);

    /** Finds, tracks and rebuilds the partials of one channel's analysed spectrum X (changed in place
        into the spectrum to resynthesise), using Y, the spectrum a quarter window later; returns the
        loudness factor of the partial effects. */
    float analyseSpectrum (int channel, std::complex<float>* X, const std::complex<float>* Y);

    /** Renders one frame (one hop of output into both rings). `advance` is false only for the first
        frame of a freeze. Only while holding `lock`, with `scratch` set to the caller's own; a scratch
        prepared for smaller frames gives a silent hop. Allocates nothing, locks nothing. */
    void renderFrame (bool advance);

    /** Normalises one channel's resynthesised frame (unscaled: `scale` × frame is the frame) and overlap-adds it
        into the ring. */
    void overlapAdd (int channel, const float* frame, float scale, FrameGains gains, const float* flat);

    /** Where SNAP (strength `snap`) and STRETCH (exponent `k`) move a frequency f (bins). */
    float snapFrequency (float f, float k, float snap) const noexcept;

    /** Rebuilds the partials with the frame's effects over the damped spectrum; returns the loudness
        factor (the effected over the plain frame, with SNAP's and DARKEN's losses compensated). The rebuilt
        spectrum is left in the scratch, at `rebuilt`, for the inverse transform. */
    float processPartials (std::complex<float>* spectrum, int partialCount, std::complex<float>*& rebuilt);

    /** Adds the partials, with SPARKLE, BEATS twins and (optionally) SNAP's attenuation, to a spectrum. */
    void addPartials (std::complex<float>* spectrum, bool withAttenuation);

    /** Forgets the kept analysis of a window that stood still, so that the next frame analyses its window
        afresh. Starting a freeze, preparing, changing the order, the source or its copy count do it already;
        a caller that rewrites the source audio in place otherwise calls it. */
    void forgetAnalysis() noexcept;

    /** An analysis has started and the voice has what rendering a frame needs. */
    bool canRender() const noexcept;

    /** Rendered samples the reader has not taken yet. Both counters are acquired: the reader must see the
        samples written before ringWrite moved, and a writer must see the reader done with the slots it is
        about to overwrite before ringRead moved. */
    std::int64_t availableSamples() const noexcept
    {
        return ringWrite.load (std::memory_order_acquire) - ringRead.load (std::memory_order_acquire);
    }

    //==============================================================================
    double sampleRate = 44100.0;
    SpectralScratch* audioScratch = nullptr; // the audio thread's scratch (the engine's)
    int maxOrder = 0;                        // largest FFT order, 11-15
    int order = 0;                           // FFT order of the current freeze
    int fftSize = 0;                         // N
    int hop = 0;                             // N / 2
    int quarter = 0;                         // N / 4
    const juce::AudioBuffer<float>* source = nullptr; // the audio being frozen (normally sourceBuffer)
    int sourceOffset = 0;
    int sourceLength = 0;

    // Effect values, stored every block by the layer's parameter intake and read once per frame.
    std::atomic<float> beats { 0.0f }, beatsAmp { 1.0f }, darken { 0.0f }, stretch { 0.0f }, sparkle { 0.0f }, snap { 0.0f };

    // Once the analysis window stands still (the DRIFT travel over or held, or DRIFT at 0) every frame would
    // analyse the same audio: the frames after the second one at a window take its analysis instead. Off
    // only to compare with a fresh analysis of every frame (tests, benchmark). The result is the same.
    bool reuseAnalysis = true;
    int reusedAnalyses = 0;              // frames since the start that took a kept analysis

    // A channel whose peaks are the previous frame's (a window standing still) continues every partial from
    // its own previous one without searching. Off only to compare with the search (tests). The result is the same.
    bool directTracking = true;
    int directlyTracked = 0;             // channel frames since the start tracked without the search

    std::atomic<bool> active { false };  // an analysis has started; frames may be rendered
    VoiceLock lock;                      // who renders frames now: a worker or the audio thread
    std::atomic<int> request { 0 };      // 1: the audio thread asks a worker to render ahead
    std::atomic<int> blockSize { 0 };    // the audio thread's chunk length, for the keep-ahead test
    int firstFrameWait = 0;              // audio thread: samples waited for a worker's first frame
    SpectralScratch* scratch = nullptr;  // working store of the thread rendering the current frame

    std::vector<float> ringLeft, ringRight; // output rings of ringMask + 1 samples
    int ringMask = 0;
    std::atomic<std::int64_t> ringWrite { 0 }, ringRead { 0 }; // samples written / read since the start

    std::vector<float> overlapLeft, overlapRight; // second halves of the last frame
    std::int64_t frameIndex = 0;                  // frames rendered since the start
    std::array<std::vector<int>, 2> prevPeakBins;
    std::array<std::vector<float>, 2> prevPhases;
    std::array<int, 2> prevPeakCount {};
    std::array<std::vector<float>, 2> prevTwinPhases;

    double position = 0;        // start of the analysis window in source (after sourceOffset)
    double travelStart = 0, travelEnd = 0, travelStep = 0;
    bool travelling = false;
    bool travelHeld = false;    // the material at the position became too quiet; the travel stopped
    std::array<float, 2> refLevel {}; // level of each channel at the start of the first window
    bool referencePending = false;    // refLevel is still to be measured, with the first frame
    std::uint32_t seed = 0x12345678u;
    int startCounter = 0;
    std::uint32_t givenSeed = 0;
    std::uint32_t rng = 0;      // seed × 0x85EBCA6B + 0x27D4EB2F
    float fundamental = 0;      // bins: the loudest partial of the first frame
    float lowFundamental = 0;   // bins: the lowest strong partial at or below it, 0 when none

    // Per-frame effect values, recomputed at the start of every frame.
    float darkenDrift = 0;      // the slowly growing part of DARKEN, kept across frames
    bool effectsActive = false;
    float stretchFactor = 1, prevStretchFactor = 1;
    float beatsRate = 0;        // BEATS detune scale, bins
    float twinCos = 1, twinSin = 0;
    float darkenAmount = 0;     // nepers per octave
    float darkenBase = 0;       // bins
    float snapBase = 0;         // bins
    float snapAmount = 0, prevSnapAmount = 0;
    float sparkleAmount = 0;
    double elapsed = 0;         // seconds of tail (double: a tail may play for hours)
    std::array<float, 2> sparkleComp {}; // dB: ordinary partials, partials near the fundamental

    double startPosition = 0;
    juce::AudioBuffer<float> sourceBuffer; // the voice's own copy of the frozen audio (sized by its owner)

    // The layer's fade bookkeeping.
    bool inUse = false, onTarget = false, fastFade = false;
    float fade = 0;
    bool toFadeBus = false;

    // What was frozen, for copying a playing freeze out.
    std::atomic<int> copySeq { 0 };
    int capturedCount = 0;
    double capturedHandover = 0;
    std::uint32_t capturedSeed = 0;
    std::uint64_t freezeId = 0;

private:
    /** Which window a frame analyses: the freeze, where its window starts, its size and the audio. */
    struct WindowKey
    {
        bool valid = false;
        int start = 0, position = 0, order = 0;
        const juce::AudioBuffer<float>* source = nullptr;
        int offset = 0, length = 0, copies = 0;

        bool operator== (const WindowKey& other) const noexcept
        {
            return valid && other.valid && start == other.start && position == other.position && order == other.order
                   && source == other.source && offset == other.offset && length == other.length && copies == other.copies;
        }
    };

    /** One channel's analysis of a window, as the steps after the measurement read it. Only frames after the
        first are kept (the first one flattens towards another reference and resynthesises as analysed). */
    struct KeptAnalysis
    {
        float level = 0, energy = 0;
        int count = 0;
        std::vector<float> spectrum;                // bins 0 … N/2 of X before the rebuild, interleaved
        std::vector<int> peakBins, regionBounds;    // count each
        std::vector<float> frequencies, advances, analysedPhases, amplitudes, inverseMagnitudes;
        std::vector<float> analysedRe, analysedIm;  // X at the peak bins

        // What the partial effects make of these partials and nothing else, kept by the first frame that takes
        // this analysis: the kernels' own energy, and, while the effect settings stand still at `settings`,
        // each partial's SNAP / STRETCH shift, BEATS detune and SNAP attenuation.
        double kernelsEnergy = -1.0; // -1 until known
        bool effectsKnown = false;
        std::array<float, 5> settings {};
        std::vector<float> shifts, detunes, attenuations; // count each

        // The regions' first bins and the cleared spans' marks (see lockRegionsAndClearPartials): made by the
        // first frame that takes this analysis, from the partials alone.
        bool regionsKnown = false;
        std::vector<std::uint8_t> regionStarts; // N / 2 + 2
        std::vector<int> clearedSpans;          // N / 2 + 2

        // The kernels' weights of the last frame that took this analysis, the partials' and the BEATS twins', at
        // the centres they were made for: a kernel's weights depend on its centre and peak bin alone, so frames
        // whose kernels sit where they sat take them.
        struct Kernels
        {
            bool known = false;
            std::vector<float> centres;                // count
            std::array<std::vector<float>, 7> weights; // count each
        };
        std::array<Kernels, 2> kernels;
    };

    /** Whether this channel's frame takes the kept effect values, makes them, or neither (see KeptAnalysis). */
    enum class KeptEffects
    {
        none,
        take,
        make
    };

    /** Where the steps after the measurement read this channel's analysed partials: in place in the kept
        analysis the frame took, or in the scratch the measurement wrote them into. The effects use several of
        the scratch's arrays as working space afterwards; a frame never writes the kept ones. */
    struct AnalysedPartials
    {
        const int* peakBins;
        const int* regionBounds;
        const float* frequencies;
        const float* advances;
        const float* analysedPhases;
        const float* amplitudes;
        const float* inverseMagnitudes;
        const float* analysedRe;
        const float* analysedIm;
    };

    AnalysedPartials analysedPartials() const noexcept;

    WindowKey windowKey (int windowPosition) const noexcept;
    void keepAnalysis (int channel, const std::complex<float>* X, int count, float level, float energy);
    int restoreAnalysis (int channel, std::complex<float>* X, float& level, float& energy);

    // The steps of analyseSpectrum, in the order they run.
    int findAndMeasurePeaks (const std::complex<float>* X, const std::complex<float>* Y);
    float rebuildSpectrum (int channel, std::complex<float>* X, int count, std::complex<float>*& rebuilt);
    int findPeaks (const float* spectrum);
    void measurePeaks (const float* spectrum, const float* later, int count);
    /** Continues each partial from the previous frame's; true when the peaks were all the previous frame's. */
    bool trackPartials (int channel, int count, bool firstFrame);
    void moveAndDetunePartials (int count, bool firstFrame);
    void turnPartials (int count, bool firstFrame);
    void lockRegionsAndClearPartials (std::complex<float>* spectrum, int count);
    void findFundamental (int count);
    void rememberPartials (int channel, int count, bool firstFrame, bool samePeaks);

    const float* sourceChannel (int channel) const noexcept;
    void computeEffectValues();
    void stepTravel() noexcept;
    void addCleanKernels (std::complex<float>* spectrum) const noexcept;
    /** Where addPartialsTo adds the kernels: one spectrum without or with SNAP's attenuation, or a pair of
        spectra side by side (see freezevectors::scatterKernelPairs), the first with it and the second without. */
    enum class KernelTarget
    {
        plain,
        attenuated,
        attenuatedAndPlain
    };
    void addPartialsTo (float* spectrum, KernelTarget target);

    /** The seven weights of kernels at these centres (at the partials' peak bins): the kept ones of a frame that
        took a kept analysis when its kernels of that kind (0: the partials', 1: the twins') sit where they sat,
        else made (and kept, after a kept analysis). */
    std::array<const float*, 7> kernelWeightsAt (const float* centre, int count, int kind);

    /** The first bins of this frame's regions (see lockRegionsAndClearPartials). */
    const std::uint8_t* regionStartsOfFrame() const noexcept;

    /** DARKEN's gain for each bin 0 … N/2 of this frame (in the scratch): 1 below its base, 0 where it silences. */
    const float* darkenGains();

    float sparkleKey = -1.0f; // sparkleAmount for which sparkleComp was last computed

    // The kept analysis this channel's frame took (null when it analysed its window), and what it does with the
    // effect values kept beside it.
    KeptAnalysis* taken = nullptr;
    KeptEffects keptEffects = KeptEffects::none;
    std::array<float, 5> effectSettings() const noexcept;

    // The kept analysis (sized by prepare for the largest order; read and written by the rendering thread).
    std::array<KeptAnalysis, 2> kept;
    WindowKey keptKey;          // the window `kept` holds, valid once both channels are in
    WindowKey previousKey;      // the window the previous frame analysed
};
