#pragma once

#include "engine/freeze/PortholeRing.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace fxcloud
{
/** A layer's recent output as the porthole reads it (see the engine's PortholeRing). */
using ::PortholeRing;

/** The sound of one layer turned into the three rows a porthole draws: its partials (spectral peaks as
    bright bands on a logarithmic axis from 40 Hz to 16 kHz), a halo round them and the spectral envelope,
    each 256 bands of 0..1, with a loudness that lights the water.

    Each frame the renderer calls update with the layer's level and the time since the last frame. New
    samples are analysed (a Hann-windowed transform of the newest 4096, 8192 or 16384 samples, by rate);
    when nothing new arrived the rows stay as they are. A porthole becomes active with its first audible
    frame and inactive again when its layer falls silent, forgetting what it heard so that an old sound
    never reappears.

    Everything is sized when the rate changes; a frame allocates nothing. One thread only (the renderer's). */
class PortholeAnalysis
{
public:
    static constexpr int numBands = 256;
    static constexpr int maxPeaks = 40;
    static constexpr float floorDb = -200.0f;
    static constexpr float audibleDb = -84.0f;  // per bin: the quietest the porthole shows
    static constexpr double lowestHz = 40.0, highestHz = 16000.0;

    /** This frame's smoothing factors, from the time since the last frame. */
    struct Smoothing
    {
        float rise = 1.0f, fall = 1.0f, envelope = 1.0f, level = 1.0f;

        static Smoothing forStep (double dtSeconds) noexcept;
    };

    enum class Result
    {
        silent,     // the layer is silent: nothing to draw
        unchanged,  // no new samples: an active porthole draws its rows again
        waiting,    // new samples, but nothing audible yet: no picture
        analysed    // new rows: draw them
    };

    PortholeAnalysis() = default;

    /** One frame: the layer's level (0 or less is silence), the ring, the seconds since the last frame and
        this frame's smoothing. */
    Result update (const PortholeRing& ring, float layerLevel, double dtSeconds, const Smoothing& smoothing);

    /** Whether the porthole shows a picture, and whether it has a picture to draw this frame. */
    bool isActive() const noexcept { return active; }
    static bool hasPicture (Result result, bool active) noexcept
    {
        return result == Result::analysed || (result == Result::unchanged && active);
    }

    enum Row { partialsRow = 0, haloRow = 1, envelopeRow = 2 };
    const float* shownRow (int row) const noexcept { return shown[(size_t) row].data(); }
    const float* targetRow (int row) const noexcept { return target[(size_t) row].data(); }
    float shownLevel() const noexcept { return level; }

    struct Peak
    {
        float position = 0.0f;   // u on the axis: 0 = 40 Hz, 1 = 16 kHz
        float strength = 0.0f;   // 0..1
    };

    /** The partials found in the last analysed frame, strongest first, at most maxPeaks. */
    const std::vector<Peak>& peaks() const noexcept { return found; }

    int transformOrder() const noexcept { return order; }
    float binWidthHz() const noexcept { return binWidth; }
    float referenceDb() const noexcept { return reference; }
    float frameMaximumDb() const noexcept { return frameMaximum; }
    std::int64_t validFrom() const noexcept { return validFromPosition; }

    /** Position u of a frequency on the axis (ln(f / 40 Hz) / ln(400)). */
    static float axisPosition (double hz) noexcept;

private:
    void setUp (int newOrder, double rate);
    float readSamples (const PortholeRing& ring, std::int64_t write);
    void takeSpectrum();
    void findPeaks (float threshold);
    void buildTargets();
    void moveShownRows (const Smoothing& smoothing);
    void forget (std::int64_t writePosition);

    std::unique_ptr<juce::dsp::FFT> fft;
    int order = 0, size = 0;
    double sampleRate = 0.0;
    float binWidth = 1.0f;

    std::vector<float> samples, transform, spectrum, window;
    std::array<std::array<float, numBands>, 3> shown {}, target {};
    std::array<float, numBands> rawEnvelope {};

    // Per band, the bin span its edges cover (fixed for a rate).
    std::array<float, numBands> bandMiddleBin {};
    std::array<int, numBands> bandFirstBin {}, bandLastBin {};

    std::vector<Peak> found;
    std::int64_t lastRingPosition = -1;
    std::int64_t validFromPosition = 0;
    float reference = floorDb, frameMaximum = floorDb;
    float loudness = 0.0f;
    float level = 0.0f;
    bool active = false;
};
} // namespace fxcloud
