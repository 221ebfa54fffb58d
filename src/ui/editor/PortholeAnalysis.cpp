/*
 * Turns the newest samples of a ring into smoothed rows of light. update decides whether there is
 * anything to analyse, then runs readSamples, takeSpectrum, findPeaks, buildTargets and
 * moveShownRows. The stages hand their results on through member buffers, so their order is fixed.
 * setUp sizes those buffers and must have run for the current rate before the stages do. The
 * active flag links the frames: while it is false the reference starts afresh and the shown rows
 * jump to their targets instead of gliding.
 */
#include "ui/editor/PortholeAnalysis.h"

#include <algorithm>
#include <cmath>

namespace fxcloud
{
namespace
{
constexpr int minimumOrder = 12, middleOrder = 13, largestOrder = 14;
// The longer transforms keep the bins equally fine at higher rates: 48000 / 4096, 96000 / 8192 and
// 192000 / 16384 all give about 11.7 Hz.
constexpr double middleOrderAboveHz = 50000.0, largestOrderAboveHz = 100000.0;
constexpr float loudnessOffsetDb = 84.0f;     // RMS in dB + 84: 0 at the audible floor
constexpr float loudnessRangeDb = 72.0f;      // ... up to full light at -12 dB RMS
// The same value that floorDb gives once the offset is added: -200 + 84.
constexpr float silentLoudness = -116.0f;
constexpr float referenceFallDbPerSecond = 3.0f;
constexpr float thresholdBelowReferenceDb = 50.0f;
constexpr float peakAboveMedianDb = 12.0f;
// The median looks 14 bins to each side but skips the peak and two bins either side of it, where a
// Hann window spreads a steady tone. That leaves up to 24 bins.
constexpr int medianReach = 14, peakGuard = 2;
constexpr float strengthRangeDb = 60.0f;
constexpr float haloWidening = 2.6f;
constexpr int envelopeReach = 8;
const float axisLength = std::log (400.0f);

float toDb (float magnitude, float scale) noexcept
{
    // Written as a negated comparison so that NaN takes this way out too, along with zero, and
    // never reaches the logarithm.
    if (! (magnitude > 0.0f))
        return PortholeAnalysis::floorDb;

    return std::max (PortholeAnalysis::floorDb, 20.0f * std::log10 (magnitude * scale));
}

/** Adds a gaussian bump to a row as light adds: overlapping bumps never pass 1. */
void addBump (std::array<float, PortholeAnalysis::numBands>& row, float centre, float sigma, float amplitude) noexcept
{
    constexpr int last = PortholeAnalysis::numBands - 1;
    const int middle = juce::roundToInt (centre * (float) last);
    // Beyond three sigma the bump is below about 1 % of its height, so the loop stops there.
    const int reach = (int) std::ceil (3.0f * sigma * (float) last);
    const float inverseTwoSigmaSquared = 0.5f / (sigma * sigma);

    for (int b = std::max (middle - reach, 0); b <= std::min (middle + reach, last); ++b)
    {
        const float d = (float) b / (float) last - centre;
        const float g = amplitude * std::exp (-d * d * inverseTwoSigmaSquared);
        // Multiplies what is left dark: two bumps of 0.5 give 1 - 0.5 * 0.5 = 0.75.
        row[(size_t) b] = 1.0f - (1.0f - row[(size_t) b]) * (1.0f - g);
    }
}
} // namespace

PortholeAnalysis::Smoothing PortholeAnalysis::Smoothing::forStep (double dt) noexcept
{
    Smoothing s;
    // Exponential steps make the motion independent of the frame rate: two short steps go as far
    // as one long one. At 60 frames a second a band covers about 34 % of the way up in a frame,
    // but only about 6 % of the way down.
    s.rise = (float) (1.0 - std::exp (-dt / 0.04));
    s.fall = (float) (1.0 - std::exp (-4.0 * dt));
    s.envelope = (float) (1.0 - std::exp (-dt / 0.6));
    s.level = (float) (1.0 - std::exp (-dt / 0.08));
    return s;
}

float PortholeAnalysis::axisPosition (double hz) noexcept
{
    // The result isn't limited to 0..1; only the logarithm is protected, by the floor of 1 Hz. 800
    // Hz gives ln 20 / ln 400 = 0.5, the middle of the axis.
    return (float) (std::log (std::max (hz, 1.0) / lowestHz) / (double) axisLength);
}

//==============================================================================
PortholeAnalysis::Result PortholeAnalysis::update (const PortholeRing& ring, float layerLevel, double dt,
                                                   const Smoothing& smoothing)
{
    if (ring.samples == nullptr || ring.writePosition == nullptr || ring.sampleRate == nullptr)
        return Result::silent;

    // 1. A silent layer forgets what it heard: its next sound starts from an empty picture.
    if (! (layerLevel > 0.0f))
    {
        // Runs once per silence, because forget clears active.
        if (active)
            forget (ring.writePosition->load (std::memory_order_acquire));

        return Result::silent;
    }

    // 2. Nothing new since the last frame: the rows stay.
    const double rate = ring.sampleRate->load (std::memory_order_relaxed);
    const auto write = ring.writePosition->load (std::memory_order_acquire);

    if (! (rate > 0.0) || write <= 0 || write == lastRingPosition)
        return Result::unchanged;

    // 3. The transform for this rate.
    const int wanted = rate > largestOrderAboveHz ? largestOrder : rate > middleOrderAboveHz ? middleOrder : minimumOrder;
    // Stored before the audibility test, so a frame that ends in waiting also counts its samples
    // as seen.
    lastRingPosition = write;

    // setUp also clears active, so after a change of rate the picture starts anew and no row mixes
    // bands from two rates.
    if (fft == nullptr || wanted != order || rate != sampleRate)
        setUp (wanted, rate);

    // 4-5. The newest samples, their loudness and their spectrum.
    const float rms = readSamples (ring, write);
    // An RMS of 0.1 is -20 dB and gives 64, which becomes a light of 64 / 72, about 0.89, below.
    loudness = rms > 0.0f ? std::max (floorDb, 20.0f * std::log10 (rms)) + loudnessOffsetDb : silentLoudness;
    takeSpectrum();

    // 6. Nothing audible yet: the first picture comes with the first audible frame.
    if (! active && frameMaximum < audibleDb)
        return Result::waiting;

    // 7. A slowly falling reference sets how far below the loudest partial a peak may lie.
    if (! active)
        reference = frameMaximum;

    // Loud frames lift the reference at once and quiet ones let it sink by 3 dB a second. From -20
    // dB, one second at -40 dB leaves -23 dB, so peaks must then reach -73 dB.
    reference = std::max (reference - referenceFallDbPerSecond * (float) dt, frameMaximum);
    const float threshold = std::max (reference - thresholdBelowReferenceDb, audibleDb);

    // 8-11.
    findPeaks (threshold);
    buildTargets();
    // Must come before active is set, since the flag tells it whether this is the first picture.
    moveShownRows (smoothing);
    // After a silence level starts from 0, so the light fades in even though the rows appear at
    // once.
    level += (juce::jlimit (0.0f, 1.0f, loudness / loudnessRangeDb) - level) * smoothing.level;
    active = true;
    return Result::analysed;
}

void PortholeAnalysis::forget (std::int64_t writePosition)
{
    // The ring still holds the old sound; readSamples takes everything before this position as
    // zero.
    validFromPosition = writePosition;
    active = false;
    // No write position that update accepts equals -1, so the next audible frame is not mistaken
    // for an old one.
    lastRingPosition = -1;

    for (auto& row : shown)
        row.fill (0.0f);

    level = 0.0f;
    found.clear();
}

//==============================================================================
void PortholeAnalysis::setUp (int newOrder, double rate)
{
    order = newOrder;
    size = 1 << order;
    sampleRate = rate;
    binWidth = (float) (rate / (double) size);
    fft = std::make_unique<juce::dsp::FFT> (order);

    samples.assign ((size_t) size, 0.0f);
    // Twice the transform size, because JUCE's frequency-only transform uses the extra half as
    // working space.
    transform.assign ((size_t) (2 * size), 0.0f);
    spectrum.assign ((size_t) (size / 2 + 1), floorDb);
    window.resize ((size_t) size);

    for (int n = 0; n < size; ++n)
        window[(size_t) n] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * n / size));

    // Each band's span of bins: its edges half a band either side of its centre on the axis.
    const int lastBin = size / 2;
    constexpr int last = numBands - 1;

    for (int b = 0; b < numBands; ++b)
    {
        const double lo = std::max (0.0, (b - 0.5) / last);
        const double hi = std::min (1.0, (b + 0.5) / last);
        // Low bands are narrower than a bin. At 48 kHz band 0 runs from bin 3.41 to 3.45, so its
        // first whole bin is 4 and its last is 3: an empty span, for which buildTargets relies on
        // the middle bin alone.
        const double binLo = lowestHz * std::pow (400.0, lo) / binWidth;
        const double binHi = lowestHz * std::pow (400.0, hi) / binWidth;
        bandMiddleBin[(size_t) b] = (float) juce::jlimit (0.0, (double) lastBin, 0.5 * (binLo + binHi));
        bandFirstBin[(size_t) b] = juce::jlimit (0, lastBin, (int) std::ceil (binLo));
        bandLastBin[(size_t) b] = juce::jlimit (0, lastBin, (int) std::floor (binHi));
    }

    // Room for every candidate, so that a frame never allocates: two peaks lie at least two bins apart.
    found.clear();
    found.reserve ((size_t) (lastBin / 2 + 2));

    for (auto* rows : { &shown, &target })
        for (auto& row : *rows)
            row.fill (0.0f);

    rawEnvelope.fill (0.0f);
    active = false;
}

float PortholeAnalysis::readSamples (const PortholeRing& ring, std::int64_t write)
{
    double sumOfSquares = 0.0;

    for (int n = 0; n < size; ++n)
    {
        // Positions count on without wrapping and the mask folds them into the ring. With only
        // 1000 samples written, a 4096-sample transform starts with 3096 zeros, which also count
        // in the RMS.
        const auto position = write - size + n;
        const float x = position < validFromPosition || position < 0 ? 0.0f : ring.samples[(size_t) (position & PortholeRing::mask)];
        // A single NaN or infinity would otherwise spread through the transform into every bin.
        const float sample = std::isfinite (x) ? x : 0.0f;
        samples[(size_t) n] = sample;
        sumOfSquares += (double) sample * sample;
    }

    return (float) std::sqrt (sumOfSquares / size);
}

void PortholeAnalysis::takeSpectrum()
{
    for (int n = 0; n < size; ++n)
        transform[(size_t) n] = samples[(size_t) n] * window[(size_t) n];

    std::fill (transform.begin() + size, transform.end(), 0.0f);
    fft->performFrequencyOnlyForwardTransform (transform.data(), true);

    // A full-scale sine reads 0 dB: the Hann window halves the amplitude and a bin holds half of it.
    const float scale = 4.0f / (float) size;
    const int lowBin = (int) std::ceil (lowestHz / binWidth);
    const int highBin = (int) std::floor (highestHz / binWidth);
    frameMaximum = floorDb;

    for (int k = 0; k <= size / 2; ++k)
    {
        const float db = toDb (transform[(size_t) k], scale);
        spectrum[(size_t) k] = db;

        // Only bins between 40 Hz and 16 kHz set the maximum, so rumble below the axis can't raise
        // the reference and hide audible partials.
        if (k >= lowBin && k <= highBin)
            frameMaximum = std::max (frameMaximum, db);
    }
}

void PortholeAnalysis::findPeaks (float threshold)
{
    found.clear();
    const int lastBin = size / 2;
    // These limits keep the reads from k - 2 to k + 2 inside the spectrum.
    const int first = std::max (2, (int) std::ceil (lowestHz / binWidth));
    const int last = std::min ((int) std::floor (highestHz / binWidth), lastBin - 3);
    const auto* dB = spectrum.data();

    for (int k = first; k <= last; ++k)
    {
        const float b = dB[k];

        // Strict on the left but not on the right, so two equal top bins give one peak, at the
        // left one.
        if (b < threshold || ! (b > dB[k - 1]) || b < dB[k + 1] || b < dB[k - 2] || b < dB[k + 2])
            continue;

        // It must stand out of its neighbourhood: 12 dB over the median of the bins around it.
        std::array<float, 2 * (medianReach - peakGuard)> around;
        int count = 0;

        for (int j = k - medianReach; j <= k + medianReach; ++j)
            if (std::abs (j - k) > peakGuard && j >= 0 && j <= lastBin)
                around[(size_t) count++] = dB[j];

        // Near the ends of the spectrum fewer bins were gathered, so only the first count entries
        // are valid. A partial ordering is enough to find the middle one.
        std::nth_element (around.begin(), around.begin() + count / 2, around.begin() + count);

        if (b - around[(size_t) (count / 2)] < peakAboveMedianDb)
            continue;

        // The true frequency and level between the bins, from the parabola through three of them.
        const float a = dB[k - 1], c = dB[k + 1];
        const float d = a - 2.0f * b + c;
        // Levels of -30, -20 and -24 dB give d = -14 and an offset of 0.21 bins towards the louder
        // neighbour, with a peak of about -19.7 dB. A nearly flat top keeps the bin's own centre,
        // which avoids dividing by almost zero.
        const float offset = std::abs (d) > 1.0e-6f ? juce::jlimit (-0.5f, 0.5f, 0.5f * (a - c) / d) : 0.0f;
        const double frequency = ((double) k + offset) * binWidth;
        const float peakDb = b - 0.25f * (a - c) * offset;

        found.push_back ({ axisPosition (frequency), juce::jlimit (0.0f, 1.0f, (peakDb - audibleDb) / strengthRangeDb) });
    }

    const auto stronger = [] (const Peak& x, const Peak& y) { return x.strength > y.strength; };

    if ((int) found.size() > maxPeaks)
    {
        // Only the 40 strongest need sorting; the rest are dropped.
        std::partial_sort (found.begin(), found.begin() + maxPeaks, found.end(), stronger);
        found.resize ((size_t) maxPeaks);
    }
    else
    {
        std::sort (found.begin(), found.end(), stronger);
    }
}

void PortholeAnalysis::buildTargets()
{
    auto& partials = target[partialsRow];
    auto& halo = target[haloRow];
    partials.fill (0.0f);
    halo.fill (0.0f);

    for (const auto& peak : found)
    {
        const float u = peak.position, s = peak.strength;
        // Bumps narrow towards high frequencies and widen with strength: at full strength sigma is
        // about 7.7 bands at 40 Hz and 3.5 at 16 kHz.
        const float sigma = (0.022f - 0.012f * u) * 1.15f * (0.7f + 0.5f * s);
        const float amplitude = std::pow (s, 1.3f);
        addBump (partials, u, sigma, amplitude);
        addBump (halo, u, sigma * haloWidening, amplitude);
    }

    // The envelope: each band's level, at least its loudest bin, then smoothed across the bands.
    const int lastBin = size / 2;

    for (int b = 0; b < numBands; ++b)
    {
        const float x = bandMiddleBin[(size_t) b];
        const int k0 = std::min ((int) x, lastBin);
        const int k1 = std::min (k0 + 1, lastBin);
        const float fraction = x - (float) k0;
        float value = spectrum[(size_t) k0] + (spectrum[(size_t) k1] - spectrum[(size_t) k0]) * fraction;

        // High bands span many bins, and a narrow peak between them would be lost by reading the
        // middle alone.
        for (int k = bandFirstBin[(size_t) b]; k <= bandLastBin[(size_t) b]; ++k)
            value = std::max (value, spectrum[(size_t) k]);

        rawEnvelope[(size_t) b] = juce::jlimit (0.0f, 1.0f, (value - audibleDb) / strengthRangeDb);
    }

    static const auto weights = []
    {
        std::array<float, 2 * envelopeReach + 1> w {};
        // A gaussian with a sigma of 4 bands, cut at 8, where the weight is still about 0.14.
        for (int d = -envelopeReach; d <= envelopeReach; ++d)
            w[(size_t) (d + envelopeReach)] = std::exp (-(float) (d * d) / 32.0f);
        return w;
    }();

    auto& envelope = target[envelopeRow];

    for (int b = 0; b < numBands; ++b)
    {
        float sum = 0.0f, weightSum = 0.0f;

        for (int d = std::max (-envelopeReach, -b); d <= std::min (envelopeReach, numBands - 1 - b); ++d)
        {
            const float w = weights[(size_t) (d + envelopeReach)];
            sum += w * rawEnvelope[(size_t) (b + d)];
            weightSum += w;
        }

        // Dividing by the weights really used keeps the ends from dimming, where part of the
        // window falls outside the row.
        envelope[(size_t) b] = sum / weightSum;
    }
}

void PortholeAnalysis::moveShownRows (const Smoothing& smoothing)
{
    if (! active)
    {
        shown = target;
        return;
    }

    for (int row : { partialsRow, haloRow })
    {
        auto& now = shown[(size_t) row];
        const auto& goal = target[(size_t) row];

        for (int b = 0; b < numBands; ++b)
        {
            // Chosen band by band, so a new partial can light up quickly while an old one beside
            // it is still fading.
            const float step = goal[(size_t) b] > now[(size_t) b] ? smoothing.rise : smoothing.fall;
            now[(size_t) b] += (goal[(size_t) b] - now[(size_t) b]) * step;
        }
    }

    auto& envelope = shown[envelopeRow];
    for (int b = 0; b < numBands; ++b)
        envelope[(size_t) b] += (target[envelopeRow][(size_t) b] - envelope[(size_t) b]) * smoothing.envelope;
}
} // namespace fxcloud
