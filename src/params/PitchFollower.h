#pragma once

#include "params/PitchEvent.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

namespace fxmod
{
/** INPUT PITCH: follows the pitch of the input's dominant note with a periodicity search on a decimated
    copy of the input, maps it between a low and a high note, and reports every analysis of a block as a
    note event for the new-note detection. */
class PitchFollower
{
public:
    static constexpr int ringSize = 2048;

    PitchFollower();

    /** Derives decimation, filters, lag range, window and hop from the sample rate, sizes the work arrays
        and forgets the history and the note (message thread). */
    void prepare (double newSampleRate);

    /** Forgets the input history, the filter state and the detected note; keeps the sizes. */
    void clearDetection() noexcept;

    /** Filters and collects n input samples and writes n source values 0..1 into out; analyses once per
        hop only while active. lowNote, highNote and smoothMs are the follower's controls. While inactive the
        input is only kept, unfiltered: the low-passes catch up over it when the follower is next active. */
    void process (const float* left, const float* right, float* out, int n, float lowNote, float highNote,
                  float smoothMs, bool active) noexcept;

    /** This block's note events, in sample order (at most maxPitchEventsPerBlock). */
    const PitchEvent* getEvents() const noexcept { return events.data(); }
    int getEventCount() const noexcept           { return eventCount; }

    /** The last detected note for the editor: a fractional MIDI note, -1 before the first detection. */
    float getDisplayNote() const noexcept { return displayNote.load (std::memory_order_relaxed); }

    /** The last detected note (-1 none), the smoothed source value and the number of detections (audio thread). */
    float getNote() const noexcept         { return note; }
    float getOutput() const noexcept       { return output; }
    int getDetectionCount() const noexcept { return detectionCount; }

    /** The analysis figures derived from the sample rate by prepare. */
    int getDecimation() const noexcept      { return decimation; }
    double getAnalysisRate() const noexcept { return analysisRate; }
    int getMinLag() const noexcept          { return minLag; }
    int getMaxLag() const noexcept          { return maxLag; }
    int getWindowSize() const noexcept      { return windowSize; }
    int getHopSize() const noexcept         { return hopSize; }
    float getLowpassCutoffHz() const noexcept { return lowpassCutoffHz; }

private:
    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f, z1 = 0.0f, z2 = 0.0f;

        float process (float x) noexcept
        {
            const float y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    /** The controls that map a note to the source value. */
    struct NoteRange
    {
        float low, span;
        float targetFor (float heldNote) const noexcept;
    };

    /** A block is taken in chunks of at most this many samples, filtered first into a buffer of this size. */
    static constexpr int chunkSize = 64;

    /** Samples [begin, end) of the block: the low-passes over the whole chunk, then the ring, the analyses
        and the smoothed output. False, with nothing changed, when a filtered sample is not a finite number. */
    bool processChunk (const float* left, const float* right, float* out, int begin, int end, const NoteRange& range) noexcept;

    /** The same one sample at a time, restarting the history at a sample that is not a finite number. */
    void processSampleBySample (const float* left, const float* right, float* out, int begin, int end,
                                const NoteRange& range) noexcept;

    /** One periodicity search over the newest ring samples; the note found, or -1. */
    float analyse() noexcept;

    /** Whether a chunk of the input mix (in filtered) may wait unfiltered: while inactive, for input the
        low-passes cannot take beyond a finite number. */
    bool mayWaitUnfiltered (const float* mix, int m) const noexcept;

    /** Runs the low-passes over the input kept while inactive and writes the ring entries taken meanwhile.
        From the states they stopped at after a rest of at most catchUpSpan samples; else from rest over the
        last catchUpSpan, far longer than the filters take to forget their start, before the oldest entry an
        analysis reads. */
    void catchUpFilters() noexcept;

    double sampleRate = 44100.0;
    float coefficientSmoothMs = std::numeric_limits<float>::quiet_NaN(); // the SMOOTH the coefficient is for
    float smoothCoefficient = 1.0f;
    double analysisRate = 11025.0;
    int decimation = 4;
    int decimationCounter = 0;
    Biquad lowpass1, lowpass2;
    std::array<float, ringSize> ring {};
    int ringWrite = 0;
    int ringFill = 0;
    int hopSize = 128;
    int hopCounter = 0;
    int windowSize = 512;
    int minLag = 5;
    int maxLag = 300;
    std::vector<float> unfiltered; // the input mix kept while inactive, a ring of a power of two
    int unfilteredWrite = 0;
    std::int64_t unfilteredCount = 0; // taken since the filters stopped
    int entriesBehind = 0;            // ring entries taken meanwhile, newest first, without their values
    int catchUpSpan = 0;              // the most the low-passes catch up over: an analysis span and the warm-up
    std::vector<float> analysisBuffer;
    std::vector<float> normalisedDifference;
    std::vector<float> difference;
    bool active = true;
    float note = -1.0f;
    float output = 0.0f;
    std::atomic<float> displayNote { -1.0f };
    std::array<PitchEvent, maxPitchEventsPerBlock> events {};
    int eventCount = 0;
    int detectionCount = 0;
    float lowpassCutoffHz = 0.0f;
};
} // namespace fxmod
