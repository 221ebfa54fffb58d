#pragma once

#include "engine/dsp/RealFft.h"
#include "params/PitchEvent.h"

#include <array>
#include <cstddef>
#include <atomic>
#include <memory>

namespace juce::dsp { class FFT; }

class OrbitState;

/** Hears strikes and new steady notes in the input, for ORBIT's ONSET and NEW NOTE modes.

    Two onset detectors run side by side and either one suffices: a level detector (a fast peak follower
    against a slow follower of it, sample by sample) and a spectral-flux detector (a 1024-point spectrum
    every 256 samples against the one two frames back). New notes come from the pitch follower's note
    events. Step triggers go into OrbitState's trigger list, which takes them in the next block; the flash
    counter counts every onset or new note for the editor, whether ORBIT runs or not. Both detectors listen in
    every block, whatever the mode: only what becomes of a strike depends on it, so that a switch to ONSET or NEW
    NOTE just before a strike hears it as detectors that had listened all along. */
class OnsetDetector
{
public:
    static constexpr int frameSize = 1024;
    static constexpr int hopSize = 256;
    static constexpr int numBins = frameSize / 2 + 1;
    static constexpr int maxOnsetsPerBlock = 16;
    static constexpr int fluxHistorySize = 26;

    /** The block's parameter values: raw "orbit" and "orbitMode", modulated "orbitSens", "orbitDelay", "orbitGap". */
    struct Settings
    {
        bool orbitOn = false;
        float orbitMode = 0.0f;     // choice index; rounded here
        float sensitivity = 70.0f;  // SENS, 0-100
        float delayMs = 400.0f;     // DELAY
        float gapMs = 200.0f;       // GAP
    };

    /** What SENS, DELAY and GAP make of the detectors. */
    struct Thresholds
    {
        float levelFloor;   // linear level the fast follower must exceed
        float gateDb;       // frame level a spectral onset needs
        float riseRatio;    // fast over slow follower that fires the level detector
        float rearmRatio;   // fast over slow follower below which it may fire again
        float fluxOffsetDb; // flux above its recent mean that makes a spectral onset
        double delaySamples;
        double gapSamples;
    };

    OnsetDetector();
    ~OnsetDetector();

    static Thresholds thresholdsFor (const Settings& settings, double sampleRate) noexcept;

    /** Builds the tables and the FFT for a sample rate (44100 when 0 or less), then resets. Message thread. */
    void prepare (double sampleRate);

    /** Forgets everything heard; the flash counter keeps counting. */
    void reset() noexcept;

    /** The block stage: runs both detectors over the two input channels and follows the pitch follower's
        note events; queues step triggers into the sequencer when it takes them. Does nothing before prepare. */
    void detectBlock (const float* left, const float* right, int numSamples,
                      const fxmod::PitchEvent* pitchEvents, int numPitchEvents,
                      const Settings& settings, OrbitState& orbit) noexcept;

    //==============================================================================
    /** Onsets heard in the last block (at most 16 are recorded), as sample positions in it. */
    int getNumOnsets() const noexcept { return numOnsets; }
    int getOnsetPosition (int index) const noexcept { return onsetPositions[(size_t) index]; }

    /** The flux band, in bins of sampleRate / 1024: 60 Hz to 15 kHz. */
    int getLowBin() const noexcept { return lowBin; }
    int getHighBin() const noexcept { return highBin; }

    /** The last frame's floored magnitudes in dB (a full-scale sine reads 0 dB), bins 0-512. */
    const float* getSpectrumDb() const noexcept { return previousDb.data(); }

    float getSlowLevel() const noexcept { return slowLevel; }

    /** The parameter values the last block was heard with. */
    const Settings& getSettings() const noexcept { return blockSettings; }

    /** One increment per onset heard in ONSET mode and per new note in NEW NOTE mode; the window flashes on
        it (the processor publishes it once per block). */
    std::atomic<int> onsetFlashCounter { 0 };

private:
    bool analyseFrame (const Thresholds& thresholds) noexcept;
    void followNotes (const fxmod::PitchEvent* pitchEvents, int numPitchEvents, int numSamples,
                      const Settings& settings, const Thresholds& thresholds, OrbitState& orbit) noexcept;
    void clearNoteState() noexcept;

    std::unique_ptr<dsp::RealFft> fft;
    double sampleRate = 44100.0;
    Settings blockSettings;

    float attackCoef = 0.0f;
    float releaseCoef = 0.0f;
    float slowCoef = 0.0f;
    float fastLevel = 0.0f;
    float slowLevel = 0.0f;
    bool armed = true;
    double samplesSinceOnset = 1e12;

    std::array<float, frameSize> ring {};
    int ringIndex = 0;
    int hopCounter = 0;
    std::array<float, frameSize> window {};
    std::array<float, 2 * frameSize> fftBuffer {};
    std::array<float, numBins> spectrumDb {};
    std::array<float, numBins> previousDb {};
    std::array<float, numBins> olderDb {};
    int lowBin = 1;
    int highBin = 348;

    std::array<float, fluxHistorySize> fluxHistory {};
    double fluxSum = 0.0;
    int fluxHistoryIndex = 0;
    float previousFlux = 0.0f;
    float olderFlux = 0.0f;
    float fluxThreshold = 0.0f;
    bool previousGate = false;

    int stableCount = 0;
    int unvoicedCount = 0;
    float noteAverage = 0.0f;
    float lastTriggeredNote = -1.0f;
    double samplesSinceNewNote = 1e12;
    bool orbitWasOn = false;

    std::array<int, maxOnsetsPerBlock> onsetPositions {};
    int numOnsets = 0;
};
