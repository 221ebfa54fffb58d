#include "engine/orbit/OnsetDetector.h"

#include "engine/orbit/OrbitState.h"
#include "params/Log10Block.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int fftOrder = 10;
static_assert (OnsetDetector::frameSize == 1 << fftOrder, "the ring wraps with a mask");
constexpr double fallbackSampleRate = 44100.0;

constexpr double attackSeconds = 0.001;
constexpr double releaseSeconds = 0.04;
constexpr double slowSeconds = 0.12;
constexpr float slowLevelFloor = 1e-9f;

// The flux band, 60 Hz to 15 kHz, in bins of sampleRate / 1024.
constexpr double lowBandHzTimesFrame = 60.0 * OnsetDetector::frameSize;
constexpr double highBandHzTimesFrame = 15000.0 * OnsetDetector::frameSize;

// A full-scale sine through the Hann window peaks at frameSize / 4 in the unscaled spectrum.
constexpr float fullScaleMagnitude = OnsetDetector::frameSize / 4.0f;
constexpr float silenceDb = -240.0f;
constexpr float spectrumRangeDb = 60.0f;
constexpr float lowestFloorDb = -110.0f;

// NEW NOTE: a note is steady after four pitch events within 0.35 semitone of their running mean, and new
// when it lies at least 0.6 semitone (octaves folded) from the note of the last step.
constexpr int stableEventsForNote = 4;
constexpr int unvoicedEventsTolerated = 3;
constexpr float sameNoteSemitones = 0.35f;
constexpr float newNoteSemitones = 0.6f;
constexpr int noteAverageLength = 8;

// The detectors only judge levels; samples far beyond full scale (or not numbers at all) would only poison
// the followers' and the flux history's state.
constexpr float inputLimit = 1000.0f;

float sanitised (float x) noexcept
{
    return std::isfinite (x) ? std::clamp (x, -inputLimit, inputLimit) : 0.0f;
}

float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

int roundedMode (float orbitMode) noexcept
{
    return std::isfinite (orbitMode) ? (int) std::clamp (std::lround (orbitMode), -1L, 5L) : 0;
}
} // namespace

OnsetDetector::OnsetDetector() = default;
OnsetDetector::~OnsetDetector() = default;

OnsetDetector::Thresholds OnsetDetector::thresholdsFor (const Settings& settings, double sr) noexcept
{
    const auto rate = sr > 0.0 ? sr : fallbackSampleRate;
    const auto sens = std::clamp (finiteOr (settings.sensitivity, 70.0f), 0.0f, 100.0f);
    const auto floorDb = -45.0f - 0.25f * sens;
    const auto riseDb = 12.0f - 0.1f * sens;

    Thresholds t;
    t.levelFloor = std::pow (10.0f, floorDb / 20.0f);
    t.gateDb = floorDb - 10.0f;
    t.riseRatio = std::pow (10.0f, riseDb / 20.0f);
    t.rearmRatio = std::pow (10.0f, riseDb / 40.0f); // half the rise, in dB
    t.fluxOffsetDb = 10.0f - 0.08f * sens;
    t.delaySamples = finiteOr (settings.delayMs, 0.0f) * 0.001 * rate;
    t.gapSamples = finiteOr (settings.gapMs, 0.0f) * 0.001 * rate;
    return t;
}

void OnsetDetector::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : fallbackSampleRate;

    attackCoef = (float) (1.0 - std::exp (-1.0 / (attackSeconds * sampleRate)));
    releaseCoef = (float) (1.0 - std::exp (-1.0 / (releaseSeconds * sampleRate)));
    slowCoef = (float) (1.0 - std::exp (-1.0 / (slowSeconds * sampleRate)));

    // Periodic Hann window.
    for (int k = 0; k < frameSize; ++k)
        window[(size_t) k] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * k / frameSize));

    lowBin = std::max (1, (int) std::lround (lowBandHzTimesFrame / sampleRate));
    highBin = std::min (frameSize / 2 - 1, (int) std::lround (highBandHzTimesFrame / sampleRate));

    if (fft == nullptr)
        fft = std::make_unique<dsp::RealFft> (fftOrder, dsp::RealFft::Kind::inPlaceUnaligned);

    reset();
}

void OnsetDetector::reset() noexcept
{
    fastLevel = 0.0f;
    slowLevel = 0.0f;
    armed = true;
    samplesSinceOnset = 1e12;

    ring.fill (0.0f);
    ringIndex = 0;
    hopCounter = 0;
    previousDb.fill (silenceDb);
    olderDb.fill (silenceDb);

    fluxHistory.fill (0.0f);
    fluxSum = 0.0;
    fluxHistoryIndex = 0;
    previousFlux = 0.0f;
    olderFlux = 0.0f;
    fluxThreshold = 0.0f;
    previousGate = false;

    clearNoteState();
    orbitWasOn = false;
    numOnsets = 0;
}

void OnsetDetector::clearNoteState() noexcept
{
    stableCount = 0;
    unvoicedCount = 0;
    noteAverage = 0.0f;
    lastTriggeredNote = -1.0f;
    samplesSinceNewNote = 1e12;
}

//==============================================================================
void OnsetDetector::detectBlock (const float* left, const float* right, int numSamples,
                                 const fxmod::PitchEvent* pitchEvents, int numPitchEvents,
                                 const Settings& settings, OrbitState& orbit) noexcept
{
    numOnsets = 0;
    blockSettings = settings;

    if (fft == nullptr || numSamples <= 0 || left == nullptr || right == nullptr)
        return;

    juce::ScopedNoDenormals noDenormals;

    const auto thresholds = thresholdsFor (settings, sampleRate);

    // The followers, the detector's state and the ring position in locals for the block: kept in the
    // object, they would be reloaded after every store into the ring. The frame analysis reads the ring
    // position and the onset count, which go back to the object before it runs.
    float fast = fastLevel, slow = slowLevel;
    bool isArmed = armed;
    double sinceOnset = samplesSinceOnset;
    int index = ringIndex, hop = hopCounter;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = sanitised (left[i]);
        const auto r = sanitised (right[i]);

        // Followers.
        const auto x = std::max (std::abs (l), std::abs (r));
        fast += (x - fast) * (x > fast ? attackCoef : releaseCoef);
        slow += (fast - slow) * slowCoef;

        if (slow < slowLevelFloor)
            slow = 0.0f;

        sinceOnset += 1.0;

        // Level detector: the fast follower jumps above the slow one.
        bool onsetHere = false;

        if (isArmed)
        {
            if (fast > thresholds.levelFloor && fast > slow * thresholds.riseRatio && sinceOnset >= thresholds.gapSamples)
            {
                onsetHere = true;
                isArmed = false;
            }
        }
        else if (fast < slow * thresholds.rearmRatio)
        {
            isArmed = true;
        }

        // Spectral detector, on a frame ending at every 256th sample.
        ring[(size_t) index] = (l + r) * 0.5f;
        index = (index + 1) & (frameSize - 1);

        if (hop == hopSize - 1)
        {
            hop = 0;
            ringIndex = index;
            samplesSinceOnset = sinceOnset;

            if (analyseFrame (thresholds))
                onsetHere = true;
        }
        else
        {
            ++hop;
        }

        if (onsetHere)
        {
            if (numOnsets < maxOnsetsPerBlock)
                onsetPositions[(size_t) numOnsets++] = i;

            sinceOnset = 0.0;
        }
    }

    fastLevel = fast;
    slowLevel = slow;
    armed = isArmed;
    samplesSinceOnset = sinceOnset;
    ringIndex = index;
    hopCounter = hop;

    const auto mode = roundedMode (settings.orbitMode);
    const auto delay = std::max (thresholds.delaySamples, 0.0);

    if (mode == OrbitState::onset && numOnsets > 0)
    {
        if (orbit.acceptsTriggers())
        {
            for (int k = 0; k < numOnsets; ++k)
            {
                onsetFlashCounter.fetch_add (1, std::memory_order_relaxed);
                orbit.queueTrigger (onsetPositions[(size_t) k] + delay - orbit.getBlockLength());
            }
        }
        else
        {
            onsetFlashCounter.fetch_add (numOnsets, std::memory_order_relaxed);
        }
    }

    if (mode >= OrbitState::newNote)
        followNotes (pitchEvents, numPitchEvents, numSamples, settings, thresholds, orbit);
    else
        clearNoteState();

    orbitWasOn = settings.orbitOn;
}

bool OnsetDetector::analyseFrame (const Thresholds& thresholds) noexcept
{
    // The frame in time order (the oldest sample sits at ringIndex), then its level and its windowed copy.
    const auto olderPart = (size_t) (frameSize - ringIndex);
    std::copy (ring.begin() + ringIndex, ring.end(), fftBuffer.begin());
    std::copy (ring.begin(), ring.begin() + ringIndex, fftBuffer.begin() + (std::ptrdiff_t) olderPart);

    // Four running sums side by side: one chain of 1024 dependent additions would leave the processor
    // waiting on each. The level only decides the gate, and the order moves it by far less than a
    // rounding step of its decibels.
    double sums[4] = { 0.0, 0.0, 0.0, 0.0 };

    for (int k = 0; k < frameSize; k += 4)
        for (int lane = 0; lane < 4; ++lane)
            sums[lane] += (double) fftBuffer[(size_t) (k + lane)] * fftBuffer[(size_t) (k + lane)];

    const double sumOfSquares = (sums[0] + sums[1]) + (sums[2] + sums[3]);

    for (int k = 0; k < frameSize; ++k)
        fftBuffer[(size_t) k] *= window[(size_t) k];

    std::fill (fftBuffer.begin() + frameSize, fftBuffer.end(), 0.0f);
    const auto levelDb = 10.0 * std::log10 (sumOfSquares / frameSize + 1e-30);

    fft->forwardInPlace (fftBuffer.data());

    // Magnitudes first, then their logarithms for the whole frame at once.
    for (int bin = 0; bin < numBins; ++bin)
    {
        const auto re = fftBuffer[(size_t) (2 * bin)];
        const auto im = fftBuffer[(size_t) (2 * bin + 1)];
        spectrumDb[(size_t) bin] = std::sqrt (re * re + im * im) / fullScaleMagnitude + 1e-12f;
    }

    fxmod::log10Block (spectrumDb.data(), spectrumDb.data(), numBins);

    // The loudest bin through four running maxima: a maximum does not depend on the order.
    float maxima[4] = { silenceDb, silenceDb, silenceDb, silenceDb };
    int bin = 0;

    for (; bin + 4 <= numBins; bin += 4)
        for (int lane = 0; lane < 4; ++lane)
        {
            auto& db = spectrumDb[(size_t) (bin + lane)];
            db *= 20.0f;
            maxima[lane] = std::max (maxima[lane], db);
        }

    for (; bin < numBins; ++bin)
    {
        auto& db = spectrumDb[(size_t) bin];
        db *= 20.0f;
        maxima[0] = std::max (maxima[0], db);
    }

    const auto maxDb = std::max (std::max (maxima[0], maxima[1]), std::max (maxima[2], maxima[3]));

    const auto floorDb = std::max (maxDb - spectrumRangeDb, lowestFloorDb);

    for (auto& db : spectrumDb)
        db = std::max (db, floorDb);

    const bool gate = levelDb > thresholds.gateDb;

    // Against the spectrum two frames back, letting a partial move by one bin without counting.
    // The rises of all bins first (independent of each other), then their sum in bin order.
    float rises[numBins];

    for (int k = lowBin; k <= highBin; ++k)
    {
        const auto reference = std::max ({ floorDb, olderDb[(size_t) (k - 1)], olderDb[(size_t) k], olderDb[(size_t) (k + 1)] });
        rises[k] = std::max (0.0f, spectrumDb[(size_t) k] - reference);
    }

    double fluxTotal = 0.0;

    for (int k = lowBin; k <= highBin; ++k)
        fluxTotal += rises[k];

    const auto flux = (float) (fluxTotal / (highBin - lowBin + 1));

    olderDb = previousDb;
    previousDb = spectrumDb;

    // A local maximum of the flux, one frame late, above its recent mean.
    const bool onsetFound = previousFlux > olderFlux && previousFlux >= flux && previousFlux > fluxThreshold
                            && previousGate && samplesSinceOnset >= thresholds.gapSamples;

    fluxThreshold = (float) (fluxSum / fluxHistorySize) + thresholds.fluxOffsetDb;
    fluxSum += flux - fluxHistory[(size_t) fluxHistoryIndex];
    fluxHistory[(size_t) fluxHistoryIndex] = flux;
    fluxHistoryIndex = (fluxHistoryIndex + 1) % fluxHistorySize;

    olderFlux = previousFlux;
    previousFlux = flux;
    previousGate = gate;

    return onsetFound;
}

void OnsetDetector::followNotes (const fxmod::PitchEvent* pitchEvents, int numPitchEvents, int numSamples,
                                 const Settings& settings, const Thresholds& thresholds, OrbitState& orbit) noexcept
{
    // A fresh start of ORBIT takes the first steady note, whatever it is.
    if (settings.orbitOn && ! orbitWasOn)
        lastTriggeredNote = -1.0f;

    const auto delay = std::max (thresholds.delaySamples, 0.0);
    const auto count = pitchEvents != nullptr ? std::clamp (numPitchEvents, 0, fxmod::maxPitchEventsPerBlock) : 0;

    for (int e = 0; e < count; ++e)
    {
        const auto note = pitchEvents[e].note;
        const auto position = (double) pitchEvents[e].sample;

        if (! (note >= 0.0f) || ! std::isfinite (note))
        {
            // A short dropout of the pitch does not break the note; the fourth unvoiced event in a row does.
            if (unvoicedCount++ >= unvoicedEventsTolerated)
                stableCount = 0;

            continue;
        }

        unvoicedCount = 0;

        if (stableCount <= 0)
        {
            noteAverage = note;
            stableCount = 1;
            continue;
        }

        // The distance to the running mean, folded into the nearest octave.
        const auto d = note - 12.0f * std::round ((note - noteAverage) / 12.0f) - noteAverage;

        if (std::abs (d) > sameNoteSemitones)
        {
            noteAverage = note;
            stableCount = 1;
            continue;
        }

        ++stableCount;
        noteAverage += d / (float) std::min (stableCount, noteAverageLength);

        if (stableCount < stableEventsForNote)
            continue;

        bool isNew = lastTriggeredNote < 0.0f;

        if (! isNew)
        {
            const auto m = std::fmod (std::abs (noteAverage - lastTriggeredNote), 12.0f);
            isNew = std::min (m, 12.0f - m) >= newNoteSemitones;
        }

        // A new note inside the gap is not remembered: it is tested again at the next steady event.
        if (isNew && samplesSinceNewNote + position >= thresholds.gapSamples)
        {
            lastTriggeredNote = noteAverage;
            samplesSinceNewNote = -position;
            onsetFlashCounter.fetch_add (1, std::memory_order_relaxed);

            if (orbit.acceptsTriggers())
                orbit.queueTrigger (position + delay - orbit.getBlockLength());
        }
    }

    samplesSinceNewNote += numSamples;
}
